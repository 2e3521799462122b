/*
 * Finds the best-scoring alignment of a whole sequence B within a sequence A, with higher scores
 * better and A's bases beyond B's ends charged a pad cost instead of a gap cost. An alignment
 * comes from one of three routes: a direct placement where B occurs exactly once in A, a banded
 * fill followed by a backtrace, or one lane of a batch fill made elsewhere. Each route calls
 * setSequences first and ends with the edit, local_start and score in place. m_scoreOnly stays
 * true while the edit is not yet valid, and getEdit and applyEdit assert that it is false.
 */
#include "oxAlign2.h"

#include "oxAlign2Kernel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

const oxAlignCosts def_costs = {0, 0, 0, 0, 0};

// While this is false, alignFast fills by rows whatever the costs are.
bool oxAlign2::vectorKernel = oxAlign2VectorAvailable();

// Standard output is flushed first so that earlier messages appear before the error. The exception
// carries no text; the message goes to standard error only.
void oxAlignFail(const char* operation, const char* message) {
    std::cout.flush();
    std::cerr << operation << message << std::flush;
    throw std::exception();
}

oxAlign2::oxAlign2(int maxLenA, int maxLenB, oxAlignCosts costs)
    : m_rows(maxLenA + 1),
      m_cols(maxLenB + 1),
      m_editCapacity(maxLenA + maxLenB + 2),
      m_band(0),
      m_lenA(0),
      m_lenB(0),
      m_seqA(nullptr),
      m_seqB(nullptr),
      m_padCost(0),
      m_gapCostA(0),
      m_gapCostB(0),
      m_editLen(0),
      local_start(0),
      m_score(0) {
    allocate();
    init(costs);
}

// Copies the cost table and the flags derived from it instead of calling init, which would print.
// The flags stay valid because the limits, on which m_straightIsBest also depends, are copied too.
oxAlign2::oxAlign2(const oxAlign2& model, bool)
    : m_rows(model.m_rows),
      m_cols(model.m_cols),
      m_editCapacity(model.m_editCapacity),
      m_band(0),
      m_lenA(0),
      m_lenB(0),
      m_seqA(nullptr),
      m_seqB(nullptr),
      m_padCost(model.m_padCost),
      m_gapCostA(model.m_gapCostA),
      m_gapCostB(model.m_gapCostB),
      m_costsForVectors(model.m_costsForVectors),
      m_straightIsBest(model.m_straightIsBest),
      m_editLen(0),
      local_start(0),
      m_score(0) {
    allocate();
    std::copy(&model.m_cost[0][0], &model.m_cost[0][0] + 25, &m_cost[0][0]);
}

void oxAlign2::allocate() {
    // Widened before multiplying, so that large limits don't overflow int.
    const size_t cells = size_t(m_rows) * size_t(m_cols);
    edit = static_cast<oxEditSym*>(std::malloc(m_editCapacity));
    m_scoreMatrix = static_cast<double*>(std::malloc(cells * sizeof(double)));
    m_traceMatrix = static_cast<char*>(std::malloc(cells));
    m_diagonals = static_cast<double*>(std::malloc(oxDiagonalBufferDoubles(m_rows) * sizeof(double)));
    m_codes = static_cast<oxBase*>(std::malloc(oxCodeBufferBytes(m_rows - 1, m_cols - 1)));
    if (!edit || !m_scoreMatrix || !m_traceMatrix || !m_diagonals || !m_codes) {
        // A constructor that throws never reaches its destructor, so the buffers that were
        // obtained are freed here; free accepts the null ones.
        std::free(m_codes);
        std::free(edit);
        std::free(m_scoreMatrix);
        std::free(m_traceMatrix);
        std::free(m_diagonals);
        oxAlignFail("oxAlign::oxAlign", " : out of memory\n");
    }
    m_scoreOnly = true;
}

oxAlign2::~oxAlign2() {
    std::free(m_codes);
    std::free(m_diagonals);
    std::free(edit);
    std::free(m_scoreMatrix);
    std::free(m_traceMatrix);
}

void oxAlign2::init(oxAlignCosts costs) {
    std::cout << "setting costs to: indel=" << costs.indel << " miss=" << costs.miss
              << " unobserved=" << costs.unobserved << " pad=" << costs.pad << std::endl;
    setCosts(costs);
}

