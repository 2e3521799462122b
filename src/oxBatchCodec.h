// The look-ahead's messages between the processes of a cluster job, as
// byte strings: the contigs a job scores, the reads of a batch, and what a
// preparer made of them. A prepared batch decoded is the batch the local
// preparer made, to the last bit (doubles travel as their bytes). Pointers
// travel as indexes: a read by its position in the sweep order, a contig by
// its sweep index, an alignment by orientation and index. Both ends run the
// same build on machines of one byte order.
#ifndef OX_BATCH_CODEC_H
#define OX_BATCH_CODEC_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "oxBatchMemory.h"
#include "oxReadAhead.h"
#include "oxSweepSnapshot.h"

// A message that does not decode: truncated, or an index out of range.
struct oxMalformedMessage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

typedef std::vector<unsigned char> oxMessage;

namespace oxBatchCodec {

// The spare alignments that prepared reads share, by window and read length,
// as oxAlignmentQueue keeps them; decoded batches point into it, so it must
// outlive them.
typedef std::map<std::pair<int, int>, oxPreparedAlignment> SharedSpares;

// A few numbers, such as settings.
oxMessage encodeNumbers(const std::vector<int64_t>& numbers);
std::vector<int64_t> decodeNumbers(const oxMessage& message);

// The contigs and the dump flag of a job.
oxMessage encodeContigs(const std::vector<oxReadData>& contigs, bool dump);
// Records made from the bases only (what the look-ahead reads of them).
std::vector<oxReadData> decodeContigs(const oxMessage& message, bool* dump);

// The bases of the reads of order [first, first + count).
oxMessage encodeReads(const std::vector<oxReadAss*>& order, size_t first, size_t count);
std::vector<oxReadData> decodeReads(const oxMessage& message);

// A prepared batch, made from the snapshot; the receiver's snapshot of the
// same contigs decodes it, its reads being those of its order from first.
// A window cut from a contig travels as where it was cut. The decoded
// alignments take their windows and edits from memory, as a local
// preparer's do, so that reads lists from it (readList) give back what
// they held.
oxMessage encodeBatch(const std::vector<oxReadAhead>& reads, const oxSweepSnapshot& snapshot);
void decodeBatch(const oxMessage& message, const oxSweepSnapshot& snapshot, size_t first, size_t count,
                 SharedSpares& spares, oxBatchMemory& memory, std::vector<oxReadAhead>& reads);

}  // namespace oxBatchCodec

#endif
