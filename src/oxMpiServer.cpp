/*
 * Serves the first process: greets it with a thread count, then takes contigs and sweeps in turn
 * until the end message. Contigs become a state with its index, which must exist before a sweep; a
 * sweep makes a snapshot of that state and answers batch requests on several threads, each with
 * its own tag. Exceptions while handling a message are reported back as failure text.
 */
#include "oxMpiServer.h"


#include <exception>
#include <thread>

#include "oxBatchPreparer.h"
#include "oxInstance.h"
#include "oxScores.h"

namespace {
const int firstProcess = 0;
}  // namespace

void oxMpiServer::serve() {
    // The first process addresses one preparer per thread counted here, so serveSweep has to run
    // that many.
    m_transport.send(firstProcess, oxMpiTransport::helloTag, oxBatchCodec::encodeNumbers({oxState::threadCount()}));
    for (;;) {
        int tag = 0;
        oxMessage message = m_transport.receive(
            firstProcess, {oxMpiTransport::contigsTag, oxMpiTransport::sweepTag, oxMpiTransport::endTag}, &tag);
        if (tag == oxMpiTransport::endTag) return;
        try {
            if (tag == oxMpiTransport::contigsTag)
                takeContigs(message);
            else
                serveSweep(message);
        } catch (const std::exception& failure) {
            // fail has already waited for the end message, so the loop must not receive again.
            fail(failure.what());
            return;
        }
    }
}

void oxMpiServer::takeContigs(oxMessage& message) {
    bool dump = false;
    {
        // The sequences copy the bases; neither the message nor the records
        // stay for the index's build.
        std::vector<oxReadData> contigs = oxBatchCodec::decodeContigs(message, &dump);
        // Swapping with a temporary gives up the buffer at once, where clear() could keep its
        // capacity.
        oxMessage().swap(message);
        int64_t contigLength = 0;
        m_state = makeScoringState(m_noReads, contigs, dump, &contigLength);
    }
    m_state->buildHash();
}

void oxMpiServer::serveSweep(const oxMessage& settings) {
    const std::vector<int64_t> s = oxBatchCodec::decodeNumbers(settings);
    const size_t settingsCount = 6;
    // The count is checked before any element is read, so a short message throws instead of being
    // indexed past its end.
    if (s.size() != settingsCount || !m_state) throw oxMalformedMessage("a sweep without its settings or contigs");
    const oxSpikePolicy policy{int(s[0]), int(s[1])};
    const std::vector<oxReadAss*> noOrder;
    const int threads = oxState::threadCount();
    const oxSweepSnapshot snapshot(*m_state, noOrder, policy);
    // A difference, say 120 sequences here against 121 there, stops the sweep before any batch is
    // answered.
    if (int64_t(snapshot.sequences.size()) != s[2] || snapshot.decides != (s[3] != 0) ||
        snapshot.collects != (s[4] != 0) || snapshot.longestRead != s[5])
        throw oxMalformedMessage("the sweep's settings differ from the first process's");
    std::vector<std::thread> preparers;
    // With 4 threads, helpers take preparers 1 to 3 and this thread takes 0. They share one
    // snapshot by reference, which the joins below keep valid.
    for (int p = 1; p < threads; p++) preparers.emplace_back(&oxMpiServer::serveBatches, this, std::cref(snapshot), p);
    serveBatches(snapshot, 0);
    for (std::thread& t : preparers) t.join();
    for (oxSequence* seq : m_state->m_seq) seq->m_sweepIndex = -1;
}

void oxMpiServer::serveBatches(const oxSweepSnapshot& snapshot, int preparer) {
    const int tag = oxMpiTransport::batchTag + preparer;
    oxBatchPreparer worker(snapshot);
    std::vector<oxReadAhead> prepared;
    for (;;) {
        const oxMessage request = m_transport.receive(firstProcess, tag);
        if (request.empty()) return;
        try {
            std::vector<oxReadData> records = oxBatchCodec::decodeReads(request);
            std::vector<oxReadAss> assignments;
            // order points into this vector, so it must not reallocate while it is filled.
            assignments.reserve(records.size());
            std::vector<oxReadAss*> order;
            for (oxReadData& record : records) {
                // The serial is the read's position in this batch: 0, 1, 2 and so on.
                assignments.emplace_back(&record, assignments.size());
                order.push_back(&assignments.back());
            }
            worker.memory().recycle(prepared);
            worker.prepare(order, 0, order.size(), prepared);
            m_transport.send(firstProcess, tag, oxBatchCodec::encodeBatch(prepared, snapshot));
        } catch (const std::exception& failure) {
            fail(failure.what());
            return;
        }
    }
}

void oxMpiServer::fail(const std::string& what) {
    // The text travels as plain characters, which the first process puts into its abort message.
    const oxMessage text(what.begin(), what.end());
    m_transport.send(firstProcess, oxMpiTransport::failureTag, text);
    // The first process ends the job.
    m_transport.receive(firstProcess, oxMpiTransport::endTag);
}
