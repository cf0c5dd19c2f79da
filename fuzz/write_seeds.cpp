// Writes small archives of every kind the RAR test writer makes (LZ with
// every match kind, multimedia blocks, a solid run, enciphered members),
// as seeds for the fuzz target's corpus; fuzz/run.sh runs it.
//
//   rar_fuzz_seeds DIR
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "rar_archive_builder.h"
#include "rar_writer.h"

namespace {

std::string g_dir;

void Save(const std::string &name, const RarArchiveBuilder &b)
{
    std::vector<uint8_t> bytes = b.Bytes();
    std::string path = g_dir + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        exit(1);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    g_dir = argv[1];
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
        Save("lz.rar", RarArchiveBuilder().AddMember(RarPackedMember("lz.txt", p, w.Expected())));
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
        Save("audio.rar", RarArchiveBuilder().AddMember(RarPackedMember("a.wav", p, w.Expected())));
    }
    {   // solid run whose first member ends with a switch
        Rar20Writer a;
        a.LzBlockWith(RarFullLzLengths());
        a.Literals("first of a solid run");
        std::vector<uint8_t> pa = a.FinishWithSwitch(2, RarFullAudioLengths(2));
        Rar20Writer b = Rar20Writer::Continue(a);
        for (int i = 0; i < 200; ++i)
            b.AudioByte(uint8_t(i * 3));
        std::vector<uint8_t> pb = b.FinishWithSwitch(0, RarFullLzLengths());
        Rar20Writer c = Rar20Writer::Continue(b);
        c.Match(30, 100);
        c.Literals("third");
        std::vector<uint8_t> pc = c.Finish();
        Save("solid.rar", RarArchiveBuilder(0x08)
                              .AddMember(RarPackedMember("one", pa, a.Expected()))
                              .AddMember(RarStoredMember("stored", "between"))
                              .AddMember(RarPackedMember("two", pb, b.Expected(), 0x10))
                              .AddMember(RarPackedMember("three", pc, c.Expected(), 0x10)));
    }
    {   // enciphered, packed and stored, password "password"
        Rar20Writer w;
        w.LzBlock();
        RarWriteLz(w, data, 1 << 20);
        std::vector<uint8_t> p = RarEncipher(w.Finish(), "password");
        std::string s(data.begin(), data.begin() + 100);
        RarTestMember packed = RarPackedMember("packed", p, w.Expected(), 0x04);
        RarTestMember stored = RarStoredMember("stored", s);
        stored.data = RarEncipher(stored.data, "password");
        stored.flags |= 0x04;
        Save("crypt.rar", RarArchiveBuilder().AddMember(packed).AddMember(stored));
    }
    return 0;
}
