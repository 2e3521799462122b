// The whole command on the example data against the outputs of a correct run.
#include <gtest/gtest.h>

#include "testSupport.h"

using namespace testsupport;

namespace {
// The data sets with the outputs of a correct run: the example, and reads
// hanging over contig ends with N in reads and contigs and contig copies.
struct DataSet {
    const char* inputs;    // folder of reads.fa and contigs.fa
    const char* expected;  // folder of the outputs
};
const DataSet dataSets[] = {
    {"examples", "tests/data/minia3000"},
    {"tests/data/overhangs", "tests/data/overhangs"},
};

std::string runDir(const DataSet& set) { return makeRunFolder(set.inputs); }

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
            const std::string dir = makeRunFolder(data);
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
