/*
 * Turns a finished comparison into text on streams that the caller supplies. The three summaries
 * walk comparison.ranked(), so they list the assemblies in the same order. TSV and MultiQC share
 * summaryRow(), while the JSON spells out the same values itself, so a new column has to be added
 * in both places. The per-assembly tables find contig names through indexes into that assembly's
 * own contributions.m_contigs. Scores pass through exact(), coverage and fit figures through
 * rounded().
 */
#include "oxComparisonWriter.h"

#include <charconv>
#include <cstdio>

namespace {
const int trackDigits = 6;

// Returns the text with its quotes. Bytes from 0x20 up, other than the quote and the backslash,
// pass unchanged, UTF-8 sequences included; the cast to unsigned char keeps bytes above 0x7f from
// counting as negative and being escaped.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if ((unsigned char)ch < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", (unsigned char)ch);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// The summary's columns, one rule for the TSV and the MultiQC table.
const char* const summaryColumns =
    "rank\tassembly\tfile\treads\tgarbage\tcontigs\tlength\talignment_score\tgarbage_score\traw_score\tscore"
    "\tversus\tdifference\tci_low\tci_high\tverdict";

// Writes the 16 fields in the order of summaryColumns; the two must change together, or values
// land under the wrong heading.
void summaryRow(std::ostream& out, const oxAssemblyComparison& comparison, const oxAssemblyResult& a) {
    const oxScores& s = a.scores;
    // A negative versus means that the assembly was compared with no other, and its last five
    // fields become "-". Otherwise versus is an index into m_assemblies, not a rank.
    const bool paired = a.versus >= 0;
    out << a.rank << '\t' << a.label << '\t' << a.path << '\t' << s.n_reads << '\t' << s.n_garbage << '\t'
        << s.n_contigs << '\t' << s.L_contigs << '\t' << oxComparisonWriter::exact(s.A) << '\t'
        << oxComparisonWriter::exact(s.G) << '\t' << oxComparisonWriter::exact(s.R) << '\t'
        << oxComparisonWriter::exact(s.N) << '\t'
        << (paired ? comparison.m_assemblies[size_t(a.versus)].label : std::string("-")) << '\t'
        << (paired ? oxComparisonWriter::exact(a.difference) : "-") << '\t'
        << (paired ? oxComparisonWriter::exact(a.interval.lower) : "-") << '\t'
        << (paired ? oxComparisonWriter::exact(a.interval.upper) : "-") << '\t'
        << (paired ? a.verdict : std::string("-")) << '\n';
}
}  // namespace