void oxAlign2::setCosts(oxAlignCosts costs) {
    for (int a = 0; a <= nBases; a++) {
        for (int b = 0; b <= nBases; b++) {
            // The order of the tests matters: an undetermined base in B costs 0 even against an
            // undetermined base in A, which would otherwise be charged as unobserved.
            if (b == nBases)
                m_cost[a][b] = 0;
            else if (a == nBases)
                m_cost[a][b] = costs.unobserved;
            else
                m_cost[a][b] = a == b ? costs.match : costs.miss;
        }
    }
    m_padCost = costs.pad;
    m_gapCostA = costs.indel;
    m_gapCostB = costs.indel;
    // Infinite, NaN and negative-zero costs are turned away from the vector fill and go to
    // fillRows.
    const auto plain = [](double cost) { return std::isfinite(cost) && !(cost == 0 && std::signbit(cost)); };
    m_costsForVectors =
        plain(costs.indel) && plain(costs.miss) && plain(costs.match) && plain(costs.unobserved) && plain(costs.pad);
    // Reads the cost table, pad and gap costs set above, so it must come after them.
    m_straightIsBest = straightIsBest();
    m_straightLenA = -1;  // scores summed with the old costs
}

// Tells whether an exact, gapless placement of B beats every path that is not one, by more than
// rounding could hide. Only then may alignStraight skip the fill.
bool oxAlign2::straightIsBest() const {
    oxPairCosts pair;
    if (!oxPairCosts::fromTable(&m_cost[0][0], &pair)) return false;
    const double costs[] = {pair.match, pair.miss, pair.unobserved, m_padCost, m_gapCostA, m_gapCostB};
    double largest = 0;
    for (const double c : costs) {
        // Differences of infinite costs would make the margin meaningless.
        if (!std::isfinite(c)) return false;
        largest = std::max(largest, std::fabs(c));
    }
    // Against the straight match, a path loses at least this with each
    // unequal pair, each read base against a gap (which needs one more A
    // base off the read's pairs, padded at best) and each A base against a
    // gap inside the read's span in place of a padded one.
    const double margin = std::min({pair.match - pair.miss, pair.match - pair.unobserved,
                                    pair.match - (m_gapCostB + m_padCost), m_padCost - m_gapCostA});
    // A path's score is a sum of at most `steps` costs, each addition
    // rounded by at most 2^-53 of a partial sum below steps * largest; two
    // paths compared, with a margin to spare.
    const double steps = double(m_rows) + double(m_cols);
    // With match 1, miss -2, unobserved -1, pad 0 and indel -3 the margin is 2. For 101 rows and
    // columns the bound is 202 * 202 * 3 * 2^-50, about 1e-10, so the test passes. If pad equals
    // indel the margin is at most 0 and it fails.
    return margin > std::ldexp(steps * steps * largest, -50);
}

// Keeps the pointers without copying, so A and B must stay alive until the alignment is done.
void oxAlign2::setSequences(const oxBase* A, int lenA, const oxBase* B, int lenB, int minBand) {
    m_seqA = A;
    m_lenA = lenA;
    m_seqB = B;
    m_lenB = lenB;
    // The band must reach the last cell, which lies lenA - lenB off the main diagonal. Lengths 30
    // and 12 with minBand 9 give 18; lengths 20 and 12 give 9.
    m_band = std::max(std::abs(lenA - lenB), minBand);
}

double oxAlign2::align(const oxBase* A, int lenA, const oxBase* B, int lenB, int minBand) {
    setSequences(A, lenA, B, lenB, minBand);
    alignFast();
    backtraceFast();
    return m_score;
}

