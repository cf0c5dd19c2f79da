#include "status_bar.h"

namespace {

enum { ID_GAUGE = 300, GAUGE_RANGE = 100, GAUGE_FIELD = 1 };

}  // namespace

ProgressStatusBar::ProgressStatusBar(wxWindow *parent, int fields)
    : wxStatusBar(parent, wxID_ANY, wxSTB_SIZEGRIP, wxEmptyString), m_gauge(nullptr)
{
    SetFieldsCount(fields);  // no widths: the fields share the bar equally
}

void ProgressStatusBar::ShowGauge()
{
    // A second showing replaces the first gauge rather than stacking on it.
    HideGauge();

    wxRect field;
    GetFieldRect(GAUGE_FIELD, field);
    PushStatusText(wxEmptyString, GAUGE_FIELD);
    m_gauge = new wxGauge(this, ID_GAUGE, GAUGE_RANGE, field.GetPosition(), field.GetSize(),
                          wxGA_SMOOTH, wxDefaultValidator, wxGaugeNameStr);
    m_gauge->SetValue(0);
}

void ProgressStatusBar::SetGaugeValue(int value)
{
    if (!m_gauge)
        return;
    // The native gauge clamps on other platforms; GTK's asserts instead.
    if (value < 0)
        value = 0;
    if (value > GAUGE_RANGE)
        value = GAUGE_RANGE;
    m_gauge->SetValue(value);
}

void ProgressStatusBar::HideGauge()
{
    if (!m_gauge)
        return;
    delete m_gauge;
    m_gauge = nullptr;
    PopStatusText(GAUGE_FIELD);
}
