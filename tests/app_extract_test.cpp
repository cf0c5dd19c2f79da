// The Extract tool for zip, gzip and bzip2 files, driven through the main
// window with its dialogs answered by wxTEST_DIALOG: the shared fixtures
// byte for byte, times (a gzip file's own where its header has none),
// members named after their file, empty files that were deflated, which
// rows are taken, refused hostile names and chosen directories, damaged data (zip members damaged partway too), zip members
// encrypted or packed by a method not read here, destinations that cannot
// be written, bzip2 replacing what stands at its destination, the gauge and
// repaints during a run, and Extract reading the archive the list shows.
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>
#include <utime.h>
#include <wx/evtloop.h>

#include "app_extract_support.h"
#include "app_test_support.h"
#include "extract_output.h"
#include "extract_run.h"
#include "rar_archive_builder.h"
#include "stream_bytes.h"
#include "zip_bytes.h"

using namespace extract_support;

namespace {

class Extracting : public ExtractTest {
protected:
    // Expects every listed member under the chosen directory, of its listed
    // size and, where the kind keeps one, with its time; else with a time
    // of writing, not earlier than the run's start.
    void ExpectEntriesWritten(bool sized, bool timed, time_t runStart)
    {
        for (size_t i = 0; i < g_entries.Count(); ++i) {
            if (g_entries[i].GetName()[0] == '\0')
                continue;  // a directory entry
            const std::string file = EntryFile(out, i);
            ASSERT_TRUE(fs::is_regular_file(file)) << file;
            if (sized) {
                EXPECT_EQ(g_entries[i].GetSize(), FileSize32(file)) << file;
            }
            if (timed) {
                EXPECT_EQ(g_entries[i].GetTime(), ModificationTime(file)) << file;
            } else {
                EXPECT_GE(ModificationTime(file), runStart) << file;
            }
        }
    }
};

// named.gz (numbers.txt) with its stored name replaced.
std::string GzipNamed(const std::string &name)
{
    const std::string named = ReadFile(Fixture("gzip/named.gz"));
    return named.substr(0, 10) + name + '\0' + named.substr(10 + std::string("numbers.txt").size() + 1);
}

struct FixtureCase {
    const char *fixture;
    Names tree;  // all that is under the chosen directory afterwards
    std::vector<std::pair<std::string, std::string>> contents;
};

TEST_F(Extracting, FixturesGiveTheirContentsAndTimes)
{
    const std::string numbers = Expected("numbers.txt");
    const std::string both = Expected("twomembers.txt");
    const FixtureCase cases[] = {
        {"zip/tree.zip",
         {"docs/", "docs/deep/", "docs/deep/random.bin", "docs/readme.txt", "numbers.txt"},
         {{"numbers.txt", numbers}}},
        {"zip/stored.zip", {"numbers.txt"}, {{"numbers.txt", numbers}}},
        // Looked up with its stored case, written in lower case; the
        // directory entry gives only a directory.
        {"zip/mixedcase.zip", {"docs/", "docs/readme.txt", "top.dat"}, {{"top.dat", std::string(5000, 'x')}}},
        {"gzip/named.gz", {"numbers.txt"}, {{"numbers.txt", numbers}}},
        {"gzip/noname.gz", {"noname"}, {{"noname", numbers}}},
        {"gzip/twomembers.gz", {"a.txt"}, {{"a.txt", both}}},
        {"bzip2/numbers.txt.bz2", {"numbers.txt"}, {{"numbers.txt", numbers}}},
        {"bzip2/twostreams.bz2", {"twostreams"}, {{"twostreams", both}}},
    };
    for (const FixtureCase &c : cases) {
        SCOPED_TRACE(c.fixture);
        fs::remove_all(out);
        OpenShown(Fixture(c.fixture));
        LogCapture log;
        // File times come from a coarser clock than time(): a second of slack.
        const time_t runStart = std::time(nullptr) - 1;

        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

        EXPECT_TRUE(log.errors.empty()) << Joined(log.errors);
        EXPECT_EQ(c.tree, TreeOf(out));
        for (const auto &content : c.contents)
            EXPECT_TRUE(ReadFile(out + "/" + content.first) == content.second) << content.first;
        const bool zip = g_archiveType == ARCHIVE_ZIP;
        ExpectEntriesWritten(zip, g_archiveType != ARCHIVE_BZIP2, runStart);
        EXPECT_EQ(nullptr, g_statusBar->m_gauge);
    }
}

// Files are named as the list shows their members, in the file system's
// UTF-8, whatever the locale; only A to Z are lowered. The reader and
// minizip are still asked for the stored bytes.
TEST_F(Extracting, NonAsciiNamesAreWrittenAsTheListShowsThem)
{
    using namespace zip_bytes;
    RarArchiveBuilder rar;
    rar.AddMember(RarStoredMember("DOCS\\\x8eRGER \x94L.TXT", "rar contents"));
    const std::vector<uint8_t> rarBytes = rar.Bytes();
    const std::string latin1Gzip = GzipNamed(std::string("Caf\xE9.TXT", 8));
    struct Case {
        const char *archive;
        std::string bytes;
        std::string written;  // UTF-8, under the chosen directory
        std::string contents;
    } cases[] = {
        {"flagged.zip", Archive({Stored("Caf\xC3\xA9s/Na\xC3\xAFve Caf\xC3\xA9.TXT", "utf-8", kUtf8Flag)}),
         "caf\xC3\xA9s/na\xC3\xAFve caf\xC3\xA9.txt", "utf-8"},
        {"dos.zip", Archive({Stored("D\x82J\x85\\\x8eRGER.TXT", "cp437")}),
         "d\xC3\xA9j\xC3\xA0/\xC3\x84rger.txt", "cp437"},
        {"dos.rar", std::string(rarBytes.begin(), rarBytes.end()), "docs/\xC3\x84rger \xC3\xB6l.txt",
         "rar contents"},
        {"latin1.gz", latin1Gzip, "caf\xC3\xA9.txt", Expected("numbers.txt")},
    };
    for (const char *locale : kTestLocales) {
        ScopedLocale scope(locale);
        ASSERT_TRUE(scope.ok()) << locale;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.archive) + " under " + locale);
            fs::remove_all(out);
            WriteFile(scratch / c.archive, c.bytes);
            OpenShown(scratch / c.archive);
            LogCapture log;

            wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

            EXPECT_TRUE(log.errors.empty()) << Joined(log.errors);
            EXPECT_TRUE(ReadFile(out + "/" + c.written) == c.contents) << c.written;
            const size_t slash = c.written.find('/');
            const Names tree = slash == std::string::npos
                                   ? Names{c.written}
                                   : Names{c.written.substr(0, slash + 1), c.written};
            EXPECT_EQ(tree, TreeOf(out));
        }
    }
}

// A member named after its file is written by that name: a bzip2 file's
// not after a directory on its path (an unrelated file named like the
// directory stays as it was), and that of a gzip file named only ".gz",
// stored without a name, not as the chosen directory itself.
TEST_F(Extracting, MemberNamedAfterItsFileIsWrittenByThatName)
{
    struct Case {
        std::string archive;
        std::string bytes;
        std::string written;
    } cases[] = {
        {scratch / "x.bz2.d/data.bz2", ReadFile(Fixture("bzip2/numbers.txt.bz2")), "data"},
        {scratch / "gz.d/.gz", ReadFile(Fixture("gzip/noname.gz")), ".gz.out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        fs::remove_all(out);
        WriteFile(c.archive, c.bytes);
        WriteFile(out + "/x", "unrelated");
        OpenShown(c.archive);
        LogCapture log;

        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

        EXPECT_TRUE(log.errors.empty()) << Joined(log.errors);
        EXPECT_EQ((Names{c.written, "x"}), TreeOf(out));
        EXPECT_TRUE(ReadFile(out + "/x") == "unrelated");
        EXPECT_TRUE(ReadFile(out + "/" + c.written) == Expected("numbers.txt"));
    }
}

TEST_F(Extracting, ZipStatusNamesTheLastMemberAsStored)
{
    OpenShown(Fixture("zip/mixedcase.zip"));
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
    EXPECT_EQ("Extracting: TOP.DAT", g_statusBar->GetStatusText(0));
    ClickColumn(0, 2);  // by name, descending: TOP.DAT, then ReadMe.TXT
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
    EXPECT_EQ("Extracting: Docs/ReadMe.TXT", g_statusBar->GetStatusText(0));
}

TEST_F(Extracting, SelectedRowsOnlyOrEveryRowAfterASort)
{
    for (const char *name : {"b.txt", "d.txt", "a.txt", "c.txt"})
        WriteFile(scratch / name, std::string("contents of ") + name);
    ASSERT_TRUE(RunIn(scratch.Path(), "zip -q four.zip b.txt d.txt a.txt c.txt"));
    OpenShown(scratch / "four.zip");
    ClickColumn(0, 2);  // d, c, b, a
    SelectRows({1, 3});

    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
    EXPECT_EQ((Names{"a.txt", "c.txt"}), TreeOf(out));
    EXPECT_EQ("contents of c.txt", ReadFile(out + "/c.txt"));

    for (long row = 0; row < g_listCtrl->GetItemCount(); ++row)
        g_listCtrl->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    fs::remove_all(out);
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
    EXPECT_EQ((Names{"a.txt", "b.txt", "c.txt", "d.txt"}), TreeOf(out));
    EXPECT_EQ("Extracting: a.txt", g_statusBar->GetStatusText(0)) << "the last row shown";
}

TEST_F(Extracting, GzipAndBzip2TakeTheirOneMemberWhateverIsSelected)
{
    for (const char *fixture : {"gzip/named.gz", "bzip2/numbers.txt.bz2"}) {
        OpenShown(Fixture(fixture));
        for (bool selected : {true, false}) {
            fs::remove_all(out);
            g_listCtrl->SetItemState(0, selected ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
            wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
            EXPECT_EQ((Names{"numbers.txt"}), TreeOf(out)) << fixture;
            EXPECT_EQ("Extracting: numbers.txt", g_statusBar->GetStatusText(0));
        }
    }
}

// A gzip header time of 0 says that no time was stored: the row and the
// extracted file take the .gz file's own time, as gzip -lv and gzip -d do.
// Any other header time stands, whatever the file's own.
TEST_F(Extracting, GzipWithoutATimeTakesTheFilesOwn)
{
    const time_t own = LocalTime(2004, 5, 6, 7, 8, 9);
    const struct Case {
        uint32_t header;
        time_t expected;
    } cases[] = {{0, own}, {1040828640u, 1040828640}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        fs::remove_all(out);
        const std::string archive = scratch / "stamp.gz";
        WriteFile(archive, stream_bytes::GzipMember(stream_bytes::FNAME, "", "stamp.txt", "", c.header, Text(3000)));
        const utimbuf times{own, own};
        ASSERT_EQ(0, utime(archive.c_str(), &times));

        OpenShown(archive);
        EXPECT_EQ(c.expected, g_entries[0].GetTime());
        LogCapture log;
        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

        EXPECT_TRUE(log.errors.empty()) << Joined(log.errors);
        EXPECT_TRUE(ReadFile(out + "/stamp.txt") == Text(3000));
        EXPECT_EQ(c.expected, ModificationTime(out + "/stamp.txt"));
    }
}

TEST_F(Extracting, CancelledSelectorOrTarExtractsNothing)
{
    OpenShown(Fixture("zip/stored.zip"));
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(""));
    EXPECT_FALSE(fs::exists(out));

    ASSERT_TRUE(RunIn(scratch.Path(), "cp '" + Fixture("zip/stored.zip") + "' kept.tar"));
    OpenShown(scratch / "kept.tar");
    ASSERT_EQ(ARCHIVE_TAR, g_archiveType);
    ASSERT_EQ(1, g_listCtrl->GetItemCount()) << "the zip's rows are shown again";
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
    EXPECT_FALSE(fs::exists(out));
}

// An empty file that was deflated is listed for its two bytes of packed
// data and comes out as an empty file with its time; one stored empty is
// not listed, so not written.
TEST_F(Extracting, EmptyFileDeflatedIsWrittenEmpty)
{
    using namespace zip_bytes;
    WriteFile(scratch / "package.zip", Archive({Deflated("pkg/__init__.py", ""), Stored("pkg/stored-empty.py", ""),
                                                Deflated("pkg/main.py", "print('hello')\n")}));
    OpenShown(scratch / "package.zip");
    LogCapture log;

    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

    EXPECT_TRUE(log.errors.empty()) << Joined(log.errors);
    EXPECT_EQ((Names{"pkg/", "pkg/__init__.py", "pkg/main.py"}), TreeOf(out));
    EXPECT_EQ("", ReadFile(out + "/pkg/__init__.py"));
    EXPECT_EQ(LocalTime(2002, 12, 25, 15, 4, 0), ModificationTime(out + "/pkg/__init__.py"));
}

TEST_F(Extracting, ZipMembersAreFoundAsMinizipFindsThem)
{
    // A repeated name gives the first member of that name, also among many
    // others; a name too long for minizip's lookup is reported and the run
    // goes on.
    ASSERT_TRUE(RunIn(scratch.Path(),
                      "python3 -W ignore -c \"import zipfile\n"
                      "z = zipfile.ZipFile('odd.zip', 'w')\n"
                      "for i in range(12): z.writestr('m%02d.txt' % i, str(i))\n"
                      "z.writestr('same.txt', 'first')\n"
                      "for i in range(12, 56): z.writestr('m%02d.txt' % i, str(i))\n"
                      "z.writestr('same.txt', 'second')\n"
                      "z.writestr('x' * 300, 'long')\n"
                      "z.writestr('after.txt', 'after')\n"
                      "z.close()\""));
    OpenShown(scratch / "odd.zip");
    ASSERT_EQ(60, g_listCtrl->GetItemCount());

    ExtractExpectingOneError(out, std::string(30, 'x'));

    Names written = {"after.txt", "same.txt"};
    for (int i = 0; i < 56; ++i)
        written.push_back(wxString::Format("m%02d.txt", i).ToStdString());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, TreeOf(out));
    EXPECT_EQ("first", ReadFile(out + "/same.txt"));
}

