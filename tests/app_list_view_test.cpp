// The member list: cell texts, status texts, icons, sorting and the
// selection summary, on list views filled from catalogues built here.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/mimetype.h>

#include "app_open_support.h"
#include "catalogue.h"
#include "list_view.h"
#include "main_frame.h"
#include "platform.h"
#include "status_bar.h"

namespace {

// Times below are for the fixed zone the fixture sets (UTC+1 in winter).
const time_t kChristmas1504 = 1040825040;  // 25/12/2002 15:04
const time_t kChristmas0030 = 1040772600;  // 25/12/2002 00:30
const time_t kChristmas1200 = 1040814000;  // 25/12/2002 12:00
const time_t kChristmas1159 = 1040813940;  // 25/12/2002 11:59

struct EntryData {
    const char *name;
    const char *path;
    time_t time;
    int32_t size;
    int32_t packed;
};

class ListView : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_entries = g_entries;
        m_type = g_archiveType;
        m_count = g_entryCount;
        // setenv may overwrite the string getenv returned, so the old zone is copied into m_zone
        // here, and m_hadZone records whether TZ was set at all so that TearDown can unset it
        // rather than set it empty.
        const char *zone = std::getenv("TZ");
        m_hadZone = zone != nullptr;
        if (zone)
            m_zone = zone;
        // POSIX zone one hour east of UTC (the sign is inverted), with summer time between the
        // last Sundays of March and October. tzset makes the C time functions read it now. For
        // example kChristmas1504 is 14:04 UTC and shows as 15:04.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        // Every test starts from a ZIP archive unless it sets another type before calling Show, as
        // the Bzip2 test does.
        g_archiveType = ARCHIVE_ZIP;
    }

    void TearDown() override
    {
        // Restores the catalogue, archive type and count saved in SetUp, so a test's rows never
        // reach the next test.
        g_entries = m_entries;
        g_archiveType = m_type;
        g_entryCount = m_count;
        // Puts TZ back as it was: restored if it existed, removed otherwise. tzset runs again so
        // later code sees the restored zone.
        if (m_hadZone)
            setenv("TZ", m_zone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // Builds the catalogue and shows it the way Open does.
    static void Show(const std::vector<EntryData> &rows)
    {
        // Emptying first lets one test call Show several times, as the kilobyte-bounds test does,
        // with each call describing the whole catalogue.
        g_entries.Resize(0);
        for (const EntryData &row : rows) {
            ArchiveEntry &entry = g_entries.Append();
            entry.SetName(row.name);
            entry.SetPath(row.path);
            entry.SetTime(row.time);
            entry.SetSize(row.size);
            entry.SetPacked(row.packed);
            // The ratio is derived from size and packed, so it is computed only after both are
            // set.
            entry.ComputeRatio();
        }
        // The count is set before the list is recreated and populated, so Populate sees the rows
        // just appended.
        g_entryCount = static_cast<int>(rows.size());
        g_frame->RecreateList(wxLC_REPORT);
        g_listCtrl->Populate();
    }

    static wxString Cell(long row, int column) { return g_listCtrl->GetItemText(row, column); }
    static wxString Status(int field) { return g_statusBar->GetStatusText(field); }

    static std::vector<wxString> ColumnTexts(int column)
    {
        std::vector<wxString> texts;
        for (long row = 0; row < g_listCtrl->GetItemCount(); ++row)
            texts.push_back(Cell(row, column));
        return texts;
    }

    // The image mask makes GetItem fetch the image index for that column. Columns with no image
    // report -1.
    static int RowImage(long row, int column = 0)
    {
        wxListItem item;
        item.SetId(row);
        item.SetColumn(column);
        item.SetMask(wxLIST_MASK_IMAGE);
        g_listCtrl->GetItem(item);
        return item.GetImage();
    }

    // Sends a header click through the list's own handler with the list's id, so the control's
    // click handling runs as it would for a real click.
    static void ClickColumn(int column)
    {
        wxListEvent event(wxEVT_LIST_COL_CLICK, ID_LIST);
        event.SetEventObject(g_listCtrl);
        event.SetColumn(column);
        g_listCtrl->GetEventHandler()->ProcessEvent(event);
    }

    // A selection event that comes `elapsedMs` after the last recomputation.
    static void SelectionEventAfter(long elapsedMs)
    {
        // Sets g_selWatch as if elapsedMs had passed since the last recomputation. The focus event
        // then reaches the same handler a real selection change does, which decides whether to
        // recompute.
        g_selWatch.Start(elapsedMs);
        wxListEvent event(wxEVT_LIST_ITEM_FOCUSED, ID_LIST);
        event.SetEventObject(g_listCtrl);
        g_listCtrl->GetEventHandler()->ProcessEvent(event);
    }

    static void Select(long row)
    {
        // The mask limits the change to the selected bit, so the row's focus state is left as it
        // is.
        g_listCtrl->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    // The width a header needs for a heading: its text and the header
    // button's margins of 5 pixels on each side.
    static int HeadingRoom(const char *heading)
    {
        return g_listCtrl->GetTextExtent(heading).x + 2 * 5;
    }

private:
    EntryList m_entries;
    ArchiveType m_type = ARCHIVE_NONE;
    int m_count = 0;
    bool m_hadZone = false;
    std::string m_zone;
};

// Sizes are compared first, and && stops there on a mismatch, so memcmp only reads buffers of
// equal length. Each image holds 3 RGB bytes per pixel; alpha is kept apart from this data and is
// not compared.
bool SamePixels(const wxBitmap &a, const wxBitmap &b)
{
    wxImage ia = a.ConvertToImage();
    wxImage ib = b.ConvertToImage();
    return ia.GetSize() == ib.GetSize() &&
           std::memcmp(ia.GetData(), ib.GetData(), 3u * ia.GetWidth() * ia.GetHeight()) == 0;
}

// ---- Texts

TEST_F(ListView, GroupedNumbers)
{
    // Zero shows as an empty text. -1 is read as the unsigned 32-bit size 4,294,967,295.
    struct Case {
        int32_t value;
        const char *text;
    } const cases[] = {
        {0, ""},        {7, "7"},          {999, "999"},
        {1000, "1,000"}, {12345, "12,345"}, {1234567, "1,234,567"},
        {2147483647, "2,147,483,647"},
        {-1, "4,294,967,295"},  // 32 bits of a 4 GiB - 1 size
    };
    for (const Case &c : cases)
        EXPECT_EQ(GroupedNumber(c.value), c.text) << c.value;
}

TEST_F(ListView, ModifiedTextsUseTheTwelveHourClock)
{
    // 15:04 becomes 03:04 PM; midnight half past is 12:30 AM and noon is 12:00 PM. A time of -1
    // gives an empty text, while 0 is the epoch shown one hour ahead in the fixture's zone.
    EXPECT_EQ(ModifiedText(kChristmas1504), "25/12/2002 03:04 PM");
    EXPECT_EQ(ModifiedText(kChristmas0030), "25/12/2002 12:30 AM");
    EXPECT_EQ(ModifiedText(kChristmas1200), "25/12/2002 12:00 PM");
    EXPECT_EQ(ModifiedText(kChristmas1159), "25/12/2002 11:59 AM");
    EXPECT_EQ(ModifiedText(0), "01/01/1970 01:00 AM");
    EXPECT_EQ(ModifiedText(-1), "");
}

TEST_F(ListView, TotalsAndSelectionTextsSwitchToKilobytesAbove1023)
{
    // Up to 1023 the total is in bytes. From 1024 on it is whole kilobytes, cut down, so 2047
    // gives 1 KB. 4294967296 / 1024 = 4194304 KB.
    struct Case {
        int files;
        int64_t bytes;
        const char *total, *selected;
    } const cases[] = {
        {0, 0, "Total 0 files, 0 bytes", "Selected 0 files, 0 bytes"},
        {1, 1023, "Total 1 files, 1023 bytes", "Selected 1 files, 1023 bytes"},
        {1, 1024, "Total 1 files, 1 KB", "Selected 1 files, 1 KB"},
        {1, 2047, "Total 1 files, 1 KB", "Selected 1 files, 1 KB"},
        {1, 2048, "Total 1 files, 2 KB", "Selected 1 files, 2 KB"},
        {2, 4294967296LL, "Total 2 files, 4194304 KB", "Selected 2 files, 4194304 KB"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TotalsText(c.files, c.bytes), c.total);
        EXPECT_EQ(SelectionText(c.files, c.bytes), c.selected);
    }
}

// ---- Filling

TEST_F(ListView, RecreatedListIsEmptyWithSixColumnsThatHoldTheirHeadings)
{
    // Showing a row first means the second RecreateList must drop an existing row, reset the sort
    // column to -1 and reattach the shared g_imageList.
    Show({{"a", "", 0, 1, 1}});
    g_frame->RecreateList(wxLC_REPORT);
    ASSERT_NE(g_listCtrl, nullptr);
    EXPECT_EQ(g_listCtrl->GetId(), ID_LIST);
    EXPECT_TRUE(g_listCtrl->HasFlag(wxLC_REPORT));
    EXPECT_EQ(g_listCtrl->GetItemCount(), 0);
    EXPECT_EQ(g_listCtrl->m_sortColumn, -1);
    EXPECT_EQ(g_listCtrl->GetImageList(wxIMAGE_LIST_SMALL), g_imageList);

    const char *headings[] = {"Name", "Modified", "Size", "Ratio", "Packed", "Path"};
    const wxListColumnFormat formats[] = {wxLIST_FORMAT_LEFT,  wxLIST_FORMAT_LEFT,
                                          wxLIST_FORMAT_RIGHT, wxLIST_FORMAT_RIGHT,
                                          wxLIST_FORMAT_RIGHT, wxLIST_FORMAT_LEFT};
    ASSERT_EQ(g_listCtrl->GetColumnCount(), 6);
    for (int column = 0; column < 6; ++column) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT | wxLIST_MASK_WIDTH);
        g_listCtrl->GetColumn(column, item);
        EXPECT_EQ(item.GetText(), headings[column]);
        EXPECT_EQ(item.GetAlign(), formats[column]);
        // Each column must be at least 60 pixels wide and also wide enough for its heading text
        // plus the header margins.
        EXPECT_GE(g_listCtrl->GetColumnWidth(column), 60);
        EXPECT_GE(g_listCtrl->GetColumnWidth(column), HeadingRoom(headings[column])) << column;
    }
}

