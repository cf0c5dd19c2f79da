// RAR 2.0 multimedia filter: per channel an adaptive linear predictor that
// turns each decoded difference back into a byte and retunes one of its
// five weights every 32 bytes.
#include <cstring>

#include "rar_internal.h"

RarAudioChannel rar_audio_channels[4];
int32_t rar_channel_delta;

namespace {

const int32_t kWeightMin = -16;   // a weight is lowered only while it is at least this
const int32_t kWeightMax = 15;    // ... and raised only while it is at most this

inline uint32_t magnitude(int32_t v) { return uint32_t(v < 0 ? -v : v); }

inline int32_t signed_byte(int32_t v) { return int32_t(int8_t(uint8_t(v & 0xFF))); }

// Weight the candidate error sum i speaks for (1 and 2: w1, ... 9 and 10: w5).
int32_t *weight_of(RarAudioChannel &v, int best)
{
    int32_t *weights[5] = {&v.w1, &v.w2, &v.w3, &v.w4, &v.w5};
    return weights[(best - 1) / 2];
}

void adapt(RarAudioChannel &v)
{
    int best = 0;
    uint32_t least = v.error_sum[0];
    for (int i = 1; i < 11; ++i) {
        if (v.error_sum[i] < least) {
            least = v.error_sum[i];
            best = i;
        }
    }
    for (uint32_t &sum : v.error_sum)
        sum = 0;
    if (best == 0)
        return;
    int32_t *w = weight_of(v, best);
    if (best % 2 == 1) {
        if (*w >= kWeightMin)
            --*w;
    } else {
        if (*w <= kWeightMax)
            ++*w;
    }
}

}  // namespace

void rar_audio_reset()
{
    memset(rar_audio_channels, 0, sizeof rar_audio_channels);
    rar_channel_delta = 0;
}

int rar_audio_filter(int delta)
{
    RarAudioChannel &v = rar_audio_channels[rar_current_channel & 3];
    ++v.byte_count;

    v.d4 = v.d3;
    v.d3 = v.d2;
    v.d2 = v.last_delta - v.d1;
    v.d1 = v.last_delta;

    int32_t p = 8 * v.last_value + v.w1 * v.d1 + v.w2 * v.d2 + v.w3 * v.d3 + v.w4 * v.d4 +
                v.w5 * rar_channel_delta;
    int32_t predicted = (p >> 3) & 0xFF;
    int32_t ch = predicted - (delta & 0xFF);

    // The error each candidate weight change would have made on this byte,
    // with the shared delta as it stood before this byte.
    const int32_t e = signed_byte(delta) * 8;
    const int32_t shared = rar_channel_delta;
    v.error_sum[0] += magnitude(e);
    v.error_sum[1] += magnitude(e - v.d1);
    v.error_sum[2] += magnitude(e + v.d1);
    v.error_sum[3] += magnitude(e - v.d2);
    v.error_sum[4] += magnitude(e + v.d2);
    v.error_sum[5] += magnitude(e - v.d3);
    v.error_sum[6] += magnitude(e + v.d3);
    v.error_sum[7] += magnitude(e - v.d4);
    v.error_sum[8] += magnitude(e + v.d4);
    v.error_sum[9] += magnitude(e - shared);
    v.error_sum[10] += magnitude(e + shared);

    v.last_delta = signed_byte(ch - v.last_value);
    rar_channel_delta = v.last_delta;
    v.last_value = ch;

    if ((v.byte_count & 0x1F) == 0)
        adapt(v);
    return ch & 0xFF;
}
