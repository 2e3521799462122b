/*
 * Ties reads to instances and instances to a sequence, keeping the sequence's counts in step. A
 * read's bases count only while both the read and its instance are assigned, so whichever is
 * assigned second adds them and whichever leaves first removes them. The pool supplies room for
 * instances and reuses what erased ones leave.
 */
#include "oxInstance.h"

#include <new>

#include "oxDataGenerator.h"
#include "oxSequence.h"

int oxInstance::WIDTH = 1;

const oxInsSet emptyInsSet;

namespace {
// Shared by all instances, so one built in reused room still gets a new serial.
uint64_t nextInstanceSerial = 0;
}

oxInstance::oxInstance(oxSequence* seq, int offset)
    : m_N(0), m_offset(offset), m_seq(seq), m_isAssigned(false), m_serial(nextInstanceSerial++) {}

void oxInstance::assign(bool assigned) {
    if (assigned == m_isAssigned) return;
    ox_assert(m_seq != __null);
    ox_assert(!m_seq->m_isInstanceFrozen);
    m_isAssigned = assigned;
    const int d = assigned ? 1 : -1;
    m_seq->updateInstanceCounts(this, m_offset, d, 1);
    // A read already attached is counted now: instance offset 100 and read offset 5 place its
    // bases from 105.
    if (m_N > 0) {
        ox_assert(m_N == 1);
        oxReadAss* r = *m_reads.begin();
        m_seq->updateReadCounts(r->m_read->placedBases(), m_offset + r->m_offset, d);
    }
}

oxInstance* oxInstancePool::make(oxSequence* seq, int offset) {
    void* room;
    if (!m_free.empty()) {
        room = m_free.back();
        m_free.pop_back();
    } else {
        // Also true after clear(), when there is no block to take room from.
        if (m_usedInLast == instancesPerBlock) {
            m_blocks.emplace_back(new Room[instancesPerBlock]);
            m_usedInLast = 0;
        }
        room = m_blocks.back()[m_usedInLast++].bytes;
    }
    return new (room) oxInstance(seq, offset);
}

void oxInstancePool::erase(oxInstance* ins) {
    // Room for the pointer first, so that a failure leaves the instance whole.
    m_free.reserve(m_free.size() + 1);
    ins->~oxInstance();
    m_free.push_back(ins);
}

// alive must name each instance not yet erased exactly once, as dropping the blocks does not
// destroy them.
void oxInstancePool::clear(const std::vector<oxInstance*>& alive) {
    for (oxInstance* ins : alive) ins->~oxInstance();
    m_blocks.clear();
    m_free.clear();
    m_usedInLast = instancesPerBlock;
}

oxReadAss::oxReadAss(oxReadData* read, uint64_t serial)
    : m_read(read),
      m_ins(nullptr),
      m_offset(0),
      m_isAssigned(false),
      m_isSettled(false),
      m_skipOnce(false),
      m_isPlaced(false),
      m_serial(serial) {}

bool oxReadAss::assign(bool assigned) {
    if (assigned == m_isAssigned) return false;
    ox_assert(m_ins != __null);
    m_isAssigned = assigned;
    int d;
    if (assigned) {
        m_ins->m_N += 1;
        m_ins->m_reads.insert(this);
        d = 1;
    } else {
        m_ins->m_N -= 1;
        m_ins->m_reads.erase(this);
        if (m_ins->m_N == 0 && m_ins->m_emptied != nullptr) m_ins->m_emptied->push_back(m_ins);
        d = -1;
    }
    if (m_ins->m_isAssigned) m_ins->m_seq->updateReadCounts(m_read->placedBases(), m_ins->m_offset + m_offset, d);
    return true;
}

void oxReadAss::setIns(oxInstance* ins, int offset) {
    // An assigned read would stay in the old instance's m_reads, with its bases counted at the old
    // offset.
    ox_assert(!m_isAssigned);
    ox_assert((offset >=0));
    m_ins = ins;
    m_offset = offset;
}