TEST_F(ListView, RowsShowCellTextsWithTheEntryNumberAsItemData)
{
    // The rows cover a real time, -1 and 0 as times, a zero size, a path with backslashes, and
    // name and path bytes in a DOS code page.
    Show({
        {"report.txt", "docs/2002/", kChristmas1504, 1234567, 300000},
        {"tiny.bin", "", -1, 999, 999},
        {"empty.dat", "a\\b\\", 0, 0, 20},
        {"caf\x82.txt", "\x82t\x82/", kChristmas0030, 1000, 250},
    });
    ASSERT_EQ(g_listCtrl->GetItemCount(), 4);
    for (long row = 0; row < 4; ++row)
        EXPECT_EQ(g_listCtrl->GetItemData(row), static_cast<wxUIntPtr>(row));

    // Ratios are rounded: 1 - 300000/1234567 is 75.7%, shown as 76%. Equal size and packed gives
    // 0%, and so does a zero size. 1 - 250/1000 gives 75%. The nullptr cells are checked
    // separately below.
    const char *expected[4][6] = {
        {"report.txt", "25/12/2002 03:04 PM", "1,234,567", "76%", "300,000", "docs/2002/"},
        {"tiny.bin", "", "999", "0%", "999", ""},
        {"empty.dat", "01/01/1970 01:00 AM", "", "0%", "20", "a\\b\\"},
        {nullptr, "25/12/2002 12:30 AM", "1,000", "75%", "250", nullptr},
    };
    for (long row = 0; row < 4; ++row) {
        for (int column = 0; column < 6; ++column) {
            if (expected[row][column]) {
                EXPECT_EQ(Cell(row, column), expected[row][column]) << row << "," << column;
            }
        }
    }

    // A name in a DOS code page is shown, and stays bytes in the catalogue.
    EXPECT_EQ(Cell(3, 0), wxString::FromUTF8("caf\xC3\xA9.txt"));
    EXPECT_EQ(Cell(3, 5), wxString::FromUTF8("\xC3\xA9t\xC3\xA9/"));
    EXPECT_STREQ(g_entries[3].GetName(), "caf\x82.txt");

    const int widths[] = {160, 120, 60, 60, 60, 160};
    for (int column = 0; column < 6; ++column)
        EXPECT_GE(g_listCtrl->GetColumnWidth(column), widths[column]);

    EXPECT_EQ(Status(0), "Selected 0 files, 0 bytes");
    // Sizes 1234567 + 999 + 0 + 1000 = 1236566 bytes; divided by 1024 that is 1207.6, cut down to
    // 1207 KB.
    EXPECT_EQ(Status(1), "Total 4 files, 1207 KB");
    EXPECT_EQ(g_listCtrl->m_totalBytes, 1234567 + 999 + 1000);
}

