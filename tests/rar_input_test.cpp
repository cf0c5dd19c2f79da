// Packed input and code tables: the packed-data reader and its refills,
// building canonical tables, decoding symbols, and table reads with their
// code-length code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rar_internal.h"
#include "rar_log_capture.h"
#include "rar_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Puts bits at the start of the input buffer and the bit reader on them.
void LoadBits(const RarBitWriter &w)
{
    // Zeroing the whole buffer first makes every bit past the written ones read as zero, not as
    // whatever an earlier test left there.
    memset(rar_input_buf, 0, sizeof rar_input_buf);
    Bytes b = w.Bytes();
    memcpy(rar_input_buf, b.data(), b.size());
    rar_input_pos = 0;
    rar_input_bit = 0;
}

// The decoding rule written out plainly: the smallest length whose limit
// lies above the peek (low bit cleared), the position from the limit below.
struct Decoded {
    uint32_t symbol, length;
};
// This is the reference decoding that the quick lookup is held to. Masking the low bit keeps every
// peek below a limit of 0xFFFF. The first length from 1 to 14 whose limit lies above v is taken,
// else 15, and the position is v's offset above the limit below, cut to that many bits, plus
// first_pos. For lengths 2, 2, 2, 3, 3 and peek 0xE000, v lies between limit[2] (0xC000) and
// limit[3], so the length is 3 and the position one past the first length-3 slot, which holds
// symbol 4.
Decoded SearchLimits(const RarCodeTable &t, uint32_t peek)
{
    uint32_t v = peek & 0xFFFE;
    uint32_t len = 15;
    for (uint32_t l = 1; l <= 14; ++l)
        if (v < t.limit[l]) {
            len = l;
            break;
        }
    uint32_t pos = ((v - t.limit[len - 1]) >> (16 - len)) + t.first_pos[len];
    // A position at or past symbol_count reads slot 0 instead.
    return {t.symbols[pos < t.symbol_count ? pos : 0], len};
}

// Writes the peek into three bytes so that it begins `bit` bits into the first one, then decodes
// and gives the symbol with the bits consumed from that start. For bit 3 and peek 0xABCD, the
// shift by 5 gives 0x1579A0: three zero bits, then the peek's 16 bits, then five zeros.
Decoded DecodePeek(RarCodeTable &t, uint32_t peek, uint32_t bit = 0)
{
    // Three bytes whose bits from `bit` on are the peek.
    uint32_t three = (peek << (8 - bit)) & 0xFFFFFF;
    rar_input_buf[0] = uint8_t(three >> 16);
    rar_input_buf[1] = uint8_t(three >> 8);
    rar_input_buf[2] = uint8_t(three);
    rar_input_buf[3] = 0;
    rar_input_pos = 0;
    rar_input_bit = bit;
    uint32_t s = rar_decode_symbol(&t);
    return {s, rar_input_pos * 8 + rar_input_bit - bit};
}

/* ---- Code tables ---------------------------------------------------------- */

