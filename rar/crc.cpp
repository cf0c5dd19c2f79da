// CRC-32, table-driven, with no inversion at either end; long runs fold
// through carry-less multiplication where the processor has it.
#include "rar_internal.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RAR_CRC_CLMUL 1
#endif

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

namespace {

uint32_t crc_by_table(uint32_t crc, const uint8_t *p, unsigned length)
{
    for (; length >= 16; length -= 16, p += 16) {
        crc = crc_word(crc ^ rar_load32(p), 15) ^ crc_word(rar_load32(p + 4), 11) ^
              crc_word(rar_load32(p + 8), 7) ^ crc_word(rar_load32(p + 12), 3);
    }
    for (; length > 0; --length, ++p)
        crc = (crc >> 8) ^ rar_crc_table[(crc ^ *p) & 0xFF];
    return crc;
}

#ifdef RAR_CRC_CLMUL

// Folding with carry-less products (Gopal et al., "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ", Intel 2009), for the reflected
// polynomial 0xEDB88320: four 16-byte lanes are folded 64 bytes forward at
// a time, then into one lane, and the 128 bits left are reduced to 32 by
// Barrett's method. The constants are x^k mod P for the fold distances,
// and P and floor(x^64 / P), all bit-reflected.
const uint64_t kFold64Low = 0x154442BD4u, kFold64High = 0x1C6E41596u;   // 64 bytes on
const uint64_t kFold16Low = 0x1751997D0u, kFold16High = 0x0CCAA009Eu;   // 16 bytes on
const uint64_t kFold32 = 0x163CD6124u;
const uint64_t kPoly = 0x1DB710641u, kBarrett = 0x1F7011641u;

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i lane, __m128i k, __m128i next)
{
    __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
    __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

inline __m128i load16(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

// length is at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse2"))) uint32_t crc_by_folding(uint32_t crc, const uint8_t *p, unsigned length)
{
    __m128i x0 = _mm_xor_si128(load16(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x1 = load16(p + 16), x2 = load16(p + 32), x3 = load16(p + 48);
    p += 64;
    length -= 64;
    const __m128i k64 = _mm_set_epi64x(int64_t(kFold64High), int64_t(kFold64Low));
    for (; length >= 64; length -= 64, p += 64) {
        x0 = fold(x0, k64, load16(p));
        x1 = fold(x1, k64, load16(p + 16));
        x2 = fold(x2, k64, load16(p + 32));
        x3 = fold(x3, k64, load16(p + 48));
    }
    const __m128i k16 = _mm_set_epi64x(int64_t(kFold16High), int64_t(kFold16Low));
    x0 = fold(fold(fold(x0, k16, x1), k16, x2), k16, x3);
    for (; length >= 16; length -= 16, p += 16)
        x0 = fold(x0, k16, load16(p));

    // 128 bits to 64 (with 32 zero bits appended), then to 32 + 32.
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(x0, k16, 0x10), _mm_srli_si128(x0, 8));
    const __m128i k32 = _mm_set_epi64x(0, int64_t(kFold32));
    x0 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, mask32), k32, 0x00), _mm_srli_si128(x0, 4));

    // Barrett reduction to the 32-bit remainder.
    const __m128i pu = _mm_set_epi64x(int64_t(kBarrett), int64_t(kPoly));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, mask32), pu, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), pu, 0x00);
    return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x0, t), 4)));
}

bool has_clmul()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return has;
}

#endif

}  // namespace

uint32_t rar_crc32(uint32_t crc, const void *data, unsigned length)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
#ifdef RAR_CRC_CLMUL
    if (length >= 64 && has_clmul()) {
        unsigned folded = length & ~15u;
        crc = crc_by_folding(crc, p, folded);
        p += folded;
        length -= folded;
    }
#endif
    return crc_by_table(crc, p, length);
}
