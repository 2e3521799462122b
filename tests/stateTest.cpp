// The assembly state: instances and read assignments with the counting rule,
// the state container with its spare sequence, and the k-mer index.
#include <gtest/gtest.h>

#include <gsl/gsl_rng.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "oxInstance.h"
#include "oxKmerHits.h"
#include "oxSampler.h"
#include "oxSequence.h"
#include "oxState.h"

namespace {

oxBaseVec basesOf(const std::string& s) {
    oxBaseVec v;
    for (char c : s) v.push_back(oxBase(std::string("ACGTN").find(c)));
    return v;
}

oxReadData readOf(const std::string& s) { return oxReadData(basesOf(s), 0, 0, 0, false, oxBaseVec()); }

int coverageAt(const oxSequence& s, int x) { return (x >= s.m_left && x < s.m_right) ? s.m_map[s.pos(x)] : 0; }
oxBase consensusAt(const oxSequence& s, int x) {
    return (x >= s.m_left && x < s.m_right) ? s.m_bases[s.pos(x)] : nBases;
}

// Builds the index without its timing line cluttering the test output.
void quietBuildHash(oxState& st) {
    ::testing::internal::CaptureStdout();
    st.buildHash();
    ::testing::internal::GetCapturedStdout();
}

// Index entries as (bucket, sequence serial, position).
typedef std::set<std::tuple<size_t, uint64_t, int>> Entries;

Entries indexEntries(const oxState& st) {
    Entries e;
    for (size_t k = 0; k < st.m_hash.size(); k++)
        for (const oxKmerEntry& p : st.m_hash[k]) e.insert(std::make_tuple(k, p.first->m_serial, p.second));
    return e;
}

// Reference k-mers by brute force: every window of ten known bases of a base
// string whose first base lies at position start, keyed as a base-4 number
// with the first base the most significant digit.
Entries kmersOf(const oxBaseVec& b, int start, uint64_t serial) {
    Entries e;
    for (size_t i = 0; i + 10 <= b.size(); i++) {
        size_t key = 0;
        bool known = true;
        for (size_t j = 0; j < 10; j++) {
            known = known && b[i + j] < nBases;
            key = key * 4 + (b[i + j] & 3);
        }
        if (known) e.insert(std::make_tuple(key, serial, start + int(i)));
    }
    return e;
}
Entries kmersOf(const std::string& s, int start, uint64_t serial) { return kmersOf(basesOf(s), start, serial); }
Entries kmersOf(const oxSequence& s) { return kmersOf(s.m_bases, s.m_left, s.m_serial); }

// ---------------------------------------------------------------------------
// Instances and read assignments

// A state over four reads, with one ordinary unfrozen sequence (the first
// spare, kept by newSeq(null)). Read 0's placed bases differ from its loaded
// bases, as after an alignment: the placed ones are what gets counted.
class ReadAssignmentTest : public ::testing::Test {
protected:
    std::vector<oxReadData> reads;
    std::unique_ptr<oxState> state;
    oxSequence* seq = nullptr;

    void SetUp() override {
        reads.push_back(readOf("GGTTA"));
        reads.push_back(readOf("CCCC"));
        reads.push_back(readOf("TTTT"));
        reads.push_back(readOf("GG"));
        // Placed as GGNTA: one base dropped, one position without a base.
        reads[0].m_edit = oxEditVec{-1, -1, 4, -2, -1, -1};
        reads[0].m_isAligned = true;
        state.reset(new oxState(reads, false, 0));
        state->newSeq(nullptr);
        seq = state->m_seq[0];
    }

    // Read 0 at offset 2 inside an instance at 3: bases at 5..9, N at 7.
    void expectRead0Counted(bool counted) {
        const oxBaseVec placed = basesOf("GGNTA");
        for (int i = 0; i < 5; i++) {
            const bool base = counted && placed[i] != nBases;
            EXPECT_EQ(coverageAt(*seq, 5 + i), base ? 1 : 0) << "at " << 5 + i;
            EXPECT_EQ(consensusAt(*seq, 5 + i), base ? placed[i] : nBases) << "at " << 5 + i;
        }
    }
};

TEST_F(ReadAssignmentTest, EitherOrderCountsTheReadExactlyWhileBothAreAssigned) {
    struct Case {
        bool readInFirst, readOutFirst;
    };
    const std::vector<Case> cases = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "read in first " << c.readInFirst << ", read out first " << c.readOutFirst);
        oxReadAss& ra = state->m_reads[0];
        oxInstance* ins = state->newIns(seq, 3);
        ra.setIns(ins, 2);
        const std::function<void(bool)> readSide = [&](bool on) { EXPECT_TRUE(ra.assign(on)); };
        const std::function<void(bool)> insSide = [&](bool on) { ins->assign(on); };

        (c.readInFirst ? readSide : insSide)(true);
        expectRead0Counted(false);
        (c.readInFirst ? insSide : readSide)(true);
        expectRead0Counted(true);
        EXPECT_EQ(seq->m_M, 1);
        EXPECT_EQ(seq->m_sumAbsOffsets, 3);
        EXPECT_EQ(seq->m_ins2[seq->pos(3)].size(), 1u);
        EXPECT_EQ(seq->m_ins2[seq->pos(3)].count(ins), 1u);
        EXPECT_EQ(ins->m_N, 1);
        EXPECT_EQ(ins->m_reads.size(), 1u);
        EXPECT_EQ(ins->m_reads.count(&ra), 1u);

        (c.readOutFirst ? readSide : insSide)(false);
        expectRead0Counted(false);
        (c.readOutFirst ? insSide : readSide)(false);
        expectRead0Counted(false);
        EXPECT_EQ(seq->m_M, 0);
        EXPECT_EQ(seq->m_sumAbsOffsets, 0);
        EXPECT_EQ(ins->m_N, 0);
        EXPECT_TRUE(ins->m_reads.empty());
        ra.setIns(nullptr, 0);
        state->cleanInstances();
    }
}

