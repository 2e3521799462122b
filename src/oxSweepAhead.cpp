#include "oxSweepAhead.h"

#include <algorithm>
#include <deque>
#include <map>
#include <system_error>

#include "oxEditString.h"

#include "oxAlign2Kernel.h"
#include "oxKmerHits.h"
#include "oxParallel.h"
#include "oxSampler.h"
#include "oxScoreBounds.h"
#include "oxSpikeCollector.h"
#include "oxThreadHeap.h"

// The scratch of one thread: its own aligner, the spike collection and the
// k-mers of the reads at hand.
class oxSweepAhead::Worker {
public:
    explicit Worker(const oxSweepAhead& ahead)
        : m_aligner(oxAlign::aligner, true), m_spikes(ahead.m_layout, &ahead.m_runs, ahead.m_entries.data()) {
        const oxAlign2& core = m_aligner.core;
        oxPairCosts pair;
        m_boundsHold = oxPairCosts::fromTable(&core.m_cost[0][0], &pair) &&
                       oxScoreBounds::fromCosts(pair, core.m_gapCostA, core.m_gapCostB, core.m_padCost, &m_bounds);
        m_spareReads.reserve(spareLists);  // recycle() then makes no block
    }

    // Collects the spikes and windows of the reads of a batch; their
    // alignments are computed by alignAll. A read that fails, or that the
    // look-ahead cannot take, is left unprepared: the sweep computes it and
    // reports any failure.
    void collectBatch(const oxSweepAhead& ahead, size_t first, std::vector<ReadAhead>& reads) {
        // The index look-ups of a read miss the caches: they are asked for
        // while the read before it is collected (collectSpikes). Its record,
        // read for its k-mers, is asked for further ahead: a read takes long
        // enough for a load to arrive.
        const auto record = [&](size_t i) { return ahead.m_order[first + i]->m_read; };
        if (!reads.empty()) {
            findKmers(ahead, record(0), m_ring[0]);
            for (int step = 0; step < 2; step++)
                for (const auto& kmer : m_ring[0].kmers[0]) prefetchPair(ahead, kmer.first, step);
        }
        for (size_t i = 0; i < reads.size(); i++) {
            oxPrefetchReadsAhead(ahead.m_order, first + i + 2, 1);
            if (i + 1 < reads.size()) findKmers(ahead, record(i + 1), m_ring[(i + 1) % ringSize]);
            m_next = i + 1 < reads.size() ? &m_ring[(i + 1) % ringSize] : nullptr;
            // A read left unprepared takes its alignments with it.
            const size_t jobsBefore = m_jobs.size();
            try {
                collect(ahead, record(i), m_ring[i % ringSize], reads[i]);
            } catch (...) {
                reads[i] = ReadAhead();
            }
            if (!reads[i].prepared) m_jobs.resize(jobsBefore);
        }
    }

    // Aligns every collected window: oxBatchLanes of equal lengths at a time in
    // vector lanes where the processor and the costs allow, the others one
    // by one; the answers are the same either way.
    void alignAll() {
        std::stable_sort(m_jobs.begin(), m_jobs.end(),
                         [](const Job& x, const Job& y) { return x.lengths < y.lengths; });
        oxPairCosts costs;
        const bool lanes = m_aligner.core.vectorCosts(&costs);
        size_t j = 0;
        while (j < m_jobs.size()) {
            if (lanes && j + oxBatchLanes <= m_jobs.size() &&
                m_jobs[j].lengths == m_jobs[j + oxBatchLanes - 1].lengths) {
                alignLanes(j, costs);
                j += oxBatchLanes;
            } else {
                alignOne(m_jobs[j]);
                j++;
            }
        }
        m_jobs.clear();
    }
    // Drops the alignments still to compute, of a batch given up.
    void forgetJobs() { m_jobs.clear(); }

    // The batches this worker prepared and that are not freed yet, in
    // order; under the look-ahead's lock. A batch is freed on the thread
    // that made it, where its blocks go back without a lock.
    std::deque<size_t> m_unfreed;
    // Whether the room kept for later batches went back (releaseRoom).
    bool m_roomReleased = false;

    // The read list for a batch of count reads: a list of a batch freed
    // before, its reads made anew in the room they had, or a new one.
    std::vector<ReadAhead> takeReads(size_t count) {
        std::vector<ReadAhead> reads;
        if (!m_spareReads.empty()) {
            reads.swap(m_spareReads.back());
            m_spareReads.pop_back();
        }
        if (reads.size() > count) reads.resize(count);
        // The alignments' windows and edits keep their room for new ones.
        for (ReadAhead& read : reads) {
            for (Orientation& r : read.orientation)
                for (oxPreparedAlignment& a : r.alignments) {
                    m_windowRoom.push_back(std::move(a.window));
                    m_editRoom.push_back(std::move(a.edit));
                }
            read.reset();
        }
        reads.resize(count);
        return reads;
    }
    // Gives back the room kept for later batches.
    void releaseRoom() {
        std::vector<std::vector<ReadAhead>>().swap(m_spareReads);
        std::vector<oxBaseVec>().swap(m_windowRoom);
        std::vector<oxEditVec>().swap(m_editRoom);
    }
    // Takes the read list of a batch the sweep is done with, to lend its
    // room to a later batch: its lists then need no new blocks. Once the
    // room went back, there is no later batch: the list is freed.
    void recycle(std::vector<ReadAhead>& reads) {
        if (!m_roomReleased && m_spareReads.size() < spareLists) m_spareReads.emplace_back().swap(reads);
        std::vector<ReadAhead>().swap(reads);
    }

