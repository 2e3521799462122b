// Shared vocabulary of asmgrade: base codes, base and weight vectors, the
// process-wide constants and the always-on internal check.
#ifndef OX_COMMON_H
#define OX_COMMON_H

#include <array>
#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <vector>

// A base code: 0..3 = A, C, G, T; 4 = undetermined base (N) or no base.
typedef unsigned char oxBase;
typedef std::vector<oxBase> oxBaseVec;

// Number of known bases, and the code of the undetermined base.
const oxBase nBases = 4;

// Per-position counts of A, C, G, T.
typedef std::array<int, 4> oxBaseCount;
typedef std::vector<oxBaseCount> oxBaseCountsVec;

// Log-weights.
typedef std::vector<double> oxDVec;

// One symbol of an edit vector. Kept explicitly signed so that the negative
// symbols mean the same on every platform, whatever the sign of plain char.
typedef signed char oxEditSym;
typedef std::vector<oxEditSym> oxEditVec;

// Orders objects by the serial number given at their creation, so that every
// set "ordered by identity" has the same order in every run on every machine.
struct oxBySerial {
    template <class T>
    bool operator()(const T* a, const T* b) const {
        return a->m_serial < b->m_serial;
    }
};

// Prefetches the cache line at an address ahead of its use. The empty
// volatile statement keeps the request: a function whose only effect is a
// plain prefetch counts for the compiler as one without any, and calls to
// it are dropped.
inline void oxPrefetch(const void* address) {
    asm volatile("" : : "r"(address));
    __builtin_prefetch(address);
}
inline void oxPrefetchForWrite(const void* address) {
    asm volatile("" : : "r"(address));
    __builtin_prefetch(address, 1);
}

const double logBasePrior = -1.3862943611198906;  // ln 0.25
const double logTwo = 0.69314718055994529;        // ln 2
const oxBaseCount emptyBaseCount = {{0, 0, 0, 0}};
extern const oxBaseVec emptyBaseVec;
// Sentinel of spike pruning and upper index bound; deliberately not INT_MAX.
const int MAX_INT = 327670000;
// Lower index bound: with MAX_INT, the bounds that cover every position of
// any sequence.
const int MIN_INDEX = -327680000;

// Lowest finite double: the score of a read without alignment and the value
// of an unavailable alignment move.
const double lowestScore = -1.7976931348623157e308;

// Complement of one base code: A<->T, C<->G; codes 4 and above stay.
inline oxBase complement_base(oxBase b) { return b < nBases ? oxBase(3 - b) : b; }
// Reverse complement in place.
void complement_bases(oxBaseVec& bases);
// Where the pattern occurs in the text, code for code: how many places, at
// most `most` (the search stops there), and the first in *first if any.
int oxExactPlaces(const oxBase* text, int textLen, const oxBase* pattern, int patternLen, int most, int* first);

// oxDVec arithmetic, element by element.
oxDVec operator+(const oxDVec& v1, const oxDVec& v2);
oxDVec operator+(const oxDVec& v, double x);
oxDVec operator*(const oxDVec& v, double x);
std::ostream& operator<<(std::ostream& os, const oxDVec& v);

// Always-on internal check: reports the condition, unit, line and function
// on standard error and ends the run with status oxInternalErrorStatus.
const int oxInternalErrorStatus = 3;
[[noreturn]] void ox_assert_fail(const char* cond, const char* file, int line, const char* func);
#define ox_assert(cond) ((cond) ? static_cast<void>(0) : ox_assert_fail(#cond, __FILE__, __LINE__, __PRETTY_FUNCTION__))

#endif
