// Extracts one member of a RAR archive in a process of its own, so that the
// reader starts from nothing any earlier call left: the tests' reference
// for what an extraction gives.
//
//   rar_fresh_extract ARCHIVE MEMBER [PASSWORD]
//
// Writes "RESULT BUFFER SIZE\n", the SIZE bytes extracted, then the texts of
// the log entries the call wrote, one a line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rar_log_capture.h"
#include "vostrel.h"

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s ARCHIVE MEMBER [PASSWORD]\n", argv[0]);
        return 2;
    }
    RarLogCapture log;
    unsigned char *data = nullptr;
    unsigned size = 12345;
    int result = rar_extract_to_memory(&data, &size, argv[2], argv[1], argc == 4 ? argv[3] : nullptr);
    printf("%d %d %u\n", result, data != nullptr ? 1 : 0, data != nullptr ? size : 0u);
    if (data && size > 0 && fwrite(data, 1, size, stdout) != size)
        return 1;
    free(data);
    for (const std::string &entry : log.Entries())
        printf("%s\n", entry.c_str());
    return fflush(stdout) == 0 ? 0 : 1;
}