    // A read whose visit is left to the sweep has all its windows aligned
    // there, those left to their bounds too: they are queued here, once each,
    // for alignAll.
    void queueBounded(const oxSweepAhead& ahead, ReadAhead& read) {
        if (!read.prepared || read.outcome.decided) return;
        for (int o = 0; o < 2; o++) {
            Orientation& r = read.orientation[o];
            if (r.bounds.empty()) continue;
            const oxBaseVec& bases = basesOf(read.record, o);
            const int length = int(bases.size()) + 3 * oxAlign::extend;
            m_queuedBound.assign(r.bounds.size(), false);
            m_window.resize(length);
            forEachSpikeWindow(ahead, r, [&](int k, const Snapshot& snap, int start, bool) {
                const int a = r.spikeAlignment[k];
                if (a >= 0 || m_queuedBound[-1 - a]) return;
                m_queuedBound[-1 - a] = true;
                oxCutWindow(snap.bases, start, start + length, m_window.data());
                queue(read, o, bases, m_window);
            });
        }
    }

    // Decides the read's visit as the sweep would make it, when it makes
    // no random draw: both orientations placed (reverse complement first),
    // the more likely kept, placed once more when that is the reverse one.
    void decide(const oxSweepAhead& ahead, ReadAhead& read) {
        oxSweepOutcome& out = read.outcome;
        out = oxSweepOutcome();
        if (!read.prepared || !ahead.m_decides) return;
        Cache forward, reverse;
        Placement flipped, kept, again;
        if (!place(ahead, read.orientation[1], reverse, &flipped) || !place(ahead, read.orientation[0], forward, &kept))
            return;
        const oxDVec lp = {kept.logSum, flipped.logSum};
        const int orientation = oxSampler::singleNearBest(lp);
        if (orientation < 0) return;
        out.readSpikeCount = int(read.orientation[0].total + read.orientation[1].total);
        out.spikeTotal = out.readSpikeCount;
        out.spikeCalls = 2;
        const Placement* last = &kept;
        if (orientation == 1) {
            if (!place(ahead, read.orientation[1], reverse, &again)) return;
            out.spikeTotal += int(read.orientation[1].total);
            out.spikeCalls = 3;
            last = &again;
        }
        // Only a contig keeps a read; another sequence would detach it.
        if (last->contig != nullptr && !last->contig->m_isContig) return;
        out.reversed = orientation == 1;
        out.contig = last->contig;
        out.offset = last->offset;
        ox_assert(last->alignment >= 0);  // an unaligned window is never the best
        out.alignment = &read.orientation[orientation].at(last->alignment);
        out.cacheHits = forward.hits + reverse.hits;
        out.cacheMisses = forward.misses + reverse.misses;
        out.total = log_sum_exp(lp);
        out.chosen = last->logChosen;
        out.decided = true;
    }

    // The sequences a read hits in both orientations, for a visit the sweep
    // makes itself.
    void listHitSequences(const oxSweepAhead& ahead, ReadAhead& read) {
        if (!read.prepared) return;
        for (int o = 0; o < 2; o++) {
            Orientation& r = read.orientation[o];
            if (!m_spikes.listSequencesHit(ahead.table(), basesOf(read.record, o), ahead.m_policy)) return;
            r.hitSeqs = m_spikes.hitSequences();
            r.listed = true;
        }
    }

private:
    // A read's alignment cache in one orientation: which windows it holds
    // (by alignment index), and how often it answered.
    struct Cache {
        int stored[oxAlign::cacheCapacity];
        size_t count = 0;
        int hits = 0;
        int misses = 0;
        void align(int alignment, bool keyed) {
            if (keyed && std::find(stored, stored + count, alignment) != stored + count) {
                hits++;
                return;
            }
            misses++;
            if (keyed && count < oxAlign::cacheCapacity) stored[count++] = alignment;
        }
    };
    struct Placement {
        double logSum = 0;
        double logChosen = 0;
        oxSequence* contig = nullptr;  // null: the spare
        int offset = 0;
        int alignment = -1;
    };

    // One placement of the read in one orientation, as sampleInstance makes
    // it: every spike of every candidate aligned in turn, then the spare;
    // the best candidate, unless its value per base is below the garbage
    // threshold; the chosen window aligned again. False on a random draw.
    // A window left unaligned is alone on its candidate, so it is that
    // candidate's best spike without a draw, and its bound is far enough
    // below another score that the candidate is neither near the best nor
    // within reach of any sum: the bound leaves every result as the score
    // would.
    bool place(const oxSweepAhead& ahead, const Orientation& r, Cache& cache, Placement* p) {
        const auto score = [&](int a) { return a >= 0 ? r.at(a).score : r.bounds[-1 - a]; };
        const auto localStart = [&](int a) { return a >= 0 ? r.at(a).localStart : 0; };
        const bool keyed = oxAlign::with_cache &&
                           oxAlignCache::fitsKey(int(r.at(r.spareAlignment).window.size()));
        std::vector<double>& values = m_values;
        values.clear();
        m_choices.clear();
        int from = 0;
        for (size_t c = 0; c < r.seqs.size(); c++) {
            m_weights.clear();
            for (int k = from; k < r.spikeEnd[c]; k++) {
                cache.align(r.spikeAlignment[k], keyed);
                m_weights.push_back(score(r.spikeAlignment[k]));
            }
            const int best = oxSampler::singleNearBest(m_weights);
            if (best < 0) return false;
            const int k = from + best;
            values.push_back(log_sum_exp(m_weights));
            m_choices.push_back({r.spikes[k] + localStart(r.spikeAlignment[k]) - oxAlign::extend, r.spikeAlignment[k]});
            from = r.spikeEnd[c];
        }
        cache.align(r.spareAlignment, keyed);
        values.push_back(r.at(r.spareAlignment).score);
        m_choices.push_back({r.at(r.spareAlignment).localStart, r.spareAlignment});
        int choice = oxSampler::singleNearBest(values);
        if (choice < 0) return false;
        const double L = double(r.at(r.spareAlignment).window.size() - 3 * oxAlign::extend);
        if (oxState::garbage_thresh > values[choice] / L) choice = int(values.size()) - 1;
        p->logSum = log_sum_exp(values);
        p->logChosen = values[choice];
        p->contig = choice + 1 < int(values.size()) ? ahead.m_sequences[r.seqs[choice]] : nullptr;
        p->offset = m_choices[choice].first;
        p->alignment = m_choices[choice].second;
        cache.align(p->alignment, keyed);
        return true;
    }

