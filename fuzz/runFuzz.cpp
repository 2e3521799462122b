// Runs the whole scoring path in-process on one input cut into a read file
// and a contig file (fuzzInput.h). The order of calls is the command's own
// (app/asmgradeRun.cpp): state, setAuto, gamma, alignment-only mode, contigs,
// one sweep, the optional dump, the report. Unlike the command, the target
// owns the state through a smart pointer, so that an input the aligner
// refuses does not leak a whole state per run. A refused input (the standard
// exception) is a normal outcome; an exit, a signal or a broken report
// invariant is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <exception>
#include <memory>
#include <vector>

#include "asmgradeReport.h"
#include "fuzzInput.h"
#include "fuzzSupport.h"
#include "oxFastaParser.h"
#include "oxSampler.h"
#include "oxState.h"
#include "oxStateSerializer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceAndMakeScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzinput::RunFiles files = fuzzinput::splitRunInput(data, size);
    static const std::string readPath = fuzzsupport::scratch("reads.fa");
    static const std::string contigPath = fuzzsupport::scratch("contigs.fa");
    static const std::string dumpPath = fuzzsupport::scratch("mapping.dump");
    fuzzsupport::writeWhole(readPath, files.reads);
    fuzzsupport::writeWhole(contigPath, files.contigs);
    std::vector<oxReadData> reads;
    std::vector<oxReadData> contigs;
    try {
        oxFastaParser::parseReadData(readPath.c_str(), reads);
        oxFastaParser::parseReadData(contigPath.c_str(), contigs);
    } catch (const std::exception&) {
        return 0;
    }
    if (reads.empty()) return 0;  // the command stops here with its message

    int64_t readLength = 0;
    for (const oxReadData& r : reads) readLength += int64_t(r.m_rawBases.size());
    try {
        std::unique_ptr<oxState> state(new oxState(reads, false, 0));
        state->setAuto();
        state->m_gamma = 1.2089258196146292e24;  // 2^80
        state->setAlignmentOnly(files.dump, std::log(0.25));
        oxState::both_orientations = true;
        int64_t contigLength = 0;
        for (oxReadData& contig : contigs) {
            state->newSeq(new oxSequence(&contig.m_bases));
            contigLength += int64_t(contig.m_bases.size());
        }
        const clock_t sweepStart = clock();
        state->gibbsReads(std::vector<oxReadAss*>(), 0);
        if (files.dump) oxStateSerializer::dump(state.get(), dumpPath.c_str(), true, nullptr);

        const asmgradeScores s = computeScores(*state, contigs.size(), contigLength);
        FUZZ_CHECK(s.n_reads == int(reads.size()));
        FUZZ_CHECK(s.n_garbage >= 0 && s.n_garbage <= s.n_reads);
        FUZZ_CHECK(s.L_aligned + s.L_garbage == readLength);
        FUZZ_CHECK(s.pct >= 0 && s.pct <= 100);
        FUZZ_CHECK(std::isfinite(s.A) && std::isfinite(s.G) && std::isfinite(s.R) && std::isfinite(s.N));
        FUZZ_CHECK(s.n_garbage < s.n_reads || s.A == 0.0);
        // The summary path jobs/<absolute path>.done has no folder: the
        // report prints (to nowhere) and appends nothing.
        reportScores(s, readPath.c_str(), contigPath.c_str(), sweepStart);
        // As in the command: the generator is released, then the state goes;
        // the next state sets the generator up again.
        oxSampler::release();
        state.reset();
    } catch (const std::exception&) {
        // The aligner refused a read: the state is gone with the pointer;
        // the generator is kept, the next state reuses it.
    }
    return 0;
}
