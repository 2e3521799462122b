#include "oxSweepAhead.h"

#include <algorithm>
#include <iostream>
#include <system_error>

#include "oxParallel.h"
#include "oxThreadHeap.h"

oxRemotePreparers* oxSweepAhead::remote = nullptr;

oxSweepAhead::oxSweepAhead(oxState& state, const std::vector<oxReadAss*>& order, oxSpikePolicy policy, int threads)
    : m_state(state),
      m_snapshot(state, order, policy),
      m_batches((order.size() + batchSize - 1) / batchSize),
      m_current(0),
      m_released(0),
      m_nextToTake(0),
      m_maxAhead(aheadPerThread * size_t(std::max(threads, 1)) + 2),
      m_stopping(false),
      m_currentRead(nullptr),
      m_replay(m_snapshot),
      m_started(std::chrono::steady_clock::now()),
      m_waited(0) {
    if (m_snapshot.collects)
        m_sweepSpikes.reset(
            new oxSpikeCollector(m_snapshot.layout, &m_snapshot.index.runs(), m_snapshot.index.entries()));
    // Workers are made here, so that a failure to make one is the caller's.
    // The sweep has one of its own, for the batches it prepares itself.
    m_own.reset(new oxBatchPreparer(m_snapshot));
    const size_t remotes = remote != nullptr ? remote->start(m_snapshot) : 0;
    // Remote preparers keep batches ahead as threads here do.
    m_maxAhead += aheadPerThread * remotes;
    // Every slot exists before the first thread reads the list.
    for (size_t p = 0; p < remotes; p++) m_remoteSlots.emplace_back(new RemoteSlot);
    for (size_t p = 0; p < remotes; p++) {
        try {
            m_threads.emplace_back(&oxSweepAhead::runRemote, this, p);
        } catch (const std::system_error&) {
            break;
        }
    }
    if (threads <= 1) return;
    // The sweep itself is one of the threads. Each worker's tables are as
    // long as the sequences are many: many sequences' are made side by side.
    m_workers.resize(size_t(threads - 1));
    const size_t sideBySideFrom = 65536;
    const size_t parts = m_snapshot.sequences.size() >= sideBySideFrom ? m_workers.size() : 1;
    oxRunInParts(parts, [&](size_t part) {
        for (size_t w = part; w < m_workers.size(); w += parts) m_workers[w].reset(new oxBatchPreparer(m_snapshot));
    });
    // Where the system gives fewer threads, the ones it gives do the work.
    for (std::unique_ptr<oxBatchPreparer>& worker : m_workers) {
        try {
            m_threads.emplace_back(&oxSweepAhead::runThread, this, worker.get());
        } catch (const std::system_error&) {
            break;
        }
    }
}

oxSweepAhead::~oxSweepAhead() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& t : m_threads) t.join();
    if (remote != nullptr)
        remote->finish(std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started - m_waited).count());
    oxAlign::aligner.setPrepared({});
    for (oxSequence* seq : m_state.m_seq) seq->m_sweepIndex = -1;
    m_state.m_lookAheadVisits = m_visits;
    if (oxSpikeStageMeasured())
        std::cerr << "look-ahead visits: " << m_visits.decided << " decided ahead, " << m_visits.drawn
                  << " replayed with the sweep's draws, " << m_visits.inFull << " made by the sweep in full\n";
}

void oxSweepAhead::prepareBatch(size_t batch, oxBatchPreparer& worker) {
    const size_t first = batch * batchSize;
    worker.prepare(first, std::min(batchSize, m_snapshot.order.size() - first), m_batches[batch].reads);
}

void oxSweepAhead::runThread(oxBatchPreparer* worker) {
    // A thread holds about two batches' spikes and alignments at a time,
    // fewer where the threads share only a few batches.
    const size_t bytesPerRead = 4 << 10;
    const size_t readsPerThread = (m_snapshot.order.size() + m_workers.size()) / (m_workers.size() + 1);
    oxGrowThreadHeap(std::min(2 * batchSize, readsPerThread) * bytesPerRead);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || mayFree(worker->m_unfreedBatches) || mayTakeNext(); });
        if (m_stopping) {
            // What the worker holds goes back on its own thread, beside the
            // others, not on the sweep's after them. The sweep is over: no
            // one else reads these batches.
            std::deque<size_t> unfreed;
            unfreed.swap(worker->m_unfreedBatches);
            lock.unlock();
            for (const size_t batch : unfreed) std::vector<oxReadAhead>().swap(m_batches[batch].reads);
            worker->memory().release();
            return;
        }
        // Batches the sweep is done with are freed here, off its path.
        if (!freeOldest(lock, *worker)) prepareNext(lock, *worker);
        // With every batch taken, the memory kept for later ones is freed
        // while the sweep makes its last visits.
        if (!mayTakeMore() && !worker->memory().released()) {
            lock.unlock();
            worker->memory().release();
            lock.lock();
        }
    }
}

bool oxSweepAhead::mayTakeMore() const { return m_nextToTake < m_batches.size(); }

