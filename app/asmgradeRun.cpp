#include "asmgradeRun.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include "asmgradeReport.h"
#include "oxSampler.h"
#include "oxState.h"
#include "oxStateSerializer.h"

namespace {
const int seed = 0;
const long maxThreads = 4096;
// Weight of opening a new sequence: 2^80.
const double newSequenceWeight = 1.2089258196146292e24;
const char* const dumpFile = "mapping.dump";

// ASMGRADE_THREADS: a positive number of threads; otherwise every core.
int threadsFromEnvironment() {
    const char* text = std::getenv("ASMGRADE_THREADS");
    if (text == nullptr) return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > maxThreads) return 0;
    return int(value);
}
}  // namespace

int runScoring(const char* readFile, const char* contigFile, bool dump, std::vector<oxReadData>& reads,
               std::vector<oxReadData>& contigs) {
    if (reads.empty()) {
        std::cerr << "Error: read file " << readFile << " holds no reads" << std::endl;
        return noReadsStatus;
    }
    oxState::threads = threadsFromEnvironment();
    std::cout << "Initialize an empty state...\n";
    oxState* state = new oxState(reads, false, seed);
    state->setAuto();
    std::cout << "Setting gamma=" << newSequenceWeight << "\n";
    state->m_gamma = newSequenceWeight;
    state->setAlignmentOnly(dump, std::log(0.25));
    oxState::both_orientations = true;
    std::cout << "will " << "check both orientations\n";

    int64_t contigLength = 0;
    for (oxReadData& contig : contigs) {
        state->newSeq(new oxSequence(&contig.m_bases));
        contigLength += int64_t(contig.m_bases.size());
    }

    const clock_t sweepStart = clock();
    state->gibbsReads(std::vector<oxReadAss*>(), 0);
    if (dump) oxStateSerializer::dump(state, dumpFile, true, nullptr);
    std::cout << "Collecting read information...\n";
    reportScores(computeScores(*state, contigs.size(), contigLength), readFile, contigFile, sweepStart);

    oxSampler::release();
    delete state;
    return 0;
}
