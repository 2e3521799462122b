#include "oxAlign2Kernel.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "oxAvx2.h"

// The vector fills and their helpers are built for AVX2 and run only where
// oxAlign2VectorAvailable() says so.

namespace {
const int lanes = 4;
// Padding on both sides of a diagonal and of the base codes so that whole
// vectors can be loaded at the ends.
const int margin = 8;

size_t diagonalLength(int rows) { return size_t(rows) + 2 * margin; }

// The move bytes of four lanes (0 up, 1 left, 2 diagonal, lane 0 lowest),
// indexed by the lanes' take-up bits and, shifted by four, take-left bits.
struct oxMoveBytes {
    uint32_t of[1 << (2 * lanes)];
    oxMoveBytes() {
        for (int bits = 0; bits < (1 << (2 * lanes)); bits++) {
            uint32_t word = 0;
            for (int l = 0; l < lanes; l++) {
                const uint32_t move = (bits >> l & 1) ? 0 : ((bits >> (lanes + l) & 1) ? 1 : 2);
                word |= move << (8 * l);
            }
            of[bits] = word;
        }
    }
};
const oxMoveBytes moveBytes;

AVX2_BEGIN
inline __m256d widen(__m128i mask32) { return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(mask32)); }

// The best of a cell's three candidates, the double the row fill's
// comparisons keep: no score is NaN and none is a negative zero (no cost is
// one), so where max_pd keeps its second operand on a tie, that is the same
// double.
inline __m256d best(__m256d up, __m256d left, __m256d dia) { return _mm256_max_pd(_mm256_max_pd(up, dia), left); }
AVX2_END
}  // namespace

bool oxPairCosts::fromTable(const double* cost, oxPairCosts* out) {
    const double match = cost[0], miss = cost[1], unobserved = cost[nBases * 5], unknownRead = cost[nBases];
    for (int a = 0; a <= nBases; a++)
        for (int b = 0; b <= nBases; b++) {
            const double expected = b == nBases ? unknownRead : a == nBases ? unobserved : a == b ? match : miss;
            if (cost[a * 5 + b] != expected) return false;
        }
    *out = {match, miss, unobserved, unknownRead};
    return true;
}

bool oxAlign2VectorAvailable() { return __builtin_cpu_supports("avx2"); }

size_t oxDiagonalBufferDoubles(int rows) { return 3 * diagonalLength(rows); }

size_t oxCodeBufferBytes(int maxLenA, int maxLenB) { return size_t(maxLenA) + size_t(maxLenB) + 4 * margin; }

