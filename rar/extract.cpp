// The extract loop: walks the archive to the wanted member, decoding the
// members before it when the archive is solid, and checks the member's
// length and CRC-32.
#include <cstdio>
#include <cstdlib>

#include "rar_internal.h"

namespace {

void log_entry(const char *text, unsigned line) { rar_log_write(text, RAR_LOG_SOURCE, line); }

void close_archive()
{
    if (rar_arc_file) {
        fclose(rar_arc_file);
        rar_arc_file = nullptr;
    }
}

// Decodes the member at which the walk stopped: into the output when it is
// the wanted one, else only to carry a solid stream forward. Returns 0 when
// its version cannot be unpacked.
int decode_current_member()
{
    const uint8_t version = rar_file_head.unpack_version;
    if (version < 13 || version > 20) {
        log_entry("unknown compression method", 937);
        return 0;
    }
    rar_encryption = (rar_password[0] != 0 && (rar_file_head.flags & RAR_FILE_ENCRYPTED)) ? version : 0;
    if (rar_encryption != 0)
        rar_setup_keys(rar_password);
    rar_packed_left = rar_file_head.packed_size;
    rar_unpacked_left = int32_t(rar_file_head.unpacked_size);
    if (rar_file_head.method == RAR_METHOD_STORED)
        rar_copy_stored();
    else
        rar_decode_member(rar_window);
    return 1;
}

bool output_intact()
{
    const uint32_t size = rar_file_head.unpacked_size;
    if (*rar_out_size < size)
        return false;
    return (rar_crc32(0xFFFFFFFFu, rar_out_buffer, size) ^ 0xFFFFFFFFu) == rar_file_head.file_crc;
}

// Walks the blocks from the first; returns 1 once the wanted member is out.
int walk_to_member()
{
    const bool solid = (rar_main_head.flags & RAR_MAIN_SOLID) != 0;
    for (;;) {
        if (rar_find_block(RAR_FIND_SUBBLOCKS | RAR_BLOCK_FILE) == 0)
            return 0;
        if (rar_block_head.header_type == RAR_BLOCK_SUB) {
            log_entry("Sorry, sub-headers not supported.", 903);
            return 0;
        }
        rar_member_found = rar_name_compare(rar_member_name, rar_file_head.name) == 0;
        if (rar_member_found) {
            // malloc(0) may give null; an empty member still gets a buffer.
            size_t size = rar_file_head.unpacked_size ? rar_file_head.unpacked_size : 1;
            rar_out_buffer = static_cast<uint8_t *>(malloc(size));
            if (!rar_out_buffer) {
                log_entry("can't allocate memory for the file decompression", 920);
                return 0;
            }
            *rar_out_size = 0;
        }
        if (rar_member_found || solid) {
            if (!decode_current_member())
                return 0;
            if (rar_member_found && !output_intact()) {
                log_entry("CRC32 error - file couldn't be decompressed correctly!", 969);
                return 0;
            }
        }
        rar_fseek(rar_arc_file, rar_next_block_pos, SEEK_SET);
        if (rar_member_found)
            return 1;
    }
}

}  // namespace

int rar_extract_member()
{
    rar_member_found = 0;
    rar_arc_file = fopen(rar_archive_name, "rb");
    if (!rar_arc_file) {
        log_entry("Error opening file.", 866);
        return 0;
    }
    if (!rar_check_marker()) {
        log_entry("Not a RAR file", 859);
        close_archive();
        return 0;
    }
    // Zeroed, so that a member continuing a stream that this call did not
    // decode reads zeros rather than whatever the heap held.
    rar_window = static_cast<uint8_t *>(calloc(RAR_WINDOW_SIZE, 1));
    if (!rar_window) {
        log_entry("Can't allocate memory for decompression!", 874);
        close_archive();
        return 0;
    }
    rar_window_zeroed(rar_window);
    rar_fseek(rar_arc_file, long(rar_main_head.header_size) - 13, SEEK_CUR);

    int result = walk_to_member();

    free(rar_window);
    rar_window = nullptr;
    rar_window_known = nullptr;
    close_archive();
    return result;
}
