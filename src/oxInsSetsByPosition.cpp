/*
 * Sets exist only for positions that hold an instance: the table appears with the first insert and
 * goes with the last erase, and other reads share one empty set.
 */
#include "oxInsSetsByPosition.h"

const oxInsSet& oxInsSetsByPosition::operator[](size_t i) const {
    if (!m_sets) return emptyInsSet;
    const oxInsSet* found = m_sets->find(uint32_t(i));
    return found == nullptr ? emptyInsSet : *found;
}

bool oxInsSetsByPosition::insert(size_t i, oxInstance* ins) {
    if (!m_sets) m_sets.reset(new Sets());
    return (*m_sets)[uint32_t(i)].insert(ins);
}

size_t oxInsSetsByPosition::erase(size_t i, oxInstance* ins) {
    if (!m_sets) return 0;
    oxInsSet* found = m_sets->find(uint32_t(i));
    if (found == nullptr) return 0;
    const size_t erased = found->erase(ins);
    // Erasing may move another set into this slot, so found is not used afterwards.
    if (found->empty()) m_sets->erase(uint32_t(i));
    // Instances mostly come and go one at a time: nothing stays for none.
    if (m_sets->empty()) m_sets.reset();
    return erased;
}

void oxInsSetsByPosition::prepend(size_t n) {
    m_size += n;
    if (!m_sets || m_sets->empty()) return;
    m_sets->shiftKeys(uint32_t(n));
}
