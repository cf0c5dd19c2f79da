// A bzip2 file cut into the pieces that decode on their own: its streams,
// and each stream's blocks. A stream starts byte-aligned with "BZh" and its
// level digit; each block starts with the 48-bit block magic at any bit; the
// stream ends with the 48-bit end magic, the 32-bit combined CRC and padding
// to a byte. Only the combined CRC ties a stream's blocks together, so a
// block copied behind a stream header of its own, and closed as a stream of
// that one block, decodes through libbzip2 alone.
//
// A block magic can occur by chance inside a block's data, and a damaged
// file can hold anything: the cut only finds where the magics stand. What
// does not decode alone, or does not add up, is for the sequential decoder
// to judge.
#ifndef PENDERLIN_BZIP2_SPLIT_H
#define PENDERLIN_BZIP2_SPLIT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bzip2_split {

// The two 48-bit magics of the format.
const uint64_t BLOCK_MAGIC = 0x314159265359;
const uint64_t END_MAGIC = 0x177245385090;

// "BZh" and the level digit.
enum { STREAM_HEADER_SIZE = 4 };

// The most packed bytes a block is taken to span. A block holds at most
// 900,000 symbols of at most 20 bits, with its tables: about 2.3 MB. Past
// this the cut stops, and the sequential decoder judges the rest.
const uint64_t MAX_BLOCK_BYTES = 4u << 20;

// Whether the bytes start a stream: "BZh" and a level of 1 to 9 hundred
// thousand bytes.
bool IsStreamHeader(const unsigned char *bytes);

// The 32 bits that follow a magic at the bit: a block's CRC, or a stream's
// combined CRC. The bytes must hold bit + 80 bits.
uint32_t CrcAfterMagic(const unsigned char *bytes, uint64_t bit);

// Where the next block or end magic starts in the bytes, at bit `from` or
// later and before bit `before`: true with its bit and whether it is the
// end magic, false when none starts there (one cut off by the bytes' end is
// not found).
bool FindMagic(const unsigned char *bytes, size_t count, uint64_t from, uint64_t before, uint64_t &at,
               bool &isEnd);

// The block whose bits run from `from` (its magic) up to `to` (the next
// magic), as a stream of its own: a header with the level digit, the block,
// and an end whose combined CRC is the block's own CRC.
std::vector<unsigned char> BlockAlone(const unsigned char *bytes, uint64_t from, uint64_t to, int level);

// What the cut meets, in file order.
class Sink {
public:
    virtual ~Sink() = default;
    // Each returns false when the cut is to stop.
    virtual bool StreamStart(uint64_t offset) = 0;
    virtual bool Block(std::vector<unsigned char> alone, uint32_t crc) = 0;
    virtual bool StreamEnd(uint32_t combinedCrc) = 0;
    // The cut stops after either. Doubt: the stream begun last does not cut
    // cleanly into blocks (no magic where one must stand, a block too long,
    // the file ending inside the stream, a read that fails). Rest: behind
    // the last whole stream, at offset, stands no other stream header: the
    // end of the file, padding or other data.
    virtual void Doubt() = 0;
    virtual void Rest(uint64_t offset) = 0;
};

// Cuts the file (a descriptor read with pread) from a byte offset on, where
// a stream is expected, until the sink or the file says stop.
void Split(int file, uint64_t offset, Sink &sink);

}  // namespace bzip2_split

#endif
