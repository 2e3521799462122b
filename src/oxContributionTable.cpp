/*
 * Splits an assembly's raw score into the parts each contig and read adds, and puts them together
 * again as a score per base. The contig rows are filled first, with only their own terms, because
 * the pass over the reads then adds gains, base counts and coverage to the row each read lies on.
 */
#include "oxContributionTable.h"

#include "oxScores.h"
#include "oxState.h"

oxContributionTable oxContributionTable::fromState(const oxState& state, const std::vector<oxPlacement>& placements,
                                                   const std::vector<oxReadData>& contigs,
                                                   const std::vector<std::string>& names) {
    // Names match contigs by index, and placements match the state's reads.
    ox_assert(names.size() == contigs.size() && placements.size() == state.m_reads.size());
    const double g = oxGarbageBaseTerm();
    const double c = oxCountTerm();
    oxContributionTable table;
    table.m_contigs.resize(contigs.size());
    for (size_t j = 0; j < contigs.size(); j++) {
        oxContigRow& row = table.m_contigs[j];
        row = oxContigRow{names[j], int64_t(contigs[j].length()), 0, 0, 0, 0.0, 0, 0.0};
        row.net = double(row.length) * logBasePrior + c;
        // Summed before any gain enters net, so this holds the contigs' own part only.
        table.m_contigTerms += row.net;
    }
    const size_t n = state.m_reads.size();
    table.m_readLength.resize(n);
    table.m_gain.assign(n, 0.0);
    for (size_t i = 0; i < n; i++) {
        const oxReadData& read = *state.m_reads[i].m_read;
        const int32_t length = int32_t(read.length());
        table.m_readLength[i] = length;
        const oxPlacement& at = placements[i];
        if (at.contig == oxPlacement::noContig) continue;
        // With a read score of -20 and a garbage term of -140, the gain is 120.
        const double gain = read.m_score - (double(length) * g + c);
        table.m_gain[i] = gain;
        oxContigRow& row = table.m_contigs[size_t(at.contig)];
        row.reads++;
        row.readBases += length;
        row.score += read.m_score;
        row.net += gain;
        if (oxHasIndel(read.m_edit)) row.indelReads++;
        // Adds one per call, so a position under two reads counts twice: divided by the length
        // this is a depth.
        oxForEachCoveredPosition(read.placedBases(), at.start, int(row.length), [&](int) { row.coveredBases++; });
    }
    return table;
}

double oxContributionTable::normalisedScore() const {
    double gains = m_contigTerms;
    int64_t bases = 0;
    // A garbage read adds 0 here, yet its bases still count in the divisor.
    for (size_t i = 0; i < m_gain.size(); i++) {
        gains += m_gain[i];
        bases += m_readLength[i];
    }
    return gains / double(bases);
}
