// Extraction from zip archives through minizip. The archive is opened once
// per run and its central directory read once into an index of stored names,
// so that a run over thousands of members does not walk the directory again
// for each of them; each member is then read to its end in fixed pieces.
#include <string>
#include <unordered_map>

#include <unzip.h>

#include "catalogue.h"
#include "extract_output.h"
#include "extract_run.h"
#include "extract_target.h"
#include "file_names.h"
#include "main_frame.h"

namespace {

// The longest name minizip's own lookup compares; longer names are never
// found by it, and are not found here either.
enum { ZIP_LOOKUP_NAME_MAX = 256 };

// An open zip archive and where each stored name stands in it.
class ZipArchive {
public:
    explicit ZipArchive(const char *path) : m_zip(unzOpen(path))
    {
        if (m_zip)
            IndexNames();
    }
    ~ZipArchive()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    unzFile Handle() const { return m_zip; }

    // Makes the member of this stored name the current one; false when there
    // is none. Where names repeat, the first in the directory is taken.
    bool GoTo(const std::string &name) const
    {
        if (name.size() >= ZIP_LOOKUP_NAME_MAX)
            return false;
        const auto found = m_positions.find(name);
        return found != m_positions.end() && unzGoToFilePos64(m_zip, &found->second) == UNZ_OK;
    }

private:
    // Names as minizip's lookup sees them: at most 256 bytes, up to a zero byte.
    void IndexNames()
    {
        for (int status = unzGoToFirstFile(m_zip); status == UNZ_OK; status = unzGoToNextFile(m_zip)) {
            char name[ZIP_LOOKUP_NAME_MAX + 1] = {};
            unz64_file_pos position;
            if (unzGetCurrentFileInfo64(m_zip, nullptr, name, ZIP_LOOKUP_NAME_MAX, nullptr, 0, nullptr, 0) != UNZ_OK ||
                unzGetFilePos64(m_zip, &position) != UNZ_OK)
                break;
            m_positions.emplace(name, position);
        }
    }

    unzFile m_zip;
    std::unordered_map<std::string, unz64_file_pos> m_positions;
};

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

int ExtractFromArchive(const ZipArchive &archive, const ArchiveEntry &entry, const MemberTarget &target)
{
    const std::string member = std::string(entry.GetPath()) + entry.GetName();
    if (!archive.GoTo(member)) {
        ReportMemberFailure(target.text, "not found in the archive; not extracted.");
        return ENTRY_SKIPPED;
    }
    // A member with no name of its own names a directory: only that is made.
    if (entry.GetName()[0] == '\0') {
        MakeDirectories(target.directory);
        return ENTRY_DONE;
    }
    if (unzOpenCurrentFile(archive.Handle()) != UNZ_OK) {
        ReportMemberFailure(target.text, "cannot be read from the archive; not extracted.");
        return ENTRY_SKIPPED;
    }
    return CopyCurrentMember(archive.Handle(), target, entry.GetTime());
}

// One member's step: 0 (ENTRY_DONE) or ENTRY_SKIPPED when the run goes on,
// ENTRY_CANNOT_OPEN or ENTRY_WRITE_FAILED when it ends.
int ExtractZipEntry(const ZipArchive &archive, size_t index, const std::string &chosen)
{
    const ArchiveEntry &entry = g_entries[index];
    MemberTarget target;
    if (!TargetForEntry(chosen, entry, target))
        return ENTRY_SKIPPED;
    if (!archive.Handle()) {
        ReportMemberFailure(target.text, "the archive cannot be read; not extracted.");
        return ENTRY_SKIPPED;
    }
    return ExtractFromArchive(archive, entry, target);
}

}  // namespace

void MainFrame::ExtractZip(const wxString &dir)
{
    const std::string chosen = FileNameBytes(dir);
    ExtractionProgress progress;
    const std::vector<size_t> entries = EntriesToExtract();
    if (entries.empty())
        return;
    const ZipArchive archive(g_archivePath);
    for (size_t index : entries) {
        const int result = ExtractZipEntry(archive, index, chosen);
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
