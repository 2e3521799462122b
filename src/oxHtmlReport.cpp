/*
 * Writes the comparison of assemblies as one HTML page that needs no other file, with its plots
 * drawn as inline SVG. The public write fetches the ranked results and calls the section helpers,
 * which print straight to the stream, so the order of the calls is the order of the page. Values
 * reach pixels through Scale, after symlog or log10 where an axis is logarithmic. Names, paths and
 * reasons pass through html on their way out. The helpers share no changing state; they only read
 * the comparison.
 */
#include "oxHtmlReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "oxCommon.h"

namespace {
// How finely num shows a value as text; px passes its own smaller figure for drawing coordinates.
const int digits = 6;
// Fit per base from poor to good: a read of random bases (ln 0.25) to one
// that matches at every base (ln 0.97 is about -0.03).
const double poorFit = -1.0;
const double goodFit = -0.03;

// The class names must match those the functions below write: verdictClass returns better, worse
// and same, and the plots use axis, grid, zero and flag. Fonts are those of the reader's system,
// as the content policy set in write admits inline style and nothing loaded from elsewhere.
const char* const style = R"(
body { font: 14px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; color: #1d2330;
       max-width: 1180px; margin: 24px auto; padding: 0 20px; background: #fff; }
h1 { font-size: 24px; margin-bottom: 4px; }
h2 { font-size: 18px; margin-top: 32px; border-bottom: 1px solid #d8dce4; padding-bottom: 4px; }
h3 { font-size: 15px; margin: 18px 0 4px; }
p.note { color: #4a5263; margin: 4px 0 10px; }
table { border-collapse: collapse; margin: 8px 0; font-size: 13px; }
th, td { padding: 4px 8px; text-align: right; border-bottom: 1px solid #e6e9ef; white-space: nowrap; }
th { background: #f3f5f8; font-weight: 600; white-space: normal; vertical-align: bottom; }
td.text, th.text { text-align: left; }
td.verdict { white-space: normal; min-width: 110px; max-width: 170px; }
tr.best td { background: #eef7ee; }
.better { color: #1a7f37; font-weight: 600; }
.worse { color: #b42318; font-weight: 600; }
.same { color: #6b7280; }
code { background: #f3f5f8; padding: 0 3px; border-radius: 3px; }
.plots { display: flex; flex-wrap: wrap; gap: 16px; }
figure { margin: 0; }
figcaption { font-weight: 600; margin-bottom: 2px; }
svg text { font: 11px system-ui, sans-serif; fill: #374151; }
svg .axis { stroke: #9aa1ad; stroke-width: 1; }
svg .grid { stroke: #e6e9ef; stroke-width: 1; }
svg .zero { stroke: #6b7280; stroke-width: 1; stroke-dasharray: 3 3; }
svg .flag { fill: #f04438; fill-opacity: 0.22; }
dl dt { font-weight: 600; margin-top: 6px; }
dl dd { margin-left: 18px; color: #374151; }
)";

// Makes text fit for element content and for attributes in double quotes; a single quote stays as
// it is, so attributes written with this must use double quotes. Each character is replaced once
// and the result is not read again: a<b becomes a&lt;b, and the new ampersand is not escaped a
// second time.
std::string html(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        switch (ch) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

std::string num(double value) { return oxComparisonWriter::rounded(value, digits); }
// The minus sign comes with the number itself, so only the plus is added; 0 gets a plus.
std::string signedNum(double value) { return (value >= 0 ? "+" : "") + num(value); }
std::string px(double value) { return oxComparisonWriter::rounded(value, 5); }

// Fit as a colour from red (poor) through amber to green (good).
std::string fitColour(double fit) {
    // The clamp keeps each channel within 0 to 255, so that the text is 7 characters and fits the
    // buffer with its end mark. The lower half of t runs from red to amber, the upper from amber
    // to green, u being the place within the half. A fit of -0.7575 gives t 0.25, k 0 and u 0.5,
    // hence 229, 106, 40 and #e56a28.
    const double t = std::min(1.0, std::max(0.0, (fit - poorFit) / (goodFit - poorFit)));
    const double stops[3][3] = {{215, 48, 31}, {244, 165, 50}, {26, 152, 80}};
    const int k = t < 0.5 ? 0 : 1;
    const double u = t < 0.5 ? t * 2 : (t - 0.5) * 2;
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", int(stops[k][0] + (stops[k + 1][0] - stops[k][0]) * u),
                  int(stops[k][1] + (stops[k + 1][1] - stops[k][1]) * u),
                  int(stops[k][2] + (stops[k + 1][2] - stops[k][2]) * u));
    return text;
}

// A linear map of [lo, hi] onto [from, to].
struct Scale {
    // from may be larger than to, which the vertical scales use because SVG's y grows downwards.
    // An empty range gives the middle instead of a division by zero. Nothing is clamped: a value
    // outside [lo, hi] lands outside the drawing's range, so callers widen the range first.
    double lo, hi, from, to;
    double operator()(double v) const { return hi > lo ? from + (v - lo) / (hi - lo) * (to - from) : (from + to) / 2; }
};

// Signed logarithm: keeps the sign, compresses the size.
double symlog(double v) { return v >= 0 ? std::log10(1 + v) : -std::log10(1 - v); }

// A verdict that is neither of the two, including that of a row set against nothing, is shown
// neutrally.
std::string verdictClass(const std::string& verdict) {
    if (verdict == oxAssemblyComparison::better) return "better";
    if (verdict == oxAssemblyComparison::worse) return "worse";
    return "same";
}

// One row's interval drawn on the scale all rows share.
void intervalSvg(std::ostream& out, const oxAssemblyResult& a, const Scale& x) {
    // The width belongs with the pixel range 8 to 162 that rankingTable gives the scale: the 8
    // pixels left at either side keep a dot of radius 4 whole at the ends.
    const int width = 170, height = 22;
    out << "<svg class=\"interval\" width=\"" << width << "\" height=\"" << height << "\" role=\"img\">";
    out << "<line class=\"zero\" x1=\"" << px(x(0)) << "\" x2=\"" << px(x(0)) << "\" y1=\"2\" y2=\"" << height - 2
        << "\"/>";
    // versus is negative for a row with nothing to be set against; it shows the zero line alone.
    if (a.versus >= 0) {
        // The same three colours as in the style sheet, repeated because the classes there colour
        // text and not SVG fills.
        const std::string colour = a.verdict == oxAssemblyComparison::notDistinguishable ? "#6b7280"
                                   : a.verdict == oxAssemblyComparison::better           ? "#1a7f37"
                                                                                         : "#b42318";
        // A very narrow interval is still drawn 1.5 pixels wide, so that it stays visible.
        out << "<rect class=\"mark\" x=\"" << px(x(a.interval.lower)) << "\" y=\"8\" width=\""
            << px(std::max(1.5, x(a.interval.upper) - x(a.interval.lower))) << "\" height=\"6\" fill=\"" << colour
            << "\"><title>95% interval " << signedNum(a.interval.lower) << " to " << signedNum(a.interval.upper)
            << "</title></rect>";
        out << "<circle class=\"mark\" cx=\"" << px(x(a.difference)) << "\" cy=\"11\" r=\"4\" fill=\"" << colour
            << "\"/>";
    }
    out << "</svg>";
}

void rankingTable(std::ostream& out, const oxAssemblyComparison& comparison) {
    const std::vector<const oxAssemblyResult*> ranked = comparison.ranked();
    // Starting from 0 keeps the zero line inside the range even when every interval lies on one
    // side of it.
    double lo = 0, hi = 0;
    for (const oxAssemblyResult* a : ranked)
        if (a->versus >= 0) {
            lo = std::min(lo, a->interval.lower);
            hi = std::max(hi, a->interval.upper);
        }
    // The floor keeps the range from being empty when no row has an interval; 0 then falls in the
    // middle, at pixel 85. With bounds of -0.02 and 0.03 the margin is 0.004, so the scale covers
    // -0.024 to 0.034 and 0 lies near pixel 71.7.
    const double margin = std::max((hi - lo) * 0.08, 1e-12);
    const Scale x{lo - margin, hi + margin, 8, 162};
    out << "<table id=\"ranking\"><thead><tr><th>Rank</th><th class=\"text\">Assembly</th><th>Score</th>"
           "<th>Difference<br>[95% interval]</th><th class=\"text\">Drawn<br>(dashed line: 0)</th>"
           "<th class=\"text\">Verdict</th><th>Garbage<br>reads</th><th>Contigs</th><th>Length</th>"
           "<th>Flagged<br>windows</th><th>Negative<br>contigs</th></tr></thead><tbody>\n";
    for (const oxAssemblyResult* a : ranked) {
        int negative = 0;
        for (const oxContigRow& c : a->contributions.m_contigs) negative += c.net < 0;
        const bool paired = a->versus >= 0;
        // versus indexes m_assemblies, not the ranked list that this loop walks.
        const std::string versus = paired ? html(comparison.m_assemblies[size_t(a->versus)].label) : "";
        out << "<tr class=\"assembly" << (a->rank == 1 ? " best" : "") << "\"><td>" << a->rank
            << "</td><td class=\"text\" title=\"" << html(a->path) << "\">" << html(a->label) << "</td><td>"
            << num(a->scores.N) << "</td><td>"
            << (paired ? signedNum(a->difference) + "<br><small>[" + signedNum(a->interval.lower) + ", " +
                             signedNum(a->interval.upper) + "]</small>"
                       : "-")
            << "</td><td class=\"text\">";
        intervalSvg(out, *a, x);
        out << "</td><td class=\"text verdict " << verdictClass(a->verdict) << "\">"
            << (paired ? a->verdict + (a->verdict == oxAssemblyComparison::notDistinguishable ? " from " : " than ") +
                             versus
                       : "-")
            << "</td><td>" << a->scores.n_garbage << " (" << a->scores.pct << "%)</td><td>" << a->scores.n_contigs
            << "</td><td>" << a->scores.L_contigs << "</td><td>" << a->flags.size() << "</td><td>" << negative
            << "</td></tr>\n";
    }
    out << "</tbody></table>\n";
}

// Ticks of a signed logarithmic axis: 0 and the powers of ten within reach.
std::vector<double> symlogTicks(double lo, double hi) {
    std::vector<double> ticks{0};
    // Steps by a factor of 100, so the candidates are 10, 1000, 1e5 and so on up to 1e11. lo and
    // hi are already signed logarithms while the ticks returned are plain values, which the caller
    // must pass through symlog. For -1.5 to 3.5 the result is 0, 10, -10, 1000: symlog(10) is
    // about 1.04 and symlog(1000) about 3.
    for (double p = 10; p <= 1e12; p *= 100) {
        if (symlog(p) <= hi) ticks.push_back(p);
        if (symlog(-p) >= lo) ticks.push_back(-p);
    }
    return ticks;
}

std::string powerText(double v) {
    if (v == 0) return "0";
    // Expects a signed power of ten of at least 1; rounding the exponent absorbs the error of the
    // logarithm. 100 is written out as 100, while -1000 has exponent 3 and becomes -1e3.
    const int e = int(std::lround(std::log10(std::fabs(v))));
    return std::string(v < 0 ? "-" : "") + (e < 3 ? std::to_string(int(std::pow(10, e))) : "1e" + std::to_string(e));
}

void contigPlot(std::ostream& out, const oxAssemblyResult& a) {
    const int width = 360, height = 260, left = 52, right = 12, top = 10, bottom = 36;
    const std::vector<oxContigRow>& contigs = a.contributions.m_contigs;
    double xlo = 1e300, xhi = -1e300, ylo = 0, yhi = 0;
    for (const oxContigRow& c : contigs) {
        // A length below 1 counts as 1, since the logarithm of 0 is not finite; the dots below use
        // the same rule, so they stay within these bounds.
        xlo = std::min(xlo, std::log10(double(std::max<int64_t>(c.length, 1))));
        xhi = std::max(xhi, std::log10(double(std::max<int64_t>(c.length, 1))));
        ylo = std::min(ylo, symlog(c.net));
        yhi = std::max(yhi, symlog(c.net));
    }
    // The axis spans whole powers of ten: lengths 500 to 20000, logarithms 2.7 to 4.3, give 2 to
    // 5. The extra 1 matters when all lengths are the same power: 1000 alone would give 3 to 3 and
    // becomes 3 to 4.
    xlo = std::floor(xlo);
    xhi = std::max(std::ceil(xhi), xlo + 1);
    // Padding in logarithmic units, so that the outermost dots are not cut. As ylo and yhi start
    // at 0, the zero line is in view too.
    ylo -= 0.3;
    yhi += 0.3;
    const Scale x{xlo, xhi, double(left), double(width - right)};
    const Scale y{ylo, yhi, double(height - bottom), double(top)};
    out << "<figure><figcaption>" << html(a.label) << "</figcaption><svg class=\"contig-plot\" width=\"" << width
        << "\" height=\"" << height << "\" role=\"img\">";
    // The exponents are whole numbers, which a double counts exactly, so the last grid line at xhi
    // is reached.
    for (double e = xlo; e <= xhi; e++)
        out << "<line class=\"grid\" x1=\"" << px(x(e)) << "\" x2=\"" << px(x(e)) << "\" y1=\"" << top << "\" y2=\""
            << height - bottom << "\"/><text x=\"" << px(x(e)) << "\" y=\"" << height - bottom + 14
            << "\" text-anchor=\"middle\">" << powerText(std::pow(10, e)) << "</text>";
    // Ticks are plain values and y expects signed logarithms, hence symlog here.
    for (double t : symlogTicks(ylo, yhi))
        out << "<line class=\"" << (t == 0 ? "zero" : "grid") << "\" x1=\"" << left << "\" x2=\"" << width - right
            << "\" y1=\"" << px(y(symlog(t))) << "\" y2=\"" << px(y(symlog(t))) << "\"/><text x=\"" << left - 4
            << "\" y=\"" << px(y(symlog(t)) + 4) << "\" text-anchor=\"end\">" << powerText(t) << "</text>";
    out << "<text x=\"" << (left + width - right) / 2 << "\" y=\"" << height - 4
        << "\" text-anchor=\"middle\">contig length (bases, log scale)</text>";
    out << "<text transform=\"translate(12," << (top + height - bottom) / 2
        << ") rotate(-90)\" text-anchor=\"middle\">net contribution (signed log)</text>";
    // Contigs without reads have no fit to colour and take the grey that the legend explains. The
    // dots are slightly transparent, so that overlapping ones can be told apart.
    for (const oxContigRow& c : contigs)
        out << "<circle class=\"mark\" cx=\"" << px(x(std::log10(double(std::max<int64_t>(c.length, 1))))) << "\" cy=\""
            << px(y(symlog(c.net))) << "\" r=\"4\" fill=\"" << (c.reads > 0 ? fitColour(c.fitPerBase()) : "#9aa1ad")
            << "\" fill-opacity=\"0.8\"><title>" << html(c.name) << ": " << c.length << " bases, " << c.reads
            << " reads, net " << num(c.net) << "</title></circle>";
    out << "</svg></figure>\n";
}

void fitLegend(std::ostream& out) {
    out << "<svg class=\"legend\" width=\"460\" height=\"30\" role=\"img\">";
    const int steps = 20;
    // Each box shows the colour at its middle: the first of 20 stands for -1 + 0.97 * 0.5 / 20,
    // about -0.976. The boxes fill pixels 150 to 350, and the labels below are placed at those two
    // numbers, so a change of steps or box width must move them.
    for (int k = 0; k < steps; k++)
        out << "<rect x=\"" << 150 + k * 10 << "\" y=\"4\" width=\"10\" height=\"10\" fill=\""
            << fitColour(poorFit + (goodFit - poorFit) * (k + 0.5) / steps) << "\"/>";
    out << "<text x=\"0\" y=\"13\">fit per read base:</text><text x=\"150\" y=\"27\">" << num(poorFit)
        << " (poor)</text><text x=\"350\" y=\"27\" text-anchor=\"end\">" << num(goodFit)
        << " (good)</text><circle cx=\"372\" cy=\"9\" r=\"4\" fill=\"#9aa1ad\"/>"
           "<text x=\"380\" y=\"13\">no reads</text>"
           "</svg>\n";
}

// The contigs worth a track: those longer than a window (a shorter one is
// a single value, in the lists), unless none is; most flagged windows
// first, then the lowest net contribution.
std::vector<int> weakestContigs(const oxAssemblyResult& a, int window) {
    const std::vector<oxContigRow>& contigs = a.contributions.m_contigs;
    std::vector<int> flagged(contigs.size(), 0);
    // A flag's contig is an index into m_contigs, as are the numbers returned.
    for (const oxFlaggedWindow& f : a.flags) flagged[size_t(f.contig)]++;
    std::vector<int> order;
    for (size_t j = 0; j < contigs.size(); j++)
        if (contigs[j].length > window) order.push_back(int(j));
    if (order.empty())
        for (size_t j = 0; j < contigs.size(); j++) order.push_back(int(j));
    // The stable sort leaves contigs equal in both respects in their order in the assembly, so
    // that the choice of tracks is repeatable.
    std::stable_sort(order.begin(), order.end(), [&](int p, int q) {
        if (flagged[p] != flagged[q]) return flagged[p] > flagged[q];
        return contigs[p].net < contigs[q].net;
    });
    // The minimum matters: a plain resize would pad a short list with contig 0.
    order.resize(std::min(order.size(), size_t(oxHtmlReport::tracksPerAssembly)));
    return order;
}

// One panel of a track: a line through the windows' values, flagged windows shaded.
void trackPanel(std::ostream& out, const std::vector<const oxWindow*>& windows,
                const std::vector<const oxFlaggedWindow*>& flags, const Scale& x, int top, int height, bool coverage,
                const std::string& label) {
    // Coverage is measured from 0 with a top of at least 1, so a contig without reads gives a flat
    // line at the bottom. Fit starts with inverted bounds, which the first window that has a fit
    // replaces.
    double lo = coverage ? 0 : 1e300, hi = coverage ? 1 : -1e300;
    for (const oxWindow* w : windows) {
        if (!coverage && !w->hasFit()) continue;
        const double v = coverage ? w->coverage() : w->fit();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // The bounds are still inverted only if no window has a fit; the padding then turns 0 to 0
    // into -0.01 to 0.01.
    if (lo > hi) lo = hi = 0;
    if (!coverage) {
        const double pad = std::max((hi - lo) * 0.1, 0.01);
        lo -= pad;
        hi += pad;
    } else {
        // Headroom above the highest point: a peak of 30 puts the top of the panel at 33.
        hi *= 1.1;
    }
    const Scale y{lo, hi, double(top + height), double(top)};
    // Drawn before the line so that the line stays visible over the shading. On a long contig a
    // window may be far less than a pixel wide, so at least 1 is drawn. Both panels shade the same
    // windows, whichever value caused the flag.
    for (const oxFlaggedWindow* f : flags)
        out << "<rect class=\"flag\" x=\"" << px(x(double(f->start))) << "\" y=\"" << top << "\" width=\""
            << px(std::max(1.0, x(double(f->end)) - x(double(f->start)))) << "\" height=\"" << height << "\"><title>"
            << html(f->reason) << "</title></rect>";
    out << "<line class=\"axis\" x1=\"" << px(x.from) << "\" x2=\"" << px(x.to) << "\" y1=\"" << top + height
        << "\" y2=\"" << top + height << "\"/>";
    out << "<text x=\"" << px(x.from - 6) << "\" y=\"" << top + 10 << "\" text-anchor=\"end\">" << num(hi)
        << "</text><text x=\"" << px(x.from - 6) << "\" y=\"" << top + height << "\" text-anchor=\"end\">" << num(lo)
        << "</text><text x=\"" << px(x.from + 4) << "\" y=\"" << top + 10 << "\">" << label << "</text>";
    std::ostringstream path;
    bool penDown = false;
    // Each window is a level stroke from its start to its end, joined to the one before by L, as
    // in M70 40H90L90 35H110. This relies on the windows coming in order of position. A window
    // without a fit lifts the pen, which leaves a gap rather than a line across positions that
    // have no value.
    for (const oxWindow* w : windows) {
        if (!coverage && !w->hasFit()) {
            penDown = false;
            continue;
        }
        const double v = coverage ? w->coverage() : w->fit();
        path << (penDown ? "L" : "M") << px(x(double(w->start))) << " " << px(y(v)) << "H" << px(x(double(w->end)));
        penDown = true;
    }
    // An empty path is replaced by a bare move, which draws nothing, so that each panel still
    // holds exactly one path.
    if (path.str().empty())
        out << "<text x=\"" << px((x.from + x.to) / 2) << "\" y=\"" << top + height / 2 + 4
            << "\" text-anchor=\"middle\">no reads</text>";
    out << "<path class=\"mark\" d=\"" << (path.str().empty() ? "M0 0" : path.str()) << "\" fill=\"none\" stroke=\""
        << (coverage ? "#2563eb" : "#7c3aed") << "\" stroke-width=\"1.5\"/>";
}

void contigTrack(std::ostream& out, const oxAssemblyResult& a, int contig) {
    const oxContigRow& c = a.contributions.m_contigs[size_t(contig)];
    // Pointers into the assembly's own lists, which must not change while the track is drawn.
    std::vector<const oxWindow*> windows;
    for (const oxWindow& w : a.windows)
        if (w.contig == contig) windows.push_back(&w);
    std::vector<const oxFlaggedWindow*> flags;
    for (const oxFlaggedWindow& f : a.flags)
        if (f.contig == contig) flags.push_back(&f);
    const int width = 1100, left = 70, right = 12, panel = 70;
    // One horizontal scale for both panels, so that coverage and fit at a position stand one above
    // the other. On a contig of 2000 bases, position 500 falls at 70 + 0.25 * 1018 = 324.5.
    const Scale x{0, double(c.length), double(left), double(width - right)};
    out << "<figure><figcaption>" << html(a.label) << " &middot; " << html(c.name) << " (" << c.length
        << " bases, net contribution " << num(c.net) << ", " << flags.size()
        << " flagged windows)</figcaption><svg class=\"track\" width=\"" << width << "\" height=\"" << 2 * panel + 46
        << "\" role=\"img\">";
    trackPanel(out, windows, flags, x, 4, panel, true, "coverage");
    trackPanel(out, windows, flags, x, panel + 16, panel, false, "fit per base");
    // The drawing is 2 * 70 + 46 = 186 high: the panels take 4 to 74 and 86 to 156, the position
    // labels stand at 170 and the caption at 184. A new panel height carries through, but a third
    // panel needs these sums changed.
    const int axisY = 2 * panel + 30;
    for (int k = 0; k <= 4; k++) {
        // Multiplying before dividing makes the last label exactly the length. For 1001 bases the
        // labels read 0, 250, 500, 750, 1001: the text is cut to a whole number, its place is not.
        // The first and last are anchored inwards so that they stay inside the drawing.
        const double at = double(c.length) * k / 4;
        out << "<text x=\"" << px(x(at)) << "\" y=\"" << axisY << "\" text-anchor=\""
            << (k == 0   ? "start"
                : k == 4 ? "end"
                         : "middle")
            << "\">" << int64_t(at) << "</text>";
    }
    out << "<text x=\"" << (left + width) / 2 << "\" y=\"" << axisY + 14
        << "\" text-anchor=\"middle\">position on the contig (bases); shaded: flagged windows</text>";
    out << "</svg></figure>\n";
}

void flaggedList(std::ostream& out, const oxAssemblyComparison& comparison) {
    // Counted in a pass of its own, because the sentence with the total is written before the
    // table.
    size_t total = 0;
    for (const oxAssemblyResult* a : comparison.ranked()) total += a->flags.size();
    out << "<h2>Flagged windows</h2>\n<p class=\"note\">" << total << " windows whose coverage or fit lies more than "
        << num(oxWindowProfile::flagThreshold)
        << " robust standard deviations from the assembly's own median (z: how many). Also in each "
           "assembly's <code>flagged.bed</code>.</p>\n";
    out << "<table id=\"flagged\"><thead><tr><th class=\"text\">Assembly</th><th class=\"text\">Contig</th>"
           "<th>Start</th><th>End</th><th class=\"text\">Reason</th></tr></thead><tbody>\n";
    int rows = 0;
    for (const oxAssemblyResult* a : comparison.ranked())
        for (const oxFlaggedWindow& f : a->flags) {
            if (rows++ == oxHtmlReport::listedRows) break;
            out << "<tr><td class=\"text\">" << html(a->label) << "</td><td class=\"text\">"
                << html(a->contributions.m_contigs[size_t(f.contig)].name) << "</td><td>" << f.start << "</td><td>"
                << f.end << "</td><td class=\"text\">" << html(f.reason) << "</td></tr>\n";
        }
    out << "</tbody></table>\n";
    if (rows > oxHtmlReport::listedRows)
        out << "<p class=\"note\">The first " << oxHtmlReport::listedRows << " are listed.</p>\n";
}

void negativeList(std::ostream& out, const oxAssemblyComparison& comparison) {
    struct Entry {
        const oxAssemblyResult* assembly;
        const oxContigRow* contig;
    };
    std::vector<Entry> entries;
    for (const oxAssemblyResult* a : comparison.ranked())
        for (const oxContigRow& c : a->contributions.m_contigs)
            if (c.net < 0) entries.push_back(Entry{a, &c});
    // Contigs of all assemblies are mixed in one order; equal values keep the order of the
    // ranking.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& p, const Entry& q) { return p.contig->net < q.contig->net; });
    out << "<h2>Contigs of negative net contribution</h2>\n<p class=\"note\">" << entries.size()
        << " contigs cost their assembly more than they explain: without them, their reads left as garbage, "
           "the raw score would be higher. Lowest first.</p>\n";
    out << "<table id=\"negative\"><thead><tr><th class=\"text\">Assembly</th><th class=\"text\">Contig</th>"
           "<th>Length</th><th>Reads</th><th>Mean coverage</th><th>Fit per base</th><th>Net contribution</th>"
           "</tr></thead><tbody>\n";
    int rows = 0;
    for (const Entry& e : entries) {
        // rows passes the limit only if there was an entry too many, which the note below the
        // table relies on. With a limit of 3, three entries leave rows at 3 and no note, while a
        // fourth raises it to 4 and ends the loop.
        if (rows++ == oxHtmlReport::listedRows) break;
        out << "<tr><td class=\"text\">" << html(e.assembly->label) << "</td><td class=\"text\">"
            << html(e.contig->name) << "</td><td>" << e.contig->length << "</td><td>" << e.contig->reads << "</td><td>"
            << num(e.contig->meanCoverage()) << "</td><td>" << (e.contig->reads > 0 ? num(e.contig->fitPerBase()) : "-")
            << "</td><td>" << num(e.contig->net) << "</td></tr>\n";
    }
    out << "</tbody></table>\n";
    if (rows > oxHtmlReport::listedRows)
        out << "<p class=\"note\">The first " << oxHtmlReport::listedRows << " are listed.</p>\n";
}
}  // namespace

void oxHtmlReport::write(std::ostream& out, const oxAssemblyComparison& comparison, const oxComparisonRun& run) {
    const std::vector<const oxAssemblyResult*> ranked = comparison.ranked();
    // The policy forbids scripts and anything loaded, and admits inline style only; a page that
    // needs more must widen it here.
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">"
           "<title>asmgrade-compare</title><style>"
        << style << "</style></head><body>\n";
    // The number of reads is taken from the first ranked result, or is 0 when there is none. The
    // 95% is fixed text, here as in the tables, while replicates and seed come from run.
    out << "<h1>Which assembly explains the reads best</h1>\n<p class=\"note\">Reads: <code>" << html(run.readPath)
        << "</code> (" << (ranked.empty() ? 0 : ranked[0]->scores.n_reads)
        << " reads). Each assembly is scored as <code>asmgrade</code> scores it: the score is what the assembly "
           "gains, per read base, over explaining every read as random bases; higher is better. Each assembly "
           "is set against the best one, the best against the runner-up: the difference of the scores, with a "
           "95% interval from a paired bootstrap over the reads ("
        << run.replicates << " replicates, seed " << run.seed
        << "). An interval clear of 0 means the difference is beyond the noise of the reads.</p>\n";
    out << "<h2>Ranking</h2>\n";
    rankingTable(out, comparison);
    out << "<h2>Contigs: length against net contribution</h2>\n<p class=\"note\">One dot per contig. Net "
           "contribution: what the contig adds to the raw score, its reads' gain over being garbage minus the "
           "cost of its own bases. Below the dashed line a contig costs more than it explains. Colour: how well "
           "its reads fit it.</p>\n";
    fitLegend(out);
    out << "<div class=\"plots\">\n";
    for (const oxAssemblyResult* a : ranked) contigPlot(out, *a);
    out << "</div>\n<h2>Weakest contigs: coverage and fit along them</h2>\n<p class=\"note\">"
           "Per assembly, of its contigs longer than a window, those with the most flagged windows, then the "
           "lowest net contribution, in windows of "
        << run.window
        << " bases: coverage (read bases per position) and fit (mean log-likelihood per read "
           "base; closer to 0 is better).</p>\n";
    // run.window is both the size named in the text and the length a contig must exceed to get a
    // track, so it has to be the size the windows were made with.
    for (const oxAssemblyResult* a : ranked) {
        out << "<h3>" << html(a->label) << "</h3>\n";
        for (int contig : weakestContigs(*a, run.window)) contigTrack(out, *a, contig);
    }
    negativeList(out, comparison);
    flaggedList(out, comparison);
    out << "<h2>Columns</h2>\n<dl>"
           "<dt>Score</dt><dd>asmgrade's normalised score of the assembly.</dd>"
           "<dt>Difference, 95% interval, verdict</dt><dd>The score minus that of the assembly it is set "
           "against; better or worse when the interval is clear of 0, else not distinguishable.</dd>"
           "<dt>Reads garbage</dt><dd>Reads no contig explains better than random bases.</dd>"
           "<dt>Negative contigs, flagged windows</dt><dd>Counts of the two lists below the plots.</dd>"
           "</dl>\n</body></html>\n";
}
