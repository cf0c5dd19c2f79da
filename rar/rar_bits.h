// The bit reader over the packed input and the Huffman symbol decoder, which
// the table reads and the decoder's main loop share. Included by the files
// that decode; everything is inline so that the main loop keeps the reader
// in registers.
#ifndef RAR_BITS_H
#define RAR_BITS_H

#include <cstring>

#include "rar_internal.h"

// The stream from bit `pos` of rar_input_buf on, first bit on top of
// `hold`; `end` is the position up to which `hold` is valid.
struct RarBits {
    uint64_t hold;
    uint32_t pos;
    uint32_t end;
};

// Eight bytes as a big-endian number.
inline uint64_t rar_load_be64(const uint8_t *p)
{
    uint64_t word;
    memcpy(&word, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word = __builtin_bswap64(word);
#elif !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__
    word = 0;
    for (int i = 0; i < 8; ++i)
        word = word << 8 | p[i];
#endif
    return word;
}

inline void rar_bits_reload(RarBits &b)
{
    b.hold = rar_load_be64(rar_input_buf + (b.pos >> 3)) << (b.pos & 7);
    b.end = (b.pos & ~7u) + 64;
}

inline RarBits rar_bits_at(uint32_t pos)
{
    RarBits b;
    b.pos = pos;
    rar_bits_reload(b);
    return b;
}

// The reader at the input position kept between calls, and back.
inline RarBits rar_bits_load() { return rar_bits_at(rar_input_pos * 8 + rar_input_bit); }

inline void rar_bits_store(const RarBits &b)
{
    rar_input_pos = b.pos >> 3;
    rar_input_bit = b.pos & 7;
}

// Makes sure that `count` bits (at most 57) lie in the buffer.
inline void rar_bits_ensure(RarBits &b, uint32_t count)
{
    if (b.pos + count > b.end)
        rar_bits_reload(b);
}

// The next 16 bits, the first in the top bit.
inline uint32_t rar_bits_peek(const RarBits &b) { return uint32_t(b.hold >> 48); }

inline void rar_bits_skip(RarBits &b, uint32_t n)
{
    b.hold <<= n;
    b.pos += n;
}

// n from 0 to 16 bits as a number.
inline uint32_t rar_bits_take(RarBits &b, uint32_t n)
{
    uint32_t v = rar_bits_peek(b) >> (16 - n);
    rar_bits_skip(b, n);
    return v;
}

// The quick lookup's entry for the code on top: symbol << 4 | length, or 0
// when the code is longer than RAR_QUICK_BITS.
inline uint32_t rar_lookup(const RarCodeTable &table, const RarBits &b)
{
    return table.quick[b.hold >> (64 - RAR_QUICK_BITS)];
}

// Decodes the symbol on top, whose entry rar_lookup gave; the caller has
// made sure of RAR_MAX_CODE_LENGTH bits.
inline uint32_t rar_decode_entry(const RarCodeTable &table, RarBits &b, uint32_t entry)
{
    if (entry == 0)
        entry = rar_decode_long(table, rar_bits_peek(b) & 0xFFFE);
    rar_bits_skip(b, entry & 15);
    return entry >> 4;
}

inline uint32_t rar_decode(const RarCodeTable &table, RarBits &b)
{
    return rar_decode_entry(table, b, rar_lookup(table, b));
}

#endif
