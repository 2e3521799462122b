#include "asmgradeRun.h"

#include <ctime>
#include <iostream>
#include <memory>

#include "asmgradeReport.h"
#include "oxRunProgress.h"
#include "oxSampler.h"
#include "oxState.h"
#include "oxStateSerializer.h"

namespace {
const char* const dumpFile = "mapping.dump";

}  // namespace

int runScoring(const char* readFile, const char* contigFile, bool dump, std::vector<oxReadData>& reads,
               std::vector<oxReadData>& contigs, std::unique_ptr<oxState>* finalState) {
    if (reads.empty()) {
        std::cerr << "Error: read file " << readFile << " holds no reads" << std::endl;
        return noReadsStatus;
    }
    int64_t contigLength = 0;
    oxRunProgress::enter("building the state");
    std::unique_ptr<oxState> state = makeScoringState(reads, contigs, dump, &contigLength);
    // The sequences hold the contigs' bases now; their records are not read again.
    for (oxReadData& contig : contigs) contig.release();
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
