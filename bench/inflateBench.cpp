// Inflate throughput of the gzip decoders the reader could use, on one file
// held in memory: zlib, libdeflate and ISA-L's igzip on one thread, and the
// blocks of a BGZF file inflated side by side on 1 to N threads (by
// libdeflate, and by ISA-L as the reader does), each block's CRC computed.
//   asmgrade_inflate_bench FILE.gz [threads] [rounds]
// Prints one line per decoder: the median wall time of the rounds and the
// decompressed megabytes per second.
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Ends the whole process, even when called from a worker thread, so callers need no error return
// and may leave their decompressor unfreed on this path.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
}

size_t zlibInflate(const Bytes& in, Bytes& out) {
    z_stream s{};
    // 15 is the largest window and the added 16 makes zlib expect a gzip header and trailer rather
    // than its own format.
    if (inflateInit2(&s, 15 + 16) != Z_OK) fail("inflateInit2");
    s.next_in = const_cast<unsigned char*>(in.data());
    s.avail_in = unsigned(in.size());
    size_t total = 0;
    for (;;) {
        s.next_out = out.data() + total;
        // avail_out is a 32-bit field, so a large output is offered in pieces. With 2.5 GiB to
        // fill, room is 2^30, 2^30 and then 2^29 as total advances.
        const unsigned room = unsigned(std::min<size_t>(out.size() - total, 1u << 30));
        s.avail_out = room;
        const int rc = inflate(&s, Z_NO_FLUSH);
        total += room - s.avail_out;
        if (rc == Z_STREAM_END) {
            if (s.avail_in == 0) break;
            // A gzip file may hold several members in a row. The reset keeps next_in and avail_in,
            // so the next header is read where this member ended, while total keeps growing.
            inflateReset(&s);
        } else if (rc != Z_OK) {
            // Input that stops in the middle of a member ends here too: inflate can make no more
            // progress and returns Z_BUF_ERROR.
            fail("inflate");
        }
    }
    inflateEnd(&s);
    return total;
}

// The _ex call handles one member and reports how much it read and wrote, which is where the next
// one starts. Members of 100 and 80 compressed bytes move inAt from 0 to 100 to 180, where the
// loop ends. Empty input gives 0.
size_t deflateWhole(const Bytes& in, Bytes& out) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t inAt = 0, outAt = 0;
    while (inAt < in.size()) {
        size_t used = 0, made = 0;
        if (libdeflate_gzip_decompress_ex(d, in.data() + inAt, in.size() - inAt, out.data() + outAt,
                                          out.size() - outAt, &used, &made) != LIBDEFLATE_SUCCESS)
            fail("libdeflate_gzip_decompress_ex");
        inAt += used;
        outAt += made;
    }
    libdeflate_free_decompressor(d);
    return outAt;
}

size_t isalInflate(const Bytes& in, Bytes& out) {
    inflate_state s;
    isal_inflate_init(&s);
    s.crc_flag = ISAL_GZIP;
    s.next_in = const_cast<unsigned char*>(in.data());
    s.avail_in = uint32_t(in.size());
    size_t total = 0;
    for (;;) {
        s.next_out = out.data() + total;
        const uint32_t room = uint32_t(std::min<size_t>(out.size() - total, 1u << 30));
        s.avail_out = room;
        if (isal_inflate(&s) != ISAL_DECOMP_OK) fail("isal_inflate");
        total += room - s.avail_out;
        if (s.block_state == ISAL_BLOCK_FINISH) {
            if (s.avail_in == 0) break;
            // The input position and the gzip flag are carried across the reset by hand, so the
            // next member continues here whichever fields the reset clears.
            const uint32_t left = s.avail_in;
            unsigned char* next = s.next_in;
            isal_inflate_reset(&s);
            s.crc_flag = ISAL_GZIP;
            s.next_in = next;
            s.avail_in = left;
        } else if (s.avail_in == 0) {
            // ISA-L also returns OK when the input merely runs out, so a cut file shows only as no
            // input left without the finish state.
            fail("isal_inflate: truncated");
        }
    }
    return total;
}

// BGZF: every member carries its compressed size in a header field and its
// inflated size in its trailer, so members inflate on their own.
struct Block {
    // from and size locate the compressed block in the file; out and outSize locate its bytes in
    // the decompressed output.
    size_t from, size, out, outSize;
};

// Walks the headers without inflating. Each block's out is the sum of the inflated sizes before
// it, so blocks inflating to 100, 50 and 70 bytes get offsets 0, 100 and 150.
std::vector<Block> bgzfBlocks(const Bytes& in) {
    std::vector<Block> blocks;
    size_t at = 0, out = 0;
    while (at + 18 <= in.size()) {
        const unsigned char* h = in.data() + at;
        if (h[0] != 0x1f || h[1] != 0x8b || (h[3] & 4) == 0 || h[12] != 'B' || h[13] != 'C') fail("not BGZF");
        // The field stores the block's size minus one, low byte first: bytes 27 and 0 mean a block
        // of 28 bytes.
        const size_t size = size_t(h[16] | (h[17] << 8)) + 1;
        const unsigned char* t = h + size - 4;
        const size_t outSize = size_t(t[0]) | size_t(t[1]) << 8 | size_t(t[2]) << 16 | size_t(t[3]) << 24;
        blocks.push_back({at, size, out, outSize});
        at += size;
        out += outSize;
    }
    return blocks;
}

