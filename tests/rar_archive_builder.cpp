/*
 * Assembles RAR block-format archives in memory for tests and writes them to temporary files. The
 * marker and the declared main header size are kept apart from the accumulated block bytes, so the
 * main header is only laid out when Bytes is called. AddMember, AddBlock and AddRawBlock append to
 * the block bytes and record where each block starts, counted from the file's first byte by adding
 * the prefix size current at that call. Marker and MainHeaderSize therefore have to be set before
 * blocks are added if LastBlockOffset is to match the final bytes. Each header is sealed with its
 * CRC only after all its fields are in place.
 */
#include "rar_archive_builder.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace {

void Put8(std::vector<uint8_t> &out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }

// Little-endian, low byte first; Put32 builds on it, so 0x12345678 comes out as 78 56 34 12.
void Put16(std::vector<uint8_t> &out, uint32_t v)
{
    Put8(out, v);
    Put8(out, v >> 8);
}

void Put32(std::vector<uint8_t> &out, uint32_t v)
{
    Put16(out, v);
    Put16(out, v >> 16);
}

// Overwrites two bytes that must already exist: at + 1 has to lie inside the vector, as it is
// indexed without a bounds check.
void Set16(std::vector<uint8_t> &out, size_t at, uint32_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Header CRC: low 16 bits of the CRC-32 of the header from byte 2 on.
void SealHeader(std::vector<uint8_t> &header, bool broken = false)
{
    // The first two bytes are the CRC field itself, so they are left out; callers write zero there
    // first.
    uint32_t crc = TestCrc32(header.data() + 2, header.size() - 2) & 0xFFFF;
    // XOR with a nonzero constant always changes the value, so the stored CRC can never match the
    // true one.
    if (broken)
        crc ^= 0x5A5A;
    Set16(header, 0, crc);
}

}  // namespace

// The same seed, n and alphabet always give the same bytes, which keeps tests repeatable; alphabet
// must be nonzero, as it is the divisor of the modulo.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed, unsigned alphabet)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto &b : out)
        b = static_cast<uint8_t>(rng() % alphabet);
    return out;
}

