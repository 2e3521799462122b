// Runs the whole scoring path in-process on one input cut into a read file
// and a contig file (fuzzInput.h). The order of calls is the command's own
// (app/asmgradeRun.cpp): state, setAuto, gamma, alignment-only mode, contigs,
// one sweep, the optional dump, the report. Unlike the command, the target
// owns the state through a smart pointer, so that an input the aligner
// refuses does not leak a whole state per run.
//
// Each input runs twice, with the look-ahead inline (1 thread) and on 3
// worker threads: the report and the dump must not depend on the thread
// count. A refused input (the standard exception) is a normal outcome, but
// both runs must refuse it. An exit, a signal, a broken report invariant or
// a difference between the two runs is a finding, and so is a partial dump
// file left in the scratch folder.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "asmgradeReport.h"
#include "asmgradeRun.h"
#include "fuzzInput.h"
#include "fuzzSupport.h"
#include "oxFastaParser.h"
#include "oxSampler.h"
#include "oxState.h"
#include "oxStateSerializer.h"

namespace {

struct Outcome {
    bool completed = false;
    oxScores scores = {};
    std::string dump;
};

Outcome runOnce(const fuzzinput::RunFiles& files, int threads, const std::string& readPath,
                const std::string& contigPath, const std::string& dumpPath) {
    Outcome outcome;
    std::vector<oxReadData> reads;
    std::vector<oxReadData> contigs;
    try {
        oxFastaParser::parseReadData(readPath.c_str(), reads);
        oxFastaParser::parseReadData(contigPath.c_str(), contigs);
    } catch (const std::exception&) {
        return outcome;
    }
    if (reads.empty()) return outcome;  // the command stops here with its message

    int64_t readLength = 0;
    for (const oxReadData& r : reads) readLength += int64_t(r.length());
    // Every run starts as a fresh process does: the runtime's shuffle
    // sequence from its start, the generator set up anew with seed 0.
    std::srand(1);
    oxState::threads = threads;
    try {
        int64_t contigLength = 0;
        std::unique_ptr<oxState> state = makeScoringState(reads, contigs, files.dump, &contigLength);
        const clock_t sweepStart = clock();
        state->gibbsReads(std::vector<oxReadAss*>(), 0);
        if (files.dump) {
            oxStateSerializer::dump(state.get(), dumpPath.c_str(), true, nullptr);
            std::ifstream in(dumpPath, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            outcome.dump = text.str();
        }

        const oxScores s = computeScores(*state, contigs.size(), contigLength);
        FUZZ_CHECK(s.n_reads == int(reads.size()));
        FUZZ_CHECK(s.n_garbage >= 0 && s.n_garbage <= s.n_reads);
        FUZZ_CHECK(s.L_aligned + s.L_garbage == readLength);
        FUZZ_CHECK(s.pct >= 0 && s.pct <= 100);
        FUZZ_CHECK(std::isfinite(s.A) && std::isfinite(s.G) && std::isfinite(s.R) && std::isfinite(s.N));
        FUZZ_CHECK(s.n_garbage < s.n_reads || s.A == 0.0);
        // The summary path jobs/<absolute path>.done has no folder: the
        // report prints (to nowhere) and appends nothing.
        reportScores(s, readPath.c_str(), contigPath.c_str(), sweepStart);
        outcome.completed = true;
        outcome.scores = s;
    } catch (const std::exception&) {
        // The aligner refused a read; the state is gone with the pointer.
    }
    // As in the command: the generator is released, then the state goes.
    if (oxSampler::r != nullptr) oxSampler::release();
    return outcome;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceAndMakeScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string readPath = fuzzsupport::scratch("reads.fa");
    static const std::string contigPath = fuzzsupport::scratch("contigs.fa");
    static const std::string dumpPath = fuzzsupport::scratch("mapping.dump");
    const fuzzinput::RunFiles files = fuzzinput::splitRunInput(data, size);
    fuzzsupport::writeWhole(readPath, files.reads);
    fuzzsupport::writeWhole(contigPath, files.contigs);

    const Outcome inline1 = runOnce(files, 1, readPath, contigPath, dumpPath);
    const Outcome threaded = runOnce(files, 3, readPath, contigPath, dumpPath);
    // A dump, written or refused, leaves no file of its own behind.
    FUZZ_CHECK(!fuzzsupport::scratchHolds("mapping.dump.partial"));
    FUZZ_CHECK(inline1.completed == threaded.completed);
    if (!inline1.completed) return 0;
    const oxScores& a = inline1.scores;
    const oxScores& b = threaded.scores;
    FUZZ_CHECK(a.n_garbage == b.n_garbage && a.L_aligned == b.L_aligned && a.L_garbage == b.L_garbage);
    FUZZ_CHECK(sameBits(a.A, b.A) && sameBits(a.G, b.G) && sameBits(a.R, b.R) && sameBits(a.N, b.N));
    FUZZ_CHECK(inline1.dump == threaded.dump);
    return 0;
}
