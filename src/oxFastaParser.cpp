#include "oxFastaParser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string_view>
#include <thread>

#include "oxFastqText.h"
#include "oxGzipReader.h"
#include "oxHugePages.h"
#include "oxParallel.h"
#include "oxThreadHeap.h"

namespace {
const oxBase invalidCode = 0xff;

struct oxBaseTable {
    oxBase code[256];
    oxBaseTable() {
        for (oxBase& c : code) c = invalidCode;
        const char* letters = "ACGTN";
        for (oxBase b = 0; b <= nBases; b++) {
            code[(unsigned char)letters[b]] = b;
            code[(unsigned char)(letters[b] - 'A' + 'a')] = b;
        }
    }
};
const oxBaseTable baseTable;

// The message of every character that is not a base letter.
void sayUnknownNucleotide() {
    std::cout.flush();
    std::cerr << " Unknown nucleotide " << std::endl;
}

[[noreturn]] void failToOpen(const char* path) {
    std::cout << "Error: fasta file " << path << std::endl;
    throw std::exception();
}

// A file whose text or compression breaks a rule of its format.
[[noreturn]] void failInput(const char* path, const std::string& what) {
    std::cout.flush();
    std::cerr << "Error: " << path << ": " << what << std::endl;
    throw std::exception();
}

// A whole file's text: FASTA, or FASTA lines made from FASTQ.
struct FileText {
    // In 2 MB pages, which fault in and go back faster.
    oxHugeVector<char> bytes;
    std::string_view text;
};

// Pieces of the text a thread reads, in turn: enough that threads which
// draw long pieces or start late still end together.
const size_t piecesPerThread = 8;

// Threads that read a text of `bytes` side by side, in slices of at least
// oxFastaParser::minSliceBytes: at least one.
size_t slicesFor(size_t bytes, int threads) {
    return std::max<size_t>(
        1, std::min(size_t(oxThreadsFor(threads)), bytes / std::max<size_t>(oxFastaParser::minSliceBytes, 1)));
}

// Reads bytes [from, to) of the file at their place in out; false when the
// file ends sooner or a read fails.
bool readRange(int fd, size_t from, size_t to, char* out) {
    while (from < to) {
        const ssize_t got = pread(fd, out + from, to - from, off_t(from));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        from += size_t(got);
    }
    return true;
}

// Reads a regular FASTA file in slices side by side; false when its size
// changes meanwhile or a read fails.
bool readInSlices(int fd, size_t size, int threads, FileText& whole) {
    whole.bytes.resize(std::max<size_t>(size, 1));
    const size_t parts = slicesFor(size, threads);
    std::atomic<bool> complete(true);
    oxRunInParts(parts, [&](size_t part) {
        if (!readRange(fd, size * part / parts, size * (part + 1) / parts, whole.bytes.data())) complete = false;
    });
    char more;
    if (complete && pread(fd, &more, 1, off_t(size)) == 0) {
        whole.bytes.resize(size);
        return true;
    }
    oxHugeVector<char>().swap(whole.bytes);
    return false;
}

// Reads from fd, at its current place, until its end or `limit` bytes;
// false on a read error.
bool readUpTo(int fd, size_t limit, std::string& out) {
    char chunk[1 << 16];
    while (out.size() < limit) {
        const ssize_t got = read(fd, chunk, std::min(sizeof chunk, limit - out.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        out.append(chunk, size_t(got));
    }
    return true;
}

// Takes a file's text as it comes: FASTQ (told by its first byte) is turned
// into FASTA lines, anything else is kept as it is.
class TextSink {
public:
    TextSink(const char* path, FileText& whole) : m_path(path), m_whole(whole), m_fastq(whole.bytes) {}
    void take(const char* bytes, size_t size) {
        if (size == 0) return;
        if (m_kind == Unknown) m_kind = bytes[0] == '@' ? Fastq : Fasta;
        if (m_kind == Fasta) {
            const size_t used = m_whole.bytes.size();
            m_whole.bytes.resize(used + size);
            std::memcpy(m_whole.bytes.data() + used, bytes, size);
        } else if (!m_fastq.append(bytes, size)) {
            failInput(m_path, m_fastq.error());
        }
    }
    void finish() {
        if (m_kind == Fastq && !m_fastq.finish()) failInput(m_path, m_fastq.error());
    }

private:
    enum Kind { Unknown, Fasta, Fastq };
    const char* m_path;
    FileText& m_whole;
    oxFastqText m_fastq;
    Kind m_kind = Unknown;
};

// Bytes read at a time from a file that is not read in slices.
const size_t streamBytes = size_t(1) << 20;
// gzip makes sequence text about a quarter as long; most files inflate to
// less than this many times their size.
const size_t likelyInflation = 8;

// Reads the whole file; a directory or a read error counts as unopenable.
// A regular FASTA file is read in slices side by side; should its size
// change meanwhile, it is read again from its start to its end as it is
// then. Anything else, gzip data and FASTQ text included, streams in.
FileText readWholeFile(const char* path, int threads) {
    struct stat info;
    if (stat(path, &info) != 0 || S_ISDIR(info.st_mode)) failToOpen(path);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file) failToOpen(path);
    const int fd = fileno(file.get());
    FileText whole;
    std::string start;  // the first bytes, read to tell the kind of text
    if (S_ISREG(info.st_mode)) {
        char head[2] = {0, 0};
        const ssize_t got = pread(fd, head, sizeof head, 0);
        const bool plainFasta = got <= 0 || (!oxGzipReader::isGzip(head, size_t(got)) && head[0] != '@');
        if (plainFasta && readInSlices(fd, size_t(info.st_size), threads, whole)) {
            whole.text = std::string_view(whole.bytes.data(), whole.bytes.size());
            return whole;
        }
    }
    if (!readUpTo(fd, 2, start)) failToOpen(path);
    // Room the text will likely fill, so that it is seldom moved as it
    // grows; room never filled costs no memory.
    const bool gzip = oxGzipReader::isGzip(start.data(), start.size());
    if (S_ISREG(info.st_mode)) whole.bytes.reserve(size_t(info.st_size) * (gzip ? likelyInflation : 1) + streamBytes);
    TextSink sink(path, whole);
    if (gzip) {
        const oxGzipReader::Outcome outcome = oxGzipReader::inflate(
            fd, std::move(start), threads, [&](const char* bytes, size_t size) { sink.take(bytes, size); });
        if (outcome == oxGzipReader::Unreadable) failToOpen(path);
        if (outcome == oxGzipReader::Corrupt) failInput(path, "corrupt or truncated gzip data");
    } else {
        do {
            sink.take(start.data(), start.size());
            start.clear();
            if (!readUpTo(fd, streamBytes, start)) failToOpen(path);
        } while (!start.empty());
    }
    sink.finish();
    whole.text = std::string_view(whole.bytes.data(), whole.bytes.size());
    return whole;
}
// Appends the codes of the letters [from, to) to bases; returns the first
// character that is not a base letter, or `to`.
const char* appendBases(const char* from, const char* to, oxBaseVec* bases) {
    const size_t at = bases->size();
    bases->resize(at + size_t(to - from));
    oxBase* out = bases->data() + at;
    for (; from != to; ++from, ++out) {
        const oxBase b = baseTable.code[(unsigned char)*from];
        if (b == invalidCode) return from;
        *out = b;
    }
    return to;
}

// The failure of the character at text[at], the first in the file that is
// not a base letter: after the message every such failure gives, a line
// that says where it is. A FASTQ header among FASTA entries is named as such.
[[noreturn]] void failBadLetter(const char* path, std::string_view text, size_t at) {
    const size_t line = 1 + size_t(std::count(text.begin(), text.begin() + at, '\n'));
    const unsigned char c = (unsigned char)text[at];
    if (c == '@' && (at == 0 || text[at - 1] == '\n')) failInput(path, oxFastqText::mixedRecords(line));
    sayUnknownNucleotide();
    std::cerr << path << ":" << line << ": ";
    if (c > ' ' && c < 0x7f) {
        std::cerr << "'" << char(c) << "'";
    } else {
        const char* const digits = "0123456789abcdef";
        std::cerr << "byte 0x" << digits[c >> 4] << digits[c & 15];
    }
    std::cerr << " is not a base (A, C, G, T or N)" << std::endl;
    throw std::exception();
}
}  // namespace

bool oxStringReadData::toBases(oxBaseVec* bases) const {
    bases->clear();
    const char* const end = m_sequence.data() + m_sequence.size();
    return appendBases(m_sequence.data(), end, bases) == end;
}

oxReadData oxStringReadData::convertToReadData() const {
    oxBaseVec bases;
    if (!toBases(&bases)) {
        sayUnknownNucleotide();
        throw std::exception();
    }
    return oxReadData(std::move(bases), 0, 0, 0, false, emptyBaseVec);
}

std::vector<oxStringReadData>* oxFastaParser::parseStringReadData(const char* path) {
    const FileText whole = readWholeFile(path, oxFastaParser::threads);
    const std::string_view text = whole.text;
    std::unique_ptr<std::vector<oxStringReadData>> entries(new std::vector<oxStringReadData>());
    oxStringReadData current;
    bool seenSequence = false;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        if (text[lineStart] == '>') {
            if (seenSequence) entries->push_back(std::move(current));
            current = oxStringReadData();
            current.m_header.assign(text.substr(lineStart + 1, lineEnd - lineStart - 1));
            seenSequence = false;
        } else {
            current.m_sequence.append(text.substr(lineStart, lineEnd - lineStart));
            seenSequence = true;
        }
        lineStart = lineEnd + 1;
    }
    if (seenSequence) entries->push_back(std::move(current));
    return entries.release();
}

