#include "oxScoreBounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

bool oxScoreBounds::fromCosts(const oxPairCosts& pair, double gapCostA, double gapCostB, double padCost,
                              oxScoreBounds* out) {
    const double costs[] = {pair.match, pair.miss, pair.unobserved, gapCostA, gapCostB, padCost};
    for (double c : costs)
        if (!std::isfinite(c)) return false;
    // Window bases against gaps are left out of the upper bound.
    if (gapCostA > 0 || padCost > 0) return false;
    out->m_pair = pair;
    out->m_padCost = padCost;
    out->m_paired = std::max(pair.match, pair.unobserved);
    out->m_unpaired = std::max(pair.miss, gapCostB);
    return true;
}

double oxScoreBounds::upper(const oxBase* read, int lenB, const oxBase* window, int lenA) const {
    const int common = oxCommonBases(read, lenB, window, lenA);
    return common * m_paired + (lenB - common) * m_unpaired;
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

int oxCommonBases(const oxBase* read, int lenB, const oxBase* window, int lenA) {
    // The bit-parallel count: bit k of V is clear where the common
    // subsequences gain a base at read base k. Carries run only upwards, so
    // the bits above the read's are cut off at the end.
    typedef unsigned __int128 Bits;
    const Bits all = lenB == oxScoreBounds::maxReadBases ? ~Bits(0) : (Bits(1) << lenB) - 1;
    Bits at[nBases + 1] = {0, 0, 0, 0, all};
    for (int k = 0; k < lenB; k++) at[read[k]] |= Bits(1) << k;
    Bits V = all;
    for (int i = 0; i < lenA; i++) {
        const Bits U = V & at[window[i]];
        V = (V + U) | (V - U);
    }
    V &= all;
    return lenB - __builtin_popcountll(uint64_t(V)) - __builtin_popcountll(uint64_t(V >> 64));
}
