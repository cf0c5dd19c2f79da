// Where a member goes under the chosen directory, and the file-system steps
// that every extractor shares: the test that keeps members inside that
// directory, making the directories, setting the modification time.
#ifndef PENDERLIN_EXTRACT_TARGET_H
#define PENDERLIN_EXTRACT_TARGET_H

#include <ctime>
#include <string>

#include <wx/string.h>

class ArchiveEntry;

struct MemberTarget {
    std::string file;       // the whole destination path
    std::string directory;  // its directory part, ending in a slash
    wxString text;          // the member as the list shows it, for messages
};

// The chosen directory in the file system's encoding. False, after a box
// that says the directory cannot be used, when its name has no such form:
// every member would then be written from "/".
bool ChosenDirectoryBytes(const wxString &dir, std::string &chosen);

// The destination of a member: the chosen directory exactly as chosen, then
// the member's text (directories and name) in the file system's encoding,
// with backslashes made slashes and the letters A to Z lowered. False, with
// the refusal logged, when the stored name or the name written would leave
// the chosen directory, the text has no file-system form, or the file is
// the archive being read (by any name or link).
bool TargetFor(const std::string &chosen, const std::string &stored, const wxString &text,
               MemberTarget &target);
// The same for a catalogue entry (stored name = path + name).
bool TargetForEntry(const std::string &chosen, const ArchiveEntry &entry, MemberTarget &target);

// The entry's path and name as the list shows them.
wxString EntryText(const ArchiveEntry &entry);

// chosen + "/" + relative, without doubling a slash that ends chosen.
std::string JoinUnder(const std::string &chosen, const std::string &relative);

// Logs that a member was not extracted because of its name.
void ReportUnsafeMember(const wxString &text);
// Logs that a member was not extracted, or not whole, and why.
void ReportMemberFailure(const wxString &text, const wxString &why);

// Creates a directory with every missing parent; the toolkit logs a level
// that cannot be created.
void MakeDirectories(const std::string &directory);

// Sets a file's modification time and leaves its access time as it was; the
// toolkit logs a failure.
void SetModificationTime(const std::string &file, time_t time);

#endif
