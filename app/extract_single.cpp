// Extraction from gzip and bzip2 files, which hold one member: catalogue
// entry 0. Every gzip member and every bzip2 stream of a file is decoded in
// turn, as gzip -d and bzip2 -d do, in fixed pieces; bzip2 blocks on every
// core.
#include <memory>
#include <string>

#include "bzip2_parallel.h"
#include "catalogue.h"
#include "extract_output.h"
#include "extract_run.h"
#include "extract_target.h"
#include "file_names.h"
#include "list_view.h"
#include "main_frame.h"
#include "member_streams.h"

namespace {

// Entry 0 and its destination, when the list shows the single member. After
// New the list is empty while the catalogue still holds the member of
// another file: then nothing is extracted.
bool SingleMemberTarget(const wxString &dir, MemberTarget &target)
{
    std::string chosen;
    if (!ChosenDirectoryBytes(dir, chosen))
        return false;
    if (!g_listCtrl || g_listCtrl->GetItemCount() == 0 || g_entries.Count() == 0)
        return false;
    const ArchiveEntry &entry = g_entries[0];
    g_frame->SetStatusText(wxString::Format("Extracting: %s", EntryText(entry)), 0);
    return TargetForEntry(chosen, entry, target);
}

// Reports how copying the single member ended; true when a file was written.
bool Finish(CopyOutcome outcome, const MemberTarget &target, const wxString &damaged)
{
    switch (outcome) {
    case CopyOutcome::Done:
        return true;
    case CopyOutcome::CutShort:
        ReportMemberFailure(target.text, damaged + "; the file holds what could be read.");
        return true;
    case CopyOutcome::Unreadable:
        ReportMemberFailure(target.text, damaged + "; not extracted.");
        return false;
    case CopyOutcome::CannotOpen:
        ShowFileErrorBox();
        return false;
    case CopyOutcome::WriteFailed:
        return false;
    }
    return false;
}

// Copies the members of a gzip or bzip2 file into the target and reports
// how that ended; true when a file was written.
bool CopyMembers(MemberData &members, const MemberTarget &target, const char *kind, bool removeFirst)
{
    const wxString archive = FileNameText(g_archivePath);
    if (!members.IsOpen()) {
        ReportMemberFailure(target.text, "the archive cannot be read; not extracted.");
        return false;
    }
    if (!members.StartsWithMember()) {
        ReportMemberFailure(target.text,
                            wxString::Format("\"%s\" is not in %s format; not extracted.", archive, kind));
        return false;
    }
    // A large member takes seconds: the window is repainted now and then.
    WindowRepaint repaint;
    const CopyOutcome outcome = CopyPieces(
        target,
        [&members, &repaint](char *buffer, size_t size) {
            repaint.NowAndThen();
            return members.Read(buffer, size);
        },
        removeFirst);
    if (!Finish(outcome, target, wxString::Format("the %s data is damaged or ends early", kind)))
        return false;
    if (members.HowItEnded() == MemberData::Ending::ForeignTail)
        ReportMemberFailure(target.text,
                            wxString::Format("the data after the last whole member of \"%s\" do not "
                                             "start with another %s member and were not extracted; the file "
                                             "holds the members before them.",
                                             archive, kind));
    return true;
}

}  // namespace

void MainFrame::ExtractGzip(const wxString &dir)
{
    MemberTarget target;
    if (!SingleMemberTarget(dir, target))
        return;
    GzipMembers members(g_archivePath);
    if (CopyMembers(members, target, "gzip", false))
        SetModificationTime(target.file, g_entries[0].GetTime());
}

void MainFrame::ExtractBzip2(const wxString &dir)
{
    MemberTarget target;
    if (!SingleMemberTarget(dir, target))
        return;
    const std::unique_ptr<MemberData> streams = OpenBzip2Streams(g_archivePath);
    // bzip2 keeps no time for its member: the file keeps the time of writing.
    CopyMembers(*streams, target, "bzip2", true);
}
