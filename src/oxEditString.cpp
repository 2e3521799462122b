/*
 * Packs edit symbols into 16-bit runs and writes edits and bases as text. Symbols come in through
 * assign, which builds the runs in a scratch vector; setRuns then stores them inside the object or
 * on the heap. m_runCount alone tells which of the two holds, so it must change together with the
 * storage.
 */
#include "oxEditString.h"

#include <algorithm>
#include <charconv>
#include <iostream>

namespace {
char editLetter(oxEditSym sym) {
    static const char letters[] = "DNACGTIE";  // symbols -2 .. 5
    return letters[sym + 2];
}
}  // namespace

static_assert(sizeof(oxEditRuns) == 16, "a heap address fits the inside storage");

// The default constructor runs first so that m_runCount is 0 when setRuns calls release, which
// would otherwise free a meaningless address.
oxEditRuns::oxEditRuns(const oxEditRuns& other) : oxEditRuns() { setRuns(other.data(), other.m_runCount); }

oxEditRuns::oxEditRuns(oxEditRuns&& other) noexcept : oxEditRuns() { take(other); }

oxEditRuns& oxEditRuns::operator=(const oxEditRuns& other) {
    // On self-assignment setRuns would free the runs before copying them.
    if (this != &other) setRuns(other.data(), other.m_runCount);
    return *this;
}

oxEditRuns& oxEditRuns::operator=(oxEditRuns&& other) noexcept {
    if (this != &other) {
        release();
        take(other);
    }
    return *this;
}

// Overwrites the storage without freeing it, so this object must hold no heap runs. Setting the
// other's count to 0 hands over ownership: its destructor then frees nothing.
void oxEditRuns::take(oxEditRuns& other) {
    std::memcpy(m_inline, other.m_inline, sizeof(m_inline));  // the runs or their address
    m_runCount = other.m_runCount;
    other.m_runCount = 0;
}

void oxEditRuns::release() {
    if (m_runCount > inlineRuns) delete[] heap();
    m_runCount = 0;
}

// The runs passed in must not be this object's own, since release comes before the copy. The count
// is set last, so if the allocation throws, the object is left empty.
void oxEditRuns::setRuns(const uint16_t* runs, size_t count) {
    ox_assert(count <= UINT16_MAX);
    release();
    uint16_t* to = m_inline;
    if (count > inlineRuns) {
        to = new uint16_t[count];
        std::memcpy(m_inline, &to, sizeof(to));
    }
    std::copy(runs, runs + count, to);
    m_runCount = uint16_t(count);
}

void oxEditRuns::assign(size_t fillers, oxEditSym filler, const oxEditSym* symbols, size_t n) {
    thread_local std::vector<uint16_t> runs;
    runs.clear();
    auto add = [&](oxEditSym sym, size_t count) {
        ox_assert(sym >= -2 && sym <= 5);
        // Fills the last run first, so that the same symbols always give
        // the same runs.
        if (count > 0 && !runs.empty() && runSymbol(runs.back()) == sym) {
            // Becomes 0 when the last run is full; the cap also keeps the addition below from
            // carrying into the symbol bits.
            const size_t more = std::min(count, maxRunLength - runLength(runs.back()));
            runs.back() = uint16_t(runs.back() + more);
            count -= more;
        }
        while (count > 0) {
            const size_t length = std::min(count, maxRunLength);
            // 100 times N (-1) is stored as (1 << 13) | 100 = 8292. A stretch of 10000 takes two
            // runs, 8191 and 1809.
            runs.push_back(uint16_t(((sym + 2) << lengthBits) | int(length)));
            count -= length;
        }
    };
    add(filler, fillers);
    size_t i = 0;
    while (i < n) {
        size_t runEnd = i;
        while (runEnd < n && symbols[runEnd] == symbols[i]) runEnd++;
        add(symbols[i], runEnd - i);
        i = runEnd;
    }
    setRuns(runs.data(), runs.size());
}

size_t oxEditRuns::size() const {
    size_t n = 0;
    for (size_t i = 0; i < m_runCount; i++) n += runLength(data()[i]);
    return n;
}

oxEditVec oxEditRuns::symbols() const {
    oxEditVec out;
    out.reserve(size());
    forEachRun([&](oxEditSym sym, size_t count) { out.insert(out.end(), count, sym); });
    return out;
}

bool operator==(const oxEditRuns& a, const oxEditRuns& b) {
    // The same symbols always give the same runs.
    return a.m_runCount == b.m_runCount && std::equal(a.data(), a.data() + a.m_runCount, b.data());
}

std::string get_edit(const oxEditRuns& edit) {
    std::string text;
    append_edit(text, edit);
    return text;
}

void append_edit(std::string& text, const oxEditRuns& edit) {
    char count[24];
    bool first = true;
    edit.forEachRun([&](oxEditSym sym, size_t length) {
        if (!first) text += '-';
        first = false;
        // to_chars writes no terminator, so the text is appended up to the end it returns; 24
        // characters hold any 64-bit count.
        text.append(count, std::to_chars(count, count + sizeof count, length).ptr);
        text += editLetter(sym);
    });
}

void print_edit(const oxEditRuns& edit) {
    if (edit.empty()) {
        std::cout << "Empty.\n";
        return;
    }
    std::cout << get_edit(edit) << std::endl;
}

void print_bases(const oxBaseVec* vec) {
    std::string line;
    line.reserve(vec->size());
    for (size_t i = 0; i < vec->size(); i++) {
        ox_assert((*vec)[i] <= (int)nBases);
        // Codes 0, 3 and 4 print as 1, 4 and a dot.
        line += (*vec)[i] == nBases ? '.' : char('1' + (*vec)[i]);
    }
    std::cout << line << std::endl;
}