    oxDVec m_values;
    oxDVec m_weights;
    std::vector<std::pair<int, int>> m_choices;  // offset and alignment of each candidate's best spike

    oxAlign m_aligner;
    oxSpikeCollector m_spikes;
    oxBaseVec m_window;
    std::map<std::pair<int, int>, oxPreparedAlignment> m_undetermined;  // by window and read length

    // A read's k-mers in both orientations: index slot and last read position.
    struct ReadKmers {
        std::vector<std::pair<unsigned, int>> kmers[2];
        // Of each k-mer, its entries [first, second) in the index, once
        // ranged: read from its slot when its entries are asked for.
        std::vector<std::pair<uint32_t, uint32_t>> ranges[2];
        bool ranged = false;
    };
    // A worker prepares one batch at a time: one spare list would do, a
    // second covers a batch given up.
    static const size_t spareLists = 2;
    std::vector<std::vector<ReadAhead>> m_spareReads;
    // The windows and edits of the alignments of those lists, emptied.
    std::vector<oxBaseVec> m_windowRoom;
    std::vector<oxEditVec> m_editRoom;
    template <class Vec>
    static Vec takeRoom(std::vector<Vec>& room) {
        if (room.empty()) return Vec();
        Vec v = std::move(room.back());
        room.pop_back();
        v.clear();
        return v;
    }

    static const size_t ringSize = 2;
    ReadKmers m_ring[ringSize];
    ReadKmers* m_next = nullptr;  // of the read after the one at hand, if any

    // A read's bases in an orientation: as loaded (0) or reverse complement.
    static const oxBaseVec& basesOf(const oxReadData* record, int o) {
        return o == 0 ? record->m_rawBases : record->m_rawBasesRev;
    }
    static bool takes(const oxSweepAhead& ahead, const oxReadData* record) {
        return ahead.m_collects && int(record->m_rawBases.size()) <= ahead.m_longestRead;
    }
    void findKmers(const oxSweepAhead& ahead, const oxReadData* record, ReadKmers& k) {
        k.ranged = false;
        if (!takes(ahead, record)) {
            k.kmers[0].clear();
            k.kmers[1].clear();
            return;
        }
        // Written in place: a pair pushed back is stored in halves and read
        // back whole, which the processor cannot forward. Resized from the
        // last read's k-mers: only the pairs past them are made anew.
        const oxBaseVec& bases = record->m_rawBases;
        std::vector<std::pair<unsigned, int>>& forward = k.kmers[0];
        std::vector<std::pair<unsigned, int>>& reverse = k.kmers[1];
        forward.resize(bases.size());
        reverse.resize(bases.size());
        // The reverse complement has the reverse complements of the same
        // k-mers, in reverse order, unless only some positions are looked
        // up: they are written from the end, then moved to the front. A
        // k-mer's slot needs its reverse complement's key.
        std::pair<unsigned, int>* out = forward.data();
        if (!(ahead.m_policy.m_flags & SPIKE_EVERY_TENTH)) {
            std::pair<unsigned, int>* back = reverse.data() + reverse.size();
            forEachReadKmerBothWays(bases, ahead.m_policy, [&](unsigned code, int j, unsigned other, int at) {
                *out++ = {slotOf(code, other), j};
                *--back = {slotOf(other, code), at};
            });
            forward.resize(size_t(out - forward.data()));
            const size_t n = size_t(reverse.data() + reverse.size() - back);
            std::copy(back, back + n, reverse.data());
            reverse.resize(n);
            return;
        }
        for (int o = 0; o < 2; o++) {
            std::vector<std::pair<unsigned, int>>& kmers = k.kmers[o];
            out = kmers.data();
            forEachReadKmer(basesOf(record, o), ahead.m_policy,
                            [&](unsigned code, int j) { *out++ = {slotOfKey(code), j}; });
            kmers.resize(size_t(out - kmers.data()));
        }
    }
    // Asks for the index look-ups of a read's k-mer in both orientations:
    // step 0 the slots, step 1 the entries, which need the slots.
    static void prefetchPair(const oxSweepAhead& ahead, uint32_t slot, int step) {
        const uint32_t* const pair = &ahead.m_bucketStart[slot & ~1u];
        if (step == 0)
            prefetchLines(pair, pair + 2);
        else
            prefetchLines(&ahead.m_entries[pair[0]], &ahead.m_entries[pair[2]]);
    }
    // Reads the range of k-mer t of orientation o from its slot.
    static void range(const oxSweepAhead& ahead, ReadKmers& k, int o, size_t t) {
        const uint32_t slot = k.kmers[o][t].first;
        k.ranges[o][t] = {ahead.m_bucketStart[slot], ahead.m_bucketStart[slot + 1]};
    }
    static void rangeAll(const oxSweepAhead& ahead, ReadKmers& k) {
        for (int o = 0; o < 2; o++) {
            k.ranges[o].resize(k.kmers[o].size());
            for (size_t t = 0; t < k.kmers[o].size(); t++) range(ahead, k, o, t);
        }
        k.ranged = true;
    }
    // Each cache line of [first, last] once: a line asked for twice takes a
    // miss slot twice.
    static void prefetchLines(const uint32_t* first, const uint32_t* last) {
        const uintptr_t line = 64;
        for (uintptr_t l = reinterpret_cast<uintptr_t>(first) / line; l <= reinterpret_cast<uintptr_t>(last) / line; l++)
            oxPrefetch(reinterpret_cast<const void*>(l * line));
    }

