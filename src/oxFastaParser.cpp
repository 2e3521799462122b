#include "oxFastaParser.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <thread>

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

// Reads the whole file; a directory or a read error counts as unopenable.
std::string readWholeFile(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0 || S_ISDIR(info.st_mode)) failToOpen(path);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    if (!file) failToOpen(path);
    std::string text;
    if (S_ISREG(info.st_mode)) text.reserve(size_t(info.st_size));
    char chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, got);
    if (std::ferror(file.get())) failToOpen(path);
    return text;
}
}  // namespace

bool oxStringReadData::toBases(oxBaseVec* bases) const {
    bases->resize(m_sequence.size());
    for (size_t i = 0; i < m_sequence.size(); i++) {
        const oxBase b = baseTable.code[(unsigned char)m_sequence[i]];
        if (b == invalidCode) return false;
        (*bases)[i] = b;
    }
    return true;
}

oxReadData oxStringReadData::convertToReadData() const {
    oxBaseVec bases;
    if (!toBases(&bases)) failUnknownNucleotide();
    return oxReadData(std::move(bases), 0, 0, 0, false, emptyBaseVec);
}

std::vector<oxStringReadData>* oxFastaParser::parseStringReadData(const char* path) {
    const std::string text = readWholeFile(path);
    std::unique_ptr<std::vector<oxStringReadData>> entries(new std::vector<oxStringReadData>());
    oxStringReadData current;
    bool seenSequence = false;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        if (text[lineStart] == '>') {
            if (seenSequence) entries->push_back(std::move(current));
            current = oxStringReadData();
            current.m_header.assign(text, lineStart + 1, lineEnd - lineStart - 1);
            seenSequence = false;
        } else {
            current.m_sequence.append(text, lineStart, lineEnd - lineStart);
            seenSequence = true;
        }
        lineStart = lineEnd + 1;
    }
    if (seenSequence) entries->push_back(std::move(current));
    return entries.release();
}

int oxFastaParser::threads = 0;

namespace {
// Converts the entries [first, last) into the records from index at, skipping
// entries without bases; false at the first character that is not a base letter.
bool convertRange(std::vector<oxStringReadData>& entries, size_t first, size_t last, std::vector<oxReadData>& reads,
                  size_t at) {
    oxBaseVec bases;
    for (size_t i = first; i < last; i++) {
        oxStringReadData& entry = entries[i];
        if (entry.m_sequence.empty()) continue;
        if (!entry.toBases(&bases)) return false;
        reads[at++] = oxReadData(std::move(bases), 0, 0, 0, false, emptyBaseVec);
        entry = oxStringReadData();  // the text is no longer needed
    }
    return true;
}

// Entries below this many are converted on one thread.
const size_t entriesPerThread = 50000;
}  // namespace

void oxFastaParser::parseReadData(const char* path, std::vector<oxReadData>& reads) {
    reads.clear();
    std::unique_ptr<std::vector<oxStringReadData>> entries(parseStringReadData(path));
    const size_t n = entries->size();
    // Entries convert independently: in parts, each on a thread of its own,
    // each into its own records of the list.
    const size_t available = threads > 0 ? size_t(threads) : std::max(1u, std::thread::hardware_concurrency());
    const size_t parts = std::max<size_t>(1, std::min(available, n / entriesPerThread));
    std::vector<size_t> firstRecord(parts + 1, 0);  // records before each part
    for (size_t p = 0; p < parts; p++) {
        firstRecord[p + 1] = firstRecord[p];
        for (size_t i = n * p / parts; i < n * (p + 1) / parts; i++)
            if (!(*entries)[i].m_sequence.empty()) firstRecord[p + 1]++;
    }
    reads.resize(firstRecord[parts], oxReadData(oxBaseVec(), 0, 0, 0, false, emptyBaseVec));
    std::vector<char> ok(parts, 1);
    auto convertPart = [&](size_t p) {
        ok[p] = convertRange(*entries, n * p / parts, n * (p + 1) / parts, reads, firstRecord[p]);
    };
    std::vector<std::thread> workers;
    for (size_t p = 1; p < parts; p++) workers.emplace_back(convertPart, p);
    convertPart(0);
    for (std::thread& t : workers) t.join();
    for (char partOk : ok)
        if (!partOk) failUnknownNucleotide();
    const size_t withoutBases = n - reads.size();
    if (withoutBases > 0)
        std::cerr << "Warning: skipped " << withoutBases << " entries without bases in " << path << std::endl;
}
