// What the command does with whatever a pipeline hands it: every run must end
// by itself (never by a signal), print a report only after a completed sweep,
// and leave exactly the output files that its outcome allows.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../fuzz/fuzzInput.h"
#include "../fuzz/gzipWriter.h"
#include "testSupport.h"

using namespace testsupport;

namespace {

const char* const collectingLine = "Collecting read information...\n";
const char* const scoreLine = "* Score: ";

std::string randomBases(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bases(n, 'A');
    for (char& b : bases) b = "ACGT"[gen() % 4];
    return bases;
}

// Every test contig is drawn from this one genome; reads are exact slices of
// it, so each read lies on the contig with log(0.97) per base, far above the
// garbage threshold log(0.25).
const std::string& genome() {
    static const std::string g = randomBases(6000, 17);
    return g;
}

std::string fasta(const std::vector<std::string>& sequences) {
    std::string text;
    for (size_t i = 0; i < sequences.size(); i++) text += ">s" + std::to_string(i) + "\n" + sequences[i] + "\n";
    return text;
}

// Four reads of 100 bases from the first contig bases.
std::string defaultReads() {
    std::vector<std::string> reads;
    for (int i = 0; i < 4; i++) reads.push_back(genome().substr(200 + 500 * i, 100));
    return fasta(reads);
}

void makeDir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

int countOf(const std::string& text, char c) { return int(std::count(text.begin(), text.end(), c)); }

enum Stream { Out, Err };

struct RobustCase {
    std::string name;
    // Writes the inputs into the run folder; r.fa (default reads), c.fa (one
    // contig of 3000 bases) and jobs/ are there already unless noJobs.
    std::function<void(const std::string& dir)> setup;
    std::vector<std::string> args;
    int status;
    std::string message;  // expected text, empty for none
    Stream stream;
    bool report;
    int reads;                         // "* no. reads:" expected in the report, -1 to skip
    std::vector<std::string> present;  // paths below the run folder that must exist afterwards
    std::vector<std::string> absent;   // ... and that must not
    bool noJobs = false;
    std::vector<std::string> env = {};  // extra environment of the run
    // The run folder below the test folder (r.fa, c.fa and jobs/ go there);
    // @RUN@ in the arguments, the message and the paths stands for its path.
    std::string runIn = "";
    // Below the test folder: a small tmpfs mounted there before the inputs
    // are written and filled after the setup, so that writes needing room fail.
    std::string fullDisk = "";
    std::string stdoutTo = "";       // standard output goes there (from the run folder) instead of the capture
    bool messageEndsStream = false;  // other lines (GSL's own) may come before the message
    std::function<void(const std::string& run)> after = nullptr;  // more checks of the files afterwards
};

// Names the case in gtest's messages instead of dumping its bytes.
void PrintTo(const RobustCase& c, std::ostream* os) { *os << c.name; }

void noSetup(const std::string&) {}

bool isFifo(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

bool isLink(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Names in a folder that start with prefix.
std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// The files a dump is written to before it replaces mapping.dump.
const char* const partialDump = "mapping.dump.partial";

// The first line of a dump that cannot be finished; the file it replaces
// must come through unchanged.
const char* const previousDump = "previous dump\n";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A tab or line end in a name, as the summary line writes it.
std::string escapedName(const std::string& name) { return replaceAll(replaceAll(name, "\t", "\\t"), "\n", "\\n"); }

// Summary file length that leaves 40 bytes of its last tmpfs page free:
// the next line starts to be written, then the disk is full.
const size_t summaryBeforeFull = 4096 - 40;

const char* const threadsWarning = "is not a number of threads from 1 to 256; using ";

std::vector<RobustCase> robustCases() {
    std::vector<RobustCase> cases;
    const std::string summary = "jobs/c.fa.done";

    // Unreadable inputs: the reader names the file on stdout; the read file
    // is always read first, so with both missing only it is named.
    cases.push_back({"MissingReadFile",
                     noSetup,
                     {"missing.fa", "c.fa"},
                     1,
                     "Error: fasta file missing.fa\n",
                     Out,
                     false,
                     -1,
                     {},
                     {summary}});
    cases.push_back({"MissingContigFile",
                     noSetup,
                     {"r.fa", "missing.fa"},
                     1,
                     "Error: fasta file missing.fa\n",
                     Out,
                     false,
                     -1,
                     {},
                     {"jobs/missing.fa.done"}});
    cases.push_back({"BothMissingNamesTheReadFile",
                     noSetup,
                     {"gone-reads.fa", "gone-contigs.fa"},
                     1,
                     "Error: fasta file gone-reads.fa\n",
                     Out,
                     false,
                     -1,
                     {},
                     {}});
    cases.push_back({"DirectoryAsReadFile",
                     [](const std::string& d) { makeDir(d + "/adir"); },
                     {"adir", "c.fa"},
                     1,
                     "Error: fasta file adir\n",
                     Out,
                     false,
                     -1,
                     {},
                     {summary}});

    // Files without reads: the run cannot form a mean read length.
    cases.push_back({"EmptyReadFile",
                     [](const std::string& d) { writeFile(d + "/empty.fa", ""); },
                     {"empty.fa", "c.fa"},
                     1,
                     "Error: read file empty.fa holds no reads\n",
                     Err,
                     false,
                     -1,
                     {},
                     {summary}});
    cases.push_back({"HeaderOnlyReadFile",
                     [](const std::string& d) { writeFile(d + "/hdr.fa", ">r1\n>r2\n"); },
                     {"hdr.fa", "c.fa"},
                     1,
                     "Error: read file hdr.fa holds no reads\n",
                     Err,
                     false,
                     -1,
                     {},
                     {summary}});
    // No contigs is a valid assembly: every read is garbage and, with
    // L_contigs = 0 and n_contigs = 0, N = (G + n_garbage*c - (g*L + n*c)) / L
    // is exactly 0.
    cases.push_back({"EmptyContigFile",
                     [](const std::string& d) { writeFile(d + "/none.fa", ""); },
                     {"r.fa", "none.fa"},
                     0,
                     "* no. contigs: 0\ttotal contig length: 0\n* alignment score: 0\t",
                     Out,
                     true,
                     4,
                     {"jobs/none.fa.done"},
                     {}});
    cases.push_back({"HeaderOnlyContigFile",
                     [](const std::string& d) { writeFile(d + "/hdr.fa", ">c1\n"); },
                     {"r.fa", "hdr.fa"},
                     0,
                     "Percent garbage: 100% (4 reads)\n",
                     Out,
                     true,
                     4,
                     {"jobs/hdr.fa.done"},
                     {}});

    // Text that is not FASTA of A, C, G, T, N fails in the reader, which
    // then says where the first bad character is.
    const std::string notABase = " is not a base (A, C, G, T or N)\n";
    cases.push_back({"BinaryReadFile",
                     [](const std::string& d) {
                         std::mt19937 gen(5);
                         std::string bytes(4096, '\0');
                         for (char& c : bytes) c = char(gen() & 0xff);
                         bytes[0] = '\0';  // a first line that is sequence text holding a NUL
                         writeFile(d + "/bin.fa", bytes);
                     },
                     {"bin.fa", "c.fa"},
                     1,
                     " Unknown nucleotide \nbin.fa:1: byte 0x00" + notABase,
                     Err,
                     false,
                     -1,
                     {},
                     {summary}});
    cases.push_back({"CrlfLineEnds",
                     [](const std::string& d) {
                         std::string text = defaultReads(), crlf;
                         for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                         writeFile(d + "/crlf.fa", crlf);
                     },
                     {"crlf.fa", "c.fa"},
                     1,
                     " Unknown nucleotide \ncrlf.fa:2: byte 0x0d" + notABase,
                     Err,
                     false,
                     -1,
                     {},
                     {summary}});
    // FASTQ is read; its qualities are dropped.
    cases.push_back({"FastqFile",
                     [](const std::string& d) {
                         writeFile(d + "/r.fq",
                                   "@r1\n" + genome().substr(0, 50) + "\n+\n" + std::string(50, 'I') + "\n");
                     },
                     {"r.fq", "c.fa"},
                     0,
                     "Percent garbage: 0% (0 reads)\n",
                     Out,
                     true,
                     1,
                     {summary},
                     {}});
    // Compressed input that is damaged, and FASTQ that breaks its format:
    // one message on stderr naming the file (and the record), status 1.
    const std::string corrupt = "corrupt or truncated gzip data\n";
    const auto damaged = [](const std::string& d, const std::string& name, std::string packed, bool cut) {
        if (cut)
            packed.resize(packed.size() / 2);
        else
            packed[packed.size() / 2] = char(packed[packed.size() / 2] ^ 0x10);
        writeFile(d + "/" + name, packed);
    };
    cases.push_back(
        {"CorruptGzip",
         [damaged](const std::string& d) { damaged(d, "r.fa.gz", gzipwriter::gzipMembers(defaultReads(), 1), false); },
         {"r.fa.gz", "c.fa"},
         1,
         "Error: r.fa.gz: " + corrupt,
         Err,
         false,
         -1,
         {},
         {summary}});
    cases.push_back(
        {"TruncatedGzip",
         [damaged](const std::string& d) { damaged(d, "r.fa.gz", gzipwriter::gzipMembers(defaultReads(), 1), true); },
         {"r.fa.gz", "c.fa"},
         1,
         "Error: r.fa.gz: " + corrupt,
         Err,
         false,
         -1,
         {},
         {summary}});
    cases.push_back(
        {"CorruptBgzfContigs",
         [damaged](const std::string& d) { damaged(d, "c.fa.gz", gzipwriter::bgzf(fasta({genome()}), 1000), false); },
         {"r.fa", "c.fa.gz"},
         1,
         "Error: c.fa.gz: " + corrupt,
         Err,
         false,
         -1,
         {},
         {"jobs/c.fa.gz.done"}});
    const std::string read50 = genome().substr(0, 50);
    cases.push_back({"FastqQualityLengthDiffers",
                     [read50](const std::string& d) {
                         writeFile(d + "/q.fq", "@r1\n" + read50 + "\n+\n" + std::string(50, 'I') + "\n@r2\n" + read50 +
                                                    "\n+\n" + std::string(49, 'I') + "\n");
                     },
                     {"q.fq", "c.fa"},
                     1,
                     "Error: q.fq: FASTQ record 2 at line 5 has 49 quality letters for 50 bases\n",
                     Err,
                     false,
                     -1,
                     {},
                     {summary}});
    cases.push_back({"FastqWithoutPlusLine",
                     [read50](const std::string& d) {
                         writeFile(d + "/q.fq",
                                   "@r1\n" + read50 + "\n@r2\n" + read50 + "\n+\n" + std::string(50, 'I') + "\n");
                     },
                     {"q.fq", "c.fa"},
                     1,
                     "Error: q.fq: FASTQ record 1 at line 1 has no + line\n",
                     Err,
                     false,
                     -1,
                     {},
                     {summary}});
    cases.push_back({"FastaAndFastqMixed",
                     [read50](const std::string& d) {
                         writeFile(d + "/q.fq",
                                   "@r1\n" + read50 + "\n+\n" + std::string(50, 'I') + "\n" + fasta({read50}));
                     },
                     {"q.fq", "c.fa"},
                     1,
                     "Error: q.fq: mixes FASTA and FASTQ records (line 5)\n",
                     Err,
                     false,
                     -1,
                     {},
                     {summary}});
    cases.push_back(
        {"IupacLettersInContigs",
         [](const std::string& d) { writeFile(d + "/iupac.fa", ">c\n" + genome().substr(0, 80) + "RYKM\n"); },
         {"r.fa", "iupac.fa"},
         1,
         " Unknown nucleotide \niupac.fa:2: 'R'" + notABase,
         Err,
         false,
         -1,
         {},
         {"jobs/iupac.fa.done"}});

    // Entries without bases are dropped with a warning; the others are scored.
    cases.push_back({"EntriesWithoutBases",
                     [](const std::string& d) { writeFile(d + "/gaps.fa", ">e1\n\n>e2\n\n\n" + defaultReads()); },
                     {"gaps.fa", "c.fa"},
                     0,
                     "Warning: skipped 2 entries without bases in gaps.fa\n",
                     Err,
                     true,
                     4,
                     {"jobs/c.fa.done"},
                     {}});

    // The shared aligner holds 1500 bases; windows are read length + 15.
    cases.push_back({"Read1485BasesIsScored",
                     [](const std::string& d) {
                         writeFile(d + "/long.fa", fasta({genome().substr(100, 1485)}));
                         writeFile(d + "/g.fa", fasta({genome()}));
                     },
                     {"long.fa", "g.fa"},
                     0,
                     "Percent garbage: 0% (0 reads)\n",
                     Out,
                     true,
                     1,
                     {"jobs/g.fa.done"},
                     {}});
    cases.push_back({"Read1486BasesIsRefused",
                     [](const std::string& d) {
                         writeFile(d + "/long.fa", fasta({genome().substr(100, 1486)}));
                         writeFile(d + "/g.fa", fasta({genome()}));
                     },
                     {"long.fa", "g.fa", "1"},
                     1,
                     "oxAlign::alignFast sequences too long\n",
                     Err,
                     false,
                     -1,
                     {},
                     {"jobs/g.fa.done", "mapping.dump"}});

    // The same refusal in the middle of a sweep whose look-ahead threads
    // are working on the reads after it.
    RobustCase amongMany{"Read1486BasesAmongManyWithThreads",
                         [](const std::string& d) {
                             std::vector<std::string> reads;
                             for (int i = 0; i < 3000; i++) reads.push_back(genome().substr(size_t(i), 100));
                             reads.insert(reads.begin() + 1500, genome().substr(100, 1486));
                             writeFile(d + "/many.fa", fasta(reads));
                             writeFile(d + "/g.fa", fasta({genome()}));
                         },
                         {"many.fa", "g.fa", "1"},
                         1,
                         "oxAlign::alignFast sequences too long\n",
                         Err,
                         false,
                         -1,
                         {},
                         {"jobs/g.fa.done", "mapping.dump"}};
    amongMany.env = {"ASMGRADE_THREADS=4"};
    cases.push_back(amongMany);

    // Size extremes. The long contig repeats a 1024-base pattern; the reads
    // are slices of that pattern, so all of them lie on it.
    cases.push_back({"Contig50MBOnOneLine",
                     [](const std::string& d) {
                         const std::string pattern = randomBases(1024, 23);
                         std::string contig;
                         contig.reserve(50000000 + 8);
                         while (contig.size() < 50000000) contig += pattern;
                         contig.resize(50000000);
                         writeFile(d + "/big.fa", ">big\n" + contig + "\n");
                         std::vector<std::string> reads;
                         for (int i = 0; i < 5; i++) reads.push_back((pattern + pattern).substr(150 * i, 100));
                         writeFile(d + "/rbig.fa", fasta(reads));
                     },
                     {"rbig.fa", "big.fa"},
                     0,
                     "* no. contigs: 1\ttotal contig length: 50000000\n",
                     Out,
                     true,
                     5,
                     {"jobs/big.fa.done"},
                     {}});
    cases.push_back({"HundredThousandShortContigs",
                     [](const std::string& d) {
                         std::mt19937 gen(29);
                         std::vector<std::string> contigs;
                         long total = 0;
                         for (int i = 0; i < 100000; i++) {
                             contigs.push_back(randomBases(20 + gen() % 41, unsigned(1000 + i)));
                             total += long(contigs.back().size());
                         }
                         writeFile(d + "/many.fa", fasta(contigs));
                         // The expected total, summed here while the contigs were made.
                         writeFile(d + "/expected.txt",
                                   "* no. contigs: 100000\ttotal contig length: " + std::to_string(total) + "\n");
                     },
                     {"r.fa", "many.fa"},
                     0,
                     "@expected.txt",
                     Out,
                     true,
                     4,
                     {"jobs/many.fa.done"},
                     {}});

    // The same count with one bad letter in the last entry: a file that
    // large is converted in parts, and a bad part still fails the load.
    cases.push_back({"UnknownLetterInLastOfManyContigs",
                     [](const std::string& d) {
                         std::vector<std::string> contigs;
                         for (int i = 0; i < 100000; i++) contigs.push_back(randomBases(30, unsigned(5000 + i)));
                         contigs.back()[15] = 'R';
                         writeFile(d + "/many.fa", fasta(contigs));
                     },
                     {"r.fa", "many.fa"},
                     1,
                     " Unknown nucleotide \nmany.fa:200000: 'R'" + notABase,
                     Err,
                     false,
                     -1,
                     {},
                     {"jobs/many.fa.done"}});

    // Undetermined bases hold no 10-mer of known bases: no seed, no place.
    cases.push_back({"ReadsOnlyN",
                     [](const std::string& d) {
                         writeFile(d + "/n.fa", fasta({std::string(100, 'N'), std::string(60, 'n')}));
                     },
                     {"n.fa", "c.fa"},
                     0,
                     "Percent garbage: 100% (2 reads)\n",
                     Out,
                     true,
                     2,
                     {summary},
                     {}});
    cases.push_back({"ContigOnlyN",
                     [](const std::string& d) { writeFile(d + "/n.fa", fasta({std::string(5000, 'N')})); },
                     {"r.fa", "n.fa"},
                     0,
                     "Percent garbage: 100% (4 reads)\n",
                     Out,
                     true,
                     4,
                     {"jobs/n.fa.done"},
                     {}});

    // The third argument: only an integer value 1 asks for the dump.
    const char* const notDumped = "alignment will not be dumped.\n";
    cases.push_back({"ThirdArgument1",
                     noSetup,
                     {"r.fa", "c.fa", "1"},
                     0,
                     "alignment will be dumped to mapping.dump.\n",
                     Out,
                     true,
                     4,
                     {summary, "mapping.dump"},
                     {}});
    cases.push_back(
        {"ThirdArgument0", noSetup, {"r.fa", "c.fa", "0"}, 0, notDumped, Out, true, 4, {summary}, {"mapping.dump"}});
    cases.push_back(
        {"ThirdArgument2", noSetup, {"r.fa", "c.fa", "2"}, 0, notDumped, Out, true, 4, {summary}, {"mapping.dump"}});
    cases.push_back({"ThirdArgumentWord",
                     noSetup,
                     {"r.fa", "c.fa", "yes"},
                     0,
                     notDumped,
                     Out,
                     true,
                     4,
                     {summary},
                     {"mapping.dump"}});
    cases.push_back(
        {"ThirdArgumentEmpty", noSetup, {"r.fa", "c.fa", ""}, 0, notDumped, Out, true, 4, {summary}, {"mapping.dump"}});

    // Output files that cannot be written.
    cases.push_back({"DumpPathIsAFolder",
                     [](const std::string& d) { makeDir(d + "/mapping.dump"); },
                     {"r.fa", "c.fa", "1"},
                     1,
                     "oxStateSerializer::dump file open failed\n",
                     Err,
                     false,
                     -1,
                     {},
                     {summary}});
    RobustCase noJobs{"JobsFolderMissing", noSetup, {"r.fa", "c.fa"}, 0, "", Out, true, 4, {}, {"jobs"}};
    noJobs.noJobs = true;
    cases.push_back(noJobs);
    auto contigBelowSub = [](const std::string& d) {
        makeDir(d + "/sub");
        writeFile(d + "/sub/c.fa", fasta({genome().substr(0, 3000)}));
    };
    cases.push_back({"SummaryBelowJobsSubfolder",
                     [contigBelowSub](const std::string& d) {
                         contigBelowSub(d);
                         makeDir(d + "/jobs/sub");
                     },
                     {"r.fa", "sub/c.fa"},
                     0,
                     "",
                     Out,
                     true,
                     4,
                     {"jobs/sub/c.fa.done"},
                     {summary}});
    cases.push_back({"SummarySubfolderMissing",
                     contigBelowSub,
                     {"r.fa", "sub/c.fa"},
                     0,
                     "",
                     Out,
                     true,
                     4,
                     {},
                     {"jobs/sub", summary}});

    // Output files that are not regular files: never waited on, never
    // written through.
    const char* const openFailed = "oxStateSerializer::dump file open failed\n";
    RobustCase dumpFifo{"DumpIsAFifo",
                        [](const std::string& d) { ASSERT_EQ(mkfifo((d + "/mapping.dump").c_str(), 0644), 0); },
                        {"r.fa", "c.fa", "1"},
                        1,
                        openFailed,
                        Err,
                        false,
                        -1,
                        {},
                        {summary}};
    dumpFifo.after = [](const std::string& d) { EXPECT_TRUE(isFifo(d + "/mapping.dump")); };
    cases.push_back(dumpFifo);
    RobustCase dumpFull{"DumpLinksToDevFull",
                        [](const std::string& d) { ASSERT_EQ(symlink("/dev/full", (d + "/mapping.dump").c_str()), 0); },
                        {"r.fa", "c.fa", "1"},
                        1,
                        openFailed,
                        Err,
                        false,
                        -1,
                        {},
                        {summary}};
    dumpFull.after = [](const std::string& d) { EXPECT_TRUE(isLink(d + "/mapping.dump")); };
    cases.push_back(dumpFull);
    const char* const notRegular = "Warning: no summary line written: jobs/c.fa.done is not a regular file\n";
    RobustCase summaryFifo{"SummaryIsAFifo",
                           [](const std::string& d) { ASSERT_EQ(mkfifo((d + "/jobs/c.fa.done").c_str(), 0644), 0); },
                           {"r.fa", "c.fa"},
                           0,
                           notRegular,
                           Err,
                           true,
                           4,
                           {},
                           {}};
    summaryFifo.after = [](const std::string& d) { EXPECT_TRUE(isFifo(d + "/jobs/c.fa.done")); };
    cases.push_back(summaryFifo);
    RobustCase summaryFull{
        "SummaryLinksToDevFull",
        [](const std::string& d) { ASSERT_EQ(symlink("/dev/full", (d + "/jobs/c.fa.done").c_str()), 0); },
        {"r.fa", "c.fa"},
        0,
        notRegular,
        Err,
        true,
        4,
        {},
        {}};
    summaryFull.after = [](const std::string& d) { EXPECT_TRUE(isLink(d + "/jobs/c.fa.done")); };
    cases.push_back(summaryFull);

    cases.push_back({"SummaryIsAFolder",
                     [](const std::string& d) { makeDir(d + "/jobs/c.fa.done"); },
                     {"r.fa", "c.fa"},
                     0,
                     notRegular,
                     Err,
                     true,
                     4,
                     {},
                     {}});
    RobustCase summaryLoop{
        "SummaryIsALinkLoop",
        [](const std::string& d) { ASSERT_EQ(symlink("c.fa.done", (d + "/jobs/c.fa.done").c_str()), 0); },
        {"r.fa", "c.fa"},
        0,
        "Warning: no summary line written: jobs/c.fa.done cannot be opened: Too many levels of symbolic links\n",
        Err,
        true,
        4,
        {},
        {}};
    summaryLoop.after = [](const std::string& d) { EXPECT_TRUE(isLink(d + "/jobs/c.fa.done")); };
    cases.push_back(summaryLoop);

    // Writes that fail: the run says which file and why, and fails.
    RobustCase stdoutDevFull{"StdoutToDevFull",
                             noSetup,
                             {"r.fa", "c.fa", "1"},
                             1,
                             "Error: cannot write standard output: No space left on device\n",
                             Err,
                             false,
                             -1,
                             {"mapping.dump"},
                             {summary}};
    stdoutDevFull.stdoutTo = "/dev/full";
    cases.push_back(stdoutDevFull);
    RobustCase stdoutFullDisk = stdoutDevFull;
    stdoutFullDisk.name = "StdoutOnFullDisk";
    stdoutFullDisk.fullDisk = "out";
    stdoutFullDisk.stdoutTo = "../out/stdout.txt";
    stdoutFullDisk.runIn = "run";
    cases.push_back(stdoutFullDisk);
    RobustCase dumpFullDisk{"DumpOnFullDisk",
                            [](const std::string& d) { writeFile(d + "/mapping.dump", previousDump); },
                            {"r.fa", "c.fa", "1"},
                            1,
                            "Error: cannot write mapping.dump: No space left on device\n",
                            Err,
                            false,
                            -1,
                            {},
                            {summary}};
    dumpFullDisk.runIn = "full";
    dumpFullDisk.fullDisk = "full";
    dumpFullDisk.after = [](const std::string& d) { EXPECT_EQ(readFile(d + "/mapping.dump"), previousDump); };
    cases.push_back(dumpFullDisk);
    RobustCase summaryFullDisk{
        "SummaryOnFullDisk",
        [](const std::string& d) { writeFile(d + "/jobs/c.fa.done", std::string(summaryBeforeFull, 'x')); },
        {"r.fa", "c.fa"},
        1,
        "Error: cannot write jobs/c.fa.done: No space left on device; the file is cut back to its " +
            std::to_string(summaryBeforeFull) + " bytes before this run\n",
        Err,
        true,
        4,
        {},
        {}};
    summaryFullDisk.fullDisk = "run/jobs";
    summaryFullDisk.runIn = "run";
    summaryFullDisk.after = [](const std::string& d) {
        EXPECT_EQ(readFile(d + "/jobs/c.fa.done"), std::string(summaryBeforeFull, 'x'));
    };
    cases.push_back(summaryFullDisk);

    // Settings that cannot be used.
    for (const char* type : {"bogus", ""}) {
        RobustCase gsl{std::string("GslRngType") + (*type ? "Bogus" : "Empty"),
                       noSetup,
                       {"r.fa", "c.fa", "1"},
                       1,
                       std::string("Error: GSL_RNG_TYPE=") + type + ": unknown generator\n",
                       Err,
                       false,
                       -1,
                       {},
                       {summary, "mapping.dump"}};
        gsl.env = {std::string("GSL_RNG_TYPE=") + type};
        gsl.messageEndsStream = true;  // after GSL's list of the types it knows
        cases.push_back(gsl);
    }
    const std::vector<std::pair<std::string, std::string>> threadSettings = {
        {"Word", "abc"}, {"Zero", "0"}, {"TrailingBlank", "4 "}, {"TooLarge", "100000"}};
    for (const auto& setting : threadSettings) {
        RobustCase threads{"ThreadsSetting" + setting.first,
                           noSetup,
                           {"r.fa", "c.fa"},
                           0,
                           "Warning: ASMGRADE_THREADS=\"" + setting.second + "\" " + threadsWarning,
                           Err,
                           true,
                           4,
                           {summary},
                           {}};
        threads.env = {"ASMGRADE_THREADS=" + setting.second};
        cases.push_back(threads);
    }

    // The summary stays inside jobs/; absolute paths stay below it.
    auto contigTwoUp = [](const std::string& d) { writeFile(d + "/../../x.fa", fasta({genome().substr(0, 3000)})); };
    RobustCase climbs{"ContigArgumentClimbsOutOfJobs",
                      contigTwoUp,
                      {"r.fa", "../../x.fa"},
                      0,
                      "Warning: no summary line written: jobs/../../x.fa.done would lie outside jobs/\n",
                      Err,
                      true,
                      4,
                      {},
                      {"../x.fa.done", "../../x.fa.done"}};
    climbs.runIn = "w/run";
    cases.push_back(climbs);
    RobustCase climbsFromRoot{"AbsoluteContigArgumentClimbsOutOfJobs",
                              contigTwoUp,
                              {"r.fa", "/../../../../../../../..@RUN@/../../x.fa"},
                              0,
                              "Warning: no summary line written: jobs//../../../../../../../..@RUN@/../../x.fa.done "
                              "would lie outside jobs/\n",
                              Err,
                              true,
                              4,
                              {},
                              {"../x.fa.done", "../../x.fa.done"}};
    climbsFromRoot.runIn = "w/run";
    cases.push_back(climbsFromRoot);
    cases.push_back({"AbsoluteContigArgumentStaysBelowJobs",
                     [](const std::string& d) { std::filesystem::create_directories(d + "/jobs" + d); },
                     {"r.fa", "@RUN@/c.fa"},
                     0,
                     "",
                     Out,
                     true,
                     4,
                     {"jobs@RUN@/c.fa.done"},
                     {}});
    cases.push_back({"TabAndLineEndInFileNames",
                     [](const std::string& d) {
                         writeFile(d + "/r\tx.fa", readFile(d + "/r.fa"));
                         writeFile(d + "/c\ny.fa", readFile(d + "/c.fa"));
                     },
                     {"r\tx.fa", "c\ny.fa"},
                     0,
                     "",
                     Out,
                     true,
                     4,
                     {"jobs/c\ny.fa.done"},
                     {}});
    return cases;
}

class RobustRun : public ::testing::TestWithParam<RobustCase> {};

// Mounted tmpfs folders, unmounted when the case ends.
class Mounts {
public:
    ~Mounts() {
        for (const std::string& path : m_paths) umount2(path.c_str(), MNT_DETACH);
    }
    // A small tmpfs at path; false where mounting is not allowed.
    bool mountSmall(const std::string& path, std::string* why) {
        std::filesystem::create_directories(path);
        if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k") != 0) {
            *why = std::strerror(errno);
            return false;
        }
        m_paths.push_back(path);
        return true;
    }

private:
    std::vector<std::string> m_paths;
};

// Takes every free page of the file system that holds folder.
void fill(const std::string& folder) {
    const int fd = open((folder + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string chunk(4096, 'f');
    while (write(fd, chunk.data(), chunk.size()) > 0) {
    }
    close(fd);
}

TEST_P(RobustRun, EndsAsDocumented) {
    const RobustCase& c = GetParam();
    const std::string dir = makeTempDir();
    const std::string run = c.runIn.empty() ? dir : dir + "/" + c.runIn;
    Mounts mounts;
    if (!c.fullDisk.empty()) {
        std::string why;
        if (!mounts.mountSmall(dir + "/" + c.fullDisk, &why)) {
            GTEST_SKIP() << "a full disk needs a tmpfs, which cannot be mounted here: " << why;
        }
    }
    std::filesystem::create_directories(run);
    writeFile(run + "/r.fa", defaultReads());
    writeFile(run + "/c.fa", fasta({genome().substr(0, 3000)}));
    if (!c.noJobs) std::filesystem::create_directories(run + "/jobs");
    c.setup(run);
    if (HasFatalFailure()) return;
    if (!c.fullDisk.empty()) fill(dir + "/" + c.fullDisk);
    const auto here = [&run](const std::string& text) { return replaceAll(text, "@RUN@", run); };

    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(here(a));
    RunOptions options;
    options.env = c.env;
    options.stdoutPath = c.stdoutTo;
    options.captureIn = dir;  // not on a full disk
    const RunResult r = finishAsmgrade(run, startAsmgrade(run, args, options), options);
    SCOPED_TRACE("stdout tail: " + r.out.substr(r.out.size() > 600 ? r.out.size() - 600 : 0));
    SCOPED_TRACE("stderr: " + r.err.substr(0, 2000));
    ASSERT_LT(r.status, 128) << "ended by signal " << (r.status - 128);
    EXPECT_EQ(r.status, c.status);

    std::string message = here(c.message);
    if (!message.empty() && message[0] == '@') message = readFile(run + "/" + message.substr(1));
    if (!message.empty()) {
        const std::string& in = c.stream == Out ? r.out : r.err;
        const std::string& other = c.stream == Out ? r.err : r.out;
        EXPECT_NE(in.find(message), std::string::npos)
            << "missing on " << (c.stream == Out ? "stdout" : "stderr") << ": " << message;
        EXPECT_EQ(other.find(message), std::string::npos) << "on the wrong stream: " << message;
    }
    // A failure writes its one message and nothing after it.
    if (c.status != 0) {
        if (c.messageEndsStream) {
            EXPECT_TRUE(r.err.size() >= message.size() &&
                        r.err.compare(r.err.size() - message.size(), message.size(), message) == 0)
                << "output after the message";
        } else {
            EXPECT_EQ(r.err, c.stream == Err ? message : std::string());
        }
        if (c.stream == Out) {
            EXPECT_TRUE(r.out.size() >= message.size() &&
                        r.out.compare(r.out.size() - message.size(), message.size(), message) == 0)
                << "output after the message";
        }
    }
    // A failed run prints nothing of a report; a completed one prints it whole.
    if (c.stdoutTo.empty()) {
        EXPECT_EQ(r.out.find(collectingLine) != std::string::npos, c.report);
        EXPECT_EQ(r.out.find(scoreLine) != std::string::npos, c.report);
    }
    if (c.report && c.stdoutTo.empty()) {
        EXPECT_EQ(r.out.find(scoreLine), r.out.rfind(scoreLine)) << "one report only";
        if (c.reads >= 0) {
            EXPECT_NE(r.out.find("* no. reads: " + std::to_string(c.reads) + "\t"), std::string::npos);
        }
    }

    for (const std::string& p : c.present) EXPECT_TRUE(fileExists(run + "/" + here(p))) << p << " should exist";
    for (const std::string& p : c.absent) EXPECT_FALSE(fileExists(run + "/" + here(p))) << p << " should not exist";
    // A summary file written by this run holds its one whole line.
    for (const std::string& p : c.present) {
        if (p.size() < 5 || p.compare(p.size() - 5, 5, ".done") != 0) continue;
        const std::string line = readFile(run + "/" + here(p));
        const std::string names = escapedName(args[0]) + "\t" + escapedName(args[1]) + "\t";
        EXPECT_EQ(countOf(line, '\n'), 1) << line;
        EXPECT_EQ(countOf(line, '\t'), 17) << line;
        EXPECT_EQ(line.compare(0, names.size(), names), 0) << line;
    }
    // Whatever happened, no partial dump is left behind.
    EXPECT_EQ(namesStartingWith(run, partialDump), std::vector<std::string>());
    if (c.after) c.after(run);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RobustRun, ::testing::ValuesIn(robustCases()),
                         [](const ::testing::TestParamInfo<RobustCase>& info) { return info.param.name; });

// Fifty runs on the same assembly at once, each in its own folder but all with
// the contig argument c.fa and one shared jobs/ folder (reached through a
// link): the summary file must end up with fifty whole, identical lines.
TEST(RobustConcurrency, FiftySimultaneousRunsKeepEverySummaryLine) {
    const int runs = 50;
    const std::string shared = makeTempDir();
    writeFile(shared + "/r.fa", defaultReads());
    writeFile(shared + "/c.fa", fasta({genome().substr(0, 3000)}));
    makeDir(shared + "/jobs");
    std::vector<std::string> dirs;
    for (int i = 0; i < runs; i++) {
        dirs.push_back(makeTempDir());
        for (const char* name : {"r.fa", "c.fa", "jobs"})
            ASSERT_EQ(symlink((shared + "/" + name).c_str(), (dirs.back() + "/" + name).c_str()), 0);
    }

    std::vector<RunResult> results(runs);
    std::atomic<int> ready(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < runs; i++)
        threads.emplace_back([&, i] {
            ready++;
            while (ready.load() < runs) std::this_thread::yield();
            results[i] = runAsmgrade(dirs[i], {"r.fa", "c.fa"});
        });
    for (std::thread& t : threads) t.join();

    for (int i = 0; i < runs; i++) {
        ASSERT_LT(results[i].status, 128) << "run " << i << " ended by a signal";
        EXPECT_EQ(results[i].status, 0) << "run " << i << ": " << results[i].err;
    }
    const std::string text = readFile(shared + "/jobs/c.fa.done");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::istringstream lines(text);
    std::string line, first;
    int count = 0;
    while (std::getline(lines, line)) {
        count++;
        EXPECT_EQ(countOf(line, '\t'), 17) << "line " << count << ": " << line;
        EXPECT_EQ(line.compare(0, 10, "r.fa\tc.fa\t"), 0) << line;
        // Same inputs and the fixed seed: every run computes the same line.
        if (first.empty()) first = line;
        EXPECT_EQ(line, first);
    }
    EXPECT_EQ(count, runs);
}

// Reads of 100 bases cut from the genome, starting at first, one per step.
std::string slicedReads(int count, int first, int step) {
    std::vector<std::string> reads;
    const int span = int(genome().size()) - 100;
    for (int i = 0; i < count; i++) reads.push_back(genome().substr(size_t((first + i * step) % span), 100));
    return fasta(reads);
}

// Twenty runs with `1` in one folder at once, each on reads of its own: each
// writes a whole dump, and the one left is exactly one of theirs.
TEST(RobustConcurrency, TwentySimultaneousDumpsLeaveOneWholeDump) {
    const int runs = 20;
    const std::string contigs = fasta({genome().substr(0, 3000)});
    // Each run's own dump, from a run alone.
    std::vector<std::string> alone(runs);
    for (int i = 0; i < runs; i++) {
        const std::string dir = makeTempDir();
        writeFile(dir + "/r.fa", slicedReads(400 + 10 * i, 7 * i, 13));
        writeFile(dir + "/c.fa", contigs);
        const RunResult r = runAsmgrade(dir, {"r.fa", "c.fa", "1"});
        ASSERT_EQ(r.status, 0) << r.err;
        alone[i] = readFile(dir + "/mapping.dump");
        ASSERT_FALSE(alone[i].empty());
    }
    for (int i = 1; i < runs; i++) ASSERT_NE(alone[i], alone[0]) << "the runs must write different dumps";

    const std::string shared = makeTempDir();
    writeFile(shared + "/c.fa", contigs);
    writeFile(shared + "/mapping.dump", previousDump);
    for (int i = 0; i < runs; i++)
        writeFile(shared + "/r" + std::to_string(i) + ".fa", slicedReads(400 + 10 * i, 7 * i, 13));
    std::vector<RunOptions> options(runs);
    std::vector<int> pids(runs);
    for (int i = 0; i < runs; i++) {
        options[i].tag = std::to_string(i);
        pids[i] = startAsmgrade(shared, {"r" + std::to_string(i) + ".fa", "c.fa", "1"}, options[i]);
    }
    for (int i = 0; i < runs; i++) {
        const RunResult r = finishAsmgrade(shared, pids[i], options[i]);
        EXPECT_EQ(r.status, 0) << "run " << i << ": " << r.err;
    }
    const std::string left = readFile(shared + "/mapping.dump");
    EXPECT_NE(std::find(alone.begin(), alone.end(), left), alone.end()) << "mapping.dump is none of the runs' dumps";
    EXPECT_EQ(namesStartingWith(shared, partialDump), std::vector<std::string>());
}

// A run killed while it writes its dump leaves the previous dump as it was,
// and no partial file; the signal ends it as it would end any process.
TEST(RobustSignals, KilledDumpKeepsThePreviousDump) {
    const std::string dir = makeTempDir();
    // Enough reads that the dump takes a moment on one thread.
    writeFile(dir + "/r.fa", slicedReads(60000, 0, 1));
    writeFile(dir + "/c.fa", fasta({genome()}));
    RunOptions options;
    options.env = {"ASMGRADE_THREADS=1"};
    const int attempts = 5;
    const useconds_t pollMicroseconds = 200;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        bool caught = false;
        for (int attempt = 0; attempt < attempts && !caught; attempt++) {
            writeFile(dir + "/mapping.dump", previousDump);
            const int pid = startAsmgrade(dir, {"r.fa", "c.fa", "1"}, options);
            // Sent as soon as the partial dump appears.
            while (!caught && waitpid(pid_t(pid), nullptr, WNOHANG) == 0) {
                if (!namesStartingWith(dir, partialDump).empty()) {
                    kill(pid_t(pid), sig);
                    caught = true;
                }
                usleep(pollMicroseconds);
            }
            const RunResult r = finishAsmgrade(dir, pid, options);
            if (!caught) continue;  // the dump was done before it was seen
            EXPECT_EQ(r.status, 128 + sig) << r.err;
            EXPECT_EQ(r.out.find(collectingLine), std::string::npos);
            EXPECT_EQ(readFile(dir + "/mapping.dump"), previousDump);
            EXPECT_EQ(namesStartingWith(dir, partialDump), std::vector<std::string>());
        }
        EXPECT_TRUE(caught) << "the dump was never seen being written in " << attempts << " runs";
    }
}

// Inputs kept below tests/data/regressions/: fuzz seeds whose edges every
// run must keep handling (an entry without bases, text before the first
// header, no final line end, no contigs, reads over a contig's ends, an
// indel), and any input a fuzz run found to crash or stop a run. A file named
// fastaFuzz-* is a FASTA file given once
// as the reads and once as the contigs; runFuzz-* is cut into a read file and
// a contig file as the whole-run fuzz target cuts it. Each run must end by
// itself with 0 or the failure status 1, never by a signal and never by an
// internal check (status 3).
TEST(RobustRegressions, StoredInputsEndNormally) {
    const std::string folder = sourcePath("tests/data/regressions");
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty()) << "no stored regression input in " << folder;

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string data = readFile(folder + "/" + name);
        const std::string dir = makeTempDir();
        makeDir(dir + "/jobs");
        std::vector<std::vector<std::string>> runs;
        if (name.compare(0, 10, "fastaFuzz-") == 0) {
            writeFile(dir + "/input.fa", data);
            writeFile(dir + "/r.fa", defaultReads());
            writeFile(dir + "/c.fa", fasta({genome().substr(0, 3000)}));
            runs = {{"input.fa", "c.fa"}, {"r.fa", "input.fa"}};
        } else if (name.compare(0, 8, "runFuzz-") == 0) {
            const fuzzinput::RunFiles files =
                fuzzinput::splitRunInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
            writeFile(dir + "/reads.fa", files.reads);
            writeFile(dir + "/contigs.fa", files.contigs);
            runs = {{"reads.fa", "contigs.fa", files.dump ? "1" : "0"}};
        } else {
            ADD_FAILURE() << "regression input of unknown kind (expected fastaFuzz-* or runFuzz-*)";
            continue;
        }
        for (const std::vector<std::string>& args : runs) {
            const RunResult r = runAsmgrade(dir, args);
            EXPECT_TRUE(r.status == 0 || r.status == 1) << args[0] << " " << args[1] << ": status " << r.status << "\n"
                                                        << r.err.substr(0, 2000);
            if (r.status != 0) {
                EXPECT_EQ(r.out.find(collectingLine), std::string::npos) << "report after a failure";
            }
        }
    }
}

}  // namespace
