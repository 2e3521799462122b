// The score report: condenses the placements into the alignment, garbage,
// raw and normalised scores, prints the framed report and appends the
// summary line to jobs/<contig file>.done.
#ifndef ASMGRADE_REPORT_H
#define ASMGRADE_REPORT_H

#include <cstdint>
#include <ctime>

class oxState;

struct asmgradeScores {
    int n_reads;
    int64_t n_garbage;
    uint64_t n_contigs;
    int64_t L_contigs;
    int64_t L_aligned;
    int64_t L_garbage;
    int pct;
    double A;  // alignment score
    double G;  // garbage score
    double R;  // raw score
    double N;  // normalised score
};

asmgradeScores computeScores(const oxState& state, uint64_t nContigs, int64_t contigLength);
// Prints the report and the "Done in" line, then appends the summary line
// (escaped names; none outside jobs/). Raises oxWriteFailure when standard
// output did not take the report or the line could not be appended whole.
void reportScores(const asmgradeScores& scores, const char* readFile, const char* contigFile,
                  clock_t sweepStart);

#endif
