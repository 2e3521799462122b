// Read placement on the assembly state: candidate offsets from shared
// k-mers, the choice of a place for one read, and the sweep over all reads.
#include <algorithm>
#include <ctime>
#include <future>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>

#include "oxAlign.h"
#include "oxEditString.h"
#include "oxKmerHits.h"
#include "oxParallel.h"
#include "oxPlacementRule.h"
#include "oxSampler.h"
#include "oxState.h"
#include "oxSweepAhead.h"

namespace {
// countReadSpikes clamps to the last bin, so bin 19 also holds all higher counts: a read with 37
// spikes is counted there.
const int histogramBins = 20;
const unsigned progressEvery = 1000;
const int listedHead = 50;  // sequences listed before " ... "
const oxSpikePolicy regularSpikes = {SPIKE_HITS | SPIKE_SPARE, 0};
const oxSpikePolicy spareOnlySpikes = {SPIKE_SPARE, 0};

// A visited read's spikes from k-mer hits over its first two placements.
void countReadSpikes(oxReadAss* ra, int spikes, oxSweepCounts& counts) {
    // The count leaves out the spare's own spike but adds up both orientations, so one k-mer spike
    // in each already makes 2 and the read is not settled here. visitRead may still settle it
    // afterwards.
    ra->m_isSettled = spikes <= 1;
    counts.histogram[std::min(spikes, histogramBins - 1)] += 1;
}

}  // namespace

// Fills m_spikedSeqs with the candidate sequences and each one's m_spikes with offsets to try, and
// returns the number of spikes. A ready answer from the look-ahead is tried first, then its table,
// then a k-mer index. The lists stay valid until the next call, which starts by clearing
// m_spikedSeqs.
unsigned oxState::computeSpikes(const oxBaseVec* read, oxSpikePolicy policy) {
    m_spikedSeqs.clear();
    unsigned total_spikes = 0;
    // The look-ahead's table counts hits in cache-sized bins, and those of
    // k-mers that repeat with a period per run, rather than one by one.
    // The look-ahead may have done it already, on a thread of its own.
    int fromTable = m_ahead != nullptr ? m_ahead->preparedSpikes(read, m_spikedSeqs) : -1;
    // A negative value means that this source gave no answer. Without a look-ahead it stays -1 and
    // the k-mer index is walked below.
    if (fromTable < 0 && m_ahead != nullptr)
        fromTable = oxSpikesFromTable(m_ahead->table(), *read, policy, m_spikedSeqs);
    if (fromTable >= 0) {
        total_spikes = unsigned(fromTable);
    } else {
        const auto hit = [this](oxSequence* seq, int offset) {
            // The first hit on a sequence lists it once and clears the spikes an earlier read left
            // there; later hits only add offsets.
            if (!seq->m_isVisited) {
                seq->m_isVisited = true;
                seq->m_spikes.clear();
                m_spikedSeqs.push_back(seq);
            }
            seq->m_spikes.push_back(offset);
        };
        if (m_kmerTable.built())
            forEachKmerHit(m_kmerTable, *read, policy, hit);
        else
            forEachKmerHit(m_hash, *read, policy, hit);
        // Pruning waits until all hits are in. The mark is taken off again here, or the next
        // read's hits would be added to these old spikes and the sequence would not be listed.
        for (oxSequence* seq : m_spikedSeqs) {
            total_spikes += seq->pruneSpikes(policy);
            seq->m_isVisited = false;
        }
    }
    // The spare goes in last, with a single spike, so a read without any k-mer hit still has one
    // candidate. getM relies on this place to recognise it.
    if (policy.m_flags & SPIKE_SPARE) {
        oxSequence* spare = m_seq.back();
        m_spikedSeqs.push_back(spare);
        spare->m_spikes.assign(1, oxSpareSpike());
        total_spikes += 1;
    }
    ox_assert(total_spikes>0);
    return total_spikes;
}

