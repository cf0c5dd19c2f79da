// RAR 2.0 cipher: 16-byte blocks, 32 rounds with a password-shuffled byte
// substitution; the four key words move on with every ciphertext block.
// The reader only deciphers; enciphering serves the key setup.
#include <cstring>

#include "rar_internal.h"

// The four key words: the block is XORed with them on load and store, round i uses word i & 3 as
// its round key, and rar_mix_keys changes them after every block.
uint32_t rar_keys[4];
// The working substitution table is copied from rar_sbox_initial and then shuffled by the
// password; substitute reads only this copy.
uint8_t rar_sbox[256];

const uint8_t rar_sbox_initial[256] = {
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,
    232, 1,   177, 233, 14,  88,  219, 25,  223, 195, 244, 90,  87,  239, 153, 137,
    255, 199, 147, 70,  92,  66,  246, 13,  216, 40,  62,  29,  217, 230, 86,  6,
    71,  24,  171, 196, 101, 113, 218, 123, 93,  91,  163, 178, 202, 67,  44,  235,
    107, 250, 75,  234, 49,  167, 125, 211, 83,  114, 157, 144, 32,  193, 143, 36,
    158, 124, 247, 187, 89,  214, 141, 47,  121, 228, 61,  130, 213, 194, 174, 251,
    97,  110, 54,  229, 115, 57,  152, 94,  105, 243, 212, 55,  209, 245, 63,  11,
    164, 200, 31,  156, 81,  176, 227, 21,  76,  99,  139, 188, 127, 17,  248, 51,
    207, 120, 189, 210, 8,   226, 41,  72,  183, 203, 135, 165, 166, 60,  98,  7,
    122, 38,  155, 170, 69,  172, 252, 238, 39,  134, 59,  128, 236, 27,  240, 80,
    131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201, 133, 74,  64,  20,  129,
    224, 185, 138, 103, 173, 182, 43,  34,  254, 82,  198, 151, 231, 180, 58,  10,
    118, 26,  102, 12,  50,  132, 22,  191, 136, 111, 162, 179, 45,  4,   148, 108,
    161, 56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241, 181, 190, 77,  225,
    0,   46,  169, 186, 68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,
    116, 184, 160, 96,  109, 37,  30,  106, 140, 104, 150, 5,   204, 117, 112, 84,
};

namespace {

const uint32_t kInitialKeys[4] = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u};
const int kRounds = 32;
const unsigned kPasswordMax = 255;  // the working copy holds 255 bytes and a zero

void store32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// n must lie between 1 and 31, because a shift by 32 is undefined; the callers use only 11 and 17.
uint32_t rotate_left(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

uint32_t substitute(uint32_t t)
{
    // Each of the four bytes is replaced on its own through the table and stays in its byte
    // position.
    return static_cast<uint32_t>(rar_sbox[t & 0xFF]) | static_cast<uint32_t>(rar_sbox[(t >> 8) & 0xFF]) << 8 |
           static_cast<uint32_t>(rar_sbox[(t >> 16) & 0xFF]) << 16 | static_cast<uint32_t>(rar_sbox[t >> 24]) << 24;
}

// One round on the words w[0..3] (A, B, C, D) under key word k.
void cipher_round(uint32_t w[4], uint32_t k)
{
    // Both new words come from the old C, D and k alone, and the old C, D move to A, B. Because of
    // this and the crossed store, running the same round with the keys in reverse order undoes it.
    uint32_t ta = w[0] ^ substitute((rotate_left(w[3], 11) + w[2]) ^ k);
    uint32_t tb = w[1] ^ substitute((rotate_left(w[2], 17) ^ w[3]) + k);
    w[0] = w[2];
    w[1] = w[3];
    w[2] = ta;
    w[3] = tb;
}

void load_block(const uint8_t *block, uint32_t w[4])
{
    for (int i = 0; i < 4; ++i)
        w[i] = rar_load32(block + 4 * i) ^ rar_keys[i];
}

// The halves come back crossed over: C, D go to the first two words.
void store_block(uint8_t *block, const uint32_t w[4])
{
    store32(block + 0, w[2] ^ rar_keys[0]);
    store32(block + 4, w[3] ^ rar_keys[1]);
    store32(block + 8, w[0] ^ rar_keys[2]);
    store32(block + 12, w[1] ^ rar_keys[3]);
}

void shuffle_sbox(const uint8_t *password, unsigned length)
{
    for (unsigned j = 0; j < 256; ++j) {
        // The password is read in byte pairs i, i+1. Each pair picks two table indices from the
        // CRC table, and the inner loop swaps until n1 has stepped round to n2, so at most 255
        // swaps happen and none when the two are equal.
        for (unsigned i = 0; i < length; i += 2) {
            unsigned n1 = rar_crc_table[(password[i] - j) & 0xFF] & 0xFF;
            unsigned n2 = rar_crc_table[(password[i + 1] + j) & 0xFF] & 0xFF;
            for (unsigned k = 1; n1 != n2; n1 = (n1 + 1) & 0xFF, ++k) {
                uint8_t &a = rar_sbox[n1];
                uint8_t &b = rar_sbox[(n1 + i + k) & 0xFF];
                uint8_t t = a;
                a = b;
                b = t;
            }
        }
    }
}

}  // namespace

