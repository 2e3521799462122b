/*
 * Writes an assembly state as text: a header with counts and parameters, then the sequences,
 * instances and reads. The sections must be written in this order, because the sequences build the
 * numbering that the instances look up, and the instances note for each read the number its line
 * will carry. The longer sections are made as blocks of text on several threads and passed in
 * order to one output function. The output is committed only after the last section, so an error
 * thrown on the way never reaches the commit. On request, a second file gets one line with the
 * sequence number of each read.
 */
#include "oxStateSerializer.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "oxEditString.h"
#include "oxOutputFile.h"
#include "oxParallel.h"
#include "oxState.h"

namespace {
// Standard output is flushed first, so that earlier messages appear before this one. The exception
// carries no text; the reason is only on the error stream.
[[noreturn]] void dumpFail(const char* text) {
    std::cout.flush();
    std::cerr << "oxStateSerializer::dump" << text << std::endl;
    throw std::exception();
}

// A dump error found while a block is made on a worker thread; reported by
// the calling thread.
struct oxDumpFault {
    // Only the pointer is kept, so the text must outlive the throw, as a string literal does.
    const char* text;
};

// Blocks of about this many bytes keep the threads busy and the writes large.
const size_t blockBytes = size_t(1) << 20;
const size_t readsPerBlock = 4096;
const size_t instancesPerBlock = 65536;

// A 64-bit integer needs at most 20 characters with its sign, so the buffer is large enough.
// std::to_chars writes no end mark; the returned pointer gives the length.
template <class T>
void appendNumber(std::string& text, T value) {
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// A double as the standard stream writes it by default: %g with 6 digits.
void appendDouble(std::string& text, double value) {
    // Six digits need far less room than this, even with sign and exponent: -1.23457e-308 has 13
    // characters.
    char digits[32];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6).ptr);
}

// Base codes as one word of digits.
void appendDigits(std::string& text, const oxBase* first, const oxBase* last) {
    const size_t start = text.size();
    // The text grows once and is then filled in place. Codes 0, 3, 2 become 032; each code must be
    // below 10 to stay one digit.
    text.resize(start + size_t(last - first));
    char* out = &text[start];
    for (; first != last; ++first) *out++ = char('0' + *first);
}

// Numbers of the sequences, looked up
// by serial. Serials made close together, as a state's are, go into a table
// over their range; scattered ones stay a sorted list. Built once, then only
// read, also by several threads.
class oxNumbering {
public:
    typedef std::pair<uint64_t, int> oxNumbered;  // serial, number

    void build(std::vector<oxNumbered> numbered) {
        // The range below is taken from the first and last entry, and find searches by halving, so
        // both need the order. The check spares a sort when the serials already ascend.
        if (!std::is_sorted(numbered.begin(), numbered.end())) std::sort(numbered.begin(), numbered.end());
        if (numbered.empty()) return;
        m_lowest = numbered.front().first;
        const uint64_t range = numbered.back().first - m_lowest + 1;
        // For 1000 serials the table may span up to 2 * 1000 + 1024 = 3024 entries; a wider range
        // is kept as the sorted list.
        if (range > denseRange * numbered.size() + denseSlack) {
            m_scattered = std::move(numbered);
            return;
        }
        m_table.assign(size_t(range), -1);
        for (const oxNumbered& n : numbered) m_table[size_t(n.first - m_lowest)] = n.second;
    }
    // -1 when the serial has no number.
    int find(uint64_t serial) const {
        // An empty list means that the table is in use, or that nothing was numbered; then the
        // table is empty too and every serial gives -1.
        if (m_scattered.empty()) {
            // The lower bound is tested first because the unsigned difference would wrap round for
            // a smaller serial.
            return serial >= m_lowest && serial - m_lowest < m_table.size() ? m_table[size_t(serial - m_lowest)] : -1;
        }
        // Numbers are not negative, so the pair with -1 sorts just before the serial's own entry
        // and the search lands on it.
        const auto found = std::lower_bound(m_scattered.begin(), m_scattered.end(), oxNumbered(serial, -1));
        return found != m_scattered.end() && found->first == serial ? found->second : -1;
    }

private:
    static constexpr uint64_t denseRange = 2;
    static constexpr uint64_t denseSlack = 1024;
    uint64_t m_lowest = 0;
    std::vector<int> m_table;
    std::vector<oxNumbered> m_scattered;
};

