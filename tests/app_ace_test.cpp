// The ACE bridge against the stand-in library (ace_standin.h): listing
// through the member callback, the blocks handed to the library, extraction
// of the selected rows, refused hostile names, and a library or entry points
// that are missing.
#include <dlfcn.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/statusbr.h>

#include "ace_bridge.h"
#include "ace_standin.h"
#include "app_open_support.h"
#include "app_test_support.h"
#include "catalogue.h"
#include "list_view.h"
#include "main_frame.h"
#include "name_text.h"
#include "platform.h"

using namespace open_support;

namespace {

using Names = std::vector<std::string>;

// The path is relative, so it resolves against the scratch directory each test makes current.
// Install symlinks the built library under this name, and UnloadAceLibrary probes for it by the
// same name.
const char kLibrary[] = "ace/unacev2.dll";
// 25 December 2002, 15:04:30 as a DOS date and time.
const uint32_t kDosTime = (22u << 25) | (12u << 21) | (25u << 16) | (15u << 11) | (4u << 5) | 15u;

// The argument order differs from the report's field order. Size comes third here, but in the
// report it follows packedHigh, as the aggregate at the other-code.txt report shows. packedHigh
// defaults to 0, so only the 2^32 and Mixed members set it.
StandinReport Member(const char *name, uint32_t packedLow, uint32_t size, uint32_t packedHigh = 0)
{
    return StandinReport{ACE_REPORT_CODE, ACE_REPORT_MEMBER, name, packedLow, packedHigh, size, kDosTime};
}

// The stand-in's own functions, looked up in the loaded library.
struct Standin {
    // Every pointer starts null and is filled by Install through Find, one exported symbol each.
    StandinSetReportsProc setReports = nullptr;
    StandinCountProc initCalls = nullptr;
    StandinLastInitProc lastInit = nullptr;
    StandinCountProc listCalls = nullptr;
    StandinLastListProc lastList = nullptr;
    StandinCountProc extractCalls = nullptr;
    StandinExtractCallProc extractCall = nullptr;
};

// On a missing symbol the assertion names it but returns only from Find, so the caller carries on
// with that pointer left null.
template <typename Proc>
void Find(void *library, const char *name, Proc &proc)
{
    proc = reinterpret_cast<Proc>(platform::GetProcAddress(library, name));
    ASSERT_NE(nullptr, proc) << name;
}

// The loader keeps a library by the name it was loaded under, whatever the
// current directory: unload it fully so that each test finds the library
// (or its absence) in its own directory.
void UnloadAceLibrary()
{
    // With RTLD_NOLOAD, dlopen returns a handle only while the library is still resident, and that
    // call adds a reference of its own. The two dlclose calls drop that reference and one earlier
    // load, so the loop runs until the library is gone. The guard caps the loop if it never
    // unloads.
    for (int guard = 0; guard < 10000; ++guard) {
        void *library = dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            break;
        dlclose(library);
        dlclose(library);
    }
    // The bridge's resolved entry points would otherwise point into an unloaded library. They
    // would also spoil the null checks in the missing-library tests.
    g_aceInitDll = nullptr;
    g_aceReadArchiveData = nullptr;
    g_aceList = nullptr;
    g_aceTest = nullptr;
    g_aceExtract = nullptr;
}

class AceBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library is unloaded before the new directory becomes current, so nothing loaded by a
        // previous test is found again by name.
        UnloadAceLibrary();
        // The scratch directory becomes current, so "ace/..." and bare archive names resolve
        // inside it. It stays current until TearDown.
        m_here.reset(new WorkingDirectory(scratch.Path()));
        SeedCatalogue();
    }

    void TearDown() override
    {
        UnloadAceLibrary();
        m_here.reset();
    }

    // Lays ace/unacev2.dll in the test's directory and loads it.
    Standin Install(const char *built)
    {
        // Each test has a fresh directory, so the symlink never already exists.
        std::filesystem::create_directories("ace");
        std::filesystem::create_symlink(built, kLibrary);
        // The test loads the library under the same name the bridge uses. The bridge then gets
        // this resident copy, so the reports set through setReports are the ones it sees.
        void *library = platform::LoadLibraryA(kLibrary);
        EXPECT_NE(nullptr, library) << dlerror();
        Standin standin;
        Find(library, "StandinSetReports", standin.setReports);
        Find(library, "StandinInitCalls", standin.initCalls);
        Find(library, "StandinLastInit", standin.lastInit);
        Find(library, "StandinListCalls", standin.listCalls);
        Find(library, "StandinLastList", standin.lastList);
        Find(library, "StandinExtractCalls", standin.extractCalls);
        Find(library, "StandinExtractCall", standin.extractCall);
        return standin;
    }

    void Report(const Standin &standin, const std::vector<StandinReport> &reports)
    {
        // The vector's size is narrowed to int for the library's count.
        standin.setReports(reports.data(), static_cast<int>(reports.size()));
    }

    // Opens name.ace as the Open tool does, then selects every row.
    void OpenAndSelectAll(const std::string &name)
    {
        wxString path = name;
        // A return of 1 means the ".ace" extension was recognised and the open went ahead.
        ASSERT_EQ(1, OpenArchiveByExtension(path));
        g_frame->RecreateList(wxLC_REPORT);
        // Populate builds one row per catalogue entry, and the loop below then selects each row.
        g_listCtrl->Populate();
        for (long row = 0; row < g_listCtrl->GetItemCount(); ++row)
            g_listCtrl->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    // Stored names of the members the library was asked to extract.
    static Names Extracted(const Standin &standin)
    {
        // Directory and name are joined exactly as the library received them, in call order. A
        // comparison therefore shows how the bridge split each member.
        Names names;
        for (int i = 0; i < standin.extractCalls(); ++i)
            names.push_back(std::string(standin.extractCall(i)->memberDirectory) +
                            standin.extractCall(i)->memberName);
        return names;
    }

    ScratchDir scratch;

private:
    // Reset in TearDown only after the library is unloaded.
    std::unique_ptr<WorkingDirectory> m_here;
};

