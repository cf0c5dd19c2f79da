// The reader's three public operations: list an archive, extract one member
// into memory, release a list. Every call opens the archive, works on it and
// closes it again; the reasons of a failure go only to the debug log.
#include "vostrel.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rar_internal.h"

char rar_member_name[272];
char rar_archive_name[288];
char rar_password[256];
uint8_t *rar_window;
uint8_t *rar_out_buffer;
unsigned *rar_out_size;
int rar_member_found;
int rar_encryption;
uint32_t rar_packed_left;

namespace {

// Log line numbers of this file's entries.
enum : unsigned {
    kLineExtracting = 354,
    kLineExtractResult = 397,
    kLineNotRar = 437,
    kLineOpenFailed = 444,
    kLineNoWindow = 451,
    kLineListEnd = 466,
    kLineSubBlock = 471,
};

const long kMainHeaderImage = 13;

void Log(unsigned line, const char *text) { rar_log_write(text, RAR_LOG_SOURCE, line); }

// An entry with printf-style fields; the text may be of any length.
void LogFormatted(unsigned line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length >= 0) {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        vsnprintf(&text[0], text.size(), format, again);
        Log(line, text.c_str());
    }
    va_end(again);
}

// Copies text into a fixed buffer when it fits whole; nothing is written
// otherwise, since a cut name or password would name something else.
template <size_t N>
bool CopyWhole(char (&buffer)[N], const char *text)
{
    if (!text)
        return false;
    size_t length = strnlen(text, N);
    if (length >= N)
        return false;
    memcpy(buffer, text, length + 1);
    return true;
}

void WipePassword()
{
    // Through a volatile pointer, so that no store is dropped as dead.
    volatile char *p = rar_password;
    for (size_t i = 0; i < sizeof rar_password; ++i)
        p[i] = 0;
}

void CloseArchive()
{
    if (rar_arc_file) {
        fclose(rar_arc_file);
        rar_arc_file = nullptr;
    }
}

// Open, marker test, window: the steps every listing begins with.
bool OpenForListing(const char *archivePath)
{
    rar_arc_file = fopen(archivePath, "rb");
    if (!rar_arc_file) {
        Log(kLineOpenFailed, "Error opening file.");
        return false;
    }
    if (!rar_check_marker()) {
        Log(kLineNotRar, "Not a RAR file");
        CloseArchive();
        return false;
    }
    rar_window = static_cast<uint8_t *>(malloc(RAR_WINDOW_SIZE));
    if (!rar_window) {
        Log(kLineNoWindow, "Can't allocate memory for decompression!");
        CloseArchive();
        return false;
    }
    return true;
}

// A node for the file block the walk stopped at, or null when the heap
// cannot hold it.
RarListNode *MakeNode()
{
    RarListNode *node = static_cast<RarListNode *>(malloc(sizeof(RarListNode)));
    if (!node)
        return nullptr;
    const RarFileHeader &h = rar_file_head;
    node->name = static_cast<char *>(malloc(static_cast<size_t>(h.name_size) + 1));
    if (!node->name) {
        free(node);
        return nullptr;
    }
    size_t length = strnlen(h.name, h.name_size);
    memcpy(node->name, h.name, length);
    node->name[length] = '\0';
    node->name_size = h.name_size;
    node->packed_size = h.packed_size;
    node->unpacked_size = h.unpacked_size;
    node->host_os = h.host_os;
    node->file_crc = h.file_crc;
    node->dos_time = h.dos_time;
    node->unpack_version = h.unpack_version;
    node->method = h.method;
    node->attributes = h.attributes;
    node->next = nullptr;
    return node;
}

}  // namespace

int rar_list_archive(const char *archivePath, RarListNode **list)
{
    rar_log_first_use();
    rar_build_crc_table();
    if (!OpenForListing(archivePath))
        return 0;
    rar_fseek(rar_arc_file, static_cast<long>(rar_main_head.header_size) - kMainHeaderImage, SEEK_CUR);

    *list = nullptr;
    RarListNode **tail = list;
    int count = 0;
    for (;;) {
        if (!rar_find_block(RAR_FIND_SUBBLOCKS | RAR_BLOCK_FILE)) {
            Log(kLineListEnd, "Couldn't read next filename from archive (I/O error).");
            break;
        }
        if (rar_block_head.header_type == RAR_BLOCK_SUB) {
            Log(kLineSubBlock, "Sorry, sub-headers not supported.");
            break;
        }
        RarListNode *node = MakeNode();
        if (!node)
            break;  // out of memory: the list ends with the nodes made so far
        *tail = node;
        tail = &node->next;
        ++count;
        rar_fseek(rar_arc_file, rar_next_block_pos, SEEK_SET);
    }

    WipePassword();
    CloseArchive();
    free(rar_window);
    rar_window = nullptr;
    return count;
}

void rar_release_list(RarListNode *list)
{
    while (list) {
        RarListNode *next = list->next;
        free(list->name);
        free(list);
        list = next;
    }
}

int rar_extract_to_memory(unsigned char **data, unsigned *size, const char *memberName, const char *archivePath,
                          const char *password)
{
    rar_log_first_use();
    rar_build_crc_table();

    // Names and passwords that do not fit their buffers fail the call.
    bool fits = CopyWhole(rar_member_name, memberName) && CopyWhole(rar_archive_name, archivePath) &&
                (!password || CopyWhole(rar_password, password));
    rar_out_buffer = nullptr;
    rar_out_size = size;

    // Names the member and the archive; the password never goes to the log.
    LogFormatted(kLineExtracting, "Extracting >%s< from archive >%s<", memberName ? memberName : "",
                 archivePath ? archivePath : "");

    int result = fits && rar_extract_member() ? 1 : 0;

    WipePassword();
    CloseArchive();

    if (result) {
        LogFormatted(kLineExtractResult, "Extracted %u Bytes.", *size);
    } else {
        // The number logged is what the output buffer had reserved.
        unsigned reserved = rar_out_buffer ? rar_file_head.unpacked_size : 0;
        free(rar_out_buffer);
        rar_out_buffer = nullptr;
        *data = nullptr;
        *size = 0;
        LogFormatted(kLineExtractResult,
                     "Error - couldn't extract "
                     ">%s<"
                     " and allocated "
                     "%u Bytes"
                     " of unused memory!",
                     memberName ? memberName : "", reserved);
    }
    *data = rar_out_buffer;
    return result;
}
