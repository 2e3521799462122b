// Aligner front end: aligns one read against a window of one sequence's bases
// (undetermined bases where the window runs past either end) and answers with
// a score, the read's aligned form, its edit (read alphabet) and the window
// position where the read begins. Repeated windows are answered from the
// read's alignment cache.
#ifndef OX_ALIGN_H
#define OX_ALIGN_H

#include "oxAlign2.h"
#include "oxAlignCache.h"

// An alignment computed ahead of its use: the window's bases and the answer
// the core gives for them. The read's aligned form is the read laid along
// the edit (oxLayAlong).
struct oxPreparedAlignment {
    oxBaseVec window;
    double score;
    int localStart;
    oxEditVec edit;
};

// The read laid along an edit of the read alphabet, as the aligner lays it:
// a kept base is the read's next base, a dropped one is skipped, an inserted
// one is code 4. Returns the length written to out.
int oxLayAlong(const oxEditVec& edit, const oxBase* read, oxBase* out);

// The alignments prepared for one read's bases in one orientation, and one
// more that it shares with other reads, or null. They answer for any bases
// equal to these, wherever they are kept.
struct oxPreparedReadAlignments {
    const oxBaseVec* read;
    const std::vector<oxPreparedAlignment>* alignments;
    const oxPreparedAlignment* shared;
};

// Copies the bases of [start, end) of seq to out, code 4 past either end.
void oxCutWindow(const oxBaseVec& seq, int start, int end, oxBase* out);

class oxAlign {
public:
    // Capacity of the aligned-read and edit buffers.
    static constexpr int outputCapacity = 3001;
    // Smallest band half-width of a read alignment.
    static constexpr int minBand = 9;
    // Entries a cache may hold; no entry is ever replaced.
    static constexpr size_t cacheCapacity = 3;

    // What a read's alignment cache does with one window: answers it (a hit)
    // where it holds the window, else lets the core compute it (a miss) and
    // stores the answer while it holds fewer than cacheCapacity entries.
    struct CacheStep {
        bool hit;
        bool store;
    };
    // Whether a cache takes part: caching is on, the read has a cache and the
    // window fits a key.
    static bool usesCache(bool haveCache, int windowLength) {
        return with_cache && haveCache && oxAlignCache::fitsKey(windowLength);
    }
    static CacheStep cacheStep(bool used, bool holdsWindow, size_t entries) {
        if (used && holdsWindow) return {true, false};
        return {false, used && entries < cacheCapacity};
    }

    oxAlign2 core;
    int localStart = 0;
    oxBase* buffA;
    int buffAlen = 0;
    oxBase* aligned;
    oxEditSym* edit;
    int alignedLen = 0;
    int editLen = 0;
    double score = 0;
    int cacheHits = 0;
    int cacheMisses = 0;
    // The window of the latest align call is in its cache now: answered
    // from it, or stored there.
    bool inCache = false;

    // The three process-wide front ends, built in this order before main.
    static oxAlign aligner;
    static oxAlign merge_aligner;
    static oxAlign edit_aligner;
    static int extend;
    static bool with_cache;

    oxAlign(int maxLenA, int maxLenB, oxAlignCosts costs);
    // A front end with the limits and costs of model, built silently.
    explicit oxAlign(const oxAlign& model, bool silent);
    ~oxAlign();
    oxAlign(const oxAlign&) = delete;
    oxAlign& operator=(const oxAlign&) = delete;

    // Score of the read in the window [start, end) of seq; start may be
    // negative and end may exceed the sequence. cache may be null.
    double align(const oxBaseVec* seq, int start, int end, const oxBaseVec* read, oxAlignCacheSet* cache, bool trace);
    // One core alignment converted to the read alphabet.
    double alignFast(const oxBase* A, int lenA, const oxBase* B, int lenB, oxBase* R1, int* outLenR1, oxEditSym* editR,
                     int* outLenEditR);
    // The same answer where the core takes it without a fill
    // (oxAlign2::alignStraight), the aligned read left to oxLayAlong; false
    // where a fill is needed.
    bool alignStraight(const oxBase* A, int lenA, const oxBase* B, int lenB, double* score, oxEditSym* editR,
                       int* outLenEditR);
    // The score and edit of the same answer from lane `lane` of a batch fill
    // of the core's costs; the aligned read is left to oxLayAlong.
    double alignFromFill(const struct oxBatchFill& fill, int lane, oxEditSym* editR, int* outLenEditR);

    const oxBase* getAligned() const { return aligned; }
    int getAlignedLen() const { return alignedLen; }
    const oxEditSym* getEdit() const { return edit; }
    int getEditLen() const { return editLen; }
    double getScore() const { return score; }
    // Share of answers taken from a cache since the last reset (NaN if none).
    double getCacheHits(bool reset);

    // Makes this answer for the read the front end's latest, as if it had
    // just computed it.
    void takeAnswer(const oxPreparedAlignment& answer, const oxBaseVec& read);
    // Answers a miss for these reads from their prepared alignments instead
    // of running the core (the answer is the same); empty to stop.
    void setPrepared(const std::vector<oxPreparedReadAlignments>& prepared) { m_prepared = prepared; }

private:
    std::vector<oxPreparedReadAlignments> m_prepared;

    void allocateBuffers();
    void cutWindow(const oxBaseVec* seq, int start, int end);
    // Converts the core's current alignment of B to the read alphabet; R1
    // null leaves out the aligned read.
    double convertAlignment(const oxBase* B, int lenB, oxBase* R1, int* outLenR1, oxEditSym* editR, int* outLenEditR);
    const oxPreparedAlignment* findPrepared(const oxBaseVec* read) const;
};

#endif
