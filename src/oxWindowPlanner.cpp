/*
 * Decides, for one read at a time, which candidate windows go to the alignment queue and which are
 * left with only an upper bound on their score. planWindows cuts and deduplicates the windows of
 * both orientations into m_cut, bounds the unpromising ones in one batch, then settles each as an
 * alignment or a bound. The cuts are scratch space that the next read overwrites, so alignBounded,
 * which runs later on an undecided read, cuts its windows again from the snapshot. Between the
 * steps, negative entries of spikeAlignment change meaning: first a place among the pending
 * windows, at the end an index into bounds.
 */
#include "oxWindowPlanner.h"

#include <algorithm>

oxWindowPlanner::oxWindowPlanner(const oxSweepSnapshot& snapshot, oxAlignmentQueue& queue)
    : m_snapshot(snapshot), m_queue(queue) {
    const oxAlign2& core = queue.core();
    // Both conversions must succeed for m_boundsHold; otherwise no read is boundable and every
    // distinct window is aligned.
    oxPairCosts pair;
    m_boundsHold = oxPairCosts::fromTable(&core.m_cost[0][0], &pair) &&
                   oxScoreBounds::fromCosts(pair, core.m_gapCostA, core.m_gapCostB, core.m_padCost, &m_bounds);
}

void oxWindowPlanner::prefetchWindows(const oxPreparedOrientation& r, int readLength) const {
    const int length = oxWindowLength(readLength);
    m_snapshot.forEachSpikeWindow(r, [&](int, const oxSweepSnapshot::Consensus& seq, int start, bool) {
        // Clips the window to the consensus: start -3 with length 35 on 100 bases touches
        // positions 0 and 31. A window wholly outside has first > last and is skipped, so no
        // address beyond the bases is formed.
        const int first = std::max(start, 0), last = std::min(start + length, int(seq.bases.size())) - 1;
        if (first > last) return;
        oxPrefetch(seq.bases.data() + first);
        oxPrefetch(seq.bases.data() + last);
    });
}

bool oxWindowPlanner::planWindows(oxReadAhead& read) {
    // Both orientations are cut first, their bounds then taken side by side.
    for (int o = 0; o < 2; o++)
        if (!cutWindows(read, o)) return false;
    boundWindows(read);
    for (int o = 0; o < 2; o++) settleWindows(read, o);
    return true;
}

bool oxWindowPlanner::cutWindows(oxReadAhead& read, int o) {
    const oxBaseVec& bases = read.bases(o);
    oxPreparedOrientation& r = read.orientation[o];
    Cut& cut = m_cut[o];
    const int lenB = int(bases.size());
    const int length = oxWindowLength(lenB);
    if (!m_queue.fits(length, lenB)) return false;
    const bool knownBases = std::find(bases.begin(), bases.end(), nBases) == bases.end();
    const bool boundable = m_boundsHold && knownBases && lenB > 0 && lenB <= oxScoreBounds::maxReadBases;
    // All undetermined bases: this is the spare's window, and it must be added before the spikes
    // overwrite m_window.
    m_window.assign(length, nBases);
    // At most one per spike, and the spare's unless it is shared.
    r.alignments.reserve(r.spikes.size() + (knownBases ? 0 : 1));
    r.spareAlignment =
        knownBases ? m_queue.addSharedSpare(m_window, bases, r) : m_queue.addAlignment(read, o, bases, m_window);
    // The spare's score is read here already, before the queue is worked off, so only the shared
    // spare can serve as the starting reach. A read with undetermined bases is never boundable and
    // starts at lowestScore.
    cut.reach = boundable ? r.alignment(r.spareAlignment).score : lowestScore;
    // The spikes' distinct windows, those not yet aligned pending.
    cut.count = 0;
    r.spikeAlignment.reserve(r.spikes.size());
    m_snapshot.forEachSpikeWindow(r, [&](int, const oxSweepSnapshot::Consensus& seq, int start, bool alone) {
        oxCutWindow(seq.bases, start, start + length, m_window.data());
        r.spikeAlignment.push_back(pendingOf(r, cut, bases, boundable, alone));
    });
    // A window laid without a gap within reach of the best cannot lie far
    // below it: its upper bound is not needed.
    for (size_t a = 0; a < cut.count; a++) {
        // This waits until every spike is cut, because a later window can still raise reach or
        // clear alone on an earlier one.
        Pending& p = cut.pending[a];
        p.bounded = boundable && p.alone && p.straight < cut.reach - negligibleBelow;
    }
    return true;
}

