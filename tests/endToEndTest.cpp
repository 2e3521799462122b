// The whole command on the example data against the outputs of a correct run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "testSupport.h"

using namespace testsupport;

namespace {
std::string exampleRunDir() {
    const std::string dir = makeTempDir();
    writeFile(dir + "/reads.fa", readFile(sourcePath("examples/reads.fa")));
    writeFile(dir + "/contigs.fa", readFile(sourcePath("examples/contigs.fa")));
    mkdir((dir + "/jobs").c_str(), 0755);
    return dir;
}
}  // namespace

TEST(ExampleRun, WithDumpMatchesExpectedOutputs) {
    const std::string dir = exampleRunDir();
    const RunResult r = runAsmgrade(dir, {"reads.fa", "contigs.fa", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(maskTimings(r.out), readFile(sourcePath("tests/data/minia3000/stdout_dump.txt")));
    EXPECT_EQ(readFile(dir + "/mapping.dump"), readFile(sourcePath("tests/data/minia3000/mapping.dump")));
    EXPECT_EQ(readFile(dir + "/jobs/contigs.fa.done"), readFile(sourcePath("tests/data/minia3000/summary_line.txt")));
}

TEST(ExampleRun, WithoutDumpMatchesExpectedOutputs) {
    const std::string dir = exampleRunDir();
    const RunResult r = runAsmgrade(dir, {"reads.fa", "contigs.fa"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(maskTimings(r.out), readFile(sourcePath("tests/data/minia3000/stdout_nodump.txt")));
    EXPECT_FALSE(fileExists(dir + "/mapping.dump"));
    EXPECT_EQ(readFile(dir + "/jobs/contigs.fa.done"), readFile(sourcePath("tests/data/minia3000/summary_line.txt")));
}

// Reads over contig ends, across and with N, on two copies of one contig and
// longer than a contig, in both orientations: the outputs recorded for them
// on one thread, with and without the dump, at every thread count.
TEST(EdgeCaseRun, MatchesRecordedOutputsOnOneAndManyThreads) {
    const std::string data = "tests/data/edges/";
    for (bool dump : {false, true}) {
        for (const std::string threads : {"1", "3", "15"}) {
            SCOPED_TRACE("dump " + std::to_string(dump) + ", threads " + threads);
            const std::string dir = makeTempDir();
            writeFile(dir + "/reads.fa", readFile(sourcePath(data + "reads.fa")));
            writeFile(dir + "/contigs.fa", readFile(sourcePath(data + "contigs.fa")));
            mkdir((dir + "/jobs").c_str(), 0755);
            std::vector<std::string> args = {"reads.fa", "contigs.fa"};
            if (dump) args.push_back("1");
            const RunResult r = runAsmgrade(dir, args, {"ASMGRADE_THREADS=" + threads});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(maskTimings(r.out), readFile(sourcePath(data + (dump ? "stdout_dump.txt" : "stdout_nodump.txt"))));
            EXPECT_EQ(readFile(dir + "/jobs/contigs.fa.done"), readFile(sourcePath(data + "summary_line.txt")));
            if (dump) {
                EXPECT_EQ(readFile(dir + "/mapping.dump"), readFile(sourcePath(data + "mapping.dump")));
            }
        }
    }
}