AVX2_BEGIN
double oxFillDiagonals(const oxDiagonalFill& f, const oxPairCosts& c) {
    const int lenA = f.lenA, lenB = f.lenB, band = f.band;
    const int stride = lenB + 1;
    const size_t length = diagonalLength(lenA + 1);
    // Element margin + 1 + i of a diagonal holds the score of row i; the
    // element before row 0 stands for the absent row -1.
    double* diag[3] = {f.diagonals, f.diagonals + length, f.diagonals + 2 * length};
    for (int b = 0; b < 3; b++) std::fill(diag[b], diag[b] + length, lowestScore);
    diag[0][margin + 1] = 0;  // cell (0, 0)
    int curBuf = 0;

    // A, and B reversed, with code 0 around them: the lanes of a diagonal
    // then read A[row - 1] and B[col - 1] from consecutive bytes. Absent
    // bases read code 0; their candidates are absent anyway.
    oxBase* aCodes = f.codes + margin;
    oxBase* bReversed = aCodes + lenA + 2 * margin;
    std::fill(f.codes, bReversed + lenB + margin, oxBase(0));
    std::copy(f.A, f.A + lenA, aCodes);
    std::reverse_copy(f.B, f.B + lenB, bReversed);

    const __m256d gapA = _mm256_set1_pd(f.gapCostA);
    const __m256d gapB = _mm256_set1_pd(f.gapCostB);
    const __m256d pad = _mm256_set1_pd(f.padCost);
    const __m128i laneStep = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i zero = _mm_setzero_si128();
    const __m128i lenBVec = _mm_set1_epi32(lenB);
    const __m128i undetermined = _mm_set1_epi32(nBases);
    const __m256d match = _mm256_set1_pd(c.match);
    const __m256d miss = _mm256_set1_pd(c.miss);
    const __m256d unobserved = _mm256_set1_pd(c.unobserved);
    const __m256d unknownRead = _mm256_set1_pd(c.unknownRead);

    for (int d = 1; d <= lenA + lenB; d++) {
        // curBuf holds diagonal d - 1, the one after it d - 2.
        const int prev2Buf = (curBuf + 2) % 3;
        const int nextBuf = (curBuf + 1) % 3;
        const double* prev = diag[curBuf] + margin + 1;
        const double* prev2 = diag[prev2Buf] + margin + 1;
        double* out = diag[nextBuf] + margin + 1;

        const int iLo = std::max(std::max(0, d - lenB), (d - band + 1) >> 1);
        const int iHi = std::min(std::min(lenA, d), (d + band) >> 1);
        for (int i = iLo; i <= iHi; i += lanes) {
            const __m128i rows = _mm_add_epi32(_mm_set1_epi32(i), laneStep);
            const __m128i cols = _mm_sub_epi32(_mm_set1_epi32(d), rows);
            int aWord, bWord;
            std::memcpy(&aWord, aCodes + i - 1, sizeof aWord);
            std::memcpy(&bWord, bReversed + (lenB - d + i), sizeof bWord);
            const __m128i a = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(aWord));
            const __m128i b = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(bWord));
            __m256d pairCost = _mm256_blendv_pd(miss, match, widen(_mm_cmpeq_epi32(a, b)));
            pairCost = _mm256_blendv_pd(pairCost, unobserved, widen(_mm_cmpeq_epi32(a, undetermined)));
            pairCost = _mm256_blendv_pd(pairCost, unknownRead, widen(_mm_cmpeq_epi32(b, undetermined)));

            // Inside B's span (0 < k < lenB) an A gap costs gapA, else pad.
            const __m128i inside = _mm_and_si128(_mm_cmpgt_epi32(cols, zero), _mm_cmplt_epi32(cols, lenBVec));
            const __m256d upCost = _mm256_blendv_pd(pad, gapA, widen(inside));

            const __m256d up = _mm256_add_pd(_mm256_loadu_pd(prev + i - 1), upCost);
            const __m256d left = _mm256_add_pd(_mm256_loadu_pd(prev + i), gapB);
            const __m256d dia = _mm256_add_pd(_mm256_loadu_pd(prev2 + i - 1), pairCost);

            const __m256d takeUp =
                _mm256_and_pd(_mm256_cmp_pd(up, left, _CMP_GE_OQ), _mm256_cmp_pd(up, dia, _CMP_GE_OQ));
            const __m256d takeLeft = _mm256_cmp_pd(left, dia, _CMP_GE_OQ);
            _mm256_storeu_pd(out + i, _mm256_blendv_pd(_mm256_blendv_pd(dia, left, takeLeft), up, takeUp));

            const uint32_t moves = moveBytes.of[_mm256_movemask_pd(takeUp) | _mm256_movemask_pd(takeLeft) << lanes];
            const int count = std::min(lanes, iHi - i + 1);
            char* cell = f.trace + size_t(i) * stride + (d - i);
            for (int l = 0; l < count; l++) cell[l * (stride - 1)] = char(moves >> (8 * l));
        }
        // The rows the next two diagonals read around this one must be
        // absent: the row before the first (the buffer may hold an older
        // diagonal there) and the rows the last vector wrote past the end.
        if (iLo > 0) out[iLo - 1] = lowestScore;
        for (int i = std::max(iHi + 1, iLo); i <= iHi + lanes; i++) out[i] = lowestScore;
        curBuf = nextBuf;
    }
    return diag[curBuf][margin + 1 + lenA];
}
AVX2_END

