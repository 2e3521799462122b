// Set-up shared by the fuzz targets: a private scratch folder for the files
// an input becomes, and the console silenced so that millions of runs stay
// fast. The working folder is left alone: libFuzzer reads its corpus folders
// relative to it.
#ifndef ASMGRADE_FUZZ_SUPPORT_H
#define ASMGRADE_FUZZ_SUPPORT_H

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "oxDataGenerator.h"

namespace fuzzsupport {

// Standard output goes nowhere. Standard error is kept: the reader's
// messages land there, and so do the internal checks' reports; run with
// -close_fd_mask=2 to hide them.
inline std::string& scratchFolder() {
    static std::string folder;
    return folder;
}

inline void silenceAndMakeScratch() {
    static std::ofstream sink("/dev/null");
    std::cout.rdbuf(sink.rdbuf());
    char tmpl[] = "/tmp/asmgrade-fuzz-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("fuzz scratch folder");
        std::abort();
    }
    scratchFolder() = tmpl;
}

// Path of a file in the scratch folder.
inline std::string scratch(const char* name) { return scratchFolder() + "/" + name; }

// Whether a file whose name starts with prefix is in the scratch folder.
inline bool scratchHolds(const std::string& prefix) {
    DIR* folder = opendir(scratchFolder().c_str());
    if (folder == nullptr) std::abort();
    bool found = false;
    while (const dirent* entry = readdir(folder))
        if (std::string(entry->d_name).compare(0, prefix.size(), prefix) == 0) found = true;
    closedir(folder);
    return found;
}

inline void writeWhole(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) std::abort();
    std::fclose(f);
}

// A broken invariant is a finding: stop with a stack trace.
#define FUZZ_CHECK(cond)                                                       \
    do {                                                                       \
        if (!(cond)) {                                                         \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond,     \
                         __FILE__, __LINE__);                                  \
            std::abort();                                                      \
        }                                                                      \
    } while (0)

// What every record the reader makes guarantees: bases, all of them codes
// 0..4, its reverse strand the reverse complement, and the given strand.
inline void checkRecord(const oxReadData& r) {
    const oxBaseVec bases = r.rawBases();
    FUZZ_CHECK(!bases.empty());
    FUZZ_CHECK(r.rawBasesRev().size() == bases.size());
    const size_t n = bases.size();
    for (size_t i = 0; i < n; i++) {
        FUZZ_CHECK(bases[i] <= nBases);
        FUZZ_CHECK(r.rawBasesRev()[n - 1 - i] == complement_base(bases[i]));
    }
    FUZZ_CHECK(!r.m_isReversed);
}

}  // namespace fuzzsupport

#endif
