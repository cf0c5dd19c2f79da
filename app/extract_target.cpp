/*
 * Turns the chosen directory and each member's name into a destination path in the file system's
 * encoding, and logs or boxes each refusal. ChosenDirectoryBytes is called before any member.
 * TargetFor, reached through TargetForEntry, then fills the MemberTarget whose file, directory and
 * text the extractors use. MakeDirectories and SetModificationTime later act on those paths.
 */
#include "extract_target.h"

#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "catalogue.h"
#include "file_names.h"
#include "name_text.h"
#include "platform.h"

bool ChosenDirectoryBytes(const wxString &dir, std::string &chosen)
{
    chosen = FileNameBytes(dir);
    if (!chosen.empty())
        return true;
    wxMessageBox(wxString::Format("The directory \"%s\" cannot be used: its name cannot be written "
                                  "in the file system's encoding. Nothing was extracted.",
                                  dir),
                 "Directory error", wxOK | wxICON_ERROR | wxCENTRE, nullptr);
    return false;
}

wxString EntryText(const ArchiveEntry &entry)
{
    return EntryPathText(entry) + EntryNameText(entry);
}

std::string JoinUnder(const std::string &chosen, const std::string &relative)
{
    // "/out" or "/out/" with "a" both give "/out/a"; an empty chosen gives "/a".
    if (!chosen.empty() && chosen.back() == '/')
        return chosen + relative;
    return chosen + '/' + relative;
}

void ReportUnsafeMember(const wxString &text)
{
    wxLogError("Not extracted: \"%s\" would be written outside the chosen directory.", text);
}

void ReportMemberFailure(const wxString &text, const wxString &why)
{
    wxLogError("\"%s\": %s", text, why);
}

bool TargetFor(const std::string &chosen, const std::string &stored, const wxString &text,
               MemberTarget &target)
{
    std::string written = FileNameBytes(text);
    // An empty result from a non-empty text means the conversion failed; an empty text goes on to
    // the name tests.
    if (written.empty() && !text.empty()) {
        ReportMemberFailure(text, "the name cannot be written on this system; not extracted.");
        return false;
    }
    Dos2UnixFilename(written.data());
    // Both forms are tested, since the conversion and the rewrite above change the bytes a name is
    // judged by.
    if (IsUnsafeMemberName(stored.c_str()) || IsUnsafeMemberName(written.c_str())) {
        ReportUnsafeMember(text);
        return false;
    }
    target.file = JoinUnder(chosen, written);
    // Written over the archive being read, the member would cut the archive
    // short and be lost with it.
    if (platform::SameFile(target.file.c_str(), g_archivePath)) {
        ReportMemberFailure(text, "its file would be the archive being read; not extracted.");
        return false;
    }
    // JoinUnder always puts a slash in the path, so rfind finds one: "/out/a/b.txt" gives
    // "/out/a/".
    target.directory = target.file.substr(0, target.file.rfind('/') + 1);
    target.text = text;
    return true;
}

bool TargetForEntry(const std::string &chosen, const ArchiveEntry &entry, MemberTarget &target)
{
    return TargetFor(chosen, std::string(entry.GetPath()) + entry.GetName(), EntryText(entry),
                     target);
}

void MakeDirectories(const std::string &directory)
{
    const wxString path = FileNameText(directory);
    if (!wxFileName::DirExists(path))
        wxFileName::Mkdir(path, 0777, wxPATH_MKDIR_FULL);
}

void SetModificationTime(const std::string &file, time_t time)
{
    const wxDateTime modified(time);
    // A member whose date has no calendar value keeps the time of writing.
    if (!modified.IsValid())
        return;
    wxFileName name(FileNameText(file));
    // Given no access time, the toolkit would set it to the modification time.
    wxDateTime accessed;
    // When the access time cannot be read, the modification time is left unset as well.
    if (!name.GetTimes(&accessed, nullptr, nullptr))
        return;
    name.SetTimes(&accessed, &modified, nullptr);
}