// Gives the sequences' read counts in list order, as weights for the choice. The spare holds no
// reads, and log(0) would rule it out, so its entry becomes m_gamma: counts 5, 2, 0 with m_gamma
// 0.5 give 5, 2, 0.5.
oxDVec oxState::getM(bool fromSpiked, bool withLast) {
    const std::vector<oxSequence*>& seq_array = fromSpiked ? m_spikedSeqs : m_seq;
    const bool with_last = withLast;
    // Leaving out the last entry is only right if that entry is the spare.
    ox_assert(with_last || (seq_array.back() == m_seq.back()));
    const size_t n = withLast ? seq_array.size() : seq_array.size() - 1;
    oxDVec M(n);
    for (size_t i = 0; i < n; i++) M[i] = double(seq_array[i]->m_M);
    if (withLast && seq_array.back() == m_seq.back()) {
        ox_assert(M.back() == 0);
        M.back() = m_gamma;
    }
    return M;
}

// Places one read in its current orientation: collects the candidates, scores the read against
// each, chooses one, and makes an instance there that the read is set to. The read itself is not
// marked assigned; visitRead does that, or undoes the placement when it was only a trial.
oxLogProb oxState::sampleInstance(oxInstance* ins, oxReadAss* ra, oxSpikePolicy policy, bool trace) {
    const oxReadAss* read = ra;
    ox_assert(read != __null);
    oxReadData* record = ra->m_read;
    const oxBaseVec& bases = record->currentBases();
    oxAlignCacheSet* cache = &record->currentCache();
    if (trace) std::cout << "-----    Sampling a location for " << (ins ? "an instance" : "a read") << "\n";

    const unsigned nSpikes = computeSpikes(&bases, policy);
    ox_assert(nSpikes > 0);
    // One is taken off for the spare, so 4 spikes count as 3. m_spikeTotal runs over the whole
    // sweep, while visitRead sets m_readSpikeCount to zero for each read.
    m_spikeTotal += int(nSpikes) - 1;
    m_readSpikeCount += int(nSpikes) - 1;
    m_spikeCalls += 1;

    const size_t candidates = m_spikedSeqs.size();
    std::vector<oxParticle>& particles = m_particles;
    // The same index stands for the same candidate in particles, logPy, logPsy and m_spikedSeqs.
    // Both buffers are members, kept between calls, so they are sized anew for each read.
    particles.assign(candidates, oxParticle{0, 0, nullptr, 0, nullptr});
    oxDVec& logPy = m_candidateLogPy;
    logPy.resize(candidates);
    // The candidates' records, mostly of sequences hit by chance, are asked
    // for ahead: they lie far apart.
    const size_t candidateAhead = 8;
    for (size_t i = 0; i < candidates; i++) {
        if (i + candidateAhead < candidates) oxPrefetchForWrite(&m_spikedSeqs[i + candidateAhead]->m_logPy);
        particles[i].cache = cache;
        logPy[i] = m_spikedSeqs[i]->sampleO(nullptr, &bases, &particles[i], trace).logSum;
    }
    if (m_withInstances) ox_assert(false);
    // Alignment only: the prior over sequences does not enter the choice.
    oxDVec logPsy = alignment_only ? logPy : log(getM(true, true)) + logPy;
    // The factor applies to the logs, so a lead of 2 shrinks to 1 at 0.5 and grows to 4 at 2.
    if (with_temperature) logPsy = logPsy * temperature;
    if (trace) std::cout << "logPy: " << logPy << "logPsy: " << logPsy;

    // The sampler is called even when m_forcedChoice then replaces its result. The forced value is
    // an index into the candidates of this read, not into m_seq.
    const auto drawOrForce = [this, &logPsy](const oxDVec&) {
        int choice = int(oxSampler::lmnrnd(logPsy, false));
        if (m_forcedChoice >= 0) {
            const int seq_choice = m_forcedChoice;
            ox_assert(seq_choice < (int)logPsy.size());
            choice = seq_choice;
        }
        return choice;
    };
    const oxPlacementChoice placement =
        oxChoosePlacement(logPsy, drawOrForce, alignment_only, double(bases.size()), garbage_thresh);
    const int choice = placement.candidate;
    const oxLogProb result{placement.logSum, placement.logChosen};
    if (trace) std::cout << "choice " << choice << "\n";

    oxParticle& chosen = particles[choice];
    oxSequence* seq = m_spikedSeqs[choice];
    seq->setFreeze(false);
    oxInstance* placed = newIns(seq, chosen.o);
    placed->assign(true);
    chosen.ins = placed;

    record->resetAlignment();
    // Passed by address: it goes in as the chosen spike and is compared below with the place the
    // alignment came to.
    int again = chosen.o_spike;
    // Every candidate has been scored by now, so the chosen one is aligned once more before
    // updateAlignment takes the result from the shared aligner.
    seq->logPy_align(bases, &again, cache, false);
    // The repeated alignment has to end at the place already given to the instance. Choices at or
    // below noOffsetThreshold are not held to this.
    if (logPsy[choice] > noOffsetThreshold && again != chosen.o_read + placed->m_offset) {
        std::cout << "re-alignment moved: " << again << " != " << chosen.o_read + placed->m_offset << "\n";
        print_bases(&bases);
        ox_assert(false);
    }
    record->updateAlignment(true, trace, &oxAlign::aligner);
    ra->setIns(placed, chosen.o_read);

    // The read went to the spare. That sequence becomes an ordinary one with the policy's tag, and
    // a new empty one takes its place, since computeSpikes and getM count on the last entry of
    // m_seq being empty.
    if (m_seq.back()->m_M > 0) {
        m_seq.back()->m_tag = policy.m_tag;
        oxSequence* spare = newSeq(nullptr);
        spare->m_stateHash = &m_hash;
        spare->updateHash(MIN_INDEX, MAX_INT, 1);
    }
    ox_assert(m_seq.back()->getM() == 0);
    return result;
}

