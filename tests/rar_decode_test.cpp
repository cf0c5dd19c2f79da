// The RAR 2.0 decompressor, through archives whose streams the test writer
// builds: every kind of symbol, the window's wrap and flushes, multimedia
// blocks, solid streams, the end-of-member table switch, the overrun
// refusal, cut input, and enciphered members.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "rar_archive_builder.h"
#include "rar_internal.h"
#include "rar_log_capture.h"
#include "rar_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Extracts member "m" of an archive holding the given members.
RarExtraction ExtractFrom(const std::vector<RarTestMember> &members, const std::string &name,
                          const char *password = nullptr, uint16_t main_flags = 0)
{
    RarArchiveBuilder b(main_flags);
    for (const auto &m : members)
        b.AddMember(m);
    RarTempFile file(b.WriteTemp("decode"));
    return RarExtract(file.path(), name, password);
}

RarExtraction ExtractStream(const Bytes &packed, const Bytes &contents)
{
    return ExtractFrom({RarPackedMember("m", packed, contents)}, "m");
}

// Decodes packed bytes straight through rar_decode_member into an output
// buffer of exactly unpacked_size bytes; returns the bytes delivered.
Bytes DecodeDirect(const Bytes &packed, uint32_t unpacked_size)
{
    FILE *f = tmpfile();
    if (!packed.empty())
        fwrite(packed.data(), 1, packed.size(), f);
    rewind(f);
    rar_arc_file = f;
    rar_file_head = RarFileHeader();
    rar_file_head.unpacked_size = unpacked_size;
    rar_packed_left = uint32_t(packed.size());
    rar_unpacked_left = int32_t(unpacked_size);
    rar_encryption = 0;
    rar_member_found = 1;
    unsigned count = 0;
    rar_out_size = &count;
    rar_out_buffer = static_cast<uint8_t *>(malloc(unpacked_size ? unpacked_size : 1));
    uint8_t *window = static_cast<uint8_t *>(calloc(RAR_WINDOW_SIZE, 1));
    rar_decode_member(window);
    Bytes out(rar_out_buffer, rar_out_buffer + count);
    free(window);
    free(rar_out_buffer);
    rar_out_buffer = nullptr;
    rar_out_size = nullptr;
    fclose(f);
    rar_arc_file = nullptr;
    return out;
}

// A sampled wave with some noise, interleaved over the channels.
Bytes Wave(size_t n, int channels, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(n);
    double phase[4] = {0, 1, 2, 3};
    for (size_t i = 0; i < n; ++i) {
        int c = int(i % size_t(channels));
        phase[c] += 0.05 + 0.01 * c;
        out[i] = uint8_t(128 + int(90 * std::sin(phase[c])) + int(rng() % 7) - 3);
    }
    return out;
}

/* ---- Symbols, with the bytes they must give stated by hand --------------- */

struct StatedCase {
    const char *name;
    std::function<void(Rar20Writer &)> build;
    Bytes expected;
};

