#include "oxInsSetsByPosition.h"

const oxInsSet& oxInsSetsByPosition::operator[](size_t i) const {
    if (!m_sets) return emptyInsSet;
    const auto found = m_sets->find(uint32_t(i));
    return found == m_sets->end() ? emptyInsSet : found->second;
}

bool oxInsSetsByPosition::insert(size_t i, oxInstance* ins) {
    if (!m_sets) m_sets.reset(new Sets());
    return (*m_sets)[uint32_t(i)].insert(ins);
}

size_t oxInsSetsByPosition::erase(size_t i, oxInstance* ins) {
    if (!m_sets) return 0;
    const auto found = m_sets->find(uint32_t(i));
    if (found == m_sets->end()) return 0;
    const size_t erased = found->second.erase(ins);
    if (found->second.empty()) m_sets->erase(found);
    // Instances mostly come and go one at a time: nothing stays for none.
    if (m_sets->empty()) m_sets.reset();
    return erased;
}

void oxInsSetsByPosition::prepend(size_t n) {
    m_size += n;
    if (!m_sets || m_sets->empty()) return;
    Sets moved;
    for (auto& entry : *m_sets) moved.emplace(uint32_t(entry.first + n), std::move(entry.second));
    m_sets->swap(moved);
}