// First items of blocks of about blockBytes, from each item's size, with
// the end as the last entry.
std::vector<size_t> blockStarts(const std::vector<size_t>& sizes) {
    // Block i runs from entry i up to entry i + 1. Sizes 600000, 600000, 10 give 0, 2, 3: the
    // first two items pass the limit together and the last forms a block of its own. An item is
    // never split, and an empty list gives just 0, which means no blocks.
    std::vector<size_t> starts(1, 0);
    size_t bytes = 0;
    for (size_t i = 0; i < sizes.size(); i++) {
        bytes += sizes[i];
        if (bytes >= blockBytes) {
            starts.push_back(i + 1);
            bytes = 0;
        }
    }
    if (starts.back() != sizes.size()) starts.push_back(sizes.size());
    return starts;
}

// Made for a single dump. The members m_seqIds and m_insIdOfRead carry numbers from one section to
// the next, so the write methods must run in the order that write calls them.
class oxDumpWriter {
public:
    oxDumpWriter(oxState* state, bool withDetails, const char* seqPath)
        : m_state(state), m_withDetails(withDetails), m_seqPath(seqPath), m_threads(oxState::threadCount()) {}

    void write(oxReplacementFile& out) {
        const auto take = [&out](const std::string& text) { out.write(text.data(), text.size()); };
        writeHeader(take);
        writeSequences(take);
        writeInstances(take);
        writeReads(take);
    }

private:
    typedef std::function<void(const std::string&)> oxTake;

    void writeHeader(const oxTake& take) {
        std::string text = "#COMPRESSED\n#Sequence count \n";
        appendNumber(text, m_state->m_seq.size());
        text += "\n#Instance count \n";
        // This counts the whole list, while writeInstances gives a line only to assigned
        // instances, so there may be fewer lines than this number.
        appendNumber(text, m_state->m_instances.size());
        text += "\n#Read count \n";
        appendNumber(text, m_state->m_reads.size());
        text += "\n#Alpha \n";
        appendDouble(text, m_state->m_alpha);
        text += "\n#Gamma \n";
        appendDouble(text, m_state->m_gamma);
        text += "\n#Sequences seqId,left,right, vector of bases \n";
        take(text);
    }

    void writeSequences(const oxTake& take) {
        const std::vector<oxSequence*>& seqs = m_state->m_seq;
        // Each sequence's ends, asked for here on one thread: they are
        // worked out and kept on first use.
        std::vector<std::pair<int, int>> ends(seqs.size());
        std::vector<size_t> sizes(seqs.size());
        std::vector<oxNumbering::oxNumbered> numbered(seqs.size());
        for (size_t id = 0; id < seqs.size(); id++) {
            ends[id] = {seqs[id]->getLeft(), seqs[id]->getRight()};
            // The number of bases stands for the length of the line, which is close enough to cut
            // blocks by. Ends in the wrong order count as 0.
            sizes[id] = size_t(std::max(0, ends[id].second - ends[id].first));
            numbered[id] = {seqs[id]->m_serial, int(id)};
        }
        // From here on the numbering is only read, by the worker threads as well.
        m_seqIds.build(std::move(numbered));
        const std::vector<size_t> starts = blockStarts(sizes);
        oxMakeInOrder(
            starts.size() - 1, m_threads,
            [&](size_t block, std::string& text) {
                for (size_t id = starts[block]; id < starts[block + 1]; id++) {
                    const oxSequence* seq = seqs[id];
                    const int left = ends[id].first;
                    const int right = ends[id].second;
                    text += "bin ";
                    appendNumber(text, seq->m_tag);
                    text += '\n';
                    appendNumber(text, id);
                    text += ' ';
                    appendNumber(text, left);
                    text += ' ';
                    appendNumber(text, right);
                    text += ' ';
                    // An empty sequence may have no base to point at, so its line carries just the
                    // tag, number and ends.
                    if (right > left) {
                        const oxBase* first = &seq->m_bases[size_t(seq->pos(left))];
                        appendDigits(text, first, first + (right - left));
                    }
                    text += " \n";
                }
            },
            take);
    }