// ---- hostile names ----------------------------------------------------------

TEST_F(Extracting, HostileNamesAreRefusedAndNothingLeavesTheChosenDirectory)
{
    fs::remove("/tmp/evil-absolute.txt");
    struct Case {
        const char *fixture;
        Names refused;
        Names written;  // under the chosen directory
    } cases[] = {
        {"zip/traversal.zip",
         {"../evil-parent.txt", "/tmp/evil-absolute.txt", "sub/../../evil-dotdot.txt",
          "..\\evil-backslash.txt", "C:\\evil-drive.txt"},
         {"safe/", "safe/ok.txt"}},
        {"gzip/evilname.gz", {"../../evil-gzip.txt"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        fs::remove_all(scratch / "Deep");
        fs::create_directories(out);
        OpenShown(Fixture(c.fixture));
        LogCapture log;

        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

        ASSERT_EQ(c.refused.size(), log.errors.size()) << Joined(log.errors);
        for (size_t i = 0; i < c.refused.size(); ++i)
            EXPECT_TRUE(log.errors[i].Contains(c.refused[i])) << log.errors[i];
        Names tree = {"Deep/", "Deep/Er/", "Deep/Er/Chosen Out/"};
        for (const std::string &path : c.written)
            tree.push_back("Deep/Er/Chosen Out/" + path);
        EXPECT_EQ(tree, TreeOf(scratch.Path()));
        EXPECT_FALSE(fs::exists("/tmp/evil-absolute.txt"));
    }
}

// ---- a chosen directory with no file-system form ----------------------------

// With file names in Latin-1, a directory named in Cyrillic has no
// file-system form. Taken as "", it would put each member under "/": one
// named like an absolute path without its "/" would land there.
TEST_F(Extracting, ChosenDirectoryWithNoFileSystemFormIsRefused)
{
    const std::string landing = "penderlin-landed-" + std::to_string(getpid());
    const std::string landed = "tmp/" + landing + "/landed.txt";
    RarArchiveBuilder rar;
    rar.AddMember(RarStoredMember(landed, "rar contents"));
    const std::vector<uint8_t> rarBytes = rar.Bytes();
    WriteFile(scratch / "a.zip", zip_bytes::Archive({zip_bytes::Stored(landed, "zip contents")}));
    WriteFile(scratch / "a.rar", std::string(rarBytes.begin(), rarBytes.end()));
    WriteFile(scratch / "a.gz", GzipNamed(landed));
    WriteFile(scratch / (landing + ".bz2"), ReadFile(Fixture("bzip2/twostreams.bz2")));
    const Names before = TreeOf(scratch.Path());
    const std::string chosen = scratch / kCyrillicName;

    const std::string archives[] = {"a.zip", "a.rar", "a.gz", landing + ".bz2"};
    for (const std::string &archive : archives) {
        SCOPED_TRACE(archive);
        OpenShown(scratch / archive);
        ScopedLatin1FileNames latin1;
        LogCapture log;

        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(chosen), UnusableDirectoryBox());

        EXPECT_TRUE(log.errors.empty()) << Joined(log.errors);
        EXPECT_EQ(before, TreeOf(scratch.Path()));
        EXPECT_FALSE(fs::exists("/tmp/" + landing));
        EXPECT_FALSE(fs::exists("/" + landing));
        EXPECT_EQ(nullptr, g_statusBar->m_gauge);
    }
    // Should the refusal fail, what landed goes.
    fs::remove_all("/tmp/" + landing);
    fs::remove("/" + landing);
}

// A member whose name has no form in the file system's encoding is
// reported and passed over; the members after it come out.
TEST_F(Extracting, MemberNameWithNoFileSystemFormIsReportedAndTheRunGoesOn)
{
    using namespace zip_bytes;
    const std::string cyrillic = std::string(kCyrillicName) + ".txt";
    WriteFile(scratch / "names.zip", Archive({Stored(cyrillic, "no form", kUtf8Flag), Stored("plain.txt", "plain")}));
    OpenShown(scratch / "names.zip");
    ScopedLatin1FileNames latin1;

    ExtractExpectingOneError(out, "\"" + cyrillic + "\": the name cannot be written");

    EXPECT_EQ(Names{"plain.txt"}, TreeOf(out));
    EXPECT_EQ("plain", ReadFile(out + "/plain.txt"));
}

// ---- damaged data -------------------------------------------------------------

TEST_F(Extracting, BadCrcIsReportedAfterTheDataIsWritten)
{
    OpenShown(Fixture("zip/badcrc.zip"));
    LogCapture log;
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

    EXPECT_EQ((Names{"badcrc.txt", "good.txt"}), TreeOf(out));
    ASSERT_EQ(1u, log.errors.size()) << Joined(log.errors);
    EXPECT_TRUE(log.errors[0].Contains("badcrc.txt") && log.errors[0].Contains("CRC")) << log.errors[0];
    EXPECT_EQ(2200, FileSize32(out + "/good.txt"));
}

// A member is good only when its data give the bytes it states and their
// CRC-32 is the stored one. Data that end before the stated size, deflated
// or stored, keep what could be read; data that go on past it are cut
// there. Each is reported, and the run goes on.
TEST_F(Extracting, ZipMemberWhoseDataDoNotGiveTheStatedSizeIsReportedLikeABadCrc)
{
    using namespace zip_bytes;
    const std::string text = Text(3000);
    // The CRC-32 stays that of the whole text.
    const auto stating = [](Member m, int more) {
        m.size += more;
        return m;
    };
    const struct Case {
        Member member;
        std::string kept;
    } cases[] = {
        {stating(Deflated("deflated-short.txt", text), 500), text},
        {stating(Stored("stored-short.txt", text), 500), text},
        {stating(Deflated("deflated-long.txt", text), -500), text.substr(0, 2500)},
        {stating(Stored("stored-long.txt", text), -500), text.substr(0, 2500)},
    };
    std::vector<Member> members{Deflated("whole.txt", text)};
    for (const Case &c : cases)
        members.push_back(c.member);
    WriteFile(scratch / "sizes.zip", Archive(members));
    OpenShown(scratch / "sizes.zip");
    LogCapture log;

    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

    EXPECT_EQ(4u, log.errors.size()) << Joined(log.errors);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.member.name);
        EXPECT_TRUE(AnyMentions(log.errors, "\"" + c.member.name +
                                                "\": its data does not match the stored length and CRC-32"))
            << Joined(log.errors);
        EXPECT_TRUE(ReadFile(out + "/" + c.member.name) == c.kept);
    }
    EXPECT_TRUE(ReadFile(out + "/whole.txt") == text);
}

