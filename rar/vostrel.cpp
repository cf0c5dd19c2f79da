// The reader's three public operations: list an archive, extract one member
// into memory, release a list. A listing opens the archive, walks it and
// closes it again; an extraction works on the archive kept from the call
// before when it is the same (kept.cpp). The reasons of a failure go only to
// the debug log.
#include "vostrel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rar_internal.h"

char rar_member_name[272];
char rar_archive_name[288];
char rar_password[256];
uint8_t *rar_out_buffer;
unsigned *rar_out_size;
int rar_member_found;
int rar_encryption;
uint32_t rar_packed_left;

namespace {

// Copies text into a fixed buffer when it fits whole; nothing is written
// otherwise, since a cut name or password would name something else.
template <size_t N>
bool copy_whole(char (&buffer)[N], const char *text)
{
    if (!text)
        return false;
    size_t length = strnlen(text, N);
    if (length >= N)
        return false;
    memcpy(buffer, text, length + 1);
    return true;
}

// A node for the file block the walk stopped at, or null when the heap
// cannot hold it.
RarListNode *make_node()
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
    if (!rar_open_archive(archivePath, RAR_LISTING))
        return 0;

    *list = nullptr;
    RarListNode **tail = list;
    int count = 0;
    for (;;) {
        RarWalkStep step = rar_next_member(RAR_LISTING);
        if (step == RAR_WALK_END)
            rar_log(RAR_LOG_LIST_END);
        if (step != RAR_WALK_MEMBER)
            break;
        RarListNode *node = make_node();
        if (!node)
            break;  // out of memory: the list ends with the nodes made so far
        *tail = node;
        tail = &node->next;
        ++count;
        rar_skip_member();
    }

    rar_wipe(rar_password, sizeof rar_password);
    rar_close_archive();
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
    bool fits = copy_whole(rar_member_name, memberName) && copy_whole(rar_archive_name, archivePath) &&
                (!password || copy_whole(rar_password, password));
    rar_out_buffer = nullptr;
    rar_out_size = size;

    // Names the member and the archive; the password never goes to the log.
    rar_log(RAR_LOG_EXTRACTING, memberName ? memberName : "", archivePath ? archivePath : "");

    int result = fits && rar_extract_member() ? 1 : 0;

    rar_wipe(rar_password, sizeof rar_password);
    rar_close_archive();

    if (result) {
        rar_log(RAR_LOG_EXTRACTED, *size);
    } else {
        // The number logged is what the output buffer had reserved.
        unsigned reserved = rar_out_buffer ? rar_file_head.unpacked_size : 0;
        free(rar_out_buffer);
        rar_out_buffer = nullptr;
        *data = nullptr;
        *size = 0;
        rar_log(RAR_LOG_NOT_EXTRACTED, memberName ? memberName : "", reserved);
    }
    *data = rar_out_buffer;
    return result;
}
