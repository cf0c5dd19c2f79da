// The block format: marker test, the walk and its stop rules, where a
// member's data begin, and name comparison.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rar_archive_builder.h"
#include "rar_internal.h"
#include "rar_log_capture.h"
#include "vostrel.h"

namespace {

// Asks the walk to stop at file blocks and also at sub-blocks; without RAR_FIND_SUBBLOCKS,
// sub-blocks are passed over.
const int kWalk = RAR_FIND_SUBBLOCKS | RAR_BLOCK_FILE;

std::vector<uint8_t> Bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Opens an archive as the operations do and stands at its first block.
class BlockWalk : public ::testing::Test {
protected:
    // rar_arc_file is global, so it is closed and cleared here; tests that open several archives
    // call TearDown themselves between them.
    void TearDown() override
    {
        if (rar_arc_file)
            fclose(rar_arc_file);
        rar_arc_file = nullptr;
    }

    // Replacing file_ deletes the previous temp file. The CRC table is built before anything is
    // read. After a successful marker test, the seek adds what header_size declares beyond the
    // RAR_MAIN_HEAD_SIZE bytes already read, so the position lands at the first block. Returns -1
    // if the file cannot be opened, otherwise rar_check_marker's result.
    int Open(const std::vector<uint8_t> &bytes)
    {
        file_.reset(new RarTempFile(RarWriteTempFile(bytes, "walk")));
        rar_build_crc_table();
        rar_arc_file = fopen(file_->c_str(), "rb");
        if (!rar_arc_file)
            return -1;
        int ok = rar_check_marker();
        if (ok)
            rar_fseek(rar_arc_file, static_cast<long>(rar_main_head.header_size) - RAR_MAIN_HEAD_SIZE, SEEK_CUR);
        return ok;
    }

    int Open(const RarArchiveBuilder &b) { return Open(b.Bytes()); }

    long Tell() const { return ftell(rar_arc_file); }

    // Shrinks to the count fread returned, so a read at the end of the file yields fewer bytes,
    // not zeros.
    std::vector<uint8_t> ReadHere(size_t n)
    {
        std::vector<uint8_t> out(n);
        out.resize(fread(out.data(), 1, n, rar_arc_file));
        return out;
    }

    // Names of the file blocks the walk yields, up to its end or a sub-block.
    std::vector<std::string> WalkNames()
    {
        std::vector<std::string> names;
        while (rar_find_block(kWalk) > 0 && rar_block_head.header_type == RAR_BLOCK_FILE) {
            names.push_back(rar_file_head.name);
            rar_fseek(rar_arc_file, rar_next_block_pos, SEEK_SET);
        }
        return names;
    }

    std::unique_ptr<RarTempFile> file_;
};

const RarTestMember kFirst = RarStoredMember("first.txt", "first contents");
const RarTestMember kSecond = RarStoredMember("second.txt", "second");

}  // namespace

