// The RAR reader's internal state and operations. The reader is procedural
// code over globals: one archive, one member at a time, not reentrant.
#ifndef RAR_INTERNAL_H
#define RAR_INTERNAL_H

#include <cstdint>
#include <cstdio>

#include "rar_log.h"

/* ---- Little-endian fields ----------------------------------------------- */

inline uint16_t rar_load16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t rar_load32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

/* ---- Block format (blocks.cpp) ------------------------------------------ */

struct RarMainHeader {
    uint16_t header_crc;
    uint8_t header_type;
    uint16_t flags;          // 0x08: solid archive
    uint16_t header_size;
    uint16_t reserved1;
    uint32_t reserved2;
};

struct RarFileHeader {
    uint16_t header_crc;
    uint8_t header_type;     // 0x74 file block, 0x77 sub-block
    uint16_t flags;          // 0x8000 data follow, 0x04 encrypted, 0x10 solid continuation
    uint16_t header_size;
    uint32_t packed_size;
    uint32_t unpacked_size;
    uint8_t host_os;
    uint32_t file_crc;
    uint32_t dos_time;
    uint8_t unpack_version;
    uint8_t method;
    uint16_t name_size;      // name bytes taken, at most 259
    uint32_t attributes;
    char name[260];          // name bytes and a zero byte behind them
};

// The fields every block shares, of the block at which the last walk stopped.
struct RarBlockHead {
    uint16_t header_crc;
    uint8_t header_type;
    uint16_t flags;
    uint16_t header_size;
    uint32_t packed_size;
};

enum {
    RAR_BLOCK_MAIN = 0x73,
    RAR_BLOCK_FILE = 0x74,
    RAR_BLOCK_COMMENT = 0x75,
    RAR_BLOCK_SUB = 0x77,
    RAR_BLOCK_PROTECT = 0x78,
    RAR_FIND_SUBBLOCKS = 0x8000,
    RAR_MAIN_SOLID = 0x08,
    RAR_FILE_ENCRYPTED = 0x04,
    RAR_FILE_SOLID = 0x10,
    RAR_LONG_BLOCK = 0x8000,
    RAR_METHOD_STORED = 0x30,
    RAR_NAME_MAX = 259,
    RAR_MAIN_HEAD_SIZE = 13,   // bytes of the main header this reader reads
    RAR_VERSION_FIRST = 13,    // unpack versions this reader decodes: 1.3 ...
    RAR_VERSION_LAST = 20      // ... to 2.0, whose cipher is the one it deciphers
};

extern FILE *rar_arc_file;
extern RarMainHeader rar_main_head;
extern RarFileHeader rar_file_head;
extern RarBlockHead rar_block_head;
extern int32_t rar_block_pos;
extern int32_t rar_next_block_pos;
extern uint32_t rar_head_crc;

int rar_fread(FILE *file, void *buffer, unsigned length);
int rar_fseek(FILE *file, long offset, int origin);
char *rar_to_upper(char *text);
int rar_load_header(int type);
int rar_check_marker();
int rar_find_block(int wanted);
int rar_name_compare(const char *wanted, const char *stored);
// A 64-bit key of the name as rar_name_compare folds it: names that compare
// equal have equal keys.
uint64_t rar_name_key(const char *name);

/* ---- CRC-32 (crc.cpp) --------------------------------------------------- */

extern uint32_t rar_crc_table[256];

void rar_build_crc_table();
uint32_t rar_crc32(uint32_t crc, const void *data, unsigned length);

/* ---- RAR 2.0 cipher (cipher.cpp) ---------------------------------------- */

extern uint32_t rar_keys[4];
extern uint8_t rar_sbox[256];
extern const uint8_t rar_sbox_initial[256];

void rar_setup_keys(const char *password);
void rar_decipher_block(uint8_t *block);
void rar_encipher_block(uint8_t *block);
void rar_mix_keys(const uint8_t *block);
// Clears a secret through a volatile pointer, so the stores stay even on a
// buffer about to die.
void rar_wipe(void *secret, unsigned size);