    void collect(const oxSweepAhead& ahead, const oxReadData* record, ReadKmers& k, ReadAhead& out) {
        out.record = record;
        out.prepared = false;
        if (!takes(ahead, record)) return;
        // Ranged while the read before was collected, unless that read was
        // not collected to its end, or this read is a batch's first.
        if (!k.ranged) rangeAll(ahead, k);
        // Both orientations' spikes first: their windows' bases, asked for
        // meanwhile, are then at hand when the windows are cut.
        for (int o = 0; o < 2; o++) {
            collectSpikes(ahead, k, o, out.orientation[o]);
            prefetchWindows(ahead, out.orientation[o], int(record->m_rawBases.size()));
        }
        for (int o = 0; o < 2; o++)
            if (!cutWindows(ahead, basesOf(record, o), out, o)) return;
        boundWindows(record);
        for (int o = 0; o < 2; o++) settleWindows(basesOf(record, o), out, o);
        out.prepared = true;
    }

    static void prefetchWindows(const oxSweepAhead& ahead, const Orientation& r, int lenB) {
        const int length = lenB + 3 * oxAlign::extend;
        forEachSpikeWindow(ahead, r, [&](int, const Snapshot& snap, int start, bool) {
            const int first = std::max(start, 0), last = std::min(start + length, int(snap.bases.size())) - 1;
            if (first > last) return;
            oxPrefetch(snap.bases.data() + first);
            oxPrefetch(snap.bases.data() + last);
        });
    }

    // Calls window(k, snap, start, alone) for every spike k in order: the
    // snapshot of its candidate, where its window starts there, and whether
    // it is the candidate's only spike.
    template <class Window>
    static void forEachSpikeWindow(const oxSweepAhead& ahead, const Orientation& r, Window window) {
        int from = 0;
        for (size_t c = 0; c < r.seqs.size(); c++) {
            const Snapshot& snap = ahead.m_snapshots[r.seqs[c]];
            const bool alone = r.spikeEnd[c] - from == 1;
            for (int k = from; k < r.spikeEnd[c]; k++) window(k, snap, r.spikes[k] - oxAlign::extend - snap.left, alone);
            from = r.spikeEnd[c];
        }
    }

    void collectSpikes(const oxSweepAhead& ahead, const ReadKmers& k, int o, Orientation& r) {
        m_spikes.start(ahead.m_policy);
        // The next read's look-ups are asked for one at a time between this
        // read's, so that they never wait for a free miss slot: its index
        // slots while the first orientation is collected, and its entries
        // while the second is, when its ranges are read from the slots. A
        // k-mer's slot and entries are next to those of the other
        // orientation's k-mer in its place.
        ReadKmers* const next = m_next;
        const bool ranging = next != nullptr && o == 1;
        if (ranging)
            for (int n = 0; n < 2; n++) next->ranges[n].resize(next->kmers[n].size());
        const size_t asked = next != nullptr ? next->kmers[0].size() : 0;
        const size_t askedBoth = next != nullptr ? std::max(asked, next->kmers[1].size()) : 0;
        const auto ask = [&](size_t t) {
            if (t < asked) prefetchPair(ahead, next->kmers[0][t].first, o);
            if (ranging)
                for (int n = 0; n < 2; n++)
                    if (t < next->kmers[n].size()) range(ahead, *next, n, t);
        };
        const auto& kmers = k.kmers[o];
        const auto& ranges = k.ranges[o];
        const uint32_t* const entries = ahead.m_entries.data();
        const int lastOfKmer = oxState::K - 1;
        m_spikes.addRanges(kmers.size(), [&](size_t t) {
            ask(t);
            // A hit's place less this is where the read's first base would lie.
            const uint32_t back = uint32_t(kmers[t].second - lastOfKmer);
            return oxHitRange{entries + ranges[t].first, entries + ranges[t].second, back};
        });
        for (size_t t = kmers.size(); t < askedBoth; t++) ask(t);
        if (ranging) next->ranged = true;
        m_spikes.finish();
        // Room made once, not grown spike by spike.
        size_t total = 0;
        for (const int s : m_spikes.kept()) total += m_spikes.spikes(s).size();
        r.seqs.reserve(m_spikes.kept().size());
        r.spikeEnd.reserve(m_spikes.kept().size());
        r.spikes.reserve(total);
        for (const int s : m_spikes.kept()) {
            const std::vector<int>& spikes = m_spikes.spikes(s);
            r.total += unsigned(spikes.size());
            r.seqs.push_back(s);
            r.spikes.insert(r.spikes.end(), spikes.begin(), spikes.end());
            r.spikeEnd.push_back(int(r.spikes.size()));
        }
    }

    // One alignment still to compute: of a read's bases in one orientation
    // against one of its windows.
    struct Job {
        ReadAhead* read;
        int orientation;
        size_t alignment;
        const oxBaseVec* bases;
        // Of the window and of the read, kept here: sorting by them then
        // reads no alignment.
        std::pair<size_t, size_t> lengths;
    };
    std::vector<Job> m_jobs;
    struct alignas(32) Lanes {
        double value[oxBatchLanes];
    };
    std::vector<Lanes> m_laneRows;  // vector-aligned scratch of the lane fill

