#include "oxFastaParser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <string_view>
#include <thread>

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

[[noreturn]] void failUnknownNucleotide() {
    std::cout.flush();
    std::cerr << " Unknown nucleotide " << std::endl;
    throw std::exception();
}

[[noreturn]] void failToOpen(const char* path) {
    std::cout << "Error: fasta file " << path << std::endl;
    throw std::exception();
}

// A whole file's bytes.
struct FileText {
    // Of a regular file; in 2 MB pages, which fault in and go back faster.
    oxHugeVector<char> bytes;
    std::string streamed;           // of anything else
    std::string_view text;
};

// Pieces of the text a thread reads, in turn: enough that threads which
// draw long pieces or start late still end together.
const size_t piecesPerThread = 8;

// Threads that read a text of `bytes` side by side, in slices of at least
// oxFastaParser::minSliceBytes: at least one.
size_t slicesFor(size_t bytes, int threads) {
    return std::max<size_t>(1, std::min(size_t(oxThreadsFor(threads)),
                                        bytes / std::max<size_t>(oxFastaParser::minSliceBytes, 1)));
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

// Reads the whole file; a directory or a read error counts as unopenable.
// A regular file is read in slices side by side; should its size change
// meanwhile, it is read again from its start to its end as it is then.
FileText readWholeFile(const char* path, int threads) {
    struct stat info;
    if (stat(path, &info) != 0 || S_ISDIR(info.st_mode)) failToOpen(path);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file) failToOpen(path);
    FileText whole;
    if (S_ISREG(info.st_mode)) {
        const size_t size = size_t(info.st_size);
        whole.bytes.resize(std::max<size_t>(size, 1));
        const size_t parts = slicesFor(size, threads);
        std::atomic<bool> complete(true);
        const int fd = fileno(file.get());
        oxRunInParts(parts, [&](size_t part) {
            if (!readRange(fd, size * part / parts, size * (part + 1) / parts, whole.bytes.data())) complete = false;
        });
        char more;
        if (complete && pread(fd, &more, 1, off_t(size)) == 0) {
            whole.text = std::string_view(whole.bytes.data(), size);
            return whole;
        }
        oxHugeVector<char>().swap(whole.bytes);
    }
    char chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) whole.streamed.append(chunk, got);
    if (std::ferror(file.get())) failToOpen(path);
    whole.text = whole.streamed;
    return whole;
}
// Appends the codes of the letters [from, to) to bases; false at the first
// character that is not a base letter.
bool appendBases(const char* from, const char* to, oxBaseVec* bases) {
    const size_t at = bases->size();
    bases->resize(at + size_t(to - from));
    oxBase* out = bases->data() + at;
    for (; from != to; ++from, ++out) {
        const oxBase b = baseTable.code[(unsigned char)*from];
        if (b == invalidCode) return false;
        *out = b;
    }
    return true;
}
}  // namespace

bool oxStringReadData::toBases(oxBaseVec* bases) const {
    bases->clear();
    return appendBases(m_sequence.data(), m_sequence.data() + m_sequence.size(), bases);
}

oxReadData oxStringReadData::convertToReadData() const {
    oxBaseVec bases;
    if (!toBases(&bases)) failUnknownNucleotide();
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
    bool ok = true;
};

// About what the records of a slice allocate: a record holds its bases four
// times and an edit twice as long, in six blocks of memory.
size_t recordBytes(const Slice& slice) {
    const size_t bytesPerBase = 6, bytesPerRecord = 6 * 2 * sizeof(void*);
    return slice.bases * bytesPerBase + slice.records * bytesPerRecord;
}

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
            if (out != nullptr && !appendBases(text.data() + lineStart, text.data() + lineEnd, &bases)) {
                slice.ok = false;
                return;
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
            oxGrowThreadHeap(recordBytes(counted[i]));
            readSlice(text, cut[i], cut[i + 1], read[i], records + first[i]);
        });
    });
    size_t withoutBases = 0;
    for (size_t i = 0; i < pieces; i++) {
        if (!read[i].ok) failUnknownNucleotide();
        withoutBases += counted[i].withoutBases;
    }
    if (withoutBases > 0)
        std::cerr << "Warning: skipped " << withoutBases << " entries without bases in " << path << std::endl;
}
