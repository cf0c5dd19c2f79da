// Builds RAR archives in the "Rar!" block format byte by byte, for tests:
// marker, main header, file blocks and arbitrary blocks, all fields
// little-endian. Header CRCs are computed the way the RAR program does (over
// the whole header from byte 2 on), so a member with extra bytes behind its
// name carries a CRC the reader cannot confirm, as real archives do.
#ifndef RAR_ARCHIVE_BUILDER_H
#define RAR_ARCHIVE_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct RarTestMember {
    std::string name;                 // stored name bytes
    std::vector<uint8_t> data;        // packed bytes as they stand in the archive
    uint32_t unpacked_size = 0;
    uint32_t file_crc = 0;            // CRC-32 of the unpacked bytes
    uint16_t flags = 0x8000;          // 0x8000 is always wanted for data to follow; 0x04 encrypted, 0x10 solid continuation
    uint8_t unpack_version = 20;
    uint8_t method = 0x33;            // 0x30 stored
    uint32_t dos_time = 0;
    uint8_t host_os = 0;
    uint32_t attributes = 0x20;
    std::vector<uint8_t> extra;       // bytes between the name and the data (header_size grows by them)
    int header_size_override = -1;    // >= 0: write this header_size instead of the true one
    bool break_header_crc = false;
    int64_t packed_size_override = -1;  // >= 0: write this packed_size instead of data.size()
    int name_size_override = -1;        // >= 0: write this name_size instead of name.size()
};

// A stored member: its bytes as data, with sizes and CRC to match.
RarTestMember RarStoredMember(const std::string &name, const std::string &contents);

class RarArchiveBuilder {
public:
    explicit RarArchiveBuilder(uint16_t main_flags = 0);   // 0x08 solid
    RarArchiveBuilder &Marker(const std::string &seven_bytes);  // default "Rar!\x1A\x07\x00"
    RarArchiveBuilder &MainHeaderSize(uint16_t size);      // default 13 (pads with zeros)
    RarArchiveBuilder &AddMember(const RarTestMember &m);
    RarArchiveBuilder &AddRawBlock(const std::vector<uint8_t> &bytes);   // anything, verbatim
    // A generic block: 7-byte header (+4-byte size when flags & 0x8000) and
    // body. packed_size is only written into the header; the data it
    // announces are not (add them with AddRawBlock, or use AddBlockWithData).
    RarArchiveBuilder &AddBlock(uint8_t type, uint16_t flags, const std::vector<uint8_t> &body,
                                uint32_t packed_size = 0);
    // A generic block with flag 0x8000 set, packed_size = data.size(), and
    // the data behind the header.
    RarArchiveBuilder &AddBlockWithData(uint8_t type, uint16_t flags, const std::vector<uint8_t> &body,
                                        const std::vector<uint8_t> &data);
    std::vector<uint8_t> Bytes() const;
    std::string WriteTemp(const std::string &tag) const;  // writes to a unique temp file, returns its path

    // Offset of the block added last (from the file's first byte).
    size_t LastBlockOffset() const;

private:
    uint16_t main_flags_;
    uint16_t main_header_size_ = 13;
    std::string marker_;
    std::vector<uint8_t> blocks_;
    size_t last_block_ = 0;
    size_t PrefixSize() const;
};

// Pseudo-random bytes (mt19937 with this seed), each below alphabet.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed, unsigned alphabet = 256);

uint32_t TestCrc32(const uint8_t *data, size_t size);   // standard CRC-32, written independently of the reader's

// Path of a file of the shared test archives' rar/ folder.
std::string RarFixturePath(const std::string &file);

// Writes bytes to a unique temp file and returns its path.
std::string RarWriteTempFile(const std::vector<uint8_t> &bytes, const std::string &tag);

// Removes a temp file when it goes out of scope.
class RarTempFile {
public:
    explicit RarTempFile(std::string path) : path_(std::move(path)) {}
    ~RarTempFile();
    RarTempFile(const RarTempFile &) = delete;
    RarTempFile &operator=(const RarTempFile &) = delete;
    const std::string &path() const { return path_; }
    const char *c_str() const { return path_.c_str(); }

private:
    std::string path_;
};

#endif
