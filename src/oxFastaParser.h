// Read input: a file becomes one read record per entry, in file order.
// Headers are read but not kept; a read is known by its position. A file
// may be FASTA or FASTQ, either of them gzip-compressed, told apart by its
// content; FASTQ is read as FASTA of the same lines (oxFastqText), gzip
// data is inflated as it is read (oxGzipReader).
#ifndef OX_FASTA_PARSER_H
#define OX_FASTA_PARSER_H

#include <cstddef>
#include <string>
#include <vector>

#include "oxDataGenerator.h"

// One entry as text.
struct oxStringReadData {
    std::string m_sequence;  // the sequence lines joined
    std::string m_header;    // the header line without ">"

    // The record of the entry's bases; raises the failure at the first
    // character that is not A, C, G, T or N (either case).
    oxReadData convertToReadData() const;
    // The entry's base codes; false at a character that is not a base letter.
    bool toBases(oxBaseVec* bases) const;
};

class oxFastaParser {
public:
    // Replaces the contents of reads by the file's records. Entries without
    // bases are skipped with one warning line per file on standard error.
    // A character that is not a base letter raises the failure after two
    // lines on standard error: " Unknown nucleotide " and where it is.
    static void parseReadData(const char* path, std::vector<oxReadData>& reads);
    // Splits the file into entries; the caller owns the result.
    static std::vector<oxStringReadData>* parseStringReadData(const char* path);

    // Threads that read a file's slices; 0 means one per available core.
    static int threads;
    // A file is read on one thread for each this many bytes, up to threads.
    static size_t minSliceBytes;
};

#endif
