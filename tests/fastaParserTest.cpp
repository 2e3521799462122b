// FASTA reader: splitting a file into entries, converting entries into read
// records, and the failures of unreadable or malformed files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "oxFastaParser.h"
#include "testSupport.h"

namespace {

// Swaps the buffers of std::cout and std::cerr for string streams while alive.
class StreamCapture {
public:
    StreamCapture() : m_oldOut(std::cout.rdbuf(m_out.rdbuf())), m_oldErr(std::cerr.rdbuf(m_err.rdbuf())) {}
    ~StreamCapture() {
        std::cout.rdbuf(m_oldOut);
        std::cerr.rdbuf(m_oldErr);
    }
    std::string out() const { return m_out.str(); }
    std::string err() const { return m_err.str(); }

private:
    std::ostringstream m_out;
    std::ostringstream m_err;
    std::streambuf* m_oldOut;
    std::streambuf* m_oldErr;
};

// Reverse complement computed here, independently of the record's own.
oxBaseVec reverseComplement(const oxBaseVec& bases) {
    oxBaseVec rev(bases.rbegin(), bases.rend());
    for (oxBase& b : rev) b = b < 4 ? oxBase(3 - b) : b;
    return rev;
}

class FastaFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = testsupport::makeTempDir();
        m_sliceBytes = oxFastaParser::minSliceBytes;
    }
    void TearDown() override {
        oxFastaParser::minSliceBytes = m_sliceBytes;
        oxFastaParser::threads = 0;
        std::filesystem::remove_all(m_dir);
    }
    // Files are read on up to `threads` threads, one for each `sliceBytes`
    // bytes, until the test ends.
    static void readOn(size_t sliceBytes, int threads) {
        oxFastaParser::minSliceBytes = sliceBytes;
        oxFastaParser::threads = threads;
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = m_dir + "/" + name;
        testsupport::writeFile(path, text);
        return path;
    }
    std::string m_dir;
    size_t m_sliceBytes = 0;  // the setting before the test
};

enum class Outcome { Reads, UnknownNucleotide, InputError };

struct ParseCase {
    const char* name;
    std::string text;
    Outcome outcome;
    std::vector<oxBaseVec> reads;  // codes per read, in file order (Outcome::Reads)
    int skipped;                   // entries without bases, announced on stderr
    // Outcome::UnknownNucleotide: the line and character the second line
    // names; Outcome::InputError: the message after "Error: <path>: ".
    std::string error = "";
};

