#include "oxCommon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "oxInstance.h"
#include "oxSequence.h"

const oxBaseVec emptyBaseVec;
const oxHashEntry emptyHashEntry;
const oxInsSet emptyInsSet;

bool oxHashPairLess::operator()(const oxHashPair& a, const oxHashPair& b) const {
    if (a.first != b.first) return a.first->m_serial < b.first->m_serial;
    return a.second < b.second;
}

bool oxHashEntry::insert(const oxHashPair& entry) {
    const oxHashPairLess less;
    // The index is built sequence by sequence and position by position.
    if (m_entries.empty() || less(m_entries.back(), entry)) {
        m_entries.push_back(entry);
        return true;
    }
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), entry, less);
    if (at != m_entries.end() && *at == entry) return false;
    m_entries.insert(at, entry);
    return true;
}

size_t oxHashEntry::erase(const oxHashPair& entry) {
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), entry, oxHashPairLess());
    if (at == m_entries.end() || *at != entry) return 0;
    m_entries.erase(at);
    return 1;
}

size_t oxHashEntry::count(const oxHashPair& entry) const {
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), entry, oxHashPairLess());
    return at != m_entries.end() && *at == entry ? 1 : 0;
}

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

void complement_bases(oxBaseVec& bases) {
    std::reverse(bases.begin(), bases.end());
    for (oxBase& b : bases) b = complement_base(b);
}

int oxExactPlaces(const oxBase* text, int textLen, const oxBase* pattern, int patternLen, int most, int* first) {
    // Most places differ within the pattern's first codes: those are
    // compared as one word before the whole pattern is.
    const size_t head = std::min(size_t(std::max(patternLen, 0)), sizeof(uint64_t));
    uint64_t wanted = 0;
    std::memcpy(&wanted, pattern, head);
    int places = 0;
    for (int at = 0; at + patternLen <= textLen && places < most; at++) {
        uint64_t here = 0;
        std::memcpy(&here, text + at, head);
        if (here != wanted || std::memcmp(text + at, pattern, size_t(patternLen)) != 0) continue;
        if (places++ == 0 && first != nullptr) *first = at;
    }
    return places;
}

oxDVec operator+(const oxDVec& v1, const oxDVec& v2) {
    ox_assert(v1.size() == v2.size());
    oxDVec r(v1.size());
    for (size_t i = 0; i < v1.size(); i++) r[i] = v1[i] + v2[i];
    return r;
}

oxDVec operator+(const oxDVec& v, double x) {
    oxDVec r(v.size());
    for (size_t i = 0; i < v.size(); i++) r[i] = x + v[i];
    return r;
}

oxDVec operator*(const oxDVec& v, double x) {
    oxDVec r(v.size());
    for (size_t i = 0; i < v.size(); i++) r[i] = x * v[i];
    return r;
}

std::ostream& operator<<(std::ostream& os, oxDVec v) {
    for (double d : v) os << d << " ";
    os << std::endl;
    return os;
}

void ox_assert_fail(const char* cond, const char* file, int line, const char* func) {
    const char* unit = std::strrchr(file, '/');
    unit = unit ? unit + 1 : file;
    std::cout.flush();
    std::cerr << "asmgrade: " << unit << ":" << line << ": " << func << ": Assertion `" << cond
              << "' failed." << std::endl;
    std::exit(oxInternalErrorStatus);
}
