/*
 * Moves positions between their one-byte form and the side table. The inline add deals with the
 * plain case and leaves the rest to addMixed, which rebuilds the four counts, applies the change
 * and chooses the form anew. A byte does not tell which base it counts, so callers must pass the
 * right consensus.
 */
#include "oxCoverage.h"

oxBaseCount oxCoverage::counts(size_t i, oxBase consensus) const {
    if (m_small[i] == onTheSide) return side(i);
    oxBaseCount c = emptyBaseCount;
    if (m_small[i] != 0) c[consensus] = m_small[i];
    return c;
}

int oxCoverage::addMixed(size_t i, oxBase b, int delta, oxBase consensus) {
    oxBaseCount c = counts(i, consensus);
    c[b] += delta;
    const int coverage = sum(c);
    // Uncovered, the position shows no base.
    const oxBase shown = coverage == 0 ? nBases : consensus;
    // 255 is the marker, so a byte holds 0 to 254.
    bool plain = coverage >= 0 && coverage < onTheSide;
    for (oxBase k = 0; k < nBases && plain; k++)
        if (k != shown && c[k] != 0) plain = false;
    if (plain) {
        if (m_small[i] == onTheSide) m_side->erase(uint32_t(i));
        m_small[i] = uint8_t(coverage);
    } else {
        if (!m_side) m_side.reset(new Side());
        (*m_side)[uint32_t(i)] = c;
        m_small[i] = onTheSide;
    }
    return coverage;
}

void oxCoverage::append(size_t n) {
    // Exactly as many: the caller decides how far the window grows.
    m_small.reserve(m_small.size() + n);
    m_small.resize(m_small.size() + n, 0);
}

void oxCoverage::prepend(size_t n) {
    std::vector<uint8_t> grown(n + m_small.size(), 0);
    std::copy(m_small.begin(), m_small.end(), grown.begin() + std::ptrdiff_t(n));
    m_small.swap(grown);
    if (!m_side || m_side->empty()) return;
    // Side keys are positions: after prepend(3), key 5 must become 8.
    m_side->shiftKeys(uint32_t(n));
}
