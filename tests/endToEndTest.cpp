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