TEST_F(BlockWalk, MarkerTestOutcomes)
{
    // Built with an explicit length because the marker's last byte is zero.
    const std::string rar(std::string("Rar!\x1A\x07\x00", 7));
    // A 13-byte main header: type byte 0x73 at offset 2 and header_size 13 at offset 5, CRC field
    // zero.
    const std::string main13("\0\0\x73\0\0\x0d\0\0\0\0\0\0\0", 13);  // header_size 13
    const std::string joined = "unknown archive type (only plain RAR supported (normal and solid archives), "
                               "SFX and Volumes are NOT supported!)";
    struct Case {
        const char *what;
        std::string bytes;
        int result;
        std::vector<unsigned> lines;
        std::vector<std::string> entries;
    } cases[] = {
        {"six bytes", rar.substr(0, 6), 0, {}, {}},
        {"empty file", "", 0, {}, {}},
        {"older format", "RE~^\x01\x02\x03rest", 0, {800}, {"Attention: format as OLD detected! Can't handel archive!"}},
        {"older format, short", "RE~^", 0, {}, {}},
        {"executable stub", std::string("MZ\x90\x00\x03\x00\x00\x00\x04\x00", 10), 0, {828}, {joined}},
        {"marker with a wrong last byte", rar.substr(0, 6) + "\x01" + std::string(13, '\0'), 0, {828}, {joined}},
        {"main header cut short", rar + std::string(12, '\0'), 0, {}, {}},
        {"standard marker", rar + main13, 1, {}, {}},
        {"alternative marker", "Morvix!" + main13, 1, {}, {}},
    };
    for (const Case &c : cases) {
        RarLogCapture log;
        EXPECT_EQ(Open(Bytes(c.bytes)), c.result) << c.what;
        EXPECT_EQ(log.Lines(), c.lines) << c.what;
        EXPECT_EQ(log.Entries(), c.entries) << c.what;
        // 7 marker bytes plus the 13-byte main header: the offset of the first block.
        if (c.result == 1) {
            EXPECT_EQ(Tell(), 20) << c.what;
        }
        // Closes the handle before the next case opens its own.
        TearDown();
    }
}

TEST_F(BlockWalk, AlternativeMarkerReadsLikeTheStandardOne)
{
    ASSERT_EQ(Open(RarArchiveBuilder().Marker("Morvix!").AddMember(kFirst).AddMember(kSecond)), 1);
    EXPECT_EQ(WalkNames(), (std::vector<std::string>{"first.txt", "second.txt"}));
}

TEST_F(BlockWalk, MainHeaderSizePlacesTheFirstBlock)
{
    // 20 and 51 exceed the 13-byte image (the builder pads with zeros), and the first block must
    // still be found at 7 + size.
    for (uint16_t size : {13, 20, 51}) {
        ASSERT_EQ(Open(RarArchiveBuilder().MainHeaderSize(size).AddMember(kFirst)), 1);
        EXPECT_EQ(rar_main_head.header_size, size);
        // For a file block the walk returns 32 plus the name's length: 32 + 9 for "first.txt".
        ASSERT_EQ(rar_find_block(kWalk), 32 + 9);
        EXPECT_EQ(rar_block_pos, 7 + size);
        TearDown();
    }
}

TEST_F(BlockWalk, EndsRightBehindTheMainHeader)
{
    ASSERT_EQ(Open(RarArchiveBuilder()), 1);
    // Nothing follows the main header, so the walk meets the end of the file and returns 0.
    EXPECT_EQ(rar_find_block(kWalk), 0);
}

TEST_F(BlockWalk, HeaderSizesOfSixOrLessEndTheWalk)
{
    // Sizes 0 to 6 are below the 7-byte common header, so the block cannot be stepped over; the
    // walk returns 0 instead of reaching the member behind it.
    for (uint16_t size = 0; size <= 6; ++size) {
        // A 32-byte image whose header_size is too small, then a real member.
        std::vector<uint8_t> bad = {0, 0, 0x7A, 0, 0, static_cast<uint8_t>(size), 0};
        bad.resize(32, 0);
        ASSERT_EQ(Open(RarArchiveBuilder().AddRawBlock(bad).AddMember(kFirst)), 1);
        EXPECT_EQ(rar_find_block(kWalk), 0) << "header_size " << size;
        TearDown();
    }
    // Seven is the least a block can be: the walk steps over it.
    std::vector<uint8_t> seven = {0, 0, 0x7A, 0, 0, 7, 0};
    ASSERT_EQ(Open(RarArchiveBuilder().AddRawBlock(seven).AddMember(kFirst)), 1);
    EXPECT_EQ(WalkNames(), std::vector<std::string>{"first.txt"});
}