// Expected codes are read off the letter table: A C G T N = 0 1 2 3 4.
const std::vector<ParseCase> parseCases = {
    {"two entries, multi-line, lower case, N",
     ">r1\nACGT\nacgt\n>r2\nNNnn\n",
     Outcome::Reads,
     {{0, 1, 2, 3, 0, 1, 2, 3}, {4, 4, 4, 4}},
     0},
    {"lines joined without separators", ">r1\nAC\nGT\n", Outcome::Reads, {{0, 1, 2, 3}}, 0},
    {"header followed by header drops the first", ">r1\n>r2\nAC\n", Outcome::Reads, {{0, 1}}, 0},
    {"text before the first header is an entry", "AC\n>r1\nGT\n", Outcome::Reads, {{0, 1}, {2, 3}}, 0},
    {"no final newline", ">r1\nACGT", Outcome::Reads, {{0, 1, 2, 3}}, 0},
    {"empty file", "", Outcome::Reads, {}, 0},
    {"header only", ">r1\n", Outcome::Reads, {}, 0},
    {"header only without newline", ">r1", Outcome::Reads, {}, 0},
    {"header then empty line is an entry without bases", ">r1\n\n>r2\nA\n", Outcome::Reads, {{0}}, 1},
    {"single empty line", "\n", Outcome::Reads, {}, 1},
    // Leading empty line (empty header) and r2's empty line; r1 yields nothing.
    {"two entries without bases", "\n>r1\n>r2\n\n>r3\nAC\n", Outcome::Reads, {{0, 1}}, 2},
    {"CRLF line ends", ">r1\r\nACGT\r\n", Outcome::UnknownNucleotide, {}, 0, "2: byte 0x0d"},
    {"IUPAC R", ">r1\nACRT\n", Outcome::UnknownNucleotide, {}, 0, "2: 'R'"},
    {"IUPAC Y", ">r1\nACYT\n", Outcome::UnknownNucleotide, {}, 0, "2: 'Y'"},
    {"hyphen", ">r1\nAC-T\n", Outcome::UnknownNucleotide, {}, 0, "2: '-'"},
    {"dot", ">r1\nAC.T\n", Outcome::UnknownNucleotide, {}, 0, "2: '.'"},
    {"blank", ">r1\nAC T\n", Outcome::UnknownNucleotide, {}, 0, "2: byte 0x20"},
    {"tab", ">r1\nAC\tT\n", Outcome::UnknownNucleotide, {}, 0, "2: byte 0x09"},
    {"digit", ">r1\nAC1T\n", Outcome::UnknownNucleotide, {}, 0, "2: '1'"},
    {"byte above 127", ">r1\nAC\xe9T\n", Outcome::UnknownNucleotide, {}, 0, "2: byte 0xe9"},
    // The whole file is split before any entry is converted.
    {"bad character in a later entry", ">r1\nACGT\n>r2\nAXGT\n", Outcome::UnknownNucleotide, {}, 0, "4: 'X'"},
    {"FASTQ header among FASTA entries",
     ">r1\nAC\n@r2\nAC\n+\nII\n",
     Outcome::InputError,
     {},
     0,
     "mixes FASTA and FASTQ records (line 3)"},

    // FASTQ, told by its first byte; sequence letters follow the FASTA rules.
    {"FASTQ", "@r1\nACGT\n+\nIIII\n", Outcome::Reads, {{0, 1, 2, 3}}, 0},
    // Sequence and qualities over several lines; a quality line may start
    // with @ and the + line may repeat the name.
    {"FASTQ on several lines", "@r1\nAC\nGt\n+r1\nII\nII\n@r2\nnN\n+\n@@\n", Outcome::Reads, {{0, 1, 2, 3}, {4, 4}}, 0},
    {"FASTQ without final newline", "@r1\nACGT\n+\nIIII", Outcome::Reads, {{0, 1, 2, 3}}, 0},
    // Without bases: an empty sequence line is an entry without bases, no
    // sequence line at all is no entry, as in FASTA.
    {"FASTQ records without bases", "@r1\n\n+\n\n@r2\n+\n@r3\nA\n+\nI\n", Outcome::Reads, {{0}}, 1},
    {"FASTQ bad letter", "@r1\nACGT\n+\nIIII\n@r2\nAXGT\n+\nIIII\n", Outcome::UnknownNucleotide, {}, 0, "6: 'X'"},
    {"FASTQ with CRLF line ends", "@r1\r\nACGT\r\n+\r\nIIII\r\n", Outcome::UnknownNucleotide, {}, 0, "2: byte 0x0d"},
    {"FASTQ quality too short",
     "@r1\nAC\n+\nII\n@r2\nACGT\n+\nIII\n",
     Outcome::InputError,
     {},
     0,
     "FASTQ record 2 at line 5 has 3 quality letters for 4 bases"},
    {"FASTQ quality too long",
     "@r1\nACGT\n+\nIIIII\n",
     Outcome::InputError,
     {},
     0,
     "FASTQ record 1 at line 1 has 5 quality letters for 4 bases"},
    {"FASTQ record without + line",
     "@r1\nACGT\n@r2\nACGT\n+\nIIII\n",
     Outcome::InputError,
     {},
     0,
     "FASTQ record 1 at line 1 has no + line"},
    {"FASTQ last record without + line",
     "@r1\nAC\n+\nII\n@r2\nACGT\n",
     Outcome::InputError,
     {},
     0,
     "FASTQ record 2 at line 5 has no + line"},
    {"FASTA entry among FASTQ records",
     "@r1\nAC\n+\nII\n>r2\nAC\n",
     Outcome::InputError,
     {},
     0,
     "mixes FASTA and FASTQ records (line 5)"},
    {"FASTQ record without @",
     "@r1\nAC\n+\nII\nAC\n",
     Outcome::InputError,
     {},
     0,
     "FASTQ record 2 at line 5 does not start with @"},
};

