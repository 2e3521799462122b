// The number of threads never changes what the command writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "testSupport.h"

using namespace testsupport;

namespace {
// What must be equal between runs. Standard error is left out, since it rightly differs when the
// thread setting is unusable, and is checked in runWithThreads instead.
struct RunFiles {
    std::string out;
    std::string summary;
    std::string dump;
};

// The example, and reads hanging over contig ends with N in reads and
// contigs and contig copies.
const char* const dataSets[] = {"examples", "tests/data/overhangs"};

RunFiles runWithThreads(const std::string& data, const std::string& threads, bool dump) {
    const std::string dir = makeRunFolder(data);
    std::vector<std::string> args = {"reads.fa", "contigs.fa"};
    // The third argument asks for mapping.dump, which is read below only in that case.
    if (dump) args.push_back("1");
    const RunResult r = runAsmgrade(dir, args, {"ASMGRADE_THREADS=" + threads});
    EXPECT_EQ(r.status, 0) << "threads " << threads;
    // An unusable value is named in one warning, and every core is used.
    const bool usable = threads.find_first_not_of("0123456789") == std::string::npos && std::stoi(threads) > 0;
    if (usable) {
        EXPECT_EQ(r.err, "") << "threads " << threads;
    } else {
        // rfind from position 0 matches only at the start, so this tests a prefix.
        EXPECT_EQ(r.err.rfind("Warning: ASMGRADE_THREADS=\"" + threads + "\" is not a number of threads", 0), 0u)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    return {maskTimings(r.out), readFile(dir + "/jobs/contigs.fa.done"),
            dump ? readFile(dir + "/mapping.dump") : std::string()};
}
}  // namespace

TEST(Threads, OutputIsTheSameForEveryThreadCount) {
    for (const std::string data : dataSets) {
        for (bool dump : {false, true}) {
            const RunFiles single = runWithThreads(data, "1", dump);
            // readFile gives an empty string for a missing file, so without these checks two runs
            // that both wrote nothing would pass as equal.
            ASSERT_FALSE(single.out.empty());
            ASSERT_FALSE(single.summary.empty());
            if (dump) {
                ASSERT_FALSE(single.dump.empty());
            }
            // "0" has only digits but isn't above zero, and "many" fails the digit test before
            // stoi could throw on it; both take the warning branch and must still give the
            // single-thread result. With the baseline that makes seven runs for each data set and
            // dump setting, 28 in all.
            for (const std::string threads : {"2", "3", "8", "15", "0", "many"}) {
                const RunFiles other = runWithThreads(data, threads, dump);
                EXPECT_EQ(other.out, single.out) << data << " threads " << threads << " dump " << dump;
                EXPECT_EQ(other.summary, single.summary) << data << " threads " << threads << " dump " << dump;
                EXPECT_EQ(other.dump, single.dump) << data << " threads " << threads << " dump " << dump;
            }
        }
    }
}
