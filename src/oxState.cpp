#include "oxState.h"

#include <algorithm>
#include <ctime>
#include <iostream>

#include "oxAlign.h"
#include "oxParallel.h"
#include "oxPlacementRule.h"
#include "oxSampler.h"
#include "oxThreadHeap.h"

int oxState::K = 10;
double oxState::garbage_thresh = logBasePrior;
bool oxState::alignment_only = false;
bool oxState::construct = false;
bool oxState::both_orientations = false;
bool oxState::with_temperature = false;
double oxState::temperature = 1.0;
bool oxState::with_geometric = true;
int oxState::endAl = 300;
int oxState::threads = 0;

// Sequences index their k-mers by the state's k-mer length.
int oxSequence::kmerLength() { return oxState::K; }
bool oxState::lookAhead = true;
bool oxState::noteRepeats = true;
std::function<void(unsigned, size_t)> oxState::sweepProgress;
bool walign = true;

namespace {
const int kmerLength = 10;
const double clockTicksPerSecond = 1000000.0;
// Reads that enter the mean read length.
const size_t meanLengthReads = 10000;
const double endAlPerBase = 2.9;
}  // namespace

oxState::oxState(std::vector<oxReadData>& reads, bool stateGiven, int seed)
    : m_readData(&reads),
      m_gamma(1.0),
      m_alpha(1.0),
      m_withInstances(false),
      m_isAlignmentOnly(false),
      m_spikeTotal(0),
      m_spikeCalls(0),
      m_readSpikeCount(0),
      m_forcedChoice(-1),
      m_forceFromRead(-1) {
    if (oxSampler::r == nullptr) oxSampler::init((unsigned long)(int64_t)seed);
    K = kmerLength;
    // The pages of both large lists are faulted in on threads first.
    const size_t parts = size_t(threadCount());
    const size_t keys = size_t(1) << (2 * K);
    oxReserveWithPages(m_hash, keys, parts);
    m_hash.assign(keys, emptyHashEntry);
    if (!stateGiven) {
        oxReserveWithPages(m_reads, reads.size(), parts);
        for (size_t i = 0; i < reads.size(); i++) m_reads.emplace_back(&reads[i], i);
        adopt(new oxSequence());
    }
}

oxState::~oxState() {
    for (oxInstance* ins : m_instances) delete ins;
    for (oxSequence* seq : m_seq) delete seq;
}

void oxState::adopt(oxSequence* seq) {
    seq->m_emptied = &m_maybeEmptySeqs;
    m_seq.push_back(seq);
}

oxSequence* oxState::newSeq(oxSequence* seq) {
    if (seq != nullptr) {
        oxSequence* spare = m_seq.back();
        m_maybeEmptySeqs.erase(std::remove(m_maybeEmptySeqs.begin(), m_maybeEmptySeqs.end(), spare),
                               m_maybeEmptySeqs.end());
        delete spare;
        m_seq.pop_back();
        adopt(seq);
    }
    // The spare becomes an ordinary sequence, which may be empty.
    if (!m_seq.back()->m_isContig) m_maybeEmptySeqs.push_back(m_seq.back());
    adopt(new oxSequence());
    return m_seq.back();
}

int oxState::cleanSequences() {
    ox_assert(m_seq.back()->getM() == 0);
    // Only the sequences noted since the last clean-up can be empty ones
    // to remove. They were added last, so the list is searched for them
    // from its end, and only as far as the farthest of them.
    std::vector<oxSequence*> candidates;
    candidates.swap(m_maybeEmptySeqs);
    std::sort(candidates.begin(), candidates.end(), oxBySerial());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    const oxSequence* spare = m_seq.back();
    candidates.erase(
        std::remove_if(candidates.begin(), candidates.end(),
                       [spare](const oxSequence* seq) { return seq == spare || seq->m_isContig || seq->m_M != 0; }),
        candidates.end());
    // Searched by serial: a candidate removed below is no longer there to read.
    std::vector<uint64_t> serials;
    serials.reserve(candidates.size());
    for (const oxSequence* seq : candidates) serials.push_back(seq->m_serial);
    size_t left = serials.size();
    int removed = 0;
    for (int i = int(m_seq.size()) - 2; i >= 0 && left > 0; i--) {
        oxSequence* seq = m_seq[i];
        if (!std::binary_search(serials.begin(), serials.end(), seq->m_serial)) continue;
        left--;
        delete seq;
        m_seq.erase(m_seq.begin() + i);
        removed++;
    }
    ox_assert(m_seq.back()->getM() == 0);
    return removed;
}