TEST_F(FastaFiles, ParseReadDataTable) {
    // Read whole, and cut into slices at headers on two or seven threads.
    for (const auto& split :
         {std::make_pair(m_sliceBytes, 0), std::make_pair(size_t(1), 2), std::make_pair(size_t(1), 7)})
        for (const ParseCase& c : parseCases) {
            SCOPED_TRACE(std::string(c.name) + " slices of " + std::to_string(split.first) + " threads " +
                         std::to_string(split.second));
            readOn(split.first, split.second);
            const std::string path = write("in.fa", c.text);
            // Pre-filled, so every case also shows that old records are replaced.
            std::vector<oxReadData> reads;
            reads.emplace_back(oxBaseVec{3, 3, 3}, 0, 0, 0, false, oxBaseVec());
            reads.emplace_back(oxBaseVec{2}, 0, 0, 0, false, oxBaseVec());

            StreamCapture capture;
            bool threw = false;
            try {
                oxFastaParser::parseReadData(path.c_str(), reads);
            } catch (const std::exception& e) {
                threw = true;
                EXPECT_TRUE(typeid(e) == typeid(std::exception));
            }
            const std::string out = capture.out();
            const std::string err = capture.err();

            EXPECT_EQ(out, "");
            if (c.outcome == Outcome::UnknownNucleotide) {
                EXPECT_TRUE(threw);
                // A second line says where the first bad character is.
                EXPECT_EQ(err, " Unknown nucleotide \n" + path + ":" + c.error + " is not a base (A, C, G, T or N)\n");
                continue;
            }
            if (c.outcome == Outcome::InputError) {
                EXPECT_TRUE(threw);
                EXPECT_EQ(err, "Error: " + path + ": " + c.error + "\n");
                continue;
            }
            ASSERT_FALSE(threw);
            ASSERT_EQ(reads.size(), c.reads.size());
            for (size_t i = 0; i < reads.size(); i++) {
                SCOPED_TRACE("read " + std::to_string(i));
                EXPECT_EQ(reads[i].rawBases(), c.reads[i]);
                EXPECT_EQ(reads[i].placedBases(), c.reads[i]);
                EXPECT_EQ(reads[i].rawBasesRev(), reverseComplement(c.reads[i]));
                EXPECT_FALSE(reads[i].m_isReversed);
                EXPECT_TRUE(reads[i].correctBases().empty());
                EXPECT_EQ(reads[i].srcSeq(), 0);
                EXPECT_EQ(reads[i].srcOffset(), 0);
                EXPECT_EQ(reads[i].srcSite(), 0);
                EXPECT_FALSE(reads[i].srcReversed());
            }
            if (c.skipped == 0) {
                EXPECT_EQ(err, "");
            } else {
                // One line that names the file and the number of skipped entries.
                ASSERT_FALSE(err.empty());
                EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
                const size_t at = err.find(path);
                ASSERT_NE(at, std::string::npos) << err;
                const std::string rest = err.substr(0, at) + err.substr(at + path.size());
                const std::regex count("(^|[^0-9])" + std::to_string(c.skipped) + "([^0-9]|$)");
                EXPECT_TRUE(std::regex_search(rest, count)) << err;
            }
        }
}

// Many more entries than threads: the file is read in pieces that threads
// take in turn, each filling records the list has made by then. Every record
// must still land at its entry's place in the file, on any thread count.
TEST_F(FastaFiles, ManyPiecesKeepFileOrder) {
    const int entries = 600;
    const char* const letters = "ACGTN";
    std::string text;
    std::vector<oxBaseVec> expected;
    int skipped = 0;
    for (int e = 0; e < entries; e++) {
        text += ">r" + std::to_string(e) + "\n";
        if (e % 97 == 13) {  // an entry of one empty line
            text += "\n";
            skipped++;
            continue;
        }
        oxBaseVec bases;
        const int length = 1 + (e * 37) % 250;
        std::string line;
        for (int i = 0; i < length; i++) {
            const oxBase b = oxBase((e * 7 + i * i) % 5);
            bases.push_back(b);
            line += letters[b];
            if (i % 60 == 59) line += "\n";  // entries of several lines
        }
        text += line + "\n";
        expected.push_back(bases);
    }
    const std::string path = write("many.fa", text);
    for (const auto& split : {std::make_pair(size_t(1), 1), std::make_pair(size_t(1), 2), std::make_pair(size_t(1), 7),
                              std::make_pair(size_t(4096), 16)}) {
        SCOPED_TRACE("slices of " + std::to_string(split.first) + " threads " + std::to_string(split.second));
        readOn(split.first, split.second);
        std::vector<oxReadData> reads;
        StreamCapture capture;
        oxFastaParser::parseReadData(path.c_str(), reads);
        EXPECT_NE(capture.err().find("skipped " + std::to_string(skipped) + " entries"), std::string::npos);
        ASSERT_EQ(reads.size(), expected.size());
        for (size_t i = 0; i < reads.size(); i++) {
            SCOPED_TRACE("read " + std::to_string(i));
            EXPECT_EQ(reads[i].rawBases(), expected[i]);
            EXPECT_EQ(reads[i].placedBases(), expected[i]);
            EXPECT_EQ(reads[i].rawBasesRev(), reverseComplement(expected[i]));
            EXPECT_EQ(reads[i].m_edit, oxEditVec(2 * expected[i].size(), 0));
        }
    }
    // A bad letter in the last entry fails the whole file on many threads;
    // with another one two thirds down, in an earlier piece, that one is
    // named, with its line in the whole file.
    std::string badText = text + ">last\nACXT\n";
    size_t at = badText.find('\n', 2 * text.size() / 3) + 1;
    while (badText[at] == '>' || badText[at] == '\n') at = badText.find('\n', at) + 1;
    badText[at] = 'x';
    const std::string line = std::to_string(1 + std::count(badText.begin(), badText.begin() + at, '\n'));
    const std::string bad = write("bad.fa", badText);
    for (int threads : {1, 7}) {
        readOn(1, threads);
        std::vector<oxReadData> reads;
        StreamCapture capture;
        EXPECT_THROW(oxFastaParser::parseReadData(bad.c_str(), reads), std::exception);
        EXPECT_EQ(capture.err(),
                  " Unknown nucleotide \n" + bad + ":" + line + ": 'x' is not a base (A, C, G, T or N)\n");
    }
}

