// gzip input below the FASTA reader: members of every kind inflate to the
// text they hold, however the file is cut into reads and whatever follows
// what; damage anywhere is refused. FASTQ text becomes FASTA of the same
// lines, however it is cut into pieces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../fuzz/gzipWriter.h"
#include "oxFastqText.h"
#include "oxGzipReader.h"
#include "testSupport.h"

using namespace testsupport;

namespace {

struct Inflated {
    oxGzipReader::Outcome outcome;
    std::string text;
};

class GzipFiles : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = makeTempDir();
        m_readBytes = oxGzipReader::readBytes;
        m_roundBytes = oxGzipReader::roundBytesPerThread;
    }
    void TearDown() override {
        oxGzipReader::readBytes = m_readBytes;
        oxGzipReader::roundBytesPerThread = m_roundBytes;
    }

    Inflated inflate(const std::string& packed, int threads = 3) {
        const std::string path = m_dir + "/in.gz";
        writeFile(path, packed);
        const int fd = open(path.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        Inflated got;
        got.outcome = oxGzipReader::inflate(fd, "", threads,
                                            [&](const char* bytes, size_t size) { got.text.append(bytes, size); });
        close(fd);
        return got;
    }
    std::string m_dir;
    size_t m_readBytes = 0;  // the settings before the test
    size_t m_roundBytes = 0;
};

std::string sampleText(size_t bytes) {
    std::string text;
    for (size_t i = 0; text.size() < bytes; i++)
        text += ">r" + std::to_string(i) + "\n" + std::string(1 + i % 90, "ACGT"[i % 4]) + "\n";
    text.resize(bytes);
    return text;
}

TEST_F(GzipFiles, EveryKindOfMemberInflatesToItsText) {
    const std::string text = sampleText(300000);
    const std::string head = text.substr(0, 100000), tail = text.substr(100000);
    struct Case {
        const char* name;
        std::string packed;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"one member", gzipwriter::gzipMembers(text, 1), text},
        {"seven members", gzipwriter::gzipMembers(text, 7), text},
        {"BGZF", gzipwriter::bgzf(text), text},
        {"BGZF of small blocks", gzipwriter::bgzf(text, 333), text},
        // Kinds after each other: BGZF, then plain members, then BGZF again.
        {"BGZF, members, BGZF",
         gzipwriter::bgzf(head, 1000) + gzipwriter::gzipMembers(tail, 2) + gzipwriter::bgzf(head), head + tail + head},
        {"empty member", gzipwriter::gzipMembers("", 1), ""},
        {"BGZF of nothing", gzipwriter::bgzf(""), ""},
    };
    // Read in pieces of a few bytes up to whole; BGZF blocks in rounds of
    // one block per thread up to all blocks in one round.
    for (const Case& c : cases)
        for (const auto& sizes : {std::make_pair(size_t(3), size_t(1)), std::make_pair(size_t(4096), size_t(20000)),
                                  std::make_pair(m_readBytes, m_roundBytes)})
            for (int threads : {1, 4}) {
                SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(sizes.first) + " bytes, rounds of " +
                             std::to_string(sizes.second) + ", threads " + std::to_string(threads));
                oxGzipReader::readBytes = sizes.first;
                oxGzipReader::roundBytesPerThread = sizes.second;
                const Inflated got = inflate(c.packed, threads);
                EXPECT_EQ(got.outcome, oxGzipReader::Complete);
                EXPECT_TRUE(got.text == c.text);
            }
}

// A cut anywhere but at a member's end, a changed byte in the compressed
// data or its check, and bytes after the last member are all refused.
TEST_F(GzipFiles, DamageIsRefused) {
    oxGzipReader::readBytes = 7;
    const std::string text = sampleText(2000);
    for (const std::string& packed : {gzipwriter::gzipMembers(text, 1), gzipwriter::bgzf(text, 700)}) {
        SCOPED_TRACE(packed.size());
        std::vector<size_t> memberEnds;
        for (size_t end = 0; end < packed.size();) {
            const bool bgzf = packed[3] & 4;
            end = bgzf ? end + 1 + (uint8_t(packed[end + 16]) | uint8_t(packed[end + 17]) << 8) : packed.size();
            memberEnds.push_back(end);
        }
        // Every third place, and every place in the first member's header.
        for (size_t cut = 1; cut < packed.size(); cut += cut < 20 ? 1 : 3) {
            if (std::find(memberEnds.begin(), memberEnds.end(), cut) != memberEnds.end()) continue;
            EXPECT_EQ(inflate(packed.substr(0, cut)).outcome, oxGzipReader::Corrupt) << "cut at " << cut;
        }
        // Header bytes past the flags (time, extra flags, system) are not checked.
        for (size_t at = 10; at < packed.size(); at += 37) {
            std::string changed = packed;
            changed[at] = char(changed[at] ^ 0x40);
            const Inflated got = inflate(changed);
            EXPECT_TRUE(got.outcome == oxGzipReader::Corrupt || got.text == text) << "changed at " << at;
            if (at >= packed.size() - 8) {
                EXPECT_EQ(got.outcome, oxGzipReader::Corrupt) << "check changed at " << at;
            }
        }
        EXPECT_EQ(inflate(packed + "x").outcome, oxGzipReader::Corrupt);
        EXPECT_EQ(inflate(packed + std::string(30, '\0')).outcome, oxGzipReader::Corrupt);
    }
}

// The FASTA text of a FASTQ text does not depend on how it is cut into
// pieces; lines and line numbers stay.
TEST(FastqText, SameLinesHoweverTheTextIsCut) {
    struct Case {
        const char* name;
        std::string fastq;
        std::string fasta;  // or the error
        bool ok;
    };
    const std::vector<Case> cases = {
        {"records on several lines", "@r1 x\nAC\nGT\n+r1 x\nII\nII\n@r2\nNN\n+\n@@\n",
         ">r1 x\nAC\nGT\n>\n>\n>\n>r2\nNN\n>\n>\n", true},
        {"without bases, and without final newline", "@a\n\n+\n\n@b\n+\n@c\nA\n+\nI",
         ">a\n\n>\n>\n>b\n>\n>c\nA\n>\n>\n", true},
        {"long quality", "@r1\nAC\n+\nIII\n", "FASTQ record 1 at line 1 has 3 quality letters for 2 bases", false},
        {"short quality at the end", "@r1\nACG\n+\nII\n", "FASTQ record 1 at line 1 has 2 quality letters for 3 bases",
         false},
        {"no + line", "@r1\nAC\n+\nII\n@r2\nAC\n@r3\n", "FASTQ record 2 at line 5 has no + line", false},
        {"FASTA after FASTQ", "@r1\nAC\n+\nII\n>r2\n", "mixes FASTA and FASTQ records (line 5)", false},
        {"no @", "@r1\nAC\n+\nII\n\n", "FASTQ record 2 at line 5 does not start with @", false},
    };
    for (const Case& c : cases)
        for (size_t piece : {size_t(1), size_t(2), size_t(5), c.fastq.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            oxHugeVector<char> out;
            oxFastqText fastq(out);
            bool ok = true;
            for (size_t at = 0; ok && at < c.fastq.size(); at += piece)
                ok = fastq.append(c.fastq.data() + at, std::min(piece, c.fastq.size() - at));
            ok = ok && fastq.finish();
            EXPECT_EQ(ok, c.ok);
            EXPECT_EQ(ok ? std::string(out.begin(), out.end()) : fastq.error(), c.fasta);
        }
}

}  // namespace