TEST(RarInput, SmallCodeTables)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> lengths;
        uint32_t limits[4];   // limit[1..4]
        struct {
            uint32_t peek;
            uint32_t symbol, length;
        } reads[6];
    };
    // With one-bit codes on symbols 1 and 3, every limit is 0xFFFF, so a 0 first bit gives symbol
    // 1 and a 1 gives symbol 3. With lengths 2, 2, 2, 3, 3, the codes 00, 01 and 10 take the peeks
    // below 0xC000 and 110 and 111 take the rest, so limit[1] is 0 and limit[3] is already 0xFFFF.
    const Case cases[] = {
        {"two symbols of one bit",
         {0, 1, 0, 1},
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
         {{0x0000, 1, 1}, {0x7FFF, 1, 1}, {0x8000, 3, 1}, {0xFFFF, 3, 1}, {0xFFFE, 3, 1}, {0xC000, 3, 1}}},
        {"lengths 2, 2, 2, 3, 3",
         {2, 2, 2, 3, 3},
         {0, 0xC000, 0xFFFF, 0xFFFF},
         {{0x0000, 0, 2}, {0x4000, 1, 2}, {0x8000, 2, 2}, {0xC000, 3, 3}, {0xE000, 4, 3}, {0xFFFF, 4, 3}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RarCodeTable t{};
        rar_build_code_table(c.lengths.data(), &t, int(c.lengths.size()));
        // The count includes symbols of length zero: the first case has four lengths, two of them
        // zero.
        EXPECT_EQ(t.symbol_count, c.lengths.size());
        EXPECT_EQ(t.limit[0], 0u);
        for (int l = 1; l <= 4; ++l)
            EXPECT_EQ(t.limit[l], c.limits[l - 1]) << "limit[" << l << "]";
        for (const auto &r : c.reads) {
            Decoded d = DecodePeek(t, r.peek);
            EXPECT_EQ(d.symbol, r.symbol) << std::hex << r.peek;
            EXPECT_EQ(d.length, r.length) << std::hex << r.peek;
        }
    }
}

TEST(RarInput, PositionsPastTheCodedSymbols)
{
    RarCodeTable t{};
    // A lone code of one bit: a 1 bit reads 15 bits and a position from
    // the limits, past the alphabet for most peeks (slot 0), inside it but
    // past the coded symbol for the lowest (a slot never written).
    std::vector<uint8_t> lone(20, 0);
    lone[7] = 1;
    rar_build_code_table(lone.data(), &t, 20);
    EXPECT_EQ(DecodePeek(t, 0x0000).symbol, 7u);
    // Symbol 7, the only coded one, sits in slot 0, which is why a position past the alphabet also
    // reads 7.
    EXPECT_EQ(DecodePeek(t, 0xFFFF).symbol, 7u);
    EXPECT_EQ(DecodePeek(t, 0xFFFF).length, 15u);
    EXPECT_EQ(DecodePeek(t, 0x8000).symbol, 0u);
    EXPECT_EQ(DecodePeek(t, 0x8000).length, 15u);

    // Slots behind the coded symbols keep what the build before left.
    std::vector<uint8_t> four = {2, 2, 2, 2};
    // The four-symbol build writes slots 0 to 3; the build after it codes only symbol 2 and so
    // writes slot 0 alone.
    rar_build_code_table(four.data(), &t, 4);
    std::vector<uint8_t> one = {0, 0, 2, 0};
    rar_build_code_table(one.data(), &t, 4);
    EXPECT_EQ(DecodePeek(t, 0x0000).symbol, 2u);
    EXPECT_EQ(DecodePeek(t, 0x4000).symbol, 1u);   // slot 1, as the four-symbol build left it
    EXPECT_EQ(DecodePeek(t, 0x4000).length, 15u);
}

TEST(RarInput, QuickLookupAgreesWithTheLimitSearch)
{
    std::mt19937 rng(1);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Alphabets of 298, 48 and 19 symbols take turns.
        int count = round % 3 == 0 ? 298 : round % 3 == 1 ? 48 : 19;
        std::vector<uint8_t> lengths(size_t(count), 0);
        if (round % 4 == 0) {
            // A proper code from random weights.
            std::vector<uint64_t> freq(static_cast<size_t>(count));
            for (auto &f : freq)
                f = rng() % 5 == 0 ? 0 : 1 + rng() % (1u << (rng() % 16));
            lengths = RarHuffmanLengths(freq);
        } else {
            // Anything at all: incomplete and oversubscribed codes.
            int top = 1 + int(rng() % 15);
            for (auto &l : lengths)
                l = rng() % 3 == 0 ? 0 : uint8_t(rng() % (top + 1));
        }
        RarCodeTable t{};
        // An earlier build leaves slots behind, as a table read would.
        std::vector<uint8_t> earlier(size_t(count), 9);
        rar_build_code_table(earlier.data(), &t, count);
        rar_build_code_table(lengths.data(), &t, count);
        for (uint32_t peek = 0; peek < 0x10000; ++peek) {
            Decoded want = SearchLimits(t, peek);
            // The start bit follows the peek's low three bits, so the lookup is tried at all eight
            // offsets within a byte.
            Decoded got = DecodePeek(t, peek, peek & 7);
            if (got.symbol != want.symbol || got.length != want.length) {
                ADD_FAILURE() << "peek " << std::hex << peek << ": symbol " << std::dec << got.symbol << "/"
                              << want.symbol << " length " << got.length << "/" << want.length;
                break;
            }
        }
    }
}

/* ---- Table reads ---------------------------------------------------------- */

// A table read written bit by bit: header, the 19 code-length lengths
// (here 5 bits for every code-length symbol), then the given symbols.
struct TableRead {
    bool audio = false;
    bool keep = false;
    int channels = 1;
    std::vector<std::pair<uint32_t, std::pair<uint32_t, int>>> symbols;   // code, extra bits