// A member damaged partway keeps every byte decoded before the damage,
// whether the damage comes within the first few thousand bytes (where
// minizip's own reads kept nothing), far into the member, or right at the
// end of a full piece; the member is named in the one error and the run
// goes on.
TEST_F(Extracting, ZipMemberDamagedPartwayKeepsEveryByteBeforeTheDamage)
{
    using namespace zip_bytes;
    struct Case {
        size_t good;  // the bytes before the damage
        size_t size;
    } cases[] = {
        {3000, 10000},
        {150000, 300000},
        {EXTRACT_PIECE_SIZE, EXTRACT_PIECE_SIZE + 20000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.good);
        fs::remove_all(out);
        const std::string text = Text(c.size);
        WriteFile(scratch / "partway.zip", Archive({Deflated("before.txt", Text(2000)),
                                                    DeflatedDamagedAfter("damaged.txt", text, c.good),
                                                    Deflated("after.txt", Text(3000))}));
        OpenShown(scratch / "partway.zip");

        ExtractExpectingOneError(out, "\"damaged.txt\": its data is damaged; the file holds what could be read.");

        const std::string kept = ReadFile(out + "/damaged.txt");
        EXPECT_EQ(c.good, kept.size());
        EXPECT_TRUE(kept == text.substr(0, c.good)) << "what was read, as it was";
        EXPECT_TRUE(ReadFile(out + "/before.txt") == Text(2000));
        EXPECT_TRUE(ReadFile(out + "/after.txt") == Text(3000));
    }
}

