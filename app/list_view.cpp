#include "list_view.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>

#include <wx/artprov.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/log.h>
#include <wx/mimetype.h>

#include "catalogue.h"
#include "main_frame.h"
#include "name_text.h"
#include "platform.h"
#include "status_bar.h"

wxStopWatch g_selWatch;

wxBEGIN_EVENT_TABLE(ArchiveListCtrl, wxListCtrl)
    EVT_CUSTOM(wxEVT_LIST_ITEM_SELECTED, ID_LIST, ArchiveListCtrl::OnSelectionChange)
    EVT_CUSTOM(wxEVT_LIST_ITEM_DESELECTED, ID_LIST, ArchiveListCtrl::OnSelectionChange)
    EVT_CUSTOM(wxEVT_LIST_ITEM_FOCUSED, ID_LIST, ArchiveListCtrl::OnSelectionChange)
    EVT_LIST_COL_CLICK(ID_LIST, ArchiveListCtrl::OnColumnClick)
    EVT_CUSTOM(wxEVT_IDLE, wxID_ANY, ArchiveListCtrl::OnSelectionChange)
    EVT_TIMER(wxID_ANY, ArchiveListCtrl::OnSummaryTimer)
wxEND_EVENT_TABLE()

namespace {

enum {
    COLUMN_COUNT = 6,
    MODIFIED_COLUMN = 1,
    SIZE_COLUMN = 2,
    PACKED_COLUMN = 4,
    INITIAL_WIDTH = 60,
    ICON_SIZE = 16,
    SUMMARY_INTERVAL_MS = 49
};

struct ColumnInfo {
    const char *heading;
    wxListColumnFormat format;
    int width;  // at least, once the list is filled
};

const ColumnInfo kColumns[COLUMN_COUNT] = {
    {"Name", wxLIST_FORMAT_LEFT, 160},   {"Modified", wxLIST_FORMAT_LEFT, 120},
    {"Size", wxLIST_FORMAT_RIGHT, 60},   {"Ratio", wxLIST_FORMAT_RIGHT, 60},
    {"Packed", wxLIST_FORMAT_RIGHT, 60}, {"Path", wxLIST_FORMAT_LEFT, 160},
};

// The digit that is widest in the window's font.
wxString WidestDigit(const wxWindow &window)
{
    wxString widest = "0";
    for (char digit = '1'; digit <= '9'; ++digit)
        if (window.GetTextExtent(wxString(digit)).x > window.GetTextExtent(widest).x)
            widest = wxString(digit);
    return widest;
}

// The widest text of the Modified column in the window's font: the widest
// digit in every place, and the wider of AM and PM.
wxString WidestModifiedText(const wxWindow &window, const wxString &widestDigit)
{
    wxString text = "00/00/0000 00:00 ";
    text.Replace("0", widestDigit);
    return text + (window.GetTextExtent("AM").x >= window.GetTextExtent("PM").x ? "AM" : "PM");
}

// The widest text a size column shows for values up to largest: as many
// widest digits, grouped in the same way.
wxString WidestNumberText(uint32_t largest, const wxString &widestDigit)
{
    wxString text;
    for (wxUniChar c : GroupedNumber(static_cast<int32_t>(largest)))
        text += c == ',' ? wxString(c) : widestDigit;
    return text;
}

// The catalogue entry a row's item data names, or null when the catalogue
// no longer holds it.
const ArchiveEntry *EntryAt(wxIntPtr number)
{
    if (number < 0 || static_cast<size_t>(number) >= g_entries.Count())
        return nullptr;
    return &g_entries[static_cast<size_t>(number)];
}

int32_t Clamp32(int64_t sum)
{
    return sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                      : static_cast<int32_t>(sum);
}

int Sign(long long value)
{
    return (value > 0) - (value < 0);
}

wxString SizeText(const char *what, int files, int64_t bytes)
{
    if (bytes > 1023)
        return wxString::Format("%s %d files, %ld KB", what, files,
                                static_cast<long>(bytes / 1024));
    return wxString::Format("%s %d files, %ld bytes", what, files, static_cast<long>(bytes));
}

// Looks the extension's icon up in the desktop's MIME database; the generic
// file icon when the type or its icon is unknown.
wxIcon LookUpFileTypeIcon(const wxString &extension)
{
    if (!extension.empty()) {
        // Theme files the toolkit cannot read only mean "no icon of its own".
        wxLogNull quiet;
        std::unique_ptr<wxFileType> type(
            wxTheMimeTypesManager->GetFileTypeFromExtension(extension));
        wxIconLocation where;
        if (type && type->GetIcon(&where)) {
            // The desktop's file is a large picture of the icon theme; the
            // theme's own small picture of that name comes far quicker than
            // loading and scaling the large one.
            const wxString themeName = wxFileName(where.GetFileName()).GetName();
            const wxSize size(ICON_SIZE, ICON_SIZE);
            wxIcon icon = wxArtProvider::GetIcon(themeName, wxART_LIST, size);
            if (!icon.IsOk())
                icon = wxIcon(where);
            if (icon.IsOk())
                return icon;
        }
    }
    return platform::GenericFileIcon();
}

// The lookup and the scaling cost milliseconds per extension, and archives
// hold thousands of members of a few types: each extension is looked up
// once per run. Kept for the run, like the image list the icons go to.
const wxIcon &FileTypeIcon(const wxString &extension)
{
    static auto *cache = new std::map<wxString, wxIcon>;
    auto found = cache->find(extension);
    if (found != cache->end())
        return found->second;
    return cache->emplace(extension, SmallIcon(LookUpFileTypeIcon(extension))).first->second;
}

}  // namespace

