// The archive an operation works on: opened with a window for the decoder,
// walked from file block to file block, closed again. Listing and
// extraction differ only in the entries their failures log.
#include <cstdlib>

#include "rar_internal.h"

uint8_t *rar_window;

namespace {

// What each operation logs when the archive will not open or a sub-block
// stops its walk.
struct WalkEntries {
    RarLogEntry open_failed, not_rar, no_window, sub_block;
};

const WalkEntries kWalkEntries[] = {
    {RAR_LOG_LIST_OPEN_FAILED, RAR_LOG_LIST_NOT_RAR, RAR_LOG_LIST_NO_WINDOW, RAR_LOG_LIST_SUB_BLOCK},
    {RAR_LOG_EXTRACT_OPEN_FAILED, RAR_LOG_EXTRACT_NOT_RAR, RAR_LOG_EXTRACT_NO_WINDOW, RAR_LOG_EXTRACT_SUB_BLOCK},
};

void close_file()
{
    if (rar_arc_file) {
        fclose(rar_arc_file);
        rar_arc_file = nullptr;
    }
}

}  // namespace

bool rar_open_archive(const char *path, RarOperation operation)
{
    const WalkEntries &log = kWalkEntries[operation];
    rar_arc_file = fopen(path, "rb");
    if (!rar_arc_file) {
        rar_log(log.open_failed);
        return false;
    }
    if (!rar_check_marker()) {
        rar_log(log.not_rar);
        close_file();
        return false;
    }
    // Zeroed, so that a member continuing a stream that this call did not
    // decode reads zeros rather than whatever the heap held.
    rar_window = static_cast<uint8_t *>(calloc(RAR_WINDOW_SIZE, 1));
    if (!rar_window) {
        rar_log(log.no_window);
        close_file();
        return false;
    }
    rar_window_zeroed(rar_window);
    rar_fseek(rar_arc_file, static_cast<long>(rar_main_head.header_size) - RAR_MAIN_HEAD_SIZE, SEEK_CUR);
    return true;
}

RarWalkStep rar_next_member(RarOperation operation)
{
    if (!rar_find_block(RAR_FIND_SUBBLOCKS | RAR_BLOCK_FILE))
        return RAR_WALK_END;
    if (rar_block_head.header_type == RAR_BLOCK_SUB) {
        rar_log(kWalkEntries[operation].sub_block);
        return RAR_WALK_SUB_BLOCK;
    }
    return RAR_WALK_MEMBER;
}

void rar_skip_member() { rar_fseek(rar_arc_file, rar_next_block_pos, SEEK_SET); }

void rar_close_archive()
{
    if (rar_window) {
        rar_window_forget(rar_window);
        free(rar_window);
        rar_window = nullptr;
    }
    close_file();
}