TEST_F(ListView, FilledColumnsHoldTheirHeadingsAndAWholeDate)
{
    // The widths are recorded before any rows are added, so the checks compare the width Show
    // chose against what later autosizing needs.
    Show({{"a", "", kChristmas1504, 1, 1}});
    const char *headings[] = {"Name", "Modified", "Size", "Ratio", "Packed", "Path"};
    std::vector<int> widths;
    for (int column = 0; column < 6; ++column) {
        widths.push_back(g_listCtrl->GetColumnWidth(column));
        EXPECT_GE(widths.back(), HeadingRoom(headings[column])) << column;
    }

    // What the toolkit itself needs for dates of the widest digits, in both
    // halves of the day.
    for (char digit = '0'; digit <= '9'; ++digit) {
        for (const char *half : {" AM", " PM"}) {
            wxString date = "00/00/0000 00:00";
            date.Replace("0", wxString(digit));
            g_listCtrl->SetItem(g_listCtrl->InsertItem(g_listCtrl->GetItemCount(), "x"), 1,
                                date + half);
        }
    }
    g_listCtrl->SetColumnWidth(1, wxLIST_AUTOSIZE);
    EXPECT_GE(widths[1], g_listCtrl->GetColumnWidth(1));
}

TEST_F(ListView, FilledSizeColumnsHoldTheLargestSizes)
{
    // A size of 4 GiB - 1 stands in 32 bits as -1.
    Show({{"small", "", kChristmas1504, 5, 3}, {"large", "", kChristmas1504, -1, 1999999999}});
    const int shown[] = {g_listCtrl->GetColumnWidth(2), g_listCtrl->GetColumnWidth(4)};
    g_listCtrl->SetColumnWidth(2, wxLIST_AUTOSIZE);
    g_listCtrl->SetColumnWidth(4, wxLIST_AUTOSIZE);
    // Autosizing after the fact must not need more room than Show gave. The streamed cell text
    // shows which string was too wide.
    EXPECT_GE(shown[0], g_listCtrl->GetColumnWidth(2)) << Cell(1, 2);
    EXPECT_GE(shown[1], g_listCtrl->GetColumnWidth(4)) << Cell(1, 4);
}

