// The member list: a report-mode list control, one row per catalogue entry,
// with the entry number as each row's item data.
#ifndef PENDERLIN_LIST_VIEW_H
#define PENDERLIN_LIST_VIEW_H

#include <cstdint>
#include <ctime>
#include <wx/icon.h>
#include <wx/listctrl.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

class ArchiveListCtrl : public wxListCtrl {
public:
    ArchiveListCtrl(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size,
                    long style);

    void InitColumns();
    void Populate();

    // Texts and icon of the entry with this number (not a row number).
    wxString OnGetItemText(long item, long column) const override;
    // Appends the entry's file-type icon to g_imageList; returns its index.
    int OnGetItemImage(long item) const override;
    wxItemAttr *OnGetItemAttr(long item) const override;

    void OnSelectionChange(wxEvent &event);
    void OnColumnClick(wxListEvent &event);
    // Shows a selection change that the interval held back.
    void OnSummaryTimer(wxTimerEvent &event);

    // Listers: fill g_entries from an archive; they need no list view.
    static void ListRar(const wxString &path);
    static void ListGzip(const wxString &path);
    static void ListBzip2(const wxString &path);
    static void ListZip(const wxString &path);
    static void ListAce(const wxString &path);

    // The column of the last ascending sort; -1 when there is none.
    int32_t m_sortColumn;
    int32_t m_selCount;
    // Byte sums of the selected rows and of all rows. Sums beyond the 32-bit
    // range are held at INT32_MAX (the status texts show the true sum).
    int32_t m_selBytes;
    int32_t m_totalBytes;

private:
    void UpdateSelectionSummary();
    // Widths that hold each heading, and once the list is filled the
    // Modified column's full date, in the list's font; never narrower than
    // 60 each for a new list or 160, 120, 60, 60, 60, 160 for a filled one.
    void SetFittingWidths(bool filled);

    // Started when a change comes too soon after the last summary: GTK may
    // send no further event that would show it.
    wxTimer m_summaryTimer;

    wxDECLARE_EVENT_TABLE();
};

int wxCALLBACK CompareEntries(wxIntPtr first, wxIntPtr second, wxIntPtr column);

// Cell and status texts.
// "1,234,567"; 0 gives "". A negative value is a size of 2 GiB or more
// stored in 32 bits: it is shown as the unsigned value of those bits.
wxString GroupedNumber(int32_t value);
// "25/12/2002 03:04 PM" in local time; "" for a negative or unconvertible time.
wxString ModifiedText(time_t time);
// "Total %d files, %ld bytes" or "... KB" above 1023 bytes.
wxString TotalsText(int files, int64_t bytes);
// "Selected %d files, %ld bytes" or "... KB" above 1023 bytes.
wxString SelectionText(int files, int64_t bytes);

// The extension whose file type gives a name's icon: the text after the
// name's last ".", with "exe" (in any case) looked up as "com".
wxString IconLookupExtension(const wxString &name);

// A copy of the icon at the row-icon size, 16 x 16.
wxIcon SmallIcon(const wxIcon &icon);

// Restarted at every recomputation of the selection summary.
extern wxStopWatch g_selWatch;

#endif
