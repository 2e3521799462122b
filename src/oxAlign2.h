// Banded aligner core: aligns A (a window of sequence bases) against B (a
// read) inside a diagonal band and finds the alignment with the highest total
// log-probability. B is aligned from its first to its last base; A bases
// before or after B's span cost the pad cost. Buffers are allocated once.
//
// Core edit alphabet: 1 = A base against a gap (up), -1 = B base against a
// gap (left), 0 = a pair (diagonal).
#ifndef OX_ALIGN2_H
#define OX_ALIGN2_H

#include "oxCommon.h"

struct oxAlignCosts {
    double indel;       // a base of either sequence against a gap inside B's span
    double miss;        // two different known bases
    double match;       // two equal known bases
    double unobserved;  // a known B base against an undetermined A base
    double pad;         // an A base against a gap outside B's span
};

extern const oxAlignCosts def_costs;

// Reports a fatal aligner failure ("<operation><message>" on standard error)
// and raises the failure.
[[noreturn]] void oxAlignFail(const char* operation, const char* message);

class oxAlign2 {
public:
    enum Move { MOVE_UP = 0, MOVE_LEFT = 1, MOVE_DIAGONAL = 2 };
    enum CoreSymbol { CORE_GAP_IN_B = 1, CORE_GAP_IN_A = -1, CORE_PAIR = 0 };

    int m_rows;
    int m_cols;
    int m_editCapacity;
    int m_band;
    int m_lenA;
    int m_lenB;
    const oxBase* m_seqA;
    const oxBase* m_seqB;
    double m_cost[5][5];
    double m_padCost;
    double m_gapCostA;
    double m_gapCostB;
    bool m_costsForVectors;  // the vector fills need finite costs, none a negative zero
    // Every move off a straight exact match costs more than rounding over
    // the longest path can make up (alignStraight).
    bool m_straightIsBest;
    double* m_diagonals;  // three anti-diagonals of scores for the vector fill
    oxBase* m_codes;      // A and B reversed, for the vector fill
    double* m_scoreMatrix;
    char* m_traceMatrix;
    oxEditSym* edit;
    int m_editLen;
    int local_start;
    bool m_scoreOnly;
    double m_score;

    // Fill the band anti-diagonal by anti-diagonal in vector lanes where the
    // processor and the costs allow it; the result is bit-identical to the
    // row-by-row fill.
    static bool vectorKernel;

    oxAlign2(int maxLenA, int maxLenB, oxAlignCosts costs);
    // A core with the limits and costs of model, built silently.
    oxAlign2(const oxAlign2& model, bool silent);
    ~oxAlign2();
    oxAlign2(const oxAlign2&) = delete;
    oxAlign2& operator=(const oxAlign2&) = delete;

    // Prints the costs line and fills the cost table.
    void init(oxAlignCosts costs);

private:
    // The straight alignments' scores by the read's start in A, for A and B
    // of these lengths; NaN where not yet summed. Every pair of such an
    // alignment is a match, so its score depends on nothing else.
    std::vector<double> m_straightScores;
    int m_straightLenA = -1;
    int m_straightLenB = -1;

    void allocate();
    void setCosts(oxAlignCosts costs);
    bool straightIsBest() const;
    double straightScore(int shift);
    void setSequences(const oxBase* A, int lenA, const oxBase* B, int lenB, int minBand);
    // Fails where the edit of lenA + lenB symbols would not fit.
    void checkEditCapacity() const;
    // Takes the symbols written backwards to the edit's end, from index
    // `first` on, as the edit, moved to its front; localStart is counted
    // from that front.
    void takeEdit(int first, int localStart);

public:
    double align(const oxBase* A, int lenA, const oxBase* B, int lenB, int minBand);
    // Where B, of known bases only, equals exactly one stretch of A and the
    // costs price every edit and every other stretch well below it, that
    // stretch laid without a gap, the rest of A padded, is the best
    // alignment, bit for bit: takes it without a fill, leaving the core as
    // align would, and is true. Otherwise false, and align must run.
    bool alignStraight(const oxBase* A, int lenA, const oxBase* B, int lenB, int minBand);
    double alignFast();
    void backtraceFast();
    // Takes lane `lane` of a batch fill (oxFillRowsBatch), made with this
    // core's costs and the band minBand gives, and traces it back, leaving
    // the core as align would have left it.
    void alignFromFill(const struct oxBatchFill& fill, int lane, int minBand);
    // The pair costs in the form the vector fills take; false when the cost
    // table has another form or a cost is not finite.
    bool vectorCosts(struct oxPairCosts* out) const;
    // The two fills behind alignFast.
    void fillRows();
    void fillDiagonals(const struct oxPairCosts& pairCosts);
    // The edit of the current alignment; trimmed drops leading and trailing 1s.
    oxEditSym* getEdit(int* outLen, bool trimmed);
    // B laid along A; *dstLen is the capacity on entry and the length on return.
    void applyEdit(const oxBase* src, int srcLen, oxBase* dst, int* dstLen, bool trimmed);
};

#endif