TEST_F(ReadAssignmentTest, AssigningTwiceChangesNothing) {
    oxReadAss& ra = state->m_reads[0];
    oxInstance* ins = state->newIns(seq, 3);
    ra.setIns(ins, 2);
    ins->assign(true);
    ins->assign(true);
    EXPECT_TRUE(ra.assign(true));
    EXPECT_FALSE(ra.assign(true));
    EXPECT_EQ(seq->m_M, 1);
    EXPECT_EQ(seq->m_sumAbsOffsets, 3);
    EXPECT_EQ(ins->m_N, 1);
    expectRead0Counted(true);  // coverage 1, not 2

    EXPECT_TRUE(ra.assign(false));
    EXPECT_FALSE(ra.assign(false));
    EXPECT_EQ(ins->m_N, 0);
    expectRead0Counted(false);
}

TEST_F(ReadAssignmentTest, CleanInstancesDeletesExactlyThoseWithoutAssignedReads) {
    oxReadAss& r0 = state->m_reads[0];
    oxReadAss& r1 = state->m_reads[1];
    oxReadAss& r2 = state->m_reads[2];
    oxReadAss& r3 = state->m_reads[3];
    // Read 0 counted on an assigned instance: kept.
    oxInstance* counted = state->newIns(seq, 3);
    r0.setIns(counted, 2);
    r0.assign(true);
    counted->assign(true);
    // Assigned but empty: uncounted and deleted.
    oxInstance* empty = state->newIns(seq, 20);
    empty->assign(true);
    // Read 1 assigned, its instance unassigned again: m_N stays 1, kept.
    oxInstance* parked = state->newIns(seq, 30);
    r1.setIns(parked, 0);
    parked->assign(true);
    r1.assign(true);
    parked->assign(false);
    // Created and never used: deleted.
    state->newIns(seq, 40);
    // Read 3 counted, behind deleted ones: kept, and kept in its place.
    oxInstance* late = state->newIns(seq, 60);
    r3.setIns(late, 0);
    late->assign(true);
    r3.assign(true);
    // Read 2 attached but never assigned: m_N 0, deleted.
    oxInstance* attached = state->newIns(seq, 50);
    r2.setIns(attached, 0);
    attached->assign(true);

    EXPECT_EQ(parked->m_N, 1);
    EXPECT_EQ(coverageAt(*seq, 30), 0);
    EXPECT_EQ(seq->m_M, 4);

    state->cleanInstances();
    EXPECT_EQ(state->m_instances, (std::vector<oxInstance*>{counted, parked, late}));
    EXPECT_EQ(seq->m_M, 2);
    EXPECT_EQ(seq->m_sumAbsOffsets, 3 + 60);
    EXPECT_TRUE(seq->m_ins2[seq->pos(20)].empty());
    EXPECT_TRUE(seq->m_ins2[seq->pos(50)].empty());
    EXPECT_EQ(parked->m_N, 1);
    EXPECT_TRUE(r1.m_isAssigned);
    expectRead0Counted(true);
    EXPECT_EQ(coverageAt(*seq, 50), 0);
    EXPECT_EQ(coverageAt(*seq, 60), 1);

    // Nothing left to delete.
    state->cleanInstances();
    EXPECT_EQ(state->m_instances.size(), 3u);
}

TEST_F(ReadAssignmentTest, CountingGuardsStopTheRun) {
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"attach an assigned read",
         [&] {
             oxInstance* ins = state->newIns(seq, 0);
             state->m_reads[0].setIns(ins, 0);
             state->m_reads[0].assign(true);
             state->m_reads[0].setIns(ins, 1);
         },
         "!m_isAssigned"},
        {"attach at a negative offset", [&] { state->m_reads[0].setIns(state->newIns(seq, 0), -1); }, "offset >=0"},
        {"assign a read without instance", [&] { state->m_reads[0].assign(true); }, "m_ins != __null"},
        {"assign an instance on a frozen sequence",
         [&] {
             seq->setFreeze(true);
             state->newIns(seq, 0)->assign(true);
         },
         "m_seq->m_isInstanceFrozen"},
        {"count an instance holding two reads",
         [&] {
             oxInstance* ins = state->newIns(seq, 0);
             for (int i = 0; i < 2; i++) {
                 state->m_reads[i].setIns(ins, 0);
                 state->m_reads[i].assign(true);
             }
             ins->assign(true);
         },
         "m_N == 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(c.act(), ::testing::ExitedWithCode(3), c.message);
    }
}

// ---------------------------------------------------------------------------
// State container

// The data model lets an instance hold several reads: the set keeps them by
// identity whatever the order they come in, and goes back to one and none.
TEST(InstanceReads, OrderedByIdentityFromOneToManyAndBack) {
    std::vector<oxReadAss> reads;
    for (uint64_t serial : {7, 2, 9, 4}) reads.emplace_back(nullptr, serial);
    const auto serials = [](const oxReadAssSet& set) {
        std::vector<uint64_t> out;
        for (const oxReadAss* r : set) out.push_back(r->m_serial);
        return out;
    };
    oxReadAssSet set;
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(set.begin(), set.end());
    for (oxReadAss& r : reads) EXPECT_TRUE(set.insert(&r));
    EXPECT_FALSE(set.insert(&reads[1]));
    EXPECT_EQ(serials(set), (std::vector<uint64_t>{2, 4, 7, 9}));
    EXPECT_EQ(set.erase(&reads[2]), 1u);
    EXPECT_EQ(set.erase(&reads[2]), 0u);
    EXPECT_EQ(set.erase(&reads[0]), 1u);
    EXPECT_EQ(serials(set), (std::vector<uint64_t>{2, 4}));
    EXPECT_EQ(set.erase(&reads[1]), 1u);
    EXPECT_EQ(serials(set), (std::vector<uint64_t>{4}));
    EXPECT_EQ(set.count(&reads[3]), 1u);
    EXPECT_EQ(set.count(&reads[1]), 0u);
    EXPECT_EQ(set.erase(&reads[3]), 1u);
    EXPECT_TRUE(set.empty());
    EXPECT_TRUE(set.insert(&reads[0]));
    EXPECT_EQ(set.size(), 1u);
}

