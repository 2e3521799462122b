// The alignment cache of a read: the aligner front end's answers for the
// windows it has aligned the read against, keyed by the window's bases.
#ifndef OX_ALIGN_CACHE_H
#define OX_ALIGN_CACHE_H

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <set>
#include <vector>

#include "oxCommon.h"

// One cached answer of the aligner front end for one window of sequence
// bases. The window is packed 10 bases to a 32-bit word, 3 bits a base, the
// first base highest; a last word holds the remaining bases. Only the used
// words are stored.
struct oxAlignCache {
    static constexpr int maxKeyWords = 100;  // 99 full groups plus the last word

    std::vector<uint32_t> m_key;
    int16_t m_keyLen;
    double m_score;
    oxEditVec m_edit;
    oxBaseVec m_bases;
    int m_localStart;

    // Whether a window of n bases fits a key.
    static bool fitsKey(int n) { return n / 10 < maxKeyWords; }

    oxAlignCache(const oxBase* first, int n);
    // Fewer words first, then the words from the last towards the first.
    bool operator<(const oxAlignCache& other) const;
};

// The cached answers of one read in one orientation, in the order of
// oxAlignCache. A read's caches are emptied after its visit, so most are
// empty at any time, and an empty set is one null pointer.
class oxAlignCacheSet {
public:
    typedef std::set<oxAlignCache> Entries;
    typedef Entries::iterator iterator;
    typedef Entries::const_iterator const_iterator;

    oxAlignCacheSet() = default;
    oxAlignCacheSet(std::initializer_list<oxAlignCache> entries);
    oxAlignCacheSet(const oxAlignCacheSet& other);
    oxAlignCacheSet(oxAlignCacheSet&& other) noexcept = default;
    oxAlignCacheSet& operator=(oxAlignCacheSet other) noexcept {
        swap(other);
        return *this;
    }

    const_iterator begin() const { return entries().begin(); }
    const_iterator end() const { return entries().end(); }
    const_iterator find(const oxAlignCache& key) const { return entries().find(key); }
    size_t count(const oxAlignCache& key) const { return entries().count(key); }
    size_t size() const { return m_entries ? m_entries->size() : 0; }
    bool empty() const { return size() == 0; }
    std::pair<iterator, bool> insert(oxAlignCache entry);
    // Empty again, its memory released.
    void clear() { m_entries.reset(); }
    void swap(oxAlignCacheSet& other) noexcept { m_entries.swap(other.m_entries); }

private:
    const Entries& entries() const;
    std::unique_ptr<Entries> m_entries;  // null while empty
};

// A read's caches of both orientations, one null pointer while neither has
// been asked for since they were last dropped: a read's caches live only
// during its visit.
class oxAlignCachePair {
public:
    oxAlignCachePair() = default;
    oxAlignCachePair(const oxAlignCachePair& other) : m_sets(other.m_sets ? new Sets(*other.m_sets) : nullptr) {}
    oxAlignCachePair(oxAlignCachePair&& other) noexcept = default;
    oxAlignCachePair& operator=(oxAlignCachePair other) noexcept {
        m_sets.swap(other.m_sets);
        return *this;
    }

    // The cache of the loaded (false) or reverse (true) orientation; the
    // pair is made on the first call.
    oxAlignCacheSet& of(bool reversed);
    // The same, an empty set while there is no pair.
    const oxAlignCacheSet& of(bool reversed) const;
    bool empty() const { return !m_sets || ((*m_sets)[0].empty() && (*m_sets)[1].empty()); }
    // Both empty again, their memory released.
    void clear() { m_sets.reset(); }

private:
    typedef std::array<oxAlignCacheSet, 2> Sets;
    std::unique_ptr<Sets> m_sets;
};

#endif
