// The assembly state: one read assignment per read, the instances, the
// sequences (the spare always last) and the k-mer index over them, with the
// model settings and the read-placement operations that work on it.
#ifndef OX_STATE_H
#define OX_STATE_H

#include <functional>
#include <utility>

#include "oxCommon.h"
#include "oxDataGenerator.h"
#include "oxInstance.h"
#include "oxPairedKmerIndex.h"
#include "oxSequence.h"

// Sequencing error model: probabilities and their natural logarithms.
struct oxErrorModel {
    double m_mismatch;  // probability of one particular wrong base
    double m_indel;     // probability of one inserted, and of one deleted, base
    double m_logMismatch;
    double m_logIndel;
    double m_logMatch;  // ln(1 - 3 * m_mismatch)
};
extern oxErrorModel errorModel;

// Likelihoods come from alignments; no other likelihood exists.
extern bool walign;

// Value of a candidate sequence without any offset; at or below
// noOffsetThreshold a value counts as such.
const double noOffsetLogProb = -1e100;
const double noOffsetThreshold = -1e99;

// Kinds of candidate offsets collected for a read.
enum oxSpikeFlags {
    SPIKE_HITS = 1,          // spikes from shared k-mers
    SPIKE_SPARE = 2,         // the spare as one more candidate
    SPIKE_EVERY_TENTH = 16,  // look up every tenth read position only
};

struct oxSpikePolicy {
    int m_flags;
    int m_tag;  // 0: every sequence; otherwise only sequences with this tag
};

// One candidate placement of a read on one sequence.
struct oxParticle {
    int o;                   // instance offset on the sequence
    int o_read;              // read offset inside the instance
    oxInstance* ins;         // the instance created for the chosen particle
    int o_spike;             // the chosen spike before alignment moved it
    oxAlignCacheSet* cache;  // the read's cache of the current orientation
};

// Sweep policy bits.
typedef int GIBBS_POLICY;
enum oxGibbsPolicyBits {
    GIBBS_GIVEN_READS = 2,         // sweep over the given reads only
    GIBBS_SKIP_GIVEN_ONCE = 4,     // skip each given read once
    GIBBS_ONLY_NEW_SEQ = 8,        // spare-only candidates, reads in order
    GIBBS_BOTH_ORIENTATIONS = 64,  // try both orientations
};

class oxSweepAhead;
struct oxSweepOutcome;

// What a sweep counts over its reads.
struct oxSweepCounts {
    std::vector<int> histogram;  // reads by spikes found, the last bin for 19 or more
    unsigned changed = 0;        // reads that changed place
    unsigned singletons = 0;     // reads that left a sequence for a new one of their own
    double total = 0;            // the reads' log-likelihoods over both orientations
    double chosen = 0;           // the log-likelihoods of their final places
};

class oxState {
public:
    std::vector<oxReadData>* m_readData;  // not owned
    std::vector<oxReadAss> m_reads;
    std::vector<oxInstance*> m_instances;  // owned, in creation order
    std::vector<oxSequence*> m_seq;        // owned; the spare is last
    double m_gamma;
    double m_alpha;
    std::vector<oxKmerBucket> m_hash;
    // The index of an alignment-only state as one flat table (see buildHash);
    // empty where the buckets are the index.
    oxPairedKmerIndex m_kmerTable;
    bool m_withInstances;
    bool m_isAlignmentOnly;
    int m_spikeTotal;
    int m_spikeCalls;
    std::vector<oxSequence*> m_spikedSeqs;
    int m_readSpikeCount;
    int m_forcedChoice;
    int m_forceFromRead;
    oxSweepAhead* m_ahead = nullptr;  // the running sweep's look-ahead, if any
    // How the latest sweep's look-ahead visits went: decided by its workers,
    // replayed by the sweep with its draws, made by the sweep in full.
    struct VisitKinds {
        size_t decided = 0, drawn = 0, inFull = 0;
    } m_lookAheadVisits;

