// What each read and each contig adds to an assembly's raw score. A read's
// gain is its raw-score term minus the term it would have as garbage (0 for
// a garbage read); a contig's net contribution is the gain of the reads
// placed on it plus its own terms, so that dropping a contig of negative net
// contribution, its reads becoming garbage, would raise the raw score.
#ifndef OX_CONTRIBUTION_TABLE_H
#define OX_CONTRIBUTION_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "oxPlacement.h"

class oxState;

struct oxContigRow {
    std::string name;  // first word of the FASTA header
    int64_t length;
    int64_t reads;         // reads placed on it
    int64_t coveredBases;  // read bases aligned to its positions
    int64_t readBases;     // bases of the reads placed on it
    double score;          // their alignment log-likelihoods, summed
    int64_t indelReads;    // reads placed on it whose alignment has a gap
    double net;            // net contribution to the raw score

    double meanCoverage() const { return length > 0 ? double(coveredBases) / double(length) : 0.0; }
    // Log-likelihood per placed read base; 0 without reads.
    double fitPerBase() const { return readBases > 0 ? score / double(readBases) : 0.0; }
    double indelShare() const { return reads > 0 ? double(indelReads) / double(reads) : 0.0; }
};

class oxContributionTable {
public:
    std::vector<int32_t> m_readLength;  // per read, in read order
    std::vector<double> m_gain;         // per read
    // The contigs' own terms, summed: a base at the uniform prior per contig
    // base, and the count term per contig.
    double m_contigTerms = 0;
    std::vector<oxContigRow> m_contigs;  // in file order

    // Of a state whose sweep kept its placed reads in their instances.
    static oxContributionTable fromState(const oxState& state, const std::vector<oxPlacement>& placements,
                                         const std::vector<oxReadData>& contigs, const std::vector<std::string>& names);

    // The normalised score the table gives: (contig terms + gains) per read base.
    double normalisedScore() const;
};

#endif