    void Add(uint32_t code, uint32_t extra = 0, int bits = 0) { symbols.push_back({code, {extra, bits}}); }
    // Emits the audio and keep bits, then the channel count less one when audio is set, then
    // nineteen 4-bit lengths of 5 for the code-length code. After those come each symbol's 5-bit
    // code with its extra bits, and 32 zero bits behind them.
    RarBitWriter Write() const
    {
        RarBitWriter w;
        w.Put(audio, 1);
        w.Put(keep, 1);
        if (audio)
            w.Put(uint32_t(channels - 1), 2);
        std::vector<uint8_t> bitlen(19, 5);
        for (uint8_t l : bitlen)
            w.Put(l, 4);
        std::vector<uint32_t> codes = RarCanonicalCodes(bitlen);
        for (const auto &s : symbols) {
            w.Put(codes[s.first], 5);
            if (s.second.second)
                w.Put(s.second.first, s.second.second);
        }
        w.Put(0, 32);
        return w;
    }
};

// Runs of 18 (138 zeros each), then 16s and 17s, until n lengths are set.
void FillZeros(TableRead &r, int from, int n)
{
    int i = from;
    while (n - i >= 138) {
        r.Add(18, 127, 7);
        i += 138;
    }
    while (n - i >= 11) {
        r.Add(18, uint32_t(n - i - 11 > 127 ? 127 : n - i - 11), 7);
        i += n - i - 11 > 127 ? 138 : n - i;
    }
    while (i < n) {
        r.Add(0);
        ++i;
    }
}

TEST(RarInput, TableReadsBuildFromTheLengths)
{
    // LZ: 'a' (97) and 'b' (98) of length 1, the rest zero.
    TableRead r;
    FillZeros(r, 0, 97);
    r.Add(1);
    r.Add(1);
    FillZeros(r, 99, 374);
    LoadBits(r.Write());
    rar_current_channel = 0;
    rar_read_code_lengths();
    EXPECT_EQ(rar_audio_mode, 0u);
    EXPECT_EQ(rar_prev_lengths[97], 1);
    EXPECT_EQ(rar_prev_lengths[98], 1);
    EXPECT_EQ(rar_prev_lengths[99], 0);
    // Two one-bit codes fill the whole code space, so limit[1] is 0xFFFF and 'a' and 'b' take
    // slots 0 and 1 in index order.
    EXPECT_EQ(rar_main_table.limit[1], 0xFFFFu);
    EXPECT_EQ(rar_main_table.symbols[0], 97u);
    EXPECT_EQ(rar_main_table.symbols[1], 98u);
}