TEST_F(ListView, Bzip2RowShowsOnlyNameAndPackedSize)
{
    // Only Name and Packed are filled for Bzip2; Modified, Size and Ratio stay empty, and since no
    // size is counted the total stays at 0 bytes.
    g_archiveType = ARCHIVE_BZIP2;
    Show({{"app.log", "", 0, 0, 4321}});
    EXPECT_EQ(Cell(0, 0), "app.log");
    EXPECT_EQ(Cell(0, 1), "");
    EXPECT_EQ(Cell(0, 2), "");
    EXPECT_EQ(Cell(0, 3), "");
    EXPECT_EQ(Cell(0, 4), "4,321");
    EXPECT_EQ(Status(1), "Total 1 files, 0 bytes");
}

TEST_F(ListView, TotalsLineAtTheKilobyteBounds)
{
    const struct {
        int32_t size;
        const char *text;
    } cases[] = {{1023, "Total 1 files, 1023 bytes"}, {1024, "Total 1 files, 1 KB"},
                 {2047, "Total 1 files, 1 KB"},       {2048, "Total 1 files, 2 KB"}};
    for (const auto &c : cases) {
        // Each Show replaces the previous catalogue, so each case is a single-entry archive.
        Show({{"one", "", 0, c.size, 1}});
        EXPECT_EQ(Status(1), c.text);
    }
}