TEST_F(BlockWalk, NextPositionBeyondTheLargestFilePositionEndsTheWalk)
{
    // Past 0x7FFFFFFF, and past 4 GiB where 32-bit sums would wrap round
    // to a position behind the block.
    for (uint32_t packed : {0x7FFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFFFu}) {
        ASSERT_EQ(Open(RarArchiveBuilder().AddBlock(0x7A, 0x8000, {}, packed).AddMember(kFirst)), 1);
        EXPECT_EQ(rar_find_block(kWalk), 0) << packed;
        TearDown();
        RarTestMember huge = kFirst;
        huge.packed_size_override = packed;
        ASSERT_EQ(Open(RarArchiveBuilder().AddMember(huge).AddMember(kSecond)), 1);
        EXPECT_EQ(rar_find_block(kWalk), 0) << packed;
        TearDown();
    }
    // Right at the limit the position is still taken; the file just ends there.
    const uint32_t to_limit = 0x7FFFFFFFu - 20 - 11;
    ASSERT_EQ(Open(RarArchiveBuilder().AddBlock(0x7A, 0x8000, {}, to_limit).AddMember(kFirst)), 1);
    EXPECT_EQ(rar_find_block(kWalk), 0);
    EXPECT_EQ(rar_next_block_pos, 0x7FFFFFFF);
}

TEST_F(BlockWalk, OtherBlocksArePassedOverBySize)
{
    // The data of a long block hold what looks like a member; only the
    // member behind it may be found.
    const std::vector<uint8_t> decoy = RarArchiveBuilder().AddMember(RarStoredMember("decoy", "x")).Bytes();
    // Drops the 20 prefix bytes, leaving a bare file block (header and data) to serve as the
    // comment block's data.
    const std::vector<uint8_t> decoy_block(decoy.begin() + 20, decoy.end());
    ASSERT_EQ(Open(RarArchiveBuilder().AddBlockWithData(0x75, 0, Bytes("comment"), decoy_block).AddMember(kFirst)), 1);
    EXPECT_EQ(WalkNames(), std::vector<std::string>{"first.txt"});
    TearDown();

    // Without flag 0x8000 a block ends with its header, whatever its size field says.
    ASSERT_EQ(Open(RarArchiveBuilder().AddBlock(0x75, 0, Bytes("comment"), 0xFFFFFFFF).AddMember(kFirst)), 1);
    EXPECT_EQ(WalkNames(), std::vector<std::string>{"first.txt"});
    TearDown();

    // Main-header and end-of-archive types are passed over like any other.
    ASSERT_EQ(Open(RarArchiveBuilder().AddBlock(0x73, 0, Bytes("xxxxxx")).AddMember(kFirst).AddBlock(0x7B, 0x4000, {})), 1);
    EXPECT_EQ(WalkNames(), std::vector<std::string>{"first.txt"});
}

TEST_F(BlockWalk, ShortLastBlockEndsTheWalkAndRestoresTheFileHeader)
{
    ASSERT_EQ(Open(RarArchiveBuilder().AddMember(kFirst).AddBlock(0x7B, 0x4000, {})), 1);
    ASSERT_GT(rar_find_block(kWalk), 0);
    const RarFileHeader before = rar_file_head;
    rar_fseek(rar_arc_file, rar_next_block_pos, SEEK_SET);
    const long end_block = Tell();
    // The 7-byte end block is too short to be read as a file header, so the walk ends; the
    // position is put back at that block's start. rar_file_head keeps the previous member's
    // fields, compared byte for byte.
    EXPECT_EQ(rar_find_block(kWalk), 0);
    EXPECT_EQ(Tell(), end_block);
    EXPECT_EQ(memcmp(&rar_file_head, &before, sizeof before), 0);
}

