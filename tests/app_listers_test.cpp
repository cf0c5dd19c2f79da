// The zip, gzip, bzip2 and RAR listers, on archives made by the real tools
// or written byte by byte at test time, on the shared fixtures and on
// damaged or mislabelled files; member names from the listers to the cells.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "app_open_support.h"
#include "app_test_support.h"
#include "catalogue.h"
#include "list_view.h"
#include "main_frame.h"
#include "rar_archive_builder.h"
#include "stream_bytes.h"
#include "zip_bytes.h"

using namespace open_support;
using namespace stream_bytes;

namespace {

using Names = std::vector<std::string>;

// Expected compression percentage for a member, worked out here so that each lister's stored ratio
// can be checked. For the fixture member with size 108894 and packed 44986: perMille is 413, then
// (413 + 5) / 10 = 41, so the result is 100 - 41 = 59. A zero size, or packed data no smaller than
// the size, gives 0. This avoids dividing by zero and never gives a negative ratio.
int32_t RatioOf(int32_t size, int32_t packed)
{
    if (size == 0 || packed >= size)
        return 0;
    // The product is done in 64 bits because packed * 1000 would overflow int32 once packed passes
    // about 2.1 million.
    const int64_t perMille = static_cast<int64_t>(packed) * 1000 / size;
    return static_cast<int32_t>(100 - (perMille + 5) / 10);
}

// Checks every catalogued entry after a listing: it must have no password set, and its ratio must
// agree with RatioOf on its own size and packed values.
void ExpectFreshEntries()
{
    for (size_t i = 0; i < g_entries.Count(); ++i) {
        EXPECT_STREQ("", g_entries[i].GetPassword()) << i;
        EXPECT_EQ(RatioOf(g_entries[i].GetSize(), g_entries[i].GetPacked()), g_entries[i].GetRatio())
            << i;
    }
}

// Each test starts from the seeded catalogue and gets its own scratch directory. Tests that list
// several archives in a loop reseed first, so an empty result comes from that listing alone.
class Listing : public ::testing::Test {
protected:
    void SetUp() override { SeedCatalogue(); }
    ScratchDir scratch;
};

// ---- zip ----------------------------------------------------------------

TEST_F(Listing, ZipFromInfoZipListsFilesWithTheirDatesAndLeavesOutDirectoriesAndEmptyFiles)
{
    // The files come in three sizes: a 5000-byte text file, an empty file, and a 200000-byte file
    // two directories deep.
    WriteFile(scratch / "docs/readme.txt", Text(5000));
    WriteFile(scratch / "empty.txt", "");
    WriteFile(scratch / "numbers/deep/data.bin", Text(200000));
    WriteFile(scratch / "top.txt", "tiny");
    // The time is set on readme.txt before zipping. It is 15:04:30, and its even seconds survive
    // the zip format's two-second time resolution, so the time can be compared exactly.
    ASSERT_TRUE(RunIn(scratch.Path(), "touch -t 200212251504.30 docs/readme.txt"));
    ASSERT_TRUE(RunIn(scratch.Path(), "zip -q -r tree.zip docs empty.txt numbers top.txt"));

    ArchiveListCtrl::ListZip(scratch / "tree.zip");

    // Catalogue names read "path|name". The path keeps its trailing separator. empty.txt is
    // missing because zip stores it with no packed data.
    EXPECT_EQ((Names{"docs/|readme.txt", "numbers/deep/|data.bin", "|top.txt"}), CatalogueNames());
    EXPECT_EQ(3, g_entryCount);
    ASSERT_EQ(3u, g_entries.Count());
    EXPECT_EQ(LocalTime(2002, 12, 25, 15, 4, 30), g_entries[0].GetTime());
    EXPECT_EQ(5000, g_entries[0].GetSize());
    EXPECT_GT(g_entries[0].GetPacked(), 0);
    EXPECT_LT(g_entries[0].GetPacked(), 5000);
    EXPECT_EQ(200000, g_entries[1].GetSize());
    // "tiny" is 4 bytes.
    EXPECT_EQ(4, g_entries[2].GetSize());
    ExpectFreshEntries();
}

TEST_F(Listing, ZipWithADirectoryBetweenTwoFilesGivesTwoEntries)
{
    WriteFile(scratch / "first.txt", Text(300));
    WriteFile(scratch / "last.txt", Text(700));
    // Without -r, zip adds middle as a lone directory entry between the two files. The lister must
    // skip it and still reach last.txt.
    std::filesystem::create_directory(scratch / "middle");
    ASSERT_TRUE(RunIn(scratch.Path(), "zip -q three.zip first.txt middle last.txt"));

    ArchiveListCtrl::ListZip(scratch / "three.zip");

    EXPECT_EQ((Names{"|first.txt", "|last.txt"}), CatalogueNames());
    EXPECT_EQ(2, g_entryCount);
}

TEST_F(Listing, ZipOfDirectoriesOnlyEmptiesTheCatalogue)
{
    // The tree holds nothing but directories, so every entry is a directory entry. The seeded
    // catalogue must still end up empty.
    std::filesystem::create_directories(scratch / "only/dirs/here");
    ASSERT_TRUE(RunIn(scratch.Path(), "zip -q -r dirs.zip only"));

    ArchiveListCtrl::ListZip(scratch / "dirs.zip");

    EXPECT_EQ(0u, g_entries.Count());
    EXPECT_EQ(0, g_entryCount);
}

// The long name is 100 + 1 + 100 + 1 + 100 + 4 = 306 bytes. After the cut to 258, the path
// "ddd…/eee…/" takes 202 bytes, which leaves 56 'f' characters for the name.
TEST_F(Listing, ZipKeepsNameBytesAndCutsLongNamesAt258)
{
    const std::string latin1 = "caf\xe9.txt";
    const std::string longName =
        std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f') + ".txt";
    WriteFile(scratch / latin1, Text(50));
    WriteFile(scratch / longName, Text(60));
    // Each name is quoted so the shell passes it to zip as a single word.
    ASSERT_TRUE(RunIn(scratch.Path(), "zip -q names.zip '" + latin1 + "' '" + longName + "'"));

    ArchiveListCtrl::ListZip(scratch / "names.zip");

    ASSERT_EQ(2u, g_entries.Count());
    EXPECT_STREQ(latin1.c_str(), g_entries[0].GetName());
    EXPECT_EQ(longName.substr(0, 258),
              std::string(g_entries[1].GetPath()) + g_entries[1].GetName());
    EXPECT_EQ(std::string(100, 'f').substr(0, 56), g_entries[1].GetName());
}

TEST_F(Listing, SharedZipFixturesListAsTheirMembersSay)
{
    ArchiveListCtrl::ListZip(Fixture("zip/tree.zip"));
    EXPECT_EQ((Names{"docs/|readme.txt", "docs/deep/|random.bin", "|numbers.txt"}),
              CatalogueNames());
    ASSERT_EQ(3u, g_entries.Count());
    EXPECT_EQ(LocalTime(2002, 12, 25, 15, 4, 0), g_entries[0].GetTime());
    // Random data does not compress, so packed is not smaller than size and RatioOf gives 0.
    EXPECT_EQ(0, g_entries[1].GetRatio());  // packed larger than the random data
    EXPECT_EQ(108894, g_entries[2].GetSize());
    EXPECT_EQ(44986, g_entries[2].GetPacked());
    EXPECT_EQ(59, g_entries[2].GetRatio());

    // A stored member is not compressed, so its ratio is 0.
    ArchiveListCtrl::ListZip(Fixture("zip/stored.zip"));
    ASSERT_EQ(1u, g_entries.Count());
    EXPECT_EQ(0, g_entries[0].GetRatio());

    // Hostile names list as they are stored; only extraction refuses them.
    ArchiveListCtrl::ListZip(Fixture("zip/traversal.zip"));
    // The names are split at their last '/' or '\\'. Nothing is removed, so "..", absolute paths
    // and drive letters all appear as stored.
    EXPECT_EQ((Names{"safe/|ok.txt", "../|evil-parent.txt", "/tmp/|evil-absolute.txt",
                     "sub/../../|evil-dotdot.txt", "..\\|evil-backslash.txt", "C:\\|evil-drive.txt"}),
              CatalogueNames());
    EXPECT_EQ(6, g_entryCount);
}

// Whether a member is listed follows its packed data, not its size: an
// empty file deflated (two bytes of packed data, as Python's zipfile writes
// __init__.py) is listed, one stored empty is not. A directory entry never
// is, whatever data it carries.
TEST_F(Listing, ZipMembersAreListedByTheirPackedDataAndDirectoriesNever)
{
    using namespace zip_bytes;
    // The archive is written byte by byte. This gives exact control over directory entries with
    // either separator and over stored versus deflated empty members.
    WriteFile(scratch / "members.zip",
              Archive({DeflatedDirectory("Docs/"), Stored("Docs/readme.txt", "hello"),
                       DeflatedDirectory("Old\\"), Stored("top.txt", "x"), Deflated("pkg/__init__.py", ""),
                       Stored("pkg/stored-empty.py", "")}));
    // unzip -t first confirms the hand-made archive is valid, so any failure below points at the
    // lister and not at the archive builder.
    ASSERT_TRUE(RunIn(scratch.Path(), "unzip -tq members.zip"));

    ArchiveListCtrl::ListZip(scratch / "members.zip");

    // The backslash directory "Old\\" is skipped like "Docs/". stored-empty.py is left out because
    // it has no packed data.
    EXPECT_EQ((Names{"Docs/|readme.txt", "|top.txt", "pkg/|__init__.py"}), CatalogueNames());
    EXPECT_EQ(3, g_entryCount);
    ASSERT_EQ(3u, g_entries.Count());
    EXPECT_EQ(0, g_entries[2].GetSize());
    EXPECT_EQ(2, g_entries[2].GetPacked());
}

// One path holds text and the other does not exist. Both must leave the catalogue and the count at
// zero.
TEST_F(Listing, FilesThatAreNotZipArchivesListNothing)
{
    WriteFile(scratch / "fake.zip", "This is a text file, not a zip archive.\n");
    for (const std::string &path : {scratch / "fake.zip", scratch / "missing.zip"}) {
        SeedCatalogue();
        ArchiveListCtrl::ListZip(path);
        EXPECT_EQ(0u, g_entries.Count()) << path;
        EXPECT_EQ(0, g_entryCount) << path;
    }
}

// ---- gzip ---------------------------------------------------------------

TEST_F(Listing, GzipFromGnuGzipWithAndWithoutAStoredName)
{
    const std::string contents = Text(40000);
    WriteFile(scratch / "numbers.txt", contents);
    ASSERT_TRUE(RunIn(scratch.Path(), "touch -t 200212251504.30 numbers.txt"));
    // gzip -k keeps numbers.txt and writes numbers.txt.gz, storing the file's name and its
    // modification time in the header.
    ASSERT_TRUE(RunIn(scratch.Path(), "gzip -k numbers.txt"));
    // gzip -n stores no time (a header time of 0): the file's own stands.
    ASSERT_TRUE(RunIn(scratch.Path(), "gzip -n -c numbers.txt > anonymous.tar.gz && "
                                      "touch -t 200301020304.05 anonymous.tar.gz"));
    // Data read from a pipe gives gzip no file name to store, so the listed name must come from
    // the archive's own name, "piped". The time is not checked for this case.
    ASSERT_TRUE(RunIn(scratch.Path(), "cat numbers.txt | gzip > piped.gz"));
    const time_t mtime = LocalTime(2002, 12, 25, 15, 4, 30);

    // timeKnown is false only for piped.gz, whose time the test does not check.
    struct Case {
        std::string archive;
        std::string name;
        bool timeKnown;
        time_t time;
    } cases[] = {
        {"numbers.txt.gz", "numbers.txt", true, mtime},
        {"anonymous.tar.gz", "anonymous.tar", true, LocalTime(2003, 1, 2, 3, 4, 5)},
        {"piped.gz", "piped", false, 0},
    };
    for (const Case &c : cases) {
        SeedCatalogue();
        ArchiveListCtrl::ListGzip(scratch / c.archive);
        EXPECT_EQ((Names{"|" + c.name}), CatalogueNames()) << c.archive;
        ASSERT_EQ(1u, g_entries.Count());
        if (c.timeKnown) {
            EXPECT_EQ(c.time, g_entries[0].GetTime()) << c.archive;
        }
        EXPECT_EQ(40000, g_entries[0].GetSize()) << c.archive;
        // The whole archive's size stands for the packed size, so header and trailer bytes are
        // counted too.
        EXPECT_EQ(FileSize32(scratch / c.archive), g_entries[0].GetPacked()) << c.archive;
        // The count expected here is the one SeedCatalogue left. Listing a gzip file does not
        // change it.
        EXPECT_EQ(2, g_entryCount) << "the gzip lister leaves the count alone";
        ExpectFreshEntries();
    }
}

TEST_F(Listing, SharedGzipFixturesListAsTheirHeadersSay)
{
    struct Case {
        const char *fixture;
        const char *name;
    } cases[] = {
        {"gzip/named.gz", "numbers.txt"},
        {"gzip/noname.gz", "noname"},
        {"gzip/evilname.gz", "../../evil-gzip.txt"},  // shown as stored, not split
        {"gzip/twomembers.gz", "a.txt"},              // the first header names it
    };
    for (const Case &c : cases) {
        ArchiveListCtrl::ListGzip(Fixture(c.fixture));
        // evilname.gz shows its stored "../../" prefix inside the name, with an empty path.
        EXPECT_EQ((Names{std::string("|") + c.name}), CatalogueNames()) << c.fixture;
        ASSERT_EQ(1u, g_entries.Count());
        EXPECT_EQ(FileSize32(Fixture(c.fixture)), g_entries[0].GetPacked()) << c.fixture;
    }

    // Stored without a time: the file's own stands for it.
    struct stat status;
    // stat gives the fixture's modification time. noname.gz has no stored time, so the listed time
    // must equal that one.
    ASSERT_EQ(0, stat(Fixture("gzip/noname.gz").c_str(), &status));
    ArchiveListCtrl::ListGzip(Fixture("gzip/noname.gz"));
    EXPECT_EQ(status.st_mtime, g_entries[0].GetTime());
    EXPECT_EQ(108894, g_entries[0].GetSize());
}

TEST_F(Listing, GzipHeaderIsReadByItsFlags)
{
    const std::string data = Text(3000);
    // This extra field is 10 bytes: a two-letter subfield id, a little-endian length of 6, then 6
    // bytes that include a NUL. The lister has to skip the field by its length; stopping at the
    // NUL would read the wrong name.
    const std::string extra("AP\x06\x00" "fake\0n", 10);
    struct Case {
        const char *label;
        uint8_t flags;
        const char *expected;
    } cases[] = {
        {"name", FNAME, "inner.txt"},
        {"extra field before the name", FEXTRA | FNAME, "inner.txt"},
        {"name, comment and header CRC", FNAME | FCOMMENT | FHCRC, "inner.txt"},
        {"every optional field", FEXTRA | FNAME | FCOMMENT | FHCRC, "inner.txt"},
        {"comment without a name", FCOMMENT, "sample.tar"},
        {"extra field without a name", FEXTRA, "sample.tar"},
        {"header CRC only", FHCRC, "sample.tar"},
        {"no optional field", 0, "sample.tar"},
    };
    for (const Case &c : cases) {
        const std::string path = scratch / "sample.tar.gz";
        // GzipMember writes every optional field, but only those whose flags are set. The same
        // archive path is rewritten on each pass through the loop.
        WriteFile(path, GzipMember(c.flags, extra, "inner.txt", "a comment", 1040828640u, data));
        // gzip -t confirms each hand-made member is valid before it is listed.
        ASSERT_TRUE(RunIn(scratch.Path(), "gzip -t sample.tar.gz")) << c.label;

        ArchiveListCtrl::ListGzip(path);

        // When FNAME is not set, the name falls back to the archive's file name without ".gz". A
        // comment or an extra field is never taken as the name.
        EXPECT_EQ((Names{std::string("|") + c.expected}), CatalogueNames()) << c.label;
        ASSERT_EQ(1u, g_entries.Count());
        // The time comes from the header's time field for every flag combination.
        EXPECT_EQ(1040828640, g_entries[0].GetTime()) << c.label;
        EXPECT_EQ(3000, g_entries[0].GetSize()) << c.label;
        EXPECT_EQ(FileSize32(path), g_entries[0].GetPacked()) << c.label;
    }
}

TEST_F(Listing, DamagedGzipFilesListWithoutEndingTheProgram)
{
    const std::string whole = GzipMember(FNAME, "", "abcdef.txt", "", 1040828640u, Text(500));
    const std::string longName(300, 'n');

    // The fixture keeps its header and loses its trailer: the size is read
    // from wherever the file now ends.
    ArchiveListCtrl::ListGzip(Fixture("gzip/truncated.gz"));
    // A gzip member's size lives in its trailer, so a file cut short reads its size from whatever
    // its last 8 bytes now are. Only the name is checked here.
    EXPECT_EQ((Names{"|numbers.txt"}), CatalogueNames());

    // The trailer is always the file's last 8 bytes, whatever the name did.
    struct Case {
        const char *label;
        std::string bytes;
        std::string name;
        int32_t size;
    } cases[] = {
        {"name longer than 258", GzipMember(FNAME, "", longName, "", 1040828640u, "x"),
         longName.substr(0, 258),
         1},
        {"name that runs to the end of the file", whole.substr(0, 10) + "abcdefghijklmnopqrstuvwx",
         "abcdefghijklmnopqrstuvwx", 0x78777675},  // "uvwx"
    };
    for (const Case &c : cases) {
        WriteFile(scratch / "cut.gz", c.bytes);
        ArchiveListCtrl::ListGzip(scratch / "cut.gz");
        EXPECT_EQ((Names{"|" + c.name}), CatalogueNames()) << c.label;
        ASSERT_EQ(1u, g_entries.Count());
        EXPECT_EQ(c.size, g_entries[0].GetSize()) << c.label;
        EXPECT_EQ(1040828640, g_entries[0].GetTime()) << c.label;
        // The packed size is the written file's length, here the 34 or so bytes of the cut file.
        EXPECT_EQ(static_cast<int32_t>(c.bytes.size()), g_entries[0].GetPacked()) << c.label;
    }
}

TEST_F(Listing, GzipFilesTooShortForAHeaderAndATrailerListNothing)
{
    const std::string whole = GzipMember(FNAME, "", "abcdef.txt", "", 1040828640u, Text(500));
    // Any length under 18 cannot hold both the 10-byte fixed header and the 8-byte trailer. The
    // seeded catalogue must be emptied each time.
    for (size_t length : {0, 1, 6, 13, 17}) {
        SeedCatalogue();
        WriteFile(scratch / "short.gz", whole.substr(0, length));
        ArchiveListCtrl::ListGzip(scratch / "short.gz");
        EXPECT_EQ(0u, g_entries.Count()) << length << " bytes";
    }

    // 18 bytes hold the fixed header and a trailer.
    std::string smallest = GzipMember(0, "", "", "", 0, "");
    // The erase keeps the first 10 bytes and the last 8 of an empty member, dropping the deflate
    // data in between. That leaves exactly 18 bytes.
    smallest.erase(10, smallest.size() - 18);
    ASSERT_EQ(18u, smallest.size());
    WriteFile(scratch / "SMALLEST.GZ", smallest);
    ArchiveListCtrl::ListGzip(scratch / "SMALLEST.GZ");
    // With no name stored, ".GZ" is removed regardless of letter case, which gives SMALLEST.
    EXPECT_EQ((Names{"|SMALLEST"}), CatalogueNames());
    ASSERT_EQ(1u, g_entries.Count());
    EXPECT_EQ(0, g_entries[0].GetSize());
    EXPECT_EQ(18, g_entries[0].GetPacked());
}

TEST_F(Listing, GzipThatCannotBeOpenedListsNothing)
{
    ArchiveListCtrl::ListGzip(scratch / "missing.gz");
    EXPECT_EQ(0u, g_entries.Count());
}

TEST_F(Listing, TextFileNamedGzListsOneEntryUnderItsOwnName)
{
    // The lister picks no format from the bytes here. A text file under a .gz name still gives one
    // entry, named after the file.
    WriteFile(scratch / "plain.gz", "not gzip data at all, just some words\n");
    ArchiveListCtrl::ListGzip(scratch / "plain.gz");
    EXPECT_EQ((Names{"|plain"}), CatalogueNames());
}

// ---- bzip2 --------------------------------------------------------------

TEST_F(Listing, Bzip2FromTheBzip2Tool)
{
    WriteFile(scratch / "numbers.txt", Text(30000));
    ASSERT_TRUE(RunIn(scratch.Path(), "bzip2 -k numbers.txt"));

    // The bzip2 lister only takes the file's name and size, so time, size and ratio all stay 0.
    ArchiveListCtrl::ListBzip2(scratch / "numbers.txt.bz2");

    EXPECT_EQ((Names{"|numbers.txt"}), CatalogueNames());
    ASSERT_EQ(1u, g_entries.Count());
    EXPECT_EQ(0, g_entries[0].GetTime());
    EXPECT_EQ(0, g_entries[0].GetSize());
    EXPECT_EQ(0, g_entries[0].GetRatio());
    // The packed size is the archive file's length.
    EXPECT_EQ(FileSize32(scratch / "numbers.txt.bz2"), g_entries[0].GetPacked());
    // The count is left at its seeded value, as with gzip.
    EXPECT_EQ(2, g_entryCount);
    ExpectFreshEntries();
}

// The program's own rule for a member that only the file's name names (a
// bzip2 file, a gzip file stored without a name): the base name without its
// last ending, in any letter case, whatever the directories are called; when
// nothing is left, the base name with ".out" added. The bzip2 lister reads
// nothing of the file; the gzip lister needs a gzip file there.
TEST_F(Listing, MemberNamedAfterTheFileByOneRuleForGzipAndBzip2)
{
    struct Case {
        std::string path;
        const char *name;
    } bzip2[] = {
        {"C:\\logs\\app.log.bz2", "app.log"},
        {"C:\\x.bz2.d\\data.bz2", "data"},
        {"a.bz2.bz2", "a.bz2"},
        {"/srv/dir.bz2.d/data.bz2", "data"},
        {"/var/log/apache.bz2.backup.bz2", "apache.bz2.backup"},
        {"/srv/LOGS/APP.LOG.BZ2", "APP.LOG"},
        {"/srv/Mixed.Bz2", "Mixed"},
        {"/srv/.bz2", ".bz2.out"},
        {"/srv/x.bz2/.BZ2", ".BZ2.out"},
        {Fixture("bzip2/notbzip2.bz2"), "notbzip2"},
    }, gzip[] = {
        {"a.gz.gz", "a.gz"},
        {"dir.gz.d/data.gz", "data"},
        {"LOGS/APP.LOG.GZ", "APP.LOG"},
        {"Mixed.Gz", "Mixed"},
        {".gz", ".gz.out"},
        {"x.gz/.GZ", ".GZ.out"},
    };
    // These paths mostly do not exist; the bzip2 lister lists them by name alone. Only the last
    // case is a real fixture, and its contents are not bzip2 data.
    for (const Case &c : bzip2) {
        ArchiveListCtrl::ListBzip2(c.path);
        EXPECT_EQ((Names{std::string("|") + c.name}), CatalogueNames()) << c.path;
    }
    // g_entries[0] comes from the last bzip2 case, the fixture, which is the only one with a size
    // on disk.
    EXPECT_EQ(FileSize32(Fixture("bzip2/notbzip2.bz2")), g_entries[0].GetPacked());

    // The gzip lister reads the file, so each case path gets a real member that stores no name.
    const std::string unnamed = GzipMember(0, "", "", "", 0, "contents");
    for (const Case &c : gzip) {
        WriteFile(scratch / c.path, unnamed);
        ArchiveListCtrl::ListGzip(scratch / c.path);
        EXPECT_EQ((Names{std::string("|") + c.name}), CatalogueNames()) << c.path;
    }
}

// ---- RAR ----------------------------------------------------------------

TEST_F(Listing, RarFixturesListTheirFilesButNotTheirDirectories)
{
    // This archive has directory entries that must not be listed. Names use '\\' as the separator
    // and split at it.
    ArchiveListCtrl::ListRar(Fixture("rar/sharpcompress__Rar2.rar"));
    ASSERT_EQ(3u, g_entries.Count());
    EXPECT_EQ(3, g_entryCount);
    EXPECT_EQ("exe\\|test.exe", CatalogueNames()[0]);
    EXPECT_EQ("jpg\\|test.jpg", CatalogueNames()[1]);
    // Expected sizes, packed sizes and one shared time for the three files, taken from the
    // fixture.
    const int32_t sizes[] = {45056, 40372, 15498};
    const int32_t packed[] = {18349, 38952, 2706};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sizes[i], g_entries[i].GetSize()) << i;
        EXPECT_EQ(packed[i], g_entries[i].GetPacked()) << i;
        EXPECT_EQ(LocalTime(2022, 2, 14, 9, 38, 20), g_entries[i].GetTime()) << i;
    }
    ExpectFreshEntries();

    // In this archive the members sit at the top level, so their paths are empty.
    ArchiveListCtrl::ListRar(Fixture("rar/rarfile__rar202-comment-nopsw.rar"));
    EXPECT_EQ((Names{"|FILE1.TXT", "|FILE2.TXT"}), CatalogueNames());
    EXPECT_EQ(2, g_entryCount);
}

