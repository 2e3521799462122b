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

void oxVisitReplay::decide(oxReadAhead& read) {
    oxSweepOutcome& out = read.outcome;
    out = oxSweepOutcome();
    if (!read.prepared || !m_snapshot.decides) return;
    CacheReplay forward, reverse;
    Placement flipped, kept, again;
    const double readLength = double(read.record->length());
    if (!replayPlacement(read.orientation[1], readLength, reverse, &flipped) ||
        !replayPlacement(read.orientation[0], readLength, forward, &kept))
        return;
    const oxDVec lp = {kept.logSum, flipped.logSum};
    const int orientation = oxSampler::choiceWithoutDraw(lp, false);
    if (orientation < 0) return;
    out.readSpikeCount = int(read.orientation[0].hitSpikes + read.orientation[1].hitSpikes);
    out.spikeTotal = out.readSpikeCount;
    out.spikeCalls = 2;
    const Placement* last = &kept;
    if (orientation == 1) {
        if (!replayPlacement(read.orientation[1], readLength, reverse, &again)) return;
        out.spikeTotal += int(read.orientation[1].hitSpikes);
        out.spikeCalls = 3;
        last = &again;
    }
    // Only a contig keeps a read; another sequence would detach it.
    if (last->contig != nullptr && !last->contig->m_isContig) return;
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
}

// One placement in one orientation, as sampleInstance makes it: every spike
// of every candidate aligned in turn, then the spare's window; the best
// candidate, unless the garbage rule sends the read to the spare; the chosen
// window aligned again. False on a random draw. A window left unaligned is
// alone on its candidate, so it is that candidate's best spike without a
// draw, and its bound lies far enough below another score that the
// candidate is neither near the best nor within reach of any sum.
bool oxVisitReplay::replayPlacement(const oxPreparedOrientation& r, double readLength, CacheReplay& cache,
                                    Placement* p) {
    const auto localStart = [&](int a) { return a >= 0 ? r.alignment(a).localStart : 0; };
    const bool cached = oxAlign::usesCache(true, int(r.alignment(r.spareAlignment).window.size()));
    m_values.clear();
    m_choices.clear();
    int from = 0;
    for (size_t c = 0; c < r.candidates.size(); c++) {
        m_weights.clear();
        for (int k = from; k < r.candidateEnd[c]; k++) {
            cache.align(r.spikeAlignment[k], cached);
            m_weights.push_back(r.scoreOf(r.spikeAlignment[k]));
        }
        const int best = oxSampler::choiceWithoutDraw(m_weights, false);
        if (best < 0) return false;
        const int k = from + best;
        m_values.push_back(log_sum_exp(m_weights));
        m_choices.push_back({oxAlignedOffset(r.spikes[k], localStart(r.spikeAlignment[k])), r.spikeAlignment[k]});
        from = r.candidateEnd[c];
    }
    cache.align(r.spareAlignment, cached);
    m_values.push_back(r.alignment(r.spareAlignment).score);
    m_choices.push_back({oxAlignedOffset(oxSpareSpike(), r.alignment(r.spareAlignment).localStart), r.spareAlignment});
    const auto withoutDraw = [](const oxDVec& values) { return oxSampler::choiceWithoutDraw(values, false); };
    const oxPlacementChoice placement =
        oxChoosePlacement(m_values, withoutDraw, oxState::alignment_only, readLength, oxState::garbage_thresh);
    const int choice = placement.candidate;
    if (choice < 0) return false;
    p->logSum = placement.logSum;
    p->logChosen = placement.logChosen;
    p->contig = choice + 1 < int(m_values.size()) ? m_snapshot.sequences[r.candidates[choice]] : nullptr;
    p->offset = m_choices[choice].first;
    p->alignment = m_choices[choice].second;
    cache.align(p->alignment, cached);
    return true;
}
