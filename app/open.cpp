// New and Open: the file selectors, and choosing the archive kind by the
// ending of the chosen path, in any letter case.
#include <cstdlib>
#include <string>

#include <wx/filedlg.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>

#include "catalogue.h"
#include "file_names.h"
#include "list_view.h"
#include "main_frame.h"
#include "platform.h"

namespace {

// Copies a path into g_archivePath. A path that does not fit is refused with
// a message, and the buffer keeps the current archive's path.
bool StoreArchivePath(const std::string &bytes)
{
    if (CopyToFixedBuffer(g_archivePath, bytes.c_str()))
        return true;
    wxMessageBox(wxString::Format("Penderlin can use paths of at most %d bytes; this path has %d.",
                                  PATH_BUFFER_SIZE - 1, static_cast<int>(bytes.size())),
                 "Path too long", wxOK | wxICON_ERROR);
    return false;
}

// Refuses, with a message naming it, a path that is not a regular file: a
// named pipe would block the listers for good.
bool IsRefusedAsNoFile(const wxString &path, const std::string &bytes)
{
    if (!platform::IsSpecialFile(bytes.c_str()))
        return false;
    wxMessageBox(wxString::Format("\"%s\" is not a regular file and cannot be opened as an archive.",
                                  path),
                 "Not a file", wxOK | wxICON_ERROR);
    return true;
}

// Archive kinds by the path's ending, compared on the reversed path without
// regard to letter case, in the order in which they are tried; with what
// lists and what extracts each.
struct KindByEnding {
    const char *reversedEnding;
    ArchiveType type;
    bool clearsPassword;
    void (*lister)(const wxString &path);
    Extractor extractor;
};

const KindByEnding kKinds[] = {
    {"rat.", ARCHIVE_TAR, false, nullptr, nullptr},
    {"piz.", ARCHIVE_ZIP, true, &ArchiveListCtrl::ListZip, &MainFrame::ExtractZip},
    {"rar.", ARCHIVE_RAR, true, &ArchiveListCtrl::ListRar, &MainFrame::ExtractRar},
    {"zg.", ARCHIVE_GZIP, false, &ArchiveListCtrl::ListGzip, &MainFrame::ExtractGzip},
    {"2zb.", ARCHIVE_BZIP2, false, &ArchiveListCtrl::ListBzip2, &MainFrame::ExtractBzip2},
    {"eca.", ARCHIVE_ACE, false, &ArchiveListCtrl::ListAce, &MainFrame::ExtractAce},
};

const KindByEnding *KindOf(const char *path)
{
    char *reversed = ReverseString(path);
    const KindByEnding *found = nullptr;
    for (const KindByEnding &kind : kKinds) {
        if (StartsWithNoCase(reversed, kind.reversedEnding)) {
            found = &kind;
            break;
        }
    }
    std::free(reversed);
    return found;
}

// GTK matches the selector's patterns with regard to letter case: each
// letter of a pattern becomes a choice of both cases ("*.[rR][aA][rR]"), so
// that the selector shows AY.RAR as the kind matching opens it.
wxString AnyCaseFilter(const wxString &filter)
{
#ifdef __WXGTK__
    wxString result;
    bool inPattern = false;  // descriptions and patterns alternate
    for (wxUniChar c : filter) {
        const wxUniChar::value_type v = c.GetValue();
        if (v == '|')
            inPattern = !inPattern;
        if (inPattern && ((v >= 'a' && v <= 'z') || (v >= 'A' && v <= 'Z')))
            result << '[' << wxUniChar(v | 0x20) << wxUniChar(v & ~0x20u) << ']';
        else
            result << c;
    }
    return result;
#else
    return filter;
#endif
}

}  // namespace

Extractor ExtractorFor(int archiveType)
{
    for (const KindByEnding &kind : kKinds)
        if (kind.type == archiveType)
            return kind.extractor;
    return nullptr;
}

int OpenArchiveByExtension(wxString &path)
{
    const std::string bytes = FileNameBytes(path);
    if (IsRefusedAsNoFile(path, bytes))
        return 0;
    if (bytes.empty())
        return 0;

    // A name of no known kind leaves the shown archive, and its path, as
    // they are: Extract must read the file whose members the list shows.
    const KindByEnding *kind = KindOf(bytes.c_str());
    if (!kind)
        return 1;
    if (!StoreArchivePath(bytes))
        return 0;
    if (kind->clearsPassword)
        g_password[0] = '\0';
    g_archiveType = kind->type;
    if (kind->lister)
        kind->lister(path);
    return 1;
}

void MainFrame::OnNewArchive(wxCommandEvent &)
{
    const wxString path =
        wxFileSelector(wxGetTranslation("New Archive"), "/", wxEmptyString, wxEmptyString,
                       wxGetTranslation("Tar Files (*.tar)|*.tar|Zip Files (*.zip)|*.zip"),
                       wxFD_SAVE | wxFD_OVERWRITE_PROMPT, nullptr);
    // The named archive is never written, and nothing reads it: the current
    // archive's path stays, so that the list and the file Extract reads
    // always belong together (an Open of a name of no known kind brings the
    // catalogue back into the list).
    if (path.empty())
        return;
    g_entryCount = 0;
    RecreateList(wxLC_REPORT);
}

void MainFrame::OnOpenArchive(wxCommandEvent &)
{
    wxString path = wxFileSelector(
        wxGetTranslation("Open Archive"), "/", wxEmptyString, wxEmptyString,
        AnyCaseFilter(wxGetTranslation("All Archives|*.ace;*.rar;*.zip;*.gz;*.tar;*.bz2|"
                                       "Ace Files(*.ace)|*.ace|Tar Files (*.tar)|*.tar|"
                                       "Zip Files (*.zip)|*.zip|Rar Files (*.rar)|*.rar|"
                                       "Gzip Files (*.gz)|*.gz|Bzip Files (*.bz2)|*.bz2")),
        wxFD_OPEN | wxFD_FILE_MUST_EXIST, nullptr);
    if (OpenArchiveByExtension(path) != 1)
        return;
    RecreateList(wxLC_REPORT);
    if (g_listCtrl)
        g_listCtrl->Populate();
}