TEST(RarDecode, SymbolsGiveTheStatedBytes)
{
    const StatedCase cases[] = {
        {"distance 1 repeats one byte", [](Rar20Writer &w) { w.Literal('x'); w.Match(10, 1); }, B("xxxxxxxxxxx")},
        {"distance 3 length 7", [](Rar20Writer &w) { w.Literals("xyz"); w.Match(7, 3); }, B("xyzxyzxyzx")},
        {"a match before the stream's start reads zeros",
         [](Rar20Writer &w) { w.Literals("ab"); w.Match(5, 100); w.Literal('c'); },
         B(std::string("ab\0\0\0\0\0c", 8))},
        {"repeat before any match copies nothing", [](Rar20Writer &w) { w.Literal('a'); w.RepeatLast(); w.Literal('b'); },
         B("ab")},
        {"a recent distance before any match is 0: the bytes stay",
         [](Rar20Writer &w) { w.RecentMatch(0, 3); w.Literal('q'); }, B(std::string("\0\0\0q", 4))},
        {"short distances", [](Rar20Writer &w) {
             w.Literals("abcdefgh");
             w.ShortMatch(1);   // "hh"
             w.ShortMatch(4);   // from "abcdefghhh": "gh"
         },
         B("abcdefghhhgh")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rar20Writer w;
        w.LzBlock();
        c.build(w);
        Bytes packed = w.Finish();
        EXPECT_EQ(w.Expected(), c.expected) << "the writer's model disagrees with the stated bytes";
        RarExtraction x = ExtractStream(packed, c.expected);
        EXPECT_EQ(x.result, 1);
        EXPECT_EQ(x.data, c.expected);
    }
}

// Length adjustments at the distance bounds, with raw codes: a literal, a
// match of length code 0 at the distance, a recent-distance match of
// length code 0, a literal. All copied bytes lie before the stream's start.
TEST(RarDecode, LengthsGrowPastTheDistanceBounds)
{
    struct Case {
        uint32_t distance;
        uint32_t new_match_length;      // symbol 270, base 3
        uint32_t recent_match_length;   // symbol 257, base 2
    };
    const Case cases[] = {
        {10, 3, 2},         {256, 3, 2},        {257, 3, 3},          {300, 3, 3},     {8191, 3, 3},
        {8192, 4, 4},       {8193, 4, 4},       {262143, 4, 4},       {262144, 5, 5},  {262145, 5, 5},
        {1048576, 5, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.distance);
        Rar20Writer w;
        w.LzBlock();
        w.RawSymbol(0, 'A');
        w.RawSymbol(0, 270);
        w.RawDistance(c.distance);
        w.RawSymbol(0, 257);
        w.RawSymbol(2, 0);
        w.RawSymbol(0, 'B');
        Bytes packed = w.Finish();
        Bytes expected = B("A");
        expected.resize(1 + c.new_match_length + c.recent_match_length, 0);
        expected.push_back('B');
        RarExtraction x = ExtractStream(packed, expected);
        EXPECT_EQ(x.result, 1);
        EXPECT_EQ(x.data, expected);
    }
}

TEST(RarDecode, RecentDistancesFollowTheRing)
{
    Bytes text = B("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ");
    struct Case {
        const char *name;
        std::function<void(Rar20Writer &)> then;
        int back;
        uint32_t distance;   // the distance symbol 257 + back must take
    };
    const Case cases[] = {
        {"258 after 10, 20, 30 takes 20", [](Rar20Writer &) {}, 1, 20},
        {"257 takes the latest", [](Rar20Writer &) {}, 0, 30},
        {"a repeat pushes its distance again", [](Rar20Writer &w) { w.RepeatLast(); }, 2, 20},
        {"a recent match pushes too", [](Rar20Writer &w) { w.RecentMatch(2, 4); }, 0, 10},
        {"260 reaches the fourth latest", [](Rar20Writer &w) { w.Match(3, 40); }, 3, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rar20Writer w;
        w.LzBlock();
        for (uint8_t ch : text)
            w.Literal(ch);
        w.Match(3, 10);
        w.Match(3, 20);
        w.Match(3, 30);
        c.then(w);
        ASSERT_EQ(w.RecentDistance(c.back), c.distance);
        w.RecentMatch(c.back, 5);
        w.Literal('!');
        Bytes packed = w.Finish();
        RarExtraction x = ExtractStream(packed, w.Expected());
        EXPECT_EQ(x.result, 1);
        EXPECT_EQ(x.data, w.Expected());
    }
}

TEST(RarDecode, EveryShortDistanceCode)
{
    Rar20Writer w;
    w.LzBlock();
    Bytes text = RandomBytes(300, 7);
    for (uint8_t ch : text)
        w.Literal(ch);
    for (uint32_t d : {1u, 4u, 5u, 8u, 9u, 16u, 17u, 32u, 33u, 64u, 65u, 128u, 129u, 192u, 193u, 256u})
        w.ShortMatch(d);
    Bytes packed = w.Finish();
    RarExtraction x = ExtractStream(packed, w.Expected());
    EXPECT_EQ(x.result, 1);
    EXPECT_EQ(x.data, w.Expected());
}

TEST(RarDecode, ParsedTextWithTableChangesAndDeltaCodedLengths)
{
    // Words from a small vocabulary: every kind of match turns up, and new
    // blocks alternate absolute and delta-coded lengths.
    std::mt19937 rng(11);
    const char *words[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon ", "zeta\n", "eta, ", "theta. "};
    std::string text;
    while (text.size() < 120000)
        text += words[rng() % 8];
    Bytes data = B(text);
    Rar20Writer w;
    w.LzBlock();
    RarWriteLz(w, data, 20000);
    Bytes packed = w.Finish();
    ASSERT_EQ(w.Expected(), data);
    RarExtraction x = ExtractStream(packed, data);
    EXPECT_EQ(x.result, 1);
    EXPECT_TRUE(x.data == data);
}

TEST(RarDecode, CodeLengthsWithoutRuns)
{
    Rar20Writer w;
    w.UseRuns(false);
    w.LzBlock();
    w.Literals("plain deltas, no runs");
    w.LzBlock(true);
    w.Literals("changes against the lengths before");
    w.Match(8, 13);
    Bytes packed = w.Finish();
    RarExtraction x = ExtractStream(packed, w.Expected());
    EXPECT_EQ(x.result, 1);
    EXPECT_EQ(x.data, w.Expected());
}

/* ---- The window: wrap, flushes, far distances --------------------------- */

// A member of more than the 1 MiB window: random literals, then long
// matches at distances up to the whole window, so that matches cross the
// window's end and several flushes happen. Matches stay within the bytes
// written, so the window holds hardly any zeros.
Rar20Writer WriteLargeMember(size_t total, uint32_t seed)
{
    Rar20Writer w;
    w.LzBlock();
    std::mt19937 rng(seed);
    Bytes head = RandomBytes(70000, seed);
    for (uint8_t b : head)
        w.Literal(b);
    size_t produced = head.size();
    const uint32_t distances[] = {1, 7, 300, 8192, 65536, 262144, 262145, 700001, 1048575, 1048576};
    while (produced < total) {
        if (rng() % 4 == 0) {
            w.Literal(uint8_t(rng()));
            ++produced;
            continue;
        }
        uint32_t d = distances[rng() % 10];
        if (d > produced)   // keep to bytes written, so that they are not zeros
            d = 1 + uint32_t(rng() % produced);
        uint32_t len = 5 + rng() % 254;
        w.Match(len, d);
        produced += len;
    }
    return w;
}

TEST(RarDecode, MemberLargerThanTheWindow)
{
    Rar20Writer w = WriteLargeMember(2600000, 3);
    Bytes packed = w.Finish();
    Bytes expected = w.Expected();
    RarExtraction x = ExtractStream(packed, expected);
    EXPECT_EQ(x.result, 1);
    EXPECT_EQ(x.data.size(), expected.size());
    EXPECT_TRUE(x.data == expected);
}

// The window is flushed before the first symbol at which no more than 269
// bytes of it are free (1,048,307 or more pending). A final match past the
// member's size shows where: its refused tail leaves what was flushed.
TEST(RarDecode, FlushesOnceAtMost269BytesAreFree)
{
    const struct {
        uint32_t produced;    // before the final match
        uint32_t delivered;
    } cases[] = {{1048306, 0}, {1048307, 1048307}, {1048308, 1048307}, {1048400, 1048307}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.produced);
        Rar20Writer w;
        w.LzBlock();
        w.Literal('a');
        uint32_t produced = 1;
        const uint32_t bulk = c.produced - 100;   // then single literals: a symbol boundary at every byte
        while (produced < bulk) {
            uint32_t len = std::min<uint32_t>(258, bulk - produced);
            if (len < 3)
                w.Literal('b');
            else
                w.Match(len, 1);
            produced += len < 3 ? 1 : len;
        }
        while (produced < c.produced) {
            w.Literal(uint8_t(produced));
            ++produced;
        }
        w.Match(20, 7);
        Bytes packed = w.Finish();
        Bytes got = DecodeDirect(packed, c.produced + 10);
        EXPECT_EQ(got.size(), c.delivered);
        Bytes expected = w.Expected();
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
    }
}

// Table reads that run across the end of the input buffer: refills happen
// at the table read's start and between code lengths.
TEST(RarDecode, TableReadsAcrossTheRefillPoints)
{
    // Fixed lengths: literals below 214 take 8 bits, so every literal moves
    // the switch symbol one byte on.
    const std::vector<uint8_t> first = RarFullLzLengths();
    std::vector<uint8_t> second = first;
    std::swap(second['q'], second[290]);
    Bytes text = RandomBytes(9000, 31, 200);
    auto build = [&](size_t literals, int channels, Rar20Writer &w) {
        w.UseRuns(false);
        w.LzBlockWith(first);
        for (size_t i = 0; i < literals; ++i)
            w.Literal(text[i]);
        if (channels) {
            w.AudioBlockWith(channels, RarFullAudioLengths(channels));
            for (uint8_t b : Wave(3000, channels, 5))
                w.AudioByte(b);
        } else {
            w.LzBlockWith(second);
            w.Literals("after the switch: quite a few more bytes");
            w.Match(200, 4000);
        }
        return w.Finish();
    };
    Rar20Writer probe;
    build(0, 0, probe);
    const size_t base = probe.LastSwitchByte();
    for (int channels : {0, 4}) {
        for (size_t at : {8100, 8160, 8162, 8163, 8166, 8168, 8175, 8186, 8188, 8191}) {
            SCOPED_TRACE(testing::Message() << "switch at byte " << at << ", channels " << channels);
            Rar20Writer w;
            Bytes packed = build(at - base, channels, w);
            ASSERT_EQ(w.LastSwitchByte(), at);
            RarExtraction x = ExtractStream(packed, w.Expected());
            EXPECT_EQ(x.result, 1);
            EXPECT_TRUE(x.data == w.Expected());
        }
    }
}

/* ---- Overrun, cut input ------------------------------------------------- */

TEST(RarDecode, FinalMatchPastTheSizeIsRefused)
{
    struct Case {
        const char *name;
        std::function<Rar20Writer()> build;
        unsigned line;
    };
    const Case cases[] = {
        {"pending bytes in one piece",
         [] {
             Rar20Writer w;
             w.LzBlock();
             w.Literals("hello");
             w.Match(20, 5);
             return w;
         },
         1497},
        {"pending bytes wrap past the window's end",
         [] {
             Rar20Writer w = WriteLargeMember(1200000, 5);
             w.Match(20, 5);
             return w;
         },
         1479},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rar20Writer w = c.build();
        Bytes packed = w.Finish();
        Bytes full = w.Expected();
        Bytes claimed(full.begin(), full.end() - 10);

        RarLogCapture log;
        RarExtraction x = ExtractStream(packed, claimed);
        EXPECT_EQ(x.result, 0);
        EXPECT_FALSE(x.buffer);
        auto entries = log.Entries();
        auto lines = log.Lines();
        bool overrun = false;
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i] == "Fatal! Buffer overrun during decompression!") {
                overrun = true;
                EXPECT_EQ(lines[i], c.line);
            }
        EXPECT_TRUE(overrun);
        EXPECT_TRUE(log.Contains("CRC32 error - file couldn't be decompressed correctly!"));

        // Straight through the decoder: what was flushed before stays, the
        // refused tail is not delivered.
        Bytes got = DecodeDirect(packed, uint32_t(claimed.size()));
        EXPECT_LT(got.size(), claimed.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), claimed.begin()));
    }
}

