#include "oxPlacement.h"

#include <unordered_map>

#include "oxEditString.h"
#include "oxState.h"

std::vector<oxPlacement> oxPlacementsOf(const oxState& state, const std::vector<oxReadData>& contigs) {
    std::unordered_map<const oxSequence*, int> contigOf;
    for (size_t j = 0; j < contigs.size(); j++) {
        ox_assert(state.m_seq[j]->m_isContig);
        contigOf[state.m_seq[j]] = int(j);
    }
    std::vector<oxPlacement> placements(state.m_reads.size(), oxPlacement{oxPlacement::noContig, 0});
    for (size_t i = 0; i < state.m_reads.size(); i++) {
        const oxReadAss& ra = state.m_reads[i];
        if (!ra.m_isPlaced) continue;
        ox_assert(ra.m_ins != nullptr);
        const int contig = contigOf.at(ra.m_ins->m_seq);
        // A contig's first base lies at sequence position -(length / 2).
        const int firstBase = -int(contigs[contig].length() / 2);
        placements[i] = oxPlacement{contig, ra.m_ins->m_offset + ra.m_offset - firstBase};
    }
    return placements;
}

bool oxHasIndel(const oxEditRuns& edit) {
    // A gap inside the span is a drop anywhere, or an insert run with a
    // symbol other than an insert on both sides.
    bool seenOther = false, insertAfterOther = false, indel = false;
    edit.forEachRun([&](oxEditSym sym, size_t) {
        if (sym == EDIT_DROP) indel = true;
        if (sym == EDIT_INSERT) {
            insertAfterOther = seenOther;
        } else {
            if (insertAfterOther) indel = true;
            seenOther = true;
        }
    });
    return indel;
}
