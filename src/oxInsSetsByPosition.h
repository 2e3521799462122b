// The instances at each position of a sequence, ordered by identity within
// a position. Few positions hold any: only those are stored.
#ifndef OX_INS_SETS_BY_POSITION_H
#define OX_INS_SETS_BY_POSITION_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "oxIndexMap.h"
#include "oxInstance.h"

class oxInsSetsByPosition {
public:
    size_t size() const { return m_size; }
    // The set at index i; empty where none is stored.
    const oxInsSet& operator[](size_t i) const;
    bool insert(size_t i, oxInstance* ins);
    size_t erase(size_t i, oxInstance* ins);
    // n empty positions after the last, or before the first.
    void append(size_t n) { m_size += n; }
    void prepend(size_t n);
    // Calls f(set) for every set that holds an instance, by index.
    template <class F>
    void forEachInOrder(F f) const;

private:
    typedef oxIndexMap<oxInsSet> Sets;  // by index, none empty
    size_t m_size = 0;
    std::unique_ptr<Sets> m_sets;  // made with the first instance
};

template <class F>
void oxInsSetsByPosition::forEachInOrder(F f) const {
    if (!m_sets) return;
    std::vector<uint32_t> held;
    held.reserve(m_sets->size());
    m_sets->forEach([&held](uint32_t i, const oxInsSet&) { held.push_back(i); });
    std::sort(held.begin(), held.end());
    for (uint32_t i : held) f(*m_sets->find(i));
}

#endif
