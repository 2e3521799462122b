// A prepared batch sent between processes: what arrives is what the
// preparer made, field by field and bit by bit, and a message that does not
// decode is refused rather than read out of range.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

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
        m_snapshot.reset(new oxSweepSnapshot(*m_state, m_order, oxSpikePolicy{SPIKE_HITS | SPIKE_SPARE, 0}, 1));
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
    // spares, windows left to a bound.
    size_t decided = 0, shared = 0, bounded = 0;
    for (const oxReadAhead& read : m_prepared) {
        decided += read.outcome.decided;
        for (const oxPreparedOrientation& r : read.orientation) {
            shared += r.shared != nullptr;
            bounded += !r.bounds.empty();
        }
    }
    ASSERT_GT(decided, 0u);
    ASSERT_LT(decided, m_prepared.size());
    ASSERT_GT(shared, 0u);
    EXPECT_GT(bounded, 0u);

    // Decoded twice into one store of spares, as batch after batch is.
    oxBatchCodec::SharedSpares spares;
    const oxMessage message = oxBatchCodec::encodeBatch(m_prepared, *m_snapshot);
    for (int round = 0; round < 2; round++) {
        std::vector<oxReadAhead> decoded;
        oxBatchCodec::decodeBatch(message, *m_snapshot, 0, m_order.size(), spares, decoded);
        ASSERT_EQ(decoded.size(), m_prepared.size());
        for (size_t i = 0; i < decoded.size(); i++) {
            SCOPED_TRACE(i);
            expectSameRead(decoded[i], m_prepared[i]);
        }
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
        EXPECT_THROW(oxBatchCodec::decodeBatch(*bad, *m_snapshot, 0, m_order.size(), spares, decoded),
                     oxMalformedMessage);
    }
    // A candidate beyond the sequences: the one-read batch of a read with one.
    for (const oxReadAhead& read : m_prepared) {
        if (!read.prepared || read.orientation[0].candidates.empty()) continue;
        std::vector<oxReadAhead> one(1, read);
        one[0].outcome = oxSweepOutcome();
        one[0].orientation[0].candidates[0] = int(m_snapshot->sequences.size());
        oxBatchCodec::SharedSpares spares;
        std::vector<oxReadAhead> decoded;
        EXPECT_THROW(
            oxBatchCodec::decodeBatch(oxBatchCodec::encodeBatch(one, *m_snapshot), *m_snapshot, 0, 1, spares, decoded),
            oxMalformedMessage);
        break;
    }
    EXPECT_THROW(oxBatchCodec::decodeReads(oxMessage{1, 2, 0, 9}), oxMalformedMessage);
}