// The 16 bytes take turns over the key words, so each word takes four CRC entries. rar_crc_table
// must already be built.
void rar_mix_keys(const uint8_t *block)
{
    for (int k = 0; k < 16; ++k)
        rar_keys[k & 3] ^= rar_crc_table[block[k]];
}

void rar_encipher_block(uint8_t *block)
{
    uint32_t w[4];
    load_block(block, w);
    for (int i = 0; i < kRounds; ++i)
        cipher_round(w, rar_keys[i & 3]);
    store_block(block, w);
    // Enciphering mixes the keys with the ciphertext it has just stored.
    rar_mix_keys(block);
}

void rar_decipher_block(uint8_t *block)
{
    uint8_t cipher[16];
    // The keys must be mixed with the ciphertext, and store_block overwrites the block in place,
    // so the ciphertext is copied first.
    memcpy(cipher, block, sizeof cipher);
    uint32_t w[4];
    load_block(block, w);
    // The round keys run from round 31 down to round 0, the reverse of enciphering.
    for (int i = kRounds - 1; i >= 0; --i)
        cipher_round(w, rar_keys[i & 3]);
    store_block(block, w);
    rar_mix_keys(cipher);
}

void rar_setup_keys(const char *password)
{
    // Each setup starts from the fixed keys, so nothing is left over from a previous password.
    memcpy(rar_keys, kInitialKeys, sizeof rar_keys);

    // Zero-filled working copy: an odd length pairs its last byte with the
    // terminator, and the last block enciphered takes the zeros behind it.
    uint8_t work[kPasswordMax + 1];
    memset(work, 0, sizeof work);
    unsigned length = 0;
    while (length < kPasswordMax && password[length] != '\0')
        ++length;
    memcpy(work, password, length);

    memcpy(rar_sbox, rar_sbox_initial, sizeof rar_sbox);
    // The table is shuffled before any block is enciphered, because the rounds read it.
    shuffle_sbox(work, length);
    // The working copy is enciphered in 16-byte steps, and each step moves the keys on. For
    // example, length 20 enciphers the blocks at 0 and 16, the second covering bytes 16 to 31. The
    // block at 240 ends exactly at the buffer's 256 bytes.
    for (unsigned i = 0; i < length; i += 16)
        rar_encipher_block(work + i);
    rar_wipe(work, sizeof work);
}

void rar_wipe(void *secret, unsigned size)
{
    // The stores go through a volatile pointer, so each zero is actually written.
    volatile uint8_t *p = static_cast<uint8_t *>(secret);
    for (unsigned i = 0; i < size; ++i)
        p[i] = 0;
}