// Returns false before changing any member, so a caller can go on to align. Sequences beyond the
// limits are declined here too, which leaves the error to the fill.
bool oxAlign2::alignStraight(const oxBase* A, int lenA, const oxBase* B, int lenB, int minBand) {
    if (!m_straightIsBest || lenB <= 0 || lenA < lenB || lenA >= m_rows || lenB >= m_cols) return false;
    // An undetermined base in B costs 0 rather than the match cost, so the reasoning behind
    // m_straightIsBest doesn't cover it.
    if (std::memchr(B, nBases, size_t(lenB)) != nullptr) return false;
    // Two exact matches would leave the choice to the fill.
    int shift = 0;
    if (oxExactPlaces(A, lenA, B, lenB, 2, &shift) != 1) return false;
    setSequences(A, lenA, B, lenB, minBand);
    // Marks all of A as gaps, then overwrites the read's span with pairs. Lengths 6 and 3 with
    // shift 2 give two gaps, three pairs and one gap. No base of B faces a gap, so the edit is
    // exactly lenA long.
    std::memset(edit, CORE_GAP_IN_B, size_t(lenA));
    std::memset(edit + shift, CORE_PAIR, size_t(lenB));
    m_editLen = lenA;
    local_start = shift;
    m_score = straightScore(shift);
    m_scoreOnly = false;
    return true;
}

// B matches exactly here, so the score depends on the two lengths and the shift alone, not on the
// bases. Scores are kept for the latest pair of lengths, with NaN marking a shift not yet summed.
double oxAlign2::straightScore(int shift) {
    if (m_straightLenA != m_lenA || m_straightLenB != m_lenB) {
        // One slot for each possible shift: lengths 6 and 3 allow shifts 0 to 3, so four slots.
        m_straightScores.assign(size_t(m_lenA - m_lenB + 1), std::nan(""));
        m_straightLenA = m_lenA;
        m_straightLenB = m_lenB;
    }
    double& score = m_straightScores[size_t(shift)];
    if (std::isnan(score)) {
        // The fill's additions along the path, in its order: the pads
        // before the read, its pairs, the pads after it.
        double sum = 0;
        // Costs are added one at a time because a product can round differently: ten additions of
        // 0.1 don't give exactly 1.0.
        for (int i = 0; i < shift; i++) sum += m_padCost;
        for (int k = 0; k < m_lenB; k++) sum += m_cost[m_seqB[k]][m_seqB[k]];
        for (int i = shift + m_lenB; i < m_lenA; i++) sum += m_padCost;
        score = sum;
    }
    return score;
}

// The fill must have been made with this object's costs and the band that minBand gives here; only
// the band is asserted.
void oxAlign2::alignFromFill(const oxBatchFill& fill, int lane, int minBand) {
    setSequences(fill.A[lane], fill.lenA, fill.B[lane], fill.lenB, minBand);
    ox_assert(m_band == fill.band);
    if (m_lenA >= m_rows || m_lenB >= m_cols) oxAlignFail("oxAlign::alignFast", " sequences too long\n");
    m_score = fill.score[lane];
    m_scoreOnly = true;
    // Must come before the trace, which writes into edit.
    checkEditCapacity();
    int leadingGaps = 0;
    const int first = oxBatchTrace(fill, lane, edit, &leadingGaps);
    takeEdit(first, leadingGaps);
}

bool oxAlign2::vectorCosts(oxPairCosts* out) const {
    return vectorKernel && m_costsForVectors && oxPairCosts::fromTable(&m_cost[0][0], out);
}

namespace {
// The move of one cell: up wins ties against both, left wins ties against
// the diagonal.
inline void chooseMove(double up, double left, double diag, double* value, char* move) {
    // These comparisons decide which of several equally good alignments is reported. With up 2,
    // left 5 and diagonal 5 the move is left; a strict comparison would change edits without
    // changing scores.
    if (up >= left && up >= diag) {
        *value = up;
        *move = oxAlign2::MOVE_UP;
    } else if (left >= diag) {
        *value = left;
        *move = oxAlign2::MOVE_LEFT;
    } else {
        *value = diag;
        *move = oxAlign2::MOVE_DIAGONAL;
    }
}
}  // namespace

double oxAlign2::alignFast() {
    // The origin of the row fill: fillRows skips this cell and builds on its value.
    m_scoreMatrix[0] = 0;
    if (m_lenA >= m_rows || m_lenB >= m_cols) oxAlignFail("oxAlign::alignFast", " sequences too long\n");
    oxPairCosts pairCosts;
    if (vectorCosts(&pairCosts))
        fillDiagonals(pairCosts);
    else
        fillRows();
    m_scoreOnly = true;
    // Rows are lenB + 1 cells wide for the current B, not m_cols. Lengths 6 and 3 put the final
    // score in cell 6 * 4 + 3 = 27, the last of 28.
    m_score = m_scoreMatrix[size_t(m_lenA) * (m_lenB + 1) + m_lenB];
    return m_score;
}