// Starting at all ones and inverting at the end gives the standard CRC-32; an empty input
// therefore yields 0. The mask 0u - (crc & 1u) is all ones when the low bit is set and zero
// otherwise, so the polynomial is applied only then, without a branch.
uint32_t TestCrc32(const uint8_t *data, size_t size)
{
    // Bit at a time, straight from the reflected polynomial.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Method 0x30 is the stored method, so the packed and unpacked sizes are equal and the CRC is
// taken over the contents themselves; flags keep the default 0x8000.
RarTestMember RarStoredMember(const std::string &name, const std::string &contents)
{
    RarTestMember m;
    m.name = name;
    m.data.assign(contents.begin(), contents.end());
    m.unpacked_size = static_cast<uint32_t>(contents.size());
    m.file_crc = TestCrc32(m.data.data(), m.data.size());
    m.method = 0x30;
    return m;
}

// The marker is built with an explicit length of 7 because its last byte is zero, which a plain
// string literal would drop.
RarArchiveBuilder::RarArchiveBuilder(uint16_t main_flags)
    : main_flags_(main_flags), marker_(std::string("Rar!\x1A\x07\x00", 7))
{
}

RarArchiveBuilder &RarArchiveBuilder::Marker(const std::string &seven_bytes)
{
    marker_ = seven_bytes;
    return *this;
}

RarArchiveBuilder &RarArchiveBuilder::MainHeaderSize(uint16_t size)
{
    main_header_size_ = size;
    return *this;
}

RarArchiveBuilder &RarArchiveBuilder::AddMember(const RarTestMember &m)
{
    std::vector<uint8_t> h;
    // The fixed part written below is 2+1+2+2+4+4+1+4+4+1+1+2+4 = 32 bytes, followed by the name
    // and the extra bytes.
    const size_t true_size = 32 + m.name.size() + m.extra.size();
    // Overrides change only what the header claims; the bytes appended are always the real name,
    // extra bytes and data, so a test can make a header disagree with its contents.
    const uint32_t header_size =
        m.header_size_override >= 0 ? static_cast<uint32_t>(m.header_size_override) : static_cast<uint32_t>(true_size);
    const uint32_t packed =
        m.packed_size_override >= 0 ? static_cast<uint32_t>(m.packed_size_override) : static_cast<uint32_t>(m.data.size());
    const uint32_t name_size =
        m.name_size_override >= 0 ? static_cast<uint32_t>(m.name_size_override) : static_cast<uint32_t>(m.name.size());
    Put16(h, 0);
    Put8(h, 0x74);
    Put16(h, m.flags);
    // Written as 16 bits, so a header_size above 65535 keeps only its low half.
    Put16(h, header_size);
    Put32(h, packed);
    Put32(h, m.unpacked_size);
    Put8(h, m.host_os);
    Put32(h, m.file_crc);
    Put32(h, m.dos_time);
    Put8(h, m.unpack_version);
    Put8(h, m.method);
    Put16(h, name_size);
    Put32(h, m.attributes);
    h.insert(h.end(), m.name.begin(), m.name.end());
    h.insert(h.end(), m.extra.begin(), m.extra.end());
    // The CRC covers the whole header, name and extra bytes included, but not the data appended
    // after it.
    SealHeader(h, m.break_header_crc);
    // Taken before inserting, so it points at this header's first byte.
    last_block_ = PrefixSize() + blocks_.size();
    blocks_.insert(blocks_.end(), h.begin(), h.end());
    blocks_.insert(blocks_.end(), m.data.begin(), m.data.end());
    return *this;
}

RarArchiveBuilder &RarArchiveBuilder::AddRawBlock(const std::vector<uint8_t> &bytes)
{
    last_block_ = PrefixSize() + blocks_.size();
    blocks_.insert(blocks_.end(), bytes.begin(), bytes.end());
    return *this;
}

RarArchiveBuilder &RarArchiveBuilder::AddBlock(uint8_t type, uint16_t flags, const std::vector<uint8_t> &body,
                                               uint32_t packed_size)
{
    std::vector<uint8_t> h;
    const bool long_block = (flags & 0x8000) != 0;
    Put16(h, 0);
    Put8(h, type);
    Put16(h, flags);
    // 7 fixed bytes, 4 more for the size field when the long flag is set, then the body: a long
    // block with a 7-byte body gets 18.
    Put16(h, static_cast<uint32_t>(7 + (long_block ? 4 : 0) + body.size()));
    if (long_block)
        Put32(h, packed_size);
    h.insert(h.end(), body.begin(), body.end());
    SealHeader(h);
    return AddRawBlock(h);
}

RarArchiveBuilder &RarArchiveBuilder::AddBlockWithData(uint8_t type, uint16_t flags,
                                                       const std::vector<uint8_t> &body,
                                                       const std::vector<uint8_t> &data)
{
    // The long flag is forced on so the header announces data.size(); the data are appended after
    // the sealed header, and last_block_ still points at that header.
    AddBlock(type, static_cast<uint16_t>(flags | 0x8000), body, static_cast<uint32_t>(data.size()));
    blocks_.insert(blocks_.end(), data.begin(), data.end());
    return *this;
}

size_t RarArchiveBuilder::PrefixSize() const { return marker_.size() + main_header_size_; }

size_t RarArchiveBuilder::LastBlockOffset() const { return last_block_; }

std::vector<uint8_t> RarArchiveBuilder::Bytes() const
{
    std::vector<uint8_t> out(marker_.begin(), marker_.end());
    // The main header image is 13 bytes; a smaller header_size lets the
    // first block begin inside it, a larger one pads it with zeros.
    std::vector<uint8_t> main;
    Put16(main, 0);
    Put8(main, 0x73);
    Put16(main, main_flags_);
    Put16(main, main_header_size_);
    Put16(main, 0);
    Put32(main, 0);
    // Padding to at least 13 bytes before sealing means the CRC is always taken over the full
    // image, padding included when header_size is larger.
    main.resize(main_header_size_ > 13 ? main_header_size_ : 13, 0);
    SealHeader(main);
    // Only now cut back to header_size: with size 7, only the first 7 bytes of the sealed image
    // are written.
    main.resize(main_header_size_);
    out.insert(out.end(), main.begin(), main.end());
    out.insert(out.end(), blocks_.begin(), blocks_.end());
    return out;
}

std::string RarArchiveBuilder::WriteTemp(const std::string &tag) const { return RarWriteTempFile(Bytes(), tag); }

std::string RarFixturePath(const std::string &file) { return std::string(PENDERLIN_FIXTURES_DIR) + "/rar/" + file; }

// mkstemp replaces the six trailing X's and needs a writable, zero-terminated buffer, hence the
// copy.
std::string RarWriteTempFile(const std::vector<uint8_t> &bytes, const std::string &tag)
{
    const char *dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/rar_test_" + tag + "_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        throw std::runtime_error("cannot create temp file for " + tag);
    size_t done = 0;
    // write may return fewer bytes than asked, so the loop resumes where it stopped; an error or
    // zero return removes the half-written file before throwing.
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            close(fd);
            unlink(name.data());
            throw std::runtime_error("cannot write temp file for " + tag);
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
    return std::string(name.data());
}

// An empty path means nothing to remove; the result of std::remove is not checked.
RarTempFile::~RarTempFile()
{
    if (!path_.empty())
        std::remove(path_.c_str());
}
