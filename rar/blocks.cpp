// The archive file as blocks: the marker and main header at its start, the
// walk from block to block to the next file block, the file header with its
// name, and the comparison of member names.
#include <cstddef>
#include <cstring>

#include "rar_internal.h"

FILE *rar_arc_file;
RarMainHeader rar_main_head;
RarFileHeader rar_file_head;
RarBlockHead rar_block_head;
int32_t rar_block_pos;
int32_t rar_next_block_pos;
uint32_t rar_head_crc;

namespace {

const unsigned kMarkerSize = 7;
const unsigned kFileHeaderSize = 32;
const unsigned kMinBlockSize = 7;  // the fields every block shares
const uint32_t kMaxFilePos = 0x7FFFFFFF;

const uint8_t kRarMarker[kMarkerSize] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
const uint8_t kAltMarker[kMarkerSize] = {'M', 'o', 'r', 'v', 'i', 'x', '!'};
const uint8_t kOldMarker[4] = {0x52, 0x45, 0x7E, 0x5E};

const unsigned kNameWork = 512;

// Reads a header of `size` bytes into h, and into head the fields every
// block starts with. Returns the bytes read; those missing stay zero.
template <typename Head>
int read_header(uint8_t *h, unsigned size, Head &head)
{
    int got = rar_fread(rar_arc_file, h, size);
    head.header_crc = rar_load16(h + 0);
    head.header_type = h[2];
    head.flags = rar_load16(h + 3);
    head.header_size = rar_load16(h + 5);
    return got;
}

int load_main_header()
{
    uint8_t h[RAR_MAIN_HEAD_SIZE] = {};
    int got = read_header(h, sizeof h, rar_main_head);
    rar_main_head.reserved1 = rar_load16(h + 7);
    rar_main_head.reserved2 = rar_load32(h + 9);
    return got;
}

int load_file_header()
{
    uint8_t h[kFileHeaderSize] = {};
    int got = read_header(h, sizeof h, rar_file_head);
    rar_file_head.packed_size = rar_load32(h + 7);
    rar_file_head.unpacked_size = rar_load32(h + 11);
    rar_file_head.host_os = h[15];
    rar_file_head.file_crc = rar_load32(h + 16);
    rar_file_head.dos_time = rar_load32(h + 20);
    rar_file_head.unpack_version = h[24];
    rar_file_head.method = h[25];
    rar_file_head.name_size = rar_load16(h + 26);
    rar_file_head.attributes = rar_load32(h + 28);
    rar_head_crc = rar_crc32(0xFFFFFFFFu, h + 2, kFileHeaderSize - 2);
    return got;
}

// Fixed fields of the file header, kept across a walk that does not stop
// at a file block.
struct FixedFields {
    RarFileHeader head;
    void keep() { memcpy(&head, &rar_file_head, offsetof(RarFileHeader, name)); }
    void restore() const { memcpy(&rar_file_head, &head, offsetof(RarFileHeader, name)); }
};

// Reads the name behind the fixed header (cut at RAR_NAME_MAX bytes) and
// tests the header CRC over the fixed bytes and the name.
void read_name()
{
    if (rar_file_head.name_size > RAR_NAME_MAX)
        rar_file_head.name_size = RAR_NAME_MAX;
    unsigned size = rar_file_head.name_size;
    // A file that ends inside the name leaves zeros for the bytes missing.
    memset(rar_file_head.name, 0, sizeof rar_file_head.name);
    rar_fread(rar_arc_file, rar_file_head.name, size);
    rar_file_head.name[size] = '\0';

    rar_head_crc = rar_crc32(rar_head_crc, rar_file_head.name, size);
    if ((~rar_head_crc & 0xFFFF) != rar_file_head.header_crc)
        rar_log(RAR_LOG_HEADER_BROKEN);
}

void copy_block_head()
{
    rar_block_head.header_crc = rar_file_head.header_crc;
    rar_block_head.header_type = rar_file_head.header_type;
    rar_block_head.flags = rar_file_head.flags;
    rar_block_head.header_size = rar_file_head.header_size;
    rar_block_head.packed_size = rar_file_head.packed_size;
}

// Upper-cases and folds both separators to '_' in a working copy. Returns
// false when the name does not fit the copy.
bool fold_name(const char *name, char *work)
{
    size_t length = strlen(name);
    if (length >= kNameWork)
        return false;
    memcpy(work, name, length + 1);
    for (char *p = work; *p; ++p)
        if (*p == '\\')
            *p = '_';
    for (char *p = work; *p; ++p)
        if (*p == '/')
            *p = '_';
    rar_to_upper(work);
    return true;
}

}  // namespace

int rar_fread(FILE *file, void *buffer, unsigned length)
{
    return static_cast<int>(fread(buffer, 1, length, file));
}

