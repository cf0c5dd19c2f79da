// CRC-32 (table-driven, no inversion at either end) and the debug log, the
// reader's only way of telling why something failed.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "rar_internal.h"

#ifndef RAR_LOG_PATH
#define RAR_LOG_PATH "/temp/debug_vostrel.txt"
#endif

uint32_t rar_crc_table[256];
int rar_log_first = 1;
int rar_log_on = 0;
char rar_log_path[256];
uint32_t rar_log_start;

/* ---- CRC-32 -------------------------------------------------------------- */

// rar_crc_table is the standard table the cipher reads too; the seven
// further tables let the CRC take eight bytes per step (the same result as
// one lookup per byte, at a fraction of the cost on large members).
static uint32_t crc_slices[7][256];

void rar_build_crc_table()
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        rar_crc_table[i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = rar_crc_table[i];
        for (int k = 0; k < 7; ++k) {
            c = (c >> 8) ^ rar_crc_table[c & 0xFF];
            crc_slices[k][i] = c;
        }
    }
}

static uint32_t Load32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t rar_crc32(uint32_t crc, const void *data, unsigned length)
{
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (; length >= 8; length -= 8, p += 8) {
        const uint32_t low = crc ^ Load32(p);
        const uint32_t high = Load32(p + 4);
        crc = crc_slices[6][low & 0xFF] ^ crc_slices[5][(low >> 8) & 0xFF] ^
              crc_slices[4][(low >> 16) & 0xFF] ^ crc_slices[3][low >> 24] ^
              crc_slices[2][high & 0xFF] ^ crc_slices[1][(high >> 8) & 0xFF] ^
              crc_slices[0][(high >> 16) & 0xFF] ^ rar_crc_table[high >> 24];
    }
    for (; length > 0; --length, ++p)
        crc = (crc >> 8) ^ rar_crc_table[(crc ^ *p) & 0xFF];
    return crc;
}

/* ---- Debug log ----------------------------------------------------------- */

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

void rar_log_write(const char *text, const char *sourceFile, unsigned line)
{
    if (!rar_log_on)
        return;
    FILE *log = fopen(rar_log_path, "a");
    if (!log)
        return;
    uint32_t elapsed = rar_tick_count() - rar_log_start;
    fprintf(log, " %8u ms (line %u in %s):\n              - %s\n", static_cast<unsigned>(elapsed), line,
            sourceFile, text);
    fclose(log);
}

void rar_log_first_use()
{
    if (rar_log_first) {
        rar_log_first = 0;
        rar_log_open(RAR_LOG_PATH);
    }
}
