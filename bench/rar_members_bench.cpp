// Extraction of archives of many small members, member by member through
// rar_extract_to_memory in archive order, as an application extracting a
// whole archive does it. Writes the archives it times (RAR test writer)
// into a temp directory.
//
//   rar_members_bench [-t SECONDS] [-n MEMBERS] [-w DIR]
//
// With -w the archives are written into DIR and kept there (to time them
// with rar_bench, say).
//
// Not solid (default 5000 members of 1 to 8 KiB): output MB/s beside zlib
// doing the same per member (each member deflated on its own, then inflate
// + CRC-32 into a buffer of its own), and their ratio. Solid (100, 1000
// and 10000 such members): time per member, the spread of those times
// (largest / smallest), and the members decoded per pass of the archive,
// which must equal the members it holds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rar_bench_data.h"
#include "rar_internal.h"
#include "vostrel.h"

namespace {

// Extracts every member once, in archive order, and checks its bytes.
void ExtractAll(const std::string &archive, const std::vector<BenchMember> &members, bool check)
{
    for (const BenchMember &m : members) {
        unsigned char *data = nullptr;
        unsigned size = 0;
        if (!rar_extract_to_memory(&data, &size, m.name.c_str(), archive.c_str(), nullptr) ||
            size != m.data.size() || (check && memcmp(data, m.data.data(), size) != 0)) {
            fprintf(stderr, "%s: %s did not extract as written\n", archive.c_str(), m.name.c_str());
            exit(1);
        }
        free(data);
    }
}

double TotalBytes(const std::vector<BenchMember> &members)
{
    double bytes = 0;
    for (const BenchMember &m : members)
        bytes += double(m.data.size());
    return bytes;
}

// Members decoded by one pass over the archive, from nothing kept.
uint64_t DecodesPerPass(const std::string &archive, const std::vector<BenchMember> &members)
{
    rar_forget_state();
    uint64_t before = rar_members_decoded;
    ExtractAll(archive, members, true);
    return rar_members_decoded - before;
}

}  // namespace

int main(int argc, char **argv)
{
    double seconds = 1.0;
    size_t count = 5000;
    const char *keep_dir = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "-t") == 0) {
            seconds = atof(argv[i + 1]);
        } else if (strcmp(argv[i], "-n") == 0) {
            count = size_t(atol(argv[i + 1]));
        } else if (strcmp(argv[i], "-w") == 0) {
            keep_dir = argv[i + 1];
        } else {
            fprintf(stderr, "usage: %s [-t SECONDS] [-n MEMBERS] [-w DIR]\n", argv[0]);
            return 2;
        }
    }
    std::string dir = keep_dir ? keep_dir : BenchTempDir();
    std::vector<std::string> files;

    {
        std::vector<BenchMember> members = BenchSmallMembers(count, 11);
        std::string path = dir + "/small_members.rar";
        BenchWriteFile(path, BenchArchive(members, false));
        files.push_back(path);
        uint64_t decodes = DecodesPerPass(path, members);
        const double bytes = TotalBytes(members);
        double rar = BenchRate(seconds, [&] { ExtractAll(path, members, false); }) * bytes / 1e6;
        ZlibMembers zlib(members);
        double z = BenchRate(seconds, [&] { zlib.Pass(); }) * bytes / 1e6;
        printf("not solid: %zu members, %.0f bytes, %llu decodes per pass\n", members.size(), bytes,
               (unsigned long long)decodes);
        printf("  rar_extract_to_memory %8.1f MB/s   zlib inflate + CRC-32 %8.1f MB/s   ratio %.2f\n", rar, z,
               rar / z);
    }

    printf("solid, archive order:\n");
    printf("  %8s %12s %14s %18s\n", "members", "bytes", "us per member", "decodes per pass");
    double fastest = 0, slowest = 0;
    for (size_t n : {size_t(100), size_t(1000), size_t(10000)}) {
        std::vector<BenchMember> members = BenchSmallMembers(n, 23);
        std::string path = dir + "/solid_" + std::to_string(n) + ".rar";
        BenchWriteFile(path, BenchArchive(members, true));
        files.push_back(path);
        uint64_t decodes = DecodesPerPass(path, members);
        double passes = BenchRate(seconds, [&] { ExtractAll(path, members, false); });
        double per_member = 1e6 / passes / double(n);
        printf("  %8zu %12.0f %14.2f %18llu%s\n", n, TotalBytes(members), per_member, (unsigned long long)decodes,
               decodes == n ? "" : "  (members decoded more than once)");
        fastest = fastest == 0 || per_member < fastest ? per_member : fastest;
        slowest = per_member > slowest ? per_member : slowest;
    }
    printf("  spread of the time per member (largest / smallest): %.2f\n", slowest / fastest);

    rar_forget_state();
    if (!keep_dir)
        BenchRemoveDir(dir, files);
    return 0;
}