TEST_F(Listing, FilesThatAreNotRarArchivesListNothing)
{
    WriteFile(scratch / "fake.rar", "This is a text file, not a RAR archive.\n");
    for (const std::string &path : {scratch / "fake.rar", scratch / "missing.rar",
                                    Fixture("rar/junrar__abnormal_mainHeaderNull.rar")}) {
        SeedCatalogue();
        ArchiveListCtrl::ListRar(path);
        EXPECT_EQ(0u, g_entries.Count()) << path;
        EXPECT_EQ(0, g_entryCount) << path;
    }
}

// ---- Names, from the listers to the cells -------------------------------

// One archive with one member whose stored name is not ASCII: the catalogue
// keeps the stored bytes, and the cells show the text the name coding says.
struct NameCase {
    const char *label;
    std::string archive;  // file name in the scratch directory
    std::string bytes;    // the archive's contents
    std::string stored;   // "path|name" as stored
    std::string shown;    // "path|name" as the cells show them, UTF-8
};

// One archive per case. Zip names are stored either flagged as UTF-8 or unflagged, gzip names are
// either stored or taken from the file name, and the bzip2 and RAR names show the file-name and
// code-page cases.
std::vector<NameCase> NameCases()
{
    using namespace zip_bytes;
    // A single stored RAR member is built, with a code page 437 name and a backslash path. Its
    // bytes are then copied into a string like the other archives.
    RarArchiveBuilder rar;
    rar.AddMember(RarStoredMember("DOCS\\\x8eRGER \x94L.TXT", "contents"));
    const std::vector<uint8_t> rarBytes = rar.Bytes();
    return {
        {"zip flagged UTF-8", "flagged.zip",
         Archive({Stored("Caf\xC3\xA9s/na\xC3\xAFve caf\xC3\xA9.txt", "x", kUtf8Flag)}),
         "Caf\xC3\xA9s/|na\xC3\xAFve caf\xC3\xA9.txt", "Caf\xC3\xA9s/|na\xC3\xAFve caf\xC3\xA9.txt"},
        {"zip UTF-8 without the flag", "unflagged.zip", Archive({Stored("stra\xC3\x9F" "e.txt", "x")}),
         "|stra\xC3\x9F" "e.txt", "|stra\xC3\x9F" "e.txt"},
        {"zip code page 437", "dos.zip", Archive({Stored("D\x82J\x85\\\x8eRGER.TXT", "x")}),
         "D\x82J\x85\\|\x8eRGER.TXT", "D\xC3\xA9J\xC3\xA0\\|\xC3\x84RGER.TXT"},
        {"gzip UTF-8 name", "utf8.gz", GzipMember(FNAME, "", "donn\xC3\xA9" "es.txt", "", 0, "x"),
         "|donn\xC3\xA9" "es.txt", "|donn\xC3\xA9" "es.txt"},
        {"gzip Latin-1 name", "latin1.gz", GzipMember(FNAME, "", "caf\xE9.txt", "", 0, "x"),
         "|caf\xE9.txt", "|caf\xC3\xA9.txt"},
        {"gzip named after its UTF-8 file", "r\xC3\xA9sum\xC3\xA9.txt.gz", GzipMember(0, "", "", "", 0, "x"),
         "|r\xC3\xA9sum\xC3\xA9.txt", "|r\xC3\xA9sum\xC3\xA9.txt"},
        {"bzip2 named after its UTF-8 file", "r\xC3\xA9sum\xC3\xA9.txt.bz2", "BZh9",
         "|r\xC3\xA9sum\xC3\xA9.txt", "|r\xC3\xA9sum\xC3\xA9.txt"},
        {"RAR code page 437", "dos.rar", std::string(rarBytes.begin(), rarBytes.end()),
         "DOCS\\|\x8eRGER \x94L.TXT", "DOCS\\|\xC3\x84RGER \xC3\xB6L.TXT"},
    };
}

