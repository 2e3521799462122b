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
// side, one per vector lane, with exactly the row fill's scores: its
// operations, but where both gaps cost the same, one addition to the larger
// of the two neighbours instead of one to each.
// The fill keeps every band score and no moves: a trace-back takes each
// move from the scores around its cell (oxBatchTrace), so only the cells
// of one path are asked instead of a move being stored for every cell.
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
    // oxBatchScratchDoubles(lenA, lenB, band) doubles, 32-byte aligned: the
    // score of lane l in band cell (i, k) is at
    // oxBatchCell(i, k, band) * oxBatchLanes + l.
    double* rows;
    double score[oxBatchLanes];  // S(lenA, lenB) of each lane, on return
};
size_t oxBatchScratchDoubles(int lenA, int lenB, int band);
void oxFillRowsBatch(oxBatchFill& f);

// Rows hold the 2 * band + 1 cells of the band around their diagonal, then
// one slot that scores as an absent cell; so the cell above a cell is one
// slot further on, the diagonal one in the same slot, and the neighbours a
// band cell lacks at the band's edges (left of the first, above the last)
// read that slot.
inline size_t oxBatchRowSlots(int band) { return size_t(2 * band + 2); }
inline size_t oxBatchCell(int i, int k, int band) { return size_t(i) * oxBatchRowSlots(band) + size_t(k - i + band); }

// Traces lane `lane` of a batch fill back from (lenA, lenB), taking each
// move (up, left or diagonal) from the fill's scores. The fill keeps the
// best of the three candidates, up where up >= max(left, diagonal), else
// left where left >= diagonal; so the move is up where up gives the cell's
// score, else left where left does, else the diagonal. Candidates are
// recomputed with the row fill's additions; the kept score is the larger of
// them bit for bit, also where the fill added one gap cost to the larger
// neighbour. A neighbour outside the band is the absent slot, whose
// candidate never equals a score. Column 0 is reached only from above, row
// 0 only from the left.
// Writes the edit's symbols (1 up, -1 left, 0 diagonal) backwards from
// out[lenA + lenB - 1] and returns the index of the first one;
// *leadingGaps is the number of 1 symbols before the first other one, 0
// when there is none.
int oxBatchTrace(const oxBatchFill& f, int lane, oxEditSym* out, int* leadingGaps);

// Whether the processor runs the vector fill.
bool oxAlign2VectorAvailable();
size_t oxDiagonalBufferDoubles(int rows);
size_t oxCodeBufferBytes(int maxLenA, int maxLenB);
// Fills the trace of every band cell but (0, 0); returns S(lenA, lenB).
double oxFillDiagonals(const oxDiagonalFill& f, const oxPairCosts& costs);

#endif
