#include "zip_records.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

const unsigned ZIP64_HEADER_ID = 0x0001;

// An extra field is a run of blocks: a 2-byte header id, a 2-byte data
// length, then the data.
enum { EXTRA_BLOCK_HEAD = 4 };

// A local header: its signature, then fixed fields up to the name's and the
// extra field's lengths at offsets 26 and 28, then the name and the extra
// field, then the packed data.
const uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;
enum { LOCAL_HEADER_SIZE = 30, LOCAL_NAME_LENGTH = 26, LOCAL_EXTRA_LENGTH = 28 };

uint64_t Little(const unsigned char *p, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// The data of the first zip64 block, cut at the extra field's end where
// the block claims more; null when there is none.
const unsigned char *FindZip64Block(const unsigned char *extra, size_t length, size_t &dataLength)
{
    size_t at = 0;
    while (length - at >= EXTRA_BLOCK_HEAD) {
        const uint64_t id = Little(extra + at, 2);
        const size_t claimed = static_cast<size_t>(Little(extra + at + 2, 2));
        const size_t data = at + EXTRA_BLOCK_HEAD;
        if (id == ZIP64_HEADER_ID) {
            dataLength = std::min(claimed, length - data);
            return extra + data;
        }
        if (claimed > length - data)
            break;
        at = data + claimed;
    }
    return nullptr;
}

}  // namespace

Zip64Field ReadZip64Field(const unsigned char *extra, size_t length, ZipRecordValues &values)
{
    size_t fieldLength = 0;
    const unsigned char *field = FindZip64Block(extra, length, fieldLength);
    if (!field)
        return Zip64Field::Absent;

    ZipRecordValues taken = values;
    size_t at = 0;
    for (uint64_t *value : {&taken.size, &taken.packed, &taken.place}) {
        if (*value != ZIP64_MARKER)
            continue;
        if (fieldLength - at < 8)
            return Zip64Field::Short;
        *value = Little(field + at, 8);
        at += 8;
    }
    values = taken;
    return Zip64Field::Read;
}

Zip64Field Zip64Record::Take(ZipRecordValues &values)
{
    if (values.size != ZIP64_MARKER && values.packed != ZIP64_MARKER && values.place != ZIP64_MARKER)
        return Zip64Field::Read;
    if (m_extraLength == 0)
        return Zip64Field::Absent;
    if (!m_asked) {
        m_asked = true;
        m_extra.resize(m_extraLength);
        m_readable = unzGetCurrentFileInfo64(m_zip, nullptr, nullptr, 0, m_extra.data(),
                                             static_cast<uLong>(m_extra.size()), nullptr, 0) == UNZ_OK;
    }
    if (!m_readable)
        return Zip64Field::Short;
    return ReadZip64Field(m_extra.data(), m_extra.size(), values);
}

int32_t ZipEntryField(uint64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(std::min(value, ZIP64_MARKER)));
}

ssize_t ReadAt(int file, void *into, size_t size, uint64_t place)
{
    if (place > static_cast<uint64_t>(INT64_MAX))
        return -1;
    return pread(file, into, size, static_cast<off_t>(place));
}

bool FindLocalData(int archive, uint64_t place, const std::string &name, size_t nameLength, uint64_t &start)
{
    // The header and the name as far as it is compared, in one read.
    std::string head(LOCAL_HEADER_SIZE + name.size(), '\0');
    if (name.size() > nameLength || ReadAt(archive, &head[0], head.size(), place) != static_cast<ssize_t>(head.size()))
        return false;
    const unsigned char *fixed = reinterpret_cast<const unsigned char *>(head.data());
    const size_t storedLength = static_cast<size_t>(Little(fixed + LOCAL_NAME_LENGTH, 2));
    if (Little(fixed, 4) != LOCAL_HEADER_SIGNATURE || storedLength != nameLength ||
        head.compare(LOCAL_HEADER_SIZE, name.size(), name) != 0)
        return false;
    start = place + LOCAL_HEADER_SIZE + storedLength + Little(fixed + LOCAL_EXTRA_LENGTH, 2);
    return true;
}
