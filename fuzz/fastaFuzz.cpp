// Feeds arbitrary bytes as a file to the FASTA reader. Refusing the file
// (the standard exception) is a normal outcome; anything else that ends the
// process, and any record that breaks the reader's guarantees, is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "fuzzSupport.h"
#include "oxFastaParser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceAndMakeScratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const std::string path = fuzzsupport::scratch("input.fa");
    fuzzsupport::writeWhole(path, text);
    // A record left over in the vector must be replaced, not kept.
    std::vector<oxReadData> reads(1, oxReadData(oxBaseVec(3, 0), 0, 0, 0, false, emptyBaseVec));
    try {
        oxFastaParser::parseReadData(path.c_str(), reads);
    } catch (const std::exception&) {
        return 0;
    }
    // Accepted: every record has bases, all of them codes 0..4, its reverse
    // strand is the reverse complement, and the bases add up to the letters
    // of the file (headers aside, every accepted character is a base).
    size_t bases = 0;
    for (const oxReadData& r : reads) {
        fuzzsupport::checkRecord(r);
        bases += r.length();
    }
    // FASTQ and gzip input, told by the first bytes, are fastqFuzz's.
    const bool fasta = text.empty() || (text[0] != '@' && text.compare(0, 2, "\x1f\x8b") != 0);
    if (!fasta) return 0;
    size_t letters = 0;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        if (text[lineStart] != '>') letters += lineEnd - lineStart;
        lineStart = lineEnd + 1;
    }
    FUZZ_CHECK(bases == letters);
    FUZZ_CHECK(reads.size() <= letters);
    return 0;
}
