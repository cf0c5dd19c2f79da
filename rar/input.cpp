// Packed input of the RAR 2.0 decompressor: the member's packed data read
// (and deciphered) into a fixed buffer, and the canonical Huffman code
// tables read from the stream.
#include <cstring>

#include "rar_bits.h"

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
const uint32_t kBitLengthBits = 4;   // each length of the code-length code
// Code-length symbols past the lengths themselves: a run of the length
// before, a short and a long run of zeros.
const uint32_t kRepeatPrevious = 16;
const uint32_t kShortZeros = 17;
// Most bits one code-length symbol takes: its code and a run of 18's 7 bits.
const uint32_t kLengthSymbolBits = RAR_MAX_CODE_LENGTH + 7;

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
    if (rar_encryption >= RAR_VERSION_FIRST && rar_encryption < RAR_VERSION_LAST) {
        rar_log(RAR_LOG_OLD_CIPHER);
    } else if (rar_encryption == RAR_VERSION_LAST) {
        // The last block may run past the bytes read; callers leave room
        // for it. Its missing bytes are zeros, so that what it deciphers to
        // depends on this member's data alone.
        const unsigned partial = got % kCipherBlock;
        if (partial != 0)
            memset(buf + got, 0, kCipherBlock - partial);
        for (unsigned at = 0; at < got; at += kCipherBlock)
            rar_decipher_block(buf + at);
    }
    return int(got);
}

/* ---- Input buffer ------------------------------------------------------- */

namespace {

// Every byte of rar_input_buf from here on is zero.
uint32_t input_zero_from = 0;

// The packed bytes just read end at `end`: every byte behind them becomes
// zero. A symbol that runs past the member's last byte then reads zero bits,
// whatever an earlier member or call left in the buffer. Deciphering may
// have written up to one cipher block past the end.
void clear_behind(uint32_t end)
{
    uint32_t dirty = input_zero_from > end + kCipherBlock ? input_zero_from : end + kCipherBlock;
    if (dirty > sizeof rar_input_buf)
        dirty = sizeof rar_input_buf;
    memset(rar_input_buf + end, 0, dirty - end);
    input_zero_from = end;
}

}  // namespace