TEST_F(BlockWalk, SubBlockStopsTheWalkAndLeavesTheFileHeaderAlone)
{
    ASSERT_EQ(Open(RarArchiveBuilder().AddMember(kFirst).AddBlockWithData(0x77, 0, Bytes("sub"), Bytes("data"))
                       .AddMember(kSecond)),
              1);
    ASSERT_EQ(rar_find_block(kWalk), 32 + 9);
    const RarFileHeader before = rar_file_head;
    rar_fseek(rar_arc_file, rar_next_block_pos, SEEK_SET);
    const long sub_start = Tell();
    // A sub-block stop returns 32, with no name length added, and fills only rar_block_head.
    EXPECT_EQ(rar_find_block(kWalk), 32);
    EXPECT_EQ(rar_block_head.header_type, 0x77);
    EXPECT_EQ(rar_block_head.header_size, 7 + 4 + 3);
    EXPECT_EQ(rar_block_head.packed_size, 4u);
    EXPECT_EQ(rar_block_pos, sub_start);
    // A 14-byte header plus 4 data bytes.
    EXPECT_EQ(rar_next_block_pos, sub_start + 14 + 4);
    // Unlike a file block stop, which leaves the position at the data, a sub-block stop goes back
    // to the block's start.
    EXPECT_EQ(Tell(), sub_start);
    EXPECT_EQ(memcmp(&rar_file_head, &before, sizeof before), 0);

    // Without bit 0x8000 of the request, sub-blocks are passed over.
    EXPECT_EQ(rar_find_block(RAR_BLOCK_FILE), 32 + 10);
    EXPECT_STREQ(rar_file_head.name, "second.txt");
}

TEST_F(BlockWalk, FileBlockStopFillsHeaderNameAndBlockHead)
{
    RarTestMember m = kFirst;
    // Flag 0x04 (encrypted, in the builder's terms) is carried into both header copies; the walk
    // yields the block as it would any other.
    m.flags = 0x8004;
    m.host_os = 3;
    m.dos_time = 0x5C993C76;
    m.unpack_version = 15;
    m.attributes = 0x81A4;
    ASSERT_EQ(Open(RarArchiveBuilder().AddMember(m)), 1);
    RarLogCapture log;
    ASSERT_EQ(rar_find_block(kWalk), 32 + 9);
    EXPECT_STREQ(rar_file_head.name, "first.txt");
    EXPECT_EQ(rar_file_head.flags, 0x8004);
    // 32 fixed bytes plus the 9-byte name.
    EXPECT_EQ(rar_file_head.header_size, 41);
    EXPECT_EQ(rar_file_head.packed_size, 14u);
    EXPECT_EQ(rar_file_head.unpacked_size, 14u);
    EXPECT_EQ(rar_file_head.host_os, 3);
    EXPECT_EQ(rar_file_head.file_crc, m.file_crc);
    EXPECT_EQ(rar_file_head.dos_time, 0x5C993C76u);
    EXPECT_EQ(rar_file_head.unpack_version, 15);
    EXPECT_EQ(rar_file_head.method, 0x30);
    EXPECT_EQ(rar_file_head.attributes, 0x81A4u);
    EXPECT_EQ(rar_block_head.header_type, 0x74);
    EXPECT_EQ(rar_block_head.flags, 0x8004);
    EXPECT_EQ(rar_block_head.header_size, 41);
    EXPECT_EQ(rar_block_head.header_crc, rar_file_head.header_crc);
    // 20 prefix bytes + 41 header bytes + the 14 bytes of "first contents".
    EXPECT_EQ(rar_next_block_pos, 20 + 41 + 14);
    EXPECT_TRUE(log.Lines().empty());  // header CRC confirmed
}

