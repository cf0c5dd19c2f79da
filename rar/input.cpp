// Packed input of the RAR 2.0 decompressor: the member's packed data read
// (and deciphered) into a fixed buffer, the bit reader's bookkeeping, and
// the canonical Huffman code tables read from the stream.
#include <cstring>

#include "rar_internal.h"

uint8_t rar_input_buf[RAR_INPUT_SIZE + RAR_INPUT_SLACK];
uint32_t rar_input_pos;
uint32_t rar_input_bit;
uint32_t rar_input_end;
uint64_t rar_input_delivered;
uint64_t rar_input_moved;

RarCodeTable rar_main_table;
RarCodeTable rar_dist_table;
RarCodeTable rar_replen_table;
RarCodeTable rar_bitlen_table;
RarCodeTable rar_audio_tables[4];
uint32_t rar_audio_mode;
int32_t rar_channel_count;
uint8_t rar_prev_lengths[RAR_MAX_LENGTHS];

namespace {

const unsigned kCipherBlock = 16;
const uint32_t kAudioFlag = 0x8000;
const uint32_t kKeepLengthsFlag = 0x4000;

}  // namespace

/* ---- Packed-data reader ------------------------------------------------- */

int rar_read_packed(uint8_t *buf, unsigned count)
{
    unsigned got = 0;
    if (count != 0) {
        unsigned n = count < rar_packed_left ? count : rar_packed_left;
        if (n != 0) {
            int r = rar_fread(rar_arc_file, buf, n);
            got = r > 0 ? unsigned(r) : 0;
            rar_packed_left -= got;
        }
    }
    if (rar_encryption >= 13 && rar_encryption <= 19) {
        rar_log(RAR_LOG_OLD_CIPHER);
    } else if (rar_encryption == 20) {
        // The last block may run past the bytes read; callers leave room for it.
        for (unsigned at = 0; at < got; at += kCipherBlock)
            rar_decipher_block(buf + at);
    }
    return int(got);
}

/* ---- Input buffer ------------------------------------------------------- */

void rar_fill_input(int first)
{
    if (first) {
        int got = rar_read_packed(rar_input_buf, RAR_INPUT_SIZE);
        rar_input_end = uint32_t(got);
        rar_input_pos = 0;
        rar_input_delivered = uint64_t(got);
        rar_input_moved = 0;
        return;
    }
    const uint32_t moved = RAR_INPUT_SIZE - RAR_INPUT_KEEP;
    memmove(rar_input_buf, rar_input_buf + moved, RAR_INPUT_KEEP);
    rar_input_pos -= moved;
    int got = rar_read_packed(rar_input_buf + RAR_INPUT_KEEP, moved);
    rar_input_end = got > 0 ? RAR_INPUT_KEEP + uint32_t(got) : rar_input_pos;
    rar_input_delivered += uint64_t(got);
    rar_input_moved += moved;
}

bool rar_input_used_up()
{
    uint64_t position = 8 * (rar_input_moved + rar_input_pos) + rar_input_bit;
    return position > 8 * rar_input_delivered;
}

/* ---- Code tables -------------------------------------------------------- */

namespace {

// The length a 16-bit value (low bit cleared) decodes with: the smallest
// from 1 to 14 whose limit lies above it, else 15.
inline uint32_t code_length(const RarCodeTable *table, uint32_t v, uint32_t from)
{
    uint32_t len = from;
    while (len < 15 && v >= table->Limit[len])
        ++len;
    return len;
}

inline uint32_t code_symbol(const RarCodeTable *table, uint32_t v, uint32_t len)
{
    uint32_t pos = ((v - table->Limit[len - 1]) >> (16 - len)) + table->FirstPos[len];
    if (pos >= table->SymbolCount)
        pos = 0;
    return table->Symbols[pos];
}

// Fills the quick lookup from the limits and symbols just built. For a
// length L up to RAR_QUICK_BITS the values from Limit[L-1] to Limit[L]
// decode with length L, and the position in Symbols grows by one every
// 2^(16-L) values; those limits are multiples of 2^(16-RAR_QUICK_BITS) or
// the cap 0xFFFF, which every value with the low bit cleared lies below.
void build_quick_lookup(RarCodeTable *table)
{
    const uint32_t shift = 16 - RAR_QUICK_BITS;
    const uint32_t entries = 1u << RAR_QUICK_BITS;
    uint32_t x = 0;
    for (uint32_t len = 1; len <= RAR_QUICK_BITS && x < entries; ++len) {
        uint32_t limit = table->Limit[len];
        uint32_t end = limit >= 0xFFFF ? entries : limit >> shift;
        uint32_t step = 1u << (RAR_QUICK_BITS - len);
        for (uint32_t pos = table->FirstPos[len]; x < end; ++pos) {
            uint32_t symbol = table->Symbols[pos < table->SymbolCount ? pos : 0];
            uint16_t entry = uint16_t(symbol << 4 | len);
            for (uint32_t k = 0; k < step; ++k)
                table->Quick[x + k] = entry;
            x += step;
        }
    }
    for (; x < entries; ++x)
        table->Quick[x] = 0;
}

}  // namespace

