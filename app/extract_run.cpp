/*
 * Supports the extractors' runs: it picks the entries to extract from the list view and keeps the
 * status line and gauge moving while a run holds the event loop. ExtractionProgress shows the
 * gauge for as long as it lives. Status notes a member's text, and Advance adds its bytes and
 * moves the gauge. Both repaint through WindowRepaint no more often than the interval. ShowStatus
 * writes any pending text, so an error path can call it before it shows a message box.
 */
#include "extract_run.h"

#include <wx/evtloop.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>

#include "catalogue.h"
#include "list_view.h"
#include "main_frame.h"
#include "status_bar.h"

namespace {

// Often enough for the gauge to move smoothly, seldom enough that painting
// costs nothing beside thousands of small members.
long g_repaintIntervalMs = 40;

}  // namespace

// Returns the previous interval so that a caller can restore it.
long SetExtractionRepaintInterval(long milliseconds)
{
    const long before = g_repaintIntervalMs;
    g_repaintIntervalMs = milliseconds;
    return before;
}

std::vector<size_t> EntriesToExtract()
{
    std::vector<size_t> entries;
    if (!g_listCtrl)
        return entries;
    // With no row selected, every row is taken. Rows come in view order, not entry order.
    const bool all = g_listCtrl->GetSelectedItemCount() == 0;
    const long rows = g_listCtrl->GetItemCount();
    for (long row = 0; row < rows; ++row) {
        if (!all && g_listCtrl->GetItemState(row, wxLIST_STATE_SELECTED) == 0)
            continue;
        const wxUIntPtr entry = g_listCtrl->GetItemData(row);
        // Item data holds the entry number; a row whose number lies outside the catalogue is
        // skipped.
        if (entry < g_entries.Count())
            entries.push_back(entry);
    }
    return entries;
}

void ShowFileErrorBox()
{
    wxMessageBox("Cannot open destination file for writing.", "File error",
                 wxOK | wxICON_ERROR | wxCENTRE, nullptr);
}

ExtractionProgress::ExtractionProgress() : m_done(0), m_percent(0), m_statusNoted(false)
{
    g_statusBar->ShowGauge();
}

ExtractionProgress::~ExtractionProgress()
{
    // Shows the last member's text even when no repaint was due after it.
    ShowStatus();
    g_statusBar->HideGauge();
}

void ExtractionProgress::Status(const wxString &member)
{
    m_status = wxString::Format("Extracting: %s", member);
    m_statusNoted = true;
    RepaintNowAndThen();
}

void ExtractionProgress::ShowStatus()
{
    if (!m_statusNoted)
        return;
    g_frame->SetStatusText(m_status, 0);
    m_statusNoted = false;
}

void ExtractionProgress::Advance(int32_t size)
{
    m_done += ByteCount(size);
    if (!g_listCtrl)
        return;
    // Progress is measured against the selected bytes, or the total bytes when nothing is
    // selected. With no selection, 2,000 bytes in all and 500 done, the gauge shows 25.
    const int64_t divisor = g_listCtrl->m_selBytes != 0 ? g_listCtrl->m_selBytes
                                                        : g_listCtrl->m_totalBytes;
    if (divisor == 0)
        return;
    const int percent = static_cast<int>(m_done * 100 / divisor);
    if (percent != m_percent) {
        g_statusBar->SetGaugeValue(percent);
        m_percent = percent;
    }
    RepaintNowAndThen();
}

void ExtractionProgress::RepaintNowAndThen()
{
    if (!m_repaint.Due())
        return;
    ShowStatus();
    m_repaint.Now();
}

bool WindowRepaint::Due() const
{
    return m_since.Time() >= g_repaintIntervalMs;
}

void WindowRepaint::Now()
{
    // Only UI-category events such as repaints are handled here, so no user input or command
    // starts during a run. Without an active loop, only the stopwatch restarts.
    if (wxEventLoopBase *loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI);
    m_since.Start();
}