// Instances beyond one block of the pool keep their place and values while
// others are deleted; a deleted instance's room goes to the next one made,
// fresh, and instances holding several reads are destroyed with the pool.
TEST(InstancePool, InstancesStayPutAndDeletedRoomsAreReused) {
    oxInstancePool pool;
    std::vector<oxReadAss> reads;
    for (uint64_t serial = 0; serial < 3; serial++) reads.emplace_back(nullptr, serial);
    std::vector<oxInstance*> made;
    for (int i = 0; i < 9000; i++) made.push_back(pool.make(nullptr, i));
    for (oxReadAss& r : reads) made[8999]->m_reads.insert(&r);
    EXPECT_EQ(std::set<oxInstance*>(made.begin(), made.end()).size(), made.size());
    const std::set<oxInstance*> erased = {made[3], made[4100], made[8500]};
    for (oxInstance* ins : erased) pool.erase(ins);
    std::set<oxInstance*> reused;
    for (int i = 0; i < 3; i++) {
        oxInstance* ins = pool.make(nullptr, -1);
        EXPECT_EQ(ins->m_N, 0);
        EXPECT_TRUE(ins->m_reads.empty());
        EXPECT_FALSE(ins->m_isAssigned);
        EXPECT_GT(ins->m_serial, made.back()->m_serial);
        reused.insert(ins);
    }
    EXPECT_EQ(reused, erased);
    std::vector<oxInstance*> alive;
    for (int i = 0; i < 9000; i++) {
        if (erased.count(made[size_t(i)])) continue;
        EXPECT_EQ(made[size_t(i)]->m_offset, i);
        alive.push_back(made[size_t(i)]);
    }
    EXPECT_EQ(made[8999]->m_reads.size(), 3u);
    alive.insert(alive.end(), reused.begin(), reused.end());
    pool.clear(alive);
}

TEST(StateContainer, NewStateHasOneUnassignedAssignmentPerReadAndOnlyTheSpare) {
    std::vector<oxReadData> reads = {readOf("ACGT"), readOf("GG"), readOf("TTTTT")};
    oxState st(reads, false, 0);
    EXPECT_EQ(st.m_readData, &reads);
    ASSERT_EQ(st.m_reads.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        const oxReadAss& ra = st.m_reads[i];
        EXPECT_EQ(ra.m_read, &reads[i]);
        EXPECT_EQ(ra.m_ins, nullptr);
        EXPECT_EQ(ra.m_offset, 0);
        EXPECT_FALSE(ra.m_isAssigned);
        EXPECT_FALSE(ra.m_isSettled);
        EXPECT_FALSE(ra.m_skipOnce);
        EXPECT_FALSE(ra.m_isPlaced);
    }
    EXPECT_TRUE(st.m_instances.empty());
    ASSERT_EQ(st.m_seq.size(), 1u);
    EXPECT_EQ(st.m_seq[0]->getM(), 0);
    EXPECT_FALSE(st.m_seq[0]->m_isContig);
    EXPECT_EQ(st.m_seq[0]->getRight(), 1);
    EXPECT_EQ(oxState::K, 10);
    ASSERT_EQ(st.m_hash.size(), 1048576u);
    for (const oxKmerBucket& bucket : st.m_hash) ASSERT_TRUE(bucket.empty());
    EXPECT_EQ(st.m_gamma, 1.0);
    EXPECT_EQ(st.m_alpha, 1.0);
    EXPECT_FALSE(st.m_withInstances);
    EXPECT_FALSE(st.m_isAlignmentOnly);
    EXPECT_EQ(st.m_forcedChoice, -1);
    EXPECT_EQ(st.m_forceFromRead, -1);
    EXPECT_NE(oxSampler::r, nullptr);
}

TEST(StateContainer, EmptyReadListGivesOnlyTheSpare) {
    std::vector<oxReadData> reads;
    oxState st(reads, false, 0);
    EXPECT_TRUE(st.m_reads.empty());
    ASSERT_EQ(st.m_seq.size(), 1u);
    EXPECT_EQ(st.m_seq[0]->getM(), 0);
}

TEST(StateContainer, NewSeqPutsSequencesBeforeAFreshSpare) {
    std::vector<oxReadData> reads;
    oxState st(reads, false, 0);
    oxBaseVec ba = basesOf("ACGTACGTACGT"), bb = basesOf("GGGG");
    oxSequence* a = new oxSequence(&ba);
    oxSequence* b = new oxSequence(&bb);
    oxSequence* spareA = st.newSeq(a);
    EXPECT_EQ(spareA, st.m_seq.back());
    oxSequence* spareB = st.newSeq(b);
    EXPECT_EQ(spareB, st.m_seq.back());
    ASSERT_EQ(st.m_seq.size(), 3u);
    EXPECT_EQ(st.m_seq[0], a);
    EXPECT_EQ(st.m_seq[1], b);
    EXPECT_EQ(spareB->getM(), 0);
    EXPECT_FALSE(spareB->m_isContig);
    EXPECT_EQ(spareB->m_stateHash, nullptr);
    EXPECT_EQ(spareB->getRight(), 1);
    // Contigs without reads are never removed.
    EXPECT_EQ(st.cleanSequences(), 0);
    EXPECT_EQ(st.m_seq, (std::vector<oxSequence*>{a, b, spareB}));
}

TEST(StateContainer, NewSeqOfNullKeepsTheFilledSpare) {
    std::vector<oxReadData> reads;
    oxState st(reads, false, 0);
    oxSequence* filled = st.m_seq.back();
    st.newIns(filled, 0)->assign(true);
    oxSequence* spare = st.newSeq(nullptr);
    EXPECT_EQ(st.m_seq, (std::vector<oxSequence*>{filled, spare}));
    EXPECT_NE(spare, filled);
    EXPECT_EQ(filled->getM(), 1);
    EXPECT_EQ(spare->getM(), 0);
}

TEST(StateContainer, CleanSequencesRemovesOnlyEmptyNonContigs) {
    std::vector<oxReadData> reads;
    oxState st(reads, false, 0);
    oxBaseVec ba = basesOf("ACGTACGT"), bb = basesOf("TTGGCC");
    oxSequence* a = new oxSequence(&ba);
    st.newSeq(a);
    // Two sequences opened by placement: s1 is emptied again, s2 keeps an instance.
    oxSequence* s1 = st.m_seq.back();
    oxInstance* i1 = st.newIns(s1, 0);
    i1->assign(true);
    st.newSeq(nullptr);
    oxSequence* s2 = st.m_seq.back();
    st.newIns(s2, 2)->assign(true);
    st.newSeq(nullptr);
    oxSequence* b = new oxSequence(&bb);
    oxSequence* spare = st.newSeq(b);
    ASSERT_EQ(st.m_seq, (std::vector<oxSequence*>{a, s1, s2, b, spare}));
    i1->assign(false);

    EXPECT_EQ(st.cleanSequences(), 1);
    EXPECT_EQ(st.m_seq, (std::vector<oxSequence*>{a, s2, b, spare}));
    st.cleanInstances();  // the emptied instance still points at s1; drop it
}

