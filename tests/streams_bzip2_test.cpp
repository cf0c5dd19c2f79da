// bzip2 files decoded on every core give what the sequential decoder gives:
// the same bytes, in whatever pieces they are read, and the same ending, for
// whole files, damaged ones and those whose blocks do not cut cleanly; with
// one worker as with many. The cut finds a magic at every bit.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bzip2_parallel.h"
#include "bzip2_split.h"
#include "member_streams.h"
#include "stream_bytes.h"

namespace fs = std::filesystem;
using stream_bytes::Bzip2Of;

namespace {

// Text of words drawn at random: blocks of some hundred kilobytes packed.
std::string Words(size_t length, unsigned seed = 1)
{
    static const char *const kWords[] = {"archive", "member", "stream", "block", "the",  "of",    "a",
                                         "bzip2",   "core",   "bytes",  "file",  "and",  "window", "list"};
    std::mt19937 rng(seed);
    std::string text;
    while (text.size() < length) {
        text += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
        text += rng() % 9 == 0 ? '\n' : ' ';
    }
    text.resize(length);
    return text;
}

// Bytes whose every block packs with the block magic in its table of the
// byte values used: the values of groups 0x20, 0x30, 0x70, 0x90 and 0xF0 in
// use make the 16-bit map 0x3141, and those used of 0x20 and 0x30 make the
// next two maps 0x5926 and 0x5359. No byte repeats four times, so that the
// run-length step adds no other values.
std::string FalseMagicData(size_t length)
{
    const std::string values = std::string("!#$'*-.") + "13679;<?" + "\x70\x90\xF0";
    std::mt19937 rng(7);
    std::string data;
    while (data.size() < length) {
        char c = values[rng() % values.size()];
        if (data.size() >= 3 && data[data.size() - 1] == c && data[data.size() - 2] == c && data[data.size() - 3] == c)
            continue;
        data += c;
    }
    return data;
}

class ScratchFile {
public:
    ScratchFile() : m_path((fs::temp_directory_path() / ("penderlin-bzip2-" + std::to_string(getpid()))).string())
    {
    }
    ~ScratchFile() { std::remove(m_path.c_str()); }
    const std::string &Write(const std::string &bytes)
    {
        std::ofstream(m_path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
        return m_path;
    }

private:
    std::string m_path;
};

// All that a reader gives, read in pieces of a size, as the extractor reads.
struct Outcome {
    std::string bytes;
    bool firstFailed = false;  // the first read gave -1: no file is made
    long last = 0;             // 0 at the end, -1 after damage
    MemberData::Ending ending = MemberData::Ending::NotYet;
};

Outcome ReadAll(MemberData &reader, size_t pieceSize)
{
    Outcome outcome;
    std::vector<char> piece(pieceSize);
    for (bool first = true;; first = false) {
        const long got = reader.Read(piece.data(), piece.size());
        if (got <= 0) {
            outcome.firstFailed = first && got < 0;
            outcome.last = got;
            break;
        }
        outcome.bytes.append(piece.data(), static_cast<size_t>(got));
    }
    outcome.ending = reader.HowItEnded();
    return outcome;
}

void ExpectSame(const Outcome &expected, const Outcome &actual)
{
    EXPECT_EQ(expected.bytes.size(), actual.bytes.size());
    EXPECT_TRUE(expected.bytes == actual.bytes) << "the bytes differ";
    EXPECT_EQ(expected.firstFailed, actual.firstFailed);
    EXPECT_EQ(expected.last, actual.last);
    EXPECT_EQ(static_cast<int>(expected.ending), static_cast<int>(actual.ending));
}

// The file through the sequential decoder, then on every core with one
// worker and with several, read in pieces of the extractor's size and of
// an odd one: the sequential decoder's outcome, every time. The sequential
// decoder is to take over from the given offset, where one is given.
Outcome CompareWithSequential(const std::string &path, std::optional<int64_t> takeOverAt,
                              std::initializer_list<unsigned> workerCounts = {1, 3, 8})
{
    Bzip2Streams sequential(path.c_str());
    const Outcome expected = ReadAll(sequential, 1 << 20);
    for (unsigned workers : workerCounts) {
        for (size_t pieceSize : {size_t{1} << 20, size_t{4097}}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, pieces of " + std::to_string(pieceSize));
            ParallelBzip2Streams parallel(path.c_str(), workers);
            EXPECT_TRUE(parallel.StartsWithMember());
            ExpectSame(expected, ReadAll(parallel, pieceSize));
            if (takeOverAt) {
                EXPECT_EQ(*takeOverAt, parallel.SequentialFrom());
            }
        }
    }
    return expected;
}

std::string Flipped(std::string bytes, size_t at)
{
    bytes[at] ^= 0x10;
    return bytes;
}

TEST(Bzip2OnEveryCore, WholeFilesComeOutExact)
{
    const std::string text = Words(3000000);
    const std::string zeros(12000000, '\0');  // a 100 kB block of it unpacks to 5 MB
    const std::string a = Words(150000, 2), b = Words(700000, 3), c = Words(40000, 4);
    std::string pieces;  // streams of 100,000 bytes each, as parallel compressors write them
    for (size_t at = 0; at < text.size(); at += 100000)
        pieces += Bzip2Of(text.substr(at, 100000), 9);
    struct Case {
        const char *label;
        std::string file, data;
        size_t padding;  // behind the last stream
    } cases[] = {
        {"one stream of many blocks", Bzip2Of(text, 1), text, 0},
        {"streams of different levels, an empty one among them",
         Bzip2Of(a, 1) + Bzip2Of(b, 9) + Bzip2Of("", 5) + Bzip2Of(c, 3), a + b + c, 0},
        {"a stream for every 100,000 bytes", pieces, text, 0},
        {"blocks of one repeated byte", Bzip2Of(zeros + a, 1), zeros + a, 0},
        {"zero padding behind the last stream", Bzip2Of(text, 2) + std::string(5000, '\0'), text, 5000},
    };
    ScratchFile file;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome =
            CompareWithSequential(file.Write(c.file), static_cast<int64_t>(c.file.size() - c.padding));
        EXPECT_TRUE(outcome.bytes == c.data);
        EXPECT_EQ(0, outcome.last);
        EXPECT_EQ(static_cast<int>(MemberData::Ending::Whole), static_cast<int>(outcome.ending));
    }
}

TEST(Bzip2OnEveryCore, DamagedFilesComeOutAsTheSequentialDecoderGivesThem)
{
    const std::string text = Words(2000000);
    const std::string one = Bzip2Of(text, 1);
    const std::string first = Bzip2Of(Words(300000, 5), 1), middle = Bzip2Of(Words(300000, 6), 2),
                      last = Bzip2Of(Words(300000, 7), 1);
    const int64_t behindOne = static_cast<int64_t>(one.size()), middleStart = static_cast<int64_t>(first.size());
    struct Case {
        const char *label;
        std::string file;
        MemberData::Ending ending;
        int64_t takeOverAt;
    } cases[] = {
        {"a middle block damaged", Flipped(one, one.size() / 2), MemberData::Ending::Damaged, 0},
        {"the first block damaged", Flipped(one, 100), MemberData::Ending::Damaged, 0},
        {"a middle stream damaged", first + Flipped(middle, middle.size() / 2) + last, MemberData::Ending::Damaged,
         middleStart},
        {"cut inside a block", one.substr(0, one.size() / 2), MemberData::Ending::Damaged, 0},
        {"cut inside the end of the stream", one.substr(0, one.size() - 3), MemberData::Ending::Damaged, 0},
        {"the combined CRC wrong", Flipped(one, one.size() - 2), MemberData::Ending::Damaged, 0},
        {"data behind the last stream", one + "trailing words", MemberData::Ending::ForeignTail, behindOne},
        {"zeros and then data behind the last stream", one + std::string(100, '\0') + "x",
         MemberData::Ending::ForeignTail, behindOne},
        {"a stream header of no level behind", one + "BZh0" + middle.substr(4), MemberData::Ending::ForeignTail,
         behindOne},
    };
    ScratchFile file;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = CompareWithSequential(file.Write(c.file), c.takeOverAt);
        EXPECT_EQ(static_cast<int>(c.ending), static_cast<int>(outcome.ending));
    }
}

