// A prepared batch sent between processes: what arrives is what the
// preparer made, field by field and bit by bit, and a message that does not
// decode is refused rather than read out of range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include "oxBatchCodec.h"
#include "oxBatchPreparer.h"
#include "oxSampler.h"
#include "oxScores.h"
#include "sweepSupport.h"

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expectSameAlignment(const oxPreparedAlignment& a, const oxPreparedAlignment& b) {
    EXPECT_EQ(a.window, b.window);
    EXPECT_TRUE(sameBits(a.score, b.score));
    EXPECT_EQ(a.localStart, b.localStart);
    EXPECT_EQ(a.edit, b.edit);
}

void expectSameRead(const oxReadAhead& a, const oxReadAhead& b) {
    EXPECT_EQ(a.record, b.record);
    ASSERT_EQ(a.prepared, b.prepared);
    if (!a.prepared) return;
    EXPECT_EQ(a.reversed, b.reversed);
    for (int o = 0; o < 2; o++) {
        const oxPreparedOrientation &x = a.orientation[o], &y = b.orientation[o];
        EXPECT_EQ(x.candidates, y.candidates);
        EXPECT_EQ(x.candidateEnd, y.candidateEnd);
        EXPECT_EQ(x.spikes, y.spikes);
        EXPECT_EQ(x.spikeAlignment, y.spikeAlignment);
        EXPECT_EQ(x.spareAlignment, y.spareAlignment);
        EXPECT_EQ(x.hitSpikes, y.hitSpikes);
        EXPECT_EQ(x.listed, y.listed);
        EXPECT_EQ(x.hitSeqs, y.hitSeqs);
        ASSERT_EQ(x.alignments.size(), y.alignments.size());
        for (size_t i = 0; i < x.alignments.size(); i++) expectSameAlignment(x.alignments[i], y.alignments[i]);
        ASSERT_EQ(x.bounds.size(), y.bounds.size());
        for (size_t i = 0; i < x.bounds.size(); i++) EXPECT_TRUE(sameBits(x.bounds[i], y.bounds[i]));
        ASSERT_EQ(x.shared == nullptr, y.shared == nullptr);
        if (x.shared != nullptr) expectSameAlignment(*x.shared, *y.shared);
    }
    const oxSweepOutcome &x = a.outcome, &y = b.outcome;
    ASSERT_EQ(x.decided, y.decided);
    if (!x.decided) return;
    EXPECT_EQ(x.reversed, y.reversed);
    ASSERT_TRUE(x.bases != nullptr && y.bases != nullptr);
    EXPECT_EQ(*x.bases, *y.bases);
    EXPECT_EQ(x.contig, y.contig);
    EXPECT_EQ(x.offset, y.offset);
    ASSERT_EQ(x.alignment == nullptr, y.alignment == nullptr);
    if (x.alignment != nullptr) expectSameAlignment(*x.alignment, *y.alignment);
    EXPECT_EQ(x.cacheHits, y.cacheHits);
    EXPECT_EQ(x.cacheMisses, y.cacheMisses);
    EXPECT_EQ(x.spikeTotal, y.spikeTotal);
    EXPECT_EQ(x.spikeCalls, y.spikeCalls);
    EXPECT_EQ(x.readSpikeCount, y.readSpikeCount);
    EXPECT_TRUE(sameBits(x.total, y.total));
    EXPECT_TRUE(sameBits(x.chosen, y.chosen));
}

// The sweep's state and snapshot on data with repeats, both strands, N and
// random reads, and one batch of all its reads prepared.
class BatchCodec : public ::testing::Test {
protected:
    void SetUp() override {
        const sweepsupport::Data d = sweepsupport::makeData();
        for (const oxBaseVec& b : d.reads) m_reads.emplace_back(b, 0, 0, 0, false, emptyBaseVec);
        for (const oxBaseVec& b : d.contigs) m_contigs.emplace_back(b, 0, 0, 0, false, emptyBaseVec);
        std::streambuf* out = std::cout.rdbuf(nullptr);
        int64_t length = 0;
        m_state = makeScoringState(m_reads, m_contigs, true, &length);
        m_state->buildHash();
        std::cout.rdbuf(out);
        for (oxReadAss& ra : m_state->m_reads) m_order.push_back(&ra);
        m_snapshot.reset(new oxSweepSnapshot(*m_state, m_order, oxSpikePolicy{SPIKE_HITS | SPIKE_SPARE, 0}));
        m_preparer.reset(new oxBatchPreparer(*m_snapshot));
        m_preparer->prepare(0, m_order.size(), m_prepared);
    }
    void TearDown() override {
        m_preparer.reset();
        m_snapshot.reset();
        m_state.reset();
        oxSampler::release();
    }

    std::vector<oxReadData> m_reads, m_contigs;
    std::unique_ptr<oxState> m_state;
    std::vector<oxReadAss*> m_order;
    std::unique_ptr<oxSweepSnapshot> m_snapshot;
    std::unique_ptr<oxBatchPreparer> m_preparer;
    std::vector<oxReadAhead> m_prepared;
};

}  // namespace

