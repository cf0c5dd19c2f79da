// CRC-32, table-driven, with no inversion at either end.
#include "rar_internal.h"

uint32_t rar_crc_table[256];

// rar_crc_table is the standard table the cipher reads too; the seven
// further tables let the CRC take eight bytes per step (the same result as
// one lookup per byte, at a fraction of the cost on large members).
namespace {
uint32_t crc_slices[7][256];
}  // namespace

void rar_build_crc_table()
{
    // The tables never change once built; every operation asks for them.
    static bool built = false;
    if (built)
        return;
    built = true;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        rar_crc_table[i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = rar_crc_table[i];
        for (int k = 0; k < 7; ++k) {
            c = (c >> 8) ^ rar_crc_table[c & 0xFF];
            crc_slices[k][i] = c;
        }
    }
}

uint32_t rar_crc32(uint32_t crc, const void *data, unsigned length)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (; length >= 8; length -= 8, p += 8) {
        const uint32_t low = crc ^ rar_load32(p);
        const uint32_t high = rar_load32(p + 4);
        crc = crc_slices[6][low & 0xFF] ^ crc_slices[5][(low >> 8) & 0xFF] ^
              crc_slices[4][(low >> 16) & 0xFF] ^ crc_slices[3][low >> 24] ^
              crc_slices[2][high & 0xFF] ^ crc_slices[1][(high >> 8) & 0xFF] ^
              crc_slices[0][(high >> 16) & 0xFF] ^ rar_crc_table[high >> 24];
    }
    for (; length > 0; --length, ++p)
        crc = (crc >> 8) ^ rar_crc_table[(crc ^ *p) & 0xFF];
    return crc;
}
