/*
 * Helpers on plain values: base strings, weight vectors and the failure exit behind ox_assert.
 * They share no state, and the vector sum is the one that checks its input through ox_assert.
 */
#include "oxCommon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

const oxBaseVec emptyBaseVec;

// Codes 0 1 2 (ACG) are reversed to 2 1 0, then complemented to 1 2 3 (CGT).
void complement_bases(oxBaseVec& bases) {
    std::reverse(bases.begin(), bases.end());
    for (oxBase& b : bases) b = complement_base(b);
}

int oxExactPlaces(const oxBase* text, int textLen, const oxBase* pattern, int patternLen, int most, int* first) {
    // Most places differ within the pattern's first codes: those are
    // compared as one word before the whole pattern is.
    const size_t head = std::min(size_t(std::max(patternLen, 0)), sizeof(uint64_t));
    // Zeroed like `here` below, so that with a pattern under 8 codes the bytes not copied compare
    // equal.
    uint64_t wanted = 0;
    std::memcpy(&wanted, pattern, head);
    int places = 0;
    // Advances by one, so overlapping places count: 0 0 occurs twice in 0 0 0. Without a match
    // *first stays untouched.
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

std::ostream& operator<<(std::ostream& os, const oxDVec& v) {
    for (double d : v) os << d << " ";
    os << std::endl;
    return os;
}

void ox_assert_fail(const char* cond, const char* file, int line, const char* func) {
    const char* unit = std::strrchr(file, '/');
    unit = unit ? unit + 1 : file;
    // Flushed first, so that the results printed so far come out ahead of the message.
    std::cout.flush();
    std::cerr << "asmgrade: " << unit << ":" << line << ": " << func << ": Assertion `" << cond << "' failed."
              << std::endl;
    std::exit(oxInternalErrorStatus);
}