std::string oxComparisonWriter::exact(double value) {
    // The shortest form of a double takes at most 24 characters. to_chars writes no closing zero,
    // hence the string is cut at r.ptr; it also ignores the locale, so the decimal sign is a
    // point.
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

std::string oxComparisonWriter::rounded(double value, int digits) {
    char text[32];
    // %g drops trailing zeros and turns to an exponent for large values: with 6 digits, 12.3456789
    // gives 12.3457 and 1234567 gives 1.23457e+06.
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

void oxComparisonWriter::summaryTsv(std::ostream& out, const oxAssemblyComparison& comparison) {
    out << summaryColumns << '\n';
    for (const oxAssemblyResult* a : comparison.ranked()) summaryRow(out, comparison, *a);
}

void oxComparisonWriter::multiqcTsv(std::ostream& out, const oxAssemblyComparison& comparison) {
    // MultiQC reads these # lines as YAML, so the deeper indent that puts id and namespace under
    // pconfig matters.
    out << "# id: 'asmgrade_compare'\n"
           "# section_name: 'asmgrade-compare'\n"
           "# description: 'Assemblies scored against their reads (higher score is better), each set against "
           "the best with a 95% paired-bootstrap interval of the score difference.'\n"
           "# plot_type: 'table'\n"
           "# pconfig:\n"
           "#     id: 'asmgrade_compare_table'\n"
           "#     namespace: 'asmgrade'\n";
    // MultiQC takes the first column as the sample name.
    out << "Sample\t" << summaryColumns << '\n';
    for (const oxAssemblyResult* a : comparison.ranked()) {
        // The label appears twice in a row, here as the sample name and again in the assembly
        // column.
        out << a->label << '\t';
        summaryRow(out, comparison, *a);
    }
}

void oxComparisonWriter::summaryJson(std::ostream& out, const oxAssemblyComparison& comparison,
                                     const oxComparisonRun& run) {
    // The 0.95 is fixed text, like the 95% in the MultiQC description, and does not come from run:
    // another interval width means changing both.
    out << "{\n  \"reads\": " << jsonString(run.readPath) << ",\n  \"window\": " << run.window
        << ",\n  \"bootstrap\": {\"replicates\": " << run.replicates << ", \"seed\": " << run.seed
        << ", \"interval\": 0.95},\n  \"assemblies\": [";
    // Written before each object rather than after it, so no comma follows the last one; without
    // assemblies the array stays empty and valid.
    const char* separator = "\n";
    for (const oxAssemblyResult* a : comparison.ranked()) {
        const oxScores& s = a->scores;
        out << separator << "    {\"rank\": " << a->rank << ", \"assembly\": " << jsonString(a->label)
            << ", \"file\": " << jsonString(a->path) << ", \"reads\": " << s.n_reads << ", \"garbage\": " << s.n_garbage
            << ", \"contigs\": " << s.n_contigs << ", \"length\": " << s.L_contigs
            << ", \"alignment_score\": " << exact(s.A) << ", \"garbage_score\": " << exact(s.G)
            << ", \"raw_score\": " << exact(s.R) << ", \"score\": " << exact(s.N);
        // Both branches write the same five keys, so each object has the same shape; null stands
        // where the TSV has "-".
        if (a->versus >= 0)
            out << ", \"versus\": " << jsonString(comparison.m_assemblies[size_t(a->versus)].label)
                << ", \"difference\": " << exact(a->difference) << ", \"ci_low\": " << exact(a->interval.lower)
                << ", \"ci_high\": " << exact(a->interval.upper) << ", \"verdict\": " << jsonString(a->verdict);
        else
            out << ", \"versus\": null, \"difference\": null, \"ci_low\": null, \"ci_high\": null, \"verdict\": null";
        out << ", \"flagged_windows\": " << a->flags.size() << "}";
        separator = ",\n";
    }
    out << "\n  ]\n}\n";
}

void oxComparisonWriter::contigsTsv(std::ostream& out, const oxAssemblyResult& assembly) {
    out << "contig\tlength\treads\tmean_coverage\tmean_loglik_per_base\tindel_share\tnet_contribution\n";
    for (const oxContigRow& c : assembly.contributions.m_contigs)
        out << c.name << '\t' << c.length << '\t' << c.reads << '\t' << rounded(c.meanCoverage(), trackDigits) << '\t'
            << rounded(c.fitPerBase(), trackDigits) << '\t' << rounded(c.indelShare(), trackDigits) << '\t'
            << exact(c.net) << '\n';
}

void oxComparisonWriter::windowsBedgraph(std::ostream& out, const oxAssemblyResult& assembly) {
    const std::vector<oxContigRow>& contigs = assembly.contributions.m_contigs;
    out << "track type=bedGraph name=\"" << assembly.label
        << " coverage\" description=\"read bases aligned per position\"\n";
    // The windows are walked twice because each track's data must follow its own track line.
    // bedGraph counts from 0 and excludes the end: a contig's first 100 bases are 0 to 100.
    for (const oxWindow& w : assembly.windows)
        out << contigs[size_t(w.contig)].name << '\t' << w.start << '\t' << w.end << '\t'
            << rounded(w.coverage(), trackDigits) << '\n';
    out << "track type=bedGraph name=\"" << assembly.label
        << " fit\" description=\"mean log-likelihood per aligned read base; windows without reads left out\"\n";
    for (const oxWindow& w : assembly.windows)
        if (w.hasFit())
            out << contigs[size_t(w.contig)].name << '\t' << w.start << '\t' << w.end << '\t'
                << rounded(w.fit(), trackDigits) << '\n';
}

void oxComparisonWriter::flaggedBed(std::ostream& out, const oxAssemblyResult& assembly) {
    for (const oxFlaggedWindow& f : assembly.flags)
        out << assembly.contributions.m_contigs[size_t(f.contig)].name << '\t' << f.start << '\t' << f.end << '\t'
            << f.reason << '\n';
}
