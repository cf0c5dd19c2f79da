// RAR 2.0 decompressor: literals and LZ77 matches over a 1 MiB circular
// window, or multimedia differences through the predictor, coded with the
// tables that input.cpp reads. Output leaves the window by flushes.
//
// The main loop keeps its state in registers. Before every symbol the
// format refills the input, tests whether the input is used up and
// flushes a nearly full window; the loop tests per symbol only whether
// one of them is due (the input position against a mark, the bytes still
// to come against a floor), and decodes the symbols in between straight
// off a 64-bit bit buffer.
#include <climits>
#include <cstring>

#include "rar_bits.h"

int32_t rar_unpacked_left;
uint32_t rar_window_pos;
uint32_t rar_flushed_pos;
uint32_t rar_recent_dists[4];
uint32_t rar_recent_count;
uint32_t rar_repeat_length;
uint32_t rar_repeat_distance;
int32_t rar_current_channel;

const uint8_t rar_length_base[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                     24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const uint8_t rar_length_bits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                     2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const uint32_t rar_dist_base[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
const uint8_t rar_dist_bits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                   7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                   15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
const uint8_t rar_short_dist_base[8] = {0, 4, 8, 16, 32, 64, 128, 192};
const uint8_t rar_short_dist_bits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

namespace {

uint8_t *member_window;   // the window of the member being decoded

// Bytes from the start of the window `known` that may differ from zero; all
// bytes behind them are zero. A member that starts a stream clears only
// these.
struct WrittenExtent {
    const uint8_t *known;
    uint32_t dirty;
};
WrittenExtent written_extent = {nullptr, RAR_WINDOW_SIZE};

const uint32_t kRepeatSymbol = 256;
const uint32_t kShortFirst = 261;
const uint32_t kTablesSymbol = 269;
const uint32_t kLengthFirst = 270;
const uint32_t kAudioTablesSymbol = 256;
const uint32_t kFarDistance = 0x3FFFF;
const uint32_t kMidDistance = 0x1FFF;
const uint32_t kNearDistance = 0x100;
// A symbol starts before the refill mark and reads at most a 15-bit code
// and, for an LZ match, 5 extra bits, a 15-bit distance code and 16 extra
// bits: RAR_INPUT_SLACK covers what lies past the mark.
const uint32_t kCodeBits = RAR_MAX_CODE_LENGTH;

/* ---- Flush -------------------------------------------------------------- */

// Hands the pending window bytes to the output (wanted member) or drops them.
void flush_window()
{
    uint32_t from = rar_flushed_pos;
    uint32_t to = rar_window_pos;
    uint32_t pending = (to - from) & RAR_WINDOW_MASK;
    if (rar_member_found && pending != 0) {
        uint32_t count = *rar_out_size;
        if (uint64_t(count) + pending > rar_file_head.unpacked_size) {
            rar_log(to < from ? RAR_LOG_OVERRUN_WRAPPED : RAR_LOG_OVERRUN);
        } else if (to > from) {
            memcpy(rar_out_buffer + count, member_window + from, pending);
            *rar_out_size = count + pending;
        } else {
            uint32_t tail = RAR_WINDOW_SIZE - from;
            memcpy(rar_out_buffer + count, member_window + from, tail);
            memcpy(rar_out_buffer + count + tail, member_window, to);
            *rar_out_size = count + pending;
        }
    }
    rar_flushed_pos = to;
}

/* ---- Main loop state ---------------------------------------------------- */

// What the main loop keeps in registers; written back to the globals
// before anything outside the loop looks at them.
struct Recent {
    uint32_t dists[4];
    uint32_t count;
    uint32_t repeat_length;
    uint32_t repeat_distance;
};

struct LoopState {
    uint32_t bits;      // bit position in rar_input_buf
    uint32_t wpos;
    int32_t left;
    int64_t mark;       // bit position from which a symbol needs a refill or the used-up test
    Recent recent;
};

// From here on a refill is due (position past RAR_REFILL_SYMBOL) or the
// used-up test may fire (position past the bits delivered).
int64_t input_mark()
{
    int64_t limit = 8 * (int64_t(rar_input_delivered) - int64_t(rar_input_moved));
    int64_t refill = int64_t(RAR_REFILL_SYMBOL + 1) * 8;
    return limit + 1 < refill ? limit + 1 : refill;
}

void loop_store(const LoopState &st)
{
    rar_input_pos = st.bits >> 3;
    rar_input_bit = st.bits & 7;
    rar_window_pos = st.wpos;
    rar_unpacked_left = st.left;
    memcpy(rar_recent_dists, st.recent.dists, sizeof st.recent.dists);
    rar_recent_count = st.recent.count;
    rar_repeat_length = st.recent.repeat_length;
    rar_repeat_distance = st.recent.repeat_distance;
}

void loop_load(LoopState &st)
{
    st.bits = rar_input_pos * 8 + rar_input_bit;
    st.wpos = rar_window_pos;
    st.left = rar_unpacked_left;
    st.mark = input_mark();
    memcpy(st.recent.dists, rar_recent_dists, sizeof st.recent.dists);
    st.recent.count = rar_recent_count;
    st.recent.repeat_length = rar_repeat_length;
    st.recent.repeat_distance = rar_repeat_distance;
}

// The steps before a symbol: refill, the used-up test, the flush. Returns
// false when the packed input is used up.
bool before_symbol(LoopState &st)
{
    if (int64_t(st.bits) >= st.mark) {
        loop_store(st);
        if (rar_input_pos > RAR_REFILL_SYMBOL)
            rar_fill_input(0);
        if (rar_input_used_up())
            return false;
        loop_load(st);
    }
    uint32_t room = (rar_flushed_pos - st.wpos) & RAR_WINDOW_MASK;
    if (room <= RAR_FLUSH_ROOM && room != 0) {
        rar_window_pos = st.wpos;
        flush_window();
    }
    return true;
}

// Below this many bytes still to come a symbol needs the steps before it:
// the member is done (below 0), or so many bytes wait in the window that
// it is due for a flush. At most st.left, so the first symbol runs.
int32_t output_floor(const LoopState &st)
{
    uint32_t pending = (st.wpos - rar_flushed_pos) & RAR_WINDOW_MASK;
    int64_t floor = int64_t(st.left) - (int64_t(RAR_WINDOW_SIZE) - RAR_FLUSH_ROOM - 1 - pending);
    return floor > 0 ? int32_t(floor) : 0;
}

void read_tables(LoopState &st)
{
    loop_store(st);
    rar_read_code_lengths();
    loop_load(st);
}

/* ---- Matches ------------------------------------------------------------ */

// Eight bytes from kFirstBytes + 8 - n on: a mask of the first n of eight.
const uint8_t kFirstBytes[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline uint32_t length_bonus(uint32_t distance)
{
    return (distance > kFarDistance) + (distance > kMidDistance);
}

// Copies length bytes from distance behind the write position, byte by
// byte in effect, so that a short distance repeats what was just written.
inline void copy_match(uint8_t *window, uint32_t &wpos, uint32_t distance, uint32_t length)
{
    uint32_t src = (wpos - distance) & RAR_WINDOW_MASK;
    if (src == wpos) {
        // Distance 0 or the whole window: every byte is copied onto itself.
        wpos = (wpos + length) & RAR_WINDOW_MASK;
        return;
    }
    uint32_t gap = src < wpos ? wpos - src : src - wpos;
    // Nearly every match is short: with eight bytes of room at both ends
    // and no overlap within them, one eight-byte store writes the match,
    // and the bytes behind it as they were.
    if (length <= 8 && gap >= 8 && src + 8 <= RAR_WINDOW_SIZE && wpos + 8 <= RAR_WINDOW_SIZE) {
        uint64_t from, to, take;
        memcpy(&from, window + src, 8);
        memcpy(&to, window + wpos, 8);
        memcpy(&take, kFirstBytes + 8 - length, 8);
        to = (from & take) | (to & ~take);
        memcpy(window + wpos, &to, 8);
        wpos = (wpos + length) & RAR_WINDOW_MASK;
        return;
    }
    bool flat = src + length <= RAR_WINDOW_SIZE && wpos + length <= RAR_WINDOW_SIZE;
    // With 16 bytes or more between source and destination no step below
    // reads a byte that this copy writes; the tail moves overlap each other
    // only in the destination, with equal bytes.
    if (flat && gap >= 16) {
        uint8_t *d = window + wpos;
        const uint8_t *s = window + src;
        uint32_t n = length;
        for (; n >= 16; n -= 16, d += 16, s += 16)
            memcpy(d, s, 16);
        if (n >= 8) {
            memcpy(d, s, 8);
            memcpy(d + n - 8, s + n - 8, 8);
        } else if (n >= 4) {
            memcpy(d, s, 4);
            memcpy(d + n - 4, s + n - 4, 4);
        } else {
            for (; n > 0; --n)
                *d++ = *s++;
        }
        wpos = (wpos + length) & RAR_WINDOW_MASK;
        return;
    }
    for (uint32_t i = 0; i < length; ++i) {
        window[wpos] = window[src];
        wpos = (wpos + 1) & RAR_WINDOW_MASK;
        src = (src + 1) & RAR_WINDOW_MASK;
    }
}

/* ---- LZ and multimedia modes -------------------------------------------- */

enum class Stop { Done, UsedUp, ModeChanged };

// Decodes one LZ symbol other than a literal or a table switch and copies
// the match. Returns its length.
inline uint32_t lz_match(uint8_t *window, uint32_t &wpos, Recent &r, RarBits &b, uint32_t s)
{
    // Reloaded without a test: whether the bits left cover the match's
    // tail varies from match to match too much for a branch to guess.
    uint32_t length, distance;
    rar_bits_reload(b);
    if (s >= kLengthFirst) {
        uint32_t i = s - kLengthFirst;
        length = rar_length_base[i] + 3 + rar_bits_take(b, rar_length_bits[i]);
        uint32_t d = rar_decode(rar_dist_table, b);
        distance = rar_dist_base[d] + 1 + rar_bits_take(b, rar_dist_bits[d]);
        length += length_bonus(distance);
    } else if (s == kRepeatSymbol) {
        length = r.repeat_length;
        distance = r.repeat_distance;
    } else if (s < kShortFirst) {
        distance = r.dists[(r.count - (s - kRepeatSymbol)) & 3];
        uint32_t code = rar_decode(rar_replen_table, b);
        length = rar_length_base[code] + 2 + rar_bits_take(b, rar_length_bits[code]);
        length += length_bonus(distance) + (distance > kNearDistance);
    } else {
        uint32_t i = s - kShortFirst;
        distance = rar_short_dist_base[i] + 1 + rar_bits_take(b, rar_short_dist_bits[i]);
        length = 2;
    }
    r.dists[r.count & 3] = distance;
    ++r.count;
    r.repeat_distance = distance;
    r.repeat_length = length;
    copy_match(window, wpos, distance, length);
    return length;
}

// The modes' steps: each decodes one symbol and puts out what it codes.
// A step returns false, having put out nothing, at the symbol that
// switches tables. `entry` is the quick lookup's entry for the symbol at
// the reader, which an LZ step looks up for the next symbol ahead of its
// branches (first_entry gives it for the first step of a run).
struct LzMode {
    static const bool kAudio = false;

    static inline uint32_t first_entry(RarBits &b)
    {
        rar_bits_ensure(b, kCodeBits);
        return rar_lookup(rar_main_table, b);
    }

    static inline bool step(uint8_t *__restrict window, RarBits &b, uint32_t &wpos, int32_t &left, Recent &r,
                            uint32_t &entry)
    {
        uint32_t s = rar_decode_entry(rar_main_table, b, entry);
        // A literal's successor then need not wait for the branch below,
        // which the mix of literals and matches makes hard to predict.
        entry = first_entry(b);
        if (s < kRepeatSymbol) {
            window[wpos] = uint8_t(s);
            wpos = (wpos + 1) & RAR_WINDOW_MASK;
            --left;
        } else if (s == kTablesSymbol) {
            return false;
        } else {
            left -= int32_t(lz_match(window, wpos, r, b, s));
            entry = first_entry(b);
        }
        return true;
    }
};

struct AudioMode {
    static const bool kAudio = true;

    // Each channel has its table: nothing is looked up ahead.
    static inline uint32_t first_entry(RarBits &) { return 0; }

    static inline bool step(uint8_t *__restrict window, RarBits &b, uint32_t &wpos, int32_t &left, Recent &,
                            uint32_t &)
    {
        rar_bits_ensure(b, kCodeBits);
        uint32_t s = rar_decode(rar_audio_tables[rar_current_channel & 3], b);
        if (s == kAudioTablesSymbol)
            return false;
        window[wpos] = uint8_t(rar_audio_filter(int(s)));
        wpos = (wpos + 1) & RAR_WINDOW_MASK;
        if (++rar_current_channel >= rar_channel_count)
            rar_current_channel = 0;
        --left;
        return true;
    }
};

// The loop frame both modes share: the steps before a symbol, then a quiet
// run of the mode's steps, until the member is done, the input used up or
// a table read switches the mode.
template <typename Mode>
Stop decode_mode(uint8_t *__restrict window, LoopState &st)
{
    while (st.left >= 0) {
        if (!before_symbol(st))
            return Stop::UsedUp;
        // The quiet run works on locals, out of reach of the window's
        // stores; before_symbol has left the input position below the mark.
        const int32_t floor = output_floor(st);
        const uint32_t mark = uint32_t(st.mark);
        RarBits b = rar_bits_at(st.bits);
        uint32_t wpos = st.wpos;
        int32_t left = st.left;
        Recent r = st.recent;
        bool tables = false;
        uint32_t entry = Mode::first_entry(b);
        while (left >= floor && b.pos < mark) {
            if (!Mode::step(window, b, wpos, left, r, entry)) {
                tables = true;
                break;
            }
        }
        st.bits = b.pos;
        st.wpos = wpos;
        st.left = left;
        st.recent = r;
        if (tables) {
            read_tables(st);
            if ((rar_audio_mode != 0) != Mode::kAudio)
                return Stop::ModeChanged;
        }
    }
    return Stop::Done;
}

// Decodes symbols until the member's bytes are produced. Returns false
// when it stopped because the packed input was used up.
bool decode_symbols(uint8_t *window)
{
    LoopState st;
    loop_load(st);
    Stop stop = Stop::ModeChanged;
    while (stop == Stop::ModeChanged)
        stop = rar_audio_mode ? decode_mode<AudioMode>(window, st) : decode_mode<LzMode>(window, st);
    if (stop == Stop::Done)
        loop_store(st);
    return stop == Stop::Done;
}

// Widens the written part of the window by `produced` bytes from `from` on.
void note_written(uint32_t from, int64_t produced)
{
    if (member_window != written_extent.known)
        return;
    int64_t end = int64_t(from) + produced;
    if (end >= RAR_WINDOW_SIZE)
        written_extent.dirty = RAR_WINDOW_SIZE;
    else if (uint32_t(end) > written_extent.dirty)
        written_extent.dirty = uint32_t(end);
}

}  // namespace

// Only what was written since the window was last zeroed needs clearing.
void rar_window_clear(uint8_t *window)
{
    if (window != written_extent.known) {
        written_extent.known = window;
        written_extent.dirty = RAR_WINDOW_SIZE;
    }
    memset(window, 0, written_extent.dirty);
    written_extent.dirty = 0;
}

void rar_window_zeroed(const uint8_t *window)
{
    written_extent.known = window;
    written_extent.dirty = 0;
}

void rar_window_forget(const uint8_t *window)
{
    if (written_extent.known == window)
        written_extent.known = nullptr;
    if (member_window == window)
        member_window = nullptr;
}

namespace {

// What a member that starts a stream clears: channel and predictor, recent
// distances, the window and its positions, the previous code lengths.
void start_stream(uint8_t *window)
{
    rar_current_channel = 0;
    rar_audio_reset();
    memset(rar_recent_dists, 0, sizeof rar_recent_dists);
    rar_recent_count = 0;
    rar_repeat_length = 0;
    rar_repeat_distance = 0;
    if (window)
        rar_window_clear(window);
    memset(rar_prev_lengths, 0, sizeof rar_prev_lengths);
    rar_flushed_pos = 0;
    rar_window_pos = 0;
}

}  // namespace

void rar_reset_decoder()
{
    rar_input_pos = 0;
    rar_input_bit = 0;
    if (!(rar_file_head.flags & RAR_FILE_SOLID))
        start_stream(member_window);
}

void rar_reset_to_start(uint8_t *window)
{
    rar_input_reset();
    rar_unpacked_left = 0;
    start_stream(window);
}

void rar_finish_member()
{
    if (rar_input_end < rar_input_pos + 5)
        return;
    if (rar_audio_mode) {
        if (rar_decode_symbol(&rar_audio_tables[rar_current_channel & 3]) == kAudioTablesSymbol)
            rar_read_code_lengths();
    } else {
        if (rar_decode_symbol(&rar_main_table) == kTablesSymbol)
            rar_read_code_lengths();
    }
}

void rar_decode_member(uint8_t *window)
{
    member_window = window;
    rar_reset_decoder();
    rar_fill_input(1);
    if (!(rar_file_head.flags & RAR_FILE_SOLID))
        rar_read_code_lengths();

    // A size of 2 GiB or more is already negative here and decodes nothing.
    if (rar_unpacked_left != INT32_MIN)
        --rar_unpacked_left;
    const uint32_t start = rar_window_pos;
    const int32_t left = rar_unpacked_left;
    if (decode_symbols(window))
        rar_finish_member();
    note_written(start, int64_t(left) - rar_unpacked_left);
    flush_window();
}

void rar_copy_stored()
{
    if (!rar_member_found)
        return;
    const uint32_t size = rar_file_head.unpacked_size;
    if (rar_encryption != 20) {
        *rar_out_size = unsigned(rar_read_packed(rar_out_buffer, size));
        return;
    }
    // Whole cipher blocks through a buffer of our own, so that nothing is
    // written past the output's size.
    uint8_t chunk[RAR_INPUT_SIZE];
    uint32_t done = 0;
    while (done < size) {
        uint32_t need = size - done;
        uint32_t want = need >= sizeof chunk ? uint32_t(sizeof chunk) : (need + 15) & ~15u;
        memset(chunk, 0, want);
        int got = rar_read_packed(chunk, want);
        if (got <= 0)
            break;
        uint32_t take = uint32_t(got) < need ? uint32_t(got) : need;
        memcpy(rar_out_buffer + done, chunk, take);
        done += take;
    }
    *rar_out_size = done;
}