TEST_F(ListView, TotalsBeyondTwoGigabytesAreNotLost)
{
    Show({{"big1", "", 0, -1, 1}, {"big2", "", 0, 1, 1}});  // 4 GiB - 1, then 1 byte
    // -1 counts as 4294967295 bytes; adding 1 gives 4294967296, which is 4194304 KB.
    EXPECT_EQ(Status(1), "Total 2 files, 4194304 KB");
    EXPECT_EQ(g_listCtrl->m_totalBytes, 2147483647);
}

// ---- Icons

TEST_F(ListView, EveryRowAppendsItsOwn16PixelIcon)
{
    const std::vector<EntryData> entries = {
        {"a.txt", "", 0, 1, 1}, {"b.txt", "", 0, 1, 1}, {"c.zip", "", 0, 1, 1}};
    // Showing the same entries twice shows that the image list grows by three per listing: icons
    // are appended each time, never reused. Row i points at index before + i.
    for (int listing = 0; listing < 2; ++listing) {
        const int before = g_imageList->GetImageCount();
        Show(entries);
        ASSERT_EQ(g_imageList->GetImageCount(), before + 3);
        for (long row = 0; row < 3; ++row) {
            EXPECT_EQ(RowImage(row), before + row);
            int width = 0, height = 0;
            g_imageList->GetSize(RowImage(row), width, height);
            EXPECT_EQ(width, 16);
            EXPECT_EQ(height, 16);
            // Only the first column carries an icon; every other column reports -1.
            for (int column = 1; column < 6; ++column)
                EXPECT_EQ(RowImage(row, column), -1);
        }
    }
}

TEST_F(ListView, ExeLooksUpTheComTypeAndUnknownTypesGetTheGenericIcon)
{
    // The extension lookup ignores case and turns exe into com. A name with no dot gives an empty
    // extension, and with several dots only the part after the last one counts.
    EXPECT_EQ(IconLookupExtension("setup.exe"), "com");
    EXPECT_EQ(IconLookupExtension("SETUP.EXE"), "com");
    EXPECT_EQ(IconLookupExtension("Setup.ExE"), "com");
    EXPECT_EQ(IconLookupExtension("notes.txt"), "txt");
    EXPECT_EQ(IconLookupExtension("Makefile"), "");
    // The type follows the last dot.
    EXPECT_EQ(IconLookupExtension("archive.tar.gz"), "gz");
    EXPECT_EQ(IconLookupExtension("photo.2002.jpg"), "jpg");

    Show({{"setup.EXE", "", 0, 1, 1},
          {"other.com", "", 0, 1, 1},
          {"Makefile", "", 0, 1, 1},
          {"data.qzqzqzunknown", "", 0, 1, 1}});
    wxBitmap images[4];
    for (long row = 0; row < 4; ++row)
        images[row] = g_imageList->GetBitmap(RowImage(row));
    // setup.EXE and other.com both look up com, so their icons must match pixel for pixel.
    EXPECT_TRUE(SamePixels(images[0], images[1]));
    // The generic icon is added to the list here only so that it can be compared at the same
    // 16-pixel size as the rows' icons.
    const wxBitmap generic = g_imageList->GetBitmap(
        g_imageList->Add(SmallIcon(platform::GenericFileIcon())));
    EXPECT_TRUE(SamePixels(images[2], generic));
    EXPECT_TRUE(SamePixels(images[3], generic));
}

// The icon of a file type made up for this test, as an XPM.
const char *const kMadeUpTypeIcon[] = {
    "16 16 2 1",        ". c #FFFFFF",      "x c #B01818",      "xxxxxxxxxxxxxxxx",
    "x..............x", "x.xxxxxxxxxxxx.x", "x.x..........x.x", "x.x.xxxxxxxx.x.x",
    "x.x.x......x.x.x", "x.x.x.xxxx.x.x.x", "x.x.x.x..x.x.x.x", "x.x.x.x..x.x.x.x",
    "x.x.x.xxxx.x.x.x", "x.x.x......x.x.x", "x.x.xxxxxxxx.x.x", "x.x..........x.x",
    "x.xxxxxxxxxxxx.x", "x..............x", "xxxxxxxxxxxxxxxx",
};