/* ---- Packed input and code tables (input.cpp; bit reader in rar_bits.h) - */

enum {
    RAR_INPUT_SIZE = 8192,
    // Zeroed bytes behind the buffer. With the refill points kept, the bit
    // reader's eight-byte loads reach at most a few of them, and no symbol
    // takes a bit from them.
    RAR_INPUT_SLACK = 32,
    RAR_INPUT_KEEP = 32,       // bytes a refill carries from the buffer's end to its start
    RAR_REFILL_SYMBOL = 8162,  // refill before a symbol of the main loop past this position
    RAR_REFILL_TABLES = 8167,  // ... at the start of a table read
    RAR_REFILL_LENGTH = 8187,  // ... before each code-length symbol
    RAR_MAIN_SYMBOLS = 298,
    RAR_DIST_SYMBOLS = 48,
    RAR_REPLEN_SYMBOLS = 28,
    RAR_BITLEN_SYMBOLS = 19,
    RAR_AUDIO_SYMBOLS = 257,
    RAR_LZ_LENGTHS = 374,
    RAR_MAX_LENGTHS = 1028,
    RAR_MAX_CODE_LENGTH = 15,  // the longest code; lengths are read as four bits
    RAR_QUICK_BITS = 10        // codes this short decode with one lookup
};

struct RarCodeTable {
    uint32_t symbol_count;
    uint32_t limit[RAR_MAX_CODE_LENGTH + 1];
    uint32_t first_pos[RAR_MAX_CODE_LENGTH + 1];
    uint32_t symbols[RAR_MAIN_SYMBOLS];
    // Result of the limit search for every RAR_QUICK_BITS-bit prefix whose
    // code is no longer: symbol << 4 | length; 0 when the code is longer.
    uint16_t quick[1 << RAR_QUICK_BITS];
    // Built since the table was last zeroed: a reset to the state at
    // program start need zero only such tables.
    bool built;
};

extern uint8_t rar_input_buf[RAR_INPUT_SIZE + RAR_INPUT_SLACK];
extern uint32_t rar_input_pos;
extern uint32_t rar_input_bit;
extern uint32_t rar_input_end;
// Packed bytes of the current member delivered into the buffer, and bytes
// refills have moved out of it, since the member's first fill.
extern uint64_t rar_input_delivered;
extern uint64_t rar_input_moved;

extern RarCodeTable rar_main_table;
extern RarCodeTable rar_dist_table;
extern RarCodeTable rar_replen_table;
extern RarCodeTable rar_bitlen_table;
extern RarCodeTable rar_audio_tables[4];
extern uint32_t rar_audio_mode;
extern int32_t rar_channel_count;
extern uint8_t rar_prev_lengths[RAR_MAX_LENGTHS];

int rar_read_packed(uint8_t *buf, unsigned count);
void rar_fill_input(int first);
void rar_build_code_table(const uint8_t *lengths, RarCodeTable *table, int count);
// A code longer than the quick lookup covers: the smallest length whose
// limit lies above v (the next 16 bits, low bit cleared), else the
// longest, and the symbol at the position the limit below gives. Returns
// symbol << 4 | length, as the lookup's entries are. Out of line, so that
// the rare long codes leave the main loop small.
uint32_t rar_decode_long(const RarCodeTable &table, uint32_t v);
// Decodes one symbol at the input position kept between calls.
unsigned rar_decode_symbol(const RarCodeTable *table);
void rar_read_code_lengths();
// True once the bit position has passed the packed bytes delivered.
bool rar_input_used_up();
// The input buffer and its positions, the code tables, the mode and the
// previous code lengths as at program start.
void rar_input_reset();

/* ---- Decompressor (decoder.cpp) ----------------------------------------- */

enum {
    RAR_WINDOW_SIZE = 0x100000,
    RAR_WINDOW_MASK = 0xFFFFF,
    RAR_FLUSH_ROOM = 269        // flush once no more than this many window bytes are free
};