// ---- Texts

// Digits from the least significant up, a comma after every third when more
// follow, then turned round.
wxString GroupedNumber(int32_t value)
{
    uint32_t rest = static_cast<uint32_t>(value);
    if (rest == 0)
        return wxString();
    char reversed[16];  // 10 digits, 3 commas, NUL
    size_t length = 0;
    for (int digits = 0; rest != 0; rest /= 10) {
        if (digits == 3) {
            reversed[length++] = ',';
            digits = 0;
        }
        reversed[length++] = static_cast<char>('0' + rest % 10);
        ++digits;
    }
    reversed[length] = '\0';
    char *grouped = ReverseString(reversed);
    wxString text = grouped ? wxString::FromAscii(grouped) : wxString();
    std::free(grouped);
    return text;
}

wxString ModifiedText(time_t time)
{
    struct tm local;
    if (time < 0 || !localtime_r(&time, &local))
        return wxString();
    int hour = local.tm_hour;
    const char *half = "AM";
    if (hour >= 12) {
        hour -= 12;
        half = "PM";
    }
    if (hour == 0)
        hour = 12;
    return wxString::Format("%02d/%02d/%02d %02d:%02d %s", local.tm_mday, local.tm_mon + 1,
                            local.tm_year + 1900, hour, local.tm_min, half);
}

wxString TotalsText(int files, int64_t bytes)
{
    return SizeText("Total", files, bytes);
}

wxString SelectionText(int files, int64_t bytes)
{
    return SizeText("Selected", files, bytes);
}

// ---- Icons

wxString IconLookupExtension(const wxString &name)
{
    const size_t dot = name.rfind('.');
    const wxString extension = dot == wxString::npos ? wxString() : name.substr(dot + 1);
    if (extension.IsSameAs("exe", false))
        return "com";
    return extension;
}

wxIcon SmallIcon(const wxIcon &icon)
{
    if (!icon.IsOk() || (icon.GetWidth() == ICON_SIZE && icon.GetHeight() == ICON_SIZE))
        return icon;
    wxImage image = icon.ConvertToImage();
    image.Rescale(ICON_SIZE, ICON_SIZE, wxIMAGE_QUALITY_HIGH);
    wxIcon small;
    small.CopyFromBitmap(wxBitmap(image));
    return small;
}

