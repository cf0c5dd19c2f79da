// The main window: menus, toolbar, status bar and the member list.
#ifndef PENDERLIN_MAIN_FRAME_H
#define PENDERLIN_MAIN_FRAME_H

#include <vector>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/imaglist.h>

class ArchiveListCtrl;
class ProgressStatusBar;

// One id space for tools and menu items.
enum {
    ID_NEW = 1,
    ID_OPEN = 2,
    ID_ADD = 3,
    ID_DELETE = 4,
    ID_EXTRACT = 5,
    ID_EXECUTE = 6,
    ID_EXIT_TOOL = 7,
    ID_EXIT_MENU = 8,
    ID_ABOUT = 9,
    ID_TOOLBAR = 500,
    ID_LIST = 1000
};

class MainFrame : public wxFrame {
public:
    MainFrame(const wxString &title, const wxPoint &pos, const wxSize &size);

    void CreateToolbar();
    void OnQuit(wxCommandEvent &event);
    void OnAbout(wxCommandEvent &event);
    void RecreateList(long style);
    void OnNewArchive(wxCommandEvent &event);
    void OnOpenArchive(wxCommandEvent &event);
    void OnExtract(wxCommandEvent &event);
    void ExtractAce(const wxString &dir);
    void ExtractRar(const wxString &dir);
    void ExtractZip(const wxString &dir);
    void ExtractGzip(const wxString &dir);
    void ExtractBzip2(const wxString &dir);

private:
    wxDECLARE_EVENT_TABLE();
};

extern MainFrame *g_frame;
extern ArchiveListCtrl *g_listCtrl;
extern ProgressStatusBar *g_statusBar;
extern wxImageList *g_imageList;

// Chooses the archive kind by the end of the path and lists it. 0 when the
// path is empty (or refused), else 1.
int OpenArchiveByExtension(wxString &path);

// The extractor of an archive kind, given the chosen directory; null for tar
// and when no archive has been opened.
using Extractor = void (MainFrame::*)(const wxString &dir);
Extractor ExtractorFor(int archiveType);

// One member's step of the RAR extractor, into the chosen directory
// (file-system bytes); the results are those of extract_run.h.
int ExtractRarEntry(int entry, const char *dir);

// Brings every tool bitmap to the size of the first one.
void ScaleToolBitmaps(std::vector<wxBitmap> &bitmaps);

#endif