TEST(StateContainer, CleanSequencesFindsEveryWayASequenceEmpties) {
    std::vector<oxReadData> reads;
    oxState st(reads, false, 0);
    oxBaseVec ba = basesOf("ACGTACGT");
    oxSequence* a = new oxSequence(&ba);
    st.newSeq(a);
    // Handed over empty; emptied, refilled and emptied again; emptied
    // while still the spare at a clean-up, then kept as an ordinary
    // sequence; emptied after a clean-up that kept it.
    oxSequence* given = new oxSequence();
    st.newSeq(given);
    oxSequence* twice = st.m_seq.back();
    oxInstance* t1 = st.newIns(twice, 0);
    t1->assign(true);
    st.newSeq(nullptr);
    t1->assign(false);
    t1->assign(true);
    t1->assign(false);
    oxSequence* wasSpare = st.m_seq.back();
    oxInstance* w1 = st.newIns(wasSpare, 0);
    w1->assign(true);
    w1->assign(false);
    EXPECT_EQ(st.cleanSequences(), 2);
    EXPECT_EQ(st.m_seq, (std::vector<oxSequence*>{a, wasSpare}));
    st.newSeq(nullptr);
    oxSequence* later = st.m_seq.back();
    oxInstance* l1 = st.newIns(later, 0);
    l1->assign(true);
    oxSequence* spare = st.newSeq(nullptr);
    ASSERT_EQ(st.m_seq, (std::vector<oxSequence*>{a, wasSpare, later, spare}));

    EXPECT_EQ(st.cleanSequences(), 1);
    EXPECT_EQ(st.m_seq, (std::vector<oxSequence*>{a, later, spare}));
    l1->assign(false);
    EXPECT_EQ(st.cleanSequences(), 1);
    EXPECT_EQ(st.m_seq, (std::vector<oxSequence*>{a, spare}));
    EXPECT_EQ(st.cleanSequences(), 0);
    st.cleanInstances();
}

TEST(StateContainer, CleanSequencesRequiresAnEmptySpare) {
    std::vector<oxReadData> reads;
    oxState st(reads, false, 0);
    EXPECT_EXIT(
        {
            st.newIns(st.m_seq.back(), 0)->assign(true);
            st.cleanSequences();
        },
        ::testing::ExitedWithCode(3), "m_seq.back\\(\\)->getM\\(\\) == 0");
}

TEST(StateContainer, GeneratorIsSeededOnlyWhenNotYetSetUp) {
    std::vector<oxReadData> reads;
    // Without a generator the state sets one up with its seed: the draws
    // match a reference generator of the same type and seed.
    if (oxSampler::r != nullptr) oxSampler::release();
    {
        oxState st(reads, false, 7);
        ASSERT_NE(oxSampler::r, nullptr);
        gsl_rng* ref = gsl_rng_alloc(oxSampler::T);
        gsl_rng_set(ref, 7);
        for (int i = 0; i < 3; i++) EXPECT_EQ(gsl_rng_get(oxSampler::r), gsl_rng_get(ref));
        gsl_rng_free(ref);
    }
    // A second state leaves the running generator alone, whatever its seed.
    gsl_rng* const running = oxSampler::r;
    gsl_rng* ahead = gsl_rng_clone(running);
    {
        oxState st(reads, false, 12345);
        EXPECT_EQ(oxSampler::r, running);
        for (int i = 0; i < 3; i++) EXPECT_EQ(gsl_rng_get(oxSampler::r), gsl_rng_get(ahead));
    }
    gsl_rng_free(ahead);
    gsl_rng_set(oxSampler::r, 0);  // back to the seed the command uses
}

// ---------------------------------------------------------------------------
// k-mer index

TEST(KmerIndex, ContigEntriesAreItsWindowsOfTenKnownBases) {
    struct Case {
        std::string bases;
        // (bucket, position) worked out by hand: key = sum b_j * 4^(9-j).
        std::vector<std::pair<size_t, int>> expected;
    };
    const std::vector<Case> cases = {
        {"ACGTACGTA", {}},  // nine bases: no k-mer
        // 0 1 2 3 0 1 2 3 0 1: 4^8 + 2*4^7 + 3*4^6 + 4^4 + 2*4^3 + 3*4^2 + 1 = 111025.
        {"ACGTACGTAC", {{111025, -5}}},
        {"TTTTTTTTTT", {{1048575, -5}}},
        {"AAAAAAAAAAC", {{0, -5}, {1, -4}}},
        // First base at -7; only the ten A after the N form a k-mer, at -7 + 5.
        {"ACGTNAAAAAAAAAA", {{0, -2}}},
        // Nine known bases on each side of the N at 0: no window fits.
        {"ACGTACGTANCGTACGTAC", {}},
    };
    // All contigs in one state: the index keeps each sequence's entries apart.
    std::vector<oxReadData> reads;
    oxState st(reads, false, 0);
    Entries expected;
    for (const Case& c : cases) {
        oxBaseVec b = basesOf(c.bases);
        oxSequence* s = new oxSequence(&b);
        st.newSeq(s);
        Entries own;
        for (const auto& e : c.expected) own.insert(std::make_tuple(e.first, s->m_serial, e.second));
        EXPECT_EQ(kmersOf(*s), own) << c.bases;  // the brute-force reference agrees
        expected.insert(own.begin(), own.end());
    }
    quietBuildHash(st);
    EXPECT_EQ(indexEntries(st), expected);
}

TEST(KmerIndex, BuildHashPrintsItsTimeAndIndexesOnlyCoveredSequences) {
    std::vector<oxReadData> reads;
    oxState st(reads, false, 0);
    const std::string contig = "GATTACACCGTAGGCTTAACGGATCCATGA";  // 30 bases: 21 k-mers
    oxBaseVec b = basesOf(contig);
    oxSequence* s = new oxSequence(&b);
    oxSequence* spare = st.newSeq(s);
    st.m_hash[7].insert(oxKmerEntry(s, 12345));  // left over from earlier: must go

    ::testing::internal::CaptureStdout();
    st.buildHash();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(::testing::internal::RE::FullMatch(out, "buildHash done in [0-9.e+-]+ seconds\\.\n")) << out;

    EXPECT_EQ(s->m_stateHash, &st.m_hash);
    EXPECT_EQ(spare->m_stateHash, &st.m_hash);
    const Entries expected = kmersOf(contig, -15, s->m_serial);
    EXPECT_EQ(expected.size(), 21u);
    EXPECT_EQ(indexEntries(st), expected);
}

