// The asmgrade command: its arguments, its settings from the environment,
// the run and its exit status. The cluster command runs it on its first
// process, told when the contigs are read and when the run ends.
#ifndef ASMGRADE_COMMAND_H
#define ASMGRADE_COMMAND_H

#include <functional>
#include <vector>

#include "oxDataGenerator.h"

struct asmgradeHooks {
    // Both files are read; before the run starts.
    std::function<void(const std::vector<oxReadData>& contigs, bool dump)> contigsRead;
    // The run is over with this status; before the process ends.
    std::function<void(int status)> finished;
};

// ASMGRADE_THREADS: a number of threads from 1 to 256; unset, 0 (every core).
// Any other value is warned about on standard error, and is 0 too.
int threadsFromEnvironment();

// Runs `asmgrade reads contigs [1]`; returns the exit status on failure and
// ends the process with it on success.
int asmgradeCommand(int argc, char** argv, const asmgradeHooks& hooks);

#endif