    oxPreparedAlignment& answer(const Job& job) {
        return job.read->orientation[job.orientation].alignments[job.alignment];
    }

    // The windows placement aligns the read to: one per spike, and the
    // spare's, which holds no base. For a read of known bases, a window
    // alone on its candidate whose upper bound lies more than
    // negligibleBelow under the spare's score or under another window's
    // lower bound is not aligned (place() says why that is exact). The
    // windows of both orientations are cut first, their bounds then taken
    // side by side, then each is settled: aligned or left to its bound.
    bool cutWindows(const oxSweepAhead& ahead, const oxBaseVec& bases, ReadAhead& read, int o) {
        Orientation& r = read.orientation[o];
        Cut& cut = m_cut[o];
        const int lenB = int(bases.size());
        const int length = lenB + 3 * oxAlign::extend;
        if (length > m_aligner.core.m_rows - 1 || lenB > m_aligner.core.m_cols - 1) return false;
        const bool knownBases = std::find(bases.begin(), bases.end(), nBases) == bases.end();
        const bool boundable = m_boundsHold && knownBases && lenB > 0 && lenB <= oxScoreBounds::maxReadBases;
        m_window.assign(length, nBases);
        // At most one per spike, and the spare's unless it is shared.
        r.alignments.reserve(r.spikes.size() + (knownBases ? 0 : 1));
        r.spareAlignment = knownBases ? addUndetermined(bases, r) : queue(read, o, bases, m_window);
        cut.reach = boundable ? r.at(r.spareAlignment).score : lowestScore;
        // The spikes' distinct windows, those not yet aligned pending.
        cut.count = 0;
        r.spikeAlignment.reserve(r.spikes.size());
        forEachSpikeWindow(ahead, r, [&](int, const Snapshot& snap, int start, bool alone) {
            oxCutWindow(snap.bases, start, start + length, m_window.data());
            r.spikeAlignment.push_back(pendingOf(r, cut, bases, length, boundable, alone));
        });
        // A window laid without a gap within reach of the best cannot lie
        // far below it: its upper bound is not needed.
        for (size_t a = 0; a < cut.count; a++) {
            Pending& p = cut.pending[a];
            p.bounded = boundable && p.alone && p.straight < cut.reach - negligibleBelow;
        }
        return true;
    }

    // The upper bounds of the pending windows of both orientations that
    // need one, all of a read's length against windows of one length. A
    // window that holds none of the pieces of the read as many as the edits
    // that would leave it out needs no edit count.
    void boundWindows(const oxReadData* record) {
        m_boundReads.clear();
        m_boundWindows.clear();
        m_boundPending.clear();
        const int lenB = int(record->m_rawBases.size());
        const int lenA = lenB + 3 * oxAlign::extend;
        for (int o = 0; o < 2; o++) {
            const int leavingOut =
                m_bounds.editsBelow(lenB, m_cut[o].reach - negligibleBelow, lenB / oxPieceBases);
            for (size_t a = 0; a < m_cut[o].count; a++) {
                Pending& p = m_cut[o].pending[a];
                if (!p.bounded) continue;
                const oxBase* const read = basesOf(record, o).data();
                if (leavingOut >= 0 &&
                    (leavingOut == 0 || oxEditsReachByPieces(read, lenB, p.window.data(), lenA, leavingOut))) {
                    p.upper = m_bounds.upper(lenB, leavingOut);
                    continue;
                }
                m_boundReads.push_back(read);
                m_boundWindows.push_back(p.window.data());
                m_boundPending.push_back(&p);
            }
        }
        if (m_boundPending.empty()) return;
        m_boundEdits.resize(m_boundPending.size());
        oxEditsAtLeastMany(m_boundReads.data(), lenB, m_boundWindows.data(), lenA, int(m_boundPending.size()),
                           m_boundEdits.data());
        for (size_t i = 0; i < m_boundPending.size(); i++)
            m_boundPending[i]->upper = m_bounds.upper(lenB, m_boundEdits[i]);
    }

    void settleWindows(const oxBaseVec& bases, ReadAhead& read, int o) {
        Orientation& r = read.orientation[o];
        Cut& cut = m_cut[o];
        for (size_t a = 0; a < cut.count; a++) {
            Pending& p = cut.pending[a];
            if (p.bounded && p.upper < cut.reach - negligibleBelow) {
                p.alignment = -1 - int(r.bounds.size());
                r.bounds.push_back(p.upper);
            } else {
                p.alignment = queue(read, o, bases, p.window);
            }
        }
        for (int& a : r.spikeAlignment)
            if (a < 0) a = cut.pending[size_t(-1 - a)].alignment;
    }

    static constexpr double negligibleBelow = logSumExpReach + 2;  // the 2: room for rounding

    // A spike's window not yet aligned, and what decides whether it will be.
    struct Pending {
        oxBaseVec window;
        bool alone;  // every spike with this window is alone on its candidate
        double straight;  // its lower bound, where bounds are taken
        bool bounded;     // whether its upper bound is taken
        double upper;
        int alignment;
    };
    // One orientation's windows, cut and not yet settled: the first count
    // pending ones (the others keep their room for the next read), and the
    // highest lower bound, or the spare's score, where bounds are taken.
    struct Cut {
        std::vector<Pending> pending;
        size_t count = 0;
        double reach = 0;
    };
    Cut m_cut[2];
    std::vector<const oxBase*> m_boundReads, m_boundWindows;
    std::vector<Pending*> m_boundPending;
    std::vector<int> m_boundEdits;
    std::vector<bool> m_queuedBound;  // by bound, of the read at hand
    bool m_boundsHold;
    oxScoreBounds m_bounds;