    // Model settings, fixed by setAuto and setAlignmentOnly.
    static int K;
    static double garbage_thresh;
    static bool alignment_only;
    static bool construct;
    static bool both_orientations;
    static bool with_temperature;
    static double temperature;
    static bool with_geometric;
    static int endAl;
    // Threads of the index build and of the sweep's look-ahead; 0 means one
    // per available core.
    static int threads;
    // The threads to use: threads, or one per available core when it is 0.
    static int threadCount();
    // Whether an alignment-only sweep computes ahead what it can; the
    // results are the same without.
    static bool lookAhead;
    // Whether an alignment-only sweep notes sequences that repeat the one
    // before them (m_repeats), so that their copies share the work on a
    // read; the results are the same without.
    static bool noteRepeats;
    // Told by a sweep at each of its progress marks: the reads visited so
    // far and the reads it visits in all. Empty unless a caller sets it.
    static std::function<void(unsigned visited, size_t reads)> sweepProgress;

    oxState(std::vector<oxReadData>& reads, bool stateGiven, int seed);
    ~oxState();
    oxState(const oxState&) = delete;
    oxState& operator=(const oxState&) = delete;

    // Puts seq (if any) in the spare's place and appends a new spare.
    oxSequence* newSeq(oxSequence* seq);
    // Removes empty non-contig sequences; returns how many.
    int cleanSequences();
    oxInstance* newIns(oxSequence* seq, int offset);
    // Uncounts and deletes every instance without an assigned read.
    void cleanInstances();
    // Indexes every k-mer of every sequence and prints the time taken. An
    // alignment-only sweep changes no consensus base while it runs, so such
    // a state's index is m_kmerTable alone, which serves every reader of the
    // index in the sweep: its buckets are left empty and its sequences are
    // not registered with them. The buckets are the index of other states,
    // and of those whose sequences the table cannot lay out.
    void buildHash();

    // Settings.
    void setErrorModel(double mismatch, double indel);
    void setAuto();
    void setAlignmentOnly(bool dump, double threshold);

    // Placement.
    unsigned computeSpikes(const oxBaseVec* read, oxSpikePolicy policy);
    oxDVec getM(bool fromSpiked, bool withLast);
    oxLogProb sampleInstance(oxInstance* ins, oxReadAss* ra, oxSpikePolicy policy, bool trace);
    oxLogProb gibbsReads(std::vector<oxReadAss*> reads, GIBBS_POLICY policy);
    // Whether placement under the current settings and policy is the shared
    // rules of oxPlacementRule and nothing more, so that the look-ahead can
    // decide a visit without a random draw: alignment values only (no prior
    // over sequences or offsets, no tempering, one offset per instance), the
    // most likely candidate with near-ties drawn, both orientations, no
    // forced choice, regular spikes.
    bool visitsFollowSharedRules(oxSpikePolicy policy) const;

private:
    // Instances made since the last clean-up or left by their last read:
    // the only ones that can be without a read.
    std::vector<oxInstance*> m_maybeEmpty;
    // Sequences that took the place of the spare, or lost their last
    // instance, since the last clean-up: the only ones it may remove.
    std::vector<oxSequence*> m_maybeEmptySeqs;
    // Makes seq one of the state's sequences, which tell when they empty.
    void adopt(oxSequence* seq);
    // Scratch of sampleInstance, kept to spare allocations.
    std::vector<oxParticle> m_particles;
    oxDVec m_candidateLogPy;

    // The parts of gibbsReads: the checks, unfreezing and spike policy; the
    // index and the order of the visits; the visits, with the look-ahead
    // where it applies, returning how many were made; clean-up and
    // statistics.
    oxSpikePolicy startSweep(GIBBS_POLICY policy);
    std::vector<oxReadAss*> sweepOrder(const std::vector<oxReadAss*>& reads, GIBBS_POLICY policy);
    unsigned visitReads(const std::vector<oxReadAss*>& sweep, oxSpikePolicy spikePolicy, bool dropCaches,
                        oxSweepCounts& counts);
    void finishSweep(unsigned visited, const oxSweepCounts& counts);
    // Sets or clears every sequence's m_repeats.
    void noteRepeatedSequences(bool note);
    // One read's visit of the sweep: taken out of its place, placed in
    // both orientations, the more likely kept or detached.
    void visitRead(oxReadAss* ra, oxSpikePolicy policy, oxSweepCounts& counts);
    // Leaves a read as its visit, decided ahead, would have left it.
    void takeOutcome(oxReadAss* ra, const oxSweepOutcome& outcome, oxSweepCounts& counts);

    // The buckets of buildHash, every sequence registered with them.
    void buildBuckets();

    void printSweepStatistics(const std::vector<int>& histogram, unsigned visited, unsigned changed,
                              unsigned singletons);
};

// Prints every bin as a percentage of the bins' sum.
void print_hist(std::vector<int>& bins);

#endif
