// The anti-diagonal band fill of the aligner core. Cells of one
// anti-diagonal depend only on the two before it, so they are filled in
// vector lanes with exactly the operations, in exactly the order, of the
// row-by-row fill: each candidate is a neighbour's score plus a cost, an
// absent neighbour scores the lowest double (which adding a finite cost
// leaves unchanged), and the same comparisons break ties.
#ifndef OX_ALIGN2_KERNEL_H
#define OX_ALIGN2_KERNEL_H

#include <cstddef>
#include <cstdint>

#include "oxCommon.h"

struct oxDiagonalFill {
    const oxBase* A;
    int lenA;
    const oxBase* B;
    int lenB;
    int band;
    const double* cost;  // 5 x 5, row = A's code
    double padCost;
    double gapCostA;
    double gapCostB;
    double* diagonals;  // oxDiagonalBufferDoubles(maxLenA + 1) doubles
    oxBase* codes;      // oxCodeBufferBytes(maxLenA, maxLenB) bytes
    char* trace;        // row-major, stride lenB + 1
};

// The pair costs in the form the error model gives them: match and miss
// between known bases, unobserved for a known B base against an
// undetermined A base, unknownRead for an undetermined B base.
struct oxPairCosts {
    double match, miss, unobserved, unknownRead;
    // False when the 5 x 5 table has another form.
    static bool fromTable(const double* cost, oxPairCosts* out);
};

// Eight alignments of equal lengths and band, filled row by row side by
// side, one per vector lane, with exactly the operations of the row fill.
const int oxBatchLanes = 8;
struct oxBatchFill {
    const oxBase* A[oxBatchLanes];
    const oxBase* B[oxBatchLanes];
    int lenA;
    int lenB;
    int band;
    oxPairCosts costs;
    double padCost;
    double gapCostA;
    double gapCostB;
    double* rows;  // oxBatchScratchDoubles(lenB) doubles, 32-byte aligned
    // oxBatchTraceBytes(lenA, lenB) bytes, row-major with stride lenB + 1 and
    // oxBatchTraceStep bytes per cell: the move of lane l in cell (i, k) is
    // oxBatchMove(trace + (i * (lenB + 1) + k) * oxBatchTraceStep, l).
    uint8_t* trace;
    double score[oxBatchLanes];  // S(lenA, lenB) of each lane, on return
};
size_t oxBatchScratchDoubles(int lenB);
void oxFillRowsBatch(oxBatchFill& f);

// A cell's moves take a byte per four lanes: lane l's take-up bit is bit
// l % 4 of byte l / 4, its take-left bit four above; that small a trace stays
// in the processor's nearest cache.
const int oxBatchTraceStep = oxBatchLanes / 4;
size_t oxBatchTraceBytes(int lenA, int lenB);
// The move of a lane in a cell of a batch trace: 0 up, 1 left, 2 diagonal.
inline int oxBatchMove(const uint8_t* cell, int lane) {
    const unsigned bits = cell[lane / 4];
    const int bit = lane % 4;
    return (bits >> bit & 1) ? 0 : (bits >> (bit + 4) & 1) ? 1 : 2;
}

// Whether the processor runs the vector fill.
bool oxAlign2VectorAvailable();
size_t oxDiagonalBufferDoubles(int rows);
size_t oxCodeBufferBytes(int maxLenA, int maxLenB);
// Fills the trace of every band cell but (0, 0); returns S(lenA, lenB).
double oxFillDiagonals(const oxDiagonalFill& f, const oxPairCosts& costs);

#endif
