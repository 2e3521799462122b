#include "oxVisitReplay.h"

#include <algorithm>

#include "oxPlacementRule.h"
#include "oxSampler.h"

void oxVisitReplay::CacheReplay::align(int alignment, bool used) {
    const oxAlign::CacheStep step =
        oxAlign::cacheStep(used, std::find(stored, stored + count, alignment) != stored + count, count);
    if (step.hit)
        hits++;
    else
        misses++;
    if (step.store) stored[count++] = alignment;
}

int oxVisitReplay::Pick::operator()(const oxDVec& values) const {
    return draws ? int(oxSampler::lmnrnd(values, false)) : oxSampler::choiceWithoutDraw(values, false);
}

void oxVisitReplay::decide(oxReadAhead& read) {
    read.outcome = oxSweepOutcome();
    if (!read.prepared || !m_snapshot.decides) return;
    oxSweepOutcome out;
    if (replayVisit(read, Pick{false}, out)) read.outcome = out;
}

bool oxVisitReplay::replayable(const oxReadAhead& read) const {
    if (!read.prepared || !m_snapshot.decides) return false;
    for (const oxPreparedOrientation& r : read.orientation) {
        if (!r.listed) return false;
        for (const int s : r.candidates)
            if (!m_snapshot.sequences[s]->m_isContig) return false;
    }
    return true;
}

bool oxVisitReplay::replayWithDraws(const oxReadAhead& read, oxSweepOutcome& out) {
    // Every check comes before the first draw: once drawn, the visit must go on.
    if (!replayable(read)) return false;
    const bool replayed = replayVisit(read, Pick{true}, out);
    ox_assert(replayed);
    return true;
}

bool oxVisitReplay::replayVisit(const oxReadAhead& read, Pick pick, oxSweepOutcome& out) {
    out = oxSweepOutcome();
    const bool allHit = pick.draws;
    CacheReplay forward, reverse;
    Placement flipped, kept, again;
    const double readLength = double(read.record->length());
    if (!replayPlacement(read.orientation[1], readLength, reverse, pick, allHit, &flipped) ||
        !replayPlacement(read.orientation[0], readLength, forward, pick, allHit, &kept))
        return false;
    const oxDVec lp = {kept.logSum, flipped.logSum};
    const int orientation = pick(lp);
    if (orientation < 0) return false;
    out.readSpikeCount = int(read.orientation[0].hitSpikes + read.orientation[1].hitSpikes);
    out.spikeTotal = out.readSpikeCount;
    out.spikeCalls = 2;
    const Placement* last = &kept;
    if (orientation == 1) {
        if (!replayPlacement(read.orientation[1], readLength, reverse, pick, allHit, &again)) return false;
        out.spikeTotal += int(read.orientation[1].hitSpikes);
        out.spikeCalls = 3;
        last = &again;
    }
    // Only a contig keeps a read; another sequence would detach it.
    if (last->contig != nullptr && !last->contig->m_isContig) return false;
    out.reversed = orientation == 1;
    out.contig = last->contig;
    out.offset = last->offset;
    ox_assert(last->alignment >= 0);  // an unaligned window is never the best
    out.alignment = &read.orientation[orientation].alignment(last->alignment);
    out.bases = &read.bases(orientation);
    out.cacheHits = forward.hits + reverse.hits;
    out.cacheMisses = forward.misses + reverse.misses;
    out.total = log_sum_exp(lp);
    out.chosen = last->logChosen;
    out.decided = true;
    return true;
}

// One placement in one orientation, as sampleInstance makes it: every spike
// of every candidate aligned in turn, then the spare's window; the best
// candidate, unless the garbage rule sends the read to the spare; the chosen
// window aligned again. False on a random draw. A window left unaligned is
// alone on its candidate, so it is that candidate's best spike without a
// draw, and its bound lies far enough below another score that the
// candidate is neither near the best nor within reach of any sum.
bool oxVisitReplay::replayPlacement(const oxPreparedOrientation& r, double readLength, CacheReplay& cache, Pick pick,
                                    bool allHit, Placement* p) {
    const auto localStart = [&](int a) { return a >= 0 ? r.alignment(a).localStart : 0; };
    const bool cached = oxAlign::usesCache(true, int(r.alignment(r.spareAlignment).window.size()));
    m_values.clear();
    m_choices.clear();
    int from = 0;
    // The candidates with spikes, in first-hit order; where allHit, the
    // sequences hit that keep none lie between them, as the sweep's
    // sampleO values them: no offset, no alignment, no draw.
    size_t c = 0;
    const size_t entries = allHit ? r.hitSeqs.size() : r.candidates.size();
    for (size_t e = 0; e < entries; e++) {
        if (allHit && (c == r.candidates.size() || r.candidates[c] != r.hitSeqs[e])) {
            m_values.push_back(noOffsetLogProb);
            m_choices.push_back({r.hitSeqs[e], 0, -1});
            continue;
        }
        m_weights.clear();
        for (int k = from; k < r.candidateEnd[c]; k++) {
            cache.align(r.spikeAlignment[k], cached);
            m_weights.push_back(r.scoreOf(r.spikeAlignment[k]));
        }
        const int best = pick(m_weights);
        if (best < 0) return false;
        const int k = from + best;
        m_values.push_back(log_sum_exp(m_weights));
        m_choices.push_back(
            {r.candidates[c], oxAlignedOffset(r.spikes[k], localStart(r.spikeAlignment[k])), r.spikeAlignment[k]});
        from = r.candidateEnd[c];
        c++;
    }
    ox_assert(c == r.candidates.size());
    cache.align(r.spareAlignment, cached);
    m_values.push_back(r.alignment(r.spareAlignment).score);
    m_choices.push_back(
        {-1, oxAlignedOffset(oxSpareSpike(), r.alignment(r.spareAlignment).localStart), r.spareAlignment});
    const oxPlacementChoice placement =
        oxChoosePlacement(m_values, pick, oxState::alignment_only, readLength, oxState::garbage_thresh);
    const int choice = placement.candidate;
    if (choice < 0) return false;
    const Choice& chosen = m_choices[choice];
    // A sequence hit without spikes lies far below the spare: never chosen.
    ox_assert(m_values[choice] > noOffsetThreshold);
    p->logSum = placement.logSum;
    p->logChosen = placement.logChosen;
    p->contig = chosen.sequence >= 0 ? m_snapshot.sequences[chosen.sequence] : nullptr;
    p->offset = chosen.offset;
    p->alignment = chosen.alignment;
    cache.align(p->alignment, cached);
    return true;
}
