// The status bar's two fields and the progress gauge laid over field 1.
#include <chrono>
#include <thread>
#include <gtest/gtest.h>
#include <wx/app.h>

#include "app_test_support.h"
#include "main_frame.h"
#include "status_bar.h"

namespace {

// Counts the direct children of the bar that are gauges. wxDynamicCast yields null for any other
// kind of child. A count of 0 therefore means no gauge window is left on the bar at all, not
// merely that one is hidden.
int GaugesOn(wxWindow *bar)
{
    int gauges = 0;
    for (wxWindow *child : bar->GetChildren())
        if (wxDynamicCast(child, wxGauge))
            ++gauges;
    return gauges;
}

// Returns field `field` in bar coordinates through the out-parameter of GetFieldRect. The bool it
// returns is ignored, so a field that does not exist gives an all-zero rectangle.
wxRect FieldRect(int field)
{
    wxRect rect;
    g_statusBar->GetFieldRect(field, rect);
    return rect;
}

// SetUp puts known text in field 1 so each test can check that hiding the gauge gives it back.
// TearDown removes any gauge and puts the frame back at the 600x440 that other suites expect.
class Gauge : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(g_statusBar, nullptr);
        g_statusBar->SetStatusText("Total 3 files, 12 KB", 1);
    }
    void TearDown() override
    {
        g_statusBar->HideGauge();
        // The 200 ms settle is only paid when a test actually resized the window.
        if (g_frame->GetSize() != wxSize(600, 440)) {
            g_frame->SetSize(wxSize(600, 440));
            Settle(200);
        }
    }
};

// With no gauge shown, hiding twice and setting a value must neither create a gauge nor disturb
// field 1's text.
TEST_F(Gauge, WithoutAGaugeHideAndSetDoNothing)
{
    g_statusBar->HideGauge();
    g_statusBar->HideGauge();
    g_statusBar->SetGaugeValue(50);
    EXPECT_EQ(g_statusBar->m_gauge, nullptr);
    EXPECT_EQ(GaugesOn(g_statusBar), 0);
    EXPECT_EQ(g_statusBar->GetStatusText(1), "Total 3 files, 12 KB");
}

TEST_F(Gauge, CoversFieldOneAndGivesItsTextBack)
{
    // The field's rectangle is taken before the gauge appears, so the gauge can be compared
    // against the field's own placement.
    const wxRect field = FieldRect(1);
    g_statusBar->ShowGauge();
    wxGauge *gauge = g_statusBar->m_gauge;
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetParent(), g_statusBar);
    EXPECT_EQ(gauge->GetId(), 300);
    EXPECT_EQ(gauge->GetRange(), 100);
    EXPECT_EQ(gauge->GetValue(), 0);
    EXPECT_EQ(gauge->GetName(), "gauge");
    EXPECT_FALSE(gauge->IsVertical());
    EXPECT_EQ(gauge->GetPosition(), field.GetPosition());
    EXPECT_EQ(gauge->GetSize(), field.GetSize());
    // GTK draws field text through the gauge: the text steps aside.
    EXPECT_EQ(g_statusBar->GetStatusText(1), "");

    g_statusBar->SetGaugeValue(40);
    EXPECT_EQ(gauge->GetValue(), 40);

    g_statusBar->HideGauge();
    EXPECT_EQ(g_statusBar->m_gauge, nullptr);
    EXPECT_EQ(GaugesOn(g_statusBar), 0);
    EXPECT_EQ(g_statusBar->GetStatusText(1), "Total 3 files, 12 KB");
}

// Values are clamped to the 0..100 range: 150 reads back as 100, and -5 as 0.
TEST_F(Gauge, ValuesOutsideTheRangeStayAtItsEnds)
{
    g_statusBar->ShowGauge();
    g_statusBar->SetGaugeValue(150);
    EXPECT_EQ(g_statusBar->m_gauge->GetValue(), 100);
    g_statusBar->SetGaugeValue(-5);
    EXPECT_EQ(g_statusBar->m_gauge->GetValue(), 0);
}

TEST_F(Gauge, EveryShowingStartsAtZero)
{
    g_statusBar->ShowGauge();
    g_statusBar->SetGaugeValue(100);
    g_statusBar->HideGauge();
    g_statusBar->ShowGauge();
    EXPECT_EQ(g_statusBar->m_gauge->GetValue(), 0);
}

TEST_F(Gauge, ASecondShowingReplacesTheFirst)
{
    g_statusBar->ShowGauge();
    g_statusBar->ShowGauge();
    EXPECT_EQ(GaugesOn(g_statusBar), 1);
    g_statusBar->HideGauge();
    EXPECT_EQ(GaugesOn(g_statusBar), 0);
    EXPECT_EQ(g_statusBar->GetStatusText(1), "Total 3 files, 12 KB");
}

// The gauge's rectangle is captured once. After resizing to 800x500 the field must have moved or
// grown, which proves the resize took effect, while the gauge keeps its old rectangle.
TEST_F(Gauge, KeepsItsPlaceWhenTheWindowIsResized)
{
    g_statusBar->ShowGauge();
    const wxRect placed = g_statusBar->m_gauge->GetRect();
    g_frame->SetSize(wxSize(800, 500));
    Settle(200);
    EXPECT_NE(FieldRect(1), placed);
    EXPECT_EQ(g_statusBar->m_gauge->GetRect(), placed);
}

TEST_F(Gauge, FieldsShareTheBarEquallyAtEverySize)
{
    for (const wxSize &size : {wxSize(600, 440), wxSize(900, 500), wxSize(420, 300)}) {
        g_frame->SetSize(size);
        Settle(150);
        // A tolerance of 1 allows for an odd bar width that cannot be split into two equal halves.
        EXPECT_NEAR(FieldRect(0).width, FieldRect(1).width, 1) << size.x;
    }
}

}  // namespace
