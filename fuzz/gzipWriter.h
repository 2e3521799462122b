// gzip files made in memory, as gzip and bgzip make them: a text compressed
// into one or more members, or into BGZF blocks. Shared by the tests and the
// fuzz targets, which feed the reader the same text plain and compressed.
#ifndef ASMGRADE_GZIP_WRITER_H
#define ASMGRADE_GZIP_WRITER_H

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace gzipwriter {

// Deflates text into a gzip member (withHeader) or a raw deflate stream.
inline std::string deflated(const std::string& text, bool withHeader) {
    std::string out(text.size() + text.size() / 8 + 1024, '\0');
    isal_zstream s;
    isal_deflate_init(&s);
    s.gzip_flag = withHeader ? IGZIP_GZIP : 0;
    s.end_of_stream = 1;
    s.flush = NO_FLUSH;
    s.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
    s.avail_in = uint32_t(text.size());
    s.next_out = reinterpret_cast<uint8_t*>(&out[0]);
    s.avail_out = uint32_t(out.size());
    if (isal_deflate(&s) != COMP_OK || s.internal_state.state != ZSTATE_END)
        throw std::runtime_error("isal_deflate failed");
    out.resize(out.size() - s.avail_out);
    return out;
}

// The text in `members` gzip members of about equal length, one after
// another (as `cat a.gz b.gz` makes them).
inline std::string gzipMembers(const std::string& text, size_t members) {
    std::string out;
    for (size_t i = 0; i < members; i++)
        out += deflated(text.substr(text.size() * i / members, text.size() * (i + 1) / members - text.size() * i / members),
                        true);
    return out;
}

inline void putLittle(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; i++) out += char((value >> (8 * i)) & 0xff);
}

// The text as BGZF blocks of at most blockText bytes each, ended by the
// empty block bgzip writes last.
inline std::string bgzf(const std::string& text, size_t blockText = 0xff00) {
    std::string out;
    size_t at = 0;
    do {
        const std::string piece = text.substr(at, blockText);
        const std::string body = deflated(piece, false);
        out += std::string("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0", 16);
        putLittle(out, uint32_t(body.size() + 25), 2);
        out += body;
        putLittle(out, crc32_gzip_refl(0, reinterpret_cast<const uint8_t*>(piece.data()), piece.size()), 4);
        putLittle(out, uint32_t(piece.size()), 4);
        at += piece.size();
    } while (at < text.size());
    const std::string end = deflated("", false);
    out += std::string("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0", 16);
    putLittle(out, uint32_t(end.size() + 25), 2);
    out += end;
    putLittle(out, 0, 4);
    putLittle(out, 0, 4);
    return out;
}

}  // namespace gzipwriter

#endif
