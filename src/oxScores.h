// The scoring run shared by the commands: the state built with the scoring
// settings, and the numbers condensed from it after the sweep.
#ifndef OX_SCORES_H
#define OX_SCORES_H

#include <cstdint>
#include <memory>
#include <vector>

#include "oxDataGenerator.h"

class oxState;

struct oxScores {
    int n_reads;
    int64_t n_garbage;
    uint64_t n_contigs;
    int64_t L_contigs;
    int64_t L_aligned;
    int64_t L_garbage;
    int pct;
    double A;  // alignment score
    double G;  // garbage score
    double R;  // raw score
    double N;  // normalised score
};

// The raw score's charge for each contig and for each garbage read: 20 * ln 4.
double oxCountTerm();
// The raw score's charge for each base of a garbage read: a random base at
// the error model's match probability.
double oxGarbageBaseTerm();

// The state a scoring run sweeps, with its console lines: built from the
// reads (at least one) with the scoring settings, the contigs added in
// file order; contigLength receives their total length. With keepPlacements
// the sweep leaves every placed read in its instance.
std::unique_ptr<oxState> makeScoringState(std::vector<oxReadData>& reads, std::vector<oxReadData>& contigs,
                                          bool keepPlacements, int64_t* contigLength);

oxScores computeScores(const oxState& state, uint64_t nContigs, int64_t contigLength);

#endif