// A registered contig of 20 bases at -10..9, and a read whose bases all
// differ from the contig where they overlap, so the consensus there is kept.
class KmerUpkeepTest : public ::testing::Test {
protected:
    const std::string contig = "ACGTTGCAAGTCCGATTACG";
    std::vector<oxReadData> reads;
    std::unique_ptr<oxState> state;
    oxSequence* seq = nullptr;
    oxBaseVec contigBases;

    void SetUp() override {
        state.reset(new oxState(reads, false, 0));
        contigBases = basesOf(contig);
        seq = new oxSequence(&contigBases);
        state->newSeq(seq);
        quietBuildHash(*state);
        ASSERT_EQ(indexEntries(*state), kmersOf(contig, -10, seq->m_serial));
    }
};

TEST_F(KmerUpkeepTest, ReadExtendingAnEndAddsTheJunctionKmersAndRemovesThemAgain) {
    struct Case {
        const char* what;
        std::string read;
        int offset;
        std::string consensus;  // expected consensus from the read's first position, by hand
        int start;              // that first position
        size_t added;           // k-mers that reach into a newly covered position
    };
    const std::vector<Case> cases = {
        // Positions 5..9 hold TTACG; the read brings GGCAA there and TGCAT at 10..14.
        {"right end", "GGCAATGCAT", 5, "ACGTTGCAAGTCCGATTACGTGCAT", -10, 5},
        // Positions -10..-4 hold ACGTTGC; the read brings CAT at -13..-11.
        {"left end", "CATGTTGCAT", -13, "CATACGTTGCAAGTCCGATTACG", -13, 3},
        // The N leaves -12 uncovered: only the window starting at -11 is new.
        {"left end with a gap", "GNTGTTGCAT", -13, "GNTACGTTGCAAGTCCGATTACG", -13, 1},
    };
    const Entries before = indexEntries(*state);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const oxBaseVec read = basesOf(c.read);
        seq->updateReadCounts(read, c.offset, +1);
        const Entries after = indexEntries(*state);
        EXPECT_EQ(after, kmersOf(c.consensus, c.start, seq->m_serial));
        EXPECT_EQ(after.size(), before.size() + c.added);
        for (int x = -10; x < 10; x++) EXPECT_EQ(consensusAt(*seq, x), contigBases[x + 10]) << "at " << x;

        seq->updateReadCounts(read, c.offset, -1);
        EXPECT_EQ(indexEntries(*state), before);
        for (int x = seq->m_left; x < seq->m_right; x++)
            EXPECT_EQ(coverageAt(*seq, x), (x >= -10 && x < 10) ? 1 : 0) << "at " << x;
    }
}

TEST_F(KmerUpkeepTest, CountingOnCoveredPositionsLeavesTheIndexAlone) {
    // Drop the genuine entry of the k-mer at -10 by hand: it comes back only
    // if some update withdraws and re-inserts the k-mers around -10.
    const Entries full = indexEntries(*state);
    Entries stale;
    for (const auto& e : full) {
        if (std::get<2>(e) == -10)
            state->m_hash[std::get<0>(e)].erase(oxKmerEntry(seq, -10));
        else
            stale.insert(e);
    }
    ASSERT_EQ(stale.size() + 1, full.size());

    struct Case {
        const char* what;
        std::string read;
        int offset;
    };
    const std::vector<Case> cases = {
        // Positions -8..1 hold GTTGCAAGTC; every base of the read differs.
        {"second read over covered positions", "TGGTAGCTGA", -8},
        // Only the G at 9 is counted; the N beyond the end cover nothing.
        {"read whose overhang is all N", "GNNN", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const oxBaseVec read = basesOf(c.read);
        seq->updateReadCounts(read, c.offset, +1);
        EXPECT_EQ(indexEntries(*state), stale);
        for (int x = -10; x < 10; x++) EXPECT_EQ(consensusAt(*seq, x), contigBases[x + 10]) << "at " << x;
        seq->updateReadCounts(read, c.offset, -1);
        EXPECT_EQ(indexEntries(*state), stale);
    }

    // Control: a read that newly covers -11 refreshes every k-mer overlapping
    // [-11, -9), the dropped one included, and adds the one starting at -11.
    seq->updateReadCounts(basesOf("GA"), -11, +1);
    EXPECT_EQ(indexEntries(*state), kmersOf("G" + contig, -11, seq->m_serial));
}

TEST_F(KmerUpkeepTest, UnregisteredSequenceNeverTouchesTheIndex) {
    const Entries before = indexEntries(*state);
    oxBaseVec same = contigBases;
    oxSequence other(&same);
    ASSERT_EQ(other.m_stateHash, nullptr);
    other.updateHash(-100, 100, 1);
    other.setFreeze(false);
    const oxBaseVec read = basesOf("GGCAATGCAT");
    other.updateReadCounts(read, 5, +1);
    other.updateReadCounts(read, 5, -1);
    other.updateHash(-100, 100, -1);
    EXPECT_EQ(indexEntries(*state), before);
}

// Per-position invariants of a sequence after any series of count updates.
::testing::AssertionResult countsConsistent(const oxSequence& s) {
    const size_t n = size_t(s.m_right - s.m_left);
    if (s.m_bases.size() != n || s.m_map.size() != n || s.m_counts.size() != n || s.m_ins2.size() != n)
        return ::testing::AssertionFailure() << "per-position vectors do not have the window size";
    for (size_t i = 0; i < n; i++) {
        const oxBaseCount& c = s.m_counts[i];
        if (c[0] + c[1] + c[2] + c[3] != s.m_map[i])
            return ::testing::AssertionFailure() << "coverage is not the sum of counts at " << s.m_left + int(i);
        if ((s.m_bases[i] == nBases) != (s.m_map[i] == 0))
            return ::testing::AssertionFailure() << "consensus 4 and coverage 0 disagree at " << s.m_left + int(i);
    }
    return ::testing::AssertionSuccess();
}

// Seeded draws of the random counting tests: whole numbers, and base strings
// with N at about nPercent of the positions.
class RandomDraws {
public:
    explicit RandomDraws(unsigned seed) : m_gen(seed) {}
    int uni(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_gen); }
    std::string bases(int n, int nPercent) {
        std::string s;
        for (int i = 0; i < n; i++) s += uni(1, 100) <= nPercent ? 'N' : "ACGT"[uni(0, 3)];
        return s;
    }

private:
    std::mt19937 m_gen;
};

