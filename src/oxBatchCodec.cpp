/*
 * Turns batches of prepared reads, contigs, reads and lists of integers into byte messages and
 * back. Fields carry no tags, so an encoder and its decoder must handle the same fields in the
 * same order and change together. Both sides also need matching snapshots: windows travel as spike
 * numbers, contigs and hits as sweep indices, and reads by their place in the order. The decoders
 * check counts and indices before using them and throw oxMalformedMessage at the first that does
 * not fit.
 */
#include "oxBatchCodec.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "oxInstance.h"

namespace {

void check(bool holds, const char* what) {
    if (!holds) throw oxMalformedMessage(what);
}

// The longest window or edit a message may hold; far beyond any read the
// aligner takes.
const size_t maxLength = size_t(1) << 20;

// Integers as base-128 varints, signed ones zigzagged: most are small.
class Writer {
public:
    explicit Writer(oxMessage& out) : m_out(out) {}
    // Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes 0xAC 0x02.
    // Zero still takes one byte, which the reader's length(1) relies on.
    void count(uint64_t value) {
        while (value >= 0x80) {
            m_out.push_back(static_cast<unsigned char>(value | 0x80));
            value >>= 7;
        }
        m_out.push_back(static_cast<unsigned char>(value));
    }
    // The shift by 63 gives all ones for a negative value, so the sign ends up in the lowest bit:
    // 0, -1, 1, -2 become 0, 1, 2, 3 and small negatives stay short.
    void number(int64_t value) { count((uint64_t(value) << 1) ^ uint64_t(value >> 63)); }
    // The bytes go out as they lie in memory, so a score returns bit for bit, provided both ends
    // store doubles alike.
    void real(double value) {
        unsigned char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        m_out.insert(m_out.end(), bytes, bytes + sizeof value);
    }
    template <class Byte>
    void bytes(const std::vector<Byte>& v) {
        static_assert(sizeof(Byte) == 1, "one byte per element");
        count(v.size());
        const unsigned char* data = reinterpret_cast<const unsigned char*>(v.data());
        m_out.insert(m_out.end(), data, data + v.size());
    }
    // Runs of equal elements, as (element, length): an edit is mostly matches.
    void runs(const oxEditVec& v) {
        size_t n = 0;
        // The runs are counted first because their number precedes them. Five equal symbols and a
        // different one make n = 2, then (first, 5) and (second, 1).
        for (size_t i = 0; i < v.size(); i++) n += i == 0 || v[i] != v[i - 1];
        count(n);
        for (size_t i = 0; i < v.size();) {
            size_t j = i;
            while (j < v.size() && v[j] == v[i]) j++;
            number(v[i]);
            count(j - i);
            i = j;
        }
    }
    void numbers(const std::vector<int>& v) {
        count(v.size());
        for (const int x : v) number(x);
    }
    void reals(const std::vector<double>& v) {
        count(v.size());
        for (const double x : v) real(x);
    }
    // Values below 2^width, width bits each, low bits first: a read's hit
    // list names most of the sequences, where a varint would take two bytes.
    void packed(const std::vector<int>& v, unsigned width) {
        count(v.size());
        uint64_t pending = 0;
        unsigned bits = 0;
        for (const int x : v) {
            // Fewer than 8 bits are pending here, so a value of up to 31 bits fits. A value
            // outside the width, or a negative one, would spill into its successors. With width 3,
            // the values 5, 2, 7 make 469 in 9 bits, sent as 0xD5 and 0x01.
            pending |= uint64_t(x) << bits;
            for (bits += width; bits >= 8; bits -= 8) {
                m_out.push_back(static_cast<unsigned char>(pending));
                pending >>= 8;
            }
        }
        if (bits > 0) m_out.push_back(static_cast<unsigned char>(pending));
    }

private:
    oxMessage& m_out;
};

class Reader {
public:
    explicit Reader(const oxMessage& in) : m_in(in), m_at(0) {}
    uint64_t count() {
        uint64_t value = 0;
        // Ten bytes, with shifts 0 to 63, are the most a 64-bit value needs; a tenth that still
        // announces another is refused.
        for (int shift = 0; shift < 64; shift += 7) {
            const unsigned char b = byte();
            value |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return value;
        }
        throw oxMalformedMessage("an integer runs on");
    }
    // A count of elements of size bytes each that the rest can hold.
    size_t length(size_t size) {
        const uint64_t n = count();
        // Tested before the caller allocates, and by division so that the product cannot overflow.
        // With 20 bytes left and size 8, at most 2 elements pass. Where elements vary in length,
        // size is the fewest bytes one can take.
        if (n > (m_in.size() - m_at) / size) throw oxMalformedMessage("a list runs past the end");
        return size_t(n);
    }
    int64_t number() {
        const uint64_t z = count();
        // Undoes the zigzag: 3 gives 1 ^ -1 = -2.
        return int64_t(z >> 1) ^ -int64_t(z & 1);
    }
    int integer() {
        const int64_t value = number();
        if (value < INT_MIN || value > INT_MAX) throw oxMalformedMessage("a number out of range");
        return int(value);
    }
    double real() {
        need(sizeof(double));
        double value;
        std::memcpy(&value, m_in.data() + m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    template <class Byte>
    void bytes(std::vector<Byte>& v) {
        const size_t n = length(1);
        const Byte* data = reinterpret_cast<const Byte*>(m_in.data() + m_at);
        v.assign(data, data + n);
        m_at += n;
    }
    void runs(oxEditVec& v) {
        // A run takes at least two bytes, one for its symbol and one for its length.
        const size_t n = length(2);
        v.clear();
        for (size_t i = 0; i < n; i++) {
            const int64_t symbol = number();
            const uint64_t run = count();
            // Checked before the insertion, since a few bytes can announce a huge run. The same
            // check has kept v within maxLength so far, so the subtraction cannot wrap.
            check(symbol >= SCHAR_MIN && symbol <= SCHAR_MAX && run <= maxLength - v.size(), "an edit out of range");
            v.insert(v.end(), size_t(run), oxEditSym(symbol));
        }
    }
    void numbers(std::vector<int>& v) {
        const size_t n = length(1);
        v.resize(n);
        for (int& x : v) x = integer();
    }
    void reals(std::vector<double>& v) {
        const size_t n = length(sizeof(double));
        v.resize(n);
        for (double& x : v) x = real();
    }
    void packed(std::vector<int>& v, unsigned width) {
        const uint64_t n = count();
        // Dividing first bounds n, so that n * width in the next line cannot overflow.
        check(n <= uint64_t(m_in.size() - m_at) * 8 / width, "a list runs past the end");
        need(size_t((n * width + 7) / 8));
        v.resize(size_t(n));
        const uint64_t mask = (uint64_t(1) << width) - 1;
        uint64_t pending = 0;
        unsigned bits = 0;
        for (int& x : v) {
            // A byte is fetched when a value lacks bits, so the loop ends just behind the last
            // byte that Writer::packed wrote, and the padding bits are dropped with pending.
            for (; bits < width; bits += 8) pending |= uint64_t(m_in[m_at++]) << bits;
            x = int(pending & mask);
            pending >>= width;
            bits -= width;
        }
    }
    bool flag() {
        const unsigned char b = byte();
        if (b > 1) throw oxMalformedMessage("a flag is neither 0 nor 1");
        return b == 1;
    }
    // Called after the last field: leftover bytes mean that the two sides disagree about the
    // layout.
    void end() const {
        if (m_at != m_in.size()) throw oxMalformedMessage("bytes left over");
    }

private:
    const oxMessage& m_in;
    size_t m_at;

    void need(size_t n) const {
        // m_at never passes the end, as each advance is checked beforehand, so the subtraction
        // cannot wrap.
        if (m_in.size() - m_at < n) throw oxMalformedMessage("the message ends early");
    }
    unsigned char byte() {
        need(1);
        return m_in[m_at++];
    }
};

// Where each spike's window starts on which consensus.
struct SpikeWindow {
    const oxBaseVec* consensus;
    int start;
};
std::vector<SpikeWindow> spikeWindows(const oxSweepSnapshot* snapshot, const oxPreparedOrientation& r) {
    // Entries start with a null consensus and keep it where forEachSpikeWindow reports no window
    // or there is no snapshot; readAlignment refuses a spike that names such an entry.
    std::vector<SpikeWindow> windows(r.spikes.size());
    if (snapshot != nullptr)
        snapshot->forEachSpikeWindow(r, [&](int k, const oxSweepSnapshot::Consensus& seq, int start, bool) {
            windows[size_t(k)] = SpikeWindow{&seq.bases, start};
        });
    return windows;
}

// Needs a w with a consensus. Sender and receiver both cut through here, so equal contigs give
// equal windows.
void cut(const SpikeWindow& w, size_t length, oxBaseVec& window) {
    window.resize(length);
    oxCutWindow(*w.consensus, w.start, w.start + int(length), window.data());
}

// An alignment; its window, where it is the cut at a spike of r, as that
// spike (1 + k), which the receiver cuts again from its copy of the contigs;
// else 0 and the bases.
void writeAlignment(Writer& w, const oxPreparedAlignment& a, const oxPreparedOrientation* r,
                    const std::vector<SpikeWindow>& windows) {
    size_t spike = 0;
    oxBaseVec cutAgain;
    if (r != nullptr)
        for (size_t k = 0; k < r->spikeAlignment.size() && spike == 0; k++)
            if (r->spikeAlignment[k] >= 0 && r->spikeAlignment[k] != oxPreparedOrientation::sharedSpare &&
                &r->alignments[size_t(r->spikeAlignment[k])] == &a) {
                // The spike is sent only if a fresh cut gives exactly the stored bases; otherwise
                // the search goes on and may end with the bases themselves. A match at k = 2 sends
                // 3 and the window's length.
                cut(windows[k], a.window.size(), cutAgain);
                if (cutAgain == a.window) spike = 1 + k;
            }
    w.count(spike);
    if (spike == 0)
        w.bytes(a.window);
    else
        w.count(a.window.size());
    w.real(a.score);
    w.number(a.localStart);
    w.runs(a.edit);
}

// Into a's window and edit, whose capacity it reuses.
void readAlignment(Reader& in, const std::vector<SpikeWindow>& windows, oxPreparedAlignment& a) {
    const uint64_t spike = in.count();
    if (spike == 0) {
        in.bytes(a.window);
    } else {
        // A spike of 3 means windows[2]. With an empty list, as for the shared spares, nothing but
        // 0 passes and the bases must be in the message.
        check(spike <= windows.size() && windows[size_t(spike - 1)].consensus != nullptr,
              "a window's spike out of range");
        const uint64_t length = in.count();
        // Has to precede the cut, which resizes the window to this length and converts it to int.
        check(length <= maxLength, "a window out of range");
        cut(windows[size_t(spike - 1)], size_t(length), a.window);
    }
    a.score = in.real();
    a.localStart = in.integer();
    in.runs(a.edit);
}

// An alignment the outcome points at: (orientation, index), the index
// sharedSpare for an orientation's shared spare; (-1, 0) for none.
std::pair<int, int> alignmentRef(const oxReadAhead& read, const oxPreparedAlignment* a) {
    if (a == nullptr) return {-1, 0};
    // The search goes by address, not by content, so a must point into this read's own alignments
    // or be one of its shared spares. Being non-null here, it cannot match an orientation without
    // a spare.
    for (int o = 0; o < 2; o++) {
        const oxPreparedOrientation& r = read.orientation[o];
        if (a == r.shared) return {o, oxPreparedOrientation::sharedSpare};
        for (size_t i = 0; i < r.alignments.size(); i++)
            if (a == &r.alignments[i]) return {o, int(i)};
    }
    ox_assert(!"an outcome's alignment belongs to its read");
    return {-1, 0};
}

// Whether index names an alignment of r, or the bound of a window left
// unaligned.
bool validIndex(const oxPreparedOrientation& r, int index) {
    // Tested first, since sharedSpare would otherwise be taken for a place in alignments.
    if (index == oxPreparedOrientation::sharedSpare) return r.shared != nullptr;
    if (index >= 0) return size_t(index) < r.alignments.size();
    // Negative indices count bounds from -1 down: -1 is bound 0, -3 is bound 2. The 64-bit step
    // keeps the smallest int from overflowing.
    return size_t(-1 - int64_t(index)) < r.bounds.size();
}

// The bits a sweep index takes.
unsigned sequenceBits(const oxSweepSnapshot& snapshot) {
    // Five sequences need 3 bits for the indices 0 to 4. At least one bit keeps Reader::packed
    // from dividing by zero, and at most 31 keep the values within an int. The width is not sent:
    // each side derives it from its own snapshot.
    unsigned bits = 1;
    while (bits < 31 && (size_t(1) << bits) < snapshot.sequences.size()) bits++;
    return bits;
}

void writeOrientation(Writer& w, const oxSweepSnapshot& snapshot, const oxPreparedOrientation& r,
                      const std::vector<const oxPreparedAlignment*>& shared) {
    // Candidates and spikes go ahead of the alignments because the receiver needs them to cut the
    // windows again.
    w.numbers(r.candidates);
    w.numbers(r.candidateEnd);
    w.numbers(r.spikes);
    w.numbers(r.spikeAlignment);
    w.number(r.spareAlignment);
    w.count(r.hitSpikes);
    w.count(r.alignments.size());
    const std::vector<SpikeWindow> windows = spikeWindows(&snapshot, r);
    for (const oxPreparedAlignment& a : r.alignments) writeAlignment(w, a, &r, windows);
    w.reals(r.bounds);
    w.count(r.listed ? 1 : 0);
    if (r.listed) w.packed(r.hitSeqs, sequenceBits(snapshot));
    // Stays -1 for an orientation without a shared spare, as the list holds no null pointers.
    int sharedIndex = -1;
    for (size_t i = 0; i < shared.size(); i++)
        if (shared[i] == r.shared) sharedIndex = int(i);
    w.number(sharedIndex);
}

void readOrientation(Reader& in, const oxSweepSnapshot& snapshot, const std::vector<const oxPreparedAlignment*>& shared,
                     oxBatchMemory& memory, oxPreparedOrientation& r) {
    in.numbers(r.candidates);
    in.numbers(r.candidateEnd);
    in.numbers(r.spikes);
    in.numbers(r.spikeAlignment);
    r.spareAlignment = in.integer();
    const uint64_t hitSpikes = in.count();
    // Checked while still 64 bits wide; the conversion below would silently drop the high bits.
    check(hitSpikes <= UINT_MAX, "a spike count out of range");
    r.hitSpikes = unsigned(hitSpikes);
    check(r.candidates.size() == r.candidateEnd.size(), "candidates without their spikes");
    // The limit of 2^30 leaves room in an int for adding a window length, itself at most 2^20.
    const int farthestSpike = 1 << 30;
    for (const int spike : r.spikes) check(spike > -farthestSpike && spike < farthestSpike, "a spike out of range");
    int from = 0;
    for (size_t c = 0; c < r.candidates.size(); c++) {
        check(r.candidates[c] >= 0 && size_t(r.candidates[c]) < snapshot.sequences.size(), "a candidate out of range");
        // Each entry is the end of its candidate's spikes, so the ends may not fall: 2, 2, 5 gives
        // the first candidate spikes 0 and 1, the second none and the third 2 to 4.
        check(r.candidateEnd[c] >= from && size_t(r.candidateEnd[c]) <= r.spikes.size(), "spikes out of range");
        from = r.candidateEnd[c];
    }
    // Must follow the checks above, as the windows are worked out from these candidates and
    // spikes.
    const std::vector<SpikeWindow> windows = spikeWindows(&snapshot, r);
    r.alignments.resize(in.length(1));
    for (oxPreparedAlignment& a : r.alignments) {
        // Both vectors are taken from the batch memory before readAlignment fills them, so that
        // their capacity is used again.
        a.window = memory.window();
        a.edit = memory.edit();
        readAlignment(in, windows, a);
    }
    in.reals(r.bounds);
    r.listed = in.flag();
    if (r.listed) {
        in.packed(r.hitSeqs, sequenceBits(snapshot));
        // The candidates among the hits in their order, as the sweep takes them.
        size_t next = 0;
        // One pass suffices because the candidates must appear in the order of the hits. Hits 0,
        // 2, 5, 7 with candidates 2, 7 bring next to 2; candidates 7, 2 would stop at 1 and be
        // refused.
        for (const int s : r.hitSeqs) {
            check(size_t(s) < snapshot.sequences.size(), "a hit sequence out of range");
            next += next < r.candidates.size() && r.candidates[next] == s;
        }
        check(next == r.candidates.size(), "candidates missing from the hit sequences");
    }
    const int64_t sharedIndex = in.number();
    check(sharedIndex >= -1 && sharedIndex < int64_t(shared.size()), "a shared alignment out of range");
    r.shared = sharedIndex < 0 ? nullptr : shared[size_t(sharedIndex)];
    // The indices are checked last because validIndex looks at the alignments, the bounds and the
    // shared spare, which have all been read by now.
    check(r.spikeAlignment.size() <= r.spikes.size(), "more windows than spikes");
    for (const int index : r.spikeAlignment) check(validIndex(r, index), "a window's alignment out of range");
    // For the spare, -1 is accepted even without bounds, where validIndex would refuse it as bound
    // 0.
    check(r.spareAlignment == -1 || validIndex(r, r.spareAlignment), "the spare's alignment out of range");
}

// Sequences of bases: the count, then each one's bases.
template <class Bases>
void writeSequences(Writer& w, size_t count, Bases bases) {
    w.count(count);
    for (size_t i = 0; i < count; i++) w.bytes(bases(i));
}

// Records made from the bases alone, the rest of the message being empty.
std::vector<oxReadData> readSequences(Reader& r) {
    std::vector<oxReadData> records;
    // An empty sequence still takes the byte of its count, hence at least one byte each.
    const size_t n = r.length(1);
    records.reserve(n);
    oxBaseVec bases;
    for (size_t i = 0; i < n; i++) {
        r.bytes(bases);
        // The code nBases itself is accepted; anything above it is refused.
        for (const oxBase b : bases) check(b <= nBases, "a base code out of range");
        records.emplace_back(bases, 0, 0, 0, false, emptyBaseVec);
    }
    // Nothing may follow the sequences, so a new field of such a message belongs in front of them,
    // as the dump flag is.
    r.end();
    return records;
}

}  // namespace

namespace oxBatchCodec {

oxMessage encodeNumbers(const std::vector<int64_t>& numbers) {
    oxMessage out;
    Writer w(out);
    w.count(numbers.size());
    for (const int64_t x : numbers) w.number(x);
    return out;
}

std::vector<int64_t> decodeNumbers(const oxMessage& message) {
    Reader r(message);
    std::vector<int64_t> numbers(r.length(1));
    for (int64_t& x : numbers) x = r.number();
    r.end();
    return numbers;
}

oxMessage encodeContigs(const std::vector<oxReadData>& contigs, bool dump) {
    oxMessage out;
    Writer w(out);
    w.count(dump ? 1 : 0);
    writeSequences(w, contigs.size(), [&](size_t i) { return contigs[i].rawBases(); });
    return out;
}

std::vector<oxReadData> decodeContigs(const oxMessage& message, bool* dump) {
    Reader r(message);
    *dump = r.flag();
    return readSequences(r);
}

// Sends the reads at first to first + count - 1 of the order; the caller has to keep that range
// inside it.
oxMessage encodeReads(const std::vector<oxReadAss*>& order, size_t first, size_t count) {
    oxMessage out;
    Writer w(out);
    writeSequences(w, count, [&](size_t i) { return order[first + i]->m_read->rawBases(); });
    return out;
}

std::vector<oxReadData> decodeReads(const oxMessage& message) {
    Reader r(message);
    return readSequences(r);
}

oxMessage encodeBatch(const std::vector<oxReadAhead>& reads, const oxSweepSnapshot& snapshot) {
    // The spares the batch shares, each sent once.
    std::vector<const oxPreparedAlignment*> shared;
    std::vector<int> readLength;
    for (const oxReadAhead& read : reads)
        for (const oxPreparedOrientation& r : read.orientation)
            if (read.prepared && r.shared != nullptr &&
                std::find(shared.begin(), shared.end(), r.shared) == shared.end()) {
                // The list is kept free of duplicates by address, and writeOrientation later looks
                // up its spare in it the same way.
                shared.push_back(r.shared);
                // The receiver files spares by window and read length, and the alignment itself
                // gives just the window's.
                readLength.push_back(int(read.record->length()));
            }
    oxMessage out;
    Writer w(out);
    w.count(reads.size());
    w.count(shared.size());
    for (size_t i = 0; i < shared.size(); i++) {
        w.number(readLength[i]);
        // No orientation is passed, so the window's bases are written out: a shared spare belongs
        // to no spike of a particular read.
        writeAlignment(w, *shared[i], nullptr, {});
    }
    for (const oxReadAhead& read : reads) {
        w.count(read.prepared ? 1 : 0);
        // An unprepared read is a single 0, and an undecided outcome below likewise ends at its
        // flag; decodeBatch skips at the same two places.
        if (!read.prepared) continue;
        for (const oxPreparedOrientation& r : read.orientation) writeOrientation(w, snapshot, r, shared);
        // Within the loop out means the outcome, while w goes on writing to the message of that
        // name outside.
        const oxSweepOutcome& out = read.outcome;
        w.count(out.decided ? 1 : 0);
        if (!out.decided) continue;
        w.count(out.reversed ? 1 : 0);
        // The contig travels as its sweep index, which the receiver looks up in its own snapshot's
        // sequences; -1 stands for none.
        w.number(out.contig == nullptr ? -1 : out.contig->m_sweepIndex);
        w.number(out.offset);
        const std::pair<int, int> ref = alignmentRef(read, out.alignment);
        w.number(ref.first);
        w.number(ref.second);
        w.number(out.cacheHits);
        w.number(out.cacheMisses);
        w.number(out.spikeTotal);
        w.number(out.spikeCalls);
        w.number(out.readSpikeCount);
        w.real(out.total);
        w.real(out.chosen);
    }
    return out;
}

void decodeBatch(const oxMessage& message, const oxSweepSnapshot& snapshot, size_t first, size_t count,
                 SharedSpares& spares, oxBatchMemory& memory, std::vector<oxReadAhead>& reads) {
    Reader in(message);
    const uint64_t n = in.count();
    // A batch that failed comes back without reads, as locally.
    check(n == count || n == 0, "a batch of another size");
    // The spares are read ahead of the reads, whose orientations refer to them by their place in
    // this list.
    std::vector<const oxPreparedAlignment*> shared(in.length(1));
    for (const oxPreparedAlignment*& s : shared) {
        const int readLength = in.integer();
        oxPreparedAlignment a;
        readAlignment(in, {}, a);
        const std::pair<int, int> lengths(int(a.window.size()), readLength);
        const auto known = spares.find(lengths);
        if (known == spares.end()) {
            // Map nodes do not move when others are added, so s stays valid. The decoded reads
            // keep pointing at these entries, so spares must outlive them.
            s = &spares.emplace(lengths, std::move(a)).first->second;
            continue;
        }
        // One spare per pair of lengths, whichever process aligned it.
        const oxPreparedAlignment& k = known->second;
        check(k.window == a.window && k.edit == a.edit && k.score == a.score && k.localStart == a.localStart,
              "two spares for one pair of lengths");
        s = &k;
    }
    // All reads get their places before the loop, because the outcomes set there point at bases
    // and alignments of their reads.
    reads.resize(size_t(n));
    for (size_t i = 0; i < reads.size(); i++) {
        oxReadAhead& read = reads[i];
        // The caller's vector may still hold an earlier batch, and the skips below would leave its
        // values standing.
        read.clear();
        // The record comes from the local order, so first must be the same start that the batch
        // was prepared from.
        read.record = snapshot.order[first + i]->m_read;
        read.prepared = in.flag();
        if (!read.prepared) continue;
        // Made here as the local preparer makes it, not sent.
        read.makeBases();
        for (oxPreparedOrientation& r : read.orientation) readOrientation(in, snapshot, shared, memory, r);
        oxSweepOutcome& out = read.outcome;
        out.decided = in.flag();
        if (!out.decided) continue;
        out.reversed = in.flag();
        // Relies on makeBases having run above.
        out.bases = &read.bases(out.reversed ? 1 : 0);
        const int contig = in.integer();
        check(contig >= -1 && contig < int(snapshot.sequences.size()), "a contig out of range");
        out.contig = contig < 0 ? nullptr : snapshot.sequences[size_t(contig)];
        out.offset = in.integer();
        // The two declarators are evaluated from left to right, so the orientation is read before
        // the index. The index is consumed even when the orientation is -1.
        const int o = in.integer(), index = in.integer();
        check(o >= -1 && o < 2, "an orientation out of range");
        if (o >= 0) {
            const oxPreparedOrientation& r = read.orientation[o];
            // A negative index would name a bound, which has no alignment to point at.
            check(index >= 0 && validIndex(r, index), "an outcome's alignment out of range");
            out.alignment = &r.alignment(index);
        }
        out.cacheHits = in.integer();
        out.cacheMisses = in.integer();
        out.spikeTotal = in.integer();
        out.spikeCalls = in.integer();
        out.readSpikeCount = in.integer();
        out.total = in.real();
        out.chosen = in.real();
    }
    in.end();
}

}  // namespace oxBatchCodec
