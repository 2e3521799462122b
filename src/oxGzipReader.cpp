#include "oxGzipReader.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "oxParallel.h"

size_t oxGzipReader::readBytes = size_t(4) << 20;
size_t oxGzipReader::roundBytesPerThread = size_t(1) << 20;

namespace {
using Outcome = oxGzipReader::Outcome;

// A BGZF block: a gzip member whose header carries the member's size, at
// most this long inflated.
const size_t bgzfHeaderBytes = 18, gzipTrailerBytes = 8, bgzfMaxInflated = size_t(1) << 16;
// Inflated bytes handed on at a time from members inflated one after another.
const size_t chunkBytes = size_t(4) << 20;
// Inflated pieces waiting for the taker: enough to keep the inflating busy
// while the taker is slower for a moment, few enough to hold little memory.
const size_t queuedChunks = 4;

uint32_t little32(const char* p) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}
uint32_t little16(const char* p) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8;
}

// The size of the BGZF block that starts at p (its first bgzfHeaderBytes
// bytes), or 0 when p starts some other gzip member.
size_t bgzfBlockBytes(const char* p) {
    const bool extra = (p[3] & 4) != 0;
    if (!extra || little16(p + 10) != 6 || p[12] != 'B' || p[13] != 'C' || little16(p + 14) != 2) return 0;
    return size_t(little16(p + 16)) + 1;
}

// Inflated bytes on their way to the taker: room made once and left unset
// (every byte is written before it is read), of which the first size()
// bytes are filled.
class Piece {
public:
    char* data() const { return m_room.get(); }
    size_t size() const { return m_size; }
    size_t room() const { return m_roomBytes; }
    bool empty() const { return m_size == 0; }
    void clear() { m_size = 0; }
    void grow(size_t filled) { m_size += filled; }
    // Room for at least `bytes`; what the piece held is dropped.
    void makeRoom(size_t bytes) {
        m_size = 0;
        if (m_roomBytes >= bytes) return;
        m_room.reset(new char[bytes]);
        m_roomBytes = bytes;
    }

private:
    std::unique_ptr<char[]> m_room;
    size_t m_roomBytes = 0;
    size_t m_size = 0;
};

// The file's bytes not yet inflated, read in as they are needed.
class Input {
public:
    Input(int fd, std::string start) : m_fd(fd), m_bytes(std::move(start)) {}
    const char* data() const { return m_bytes.data() + m_at; }
    size_t size() const { return m_bytes.size() - m_at; }
    void consume(size_t n) { m_at += n; }
    // Reads until at least n bytes are there or the file ends; false on a
    // read error.
    bool fill(size_t n) {
        if (size() >= n) return true;
        m_bytes.erase(0, m_at);
        m_at = 0;
        while (m_bytes.size() < n && !m_ended) {
            const size_t had = m_bytes.size();
            m_bytes.resize(had + std::max(oxGzipReader::readBytes, n - had));
            ssize_t got;
            do got = read(m_fd, &m_bytes[had], m_bytes.size() - had);
            while (got < 0 && errno == EINTR);
            m_bytes.resize(had + size_t(std::max<ssize_t>(got, 0)));
            if (got < 0) return false;
            m_ended = got == 0;
        }
        return true;
    }
    bool ended() const { return m_ended; }

private:
    int m_fd;
    std::string m_bytes;
    size_t m_at = 0;
    bool m_ended = false;
};

// Inflated pieces from the inflating thread to the taker, in order.
class ChunkQueue {
public:
    // False when the taker has stopped.
    bool push(Piece&& chunk) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_chunks.size() < queuedChunks || m_stopped; });
        if (m_stopped) return false;
        m_chunks.push_back(std::move(chunk));
        m_changed.notify_all();
        return true;
    }
    // False once the inflating has ended and every piece has been taken.
    bool pop(Piece& chunk) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_chunks.empty() || m_ended; });
        if (m_chunks.empty()) return false;
        chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        m_changed.notify_all();
        return true;
    }
    void end() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }
    void stop() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }
    bool stopped() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopped;
    }
    // A piece the taker is done with goes back to the inflating thread, so
    // that the pieces' memory is faulted in once.
    void giveBack(Piece&& chunk) {
        chunk.clear();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_spares.push_back(std::move(chunk));
    }
    // An empty piece, with room left by an earlier one where there is one.
    Piece spare() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spares.empty()) return Piece();
        Piece chunk = std::move(m_spares.back());
        m_spares.pop_back();
        return chunk;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Piece> m_chunks;
    std::vector<Piece> m_spares;
    bool m_ended = false;
    bool m_stopped = false;
};

class Inflater {
public:
    Inflater(Input& input, int threads, ChunkQueue& queue) : m_input(input), m_threads(threads), m_queue(queue) {}

