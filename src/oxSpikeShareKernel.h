// Sharing out one read's hits, in joined coordinates, among a few regions at once: one
// walk over the hits tests each against every region, eight hits at a time
// in vector lanes where the processor has AVX2 (oxAlign2VectorAvailable).
#ifndef OX_SPIKE_SHARE_KERNEL_H
#define OX_SPIKE_SHARE_KERNEL_H

#include <cstddef>
#include <cstdint>

// The most regions one walk tests.
const int oxShareMaxRegions = 8;
// The walk reads up to this many places past the last hit, and writes up to
// this many past the last offset it gives a region.
const size_t oxShareSlack = 8;

struct oxRegionShare {
    // The hits, in hit order; readable oxShareSlack places past count.
    const uint32_t* hits;
    size_t count;
    // The regions [from, from + length) of the joined coordinates, which do not overlap,
    // and where offset 0 lies for each.
    int regions;
    uint32_t from[oxShareMaxRegions];
    uint32_t length[oxShareMaxRegions];
    uint32_t origin[oxShareMaxRegions];
    // Each region's output, with space for count + oxShareSlack offsets.
    int* out[oxShareMaxRegions];
    // On return: how many hits each region holds, and the place among the
    // hits of the first (0 where it holds none). Its hits are given as
    // offsets from its origin, in hit order, at out.
    size_t owned[oxShareMaxRegions];
    size_t first[oxShareMaxRegions];
};

// With vector lanes where the processor has them.
void oxShareHits(oxRegionShare& share);
// One hit at a time: the same answers.
void oxShareHitsPlain(oxRegionShare& share);

#endif