int oxFastaParser::threads = 0;
size_t oxFastaParser::minSliceBytes = size_t(1) << 20;

namespace {
// The entries in text[from, to), which starts at a header line or at the
// file's start and ends after a whole line or at the file's end. Counted
// first, then read into their records from *out on.
struct Slice {
    size_t records = 0;
    size_t bases = 0;  // of its records
    size_t withoutBases = 0;
    size_t badAt = std::string_view::npos;  // the first character that is not a base letter
};

void readSlice(std::string_view text, size_t from, size_t to, Slice& slice, oxReadData* out) {
    slice = Slice();
    oxBaseVec bases;
    size_t length = 0;  // of the entry's bases
    bool seenSequence = false;
    const auto finishEntry = [&]() {
        if (!seenSequence) return;
        if (length == 0) {
            slice.withoutBases++;
            return;
        }
        if (out != nullptr) out[slice.records] = oxReadData(std::move(bases), 0, 0, 0, false, emptyBaseVec);
        slice.records++;
        slice.bases += length;
        bases = oxBaseVec();
    };
    size_t lineStart = from;
    while (lineStart < to) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos || lineEnd > to) lineEnd = to;
        if (text[lineStart] == '>') {
            finishEntry();
            seenSequence = false;
            length = 0;
        } else {
            seenSequence = true;
            length += lineEnd - lineStart;
            if (out != nullptr) {
                const char* const bad = appendBases(text.data() + lineStart, text.data() + lineEnd, &bases);
                if (bad != text.data() + lineEnd) {
                    slice.badAt = size_t(bad - text.data());
                    return;
                }
            }
        }
        lineStart = lineEnd + 1;
    }
    finishEntry();
}
}  // namespace

