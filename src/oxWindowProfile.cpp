/*
 * Measures how deeply and how well reads cover each stretch of the contigs, then reports the
 * stretches that stand out. The constructor lays the windows, fromState feeds every placed read
 * through addRead, which adds to the window sums, and flagged turns the sums into coverage and
 * fit. It judges them by median and median absolute deviation, so a few extreme windows barely
 * shift the scale they are measured on. All reads must be added before flagged is called, since it
 * compares the sums as they stand.
 */
#include "oxWindowProfile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "oxState.h"

namespace {
// The median absolute deviation times this estimates a normal spread.
const double madToSpread = 1.4826;

// Takes a copy because nth_element reorders it. For an even count the lower middle value is the
// largest of the front part: {4, 1, 3, 2} gives upper 3 and lower 2, hence 2.5. An empty list
// gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const size_t mid = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(mid), values.end());
    const double upper = values[mid];
    if (values.size() % 2 == 1) return upper;
    return (*std::max_element(values.begin(), values.begin() + std::ptrdiff_t(mid)) + upper) / 2;
}

struct Centre {
    double median;
    double spread;

    // The spread cannot be zero, as centreOf holds it at minSpread or more and both callers pass a
    // positive one.
    double z(double v) const { return (v - median) / spread; }
};

// The median and the robust spread of values; the spread at least a share
// of the median's size, and at least minSpread.
Centre centreOf(const std::vector<double>& values, double minShareOfMedian, double minSpread) {
    Centre c{median(values), 0.0};
    std::vector<double> deviations;
    deviations.reserve(values.size());
    for (double v : values) deviations.push_back(std::fabs(v - c.median));
    // For a median coverage of 20 and a median deviation of 0.4, the candidates are 0.59, 1.0 (5%
    // of 20) and 0.5. The spread is then 1.0, and windows are flagged from 16 down and from 24 up.
    c.spread = std::max({madToSpread * median(deviations), minShareOfMedian * std::fabs(c.median), minSpread});
    return c;
}

std::string reasonText(const char* what, double z) {
    char text[64];
    std::snprintf(text, sizeof text, "%s(z=%.1f)", what, z);
    return text;
}
}  // namespace

oxWindowProfile::oxWindowProfile(const std::vector<oxReadData>& contigs, int width) : m_width(width) {
    ox_assert(width > 0);
    for (size_t j = 0; j < contigs.size(); j++) {
        const int64_t length = int64_t(contigs[j].length());
        m_firstWindow.push_back(m_windows.size());
        m_contigLength.push_back(length);
        const size_t before = m_windows.size();
        // A remainder shorter than half a window joins the window before it:
        // alone, the few reads that reach it would make it look thin.
        for (int64_t start = 0; start < length; start += width) {
            // With width 1000, a contig of 2400 gives 0-1000 and 1000-2400, since the remaining
            // 400 is under 500; one of 2500 keeps its last 500 as a window of its own. A contig
            // shorter than width gets a single short window.
            const int64_t end = length - (start + width) < width / 2 ? length : start + width;
            m_windows.push_back(oxWindow{int(j), start, end, 0, 0.0});
            // Needed when a remainder was joined: start would next be 2000, still below 2400, and
            // would open a window over bases already held.
            if (end == length) break;
        }
        m_windowCount.push_back(m_windows.size() - before);
    }
}

oxWindowProfile oxWindowProfile::fromState(const oxState& state, const std::vector<oxPlacement>& placements,
                                           const std::vector<oxReadData>& contigs, int width) {
    oxWindowProfile profile(contigs, width);
    for (size_t i = 0; i < state.m_reads.size(); i++) {
        // Placements are matched to reads by index, so both lists must be in the same order.
        const oxPlacement& at = placements[i];
        if (at.contig == oxPlacement::noContig) continue;
        const oxReadData& read = *state.m_reads[i].m_read;
        // The bases hanging over a contig end score as unobserved ones; left
        // out, the fit near an end is that of the bases on the contig.
        const int length = int(read.length());
        int onContig = 0, placedBases = 0;
        const oxBaseVec placed = read.placedBases();
        oxForEachCoveredPosition(placed, at.start, int(contigs[size_t(at.contig)].length()), [&](int) { onContig++; });
        for (oxBase b : placed) placedBases += b < nBases;
        const int overhang = placedBases - onContig;
        // Such a read would add to no window, and if all its bases hang over, the divisor below
        // would be 0.
        if (onContig == 0) continue;
        // Subtracting the negative prior takes the overhang's cost back out: a read of 100 bases
        // scoring -60 with 18 overhanging gives (-60 + 24.95) / 82, about -0.43 per base.
        profile.addRead(at, placed, (read.m_score - overhang * logBasePrior) / double(length - overhang));
    }
    return profile;
}

void oxWindowProfile::addRead(const oxPlacement& at, const oxBaseVec& aligned, double perBaseScore) {
    const size_t first = m_firstWindow[size_t(at.contig)];
    oxForEachCoveredPosition(aligned, at.start, int(m_contigLength[size_t(at.contig)]), [&](int position) {
        // The cap sends positions of a joined remainder to the last window: with width 1000 and
        // length 2400, position 2100 divides to 2 but belongs to window 1.
        const size_t k = std::min(size_t(position / m_width), m_windowCount[size_t(at.contig)] - 1);
        oxWindow& w = m_windows[first + k];
        w.coveredBases++;
        w.fitSum += perBaseScore;
    });
}

std::vector<oxFlaggedWindow> oxWindowProfile::flagged() const {
    std::vector<double> coverages, fits;
    for (const oxWindow& w : m_windows) {
        // Short windows average over fewer positions and would widen the spread, so they are left
        // out here but still tested below.
        if (w.end - w.start < m_width) continue;
        coverages.push_back(w.coverage());
        if (w.hasFit()) fits.push_back(w.fit());
    }
    const Centre coverage = centreOf(coverages, minCoverageSpreadShare, minCoverageSpread);
    // No share of the median is used for fit, so only minFitSpread limits its spread from below.
    const Centre fit = centreOf(fits, 0.0, minFitSpread);
    std::vector<oxFlaggedWindow> flags;
    for (const oxWindow& w : m_windows) {
        std::string reason;
        const auto add = [&reason](const std::string& text) { reason += (reason.empty() ? "" : ",") + text; };
        const double zc = coverage.z(w.coverage());
        if (zc <= -flagThreshold) add(reasonText("low_coverage", zc));
        if (zc >= flagThreshold) add(reasonText("high_coverage", zc));
        // hasFit comes first because a window without covered bases would divide 0 by 0. Only a
        // low fit is flagged, and it can join a coverage reason on the same window.
        if (w.hasFit() && fit.z(w.fit()) <= -flagThreshold) add(reasonText("poor_fit", fit.z(w.fit())));
        if (!reason.empty()) flags.push_back(oxFlaggedWindow{w.contig, w.start, w.end, reason});
    }
    return flags;
}
