/*
 * Builds the state that a scoring run sweeps and, after the sweep, condenses its reads into one
 * set of totals. makeScoringState fixes the settings and turns the contigs into sequences.
 * computeScores only reads the state, so it has to come after the reads have been placed. The raw
 * score and the baseline it is compared with use the same two charges, so their difference shows
 * what the assembly gains.
 */
#include "oxScores.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "oxParallel.h"
#include "oxState.h"

namespace {
const int seed = 0;
// Weight of opening a new sequence: 2^80.
const double newSequenceWeight = 1.2089258196146292e24;
const double perContigBases = 20.0;  // a contig or garbage read is charged 20 * ln 4
const size_t readsPerPart = 50000;   // fewer are not worth a thread
}  // namespace

double oxCountTerm() { return std::log(4.0) * perContigBases; }

double oxGarbageBaseTerm() { return logBasePrior + errorModel.m_logMatch; }

std::unique_ptr<oxState> makeScoringState(std::vector<oxReadData>& reads, std::vector<oxReadData>& contigs,
                                          bool keepPlacements, int64_t* contigLength) {
    std::cout << "Initialize an empty state...\n";
    std::unique_ptr<oxState> state(new oxState(reads, false, seed));
    state->setAuto();
    std::cout << "Setting gamma=" << newSequenceWeight << "\n";
    state->m_gamma = newSequenceWeight;
    state->setAlignmentOnly(keepPlacements, std::log(0.25));
    oxState::both_orientations = true;
    std::cout << "will "
              << "check both orientations\n";
    *contigLength = 0;
    // The sequences copy the bases, so their unpacked form goes once they exist.
    std::vector<oxBaseVec> unpacked;
    // bases keeps pointers into this vector; without the full reservation a push_back could
    // reallocate it and leave them dangling.
    unpacked.reserve(contigs.size());
    std::vector<oxBaseVec*> bases;
    for (oxReadData& contig : contigs) {
        unpacked.push_back(contig.rawBases());
        bases.push_back(&unpacked.back());
        *contigLength += int64_t(contig.length());
    }
    // makeContigs returns the sequences in the order of bases, however many threads build them.
    for (std::unique_ptr<oxSequence>& contig : oxSequence::makeContigs(bases, oxState::threadCount()))
        state->newSeq(contig.release());
    return state;
}

oxScores computeScores(const oxState& state, uint64_t nContigs, int64_t contigLength) {
    oxScores s = {};
    s.n_reads = int(state.m_reads.size());
    s.n_contigs = nContigs;
    s.L_contigs = contigLength;
    // The records are read side by side, each part's counts apart; the
    // scores are then added up in read order, as one thread would.
    const size_t n = state.m_reads.size();
    // 120000 reads on 8 threads make 2 parts; below 50000 reads the quotient is 0 and the outer
    // max gives one part.
    const size_t parts = std::max<size_t>(1, std::min(size_t(oxState::threadCount()), n / readsPerPart));
    std::vector<double> score(n);
    // char rather than bool: vector<bool> packs neighbours into one word, which two threads could
    // then write at once.
    std::vector<char> placed(n);
    std::vector<oxScores> counted(parts);
    oxRunInParts(parts, [&](size_t part) {
        oxScores& c = counted[part];
        // Neighbouring parts share a bound: 10 reads in 3 parts give 0 to 3, 3 to 6 and 6 to 10,
        // so no read is missed or counted twice.
        for (size_t i = n * part / parts; i < n * (part + 1) / parts; i++) {
            const oxReadAss& ra = state.m_reads[i];
            const int64_t length = int64_t(ra.m_read->length());
            placed[i] = char(ra.m_isPlaced);
            if (ra.m_isPlaced) {
                score[i] = ra.m_read->m_score;
                c.L_aligned += length;
            } else {
                c.n_garbage += 1;
                c.L_garbage += length;
            }
        }
    });
    for (const oxScores& c : counted) {
        s.L_aligned += c.L_aligned;
        s.n_garbage += c.n_garbage;
        s.L_garbage += c.L_garbage;
    }
    s.A = 0.0;
    // Floating-point sums depend on the order of addition; this single pass keeps A the same for
    // any thread count.
    for (size_t i = 0; i < n; i++)
        if (placed[i]) s.A += score[i];
    const int64_t L_reads = s.L_aligned + s.L_garbage;
    const double g = oxGarbageBaseTerm();
    const double c = oxCountTerm();
    s.G = double(s.L_garbage) * g;
    s.R = double(s.L_contigs) * logBasePrior + s.G + s.A + double(s.n_garbage + int64_t(s.n_contigs)) * c;
    // The subtracted term is the raw score with every read garbage and no contigs, so N is the
    // gain per read base over that case.
    s.N = (s.R - (g * double(L_reads) + s.n_reads * c)) / double(L_reads);
    // Integer division drops the fraction: 2 garbage reads of 3 give 66.
    s.pct = s.n_reads > 0 ? int(100 * s.n_garbage / s.n_reads) : 0;
    return s;
}
