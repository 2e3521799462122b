#include "oxSampler.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_randist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

const gsl_rng_type* oxSampler::T = nullptr;
gsl_rng* oxSampler::r = nullptr;
bool oxSampler::m_isMAP = false;

namespace {
// Keeps ln of a zero weight finite.
const double logFloor = 1e-100;
// A log-weight this far below the maximum has a weight below nearTie
// (ln 0.99 is about -0.01005).
const double farBelowNearTie = -0.011;
}  // namespace

namespace {
// GSL's own handler aborts the process. This one keeps GSL's reason, and the
// caller that sees GSL's failed result raises it.
std::string gslReason;

extern "C" void keepGslReason(const char* reason, const char*, int, int) { gslReason = reason; }

[[noreturn]] void gslFailed(const std::string& setting) {
    throw std::runtime_error(setting + ": " + (gslReason.empty() ? std::string("failed") : gslReason));
}

std::string rngTypeSetting() {
    const char* type = std::getenv("GSL_RNG_TYPE");
    return std::string("GSL_RNG_TYPE=") + (type != nullptr ? type : "");
}
}  // namespace

void oxSampler::init(unsigned long seed) {
    gsl_set_error_handler(keepGslReason);
    gslReason.clear();
    const gsl_rng_type* chosen = gsl_rng_env_setup();
    if (chosen == nullptr || !gslReason.empty()) gslFailed(rngTypeSetting());
    T = gsl_rng_default;
    r = gsl_rng_alloc(T);
    if (r == nullptr) gslFailed(rngTypeSetting());
    gsl_rng_set(r, seed);
}

void oxSampler::release() {
    gsl_rng_free(r);
    r = nullptr;
}

std::vector<int> oxSampler::randomPermutation(unsigned int n, bool identity) {
    std::vector<int> order(n);
    for (unsigned int i = 0; i < n; i++) order[i] = int(i);
    if (identity || n < 2) return order;
    // The draws do not depend on the order: drawn first, they tell which
    // entry each swap takes, so that the entry can be prefetched a few swaps
    // ahead. A sweep's million reads would otherwise wait on memory at
    // almost every swap.
    std::vector<unsigned int> drawn(n);
    for (unsigned int i = 1; i < n; i++) drawn[i] = unsigned(std::rand()) % (i + 1);
    const unsigned int swapsAhead = 16;
    for (unsigned int i = 1; i < n; i++) {
        if (i + swapsAhead < n) oxPrefetchForWrite(&order[drawn[i + swapsAhead]]);
        std::swap(order[i], order[drawn[i]]);
    }
    return order;
}

namespace {
double maximum(const oxDVec& l) {
    double M = l[0];
    for (size_t i = 1; i < l.size(); i++)
        if (l[i] > M) M = l[i];
    return M;
}

// exp(x) where it may reach nearTie; 0 far below, where it cannot.
double nearTieWeight(double x) { return x < farBelowNearTie ? 0.0 : std::exp(x); }

// f(x) of one x after another, computed again only where x differs from
// the last: the candidates of copies of a contig have equal values.
template <double (*f)(double)>
class RepeatedArgument {
public:
    double operator()(double x) {
        if (!(x == m_x)) {
            m_x = x;
            m_y = f(x);
        }
        return m_y;
    }

private:
    double m_x = std::nan(""), m_y = 0;
};

double plainExp(double x) { return std::exp(x); }
}  // namespace

int oxSampler::singleNearBest(const oxDVec& l) {
    const double M = maximum(l);
    int candidates = 0;
    int only = -1;
    RepeatedArgument<nearTieWeight> weight;
    for (size_t i = 0; i < l.size(); i++) {
        if (weight(l[i] - M) >= nearTie) {
            candidates++;
            only = int(i);
        }
    }
    ox_assert(candidates>0);
    return candidates == 1 ? only : -1;
}

int oxSampler::choiceWithoutDraw(const oxDVec& l, bool maximise) {
    ox_assert(l.size() != 0);
    if (l.size() == 1) return 0;
    return m_isMAP || maximise ? singleNearBest(l) : -1;
}

unsigned int oxSampler::lmnrnd(const oxDVec& l, bool maximise) {
    ox_assert(l.size() != 0);
    const int certain = choiceWithoutDraw(l, maximise);
    if (certain >= 0) return unsigned(certain);
    const double M = maximum(l);
    std::vector<double> p(l.size());
    if (m_isMAP || maximise) {
        RepeatedArgument<nearTieWeight> weight;
        for (size_t i = 0; i < l.size(); i++) {
            const double w = weight(l[i] - M);
            p[i] = w < nearTie ? 0 : w;
        }
    } else {
        RepeatedArgument<plainExp> weight;
        for (size_t i = 0; i < l.size(); i++) p[i] = weight(l[i] - M);
    }
    gsl_ran_discrete_t* table = gsl_ran_discrete_preproc(p.size(), p.data());
    if (table == nullptr) gslFailed("gsl_ran_discrete_preproc");
    const unsigned int k = unsigned(gsl_ran_discrete(r, table));
    gsl_ran_discrete_free(table);
    return k;
}

double log_sum_exp(const oxDVec& v) {
    if (v.empty()) return -HUGE_VAL;
    // One finite term: ln(exp(0)) + x is 0.0 + x exactly (that sum turns -0.0
    // into 0.0), and every candidate offset of a read asks for one.
    if (v.size() == 1 && std::isfinite(v[0])) return 0.0 + v[0];
    double M = v[0];
    for (double x : v)
        if (x > M) M = x;
    double S = 0;
    RepeatedArgument<plainExp> weight;
    for (double x : v)
        if (x - M >= -logSumExpReach) S += weight(x - M);
    return std::log(S) + M;
}

oxDVec log(const oxDVec& v) {
    oxDVec result(v.size(), 0.0);
    if (v.empty()) return result;
    if (*std::min_element(v.begin(), v.end()) < 0) return result;
    for (size_t i = 0; i < v.size(); i++) result[i] = std::log(v[i] + logFloor);
    return result;
}
