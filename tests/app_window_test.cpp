// The main window as the user first meets it: title, place, menus, tools,
// status bar, the About box and the ways out.
#include <dlfcn.h>

#include <chrono>
#include <memory>
#include <thread>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/toolbar.h>

#include "app_test_support.h"
#include "main_frame.h"
#include "status_bar.h"

// Recorded by the test main once the window had come up.
extern wxString g_startupStatus[2];
extern bool g_startupHadList;

namespace {

// Runs when wxTEST_DIALOG sees a wxMessageDialog shown modally. It checks the caption, the first
// line of the message and a non-empty remainder. It requires the style to carry information and OK
// but no cancel or yes/no buttons, and the parent to be the main frame. Returning wxID_OK stands
// in for the user pressing OK.
class ExpectAboutBox : public wxExpectModalBase<wxMessageDialog, ExpectAboutBox> {
protected:
    int OnInvoked(wxMessageDialog *dialog) const override
    {
        EXPECT_EQ(dialog->GetCaption(), "About Penderlin");
        EXPECT_TRUE(dialog->GetMessage().StartsWith("Penderlin CVS.\n"));
        EXPECT_GT(dialog->GetMessage().AfterFirst('\n').length(), 0u);
        const long style = dialog->GetMessageDialogStyle();
        EXPECT_TRUE(style & wxICON_INFORMATION);
        EXPECT_TRUE(style & wxOK);
        // One mask test covers both button kinds: it is false only if neither the cancel bit nor
        // the yes/no bits are set.
        EXPECT_FALSE(style & (wxCANCEL | wxYES_NO));
        EXPECT_EQ(dialog->GetParent(), g_frame);
        return wxID_OK;
    }
};

// Counts close requests and keeps the window open for the other tests by
// not passing the event on to the default handler.
struct CloseCatcher {
    int closes = 0;
    // Starts true and can only turn false, so with no events at all it stays true; that is why the
    // test also checks the count.
    bool allForced = true;
    void OnClose(wxCloseEvent &event)
    {
        ++closes;
        // CanVeto() is false for a close that was forced, so one vetoable request is enough to
        // make allForced false.
        allForced = allForced && !event.CanVeto();
    }
};

// Sends a menu command as though it came from the frame. ProcessWindowEvent returns true only when
// some handler took the event without skipping it, which lets the tests tell handled ids from
// unhandled ones.
bool SendCommand(int id)
{
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(g_frame);
    return g_frame->ProcessWindowEvent(command);
}

// What GTK itself says about the toolbar's items: each must be laid out
// inside the bar, not moved into its overflow menu.
struct GtkAllocation {
    // Four ints in the same order as GTK's allocation rectangle, so gtk_widget_get_allocation can
    // fill it in through the pointer.
    int x, y, width, height;
};

// Looks a function up by name among the already loaded libraries; the result is null if the symbol
// is not present.
template <typename F>
F GtkFunction(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

TEST(MainWindow, TitlePlaceAndSize)
{
    ASSERT_NE(g_frame, nullptr);
    // The 600x440 size checked here is the one the status bar fixture restores after resizing.
    EXPECT_EQ(g_frame->GetTitle(), "Penderlin CVS");
    EXPECT_EQ(g_frame->GetPosition(), wxPoint(50, 50));
    EXPECT_EQ(g_frame->GetSize(), wxSize(600, 440));
    EXPECT_TRUE(g_frame->IsShown());
    EXPECT_TRUE(g_frame->GetIcon().IsOk());
    EXPECT_EQ(g_frame->GetIcon().GetWidth(), 32);
    EXPECT_EQ(wxTheApp->GetTopWindow(), g_frame);
}

// Uses what the test main recorded at startup, because the status bar suite later writes its own
// text into field 1. A status bar pane of -1 means the frame shows no menu help in the bar.
TEST(MainWindow, StartsWithPenderlinInTheStatusBarAndNoList)
{
    EXPECT_EQ(g_startupStatus[0], "Penderlin");
    EXPECT_EQ(g_startupStatus[1], "");
    EXPECT_FALSE(g_startupHadList);
    ASSERT_EQ(g_frame->GetStatusBar(), g_statusBar);
    EXPECT_EQ(g_statusBar->GetFieldsCount(), 2);
    EXPECT_EQ(g_frame->GetStatusBarPane(), -1);
    EXPECT_EQ(g_imageList->GetImageCount() > 0, true);  // image 0, the New picture
}

TEST(MainWindow, FileAndHelpMenusWithTheirShortcuts)
{
    wxMenuBar *bar = g_frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Help");

    // Each menu is expected to hold exactly one item, described by one row of this table.
    const struct {
        int menu, id;
        const char *text, *help;
        int flags, key;
    } items[] = {
        {0, ID_EXIT_MENU, "Exit", "Quit", wxACCEL_ALT, 'X'},
        {1, ID_ABOUT, "About...", "about Penderlin", wxACCEL_CTRL, 'A'},
    };
    for (const auto &expected : items) {
        wxMenu *menu = bar->GetMenu(expected.menu);
        ASSERT_EQ(menu->GetMenuItemCount(), 1u);
        wxMenuItem *item = menu->FindItemByPosition(0);
        EXPECT_EQ(item->GetId(), expected.id);
        EXPECT_EQ(item->GetItemLabelText(), expected.text);
        EXPECT_EQ(item->GetHelp(), expected.help);
        EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
        // GetAccel hands back a newly allocated entry, or null; the unique_ptr deletes it.
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        ASSERT_TRUE(accel);
        EXPECT_EQ(accel->GetFlags(), expected.flags);
        EXPECT_EQ(accel->GetKeyCode(), expected.key);
    }
}

TEST(MainWindow, SevenLabelledToolsInThreeGroups)
{
    wxToolBar *toolBar = g_frame->GetToolBar();
    ASSERT_NE(toolBar, nullptr);
    EXPECT_EQ(toolBar->GetId(), ID_TOOLBAR);
    EXPECT_TRUE(toolBar->HasFlag(wxTB_TEXT));
    EXPECT_EQ(toolBar->GetToolBitmapSize(), wxSize(24, 24));

    // Rows with null text mark separators. The nine positions are seven tools in three groups with
    // two separators between them.
    const struct {
        int id;
        const char *label, *shortHelp;
    } expected[] = {
        {ID_NEW, "New", "New Archive"},
        {ID_OPEN, "Open", "Open Archive"},
        {-1, nullptr, nullptr},
        {ID_ADD, "Add", "Add File(s)"},
        {ID_DELETE, "Delete", "Delete File(s)"},
        {ID_EXTRACT, "Extract", "Extract File(s)"},
        {ID_EXECUTE, "Execute", "Execute"},
        {-1, nullptr, nullptr},
        {ID_EXIT_TOOL, "Exit", "Exit Program"},
    };
    ASSERT_EQ(toolBar->GetToolsCount(), 9u);
    for (int pos = 0; pos < 9; ++pos) {
        const wxToolBarToolBase *tool = toolBar->GetToolByPos(pos);
        if (!expected[pos].label) {
            EXPECT_TRUE(tool->IsSeparator()) << pos;
            continue;
        }
        EXPECT_EQ(tool->GetId(), expected[pos].id);
        EXPECT_EQ(tool->GetLabel(), expected[pos].label);
        EXPECT_EQ(tool->GetShortHelp(), expected[pos].shortHelp);
        EXPECT_EQ(tool->GetKind(), wxITEM_NORMAL);
        EXPECT_EQ(tool->GetNormalBitmap().GetSize(), wxSize(24, 24));
    }
}

TEST(MainWindow, AllToolsFitAtTheDefaultWidth)
{
    // Settling first lets GTK allocate the toolbar before any allocation is read.
    Settle(300);
    auto nItems = GtkFunction<int (*)(void *)>("gtk_toolbar_get_n_items");
    auto nthItem = GtkFunction<void *(*)(void *, int)>("gtk_toolbar_get_nth_item");
    auto childVisible = GtkFunction<int (*)(void *)>("gtk_widget_get_child_visible");
    auto allocation = GtkFunction<void (*)(void *, GtkAllocation *)>("gtk_widget_get_allocation");
    auto style = GtkFunction<int (*)(void *)>("gtk_toolbar_get_style");
    ASSERT_TRUE(nItems && nthItem && childVisible && allocation && style);

    wxToolBar *toolBar = g_frame->GetToolBar();
    void *gtkBar = toolBar->GTKGetToolbar();
    ASSERT_NE(gtkBar, nullptr);
    EXPECT_EQ(style(gtkBar), 2);  // GTK_TOOLBAR_BOTH: picture and label
    GtkAllocation barArea;
    allocation(gtkBar, &barArea);
    EXPECT_LE(barArea.width, g_frame->GetClientSize().x);

    ASSERT_EQ(nItems(gtkBar), 9);
    for (int i = 0; i < 9; ++i) {
        void *item = nthItem(gtkBar, i);
        // GTK hides the child of any item it has moved into the overflow menu, so a child that is
        // not visible means the tool did not fit.
        EXPECT_TRUE(childVisible(item)) << "tool " << i << " went to the overflow menu";
        GtkAllocation area;
        allocation(item, &area);
        EXPECT_GT(area.width, 0) << i;
        // The item's right edge must not pass the width allocated to the bar.
        EXPECT_LE(area.x + area.width, barArea.width) << i;
    }
}

TEST(MainWindow, HelpTextsNeverReachTheStatusBar)
{
    const wxString before = g_statusBar->GetStatusText(0);
    // Both a menu highlight and a tool hover would normally show help text; field 0 must come out
    // unchanged after each.
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, ID_EXIT_MENU);
    highlight.SetEventObject(g_frame);
    g_frame->ProcessWindowEvent(highlight);
    wxCommandEvent toolEnter(wxEVT_TOOL_ENTER, ID_TOOLBAR);
    // The event's id is the toolbar's, and its int carries the id of the tool under the pointer.
    toolEnter.SetInt(ID_OPEN);
    toolEnter.SetEventObject(g_frame->GetToolBar());
    g_frame->GetToolBar()->ProcessWindowEvent(toolEnter);
    EXPECT_EQ(g_statusBar->GetStatusText(0), before);
    EXPECT_NE(g_statusBar->GetStatusText(0), "Quit");
}

TEST(MainWindow, AboutShowsTheAboutBox)
{
    wxTEST_DIALOG(SendCommand(ID_ABOUT), ExpectAboutBox());
}

TEST(MainWindow, AddDeleteAndExecuteDoNothing)
{
    const wxString field0 = g_statusBar->GetStatusText(0);
    const wxString field1 = g_statusBar->GetStatusText(1);
    for (int id : {ID_ADD, ID_DELETE, ID_EXECUTE})
        EXPECT_FALSE(SendCommand(id)) << "id " << id << " was handled";
    EXPECT_EQ(g_statusBar->GetStatusText(0), field0);
    EXPECT_EQ(g_statusBar->GetStatusText(1), field1);
    EXPECT_TRUE(g_frame->IsShown());
}

TEST(MainWindow, ExitMenuAndExitToolCloseTheWindowWithForce)
{
    CloseCatcher catcher;
    // The catcher is bound by address, so it is unbound before this local goes out of scope. Both
    // exit commands must be handled and each must produce exactly one forced close.
    g_frame->Bind(wxEVT_CLOSE_WINDOW, &CloseCatcher::OnClose, &catcher);
    EXPECT_TRUE(SendCommand(ID_EXIT_MENU));
    EXPECT_TRUE(SendCommand(ID_EXIT_TOOL));
    g_frame->Unbind(wxEVT_CLOSE_WINDOW, &CloseCatcher::OnClose, &catcher);
    EXPECT_EQ(catcher.closes, 2);
    EXPECT_TRUE(catcher.allForced);
}

TEST(ToolBitmaps, AllTakeTheSizeOfTheFirst)
{
    // The 24x24 and 32x20 bitmaps are expected to come out at 16x16, the size of the first bitmap.
    std::vector<wxBitmap> bitmaps = {wxBitmap(16, 16), wxBitmap(24, 24), wxBitmap(32, 20)};
    ScaleToolBitmaps(bitmaps);
    for (const wxBitmap &bitmap : bitmaps)
        EXPECT_EQ(bitmap.GetSize(), wxSize(16, 16));
}

}  // namespace
