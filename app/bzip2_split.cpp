#include "bzip2_split.h"

#include <unistd.h>

#include <algorithm>
#include <array>

namespace bzip2_split {

namespace {

// The file is read in pieces of this size.
const size_t kReadSize = 1 << 20;

// Up to 57 bits from a bit on, most significant first, as bzip2 writes
// them; the bytes must hold them.
uint64_t BitsAt(const unsigned char *bytes, uint64_t bit, int count)
{
    const unsigned char *p = bytes + bit / 8;
    const int skip = static_cast<int>(bit % 8);
    const int needed = (skip + count + 7) / 8;
    uint64_t window = 0;
    for (int i = 0; i < needed; ++i)
        window = (window << 8) | p[i];
    const int below = needed * 8 - skip - count;
    return (window >> below) & ((uint64_t{1} << count) - 1);
}

// A magic that starts s bits into a byte fills whole the bytes from the
// first (s = 0) or the second (s > 0) on: at least five. Their first two,
// for both magics and every s, are the only byte pairs where a scan need
// look closer.
class PairFilter {
public:
    PairFilter()
    {
        for (uint64_t magic : {BLOCK_MAGIC, END_MAGIC}) {
            for (int s = 0; s < 8; ++s) {
                // The magic placed s bits into a 64-bit window of eight bytes.
                const uint64_t window = magic << (16 - s);
                const int first = s == 0 ? 0 : 1;
                const unsigned pair = static_cast<unsigned>(window >> (48 - 8 * first)) & 0xFFFF;
                m_bits[pair / 64] |= uint64_t{1} << (pair % 64);
            }
        }
    }
    bool Maybe(unsigned pair) const { return (m_bits[pair / 64] >> (pair % 64)) & 1; }

private:
    std::array<uint64_t, 65536 / 64> m_bits{};
};

const PairFilter kPairs;

// Appends bits, most significant first.
class BitWriter {
public:
    explicit BitWriter(std::vector<unsigned char> &out) : m_out(out) {}
    void Put(uint64_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            m_byte = static_cast<unsigned char>((m_byte << 1) | ((value >> i) & 1));
            if (++m_used == 8) {
                m_out.push_back(m_byte);
                m_used = 0;
            }
        }
    }
    // Pads the last byte with zero bits.
    void Flush()
    {
        if (m_used > 0)
            m_out.push_back(static_cast<unsigned char>(m_byte << (8 - m_used)));
        m_used = 0;
    }

private:
    std::vector<unsigned char> &m_out;
    unsigned char m_byte = 0;
    int m_used = 0;
};

// The bytes of the file from a place on, read as far as they are needed.
// Those before the place still wanted are dropped, and moved out of the
// buffer only once they make up most of it.
class FileWindow {
public:
    FileWindow(int file, uint64_t offset) : m_file(file), m_base(offset) {}

    // Reads until the window reaches the offset or the file ends; whether
    // it reaches it.
    bool Reach(uint64_t end)
    {
        while (End() < end && !m_atEnd && !m_failed) {
            const uint64_t at = End();
            const size_t had = m_bytes.size();
            m_bytes.resize(had + kReadSize);
            const ssize_t got = pread(m_file, m_bytes.data() + had, kReadSize, static_cast<off_t>(at));
            m_bytes.resize(had + (got > 0 ? static_cast<size_t>(got) : 0));
            if (got == 0)
                m_atEnd = true;
            else if (got < 0)
                m_failed = true;
        }
        return End() >= end;
    }
    // Reads one more piece; false at the end of the file or on failure.
    bool Grow() { return Reach(End() + 1); }

    void DropBefore(uint64_t offset)
    {
        if (offset <= m_base)
            return;
        const size_t drop = static_cast<size_t>(std::min<uint64_t>(offset - m_base, m_bytes.size() - m_skip));
        m_skip += drop;
        m_base += drop;
        if (m_skip > kReadSize && m_skip > m_bytes.size() / 2) {
            m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_skip));
            m_skip = 0;
        }
    }

    // The first byte kept is at Base() of the file.
    uint64_t Base() const { return m_base; }
    uint64_t End() const { return m_base + (m_bytes.size() - m_skip); }
    const unsigned char *Bytes() const { return m_bytes.data() + m_skip; }
    bool Failed() const { return m_failed; }

private:
    int m_file;
    uint64_t m_base;
    std::vector<unsigned char> m_bytes;
    size_t m_skip = 0;  // dropped bytes still at the buffer's start
    bool m_atEnd = false;
    bool m_failed = false;
};

// The next magic at bit `from` of the file or later, within the longest
// block: read on as the search needs. False when none is there.
bool NextMagic(FileWindow &window, uint64_t from, uint64_t &at, bool &isEnd)
{
    const uint64_t limit = from + MAX_BLOCK_BYTES * 8;
    uint64_t searched = from;
    for (;;) {
        const uint64_t base = window.Base() * 8;
        if (FindMagic(window.Bytes(), static_cast<size_t>(window.End() - window.Base()), searched - base,
                      limit - base, at, isEnd)) {
            at += base;
            return true;
        }
        // A magic needs six bytes: one cut off at the window's end is
        // searched again once more is read.
        const uint64_t end = window.End() * 8;
        searched = std::max(searched, end > 55 ? end - 55 : 0);
        if (searched >= limit || !window.Grow())
            return false;
    }
}