void oxFastaParser::parseReadData(const char* path, std::vector<oxReadData>& reads) {
    reads.clear();
    const FileText whole = readWholeFile(path, threads);
    const std::string_view text = whole.text;
    // Pieces of the text, each from a header line on, are read on threads,
    // each into its own records of the list; a thread takes the next piece
    // nobody has taken, so that the threads end together.
    const size_t parts = slicesFor(text.size(), threads);
    const size_t wanted = parts > 1 ? parts * piecesPerThread : 1;
    std::vector<size_t> cut(1, 0);
    for (size_t i = 1; i < wanted; i++) {
        const size_t header = text.find("\n>", std::max(cut.back(), text.size() * i / wanted));
        if (header == std::string_view::npos) break;
        cut.push_back(header + 1);
    }
    cut.push_back(text.size());
    const size_t pieces = cut.size() - 1;
    std::vector<Slice> counted(pieces), read(pieces);
    std::vector<size_t> first(pieces + 1, 0);  // records before each piece
    std::atomic<size_t> nextPiece(0);
    const auto takePieces = [&](const std::function<void(size_t)>& work) {
        for (size_t i = nextPiece++; i < pieces; i = nextPiece++) work(i);
    };
    oxRunInParts(parts, [&](size_t) {
        takePieces([&](size_t i) { readSlice(text, cut[i], cut[i + 1], counted[i], nullptr); });
    });
    for (size_t i = 0; i < pieces; i++) first[i + 1] = first[i] + counted[i].records;
    // The list's pages are faulted in on the threads. Its records can only be
    // made on one thread: this one makes them piece by piece, in file order,
    // while the others fill the pieces made so far, then fills pieces too.
    oxReserveWithPages(reads, first[pieces], parts);
    oxReadData* const records = reads.data();
    std::atomic<size_t> made(0);  // pieces whose records exist
    std::atomic<bool> failed(false);
    nextPiece = 0;
    oxRunInParts(parts, [&](size_t part) {
        if (part == 0) {
            try {
                const oxReadData empty(oxBaseVec(), 0, 0, 0, false, emptyBaseVec);
                for (size_t i = 0; i < pieces; i++) {
                    reads.resize(first[i + 1], empty);
                    made.store(i + 1, std::memory_order_release);
                }
            } catch (...) {
                failed = true;
                throw;
            }
        }
        takePieces([&](size_t i) {
            while (made.load(std::memory_order_acquire) <= i) {
                if (failed) return;
                std::this_thread::yield();
            }
            readSlice(text, cut[i], cut[i + 1], read[i], records + first[i]);
        });
    });
    size_t withoutBases = 0;
    for (size_t i = 0; i < pieces; i++) {
        if (read[i].badAt != std::string_view::npos) failBadLetter(path, text, read[i].badAt);
        withoutBases += counted[i].withoutBases;
    }
    if (withoutBases > 0)
        std::cerr << "Warning: skipped " << withoutBases << " entries without bases in " << path << std::endl;
}
