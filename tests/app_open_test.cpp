// Opening by name: the archive kind by the path's ending, what each kind
// does to the catalogue and the current-archive globals, refused paths, and
// the New and Open tools driven through the main window with their file
// selectors answered by wxTEST_DIALOG.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>

#include "app_open_support.h"
#include "catalogue.h"
#include "list_view.h"
#include "main_frame.h"
#include "status_bar.h"

using namespace open_support;

namespace {

using Names = std::vector<std::string>;

// The "path|name" list that SeedCatalogue leaves. An expectation equal to it means the opening did
// not touch the catalogue.
const Names kSeeded = {"old/|old-one.txt", "old/|old-two.txt"};

// Each test gets a fresh scratch directory, removed after the test, and a freshly seeded catalogue
// and set of globals. An ASSERT in SetUp ends the test when zip, gzip or bzip2 cannot be run.
class Opening : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(scratch / "one.txt", Text(2000));
        WriteFile(scratch / "two.txt", Text(3000));
        ASSERT_TRUE(RunIn(scratch.Path(), "zip -q real.zip one.txt two.txt"));
        // The gzip stream carries one.txt's name in its header, though the file is named .tar.gz;
        // bzip2 stores no name.
        ASSERT_TRUE(RunIn(scratch.Path(), "gzip -c one.txt > data.tar.gz"));
        ASSERT_TRUE(RunIn(scratch.Path(), "bzip2 -c two.txt > two.txt.bz2"));
        SeedCatalogue();
    }

    ScratchDir scratch;
};

// Every row returns 1. Zip and rar rows replace the catalogue, clear the password and set the
// count from the archive. Gzip and bzip2 rows replace the names but keep the seeded password and
// count. Tar rows change only the type and the path. Endings of no kind (.tgz, none, .zip.bak)
// change nothing at all. The gzip name comes from the header, so DATA.TAR.Gz still lists one.txt.
// The bzip2 name is the path with its ending removed, keeping its letter case: TWO.TXT.BZ2 lists
// TWO.TXT.
TEST_F(Opening, KindIsChosenByTheEndingOfThePathInAnyLetterCase)
{
    const std::string rar = Fixture("rar/rarfile__rar202-comment-nopsw.rar");
    for (const std::string &copy : std::vector<std::string>{
             "cp real.zip UPPER.ZIP", "cp data.tar.gz data.tgz", "cp real.zip plain.tar",
          "cp real.zip PLAIN.TAR", "cp real.zip no-ending", "cp real.zip real.zip.bak",
          "cp '" + rar + "' AY.RAR", "cp data.tar.gz DATA.TAR.Gz", "cp two.txt.bz2 TWO.TXT.BZ2"})
        ASSERT_TRUE(RunIn(scratch.Path(), copy));

    struct Case {
        std::string path;
        ArchiveType type;
        Names names;
        const char *password;
        int entryCount;
        // Unknown rows expect g_archivePath to keep the seeded "/old/archive.zip".
        bool known = true;  // else the path stays the shown archive's
    } cases[] = {
        {scratch / "real.zip", ARCHIVE_ZIP, {"|one.txt", "|two.txt"}, "", 2},
        {rar, ARCHIVE_RAR, {"|FILE1.TXT", "|FILE2.TXT"}, "", 2},
        {scratch / "data.tar.gz", ARCHIVE_GZIP, {"|one.txt"}, "secret", 2},
        {scratch / "two.txt.bz2", ARCHIVE_BZIP2, {"|two.txt"}, "secret", 2},
        // Tar is known by name only; other endings change nothing but the path.
        {scratch / "plain.tar", ARCHIVE_TAR, kSeeded, "secret", 2},
        {scratch / "PLAIN.TAR", ARCHIVE_TAR, kSeeded, "secret", 2},
        // Endings in capitals, as DOS-era tools wrote them, or mixed.
        {scratch / "UPPER.ZIP", ARCHIVE_ZIP, {"|one.txt", "|two.txt"}, "", 2},
        {scratch / "AY.RAR", ARCHIVE_RAR, {"|FILE1.TXT", "|FILE2.TXT"}, "", 2},
        {scratch / "DATA.TAR.Gz", ARCHIVE_GZIP, {"|one.txt"}, "secret", 2},
        {scratch / "TWO.TXT.BZ2", ARCHIVE_BZIP2, {"|TWO.TXT"}, "secret", 2},
        {scratch / "data.tgz", ARCHIVE_ZIP, kSeeded, "secret", 2, false},
        {scratch / "no-ending", ARCHIVE_ZIP, kSeeded, "secret", 2, false},
        {scratch / "real.zip.bak", ARCHIVE_ZIP, kSeeded, "secret", 2, false},
    };
    for (const Case &c : cases) {
        // The seed is laid again for each row, since the row before changed the globals.
        SeedCatalogue();
        wxString path = c.path;
        EXPECT_EQ(1, OpenArchiveByExtension(path)) << c.path;
        EXPECT_STREQ(c.known ? c.path.c_str() : "/old/archive.zip", g_archivePath) << c.path;
        EXPECT_EQ(c.type, g_archiveType) << c.path;
        EXPECT_EQ(c.names, CatalogueNames()) << c.path;
        EXPECT_STREQ(c.password, g_password) << c.path;
        EXPECT_EQ(c.entryCount, g_entryCount) << c.path;
    }
}

