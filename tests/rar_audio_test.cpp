// The multimedia filter: predictions, the error sums, the adaptation of the
// weights and their limits, the delta shared across channels.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "rar_internal.h"
#include "rar_writer.h"

namespace {

// The filter's state is global: each channel's weights, sums and counters, plus the delta shared
// across channels. Each test clears all of it first so its results do not depend on the tests run
// before it.
void ResetFilter()
{
    memset(rar_audio_channels, 0, sizeof rar_audio_channels);
    rar_channel_delta = 0;
    rar_current_channel = 0;
}

// The channel is chosen through the global rar_current_channel, not an argument, so it is set
// before every call.
int Filter(int channel, int difference)
{
    rar_current_channel = channel;
    return rar_audio_filter(difference);
}

TEST(RarAudio, FirstBytesAfterAResetArePredictedAsZero)
{
    // With zero weights and no history the prediction is 0, so the byte is 0 minus the difference
    // modulo 256: 1 gives 255, 37 gives 219.
    const struct {
        int difference, byte;
    } cases[] = {{0, 0}, {1, 255}, {255, 1}, {128, 128}, {37, 219}};
    for (const auto &c : cases) {
        ResetFilter();
        EXPECT_EQ(Filter(0, c.difference), c.byte) << c.difference;
    }
}

TEST(RarAudio, AgreesWithTheReferencePredictor)
{
    std::mt19937 rng(2);
    for (int channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        ResetFilter();
        RarPredictorReference ref;
        for (int i = 0; i < 40000; ++i) {
            int c = i % channels;
            // Small differences most of the time, as sampled sound gives.
            int d = rng() % 4 == 0 ? int(rng() % 256) : int(rng() % 9 + 252) & 0xFF;
            int want = ref.Decode(c, uint8_t(d));
            int got = Filter(c, d);
            if (got != want) {
                ADD_FAILURE() << "byte " << i << ": " << got << " instead of " << want;
                break;
            }
        }
    }
}

TEST(RarAudio, EachChannelAdaptsAtItsOwn32ndByte)
{
    ResetFilter();
    std::mt19937 rng(3);
    auto sums_zero = [](int c) {
        for (uint32_t s : rar_audio_channels[c].error_sum)
            if (s != 0)
                return false;
        return true;
    };
    // Channels alternate, so channel 0 gets the odd bytes and channel 1 the even ones; byte 63 is
    // channel 0's 32nd and byte 64 channel 1's 32nd.
    for (int byte = 1; byte <= 64; ++byte) {
        Filter((byte - 1) % 2, int(rng() % 200) + 20);
        if (byte == 62) {
            EXPECT_FALSE(sums_zero(0));
            EXPECT_FALSE(sums_zero(1));
        }
        if (byte == 63) {
            EXPECT_TRUE(sums_zero(0));
            EXPECT_FALSE(sums_zero(1));
        }
        if (byte == 64) {
            EXPECT_TRUE(sums_zero(1));
        }
    }
}

TEST(RarAudio, EqualSumsChangeNoWeight)
{
    ResetFilter();
    // Zero differences leave every error sum at zero, so all sums tie at the 32nd and 64th bytes.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(Filter(0, 0), 0);
    const RarAudioChannel &v = rar_audio_channels[0];
    EXPECT_EQ(v.w1 | v.w2 | v.w3 | v.w4 | v.w5, 0);
    EXPECT_EQ(v.byte_count, 64u);
}

TEST(RarAudio, WeightsStayWithinTheirLimits)
{
    struct Case {
        int best;      // the sum made the smallest
        int weight;    // 0 for w1 ... 4 for w5
        int32_t before, after;
    };
    // The weights are driven in pairs: sums 1 and 2 move w1, 3 and 4 w2, and so on. Odd ones move
    // a weight down by one and even ones up, stopping at -17 and 16; 15 goes to 16, and 16 stays.
    const Case cases[] = {
        {1, 0, -16, -17}, {1, 0, -17, -17}, {2, 0, 15, 16},  {2, 0, 16, 16},  {3, 1, -17, -17},
        {4, 1, 16, 16},   {5, 2, 0, -1},    {6, 2, 16, 16},  {7, 3, -17, -17}, {8, 3, 3, 4},
        {9, 4, -16, -17}, {10, 4, 16, 16},  {10, 4, -17, -16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "best " << c.best << " from " << c.before);
        ResetFilter();
        RarAudioChannel &v = rar_audio_channels[0];
        int32_t *weights[5] = {&v.w1, &v.w2, &v.w3, &v.w4, &v.w5};
        *weights[c.weight] = c.before;
        // With 31 bytes already counted, the call below is the 32nd and adapts; the chosen sum
        // stays the least even after this byte's errors are added to the others' million.
        v.byte_count = 31;
        for (uint32_t &s : v.error_sum)
            s = 1000000;
        v.error_sum[c.best] = 0;
        Filter(0, 3);
        EXPECT_EQ(*weights[c.weight], c.after);
        for (int w = 0; w < 5; ++w) {
            if (w != c.weight) {
                EXPECT_EQ(*weights[w], 0) << "w" << w + 1;
            }
        }
    }
}

TEST(RarAudio, SharedDeltaCrossesChannels)
{
    ResetFilter();
    // Only channel 1 weighs the shared delta, so its prediction comes from channel 0's last delta
    // alone.
    rar_audio_channels[1].w5 = 8;
    EXPECT_EQ(Filter(0, 16), 240);          // 0 - 16; the shared delta becomes -16
    EXPECT_EQ(rar_channel_delta, -16);
    EXPECT_EQ(Filter(1, 0), 240);           // (8 * -16) / 8, from channel 0's delta alone
}

TEST(RarAudio, ErrorSumsUseTheSharedDeltaFromBefore)
{
    ResetFilter();
    rar_channel_delta = 5;
    Filter(0, 2);                            // E = 16
    const RarAudioChannel &v = rar_audio_channels[0];
    EXPECT_EQ(v.error_sum[9], 11u);          // |16 - 5|
    EXPECT_EQ(v.error_sum[10], 21u);         // |16 + 5|
    EXPECT_EQ(rar_channel_delta, -2);        // replaced afterwards
    EXPECT_EQ(v.last_value, -2);
}

TEST(RarAudio, DifferenceReadAsASignedByte)
{
    ResetFilter();
    Filter(0, 200);                          // -56, E = -448
    EXPECT_EQ(rar_audio_channels[0].error_sum[0], 448u);
}

}  // namespace
