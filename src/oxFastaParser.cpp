#include "oxFastaParser.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>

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

oxReadData oxStringReadData::convertToReadData() const {
    oxBaseVec bases(m_sequence.size());
    for (size_t i = 0; i < m_sequence.size(); i++) {
        const oxBase b = baseTable.code[(unsigned char)m_sequence[i]];
        if (b == invalidCode) {
            std::cout.flush();
            std::cerr << " Unknown nucleotide " << std::endl;
            throw std::exception();
        }
        bases[i] = b;
    }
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

void oxFastaParser::parseReadData(const char* path, std::vector<oxReadData>& reads) {
    reads.clear();
    std::unique_ptr<std::vector<oxStringReadData>> entries(parseStringReadData(path));
    size_t withoutBases = 0;
    for (const oxStringReadData& entry : *entries)
        if (entry.m_sequence.empty()) withoutBases++;
    reads.reserve(entries->size() - withoutBases);
    for (oxStringReadData& entry : *entries) {
        if (entry.m_sequence.empty()) continue;
        reads.push_back(entry.convertToReadData());
        entry = oxStringReadData();  // the text is no longer needed
    }
    if (withoutBases > 0)
        std::cerr << "Warning: skipped " << withoutBases << " entries without bases in " << path << std::endl;
}