void rar_fill_input(int first)
{
    if (first) {
        int got = rar_read_packed(rar_input_buf, RAR_INPUT_SIZE);
        clear_behind(uint32_t(got));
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
    clear_behind(RAR_INPUT_KEEP + uint32_t(got));
    rar_input_end = got > 0 ? RAR_INPUT_KEEP + uint32_t(got) : rar_input_pos;
    rar_input_delivered += uint64_t(got);
    rar_input_moved += moved;
}

void rar_input_reset()
{
    // Every extraction call that does not go on with a stream comes here:
    // only what may differ from zero is zeroed, the buffer up to where its
    // zeros begin and the tables built since they were last zeroed.
    clear_behind(0);
    rar_input_pos = 0;
    rar_input_bit = 0;
    rar_input_end = 0;
    rar_input_delivered = 0;
    rar_input_moved = 0;
    RarCodeTable *const tables[] = {&rar_main_table,       &rar_dist_table,       &rar_replen_table,
                                    &rar_bitlen_table,     &rar_audio_tables[0], &rar_audio_tables[1],
                                    &rar_audio_tables[2], &rar_audio_tables[3]};
    for (RarCodeTable *table : tables)
        if (table->built)
            memset(table, 0, sizeof *table);
    rar_audio_mode = 0;
    rar_channel_count = 0;
    memset(rar_prev_lengths, 0, sizeof rar_prev_lengths);
}

bool rar_input_used_up()
{
    uint64_t position = 8 * (rar_input_moved + rar_input_pos) + rar_input_bit;
    return position > 8 * rar_input_delivered;
}

/* ---- Code tables -------------------------------------------------------- */

namespace {

// Sets count entries (1, 2 or a multiple of 4) to the same value, four at a
// store where it can: every table read rebuilds the lookups, and small
// members read tables often for the bytes they give.
inline void fill_entries(uint16_t *at, uint32_t count, uint16_t entry)
{
    if (count < 4) {
        for (uint32_t k = 0; k < count; ++k)
            at[k] = entry;
        return;
    }
    const uint64_t four = entry * 0x0001000100010001u;
    for (uint32_t k = 0; k < count; k += 4)
        memcpy(at + k, &four, sizeof four);
}

// Fills the quick lookup from the limits and symbols just built. For a
// length L up to RAR_QUICK_BITS the values from limit[L-1] to limit[L]
// decode with length L, and the position in symbols grows by one every
// 2^(16-L) values; those limits are multiples of 2^(16-RAR_QUICK_BITS) or
// the cap 0xFFFF, which every value with the low bit cleared lies below.
void build_quick_lookup(RarCodeTable *table)
{
    const uint32_t shift = 16 - RAR_QUICK_BITS;
    const uint32_t entries = 1u << RAR_QUICK_BITS;
    uint32_t x = 0;
    for (uint32_t len = 1; len <= RAR_QUICK_BITS && x < entries; ++len) {
        uint32_t limit = table->limit[len];
        uint32_t end = limit >= 0xFFFF ? entries : limit >> shift;
        uint32_t step = 1u << (RAR_QUICK_BITS - len);
        for (uint32_t pos = table->first_pos[len]; x < end; ++pos) {
            uint32_t symbol = table->symbols[pos < table->symbol_count ? pos : 0];
            uint16_t entry = uint16_t(symbol << 4 | len);
            fill_entries(table->quick + x, step, entry);
            x += step;
        }
    }
    if (x < entries)
        memset(table->quick + x, 0, (entries - x) * sizeof table->quick[0]);
}

}  // namespace

void rar_build_code_table(const uint8_t *lengths, RarCodeTable *table, int count)
{
    if (count < 0)
        count = 0;
    if (count > RAR_MAIN_SYMBOLS)
        count = RAR_MAIN_SYMBOLS;
    // Four-bit lengths, counted into two halves so that runs of one length
    // do not wait on each other's increments.
    uint32_t half[2][RAR_MAX_CODE_LENGTH + 1] = {};
    int i = 0;
    for (; i + 1 < count; i += 2) {
        ++half[0][lengths[i] & RAR_MAX_CODE_LENGTH];
        ++half[1][lengths[i + 1] & RAR_MAX_CODE_LENGTH];
    }
    if (i < count)
        ++half[0][lengths[i] & RAR_MAX_CODE_LENGTH];
    uint32_t cnt[RAR_MAX_CODE_LENGTH + 1];
    for (int len = 0; len <= RAR_MAX_CODE_LENGTH; ++len)
        cnt[len] = half[0][len] + half[1][len];
    cnt[0] = 0;

    table->limit[0] = 0;
    table->first_pos[0] = 0;
    uint32_t n = 0;
    for (int len = 1; len <= RAR_MAX_CODE_LENGTH; ++len) {
        n = 2 * (n + cnt[len]);
        uint32_t limit = n << (RAR_MAX_CODE_LENGTH - len);
        table->limit[len] = limit > 0xFFFF ? 0xFFFF : limit;
        table->first_pos[len] = table->first_pos[len - 1] + cnt[len - 1];
    }

    uint32_t next[RAR_MAX_CODE_LENGTH + 1];
    memcpy(next, table->first_pos, sizeof next);
    for (int i = 0; i < count; ++i) {
        uint32_t len = lengths[i] & RAR_MAX_CODE_LENGTH;
        if (len != 0)
            table->symbols[next[len]++] = uint32_t(i);
    }
    table->symbol_count = uint32_t(count);
    build_quick_lookup(table);
    table->built = true;
}

uint32_t rar_decode_long(const RarCodeTable &table, uint32_t v)
{
    uint32_t len = RAR_QUICK_BITS + 1;
    while (len < RAR_MAX_CODE_LENGTH && v >= table.limit[len])
        ++len;
    uint32_t pos = ((v - table.limit[len - 1]) >> (16 - len)) + table.first_pos[len];
    if (pos >= table.symbol_count)
        pos = 0;
    return table.symbols[pos] << 4 | len;
}

unsigned rar_decode_symbol(const RarCodeTable *table)
{
    RarBits b = rar_bits_load();
    unsigned symbol = rar_decode(*table, b);
    rar_bits_store(b);
    return symbol;
}

/* ---- Table read --------------------------------------------------------- */

namespace {

// Reads n code lengths into w, as changes to rar_prev_lengths or as runs.
void read_lengths(RarBits &b, uint8_t *w, uint32_t n)
{
    uint32_t i = 0;
    while (i < n) {
        if ((b.pos >> 3) > RAR_REFILL_LENGTH) {
            rar_bits_store(b);
            rar_fill_input(0);
            b = rar_bits_load();
        }
        rar_bits_ensure(b, kLengthSymbolBits);
        uint32_t c = rar_decode(rar_bitlen_table, b);
        if (c < kRepeatPrevious) {
            // Four-bit lengths: the change wraps round.
            w[i] = uint8_t((c + rar_prev_lengths[i]) & RAR_MAX_CODE_LENGTH);
            ++i;
        } else if (c == kRepeatPrevious) {
            uint32_t k = rar_bits_take(b, 2) + 3;
            for (; k > 0 && i < n; --k, ++i)
                w[i] = i > 0 ? w[i - 1] : 0;
        } else {
            uint32_t k = c == kShortZeros ? rar_bits_take(b, 3) + 3 : rar_bits_take(b, 7) + 11;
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

    RarBits b = rar_bits_load();
    uint32_t header = rar_bits_peek(b);
    rar_audio_mode = header & kAudioFlag;
    if (!(header & kKeepLengthsFlag))
        memset(rar_prev_lengths, 0, sizeof rar_prev_lengths);
    rar_bits_skip(b, 2);

    uint32_t n;
    if (rar_audio_mode) {
        rar_channel_count = int32_t((header >> 12) & 3) + 1;
        if (rar_current_channel >= rar_channel_count)
            rar_current_channel = 0;
        rar_bits_skip(b, 2);
        n = RAR_AUDIO_SYMBOLS * uint32_t(rar_channel_count);
    } else {
        n = RAR_LZ_LENGTHS;
    }

    uint8_t bitlen[RAR_BITLEN_SYMBOLS];
    for (int i = 0; i < RAR_BITLEN_SYMBOLS; ++i) {
        rar_bits_ensure(b, kBitLengthBits);
        bitlen[i] = uint8_t(rar_bits_take(b, kBitLengthBits));
    }
    rar_build_code_table(bitlen, &rar_bitlen_table, RAR_BITLEN_SYMBOLS);

    // Positions past n keep the lengths they had.
    uint8_t w[RAR_MAX_LENGTHS];
    memcpy(w, rar_prev_lengths, sizeof w);
    read_lengths(b, w, n);
    rar_bits_store(b);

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
