// Several assemblies of the same reads, each scored as the scoring command
// scores it, ranked, and each set against the best one by a paired
// bootstrap (the best against the runner-up), with its per-contig
// contributions and its window profile. The reads are loaded once: each
// sweep starts from them as loaded.
#ifndef OX_ASSEMBLY_COMPARISON_H
#define OX_ASSEMBLY_COMPARISON_H

#include <cstdint>
#include <string>
#include <vector>

#include "oxContributionTable.h"
#include "oxPairedBootstrap.h"
#include "oxScores.h"
#include "oxWindowProfile.h"

struct oxAssemblyResult {
    std::string path;   // as given
    std::string label;  // the file name without its extensions
    oxScores scores;
    oxContributionTable contributions;
    std::vector<oxWindow> windows;
    std::vector<oxFlaggedWindow> flags;
    int rank = 0;           // 1 for the highest score; ties keep the order given
    int versus = -1;        // the assembly it is set against; -1 when alone
    double difference = 0;  // its score minus that assembly's
    oxInterval interval = {0, 0};
    std::string verdict;  // better, worse or not distinguishable; empty when alone
};

class oxAssemblyComparison {
public:
    static const char* const better;
    static const char* const worse;
    static const char* const notDistinguishable;

    std::vector<oxAssemblyResult> m_assemblies;  // in the order given

    // reads: at least one, kept by the caller while assemblies are scored.
    oxAssemblyComparison(std::vector<oxReadData>& reads, int window);

    // Loads and scores one assembly; its console lines go to standard output.
    oxAssemblyResult& score(const std::string& path, const std::string& label);
    // Ranks the scored assemblies and sets each against its reference.
    void rank(int replicates, uint64_t seed, int threads);
    // The assemblies by rank.
    std::vector<const oxAssemblyResult*> ranked() const;

    // The verdict on a difference's interval.
    static const char* verdictOf(const oxInterval& interval);

private:
    std::vector<oxReadData>& m_reads;
    int m_window;
};

// The first words of the headers of a FASTA file's entries with bases, in
// file order.
std::vector<std::string> oxContigNames(const char* path);

#endif