TEST(RarInput, TableReadCodeLengthCases)
{
    struct Case {
        const char *name;
        std::function<void(TableRead &)> build;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a change adds to the previous length, modulo 16",
         [](TableRead &r) {
             r.keep = true;
             r.Add(5);
             FillZeros(r, 1, 374);
         },
         [] { EXPECT_EQ(rar_prev_lengths[0], 3); }},   // (5 + 14) AND 15
        {"without the keep bit the previous lengths are gone",
         [](TableRead &r) {
             r.Add(5);
             FillZeros(r, 1, 374);
         },
         [] { EXPECT_EQ(rar_prev_lengths[0], 5); }},
        {"16 at the first position repeats zero",
         [](TableRead &r) {
             r.keep = true;
             // 16 repeats the previous length 3 plus its 2-bit extra times, and before any length
             // has been read only zero stands there.
             r.Add(16, 3, 2);   // six times
             r.Add(4);
             FillZeros(r, 7, 374);
         },
         [] {
             for (int i = 0; i < 6; ++i)
                 EXPECT_EQ(rar_prev_lengths[i], 0) << i;
             // The seventh length is read with keep set, so the 4 adds to the 14 preset there.
             EXPECT_EQ(rar_prev_lengths[6], (4 + 14) & 15);
         }},
        {"16 repeats the length before, as read",
         [](TableRead &r) {
             r.Add(7);
             r.Add(16, 0, 2);   // three times
             FillZeros(r, 4, 374);
         },
         [] {
             for (int i = 0; i < 4; ++i)
                 EXPECT_EQ(rar_prev_lengths[i], 7) << i;
             EXPECT_EQ(rar_prev_lengths[4], 0);
         }},
        {"17 and 18 write zeros whatever stood before",
         [](TableRead &r) {
             r.keep = true;
             // 17 writes 3 plus its 3-bit extra in zeros.
             r.Add(17, 7, 3);   // ten zeros
             r.Add(1);
             FillZeros(r, 11, 374);
         },
         [] {
             for (int i = 0; i < 10; ++i)
                 EXPECT_EQ(rar_prev_lengths[i], 0) << i;
             EXPECT_EQ(rar_prev_lengths[10], 15);   // (1 + 14) AND 15
         }},
        {"a run of 138 zeros is cut at the end of the lengths",
         [](TableRead &r) {
             // With no keep bit, positions 0 to 299 are zero and 300 takes 2. The full run
             // starting at 301 then finds only 73 lengths before 374 and stops there.
             FillZeros(r, 0, 300);
             r.Add(2);
             r.Add(18, 127, 7);
         },
         [] {
             EXPECT_EQ(rar_prev_lengths[300], 2);
             EXPECT_EQ(rar_prev_lengths[301], 0);
             EXPECT_EQ(rar_prev_lengths[373], 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every previous length starts at 14, so a kept length shows as the read one plus 14,
        // modulo 16, and a zeroed one shows as 0.
        memset(rar_prev_lengths, 14, sizeof rar_prev_lengths);
        TableRead r;
        c.build(r);
        RarBitWriter bits = r.Write();
        LoadBits(bits);
        rar_read_code_lengths();
        c.check();
    }
}

TEST(RarInput, MultimediaTableReadsSetTheChannels)
{
    struct Case {
        bool audio;
        int channels;
        int32_t channel_before, count_before;
        int32_t channel_after, count_after;
    };
    // An audio read sets the channel count to the one read. It keeps the current channel only
    // while it stays below that count, else it sets it to 0. Each channel takes 257 lengths.
    const Case cases[] = {
        {true, 3, 3, 4, 0, 3},   // 3 is not below 3
        {true, 2, 1, 3, 1, 2},   // 1 is below 2
        {true, 1, 0, 2, 0, 1},
        {true, 4, 2, 3, 2, 4},
        {false, 0, 2, 3, 2, 3},  // an LZ read changes neither
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.audio << " " << c.channels << " " << c.channel_before);
        TableRead r;
        r.audio = c.audio;
        r.channels = c.channels;
        FillZeros(r, 0, c.audio ? 257 * c.channels : 374);
        LoadBits(r.Write());
        rar_current_channel = c.channel_before;
        rar_channel_count = c.count_before;
        rar_read_code_lengths();
        EXPECT_EQ(rar_audio_mode != 0, c.audio);
        EXPECT_EQ(rar_current_channel, c.channel_after);
        EXPECT_EQ(rar_channel_count, c.count_after);
    }
    // These are shared reader state, put back to LZ mode on channel 0 for the tests that follow.
    rar_current_channel = 0;
    rar_audio_mode = 0;
}

/* ---- Packed input ----------------------------------------------------------- */

// The archive stream for the packed-data reader: a temp file holding bytes.
struct PackedSource {
    FILE *file;
    // Puts the bytes in a temporary file and points the reader's archive file, count of packed
    // bytes left and encryption setting at it. The destructor closes the file and clears the
    // archive file and the encryption setting.
    explicit PackedSource(const Bytes &data, int encryption = 0)
    {
        file = tmpfile();
        fwrite(data.data(), 1, data.size(), file);
        rewind(file);
        rar_arc_file = file;
        rar_packed_left = uint32_t(data.size());
        rar_encryption = encryption;
    }
    ~PackedSource()
    {
        fclose(file);
        rar_arc_file = nullptr;
        rar_encryption = 0;
    }
};

Bytes Counting(size_t n)
{
    Bytes b(n);
    // The i / 251 term keeps the pattern from repeating every 256 bytes, so bytes copied from a
    // wrong offset fail the comparisons.
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + i / 251);
    return b;
}

TEST(RarInput, ShortMemberFillsOnceThenReadsNothing)
{
    Bytes data = Counting(5000);
    PackedSource src(data);
    // 5000 bytes fit within the 8192 the buffer takes, so the first fill reads the whole member
    // and leaves no packed bytes.
    rar_fill_input(1);
    EXPECT_EQ(rar_input_end, 5000u);
    EXPECT_EQ(rar_input_pos, 0u);
    EXPECT_EQ(0, memcmp(rar_input_buf, data.data(), 5000));
    EXPECT_EQ(rar_packed_left, 0u);
    uint8_t spare[16];
    EXPECT_EQ(rar_read_packed(spare, sizeof spare), 0);

    // A refill that reads nothing keeps the carried bytes and ends at the position.
    rar_input_pos = 8170;
    rar_input_bit = 5;
    rar_fill_input(0);
    // The refill moves out 8160 bytes, so position 8170 becomes 10, and the bit offset is kept.
    EXPECT_EQ(rar_input_pos, 10u);
    EXPECT_EQ(rar_input_bit, 5u);
    EXPECT_EQ(rar_input_end, 10u);
}

