// How the whole-run fuzz target cuts one input into its two FASTA files.
// Shared with the regression test, which replays stored inputs through the
// built command the same way.
#ifndef ASMGRADE_FUZZ_INPUT_H
#define ASMGRADE_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzinput {

// Each file is capped so that one input stays a fast run.
const size_t maxFileBytes = 3000;

struct RunFiles {
    bool dump;             // whether the run writes mapping.dump
    std::string reads;     // text of the read file
    std::string contigs;   // text of the contig file
};

// The first byte chooses the options (bit 0: dump). The rest is cut at its
// first 0xff byte into reads and contigs; without 0xff it is cut in half.
inline RunFiles splitRunInput(const uint8_t* data, size_t size) {
    RunFiles files;
    files.dump = size > 0 && (data[0] & 1) != 0;
    const std::string rest = size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
    const size_t cut = rest.find('\xff');
    if (cut == std::string::npos) {
        files.reads = rest.substr(0, rest.size() / 2);
        files.contigs = rest.substr(rest.size() / 2);
    } else {
        files.reads = rest.substr(0, cut);
        files.contigs = rest.substr(cut + 1);
    }
    if (files.reads.size() > maxFileBytes) files.reads.resize(maxFileBytes);
    if (files.contigs.size() > maxFileBytes) files.contigs.resize(maxFileBytes);
    return files;
}

}  // namespace fuzzinput

#endif
