// The debug log, the reader's only way of telling why something failed, and
// the table of every entry it writes.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "rar_internal.h"

#ifndef RAR_LOG_PATH
#define RAR_LOG_PATH "/temp/debug_vostrel.txt"
#endif

int rar_log_first = 1;
int rar_log_on = 0;
char rar_log_path[256];
uint32_t rar_log_start;

namespace {

// The source name every entry carries.
const char kLogSource[] = "vostrel";

struct LogRow {
    RarLogEntry entry;
    unsigned line;
    const char *text;   // printf format of the entry's fields
};

// Every entry as the log writes it: its line number and its text.
constexpr LogRow kLogRows[] = {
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
     "unknown archive type (only plain RAR supported (normal and solid archives), SFX and Volumes are NOT "
     "supported!)"},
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

constexpr bool rows_in_entry_order()
{
    for (unsigned i = 0; i < sizeof kLogRows / sizeof kLogRows[0]; ++i)
        if (kLogRows[i].entry != RarLogEntry(i))
            return false;
    return sizeof kLogRows / sizeof kLogRows[0] == RAR_LOG_ENTRY_COUNT;
}
static_assert(rows_in_entry_order(), "one row for every entry, in the enum's order");

}  // namespace

uint32_t rar_tick_count()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Wraps like a 32-bit tick counter; entries show unsigned differences.
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void rar_log_open(const char *path)
{
    rar_log_start = rar_tick_count();
    size_t length = strlen(path);
    if (length >= sizeof rar_log_path)
        return;  // a cut path would name another file: leave the log as it is
    memcpy(rar_log_path, path, length + 1);

    FILE *log = fopen(rar_log_path, "w");
    if (!log)
        return;  // no directory for it: the run goes on without a log
    rar_log_on = 1;
    fputs("Debug log of Morvix's Vostrel\n"
          "~^~~~~~~~~~~~~~~~~~~~~~~~~~~~~^~\n",
          log);
    fprintf(log, "(executable compiled on %s at %s)\n\n", __DATE__, __TIME__);
    fclose(log);
}

void rar_log_write(const char *text, unsigned line)
{
    if (!rar_log_on)
        return;
    FILE *log = fopen(rar_log_path, "a");
    if (!log)
        return;
    uint32_t elapsed = rar_tick_count() - rar_log_start;
    fprintf(log, " %8u ms (line %u in %s):\n              - %s\n", static_cast<unsigned>(elapsed), line,
            kLogSource, text);
    fclose(log);
}

void rar_log(RarLogEntry entry, ...)
{
    if (!rar_log_on)
        return;
    const LogRow &row = kLogRows[entry];
    va_list args;
    va_start(args, entry);
    va_list again;
    va_copy(again, args);
    // The fields may be of any length.
    int length = vsnprintf(nullptr, 0, row.text, args);
    va_end(args);
    if (length >= 0) {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        vsnprintf(&text[0], text.size(), row.text, again);
        rar_log_write(text.c_str(), row.line);
    }
    va_end(again);
}

void rar_log_first_use()
{
    if (rar_log_first) {
        rar_log_first = 0;
        rar_log_open(RAR_LOG_PATH);
    }
}