// Random reads counted in and out through instances and read assignments,
// many of them hanging over the ends of registered sequences: afterwards the
// index is what a fresh build gives, and the counts are those of an
// independent tally.
TEST(KmerIndex, RandomCountingKeepsTheIndexAndCountsExact) {
    RandomDraws random(20240611);
    auto uni = [&](int lo, int hi) { return random.uni(lo, hi); };
    auto randomBases = [&](int n, int nPercent) { return random.bases(n, nPercent); };
    std::vector<oxReadData> reads;
    for (int i = 0; i < 60; i++) reads.push_back(readOf(randomBases(uni(3, 25), 5)));
    oxState st(reads, false, 0);

    std::map<uint64_t, std::map<int, oxBaseCount>> tally;  // by sequence serial, position
    auto add = [&](const oxSequence* s, const oxBaseVec& b, int at, int d) {
        for (size_t i = 0; i < b.size(); i++) {
            if (b[i] == nBases) continue;
            oxBaseCount& c = tally[s->m_serial].emplace(at + int(i), emptyBaseCount).first->second;
            c[b[i]] += d;
        }
    };
    std::string holed = randomBases(25, 0);
    holed[12] = 'N';
    const std::vector<std::string> contigs = {randomBases(12, 0), randomBases(40, 0), holed};
    std::vector<std::pair<oxSequence*, oxBaseVec>> built;
    for (const std::string& c : contigs) {
        oxBaseVec b = basesOf(c);
        oxSequence* s = new oxSequence(&b);
        st.newSeq(s);
        add(s, b, -int(b.size() / 2), +1);
        built.emplace_back(s, b);
    }
    quietBuildHash(st);                                  // registers the spare too
    for (oxSequence* s : st.m_seq) s->setFreeze(false);  // instances may change now

    std::map<uint64_t, int> instancesOn;
    int overhanging = 0;
    for (int op = 0; op < 3000; op++) {
        oxReadAss& ra = st.m_reads[uni(0, int(reads.size()) - 1)];
        const oxBaseVec b = ra.m_read->placedBases();
        const bool readSideFirst = uni(0, 1) == 1;
        if (ra.m_ins != nullptr) {
            oxInstance* ins = ra.m_ins;
            if (readSideFirst) ra.assign(false);
            ins->assign(false);
            ra.assign(false);
            add(ins->m_seq, b, ins->m_offset + ra.m_offset, -1);
            instancesOn[ins->m_seq->m_serial]--;
            ra.setIns(nullptr, 0);
        } else {
            oxSequence* s = st.m_seq[uni(0, int(st.m_seq.size()) - 1)];
            const int left = s->getLeft(), right = s->getRight();
            const int at = uni(left - int(b.size()) - 2, right + 2);
            if (at < left || at + int(b.size()) > right) overhanging++;
            const int inner = uni(0, 2);
            oxInstance* ins = st.newIns(s, at - inner);
            ra.setIns(ins, inner);
            if (readSideFirst) ra.assign(true);
            ins->assign(true);
            ra.assign(true);
            add(s, b, at, +1);
            instancesOn[s->m_serial]++;
        }
        if (op % 500 == 499) st.cleanInstances();
    }
    EXPECT_GT(overhanging, 300);

    for (oxSequence* s : st.m_seq) {
        SCOPED_TRACE(::testing::Message() << "sequence " << s->m_serial);
        EXPECT_TRUE(countsConsistent(*s));
        EXPECT_EQ(s->m_M, instancesOn[s->m_serial]);
        std::map<int, oxBaseCount>& expected = tally[s->m_serial];
        int wrong = 0;
        for (int x = s->m_left; x < s->m_right; x++) {
            auto it = expected.find(x);
            const oxBaseCount want = it == expected.end() ? emptyBaseCount : it->second;
            if (s->m_counts[s->pos(x)] != want && wrong++ == 0) ADD_FAILURE() << "counts differ at " << x;
            if (it != expected.end()) expected.erase(it);
        }
        EXPECT_EQ(wrong, 0);
        for (const auto& left : expected)
            EXPECT_EQ(left.second, emptyBaseCount) << "counted outside the window at " << left.first;
    }
    for (const auto& sb : built) {
        const int first = -int(sb.second.size() / 2);
        for (size_t i = 0; i < sb.second.size(); i++)
            if (sb.second[i] != nBases) {
                EXPECT_EQ(consensusAt(*sb.first, first + int(i)), sb.second[i]) << "contig base " << i;
            }
    }

    Entries reference;
    for (const oxSequence* s : st.m_seq) {
        const Entries e = kmersOf(*s);
        reference.insert(e.begin(), e.end());
    }
    EXPECT_GT(reference.size(), 60u);
    EXPECT_EQ(indexEntries(st), reference);

    const std::vector<oxKmerBucket> kept = st.m_hash;
    quietBuildHash(st);
    size_t differing = 0;
    for (size_t k = 0; k < kept.size(); k++)
        if (kept[k] != st.m_hash[k] && differing++ == 0) ADD_FAILURE() << "bucket " << k << " differs from a rebuild";
    EXPECT_EQ(differing, 0u);
}