// The program has no zip password: a member flagged as encrypted, stored
// or deflated, is reported as such and no file is written for it; the
// members beside it come out.
TEST_F(Extracting, EncryptedZipMembersAreReportedAndNotWritten)
{
    WriteFile(scratch / "stored.txt", Text(2000));
    WriteFile(scratch / "deflated.txt", Text(5000));
    WriteFile(scratch / "plain.txt", Text(3000));
    ASSERT_TRUE(RunIn(scratch.Path(), "zip -q -0 -P secret locked.zip stored.txt && "
                                      "zip -q -P secret locked.zip deflated.txt && zip -q locked.zip plain.txt"));
    OpenShown(scratch / "locked.zip");
    ASSERT_EQ(3, g_listCtrl->GetItemCount());
    LogCapture log;

    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

    ASSERT_EQ(2u, log.errors.size()) << Joined(log.errors);
    for (const char *member : {"stored.txt", "deflated.txt"})
        EXPECT_TRUE(AnyMentions(log.errors, std::string("\"") + member + "\": it is encrypted")) << member;
    EXPECT_EQ(Names{"plain.txt"}, TreeOf(out));
    EXPECT_TRUE(ReadFile(out + "/plain.txt") == Text(3000));
}

TEST_F(Extracting, TruncatedOrForeignDataIsReportedNamingTheMember)
{
    // zlib would copy a file without the gzip header through as the member;
    // an empty file holds no bzip2 stream; a zip member packed with bzip2
    // would come out as its packed bytes, as minizip hands them over.
    WriteFile(scratch / "plain.gz", "not gzip data at all, just some words\n");
    WriteFile(scratch / "empty.bz2", "");
    zip_bytes::Member bzip2Packed = zip_bytes::Stored("bzip2-packed.txt", Text(1080));
    bzip2Packed.method = 12;
    bzip2Packed.packed = stream_bytes::Bzip2Of(Text(1080));
    WriteFile(scratch / "methods.zip",
              zip_bytes::Archive({zip_bytes::Deflated("before.txt", "before"), bzip2Packed,
                                  zip_bytes::Deflated("after.txt", "after")}));
    struct Case {
        std::string archive;
        const char *member;
        bool written;  // the bytes read before the fault are kept
    } cases[] = {
        {Fixture("gzip/truncated.gz"), "numbers.txt", true},
        {Fixture("bzip2/notbzip2.bz2"), "notbzip2", false},
        {scratch / "plain.gz", "plain", false},
        {scratch / "empty.bz2", "empty", false},
        {scratch / "methods.zip", "bzip2-packed.txt", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        fs::remove_all(out);
        OpenShown(c.archive);
        ExtractExpectingOneError(out, c.member);
        ASSERT_EQ(c.written, fs::exists(out + "/" + c.member));
        if (c.written) {
            const std::string kept = ReadFile(out + "/" + c.member);
            EXPECT_GT(kept.size(), 0u);
            EXPECT_LT(kept.size(), Expected(c.member).size());
            EXPECT_EQ(0u, Expected(c.member).rfind(kept, 0)) << "what was read, as it was";
        }
    }
}

// A zip member whose deflated data is damaged from its first byte, a gzip
// file whose data is, and a bzip2 file whose header is followed by no
// block: none can be read.
void WriteUnreadableArchives(const ScratchDir &scratch)
{
    WriteFile(scratch / "keep.txt", Text(5000));
    ASSERT_TRUE(RunIn(scratch.Path(), "zip -q damaged.zip keep.txt"));
    std::string zip = ReadFile(scratch / "damaged.zip");
    // Behind the 30-byte local header, the name and the extra field: a block
    // of the reserved type.
    const auto word = [&zip](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(zip[at])) |
               static_cast<size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
    };
    zip[30 + word(26) + word(28)] = static_cast<char>(0xFF);
    WriteFile(scratch / "damaged.zip", zip);

    std::string gzip("\x1f\x8b\x08\x08\0\0\0\0\0\x03keep.txt\0", 19);
    gzip += std::string(16, '\xff') + std::string(8, '\0');
    WriteFile(scratch / "damaged.gz", gzip);

    WriteFile(scratch / "noblock.bz2", "BZh9 and then no bzip2 block at all");
}