// The same icon as the text of an XPM file.
std::string MadeUpTypeIconFile()
{
    // Each XPM row is quoted and followed by a comma, between the standard header and the closing
    // brace, so the file holds the same picture as kMadeUpTypeIcon.
    std::string text = "/* XPM */\nstatic const char *icon[] = {\n";
    for (const char *line : kMadeUpTypeIcon)
        text += std::string("\"") + line + "\",\n";
    return text + "};\n";
}

// A file type registered for this run with an icon of its own, so that
// what the rows show does not hang on the desktop's icon theme: the name's
// type after its last dot gives the icon, and the Path, though it has a
// dot, plays no part.
TEST_F(ListView, RowsShowTheIconOfTheTypeAfterTheLastDotOfTheirName)
{
    open_support::ScratchDir scratch;
    const std::string iconFile = scratch / "penderlin-made-up-type.xpm";
    open_support::WriteFile(iconFile, MadeUpTypeIconFile());
    wxFileTypeInfo madeUp("application/x-penderlin-made-up");
    madeUp.AddExtension("pdlnmadeup");
    madeUp.SetIcon(iconFile);
    // AddFallback registers the type with the MIME manager for this run, mapping the extension to
    // the icon file written above.
    wxTheMimeTypesManager->AddFallback(madeUp);

    // Both names end in the registered extension, including the one with two dots. plain has no
    // dot, so only its path has one, and it must get the generic icon.
    Show({{"a.pdlnmadeup", "v1.2/", 0, 1, 1}, {"b.c.pdlnmadeup", "v1.2/", 0, 1, 1}, {"plain", "v1.2/", 0, 1, 1}});

    const wxBitmap own = g_imageList->GetBitmap(g_imageList->Add(wxIcon(kMadeUpTypeIcon)));
    const wxBitmap generic = g_imageList->GetBitmap(g_imageList->Add(SmallIcon(platform::GenericFileIcon())));
    // If the made-up icon matched the generic one, the checks below could not tell the two cases
    // apart.
    ASSERT_FALSE(SamePixels(own, generic));
    EXPECT_TRUE(SamePixels(g_imageList->GetBitmap(RowImage(0)), own));
    EXPECT_TRUE(SamePixels(g_imageList->GetBitmap(RowImage(1)), own));
    EXPECT_TRUE(SamePixels(g_imageList->GetBitmap(RowImage(2)), generic));
}

TEST_F(ListView, LargeIconsAreScaledTo16Pixels)
{
    // A solid 512-pixel icon must come out of SmallIcon at 16 by 16.
    wxImage big(512, 512);
    big.SetRGB(wxRect(0, 0, 512, 512), 200, 30, 30);
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(big));
    const wxIcon small = SmallIcon(icon);
    EXPECT_EQ(small.GetWidth(), 16);
    EXPECT_EQ(small.GetHeight(), 16);
}

// ---- Sorting

class Sorting : public ListView {
protected:
    void SetUp() override
    {
        ListView::SetUp();
        // Ratios follow from size and packed: 1 - 617/12345 = 95%, 1 - 900/1000 = 10%, 1 - 0/999 =
        // 100%, 1 - 190/200 = 5%.
        Show({
            {"beta", "z/", kChristmas1200, 12345, 617},     // ratio 95%
            {"Zulu", "a/", -1, 1000, 900},                   // ratio 10%
            {"alpha", "m/", 0, 999, 0},                      // ratio 100%
            {"Echo", "", kChristmas0030, 0, 5},              // ratio 0%, size ""
            {"delta", "b/", kChristmas1504, 200, 190},       // ratio 5%
        });
    }
};

