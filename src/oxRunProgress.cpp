/*
 * Keeps the current stage and load counts in static fields, so the out-of-memory report only
 * prints values stored beforehand.
 */
#include "oxRunProgress.h"

#include <cinttypes>

const char* oxRunProgress::m_stage = "starting";
uint64_t oxRunProgress::m_reads = 0;
uint64_t oxRunProgress::m_contigBases = 0;

// Stores the pointer, not a copy: the text must stay valid until the next stage.
void oxRunProgress::enter(const char* stage) { m_stage = stage; }

void oxRunProgress::loadedReads(uint64_t reads) { m_reads = reads; }

void oxRunProgress::loadedContigBases(uint64_t bases) { m_contigBases = bases; }

void oxRunProgress::reportOutOfMemory(FILE* out) {
    std::fprintf(out, "Error: out of memory while %s (%" PRIu64 " reads, %" PRIu64 " contig bases loaded)\n", m_stage,
                 m_reads, m_contigBases);
    std::fflush(out);
}
