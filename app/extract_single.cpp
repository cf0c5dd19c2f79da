// Extraction from gzip and bzip2 files, which hold one member: catalogue
// entry 0. Every gzip member and every bzip2 stream of a file is decoded in
// turn, as gzip -d and bzip2 -d do, in fixed pieces.
#include <cstdio>
#include <cstring>
#include <string>

#include <bzlib.h>
#include <zlib.h>

#include "catalogue.h"
#include "extract_output.h"
#include "extract_run.h"
#include "extract_target.h"
#include "file_names.h"
#include "list_view.h"
#include "main_frame.h"

namespace {

// The bzip2 streams of a file, one after another, as one run of bytes.
class Bzip2Streams {
public:
    explicit Bzip2Streams(std::FILE *file) : m_file(file) {}
    ~Bzip2Streams() { CloseStream(); }
    Bzip2Streams(const Bzip2Streams &) = delete;
    Bzip2Streams &operator=(const Bzip2Streams &) = delete;

    // Bytes put into the buffer; 0 after the last stream; -1 when the data is
    // not bzip2 or is damaged (after the bytes decoded before the fault).
    long Read(char *buffer, size_t size)
    {
        if (m_failed)
            return -1;
        size_t got = 0;
        while (got < size && (m_stream || OpenNextStream())) {
            int status = BZ_OK;
            const int n = BZ2_bzRead(&status, m_stream, buffer + got, static_cast<int>(size - got));
            if (status == BZ_OK || status == BZ_STREAM_END)
                got += static_cast<size_t>(n);
            if (status == BZ_STREAM_END) {
                EndStream();
            } else if (status != BZ_OK) {
                CloseStream();
                // Data after the last stream that is not bzip2: ignored, as bzip2 -d does.
                if (status == BZ_DATA_ERROR_MAGIC && m_streamsEnded > 0) {
                    m_atEnd = true;
                    break;
                }
                m_failed = true;
                break;
            }
        }
        return m_failed && got == 0 ? -1 : static_cast<long>(got);
    }

private:
    bool OpenNextStream()
    {
        if (m_atEnd)
            return false;
        if (m_unusedCount == 0 && AtEndOfFile()) {
            // A file that ends before its first stream holds no bzip2 data.
            if (m_streamsEnded == 0)
                m_failed = true;
            m_atEnd = true;
            return false;
        }
        int status = BZ_OK;
        m_stream = BZ2_bzReadOpen(&status, m_file, 0, 0, m_unused, m_unusedCount);
        if (status != BZ_OK) {
            CloseStream();
            m_failed = true;
            return false;
        }
        return true;
    }

    // Keeps the input read beyond the stream's end for the next stream.
    void EndStream()
    {
        int status = BZ_OK;
        void *unused = nullptr;
        int count = 0;
        BZ2_bzReadGetUnused(&status, m_stream, &unused, &count);
        if (status != BZ_OK || count < 0 || count > static_cast<int>(sizeof m_unused))
            count = 0;
        std::memmove(m_unused, unused, static_cast<size_t>(count));
        m_unusedCount = count;
        CloseStream();
        ++m_streamsEnded;
    }

    void CloseStream()
    {
        if (!m_stream)
            return;
        int status = BZ_OK;
        BZ2_bzReadClose(&status, m_stream);
        m_stream = nullptr;
    }

    bool AtEndOfFile()
    {
        const int c = std::fgetc(m_file);
        if (c == EOF)
            return true;
        std::ungetc(c, m_file);
        return false;
    }

    std::FILE *m_file;
    BZFILE *m_stream = nullptr;
    char m_unused[BZ_MAX_UNUSED];
    int m_unusedCount = 0;
    int m_streamsEnded = 0;
    bool m_atEnd = false;
    bool m_failed = false;
};

// The next piece of a gzip file's data; truncated data counts as unreadable.
long ReadGzip(gzFile gz, char *buffer, size_t size)
{
    const int got = gzread(gz, buffer, static_cast<unsigned>(size));
    if (got != 0)
        return got < 0 ? -1 : got;
    int error = Z_OK;
    gzerror(gz, &error);
    return error == Z_OK ? 0 : -1;
}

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

void ReportUnreadableArchive(const MemberTarget &target)
{
    ReportMemberFailure(target.text, "the archive cannot be read; not extracted.");
}

}  // namespace

void MainFrame::ExtractGzip(const wxString &dir)
{
    MemberTarget target;
    if (!SingleMemberTarget(dir, target))
        return;
    gzFile gz = gzopen(g_archivePath, "rb");
    if (!gz) {
        ReportUnreadableArchive(target);
        return;
    }
    // zlib would pass data without the gzip header through as it is.
    if (gzdirect(gz)) {
        gzclose(gz);
        ReportMemberFailure(target.text, wxString::Format("\"%s\" is not in gzip format; not extracted.",
                                                          FileNameText(g_archivePath)));
        return;
    }
    // A large member takes seconds: the window is repainted now and then.
    WindowRepaint repaint;
    const CopyOutcome outcome = CopyPieces(target, [gz, &repaint](char *buffer, size_t size) {
        repaint.NowAndThen();
        return ReadGzip(gz, buffer, size);
    });
    gzclose(gz);
    if (Finish(outcome, target, "the gzip data is damaged or ends early"))
        SetModificationTime(target.file, g_entries[0].GetTime());
}

void MainFrame::ExtractBzip2(const wxString &dir)
{
    MemberTarget target;
    if (!SingleMemberTarget(dir, target))
        return;
    std::FILE *file = std::fopen(g_archivePath, "rb");
    if (!file) {
        ReportUnreadableArchive(target);
        return;
    }
    {
        Bzip2Streams streams(file);
        WindowRepaint repaint;
        const CopyOutcome outcome = CopyPieces(
            target,
            [&streams, &repaint](char *buffer, size_t size) {
                repaint.NowAndThen();
                return streams.Read(buffer, size);
            },
            true);
        // bzip2 keeps no time for its member: the file keeps the time of writing.
        Finish(outcome, target, "the data is not bzip2 data or is damaged");
    }
    std::fclose(file);
}