namespace {
size_t bandCells(int lenA, int band) { return size_t(lenA + 1) * oxBatchRowSlots(band); }
}  // namespace

size_t oxBatchScratchDoubles(int lenA, int lenB, int band) {
    // The band rows, then the lanes' B codes of every column.
    return (bandCells(lenA, band) + size_t(lenB + 1)) * oxBatchLanes;
}

int oxBatchTrace(const oxBatchFill& f, int lane, oxEditSym* out, int* leadingGaps) {
    const oxEditSym upMove = 1, leftMove = -1, diagonalMove = 0;
    const size_t up = (oxBatchRowSlots(f.band) - 1) * oxBatchLanes;  // the cell above is one slot further on
    const size_t left = oxBatchLanes;
    const double* score = f.rows + lane + oxBatchCell(f.lenA, f.lenB, f.band) * oxBatchLanes;
    int i = f.lenA, k = f.lenB;
    int at = f.lenA + f.lenB - 1;
    // Both tests of a step at once, the cell above in the low half and the
    // cell to the left in the high one: a diagonal step, the common one,
    // then takes a single branch. Each sum is the one the fill made.
    const auto sources = [&](__m128d gaps) {
        const __m128d from = _mm_loadh_pd(_mm_load_sd(score - up), score - left);
        return _mm_movemask_pd(_mm_cmpeq_pd(_mm_add_pd(from, gaps), _mm_set1_pd(*score)));
    };
    const int fromUp = 1;  // the bit of the low half; the high half's is from the left
    // Steps back while the cell is off row 0 and column 0 and in columns
    // where an A gap costs gapUp; up is preferred on a tie, then left.
    auto walk = [&](double gapUp, auto sameColumns) {
        const __m128d gaps = _mm_setr_pd(gapUp, f.gapCostB);
        while (i > 0 && k > 0 && sameColumns()) {
            const int from = sources(gaps);
            if (from == 0) {
                out[at--] = diagonalMove;
                i--;
                k--;
                score -= up + left;
            } else if (from & fromUp) {
                out[at--] = upMove;
                i--;
                score -= up;
            } else {
                out[at--] = leftMove;
                k--;
                score -= left;
            }
        }
    };
    const int lenB = f.lenB;
    walk(f.padCost, [&] { return k == lenB; });  // column lenB, where an A gap is a pad
    walk(f.gapCostA, [] { return true; });
    *leadingGaps = k == 0 && lenB > 0 ? i : 0;
    for (; i > 0; i--) out[at--] = upMove;
    for (; k > 0; k--) out[at--] = leftMove;
    return at + 1;
}

AVX2_BEGIN
namespace {
// The lanes run as groups of one vector each, side by side cell by cell.
constexpr int groups = oxBatchLanes / lanes;
static_assert(groups * lanes == oxBatchLanes, "whole vectors of lanes");

// What every row of a batch fill reads.
struct oxBatchConstants {
    __m256d lowest, gapA, gapB, pad, unobserved, unknownRead;
    __m256d missOrMatch;  // miss, match in each half
    __m256i undetermined;
    const __m256i* column;  // the lanes' B codes of column k (B[k - 1]) at k * groups
    int lenB;
};

// A row i >= 1 of a batch fill, filled from left to right. Each cell waits
// for the one before it, so two rows are filled side by side, the lower one
// a column behind, to keep twice as many cells in flight.
struct oxBatchRow {
    const oxBatchConstants& c;
    __m256d* cur;  // this row and the one before, indexed by column
    const __m256d* prev;
    int k;        // the next column to fill
    int innerTo;  // the last column inside B's span, where an A gap costs gapA
    int hi;       // the last column the band holds
    bool known;   // no A base of the row is undetermined
    __m256i a[groups];
    __m256d aUndetermined[groups];
    __m256d left[groups];  // the cell before column k

