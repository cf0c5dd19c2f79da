// The test writer itself: its codes are canonical and length-limited, and
// its predictor hits the bytes it aims at. Also writes the large archives
// that bench/rar_bench times, when asked to through the environment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "rar_archive_builder.h"
#include "rar_internal.h"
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

namespace {

// Small archives of every kind the writer makes, as seeds for the fuzz
// target's corpus. Run with
//   RAR_SEED_DIR=/some/dir rar_tests --gtest_filter=RarWriter.WritesFuzzSeeds
TEST(RarWriter, WritesFuzzSeeds)
{
    const char *dir = std::getenv("RAR_SEED_DIR");
    if (!dir)
        GTEST_SKIP() << "set RAR_SEED_DIR to write the seeds";
    auto save = [&](const std::string &name, const RarArchiveBuilder &b) {
        std::vector<uint8_t> bytes = b.Bytes();
        FILE *f = fopen((std::string(dir) + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    };
    std::mt19937 rng(9);
    std::string text;
    while (text.size() < 3000)
        text += "seed text " + std::to_string(rng() % 50) + (rng() % 7 ? " " : "\n");
    std::vector<uint8_t> data(text.begin(), text.end());

    {   // LZ with every match kind and a table change
        Rar20Writer w;
        w.LzBlock();
        RarWriteLz(w, data, 1500);
        w.RepeatLast();
        w.ShortMatch(3);
        std::vector<uint8_t> p = w.Finish();
        save("lz.rar", RarArchiveBuilder().AddMember(RarPackedMember("lz.txt", p, w.Expected())));
    }
    {   // multimedia, channels changing, back to LZ
        Rar20Writer w;
        w.AudioBlock(3);
        for (int i = 0; i < 600; ++i)
            w.AudioByte(uint8_t(128 + 60 * std::sin(i * 0.1)));
        w.AudioBlock(2, true);
        for (int i = 0; i < 300; ++i)
            w.AudioDelta(uint8_t(rng() % 5));
        w.LzBlock();
        w.Match(50, 400);
        std::vector<uint8_t> p = w.Finish();
        save("audio.rar", RarArchiveBuilder().AddMember(RarPackedMember("a.wav", p, w.Expected())));
    }
    {   // solid pair whose first member ends with a switch
        Rar20Writer a;
        a.LzBlockWith(RarFullLzLengths());
        a.Literals("first of a solid pair");
        std::vector<uint8_t> pa = a.FinishWithSwitch(2, RarFullAudioLengths(2));
        Rar20Writer b = Rar20Writer::Continue(a);
        for (int i = 0; i < 200; ++i)
            b.AudioByte(uint8_t(i * 3));
        std::vector<uint8_t> pb = b.Finish();
        save("solid.rar", RarArchiveBuilder(0x08)
                              .AddMember(RarPackedMember("one", pa, a.Expected()))
                              .AddMember(RarStoredMember("stored", "between"))
                              .AddMember(RarPackedMember("two", pb, b.Expected(), 0x10)));
    }
    {   // enciphered, packed and stored, password "password"
        Rar20Writer w;
        w.LzBlock();
        RarWriteLz(w, data, 1 << 20);
        std::vector<uint8_t> p = w.Finish();
        p.resize((p.size() + 15) / 16 * 16);
        std::vector<uint8_t> s(data.begin(), data.begin() + 100);
        rar_build_crc_table();
        rar_setup_keys("password");
        for (size_t at = 0; at < p.size(); at += 16)
            rar_encipher_block(p.data() + at);
        RarTestMember packed = RarPackedMember("packed", p, w.Expected(), 0x04);
        RarTestMember stored = RarStoredMember("stored", std::string(s.begin(), s.end()));
        stored.data.resize(112);
        rar_setup_keys("password");
        for (size_t at = 0; at < stored.data.size(); at += 16)
            rar_encipher_block(stored.data.data() + at);
        stored.flags |= 0x04;
        save("crypt.rar", RarArchiveBuilder().AddMember(packed).AddMember(stored));
    }
}

}  // namespace
