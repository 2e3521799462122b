#include "oxScoreBounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

bool oxScoreBounds::fromCosts(const oxPairCosts& pair, double gapCostA, double gapCostB, double padCost,
                              oxScoreBounds* out) {
    const double costs[] = {pair.match, pair.miss, pair.unobserved, gapCostA, gapCostB, padCost};
    for (double c : costs)
        if (!std::isfinite(c)) return false;
    const double paired = std::max(pair.match, pair.unobserved);
    const double edit = std::max({pair.miss, gapCostA, gapCostB});
    // The upper bound takes pads as free, an edit for no better than a pair,
    // and a pair for no gain.
    if (padCost > 0 || edit > paired || paired > 0) return false;
    out->m_pair = pair;
    out->m_padCost = padCost;
    out->m_paired = paired;
    out->m_edit = edit;
    return true;
}

double oxScoreBounds::upper(const oxBase* read, int lenB, const oxBase* window, int lenA) const {
    return upper(lenB, oxEditsAtLeast(read, lenB, window, lenA));
}

double oxScoreBounds::straight(const oxBase* read, int lenB, const oxBase* window, int lenA, int shift) const {
    int matches = 0, unobserved = 0;
    for (int k = 0; k < lenB; k++) {
        const oxBase a = window[shift + k];
        matches += a == read[k];
        unobserved += a == nBases;
    }
    return matches * m_pair.match + unobserved * m_pair.unobserved + (lenB - matches - unobserved) * m_pair.miss +
           (lenA - lenB) * m_padCost;
}

int oxScoreBounds::editsBelow(int lenB, double below, int maxEdits) const {
    for (int edits = 0; edits <= maxEdits; edits++)
        if (upper(lenB, edits) < below) return edits;
    return -1;
}

namespace {
// The code of oxPieceBases known bases, two bits each.
typedef uint16_t PieceCode;
static_assert(sizeof(PieceCode) * 8 == 2 * oxPieceBases, "a code holds a piece's first bases");
// Windows up to this long have their codes listed; longer ones are searched
// piece by piece.
const int listedWindow = 256;

PieceCode pieceCode(const oxBase* bases) {
    PieceCode code = 0;
    for (int k = 0; k < oxPieceBases; k++) code = PieceCode(code << 2 | bases[k]);
    return code;
}

// Whether the code occurs among the first `places` of codes: every place
// is compared, without a branch, so that the loop runs in vector lanes.
bool codeAmong(const PieceCode* codes, int places, PieceCode code) {
    int seen = 0;
    for (int at = 0; at < places; at++) seen |= codes[at] == code;
    return seen != 0;
}
}  // namespace

bool oxEditsReachByPieces(const oxBase* read, int lenB, const oxBase* window, int lenA, int pieces) {
    if (pieces <= 0 || lenB < pieces * oxPieceBases) return false;
    if (std::memchr(window, nBases, size_t(lenA)) != nullptr || std::memchr(read, nBases, size_t(lenB)) != nullptr)
        return false;
    // The code of the window's bases from each place on: a piece whose first
    // bases' code is not among them does not occur, and most pieces are told
    // so by one pass over the codes.
    PieceCode codes[listedWindow];
    const bool listed = lenA <= listedWindow;
    if (listed) {
        PieceCode code = 0;
        for (int k = 0; k < lenA; k++) {
            code = PieceCode(code << 2 | window[k]);
            if (k + 1 >= oxPieceBases) codes[k + 1 - oxPieceBases] = code;
        }
    }
    for (int p = 0; p < pieces; p++) {
        const int from = lenB * p / pieces, to = lenB * (p + 1) / pieces;
        if (listed && !codeAmong(codes, std::max(lenA - (to - from) + 1, 0), pieceCode(read + from))) continue;
        if (oxExactPlaces(window, lenA, read + from, to - from, 1, nullptr) > 0) return false;
    }
    return true;
}

namespace {
// The edit distances of one half of the read (Myers' bit-parallel count), one
// column of the table per window base, the window's ends free. The vertical
// differences +1 and -1 of the column are bit vectors, one bit per read
// base; carries and shifts run only upwards, so bits above the half's are
// never read.
struct EditColumn {
    uint64_t plus = ~uint64_t(0), minus = 0;
    int edits, fewest;
    int lastBit;
    explicit EditColumn(int length) : edits(length), fewest(length), lastBit(length - 1) {}
    void step(uint64_t eq) {
        const uint64_t xv = eq | minus;
        const uint64_t xh = (((eq & plus) + plus) ^ plus) | eq;
        const uint64_t ph = minus | ~(xh | plus);
        const uint64_t mh = plus & xh;
        edits += int((ph >> lastBit) & 1) - int((mh >> lastBit) & 1);
        fewest = std::min(fewest, edits);
        plus = (mh << 1) | ~(xv | (ph << 1));
        minus = (ph << 1) & xv;
    }
};
}  // namespace

int oxEditsAtLeast(const oxBase* read, int lenB, const oxBase* window, int lenA) {
    // The halves run side by side: their steps do not wait on each other.
    const int firstLength = (lenB + 1) / 2, secondLength = lenB - firstLength;
    uint64_t first[nBases + 1] = {0, 0, 0, 0, ~uint64_t(0)}, second[nBases + 1] = {0, 0, 0, 0, ~uint64_t(0)};
    for (int k = 0; k < firstLength; k++) first[read[k]] |= uint64_t(1) << k;
    for (int k = 0; k < secondLength; k++) second[read[firstLength + k]] |= uint64_t(1) << k;
    EditColumn a(firstLength), b(secondLength);
    if (secondLength == 0) b.fewest = 0;
    for (int i = 0; i < lenA; i++) {
        a.step(first[window[i]]);
        if (secondLength > 0) b.step(second[window[i]]);
    }
    return a.fewest + b.fewest;
}