extern int32_t rar_unpacked_left;
extern uint32_t rar_window_pos;
extern uint32_t rar_flushed_pos;
extern uint32_t rar_recent_dists[4];
extern uint32_t rar_recent_count;
extern uint32_t rar_repeat_length;
extern uint32_t rar_repeat_distance;
extern int32_t rar_current_channel;

extern const uint8_t rar_length_base[28];
extern const uint8_t rar_length_bits[28];
extern const uint32_t rar_dist_base[48];
extern const uint8_t rar_dist_bits[48];
extern const uint8_t rar_short_dist_base[8];
extern const uint8_t rar_short_dist_bits[8];

void rar_decode_member(uint8_t *window);
void rar_copy_stored();
void rar_finish_member();
void rar_reset_decoder();
// Every global of the decoder, the packed input and the multimedia filter
// as at program start, and the window (when given) cleared: where a walk
// starts that does not go on with a kept stream, so that nothing an
// earlier call decoded, in this archive or another, steers its result.
void rar_reset_to_start(uint8_t *window);
// The extract loop announces each window it allocates zeroed, and takes
// the announcement back before it frees one; any other window counts as
// wholly written.
void rar_window_zeroed(const uint8_t *window);
void rar_window_forget(const uint8_t *window);
// Zeroes what may have been written of the window since it was last zeroed.
void rar_window_clear(uint8_t *window);

/* ---- Multimedia filter (audio.cpp) -------------------------------------- */

struct RarAudioChannel {
    int32_t w1, w2, w3, w4, w5;
    int32_t d1, d2, d3, d4;
    int32_t last_delta;
    uint32_t error_sum[11];
    uint32_t byte_count;
    int32_t last_value;
};

extern RarAudioChannel rar_audio_channels[4];
extern int32_t rar_channel_delta;

int rar_audio_filter(int delta);
// The predictor's channels and shared delta as at program start.
void rar_audio_reset();

/* ---- The archive an operation walks (archive.cpp) ----------------------- */

enum RarOperation { RAR_LISTING, RAR_EXTRACTING };
enum RarWalkStep { RAR_WALK_MEMBER, RAR_WALK_END, RAR_WALK_SUB_BLOCK };

extern uint8_t *rar_window;

// Opens the archive, tests its marker and main header and allocates the
// window; the walk then stands at the first block behind the main header.
// Failures are logged as the operation names them.
bool rar_open_archive(const char *path, RarOperation operation);
// Walks on to the next file block. A sub-block ends the walk (logged).
RarWalkStep rar_next_member(RarOperation operation);
// Moves the walk past the file block it stopped at.
void rar_skip_member();
// Frees the window and closes the file; a second call does nothing.
void rar_close_archive();

/* ---- Operations and the extract loop (vostrel.cpp, extract.cpp) --------- */

extern char rar_member_name[272];
extern char rar_archive_name[288];
extern char rar_password[256];
extern uint8_t *rar_out_buffer;
extern unsigned *rar_out_size;
extern int rar_member_found;
extern int rar_encryption;
extern uint32_t rar_packed_left;

int rar_extract_member();

/* ---- What extractions keep between calls (kept.cpp) --------------------- */

// Members decoded by extractions so far, wanted or carrying a solid stream.
extern uint64_t rar_members_decoded;

// Opens the archive for an extraction: the file, window and main header
// kept from the last call when they belong to this path and the file is
// unchanged, else as rar_open_archive does (and then kept).
bool rar_kept_open(const char *path);
// Positions the walk for the wanted member and returns the number of the
// file block it starts at: at the member's block or the end of the index
// (archive not solid), behind the last member decoded (solid, a later
// member, same password), else at the first block.
uint32_t rar_kept_walk_start(const char *member, const char *password);
// The walk stopped at file block number `entry`.
void rar_kept_member(uint32_t entry);
// File block `entry` was extracted whole.
void rar_kept_extracted(uint32_t entry, const char *password);
// Ends the call's use of the archive; what is kept stays open.
void rar_kept_release();
// Drops all that is kept: closes the file, frees the window, and puts the
// decoder's globals back as at program start.
void rar_forget_state();

#endif