    // Sets the row's absent slot and fills column 0 where the band holds it,
    // which is reached only from above, by a pad: the row above must have
    // been started.
    oxBatchRow(const oxBatchConstants& constants, const oxBatchFill& f, __m256d* cells, int i) : c(constants) {
        const size_t rowStep = oxBatchRowSlots(f.band) - 1;  // from column k of a row to column k of the next
        cur = cells + (size_t(i) * rowStep + size_t(f.band)) * groups;
        prev = cur - rowStep * groups;
        k = std::max(0, i - f.band);
        hi = std::min(i + f.band, c.lenB);
        innerTo = std::min(hi, c.lenB - 1);
        known = true;
        for (int g = 0; g < groups; g++) {
            cur[(i + f.band + 1) * groups + g] = c.lowest;  // the absent slot
            const oxBase* const* A = f.A + g * lanes;
            a[g] = _mm256_setr_epi64x(A[0][i - 1], A[1][i - 1], A[2][i - 1], A[3][i - 1]);
            aUndetermined[g] = _mm256_castsi256_pd(_mm256_cmpeq_epi64(a[g], c.undetermined));
            known &= _mm256_movemask_pd(aUndetermined[g]) == 0;
        }
        if (k == 0) {
            for (int g = 0; g < groups; g++) cur[g] = _mm256_add_pd(prev[g], c.pad);
            k = 1;
        }
        // Left of the band's first cell: column 0, or else the absent slot
        // of the row above.
        for (int g = 0; g < groups; g++) left[g] = cur[(k - 1) * groups + g];
    }

    // Between known bases only match and miss are left to choose from.
    template <bool knownBases>
    __m256d pairCost(int g) const {
        const __m256i b = _mm256_load_si256(c.column + k * groups + g);
        // An equal pair's all-ones mask picks the upper double of each half.
        __m256d cost = _mm256_permutevar_pd(c.missOrMatch, _mm256_cmpeq_epi64(a[g], b));
        if (knownBases) return cost;
        cost = _mm256_blendv_pd(cost, c.unobserved, aUndetermined[g]);
        return _mm256_blendv_pd(cost, c.unknownRead, _mm256_castsi256_pd(_mm256_cmpeq_epi64(b, c.undetermined)));
    }

    bool inside() const { return k <= innerTo; }

    // Fills column k, inside B's span.
    template <bool knownBases, bool sharedGap>
    void step() {
        for (int g = 0; g < groups; g++) {
            const __m256d dia = _mm256_add_pd(prev[(k - 1) * groups + g], pairCost<knownBases>(g));
            if (sharedGap) {
                // Rounding keeps order, so the larger of two sums with the
                // same cost is that cost added to the larger score: one
                // addition for both gaps. The score above comes second so
                // that it is read by the maximum.
                left[g] = _mm256_max_pd(_mm256_add_pd(_mm256_max_pd(left[g], prev[k * groups + g]), c.gapA), dia);
            } else {
                left[g] = best(_mm256_add_pd(prev[k * groups + g], c.gapA), _mm256_add_pd(left[g], c.gapB), dia);
            }
            cur[k * groups + g] = left[g];
        }
        k++;
    }