// One differing setting is enough for false. The two force fields count as unset when negative,
// and the policy must match regularSpikes in both flags and tag.
bool oxState::visitsFollowSharedRules(oxSpikePolicy policy) const {
    return alignment_only && m_isAlignmentOnly && oxSampler::m_isMAP && !with_geometric && !with_temperature &&
           oxInstance::WIDTH == 1 && both_orientations && m_forcedChoice < 0 && m_forceFromRead < 0 &&
           !m_withInstances && policy.m_flags == regularSpikes.m_flags && policy.m_tag == regularSpikes.m_tag;
}

// The read list is taken by value, as the sweep has always taken it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
oxLogProb oxState::gibbsReads(std::vector<oxReadAss*> reads, GIBBS_POLICY policy) {
    const oxSpikePolicy spikePolicy = startSweep(policy);
    const std::vector<oxReadAss*> sweep = sweepOrder(reads, policy);
    // The mark makes visitReads pass over these reads once. With GIBBS_GIVEN_READS absent the
    // sweep runs over all of m_reads, so this leaves the given ones out of it.
    if (policy & GIBBS_SKIP_GIVEN_ONCE)
        for (oxReadAss* r : reads) r->m_skipOnce = true;
    oxSweepCounts counts;
    // Each read is visited once: its caches are not needed after its turn.
    const bool dropCaches = m_isAlignmentOnly && !(policy & GIBBS_GIVEN_READS);
    const unsigned visited = visitReads(sweep, spikePolicy, dropCaches, counts);
    finishSweep(visited, counts);
    return oxLogProb{counts.total, counts.chosen};
}

oxSpikePolicy oxState::startSweep(GIBBS_POLICY policy) {
    const GIBBS_POLICY gibbs_policy = policy;
    // The policy cannot switch both orientations on by itself: visitRead looks only at
    // both_orientations, so a policy that asks for them must find that set.
    ox_assert(! (gibbs_policy & GIBBS_BOTH_ORIENTATIONS) || both_orientations);
    for (oxSequence* seq : m_seq) seq->setFreeze(false);
    if (policy & GIBBS_ONLY_NEW_SEQ) {
        std::cout << "spike only in new seq\n";
        return spareOnlySpikes;
    }
    std::cout << "Regular spikes.\n";
    return regularSpikes;
}

// Also builds the k-mer index, for given reads too, so it has to run before any visit. The drawn
// order is returned as pointers into m_reads, which must not grow or move until the sweep is over.
std::vector<oxReadAss*> oxState::sweepOrder(const std::vector<oxReadAss*>& reads, GIBBS_POLICY policy) {
    // The order is drawn while the index is built, on a thread of its own
    // where the run has more than one: nothing else draws meanwhile.
    const bool givenReads = (policy & GIBBS_GIVEN_READS) != 0;
    const auto drawOrder = [this, policy] {
        return oxSampler::randomPermutation(unsigned(m_reads.size()), (policy & GIBBS_ONLY_NEW_SEQ) != 0);
    };
    std::future<std::vector<int>> order;
    if (!givenReads) {
        try {
            order = std::async(threadCount() > 1 ? std::launch::async : std::launch::deferred, drawOrder);
        } catch (const std::system_error&) {
            // std::async throws this when no thread can be started. The draw then runs on the
            // calling thread, inside get().
            order = std::async(std::launch::deferred, drawOrder);
        }
    }
    buildHash();
    if (givenReads) return reads;
    const std::vector<int> drawn = order.get();
    std::vector<oxReadAss*> sweep;
    sweep.reserve(drawn.size());
    for (int index : drawn) sweep.push_back(&m_reads[index]);
    return sweep;
}