oxInstance* oxState::newIns(oxSequence* seq, int offset) {
    oxInstance* ins = new oxInstance(seq, offset);
    ins->m_emptied = &m_maybeEmpty;
    m_instances.push_back(ins);
    m_maybeEmpty.push_back(ins);
    return ins;
}

void oxState::cleanInstances() {
    // Only the instances noted since the last clean-up can be without a
    // read; the others need not be looked at. m_instances is in creation
    // order, so an instance's place is found by its serial, the latest first.
    std::vector<oxInstance*> candidates;
    candidates.swap(m_maybeEmpty);
    std::sort(candidates.begin(), candidates.end(),
              [](const oxInstance* a, const oxInstance* b) { return a->m_serial > b->m_serial; });
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (oxInstance* ins : candidates) {
        if (ins->m_N != 0) continue;
        const auto at = std::lower_bound(m_instances.begin(), m_instances.end(), ins, oxBySerial());
        ox_assert(at != m_instances.end() && *at == ins);
        ins->assign(false);
        delete ins;
        m_instances.erase(at);
    }
}

int oxState::threadCount() { return oxThreadsFor(threads); }

void oxState::buildHash() {
    const clock_t started = clock();
    const size_t parts = size_t(threadCount());
    const bool tableOnly = m_isAlignmentOnly && K <= oxPairedKmerIndex::maxK &&
                           m_kmerTable.build(m_seq, std::max(oxLongestAlignedRead(), 0), parts);
    if (tableOnly) {
        // Emptied with their room given back.
        oxRunInParts(parts, [&](size_t part) {
            for (size_t key = m_hash.size() * part / parts; key < m_hash.size() * (part + 1) / parts; key++)
                m_hash[key] = oxKmerBucket();
        });
        for (oxSequence* seq : m_seq) seq->m_stateHash = nullptr;
    } else {
        m_kmerTable.clear();
        buildBuckets();
    }
    std::cout << "buildHash done in " << double(clock() - started) / clockTicksPerSecond << " seconds.\n";
}

