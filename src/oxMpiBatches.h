// The first process's side of a cluster job: sends the contigs to the other
// processes, and serves the look-ahead from their preparers, one per thread
// each of them has. Every failure of another process (a failure it reports,
// a message that does not decode) ends the job with a message here.
#ifndef OX_MPI_BATCHES_H
#define OX_MPI_BATCHES_H

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "oxBatchCodec.h"
#include "oxMpiTransport.h"
#include "oxSweepAhead.h"

class oxMpiBatches : public oxRemotePreparers {
public:
    explicit oxMpiBatches(oxMpiTransport& transport);

    // Sends the contigs to every other process, which builds its index from them.
    void sendContigs(const std::vector<oxReadData>& contigs, bool dump);
    // The job is over: every other process ends.
    void endJob();

    size_t start(const oxSweepSnapshot& snapshot) override;
    void prepare(size_t p, size_t first, size_t count, oxBatchMemory& memory, std::vector<oxReadAhead>& reads) override;
    void finish(double ownSeconds) override;

    // Batches prepared on other processes, their reads, and the bytes of
    // their requests and replies, since the job began.
    size_t batches() const { return m_batches; }
    size_t reads() const { return m_reads; }
    size_t bytesSent() const { return m_bytesSent; }
    size_t bytesReceived() const { return m_bytesReceived; }
    // The sweeps' own time, which no other process can take (oxRemotePreparers::finish),
    // and their time from start to finish.
    double sweepSeconds() const { return m_sweepSeconds; }
    double sweepWallSeconds() const { return m_sweepWallSeconds; }

private:
    oxMpiTransport& m_transport;
    std::vector<std::pair<int, int>> m_preparers;  // (process, its preparer)
    const oxSweepSnapshot* m_snapshot;
    // The spares decoded batches share; one list per preparer, which only
    // its thread touches, kept for the whole job.
    std::vector<oxBatchCodec::SharedSpares> m_spares;
    std::mutex m_counting;  // over the byte counts
    size_t m_batches;
    size_t m_reads;
    size_t m_bytesSent;
    size_t m_bytesReceived;
    double m_sweepSeconds;
    double m_sweepWallSeconds;
    std::chrono::steady_clock::time_point m_sweepStarted;
    bool m_ended;

    // A message to or from process rank with this tag, or the job ends with
    // the failure that process reports.
    void send(int rank, int tag, const oxMessage& message);
    oxMessage receive(int from, int tag);
    [[noreturn]] void failed(int rank, const oxMessage& failure);
};

#endif
