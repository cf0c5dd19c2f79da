// The test writer itself: its codes are canonical and length-limited, and
// its predictor hits the bytes it aims at.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "rar_archive_builder.h"
#include "rar_writer.h"

namespace {

TEST(RarWriter, CanonicalCodesByLengthThenSymbol)
{
    std::vector<uint8_t> lengths = {2, 2, 2, 3, 3};
    std::vector<uint32_t> expect = {0b00, 0b01, 0b10, 0b110, 0b111};
    EXPECT_EQ(RarCanonicalCodes(lengths), expect);
    // Symbol 2 alone has length 1 and takes 0; symbol 4 (length 2) takes 10; symbols 0 and 3
    // (length 3) take 110 and 111; symbol 1 has length 0, and its entry stays 0.
    std::vector<uint8_t> mixed = {3, 0, 1, 3, 2};
    std::vector<uint32_t> expect_mixed = {0b110, 0, 0b0, 0b111, 0b10};
    EXPECT_EQ(RarCanonicalCodes(mixed), expect_mixed);
}

TEST(RarWriter, HuffmanLengthsStayWithinTheLimit)
{
    // Fibonacci weights would need 40 bits unlimited.
    std::vector<uint64_t> freq;
    // Fibonacci weights make each merge take the previous subtree, so unlimited lengths grow one
    // per symbol.
    uint64_t a = 1, b = 1;
    for (int i = 0; i < 40; ++i) {
        freq.push_back(a);
        uint64_t c = a + b;
        a = b;
        b = c;
    }
    for (int limit : {15, 7}) {
        std::vector<uint8_t> l = RarHuffmanLengths(freq, limit);
        double kraft = 0;
        for (uint8_t len : l) {
            // Every weight is non-zero, so every symbol must get a code.
            EXPECT_GE(len, 1);
            EXPECT_LE(len, limit);
            kraft += std::ldexp(1.0, -len);
        }
        // A Kraft sum of at most 1 means a prefix code with these lengths exists.
        EXPECT_LE(kraft, 1.0);
    }
}

TEST(RarWriter, PredictorReachesTheBytesAimedAt)
{
    RarPredictorReference p;
    std::mt19937 rng(5);
    for (int i = 0; i < 5000; ++i) {
        // Interleaving channels checks that each channel's state, and the delta they share, stay
        // apart and in step.
        int channel = i % 3;
        uint8_t value = uint8_t(rng());
        // DifferenceFor is const; only Decode moves the predictor on, so each pair leaves the
        // state as a decoder would have it.
        EXPECT_EQ(p.Decode(channel, p.DifferenceFor(channel, value)), value);
    }
}

}  // namespace