// Goes through the sweep in order and gives each read either its ready outcome or a full visit.
// Returns the number of reads visited, without the skipped ones.
unsigned oxState::visitReads(const std::vector<oxReadAss*>& sweep, oxSpikePolicy spikePolicy, bool dropCaches,
                             oxSweepCounts& counts) {
    m_spikeTotal = 0;
    m_spikeCalls = 0;
    m_lookAheadVisits = VisitKinds();
    oxAlign::aligner.getCacheHits(true);
    counts.histogram.assign(histogramBins, 0);
    // Without consensus changes during the sweep, spikes and alignments
    // can be computed ahead of the reads' turn.
    // The visits' spike collections read it until it goes, however the
    // sweep ends; the repeated sequences are noted while no base changes.
    struct AheadInUse {
        oxState& state;
        // Runs when the sweep ends normally and also when a visit throws, so no later call finds a
        // look-ahead that has gone.
        ~AheadInUse() {
            state.m_ahead = nullptr;
            state.noteRepeatedSequences(false);
        }
    } inUse{*this};
    if (m_isAlignmentOnly && noteRepeats) noteRepeatedSequences(true);
    // Declared after inUse and so destroyed before it: the repeat notes are cleared only when the
    // look-ahead no longer exists.
    std::unique_ptr<oxSweepAhead> ahead;
    if (m_isAlignmentOnly && lookAhead) {
        ahead.reset(new oxSweepAhead(*this, sweep, spikePolicy, threadCount()));
    }
    m_ahead = ahead.get();
    // Visits of decided reads are short: a load from memory takes about
    // eight of them.
    const size_t visitsPerLoad = 8;
    unsigned visited = 0;
    for (size_t position = 0; position < sweep.size(); position++) {
        oxPrefetchReadsAhead(sweep, position, visitsPerLoad);
        oxReadAss* ra = sweep[position];
        // Comes before the skip test, so the look-ahead is told of every position, skipped ones
        // included.
        if (ahead) ahead->visit(position);
        // The mark is cleared as it is used, so a later sweep visits the read again. Skipping also
        // leaves its caches alone.
        if (ra->m_skipOnce) {
            ra->m_skipOnce = false;
            continue;
        }
        visited++;
        if (visited % progressEvery == 0) {
            std::cout << visited << " " << std::flush;
            if (sweepProgress) sweepProgress(visited, sweep.size());
        }
        oxReadData* record = ra->m_read;
        // takeOutcome takes no read off an old instance, so a ready outcome only serves a read
        // with no instance, not assigned, not reversed and with empty caches. Others get a full
        // visit, as does a read whose outcome is null.
        const bool fresh = ra->m_ins == nullptr && !ra->m_isAssigned && !record->m_isReversed && record->cachesEmpty();
        const oxSweepOutcome* decided = ahead && fresh ? ahead->outcome() : nullptr;
        if (decided != nullptr)
            takeOutcome(ra, *decided, counts);
        else
            visitRead(ra, spikePolicy, counts);
        if (dropCaches) {
            record->dropCaches();
        }
    }
    return visited;
}

