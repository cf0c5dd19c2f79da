// The extract loop: walks the archive to the wanted member, decoding the
// members before it when the archive is solid, and checks the member's
// length and CRC-32. The walk starts where what the last call kept lets it
// (kept.cpp): at the member's block, or behind the last member decoded.
#include <cstdlib>

#include "rar_internal.h"

namespace {

// Decodes the member at which the walk stopped: into the output when it is
// the wanted one, else only to carry a solid stream forward. Returns 0 when
// its version cannot be unpacked.
int decode_current_member()
{
    const uint8_t version = rar_file_head.unpack_version;
    if (version < RAR_VERSION_FIRST || version > RAR_VERSION_LAST) {
        rar_log(RAR_LOG_UNKNOWN_VERSION);
        return 0;
    }
    ++rar_members_decoded;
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

// Gives the wanted member, at which the walk stopped, its output buffer.
bool reserve_output()
{
    // malloc(0) may give null; an empty member still gets a buffer.
    size_t size = rar_file_head.unpacked_size ? rar_file_head.unpacked_size : 1;
    rar_out_buffer = static_cast<uint8_t *>(malloc(size));
    if (!rar_out_buffer) {
        rar_log(RAR_LOG_NO_OUTPUT);
        return false;
    }
    *rar_out_size = 0;
    return true;
}

// Walks the blocks from the given file block on (0: the first); returns 1
// once the wanted member is out.
int walk_to_member(uint32_t entry)
{
    const bool solid = (rar_main_head.flags & RAR_MAIN_SOLID) != 0;
    for (; rar_next_member(RAR_EXTRACTING) == RAR_WALK_MEMBER; ++entry) {
        rar_kept_member(entry);
        rar_member_found = rar_name_compare(rar_member_name, rar_file_head.name) == 0;
        if (rar_member_found && !reserve_output())
            return 0;
        if (rar_member_found || solid) {
            if (!decode_current_member())
                return 0;
            if (rar_member_found && !output_intact()) {
                rar_log(RAR_LOG_CRC_MISMATCH);
                return 0;
            }
        }
        rar_skip_member();
        if (rar_member_found) {
            rar_kept_extracted(entry, rar_password);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int rar_extract_member()
{
    rar_member_found = 0;
    if (!rar_kept_open(rar_archive_name))
        return 0;
    int result = walk_to_member(rar_kept_walk_start(rar_member_name, rar_password));
    rar_kept_release();
    return result;
}