// The cases go from column to column, so each click hits a column other than the last sorted one
// and therefore sorts ascending.
TEST_F(Sorting, EachColumnSortsAscendingByItsRule)
{
    const struct {
        int column;
        std::vector<const char *> names;
    } cases[] = {
        {0, {"Echo", "Zulu", "alpha", "beta", "delta"}},  // byte values: capitals first
        {1, {"Zulu", "alpha", "Echo", "beta", "delta"}},  // -1 before every real time
        {2, {"Echo", "delta", "alpha", "Zulu", "beta"}},  // "", 200, 999, 1,000, 12,345
        {3, {"Echo", "delta", "Zulu", "beta", "alpha"}},  // 0%, 5%, 10%, 95%, 100%
        {4, {"alpha", "Echo", "delta", "beta", "Zulu"}},  // "", 5, 190, 617, 900
        {5, {"Echo", "Zulu", "delta", "alpha", "beta"}},  // "", a/, b/, m/, z/
    };
    for (const auto &c : cases) {
        ClickColumn(c.column);
        const std::vector<wxString> names = ColumnTexts(0);
        ASSERT_EQ(names.size(), c.names.size());
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(names[i], c.names[i]) << "column " << c.column << ", row " << i;
        // After an ascending sort, m_sortColumn holds the clicked column.
        EXPECT_EQ(g_listCtrl->m_sortColumn, c.column);
    }
}

TEST_F(ListView, NamesSortByTheTextShownNotByTheStoredBytes)
{
    // Code page 437: 0x82 is é, 0x8E is Ä, 0xE1 is ß.
    Show({{"\x82t\x82", "\xE1/", 0, 1, 1}, {"\x8ERGER", "\x82/", 0, 1, 1}, {"\xE1", "\x8E/", 0, 1, 1}});
    // Sorting follows the converted text, not the raw bytes, so the order differs from a sort on
    // byte values.
    ClickColumn(0);
    EXPECT_EQ(ColumnTexts(0), (std::vector<wxString>{wxString::FromUTF8("\xC3\x84RGER"),
                                                      wxString::FromUTF8("\xC3\x9F"),
                                                      wxString::FromUTF8("\xC3\xA9t\xC3\xA9")}));
    ClickColumn(5);
    EXPECT_EQ(ColumnTexts(5), (std::vector<wxString>{wxString::FromUTF8("\xC3\x84/"),
                                                      wxString::FromUTF8("\xC3\x9F/"),
                                                      wxString::FromUTF8("\xC3\xA9/")}));
}

TEST_F(Sorting, SecondClickReversesAndThirdSortsAscendingAgain)
{
    const std::vector<wxString> ascending = {"Echo", "delta", "alpha", "Zulu", "beta"};
    const std::vector<wxString> descending(ascending.rbegin(), ascending.rend());

    ClickColumn(2);
    EXPECT_EQ(ColumnTexts(0), ascending);
    // A second click on the same column reverses the order and sets m_sortColumn to -1. The third
    // click then counts as a new column and sorts ascending again.
    ClickColumn(2);
    EXPECT_EQ(ColumnTexts(0), descending);
    EXPECT_EQ(g_listCtrl->m_sortColumn, -1);
    ClickColumn(2);
    EXPECT_EQ(ColumnTexts(0), ascending);

    // Another column between: every click sorts ascending.
    ClickColumn(0);
    ClickColumn(2);
    EXPECT_EQ(ColumnTexts(0), ascending);
    EXPECT_EQ(g_listCtrl->m_sortColumn, 2);
}

TEST_F(Sorting, RowsKeepTheirEntryThroughItemData)
{
    // Sorting moves rows around, but each row's item data still names its entry in g_entries, so
    // the cells must match that entry.
    ClickColumn(1);
    for (long row = 0; row < g_listCtrl->GetItemCount(); ++row) {
        const wxUIntPtr number = g_listCtrl->GetItemData(row);
        ASSERT_LT(number, g_entries.Count());
        EXPECT_EQ(Cell(row, 0), g_entries[number].GetName());
        EXPECT_EQ(Cell(row, 4), GroupedNumber(g_entries[number].GetPacked()));
    }
}

// ---- Selection summary