void oxAlign2::fillDiagonals(const oxPairCosts& pairCosts) {
    const oxDiagonalFill fill = {m_seqA,    m_lenA,     m_seqB,     m_lenB,      m_band,  &m_cost[0][0],
                                 m_padCost, m_gapCostA, m_gapCostB, m_diagonals, m_codes, m_traceMatrix};
    // Only this one score is written to the matrix; its other cells may be left from an earlier
    // fill. The moves go to m_traceMatrix, where the backtrace looks after either fill.
    m_scoreMatrix[size_t(m_lenA) * (m_lenB + 1) + m_lenB] = oxFillDiagonals(fill, pairCosts);
}

// Row i covers the columns within m_band of i. Cells outside the band are not written and may hold
// old values, so a move from one must be ruled out, not read.
void oxAlign2::fillRows() {
    const int stride = m_lenB + 1;
    for (int i = 0; i <= m_lenA; i++) {
        const int lo = std::max(0, i - m_band);
        const int hi = std::min(i + m_band, m_lenB);
        double* row = m_scoreMatrix + size_t(i) * stride;
        const double* above = row - stride;
        char* trace = m_traceMatrix + size_t(i) * stride;
        const double* costRow = i > 0 ? m_cost[m_seqA[i - 1]] : nullptr;
        // Every cell with the general availability rules; the inner run of
        // cells that have all three moves, with the inner gap cost, is the
        // same computation without the tests.
        auto general = [&](int k) {
            if (i == 0 && k == 0) return;
            // A move that isn't available keeps this value and so loses to a real one.
            double up = lowestScore, left = lowestScore, diag = lowestScore;
            // The cell above is in its own row's band only for k < i + m_band. A base of A before
            // B's first base or after its last costs the pad, one between them the gap.
            if (i > 0 && k < i + m_band) up = above[k] + ((0 < k && k < m_lenB) ? m_gapCostA : m_padCost);
            // The cell left of lo was not filled in this row.
            if (k > lo) left = row[k - 1] + m_gapCostB;
            if (i > 0 && k > 0) diag = above[k - 1] + costRow[m_seqB[k - 1]];
            chooseMove(up, left, diag, &row[k], &trace[k]);
        };
        // Row 0 has no row above, so innerFrom = hi + 1 sends it wholly through general. With lenB
        // 8 and band 3, row 5 spans columns 2 to 8: columns 3 to 7 run in the fast loop, and 2 and
        // 8 go through general.
        const int innerFrom = i > 0 ? std::max(lo + 1, 1) : hi + 1;
        const int innerTo = std::min(hi, std::min(i + m_band - 1, m_lenB - 1));
        int k = lo;
        for (; k <= hi && k < innerFrom; k++) general(k);
        if (k <= innerTo) {
            // Already filled, because innerFrom is at least lo + 1.
            double leftValue = row[k - 1];
            for (; k <= innerTo; k++) {
                const double up = above[k] + m_gapCostA;
                const double left = leftValue + m_gapCostB;
                const double diag = above[k - 1] + costRow[m_seqB[k - 1]];
                chooseMove(up, left, diag, &row[k], &trace[k]);
                leftValue = row[k];
            }
        }
        // What remains is the band's right edge, which has no move up, or column lenB, where a
        // move up costs the pad.
        for (; k <= hi; k++) general(k);
    }
}

