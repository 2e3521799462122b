#include "oxInstance.h"

#include "oxDataGenerator.h"
#include "oxSequence.h"

int oxInstance::WIDTH = 1;

const oxInsSet emptyInsSet;

namespace {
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
    if (m_N > 0) {
        ox_assert(m_N == 1);
        oxReadAss* r = *m_reads.begin();
        m_seq->updateReadCounts(r->m_read->placedBases(), m_offset + r->m_offset, d);
    }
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
    ox_assert(!m_isAssigned);
    ox_assert((offset >=0));
    m_ins = ins;
    m_offset = offset;
}
