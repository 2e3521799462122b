// The score report: prints the framed report of the scores and appends the
// summary line to jobs/<contig file>.done.
#ifndef ASMGRADE_REPORT_H
#define ASMGRADE_REPORT_H

#include <ctime>

#include "oxScores.h"

// Prints the report, the "Done in" line, and appends the summary line.
void reportScores(const oxScores& scores, const char* readFile, const char* contigFile,
                  clock_t sweepStart);

#endif