// Instances counted in sequence by sequence on threads leave every sequence,
// instance and index entry as counting them in one after another does: reads
// overhanging both ends of contigs (whose first reader sets the consensus
// there), N in reads and contigs, copies of one contig, instances counted
// already, and reads counted before their instance. Enough instances that
// they are sorted by sequence in parts too.
TEST(KmerIndex, InstancesCountedSideBySideAsOneAfterAnother) {
    struct Built {
        std::vector<oxReadData> reads;
        std::vector<oxBaseVec> contigs;
        std::unique_ptr<oxState> state;
    };
    const auto build = [](Built& b) {
        RandomDraws random(20261220);
        auto uni = [&](int lo, int hi) { return random.uni(lo, hi); };
        auto randomBases = [&](int n, int nPercent) { return random.bases(n, nPercent); };
        for (int i = 0; i < 140000; i++) b.reads.push_back(readOf(randomBases(uni(5, 30), 4)));
        b.state.reset(new oxState(b.reads, false, 0));
        const std::string copied = randomBases(50, 0);
        for (const std::string& c : {randomBases(60, 2), copied, copied, randomBases(15, 0), randomBases(90, 0)})
            b.contigs.push_back(basesOf(c));
        for (oxBaseVec& c : b.contigs) b.state->newSeq(new oxSequence(&c));
        quietBuildHash(*b.state);
        for (oxSequence* s : b.state->m_seq) s->setFreeze(false);
        const int contigs = int(b.contigs.size());
        // Reads overhang the contigs' own ends, where the first of many to
        // cover a position sets its consensus; only the first few are
        // counted already.
        std::vector<std::pair<int, int>> ends;
        for (int j = 0; j < contigs; j++)
            ends.emplace_back(b.state->m_seq[size_t(j)]->getLeft(), b.state->m_seq[size_t(j)]->getRight());
        const size_t countedEarly = 400;
        for (size_t r = 0; r < b.reads.size(); r++) {
            const int j = uni(0, contigs - 1);
            oxSequence* s = b.state->m_seq[size_t(j)];
            const int length = int(b.reads[r].length());
            const int at = uni(ends[size_t(j)].first - length, ends[size_t(j)].second);
            oxInstance* ins = b.state->newIns(s, at);
            b.state->m_reads[r].setIns(ins, 0);
            const int how = r < countedEarly ? uni(0, 9) : 9;
            if (how == 0) ins->assign(true);  // counted already, before its read
            b.state->m_reads[r].assign(true);
            if (how == 1) ins->assign(true);  // counted already, with its read
        }
    };
    Built serial, sideBySide;
    build(serial);
    build(sideBySide);
    for (oxInstance* ins : serial.state->m_instances)
        if (!ins->m_isAssigned) ins->assign(true);
    oxState::threads = 3;
    sideBySide.state->assignInstances();
    oxState::threads = 0;

    const oxState& a = *serial.state;
    const oxState& b = *sideBySide.state;
    ASSERT_EQ(a.m_seq.size(), b.m_seq.size());
    std::map<uint64_t, size_t> indexOfA, indexOfB;
    for (size_t j = 0; j < a.m_seq.size(); j++) {
        SCOPED_TRACE(::testing::Message() << "sequence " << j);
        oxSequence& x = *a.m_seq[j];
        oxSequence& y = *b.m_seq[j];
        indexOfA[x.m_serial] = j;
        indexOfB[y.m_serial] = j;
        EXPECT_EQ(x.m_M, y.m_M);
        EXPECT_EQ(x.m_sumAbsOffsets, y.m_sumAbsOffsets);
        EXPECT_EQ(x.m_left, y.m_left);
        EXPECT_EQ(x.m_right, y.m_right);
        EXPECT_EQ(x.getLeft(), y.getLeft());
        EXPECT_EQ(x.getRight(), y.getRight());
        EXPECT_EQ(x.m_bases, y.m_bases);
        EXPECT_TRUE(countsConsistent(y));
        int differing = 0;
        for (size_t i = 0; i < x.m_counts.size() && i < y.m_counts.size(); i++) {
            std::vector<int> insX, insY;
            for (const oxInstance* ins : x.m_ins2[i]) insX.push_back(ins->m_offset);
            for (const oxInstance* ins : y.m_ins2[i]) insY.push_back(ins->m_offset);
            if ((x.m_counts[i] != y.m_counts[i] || insX != insY) && differing++ == 0)
                ADD_FAILURE() << "counts or instances differ at index " << i;
        }
        EXPECT_EQ(differing, 0);
    }
    for (size_t i = 0; i < a.m_instances.size(); i++)
        EXPECT_EQ(a.m_instances[i]->m_isAssigned, b.m_instances[i]->m_isAssigned) << "instance " << i;
    // Bucket by bucket in stored order, sequences by their place in the list.
    size_t differingBuckets = 0, entries = 0;
    for (size_t k = 0; k < a.m_hash.size(); k++) {
        std::vector<std::pair<size_t, int>> inA, inB;
        for (const oxKmerEntry& e : a.m_hash[k]) inA.emplace_back(indexOfA.at(e.first->m_serial), e.second);
        for (const oxKmerEntry& e : b.m_hash[k]) inB.emplace_back(indexOfB.at(e.first->m_serial), e.second);
        entries += inA.size();
        if (inA != inB && differingBuckets++ == 0) ADD_FAILURE() << "bucket " << k << " differs";
    }
    EXPECT_EQ(differingBuckets, 0u);
    // The overhangs added k-mers beyond the contigs' own.
    size_t contigKmers = 0;
    for (const oxBaseVec& c : serial.contigs) contigKmers += kmersOf(c, 0, 0).size();
    EXPECT_GT(entries, contigKmers + 50);
}

}  // namespace

// ---------------------------------------------------------------------------
// The k-mer table of an alignment-only state