// The ending check must accept a path with nothing before ".zip". The path is relative, so
// WorkingDirectory makes it resolve inside the scratch directory.
TEST_F(Opening, PathThatIsExactlyDotZipIsAZipArchive)
{
    ASSERT_TRUE(RunIn(scratch.Path(), "cp real.zip .zip"));
    WorkingDirectory here(scratch.Path());
    wxString path = ".zip";
    EXPECT_EQ(1, OpenArchiveByExtension(path));
    EXPECT_EQ(ARCHIVE_ZIP, g_archiveType);
    EXPECT_EQ((Names{"|one.txt", "|two.txt"}), CatalogueNames());
}

// A password typed for a RAR member must not carry over: the next zip opening clears g_password
// and gives every new entry an empty password.
TEST_F(Opening, NewEntriesCarryNoPasswordAfterARarMemberHadOne)
{
    wxString rar = Fixture("rar/rarfile__rar202-comment-nopsw.rar");
    ASSERT_EQ(1, OpenArchiveByExtension(rar));
    g_entries[0].SetPassword("typed");
    CopyToFixedBuffer(g_password, "typed");

    wxString zip = scratch / "real.zip";
    ASSERT_EQ(1, OpenArchiveByExtension(zip));
    EXPECT_STREQ("", g_password);
    for (size_t i = 0; i < g_entries.Count(); ++i)
        EXPECT_STREQ("", g_entries[i].GetPassword());
}

TEST_F(Opening, EmptyPathChangesNothing)
{
    wxString empty;
    EXPECT_EQ(0, OpenArchiveByExtension(empty));
    EXPECT_STREQ("/old/archive.zip", g_archivePath);
    EXPECT_EQ(ARCHIVE_ZIP, g_archiveType);
    EXPECT_EQ(kSeeded, CatalogueNames());
    EXPECT_STREQ("secret", g_password);
}

TEST_F(Opening, PathTooLongForTheBufferIsRefusedWithAMessage)
{
    // One slash, 255 letters and ".zip" make 260 bytes. That is refused, and the message names 259
    // as the limit. With 254 letters the path is 259 bytes long, is accepted and is stored whole.
    wxString tooLong = "/" + std::string(255, 'p') + ".zip";  // one byte too many
    ASSERT_EQ(260u, tooLong.length());
    int result = -1;
    wxTEST_DIALOG(result = OpenArchiveByExtension(tooLong),
                  ExpectMessage("Path too long", "259"));
    EXPECT_EQ(0, result);
    EXPECT_STREQ("/old/archive.zip", g_archivePath);
    EXPECT_EQ(ARCHIVE_ZIP, g_archiveType);
    EXPECT_EQ(kSeeded, CatalogueNames());
    EXPECT_STREQ("secret", g_password);

    wxString longest = "/" + std::string(254, 'p') + ".zip";  // 259 bytes fit
    EXPECT_EQ(1, OpenArchiveByExtension(longest));
    EXPECT_EQ(longest, wxString(g_archivePath));
}

// Opening a named pipe would wait for a writer for good; a watchdog opens
// the pipe itself after a while so that a failing test ends.
TEST_F(Opening, PathThatIsNotARegularFileIsRefusedWithAMessageNamingIt)
{
    // The watchdog checks every 10 ms for up to 5000 ms. If the test is still running, it opens
    // and closes the pipe without blocking, which releases a stuck open in the code under test.
    const std::string pipe = scratch / "pipe.zip";
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    std::atomic<bool> done(false);
    std::thread watchdog([&] {
        for (int waited = 0; waited < 5000 && !done; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done)
            close(open(pipe.c_str(), O_RDWR | O_NONBLOCK));
    });

    // Both the FIFO and the scratch directory itself are not regular files. Each must bring a "Not
    // a file" box whose text contains the path, return 0 and leave the seed as it was.
    for (const std::string &path : {pipe, scratch.Path().string()}) {
        SeedCatalogue();
        wxString chosen = path;
        int result = -1;
        wxTEST_DIALOG(result = OpenArchiveByExtension(chosen), ExpectMessage("Not a file", path));
        EXPECT_EQ(0, result) << path;
        EXPECT_STREQ("/old/archive.zip", g_archivePath) << path;
        EXPECT_EQ(ARCHIVE_ZIP, g_archiveType) << path;
        EXPECT_EQ(kSeeded, CatalogueNames()) << path;
        EXPECT_STREQ("secret", g_password) << path;
    }
    // Setting done first lets the watchdog end at its next poll. The join must come before pipe
    // and scratch go out of scope, because the lambda captures them by reference.
    done = true;
    watchdog.join();
}

