/*
 * Cuts a window out of a sequence into buffA, then finds how a read aligns to it by the cheapest
 * route that has the answer: the read's cache, the prepared alignments, or the core. Each route
 * leaves its result in the same aligned, edit, score and localStart members, which the getters
 * read until the next call overwrites them. The cut must come first, since the cache key, the
 * prepared lookup and the core all work on buffA. Core edits pass through one conversion into the
 * read alphabet.
 */
#include "oxAlign.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>

#include "oxAlign2Kernel.h"
#include "oxEditString.h"

oxAlign::oxAlign(int maxLenA, int maxLenB, oxAlignCosts costs) : core(maxLenA, maxLenB, costs) { allocateBuffers(); }

// The bool only sets this apart from the deleted copy constructor. Buffers are new, and counters
// and prepared alignments start empty rather than being taken from model.
oxAlign::oxAlign(const oxAlign& model, bool) : core(model.core, true) { allocateBuffers(); }

void oxAlign::allocateBuffers() {
    buffA = new oxBase[core.m_rows];
    aligned = new oxBase[outputCapacity];
    edit = new oxEditSym[outputCapacity];
}

oxAlign::~oxAlign() {
    delete[] buffA;
    delete[] aligned;
    delete[] edit;
}

// out must have room for end - start bases. With 10 bases, start -2 and end 5, st is 0, en is 5
// and leftPad is 2: two undetermined bases, then bases 0 to 4.
void oxCutWindow(const oxBaseVec& seq, int start, int end, oxBase* out) {
    const int L = int(seq.size());
    const int st = std::max(start, 0);
    const int en = std::min(end, L);
    const int leftPad = std::max(-start, 0);
    const int rightPad = std::max(end - L, 0);
    const int buffAlen = end - start;
    // The window misses the sequence altogether, as for start 12 and end 15 over 10 bases, where
    // st is 12 and en is 10. The copy below would get a negative length.
    if (st > en) {
        std::memset(out, nBases, buffAlen);
        return;
    }
    ox_assert(leftPad+en-st+rightPad == buffAlen);
    std::memset(out, nBases, leftPad);
    std::memcpy(out + leftPad, seq.data() + st, en - st);
    std::memset(out + leftPad + (en - st), nBases, rightPad);
}

void oxAlign::cutWindow(const oxBaseVec* seq, int start, int end) {
    buffAlen = end - start;
    // m_rows is one more than the longest window allowed. The test must precede the copy, which
    // has no bound of its own.
    if (buffAlen > core.m_rows - 1) oxAlignFail("oxAlign::alignFast", " sequences too long\n");
    oxCutWindow(*seq, start, end, buffA);
}

// The read must hold as many bases as the edit keeps and drops. Keep, insert, drop, keep over the
// read 0 1 2 gives 0 4 2 and returns 3.
int oxLayAlong(const oxEditVec& edit, const oxBase* read, oxBase* out) {
    int n = 0;
    for (const oxEditSym sym : edit) {
        if (sym == EDIT_KEEP)
            out[n++] = *read++;
        else if (sym == EDIT_DROP)
            read++;
        else
            out[n++] = nBases;
    }
    return n;
}

// Hit and miss counts and inCache are left alone; align sets those itself. The edit must fit in
// outputCapacity symbols.
void oxAlign::takeAnswer(const oxPreparedAlignment& answer, const oxBaseVec& read) {
    alignedLen = oxLayAlong(answer.edit, read.data(), aligned);
    editLen = int(answer.edit.size());
    std::copy(answer.edit.begin(), answer.edit.end(), edit);
    score = answer.score;
    localStart = answer.localStart;
}

// Reads and windows are compared by their bases, not by address. The result points into storage
// the caller of setPrepared owns, so that must outlive the use of it.
const oxPreparedAlignment* oxAlign::findPrepared(const oxBaseVec* read) const {
    const auto holds = [this](const oxPreparedAlignment& a) {
        return int(a.window.size()) == buffAlen && std::equal(a.window.begin(), a.window.end(), buffA);
    };
    for (const oxPreparedReadAlignments& p : m_prepared) {
        if (*p.read != *read) continue;
        for (const oxPreparedAlignment& a : *p.alignments)
            if (holds(a)) return &a;
        if (p.shared != nullptr && holds(*p.shared)) return p.shared;
    }
    return nullptr;
}