TEST_F(BlockWalk, PackedDataBeginHeaderSizeIntoTheBlock)
{
    // Extended times, a file comment: fields between the name and the data.
    for (size_t extra : {0, 1, 8, 25}) {
        RarTestMember m = kFirst;
        m.extra.assign(extra, 0xEE);
        ASSERT_EQ(Open(RarArchiveBuilder().AddMember(m).AddMember(kSecond)), 1);
        RarLogCapture log;
        ASSERT_EQ(rar_find_block(kWalk), 32 + 9);
        // Data start header_size bytes into the block, not right behind the name, so the extra
        // bytes are skipped.
        EXPECT_EQ(Tell(), rar_block_pos + rar_file_head.header_size) << extra;
        EXPECT_EQ(ReadHere(m.data.size()), m.data) << extra;
        // The RAR program's CRC covers the extra fields, the reader's does not.
        EXPECT_EQ(log.Lines(), extra ? std::vector<unsigned>{662} : std::vector<unsigned>{}) << extra;
        // The next block is reached by rar_next_block_pos, which must also count the extra bytes.
        rar_fseek(rar_arc_file, rar_next_block_pos, SEEK_SET);
        EXPECT_EQ(WalkNames(), std::vector<std::string>{"second.txt"});
        TearDown();
    }
}

TEST_F(BlockWalk, LongNameIsCutAndItsDataStillFound)
{
    RarTestMember m = RarStoredMember(std::string(300, 'n'), "data behind a long name");
    ASSERT_EQ(Open(RarArchiveBuilder().AddMember(m).AddMember(kSecond)), 1);
    RarLogCapture log;
    // The return value counts the 259 bytes kept, not the 300 stored, and name_size is cut to
    // match; header_size still places the data.
    ASSERT_EQ(rar_find_block(kWalk), 32 + 259);
    EXPECT_EQ(rar_file_head.name_size, 259);
    EXPECT_EQ(std::string(rar_file_head.name), std::string(259, 'n'));
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"file header broken"});
    EXPECT_EQ(ReadHere(m.data.size()), m.data);
    rar_fseek(rar_arc_file, rar_next_block_pos, SEEK_SET);
    EXPECT_EQ(WalkNames(), std::vector<std::string>{"second.txt"});
}

TEST_F(BlockWalk, HeaderSizeSmallerThanTheNameDoesNoHarm)
{
    // Each value is below the true 41: 7 is the least a block can be, and 36 stops inside the
    // name. The full name is still read, yet the data are taken to start header_size bytes in,
    // among the header's own bytes.
    for (int header_size : {7, 20, 32, 36}) {
        RarTestMember m = kFirst;  // 32 + 9 bytes of header really
        m.header_size_override = header_size;
        ASSERT_EQ(Open(RarArchiveBuilder().AddMember(m).AddMember(kSecond)), 1);
        ASSERT_EQ(rar_find_block(kWalk), 32 + 9) << header_size;
        EXPECT_STREQ(rar_file_head.name, "first.txt");
        EXPECT_EQ(Tell(), rar_block_pos + header_size);
        EXPECT_EQ(rar_next_block_pos, rar_block_pos + header_size + 14);
        // The walk goes on forward from there, through whatever it finds.
        int32_t last = rar_block_pos;
        for (int steps = 0; steps < 100; ++steps) {
            rar_fseek(rar_arc_file, rar_next_block_pos, SEEK_SET);
            if (rar_find_block(kWalk) == 0)
                break;
            EXPECT_GE(rar_block_pos, last + 7);
            last = rar_block_pos;
        }
        TearDown();
    }
}

TEST_F(BlockWalk, HeaderCrcMismatchIsOnlyLogged)
{
    RarTestMember broken = kFirst;
    broken.break_header_crc = true;
    ASSERT_EQ(Open(RarArchiveBuilder().AddMember(broken).AddMember(kSecond)), 1);
    RarLogCapture log;
    EXPECT_EQ(WalkNames(), (std::vector<std::string>{"first.txt", "second.txt"}));
    EXPECT_EQ(log.Lines(), std::vector<unsigned>{662});
}

TEST_F(BlockWalk, NameWithAZeroByteKeepsAllItsBytes)
{
    RarTestMember m = RarStoredMember(std::string("abc\0def", 7), "x");
    ASSERT_EQ(Open(RarArchiveBuilder().AddMember(m)), 1);
    ASSERT_EQ(rar_find_block(kWalk), 32 + 7);
    // name_size counts all 7 bytes, and the name buffer keeps the bytes after the zero, with a
    // terminating zero at index 7.
    EXPECT_EQ(rar_file_head.name_size, 7);
    EXPECT_EQ(std::string(rar_file_head.name, 8), std::string("abc\0def\0", 8));
}

