// The debug log: the file, its banner and the writing of entries (their
// table is in rar_log.h).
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

void rar_log_row(const RarLogRow *row, ...)
{
    if (!rar_log_on)
        return;
    va_list args;
    va_start(args, row);
    va_list again;
    va_copy(again, args);
    // The fields may be of any length.
    int length = vsnprintf(nullptr, 0, row->text, args);
    va_end(args);
    if (length >= 0) {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        vsnprintf(&text[0], text.size(), row->text, again);
        rar_log_write(text.c_str(), row->line);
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