bool oxSweepAhead::mayTakeNext() const { return mayTakeMore() && m_nextToTake <= m_current + m_maxAhead; }

void oxSweepAhead::runRemote(size_t p) {
    RemoteSlot& slot = *m_remoteSlots[p];
    const auto prepare = [&](size_t batch) {
        const size_t first = batch * batchSize, count = std::min(batchSize, m_snapshot.order.size() - first);
        std::vector<oxReadAhead>& reads = m_batches[batch].reads;
        reads = slot.memory.readList(count);
        remote->prepare(p, first, count, slot.memory, reads);
    };
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || mayFree(slot.unfreed) || mayTakeNext(); });
        if (m_stopping) {
            for (const size_t batch : slot.unfreed) std::vector<oxReadAhead>().swap(m_batches[batch].reads);
            return;
        }
        if (!freeOldest(lock, slot.unfreed, slot.memory)) prepareNext(lock, slot.unfreed, prepare);
    }
}

bool oxSweepAhead::mayFree(const std::deque<size_t>& unfreed) const {
    return !unfreed.empty() && unfreed.front() < m_current;
}

bool oxSweepAhead::freeOldest(std::unique_lock<std::mutex>& lock, std::deque<size_t>& unfreed, oxBatchMemory& memory) {
    if (!mayFree(unfreed)) return false;
    std::vector<oxReadAhead> done;
    done.swap(m_batches[unfreed.front()].reads);
    unfreed.pop_front();
    lock.unlock();
    memory.recycle(done);
    lock.lock();
    return true;
}

bool oxSweepAhead::prepareNext(std::unique_lock<std::mutex>& lock, oxBatchPreparer& worker) {
    return prepareNext(lock, worker.m_unfreedBatches, [&](size_t batch) { prepareBatch(batch, worker); });
}

bool oxSweepAhead::prepareNext(std::unique_lock<std::mutex>& lock, std::deque<size_t>& unfreed,
                               const std::function<void(size_t batch)>& prepare) {
    if (!mayTakeNext()) return false;
    const size_t batch = m_nextToTake++;
    lock.unlock();
    prepare(batch);
    lock.lock();
    unfreed.push_back(batch);
    m_batches[batch].done = true;
    m_changed.notify_all();
    return true;
}

void oxSweepAhead::visit(size_t position) {
    const size_t batch = position / batchSize;
    if (batch != m_current || m_currentRead == nullptr) {
        const auto waitStart = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_current = batch;
        if (m_threads.empty()) {
            lock.unlock();
            for (; m_released < batch; m_released++) m_own->memory().recycle(m_batches[m_released].reads);
            prepareBatch(batch, *m_own);
        } else {
            m_changed.notify_all();
            // The few batches the sweep prepared are freed on its own thread.
            while (freeOldest(lock, *m_own)) {
            }
            // Rather than wait for its batch, the sweep prepares the next one
            // no thread has taken, which may be its own: with few threads
            // it would otherwise wait most of the time.
            while (!m_batches[batch].done)
                if (!prepareNext(lock, *m_own)) m_changed.wait(lock);
        }
        m_waited += std::chrono::steady_clock::now() - waitStart;
    }
    static const oxReadAhead unprepared;
    const std::vector<oxReadAhead>& reads = m_batches[batch].reads;
    m_currentRead = reads.empty() ? &unprepared : &reads[position % batchSize];
    if (!m_currentRead->prepared) {
        oxAlign::aligner.setPrepared({});
        return;
    }
    const oxPreparedOrientation* const r = m_currentRead->orientation;
    oxAlign::aligner.setPrepared({{&m_currentRead->forward, &r[0].alignments, r[0].shared},
                                  {&m_currentRead->reversed, &r[1].alignments, r[1].shared}});
}

int oxSweepAhead::preparedSpikes(const oxBaseVec* read, std::vector<oxSequence*>& spiked) const {
    if (m_currentRead == nullptr || !m_currentRead->prepared) return -1;
    // The sweep passes a copy of the bases it places: the orientation is told
    // by content (a read equal to its reverse complement has one hit list).
    const int o = *read == m_currentRead->forward ? 0 : *read == m_currentRead->reversed ? 1 : -1;
    if (o < 0 || !m_currentRead->orientation[o].listed) return -1;
    const oxPreparedOrientation& r = m_currentRead->orientation[o];
    return int(oxSpikedSequences(
        m_snapshot.sequences.data(), r.hitSeqs, r.candidates,
        [&](size_t k, std::vector<int>& spikes) {
            spikes.assign(r.spikes.begin() + (k == 0 ? 0 : r.candidateEnd[k - 1]),
                          r.spikes.begin() + r.candidateEnd[k]);
        },
        spiked));
}

const oxSweepOutcome* oxSweepAhead::outcome() {
    if (m_currentRead == nullptr) return nullptr;
    if (m_currentRead->outcome.decided) {
        m_visits.decided++;
        return &m_currentRead->outcome;
    }
    if (m_replay.replayWithDraws(*m_currentRead, m_replayed)) {
        m_visits.drawn++;
        return &m_replayed;
    }
    m_visits.inFull++;
    return nullptr;
}