TEST_F(Sorting, SummaryCountsTheEntriesOfTheSelectedRowsAfterASort)
{
    ClickColumn(0);  // Echo, Zulu, alpha, beta, delta
    Select(1);       // Zulu: 1000 bytes
    Select(4);       // delta: 200 bytes
    // alpha as Ctrl+click leaves a row it deselects: focused, not selected.
    const long both = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
    // Selecting and then deselecting leaves row 2 focused but not selected. The summary must count
    // only selected rows: Zulu 1000 + delta 200 = 1200 bytes, shown as 1 KB.
    g_listCtrl->SetItemState(2, both, both);
    g_listCtrl->SetItemState(2, 0, wxLIST_STATE_SELECTED);
    ASSERT_EQ(wxLIST_STATE_FOCUSED, g_listCtrl->GetItemState(2, both));
    // 1000 ms is well past the waiting limit, so this event recomputes the summary.
    SelectionEventAfter(1000);
    EXPECT_EQ(g_listCtrl->m_selCount, 2);
    EXPECT_EQ(g_listCtrl->m_selBytes, 1200);
    EXPECT_EQ(Status(0), "Selected 2 files, 1 KB");
}

TEST_F(ListView, SummaryWaitsMoreThan49MsBetweenRecomputations)
{
    Show({{"six", "", 0, 600, 1}, {"five", "", 0, 500, 1}});
    // With the watch at 1000 ms, the event that Select raises itself recomputes at once.
    g_selWatch.Start(1000);
    Select(0);  // raises the selection event itself
    EXPECT_EQ(Status(0), "Selected 1 files, 600 bytes");

    // With the watch at 0, the next change comes too soon and is held back, so the count stays at
    // 1.
    g_selWatch.Start(0);  // right after that recomputation
    Select(1);
    EXPECT_EQ(Status(0), "Selected 1 files, 600 bytes");
    EXPECT_EQ(g_listCtrl->m_selCount, 1);

    // 50 ms is the first value past the limit, so this event recomputes: 600 + 500 = 1100 bytes,
    // shown as 1 KB.
    SelectionEventAfter(50);
    EXPECT_EQ(Status(0), "Selected 2 files, 1 KB");
    EXPECT_EQ(g_listCtrl->m_selBytes, 1100);
}

// Lets only timers run for a while: no selection, focus or idle event
// comes, as when GTK sends none after the last change.
bool RunTimersUntil(const std::function<bool()> &done, int ms)
{
    // Only timer-category events are handled, and the loop sleeps 2 ms between rounds. It stops on
    // done() or when the deadline passes, and the last call reports whether the state was reached.
    std::unique_ptr<wxEventLoopBase> loop(wxTheApp->GetTraits()->CreateEventLoop());
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        loop->YieldFor(wxEVT_CATEGORY_TIMER);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

TEST_F(ListView, HeldBackChangeIsShownWithoutAFurtherEvent)
{
    Show({{"six", "", 0, 600, 1}, {"five", "", 0, 500, 1}});
    g_selWatch.Start(1000);
    Select(0);
    EXPECT_EQ(Status(0), "Selected 1 files, 600 bytes");

    // Waiting 20 ms puts the next change within 49 ms of the last recomputation, so it is held
    // back.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto changed = std::chrono::steady_clock::now();
    Select(1);
    EXPECT_EQ(Status(0), "Selected 1 files, 600 bytes") << "held back by the 49 ms rule";

    EXPECT_TRUE(RunTimersUntil([] { return Status(0) == "Selected 2 files, 1 KB"; }, 1000))
        << Status(0);
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - changed);
    // The only way the status can change here is a timer in the list. It should fire about 30 ms
    // after the change; the 300 ms bound leaves room for a slow machine.
    EXPECT_LT(delay.count(), 300) << "shown about 30 ms after the change, when 49 ms have passed";
    EXPECT_EQ(g_listCtrl->m_selCount, 2);
}

TEST_F(ListView, IdleEventsRefreshTheSummary)
{
    Show({{"six", "", 0, 600, 1}});
    // With the watch at 0 the selection is held back, and the status field is then overwritten by
    // another message.
    g_selWatch.Start(0);
    Select(0);
    EXPECT_EQ(Status(0), "Selected 0 files, 0 bytes");
    g_statusBar->SetStatusText("Extracting: six", 0);

    // Once the watch is past the limit, an idle event alone recomputes the summary and writes it
    // back over the other message.
    g_selWatch.Start(1000);
    wxIdleEvent idle;
    idle.SetEventObject(g_listCtrl);
    g_listCtrl->GetEventHandler()->ProcessEvent(idle);
    EXPECT_EQ(Status(0), "Selected 1 files, 600 bytes");
}

}  // namespace