    Outcome run() {
        for (;;) {
            if (!m_input.fill(bgzfHeaderBytes)) return Outcome::Unreadable;
            if (m_input.size() == 0) break;
            if (m_queue.stopped()) return Outcome::Complete;
            const Outcome got = m_input.size() >= bgzfHeaderBytes && bgzfBlockBytes(m_input.data()) > 0
                                    ? inflateBgzfBlocks()
                                    : inflateMember();
            if (got != Outcome::Complete) return got;
        }
        hand(0);
        return Outcome::Complete;
    }

private:
    // One member of any kind, as it streams in.
    Outcome inflateMember() {
        std::unique_ptr<inflate_state> state(new inflate_state);
        isal_inflate_init(state.get());
        state->crc_flag = ISAL_GZIP;
        for (;;) {
            if (m_input.size() == 0 && !m_input.fill(1)) return Outcome::Unreadable;
            if (m_input.size() == 0) return Outcome::Corrupt;  // the file ends inside the member
            if (m_out.size() == m_out.room() && !hand(chunkBytes)) return Outcome::Complete;
            const size_t had = m_out.size();
            state->next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(m_input.data()));
            state->avail_in = uint32_t(std::min<size_t>(m_input.size(), UINT32_MAX));
            state->next_out = reinterpret_cast<uint8_t*>(m_out.data() + had);
            state->avail_out = uint32_t(std::min<size_t>(m_out.room() - had, UINT32_MAX));
            const uint32_t inBefore = state->avail_in, roomBefore = state->avail_out;
            const int rc = isal_inflate(state.get());
            m_out.grow(roomBefore - state->avail_out);
            m_input.consume(inBefore - state->avail_in);
            if (rc < 0) return Outcome::Corrupt;
            if (state->block_state == ISAL_BLOCK_FINISH) return Outcome::Complete;
            // Input and room left, yet nothing taken or made: no way on.
            if (state->avail_in == inBefore && m_out.size() == had) return Outcome::Corrupt;
        }
    }

    // The BGZF blocks that follow, a round of them at a time, each round's
    // blocks side by side.
    Outcome inflateBgzfBlocks() {
        const size_t threads = size_t(oxThreadsFor(m_threads));
        const size_t roundBytes = threads * oxGzipReader::roundBytesPerThread;
        // A round holds at least its first block whole.
        if (!m_input.fill(std::max(roundBytes, bgzfBlockBytes(m_input.data())))) return Outcome::Unreadable;
        struct Block {
            size_t from, bytes, to, inflated;
        };
        std::vector<Block> blocks;
        size_t at = 0, to = 0;
        while (at + bgzfHeaderBytes <= m_input.size() && to < roundBytes) {
            const char* p = m_input.data() + at;
            const size_t bytes = bgzfBlockBytes(p);
            if (bytes == 0) break;  // a member of another kind follows
            if (bytes < bgzfHeaderBytes + gzipTrailerBytes) return Outcome::Corrupt;
            if (at + bytes > m_input.size()) {
                if (m_input.ended()) return Outcome::Corrupt;
                break;
            }
            const size_t inflated = little32(p + bytes - 4);
            if (inflated > bgzfMaxInflated) return Outcome::Corrupt;
            blocks.push_back({at, bytes, to, inflated});
            at += bytes;
            to += inflated;
        }
        if (blocks.empty()) return Outcome::Corrupt;  // the file ends inside the first block
        if (!hand(0)) return Outcome::Complete;
        Piece out = m_queue.spare();
        out.makeRoom(to);
        std::atomic<size_t> next(0);
        std::atomic<bool> corrupt(false);
        const char* const in = m_input.data();
        oxRunInParts(std::min(threads, blocks.size()), [&](size_t) {
            std::unique_ptr<inflate_state> state(new inflate_state);
            for (size_t i = next++; i < blocks.size() && !corrupt; i = next++) {
                const Block& b = blocks[i];
                isal_inflate_init(state.get());
                state->crc_flag = ISAL_GZIP_NO_HDR;
                state->next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(in + b.from + bgzfHeaderBytes));
                state->avail_in = uint32_t(b.bytes - bgzfHeaderBytes - gzipTrailerBytes);
                state->next_out = reinterpret_cast<uint8_t*>(out.data() + b.to);
                state->avail_out = uint32_t(b.inflated);
                const int rc = isal_inflate_stateless(state.get());
                if (rc != ISAL_DECOMP_OK || state->avail_out != 0 || state->avail_in != 0 ||
                    state->crc != little32(in + b.from + b.bytes - gzipTrailerBytes))
                    corrupt = true;
            }
        });
        if (corrupt) return Outcome::Corrupt;
        m_input.consume(at);
        out.grow(to);
        m_out = std::move(out);
        hand(0);  // a stopped taker ends the rounds in run
        return Outcome::Complete;
    }

    // Hands on what is inflated so far, if anything, and starts a new piece
    // with room for `room` bytes; false when the taker has stopped.
    bool hand(size_t room) {
        if (!m_out.empty() && !m_queue.push(std::move(m_out))) return false;
        m_out = m_queue.spare();
        m_out.makeRoom(room);
        return true;
    }

    Input& m_input;
    int m_threads;
    ChunkQueue& m_queue;
    Piece m_out;  // inflated, not yet handed on
};
}  // namespace

bool oxGzipReader::isGzip(const char* bytes, size_t size) {
    return size >= 2 && (unsigned char)bytes[0] == 0x1f && (unsigned char)bytes[1] == 0x8b;
}

oxGzipReader::Outcome oxGzipReader::inflate(int fd, std::string start, int threads,
                                            const std::function<void(const char*, size_t)>& take) {
    Input input(fd, std::move(start));
    ChunkQueue queue;
    Outcome outcome = Outcome::Complete;
    std::exception_ptr inflateFailure;
    std::thread inflating([&] {
        try {
            outcome = Inflater(input, threads, queue).run();
        } catch (...) {
            inflateFailure = std::current_exception();
        }
        queue.end();
    });
    try {
        Piece chunk;
        while (queue.pop(chunk)) {
            take(chunk.data(), chunk.size());
            queue.giveBack(std::move(chunk));
        }
    } catch (...) {
        queue.stop();
        inflating.join();
        throw;
    }
    inflating.join();
    if (inflateFailure) std::rethrow_exception(inflateFailure);
    return outcome;
}