    void writeInstances(const oxTake& take) {
        const std::vector<oxInstance*>& instances = m_state->m_instances;
        take("#Instances insId, seqId, offset\n");
        // The instances are looked at side by side. Each tells its reads
        // their instance's number, so that the reads, written in read order,
        // need not look at instances made in sweep order.
        const std::vector<oxReadAss>& reads = m_state->m_reads;
        // Stays -1 for an unassigned instance, which then gets no line.
        std::vector<int> seqOfInstance(instances.size(), -1);
        m_insIdOfRead.assign(reads.size(), -1);
        // For 200000 instances this gives 200000 / 65536 = 3 parts, or fewer with fewer threads,
        // and at least one even for an empty list.
        const size_t parts = std::max<size_t>(1, std::min(size_t(m_threads), instances.size() / instancesPerBlock));
        // Each part sets its own byte, so the threads need no lock. A missing sequence is only
        // noted there and reported by the calling thread once all parts are done.
        std::vector<char> seqMissing(parts, 0);
        oxRunInParts(parts, [&](size_t part) {
            for (size_t id = instances.size() * part / parts; id < instances.size() * (part + 1) / parts; id++) {
                const oxInstance* ins = instances[id];
                if (!ins->m_isAssigned) continue;
                seqOfInstance[id] = m_seqIds.find(ins->m_seq->m_serial);
                if (seqOfInstance[id] < 0) seqMissing[part] = 1;
                // An assigned read is in its instance's set and in no other.
                for (const oxReadAss* ra : ins->m_reads) {
                    // The read's number is its position in m_reads, worked out from its address. A
                    // read outside that list is passed over.
                    const size_t readId = size_t(ra - reads.data());
                    if (readId < reads.size()) m_insIdOfRead[readId] = int(id);
                }
            }
        });
        if (std::find(seqMissing.begin(), seqMissing.end(), 1) != seqMissing.end())
            dumpFail(" sequence not in oxState");
        // Rounded up, so that 65537 instances make two blocks and none make no block.
        const size_t blocks = (instances.size() + instancesPerBlock - 1) / instancesPerBlock;
        oxMakeInOrder(
            blocks, m_threads,
            [&](size_t block, std::string& text) {
                const size_t end = std::min(instances.size(), (block + 1) * instancesPerBlock);
                for (size_t id = block * instancesPerBlock; id < end; id++) {
                    if (seqOfInstance[id] < 0) continue;
                    // The number is the position in the whole list, so unassigned instances leave
                    // gaps. The reads' lines use the same numbers.
                    appendNumber(text, id);
                    text += ' ';
                    appendNumber(text, seqOfInstance[id]);
                    text += ' ';
                    appendNumber(text, instances[id]->m_offset);
                    text += '\n';
                }
            },
            take);
    }

    void writeReads(const oxTake& take) {
        const std::vector<oxReadAss>& reads = m_state->m_reads;
        take(
            "#Read readId, insId, offset,  length, vector of bases, raw_length, vector of raw bases, "
            "edit_length, vector for edit, alignment score\n");
        // Filled only when the second output is wanted. Each block writes the entries of its own
        // reads, so the threads do not meet.
        std::vector<int> seqOfRead(m_seqPath != nullptr ? reads.size() : 0, -1);
        const size_t blocks = (reads.size() + readsPerBlock - 1) / readsPerBlock;
        try {
            oxMakeInOrder(
                blocks, m_threads,
                [&](size_t block, std::string& text) {
                    const size_t end = std::min(reads.size(), (block + 1) * readsPerBlock);
                    for (size_t id = block * readsPerBlock; id < end; id++) {
                        prefetchRead(reads, id);
                        const int insId = insIdOf(reads[id], id);
                        if (m_seqPath != nullptr && insId >= 0) seqOfRead[id] = seqIdOf(reads[id]);
                        appendRead(text, id, insId, reads[id]);
                    }
                },
                take);
        } catch (const oxDumpFault& fault) {
            dumpFail(fault.text);
        }
        if (m_seqPath != nullptr) appendSeqIds(seqOfRead);
    }