// One stream from its header on; false when the cut stops inside it.
bool SplitStream(FileWindow &window, uint64_t offset, Sink &sink, uint64_t &next)
{
    const int level = window.Bytes()[offset - window.Base() + 3] - '0';
    if (!sink.StreamStart(offset))
        return false;
    uint64_t at = (offset + STREAM_HEADER_SIZE) * 8;
    uint64_t magic = 0;
    bool isEnd = false;
    if (!NextMagic(window, at, magic, isEnd) || magic != at) {
        sink.Doubt();
        return false;
    }
    while (!isEnd) {
        uint64_t following = 0;
        bool followingIsEnd = false;
        if (!NextMagic(window, magic + 48, following, followingIsEnd)) {
            sink.Doubt();
            return false;
        }
        const unsigned char *bytes = window.Bytes();
        const uint64_t base = window.Base() * 8;
        const uint32_t crc = CrcAfterMagic(bytes, magic - base);
        if (!sink.Block(BlockAlone(bytes, magic - base, following - base, level), crc))
            return false;
        magic = following;
        isEnd = followingIsEnd;
        window.DropBefore(magic / 8);
    }
    const uint64_t end = (magic + 80 + 7) / 8;
    if (!window.Reach(end)) {
        sink.Doubt();
        return false;
    }
    if (!sink.StreamEnd(CrcAfterMagic(window.Bytes(), magic - window.Base() * 8)))
        return false;
    next = end;
    return true;
}

}  // namespace

bool IsStreamHeader(const unsigned char *bytes)
{
    return bytes[0] == 'B' && bytes[1] == 'Z' && bytes[2] == 'h' && bytes[3] >= '1' && bytes[3] <= '9';
}

uint32_t CrcAfterMagic(const unsigned char *bytes, uint64_t bit)
{
    return static_cast<uint32_t>(BitsAt(bytes, bit + 48, 32));
}

bool FindMagic(const unsigned char *bytes, size_t count, uint64_t from, uint64_t before, uint64_t &at,
               bool &isEnd)
{
    // Candidates found at byte i start between bit 8i - 7 and bit 8i.
    for (size_t i = static_cast<size_t>(from / 8); i + 1 < count && i <= before / 8 + 1; ++i) {
        if (!kPairs.Maybe(static_cast<unsigned>(bytes[i]) << 8 | bytes[i + 1]))
            continue;
        const uint64_t first = i == 0 ? 0 : 8 * uint64_t{i} - 7;
        for (uint64_t start = std::max(first, from); start <= 8 * uint64_t{i}; ++start) {
            if (start >= before)
                return false;
            if (start + 48 > 8 * uint64_t{count})
                break;
            const uint64_t bits = BitsAt(bytes, start, 48);
            if (bits == BLOCK_MAGIC || bits == END_MAGIC) {
                at = start;
                isEnd = bits == END_MAGIC;
                return true;
            }
        }
    }
    return false;
}

std::vector<unsigned char> BlockAlone(const unsigned char *bytes, uint64_t from, uint64_t to, int level)
{
    std::vector<unsigned char> out = {'B', 'Z', 'h', static_cast<unsigned char>('0' + level)};
    const uint64_t whole = (to - from) / 8;
    out.reserve(STREAM_HEADER_SIZE + whole + 12);
    const unsigned char *p = bytes + from / 8;
    const int shift = static_cast<int>(from % 8);
    if (shift == 0) {
        out.insert(out.end(), p, p + whole);
    } else {
        for (uint64_t j = 0; j < whole; ++j)
            out.push_back(static_cast<unsigned char>(p[j] << shift | p[j + 1] >> (8 - shift)));
    }
    BitWriter tail(out);
    const int rest = static_cast<int>((to - from) % 8);
    if (rest > 0)
        tail.Put(BitsAt(bytes, to - rest, rest), rest);
    tail.Put(END_MAGIC, 48);
    tail.Put(CrcAfterMagic(bytes, from), 32);
    tail.Flush();
    return out;
}

void Split(int file, uint64_t offset, Sink &sink)
{
    FileWindow window(file, offset);
    for (;;) {
        window.DropBefore(offset);
        window.Reach(offset + STREAM_HEADER_SIZE);
        if (window.Failed()) {
            sink.Rest(offset);
            return;
        }
        if (window.End() < offset + STREAM_HEADER_SIZE || !IsStreamHeader(window.Bytes() + (offset - window.Base()))) {
            sink.Rest(offset);
            return;
        }
        if (!SplitStream(window, offset, sink, offset))
            return;
    }
}

}  // namespace bzip2_split
