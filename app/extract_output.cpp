#include "extract_output.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <wx/log.h>

#include "extract_target.h"
#include "file_names.h"
#include "platform.h"

DestinationFile::~DestinationFile()
{
    if (m_file)
        std::fclose(m_file);
}

bool DestinationFile::Open(const std::string &path)
{
    m_path = path;
    m_file = std::fopen(path.c_str(), "wb");
    return m_file != nullptr;
}

bool DestinationFile::Write(const void *data, size_t size)
{
    if (size == 0)
        return true;
    errno = 0;
    if (std::fwrite(data, 1, size, m_file) == size)
        return true;
    ReportWriteFailure(errno);
    return false;
}

bool DestinationFile::Close()
{
    std::FILE *file = m_file;
    m_file = nullptr;
    errno = 0;
    if (std::fclose(file) == 0)
        return true;
    ReportWriteFailure(errno);
    return false;
}

void DestinationFile::ReportWriteFailure(int error)
{
    wxLogError("Could not write \"%s\": %s.", FileNameText(m_path),
               error ? wxString(std::strerror(error)) : wxString("the data did not all reach the disk"));
}

namespace {

// The one piece every copy passes its data through, made once: a run over
// tens of thousands of small members would otherwise map and unmap it for
// each of them. Copies never overlap: the repaints of a run let no command
// in. Left uninitialised: a small member touches only the pages it fills.
char *Piece()
{
    static const std::unique_ptr<char[]> piece(new char[EXTRACT_PIECE_SIZE]);
    return piece.get();
}

}  // namespace

CopyOutcome CopyPieces(const MemberTarget &target, const PieceReader &read, bool removeFirst)
{
    char *const piece = Piece();
    long got = read(piece, EXTRACT_PIECE_SIZE);
    if (got < 0)
        return CopyOutcome::Unreadable;

    MakeDirectories(target.directory);
    if (removeFirst)
        platform::Unlink(target.file.c_str());
    DestinationFile out;
    if (!out.Open(target.file))
        return CopyOutcome::CannotOpen;
    while (got > 0) {
        if (!out.Write(piece, static_cast<size_t>(got)))
            return CopyOutcome::WriteFailed;
        got = read(piece, EXTRACT_PIECE_SIZE);
    }
    if (!out.Close())
        return CopyOutcome::WriteFailed;
    return got < 0 ? CopyOutcome::CutShort : CopyOutcome::Done;
}