// The upper bounds of the pending windows of both orientations that need
// one, all of a read's length against windows of one length. A window that
// holds none of the pieces of the read as many as the edits that would
// leave it out needs no edit count.
void oxWindowPlanner::boundWindows(const oxReadAhead& read) {
    m_boundReads.clear();
    m_boundWindows.clear();
    m_boundPending.clear();
    const int lenB = int(read.record->length());
    const int lenA = oxWindowLength(lenB);
    for (int o = 0; o < 2; o++) {
        // The number of edits that would put a window out of reach, looked for up to one per piece
        // of the read; a negative result sends the window to the full edit count.
        const int leavingOut = m_bounds.editsBelow(lenB, m_cut[o].reach - negligibleBelow, lenB / oxPieceBases);
        for (size_t a = 0; a < m_cut[o].count; a++) {
            Pending& p = m_cut[o].pending[a];
            if (!p.bounded) continue;
            const oxBase* const bases = read.bases(o).data();
            // With the read split into k separate pieces, each piece missing from the window costs
            // at least one edit, so a window holding none of them has at least k. That already
            // proves the bound, and the exact count is saved.
            if (leavingOut >= 0 &&
                (leavingOut == 0 || oxEditsReachByPieces(bases, lenB, p.window.data(), lenA, leavingOut))) {
                p.upper = m_bounds.upper(lenB, leavingOut);
                continue;
            }
            m_boundReads.push_back(bases);
            m_boundWindows.push_back(p.window.data());
            // These pointers stay valid because the pending vectors do not grow again until the
            // next read is cut.
            m_boundPending.push_back(&p);
        }
    }
    if (m_boundPending.empty()) return;
    m_boundEdits.resize(m_boundPending.size());
    oxEditsAtLeastMany(m_boundReads.data(), lenB, m_boundWindows.data(), lenA, int(m_boundPending.size()),
                       m_boundEdits.data());
    for (size_t i = 0; i < m_boundPending.size(); i++) m_boundPending[i]->upper = m_bounds.upper(lenB, m_boundEdits[i]);
}

void oxWindowPlanner::settleWindows(oxReadAhead& read, int o) {
    const oxBaseVec& bases = read.bases(o);
    oxPreparedOrientation& r = read.orientation[o];
    Cut& cut = m_cut[o];
    for (size_t a = 0; a < cut.count; a++) {
        Pending& p = cut.pending[a];
        // bounded is tested first because upper is set only for bounded windows; otherwise it may
        // be left over from an earlier read. The comparison uses the final reach of this
        // orientation alone.
        if (p.bounded && p.upper < cut.reach - negligibleBelow) {
            // The first bound is coded -1, the second -2, which keeps them apart from alignment
            // indices, which start at 0.
            p.alignment = -1 - int(r.bounds.size());
            r.bounds.push_back(p.upper);
        } else {
            p.alignment = m_queue.addAlignment(read, o, bases, p.window);
        }
    }
    // Each entry is translated exactly once: its replacement may itself be negative, now naming a
    // bound, and a second pass would misread it as a pending place.
    for (int& a : r.spikeAlignment)
        if (a < 0) a = cut.pending[size_t(-1 - a)].alignment;
}

int oxWindowPlanner::pendingOf(const oxPreparedOrientation& r, Cut& cut, const oxBaseVec& bases, bool boundable,
                               bool alone) {
    // A window wholly off its consensus equals the spare's and shares its alignment, so it never
    // becomes pending.
    if (r.alignment(r.spareAlignment).window == m_window) return r.spareAlignment;
    for (size_t a = 0; a < cut.count; a++)
        if (cut.pending[a].window == m_window) {
            // One spike that shares its candidate with others is enough to bar the window from
            // being bounded, whichever spike came first.
            cut.pending[a].alone &= alone;
            return -1 - int(a);
        }
    const double straight = boundable ? m_bounds.straight(bases.data(), int(bases.size()), m_window.data(),
                                                          int(m_window.size()), oxAlign::extend)
                                      : lowestScore;
    cut.reach = std::max(cut.reach, straight);
    // Entries are reused across reads to keep their window storage, so every field read later must
    // be set anew: window, alone and straight here, the others in the later steps. The reference
    // is taken after emplace_back, which may move the entries.
    if (cut.count == cut.pending.size()) cut.pending.emplace_back();
    Pending& p = cut.pending[cut.count++];
    p.window.assign(m_window.begin(), m_window.end());
    p.alone = alone;
    p.straight = straight;
    return -1 - int(cut.count - 1);
}

void oxWindowPlanner::alignBounded(oxReadAhead& read) {
    if (!read.prepared || read.outcome.decided) return;
    for (int o = 0; o < 2; o++) {
        oxPreparedOrientation& r = read.orientation[o];
        if (r.bounds.empty()) continue;
        const oxBaseVec& bases = read.bases(o);
        const int length = oxWindowLength(int(bases.size()));
        // One flag per bound, as several spikes can share a window and it must be queued only
        // once.
        m_boundQueued.assign(r.bounds.size(), false);
        m_window.resize(length);
        m_snapshot.forEachSpikeWindow(r, [&](int k, const oxSweepSnapshot::Consensus& seq, int start, bool) {
            // The settled code tells the cases apart: 0 or more is already aligned, while -1 - a
            // gives the bound's index. The entry itself is left unchanged here.
            const int a = r.spikeAlignment[k];
            if (a >= 0 || m_boundQueued[-1 - a]) return;
            m_boundQueued[-1 - a] = true;
            oxCutWindow(seq.bases, start, start + length, m_window.data());
            m_queue.addAlignment(read, o, bases, m_window);
        });
    }
}