TEST_F(AceBridge, ListsTheReportedMembersThatHaveCompressedData)
{
    Standin standin = Install(ACE_STANDIN_PATH);
    Report(standin, {
                        Member("Docs\\", 0, 0),                 // a directory
                        Member("Docs\\ReadMe.TXT", 400, 1000),
                        Member("src/lib/code.c", 0, 70000, 1),  // packed exactly 2^32
                        {3, ACE_REPORT_MEMBER, "other-code.txt", 10, 0, 10, kDosTime},
                        {ACE_REPORT_CODE, 0x411, "other-kind.txt", 10, 0, 10, kDosTime},
                        Member("Mixed\\Dir/name.txt", 5, 20, 1),
                        Member("empty.txt", 0, 0),
                        Member("caf\xe9.txt", 3, 3),
                    });

    // ListAce is called directly, without going through the Open tool or a list control.
    ArchiveListCtrl::ListAce("archive.ace");

    // Each name splits at its last backslash, or else at its last slash. "Mixed\\Dir/name.txt"
    // becomes "Mixed\\" plus "Dir/name.txt", and a bare name gets an empty directory.
    EXPECT_EQ((Names{"Docs\\|ReadMe.TXT", "src/lib/|code.c", "Mixed\\|Dir/name.txt", "|caf\xe9.txt"}),
              CatalogueNames());
    ASSERT_EQ(4u, g_entries.Count());
    const int32_t sizes[] = {1000, 70000, 20, 3};
    // Only the low 32 bits of the packed size are kept. code.c, packed exactly 2^32, reads 0, and
    // Mixed with high word 1 reads 5.
    const int32_t packed[] = {400, 0, 5, 3};
    // The ratios follow from size and packed. 1000/400 gives 60, packed 0 gives 100, 20/5 gives
    // 75, and 3/3 gives 0.
    const int32_t ratios[] = {60, 100, 75, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(LocalTime(2002, 12, 25, 15, 4, 30), g_entries[i].GetTime()) << i;
        EXPECT_EQ(sizes[i], g_entries[i].GetSize()) << i;
        EXPECT_EQ(packed[i], g_entries[i].GetPacked()) << i;
        EXPECT_EQ(ratios[i], g_entries[i].GetRatio()) << i;
        EXPECT_STREQ("", g_entries[i].GetPassword()) << i;
    }
    EXPECT_EQ(2, g_entryCount) << "the ACE lister leaves the count alone";
    // A successful listing leaves the read, test and extract entry points resolved for later
    // extraction.
    EXPECT_NE(nullptr, g_aceReadArchiveData);
    EXPECT_NE(nullptr, g_aceTest);
    EXPECT_NE(nullptr, g_aceExtract);
}