TEST_F(Opening, NonAsciiPathReachesTheListerAsFileSystemBytes)
{
    // The path goes in as wxString text. g_archivePath must hold the same bytes as the name on
    // disk, and the listing shows the lister found the file.
    const std::string utf8 = "archiv\xc3\xa9.zip";
    ASSERT_TRUE(RunIn(scratch.Path(), "cp real.zip '" + utf8 + "'"));
    wxString path = wxString::FromUTF8((scratch / utf8).c_str());
    ASSERT_EQ(1, OpenArchiveByExtension(path));
    EXPECT_EQ(scratch / utf8, std::string(g_archivePath));
    EXPECT_EQ((Names{"|one.txt", "|two.txt"}), CatalogueNames());
}

// ---- the tools, through the main window -----------------------------------

// GTK's patterns are case-sensitive: each letter is a choice of both cases.
const char kOpenFilter[] =
    "All Archives|*.[aA][cC][eE];*.[rR][aA][rR];*.[zZ][iI][pP];*.[gG][zZ];*.[tT][aA][rR];"
    "*.[bB][zZ]2|Ace Files(*.ace)|*.[aA][cC][eE]|Tar Files (*.tar)|*.[tT][aA][rR]|"
    "Zip Files (*.zip)|*.[zZ][iI][pP]|Rar Files (*.rar)|*.[rR][aA][rR]|"
    "Gzip Files (*.gz)|*.[gG][zZ]|Bzip Files (*.bz2)|*.[bB][zZ]2";
// Lower-case patterns only; the New tool's selector is checked for this exact string.
const char kNewFilter[] = "Tar Files (*.tar)|*.tar|Zip Files (*.zip)|*.zip";

// Sends ID_OPEN through the main window's event table. ChooseFile answers the selector after
// checking its title, filter and the open and must-exist styles. An empty path cancels it.
void OpenThroughTheTool(const std::string &path)
{
    wxTEST_DIALOG(Command(ID_OPEN), ChooseFile("Open Archive", kOpenFilter,
                                               wxFD_OPEN | wxFD_FILE_MUST_EXIST, path));
}

// Builds "path|name" from list columns 5 and 0, the same shape as CatalogueNames, so list rows and
// catalogue entries compare against one expectation. With no list control the result is empty.
Names ListedRows()
{
    Names rows;
    for (long row = 0; g_listCtrl && row < g_listCtrl->GetItemCount(); ++row)
        rows.push_back(std::string(g_listCtrl->GetItemText(row, 5).utf8_str()) + "|" +
                       std::string(g_listCtrl->GetItemText(row, 0).utf8_str()));
    return rows;
}

// Whether a name shows under one filter of a selector's filter string; GTK
// matches its patterns as fnmatch does, brackets included.
bool FilterShows(const std::string &filter, int index, const std::string &name)
{
    std::vector<std::string> fields;
    // Splits on '|' into fields that alternate description and patterns. The last field is pushed
    // when find returns npos, since substr then takes the rest of the string.
    for (size_t start = 0, bar;; start = bar + 1) {
        bar = filter.find('|', start);
        fields.push_back(filter.substr(start, bar - start));
        if (bar == std::string::npos)
            break;
    }
    // Filter index i has its patterns in field 2i+1; index 4 gives field 9, the Rar patterns. The
    // ';' appended lets the loop find the end of the last pattern too.
    const std::string patterns = fields.at(2 * index + 1) + ";";
    // Flags of 0 mean fnmatch matches letter case exactly, so only the brackets make the matching
    // ignore case.
    for (size_t start = 0, semi; (semi = patterns.find(';', start)) != std::string::npos; start = semi + 1)
        if (fnmatch(patterns.substr(start, semi - start).c_str(), name.c_str(), 0) == 0)
            return true;
    return false;
}

// "DATA.TAR.GZ" shows through the gz pattern; "x.tgz" matches no pattern, because each needs a dot
// before its ending.
TEST(OpenSelector, FiltersShowArchivesWhateverTheLetterCaseOfTheirNames)
{
    for (const char *name : {"ay.rar", "AY.RAR", "Ay.Rar", "OLD.ZIP", "DATA.TAR.GZ", "X.BZ2", "y.Ace"})
        EXPECT_TRUE(FilterShows(kOpenFilter, 0, name)) << name;
    for (const char *name : {"ay.rar.bak", "notes.txt", "x.tgz"})
        EXPECT_FALSE(FilterShows(kOpenFilter, 0, name)) << name;
    EXPECT_TRUE(FilterShows(kOpenFilter, 4, "AY.RAR"));
    EXPECT_FALSE(FilterShows(kOpenFilter, 4, "AY.ZIP"));
}