// Walks from the last cell to the origin and writes the edit from back to front, since its length
// is known only at the end.
void oxAlign2::backtraceFast() {
    checkEditCapacity();
    // The rows, columns and trace cells each move (0 up, 1 left, 2
    // diagonal) steps back; the cell is followed along, not recomputed from
    // its row. The walk keeps its state in locals: the edit's stores could
    // alias members.
    static constexpr int rowStep[3] = {1, 0, 1}, colStep[3] = {0, 1, 1};
    const size_t stride = size_t(m_lenB) + 1;
    const size_t step[3] = {stride, 1, stride + 1};
    const char* const trace = m_traceMatrix;
    oxEditSym* const out = edit;
    int i = m_lenA, k = m_lenB;
    size_t cell = size_t(m_lenA) * stride + size_t(m_lenB);
    // A path has at most lenA + lenB moves, reached when there are no pairs, so this is the last
    // slot it can need.
    int idx = m_lenA + m_lenB - 1;
    int start = 0;
    // i and k are never negative in the loop, so (i | k) tests both at once.
    while ((i | k) != 0) {
        const int move = trace[cell];
        // Gives 1 for up, -1 for left and 0 for diagonal. The CORE_ codes must keep these values.
        const oxEditSym sym = oxEditSym(rowStep[move] - colStep[move]);
        out[idx] = sym;
        i -= rowStep[move];
        k -= colStep[move];
        cell -= step[move];
        // Stops a walk that left the matrix before the next pass reads a trace cell outside it.
        if ((i | k) < 0) oxAlignFail("oxAlign::backtraceFast", " negative indexes\n");
        // Ends as the position of the first symbol that uses a base of B. For lengths 6 and 3 with
        // two gaps, three pairs and a gap, the edit fills slots 3 to 8, so first is 3, start is 5
        // and local_start is 2.
        if (sym != CORE_GAP_IN_B) start = idx;
        idx--;
    }
    const int first = idx + 1;
    takeEdit(first, start - first);
}

void oxAlign2::checkEditCapacity() const {
    if (m_lenA + m_lenB > m_editCapacity) oxAlignFail("oxAlign::backtraceFast", " output string buffers too short \n");
}

void oxAlign2::takeEdit(int first, int localStart) {
    m_editLen = m_lenA + m_lenB - first;
    // Source and target can overlap, so memcpy would not do.
    std::memmove(edit, edit + first, m_editLen);
    local_start = localStart;
    m_scoreOnly = false;
}

// The pointer returned leads into this object's buffer and holds until the next alignment.
// Trimming moves no symbols: two gaps, three pairs and a gap give edit + 2 and length 3.
oxEditSym* oxAlign2::getEdit(int* outLen, bool trimmed) {
    ox_assert(!m_scoreOnly);
    if (!trimmed) {
        *outLen = m_editLen;
        return edit;
    }
    int begin = 0;
    while (begin < m_editLen && edit[begin] == CORE_GAP_IN_B) begin++;
    int end = m_editLen;
    while (end > begin && edit[end - 1] == CORE_GAP_IN_B) end--;
    oxEditSym* edit_trimmed = edit + begin;
    int* outEditLen = outLen;
    *outEditLen = end - begin;
    // A trimmed edit needs at least one base of B, so an empty B is not accepted here.
    ox_assert(*outEditLen >0);
    // Cross-checks the leading gaps counted here against the count taken when the edit was made.
    ox_assert(edit + local_start == edit_trimmed);
    return edit_trimmed;
}

// dstLen brings the capacity in and takes the length out. Source 1 2 3 with gap, pair, gap, pair,
// pair, gap gives 1 4 2 3 when trimmed: the outer gaps fall where j is 0 or srcLen.
void oxAlign2::applyEdit(const oxBase* src, int srcLen, oxBase* dst, int* dstLen, bool trimmed) {
    ox_assert(!m_scoreOnly);
    const int capacity = *dstLen;
    int n = 0;
    int j = 0;
    for (int e = 0; e < m_editLen; e++) {
        oxBase out;
        switch (edit[e]) {
            case CORE_PAIR:
                out = j < srcLen ? src[j] : nBases;
                j++;
                break;
            // A base of B that faces a gap in A is used up but not written.
            case CORE_GAP_IN_A: j++; continue;
            default:  // CORE_GAP_IN_B
                if (trimmed && !(0 < j && j < srcLen)) continue;
                out = nBases;
                break;
        }
        // One slot always stays free: a capacity of 5 takes at most 4 bases.
        if (n + 1 >= capacity) oxAlignFail("oxAlign::applyEdit", " output string too short\n");
        dst[n++] = out;
    }
    *dstLen = n;
}
