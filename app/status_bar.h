// The main window's status bar, which can lay a progress gauge over field 1.
#ifndef PENDERLIN_STATUS_BAR_H
#define PENDERLIN_STATUS_BAR_H

#include <wx/gauge.h>
#include <wx/statusbr.h>

class ProgressStatusBar : public wxStatusBar {
public:
    ProgressStatusBar(wxWindow *parent, int fields);

    // Lays a new gauge at position 0 over field 1, whose text is set aside
    // until the gauge goes (GTK would draw it through the gauge).
    void ShowGauge();
    // Moves a shown gauge, held to its range 0..100; nothing when none shows.
    void SetGaugeValue(int value);
    // Removes the gauge and shows field 1's text again; nothing when none shows.
    void HideGauge();

    wxGauge *m_gauge;
};

#endif
