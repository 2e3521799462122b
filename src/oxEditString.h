// Edit vectors in the run form a read record keeps, and the text forms of
// edit vectors and base vectors.
//
// Edit symbols: -2 D (read base dropped), -1 N (read base kept against the
// next sequence position), 0..3 A C G T (never produced by the aligner),
// 4 I (the read lacks the next sequence base), 5 E (never produced).
#ifndef OX_EDIT_STRING_H
#define OX_EDIT_STRING_H

#include <cstdint>
#include <cstring>
#include <string>

#include "oxCommon.h"

enum oxEditSymbol : oxEditSym {
    EDIT_DROP = -2,
    EDIT_KEEP = -1,
    EDIT_INSERT = 4,
};

// An edit vector kept as runs of equal symbols, two bytes a run: a read's
// edit is a few runs ("100N", "3I-97N"), held inside the object; more runs go
// to the heap. It converts from and compares with an oxEditVec.
class oxEditRuns {
public:
    oxEditRuns() : m_runCount(0) {}
    oxEditRuns(size_t count, oxEditSym sym) : oxEditRuns() { assign(count, sym, nullptr, 0); }
    oxEditRuns(const oxEditVec& symbols) : oxEditRuns() { assign(0, 0, symbols.data(), symbols.size()); }
    oxEditRuns(const oxEditRuns& other);
    oxEditRuns(oxEditRuns&& other) noexcept;
    oxEditRuns& operator=(const oxEditRuns& other);
    oxEditRuns& operator=(oxEditRuns&& other) noexcept;
    ~oxEditRuns() { release(); }

    // Becomes `fillers` copies of `filler` followed by the n symbols.
    void assign(size_t fillers, oxEditSym filler, const oxEditSym* symbols, size_t n);
    // The number of symbols.
    size_t size() const;
    bool empty() const { return m_runCount == 0; }
    oxEditVec symbols() const;
    // Calls f(symbol, count) for each run of equal symbols, in order; two
    // neighbouring runs never hold the same symbol.
    template <class F>
    void forEachRun(F f) const {
        const uint16_t* runs = data();
        size_t i = 0;
        while (i < m_runCount) {
            const oxEditSym sym = runSymbol(runs[i]);
            size_t count = 0;
            for (; i < m_runCount && runSymbol(runs[i]) == sym; i++) count += runLength(runs[i]);
            f(sym, count);
        }
    }
    friend bool operator==(const oxEditRuns& a, const oxEditRuns& b);
    friend bool operator!=(const oxEditRuns& a, const oxEditRuns& b) { return !(a == b); }

private:
    // A run is the symbol plus 2 in the top 3 bits and its length, 1 to
    // maxRunLength, below; a longer run takes several.
    static constexpr int lengthBits = 13;
    static constexpr size_t maxRunLength = (size_t(1) << lengthBits) - 1;
    static constexpr size_t inlineRuns = 7;
    static oxEditSym runSymbol(uint16_t run) { return oxEditSym(int(run >> lengthBits) - 2); }
    static size_t runLength(uint16_t run) { return run & maxRunLength; }
    const uint16_t* data() const { return m_runCount > inlineRuns ? heap() : m_inline; }
    // More runs than fit inside are on the heap, their address kept in the
    // inside storage: unaligned, so that the object takes 16 bytes.
    uint16_t* heap() const {
        uint16_t* runs;
        std::memcpy(&runs, m_inline, sizeof(runs));
        return runs;
    }
    void setRuns(const uint16_t* runs, size_t count);
    void release();
    // Takes other's runs and leaves it empty.
    void take(oxEditRuns& other);

    uint16_t m_inline[inlineRuns];
    uint16_t m_runCount;
};

// Runs of equal symbols as count and letter, joined by "-": 3N-1I-2N.
std::string get_edit(const oxEditRuns& edit);
// The same text appended to text.
void append_edit(std::string& text, const oxEditRuns& edit);
// The text form on a line of its own ("Empty." for an empty edit).
void print_edit(const oxEditRuns& edit);
// The bases as digits 1..4 for A..T and "." for code 4, on one line.
void print_bases(const oxBaseVec* vec);

#endif