    // The records of a read a few ahead, then the data they point at, are
    // asked for before they are written: each sits somewhere else in memory.
    void prefetchRead(const std::vector<oxReadAss>& reads, size_t id) const {
        // While read 100 is written, the record of read 116 and the bases of read 108 are asked
        // for. The record of 108 was itself asked for at read 92, so following its pointer here
        // should not have to wait.
        if (id + recordsAhead < reads.size()) {
            oxPrefetch(reads[id + recordsAhead].m_read);
        }
        if (id + dataAhead < reads.size()) {
            const oxReadAss& ra = reads[id + dataAhead];
            oxPrefetch(ra.m_read->packedData());
        }
    }
    static constexpr size_t recordsAhead = 16;
    static constexpr size_t dataAhead = 8;

    int insIdOf(const oxReadAss& ra, size_t id) const {
        // An unassigned read is written with instance number -1.
        if (!ra.m_isAssigned) return -1;
        const int insId = m_insIdOfRead[id];
        // The read is assigned, but writeInstances met it in no assigned instance of the list, so
        // its line would name an instance that has none.
        if (insId < 0) throw oxDumpFault{" instance not in oxState"};
        return insId;
    }

    int seqIdOf(const oxReadAss& ra) const {
        // Follows m_ins, so it may only be called for a read whose instance number is not
        // negative.
        const int seqId = m_seqIds.find(ra.m_ins->m_seq->m_serial);
        if (seqId < 0) throw oxDumpFault{" sequence not in oxState"};
        return seqId;
    }

    void appendRead(std::string& text, size_t id, int insId, const oxReadAss& ra) const {
        appendNumber(text, id);
        text += ' ';
        appendNumber(text, insId);
        text += ' ';
        appendNumber(text, ra.m_offset);
        // Without details the line ends after three numbers. With them, each list follows its own
        // length, so a reader can tell an empty list from a missing one.
        if (m_withDetails) {
            const oxReadData* rd = ra.m_read;
            const oxBaseVec& current = rd->currentBases();
            const oxBaseVec placed = rd->placedBases();
            text += ' ';
            appendNumber(text, placed.size());
            text += ' ';
            appendDigits(text, placed.data(), placed.data() + placed.size());
            text += ' ';
            appendNumber(text, current.size());
            text += ' ';
            appendDigits(text, current.data(), current.data() + current.size());
            text += ' ';
            appendNumber(text, rd->m_edit.size());
            text += ' ';
            append_edit(text, rd->m_edit);
            text += ' ';
            appendDouble(text, rd->m_score);
            text += ' ';
        }
        text += '\n';
    }

    // The second output: a failure to open or write it reaches nothing.
    void appendSeqIds(const std::vector<int>& seqOfRead) const {
        // Opened for appending, so each dump adds one line to what is there. The line has an entry
        // for every read in order, with -1 for those without an instance.
        std::ofstream seqOut(m_seqPath, std::ios::out | std::ios::app);
        if (!seqOut.is_open()) return;
        std::string text;
        for (int seqId : seqOfRead) {
            appendNumber(text, seqId);
            text += ' ';
        }
        text += '\n';
        seqOut << text;
    }

    oxState* m_state;
    bool m_withDetails;
    const char* m_seqPath;
    int m_threads;
    oxNumbering m_seqIds;
    std::vector<int> m_insIdOfRead;  // -1 where no instance with a line holds the read
};
}  // namespace

// A null seqPath leaves out the second output. Otherwise that file is extended at the end of
// write, before the main output is committed.
void oxStateSerializer::dump(oxState* state, const char* path, bool withDetails, const char* seqPath) {
    oxReplacementFile out;
    if (!out.open(path)) dumpFail(" file open failed");
    oxDumpWriter(state, withDetails, seqPath).write(out);
    // Reached only if no section has thrown.
    out.commit();
}