TEST_F(AceBridge, HandsTheLibraryTheInitAndListBlocks)
{
    Standin standin = Install(ACE_STANDIN_PATH);
    Report(standin, {Member("a.txt", 1, 1)});

    ArchiveListCtrl::ListAce("dir/archive.ace");

    // One listing calls ACEInitDll once and ACEList once.
    ASSERT_EQ(1, standin.initCalls());
    const StandinInitSeen &init = *standin.lastInit();
    EXPECT_EQ(0x1FFFFu, init.word04);
    EXPECT_EQ(0x2FFFFu, init.word08);
    // The init block must point at the bridge's own g_aceInitBuffer. Comparing addresses, not
    // contents, checks that.
    EXPECT_EQ(static_cast<const void *>(g_aceInitBuffer), init.buffer);
    EXPECT_EQ(32768u, init.bufferLength);
    EXPECT_STREQ("C:\\TEMP", init.tempDirectory);
    EXPECT_TRUE(init.callbacksSet);
    EXPECT_TRUE(init.otherBytesZero);

    ASSERT_EQ(1, standin.listCalls());
    const StandinListSeen &list = *standin.lastList();
    // The archive path reaches the library as given, still relative and with its directory.
    EXPECT_STREQ("dir/archive.ace", list.archive);
    EXPECT_STREQ("", list.text00);
    EXPECT_EQ(static_cast<const void *>(g_aceListBuffer), list.buffer);
    EXPECT_STREQ("", list.text08);
    EXPECT_EQ(0u, list.word0C);
    EXPECT_TRUE(list.otherBytesZero);
    EXPECT_TRUE(list.callbackResultsZero);
}

// A listing that adds nothing still clears the last one. The third report has only a directory and
// an empty member, and it leaves zero entries.
TEST_F(AceBridge, EveryListingStartsFromAnEmptyCatalogue)
{
    Standin standin = Install(ACE_STANDIN_PATH);
    Report(standin, {Member("first.txt", 5, 9), Member("second.txt", 5, 9)});
    ArchiveListCtrl::ListAce("one.ace");
    ASSERT_EQ(2u, g_entries.Count());

    Report(standin, {Member("third.txt", 5, 9)});
    ArchiveListCtrl::ListAce("two.ace");
    EXPECT_EQ((Names{"|third.txt"}), CatalogueNames());

    Report(standin, {Member("dir\\", 0, 0), Member("empty", 0, 0)});
    ArchiveListCtrl::ListAce("three.ace");
    EXPECT_EQ(0u, g_entries.Count());
}

TEST_F(AceBridge, OpeningAnAceNameListsItAndKeepsThePassword)
{
    Standin standin = Install(ACE_STANDIN_PATH);
    Report(standin, {Member("inside.txt", 5, 9)});
    wxString path = "packed.ace";
    EXPECT_EQ(1, OpenArchiveByExtension(path));
    EXPECT_EQ(ARCHIVE_ACE, g_archiveType);
    EXPECT_EQ((Names{"|inside.txt"}), CatalogueNames());
    // g_password is expected to read "secret" after the open, so opening an ACE archive does not
    // clear it.
    EXPECT_STREQ("secret", g_password);
}

TEST_F(AceBridge, ExtractsEachSelectedMemberIntoItsDestinationDirectory)
{
    Standin standin = Install(ACE_STANDIN_PATH);
    Report(standin, {Member("Docs\\Sub\\ReadMe.TXT", 5, 9), Member("Top.DAT", 5, 9),
                     Member("a/b/c.txt", 5, 9), Member("Mixed\\Dir/name.txt", 5, 9)});
    OpenAndSelectAll("Archive.ace");
    const std::string chosen = scratch / "Out Dir";

    g_frame->ExtractAce(chosen);

    ASSERT_EQ(4, standin.extractCalls());
    // The library gets the stored directory and name unchanged. The destination is the chosen
    // directory plus the member's directory, lowered and with slashes, but only for
    // backslash-written directories. "Docs\\Sub\\" gives "/docs/sub/" and "Mixed\\" gives
    // "/mixed/". The slash-written "a/b/" gets the chosen directory alone, and the library handles
    // it.
    struct Expected {
        const char *directory;
        const char *name;
        std::string destination;
    } expected[] = {
        {"Docs\\Sub\\", "ReadMe.TXT", chosen + "/docs/sub/"},
        {"", "Top.DAT", chosen + "/"},
        {"a/b/", "c.txt", chosen + "/"},
        {"Mixed\\", "Dir/name.txt", chosen + "/mixed/"},
    };
    for (int i = 0; i < 4; ++i) {
        const StandinExtractSeen &seen = *standin.extractCall(i);
        EXPECT_STREQ("Archive.ace", seen.archive) << i;
        EXPECT_STREQ(expected[i].directory, seen.memberDirectory) << i;
        EXPECT_STREQ(expected[i].name, seen.memberName) << i;
        EXPECT_EQ(expected[i].destination, seen.destination) << i;
        EXPECT_STREQ("", seen.text08) << i;
        EXPECT_EQ(0u, seen.word0C) << i;
        EXPECT_STREQ("", seen.text58) << i;
        EXPECT_TRUE(seen.otherBytesZero) << i;
        // Each destination directory exists by the time the library is called.
        EXPECT_TRUE(std::filesystem::is_directory(expected[i].destination)) << i;
    }
    // The chosen directory keeps its case; the member's own are lowered, and
    // those written with slashes are left to the library.
    EXPECT_FALSE(std::filesystem::exists(chosen + "/Docs"));
    EXPECT_FALSE(std::filesystem::exists(chosen + "/a"));
    // The status line shows the last member extracted, written as stored.
    EXPECT_EQ("Extracting: Mixed\\Dir/name.txt", g_frame->GetStatusBar()->GetStatusText(0));
}

