// gzip input: a file of one or more gzip members, BGZF included, inflated
// in file order and handed on in pieces, so that neither the compressed nor
// the inflated file need be held whole.
#ifndef OX_GZIP_READER_H
#define OX_GZIP_READER_H

#include <cstddef>
#include <functional>
#include <string>

class oxGzipReader {
public:
    // Whether bytes that start a file start a gzip member.
    static bool isGzip(const char* bytes, size_t size);

    enum Outcome { Complete, Corrupt, Unreadable };

    // Inflates the members read from fd, whose first bytes, already read
    // from it, are `start`. Calls take(bytes, size) with the inflated bytes
    // in order, on the calling thread, while the next ones are inflated on
    // another. BGZF blocks are inflated side by side on up to `threads`
    // threads (0: one per core). Corrupt or truncated data, or a read error,
    // ends it after everything inflated before has been handed on. A failure
    // raised by take is raised again once the inflating has stopped.
    static Outcome inflate(int fd, std::string start, int threads,
                           const std::function<void(const char*, size_t)>& take);

    // Bytes read from the file at a time.
    static size_t readBytes;
    // BGZF blocks inflated side by side in one round, in inflated bytes per
    // thread: blocks hold at most 64 KB, so a thread takes 16 or more.
    static size_t roundBytesPerThread;
};

#endif