double oxAlign::align(const oxBaseVec* seq, int start, int end, const oxBaseVec* read, oxAlignCacheSet* cache,
                      bool trace) {
    cutWindow(seq, start, end);
    // Windows too long for a key are aligned without the cache.
    const bool useCache = usesCache(cache != nullptr, buffAlen);
    if (trace) {
        std::cout << "aligning window of " << buffAlen << " bases:\n";
        oxBaseVec window(buffA, buffA + buffAlen);
        print_bases(&window);
    }
    // The window's key, for the lookup and for storing the answer.
    std::unique_ptr<oxAlignCache> key;
    // Set only when the cache takes part; the conditions below test useCache before they touch it.
    oxAlignCacheSet::const_iterator it;
    if (useCache) {
        key.reset(new oxAlignCache(buffA, buffAlen));
        it = cache->find(*key);
    }
    const CacheStep step = cacheStep(useCache, useCache && it != cache->end(), useCache ? cache->size() : 0);
    if (step.hit) {
        ox_assert(it->m_bases.size()<(1500+1500)+1);
        ox_assert(it->m_edit.size()<(1500+1500)+1);
        alignedLen = int(it->m_bases.size());
        std::copy(it->m_bases.begin(), it->m_bases.end(), aligned);
        editLen = int(it->m_edit.size());
        std::copy(it->m_edit.begin(), it->m_edit.end(), edit);
        score = it->m_score;
        localStart = it->m_localStart;
        cacheHits++;
        inCache = true;
        if (trace) std::cout << "cache hit, score " << score << "\n";
        return score;
    }
    // A prepared answer still counts as a miss and is stored like a computed one, so the cache's
    // contents and hit share don't depend on what was prepared.
    if (const oxPreparedAlignment* ready = findPrepared(read)) {
        takeAnswer(*ready, *read);
    } else {
        // Both lengths go in as buffer capacities and come back as the lengths written.
        alignedLen = outputCapacity;
        editLen = outputCapacity;
        score = alignFast(buffA, buffAlen, read->data(), int(read->size()), aligned, &alignedLen, edit, &editLen);
    }
    cacheMisses++;
    inCache = step.store;
    if (step.store) {
        ox_assert(alignedLen<(1500+1500)+1);
        ox_assert(editLen<(1500+1500)+1);
        // The key already holds the window, so filling in the answer completes the entry. It is
        // moved into the cache and must not be used afterwards.
        oxAlignCache& entry = *key;
        entry.m_bases.assign(aligned, aligned + alignedLen);
        entry.m_edit.assign(edit, edit + editLen);
        entry.m_score = score;
        entry.m_localStart = localStart;
        auto pr = cache->insert(std::move(entry));
        ox_assert(pr.second);
    }
    if (trace) std::cout << "computed, score " << score << " local start " << localStart << "\n";
    return score;
}

double oxAlign::alignFast(const oxBase* A, int lenA, const oxBase* B, int lenB, oxBase* R1, int* outLenR1,
                          oxEditSym* editR, int* outLenEditR) {
    ox_assert(editR && outLenEditR && R1 && outLenEditR);
    // The straight attempt leaves the core untouched when it declines, so the full alignment can
    // simply follow.
    if (!core.alignStraight(A, lenA, B, lenB, minBand)) core.align(A, lenA, B, lenB, minBand);
    return convertAlignment(B, lenB, R1, outLenR1, editR, outLenEditR);
}

bool oxAlign::alignStraight(const oxBase* A, int lenA, const oxBase* B, int lenB, double* score, oxEditSym* editR,
                            int* outLenEditR) {
    ox_assert(editR && outLenEditR);
    if (!core.alignStraight(A, lenA, B, lenB, minBand)) return false;
    *score = convertAlignment(B, lenB, nullptr, nullptr, editR, outLenEditR);
    return true;
}

double oxAlign::alignFromFill(const oxBatchFill& fill, int lane, oxEditSym* editR, int* outLenEditR) {
    ox_assert(editR && outLenEditR);
    core.alignFromFill(fill, lane, minBand);
    return convertAlignment(fill.B[lane], fill.lenB, nullptr, nullptr, editR, outLenEditR);
}

// Outer gaps are trimmed from the edit and kept only as localStart: a read of 4 bases at position
// 1 of a window of 6 gives four keeps and localStart 1.
double oxAlign::convertAlignment(const oxBase* B, int lenB, oxBase* R1, int* outLenR1, oxEditSym* editR,
                                 int* outLenEditR) {
    int trimmedLen = 0;
    const oxEditSym* trimmed = core.getEdit(&trimmedLen, true);
    // outLenEditR brings the capacity in, and the length must stay below it.
    if (trimmedLen >= *outLenEditR) oxAlignFail("oxAlign::alignFast", " output string too short\n");
    for (int i = 0; i < trimmedLen; i++) {
        switch (trimmed[i]) {
            case oxAlign2::CORE_PAIR: editR[i] = EDIT_KEEP; break;
            case oxAlign2::CORE_GAP_IN_B: editR[i] = EDIT_INSERT; break;
            default: editR[i] = EDIT_DROP; break;
        }
    }
    *outLenEditR = trimmedLen;
    localStart = core.local_start;
    if (R1 != nullptr) core.applyEdit(B, lenB, R1, outLenR1, true);
    return core.m_score;
}

double oxAlign::getCacheHits(bool reset) {
    // Taken before the reset clears the counts; 3 hits and 1 miss give 0.75.
    const double ratio = double(cacheHits) / double(cacheHits + cacheMisses);
    if (reset) {
        cacheHits = 0;
        cacheMisses = 0;
    }
    return ratio;
}

int oxAlign::extend = 5;
// When false, align neither searches nor fills a cache, and each call counts as a miss.
bool oxAlign::with_cache = true;
