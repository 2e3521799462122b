// FASTQ input: FASTQ text turned, as it streams in, into FASTA text of the
// same lines, which the FASTA reader then reads by its own rules. A record's
// `@` line becomes its `>` header, its sequence lines stay as they are, and
// its `+` line and quality lines become lines holding only `>`: headers
// without sequence, which make no entry. Line numbers are kept, so that a
// message about a letter names the line of the FASTQ text.
#ifndef OX_FASTQ_TEXT_H
#define OX_FASTQ_TEXT_H

#include <cstddef>
#include <string>

#include "oxHugePages.h"

class oxFastqText {
public:
    // The FASTA text is appended to out.
    explicit oxFastqText(oxHugeVector<char>& out) : m_out(out) {}

    // Takes the next bytes of the FASTQ text; false once the text breaks a
    // rule of the format (then error() says which and where).
    bool append(const char* bytes, size_t size);
    // At the end of the text; false when its last record is incomplete.
    bool finish();
    const std::string& error() const { return m_error; }

    // The error of a file whose FASTA and FASTQ records meet at this line.
    static std::string mixedRecords(size_t line);

private:
    enum State { Header, Sequence, Quality, EmptyQuality };
    bool line(const char* text, size_t size);
    bool header(const char* text, size_t size);
    void emit(char first, const char* rest, size_t size);
    bool fail(const std::string& what);
    bool failRecord(const std::string& what);

    oxHugeVector<char>& m_out;
    char* m_end = nullptr;  // the end of the text written into m_out's room
    std::string m_partial;  // the start of a line that a later piece ends
    State m_state = Header;
    size_t m_line = 0;        // lines taken
    size_t m_record = 0;      // records begun
    size_t m_recordLine = 0;  // the line of the current record's header
    size_t m_bases = 0;       // of the current record
    size_t m_qualities = 0;   // of the current record
    std::string m_error;
};

#endif