TEST_F(Opening, OpenToolListsTheChosenArchive)
{
    ASSERT_NE(nullptr, g_frame);
    OpenThroughTheTool(scratch / "real.zip");

    EXPECT_EQ(scratch / "real.zip", std::string(g_archivePath));
    EXPECT_EQ(ARCHIVE_ZIP, g_archiveType);
    ASSERT_NE(nullptr, g_listCtrl);
    EXPECT_EQ((Names{"|one.txt", "|two.txt"}), ListedRows());
    // The totals match unpacked sizes rounded down to whole KB: 2000 + 3000 = 5000 bytes show as 4
    // KB, and 2000 as 1 KB.
    EXPECT_EQ("Total 2 files, 4 KB", g_statusBar->GetStatusText(1));

    // The gzip and bzip2 listers leave the zip's entry count as it was: the
    // totals count the rows shown.
    OpenThroughTheTool(scratch / "data.tar.gz");
    EXPECT_EQ(ARCHIVE_GZIP, g_archiveType);
    EXPECT_EQ((Names{"|one.txt"}), ListedRows());
    EXPECT_EQ("Total 1 files, 1 KB", g_statusBar->GetStatusText(1));

    OpenThroughTheTool(scratch / "two.txt.bz2");
    EXPECT_EQ(ARCHIVE_BZIP2, g_archiveType);
    EXPECT_EQ((Names{"|two.txt"}), ListedRows());
    EXPECT_EQ("Total 1 files, 0 bytes", g_statusBar->GetStatusText(1));
}

TEST_F(Opening, CancelledOpenLeavesThePathAndTheList)
{
    OpenThroughTheTool(scratch / "real.zip");
    // The same list control pointer afterwards means the cancel did not rebuild the list.
    ArchiveListCtrl *before = g_listCtrl;
    CopyToFixedBuffer(g_password, "kept");

    OpenThroughTheTool("");

    EXPECT_EQ(scratch / "real.zip", std::string(g_archivePath));
    EXPECT_EQ(before, g_listCtrl);
    EXPECT_EQ((Names{"|one.txt", "|two.txt"}), ListedRows());
    EXPECT_EQ(ARCHIVE_ZIP, g_archiveType);
    EXPECT_EQ((Names{"|one.txt", "|two.txt"}), CatalogueNames());
    EXPECT_STREQ("kept", g_password);
}

// New empties the shown list and sets the count to 0. It keeps the catalogue, the path and the
// type, and creates no file.
TEST_F(Opening, NewToolShowsAnEmptyListAndKeepsTheCatalogue)
{
    OpenThroughTheTool(scratch / "real.zip");
    const std::string named = scratch / "brand-new.zip";

    wxTEST_DIALOG(Command(ID_NEW), ChooseFile("New Archive", kNewFilter,
                                              wxFD_SAVE | wxFD_OVERWRITE_PROMPT, named));

    EXPECT_EQ(scratch / "real.zip", std::string(g_archivePath)) << "nothing reads the new name";
    EXPECT_EQ(0, g_entryCount);
    ASSERT_NE(nullptr, g_listCtrl);
    EXPECT_EQ(0, g_listCtrl->GetItemCount());
    EXPECT_EQ(ARCHIVE_ZIP, g_archiveType);
    EXPECT_EQ((Names{"|one.txt", "|two.txt"}), CatalogueNames());
    EXPECT_FALSE(std::filesystem::exists(named)) << "New writes no archive";

    // Opening after New rebuilds the list from the new catalogue.
    OpenThroughTheTool(scratch / "data.tar.gz");
    EXPECT_EQ((Names{"|one.txt"}), ListedRows());
}

// A cancelled New keeps the count and the same list control with its rows.
TEST_F(Opening, CancelledNewLeavesThePathAndTheList)
{
    OpenThroughTheTool(scratch / "real.zip");
    ArchiveListCtrl *before = g_listCtrl;
    const int count = g_entryCount;

    wxTEST_DIALOG(Command(ID_NEW), ChooseFile("New Archive", kNewFilter,
                                              wxFD_SAVE | wxFD_OVERWRITE_PROMPT, ""));

    EXPECT_EQ(scratch / "real.zip", std::string(g_archivePath));
    EXPECT_EQ(before, g_listCtrl);
    EXPECT_EQ(count, g_entryCount);
    EXPECT_EQ((Names{"|one.txt", "|two.txt"}), ListedRows());
}

}  // namespace
