// The comparison's text files: the summary as TSV, JSON and MultiQC custom
// content at the top of the output folder, and per assembly its contig
// table, its window tracks (bedGraph) and its flagged windows (BED).
// Scores are written in the shortest form that reads back as the same double.
#ifndef OX_COMPARISON_WRITER_H
#define OX_COMPARISON_WRITER_H

#include <ostream>
#include <string>

#include "oxAssemblyComparison.h"

struct oxComparisonRun {
    std::string readPath;
    int window;
    int replicates;
    uint64_t seed;
};

class oxComparisonWriter {
public:
    static void summaryTsv(std::ostream& out, const oxAssemblyComparison& comparison);
    static void summaryJson(std::ostream& out, const oxAssemblyComparison& comparison, const oxComparisonRun& run);
    static void multiqcTsv(std::ostream& out, const oxAssemblyComparison& comparison);
    static void contigsTsv(std::ostream& out, const oxAssemblyResult& assembly);
    static void windowsBedgraph(std::ostream& out, const oxAssemblyResult& assembly);
    static void flaggedBed(std::ostream& out, const oxAssemblyResult& assembly);

    // A double in its shortest exact form.
    static std::string exact(double value);
    // A double with `digits` significant digits.
    static std::string rounded(double value, int digits);
};

#endif
