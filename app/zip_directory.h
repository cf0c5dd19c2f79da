// A zip archive's central directory walked record by record through
// minizip, for the lister and the zip extractor alike. minizip ends its
// list once it has given as many records as the end record counts; writers
// that write more than 65,535 members without the zip64 end records (such
// as jszip) leave that 16-bit count wrapped, while every record stands in
// its place. So the walk goes on past the count wherever a further record
// stands right after the last, and ends at the first place that holds no
// central record (the end records, or damage). A count of 0, which 65,536
// members leave, minizip never reaches: its list runs on to that place.
#ifndef PENDERLIN_ZIP_DIRECTORY_H
#define PENDERLIN_ZIP_DIRECTORY_H

#include <cstdint>

#include <unzip.h>

class ZipDirectoryWalk {
public:
    // The longest stored name kept: what the list shows of a longer one.
    enum { NAME_KEPT = 258 };

    explicit ZipDirectoryWalk(unzFile zip) : m_zip(zip) {}

    // Makes the next record current, the first on the first call, and reads
    // it; false at the directory's end, and from then on.
    bool Next();

    // The current record, its stored name up to a zero byte and cut at
    // NAME_KEPT bytes, and its place for unzGoToFilePos64.
    const unz_file_info64 &Record() const { return m_record; }
    const char *Name() const { return m_name; }
    const unz64_file_pos &Position() const { return m_position; }

private:
    int GoPastCount();

    unzFile m_zip;
    bool m_started = false;
    bool m_ended = false;
    uint64_t m_walked = 0;  // records read so far
    unz_file_info64 m_record = {};
    char m_name[NAME_KEPT + 1] = {};
    unz64_file_pos m_position = {};
};

#endif
