// The command line end to end: argument count, the dump flag taken from the
// third argument, and what loading failures leave on the streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testSupport.h"

namespace {

using testsupport::fileExists;
using testsupport::runAsmgrade;

// Printed by the process-wide aligners and the error model before main.
const std::string startup =
    "setting costs to: indel=0 miss=0 unobserved=0 pad=0\n"
    "setting costs to: indel=0 miss=0 unobserved=0 pad=0\n"
    "setting costs to: indel=0 miss=0 unobserved=0 pad=0\n"
    "init oxError Model\n"
    "base insertion prob: 0.01\tbase deletion prob: 0.01\tmismatch prob: 0.01\n";

// The usage test compares standard output with the startup lines followed by this text as a whole,
// so the wording, the tab after "Usage:" and the closing blank line all have to match what the
// program prints.
const std::string usage =
    "Usage:\t asmgrade <read_fasta_file> <contig_fasta_file>\n\n"
    "Compute grade_{asm} and other statistics.\n\n"
    "asmgrade <read_fasta_file> <contig_fasta_file> 1\n"
    "will output a state file mapping.dump with the best mapping of the reads to the contings.\n\n";

// This line and the next share their beginning but part at "will be" and "will not be". Neither
// contains the other, so a search for one cannot be satisfied by the other.
const std::string dumpLine = "Threshold -1.38629, alignment will be dumped to mapping.dump.\n";
const std::string noDumpLine = "Threshold -1.38629, alignment will not be dumped.\n";

// A 60-base contig and three reads cut from it (bases 0-21, 22-41, 41-59).
const std::string contigText = ">c1\nACGTTGCAAGGCTTACCGATGGCATTACGGATCCAGTTGCAACGTAGGCTAATCGGTACA\n";
// The lengths are 22, 20 and 19 bases, 61 in all for a contig of 60, because the second and third
// read share base 41. Every read matches the contig exactly on the forward strand.
const std::string readText = ">r1\nACGTTGCAAGGCTTACCGATGG\n>r2\nCATTACGGATCCAGTTGCAA\n>r3\nACGTAGGCTAATCGGTACA\n";

// An empty part is found in every text, so callers have to pass a non-empty one for the check to
// mean anything.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every call of workDir gives a new folder, so a test can run the program many times without one
// run seeing the mapping.dump or the jobs/ files of another.
class CommandLine : public ::testing::Test {
protected:
    // gtest also calls this after a failed ASSERT, which leaves only the test body, so the folders
    // go away on failure too.
    void TearDown() override {
        for (const std::string& d : m_dirs) std::filesystem::remove_all(d);
    }
    // A working folder with reads.fa, contigs.fa and jobs/.
    std::string workDir() {
        const std::string dir = testsupport::makeTempDir();
        // Recorded before anything is written into the folder, so TearDown removes it even if a
        // later step here throws.
        m_dirs.push_back(dir);
        testsupport::writeFile(dir + "/reads.fa", readText);
        testsupport::writeFile(dir + "/contigs.fa", contigText);
        // The program's .done lines are looked for here. The folder must also exist for the tests
        // that expect it empty, since is_empty throws on a path that does not exist.
        std::filesystem::create_directory(dir + "/jobs");
        return dir;
    }
    // Absolute or relative as makeTempDir returned them; TearDown removes each with its contents.
    std::vector<std::string> m_dirs;
};

TEST_F(CommandLine, WrongArgumentCountPrintsUsage) {
    // Names of files that do not exist: opening any of them would print a message.
    const std::vector<std::vector<std::string>> argLists = {
        {},
        {"absent-reads.fa"},
        {"absent-reads.fa", "absent-contigs.fa", "1", "extra"},
        {"absent-reads.fa", "absent-contigs.fa", "1", "extra", "more"},
    };
    // Counts of 0, 1, 4 and 5 arguments lie on both sides of the accepted 2 and 3, so a check of
    // only one bound would fail here.
    for (const auto& args : argLists) {
        SCOPED_TRACE(std::to_string(args.size()) + " arguments");
        const std::string dir = workDir();
        const testsupport::RunResult r = runAsmgrade(dir, args);
        EXPECT_EQ(r.status, 1);
        // The startup lines come first even though no work is done, because they are printed
        // before main looks at the arguments.
        EXPECT_EQ(r.out, startup + usage);
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(fileExists(dir + "/mapping.dump"));
        EXPECT_TRUE(std::filesystem::is_empty(dir + "/jobs"));
    }
}

TEST_F(CommandLine, ThirdArgumentReadAsDecimalInteger) {
    // The run with two arguments is the baseline that each case without a dump is compared with
    // further down.
    const testsupport::RunResult plain = runAsmgrade(workDir(), {"reads.fa", "contigs.fa"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // If the baseline itself did not announce "no dump", equality with it would prove nothing
    // about the cases, so the test stops here.
    ASSERT_TRUE(contains(plain.out, noDumpLine));

    struct Case {
        std::string arg;
        bool dump;
    };
    // Leading blanks, a plus sign and leading zeros are accepted and reading stops at the first
    // character that is no digit, so "1x" gives 1 while "word" and "" give 0. Only the value 1
    // turns the dump on; 2 and -1 leave it off.
    const std::vector<Case> cases = {
        {"1", true},
        {"+1", true},
        {"01", true},
        {"1x", true},
        {" 1", true},
        // 2^32 + 1 reads as a long and becomes 1 as a 32-bit int.
        {"4294967297", true},
        {"0", false},
        {"2", false},
        {"word", false},
        {"", false},
        {"-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("third argument \"" + c.arg + "\"");
        const std::string dir = workDir();
        const testsupport::RunResult r = runAsmgrade(dir, {"reads.fa", "contigs.fa", c.arg});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The summary file is named after the contig file and is written whether or not a dump was
        // asked for.
        EXPECT_TRUE(fileExists(dir + "/jobs/contigs.fa.done"));
        if (c.dump) {
            EXPECT_TRUE(contains(r.out, dumpLine));
            EXPECT_FALSE(contains(r.out, noDumpLine));
            // An ASSERT, because the next line reads the file and its content means nothing if the
            // file is absent.
            ASSERT_TRUE(fileExists(dir + "/mapping.dump"));
            EXPECT_FALSE(testsupport::readFile(dir + "/mapping.dump").empty());
        } else {
            EXPECT_FALSE(contains(r.out, dumpLine));
            EXPECT_FALSE(fileExists(dir + "/mapping.dump"));
            // Behaves exactly as with two arguments.
            EXPECT_EQ(testsupport::maskTimings(r.out), testsupport::maskTimings(plain.out));
        }
    }
}

TEST_F(CommandLine, UnreadableInputEndsAfterItsMessage) {
    struct Case {
        const char* name;
        std::string reads;
        std::string contigs;
        // Where both inputs are unreadable this is the reads file, since reads are opened first
        // and the run ends there.
        std::string failing;  // the only path that may be reported
    };
    // "jobs" is a directory; a path that is never opened must not be reported.
    const std::vector<Case> cases = {
        {"missing reads, missing contigs", "absent-reads.fa", "absent-contigs.fa", "absent-reads.fa"},
        {"missing reads, directory contigs", "absent-reads.fa", "jobs", "absent-reads.fa"},
        {"directory reads", "jobs", "contigs.fa", "jobs"},
        {"missing contigs", "reads.fa", "absent-contigs.fa", "absent-contigs.fa"},
        {"directory contigs", "reads.fa", "jobs", "jobs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = workDir();
        const testsupport::RunResult r = runAsmgrade(dir, {c.reads, c.contigs, "1"});
        // Only a non-zero status is required; the exact value is left open, unlike in the usage
        // test, which demands 1.
        EXPECT_NE(r.status, 0);
        // Nothing before or after the reader's message; no message of the entry point.
        EXPECT_EQ(r.out, startup + "Error: fasta file " + c.failing + "\n");
        // The reader's message goes to standard output, so standard error has to stay empty.
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(fileExists(dir + "/mapping.dump"));
        EXPECT_TRUE(std::filesystem::is_empty(dir + "/jobs"));
    }
}

TEST_F(CommandLine, MalformedReadFileFailsBeforeTheRun) {
    const std::string dir = workDir();
    testsupport::writeFile(dir + "/bad.fa", ">r1\nACGTRACGT\n");
    const testsupport::RunResult r = runAsmgrade(dir, {"bad.fa", "contigs.fa"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, startup);
    EXPECT_EQ(r.err, " Unknown nucleotide \nbad.fa:2: 'R' is not a base (A, C, G, T or N)\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/jobs"));
}

TEST_F(CommandLine, EmptyReadFileIsRefusedBeforeTheState) {
    const std::string dir = workDir();
    testsupport::writeFile(dir + "/empty.fa", "");
    const testsupport::RunResult r = runAsmgrade(dir, {"empty.fa", "contigs.fa", "1"});
    EXPECT_NE(r.status, 0);
    // The wording is left open; the test asks only that the failure is explained on standard
    // error.
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(contains(r.out, "Initialize an empty state..."));
    EXPECT_FALSE(contains(r.out, "Collecting read information"));
    EXPECT_FALSE(fileExists(dir + "/mapping.dump"));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/jobs"));
}

// No contigs is a valid input, whereas no reads is an error. With nothing to align to, all 3 of 3
// reads count as garbage, which gives the 100%, and the run still ends with status 0 and its
// summary file.
TEST_F(CommandLine, EmptyContigFileLoadsAndEveryReadIsGarbage) {
    const std::string dir = workDir();
    testsupport::writeFile(dir + "/none.fa", "");
    const testsupport::RunResult r = runAsmgrade(dir, {"reads.fa", "none.fa"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "* no. contigs: 0\ttotal contig length: 0\n"));
    EXPECT_TRUE(contains(r.out, "* no. reads: 3\tPercent garbage: 100% (3 reads)\n"));
    EXPECT_TRUE(fileExists(dir + "/jobs/none.fa.done"));
}

}  // namespace