TEST_F(BlockWalk, FileEndingInsideTheNameLeavesZeros)
{
    std::vector<uint8_t> bytes = RarArchiveBuilder().AddMember(RarStoredMember("abcdefghij", "x")).Bytes();
    // 20 prefix bytes + 32 fixed header bytes + 4 name bytes: the file ends inside the name.
    bytes.resize(20 + 32 + 4);
    ASSERT_EQ(Open(bytes), 1);
    ASSERT_EQ(rar_find_block(kWalk), 32 + 10);
    // The 4 name bytes that were there are kept; the rest of the 10 bytes and the terminator are
    // zero.
    EXPECT_EQ(std::string(rar_file_head.name, 11), std::string("abcd\0\0\0\0\0\0\0", 11));
}

TEST(RarNames, ComparisonFoldsSeparatorsAndAsciiCase)
{
    struct Case {
        std::string wanted, stored;
        bool equal;
    } cases[] = {
        {"DIR\\FILE.TXT", "dir/file.txt", true},
        {"a_b", "A\\B", true},
        {"a/b", "a_b", true},
        {"dir\\sub/file", "DIR_SUB_FILE", true},
        {"file.txt", "file.txt ", false},
        {"file1", "file2", false},
        {"\xe4.txt", "\xc4.txt", false},  // letters above 0x7F keep their case
        {"", "", true},
        {std::string(511, 'a'), std::string(511, 'A'), true},
    };
    for (const Case &c : cases) {
        // Each pair is checked in both orders, as the result must not depend on which name comes
        // first.
        EXPECT_EQ(rar_name_compare(c.wanted.c_str(), c.stored.c_str()) == 0, c.equal) << c.wanted << " / " << c.stored;
        EXPECT_EQ(rar_name_compare(c.stored.c_str(), c.wanted.c_str()) == 0, c.equal) << c.stored << " / " << c.wanted;
    }
    // The arguments stay as they were.
    char wanted[] = "dir\\file.txt";
    rar_name_compare(wanted, "DIR/FILE.TXT");
    EXPECT_STREQ(wanted, "dir\\file.txt");
}

TEST(RarNames, NamesTooLongForTheWorkingCopiesNeverMatchNorOverflow)
{
    // 600 and 512 bytes are too long even when identical, while the 511-byte pair above still
    // matches: the limit lies between 511 and 512.
    const std::string longer(600, 'a');
    EXPECT_NE(rar_name_compare(longer.c_str(), longer.c_str()), 0);
    EXPECT_NE(rar_name_compare(longer.c_str(), "a"), 0);
    EXPECT_NE(rar_name_compare("a", longer.c_str()), 0);
    const std::string just_over(512, 'a');
    EXPECT_NE(rar_name_compare(just_over.c_str(), just_over.c_str()), 0);
}

TEST(RarNames, UpperCasingChangesOnlyAsciiLetters)
{
    // Every byte value from 1 to 255 in order, then a terminating zero, so one call covers the
    // whole range.
    char all[256];
    for (int i = 1; i < 256; ++i)
        all[i - 1] = static_cast<char>(i);
    all[255] = '\0';
    // rar_to_upper works in place and returns its argument.
    EXPECT_EQ(rar_to_upper(all), all);
    for (int i = 1; i < 256; ++i) {
        // Only 'a' to 'z' move, by 32; bytes above 0x7F stay as they are, as in the name
        // comparison.
        const int expect = (i >= 'a' && i <= 'z') ? i - 32 : i;
        EXPECT_EQ(static_cast<unsigned char>(all[i - 1]), expect) << i;
    }
}
