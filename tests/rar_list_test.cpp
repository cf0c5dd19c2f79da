// Listing: every real archive of the fixtures, and the listing's failures.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "rar_archive_builder.h"
#include "rar_internal.h"
#include "rar_log_capture.h"
#include "vostrel.h"

namespace {

// The host_os byte values the expectations use; the fixture table names no other host.
enum Host : uint8_t { kMsDos = 0, kWin32 = 2, kUnix = 3 };

// One expected list node, compared field by field with the RarListNode at the same position.
// name_size is kept apart from name because the size the header records can differ from the length
// of the name string, as with a name that ends at a zero byte.
struct Member {
    std::string name;
    uint16_t name_size;
    uint8_t host_os;
    uint32_t packed_size;
    uint32_t unpacked_size;
    uint32_t file_crc;
    const char *time;  // "YYYY-MM-DD hh:mm:ss", as a DOS date and time
    uint8_t unpack_version;
    uint8_t method;
    uint32_t attributes;
};

// One parameter of the listing suite: the fixture file, its nodes in archive order, and the whole
// sequence log.Lines() must give, so one extra or missing log entry fails the test.
struct Listing {
    const char *file;
    std::vector<Member> members;
    std::vector<unsigned> log_lines;
};

// Sets name_size to the name's length, for the usual case; names whose recorded size differs are
// written as Member literals in the table instead.
Member M(const std::string &name, uint8_t host, uint32_t packed, uint32_t unpacked, uint32_t crc, const char *time,
         uint8_t version, uint8_t method, uint32_t attributes)
{
    return Member{name, static_cast<uint16_t>(name.size()), host, packed, unpacked, crc, time, version, method,
                  attributes};
}

// Packs the text into the layout that node->dos_time is compared against: year minus 1980 from bit
// 25 up, month from bit 21, day from 16, hour from 11, minute from 5, and seconds halved in the
// low five bits. For "2011-09-12 12:17:32" that is 31<<25 | 9<<21 | 12<<16 | 12<<11 | 17<<5 | 16,
// and t_none, with every field zero, gives 0. Text that does not parse as six numbers gives
// 0xFFFFFFFF.
uint32_t DosTime(const char *text)
{
    unsigned y, mo, d, h, mi, s;
    if (sscanf(text, "%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &s) != 6)
        return 0xFFFFFFFF;
    return (y - 1980) << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s / 2;
}

// Builds `times` copies of `line`, followed by `tail`. Repeat(662, 5, {466}) gives five 662s and
// then 466: one 662 for each of the five members of that fixture.
std::vector<unsigned> Repeat(unsigned line, int times, std::vector<unsigned> tail)
{
    std::vector<unsigned> out(static_cast<size_t>(times), line);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Header fields as an independent parser dumped them. 662 marks a header
// whose CRC the reader cannot confirm over its fixed fields and name: a
// damaged header, or extended times (flag 0x1000) the RAR program's CRC
// also covers.
const std::vector<Listing> &Fixtures()
{
    const char *t_readme = "2026-04-25 07:35:44";
    const char *t_secret = "2026-07-27 10:47:24";
    const char *t_zx = "2011-09-12 12:17:32";
    // Every field is zero, so DosTime gives 0; members listed with this time are expected to
    // report a dos_time of 0.
    const char *t_none = "1980-00-00 00:00:00";
    // Built once, on the first call, and kept for the process. Every entry with members ends its
    // log with 466. The entries with no members expect a count of 0, and some of them also end
    // with 466: the walk ran without finding a file block.
    static const std::vector<Listing> all = {
        {"bitplane__readme_154_normal.bitflip.rar",
         {M("README.md", kMsDos, 2068, 20582, 0x509E5E3C, t_readme, 15, 0x33, 0x20)},
         {662, 466}},
        {"bitplane__readme_154_normal.rar",
         {M("README.md", kMsDos, 2068, 4198, 0x509E5E3C, t_readme, 15, 0x33, 0x20)},
         {466}},
        {"bitplane__readme_154_normal.trunc-half.rar",
         {M("README.md", kMsDos, 2068, 4198, 0x509E5E3C, t_readme, 15, 0x33, 0x20)},
         {466}},
        {"junrar__abnormal_bad-header-crc.rar",
         {M("payload.txt", kUnix, 27, 27, 0x1D02B36E, "2026-01-01 01:00:00", 20, 0x30, 0x81A4)},
         {662, 466}},
        {"junrar__abnormal_corrupt-header.rar", {}, {466}},
        {"junrar__abnormal_loop1.rar", {}, {466}},
        {"junrar__abnormal_mainHeaderNull.rar", {}, {828, 437}},
        {"junrar__abnormal_method36.rar",
         {M("foo\\bar.txt", kUnix, 13, 4, 0xCC7B39E1, "2012-09-04 18:25:14", 36, 0x33, 0x81B4),
          M("foo", kUnix, 0, 0, 0x00000000, "2012-09-04 18:25:14", 20, 0x30, 0x41FD)},
         {662, 466}},
        {"junrar__abnormal_void-dist-v20.rar",
         {M("void20", kUnix, 16, 6, 0x00000000, t_none, 20, 0x35, 0x20)},
         {466}},
        {"junrar__audio_BoatModernEnglish-audio-text-unpack20.rar",
         {M("BoatModernEnglish.wav", kWin32, 27902, 56464, 0x82D2ED89, "2022-03-10 11:02:20", 20, 0x35, 0x20),
          M("LICENSE.txt", kWin32, 107, 107, 0x8EAF20C4, "2022-03-10 11:05:10", 20, 0x30, 0x20)},
         {466}},
        {"junrar__mkdir-escape.rar",
         {M("../extract_evil/../extract/payload.txt", kUnix, 1, 1, 0x8CDC1683, t_none, 29, 0x30, 0x20)},
         {662, 466}},
        {"junrar__parent-dir.rar",
         {M("..\\..\\tmp\\existing-file", kUnix, 12, 12, 0x890F8218, "2025-01-01 00:00:00", 0, 0x30, 0x81A4)},
         {466}},
        {"junrar__rar14-password-stored.rar", {}, {800, 437}},
        {"junrar__rar15-password-stored.rar",
         {M("SECRET.TXT", kMsDos, 87, 87, 0x967E05A2, t_secret, 15, 0x30, 0x20)},
         {466}},
        {"junrar__rar20-password-compressed.rar",
         {M("SECRET.TXT", kMsDos, 96, 87, 0x967E05A2, t_secret, 20, 0x33, 0x20)},
         {466}},
        {"junrar__rar20-password-stored.rar",
         {M("SECRET.TXT", kMsDos, 96, 87, 0x967E05A2, t_secret, 20, 0x30, 0x20)},
         {466}},
        {"junrar__sibling-prefix-traversal.rar",
         {M("../extract_evil/pwned.txt", kMsDos, 24, 24, 0x1E109F1C, t_none, 20, 0x30, 0x20)},
         {466}},
        // f0 lacks flag 0x8000, so its packed bytes are read as the next
        // block, which ends the walk before f1.
        {"junrar__solid_v20-solid-negative-backref.rar",
         {M("f0", kUnix, 16, 1, 0x00000000, t_none, 20, 0x31, 0x20)},
         {466}},
        {"libarchive__test_read_format_rar.rar",
         {M("test.txt", kUnix, 20, 20, 0xBEC8A242, "2011-06-26 14:53:46", 20, 0x30, 0x81A4),
          M("testlink", kUnix, 8, 8, 0xB6C9447B, "2011-06-24 09:38:34", 20, 0x30, 0xA1FF),
          M("testdir\\test.txt", kUnix, 20, 20, 0xBEC8A242, "2011-06-26 14:59:06", 20, 0x30, 0x81A4),
          M("testdir", kUnix, 0, 0, 0x00000000, "2011-06-26 14:59:06", 20, 0x30, 0x41ED),
          M("testemptydir", kUnix, 0, 0, 0x00000000, "2011-06-21 21:28:58", 20, 0x30, 0x41ED)},
         Repeat(662, 5, {466})},
        {"libarchive__test_read_format_rar_endarc_huge.rar", {}, {437}},
        {"libarchive__test_read_format_rar_invalid1.rar",
         {M("test", kUnix, 12, 3, 0xF007732D, "2014-12-08 19:52:30", 29, 0x33, 0x81A4)},
         {662, 466}},
        {"libarchive__test_read_format_rar_noeof.rar",
         {M("test.txt", kUnix, 20, 20, 0xBEC8A242, "2011-06-26 14:53:46", 20, 0x30, 0x81A4)},
         {662, 466}},
        // No main header behind the marker: the file block is taken for it.
        {"libarchive__test_read_format_rar_overflow.rar", {}, {466}},
        {"libarchive__test_read_format_rar_ppmd_use_after_free.rar", {}, {466}},
        {"libarchive__test_read_format_rar_subblock.rar",
         {M("test.txt", kUnix, 20, 20, 0xBEC8A242, "2011-06-26 14:53:46", 20, 0x30, 0x81A4)},
         {662, 466}},
        {"rarfile__rar15-comment.rar",
         {M("FILE1.TXT", kMsDos, 7, 7, 0xE27F07A9, "2010-11-03 19:49:32", 15, 0x33, 0x20),
          M("FILE2.TXT", kMsDos, 8, 8, 0x3C4306F7, "2010-11-03 19:49:38", 15, 0x30, 0x20)},
         {466}},
        {"rarfile__rar202-comment-nopsw.rar",
         {M("FILE1.TXT", kMsDos, 7, 7, 0x7A197DBA, "2010-11-03 00:27:28", 20, 0x30, 0x20),
          M("FILE2.TXT", kMsDos, 7, 7, 0x785FC3E3, "2010-11-03 00:27:34", 20, 0x30, 0x20)},
         {466}},
        {"rarfile__rar3-solid.rar",
         {M("stest1.txt", kUnix, 92, 2048, 0xC5B7E6A2, "2011-06-12 12:53:32", 29, 0x33, 0x81A4),
          M("stest2.txt", kUnix, 14, 2048, 0xC5B7E6A2, "2011-06-12 12:53:32", 29, 0x33, 0x81A4)},
         {662, 662, 466}},
        {"sharpcompress__Rar.malformed_512byte.rar",
         {M("dist\\files\\bin\\res\\common.pak", kWin32, 155750712, 476184576, 0x932B7C73, "2007-03-01 16:04:36", 29,
            0x33, 0x20)},
         {662, 466}},
        {"sharpcompress__Rar.rar",
         // Flag 0x200: a Unicode form of the name follows a zero byte.
         {Member{"\xe2\xa5\xe1\xe2.txt", 16, kWin32, 2714, 15498, 0x9BD160FA, "2011-06-23 21:35:52", 29, 0x33, 0x20},
          M("exe\\test.exe", kWin32, 18039, 45056, 0xCFB109C8, "2002-05-19 08:43:42", 29, 0x33, 0x20),
          M("jpg\\test.jpg", kWin32, 38976, 40372, 0x088814E3, "2011-07-05 17:00:16", 29, 0x33, 0x20),
          M("Empty", kWin32, 0, 0, 0x00000000, "2011-07-05 16:39:52", 20, 0x30, 0x10),
          M("exe", kWin32, 0, 0, 0x00000000, "2011-07-05 16:58:08", 20, 0x30, 0x10),
          M("jpg", kWin32, 0, 0, 0x00000000, "2011-07-05 17:00:52", 20, 0x30, 0x10)},
         Repeat(662, 6, {466})},
        {"sharpcompress__Rar15.rar",
         {M("EXE", kWin32, 0, 0, 0x00000000, "2023-02-19 09:20:50", 15, 0x33, 0x10),
          M("EXE\\TEST.EXE", kWin32, 18672, 45056, 0xCFB109C8, "2022-08-01 19:23:04", 15, 0x33, 0x20),
          M("JPG", kWin32, 0, 0, 0x00000000, "2023-02-19 09:20:50", 15, 0x33, 0x10),
          M("JPG\\TEST.JPG", kWin32, 38760, 40372, 0x088814E3, "2022-08-01 19:23:04", 15, 0x33, 0x20),
          M("TECT.TXT", kWin32, 2815, 15498, 0x9BD160FA, "2022-08-01 19:23:04", 15, 0x33, 0x20)},
         {466}},
        {"sharpcompress__Rar2.rar",
         {M("exe", kWin32, 0, 0, 0x00000000, "2022-02-15 12:08:16", 20, 0x35, 0x10),
          M("jpg", kWin32, 0, 0, 0x00000000, "2022-02-14 09:38:20", 20, 0x35, 0x10),
          M("exe\\test.exe", kWin32, 18349, 45056, 0xCFB109C8, "2022-02-14 09:38:20", 20, 0x35, 0x20),
          M("jpg\\test.jpg", kWin32, 38952, 40372, 0x088814E3, "2022-02-14 09:38:20", 20, 0x35, 0x20),
          // A Unicode name follows a zero byte: the name ends there, its size does not.
          Member{"????.txt", 17, kWin32, 2706, 15498, 0x9BD160FA, "2022-02-14 09:38:20", 20, 0x35, 0x20}},
         {466}},
        {"ssokolow__testfile.rar3.wincon.sfx.exe", {}, {828, 437}},
        {"zxtune__test_v2.rar",
         {M("p0.bin", kWin32, 16384, 16384, 0x10751ABA, t_zx, 20, 0x30, 0x2020),
          M("p1.bin", kWin32, 8245, 16384, 0x10751ABA, t_zx, 20, 0x31, 0x2020),
          M("p2.bin", kWin32, 8244, 16384, 0x10751ABA, t_zx, 20, 0x32, 0x2020),
          M("p3.bin", kWin32, 8184, 16384, 0x10751ABA, t_zx, 20, 0x33, 0x2020),
          M("p4.bin", kWin32, 8182, 16384, 0x10751ABA, t_zx, 20, 0x34, 0x2020),
          M("p5.bin", kWin32, 8185, 16384, 0x10751ABA, t_zx, 20, 0x35, 0x2020),
          M("pMM.bin", kWin32, 13321, 16384, 0x10751ABA, t_zx, 20, 0x33, 0x20)},
         {466}},
        {"zxtune__test_v2solid5.rar",
         {M("p5.bin", kWin32, 8185, 16384, 0x10751ABA, t_zx, 20, 0x35, 0x2020),
          M("p5_solid.bin", kWin32, 50, 16384, 0x10751ABA, t_zx, 20, 0x35, 0x2020)},
         {466}},
    };
    // A reference into the static, so ValuesIn reads values that outlive this call.
    return all;
}

// Has no body of its own: TestWithParam supplies GetParam(), and there is one instance for each
// Listing in Fixtures().
class FixtureListing : public ::testing::TestWithParam<Listing> {};

// Test names accept only letters, digits and underscores, so every other character of the file
// name becomes '_': "a-b.rar" becomes "a_b_rar". The cast to unsigned char keeps bytes above 127
// valid input for isalnum.
std::string FixtureName(const ::testing::TestParamInfo<Listing> &info)
{
    std::string name;
    for (const char *p = info.param.file; *p; ++p)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

}  // namespace

// Lists the fixture and checks the count first. It then walks the linked list in archive order,
// checks that the list ends exactly after the expected members, and compares the full log.
TEST_P(FixtureListing, ListsEveryFileBlockWithItsFields)
{
    const Listing &expect = GetParam();
    RarLogCapture log;
    RarListNode *list = nullptr;
    const int count = rar_list_archive(RarFixturePath(expect.file).c_str(), &list);
    // ASSERT stops the test here, so a wrong count never leads into a walk of a list whose length
    // differs from the table.
    ASSERT_EQ(count, static_cast<int>(expect.members.size()));
    const RarListNode *node = list;
    for (const Member &m : expect.members) {
        // ASSERT rather than EXPECT, because the fields and node->next below would otherwise be
        // read through a null node.
        ASSERT_NE(node, nullptr);
        SCOPED_TRACE(m.name);
        EXPECT_EQ(std::string(node->name), m.name);
        EXPECT_EQ(node->name_size, m.name_size);
        EXPECT_EQ(node->host_os, m.host_os);
        EXPECT_EQ(node->packed_size, m.packed_size);
        EXPECT_EQ(node->unpacked_size, m.unpacked_size);
        EXPECT_EQ(node->file_crc, m.file_crc);
        // The expected time goes through DosTime, so an entry whose text does not parse compares
        // against 0xFFFFFFFF.
        EXPECT_EQ(node->dos_time, DosTime(m.time));
        EXPECT_EQ(node->unpack_version, m.unpack_version);
        EXPECT_EQ(node->method, m.method);
        EXPECT_EQ(node->attributes, m.attributes);
        node = node->next;
    }
    // The node after the last expected member must be null, so the listing holds no extra nodes.
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(log.Lines(), expect.log_lines);
    rar_release_list(list);
}

// Each instance is named with FixtureName, from its fixture file.
INSTANTIATE_TEST_SUITE_P(RealArchives, FixtureListing, ::testing::ValuesIn(Fixtures()), FixtureName);

// For these refused archives the count is 0, the caller's list head is not written, and the log
// holds exactly these two entries, in order.
TEST(RarList, OldFormatAndSelfExtractingArchivesLogWhyTheyAreRefused)
{
    struct Case {
        const char *file;
        std::vector<std::string> entries;
    } cases[] = {
        {"junrar__rar14-password-stored.rar",
         {"Attention: format as OLD detected! Can't handel archive!", "Not a RAR file"}},
        {"ssokolow__testfile.rar3.wincon.sfx.exe",
         {"unknown archive type (only plain RAR supported (normal and solid archives), SFX and Volumes are NOT "
          "supported!)",
          "Not a RAR file"}},
    };
    for (const Case &c : cases) {
        RarLogCapture log;
        // A non-null value that is never dereferenced. The list still equals it afterwards only if
        // the call never wrote *list; starting from nullptr could not show that, since the call
        // might write nullptr itself.
        RarListNode *const untouched = reinterpret_cast<RarListNode *>(0x1);
        RarListNode *list = untouched;
        EXPECT_EQ(rar_list_archive(RarFixturePath(c.file).c_str(), &list), 0);
        EXPECT_EQ(list, untouched);
        EXPECT_EQ(log.Entries(), c.entries) << c.file;
    }
}

TEST(RarList, EarlyFailuresLeaveTheListHeadUntouched)
{
    // 100 'x' bytes, which no archive block can be read from, for the not-a-RAR case.
    RarTempFile not_rar(RarWriteTempFile(std::vector<uint8_t>(100, 'x'), "notrar"));
    struct Case {
        std::string path;
        std::vector<unsigned> lines;
        std::vector<std::string> entries;
    } cases[] = {
        {"/nonexistent-penderlin-dir/none.rar", {444}, {"Error opening file."}},
        {not_rar.path(), {828, 437}, {"", "Not a RAR file"}},
    };
    for (const Case &c : cases) {
        RarLogCapture log;
        RarListNode *const untouched = reinterpret_cast<RarListNode *>(0x1);
        RarListNode *list = untouched;
        EXPECT_EQ(rar_list_archive(c.path.c_str(), &list), 0);
        EXPECT_EQ(list, untouched);
        EXPECT_EQ(log.Lines(), c.lines);
        // Only the last entry is compared, so the empty entry expected before "Not a RAR file" is
        // not checked.
        EXPECT_EQ(log.Entries().back(), c.entries.back());
        // After an early failure the globals rar_arc_file and rar_window must both be null again,
        // so no file or window is left behind for the next call.
        EXPECT_EQ(rar_arc_file, nullptr);
        EXPECT_EQ(rar_window, nullptr);
    }
}

// An archive built with no blocks, and one holding only a block of type 0x7B with flag 0x4000. The
// listing starts, finds no file block, returns 0 and writes nullptr to the head; the early-failure
// tests expect the opposite, a head left untouched.
TEST(RarList, ArchiveWithoutFileBlocksGivesAnEmptyList)
{
    RarTempFile empty(RarArchiveBuilder().WriteTemp("empty"));
    RarTempFile only_end(RarArchiveBuilder().AddBlock(0x7B, 0x4000, {}).WriteTemp("onlyend"));
    for (const RarTempFile *f : {&empty, &only_end}) {
        RarLogCapture log;
        // Here the sentinel must be overwritten with nullptr.
        RarListNode *list = reinterpret_cast<RarListNode *>(0x1);
        EXPECT_EQ(rar_list_archive(f->c_str(), &list), 0);
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(log.Entries(), std::vector<std::string>{"Couldn't read next filename from archive (I/O error)."});
        EXPECT_EQ(log.Lines(), std::vector<unsigned>{466});
    }
}

// A file inside a directory, a directory entry (method 0x30, attributes 0x10), an empty stored
// file, then a 0x7B block with flag 0x4000. The nodes come in archive order, and the count is 3.
TEST(RarList, MembersInArchiveOrderAndTheEndEntry)
{
    RarTestMember dir;
    dir.name = "dir";
    dir.method = 0x30;
    dir.attributes = 0x10;
    RarTempFile archive(RarArchiveBuilder()
                            .AddMember(RarStoredMember("dir\\a.txt", "alpha"))
                            .AddMember(dir)
                            .AddMember(RarStoredMember("b.txt", ""))
                            .AddBlock(0x7B, 0x4000, {})
                            .WriteTemp("three"));
    RarLogCapture log;
    RarListNode *list = nullptr;
    ASSERT_EQ(rar_list_archive(archive.c_str(), &list), 3);
    std::vector<std::string> names;
    for (RarListNode *n = list; n; n = n->next)
        names.push_back(n->name);
    EXPECT_EQ(names, (std::vector<std::string>{"dir\\a.txt", "dir", "b.txt"}));
    // "alpha" is stored, so its packed size is its 5 bytes.
    EXPECT_EQ(list->packed_size, 5u);
    EXPECT_EQ(log.Lines(), std::vector<unsigned>{466});
    // Also after a listing that succeeds, no archive file or window may remain.
    EXPECT_EQ(rar_arc_file, nullptr);
    EXPECT_EQ(rar_window, nullptr);
    rar_release_list(list);
}

// A block of type 0x77 between two members ends the walk. The count is 1, only the node before the
// block is returned, and the log holds just the sub-header entry under 471.
TEST(RarList, SubBlockEndsTheListingWithTheNodesSoFar)
{
    RarTempFile archive(RarArchiveBuilder()
                            .AddMember(RarStoredMember("one", "1"))
                            .AddBlockWithData(0x77, 0, {'x'}, {'d', 'd'})
                            .AddMember(RarStoredMember("two", "2"))
                            .WriteTemp("sub"));
    RarLogCapture log;
    RarListNode *list = nullptr;
    ASSERT_EQ(rar_list_archive(archive.c_str(), &list), 1);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "one");
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"Sorry, sub-headers not supported."});
    EXPECT_EQ(log.Lines(), std::vector<unsigned>{471});
    rar_release_list(list);

    // Before the first file block: no nodes at all.
    RarTempFile first(RarArchiveBuilder().AddBlock(0x77, 0, {'x'}).AddMember(RarStoredMember("two", "2")).WriteTemp("sub0"));
    // Cleared, so the second archive's lines are compared on their own.
    log.Clear();
    // With the block first, the head is written even though nothing was found, so the sentinel
    // must become nullptr.
    list = reinterpret_cast<RarListNode *>(0x1);
    EXPECT_EQ(rar_list_archive(first.c_str(), &list), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(log.Lines(), std::vector<unsigned>{471});
}

// A name with a zero byte lists as the bytes before that zero ("abc"), while name_size keeps the 7
// the header records. A 300-byte name comes back as 259 bytes with a name_size of 259, and an
// empty name gives "" with size 0.
TEST(RarList, NodeNamesAreHeapCopiesUpToTheFirstZeroByte)
{
    RarTestMember zero = RarStoredMember(std::string("abc\0def", 7), "z");
    RarTestMember cut = RarStoredMember(std::string(300, 'L'), "long");
    RarTempFile archive(RarArchiveBuilder().AddMember(zero).AddMember(cut).AddMember(RarStoredMember("", "e")).WriteTemp("names"));
    RarListNode *list = nullptr;
    ASSERT_EQ(rar_list_archive(archive.c_str(), &list), 3);
    EXPECT_STREQ(list->name, "abc");
    EXPECT_EQ(list->name_size, 7);
    // The 300 'L's of the stored name come back as 259, and the recorded size reports 259 too.
    EXPECT_EQ(std::string(list->next->name), std::string(259, 'L'));
    EXPECT_EQ(list->next->name_size, 259);
    EXPECT_STREQ(list->next->next->name, "");
    EXPECT_EQ(list->next->next->name_size, 0);
    rar_release_list(list);
}

// Every prefix of a one-member archive is listed, from zero bytes up to the whole file.
TEST(RarList, HostileAndDamagedArchivesEnd)
{
    // Crafted sizes, loops and cut files: each listing must end (the suite
    // runs under a time limit) without touching memory it does not own.
    std::vector<uint8_t> loop = RarArchiveBuilder().AddMember(RarStoredMember("a", "b")).Bytes();
    for (size_t cut = 0; cut <= loop.size(); ++cut) {
        RarTempFile f(RarWriteTempFile(std::vector<uint8_t>(loop.begin(), loop.begin() + cut), "cut"));
        RarListNode *list = nullptr;
        int n = rar_list_archive(f.c_str(), &list);
        // A prefix can hold at most the single member, so no cut may report more than one node.
        EXPECT_LE(n, 1);
        // On a count of 0, nullptr is passed instead of list, so only a list the call reported is
        // released.
        rar_release_list(n ? list : nullptr);
    }
}

// rar_release_list(nullptr) must return without effect. Then a whole seven-member list from a
// fixture is released.
TEST(RarRelease, NullAndWholeLists)
{
    rar_release_list(nullptr);
    RarListNode *list = nullptr;
    ASSERT_EQ(rar_list_archive(RarFixturePath("zxtune__test_v2.rar").c_str(), &list), 7);
    rar_release_list(list);  // leak checking counts the seven nodes and names
}