// ---- The list control

ArchiveListCtrl::ArchiveListCtrl(wxWindow *parent, wxWindowID id, const wxPoint &pos,
                                 const wxSize &size, long style)
    : wxListCtrl(parent, id, pos, size, style, wxDefaultValidator, wxListCtrlNameStr),
      m_sortColumn(-1), m_selCount(0), m_selBytes(0), m_totalBytes(0), m_summaryTimer(this)
{
}

void ArchiveListCtrl::InitColumns()
{
    SetImageList(g_imageList, wxIMAGE_LIST_SMALL);  // shared: not owned
    Hide();
    for (int column = 0; column < COLUMN_COUNT; ++column)
        InsertColumn(column, kColumns[column].heading, kColumns[column].format);
    SetTextColour(*wxBLACK);
    SetBackgroundColour(*wxWHITE);
    SetFittingWidths(false);
    Show();
    m_sortColumn = -1;
}

void ArchiveListCtrl::Populate()
{
    m_totalBytes = 0;
    Hide();
    // No row-count hint: wx 3.2 takes one only for virtual lists.
    SetFittingWidths(true);

    const size_t count = g_entries.Count();
    int64_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        const long number = static_cast<long>(i);
        // The generic control measures every text it is given: the row comes
        // with its name, icon and entry number in one step, and empty cells
        // (as a new row has them) are not set again.
        wxListItem row;
        row.SetId(number);
        row.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE | wxLIST_MASK_DATA);
        row.SetText(OnGetItemText(number, 0));
        row.SetImage(OnGetItemImage(number));
        row.SetData(number);
        const long index = InsertItem(row);
        // The icon stays in the first column; GTK would draw it in each cell.
        for (int column = 1; column < COLUMN_COUNT; ++column) {
            const wxString text = OnGetItemText(number, column);
            if (!text.empty())
                SetItem(index, column, text);
        }
        total += ByteCount(g_entries[i].GetSize());
    }
    Show();

    m_totalBytes = Clamp32(total);
    g_statusBar->SetStatusText(SelectionText(0, 0), 0);
    g_statusBar->SetStatusText(TotalsText(static_cast<int>(count), total), 1);
}

wxString ArchiveListCtrl::OnGetItemText(long item, long column) const
{
    const ArchiveEntry *entry = EntryAt(item);
    if (!entry)
        return wxString();
    // A bzip2 file carries no time or size of its member.
    const bool bzip2 = g_archiveType == ARCHIVE_BZIP2;
    switch (column) {
    case 0:
        return EntryNameText(*entry);
    case 1:
        return bzip2 ? wxString() : ModifiedText(entry->GetTime());
    case 2:
        return bzip2 ? wxString() : GroupedNumber(entry->GetSize());
    case 3:
        return bzip2 ? wxString() : wxString::Format("%d%%", entry->GetRatio());
    case 4:
        return GroupedNumber(entry->GetPacked());
    case 5:
        return EntryPathText(*entry);
    default:
        return wxString();
    }
}

int ArchiveListCtrl::OnGetItemImage(long item) const
{
    const ArchiveEntry *entry = EntryAt(item);
    if (!entry || !g_imageList)
        return -1;
    return g_imageList->Add(FileTypeIcon(IconLookupExtension(EntryNameText(*entry))));
}

wxItemAttr *ArchiveListCtrl::OnGetItemAttr(long) const
{
    return nullptr;
}

