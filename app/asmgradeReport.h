// The score report: prints the framed report of the scores and appends the
// summary line to jobs/<contig file>.done.
#ifndef ASMGRADE_REPORT_H
#define ASMGRADE_REPORT_H

#include <ctime>

#include "oxScores.h"

// Prints the report and the "Done in" line, then appends the summary line
// (escaped names; none outside jobs/). Raises oxWriteFailure when standard
// output did not take the report or the line could not be appended whole.
void reportScores(const oxScores& scores, const char* readFile, const char* contigFile, clock_t sweepStart);

#endif