// Points m_repeats at the contig just before in m_seq when both are equal in ends and bases. Three
// equal contigs in a row form a chain, the third naming the second and the second the first. With
// note false the notes are only cleared.
void oxState::noteRepeatedSequences(bool note) {
    // Each sequence is a miss of the caches: a million of them are shared
    // out among the threads. getRight only reads its cache, which the index
    // build filled.
    const size_t sequencesPerPart = 65536;
    // For 200000 sequences this gives at most 200000 / 65536 + 1 = 4 parts, fewer if there are
    // fewer threads.
    const size_t parts = std::min(size_t(threadCount()), m_seq.size() / sequencesPerPart + 1);
    oxRunInParts(parts, [&](size_t part) {
        // The parts meet without gap or overlap: 10 sequences in 4 parts split at 2, 5 and 7. A
        // part may compare with the last sequence of the part before, but writes m_repeats only in
        // its own.
        for (size_t s = m_seq.size() * part / parts; s < m_seq.size() * (part + 1) / parts; s++) {
            oxSequence& b = *m_seq[s];
            b.m_repeats = nullptr;
            if (!note || s == 0) continue;
            oxSequence& a = *m_seq[s - 1];
            // Only contigs: no sweep removes them, so the notes never name a
            // sequence that has gone.
            if (a.m_isContig && b.m_isContig && a.m_left == b.m_left && a.m_right == b.m_right &&
                a.m_bases == b.m_bases && a.getLeft() == b.getLeft() && a.getRight() == b.getRight())
                b.m_repeats = &a;
        }
    });
}

void oxState::finishSweep(unsigned visited, const oxSweepCounts& counts) {
    // With construct, the visits leave their instances off the sequences; they are assigned
    // together here, before the cleaning.
    if (construct) assignInstances();
    m_forcedChoice = -1;
    cleanInstances();
    const int k = cleanSequences();
    std::cout << "Cleaned " << k << " sequences.\n";
    printSweepStatistics(counts.histogram, visited, counts.changed, counts.singletons);
}

// Takes the read off its old place, samples a new one, and counts the outcome. On an
// alignment-only state the sampled instance is then taken back, fully or in part, so that later
// reads meet the same sequences.
void oxState::visitRead(oxReadAss* ra, oxSpikePolicy policy, oxSweepCounts& counts) {
    oxReadData* record = ra->m_read;
    const bool tryBoth = both_orientations;
    // The read comes off first, so that its own presence does not add to the count of its old
    // sequence.
    ra->assign(false);

    oxSequence* oldSeq = nullptr;
    int oldOffset = 0;
    bool oldSeqEmptied = false;
    if (ra->m_ins != nullptr) {
        oldSeq = ra->m_ins->m_seq;
        oldOffset = ra->m_ins->m_offset;
        ra->m_ins->assign(false);
        // True when this read was the only one left on its old sequence.
        oldSeqEmptied = oldSeq->m_M == 0;
    }
    ra->m_isPlaced = false;
    m_readSpikeCount = 0;
    m_forcedChoice = -1;

    oxLogProb r;
    if (tryBoth) {
        const bool o = record->m_isReversed;
        oxDVec lp(2, 0.0);
        // The turned orientation is tried first and the present one second. If the present one
        // wins, its placement already stands and no third sampling is needed.
        record->m_isReversed = !o;
        r = sampleInstance(nullptr, ra, policy, false);
        lp[1] = r.logSum;
        // The trial placement is undone before the next one, or the read would count on a sequence
        // while being placed again.
        ra->m_ins->assign(false);
        ra->setIns(nullptr, 0);
        record->m_isReversed = o;
        r = sampleInstance(nullptr, ra, policy, false);
        lp[0] = r.logSum;
        // Counted before a possible third sampling, which would add its spikes to m_readSpikeCount
        // as well.
        countReadSpikes(ra, m_readSpikeCount, counts);
        if (oxSampler::lmnrnd(lp, false) == 1) {
            ra->m_ins->assign(false);
            ra->setIns(nullptr, 0);
            record->m_isReversed = !o;
            r = sampleInstance(nullptr, ra, policy, false);
        }
        // The score sums over both orientations: two logs of -40 give about -39.3.
        counts.total += log_sum_exp(lp);
    } else {
        r = sampleInstance(nullptr, ra, policy, false);
        countReadSpikes(ra, m_readSpikeCount, counts);
        counts.total += r.logSum;
    }
    counts.chosen += r.logChosen;

    oxInstance* ins = ra->m_ins;
    // A read that had no instance has a null oldSeq, so it counts as changed.
    if (ins->m_seq != oldSeq || ins->m_offset != oldOffset)
        counts.changed++;
    else
        ra->m_isSettled = true;
    // The read left a sequence it had alone and is alone again, so the move made no real
    // difference and the read is settled.
    if (oldSeqEmptied && ins->m_seq->m_M == 1) {
        counts.singletons++;
        ra->m_isSettled = true;
    }

    if (m_isAlignmentOnly) {
        const bool onContig = ins->m_seq->m_isContig;
        // The instance comes off its sequence, so this read does not weigh on later ones. On a
        // contig the read stays assigned to the instance, which keeps the place for finishSweep.
        if (construct) {
            ins->assign(false);
            if (onContig) ra->assign(true);
        }
        if (onContig) {
            ra->m_isPlaced = true;
            // Without construct the instance is deleted below; only the
            // placed mark remains.
            if (!construct) ra->setIns(nullptr, 0);
        } else {
            // Only contigs count as places here; a read that chose another sequence ends without
            // an instance.
            ra->setIns(nullptr, 0);
        }
        cleanInstances();
        cleanSequences();
    } else {
        ra->assign(true);
        ra->m_isPlaced = true;
    }
}

