// What a run is doing and how much input it has loaded, so that a run that
// runs out of memory can say where, without needing memory to say it.
#ifndef OX_RUN_PROGRESS_H
#define OX_RUN_PROGRESS_H

#include <cstdint>
#include <cstdio>

class oxRunProgress {
public:
    // The stage now running, as it reads after "while": a string literal.
    static void enter(const char* stage);
    static void loadedReads(uint64_t reads);
    static void loadedContigBases(uint64_t bases);
    // Writes "Error: out of memory while <stage> (<n> reads, <m> contig
    // bases loaded)" and a line end to out, without allocating.
    static void reportOutOfMemory(FILE* out);

private:
    static const char* m_stage;
    static uint64_t m_reads;
    static uint64_t m_contigBases;
};

#endif
