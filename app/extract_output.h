// The file an extractor writes: opened only once the member's data can be
// read, written in pieces, and every failed write or close reported, so that
// a full disk never passes for a success.
#ifndef PENDERLIN_EXTRACT_OUTPUT_H
#define PENDERLIN_EXTRACT_OUTPUT_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

// Zip, gzip and bzip2 data pass through one buffer of this size.
enum { EXTRACT_PIECE_SIZE = 1048576 };

class DestinationFile {
public:
    DestinationFile() = default;
    ~DestinationFile();
    DestinationFile(const DestinationFile &) = delete;
    DestinationFile &operator=(const DestinationFile &) = delete;

    // Creates the file, or empties it when it exists. False when it cannot be
    // opened for writing.
    bool Open(const std::string &path);
    // False, with the failure logged naming the file, when not every byte
    // was written.
    bool Write(const void *data, size_t size);
    // Closes the file. False, with the failure logged, when the close fails
    // (the last buffered bytes did not reach the disk).
    bool Close();

private:
    void ReportWriteFailure(int error);

    std::FILE *m_file = nullptr;
    std::string m_path;
};

struct MemberTarget;

// How copying a member's data ended.
enum class CopyOutcome {
    Done,         // every byte read was written
    Unreadable,   // the first piece could not be read: nothing was created
    CutShort,     // a later piece could not be read: the file holds the bytes before it
    CannotOpen,   // the destination cannot be opened for writing
    WriteFailed   // a write or the close failed (logged)
};

// Gives the next piece of a member's data: the number of bytes put into the
// buffer, 0 at the end, or a negative number when the data cannot be read.
using PieceReader = std::function<long(char *buffer, size_t size)>;

// Copies a member's data into its destination in pieces of
// EXTRACT_PIECE_SIZE bytes. The destination's directories and the file are
// made only once the first piece was read, so that a member that cannot be
// read leaves an existing file as it was. With removeFirst, an existing
// destination is deleted before it is written anew.
CopyOutcome CopyPieces(const MemberTarget &target, const PieceReader &read, bool removeFirst = false);

#endif
