#include "oxInsSetsByPosition.h"

const oxInsSet& oxInsSetsByPosition::operator[](size_t i) const {
    const auto found = m_sets.find(uint32_t(i));
    return found == m_sets.end() ? emptyInsSet : found->second;
}

bool oxInsSetsByPosition::insert(size_t i, oxInstance* ins) { return m_sets[uint32_t(i)].insert(ins); }

size_t oxInsSetsByPosition::erase(size_t i, oxInstance* ins) {
    const auto found = m_sets.find(uint32_t(i));
    if (found == m_sets.end()) return 0;
    const size_t erased = found->second.erase(ins);
    if (found->second.empty()) m_sets.erase(found);
    return erased;
}

void oxInsSetsByPosition::prepend(size_t n) {
    m_size += n;
    if (m_sets.empty()) return;
    std::unordered_map<uint32_t, oxInsSet> moved;
    for (auto& entry : m_sets) moved.emplace(uint32_t(entry.first + n), std::move(entry.second));
    m_sets.swap(moved);
}