TEST(RarDecode, CutInputStopsDecoding)
{
    Rar20Writer w;
    w.LzBlock();
    RarWriteLz(w, RandomBytes(30000, 9, 16), 1 << 20);
    Bytes packed = w.Finish();
    Bytes expected = w.Expected();
    for (size_t keep : {size_t(0), size_t(1), size_t(40), packed.size() / 2, packed.size() - 1}) {
        SCOPED_TRACE(keep);
        Bytes cut(packed.begin(), packed.begin() + long(keep));
        RarLogCapture log;
        RarExtraction x = ExtractStream(cut, expected);
        EXPECT_EQ(x.result, 0);
        EXPECT_TRUE(log.Contains("CRC32 error - file couldn't be decompressed correctly!"));
        Bytes got = DecodeDirect(cut, uint32_t(expected.size()));
        EXPECT_LT(got.size(), expected.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
    }
}

TEST(RarDecode, CutInputStopsEvenWhenWhatFollowsReadsAsTableSwitches)
{
    // The switch symbol has the all-zero code; the zeros behind the data
    // would read as switches and empty tables for ever.
    std::vector<uint8_t> lengths(374, 0);
    lengths[269] = 1;
    lengths['a'] = 2;
    lengths['b'] = 2;
    Rar20Writer w;
    w.LzBlockWith(lengths);
    for (int i = 0; i < 100; ++i)
        w.Literal('a');
    Bytes packed = w.Finish();
    memset(rar_input_buf, 0, sizeof rar_input_buf);
    Bytes got = DecodeDirect(packed, 5000);
    EXPECT_EQ(got, Bytes(100, 'a'));
}

TEST(RarDecode, EmptyCompressedMember)
{
    Rar20Writer w;
    w.LzBlock();
    Bytes packed = w.Finish();
    RarExtraction x = ExtractStream(packed, {});
    EXPECT_EQ(x.result, 1);
    EXPECT_TRUE(x.buffer);
    EXPECT_TRUE(x.data.empty());
}

/* ---- Multimedia --------------------------------------------------------- */

TEST(RarDecode, MultimediaBlocks)
{
    struct Case {
        const char *name;
        std::function<void(Rar20Writer &)> build;
    };
    const Case cases[] = {
        {"one channel",
         [](Rar20Writer &w) {
             w.AudioBlock(1);
             for (uint8_t b : Wave(3000, 1, 1))
                 w.AudioByte(b);
         }},
        {"four channels, then LZ matches into the multimedia bytes",
         [](Rar20Writer &w) {
             w.LzBlock();
             w.Literals("RIFF header");
             w.AudioBlock(4);
             for (uint8_t b : Wave(4000, 4, 2))
                 w.AudioByte(b);
             w.LzBlock();
             w.Match(100, 1500);
             w.Literals("trailer");
         }},
        {"random differences on three channels, tables changed as deltas",
         [](Rar20Writer &w) {
             w.AudioBlock(3);
             for (uint8_t d : RandomBytes(2000, 4))
                 w.AudioDelta(d);
             w.AudioBlock(3, true);
             for (uint8_t d : RandomBytes(1000, 5, 8))
                 w.AudioDelta(d);
         }},
        {"channel counts change mid-stream",
         [](Rar20Writer &w) {
             w.AudioBlock(4);
             for (uint8_t b : Wave(403, 4, 6))   // ends on channel 3
                 w.AudioByte(b);
             w.AudioBlock(3);                     // 3 is not below 3: back to 0
             for (uint8_t b : Wave(301, 3, 7))    // ends on channel 1
                 w.AudioByte(b);
             w.AudioBlock(2);                     // 1 is below 2: stays
             for (uint8_t b : Wave(200, 2, 8))
                 w.AudioByte(b);
             w.LzBlock();
             w.Literal('x');
             w.AudioBlock(1);
             for (uint8_t b : Wave(100, 1, 9))
                 w.AudioByte(b);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rar20Writer w;
        c.build(w);
        Bytes packed = w.Finish();
        RarExtraction x = ExtractStream(packed, w.Expected());
        EXPECT_EQ(x.result, 1);
        EXPECT_TRUE(x.data == w.Expected());
    }
}

TEST(RarDecode, ChannelFollowsTheTableReads)
{
    Rar20Writer w;
    w.AudioBlock(4);
    for (int i = 0; i < 3; ++i)
        w.AudioDelta(0);
    EXPECT_EQ(w.CurrentChannel(), 3);
    w.AudioBlock(3);
    EXPECT_EQ(w.CurrentChannel(), 0);
    w.AudioDelta(0);
    EXPECT_EQ(w.CurrentChannel(), 1);
    w.AudioBlock(2);
    EXPECT_EQ(w.CurrentChannel(), 1);
    w.LzBlock();
    w.Literal(1);
    EXPECT_EQ(w.CurrentChannel(), 1);
}

/* ---- Solid streams and the end-of-member switch ------------------------- */

struct SolidPair {
    Bytes first_full;    // the first member's data with the whole table read after the switch
    Rar20Writer first;
    size_t switch_byte;
};

// A first member ending with a switch to tables that give every symbol a
// code but shaped unlike the member's own.
SolidPair WriteFirstOfPair()
{
    SolidPair p;
    p.first.LzBlockWith(RarFullLzLengths());
    p.first.Literals("the first member of a solid pair; ");
    p.first.Match(30, 20);
    std::vector<uint8_t> next = RarFullLzLengths();
    std::swap(next['n'], next[297]);   // lengths 8 and 9 trade places
    p.first_full = p.first.FinishWithSwitch(0, next);
    p.switch_byte = p.first.LastSwitchByte();
    return p;
}

// Extracts a member of a solid archive and returns the code lengths in
// force behind it: those its last table read, at its end, gave.
Bytes LengthsReadBy(const std::vector<RarTestMember> &members, const std::string &name)
{
    EXPECT_EQ(ExtractFrom(members, name, nullptr, 0x08).result, 1);
    return Bytes(rar_prev_lengths, rar_prev_lengths + RAR_LZ_LENGTHS);
}

Bytes WriteSecond(const SolidPair &p, bool switch_taken, Bytes &expected)
{
    Rar20Writer w = Rar20Writer::Continue(p.first, switch_taken);
    w.Literals("and the second, which goes on with what the first left");
    w.RecentMatch(0, 12);
    w.Match(40, 80);
    expected = w.Expected();
    return w.Finish();
}

TEST(RarDecode, SolidMemberStartsWithTheTablesTheFirstEndRead)
{
    // The second member is written for the tables the first one's switch
    // reads, or for those in force before it.
    struct Case {
        const char *name;
        int bytes_left;     // from the switch symbol's byte; 0: all of it
        bool switch_taken;
        int second_result;
    };
    const Case cases[] = {
        {"whole table read in the first member's data", 0, true, 1},
        // The step reads tables, partly from past the cut: they are not
        // those the second member was written for.
        {"five bytes left: the switch is read", 5, false, 0},
        {"four bytes left: the tables carry over", 4, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SolidPair p = WriteFirstOfPair();
        Bytes first = p.first_full;
        if (c.bytes_left)
            first.resize(p.switch_byte + size_t(c.bytes_left));
        Bytes second_expected;
        Bytes second = WriteSecond(p, c.switch_taken, second_expected);

        RarTestMember one = RarPackedMember("one", first, p.first.Expected());
        RarTestMember two = RarPackedMember("two", second, second_expected, 0x10);
        RarExtraction x = ExtractFrom({one, two}, "two", nullptr, 0x08);
        EXPECT_EQ(x.result, c.second_result);
        if (c.second_result) {
            EXPECT_EQ(x.data, second_expected);
        }
        RarExtraction y = ExtractFrom({one, two}, "one", nullptr, 0x08);
        EXPECT_EQ(y.result, 1);
        EXPECT_EQ(y.data, p.first.Expected());

        if (c.bytes_left != 5)
            continue;
        // The table read past the cut reads zeros, also when an earlier
        // member has left the whole table read in the input buffer: the
        // same lengths as from data padded with zeros to the full length,
        // and not the tables the whole read would give, with which the
        // switched second member would come out whole.
        Bytes padded = first;
        padded.resize(p.first_full.size());
        RarTestMember lead = RarPackedMember("lead", p.first_full, {});
        RarTestMember one_padded = RarPackedMember("one", padded, p.first.Expected());
        EXPECT_EQ(LengthsReadBy({lead, one, two}, "one"), LengthsReadBy({one_padded, two}, "one"));
        Bytes switched_expected;
        RarTestMember two_switched =
            RarPackedMember("two", WriteSecond(p, true, switched_expected), switched_expected, 0x10);
        for (const RarTestMember &second_member : {two, two_switched}) {
            RarExtraction after_lead = ExtractFrom({lead, one, second_member}, "two", nullptr, 0x08);
            RarExtraction from_padded = ExtractFrom({one_padded, second_member}, "two", nullptr, 0x08);
            EXPECT_EQ(after_lead.result, 0);
            EXPECT_EQ(after_lead.result, from_padded.result);
        }
    }
}

// A multimedia member that ends with a table switch hands the tables read
// there, LZ or multimedia, to the next member of the solid stream.
TEST(RarDecode, SolidMemberAfterAMultimediaMemberStartsWithTheTablesItsEndRead)
{
    for (int channels : {0, 2}) {
        SCOPED_TRACE(channels ? "multimedia tables" : "LZ tables");
        Rar20Writer first;
        first.AudioBlock(2);
        for (uint8_t b : Wave(600, 2, 3))
            first.AudioByte(b);
        Bytes first_packed =
            first.FinishWithSwitch(channels, channels ? RarFullAudioLengths(channels) : RarFullLzLengths());

        Rar20Writer second = Rar20Writer::Continue(first);
        if (channels) {
            for (uint8_t b : Wave(300, 2, 5))
                second.AudioByte(b);
        } else {
            second.Literals("text after a multimedia member");
            second.Match(30, 100);
        }
        Bytes second_packed = second.Finish();

        std::vector<RarTestMember> members = {RarPackedMember("one", first_packed, first.Expected()),
                                              RarPackedMember("two", second_packed, second.Expected(), 0x10)};
        RarExtraction x = ExtractFrom(members, "two", nullptr, 0x08);
        EXPECT_EQ(x.result, 1);
        EXPECT_EQ(x.data, second.Expected());
    }
}

TEST(RarDecode, SolidStreamCarriesWindowDistancesAndPredictor)
{
    Rar20Writer a;
    a.AudioBlock(2);
    for (uint8_t b : Wave(999, 2, 3))
        a.AudioByte(b);
    a.LzBlockWith(RarFullLzLengths());
    a.Literals("lz after audio");
    a.Match(20, 500);
    Bytes a_packed = a.Finish();

    Rar20Writer b = Rar20Writer::Continue(a);
    b.RecentMatch(0, 9);
    b.Match(50, 1000);
    b.AudioBlock(2, true);
    for (uint8_t v : Wave(333, 2, 4))   // goes on from channel 1 with the weights a left
        b.AudioByte(v);
    Bytes b_packed = b.Finish();

    RarTestMember stored = RarStoredMember("stored", "a stored member in between changes nothing");
    std::vector<RarTestMember> members = {RarPackedMember("a", a_packed, a.Expected()), stored,
                                          RarPackedMember("b", b_packed, b.Expected(), 0x10)};
    for (const char *name : {"a", "stored", "b"}) {
        SCOPED_TRACE(name);
        RarExtraction x = ExtractFrom(members, name, nullptr, 0x08);
        EXPECT_EQ(x.result, 1);
    }
    EXPECT_EQ(ExtractFrom(members, "b", nullptr, 0x08).data, b.Expected());
    // Not solid: the second member is decoded on its own and fails.
    EXPECT_EQ(ExtractFrom(members, "b").result, 0);
}

// Members of a solid archive that start a stream of their own (no flag
// 0x10) find the window cleared of what the members before them wrote,
// whether those filled and wrapped the window or wrote only a little.
TEST(RarDecode, EveryNewStreamStartsFromAClearedWindow)
{
    Rar20Writer big = WriteLargeMember(1200000, 8);
    Bytes big_packed = big.Finish();
    auto reach_back = [](const std::string &text, uint32_t distance) {
        Rar20Writer w;
        w.LzBlock();
        w.Literals(text);
        w.Match(40, distance);
        w.Literals("end");
        return w;
    };
    Rar20Writer small = reach_back("after the big one", 300000);
    Rar20Writer last = reach_back("after the small one", 1048000);
    Bytes small_packed = small.Finish(), last_packed = last.Finish();
    std::vector<RarTestMember> members = {RarPackedMember("big", big_packed, big.Expected()),
                                          RarPackedMember("small", small_packed, small.Expected()),
                                          RarPackedMember("last", last_packed, last.Expected())};
    EXPECT_EQ(ExtractFrom(members, "small", nullptr, 0x08).data, small.Expected());
    EXPECT_EQ(ExtractFrom(members, "last", nullptr, 0x08).data, last.Expected());
}

/* ---- Enciphered members ------------------------------------------------- */

Bytes Encipher(const Bytes &data, const char *password) { return RarEncipher(data, password); }

TEST(RarDecode, EncipheredPackedMemberAcrossRefills)
{
    Rar20Writer w;
    w.LzBlock();
    RarWriteLz(w, RandomBytes(60000, 12, 64), 1 << 20);
    Bytes packed = w.Finish();
    ASSERT_GT(packed.size(), 20000u);
    RarTestMember m = RarPackedMember("secret.bin", Encipher(packed, "s3cret"), w.Expected(), 0x04);
    EXPECT_EQ(ExtractFrom({m}, "secret.bin", "s3cret").data, w.Expected());
    EXPECT_EQ(ExtractFrom({m}, "secret.bin", nullptr).result, 0);
    EXPECT_EQ(ExtractFrom({m}, "secret.bin", "S3cret").result, 0);
}

// The bytes of a cipher block that the packed data cut short are zeros,
// not what an earlier member of the walk left in the input buffer. Here the
// earlier member's packed data end with the very bytes cut off (behind
// its stream, so it decodes as usual): deciphered with them, the cut
// block would come out as written and the member whole.
TEST(RarDecode, CipherBlockCutShortIsFilledWithZeros)
{
    Rar20Writer w;
    w.LzBlock();
    w.Literals("a member whose last cipher block the packed size cuts short");
    const Bytes packed = w.Finish();
    const size_t cut = packed.size();   // the stream's own bytes; the block's padding goes
    ASSERT_NE(cut % 16, 0u);
    const Bytes enciphered = Encipher(packed, "pw");
    RarTestMember whole = RarPackedMember("secret", enciphered, w.Expected(), 0x04);
    RarTestMember shortened = whole;
    shortened.data.resize(cut);

    Rar20Writer lead_writer;
    lead_writer.LzBlock();
    lead_writer.Literals("lead");
    Bytes lead_data = lead_writer.Finish();
    ASSERT_LT(lead_data.size(), cut);
    lead_data.resize(cut);
    lead_data.insert(lead_data.end(), enciphered.begin() + long(cut), enciphered.end());
    RarTestMember lead = RarPackedMember("lead", lead_data, lead_writer.Expected());

    EXPECT_EQ(ExtractFrom({lead, whole}, "secret", "pw", 0x08).data, w.Expected());
    EXPECT_EQ(ExtractFrom({lead, shortened}, "secret", "pw", 0x08).result, 0);
    EXPECT_EQ(ExtractFrom({shortened}, "secret", "pw").result, 0);
}

TEST(RarDecode, StoredEncipheredMembers)
{
    struct Case {
        const char *name;
        size_t contents;
        size_t packed;    // enciphered bytes kept
        int result;
    };
    const Case cases[] = {
        {"20 bytes in two blocks", 20, 32, 1},
        {"a whole number of blocks", 48, 48, 1},
        {"packed data shorter than the member", 40, 16, 0},
        {"packed data ending inside a block", 40, 20, 0},
        {"empty", 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes contents = RandomBytes(c.contents, 21);
        Bytes enciphered = Encipher(contents, "pw");
        enciphered.resize(c.packed);
        RarTestMember m;
        m.name = "s";
        m.data = enciphered;
        m.unpacked_size = uint32_t(contents.size());
        m.file_crc = TestCrc32(contents.data(), contents.size());
        m.method = 0x30;
        m.flags = 0x8004;
        RarExtraction x = ExtractFrom({m}, "s", "pw");
        EXPECT_EQ(x.result, c.result);
        if (c.result) {
            EXPECT_EQ(x.data, contents);
        }
    }
}

TEST(RarDecode, OldEncryptionVersionsReadTheDataAsStored)
{
    // Version 15 with a password: the bytes are handed on undeciphered, and
    // each fill and refill says so. Plain data therefore decode.
    Rar20Writer w;
    w.LzBlock();
    RarWriteLz(w, RandomBytes(26000, 13, 64), 1 << 20);
    Bytes packed = w.Finish();
    ASSERT_GT(packed.size(), 8192u + 8160u);
    ASSERT_LE(packed.size(), 8192u + 2 * 8160u);
    RarTestMember m = RarPackedMember("old", packed, w.Expected(), 0x04);
    m.unpack_version = 15;
    RarLogCapture log;
    RarExtraction x = ExtractFrom({m}, "old", "pw");
    EXPECT_EQ(x.result, 1);
    int said = 0;
    for (const auto &e : log.Entries())
        said += e == "Old Crypt() not supported!";
    EXPECT_EQ(said, 3);
}

}  // namespace
