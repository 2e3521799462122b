// The comparison as one self-contained web page: the ranked table with the
// score differences' intervals drawn, each assembly's contigs (length
// against net contribution, coloured by fit), the coverage and fit tracks
// of its weakest contigs with their flagged windows, and the lists of
// contigs of negative net contribution and of flagged windows. Plots are
// inline SVG; the page loads nothing and runs no script.
#ifndef OX_HTML_REPORT_H
#define OX_HTML_REPORT_H

#include <ostream>

#include "oxAssemblyComparison.h"
#include "oxComparisonWriter.h"

class oxHtmlReport {
public:
    // Tracks drawn per assembly, and rows per list before it is cut short.
    static constexpr int tracksPerAssembly = 3;
    static constexpr int listedRows = 200;

    static void write(std::ostream& out, const oxAssemblyComparison& comparison, const oxComparisonRun& run);
};

#endif
