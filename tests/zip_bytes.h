// Zip archives written byte by byte for tests, for what the zip tools will
// not write on request: names in a given code page with or without the
// UTF-8 flag, directory entries that carry packed data, members whose
// stated size or CRC-32 their data do not match, and deflate data damaged
// partway.
#ifndef ZIP_BYTES_H
#define ZIP_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

namespace zip_bytes {

const uint16_t kUtf8Flag = 0x800;  // general-purpose bit 11

struct Member {
    std::string name;          // stored name bytes
    std::string packed;        // the member's data as stored
    uint32_t size = 0;         // uncompressed size
    uint32_t crc = 0;
    uint16_t flags = 0;
    uint16_t method = 0;       // 0 stored, 8 deflated
    uint32_t dosTime = 0x2D997880;  // 25/12/2002 15:04:00
};

inline uint32_t Crc32(const std::string &data)
{
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
}

// A member stored as it is.
inline Member Stored(const std::string &name, const std::string &contents, uint16_t flags = 0)
{
    Member m;
    m.name = name;
    m.packed = contents;
    m.size = static_cast<uint32_t>(contents.size());
    m.crc = Crc32(contents);
    m.flags = flags;
    return m;
}

// Raw deflate data, no zlib header: what zip members and gzip members hold.
// With Z_FULL_FLUSH, the data end on a byte boundary without a final block.
inline std::string RawDeflate(const std::string &data, int flush = Z_FINISH)
{
    z_stream stream = {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Room for the empty stored block that a flush adds.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, flush);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A member deflated as zip tools store it.
inline Member Deflated(const std::string &name, const std::string &contents)
{
    Member m = Stored(name, contents);
    m.method = 8;
    m.packed = RawDeflate(contents);
    return m;
}

// A member deflated as Deflated does it, but whose data go wrong after
// `good` bytes of output: those are flushed to a byte boundary and followed
// by a block of the reserved type, which no decoder reads past. The stated
// size and CRC-32 are those of all the contents.
inline Member DeflatedDamagedAfter(const std::string &name, const std::string &contents, size_t good)
{
    Member m = Stored(name, contents);
    m.method = 8;
    // Not final, type 3: bits 1 and 2 of the block's first byte.
    m.packed = RawDeflate(contents.substr(0, good), Z_FULL_FLUSH) + '\x06' + RawDeflate(contents.substr(good));
    return m;
}

// A directory entry as Python's zipfile writes one with deflate: two bytes
// of empty deflate data.
inline Member DeflatedDirectory(const std::string &name)
{
    Member m;
    m.name = name;
    m.packed = std::string("\x03\x00", 2);
    m.method = 8;
    return m;
}

inline void Put(std::string &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Local headers with data, the central directory, its end record.
inline std::string Archive(const std::vector<Member> &members)
{
    std::string out, central;
    for (const Member &m : members) {
        const uint32_t offset = static_cast<uint32_t>(out.size());
        std::string common;
        Put(common, 20, 2);  // version needed
        Put(common, m.flags, 2);
        Put(common, m.method, 2);
        Put(common, m.dosTime, 4);
        Put(common, m.crc, 4);
        Put(common, static_cast<uint32_t>(m.packed.size()), 4);
        Put(common, m.size, 4);
        Put(common, static_cast<uint32_t>(m.name.size()), 2);
        Put(common, 0, 2);  // extra field length

        Put(out, 0x04034b50, 4);
        out += common + m.name + m.packed;

        Put(central, 0x02014b50, 4);
        Put(central, 20, 2);  // version made by
        central += common;
        Put(central, 0, 2);  // comment length
        Put(central, 0, 2);  // disk
        Put(central, 0, 2);  // internal attributes
        Put(central, 0, 4);  // external attributes
        Put(central, offset, 4);
        central += m.name;
    }
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out += central;
    Put(out, 0x06054b50, 4);
    Put(out, 0, 2);
    Put(out, 0, 2);
    Put(out, static_cast<uint32_t>(members.size()), 2);
    Put(out, static_cast<uint32_t>(members.size()), 2);
    Put(out, static_cast<uint32_t>(central.size()), 4);
    Put(out, centralOffset, 4);
    Put(out, 0, 2);
    return out;
}

}  // namespace zip_bytes

#endif