TEST_F(Extracting, MemberThatCannotBeReadLeavesTheExistingFileUntouched)
{
    WriteUnreadableArchives(scratch);
    struct Case {
        std::string archive;
        std::string member;
    } cases[] = {
        {scratch / "damaged.zip", "keep.txt"},
        {scratch / "damaged.gz", "keep.txt"},
        {Fixture("bzip2/notbzip2.bz2"), "notbzip2"},
        {scratch / "noblock.bz2", "noblock"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        WriteFile(out + "/" + c.member, "precious");
        OpenShown(c.archive);
        ExtractExpectingOneError(out, c.member);
        EXPECT_EQ("precious", ReadFile(out + "/" + c.member));
    }
}

// An archive deleted or moved after Open: each member that Extract was to
// write is reported, and nothing is written.
TEST_F(Extracting, ArchiveGoneAfterListingIsReportedForEachMember)
{
    using namespace zip_bytes;
    struct Case {
        const char *archive;
        std::string bytes;
        Names members;
    } cases[] = {
        {"gone.zip", Archive({Deflated("one.txt", Text(2000)), Stored("sub/two.txt", "two")}),
         {"one.txt", "sub/two.txt"}},
        {"gone.gz", stream_bytes::GzipOf(Text(2000), "inside.txt"), {"inside.txt"}},
        {"gone.txt.bz2", stream_bytes::Bzip2Of(Text(2000)), {"gone.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        WriteFile(scratch / c.archive, c.bytes);
        OpenShown(scratch / c.archive);
        fs::remove(scratch / c.archive);
        LogCapture log;

        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

        ASSERT_EQ(c.members.size(), log.errors.size()) << Joined(log.errors);
        for (size_t i = 0; i < c.members.size(); ++i)
            EXPECT_TRUE(log.errors[i].Contains("\"" + c.members[i] + "\": the archive cannot be read"))
                << log.errors[i];
        EXPECT_FALSE(fs::exists(out));
    }
}

// ---- destinations that cannot be written -----------------------------------

TEST_F(Extracting, DestinationThatCannotBeOpenedShowsTheFileErrorBoxAndEndsTheRun)
{
    OpenShown(Fixture("zip/tree.zip"));  // docs/readme.txt, docs/deep/random.bin, numbers.txt
    fs::create_directories(out + "/docs/deep/random.bin");
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out), FileErrorBox());
    EXPECT_EQ((Names{"docs/", "docs/deep/", "docs/deep/random.bin/", "docs/readme.txt"}), TreeOf(out));
    EXPECT_EQ(nullptr, g_statusBar->m_gauge);

    OpenShown(Fixture("gzip/named.gz"));
    fs::create_directories(out + "/numbers.txt");
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out), FileErrorBox());
}

