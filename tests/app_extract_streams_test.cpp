// What a gzip or bzip2 file holds beyond one whole member: further members
// (streams) are extracted after it, and a later one that is damaged or cut
// is reported; zero bytes behind the last are padding; data there that do
// not start another member are reported naming the file and not extracted;
// and a cut or damaged file gives every byte decoded before the fault, at
// least what bzip2 -dc recovers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_extract_support.h"
#include "stream_bytes.h"

using namespace extract_support;
using stream_bytes::Bzip2Of;
using stream_bytes::GzipOf;

namespace {

class ExtractingStreams : public ExtractTest {};

// What a tail brings to the log.
enum class Report { None, ForeignTail, Damaged };

// Behind the first member of a file: the data that come out, and the
// report the tail brings.
struct Tail {
    const char *label;
    std::string behind;
    std::string extracted;  // after the first member's data
    Report report;
};

// A second member, whole and damaged in three ways.
struct Second {
    std::string whole, badMagic, badCheck, cut;
};

std::vector<Tail> Tails(const Second &second)
{
    const std::string zeros(3000, '\0');
    // Longer than the piece of input read at a time.
    const std::string manyZeros(70000, '\0');
    return {
        {"a second member", second.whole, "second member\n", Report::None},
        {"a second member with its magic damaged", second.badMagic, "", Report::ForeignTail},
        {"a second member with its check damaged", second.badCheck, "second member\n", Report::Damaged},
        {"a second member cut short", second.cut, "second member\n", Report::Damaged},
        {"zero padding", zeros, "", Report::None},
        {"zeros and then something else", zeros + "x", "", Report::ForeignTail},
        {"zeros beyond the first piece of input and then something else", manyZeros + "x", "",
         Report::ForeignTail},
        {"zeros and then a second member", zeros + second.whole, "", Report::ForeignTail},
        {"a single byte", "\x1f", "", Report::ForeignTail},
    };
}

std::string Flipped(std::string bytes, size_t at)
{
    bytes[at] ^= 0x01;
    return bytes;
}

TEST_F(ExtractingStreams, WhatFollowsTheLastWholeMember)
{
    const std::string first = "first member\n", second = "second member\n";
    const std::string gzip = GzipOf(second), bzip2 = Bzip2Of(second);
    const Second gzipSecond = {gzip, Flipped(gzip, 1), Flipped(gzip, gzip.size() - 8),  // its CRC-32
                               gzip.substr(0, gzip.size() - 4)};                        // no length
    const Second bzip2Second = {bzip2, Flipped(bzip2, 2), Flipped(bzip2, bzip2.size() - 2),  // the stream CRC
                                bzip2.substr(0, bzip2.size() - 3)};  // the end of stream cut
    std::string bzip2BadSize = bzip2;
    bzip2BadSize[3] = '0';  // "BZh0": no block size
    struct Kind {
        std::string name;
        const char *archive;  // its member is "joined"
        std::string first;
        std::vector<Tail> tails;
    } kinds[] = {
        {"gzip", "joined.gz", GzipOf(first, "joined"), Tails(gzipSecond)},
        {"bzip2", "joined.bz2", Bzip2Of(first), Tails(bzip2Second)},
    };
    kinds[1].tails.push_back({"a second stream of no block size", bzip2BadSize, "", Report::ForeignTail});
    for (const Kind &kind : kinds) {
        for (const Tail &tail : kind.tails) {
            SCOPED_TRACE(std::string(kind.archive) + ": " + tail.label);
            fs::remove_all(out);
            const std::string archive = scratch / kind.archive;
            WriteFile(archive, kind.first + tail.behind);
            OpenShown(archive);
            LogCapture log;

            wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

            EXPECT_EQ(first + tail.extracted, ReadFile(out + "/joined"));
            const size_t reports = tail.report == Report::None ? 0 : 1;
            EXPECT_EQ(reports, log.errors.size()) << Joined(log.errors);
            if (log.errors.size() != reports)
                continue;
            if (tail.report == Report::ForeignTail) {
                EXPECT_TRUE(log.errors[0].Contains("\"joined\": the data after the last whole member of \"" +
                                                   archive + "\" do not start with another " + kind.name +
                                                   " member and were not extracted"))
                    << log.errors[0];
            } else if (tail.report == Report::Damaged) {
                EXPECT_TRUE(log.errors[0].Contains("\"joined\": the " + kind.name +
                                                   " data is damaged or ends early; the file holds what could "
                                                   "be read."))
                    << log.errors[0];
            }
        }
    }
}

std::string FromHex(const std::string &hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// A one-block stream of 5,000 bytes and more with one bit changed, which
// libbzip2 finds damaged only while writing the block out: bzip2 -dc gives
// its first 5,000 bytes.
const std::string kBlockDamagedInOutput = FromHex(
    "425a6831314159265359877ae6d900009d5404e20106403fc0042000083000cc314f2654f5186a186a78a00002449908c54f"
    "d53d3cd8d6b6a9536a9960392ef25c1b9b0536506200960121213b1da7eebedc69c782275086006adbefbd9dda2898c0b6ce"
    "252d0a2dbac3b5e6e8c2b3113f72334f24dd0659d14305c9d5f1e3f2a0866125398bb4b62c34878789b622290752e354555f"
    "c8edd25b412c11470d78bef67ef6ac6441c991c4f7a66a9204851640549af8bb9229c284843bd736c8");

// A cut loses the block it falls in and no more; of a damaged block, at
// least what bzip2 -dc writes is kept, also behind a whole stream.
TEST_F(ExtractingStreams, CutOrDamagedBzip2KeepsAtLeastWhatBzip2Keeps)
{
    const std::string text = Text(2500000);
    const std::string whole = Bzip2Of(text, 1);  // blocks of 100,000 bytes
    std::string damaged = whole;
    damaged[whole.size() * 3 / 4] ^= 0x55;
    struct Case {
        const char *label;
        std::string bytes;
        const std::string *text;  // what was packed, when the case knows it
        bool cut;
    } cases[] = {
        {"cut", whole.substr(0, whole.size() * 3 / 4), &text, true},
        {"a byte flipped", damaged, &text, false},
        {"a block found damaged as it is written out", kBlockDamagedInOutput, nullptr, false},
        {"that block behind a whole stream", Bzip2Of("first member\n") + kBlockDamagedInOutput, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(out);
        WriteFile(scratch / "text.bz2", c.bytes);
        ASSERT_TRUE(RunIn(scratch.Path(), "bzip2 -dc text.bz2 > recovered; true"));
        const std::string recovered = ReadFile(scratch / "recovered");
        ASSERT_GT(recovered.size(), 0u);
        OpenShown(scratch / "text.bz2");

        ExtractExpectingOneError(out, "\"text\": the bzip2 data is damaged or ends early; the file holds");

        const std::string kept = ReadFile(out + "/text");
        EXPECT_GE(kept.size(), recovered.size());
        EXPECT_TRUE(kept.compare(0, recovered.size(), recovered) == 0) << "what bzip2 -dc gives, and more";
        if (c.text) {
            EXPECT_LT(kept.size(), c.text->size());
        }
        if (c.cut) {
            EXPECT_TRUE(c.text->compare(0, kept.size(), kept) == 0) << "the text as it was, up to the cut";
        }
    }
}

}  // namespace