// Damage of every kind anywhere: a bit flipped, a byte added or the file
// cut, in blocks, magics, CRCs, stream headers and padding alike.
TEST(Bzip2OnEveryCore, DamageAnywhereComesOutAsTheSequentialDecoderGivesIt)
{
    const std::string whole = Bzip2Of(Words(250000, 10), 1) + Bzip2Of("", 4) + Bzip2Of(Words(120000, 11), 1);
    std::mt19937 rng(12);
    ScratchFile file;
    for (int round = 0; round < 30; ++round) {
        std::string damaged = whole;
        const size_t at = rng() % whole.size();
        switch (round % 3) {
        case 0:
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << (rng() % 8)));
            break;
        case 1:
            damaged.insert(at, 1, static_cast<char>(rng()));
            break;
        case 2:
            damaged.resize(at);
            break;
        }
        SCOPED_TRACE("round " + std::to_string(round) + " at " + std::to_string(at));
        if (damaged.size() >= 4 && bzip2_split::IsStreamHeader(reinterpret_cast<const unsigned char *>(damaged.data())))
            CompareWithSequential(file.Write(damaged), std::nullopt, {1, 4});
    }
}

// Extraction reads on every core a file large enough to gain from it, also
// one that packs many large blocks into a few bytes; a small one of few
// blocks goes to the sequential decoder.
TEST(Bzip2OnEveryCore, ChosenForFilesThatGainFromIt)
{
    struct Case {
        const char *label;
        std::string file;
        bool parallel;
    } cases[] = {
        {"a small text", Bzip2Of(Words(50000), 9), false},
        {"a text of two blocks", Bzip2Of(Words(150000), 1), false},
        {"a text of three blocks", Bzip2Of(Words(250000), 1), true},
        {"long runs of one byte in three blocks", Bzip2Of(std::string(12000000, 'z'), 1), true},
        {"a large text", Bzip2Of(Words(2000000), 9), true},
    };
    ScratchFile file;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::unique_ptr<MemberData> reader = OpenBzip2Streams(file.Write(c.file).c_str());
        EXPECT_EQ(c.parallel, dynamic_cast<ParallelBzip2Streams *>(reader.get()) != nullptr);
    }
}

