// The cluster command under mpirun: on 1, 2, 3 and 5 processes and several
// thread counts, standard output, the dump and the summary line are those of
// asmgrade; a process killed mid-run fails the job with a message. Skipped
// where MPI or mpirun is absent.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "sweepSupport.h"
#include "testSupport.h"

using namespace testsupport;

namespace {

// Goes through the PATH entries in order and returns the first mpirun with execute permission, as
// a shell would pick it. An unset PATH counts as empty, and an empty result means that none was
// found.
std::string mpirunPath() {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/mpirun";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

#ifdef ASMGRADE_MPI_BIN
const char* const mpiBinary = ASMGRADE_MPI_BIN;
#else
// A null pointer marks a build without MPI. SKIP_WITHOUT_MPI tests for it, and mpirunArgs must not
// be reached with it, since a std::string cannot be made from a null pointer.
const char* const mpiBinary = nullptr;
#endif

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave only the helper and the test would go on.
#define SKIP_WITHOUT_MPI()                                               \
    do {                                                                 \
        if (mpiBinary == nullptr) {                                      \
            GTEST_SKIP() << "asmgrade-mpi was not built (no MPI found)"; \
        }                                                                \
        if (mpirunPath().empty()) {                                      \
            GTEST_SKIP() << "mpirun is not on the PATH";                 \
        }                                                                \
    } while (false)

// Base codes index "ACGTN", so they must lie in 0 to 4, with 4 written as N. Names carry the
// position in the list, so copies of a read still get different names.
std::string fasta(const std::vector<oxBaseVec>& sequences, const char* prefix) {
    std::string text;
    for (size_t i = 0; i < sequences.size(); i++) {
        text += ">" + std::string(prefix) + std::to_string(i) + "\n";
        for (const oxBase b : sequences[i]) text += "ACGTN"[b];
        text += "\n";
    }
    return text;
}

// Repeats, both strands, N and random reads where the sweep draws: the two
// made-up sets of the look-ahead's tests together, their reads copies times
// over so that the sweep has several batches.
void writeDrawingData(const std::string& dir, int copies) {
    const sweepsupport::Data a = sweepsupport::makeData(), b = sweepsupport::makeRepeatData();
    // Only the reads are repeated; the contigs of both sets go in once, whatever the number of
    // copies.
    std::vector<oxBaseVec> contigs = a.contigs, reads;
    contigs.insert(contigs.end(), b.contigs.begin(), b.contigs.end());
    for (int c = 0; c < copies; c++) {
        reads.insert(reads.end(), a.reads.begin(), a.reads.end());
        reads.insert(reads.end(), b.reads.begin(), b.reads.end());
    }
    writeFile(dir + "/reads.fa", fasta(reads, "r"));
    writeFile(dir + "/contigs.fa", fasta(contigs, "c"));
}

void writeExampleData(const std::string& dir) {
    writeFile(dir + "/reads.fa", readFile(sourcePath("examples/reads.fa")));
    writeFile(dir + "/contigs.fa", readFile(sourcePath("examples/contigs.fa")));
}

// Each run gets a directory of its own, so that no output of an earlier run can pass for that of a
// later one. The summary line is read back from jobs/.
std::string runDir(void (*write)(const std::string&)) {
    const std::string dir = makeTempDir();
    write(dir);
    mkdir((dir + "/jobs").c_str(), 0755);
    return dir;
}

// The options are Open MPI's: more processes than slots are allowed, root may start them, and
// messages go through shared memory on this host only. The last three arguments are those the
// single-machine run gets.
std::vector<std::string> mpirunArgs(int ranks) {
    return {
        "--oversubscribe", "--allow-run-as-root", "--mca", "btl", "self,vader", "-np", std::to_string(ranks), mpiBinary,
        "reads.fa",        "contigs.fa",          "1"};
}

struct Outputs {
    std::string out, dump, summary;
};

// Timings differ from run to run and are masked; the dump and the summary line are compared byte
// for byte.
Outputs outputsOf(const std::string& dir, const RunResult& r) {
    return {maskTimings(r.out), readFile(dir + "/mapping.dump"), readFile(dir + "/jobs/contigs.fa.done")};
}

// Batches the job's other processes prepared, from the line that
// ASMGRADE_MPI_TRAFFIC asks for.
long remoteBatches(const std::string& err) {
    const std::string head = "cluster: ";
    const size_t at = err.find(head);
    // Gives -1 when the line is absent, which the caller tells apart from a count of 0. stol stops
    // at the first character after the digits, so "cluster: 12 x" gives 12.
    return at == std::string::npos ? -1 : std::stol(err.substr(at + head.size()));
}

void expectSameAsOneMachine(void (*write)(const std::string&)) {
    long remote = 0;
    for (const int threads : {1, 3}) {
        const std::string threadSetting = "ASMGRADE_THREADS=" + std::to_string(threads);
        const std::string alone = runDir(write);
        // One asmgrade run per thread count is the reference for the four process counts that
        // follow, which makes ten runs in all.
        const RunResult single = runAsmgrade(alone, {"reads.fa", "contigs.fa", "1"}, {threadSetting});
        ASSERT_EQ(single.status, 0) << single.err;
        const Outputs expected = outputsOf(alone, single);
        for (const int ranks : {1, 2, 3, 5}) {
            SCOPED_TRACE(std::to_string(ranks) + " processes of " + std::to_string(threads) + " threads");
            const std::string dir = runDir(write);
            const RunResult r =
                runProgram(mpirunPath().c_str(), dir, mpirunArgs(ranks), {threadSetting, "ASMGRADE_MPI_TRAFFIC=1"});
            ASSERT_EQ(r.status, 0) << r.err;
            const Outputs got = outputsOf(dir, r);
            EXPECT_EQ(got.out, expected.out);
            EXPECT_EQ(got.dump, expected.dump);
            EXPECT_EQ(got.summary, expected.summary);
            const long batches = remoteBatches(r.err);
            EXPECT_GE(batches, 0) << r.err;
            if (ranks == 1) {
                EXPECT_EQ(batches, 0);
            }
            // Summed over all runs and checked once at the end, so a single run in which the other
            // processes prepared nothing does not fail the test.
            remote += batches;
        }
    }
    // The other processes did take part.
    EXPECT_GT(remote, 0);
}

// The process ids of the processes whose environment holds both settings.
std::vector<pid_t> processesWith(const std::string& a, const std::string& b) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        // atoi gives 0 for entries of /proc that are not process ids, such as "self".
        if (pid <= 0) continue;
        std::ifstream in("/proc/" + std::string(entry->d_name) + "/environ", std::ios::binary);
        std::string variable;
        bool hasA = false, hasB = false;
        // Entries in environ end in a zero byte. Whole entries are compared, so a rank of 1 does
        // not match a rank of 10. A process whose environ cannot be read yields no entries and is
        // passed over.
        while (std::getline(in, variable, '\0')) {
            hasA = hasA || variable == a;
            hasB = hasB || variable == b;
        }
        if (hasA && hasB) found.push_back(pid);
    }
    closedir(proc);
    return found;
}

}  // namespace

