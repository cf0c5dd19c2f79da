// What the program reads of a zip archive's records itself, where minizip
// as Debian builds it falls short: the zip64 field of a central record, and
// the local header at a place minizip cannot reach.
//
// The zip64 field keeps a member's sizes and the place of its local header
// where they do not fit in the record's 32-bit fields, or where a writer
// puts every record in zip64 form. minizip never takes these values on a
// 64-bit machine (it looks for a marker of 2^64-1), so the lister and the
// zip extractor take them here.
#ifndef PENDERLIN_ZIP_RECORDS_H
#define PENDERLIN_ZIP_RECORDS_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <unzip.h>

// A 32-bit size or place that holds this is marked: its value stands in the
// record's zip64 field.
const uint64_t ZIP64_MARKER = 0xFFFFFFFF;

// A member's sizes and the place of its local header, as its central
// record gives them.
struct ZipRecordValues {
    uint64_t size = 0;    // uncompressed
    uint64_t packed = 0;  // compressed
    uint64_t place = 0;   // where the local header starts
};

// What a record's extra field holds of its marked values.
enum class Zip64Field {
    Absent,  // no zip64 field: the 32-bit values stand as they are
    Read,    // every marked value was taken from it
    Short    // a marked value has no room in it: the record is damaged
};

// Replaces each marked value by the one the record's zip64 field (header id
// 1) holds, in the format's order: uncompressed size, compressed size,
// place, each present only where its 32-bit field is marked. The values
// are left as they were unless the field holds all that is marked.
Zip64Field ReadZip64Field(const unsigned char *extra, size_t length, ZipRecordValues &values);

// A record's values as minizip gives them: its 32-bit sizes, and its place,
// which minizip keeps to itself, marked where the caller wants it from the
// zip64 field (else 0).
inline ZipRecordValues RecordValues(const unz_file_info64 &info, bool placeFromField = false)
{
    ZipRecordValues values;
    values.size = info.uncompressed_size;
    values.packed = info.compressed_size;
    values.place = placeFromField ? ZIP64_MARKER : 0;
    return values;
}

// Whether a record marks a size, whose value its zip64 field then holds.
inline bool SizesMarked(const unz_file_info64 &info)
{
    return info.uncompressed_size == ZIP64_MARKER || info.compressed_size == ZIP64_MARKER;
}

// The zip64 values of the record minizip's handle stands on, whose record
// minizip has read into info. The extra field is asked of minizip only when
// a value is marked, so that ordinary records cost nothing more, and then
// only once.
class Zip64Record {
public:
    Zip64Record(unzFile zip, const unz_file_info64 &info) : m_zip(zip), m_extraLength(info.size_file_extra) {}
    // The same, where the extra field was read along with the record.
    explicit Zip64Record(std::vector<unsigned char> extra)
        : m_zip(nullptr), m_extraLength(extra.size()), m_asked(true), m_readable(true), m_extra(std::move(extra))
    {
    }

    // ReadZip64Field on the record's extra field; Short also when minizip
    // cannot read it.
    Zip64Field Take(ZipRecordValues &values);

private:
    unzFile m_zip;
    size_t m_extraLength;
    bool m_asked = false;
    bool m_readable = false;
    std::vector<unsigned char> m_extra;
};

// A size as the catalogue's 32-bit field keeps it: bit for bit under 4 GiB,
// the marker (4,294,967,295, the most it holds) from 4 GiB on.
int32_t ZipEntryField(uint64_t value);

// Up to size bytes of a file from a place on; what pread gives: -1 also
// for a place past what a file offset holds.
ssize_t ReadAt(int file, void *into, size_t size, uint64_t place);

// Where the packed data of a member start, read from its local header at
// place in the archive file: false when no local header of this member
// stands there (no signature, or not the name of its central record, of
// nameLength bytes that begin with name), or the file cannot be read.
bool FindLocalData(int archive, uint64_t place, const std::string &name, size_t nameLength, uint64_t &start);

#endif