TEST(RarInput, RefillCarriesTheLast32Bytes)
{
    Bytes data = Counting(30000);
    PackedSource src(data);
    rar_fill_input(1);
    EXPECT_EQ(rar_input_end, 8192u);
    rar_input_pos = 8170;
    rar_input_bit = 3;
    // Bytes 8160 to 8191 are carried to the front and the position drops by 8160 to 10. The 8160
    // bytes after them are read in behind, from 32 on.
    rar_fill_input(0);
    EXPECT_EQ(rar_input_pos, 10u);
    EXPECT_EQ(rar_input_bit, 3u);
    EXPECT_EQ(rar_input_end, 8192u);
    EXPECT_EQ(0, memcmp(rar_input_buf + 10, data.data() + 8170, 22));
    EXPECT_EQ(0, memcmp(rar_input_buf + 32, data.data() + 8192, 8160));

    // The used-up test counts the bytes moved out by the refill.
    rar_input_pos = 8191;
    rar_input_bit = 7;
    EXPECT_FALSE(rar_input_used_up());
}

TEST(RarInput, UsedUpOncePastTheBytesDelivered)
{
    Bytes data = Counting(100);
    PackedSource src(data);
    rar_fill_input(1);
    struct Case {
        uint32_t pos, bit;
        bool used_up;
    };
    // Input counts as used up only once a bit past the 100 delivered bytes is read: 100.0 is
    // exactly the end, and 100.1 lies past it.
    for (const Case &c : {Case{99, 7, false}, Case{100, 0, false}, Case{100, 1, true}, Case{200, 0, true}}) {
        rar_input_pos = c.pos;
        rar_input_bit = c.bit;
        EXPECT_EQ(rar_input_used_up(), c.used_up) << c.pos << "." << c.bit;
    }
}

TEST(RarInput, EncipheredInputAcrossRefills)
{
    Bytes plain = Counting(20000);
    Bytes enciphered = plain;
    rar_build_crc_table();
    rar_setup_keys("key");
    for (size_t at = 0; at < enciphered.size(); at += 16)
        rar_encipher_block(enciphered.data() + at);
    // The keys are set up again so the reader starts from the same key state the enciphering
    // started from.
    rar_setup_keys("key");
    PackedSource src(enciphered, 20);
    rar_fill_input(1);
    EXPECT_EQ(0, memcmp(rar_input_buf, plain.data(), 8192));
    // Each refill from 8163 carries 32 bytes and deciphers the next 8160 behind them.
    rar_input_pos = 8163;
    rar_fill_input(0);
    EXPECT_EQ(0, memcmp(rar_input_buf + 32, plain.data() + 8192, 8160));
    rar_input_pos = 8163;
    rar_fill_input(0);
    // The third fill reads the last 20000 - 8192 - 8160 = 3648 bytes behind the 32 carried.
    EXPECT_EQ(rar_input_end, 32u + 20000 - 8192 - 8160);
    EXPECT_EQ(0, memcmp(rar_input_buf + 32, plain.data() + 16352, 20000 - 16352));
}

TEST(RarInput, OldEncryptionIsReadAsItStandsAndSaidEveryTime)
{
    Bytes data = Counting(20000);
    RarLogCapture log;
    // With this encryption setting the bytes come through unchanged, as the comparison below
    // shows.
    PackedSource src(data, 15);
    rar_fill_input(1);
    rar_input_pos = 8163;
    rar_fill_input(0);
    rar_input_pos = 8163;
    rar_fill_input(0);
    EXPECT_EQ(0, memcmp(rar_input_buf + 32, data.data() + 16352, 20000 - 16352));
    rar_input_pos = 8163;
    rar_fill_input(0);   // reads nothing, says it all the same
    std::vector<unsigned> lines = log.Lines();
    // Each of the four fills logs the same entry, including the last one, though it read nothing.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), 1547u), 4);
    EXPECT_EQ(log.Entries().back(), "Old Crypt() not supported!");
}

}  // namespace
