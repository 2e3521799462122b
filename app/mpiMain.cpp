// mpirun -np N asmgrade-mpi <read_fasta_file> <contig_fasta_file> [1]
// The first process runs asmgrade; the others prepare look-ahead batches
// for it and write nothing.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "asmgradeCommand.h"
#include "oxMpiBatches.h"
#include "oxMpiServer.h"
#include "oxState.h"
#include "oxThreadHeap.h"

namespace {
const int failureStatus = 1;

// The launcher ends the other processes when one fails (or the job is
// cancelled); the first one then says so before it goes.
void onTerminate(int) {
    static const char message[] =
        "Error: the cluster job was ended (one of its processes failed, or the job was cancelled); the run is "
        "abandoned\n";
    const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    (void)written;
    _exit(failureStatus);
}

// The process's rank as the launcher gives it, before MPI starts (Open
// MPI, MPICH and PMIx launchers, Slurm's srun); 0 when none does.
int launcherRank() {
    for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK", "SLURM_PROCID"}) {
        const char* value = std::getenv(name);
        if (value != nullptr) return std::atoi(value);
    }
    return 0;
}

// Everything this process would print goes nowhere.
void silence() {
    const int nowhere = open("/dev/null", O_WRONLY);
    if (nowhere < 0) return;
    dup2(nowhere, STDOUT_FILENO);
    dup2(nowhere, STDERR_FILENO);
    close(nowhere);
}

// The other processes are silent from their first line on: this runs before
// the objects that print when made.
__attribute__((constructor(101))) void silenceOtherProcesses() {
    if (launcherRank() != 0) silence();
}
}  // namespace

int main(int argc, char** argv) {
    oxMpiTransport transport(&argc, &argv);
    if (transport.rank() != 0) {
        // Where the launcher did not give the rank, silenced only now.
        if (launcherRank() == 0) silence();
        oxState::threads = threadsFromEnvironment();
        oxPlanHeaps();
        oxMpiServer(transport).serve();
        return 0;
    }
    std::signal(SIGTERM, onTerminate);
    std::unique_ptr<oxMpiBatches> batches(new oxMpiBatches(transport));
    asmgradeHooks hooks;
    hooks.contigsRead = [&](const std::vector<oxReadData>& contigs, bool dump) {
        batches->sendContigs(contigs, dump);
        oxSweepAhead::remote = batches.get();
    };
    // MPI ends before the process does; the other processes end with it.
    hooks.finished = [&](int) {
        batches->endJob();
        // ASMGRADE_MPI_TRAFFIC: what went to the other processes, on standard error.
        if (std::getenv("ASMGRADE_MPI_TRAFFIC") != nullptr)
            std::cerr << "cluster: " << batches->batches() << " batches of " << batches->reads()
                      << " reads prepared on other processes, " << batches->bytesSent() << " bytes sent, "
                      << batches->bytesReceived() << " bytes received, " << batches->sweepSeconds()
                      << " s of the sweep's own in " << batches->sweepWallSeconds() << " s of sweeping\n";
        oxSweepAhead::remote = nullptr;
        batches.reset();
        transport.finish();
    };
    return asmgradeCommand(argc, argv, hooks);
}
