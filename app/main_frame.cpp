#include "main_frame.h"

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>

#include "list_view.h"
#include "status_bar.h"

#include "add.xpm"
#include "delete.xpm"
#include "execute.xpm"
#include "exit.xpm"
#include "extract.xpm"
#include "new.xpm"
#include "open.xpm"
#include "penderlinicon.xpm"

MainFrame *g_frame = nullptr;
ArchiveListCtrl *g_listCtrl = nullptr;
ProgressStatusBar *g_statusBar = nullptr;
wxImageList *g_imageList = nullptr;

wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_MENU(ID_EXIT_MENU, MainFrame::OnQuit)
    EVT_MENU(ID_ABOUT, MainFrame::OnAbout)
    EVT_MENU(ID_NEW, MainFrame::OnNewArchive)
    EVT_MENU(ID_OPEN, MainFrame::OnOpenArchive)
    EVT_MENU(ID_EXIT_TOOL, MainFrame::OnQuit)
    EVT_MENU(ID_EXTRACT, MainFrame::OnExtract)
wxEND_EVENT_TABLE()

namespace {

struct ToolInfo {
    int id;
    const char *label;
    const char *shortHelp;
    const char *const *xpm;
};

// In toolbar order; a separator follows Open and Execute.
const ToolInfo kTools[] = {
    {ID_NEW, "New", "New Archive", new_xpm},
    {ID_OPEN, "Open", "Open Archive", open_xpm},
    {ID_ADD, "Add", "Add File(s)", add_xpm},
    {ID_DELETE, "Delete", "Delete File(s)", delete_xpm},
    {ID_EXTRACT, "Extract", "Extract File(s)", extract_xpm},
    {ID_EXECUTE, "Execute", "Execute", execute_xpm},
    {ID_EXIT_TOOL, "Exit", "Exit Program", exit_xpm},
};

bool SeparatorFollows(int id)
{
    return id == ID_OPEN || id == ID_EXECUTE;
}

const char kAboutText[] =
    "Penderlin CVS.\n"
    "Written by the Penderlin developers; free software under the GNU General Public License.";

}  // namespace

void ScaleToolBitmaps(std::vector<wxBitmap> &bitmaps)
{
    if (bitmaps.empty())
        return;
    const int width = bitmaps[0].GetWidth();
    const int height = bitmaps[0].GetHeight();
    for (wxBitmap &bitmap : bitmaps) {
        wxImage image = bitmap.ConvertToImage();
        image.Rescale(width, height);
        bitmap = wxBitmap(image);
    }
}

MainFrame::MainFrame(const wxString &title, const wxPoint &pos, const wxSize &size)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE, "frame")
{
    g_listCtrl = nullptr;
    SetIcon(wxICON(penderlinicon));

    // Image 0 of the row icons is the New picture; no row shows it. The
    // 16 x 16 list slices wider images, so it is brought to that size.
    g_imageList = new wxImageList(16, 16, true, 1);
    g_imageList->Add(SmallIcon(wxIcon(new_xpm)));

    // A tear-off menu would show GTK's tear-off strip; the File menu is meant
    // to look like any other.
    wxMenu *fileMenu = new wxMenu(wxEmptyString, 0);
    wxMenu *helpMenu = new wxMenu(wxEmptyString, 0);
    helpMenu->Append(ID_ABOUT, "&About...\tCtrl-A", "about Penderlin", wxITEM_NORMAL);
    fileMenu->Append(ID_EXIT_MENU, "E&xit\tAlt-X", "Quit", wxITEM_NORMAL);

    wxMenuBar *menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(helpMenu, "&Help");
    SetMenuBar(menuBar);

    CreateToolbar();

    g_statusBar = new ProgressStatusBar(this, 2);
    SetStatusBar(g_statusBar);
    SetStatusText("Penderlin", 0);
    // Menu and tool help never reaches the status bar: it shows only what
    // the program writes there.
    SetStatusBarPane(-1);
}

void MainFrame::CreateToolbar()
{
    wxToolBar *toolBar =
        CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT, ID_TOOLBAR, "toolbar");
    // GTK's labels are wide: at the normal font the seventh tool falls into
    // the overflow menu at the window's default width.
    toolBar->SetWindowVariant(wxWINDOW_VARIANT_SMALL);
    toolBar->SetMargins(4, 4);

    std::vector<wxBitmap> bitmaps;
    for (const ToolInfo &tool : kTools)
        bitmaps.emplace_back(tool.xpm);
    ScaleToolBitmaps(bitmaps);
    toolBar->SetToolBitmapSize(bitmaps[0].GetSize());

    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const ToolInfo &tool = kTools[i];
        toolBar->AddTool(tool.id, tool.label, bitmaps[i], tool.shortHelp, wxITEM_NORMAL);
        if (SeparatorFollows(tool.id))
            toolBar->AddSeparator();
    }
    toolBar->Realize();
}

void MainFrame::OnQuit(wxCommandEvent &)
{
    Close(true);
}

void MainFrame::OnAbout(wxCommandEvent &)
{
    wxMessageBox(kAboutText, "About Penderlin", wxOK | wxICON_INFORMATION, this);
}

void MainFrame::RecreateList(long style)
{
    delete g_listCtrl;
    g_listCtrl = new ArchiveListCtrl(this, ID_LIST, wxDefaultPosition, wxDefaultSize,
                                     style | wxSUNKEN_BORDER);
    g_listCtrl->InitColumns();
    // The list is the frame's only child besides its bars: the frame's
    // default layout gives it the whole client area.
    SendSizeEvent();
}