TEST_F(AceBridge, WithNoRowSelectedNothingIsExtracted)
{
    Standin standin = Install(ACE_STANDIN_PATH);
    Report(standin, {Member("Dir\\one.txt", 5, 9)});
    OpenAndSelectAll("archive.ace");
    // The only row is deselected, leaving no selection.
    g_listCtrl->SetItemState(0, 0, wxLIST_STATE_SELECTED);
    // A known status text shows afterwards that no member was announced.
    g_frame->SetStatusText("before", 0);

    g_frame->ExtractAce(scratch / "out");

    EXPECT_EQ(0, standin.extractCalls());
    EXPECT_FALSE(std::filesystem::exists(scratch / "out"));
    EXPECT_EQ("before", g_frame->GetStatusBar()->GetStatusText(0));
}

TEST_F(AceBridge, AfterSortingEachSelectedRowExtractsTheMemberItShows)
{
    Standin standin = Install(ACE_STANDIN_PATH);
    Report(standin, {Member("b.txt", 5, 9), Member("d.txt", 5, 9), Member("a.txt", 5, 9),
                     Member("c.txt", 5, 9)});
    OpenAndSelectAll("archive.ace");
    // The selection made by OpenAndSelectAll is cleared before sorting.
    for (long row = 0; row < g_listCtrl->GetItemCount(); ++row)
        g_listCtrl->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    for (int click = 0; click < 2; ++click) {  // by Name, then descending
        // The event goes through ProcessWindowEvent as a real header click would, so the list's
        // own sort handler runs.
        wxListEvent event(wxEVT_LIST_COL_CLICK, g_listCtrl->GetId());
        event.SetEventObject(g_listCtrl);
        event.SetColumn(0);
        g_listCtrl->ProcessWindowEvent(event);
    }
    Names shown;
    for (long row = 0; row < g_listCtrl->GetItemCount(); ++row)
        shown.push_back(std::string(g_listCtrl->GetItemText(row, 0).utf8_str()));
    ASSERT_EQ((Names{"d.txt", "c.txt", "b.txt", "a.txt"}), shown);
    // The catalogue order is b, d, a, c, but rows 1 and 3 now show c.txt and a.txt. Extraction
    // must map view rows to their entries. Using the row number as the entry index would extract
    // d.txt and c.txt.
    g_listCtrl->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    g_listCtrl->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

    g_frame->ExtractAce(scratch / "out");

    EXPECT_EQ((Names{"c.txt", "a.txt"}), Extracted(standin));
}

// The rule of every extractor: a chosen directory whose name has no
// file-system form (a Cyrillic name, file names in Latin-1) is refused
// with a box, and the library is not called.
TEST_F(AceBridge, ChosenDirectoryWithNoFileSystemFormIsRefused)
{
    Standin standin = Install(ACE_STANDIN_PATH);
    Report(standin, {Member("Dir\\one.txt", 5, 9)});
    OpenAndSelectAll("archive.ace");
    // Latin-1 file-name coding is active only for this scope, so the Cyrillic directory name has
    // no file-system form.
    ScopedLatin1FileNames latin1;

    wxTEST_DIALOG(g_frame->ExtractAce(wxString::FromUTF8((scratch / kCyrillicName).c_str())),
                  UnusableDirectoryBox());

    EXPECT_EQ(0, standin.extractCalls());
    // No member directory was made under the scratch directory either.
    EXPECT_FALSE(std::filesystem::exists(scratch / "dir"));
}