// Builds the "path|name" form of CatalogueNames from a report row: column 5 holds the path and
// column 0 the name, both turned into UTF-8.
std::string ShownRow(long row)
{
    return std::string(g_listCtrl->GetItemText(row, 5).utf8_str()) + "|" +
           std::string(g_listCtrl->GetItemText(row, 0).utf8_str());
}

TEST_F(Listing, MemberNamesShowByTheirCodingInEveryLocale)
{
    const std::vector<NameCase> cases = NameCases();
    for (const NameCase &c : cases)
        WriteFile(scratch / c.archive, c.bytes);

    for (const char *locale : kTestLocales) {
        // Each locale is set only for this pass of the loop. The catalogue bytes and the shown
        // text must come out the same under every locale.
        ScopedLocale scope(locale);
        ASSERT_TRUE(scope.ok()) << locale;
        for (const NameCase &c : cases) {
            SeedCatalogue();
            // The archive names contain UTF-8 bytes, so the path is built from UTF-8 and does not
            // depend on the locale's own coding.
            wxString path = wxString::FromUTF8((scratch / c.archive).c_str());
            // The lister is picked by the file's extension, and a result of 1 means the archive
            // was opened.
            ASSERT_EQ(1, OpenArchiveByExtension(path)) << c.label;
            // The list is rebuilt in report view so that the path column exists, then Populate
            // fills the cells from the catalogue.
            g_frame->RecreateList(wxLC_REPORT);
            g_listCtrl->Populate();

            EXPECT_EQ((Names{c.stored}), CatalogueNames()) << c.label << " under " << locale;
            ASSERT_EQ(1, g_listCtrl->GetItemCount()) << c.label;
            EXPECT_EQ(c.shown, ShownRow(0)) << c.label << " under " << locale;
        }
    }
}

}  // namespace
