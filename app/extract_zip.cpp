// Extraction from zip archives through minizip: each member is looked up by
// its stored name and read to its end in fixed pieces.
#include <string>

#include <unzip.h>

#include "catalogue.h"
#include "extract_output.h"
#include "extract_run.h"
#include "extract_target.h"
#include "file_names.h"
#include "main_frame.h"

namespace {

// Copies the member the handle stands on and has opened, then closes it.
int CopyCurrentMember(unzFile zip, const MemberTarget &target, time_t time)
{
    const CopyOutcome outcome = CopyPieces(target, [zip](char *buffer, size_t size) -> long {
        return unzReadCurrentFile(zip, buffer, static_cast<unsigned>(size));
    });
    // The CRC verdict comes when the member is closed, after its last byte.
    const int verdict = unzCloseCurrentFile(zip);
    switch (outcome) {
    case CopyOutcome::Unreadable:
        ReportMemberFailure(target.text, "its data cannot be read (damaged); not extracted.");
        return ENTRY_SKIPPED;
    case CopyOutcome::CannotOpen:
        return ENTRY_CANNOT_OPEN;
    case CopyOutcome::WriteFailed:
        return ENTRY_WRITE_FAILED;
    case CopyOutcome::CutShort:
        ReportMemberFailure(target.text, "its data is damaged; the file holds what could be read.");
        break;
    case CopyOutcome::Done:
        if (verdict == UNZ_CRCERROR)
            ReportMemberFailure(target.text, "its data fails the CRC check (damaged).");
        break;
    }
    SetModificationTime(target.file, time);
    return ENTRY_DONE;
}

int ExtractFromOpenArchive(unzFile zip, const ArchiveEntry &entry, const MemberTarget &target)
{
    const std::string member = std::string(entry.GetPath()) + entry.GetName();
    if (unzLocateFile(zip, member.c_str(), 1) != UNZ_OK) {
        ReportMemberFailure(target.text, "not found in the archive; not extracted.");
        return ENTRY_SKIPPED;
    }
    // A directory entry with data of its own: only the directory is made.
    if (entry.GetName()[0] == '\0') {
        MakeDirectories(target.directory);
        return ENTRY_DONE;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        ReportMemberFailure(target.text, "cannot be read from the archive; not extracted.");
        return ENTRY_SKIPPED;
    }
    return CopyCurrentMember(zip, target, entry.GetTime());
}

}  // namespace

int ExtractZipEntry(int index, const char *dir)
{
    const ArchiveEntry &entry = g_entries[index];
    MemberTarget target;
    if (!TargetForEntry(dir, entry, target))
        return ENTRY_SKIPPED;
    unzFile zip = unzOpen(g_archivePath);
    if (!zip) {
        ReportMemberFailure(target.text, "the archive cannot be read; not extracted.");
        return ENTRY_SKIPPED;
    }
    const int result = ExtractFromOpenArchive(zip, entry, target);
    unzClose(zip);
    return result;
}

void MainFrame::ExtractZip(const wxString &dir)
{
    const std::string chosen = FileNameBytes(dir);
    ExtractionProgress progress;
    for (size_t index : EntriesToExtract()) {
        const int result = ExtractZipEntry(static_cast<int>(index), chosen.c_str());
        if (result == ENTRY_CANNOT_OPEN) {
            progress.ShowStatus();
            ShowFileErrorBox();
            return;
        }
        if (result == ENTRY_WRITE_FAILED)
            return;
        const ArchiveEntry &entry = g_entries[index];
        progress.Status(EntryText(entry));
        progress.Advance(entry.GetSize());
    }
}
