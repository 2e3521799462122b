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
