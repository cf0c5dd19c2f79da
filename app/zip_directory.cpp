#include "zip_directory.h"

namespace {

// A central record's fixed part, before its name, extra field and comment.
enum { CENTRAL_RECORD_SIZE = 46 };

}  // namespace

bool ZipDirectoryWalk::Next()
{
    if (m_ended)
        return false;
    int status = UNZ_OK;
    if (!m_started) {
        m_started = true;
        status = unzGoToFirstFile(m_zip);
    } else {
        status = unzGoToNextFile(m_zip);
        if (status == UNZ_END_OF_LIST_OF_FILE)
            status = GoPastCount();
    }
    m_ended = status != UNZ_OK ||
              unzGetCurrentFileInfo64(m_zip, &m_record, m_name, sizeof m_name, nullptr, 0, nullptr, 0) != UNZ_OK ||
              unzGetFilePos64(m_zip, &m_position) != UNZ_OK;
    if (m_ended)
        return false;
    // minizip leaves a name that fills the buffer unterminated.
    m_name[NAME_KEPT] = '\0';
    ++m_walked;
    return true;
}

// minizip has given as many records as the end record counts. Where a
// central record stands right after the last one, it is made current with a
// number past the count, so that minizip's count never ends the list again;
// where none stands (so where the count was right), minizip finds no
// record's signature and the walk ends.
int ZipDirectoryWalk::GoPastCount()
{
    unz64_file_pos next = m_position;
    next.pos_in_zip_directory +=
        CENTRAL_RECORD_SIZE + m_record.size_filename + m_record.size_file_extra + m_record.size_file_comment;
    next.num_of_file = m_walked;
    return unzGoToFilePos64(m_zip, &next);
}
