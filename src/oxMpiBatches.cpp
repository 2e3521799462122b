/*
 * Gives each look-ahead batch one request and one reply between this process and a preparer on
 * another. Greetings read at construction fix the list of preparers; each sweep then runs start,
 * prepare calls and finish, and endJob closes the job. start keeps only a pointer to the snapshot,
 * so the snapshot must live until finish. Messages pass through two wrappers that turn a reported
 * failure into an abort.
 */
#include "oxMpiBatches.h"

#include <string>

namespace {
// The sweep's settings, and what the other processes' snapshots must agree
// on (oxMpiServer reads them in this order).
oxMessage sweepMessage(const oxSweepSnapshot& s) {
    // The server rebuilds the policy from the first two numbers and compares the other four with
    // its own snapshot. It also checks that there are six, so both ends must change together.
    return oxBatchCodec::encodeNumbers(
        {s.policy.m_flags, s.policy.m_tag, int64_t(s.sequences.size()), s.decides, s.collects, s.longestRead});
}
}  // namespace

oxMpiBatches::oxMpiBatches(oxMpiTransport& transport)
    : m_transport(transport),
      m_snapshot(nullptr),
      m_batches(0),
      m_reads(0),
      m_bytesSent(0),
      m_bytesReceived(0),
      m_sweepSeconds(0),
      m_sweepWallSeconds(0),
      m_ended(false) {
    for (int r = 1; r < transport.ranks(); r++) {
        const std::vector<int64_t> hello = oxBatchCodec::decodeNumbers(receive(r, oxMpiTransport::helloTag));
        const int64_t maxPreparers = 1024;
        if (hello.size() != 1 || hello[0] < 1 || hello[0] > maxPreparers)
            m_transport.abort("process " + std::to_string(r) + " sent a malformed greeting");
        // A greeting of 3 from process 2 adds (2, 0), (2, 1) and (2, 2).
        for (int p = 0; p < hello[0]; p++) m_preparers.emplace_back(r, p);
    }
    m_spares.resize(m_preparers.size());
}

void oxMpiBatches::send(int rank, int tag, const oxMessage& message) {
    // A false result is taken to mean that the process has reported a failure, whose text is then
    // fetched.
    if (!m_transport.send(rank, tag, message, oxMpiTransport::failureTag))
        failed(rank, m_transport.receive(rank, oxMpiTransport::failureTag));
}

oxMessage oxMpiBatches::receive(int from, int tag) {
    int got = 0;
    // Waits for either tag, because a process that failed sends its text in place of the reply and
    // this call would otherwise go on waiting.
    oxMessage message = m_transport.receive(from, {tag, oxMpiTransport::failureTag}, &got);
    if (got == oxMpiTransport::failureTag) failed(from, message);
    return message;
}

void oxMpiBatches::failed(int rank, const oxMessage& failure) {
    m_transport.abort("process " + std::to_string(rank) +
                      " of the cluster job failed: " + std::string(failure.begin(), failure.end()));
}

void oxMpiBatches::sendContigs(const std::vector<oxReadData>& contigs, bool dump) {
    const oxMessage message = oxBatchCodec::encodeContigs(contigs, dump);
    for (int r = 1; r < m_transport.ranks(); r++) send(r, oxMpiTransport::contigsTag, message);
}

void oxMpiBatches::endJob() {
    // A second call sends nothing, since a server stops receiving after its first end message.
    if (m_ended) return;
    m_ended = true;
    for (int r = 1; r < m_transport.ranks(); r++) send(r, oxMpiTransport::endTag, oxMessage());
}

size_t oxMpiBatches::start(const oxSweepSnapshot& snapshot) {
    m_snapshot = &snapshot;
    m_sweepStarted = std::chrono::steady_clock::now();
    const oxMessage message = sweepMessage(snapshot);
    for (int r = 1; r < m_transport.ranks(); r++) send(r, oxMpiTransport::sweepTag, message);
    return m_preparers.size();
}

void oxMpiBatches::prepare(size_t p, size_t first, size_t count, oxBatchMemory& memory,
                           std::vector<oxReadAhead>& reads) {
    // The preparer's number is part of the tag, so threads waiting on the same process each get
    // their own reply.
    const int rank = m_preparers[p].first, tag = oxMpiTransport::batchTag + m_preparers[p].second;
    const oxMessage request = oxBatchCodec::encodeReads(m_snapshot->order, first, count);
    send(rank, tag, request);
    const oxMessage reply = receive(rank, tag);
    try {
        oxBatchCodec::decodeBatch(reply, *m_snapshot, first, count, m_spares[p], memory, reads);
    } catch (const oxMalformedMessage& bad) {
        m_transport.abort("process " + std::to_string(rank) + " sent a malformed batch (" + bad.what() + ")");
    }
    // Taken only after the exchange, so no thread holds the lock while it waits for a reply.
    std::lock_guard<std::mutex> lock(m_counting);
    m_batches++;
    m_reads += count;
    m_bytesSent += request.size();
    m_bytesReceived += reply.size();
}

void oxMpiBatches::finish(double ownSeconds) {
    m_sweepSeconds += ownSeconds;
    m_sweepWallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_sweepStarted).count();
    // An empty request ends a preparer's sweep.
    for (const std::pair<int, int>& p : m_preparers) send(p.first, oxMpiTransport::batchTag + p.second, oxMessage());
    m_snapshot = nullptr;
}
