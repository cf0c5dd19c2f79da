// CRC-32 and the debug log.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "rar_archive_builder.h"
#include "rar_internal.h"
#include "rar_log_capture.h"
#include "vostrel.h"

namespace {

uint32_t ReaderCrc(const void *data, unsigned size) { return ~rar_crc32(0xFFFFFFFFu, data, size); }

// Compares text with a shape: 'A' an upper-case letter, 'a' a lower-case
// one, '9' a digit, '_' a digit or a blank; any other character stands for itself.
bool MatchesShape(const std::string &text, const std::string &shape)
{
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        bool ok;
        switch (shape[i]) {
        case 'A': ok = c >= 'A' && c <= 'Z'; break;
        case 'a': ok = c >= 'a' && c <= 'z'; break;
        case '9': ok = c >= '0' && c <= '9'; break;
        case '_': ok = c == ' ' || (c >= '0' && c <= '9'); break;
        default: ok = c == shape[i]; break;
        }
        if (!ok)
            return false;
    }
    return true;
}

bool DirectoryExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(RarCrc, StandardCheckValueAndEmptyInput)
{
    rar_build_crc_table();
    EXPECT_EQ(ReaderCrc("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(ReaderCrc("", 0), 0u);
    EXPECT_EQ(rar_crc32(0x12345678u, "", 0), 0x12345678u);  // no inversion inside
    EXPECT_EQ(rar_crc_table[0], 0u);
    EXPECT_EQ(rar_crc_table[1], 0x77073096u);
    EXPECT_EQ(rar_crc_table[255], 0x2D02EF8Du);
}

TEST(RarCrc, AgreesWithAnIndependentCrcAndContinuesAcrossCalls)
{
    rar_build_crc_table();
    const std::vector<uint8_t> data = RandomBytes(1000, 7);
    const uint32_t whole = TestCrc32(data.data(), data.size());
    EXPECT_EQ(ReaderCrc(data.data(), static_cast<unsigned>(data.size())), whole);
    for (unsigned split : {0u, 1u, 2u, 31u, 500u, 999u, 1000u}) {
        uint32_t reg = rar_crc32(0xFFFFFFFFu, data.data(), split);
        reg = rar_crc32(reg, data.data() + split, static_cast<unsigned>(data.size()) - split);
        EXPECT_EQ(~reg, whole) << "split at " << split;
    }
}

// Long runs take another path than short ones and tails: every length
// around its steps, at every offset within a 16-byte block.
TEST(RarCrc, AgreesAtEveryLengthAndAlignment)
{
    rar_build_crc_table();
    const std::vector<uint8_t> data = RandomBytes(4200, 11);
    for (unsigned offset = 0; offset < 16; ++offset) {
        for (unsigned length : {0u, 15u, 16u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 200u, 4096u, 4183u}) {
            EXPECT_EQ(ReaderCrc(data.data() + offset, length), TestCrc32(data.data() + offset, length))
                << "length " << length << " at offset " << offset;
        }
    }
}

TEST(RarLog, BannerAndCompileStamp)
{
    RarLogCapture log;
    const std::string text = log.Text();
    const std::string banner = "Debug log of Morvix's Vostrel\n~^" + std::string(28, '~') + "^~\n";
    ASSERT_EQ(text.compare(0, banner.size(), banner), 0) << text;
    // __DATE__ and __TIME__ as the compiler writes them: "Jan  2 2003", "08:43:55".
    EXPECT_TRUE(MatchesShape(text.substr(banner.size()), "(executable compiled on Aaa _9 9999 at 99:99:99)\n\n"))
        << text;
    EXPECT_EQ(rar_log_on, 1);
}

TEST(RarLog, EntryLayout)
{
    RarLogCapture log;
    // Pretend the log was opened 15 ms ago; the test may take a few ms more.
    rar_log_start = rar_tick_count() - 15;
    rar_log_write("100% text, %s %u stays as it is", 466);
    const std::string text = log.Text();
    const std::string entry = text.substr(text.find("\n\n") + 2);
    const std::string rest = " ms (line 466 in vostrel):\n" + std::string(14, ' ') + "- 100% text, %s %u stays as it is\n";
    ASSERT_EQ(entry.size(), 1 + 8 + rest.size()) << "[" << entry << "]";
    EXPECT_EQ(entry.substr(0, 7), std::string(7, ' '));  // one blank, then the field of eight
    const unsigned ms = static_cast<unsigned>(std::stoul(entry.substr(1, 8)));
    EXPECT_GE(ms, 15u);
    EXPECT_LE(ms, 99u);
    EXPECT_EQ(entry.substr(9), rest);
}

TEST(RarLog, MillisecondsAreAnUnsignedDifference)
{
    RarLogCapture log;
    // A start "after" now, as across a wrap of the tick count: the
    // difference comes out as a large unsigned number, never negative.
    rar_log_start = rar_tick_count() + 1000;
    rar_log_write("wrapped", 1);
    const std::string text = log.Text();
    EXPECT_EQ(text.find('-', text.find("\n\n")), text.find("- wrapped")) << text;
    EXPECT_NE(text.find(" 42949"), std::string::npos) << text;
}

TEST(RarLog, HeaderReaderEntriesForTypesItDoesNotRead)
{
    struct Case {
        int type;
        unsigned line;
        const char *text;
    } cases[] = {
        {0x75, 726, "Comment headers not supported! Please create archives without comments."},
        {0x78, 729, "Protected headers not supported!"},
        {0x00, 732, "ShortBlockHeader not supported!"},
        {0x7A, 735, "Unknown//unsupported !"},
    };
    for (const Case &c : cases) {
        RarLogCapture log;
        EXPECT_EQ(rar_load_header(c.type), 0);
        EXPECT_EQ(log.Entries(), std::vector<std::string>{c.text});
        EXPECT_EQ(log.Lines(), std::vector<unsigned>{c.line});
    }
}

TEST(RarLog, NothingWrittenWhenTheDirectoryIsMissing)
{
    const std::string path = "/nonexistent-penderlin-dir/debug_vostrel.txt";
    rar_log_on = 0;
    rar_log_open(path.c_str());
    EXPECT_EQ(rar_log_on, 0);
    rar_log_write("dropped", 1);
    EXPECT_FALSE(FileExists(path));
    rar_log_path[0] = '\0';
}

TEST(RarLog, FirstOperationOfTheRunOpensTheBuiltInPathOnce)
{
    RarTempFile archive(RarArchiveBuilder().WriteTemp("firstuse"));
    rar_log_on = 0;
    rar_log_first = 1;
    RarListNode *list = nullptr;
    EXPECT_EQ(rar_list_archive(archive.c_str(), &list), 0);
    EXPECT_EQ(rar_log_first, 0);
    // The built-in path is left in rar_log_path whether or not it opened.
    const std::string path = rar_log_path;
    const std::string dir = path.substr(0, path.find_last_of('/'));
    ASSERT_FALSE(path.empty());
    if (DirectoryExists(dir)) {
        rar_log_on = 0;
        rar_log_path[0] = '\0';
        GTEST_SKIP() << dir << " exists here, so the log is on";
    }
    EXPECT_EQ(rar_log_on, 0);
    EXPECT_FALSE(FileExists(path));

    // Later operations do not try again.
    rar_log_first_use();
    EXPECT_EQ(rar_log_on, 0);
    rar_log_path[0] = '\0';
}

TEST(RarLog, OpenedOnceAndAppendedToAfterwards)
{
    RarLogCapture log;
    RarTempFile archive(RarArchiveBuilder().WriteTemp("append"));
    RarListNode *list = nullptr;
    rar_list_archive(archive.c_str(), &list);
    rar_list_archive(archive.c_str(), &list);
    const std::string text = log.Text();
    EXPECT_EQ(text.find("Debug log"), 0u);
    EXPECT_EQ(text.find("Debug log", 1), std::string::npos);
    EXPECT_EQ(log.Lines(), (std::vector<unsigned>{466, 466}));
}
