// Extraction from RAR archives: each member is asked of the RAR reader whole,
// and every failure of the reader is taken as a request for a password.
#include <cstdlib>
#include <string>

#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "catalogue.h"
#include "extract_output.h"
#include "extract_run.h"
#include "extract_target.h"
#include "main_frame.h"
#include "vostrel.h"

namespace {

// Where a member stands in its attempts: not yet prompted, or tried with a
// password the user typed for it.
enum class Attempt { Start, Typed };

// The member's text with backslashes, as the status line shows RAR members.
wxString DosText(const wxString &text)
{
    wxString dos = text;
    dos.Replace("/", "\\");
    return dos;
}

// Writes the reader's buffer to the destination and gives it the time.
int WriteMember(const MemberTarget &target, const unsigned char *data, unsigned size, time_t time)
{
    MakeDirectories(target.directory);
    DestinationFile out;
    if (!out.Open(target.file))
        return ENTRY_CANNOT_OPEN;
    const bool written = out.Write(data, size);
    if (!out.Close() || !written)
        return ENTRY_WRITE_FAILED;
    SetModificationTime(target.file, time);
    return ENTRY_DONE;
}

// The user's answer, empty after Cancel.
wxString AskPassword()
{
    return wxGetPasswordFromUser("Please enter password", "Password", wxEmptyString, nullptr);
}

}  // namespace

int ExtractRarEntry(int index, const char *dir)
{
    const ArchiveEntry &entry = g_entries[index];
    MemberTarget target;
    if (!TargetForEntry(dir, entry, target))
        return ENTRY_SKIPPED;

    const std::string member = std::string(entry.GetPath()) + entry.GetName();
    const char *password = entry.GetPassword()[0] ? entry.GetPassword() : g_password;
    unsigned char *data = nullptr;
    unsigned size = 0;
    if (!rar_extract_to_memory(&data, &size, member.c_str(), g_archivePath, password))
        return ENTRY_READ_FAILED;
    const int result = WriteMember(target, data, size, entry.GetTime());
    std::free(data);
    return result;
}

void MainFrame::ExtractRar(const wxString &dir)
{
    std::string chosen;
    if (!ChosenDirectoryBytes(dir, chosen))
        return;
    ExtractionProgress progress;
    for (size_t index : EntriesToExtract()) {
        ArchiveEntry &entry = g_entries[index];
        progress.Status(DosText(EntryText(entry)));
        Attempt attempt = Attempt::Start;
        for (;;) {
            const int result = ExtractRarEntry(static_cast<int>(index), chosen.c_str());
            if (result == ENTRY_DONE || result == ENTRY_SKIPPED)
                break;
            if (result == ENTRY_WRITE_FAILED)
                return;
            progress.ShowStatus();
            if (result == ENTRY_CANNOT_OPEN) {
                ShowFileErrorBox();
                return;
            }
            if (attempt == Attempt::Typed) {
                wxMessageBox("The password entered is incorrect.", "Incorrect password",
                             wxOK | wxICON_ERROR | wxCENTRE, nullptr);
                entry.SetPassword("");
            }
            const wxString answer = AskPassword();
            if (answer.empty())
                return;
            const wxScopedCharBuffer typed = answer.utf8_str();
            entry.SetPassword(typed.data());
            // An answer too long for the shared buffer stays with this member.
            CopyToFixedBuffer(g_password, typed.data());
            attempt = Attempt::Typed;
        }
        progress.Advance(entry.GetSize());
    }
}
