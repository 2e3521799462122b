// Another process's side of a cluster job: takes the contigs from the first
// process, builds the index itself, and prepares the look-ahead's batches
// it is sent, one preparer per thread, until the job ends. It writes
// nothing anywhere: its failures go to the first process.
#ifndef OX_MPI_SERVER_H
#define OX_MPI_SERVER_H

#include <memory>
#include <string>

#include "oxMpiTransport.h"
#include "oxState.h"
#include "oxSweepSnapshot.h"

class oxMpiServer {
public:
    explicit oxMpiServer(oxMpiTransport& transport) : m_transport(transport) {}
    // Serves until the first process ends the job.
    void serve();

private:
    oxMpiTransport& m_transport;
    std::vector<oxReadData> m_noReads;
    std::unique_ptr<oxState> m_state;

    // Builds the state and its index from the contigs message, which it
    // empties: the contigs are then held only by the state's sequences.
    void takeContigs(oxMessage& message);
    // One sweep: the batches of the first process's preparers served here.
    void serveSweep(const oxMessage& settings);
    void serveBatches(const oxSweepSnapshot& snapshot, int preparer);
    // Tells the first process, then waits for the job's end.
    void fail(const std::string& what);
};

#endif