    // The window's alignment if it is the spare's, else -1 - its place in
    // the cut's pending windows, where it is added when new; the cut's reach
    // rises to the window's lower bound where bounds are taken.
    int pendingOf(const Orientation& r, Cut& cut, const oxBaseVec& bases, int length, bool boundable, bool alone) {
        if (r.at(r.spareAlignment).window == m_window) return r.spareAlignment;
        for (size_t a = 0; a < cut.count; a++)
            if (cut.pending[a].window == m_window) {
                cut.pending[a].alone &= alone;
                return -1 - int(a);
            }
        const double straight =
            boundable ? m_bounds.straight(bases.data(), int(bases.size()), m_window.data(), length, oxAlign::extend)
                      : lowestScore;
        cut.reach = std::max(cut.reach, straight);
        if (cut.count == cut.pending.size()) cut.pending.emplace_back();
        Pending& p = cut.pending[cut.count++];
        p.window.assign(m_window.begin(), m_window.end());
        p.alone = alone;
        p.straight = straight;
        return -1 - int(cut.count - 1);
    }

    // The index of a new alignment of the window: taken at once where the
    // read lies straight along it, else computed by alignAll.
    int queue(ReadAhead& read, int o, const oxBaseVec& bases, const oxBaseVec& window) {
        std::vector<oxPreparedAlignment>& alignments = read.orientation[o].alignments;
        alignments.push_back(oxPreparedAlignment{takeRoom(m_windowRoom), 0, 0, takeRoom(m_editRoom)});
        oxPreparedAlignment& a = alignments.back();
        a.window.assign(window.begin(), window.end());
        double score = 0;
        int editLen = oxAlign::outputCapacity;
        if (m_aligner.alignStraight(a.window.data(), int(a.window.size()), bases.data(), int(bases.size()), &score,
                                    m_aligner.edit, &editLen))
            keep(a, score, editLen);
        else
            m_jobs.push_back(Job{&read, o, alignments.size() - 1, &bases, {window.size(), bases.size()}});
        return int(alignments.size()) - 1;
    }

    void keep(oxPreparedAlignment& a, double score, int editLen) {
        a.score = score;
        a.localStart = m_aligner.localStart;
        a.edit.assign(m_aligner.edit, m_aligner.edit + editLen);
    }

    void alignOne(const Job& job) {
        oxPreparedAlignment& a = answer(job);
        int alignedLen = oxAlign::outputCapacity, editLen = oxAlign::outputCapacity;
        const double score = m_aligner.alignFast(a.window.data(), int(a.window.size()), job.bases->data(),
                                                 int(job.bases->size()), m_aligner.aligned, &alignedLen,
                                                 m_aligner.edit, &editLen);
        keep(a, score, editLen);
    }

    void alignLanes(size_t first, const oxPairCosts& costs) {
        const oxAlign2& core = m_aligner.core;
        const std::pair<size_t, size_t> len = m_jobs[first].lengths;
        oxBatchFill f;
        f.lenA = int(len.first);
        f.lenB = int(len.second);
        f.band = std::max(std::abs(f.lenA - f.lenB), int(oxAlign::minBand));
        f.costs = costs;
        f.padCost = core.m_padCost;
        f.gapCostA = core.m_gapCostA;
        f.gapCostB = core.m_gapCostB;
        m_laneRows.resize(oxBatchScratchDoubles(f.lenA, f.lenB, f.band) / oxBatchLanes + 1);
        f.rows = reinterpret_cast<double*>(m_laneRows.data());
        for (int l = 0; l < oxBatchLanes; l++) {
            const Job& job = m_jobs[first + l];
            f.A[l] = answer(job).window.data();
            f.B[l] = job.bases->data();
        }
        oxFillRowsBatch(f);
        for (int l = 0; l < oxBatchLanes; l++) {
            int editLen = oxAlign::outputCapacity;
            const double score = m_aligner.alignFromFill(f, l, m_aligner.edit, &editLen);
            keep(answer(m_jobs[first + l]), score, editLen);
        }
    }

    // The alignment of a read of known bases against the spare's window
    // (m_window), which holds no base: every pair costs the same whatever
    // the read's bases, so the score, start and edit depend only on the
    // lengths, and one alignment serves every read of these lengths.
    int addUndetermined(const oxBaseVec& bases, Orientation& r) {
        const std::pair<int, int> lengths(int(m_window.size()), int(bases.size()));
        auto known = m_undetermined.find(lengths);
        if (known == m_undetermined.end()) {
            int alignedLen = oxAlign::outputCapacity, editLen = oxAlign::outputCapacity;
            const double score = m_aligner.alignFast(m_window.data(), lengths.first, bases.data(), lengths.second,
                                                     m_aligner.aligned, &alignedLen, m_aligner.edit, &editLen);
            known = m_undetermined
                        .emplace(lengths, oxPreparedAlignment{m_window, score, m_aligner.localStart,
                                                              oxEditVec(m_aligner.edit, m_aligner.edit + editLen)})
                        .first;
        }
        r.shared = &known->second;
        return Orientation::sharedSpare;
    }
};

void oxPrefetchReadsAhead(const std::vector<oxReadAss*>& order, size_t position, size_t step) {
    const size_t entryAhead = 3 * step, recordAhead = 2 * step, dataAhead = step, cacheLineBytes = 64;
    if (position + entryAhead < order.size()) oxPrefetch(order[position + entryAhead]);
    if (position + recordAhead < order.size()) {
        const char* record = reinterpret_cast<const char*>(order[position + recordAhead]->m_read);
        for (size_t line = 0; line < sizeof(oxReadData); line += cacheLineBytes) oxPrefetch(record + line);
    }
    if (position + dataAhead < order.size()) {
        const oxReadData* record = order[position + dataAhead]->m_read;
        oxPrefetch(record->m_rawBases.data());
        oxPrefetch(record->m_rawBasesRev.data());
        oxPrefetchForWrite(record->m_bases.data());
        oxPrefetchForWrite(record->m_edit.data());
    }
}