TEST_F(Extracting, FullDiskIsReportedNamingTheFileAndEndsTheRun)
{
    fs::create_directories(out + "/docs/deep");
    fs::create_symlink("/dev/full", out + "/docs/deep/random.bin");
    OpenShown(Fixture("zip/tree.zip"));
    ExtractExpectingOneError(out, "random.bin");
    EXPECT_FALSE(fs::exists(out + "/numbers.txt")) << "the run ended";
    EXPECT_EQ(nullptr, g_statusBar->m_gauge);

    // A member larger than the C library's buffer: the write itself fails.
    fs::create_symlink("/dev/full", out + "/numbers.txt");
    OpenShown(Fixture("gzip/named.gz"));
    ExtractExpectingOneError(out, "numbers.txt");
}

// A member small enough for the C library's buffer is written without a
// fault: only the close, which flushes it, fails.
TEST_F(Extracting, CloseThatFailsIsReportedNamingTheFileAndEndsTheRun)
{
    RarArchiveBuilder rar;
    rar.AddMember(RarStoredMember("small.txt", "small rar member"));
    rar.AddMember(RarStoredMember("after.txt", "after"));
    const std::vector<uint8_t> rarBytes = rar.Bytes();
    WriteFile(scratch / "small.rar", std::string(rarBytes.begin(), rarBytes.end()));
    WriteFile(scratch / "small.zip", zip_bytes::Archive({zip_bytes::Stored("small.txt", "small zip member"),
                                                         zip_bytes::Stored("after.txt", "after")}));
    struct Case {
        std::string archive;
        const char *member;
    } cases[] = {
        {scratch / "small.zip", "small.txt"},
        {scratch / "small.rar", "small.txt"},
        {Fixture("gzip/twomembers.gz"), "a.txt"},
        // Not bzip2: it deletes an existing file, the link included, first.
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        fs::remove_all(out);
        fs::create_directories(out);
        fs::create_symlink("/dev/full", out + "/" + c.member);
        OpenShown(c.archive);

        ExtractExpectingOneError(out, c.member);

        EXPECT_EQ(Names{c.member}, TreeOf(out)) << "the run ended";
        EXPECT_EQ(nullptr, g_statusBar->m_gauge);
    }
}

// bzip2 deletes an existing destination before it writes: a symbolic link
// there gives way to the member's own file, and what it led to is left as
// it was.
TEST_F(Extracting, Bzip2ReplacesALinkAtTheDestinationAndLeavesWhatItLedTo)
{
    const std::string other = scratch / "other.txt";
    WriteFile(other, "not the member");
    fs::create_directories(out);
    fs::create_symlink(other, out + "/numbers.txt");
    OpenShown(Fixture("bzip2/numbers.txt.bz2"));

    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

    EXPECT_FALSE(fs::is_symlink(out + "/numbers.txt"));
    EXPECT_TRUE(ReadFile(out + "/numbers.txt") == Expected("numbers.txt"));
    EXPECT_EQ("not the member", ReadFile(other));
}

// ---- progress and repaints ------------------------------------------------

// Answers the "File error" box and notes where the gauge stood then: after
// the members written before the one that could not be.
class FileErrorBoxNotingTheGauge : public wxExpectModalBase<wxMessageDialog, FileErrorBoxNotingTheGauge> {
public:
    explicit FileErrorBoxNotingTheGauge(int *gauge) : m_gauge(gauge) {}

protected:
    int OnInvoked(wxMessageDialog *dialog) const override
    {
        EXPECT_EQ("File error", dialog->GetTitle());
        *m_gauge = g_statusBar->m_gauge ? g_statusBar->m_gauge->GetValue() : -1;
        return wxID_OK;
    }

private:
    int *m_gauge;
};

// After each member the gauge shows the unpacked bytes done as a share of
// the selected bytes, of all bytes when none are selected. Read when the run
// stops at a member whose destination is taken by a directory. The members
// are packed, so that counting packed sizes would show.
TEST_F(Extracting, GaugeShowsTheShareOfTheBytesDone)
{
    using namespace zip_bytes;
    const std::string sized = scratch / "sized.zip";
    WriteFile(sized, Archive({Deflated("a", std::string(100, 'a')), Deflated("b", std::string(300, 'b')),
                              Deflated("c", std::string(600, 'c')), Deflated("d", std::string(1000, 'd'))}));
    // A member whose size field says 3 GiB (its few bytes are reported as
    // not matching it).
    Member huge = Stored("huge", "a few bytes");
    huge.size = 0xC0000000u;
    const std::string large = scratch / "large.zip";
    WriteFile(large, Archive({huge, Deflated("d", std::string(1000, 'd'))}));
    struct Case {
        std::string archive;
        std::vector<long> selected;
        const char *blocked;
        int gauge;
    } cases[] = {
        {sized, {}, "d", 50},          // 1000 of 2000 bytes
        {sized, {0, 1, 3}, "d", 28},   // 400 of the 1400 selected
        {sized, {1, 2}, "c", 33},      // 300 of the 900 selected
        {large, {}, "d", 100},         // 3 GiB of a whole held at 2 GiB - 1: full, not negative
        // p0 .. p5 and pMM, 16,384 bytes each: 6 of 7 (packed, 50).
        {Fixture("rar/zxtune__test_v2.rar"), {}, "pmm.bin", 85},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive + " blocked at " + c.blocked);
        fs::remove_all(out);
        fs::create_directories(out + "/" + c.blocked);
        OpenShown(c.archive);
        SelectRows(c.selected);
        // The summary's byte count is refreshed at once, not held back.
        g_selWatch.Start(1000);
        wxIdleEvent idle;
        g_listCtrl->GetEventHandler()->ProcessEvent(idle);
        LogCapture log;
        int gauge = -1;

        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out), FileErrorBoxNotingTheGauge(&gauge));

        EXPECT_EQ(c.gauge, gauge);
    }
}