void rar_build_code_table(const uint8_t *lengths, RarCodeTable *table, int count)
{
    if (count < 0)
        count = 0;
    if (count > RAR_MAIN_SYMBOLS)
        count = RAR_MAIN_SYMBOLS;
    uint32_t cnt[16] = {0};
    for (int i = 0; i < count; ++i)
        ++cnt[lengths[i] & 15];
    cnt[0] = 0;

    table->Limit[0] = 0;
    table->FirstPos[0] = 0;
    uint32_t n = 0;
    for (int len = 1; len < 16; ++len) {
        n = 2 * (n + cnt[len]);
        uint32_t limit = n << (15 - len);
        table->Limit[len] = limit > 0xFFFF ? 0xFFFF : limit;
        table->FirstPos[len] = table->FirstPos[len - 1] + cnt[len - 1];
    }

    uint32_t next[16];
    memcpy(next, table->FirstPos, sizeof next);
    for (int i = 0; i < count; ++i) {
        uint32_t len = lengths[i] & 15;
        if (len != 0)
            table->Symbols[next[len]++] = uint32_t(i);
    }
    table->SymbolCount = uint32_t(count);
    build_quick_lookup(table);
}

unsigned rar_decode_symbol(RarCodeTable *table)
{
    uint32_t v = rar_peek_bits() & 0xFFFE;
    uint32_t quick = table->Quick[v >> (16 - RAR_QUICK_BITS)];
    if (quick != 0) {
        rar_skip_bits(quick & 15);
        return quick >> 4;
    }
    uint32_t len = code_length(table, v, RAR_QUICK_BITS + 1);
    rar_skip_bits(len);
    return code_symbol(table, v, len);
}

/* ---- Table read --------------------------------------------------------- */

namespace {

// Reads n code lengths into w, as changes to rar_prev_lengths or as runs.
void read_lengths(uint8_t *w, uint32_t n)
{
    uint32_t i = 0;
    while (i < n) {
        if (rar_input_pos > RAR_REFILL_LENGTH)
            rar_fill_input(0);
        uint32_t c = rar_decode_symbol(&rar_bitlen_table);
        if (c < 16) {
            w[i] = uint8_t((c + rar_prev_lengths[i]) & 15);
            ++i;
        } else if (c == 16) {
            uint32_t k = (rar_peek_bits() >> 14) + 3;
            rar_skip_bits(2);
            for (; k > 0 && i < n; --k, ++i)
                w[i] = i > 0 ? w[i - 1] : 0;
        } else {
            uint32_t k;
            if (c == 17) {
                k = (rar_peek_bits() >> 13) + 3;
                rar_skip_bits(3);
            } else {
                k = (rar_peek_bits() >> 9) + 11;
                rar_skip_bits(7);
            }
            for (; k > 0 && i < n; --k, ++i)
                w[i] = 0;
        }
    }
}

}  // namespace

void rar_read_code_lengths()
{
    if (rar_input_pos > RAR_REFILL_TABLES)
        rar_fill_input(0);

    uint32_t header = rar_peek_bits();
    rar_audio_mode = header & kAudioFlag;
    if (!(header & kKeepLengthsFlag))
        memset(rar_prev_lengths, 0, sizeof rar_prev_lengths);
    rar_skip_bits(2);

    uint32_t n;
    if (rar_audio_mode) {
        rar_channel_count = int32_t((header >> 12) & 3) + 1;
        if (rar_current_channel >= rar_channel_count)
            rar_current_channel = 0;
        rar_skip_bits(2);
        n = RAR_AUDIO_SYMBOLS * uint32_t(rar_channel_count);
    } else {
        n = RAR_LZ_LENGTHS;
    }

    uint8_t bitlen[RAR_BITLEN_SYMBOLS];
    for (int i = 0; i < RAR_BITLEN_SYMBOLS; ++i) {
        bitlen[i] = uint8_t(rar_peek_bits() >> 12);
        rar_skip_bits(4);
    }
    rar_build_code_table(bitlen, &rar_bitlen_table, RAR_BITLEN_SYMBOLS);

    // Positions past n keep the lengths they had.
    uint8_t w[RAR_MAX_LENGTHS];
    memcpy(w, rar_prev_lengths, sizeof w);
    read_lengths(w, n);

    if (rar_audio_mode) {
        for (int32_t c = 0; c < rar_channel_count; ++c)
            rar_build_code_table(w + c * RAR_AUDIO_SYMBOLS, &rar_audio_tables[c], RAR_AUDIO_SYMBOLS);
    } else {
        rar_build_code_table(w, &rar_main_table, RAR_MAIN_SYMBOLS);
        rar_build_code_table(w + RAR_MAIN_SYMBOLS, &rar_dist_table, RAR_DIST_SYMBOLS);
        rar_build_code_table(w + RAR_MAIN_SYMBOLS + RAR_DIST_SYMBOLS, &rar_replen_table, RAR_REPLEN_SYMBOLS);
    }
    memcpy(rar_prev_lengths, w, sizeof w);
}
