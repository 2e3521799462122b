#include "oxInstance.h"

#include <algorithm>

#include "oxDataGenerator.h"
#include "oxSequence.h"

int oxInstance::WIDTH = 1;

const oxInsSet emptyInsSet;

oxInsSet::oxInsSet(const oxInsSet& other)
    : m_items(other.m_items ? new std::vector<oxInstance*>(*other.m_items) : nullptr) {}

oxInsSet::oxInsSet(std::initializer_list<oxInstance*> instances) : m_items(nullptr) {
    for (oxInstance* ins : instances) insert(ins);
}

oxInsSet::~oxInsSet() { delete m_items; }

bool oxInsSet::operator==(const oxInsSet& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
}

size_t oxInsSet::count(oxInstance* ins) const {
    if (!m_items) return 0;
    auto at = std::lower_bound(m_items->begin(), m_items->end(), ins, oxBySerial());
    return at != m_items->end() && *at == ins ? 1 : 0;
}

bool oxInsSet::insert(oxInstance* ins) {
    if (!m_items) m_items = new std::vector<oxInstance*>();
    auto at = std::lower_bound(m_items->begin(), m_items->end(), ins, oxBySerial());
    if (at != m_items->end() && *at == ins) return false;
    m_items->insert(at, ins);
    return true;
}

size_t oxInsSet::erase(oxInstance* ins) {
    if (!m_items) return 0;
    auto at = std::lower_bound(m_items->begin(), m_items->end(), ins, oxBySerial());
    if (at == m_items->end() || *at != ins) return 0;
    m_items->erase(at);
    if (m_items->empty()) {
        delete m_items;
        m_items = nullptr;
    }
    return 1;
}

size_t oxReadAssSet::count(oxReadAss* read) const { return std::find(begin(), end(), read) != end() ? 1 : 0; }

bool oxReadAssSet::insert(oxReadAss* read) {
    if (count(read)) return false;
    if (empty()) {
        m_one = read;
        return true;
    }
    if (!m_more) {
        m_more = new std::vector<oxReadAss*>{m_one};
        m_one = nullptr;
    }
    m_more->insert(std::upper_bound(m_more->begin(), m_more->end(), read, oxBySerial()), read);
    return true;
}

size_t oxReadAssSet::erase(oxReadAss* read) {
    if (!count(read)) return 0;
    if (!m_more) {
        m_one = nullptr;
        return 1;
    }
    m_more->erase(std::find(m_more->begin(), m_more->end(), read));
    if (m_more->size() == 1) {
        m_one = m_more->front();
        delete m_more;
        m_more = nullptr;
    }
    return 1;
}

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
        m_seq->updateReadCounts(r->m_read->m_bases, m_offset + r->m_offset, d);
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
    if (m_ins->m_isAssigned) m_ins->m_seq->updateReadCounts(m_read->m_bases, m_ins->m_offset + m_offset, d);
    return true;
}

void oxReadAss::setIns(oxInstance* ins, int offset) {
    ox_assert(!m_isAssigned);
    ox_assert((offset >=0));
    m_ins = ins;
    m_offset = offset;
}
