// The test writer itself: its codes are canonical and length-limited, and
// its predictor hits the bytes it aims at. Also writes the large archives
// that bench/rar_bench times, when asked to through the environment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
    std::vector<uint8_t> mixed = {3, 0, 1, 3, 2};
    std::vector<uint32_t> expect_mixed = {0b110, 0, 0b0, 0b111, 0b10};
    EXPECT_EQ(RarCanonicalCodes(mixed), expect_mixed);
}

TEST(RarWriter, HuffmanLengthsStayWithinTheLimit)
{
    // Fibonacci weights would need 40 bits unlimited.
    std::vector<uint64_t> freq;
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
            EXPECT_GE(len, 1);
            EXPECT_LE(len, limit);
            kraft += std::ldexp(1.0, -len);
        }
        EXPECT_LE(kraft, 1.0);
    }
}

TEST(RarWriter, PredictorReachesTheBytesAimedAt)
{
    RarPredictorReference p;
    std::mt19937 rng(5);
    for (int i = 0; i < 5000; ++i) {
        int channel = i % 3;
        uint8_t value = uint8_t(rng());
        EXPECT_EQ(p.Decode(channel, p.DifferenceFor(channel, value)), value);
    }
}

// Large archives for bench/rar_bench. Run with
//   RAR_BENCH_DIR=/some/dir rar_tests --gtest_filter=RarWriter.WritesTheBenchArchives
TEST(RarWriter, WritesTheBenchArchives)
{
    const char *dir = std::getenv("RAR_BENCH_DIR");
    if (!dir)
        GTEST_SKIP() << "set RAR_BENCH_DIR to write the bench archives";

    std::mt19937 rng(1);
    // Text: words of a Zipf-like vocabulary in sentences.
    std::vector<std::string> vocab;
    for (int i = 0; i < 3000; ++i) {
        std::string w;
        int n = 2 + int(rng() % 9);
        for (int k = 0; k < n; ++k)
            w += char('a' + rng() % 26);
        vocab.push_back(w);
    }
    std::string text;
    while (text.size() < 24u << 20) {
        double u = std::uniform_real_distribution<double>(0, 1)(rng);
        text += vocab[size_t(std::pow(u, 3.0) * 2999)];
        text += rng() % 12 == 0 ? ".\n" : " ";
    }
    std::vector<uint8_t> text_bytes(text.begin(), text.end());

    // Binary: records of small integers and repeated structures.
    std::vector<uint8_t> binary;
    while (binary.size() < 16u << 20) {
        uint32_t id = uint32_t(binary.size() / 16);
        uint32_t fields[4] = {id, id * 3 + 7, uint32_t(rng() % 1000), uint32_t(0xCAFE0000u | (rng() % 16))};
        for (uint32_t f : fields)
            for (int k = 0; k < 4; ++k)
                binary.push_back(uint8_t(f >> (8 * k)));
    }

    struct Out {
        const char *file;
        const std::vector<uint8_t> *data;
    };
    for (const Out &o : {Out{"bench_text.rar", &text_bytes}, Out{"bench_binary.rar", &binary}}) {
        Rar20Writer w;
        w.LzBlock();
        RarWriteLz(w, *o.data, 1 << 20);
        std::vector<uint8_t> packed = w.Finish();
        ASSERT_TRUE(w.Expected() == *o.data);
        RarArchiveBuilder b;
        b.AddMember(RarPackedMember("data.bin", packed, *o.data));
        std::vector<uint8_t> bytes = b.Bytes();
        std::string path = std::string(dir) + "/" + o.file;
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

}  // namespace
