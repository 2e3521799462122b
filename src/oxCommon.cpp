#include "oxCommon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "oxSequence.h"

const oxBaseVec emptyBaseVec;
const oxHashEntry emptyHashEntry;
const oxInsSet emptyInsSet;

bool oxHashPairLess::operator()(const oxHashPair& a, const oxHashPair& b) const {
    if (a.first != b.first) return a.first->m_serial < b.first->m_serial;
    return a.second < b.second;
}

void complement_bases(oxBaseVec& bases) {
    std::reverse(bases.begin(), bases.end());
    for (oxBase& b : bases) b = complement_base(b);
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
