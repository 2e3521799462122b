#include "asmgradeRun.h"

#include <cmath>
#include <ctime>
#include <iostream>
#include <memory>

#include "asmgradeReport.h"
#include "oxRunProgress.h"
#include "oxSampler.h"
#include "oxState.h"
#include "oxStateSerializer.h"

namespace {
const int seed = 0;
// Weight of opening a new sequence: 2^80.
const double newSequenceWeight = 1.2089258196146292e24;
const char* const dumpFile = "mapping.dump";

}  // namespace

std::unique_ptr<oxState> makeScoringState(std::vector<oxReadData>& reads, std::vector<oxReadData>& contigs,
                                          bool dump, int64_t* contigLength) {
    oxRunProgress::enter("building the state");
    std::cout << "Initialize an empty state...\n";
    std::unique_ptr<oxState> state(new oxState(reads, false, seed));
    state->setAuto();
    std::cout << "Setting gamma=" << newSequenceWeight << "\n";
    state->m_gamma = newSequenceWeight;
    state->setAlignmentOnly(dump, std::log(0.25));
    oxState::both_orientations = true;
    std::cout << "will " << "check both orientations\n";
    *contigLength = 0;
    std::vector<oxBaseVec*> bases;
    for (oxReadData& contig : contigs) {
        bases.push_back(&contig.m_bases);
        *contigLength += int64_t(contig.m_bases.size());
    }
    for (std::unique_ptr<oxSequence>& contig : oxSequence::makeContigs(bases, oxState::threadCount()))
        state->newSeq(contig.release());
    // The sequences hold the contigs' bases now; their records are not read again.
    for (oxReadData& contig : contigs) contig.release();
    return state;
}

int runScoring(const char* readFile, const char* contigFile, bool dump, std::vector<oxReadData>& reads,
               std::vector<oxReadData>& contigs, std::unique_ptr<oxState>* finalState) {
    if (reads.empty()) {
        std::cerr << "Error: read file " << readFile << " holds no reads" << std::endl;
        return noReadsStatus;
    }
    int64_t contigLength = 0;
    std::unique_ptr<oxState> state = makeScoringState(reads, contigs, dump, &contigLength);
    // A failure on the way (an aligner or dump failure) still releases the
    // generator, then the state.
    struct ReleaseGenerator {
        ~ReleaseGenerator() { oxSampler::release(); }
    };
    const ReleaseGenerator releaseGenerator;

    const clock_t sweepStart = clock();
    oxRunProgress::enter("placing the reads");
    state->gibbsReads(std::vector<oxReadAss*>(), 0);
    oxRunProgress::enter("writing mapping.dump");
    if (dump) oxStateSerializer::dump(state.get(), dumpFile, true, nullptr);
    oxRunProgress::enter("computing the scores");
    std::cout << "Collecting read information...\n";
    reportScores(computeScores(*state, contigs.size(), contigLength), readFile, contigFile, sweepStart);
    if (finalState != nullptr) *finalState = std::move(state);
    return 0;
}