// Inflates one BGZF block with ISA-L, as the reader does.
bool isalBlock(const unsigned char* block, size_t size, unsigned char* out, size_t outSize) {
    inflate_state s;
    isal_inflate_init(&s);
    s.crc_flag = ISAL_GZIP_NO_HDR;
    s.next_in = const_cast<unsigned char*>(block + 18);
    // 26 is the 18 header bytes plus the 8 trailer bytes (CRC and inflated size), so a 28-byte
    // block holds 2 bytes of deflate data.
    s.avail_in = uint32_t(size - 26);
    s.next_out = out;
    s.avail_out = uint32_t(outSize);
    // The output must also be filled exactly; a block that yields fewer bytes than its trailer
    // says counts as failed.
    return isal_inflate_stateless(&s) == ISAL_DECOMP_OK && s.avail_out == 0;
}

size_t bgzfThreads(const Bytes& in, Bytes& out, int threads, bool isal) {
    const std::vector<Block> blocks = bgzfBlocks(in);
    std::atomic<size_t> next(0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++)
        pool.emplace_back([&] {
            // A decompressor must not be used by two threads at once, so each thread has its own.
            libdeflate_decompressor* d = libdeflate_alloc_decompressor();
            // The shared counter hands each index to one thread, and blocks write to separate
            // ranges of out, so no lock is needed.
            for (size_t i = next++; i < blocks.size(); i = next++) {
                const Block& b = blocks[i];
                if (isal) {
                    if (!isalBlock(in.data() + b.from, b.size, out.data() + b.out, b.outSize)) fail("isal_inflate_stateless");
                    continue;
                }
                size_t made = 0;
                if (libdeflate_deflate_decompress(d, in.data() + b.from + 18, b.size - 26, out.data() + b.out,
                                                  b.outSize, &made) != LIBDEFLATE_SUCCESS)
                    fail("libdeflate_deflate_decompress");
                // The checksum is not compared with the trailer; it is computed for its cost,
                // which the ISA-L branch pays inside its inflate call.
                libdeflate_crc32(0, out.data() + b.out, b.outSize);
            }
            libdeflate_free_decompressor(d);
        });
    for (std::thread& t : pool) t.join();
    return blocks.empty() ? 0 : blocks.back().out + blocks.back().outSize;
}

void timeIt(const char* name, int rounds, size_t room, const std::function<size_t(Bytes&)>& inflateInto) {
    // Allocated and zeroed before the clock starts and reused by the rounds, so that work stays
    // out of the times.
    Bytes out(room);
    std::vector<double> seconds;
    size_t made = 0;
    for (int r = 0; r < rounds; r++) {
        const auto start = std::chrono::steady_clock::now();
        made = inflateInto(out);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    // Five rounds take the third fastest; an even count takes the slower of the middle two.
    const double median = seconds[seconds.size() / 2];
    std::printf("%-24s %8.3f s %8.0f MB/s (%zu bytes out)\n", name, median, made / median / 1e6, made);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.gz [threads] [rounds]\n", argv[0]);
        return 2;
    }
    const Bytes in = readAll(argv[1]);
    const int threads = argc > 2 ? std::atoi(argv[2]) : 15;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    // The inflated size is not known yet, so this guesses 12 times the file plus 1 MiB. A file
    // that expands further stops the program in deflateWhole.
    Bytes probe(in.size() * 12 + (1 << 20));
    const size_t room = deflateWhole(in, probe);
    // Frees the large guess before timing; from here on buffers have the exact size, room.
    probe = Bytes();
    timeIt("zlib", rounds, room, [&](Bytes& out) { return zlibInflate(in, out); });
    timeIt("libdeflate", rounds, room, [&](Bytes& out) { return deflateWhole(in, out); });
    timeIt("isa-l igzip", rounds, room, [&](Bytes& out) { return isalInflate(in, out); });
    // The length test comes first so that in[13] exists. Only the first block is looked at here;
    // bgzfBlocks checks the header of each one it lists.
    bool bgzf = in.size() > 13 && (in[3] & 4) && in[12] == 'B' && in[13] == 'C';
    if (bgzf)
        for (int t : {1, 4, threads})
            for (bool isal : {false, true}) {
                const std::string name = std::string(isal ? "bgzf isa-l x" : "bgzf libdeflate x") + std::to_string(t);
                timeIt(name.c_str(), rounds, room, [&](Bytes& out) { return bgzfThreads(in, out, t, isal); });
            }
    return 0;
}
