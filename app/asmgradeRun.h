// The scoring run: builds the state from the reads, sets the model to
// alignment-only placement, adds the contigs, sweeps once over the reads,
// writes the optional mapping dump and reports the scores.
#ifndef ASMGRADE_RUN_H
#define ASMGRADE_RUN_H

#include <cstdint>
#include <memory>
#include <vector>

#include "oxDataGenerator.h"
#include "oxState.h"

// Exit status of a run that could not start: a read file without reads.
const int noReadsStatus = 1;

// With finalState given, the swept state is handed to it instead of being
// freed on return.
int runScoring(const char* readFile, const char* contigFile, bool dump, std::vector<oxReadData>& reads,
               std::vector<oxReadData>& contigs, std::unique_ptr<oxState>* finalState = nullptr);

#endif
