#include "oxSampler.h"

#include <gsl/gsl_randist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

const gsl_rng_type* oxSampler::T = nullptr;
gsl_rng* oxSampler::r = nullptr;
bool oxSampler::m_isMAP = false;

namespace {
// Keeps ln of a zero weight finite.
const double logFloor = 1e-100;
// A log-weight this far below the maximum has a weight below nearTie
// (ln 0.99 is about -0.01005).
const double farBelowNearTie = -0.011;
}

void oxSampler::init(unsigned long seed) {
    gsl_rng_env_setup();
    T = gsl_rng_default;
    r = gsl_rng_alloc(T);
    gsl_rng_set(r, seed);
}

void oxSampler::release() {
    gsl_rng_free(r);
    r = nullptr;
}

std::vector<int> oxSampler::randomPermutation(unsigned int n, bool identity) {
    std::vector<int> order(n);
    for (unsigned int i = 0; i < n; i++) order[i] = int(i);
    if (identity) return order;
    for (unsigned int i = 1; i < n; i++) {
        const unsigned int j = unsigned(std::rand()) % (i + 1);
        std::swap(order[i], order[j]);
    }
    return order;
}

unsigned int oxSampler::lmnrnd(const oxDVec& l, bool maximise) {
    ox_assert(l.size() != 0);
    if (l.size() == 1) return 0;
    double M = l[0];
    for (size_t i = 1; i < l.size(); i++)
        if (l[i] > M) M = l[i];
    std::vector<double> p;
    if (m_isMAP || maximise) {
        // Candidates are the entries whose weight exp(l[i] - M) is at least
        // nearTie; far below the maximum that weight is below it for sure.
        auto weight = [&](size_t i) { return l[i] - M < farBelowNearTie ? 0.0 : std::exp(l[i] - M); };
        int candidates = 0;
        unsigned int only = 0;
        for (size_t i = 0; i < l.size(); i++) {
            if (weight(i) >= nearTie) {
                candidates++;
                only = unsigned(i);
            }
        }
        ox_assert(candidates>0);
        if (candidates == 1) return only;
        p.resize(l.size());
        for (size_t i = 0; i < l.size(); i++) {
            const double w = weight(i);
            p[i] = w < nearTie ? 0 : w;
        }
    } else {
        p.resize(l.size());
        for (size_t i = 0; i < l.size(); i++) p[i] = std::exp(l[i] - M);
    }
    gsl_ran_discrete_t* table = gsl_ran_discrete_preproc(p.size(), p.data());
    const unsigned int k = unsigned(gsl_ran_discrete(r, table));
    gsl_ran_discrete_free(table);
    return k;
}

double log_sum_exp(const oxDVec& v) {
    if (v.empty()) return -INFINITY;
    double M = v[0];
    for (double x : v)
        if (x > M) M = x;
    double S = 0;
    for (double x : v)
        if (x - M >= -logSumExpReach) S += std::exp(x - M);
    return std::log(S) + M;
}

oxDVec log(const oxDVec& v) {
    oxDVec result(v.size(), 0.0);
    if (v.empty()) return result;
    if (*std::min_element(v.begin(), v.end()) < 0) return result;
    for (size_t i = 0; i < v.size(); i++) result[i] = std::log(v[i] + logFloor);
    return result;
}
