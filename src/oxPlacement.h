// Where each read of a swept state lies: its contig and the contig position
// of its aligned form, read from a state whose sweep kept every placed read
// in its instance. Positions here are 0-based from the contig's first base.
#ifndef OX_PLACEMENT_H
#define OX_PLACEMENT_H

#include <cstddef>
#include <vector>

#include "oxCommon.h"
#include "oxEditString.h"

class oxReadData;
class oxState;

struct oxPlacement {
    int contig;  // in file order; noContig for a garbage read
    int start;   // position of the first entry of the read's aligned form

    static constexpr int noContig = -1;
};

// One placement per read, in read order; the state's first sequences are
// the contigs, in file order.
std::vector<oxPlacement> oxPlacementsOf(const oxState& state, const std::vector<oxReadData>& contigs);

// Calls f(position) for every position of a contig of contigLength bases
// that the aligned form, laid from start on, covers with a base.
template <class F>
void oxForEachCoveredPosition(const oxBaseVec& aligned, int start, int contigLength, F f) {
    for (size_t k = 0; k < aligned.size(); k++) {
        const int position = start + int(k);
        if (aligned[k] < nBases && position >= 0 && position < contigLength) f(position);
    }
}

// Whether an alignment's edit holds a gap on either side inside the read's
// span; the window bases before and after the read do not count.
bool oxHasIndel(const oxEditRuns& edit);

#endif
