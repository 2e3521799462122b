/*
 * Runs a state machine over the whole lines of FASTQ text that may arrive cut at any byte. append
 * finds the lines and joins one split between pieces, line acts on the state and writes exactly
 * one output line for each line it accepts, and finish takes a last line without a line end and
 * checks that the record is complete. The first broken rule fills m_error, after which append and
 * finish refuse further work.
 */
#include "oxFastqText.h"

#include <cstring>

namespace {
// The text a line turns into is at most one byte longer than the line (an
// empty quality line becomes ">"), newline included.
const size_t growthPerLine = 1;
}  // namespace

bool oxFastqText::append(const char* bytes, size_t size) {
    if (!m_error.empty()) return false;
    // Room for the worst case: every byte a line end.
    const size_t used = m_out.size();
    // Room is made before any writing, because line and emit write through m_end unchecked and a
    // resize may move the text. A lone line end of 1 byte can become 2, hence size counts twice;
    // the surplus is cut off after the loop.
    m_out.resize(used + m_partial.size() + size * (1 + growthPerLine) + 2 * growthPerLine);
    m_end = m_out.data() + used;
    const char* const end = bytes + size;
    bool ok = true;
    while (ok && bytes != end) {
        const char* const lineEnd = static_cast<const char*>(std::memchr(bytes, '\n', size_t(end - bytes)));
        if (lineEnd == nullptr) {
            m_partial.append(bytes, size_t(end - bytes));
            break;
        }
        if (m_partial.empty()) {
            ok = line(bytes, size_t(lineEnd - bytes));
        } else {
            m_partial.append(bytes, size_t(lineEnd - bytes));
            ok = line(m_partial.data(), m_partial.size());
            m_partial.clear();
        }
        bytes = lineEnd + 1;
    }
    m_out.resize(size_t(m_end - m_out.data()));
    return ok;
}

bool oxFastqText::finish() {
    if (!m_error.empty()) return false;
    if (!m_partial.empty()) {
        const std::string last = std::move(m_partial);
        // A moved-from string has no promised content, so it is emptied explicitly.
        m_partial.clear();
        const size_t used = m_out.size();
        m_out.resize(used + last.size() + 2 * growthPerLine + 1);
        m_end = m_out.data() + used;
        const bool ok = line(last.data(), last.size());
        m_out.resize(size_t(m_end - m_out.data()));
        if (!ok) return false;
    }
    // The text may end only in the states Header and EmptyQuality.
    if (m_state == Sequence) return failRecord("has no + line");
    if (m_state == Quality)
        return failRecord("has " + std::to_string(m_qualities) + " quality letters for " + std::to_string(m_bases) +
                          " bases");
    return true;
}

bool oxFastqText::line(const char* text, size_t size) {
    m_line++;
    const char first = size > 0 ? text[0] : '\n';
    switch (m_state) {
        case Header: return header(text, size);
        case Sequence:
            if (first == '+') {
                emit('>', nullptr, 0);
                m_qualities = 0;
                m_state = m_bases == 0 ? EmptyQuality : Quality;
                return true;
            }
            if (first == '@') return failRecord("has no + line");
            if (first == '>') return fail(mixedRecords(m_line));
            std::memcpy(m_end, text, size);
            m_end += size;
            *m_end++ = '\n';
            m_bases += size;
            return true;
        case Quality:
            emit('>', nullptr, 0);
            m_qualities += size;
            // The count, not a marker, ends the quality, since its lines may begin with @ or +.
            // For 10 bases, lines of 6 and 4 letters reach 10 and a header must follow; 6 and 5
            // make 11 and fail.
            if (m_qualities > m_bases)
                return failRecord("has " + std::to_string(m_qualities) + " quality letters for " +
                                  std::to_string(m_bases) + " bases");
            if (m_qualities == m_bases) m_state = Header;
            return true;
        case EmptyQuality:
            // A record without bases may have one empty quality line.
            m_state = Header;
            if (size == 0) {
                emit('>', nullptr, 0);
                return true;
            }
            return header(text, size);
    }
    return true;
}

bool oxFastqText::header(const char* text, size_t size) {
    if (size > 0 && text[0] == '@') {
        m_record++;
        m_recordLine = m_line;
        m_bases = 0;
        m_state = Sequence;
        emit('>', text + 1, size - 1);
        return true;
    }
    if (size > 0 && text[0] == '>') return fail(mixedRecords(m_line));
    // Counted before failing, so that the message names the record that was due here. An empty
    // line between records ends up here too.
    m_record++;
    m_recordLine = m_line;
    return failRecord("does not start with @");
}

void oxFastqText::emit(char first, const char* rest, size_t size) {
    *m_end++ = first;
    if (size > 0) std::memcpy(m_end, rest, size);
    m_end += size;
    *m_end++ = '\n';
}

std::string oxFastqText::mixedRecords(size_t line) {
    return "mixes FASTA and FASTQ records (line " + std::to_string(line) + ")";
}

bool oxFastqText::fail(const std::string& what) {
    m_error = what;
    return false;
}

bool oxFastqText::failRecord(const std::string& what) {
    return fail("FASTQ record " + std::to_string(m_record) + " at line " + std::to_string(m_recordLine) + " " + what);
}
