// Coverage and fit of an assembly in fixed windows along each contig, and
// the windows that depart from the assembly's own distribution.
//
// A window's coverage is the read bases aligned to its positions per
// position; its fit is the mean per-base log-likelihood of those bases,
// each base carrying its read's alignment log-likelihood per base on the
// contig (the bases hanging over a contig end, each scored ln 0.25 as an
// unobserved base, left out of the read's score and length).
// A window is flagged when its coverage or its fit lies more than
// flagThreshold robust standard deviations (1.4826 times the median
// absolute deviation) from the median of the assembly's windows: high or
// low coverage, poor fit. Only windows of the full width or longer make
// the distribution; every window is tested. The windows of a contig are
// `width` bases long; its last one also holds a remainder shorter than half
// a window.
#ifndef OX_WINDOW_PROFILE_H
#define OX_WINDOW_PROFILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "oxPlacement.h"

class oxState;

struct oxWindow {
    int contig;
    int64_t start;  // 0-based, inclusive
    int64_t end;    // exclusive
    int64_t coveredBases;
    double fitSum;  // per-base log-likelihoods of the covered bases, summed

    double coverage() const { return double(coveredBases) / double(end - start); }
    bool hasFit() const { return coveredBases > 0; }
    double fit() const { return fitSum / double(coveredBases); }
};

struct oxFlaggedWindow {
    int contig;
    int64_t start;
    int64_t end;
    std::string reason;  // such as "low_coverage(z=-6.1)", reasons joined by ","
};

class oxWindowProfile {
public:
    static constexpr double flagThreshold = 4.0;
    // Spreads below these are taken as these, so that a nearly uniform
    // assembly does not flag its noise: a coverage spread of 5% of the
    // median coverage and of half a base per position, a fit spread of
    // 0.002 per base (about twice that of clean E. coli reads on their
    // genome).
    static constexpr double minCoverageSpreadShare = 0.05;
    static constexpr double minCoverageSpread = 0.5;
    static constexpr double minFitSpread = 0.002;

    std::vector<oxWindow> m_windows;  // contig by contig in file order, along each
    int m_width;

    oxWindowProfile(const std::vector<oxReadData>& contigs, int width);
    static oxWindowProfile fromState(const oxState& state, const std::vector<oxPlacement>& placements,
                                     const std::vector<oxReadData>& contigs, int width);

    // Counts the covered bases of an aligned form laid from start on.
    void addRead(const oxPlacement& at, const oxBaseVec& aligned, double perBaseScore);
    std::vector<oxFlaggedWindow> flagged() const;

private:
    std::vector<size_t> m_firstWindow;  // per contig, the index of its first window
    std::vector<size_t> m_windowCount;  // per contig
    std::vector<int64_t> m_contigLength;
};

#endif