TEST(MpiRun, ExamplesAreTheSameOnAnyNumberOfProcesses) {
    SKIP_WITHOUT_MPI();
    expectSameAsOneMachine(writeExampleData);
}

TEST(MpiRun, DrawingDataAreTheSameOnAnyNumberOfProcesses) {
    SKIP_WITHOUT_MPI();
    // The lambda captures nothing, so it converts to the plain function pointer the helper takes.
    expectSameAsOneMachine([](const std::string& dir) { writeDrawingData(dir, 4); });
}

TEST(MpiRun, AKilledProcessFailsTheJob) {
    SKIP_WITHOUT_MPI();
    // Many copies keep the job busy long enough to be still running when the kill comes.
    const std::string dir = runDir([](const std::string& d) { writeDrawingData(d, 60); });
    // The test's own process id in the mark keeps jobs of other test runs on the host from being
    // taken for this one.
    const std::string mark = "ASMGRADE_TEST_MARK=" + std::to_string(getpid());
    RunResult r;
    // The job runs on its own thread because this one has to find and kill a process meanwhile. r
    // is written there and may be read only after the join.
    std::thread job([&] { r = runProgram(mpirunPath().c_str(), dir, mpirunArgs(3), {"ASMGRADE_THREADS=1", mark}); });
    // Process 1 is killed once it has served for a moment.
    std::vector<pid_t> victims;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (victims.empty() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // mpirun carries the mark too, but the rank variable is set for the processes it launches,
        // so both together single out process 1.
        victims = processesWith(mark, "OMPI_COMM_WORLD_RANK=1");
    }
    const bool found = victims.size() == 1;
    if (found) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        kill(victims[0], SIGKILL);
    }
    // The join must come before the assertion on found: returning with the thread still joinable
    // would end the whole test program.
    job.join();
    ASSERT_TRUE(found);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Error: the cluster job was ended"), std::string::npos) << r.err;
    // A failed job must leave neither a summary line nor a dump that could be taken for a finished
    // result.
    EXPECT_FALSE(fileExists(dir + "/jobs/contigs.fa.done"));
    EXPECT_FALSE(fileExists(dir + "/mapping.dump"));
    EXPECT_EQ(r.out.find("Done in"), std::string::npos);
}