TEST_F(BatchCodec, DecodedBatchIsThePreparedOne) {
    // The data exercise what travels: decided and undecided visits, shared
    // spares, windows left to a bound, hit lists for the sweep with
    // sequences beside the candidates.
    size_t decided = 0, shared = 0, bounded = 0, listed = 0, hitsBeyondCandidates = 0;
    for (const oxReadAhead& read : m_prepared) {
        decided += read.outcome.decided;
        for (const oxPreparedOrientation& r : read.orientation) {
            shared += r.shared != nullptr;
            bounded += !r.bounds.empty();
            listed += r.listed;
            hitsBeyondCandidates += r.listed && r.hitSeqs.size() > r.candidates.size();
        }
    }
    ASSERT_GT(decided, 0u);
    ASSERT_GT(listed, 0u);
    ASSERT_LT(decided, m_prepared.size());
    ASSERT_GT(shared, 0u);
    EXPECT_GT(bounded, 0u);
    EXPECT_GT(listed, 0u);
    EXPECT_GT(hitsBeyondCandidates, 0u);

    // Decoded three times into one store of spares and lists of one batch
    // memory, as batch after batch is. The alignments reuse the windows and
    // edits of the batch before (memory that kept them without handing them
    // out would grow with every batch); an empty one handed to a longer
    // alignment gets storage of its own, so the second batch may have a
    // few fresh ones, the third none.
    oxBatchCodec::SharedSpares spares;
    oxBatchMemory memory;
    const oxMessage message = oxBatchCodec::encodeBatch(m_prepared, *m_snapshot);
    std::set<const void*> storageBefore;
    for (int round = 0; round < 3; round++) {
        std::vector<oxReadAhead> decoded = memory.readList(m_order.size());
        oxBatchCodec::decodeBatch(message, *m_snapshot, 0, m_order.size(), spares, memory, decoded);
        ASSERT_EQ(decoded.size(), m_prepared.size());
        std::set<const void*> storage;
        size_t fresh = 0;
        for (size_t i = 0; i < decoded.size(); i++) {
            SCOPED_TRACE(i);
            expectSameRead(decoded[i], m_prepared[i]);
            for (const oxPreparedOrientation& r : decoded[i].orientation)
                for (const oxPreparedAlignment& a : r.alignments) {
                    storage.insert(a.window.data());
                    storage.insert(a.edit.data());
                    fresh += storageBefore.count(a.window.data()) == 0;
                    fresh += storageBefore.count(a.edit.data()) == 0;
                }
        }
        ASSERT_GT(storage.size(), 0u);
        if (round == 1) {
            EXPECT_LT(fresh * 10, storage.size());
        }
        if (round == 2) {
            EXPECT_EQ(fresh, 0u);
        }
        storageBefore.swap(storage);
        memory.recycle(decoded);
    }
}

TEST_F(BatchCodec, ReadsAndContigsArriveAsSent) {
    const std::vector<oxReadData> reads =
        oxBatchCodec::decodeReads(oxBatchCodec::encodeReads(m_order, 3, m_order.size() - 3));
    ASSERT_EQ(reads.size(), m_order.size() - 3);
    for (size_t i = 0; i < reads.size(); i++) {
        EXPECT_EQ(reads[i].rawBases(), m_order[3 + i]->m_read->rawBases());
        EXPECT_EQ(reads[i].rawBasesRev(), m_order[3 + i]->m_read->rawBasesRev());
    }
    bool dump = false;
    const std::vector<oxReadData> contigs =
        oxBatchCodec::decodeContigs(oxBatchCodec::encodeContigs(m_contigs, true), &dump);
    EXPECT_TRUE(dump);
    ASSERT_EQ(contigs.size(), m_contigs.size());
    for (size_t i = 0; i < contigs.size(); i++) EXPECT_EQ(contigs[i].rawBases(), m_contigs[i].rawBases());
}

TEST_F(BatchCodec, MalformedMessagesAreRefused) {
    const oxMessage good = oxBatchCodec::encodeBatch(m_prepared, *m_snapshot);
    oxMessage truncated(good.begin(), good.end() - 1), longer = good, otherSize = good, empty;
    longer.push_back(0);
    // The read count in front: a varint of the batch's size.
    otherSize[0] ^= 1;
    for (const oxMessage* bad : {&truncated, &longer, &otherSize, &empty}) {
        oxBatchCodec::SharedSpares spares;
        std::vector<oxReadAhead> decoded;
        oxBatchMemory memory;
        EXPECT_THROW(oxBatchCodec::decodeBatch(*bad, *m_snapshot, 0, m_order.size(), spares, memory, decoded),
                     oxMalformedMessage);
    }
    // One-read batches of a read with a candidate and its hit list: the
    // candidate beyond the sequences, or missing from the hits (which the
    // sweep would take as a list without it).
    const auto candidateOutOfRange = [&](oxPreparedOrientation& r) {
        r.candidates[0] = int(m_snapshot->sequences.size());
    };
    const auto candidateNotHit = [&](oxPreparedOrientation& r) {
        r.hitSeqs.erase(std::find(r.hitSeqs.begin(), r.hitSeqs.end(), r.candidates[0]));
    };
    const auto withCandidate = std::find_if(m_prepared.begin(), m_prepared.end(), [](const oxReadAhead& read) {
        return read.prepared && read.orientation[0].listed && !read.orientation[0].candidates.empty();
    });
    ASSERT_NE(withCandidate, m_prepared.end());
    typedef std::function<void(oxPreparedOrientation&)> Spoil;
    for (const Spoil& spoil : std::vector<Spoil>{candidateOutOfRange, candidateNotHit}) {
        std::vector<oxReadAhead> one(1, *withCandidate);
        one[0].outcome = oxSweepOutcome();
        spoil(one[0].orientation[0]);
        oxBatchCodec::SharedSpares spares;
        oxBatchMemory memory;
        std::vector<oxReadAhead> decoded;
        EXPECT_THROW(oxBatchCodec::decodeBatch(oxBatchCodec::encodeBatch(one, *m_snapshot), *m_snapshot, 0, 1, spares,
                                               memory, decoded),
                     oxMalformedMessage);
    }
    EXPECT_THROW(oxBatchCodec::decodeReads(oxMessage{1, 2, 0, 9}), oxMalformedMessage);
}