// Records what the cut meets.
class CutRecord : public bzip2_split::Sink {
public:
    bool StreamStart(uint64_t) override { return ++streams, true; }
    bool Block(std::vector<unsigned char>, uint32_t) override { return ++blocks, true; }
    bool StreamEnd(uint32_t) override { return true; }
    void Doubt() override { doubted = true; }
    void Rest(uint64_t) override {}
    int streams = 0, blocks = 0;
    bool doubted = false;
};

int CountBlocks(const std::string &path)
{
    const int file = open(path.c_str(), O_RDONLY);
    CutRecord record;
    bzip2_split::Split(file, 0, record);
    close(file);
    return record.blocks;
}

// A block magic inside a block cuts it in two, neither of which decodes
// alone: the sequential decoder takes over from that stream's start, and
// the bytes still come out exact.
TEST(Bzip2OnEveryCore, ABlockMagicInsideABlockStillGivesExactBytes)
{
    const std::string tricky = FalseMagicData(250000);  // three blocks at level 1
    const std::string a = Words(400000, 8), b = Words(300000, 9);
    ScratchFile file;
    const std::string &path = file.Write(Bzip2Of(tricky, 1));
    ASSERT_EQ(6, CountBlocks(path)) << "each block's table holds a block magic";

    const std::string before = Bzip2Of(a, 1);
    struct Case {
        const char *label;
        std::string file, data;
        int64_t takeOverAt;  // the start of the stream that holds the false magics
    } cases[] = {
        {"one stream", Bzip2Of(tricky, 1), tricky, 0},
        {"the middle one of three streams", before + Bzip2Of(tricky, 1) + Bzip2Of(b, 1), a + tricky + b,
         static_cast<int64_t>(before.size())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const Outcome outcome = CompareWithSequential(file.Write(c.file), c.takeOverAt);
        EXPECT_TRUE(outcome.bytes == c.data);
        EXPECT_EQ(static_cast<int>(MemberData::Ending::Whole), static_cast<int>(outcome.ending));
    }
}

// Each magic is found at every bit it can start at, and nowhere else.
TEST(Bzip2Cut, FindsAMagicAtEveryBit)
{
    std::mt19937 rng(3);
    for (uint64_t magic : {bzip2_split::BLOCK_MAGIC, bzip2_split::END_MAGIC}) {
        for (uint64_t start = 0; start < 40; ++start) {
            SCOPED_TRACE("magic at bit " + std::to_string(start));
            std::vector<unsigned char> bytes(16);
            for (unsigned char &byte : bytes)
                byte = static_cast<unsigned char>(rng() % 2 ? 0x00 : 0xFF);
            for (int bit = 0; bit < 48; ++bit) {
                const uint64_t at = start + static_cast<uint64_t>(bit);
                const int value = static_cast<int>((magic >> (47 - bit)) & 1);
                bytes[at / 8] = static_cast<unsigned char>((bytes[at / 8] & ~(0x80 >> (at % 8))) |
                                                           (value << (7 - at % 8)));
            }
            uint64_t found = 0;
            bool isEnd = false;
            ASSERT_TRUE(bzip2_split::FindMagic(bytes.data(), bytes.size(), 0, 1000, found, isEnd));
            EXPECT_EQ(start, found);
            EXPECT_EQ(magic == bzip2_split::END_MAGIC, isEnd);
            EXPECT_FALSE(bzip2_split::FindMagic(bytes.data(), bytes.size(), start + 1, 1000, found, isEnd));
            EXPECT_FALSE(bzip2_split::FindMagic(bytes.data(), bytes.size(), 0, start, found, isEnd));
            // Cut off by the end of the bytes, it is not found.
            EXPECT_FALSE(bzip2_split::FindMagic(bytes.data(), static_cast<size_t>((start + 47) / 8), 0, 1000,
                                                found, isEnd));
        }
    }
}

}  // namespace