namespace {

// Contigs whose k-mers make the table's hard cases: repeats within and
// across contigs, a periodic stretch long enough for runs, a palindromic
// k-mer (its own reverse complement), N, a contig shorter than a k-mer.
std::vector<std::string> tableContigs() {
    std::mt19937 gen(4242);
    const auto random = [&](int n) {
        std::string s;
        for (int i = 0; i < n; i++) s += "ACGT"[gen() % 4];
        return s;
    };
    const std::string shared = random(40);
    return {random(300) + shared,
            std::string(200, 'A') + random(30),
            "AAAAATTTTT" + random(20),
            random(50) + "NN" + shared + "N" + random(15),
            "ACGTACG",
            shared + random(120) + "AAAAATTTTT",
            std::string(150, 'C') + "CA",
            random(700)};
}

// A state holding the contigs, made in the reverse of their order in the
// state, so that identity order and the order of the state's list differ.
std::unique_ptr<oxState> stateOfContigs(std::vector<oxReadData>& reads, const std::vector<std::string>& contigs,
                                        bool alignmentOnly) {
    std::unique_ptr<oxState> st(new oxState(reads, false, 0));
    st->m_isAlignmentOnly = alignmentOnly;
    std::vector<oxSequence*> made(contigs.size());
    for (size_t i = contigs.size(); i-- > 0;) {
        oxBaseVec b = basesOf(contigs[i]);
        made[i] = new oxSequence(&b);
    }
    for (oxSequence* s : made) st->newSeq(s);
    return st;
}

size_t placeInState(const oxState& st, const oxSequence* s) {
    return size_t(std::find(st.m_seq.begin(), st.m_seq.end(), s) - st.m_seq.begin());
}

// One key's entries as (place of the sequence in the state's list, position).
typedef std::vector<std::pair<size_t, int>> KeyEntries;

KeyEntries bucketEntries(const oxState& st, unsigned key) {
    KeyEntries e;
    for (const oxKmerEntry& p : st.m_hash[key]) e.emplace_back(placeInState(st, p.first), p.second);
    return e;
}

KeyEntries tableEntries(const oxPairedKmerIndex& table, unsigned key) {
    KeyEntries e;
    const auto bucket = table.bucket(oxPairedKmerIndex::slotOfKey(key));
    for (uint32_t i = bucket.first; i < bucket.second; i++) {
        const uint32_t at = table.entries()[i];
        const size_t s = table.layout().regionOf(at);
        e.emplace_back(s, int(int64_t(at) - int64_t(table.layout().origin[s])));
    }
    return e;
}

}  // namespace

// The table holds, slot by slot, the entries the buckets would, in the
// buckets' order (identity, then position), whatever the build's threads;
// the buckets stay empty, left-over entries gone, and no sequence is
// registered with them.
TEST(KmerTable, AlignmentOnlyStateIndexesInTheTableWhatTheBucketsWouldHold) {
    const std::vector<std::string> contigs = tableContigs();
    std::vector<oxReadData> reads;
    const std::unique_ptr<oxState> buckets = stateOfContigs(reads, contigs, false);
    quietBuildHash(*buckets);
    EXPECT_FALSE(buckets->m_kmerTable.built());
    const int savedThreads = oxState::threads;
    for (const int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        oxState::threads = threads;
        const std::unique_ptr<oxState> st = stateOfContigs(reads, contigs, true);
        st->m_hash[7].insert(oxKmerEntry(st->m_seq[0], 12345));  // left over from earlier: must go
        quietBuildHash(*st);
        const oxPairedKmerIndex& table = st->m_kmerTable;
        ASSERT_TRUE(table.built());
        ASSERT_EQ(std::vector<oxSequence*>(table.sequences(), table.sequences() + table.sequenceCount()), st->m_seq);
        size_t entries = 0, differing = 0;
        for (unsigned key = 0; key < st->m_hash.size(); key++) {
            EXPECT_TRUE(st->m_hash[key].empty()) << key;
            const KeyEntries expected = bucketEntries(*buckets, key);
            entries += expected.size();
            if (tableEntries(table, key) != expected && differing++ == 0) ADD_FAILURE() << "key " << key;
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(table.bucketStarts()[2 * st->m_hash.size()], entries) << "entries in slots of no key";
        EXPECT_GT(entries, 1400u);
        EXPECT_FALSE(table.runs().empty()) << "the homopolymers hold runs";
        for (const oxSequence* s : st->m_seq) EXPECT_EQ(s->m_stateHash, nullptr);
    }
    oxState::threads = savedThreads;
}

// Hits walked in the table are the buckets' hits, in the same order, with
// the tag's filter; reads of contig bases in both orientations, with N.
TEST(KmerTable, HitsFromTheTableAreTheBucketsHits) {
    const std::vector<std::string> contigs = tableContigs();
    std::vector<oxReadData> reads;
    const std::unique_ptr<oxState> buckets = stateOfContigs(reads, contigs, false);
    const std::unique_ptr<oxState> table = stateOfContigs(reads, contigs, true);
    for (oxState* st : {buckets.get(), table.get()}) {
        for (size_t s = 0; s < st->m_seq.size(); s++) st->m_seq[s]->m_tag = int(s % 3);
        quietBuildHash(*st);
    }
    ASSERT_TRUE(table->m_kmerTable.built());
    std::mt19937 gen(7);
    typedef std::vector<std::pair<size_t, int>> Hits;
    const auto hitsOf = [](const oxState& st, const oxBaseVec& read, oxSpikePolicy policy) {
        Hits hits;
        const auto hit = [&](oxSequence* seq, int offset) { hits.emplace_back(placeInState(st, seq), offset); };
        if (st.m_kmerTable.built())
            forEachKmerHit(st.m_kmerTable, read, policy, hit);
        else
            forEachKmerHit(st.m_hash, read, policy, hit);
        return hits;
    };
    size_t total = 0;
    for (int r = 0; r < 200; r++) {
        const std::string& c = contigs[gen() % contigs.size()];
        const size_t length = 10 + gen() % 90;
        if (c.size() < length) continue;
        oxBaseVec read = basesOf(c.substr(gen() % (c.size() - length + 1), length));
        if (r % 5 == 0) read[gen() % read.size()] = nBases;
        if (r % 2 == 1) complement_bases(read);
        for (const oxSpikePolicy policy : {oxSpikePolicy{SPIKE_HITS, 0}, oxSpikePolicy{SPIKE_HITS, 2}}) {
            const Hits expected = hitsOf(*buckets, read, policy);
            total += expected.size();
            ASSERT_EQ(hitsOf(*table, read, policy), expected) << "read " << r << ", tag " << policy.m_tag;
        }
    }
    EXPECT_GT(total, 10000u);
}

TEST(KmerTable, LayoutBeyond32BitsLeavesTheTableEmpty) {
    const std::vector<std::string> contigs = tableContigs();
    std::vector<oxReadData> reads;
    const std::unique_ptr<oxState> st = stateOfContigs(reads, contigs, true);
    oxPairedKmerIndex table;
    EXPECT_FALSE(table.build(st->m_seq, INT_MAX, 2));
    EXPECT_FALSE(table.built());
    EXPECT_EQ(table.sequenceCount(), 0u);
    EXPECT_TRUE(table.layout().origin.empty());
    EXPECT_TRUE(table.build(st->m_seq, 100, 2));
    EXPECT_TRUE(table.built());
}
