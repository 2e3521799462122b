// A run that runs out of memory says at which stage and how much input it
// had, ends with status 1 and appends no summary line.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>
#include <string>

#include "testSupport.h"

namespace {

const size_t megabyte = size_t(1) << 20;

std::string randomContigs(int contigs, int length) {
    std::mt19937 rng(5);
    const char bases[] = "ACGT";
    std::string text;
    for (int c = 0; c < contigs; c++) {
        text += ">c" + std::to_string(c) + "\n";
        for (int i = 0; i < length; i++) text += bases[rng() % 4];
        text += "\n";
    }
    return text;
}

}  // namespace

TEST(OutOfMemory, RunSaysWhereAndHowMuchItHadAndWritesNoSummary) {
    const std::string dir = testsupport::makeTempDir();
    testsupport::writeFile(dir + "/reads.fa", ">r0\nACGTACGTTTGACCAGTAGGATACCAGATTTAGACCA\n>r1\nTTGACCAGTAGGATACC\n");
    testsupport::writeFile(dir + "/contigs.fa", randomContigs(20, 1000000));
    const std::regex message(
        "Error: out of memory while (loading the reads \\(0 reads, 0|loading the contigs \\(2 reads, 0|"
        "(building the state|placing the reads|writing mapping\\.dump|computing the scores) \\(2 reads, 20000000)"
        " contig bases loaded\\)\n");
    // Ever more room, from what start-up's aligners take, until the run has
    // enough: every run short of it fails so, and one of them after the
    // contigs were loaded.
    bool loaded = false, finished = false;
    for (size_t room = 128 * megabyte; room <= 16384 * megabyte && !finished; room *= 2) {
        std::filesystem::create_directories(dir + "/jobs");
        const std::string summary = dir + "/jobs/contigs.fa.done";
        const testsupport::RunResult r =
            testsupport::runAsmgrade(dir, {"reads.fa", "contigs.fa", "1"}, {"ASMGRADE_THREADS=1"}, room);
        finished = r.status == 0;
        if (finished) {
            EXPECT_TRUE(testsupport::fileExists(summary));
            break;
        }
        EXPECT_EQ(r.status, 1) << room / megabyte << " MB";
        EXPECT_TRUE(std::regex_match(r.err, message)) << room / megabyte << " MB: " << r.err;
        EXPECT_FALSE(testsupport::fileExists(summary)) << room / megabyte << " MB";
        loaded = loaded || r.err.find("20000000 contig bases") != std::string::npos;
    }
    EXPECT_TRUE(finished);
    EXPECT_TRUE(loaded);
}