void ArchiveListCtrl::SetFittingWidths(bool filled)
{
    // Room for the margins that the header and the cells keep beside a text.
    const int margin = 2 * GetCharWidth();
    uint32_t largestSize = 0, largestPacked = 0;
    if (filled) {
        for (size_t i = 0; i < g_entries.Count(); ++i) {
            largestSize = std::max(largestSize, static_cast<uint32_t>(g_entries[i].GetSize()));
            largestPacked = std::max(largestPacked, static_cast<uint32_t>(g_entries[i].GetPacked()));
        }
    }
    const wxString digit = WidestDigit(*this);
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        int width = filled ? kColumns[column].width : INITIAL_WIDTH;
        width = std::max(width, GetTextExtent(kColumns[column].heading).x + margin);
        if (filled && column == MODIFIED_COLUMN)
            width = std::max(width, GetTextExtent(WidestModifiedText(*this, digit)).x + margin);
        if (filled && column == SIZE_COLUMN)
            width = std::max(width, GetTextExtent(WidestNumberText(largestSize, digit)).x + margin);
        if (filled && column == PACKED_COLUMN)
            width = std::max(width, GetTextExtent(WidestNumberText(largestPacked, digit)).x + margin);
        SetColumnWidth(column, width);
    }
}

void ArchiveListCtrl::OnSelectionChange(wxEvent &event)
{
    event.Skip();
    // Idle events come often and the walk visits every row.
    const long elapsed = g_selWatch.Time();
    if (elapsed <= SUMMARY_INTERVAL_MS) {
        // A change held back here must still be shown; an idle event
        // changes nothing that needs showing.
        if (event.GetEventType() != wxEVT_IDLE && !m_summaryTimer.IsRunning())
            m_summaryTimer.StartOnce(static_cast<int>(SUMMARY_INTERVAL_MS + 1 - elapsed));
        return;
    }
    UpdateSelectionSummary();
}

void ArchiveListCtrl::OnSummaryTimer(wxTimerEvent &)
{
    UpdateSelectionSummary();
}

void ArchiveListCtrl::UpdateSelectionSummary()
{
    m_summaryTimer.Stop();
    g_selWatch.Start();

    int count = 0;
    int64_t bytes = 0;
    const long rows = GetItemCount();
    for (long row = 0; row < rows; ++row) {
        if (!(GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED))
            continue;
        ++count;
        if (const ArchiveEntry *entry = EntryAt(GetItemData(row)))
            bytes += ByteCount(entry->GetSize());
    }
    m_selCount = count;
    m_selBytes = Clamp32(bytes);
    g_statusBar->SetStatusText(SelectionText(count, bytes), 0);
}

void ArchiveListCtrl::OnColumnClick(wxListEvent &event)
{
    const int column = event.GetColumn();
    SortItems(CompareEntries, column);
    // A second click on the same column sorts descending and forgets it, so
    // that a third sorts ascending again.
    m_sortColumn = column == m_sortColumn ? -1 : column;
}

int wxCALLBACK CompareEntries(wxIntPtr first, wxIntPtr second, wxIntPtr column)
{
    const ArchiveEntry *a = EntryAt(first);
    const ArchiveEntry *b = EntryAt(second);
    if (!a || !b || !g_listCtrl)
        return 0;

    int result = 0;
    switch (column) {
    case 0:
    case 5:
        // The texts as shown, by character value: the order of their UTF-8
        // bytes, not of the stored bytes, which may be in another code page.
        result = Sign(g_listCtrl->OnGetItemText(static_cast<long>(first), column)
                          .compare(g_listCtrl->OnGetItemText(static_cast<long>(second), column)));
        break;
    case 1:
        result = Sign(static_cast<long long>(a->GetTime() > b->GetTime()) -
                      static_cast<long long>(a->GetTime() < b->GetTime()));
        break;
    case 2:
    case 3:
    case 4: {
        // Numbers as shown: the shorter text is the smaller number.
        const wxString textA = g_listCtrl->OnGetItemText(static_cast<long>(first), column);
        const wxString textB = g_listCtrl->OnGetItemText(static_cast<long>(second), column);
        result = textA.length() != textB.length()
                     ? Sign(static_cast<long long>(textA.length()) -
                            static_cast<long long>(textB.length()))
                     : Sign(textA.compare(textB));
        break;
    }
    default:
        break;
    }
    return column == g_listCtrl->m_sortColumn ? -result : result;
}
