// Sampling utilities: the process-wide random generator, random permutations,
// draws from log-weights (a most-likely choice in maximum-a-posteriori mode),
// log-sum-exp and the element-wise logarithm of a weight vector.
#ifndef OX_SAMPLER_H
#define OX_SAMPLER_H

#include <gsl/gsl_rng.h>

#include "oxCommon.h"

class oxSampler {
public:
    static const gsl_rng_type* T;
    static gsl_rng* r;    // null when not set up
    static bool m_isMAP;  // draws from log-weights become maximisations

    // Sets the generator up from GSL's environment and seeds it explicitly.
    // GSL's errors come back as failures ("GSL_RNG_TYPE=<value>: <GSL's
    // reason>"), never as GSL's abort.
    static void init(unsigned long seed);
    static void release();
    // 0 .. n-1, shuffled with the C library's rand unless identity.
    static std::vector<int> randomPermutation(unsigned int n, bool identity);
    // An index drawn in proportion to exp(l); with m_isMAP or maximise only
    // entries within a factor nearTie of the largest weight can be drawn.
    static unsigned int lmnrnd(const oxDVec& l, bool maximise);
    // The one entry whose weight is within nearTie of the largest, or -1
    // when several are (a most-likely choice then draws among them).
    static int singleNearBest(const oxDVec& l);
    // The index lmnrnd(l, maximise) returns where it makes no random draw,
    // else -1: the only entry, or the single near-best one of a most-likely
    // choice.
    static int choiceWithoutDraw(const oxDVec& l, bool maximise);

    static constexpr double nearTie = 0.99;
};

// ln sum exp(v), leaving out entries more than logSumExpReach below the maximum.
double log_sum_exp(const oxDVec& v);
constexpr double logSumExpReach = 10;
// Element-wise ln(v + 1e-100); all zeros when some element is negative.
oxDVec log(const oxDVec& v);

#endif