// With a whole of 0 bytes (empty members, listed for their two bytes of
// deflate data) the gauge is left where it stands, not set to 0.
TEST_F(Extracting, GaugeWithAWholeOfZeroStaysWhereItStands)
{
    using namespace zip_bytes;
    WriteFile(scratch / "empty.zip", Archive({Deflated("e", ""), Deflated("f", "")}));
    OpenShown(scratch / "empty.zip");
    ASSERT_EQ(0, g_listCtrl->m_totalBytes);
    ExtractionProgress progress;
    g_statusBar->SetGaugeValue(37);

    progress.Advance(0);
    progress.Advance(1000);

    EXPECT_EQ(37, g_statusBar->m_gauge->GetValue());
}

// The event loop of a run that notes each time the run lets the toolkit
// lay out and paint while the member's file is being written: there, and
// not yet of its full size.
class NotingEventLoop : public wxGUIEventLoop {
public:
    NotingEventLoop(const std::string &file, uintmax_t size) : m_file(file), m_size(size) {}

    int yieldsWhileWriting = 0;

protected:
    void DoYieldFor(long eventsToProcess) override
    {
        std::error_code error;
        const uintmax_t written = fs::file_size(m_file, error);
        if (!error && written < m_size)
            ++yieldsWhileWriting;
        wxGUIEventLoop::DoYieldFor(eventsToProcess);
    }

private:
    std::string m_file;
    uintmax_t m_size;
};

// A run is held up in the Extract command: every kind lets the toolkit
// repaint the window now and then while it writes one large member.
TEST_F(Extracting, RunsRepaintTheWindowWhileALargeMemberIsWritten)
{
    const ScopedRepaintInterval everyTime(0);
    // Three pieces of the copy.
    const std::string text = Text(3 * EXTRACT_PIECE_SIZE - 1000);
    WriteFile(scratch / "large.zip", zip_bytes::Archive({zip_bytes::Stored("large.txt", text)}));
    WriteFile(scratch / "large.gz", stream_bytes::GzipOf(text, "large.txt"));
    WriteFile(scratch / "large.txt.bz2", stream_bytes::Bzip2Of(text));
    for (const char *archive : {"large.zip", "large.gz", "large.txt.bz2"}) {
        SCOPED_TRACE(archive);
        fs::remove_all(out);
        OpenShown(scratch / archive);
        NotingEventLoop loop(out + "/large.txt", text.size());
        wxEventLoopActivator active(&loop);

        (g_frame->*ExtractorFor(g_archiveType))(out);

        EXPECT_GE(loop.yieldsWhileWriting, 1);
        EXPECT_TRUE(ReadFile(out + "/large.txt") == text);
    }
}

// ---- the archive the list shows -------------------------------------------

TEST_F(Extracting, ExtractReadsTheArchiveTheListShows)
{
    ASSERT_TRUE(RunIn(scratch.Path(), "cp '" + Fixture("zip/stored.zip") + "' other.dat"));
    OpenShown(Fixture("zip/tree.zip"));
    wxTEST_DIALOG(Command(ID_OPEN), ChooseFile("Open Archive", "", wxFD_OPEN, ""));
    OpenShown(scratch / "other.dat");  // a zip archive under a name of no known kind

    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

    EXPECT_EQ((Names{"docs/", "docs/deep/", "docs/deep/random.bin", "docs/readme.txt", "numbers.txt"}),
              TreeOf(out));
    EXPECT_EQ(Expected("numbers.txt"), ReadFile(out + "/numbers.txt"));
}

TEST_F(Extracting, AfterNewExtractWritesNothing)
{
    for (const char *fixture : {"gzip/named.gz", "bzip2/numbers.txt.bz2", "zip/stored.zip"}) {
        SCOPED_TRACE(fixture);
        OpenShown(Fixture(fixture));
        const std::string named = scratch / "made.zip";
        wxTEST_DIALOG(Command(ID_NEW), ChooseFile("New Archive", "", wxFD_SAVE, named));
        ASSERT_EQ(0, g_listCtrl->GetItemCount());
        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
