// The Extract command: asks for the destination directory and hands it to
// the extractor of the current archive kind.
#include <wx/dirdlg.h>

#include "catalogue.h"
#include "main_frame.h"

void MainFrame::OnExtract(wxCommandEvent &)
{
    const wxString dir = wxDirSelector("Extract to", "/", 0, wxDefaultPosition, nullptr);
    if (dir.empty())
        return;
    if (const Extractor extractor = ExtractorFor(g_archiveType))
        (this->*extractor)(dir);
}
