/*
 * Counts, for several read and window pairs at once, edits that no alignment can avoid, with the
 * recurrence of EditColumn run in four 64-bit lanes to a vector. Each window takes two
 * neighbouring lanes, one for each half of its read, so two vectors carry four windows. The entry
 * point cuts its input into groups of up to four for the lanes. Where the lanes are not available,
 * or the input is too small for them, it calls oxEditsAtLeast window by window instead.
 */
#include <immintrin.h>

#include <cstdint>

#include "oxAlign2Kernel.h"
#include "oxAvx2.h"
#include "oxScoreBounds.h"

namespace {
const int windowsPerCall = 4;

// The halves' match masks of one read, by window base code: lane 0 the
// first half's, lane 1 the second's, side by side for one 128-bit load.
struct alignas(16) HalfMasks {
    // Sixteen bytes for each base code, so the struct's alignment puts every pair on the 16-byte
    // boundary that _mm_load_si128 needs.
    uint64_t of[nBases + 1][2];
    HalfMasks(const oxBase* read, int firstLength, int secondLength) {
        for (int c = 0; c < nBases; c++) of[c][0] = of[c][1] = 0;
        // An undetermined window base matches at every read position, so it can pair with any read
        // base.
        of[nBases][0] = of[nBases][1] = ~uint64_t(0);
        for (int k = 0; k < firstLength; k++) of[read[k]][0] |= uint64_t(1) << k;
        for (int k = 0; k < secondLength; k++) of[read[firstLength + k]][1] |= uint64_t(1) << k;
    }
};

AVX2_BEGIN
// The four columns of two windows' halves, as EditColumn steps one.
struct EditColumns {
    __m256i plus = _mm256_set1_epi64x(-1), minus = _mm256_setzero_si256();
    __m256i edits, fewest, lastBit;
    // _mm256_set_epi64x takes the highest lane first, so the first half's length lands in lanes 0
    // and 2, where masksOf puts that half's masks.
    EditColumns(int firstLength, int secondLength)
        : edits(_mm256_set_epi64x(secondLength, firstLength, secondLength, firstLength)),
          fewest(edits),
          lastBit(_mm256_set_epi64x(secondLength - 1, firstLength - 1, secondLength - 1, firstLength - 1)) {}
    void step(__m256i eq) {
        const __m256i ones = _mm256_set1_epi64x(-1), one = _mm256_set1_epi64x(1);
        const __m256i xv = _mm256_or_si256(eq, minus);
        // The addition carries within a 64-bit lane only, so one half's matches cannot spill into
        // the other's.
        const __m256i sum = _mm256_add_epi64(_mm256_and_si256(eq, plus), plus);
        const __m256i xh = _mm256_or_si256(_mm256_xor_si256(sum, plus), eq);
        const __m256i ph = _mm256_or_si256(minus, _mm256_andnot_si256(_mm256_or_si256(xh, plus), ones));
        const __m256i mh = _mm256_and_si256(plus, xh);
        edits = _mm256_add_epi64(edits, _mm256_and_si256(_mm256_srlv_epi64(ph, lastBit), one));
        edits = _mm256_sub_epi64(edits, _mm256_and_si256(_mm256_srlv_epi64(mh, lastBit), one));
        // AVX2 has no 64-bit minimum, so a compare picks the lanes to replace.
        fewest = _mm256_blendv_epi8(fewest, edits, _mm256_cmpgt_epi64(fewest, edits));
        const __m256i phUp = _mm256_slli_epi64(ph, 1);
        plus = _mm256_or_si256(_mm256_slli_epi64(mh, 1), _mm256_andnot_si256(_mm256_or_si256(xv, phUp), ones));
        minus = _mm256_and_si256(phUp, xv);
    }
};

inline __m256i masksOf(const HalfMasks& a, oxBase ca, const HalfMasks& b, oxBase cb) {
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(a.of[ca]));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(b.of[cb]));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

void editsAtLeastInLanes(const oxBase* const* reads, int lenB, const oxBase* const* windows, int lenA, int count,
                         int* edits) {
    // The first half takes the odd base: lenB of 5 gives 3 and 2. With lenB at most 128, each half
    // fits the 64 bits of a lane.
    const int firstLength = (lenB + 1) / 2, secondLength = lenB - firstLength;
    // Missing windows repeat the first; their lanes are left unread.
    const oxBase* window[windowsPerCall];
    const HalfMasks masks[windowsPerCall] = {
        HalfMasks(reads[0], firstLength, secondLength),
        HalfMasks(reads[count > 1 ? 1 : 0], firstLength, secondLength),
        HalfMasks(reads[count > 2 ? 2 : 0], firstLength, secondLength),
        HalfMasks(reads[count > 3 ? 3 : 0], firstLength, secondLength),
    };
    for (int w = 0; w < windowsPerCall; w++) window[w] = windows[w < count ? w : 0];
    EditColumns front(firstLength, secondLength), back(firstLength, secondLength);
    if (count > 2) {
        for (int i = 0; i < lenA; i++) {
            front.step(masksOf(masks[0], window[0][i], masks[1], window[1][i]));
            back.step(masksOf(masks[2], window[2][i], masks[3], window[3][i]));
        }
    } else {
        for (int i = 0; i < lenA; i++) front.step(masksOf(masks[0], window[0][i], masks[1], window[1][i]));
    }
    alignas(32) int64_t fewest[2 * windowsPerCall];
    _mm256_store_si256(reinterpret_cast<__m256i*>(fewest), front.fewest);
    // With a count of 2, back was never stepped; its values are stored, but the loop below stops
    // before them.
    _mm256_store_si256(reinterpret_cast<__m256i*>(fewest + 4), back.fewest);
    for (int w = 0; w < count; w++) edits[w] = int(fewest[2 * w] + fewest[2 * w + 1]);
}
AVX2_END
}  // namespace

void oxEditsAtLeastMany(const oxBase* const* reads, int lenB, const oxBase* const* windows, int lenA, int count,
                        int* edits) {
    // A read of one base has no second half, which the lanes do not take.
    static const bool lanes = oxAlign2VectorAvailable();
    if (!lanes || count < 2 || lenB < 2) {
        for (int w = 0; w < count; w++) edits[w] = oxEditsAtLeast(reads[w], lenB, windows[w], lenA);
        return;
    }
    for (int w = 0; w < count; w += windowsPerCall) {
        // Six windows make one call of four and one of two.
        const int n = count - w < windowsPerCall ? count - w : windowsPerCall;
        editsAtLeastInLanes(reads + w, lenB, windows + w, lenA, n, edits + w);
    }
}
