/*
 * Sorts one read's hits into regions, turning each hit into an offset from its region's origin and
 * keeping hit order. The public entry picks the vector walk or the scalar one, and both begin by
 * clearing the counts. Each region's count doubles as its write position, so a walk can append
 * without other state.
 */
#include "oxSpikeShareKernel.h"

#include <immintrin.h>

#include "oxAlign2Kernel.h"
#include "oxAvx2.h"

namespace {
const int lanes = 8;
static_assert(oxShareSlack >= size_t(lanes), "a whole vector of hits is read and written");

// For each mask of lanes, the lanes it holds, lowest first: the permutation
// that packs them at the front of a vector.
struct PackTable {
    uint32_t lane[1 << lanes][lanes];
    // Mask 0b00100101 gives lanes 0, 2, 5 and then zeros as padding.
    PackTable() {
        for (int mask = 0; mask < (1 << lanes); mask++) {
            int packed = 0;
            for (int l = 0; l < lanes; l++)
                if (mask >> l & 1) lane[mask][packed++] = uint32_t(l);
            while (packed < lanes) lane[mask][packed++] = 0;
        }
    }
};
const PackTable packTable;

void start(oxRegionShare& share) {
    for (int r = 0; r < share.regions; r++) share.owned[r] = share.first[r] = 0;
}

AVX2_BEGIN
void shareInLanes(oxRegionShare& share) {
    start(share);
    __m256i from[oxShareMaxRegions], last[oxShareMaxRegions], origin[oxShareMaxRegions];
    for (int r = 0; r < share.regions; r++) {
        from[r] = _mm256_set1_epi32(int(share.from[r]));
        last[r] = _mm256_set1_epi32(int(share.length[r] - 1));
        origin[r] = _mm256_set1_epi32(int(share.origin[r]));
    }
    for (size_t i = 0; i < share.count; i += lanes) {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(share.hits + i));
        // Drops lanes past the last hit: with count 11 and i 8, three remain and the mask is
        // 0b111.
        const unsigned valid = share.count - i >= size_t(lanes) ? (1u << lanes) - 1 : (1u << (share.count - i)) - 1;
        for (int r = 0; r < share.regions; r++) {
            // A zero length makes last[r] wrap to the largest unsigned value, which would accept
            // every hit.
            if (share.length[r] == 0) continue;
            // at - from <= length - 1, unsigned, where the minimum of the two is the first.
            const __m256i into = _mm256_sub_epi32(at, from[r]);
            const __m256i inside = _mm256_cmpeq_epi32(_mm256_min_epu32(into, last[r]), into);
            const unsigned mask = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(inside))) & valid;
            if (mask == 0) continue;
            if (share.owned[r] == 0) share.first[r] = i + size_t(__builtin_ctz(mask));
            const __m256i offsets = _mm256_sub_epi32(at, origin[r]);
            const __m256i order = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(packTable.lane[mask]));
            // All eight lanes are written, but the count grows only by the hits inside, so the
            // next store overwrites the padding.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(share.out[r] + share.owned[r]),
                                _mm256_permutevar8x32_epi32(offsets, order));
            share.owned[r] += size_t(__builtin_popcount(mask));
        }
    }
}
AVX2_END
}  // namespace

void oxShareHitsPlain(oxRegionShare& share) {
    start(share);
    for (size_t i = 0; i < share.count; i++) {
        const uint32_t at = share.hits[i];
        for (int r = 0; r < share.regions; r++) {
            // A hit below from wraps to a large value: 90 - 100 gives 4294967286, so one
            // comparison checks both ends.
            if (at - share.from[r] >= share.length[r]) continue;
            if (share.owned[r] == 0) share.first[r] = i;
            share.out[r][share.owned[r]++] = int(int64_t(at) - int64_t(share.origin[r]));
            // Regions do not overlap, so no later one can hold this hit.
            break;
        }
    }
}

void oxShareHits(oxRegionShare& share) {
    static const bool inLanes = oxAlign2VectorAvailable();
    if (inLanes)
        shareInLanes(share);
    else
        oxShareHitsPlain(share);
}