uint32_t oxSweepAhead::slotOf(unsigned key, unsigned reverse) {
    return 2 * std::min(key, reverse) + (key > reverse ? 1 : 0);
}

int oxSweepAhead::preparedSpikes(const oxBaseVec* read, std::vector<oxSequence*>& spiked) const {
    if (m_read == nullptr || !m_read->prepared) return -1;
    const int o = read == &m_read->record->m_rawBases ? 0 : read == &m_read->record->m_rawBasesRev ? 1 : -1;
    if (o < 0 || !m_read->orientation[o].listed) return -1;
    const Orientation& r = m_read->orientation[o];
    return int(oxSpikedSequences(m_sequences.data(), r.hitSeqs, r.seqs,
                                 [&](size_t k, std::vector<int>& spikes) {
                                     spikes.assign(r.spikes.begin() + (k == 0 ? 0 : r.spikeEnd[k - 1]),
                                                   r.spikes.begin() + r.spikeEnd[k]);
                                 },
                                 spiked));
}

oxKmerTableView oxSweepAhead::table() const {
    oxKmerTableView view;
    if (!m_collects) return view;
    view.bucketStart = m_bucketStart.data();
    view.entries = m_entries.data();
    view.sequences = m_sequences.data();
    view.slotOfKey = &oxSweepAhead::slotOfKey;
    view.collector = m_sweepSpikes.get();
    view.longestRead = m_longestRead;
    return view;
}

uint32_t oxSweepAhead::slotOfKey(unsigned key) { return slotOf(key, oxReverseComplementKey(key)); }

namespace {
// The settings under which Worker::decide makes the choices sampleInstance
// and gibbsReads would make: alignment only, most likely, a flat offset
// prior within one-offset instances, no tempering, no forced choice, both
// orientations, regular spikes.
bool decidable(const oxState& state, oxSpikePolicy policy) {
    return oxState::alignment_only && state.m_isAlignmentOnly && oxSampler::m_isMAP && !oxState::with_geometric &&
           !oxState::with_temperature && oxInstance::WIDTH == 1 && oxState::both_orientations &&
           state.m_forcedChoice < 0 && state.m_forceFromRead < 0 && !state.m_withInstances &&
           policy.m_flags == (SPIKE_HITS | SPIKE_SPARE) && policy.m_tag == 0;
}
}  // namespace