TEST_F(FastaFiles, StringEntriesKeepHeadersAndRawLines) {
    struct Entry {
        std::string header;
        std::string sequence;
    };
    struct Case {
        const char* name;
        std::string text;
        std::vector<Entry> entries;
    };
    const std::vector<Case> cases = {
        // Leading text gets the empty header; r2 directly before r3 yields
        // nothing; r3 followed by an empty line is an entry without bases.
        {"mixed",
         "AC\n>r1 first read\nGT\n>r2\n>r3\n\n>r4\nA\nC",
         {{"", "AC"}, {"r1 first read", "GT"}, {"r3", ""}, {"r4", "AC"}}},
        // Only the newline ends a line: carriage returns stay in both parts.
        {"carriage returns kept", ">h\r\nAC\r\n", {{"h\r", "AC\r"}}},
        {"empty file", "", {}},
        {"lone header", ">only\n", {}},
        // FASTQ keeps its record names; qualities and + lines leave nothing.
        {"FASTQ", "@r1 first\nAC\nGT\n+\nII\nII\n@r2\nA\n+r2\nI\n", {{"r1 first", "ACGT"}, {"r2", "A"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("entries.fa", c.text);
        std::unique_ptr<std::vector<oxStringReadData>> got(oxFastaParser::parseStringReadData(path.c_str()));
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(got->size(), c.entries.size());
        for (size_t i = 0; i < got->size(); i++) {
            EXPECT_EQ((*got)[i].m_header, c.entries[i].header) << "entry " << i;
            EXPECT_EQ((*got)[i].m_sequence, c.entries[i].sequence) << "entry " << i;
        }
    }
}

TEST_F(FastaFiles, UnopenablePathPrintsOnStdoutAndThrows) {
    const std::string missing = m_dir + "/no-such-file.fa";
    const std::vector<std::string> paths = {missing, m_dir};  // a directory cannot be read as a file
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        for (int entryPoint = 0; entryPoint < 2; entryPoint++) {
            std::vector<oxReadData> reads;
            StreamCapture capture;
            bool threw = false;
            try {
                if (entryPoint == 0)
                    oxFastaParser::parseReadData(path.c_str(), reads);
                else
                    delete oxFastaParser::parseStringReadData(path.c_str());
            } catch (const std::exception& e) {
                threw = true;
                EXPECT_TRUE(typeid(e) == typeid(std::exception));
            }
            EXPECT_TRUE(threw) << "entry point " << entryPoint;
            EXPECT_EQ(capture.out(), "Error: fasta file " + path + "\n") << "entry point " << entryPoint;
            EXPECT_EQ(capture.err(), "") << "entry point " << entryPoint;
        }
    }
}

// A pipe has no size to cut by: it is read as it comes, to the same records.
TEST_F(FastaFiles, PipeGivesTheRecordsOfTheSameFile) {
    const std::string text = ">r1\nACGT\nNNA\n>r2\ngg\n";
    const std::string path = m_dir + "/pipe.fa";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(path) << text; });
    std::vector<oxReadData> piped, stored;
    oxFastaParser::parseReadData(path.c_str(), piped);
    writer.join();
    oxFastaParser::parseReadData(write("stored.fa", text).c_str(), stored);
    ASSERT_EQ(piped.size(), 2u);
    ASSERT_EQ(stored.size(), 2u);
    for (size_t i = 0; i < piped.size(); i++) EXPECT_EQ(piped[i].rawBases(), stored[i].rawBases());
}

}  // namespace