// Does the bookkeeping of visitRead from an outcome worked out ahead, without sampling and without
// touching the spare. A null contig means that the read found no place.
void oxState::takeOutcome(oxReadAss* ra, const oxSweepOutcome& outcome, oxSweepCounts& counts) {
    oxReadData* record = ra->m_read;
    m_readSpikeCount = outcome.spikeTotal;
    m_forcedChoice = -1;
    m_spikeTotal += outcome.spikeTotal;
    m_spikeCalls += outcome.spikeCalls;
    // The histogram takes a count apart from spikeTotal, just as visitRead counts a read before a
    // third sampling can add to it.
    countReadSpikes(ra, outcome.readSpikeCount, counts);
    record->m_isReversed = outcome.reversed;
    record->resetAlignment();
    // The aligner is handed the finished alignment, so updateAlignment can read it as if it had
    // just been made here.
    oxAlign::aligner.takeAnswer(*outcome.alignment, *outcome.bases);
    record->updateAlignment(true, false, &oxAlign::aligner);
    oxAlign::aligner.cacheHits += outcome.cacheHits;
    oxAlign::aligner.cacheMisses += outcome.cacheMisses;
    ra->m_isPlaced = outcome.contig != nullptr;
    // As after visitRead, the read is assigned to its instance, but the instance not yet to the
    // contig; finishSweep does that.
    if (outcome.contig != nullptr && construct) {
        ra->setIns(newIns(outcome.contig, outcome.offset), 0);
        ra->assign(true);
    }
    // Its new place is never its old one: a visited read had none.
    counts.changed++;
    counts.total += outcome.total;
    counts.chosen += outcome.chosen;
}

void oxState::printSweepStatistics(const std::vector<int>& histogram, unsigned visited, unsigned changed,
                                   unsigned singletons) {
    std::cout << "\nTotal " << visited << " moving reads (out of " << m_reads.size() << ").  On average, there are "
              << double(m_spikeTotal) / double(m_spikeCalls) << " spikes per read, and "
              << 100 * oxAlign::aligner.getCacheHits(false) << "% cache hits.\n";
    int sum = 0;
    for (int bin : histogram) sum += bin;
    std::cout << "Histogram for spikes (total = " << sum << "): ";
    std::vector<int> bins = histogram;
    print_hist(bins);
    std::cout << "\nTotal " << changed << " reads changed location.  There are " << singletons
              << " singletons.  Temperature is " << temperature << ".\n";
    const int size = int(m_seq.size());
    // The spare at the end is not counted.
    std::cout << "There are " << size - 1 << " sequences.  They are (#reads): ";
    auto entry = [this](int j) {
        oxSequence* seq = m_seq[j];
        std::cout << seq->getRight() - seq->getLeft() << "(" << seq->m_M << ") ";
    };
    // With 10 entries in m_seq this lists 0 to 6, and the loop below 7 and 8; entry 9 is the
    // spare. Long lists show the first 50 and the last two.
    for (int j = 0; j < std::min(size - 3, listedHead); j++) entry(j);
    std::cout << " ... ";
    for (int j = std::max(size - 3, 0); j <= size - 2; j++) entry(j);
    std::cout << "\n";
}

// Prints each bin as a percentage of the sum: bins 3 and 1 give 75 and 25.
void print_hist(std::vector<int>& bins) {
    int s = 0;
    for (int bin : bins) s += bin;
    for (int bin : bins) std::cout << bin * 100.0 / s << " ";
    std::cout << std::endl;
}
