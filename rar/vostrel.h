// Vostrel: the RAR archive reader. Lists the members of a RAR archive in the
// "Rar!" block format and extracts one member into memory (unpack versions
// 13 to 20, RAR 2.0 method, RAR 2.0 encryption). One call at a time: all state
// is global.
//
// Extractions keep, between calls, the archive they read last: its file
// open, its window, where each member's block begins and, for a solid
// archive, the decoder's state behind the last member extracted. A call for
// a later member of the same unchanged file (path, device, inode, size,
// modification and change times; solid archives: the same password) goes
// on from there; anything else starts afresh. Results are those of a fresh
// call, so extracting every member in archive order costs time linear in
// the archive.
#ifndef VOSTREL_H
#define VOSTREL_H

#include <cstdint>

// One member of an archive, as rar_list_archive reports it.
struct RarListNode {
    char *name;              // own heap copy of the stored path, up to its first zero byte
    uint16_t name_size;      // bytes of the name as read, at most 259
    uint32_t packed_size;
    uint32_t unpacked_size;
    uint8_t host_os;
    uint32_t file_crc;
    uint32_t dos_time;       // DOS date (high 16 bits) and time (low 16 bits)
    uint8_t unpack_version;
    uint8_t method;          // 0x30 stored
    uint32_t attributes;
    RarListNode *next;
};

// Lists every file block of the archive. Returns the number of nodes; sets
// *list to the head (null for none). After a failure to open or recognise
// the archive, returns 0 and leaves *list untouched.
int rar_list_archive(const char *archivePath, RarListNode **list);

// Extracts the member named memberName ('\', '/' and '_' match each other,
// a-z match A-Z). Returns 1 with *data a malloc'd buffer of *size bytes
// (free it with free()), or 0 with *data null and *size 0. password may be
// null for none.
int rar_extract_to_memory(unsigned char **data, unsigned *size, const char *memberName,
                          const char *archivePath, const char *password);

// Releases a list made by rar_list_archive; null does nothing.
void rar_release_list(RarListNode *list);

#endif