int rar_fseek(FILE *file, long offset, int origin)
{
    // The walk mostly seeks to where the stream already stands, and the C
    // library would still ask the system where the file stands each time.
    if (origin == SEEK_SET && !feof(file) && ftell(file) == offset)
        return 0;
    return fseek(file, offset, origin);
}

char *rar_to_upper(char *text)
{
    // By hand rather than through toupper: under a single-byte locale
    // toupper would also fold letters above 0x7F, and names must match
    // the same way everywhere.
    for (char *p = text; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = static_cast<char>(*p - 'a' + 'A');
    return text;
}

int rar_load_header(int type)
{
    switch (type) {
    case RAR_BLOCK_MAIN:
        return load_main_header();
    case RAR_BLOCK_FILE:
        return load_file_header();
    case RAR_BLOCK_COMMENT:
        rar_log(RAR_LOG_COMMENT_HEADER);
        return 0;
    case RAR_BLOCK_PROTECT:
        rar_log(RAR_LOG_PROTECTED_HEADER);
        return 0;
    case 0:
        rar_log(RAR_LOG_SHORT_HEADER);
        return 0;
    default:
        rar_log(RAR_LOG_UNKNOWN_HEADER);
        return 0;
    }
}

int rar_check_marker()
{
    uint8_t marker[kMarkerSize];
    if (rar_fread(rar_arc_file, marker, sizeof marker) < static_cast<int>(sizeof marker))
        return 0;
    if (memcmp(marker, kOldMarker, sizeof kOldMarker) == 0) {
        rar_log(RAR_LOG_OLD_FORMAT);
        return 0;
    }
    if (memcmp(marker, kRarMarker, sizeof marker) == 0 || memcmp(marker, kAltMarker, sizeof marker) == 0)
        return rar_load_header(RAR_BLOCK_MAIN) == static_cast<int>(RAR_MAIN_HEAD_SIZE) ? 1 : 0;
    rar_log(RAR_LOG_UNKNOWN_ARCHIVE);
    return 0;
}

int rar_find_block(int wanted)
{
    FixedFields kept;
    kept.keep();
    const int sought = wanted & 0xFF;
    const bool stop_at_sub = (wanted & RAR_FIND_SUBBLOCKS) != 0;

    for (;;) {
        long here = ftell(rar_arc_file);
        if (here < 0 || static_cast<unsigned long>(here) > kMaxFilePos)
            return 0;
        rar_block_pos = static_cast<int32_t>(here);

        if (rar_load_header(RAR_BLOCK_FILE) < static_cast<int>(kFileHeaderSize)) {
            kept.restore();
            rar_fseek(rar_arc_file, rar_block_pos, SEEK_SET);
            return 0;
        }
        if (rar_file_head.header_size < kMinBlockSize)
            return 0;
        // In 64 bits, so that no header can wrap the position round.
        uint64_t next = static_cast<uint64_t>(rar_block_pos) + rar_file_head.header_size;
        if (rar_file_head.flags & RAR_LONG_BLOCK)
            next += rar_file_head.packed_size;
        if (next > kMaxFilePos)
            return 0;
        rar_next_block_pos = static_cast<int32_t>(next);

        const int type = rar_file_head.header_type;
        if (type == sought || (type == RAR_BLOCK_SUB && stop_at_sub))
            break;
        rar_fseek(rar_arc_file, rar_next_block_pos, SEEK_SET);
    }

    copy_block_head();
    if (sought == RAR_BLOCK_FILE && rar_file_head.header_type == RAR_BLOCK_FILE) {
        read_name();
        // The packed data begin header_size bytes into the block, not
        // right behind the name: newer headers carry fields between the
        // two (extended times, a file comment), and a name cut short
        // leaves its tail there. A header_size too small for the name only
        // gives wrong data, which the member's CRC then rejects; the walk
        // itself still goes on from rar_next_block_pos.
        rar_fseek(rar_arc_file, static_cast<long>(rar_block_pos) + rar_file_head.header_size, SEEK_SET);
        return static_cast<int>(kFileHeaderSize + rar_file_head.name_size);
    }
    kept.restore();
    rar_fseek(rar_arc_file, rar_block_pos, SEEK_SET);
    return static_cast<int>(kFileHeaderSize);
}

uint64_t rar_name_key(const char *name)
{
    char work[kNameWork];
    const char *text = fold_name(name, work) ? work : name;
    uint64_t key = 0xCBF29CE484222325u;   // FNV-1a
    for (const char *p = text; *p; ++p) {
        key ^= uint8_t(*p);
        key *= 0x100000001B3u;
    }
    return key;
}

int rar_name_compare(const char *wanted, const char *stored)
{
    char wanted_work[kNameWork];
    char stored_work[kNameWork];
    if (!fold_name(wanted, wanted_work) || !fold_name(stored, stored_work)) {
        // Neither caller hands in a name this long; such names never match.
        int order = strcmp(wanted, stored);
        return order != 0 ? order : 1;
    }
    return strcmp(wanted_work, stored_work);
}
