#include "asmgradeCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <typeinfo>

#include "asmgradeRun.h"
#include "oxFastaParser.h"
#include "oxOutputFile.h"
#include "oxParallel.h"
#include "oxRunProgress.h"
#include "oxState.h"
#include "oxThreadHeap.h"

namespace {
const int usageStatus = 1;
const int failureStatus = 1;
const int dumpRequested = 1;

void printUsage() {
    std::cout << "Usage:\t asmgrade <read_fasta_file> <contig_fasta_file>\n\n";
    std::cout << "Compute grade_{asm} and other statistics.\n\n";
    std::cout << "asmgrade <read_fasta_file> <contig_fasta_file> 1\n";
    std::cout << "will output a state file mapping.dump with the best mapping of the reads to the contings.\n\n";
}

const long maxThreads = 256;

// Standard output is closed by the run so that a failure to close it, too,
// fails the run.
void closeStandardOutput() {
    std::cout.flush();
    if (close(STDOUT_FILENO) != 0) throw oxWriteFailure("standard output", errno);
}

// The third argument as strtol reads it in base 10, taken as a 32-bit int.
bool dumpFlag(const char* text) { return int(std::strtol(text, nullptr, 10)) == dumpRequested; }

}  // namespace

int threadsFromEnvironment() {
    const char* text = std::getenv("ASMGRADE_THREADS");
    if (text == nullptr) return 0;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && errno == 0 && value >= 1 && value <= maxThreads) return int(value);
    std::cerr << "Warning: ASMGRADE_THREADS=\"" << text << "\" is not a number of threads from 1 to " << maxThreads
              << "; using " << oxThreadsFor(0) << " threads, one per core" << std::endl;
    return 0;
}

int asmgradeCommand(int argc, char** argv, const asmgradeHooks& hooks) {
    if (argc != 3 && argc != 4) {
        printUsage();
        if (hooks.finished) hooks.finished(usageStatus);
        return usageStatus;
    }
    try {
        const bool dump = argc == 4 && dumpFlag(argv[3]);
        oxFastaParser::threads = oxState::threads = threadsFromEnvironment();
        oxPlanHeaps();
        std::vector<oxReadData> reads;
        std::vector<oxReadData> contigs;
        oxRunProgress::enter("loading the reads");
        oxFastaParser::parseReadData(argv[1], reads);
        oxRunProgress::loadedReads(reads.size());
        oxRunProgress::enter("loading the contigs");
        oxFastaParser::parseReadData(argv[2], contigs);
        uint64_t contigBases = 0;
        for (const oxReadData& contig : contigs) contigBases += contig.length();
        oxRunProgress::loadedContigBases(contigBases);
        if (hooks.contigsRead) hooks.contigsRead(contigs, dump);
        std::unique_ptr<oxState> state;
        const int status = runScoring(argv[1], argv[2], dump, reads, contigs, &state);
        closeStandardOutput();
        if (hooks.finished) hooks.finished(status);
        // Every file is written and closed: the memory of a million records
        // goes back to the system at once, not freed record by record.
        std::_Exit(status);
    } catch (const std::bad_alloc&) {
        // Unwinding gave the memory back; the message needs none.
        oxRunProgress::reportOutOfMemory(stderr);
        std::cout.flush();
        if (hooks.finished) hooks.finished(failureStatus);
        return failureStatus;
    } catch (const std::exception& failure) {
        // Failures with a message of their own have printed it already.
        if (typeid(failure) != typeid(std::exception)) std::cerr << "Error: " << failure.what() << std::endl;
        std::cout.flush();
        if (hooks.finished) hooks.finished(failureStatus);
        return failureStatus;
    }
}
