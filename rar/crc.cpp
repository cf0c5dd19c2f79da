// CRC-32, table-driven, with no inversion at either end.
#include "rar_internal.h"

uint32_t rar_crc_table[256];

// rar_crc_table is the standard table the cipher reads too; the fifteen
// further tables let the CRC take sixteen bytes per step (the same result
// as one lookup per byte, at a fraction of the cost on large members).
namespace {

const int kSlices = 15;
uint32_t crc_slices[kSlices][256];

// The table of a byte followed by `zeros` zero bytes.
inline const uint32_t *slice(int zeros) { return zeros == 0 ? rar_crc_table : crc_slices[zeros - 1]; }

// What the four bytes of word (first byte lowest) add to the register, the
// first of them followed by `zeros` zero bytes up to the step's end.
inline uint32_t crc_word(uint32_t word, int zeros)
{
    return slice(zeros)[word & 0xFF] ^ slice(zeros - 1)[(word >> 8) & 0xFF] ^
           slice(zeros - 2)[(word >> 16) & 0xFF] ^ slice(zeros - 3)[word >> 24];
}

}  // namespace

void rar_build_crc_table()
{
    // The tables never change once built; every operation asks for them.
    static bool built = false;
    if (built)
        return;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        rar_crc_table[i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = rar_crc_table[i];
        for (int k = 0; k < kSlices; ++k) {
            c = (c >> 8) ^ rar_crc_table[c & 0xFF];
            crc_slices[k][i] = c;
        }
    }
    built = true;
}

uint32_t rar_crc32(uint32_t crc, const void *data, unsigned length)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (; length >= 16; length -= 16, p += 16) {
        crc = crc_word(crc ^ rar_load32(p), 15) ^ crc_word(rar_load32(p + 4), 11) ^
              crc_word(rar_load32(p + 8), 7) ^ crc_word(rar_load32(p + 12), 3);
    }
    for (; length > 0; --length, ++p)
        crc = (crc >> 8) ^ rar_crc_table[(crc ^ *p) & 0xFF];
    return crc;
}
