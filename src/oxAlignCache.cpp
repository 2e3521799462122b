/*
 * Packs base sequences into integer keys, ten bases to a word, and keeps cached entries in sets
 * ordered by those keys, one set for each value of the reversed flag. Storage is allocated only
 * when needed, and const reads before that get a shared empty object.
 */
#include "oxAlignCache.h"

namespace {
const int basesPerWord = 10;
const int bitsPerBase = 3;
}  // namespace

oxAlignCache::oxAlignCache(const oxBase* first, int n) : m_keyLen(0), m_score(0), m_localStart(0) {
    for (int i = 0; i < n; i++) ox_assert(*(first+i) <= nBases);
    const int fullGroups = n / basesPerWord;
    m_key.reserve(fullGroups + 1);
    int j = 0;
    for (; j < fullGroups; j++) {
        uint32_t word = 0;
        // Earlier bases move up three bits each: codes 1, 2, 3 give (1 * 8 + 2) * 8 + 3 = 83. Ten
        // bases fill 30 of the 32 bits.
        for (int b = 0; b < basesPerWord; b++) word = (word << bitsPerBase) + first[j * basesPerWord + b];
        m_key.push_back(word);
    }
    ox_assert(j<100);  // space for the last word
    uint32_t last = 0;
    for (int i = fullGroups * basesPerWord; i < n; i++) last = (last << bitsPerBase) + first[i];
    m_key.push_back(last);
    m_keyLen = int16_t(m_key.size());
}

bool oxAlignCache::operator<(const oxAlignCache& other) const {
    if (m_keyLen != other.m_keyLen) return m_keyLen < other.m_keyLen;
    // Score and start take no part, so entries differing only in those are equivalent.
    for (int i = m_keyLen - 1; i >= 0; i--)
        if (m_key[i] != other.m_key[i]) return m_key[i] < other.m_key[i];
    return false;
}

oxAlignCacheSet::oxAlignCacheSet(std::initializer_list<oxAlignCache> entries)
    : m_entries(entries.size() ? new Entries(entries) : nullptr) {}

oxAlignCacheSet::oxAlignCacheSet(const oxAlignCacheSet& other)
    : m_entries(other.empty() ? nullptr : new Entries(*other.m_entries)) {}

std::pair<oxAlignCacheSet::iterator, bool> oxAlignCacheSet::insert(oxAlignCache entry) {
    if (!m_entries) m_entries.reset(new Entries);
    return m_entries->insert(std::move(entry));
}

const oxAlignCacheSet::Entries& oxAlignCacheSet::entries() const {
    static const Entries none;
    return m_entries ? *m_entries : none;
}

oxAlignCacheSet& oxAlignCachePair::of(bool reversed) {
    if (!m_sets) m_sets.reset(new Sets());
    return (*m_sets)[reversed ? 1 : 0];
}

const oxAlignCacheSet& oxAlignCachePair::of(bool reversed) const {
    static const oxAlignCacheSet none;
    return m_sets ? (*m_sets)[reversed ? 1 : 0] : none;
}
