/*
 * Builds the benchmark inputs: seeded pseudo-random text and binary data, small members cut from
 * them, and archives packed from those members with the RAR test writer. Each packed member is
 * checked against the writer's own model of its output. The file and temp-directory helpers exit
 * the process on any failure. ZlibMembers deflates every member once when it is built, so that
 * Pass() times only inflate plus CRC-32.
 */
#include "rar_bench_data.h"

#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "rar_archive_builder.h"
#include "rar_writer.h"

BenchBytes BenchText(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::string> vocab;
    for (int i = 0; i < 3000; ++i) {
        std::string w;
        // Word lengths run from 2 to 10 letters.
        int n = 2 + int(rng() % 9);
        for (int k = 0; k < n; ++k)
            w += char('a' + rng() % 26);
        vocab.push_back(w);
    }
    std::string text;
    while (text.size() < size) {
        double u = std::uniform_real_distribution<double>(0, 1)(rng);
        // Cubing u skews picks toward low indexes: u = 0.5 gives 0.125 * 2999, which is index 374.
        // Since u stays below 1, the index stays under 2999.
        text += vocab[size_t(std::pow(u, 3.0) * 2999)];
        // About one word in twelve ends a sentence.
        text += rng() % 12 == 0 ? ".\n" : " ";
    }
    return BenchBytes(text.begin(), text.end());
}

BenchBytes BenchBinary(size_t size, uint32_t seed)
{
    std::mt19937 rng(seed);
    BenchBytes binary;
    while (binary.size() < size) {
        // Each record is 16 bytes, four little-endian 32-bit fields. The size is rounded up to a
        // whole record, so the result can exceed `size` by up to 15 bytes.
        uint32_t id = uint32_t(binary.size() / 16);
        uint32_t fields[4] = {id, id * 3 + 7, uint32_t(rng() % 1000), uint32_t(0xCAFE0000u | (rng() % 16))};
        for (uint32_t f : fields)
            for (int k = 0; k < 4; ++k)
                binary.push_back(uint8_t(f >> (8 * k)));
    }
    return binary;
}

std::vector<BenchMember> BenchSmallMembers(size_t count, uint32_t seed)
{
    // Both sources are 4 MiB, so `from.size() - size` below stays positive for members of at most
    // 8 KiB.
    const BenchBytes text = BenchText(4u << 20, seed);
    const BenchBytes binary = BenchBinary(4u << 20, seed + 1);
    std::mt19937 rng(seed + 2);
    std::vector<BenchMember> out;
    for (size_t i = 0; i < count; ++i) {
        const BenchBytes &from = i % 2 ? binary : text;
        // Sizes run from 1024 to 8191 bytes.
        size_t size = 1024 + rng() % (7 * 1024);
        size_t at = rng() % (from.size() - size);
        char name[64];
        // Puts 500 members in each directory: i = 1234 gives "dir02\member01234.bin".
        snprintf(name, sizeof name, "dir%02zu\\member%05zu.%s", i / 500, i, i % 2 ? "bin" : "txt");
        out.push_back({name, BenchBytes(from.begin() + long(at), from.begin() + long(at + size))});
    }
    return out;
}

BenchBytes BenchArchive(const std::vector<BenchMember> &members, bool solid)
{
    RarArchiveBuilder archive(solid ? 0x08 : 0);
    Rar20Writer w;
    for (size_t i = 0; i < members.size(); ++i) {
        // A solid member keeps the writer's window and state. A member that is not solid gets a
        // fresh writer, so it starts with tables of its own.
        if (solid && i > 0)
            w.NextMember();   // the tables the member before switched to
        else if (i > 0)
            w = Rar20Writer();
        w.LzBlock();
        RarWriteLz(w, members[i].data);
        bool last = i + 1 == members.size();
        // A solid member ends with a switch to tables that code everything,
        // so that the next one can open with a switch of its own.
        BenchBytes packed = solid && !last ? w.FinishWithSwitch(0, RarFullLzLengths()) : w.Finish();
        if (w.Expected() != members[i].data) {
            fprintf(stderr, "the writer's model of %s differs from its data\n", members[i].name.c_str());
            exit(1);
        }
        // Flag 0x10 goes on every solid member after the first.
        archive.AddMember(RarPackedMember(members[i].name, packed, members[i].data, solid && i > 0 ? 0x10 : 0));
    }
    return archive.Bytes();
}

void BenchWriteFile(const std::string &path, const BenchBytes &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    // fclose is checked too, because a buffered write can fail only when it flushes.
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        exit(1);
    }
}

std::string BenchTempDir()
{
    const char *tmp = getenv("TMPDIR");
    // An empty TMPDIR falls back to /tmp. mkdtemp fills in the XXXXXX in place.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/rar_bench_XXXXXX";
    if (!mkdtemp(&pattern[0])) {
        fprintf(stderr, "cannot make a directory for the archives\n");
        exit(1);
    }
    return pattern;
}

void BenchRemoveDir(const std::string &dir, const std::vector<std::string> &files)
{
    // The files go first, because rmdir only removes an empty directory.
    for (const std::string &f : files)
        remove(f.c_str());
    rmdir(dir.c_str());
}

ZlibMembers::ZlibMembers(const std::vector<BenchMember> &members)
{
    for (const BenchMember &m : members) {
        // compress2 shrinks `bound` to the deflated size, which the resize then keeps.
        uLongf bound = compressBound(uLong(m.data.size()));
        BenchBytes z(bound);
        if (compress2(z.data(), &bound, m.data.data(), uLong(m.data.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
            fprintf(stderr, "deflate failed\n");
            exit(1);
        }
        z.resize(bound);
        packed_.push_back({z, m.data.size(), crc32(0, m.data.data(), uInt(m.data.size()))});
        bytes_ += double(m.data.size());
    }
}

void ZlibMembers::Pass() const
{
    for (const Packed &p : packed_) {
        // An empty member still gets one byte, so a null pointer can only mean a failed
        // allocation.
        Bytef *out = static_cast<Bytef *>(malloc(p.size ? p.size : 1));
        uLongf size = uLongf(p.size);
        if (!out || uncompress(out, &size, p.deflated.data(), uLong(p.deflated.size())) != Z_OK || size != p.size ||
            crc32(0, out, uInt(size)) != p.crc) {
            fprintf(stderr, "inflate failed\n");
            exit(1);
        }
        free(out);
    }
}
