// The RAR reader's debug log, its only way of telling why something failed:
// the entries it writes, as one table, and the functions that write them.
#ifndef RAR_LOG_H
#define RAR_LOG_H

#include <cstdint>

// Every entry the reader writes; call sites name one, never a line number.
enum RarLogEntry {
    RAR_LOG_EXTRACTING,           // member name, archive path
    RAR_LOG_EXTRACTED,            // bytes
    RAR_LOG_NOT_EXTRACTED,        // member name, bytes reserved
    RAR_LOG_LIST_NOT_RAR,
    RAR_LOG_LIST_OPEN_FAILED,
    RAR_LOG_LIST_NO_WINDOW,
    RAR_LOG_LIST_END,
    RAR_LOG_LIST_SUB_BLOCK,
    RAR_LOG_HEADER_BROKEN,
    RAR_LOG_COMMENT_HEADER,
    RAR_LOG_PROTECTED_HEADER,
    RAR_LOG_SHORT_HEADER,
    RAR_LOG_UNKNOWN_HEADER,
    RAR_LOG_OLD_FORMAT,
    RAR_LOG_UNKNOWN_ARCHIVE,
    RAR_LOG_EXTRACT_NOT_RAR,
    RAR_LOG_EXTRACT_OPEN_FAILED,
    RAR_LOG_EXTRACT_NO_WINDOW,
    RAR_LOG_EXTRACT_SUB_BLOCK,
    RAR_LOG_NO_OUTPUT,
    RAR_LOG_UNKNOWN_VERSION,
    RAR_LOG_CRC_MISMATCH,
    RAR_LOG_OVERRUN_WRAPPED,      // the pending bytes wrap round the window's end
    RAR_LOG_OVERRUN,
    RAR_LOG_OLD_CIPHER,
    RAR_LOG_ENTRY_COUNT
};

struct RarLogRow {
    RarLogEntry entry;
    unsigned line;
    const char *text;
};

// Every entry as the log writes it: its line number and its text, a printf
// format of the fields rar_log takes.
inline constexpr RarLogRow rar_log_rows[] = {
    {RAR_LOG_EXTRACTING, 354, "Extracting >%s< from archive >%s<"},
    {RAR_LOG_EXTRACTED, 397, "Extracted %u Bytes."},
    {RAR_LOG_NOT_EXTRACTED, 397, "Error - couldn't extract >%s< and allocated %u Bytes of unused memory!"},
    {RAR_LOG_LIST_NOT_RAR, 437, "Not a RAR file"},
    {RAR_LOG_LIST_OPEN_FAILED, 444, "Error opening file."},
    {RAR_LOG_LIST_NO_WINDOW, 451, "Can't allocate memory for decompression!"},
    {RAR_LOG_LIST_END, 466, "Couldn't read next filename from archive (I/O error)."},
    {RAR_LOG_LIST_SUB_BLOCK, 471, "Sorry, sub-headers not supported."},
    {RAR_LOG_HEADER_BROKEN, 662, "file header broken"},
    {RAR_LOG_COMMENT_HEADER, 726, "Comment headers not supported! Please create archives without comments."},
    {RAR_LOG_PROTECTED_HEADER, 729, "Protected headers not supported!"},
    {RAR_LOG_SHORT_HEADER, 732, "ShortBlockHeader not supported!"},
    {RAR_LOG_UNKNOWN_HEADER, 735, "Unknown//unsupported !"},
    {RAR_LOG_OLD_FORMAT, 800, "Attention: format as OLD detected! Can't handel archive!"},
    {RAR_LOG_UNKNOWN_ARCHIVE, 828,
     "unknown archive type (only plain RAR supported (normal and solid archives), "
     "SFX and Volumes are NOT supported!)"},
    {RAR_LOG_EXTRACT_NOT_RAR, 859, "Not a RAR file"},
    {RAR_LOG_EXTRACT_OPEN_FAILED, 866, "Error opening file."},
    {RAR_LOG_EXTRACT_NO_WINDOW, 874, "Can't allocate memory for decompression!"},
    {RAR_LOG_EXTRACT_SUB_BLOCK, 903, "Sorry, sub-headers not supported."},
    {RAR_LOG_NO_OUTPUT, 920, "can't allocate memory for the file decompression"},
    {RAR_LOG_UNKNOWN_VERSION, 937, "unknown compression method"},
    {RAR_LOG_CRC_MISMATCH, 969, "CRC32 error - file couldn't be decompressed correctly!"},
    {RAR_LOG_OVERRUN_WRAPPED, 1479, "Fatal! Buffer overrun during decompression!"},
    {RAR_LOG_OVERRUN, 1497, "Fatal! Buffer overrun during decompression!"},
    {RAR_LOG_OLD_CIPHER, 1547, "Old Crypt() not supported!"},
};

constexpr bool rar_log_rows_in_order()
{
    for (unsigned i = 0; i < sizeof rar_log_rows / sizeof rar_log_rows[0]; ++i)
        if (rar_log_rows[i].entry != RarLogEntry(i))
            return false;
    return sizeof rar_log_rows / sizeof rar_log_rows[0] == RAR_LOG_ENTRY_COUNT;
}
static_assert(rar_log_rows_in_order(), "one row for every entry, in the enum's order");

extern int rar_log_first;
extern int rar_log_on;
extern char rar_log_path[256];
extern uint32_t rar_log_start;

uint32_t rar_tick_count();   // monotonic milliseconds; only differences matter
void rar_log_open(const char *path);
// Writes one entry of the given text and line number as it stands.
void rar_log_write(const char *text, unsigned line);
// Writes the row's entry with the fields its text names. The row comes as
// a pointer because va_start needs a last named parameter that is passed
// as it stands, which an enum is not.
void rar_log_row(const RarLogRow *row, ...);
// Writes the entry with the fields its text names.
template <typename... Fields>
void rar_log(RarLogEntry entry, Fields... fields)
{
    rar_log_row(&rar_log_rows[entry], fields...);
}
// Opens the log at the build's fixed path on the first operation of a run.
void rar_log_first_use();

#endif