void oxState::buildBuckets() {
    // Every sequence indexed completely, as updateHash over all positions
    // would do it, one part of the keys on each thread.
    std::vector<oxSequence*> byIdentity = m_seq;
    std::sort(byIdentity.begin(), byIdentity.end(), oxBySerial());
    for (oxSequence* seq : byIdentity) {
        seq->m_stateHash = &m_hash;
        seq->getRight();  // fills its cache, so that the threads only read it
    }
    const size_t keys = m_hash.size();
    const size_t parts = std::min(size_t(threadCount()), keys);
    // Key k falls in part k * parts / keys, whose range starts here. There
    // are 4^K keys: the division is a shift.
    int keyBits = 0;
    while ((size_t(1) << keyBits) < keys) keyBits++;
    ox_assert(size_t(1) << keyBits == keys);
    const auto partOf = [&](unsigned key) { return (size_t(key) * parts) >> keyBits; };
    const auto keyRange = [&](size_t part) { return unsigned((keys * part + parts - 1) / parts); };
    // First every k-mer once: the sequences are cut into runs of about equal
    // length, in identity order, and each run's k-mers are sorted by the
    // range of keys, the part, they fall in.
    struct Kmer {
        unsigned key;
        unsigned sequence;  // in byIdentity
        int at;
    };
    std::vector<std::vector<std::vector<Kmer>>> found(parts, std::vector<std::vector<Kmer>>(parts));
    std::vector<size_t> runStart(parts + 1, byIdentity.size());
    size_t total = 0;  // bases of the sequences
    {
        size_t length = 0;
        for (oxSequence* seq : byIdentity) total += size_t(std::max(seq->getRight() - seq->getLeft(), 0));
        size_t run = 0;
        runStart[0] = 0;
        for (size_t i = 0; i < byIdentity.size(); i++) {
            while (run + 1 < parts && length >= total * (run + 1) / parts) runStart[++run] = i;
            length += size_t(std::max(byIdentity[i]->getRight() - byIdentity[i]->getLeft(), 0));
        }
    }
    // Capacity for about an even share of each run's k-mers in each part.
    const size_t share = total / (parts * parts) + total / (parts * parts * 8) + 16;
    oxRunInParts(parts, [&](size_t run) {
        for (std::vector<Kmer>& part : found[run]) part.reserve(share);
        for (size_t i = runStart[run]; i < runStart[run + 1]; i++)
            byIdentity[i]->forEachKmer(MIN_INDEX, MAX_INT, [&](unsigned key, int at) {
                found[run][partOf(key)].push_back(Kmer{key, unsigned(i), at});
            });
    });
    // Then each part fills the buckets of its own range of keys: counts
    // their entries, then appends them in bucket order (sequence identity,
    // then position), as the runs give them.
    const auto fill = [&](size_t part) {
        const unsigned low = keyRange(part), high = keyRange(part + 1);
        for (unsigned key = low; key < high; key++) m_hash[key] = emptyHashEntry;
        std::vector<uint32_t> counts(high - low, 0);
        size_t entries = 0;
        for (size_t run = 0; run < parts; run++) {
            for (const Kmer& kmer : found[run][part]) counts[kmer.key - low]++;
            entries += found[run][part].size();
        }
        // The entries, and a block's overhead for each bucket that gets any.
        const size_t blockOverhead = 2 * sizeof(void*);
        oxGrowThreadHeap(entries * sizeof(oxKmerEntry) + std::min<size_t>(entries, high - low) * blockOverhead);
        for (unsigned key = low; key < high; key++) m_hash[key].reserve(counts[key - low]);
        // Each append misses the caches twice, for the bucket and for its
        // end: both are prefetched a few k-mers ahead.
        const size_t bucketAhead = 16, endAhead = 8;
        for (size_t run = 0; run < parts; run++) {
            std::vector<Kmer>& kmers = found[run][part];
            for (size_t i = 0; i < kmers.size(); i++) {
                if (i + bucketAhead < kmers.size()) oxPrefetch(&m_hash[kmers[i + bucketAhead].key]);
                if (i + endAhead < kmers.size()) m_hash[kmers[i + endAhead].key].prefetchEnd();
                m_hash[kmers[i].key].insert(oxKmerEntry(byIdentity[kmers[i].sequence], kmers[i].at));
            }
            std::vector<Kmer>().swap(kmers);
        }
    };
    oxRunInParts(parts, fill);
}

void oxState::setErrorModel(double mismatch, double indel) {
    errorModel = {mismatch, indel, std::log(mismatch), std::log(indel), std::log(1 - 3 * mismatch)};
    std::cout << "base insertion prob: " << indel << "\tbase deletion prob: " << indel
              << "\tmismatch prob: " << mismatch << std::endl;
    oxAlignCosts costs = {errorModel.m_logIndel, errorModel.m_logMismatch, errorModel.m_logMatch, logBasePrior, 0};
    oxAlign::aligner.core.init(costs);
    oxAlign::merge_aligner.core.init(costs);
    costs.pad = errorModel.m_logIndel;
    oxAlign::edit_aligner.core.init(costs);
}

void oxState::setAuto() {
    const size_t n = std::min(m_reads.size(), meanLengthReads);
    int L = 0;
    for (size_t i = 0; i < n; i++) L += int(m_reads[i].m_read->length());
    const int avg = L / int(n);
    std::cout << "Average read length: " << (avg + 1) << " bases.\n";
    endAl = int((avg + 1) * endAlPerBase);
    std::cout << "Setting endAL=" << endAl << std::endl;
    both_orientations = true;
    std::cout << "will "
              << "check both orientations\n";
    std::cout << "will "
              << "gibbs all the reads\n";
    with_temperature = false;
    setErrorModel(0.01, 0.01);
}

void oxState::setAlignmentOnly(bool dump, double threshold) {
    std::cout << "Setting alignment only.  Geometric and Dirichlet are off.\n";
    std::cout << "Threshold " << threshold << ", alignment will "
              << (dump ? "be dumped to mapping.dump" : "not be dumped") << ".\n";
    garbage_thresh = threshold;
    construct = dump;
    alignment_only = true;
    std::cout << "Setting with instances "
              << "false" << std::endl;
    m_withInstances = false;
    std::cout << "Setting instance width = " << 1 << std::endl;
    oxInstance::WIDTH = 1;
    with_geometric = false;
    std::cout << "will "
              << "not "
              << "use geometric.\n";
    m_isAlignmentOnly = true;
    oxSampler::m_isMAP = true;
}
