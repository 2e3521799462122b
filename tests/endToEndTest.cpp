// The whole command on the example data against the outputs of a correct run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "testSupport.h"

using namespace testsupport;

namespace {
// The data sets with the outputs of a correct run: the example, and reads
// hanging over contig ends with N in reads and contigs and contig copies.
struct DataSet {
    const char* reads;
    const char* contigs;
    const char* expected;  // folder of the outputs
};
const DataSet dataSets[] = {
    {"examples/reads.fa", "examples/contigs.fa", "tests/data/minia3000"},
    {"tests/data/overhangs/reads.fa", "tests/data/overhangs/contigs.fa", "tests/data/overhangs"},
};

std::string runDir(const DataSet& set) {
    const std::string dir = makeTempDir();
    writeFile(dir + "/reads.fa", readFile(sourcePath(set.reads)));
    writeFile(dir + "/contigs.fa", readFile(sourcePath(set.contigs)));
    mkdir((dir + "/jobs").c_str(), 0755);
    return dir;
}

std::string expected(const DataSet& set, const std::string& file) {
    return readFile(sourcePath(std::string(set.expected) + "/" + file));
}
}  // namespace

TEST(ExampleRun, WithDumpMatchesExpectedOutputs) {
    for (const DataSet& set : dataSets) {
        const std::string dir = runDir(set);
        const RunResult r = runAsmgrade(dir, {"reads.fa", "contigs.fa", "1"});
        EXPECT_EQ(r.status, 0) << set.expected;
        EXPECT_EQ(r.err, "") << set.expected;
        EXPECT_EQ(maskTimings(r.out), expected(set, "stdout_dump.txt")) << set.expected;
        EXPECT_EQ(readFile(dir + "/mapping.dump"), expected(set, "mapping.dump")) << set.expected;
        EXPECT_EQ(readFile(dir + "/jobs/contigs.fa.done"), expected(set, "summary_line.txt")) << set.expected;
    }
}

TEST(ExampleRun, WithoutDumpMatchesExpectedOutputs) {
    for (const DataSet& set : dataSets) {
        const std::string dir = runDir(set);
        const RunResult r = runAsmgrade(dir, {"reads.fa", "contigs.fa"});
        EXPECT_EQ(r.status, 0) << set.expected;
        EXPECT_EQ(r.err, "") << set.expected;
        EXPECT_EQ(maskTimings(r.out), expected(set, "stdout_nodump.txt")) << set.expected;
        EXPECT_FALSE(fileExists(dir + "/mapping.dump")) << set.expected;
        EXPECT_EQ(readFile(dir + "/jobs/contigs.fa.done"), expected(set, "summary_line.txt")) << set.expected;
    }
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
            EXPECT_EQ(maskTimings(r.out),
                      readFile(sourcePath(data + (dump ? "stdout_dump.txt" : "stdout_nodump.txt"))));
            EXPECT_EQ(readFile(dir + "/jobs/contigs.fa.done"), readFile(sourcePath(data + "summary_line.txt")));
            if (dump) {
                EXPECT_EQ(readFile(dir + "/mapping.dump"), readFile(sourcePath(data + "mapping.dump")));
            }
        }
    }
}