    // Column lenB, where an A gap is a pad again, where the band holds it.
    void last() {
        if (k != c.lenB || k > hi) return;
        for (int g = 0; g < groups; g++) {
            const __m256d up = _mm256_add_pd(prev[k * groups + g], c.pad);
            const __m256d leftGap = _mm256_add_pd(left[g], c.gapB);
            const __m256d dia = _mm256_add_pd(prev[(k - 1) * groups + g], pairCost<false>(g));
            cur[k * groups + g] = best(up, leftGap, dia);
        }
    }
};

template <bool knownBases, bool sharedGap>
void fillRow(oxBatchRow& r) {
    while (r.inside()) r.step<knownBases, sharedGap>();
    r.last();
}

// Rows i and i + 1: the lower row's cell at column k reads the upper row's
// cells at k - 1 and k, so the upper row runs a column ahead.
template <bool knownBases, bool sharedGap>
void fillRowPair(oxBatchRow& upper, oxBatchRow& lower) {
    while (upper.inside() && upper.k <= lower.k) upper.step<knownBases, sharedGap>();
    while (upper.inside()) {
        upper.step<knownBases, sharedGap>();
        lower.step<knownBases, sharedGap>();
    }
    upper.last();
    fillRow<knownBases, sharedGap>(lower);
}

// Calls fill with the two flags as types, so that each form of the inner
// loop is built apart.
template <class Fill>
void withForm(bool knownBases, bool sharedGap, Fill fill) {
    if (knownBases) {
        if (sharedGap)
            fill(std::true_type(), std::true_type());
        else
            fill(std::true_type(), std::false_type());
    } else if (sharedGap) {
        fill(std::false_type(), std::true_type());
    } else {
        fill(std::false_type(), std::false_type());
    }
}
}  // namespace

void oxFillRowsBatch(oxBatchFill& f) {
    const int lenA = f.lenA, lenB = f.lenB, band = f.band;
    __m256d* const cells = reinterpret_cast<__m256d*>(f.rows);
    int64_t* columnCodes = reinterpret_cast<int64_t*>(cells + bandCells(lenA, band) * groups);
    bool bUndetermined = false;
    for (int k = 1; k <= lenB; k++)
        for (int l = 0; l < oxBatchLanes; l++) {
            columnCodes[k * oxBatchLanes + l] = f.B[l][k - 1];
            bUndetermined |= f.B[l][k - 1] == nBases;
        }
    const oxBatchConstants c = {_mm256_set1_pd(lowestScore),
                                _mm256_set1_pd(f.gapCostA),
                                _mm256_set1_pd(f.gapCostB),
                                _mm256_set1_pd(f.padCost),
                                _mm256_set1_pd(f.costs.unobserved),
                                _mm256_set1_pd(f.costs.unknownRead),
                                _mm256_setr_pd(f.costs.miss, f.costs.match, f.costs.miss, f.costs.match),
                                _mm256_set1_epi64x(nBases),
                                reinterpret_cast<const __m256i*>(columnCodes),
                                lenB};
    const bool sharedGap = f.gapCostA == f.gapCostB;

    // Absent candidates score the lowest double, which adding a cost leaves
    // unchanged, and never win the maximum: so a cell with a neighbour
    // missing takes the row fill's value from the same three candidates.
    // Row 0, column k at slot band + k: its absent slot, then only moves left.
    for (int g = 0; g < groups; g++) {
        cells[(band + band + 1) * groups + g] = c.lowest;
        cells[band * groups + g] = _mm256_setzero_pd();
    }
    for (int k = 1; k <= std::min(band, lenB); k++)
        for (int g = 0; g < groups; g++)
            cells[(band + k) * groups + g] = _mm256_add_pd(cells[(band + k - 1) * groups + g], c.gapB);
    for (int i = 1; i <= lenA; i += 2) {
        oxBatchRow upper(c, f, cells, i);
        if (i == lenA) {
            withForm(!bUndetermined && upper.known, sharedGap, [&](auto knownBases, auto oneGap) {
                fillRow<decltype(knownBases)::value, decltype(oneGap)::value>(upper);
            });
            break;
        }
        oxBatchRow lower(c, f, cells, i + 1);
        withForm(!bUndetermined && upper.known && lower.known, sharedGap, [&](auto knownBases, auto oneGap) {
            fillRowPair<decltype(knownBases)::value, decltype(oneGap)::value>(upper, lower);
        });
    }
    alignas(32) double last[oxBatchLanes];
    const __m256d* const final = cells + oxBatchCell(lenA, lenB, band) * groups;
    for (int g = 0; g < groups; g++) _mm256_store_pd(last + g * lanes, final[g]);
    for (int l = 0; l < oxBatchLanes; l++) f.score[l] = last[l];
}
AVX2_END
