// gzip members and bzip2 streams made in memory for tests, to be joined, cut
// or damaged as a test needs: gzip members with any of the optional header
// fields, bzip2 streams through libbzip2.
#ifndef STREAM_BYTES_H
#define STREAM_BYTES_H

#include <cstdint>
#include <string>

#include <bzlib.h>
#include <zlib.h>

#include "zip_bytes.h"

namespace stream_bytes {

// RFC 1952 header flags.
enum : uint8_t { FHCRC = 0x02, FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10 };

// A gzip member with the optional header fields that its flags announce.
inline std::string GzipMember(uint8_t flags, const std::string &extra, const std::string &name,
                              const std::string &comment, uint32_t mtime, const std::string &data)
{
    using zip_bytes::Put;
    std::string out = {'\x1f', '\x8b', '\x08', static_cast<char>(flags)};
    Put(out, mtime, 4);
    out += {'\x00', '\x03'};
    if (flags & FEXTRA) {
        Put(out, static_cast<uint32_t>(extra.size()), 2);
        out += extra;
    }
    if (flags & FNAME)
        out += name + '\0';
    if (flags & FCOMMENT)
        out += comment + '\0';
    if (flags & FHCRC) {
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(out.data()), static_cast<uInt>(out.size()));
        Put(out, static_cast<uint32_t>(crc & 0xFFFF), 2);
    }
    out += zip_bytes::RawDeflate(data);
    Put(out, zip_bytes::Crc32(data), 4);
    Put(out, static_cast<uint32_t>(data.size()), 4);
    return out;
}

// A gzip member holding the data, with a stored name when one is given.
inline std::string GzipOf(const std::string &data, const std::string &name = "")
{
    return GzipMember(name.empty() ? 0 : FNAME, "", name, "", 0, data);
}

// One bzip2 stream holding the data, in blocks of the given size in
// hundreds of kilobytes (1 to 9).
inline std::string Bzip2Of(const std::string &data, int blockSize100k = 9)
{
    unsigned length = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
    std::string out(length, '\0');
    BZ2_bzBuffToBuffCompress(&out[0], &length, const_cast<char *>(data.data()),
                             static_cast<unsigned>(data.size()), blockSize100k, 0, 0);
    out.resize(length);
    return out;
}

}  // namespace stream_bytes

#endif
