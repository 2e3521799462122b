// Small runs of the alignment-only sweep, shared by the suites that check
// the look-ahead leaves its results unchanged.
#ifndef ASMGRADE_SWEEP_SUPPORT_H
#define ASMGRADE_SWEEP_SUPPORT_H

#include <string>
#include <vector>

#include "oxCommon.h"
#include "oxState.h"

namespace sweepsupport {

struct Data {
    std::vector<oxBaseVec> contigs;
    std::vector<oxBaseVec> reads;
};

// Contigs with repeats, reverse-complement copies and a stray shared
// stretch; reads from them with substitutions and N, and random reads.
Data makeData();
// Tandem repeats, reads hanging off contig starts, many small contigs.
Data makeRepeatData();
// The reads and contigs of two FASTA files below the project folder.
Data readData(const std::string& reads, const std::string& contigs);
// Homopolymers, dinucleotide and telomere-like repeats, alone and between
// unique sequence, with reads of them, reads partly in them and reads
// hanging off their starts, from both strands; reads that tie between
// copies of a contig and hit a third too few times for a spike.
Data makePeriodicData();
// Copies of one contig one after another, interrupted by another contig,
// with N in some copies, a shorter copy and a lone copy further on; reads
// of it with substitutions and N, from both strands, some hanging over its
// ends.
Data makeCopiesData();
// Everything the sweep leaves for the report and the dump, and the
// generator's next number; a failure of the sweep is raised again. visits,
// where given, gets how the look-ahead's visits went.
std::string sweep(const Data& d, bool construct, bool lookAhead, int threads, oxState::VisitKinds* visits = nullptr);

}  // namespace sweepsupport

#endif
