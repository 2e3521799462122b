/*
 * Scores assemblies one after another over the same reads, then compares them. score() resets the
 * reads and the random sequence, builds a state for the contigs and takes scores, placements,
 * contributions and windows from it while it lives. rank() works on what score() has gathered, so
 * it comes after the last assembly, and ranked() sorts by the ranks that rank() stored.
 */
#include "oxAssemblyComparison.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "oxFastaParser.h"
#include "oxPlacement.h"
#include "oxSampler.h"
#include "oxState.h"

const char* const oxAssemblyComparison::better = "better";
const char* const oxAssemblyComparison::worse = "worse";
const char* const oxAssemblyComparison::notDistinguishable = "not distinguishable";

std::vector<std::string> oxContigNames(const char* path) {
    std::unique_ptr<std::vector<oxStringReadData>> entries(oxFastaParser::parseStringReadData(path));
    std::vector<std::string> names;
    for (const oxStringReadData& entry : *entries) {
        // Entries without bases get no name, so that the names line up with the parsed contigs,
        // whose number score() asserts to be the same.
        if (entry.m_sequence.empty()) continue;
        // A header "c1 len=500" gives "c1"; without a blank, end is npos and substr takes the
        // whole header.
        const size_t end = entry.m_header.find_first_of(" \t\r");
        names.push_back(entry.m_header.substr(0, end));
    }
    return names;
}

oxAssemblyComparison::oxAssemblyComparison(std::vector<oxReadData>& reads, int window)
    : m_reads(reads), m_window(window) {
    ox_assert(!reads.empty());
}

oxAssemblyResult& oxAssemblyComparison::score(const std::string& path, const std::string& label) {
    std::vector<oxReadData> contigs;
    oxFastaParser::parseReadData(path.c_str(), contigs);
    const std::vector<std::string> names = oxContigNames(path.c_str());
    ox_assert(names.size() == contigs.size());
    // Each run starts as a fresh process does: the reads as loaded, the
    // runtime's shuffle sequence from its start, the generator set up anew.
    for (oxReadData& read : m_reads) read.restart();
    std::srand(1);
    int64_t contigLength = 0;
    std::unique_ptr<oxState> state = makeScoringState(m_reads, contigs, true, &contigLength);
    struct ReleaseGenerator {
        ~ReleaseGenerator() { oxSampler::release(); }
    };
    // Declared after state, so it releases the generator before the state is destroyed, also when
    // something below throws.
    const ReleaseGenerator releaseGenerator;
    state->gibbsReads(std::vector<oxReadAss*>(), 0);

    oxAssemblyResult result;
    result.path = path;
    result.label = label;
    result.scores = computeScores(*state, contigs.size(), contigLength);
    const std::vector<oxPlacement> placements = oxPlacementsOf(*state, contigs);
    result.contributions = oxContributionTable::fromState(*state, placements, contigs, names);
    const oxWindowProfile profile = oxWindowProfile::fromState(*state, placements, contigs, m_window);
    result.windows = profile.m_windows;
    result.flags = profile.flagged();
    m_assemblies.push_back(std::move(result));
    // The reference holds until the next call, whose push_back may move the results.
    return m_assemblies.back();
}

// An interval that contains or touches 0 decides nothing: both [-3, 5] and [0, 4] are not
// distinguishable.
const char* oxAssemblyComparison::verdictOf(const oxInterval& interval) {
    if (interval.lower > 0) return better;
    if (interval.upper < 0) return worse;
    return notDistinguishable;
}

void oxAssemblyComparison::rank(int replicates, uint64_t seed, int threads) {
    std::vector<int> order(m_assemblies.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = int(i);
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return m_assemblies[a].scores.N > m_assemblies[b].scores.N; });
    for (size_t r = 0; r < order.size(); r++) m_assemblies[order[r]].rank = int(r) + 1;
    // A single assembly gets rank 1 and keeps versus -1 and an empty verdict.
    if (order.size() < 2) return;
    const int best = order[0];
    std::vector<oxScorePair> pairs;
    for (size_t i = 0; i < m_assemblies.size(); i++) {
        oxAssemblyResult& a = m_assemblies[i];
        // With scores 10, 30 and 20 the order is 1, 2, 0: assembly 1 is set against 2 (difference
        // 10), assemblies 0 and 2 against 1 (differences -20 and -10).
        a.versus = int(i) == best ? order[1] : best;
        a.difference = a.scores.N - m_assemblies[a.versus].scores.N;
        // The pairs point into m_assemblies, which must not grow until the intervals are computed.
        pairs.push_back(oxScorePair{&a.contributions, &m_assemblies[a.versus].contributions});
    }
    const std::vector<oxInterval> intervals = oxPairedBootstrap(replicates, seed).intervals(pairs, threads);
    for (size_t i = 0; i < m_assemblies.size(); i++) {
        m_assemblies[i].interval = intervals[i];
        m_assemblies[i].verdict = verdictOf(intervals[i]);
    }
}

std::vector<const oxAssemblyResult*> oxAssemblyComparison::ranked() const {
    std::vector<const oxAssemblyResult*> byRank;
    for (const oxAssemblyResult& a : m_assemblies) byRank.push_back(&a);
    std::sort(byRank.begin(), byRank.end(),
              [](const oxAssemblyResult* a, const oxAssemblyResult* b) { return a->rank < b->rank; });
    return byRank;
}