TEST_F(AceBridge, HostileNamesAreRefusedAndReported)
{
    Standin standin = Install(ACE_STANDIN_PATH);
    const std::vector<std::string> hostile = {
        "..\\evil-parent.txt",  "/tmp/evil-absolute.txt", "\\evil-root.txt", "C:\\evil-drive.txt",
        "c:evil-relative.txt", "sub/../../evil-dotdot.txt", "Dir\\..\\..\\evil-back.txt",
    };
    // These names only look suspicious: dots inside a name, and a directory that starts with "..".
    // They stay inside the chosen directory and are expected to be extracted.
    std::vector<StandinReport> reports = {Member("safe\\ok.txt", 5, 9),
                                          Member("dots..in..name.txt", 5, 9),
                                          Member("..hidden\\x.txt", 5, 9)};
    for (const std::string &name : hostile)
        reports.push_back(Member(name.c_str(), 5, 9));
    Report(standin, reports);
    OpenAndSelectAll("archive.ace");
    // All ten members are listed, hostile ones included, so refusal happens at extraction, not at
    // listing.
    ASSERT_EQ(10, g_listCtrl->GetItemCount());
    // The chosen directory is two levels deep, so one or two steps up still land inside scratch,
    // where the checks below can see them.
    const std::string chosen = scratch / "out/inner";

    LogCapture log;
    g_frame->ExtractAce(chosen);

    EXPECT_EQ((Names{"safe\\ok.txt", "dots..in..name.txt", "..hidden\\x.txt"}), Extracted(standin));
    // Each hostile name gets exactly one logged error, in order, quoting the name as NameText
    // renders it in DOS coding.
    ASSERT_EQ(hostile.size(), log.errors.size());
    for (size_t i = 0; i < hostile.size(); ++i)
        EXPECT_TRUE(log.errors[i].Contains(NameText(hostile[i].c_str(), NAME_CODING_DOS))) << log.errors[i];
    // These are places a refused name would reach from out/inner; for example,
    // "..\\evil-parent.txt" would land at out/evil-parent.txt.
    for (const char *outside : {"/out/evil-parent.txt", "/out/sub", "/out/dir", "/evil-root.txt"})
        EXPECT_FALSE(std::filesystem::exists(scratch / outside)) << outside;
}

TEST_F(AceBridge, MissingLibraryGivesAnEmptyListAndNoExtraction)
{
    // No library was installed, so none exists in this directory. The open still succeeds and sets
    // the archive type.
    wxString path = "archive.ace";
    EXPECT_EQ(1, OpenArchiveByExtension(path));
    EXPECT_EQ(ARCHIVE_ACE, g_archiveType);
    EXPECT_EQ(0u, g_entries.Count());
    EXPECT_EQ(nullptr, g_aceInitDll);
    EXPECT_EQ(nullptr, g_aceReadArchiveData);
    EXPECT_EQ(nullptr, g_aceList);
    EXPECT_EQ(nullptr, g_aceTest);
    EXPECT_EQ(nullptr, g_aceExtract);

    g_frame->RecreateList(wxLC_REPORT);
    g_listCtrl->Populate();
    // With nothing listed there is nothing to select, and not even the output directory is made.
    g_frame->ExtractAce(scratch / "out");
    EXPECT_FALSE(std::filesystem::exists(scratch / "out"));
}

TEST_F(AceBridge, MissingEntryPointsLeaveTheLibraryUncalled)
{
    // The bare build lacks some entry points, so resolving them fails.
    Standin standin = Install(ACE_STANDIN_BARE_PATH);
    Report(standin, {Member("never.txt", 5, 9)});

    ArchiveListCtrl::ListAce("archive.ace");

    EXPECT_EQ(0u, g_entries.Count());
    // ACEInitDll resolves, but ACEList and ACEExtract do not.
    EXPECT_NE(nullptr, g_aceInitDll);
    EXPECT_EQ(nullptr, g_aceList);
    EXPECT_EQ(nullptr, g_aceExtract);
    EXPECT_EQ(0, standin.initCalls()) << "without ACEList, ACEInitDll is not called either";

    // Without ACEExtract the directory steps still run for a selected row.
    ArchiveEntry &entry = g_entries.Append();
    // The entry is added by hand because the failed listing produced none.
    entry.SetName("File.txt");
    entry.SetPath("Dir\\");
    entry.SetTime(0);
    entry.SetSize(9);
    entry.SetPacked(5);
    entry.ComputeRatio();
    g_frame->RecreateList(wxLC_REPORT);
    g_listCtrl->Populate();
    g_listCtrl->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

    g_frame->ExtractAce(scratch / "out");

    // The backslash-written directory "Dir\\" is still made, lowered to "dir", even though the
    // library is never called.
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "out/dir"));
    EXPECT_EQ("Extracting: Dir\\File.txt", g_frame->GetStatusBar()->GetStatusText(0));
}

}  // namespace