oxSweepAhead::oxSweepAhead(oxState& state, const std::vector<oxReadAss*>& order, oxSpikePolicy policy, int threads)
    : m_state(state),
      m_order(order),
      m_policy(policy),
      m_decides(decidable(state, policy)),
      m_batches((order.size() + batchSize - 1) / batchSize),
      m_current(0),
      m_released(0),
      m_nextToTake(0),
      m_maxAhead(aheadPerThread * size_t(std::max(threads, 1)) + 2),
      m_stopping(false),
      m_read(nullptr) {
    for (size_t i = 0; i < state.m_seq.size(); i++) {
        oxSequence* seq = state.m_seq[i];
        seq->m_sweepIndex = int(i);
        m_sequences.push_back(seq);
        m_snapshots.push_back(Snapshot{seq->m_left, seq->m_bases});
    }
    // A read longer than the aligner takes is never prepared; the offsets of
    // the others reach at most their length below a sequence's start.
    const oxAlign2& core = oxAlign::aligner.core;
    m_longestRead = std::min(core.m_rows - 1 - 3 * oxAlign::extend, core.m_cols - 1);
    std::vector<int> first, end;
    for (const Snapshot& snap : m_snapshots) {
        first.push_back(snap.left);
        end.push_back(snap.left + int(snap.bases.size()));
    }
    m_collects = policy.m_tag == 0 && m_longestRead > 0 && oxState::K <= maxPairedK &&
                 m_layout.plan(first, end, m_longestRead);
    const std::vector<oxHashEntry>& hash = state.m_hash;
    const size_t keys = m_collects ? hash.size() : 0;
    // Each slot's size, then where it starts. Both tables are filled in
    // ranges of keys, one range per thread.
    const size_t parts = size_t(std::max(threads, 1));
    const auto range = [&](size_t part) { return std::make_pair(keys * part / parts, keys * (part + 1) / parts); };
    // Its pages are given on the threads first: zeroing them as they come
    // would hold the others up.
    oxReserveWithPages(m_bucketStart, 2 * keys + 1, parts);
    m_bucketStart.assign(2 * keys + 1, 0);
    oxRunInParts(parts, [&](size_t part) {
        for (size_t key = range(part).first; key < range(part).second; key++)
            m_bucketStart[slotOfKey(unsigned(key))] = uint32_t(hash[key].size());
    });
    uint32_t entries = 0;
    for (uint32_t& start : m_bucketStart) {
        const uint32_t size = start;
        start = entries;
        entries += size;
    }
    // Every entry is written below; one more, zero, keeps the address of the
    // end valid.
    m_entries.resize(size_t(entries) + 1);
    m_entries.back() = 0;
    if (m_collects) {
        oxRunInParts(parts, [&](size_t part) {
            uint32_t* out = m_entries.data();
            for (size_t key = range(part).first; key < range(part).second; key++) {
                if (hash[key].empty()) continue;
                uint32_t at = m_bucketStart[slotOfKey(unsigned(key))];
                for (const oxHashPair& entry : hash[key])
                    out[at++] = m_layout.origin[entry.first->m_sweepIndex] + uint32_t(entry.second);
            }
        });
        m_runs.find(m_bucketStart.data(), 2 * keys, m_entries.data(), m_layout, parts);
        m_sweepSpikes.reset(new oxSpikeCollector(m_layout, &m_runs, m_entries.data()));
    }
    // Workers are made here, so that a failure to make one is the caller's.
    // The sweep has one of its own, for the batches it prepares itself.
    m_own.reset(new Worker(*this));
    if (threads <= 1) return;
    // The sweep itself is one of the threads.
    for (int t = 1; t < threads; t++) m_workers.emplace_back(new Worker(*this));
    // Where the system gives fewer threads, the ones it gives do the work.
    for (std::unique_ptr<Worker>& worker : m_workers) {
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
    oxAlign::aligner.setPrepared({});
    for (oxSequence* seq : m_state.m_seq) seq->m_sweepIndex = -1;
}

void oxSweepAhead::Orientation::reset() {
    seqs.clear();
    spikeEnd.clear();
    spikes.clear();
    spikeAlignment.clear();
    hitSeqs.clear();
    listed = false;
    spareAlignment = -1;
    total = 0;
    alignments.clear();
    bounds.clear();
    shared = nullptr;
}

void oxSweepAhead::ReadAhead::reset() {
    record = nullptr;
    prepared = false;
    for (Orientation& o : orientation) o.reset();
    outcome = oxSweepOutcome();
}

void oxSweepAhead::prepareBatch(size_t batch, Worker& worker) {
    Batch& b = m_batches[batch];
    const size_t first = batch * batchSize;
    const size_t count = std::min(batchSize, m_order.size() - first);
    // A batch that fails, such as for want of memory, is left without reads:
    // the sweep computes them.
    try {
        b.reads = worker.takeReads(count);
        worker.collectBatch(*this, first, b.reads);
        worker.alignAll();
        for (ReadAhead& read : b.reads) {
            worker.decide(*this, read);
            if (!read.outcome.decided) worker.listHitSequences(*this, read);
            worker.queueBounded(*this, read);
        }
        worker.alignAll();
    } catch (...) {
        worker.forgetJobs();
        std::vector<ReadAhead>().swap(b.reads);
    }
}

void oxSweepAhead::runThread(Worker* worker) {
    // A thread holds about two batches' spikes and alignments at a time,
    // fewer where the threads share only a few batches.
    const size_t bytesPerRead = 4 << 10;
    const size_t readsPerThread = (m_order.size() + m_workers.size()) / (m_workers.size() + 1);
    oxGrowThreadHeap(std::min(2 * batchSize, readsPerThread) * bytesPerRead);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || mayFree(*worker) || mayTakeNext(); });
        if (m_stopping) {
            // What the worker holds goes back on its own thread, beside the
            // others, not on the sweep's after them. The sweep is over: no
            // one else reads these batches.
            std::deque<size_t> unfreed;
            unfreed.swap(worker->m_unfreed);
            lock.unlock();
            for (const size_t batch : unfreed) std::vector<ReadAhead>().swap(m_batches[batch].reads);
            worker->releaseRoom();
            return;
        }
        // Batches the sweep is done with are freed here, off its path.
        if (!freeOldest(lock, *worker)) prepareNext(lock, *worker);
        // With every batch taken, the room kept for later ones goes back
        // while the sweep makes its last visits.
        if (!mayTakeMore() && !worker->m_roomReleased) {
            worker->m_roomReleased = true;
            lock.unlock();
            worker->releaseRoom();
            lock.lock();
        }
    }
}

bool oxSweepAhead::mayTakeMore() const { return m_nextToTake < m_batches.size(); }

bool oxSweepAhead::mayTakeNext() const {
    return mayTakeMore() && m_nextToTake <= m_current + m_maxAhead;
}

bool oxSweepAhead::mayFree(const Worker& worker) const {
    return !worker.m_unfreed.empty() && worker.m_unfreed.front() < m_current;
}

bool oxSweepAhead::freeOldest(std::unique_lock<std::mutex>& lock, Worker& worker) {
    if (!mayFree(worker)) return false;
    std::vector<ReadAhead> done;
    done.swap(m_batches[worker.m_unfreed.front()].reads);
    worker.m_unfreed.pop_front();
    lock.unlock();
    worker.recycle(done);
    lock.lock();
    return true;
}

bool oxSweepAhead::prepareNext(std::unique_lock<std::mutex>& lock, Worker& worker) {
    if (!mayTakeNext()) return false;
    const size_t batch = m_nextToTake++;
    lock.unlock();
    prepareBatch(batch, worker);
    lock.lock();
    worker.m_unfreed.push_back(batch);
    m_batches[batch].done = true;
    m_changed.notify_all();
    return true;
}

void oxSweepAhead::visit(size_t position) {
    const size_t batch = position / batchSize;
    if (batch != m_current || m_read == nullptr) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_current = batch;
        if (m_threads.empty()) {
            lock.unlock();
            for (; m_released < batch; m_released++) m_own->recycle(m_batches[m_released].reads);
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
    }
    static const ReadAhead unprepared;
    const std::vector<ReadAhead>& reads = m_batches[batch].reads;
    m_read = reads.empty() ? &unprepared : &reads[position % batchSize];
    if (!m_read->prepared) {
        oxAlign::aligner.setPrepared({});
        return;
    }
    const Orientation* const r = m_read->orientation;
    oxAlign::aligner.setPrepared({{&m_read->record->m_rawBases, &r[0].alignments, r[0].shared},
                                  {&m_read->record->m_rawBasesRev, &r[1].alignments, r[1].shared}});
}

const oxSweepOutcome* oxSweepAhead::outcome() const {
    if (m_read == nullptr || !m_read->outcome.decided) return nullptr;
    return &m_read->outcome;
}
