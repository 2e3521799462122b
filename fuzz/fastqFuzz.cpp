// Feeds arbitrary bytes to the reader as FASTQ or gzip input. The first
// byte chooses how the rest becomes the file: as it is (gzip data of any
// kind, FASTQ or FASTA text), compressed into gzip members, compressed into
// BGZF blocks, or compressed and then damaged. Refusing the file (the
// standard exception) is a normal outcome; anything else that ends the
// process is a finding, and so is a compressed text read otherwise than the
// same text stored plain, or damaged data read as another text.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "fuzzSupport.h"
#include "gzipWriter.h"
#include "oxFastaParser.h"
#include "oxGzipReader.h"

namespace {

enum Mode { AsIs, Members, Bgzf, Damaged, modes };

// The records of a file, or nothing when it is refused.
struct Loaded {
    bool accepted = false;
    std::vector<oxBaseVec> bases;
};

Loaded load(const std::string& path, const std::string& bytes) {
    fuzzsupport::writeWhole(path, bytes);
    std::vector<oxReadData> reads;
    Loaded loaded;
    try {
        oxFastaParser::parseReadData(path.c_str(), reads);
    } catch (const std::exception&) {
        return loaded;
    }
    loaded.accepted = true;
    for (const oxReadData& r : reads) {
        fuzzsupport::checkRecord(r);
        loaded.bases.push_back(r.rawBases());
    }
    return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceAndMakeScratch();
    // Small slices, reads and rounds, so that short inputs are read on
    // threads and in pieces too.
    oxFastaParser::minSliceBytes = 64;
    oxFastaParser::threads = 3;
    oxGzipReader::readBytes = 64;
    oxGzipReader::roundBytesPerThread = 256;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] % modes;
    const size_t parts = 1 + (data[0] >> 4);  // members, or BGZF block length in 16s
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const std::string plainPath = fuzzsupport::scratch("plain.fq");
    static const std::string packedPath = fuzzsupport::scratch("packed.fq.gz");
    if (mode == AsIs) {
        load(plainPath, text);
        return 0;
    }
    const Loaded plain = load(plainPath, text);
    std::string packed = mode == Bgzf ? gzipwriter::bgzf(text, 16 * parts) : gzipwriter::gzipMembers(text, parts);
    if (mode == Damaged) {
        // The text's last bytes name the damage: a place after the two bytes
        // that make the file gzip, and a byte to mix in there, or a cut
        // there when that byte is 0.
        if (text.size() < 3) return 0;
        const size_t magicBytes = 2;
        const size_t at =
            magicBytes + ((uint8_t(text[text.size() - 2]) << 8) | uint8_t(text.back())) % (packed.size() - magicBytes);
        const char byte = text[text.size() - 3];
        if (byte == 0)
            packed.resize(at);
        else
            packed[at] = char(packed[at] ^ byte);
        const Loaded damaged = load(packedPath, packed);
        // A changed byte either leaves the text as it was (a header field
        // that no check covers) or is refused; a cut may end the file at a
        // member's end, so what it leaves is only read without a crash.
        if (byte != 0 && damaged.accepted) {
            FUZZ_CHECK(plain.accepted);
            FUZZ_CHECK(damaged.bases == plain.bases);
        }
        return 0;
    }
    const Loaded unpacked = load(packedPath, packed);
    FUZZ_CHECK(unpacked.accepted == plain.accepted);
    FUZZ_CHECK(unpacked.bases == plain.bases);
    return 0;
}
