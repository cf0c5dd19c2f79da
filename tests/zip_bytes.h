// Zip archives written byte by byte for tests, for what the zip tools will
// not write on request: names in a given code page with or without the
// UTF-8 flag, directory entries that carry packed data, members whose
// stated size or CRC-32 their data do not match, deflate data damaged
// partway, records that keep their sizes or place in a zip64 field (with
// the zip64 end records), damaged zip64 records, archives over 4 GiB
// whose members of zeros are holes in the file, and end records whose count
// of records is wrapped or wrong.
#ifndef ZIP_BYTES_H
#define ZIP_BYTES_H

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace zip_bytes {

const uint16_t kUtf8Flag = 0x800;  // general-purpose bit 11

// Which of its values a central record keeps in a zip64 field, their
// 32-bit fields marked with 0xFFFFFFFF. A value that does not fit in 32 bits
// goes there whatever is asked.
enum : unsigned {
    kSizeInField = 1,    // the uncompressed size, as `zip -fz` writes
    kPackedInField = 2,
    kPlaceInField = 4,   // the local header's offset
    kAllInField = 7      // as writers asked for zip64 write every record
};

const uint64_t kMarker = 0xFFFFFFFF;

struct Member {
    std::string name;          // stored name bytes
    std::string packed;        // the member's data as stored
    uint64_t size = 0;         // uncompressed size
    uint32_t crc = 0;
    uint16_t flags = 0;
    uint16_t method = 0;       // 0 stored, 8 deflated
    uint32_t dosTime = 0x2D997880;  // 25/12/2002 15:04:00
    uint64_t zeros = 0;        // stored data of this many zero bytes, left as a hole
    unsigned zip64 = 0;        // the values the central record keeps in a zip64 field
    size_t zip64Cut = 0;       // bytes missing at the end of that field
    // What the central record states in place of the truth, for damage.
    std::optional<uint64_t> statedPacked, statedPlace;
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

// The CRC-32 of n zero bytes, from that of one by doubling.
inline uint32_t ZerosCrc(uint64_t n)
{
    uLong crc = 0, block = crc32(0, reinterpret_cast<const Bytef *>(""), 1);
    for (z_off_t length = 1; n > 0; n >>= 1, length *= 2) {
        if (n & 1)
            crc = crc32_combine(crc, block, length);
        block = crc32_combine(block, block, length);
    }
    return static_cast<uint32_t>(crc);
}

// A member of n zero bytes stored, which a file-writing archive leaves as a
// hole: the archive takes little disk however large the member.
inline Member Zeros(const std::string &name, uint64_t n)
{
    Member m;
    m.name = name;
    m.size = n;
    m.zeros = n;
    m.crc = ZerosCrc(n);
    return m;
}

// A member whose central record keeps the given values in a zip64 field.
inline Member InZip64(Member m, unsigned values)
{
    m.zip64 = values;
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

inline void Put(std::string &out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The archive's bytes go to a string, or to a file where zeros members
// stay holes.
struct StringOut {
    std::string bytes;
    uint64_t Size() const { return bytes.size(); }
    void Add(const std::string &data) { bytes += data; }
    void AddZeros(uint64_t n) { bytes.append(static_cast<size_t>(n), '\0'); }
};

struct FileOut {
    std::FILE *file;
    uint64_t size = 0;
    uint64_t Size() const { return size; }
    void Add(const std::string &data)
    {
        std::fwrite(data.data(), 1, data.size(), file);
        size += data.size();
    }
    void AddZeros(uint64_t n)
    {
        size += n;
        fseeko(file, static_cast<off_t>(size), SEEK_SET);
    }
};

// A value as its 32-bit field holds it: marked where the zip64 field keeps
// it.
inline uint64_t Field32(uint64_t value, bool inField)
{
    return inField || value >= kMarker ? kMarker : value;
}

const uint16_t kZip64Id = 1;

// An extra-field block of 8-byte values, short of its last cut bytes.
inline std::string ExtraBlock(uint16_t id, const std::vector<uint64_t> &values, size_t cut = 0)
{
    std::string field;
    for (uint64_t value : values)
        Put(field, value, 8);
    field.resize(field.size() - cut);
    std::string block;
    Put(block, id, 2);
    Put(block, field.size(), 2);
    return block + field;
}

// One member's local header and data; its central record is added to
// central. True when the record is in zip64 form.
template <class Out>
bool AddMember(Out &out, std::string &central, const Member &m)
{
    const uint64_t place = m.statedPlace.value_or(out.Size());
    const uint64_t packedSize = m.zeros ? m.zeros : m.packed.size();
    const uint64_t packed = m.statedPacked.value_or(packedSize);
    const bool sizesInLocal = (m.zip64 & (kSizeInField | kPackedInField)) || m.size >= kMarker || packed >= kMarker;

    std::string local;
    Put(local, 0x04034b50, 4);
    Put(local, sizesInLocal ? 45 : 20, 2);  // version needed
    Put(local, m.flags, 2);
    Put(local, m.method, 2);
    Put(local, m.dosTime, 4);
    Put(local, m.crc, 4);
    Put(local, sizesInLocal ? kMarker : packed, 4);
    Put(local, sizesInLocal ? kMarker : m.size, 4);
    Put(local, m.name.size(), 2);
    std::string localExtra;
    if (sizesInLocal)
        localExtra = ExtraBlock(kZip64Id, {m.size, packed});
    Put(local, localExtra.size(), 2);
    out.Add(local + m.name + localExtra);
    if (m.zeros)
        out.AddZeros(m.zeros);
    else
        out.Add(m.packed);

    const uint64_t size32 = Field32(m.size, m.zip64 & kSizeInField);
    const uint64_t packed32 = Field32(packed, m.zip64 & kPackedInField);
    const uint64_t place32 = Field32(place, m.zip64 & kPlaceInField);
    std::vector<uint64_t> values;  // in the format's order
    if (size32 == kMarker)
        values.push_back(m.size);
    if (packed32 == kMarker)
        values.push_back(packed);
    if (place32 == kMarker)
        values.push_back(place);
    std::string extra;
    if (!values.empty())
        extra = ExtraBlock(kZip64Id, values, m.zip64Cut);

    Put(central, 0x02014b50, 4);
    Put(central, values.empty() ? 20 : 45, 2);  // version made by
    Put(central, values.empty() ? 20 : 45, 2);  // version needed
    Put(central, m.flags, 2);
    Put(central, m.method, 2);
    Put(central, m.dosTime, 4);
    Put(central, m.crc, 4);
    Put(central, packed32, 4);
    Put(central, size32, 4);
    Put(central, m.name.size(), 2);
    Put(central, extra.size(), 2);
    Put(central, 0, 2);  // comment length
    Put(central, 0, 2);  // disk
    Put(central, 0, 2);  // internal attributes
    Put(central, 0, 4);  // external attributes
    Put(central, place32, 4);
    central += m.name + extra;
    return !values.empty();
}

// Local headers with data, the central directory, its end records: the
// zip64 ones too where a record is in zip64 form or the directory's place
// does not fit in 32 bits. The end records count the records, or state
// statedCount in place of the truth, for damage; the 16-bit count keeps the
// low bits of either, wrapped past 65,535 as writers do that write no zip64
// end records.
template <class Out>
void WriteArchive(Out &out, const std::vector<Member> &members, std::optional<uint64_t> statedCount = {})
{
    const uint64_t count = statedCount.value_or(members.size());
    std::string central;
    bool zip64 = false;
    for (const Member &m : members)
        zip64 = AddMember(out, central, m) || zip64;
    const uint64_t centralOffset = out.Size();
    out.Add(central);
    zip64 = zip64 || centralOffset >= kMarker;

    std::string end;
    if (zip64) {
        const uint64_t zip64End = out.Size();
        Put(end, 0x06064b50, 4);
        Put(end, 44, 8);  // the size of what follows
        Put(end, 45, 2);  // version made by
        Put(end, 45, 2);  // version needed
        Put(end, 0, 4);   // this disk
        Put(end, 0, 4);   // the directory's disk
        Put(end, count, 8);  // records on this disk
        Put(end, count, 8);  // records in all
        Put(end, central.size(), 8);
        Put(end, centralOffset, 8);
        Put(end, 0x07064b50, 4);  // the locator
        Put(end, 0, 4);           // the zip64 end record's disk
        Put(end, zip64End, 8);
        Put(end, 1, 4);           // disks in all
    }
    Put(end, 0x06054b50, 4);
    Put(end, 0, 2);
    Put(end, 0, 2);
    Put(end, count, 2);
    Put(end, count, 2);
    Put(end, central.size(), 4);
    Put(end, Field32(centralOffset, false), 4);
    Put(end, 0, 2);
    out.Add(end);
}

inline std::string Archive(const std::vector<Member> &members, std::optional<uint64_t> statedCount = {})
{
    StringOut out;
    WriteArchive(out, members, statedCount);
    return out.bytes;
}

// The archive written to a file, its zeros members left as holes.
inline bool WriteArchiveFile(const std::string &path, const std::vector<Member> &members)
{
    FileOut out{std::fopen(path.c_str(), "wb")};
    if (!out.file)
        return false;
    WriteArchive(out, members);
    return std::fclose(out.file) == 0;
}

}  // namespace zip_bytes

#endif
