// Output throughput of the RAR reader's extraction beside zlib's inflate +
// CRC-32 on the same bytes, measured in one run.
//
//   rar_bench [-t SECONDS] [ARCHIVE...]
//
// Every member of every archive that extracts is extracted again and again
// through rar_extract_to_memory for about SECONDS (default 1) per archive;
// its bytes are then compressed with deflate and inflated again (with the
// CRC-32 of each member) for as long. Prints MB/s (10^6 bytes of output per
// second) of both and their ratio. The "decode" column times the
// decompressor alone on the same members (no CRC-32, output buffer reused,
// archive kept open), beside the same zlib figure. Without archives it
// writes and times two large ones of one member each, text and binary
// (RAR test writer); rar_members_bench times archives of many small ones.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rar_bench_data.h"
#include "rar_internal.h"
#include "vostrel.h"

namespace {

using Member = BenchMember;

std::vector<Member> ExtractableMembers(const char *archive)
{
    std::vector<Member> out;
    RarListNode *list = nullptr;
    rar_list_archive(archive, &list);
    for (RarListNode *n = list; n; n = n->next) {
        if (n->packed_size == 0)
            continue;
        unsigned char *data = nullptr;
        unsigned size = 0;
        if (rar_extract_to_memory(&data, &size, n->name, archive, nullptr)) {
            out.push_back({n->name, std::vector<unsigned char>(data, data + size)});
            free(data);
        }
    }
    rar_release_list(list);
    return out;
}

double RarRate(const char *archive, const std::vector<Member> &members, double seconds)
{
    return BenchRate(seconds, [&] {
        for (const Member &m : members) {
            unsigned char *data = nullptr;
            unsigned size = 0;
            if (!rar_extract_to_memory(&data, &size, m.name.c_str(), archive, nullptr) || size != m.data.size()) {
                fprintf(stderr, "extraction of %s changed its result\n", m.name.c_str());
                exit(1);
            }
            free(data);
        }
    });
}

// Where a packed member's data stand in the archive, for the decoder alone.
struct PackedMember {
    long offset;
    RarFileHeader head;
};

std::vector<PackedMember> PackedMembers(const char *archive)
{
    std::vector<PackedMember> out;
    if (!rar_open_archive(archive, RAR_EXTRACTING))
        return out;
    while (rar_next_member(RAR_EXTRACTING) == RAR_WALK_MEMBER) {
        const RarFileHeader &h = rar_file_head;
        if (h.method != RAR_METHOD_STORED && !(h.flags & (RAR_FILE_ENCRYPTED | RAR_FILE_SOLID)) &&
            h.unpack_version >= RAR_VERSION_FIRST && h.unpack_version <= RAR_VERSION_LAST && h.unpacked_size > 0)
            out.push_back({ftell(rar_arc_file), h});
        rar_skip_member();
    }
    rar_close_archive();
    return out;
}

// Decodes every packed member once per pass; returns passes per second and
// the bytes one pass delivers.
double DecodeRate(const char *archive, const std::vector<PackedMember> &members, double seconds, double &bytes)
{
    FILE *file = fopen(archive, "rb");
    uint8_t *window = static_cast<uint8_t *>(calloc(RAR_WINDOW_SIZE, 1));
    rar_window_zeroed(window);   // as the extract loop announces its window
    size_t largest = 1;
    for (const PackedMember &m : members)
        largest = m.head.unpacked_size > largest ? m.head.unpacked_size : largest;
    std::vector<uint8_t> out(largest);
    unsigned count = 0;
    bytes = 0;
    double rate = BenchRate(seconds, [&] {
        bytes = 0;
        for (const PackedMember &m : members) {
            fseek(file, m.offset, SEEK_SET);
            rar_arc_file = file;
            rar_file_head = m.head;
            rar_packed_left = m.head.packed_size;
            rar_unpacked_left = int32_t(m.head.unpacked_size);
            rar_encryption = 0;
            rar_member_found = 1;
            rar_out_buffer = out.data();
            count = 0;
            rar_out_size = &count;
            rar_decode_member(window);
            bytes += count;
        }
    });
    rar_arc_file = nullptr;
    rar_out_buffer = nullptr;
    rar_out_size = nullptr;
    free(window);
    fclose(file);
    return rate;
}

double ZlibRate(const std::vector<Member> &members, double seconds)
{
    ZlibMembers zlib(members);
    return BenchRate(seconds, [&] { zlib.Pass(); });
}

// The large archives timed when none are named: 24 MB of text and 16 MB of
// binary records, each one member.
std::vector<std::string> WriteLargeArchives(const std::string &dir)
{
    std::vector<std::string> paths;
    struct Out {
        const char *file;
        BenchBytes data;
    };
    for (const Out &o : {Out{"bench_text.rar", BenchText(24u << 20, 1)}, Out{"bench_binary.rar", BenchBinary(16u << 20, 2)}}) {
        paths.push_back(dir + "/" + o.file);
        BenchWriteFile(paths.back(), BenchArchive({{"data.bin", o.data}}, false));
    }
    return paths;
}

}  // namespace

int main(int argc, char **argv)
{
    double seconds = 1.0;
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "-t") == 0) {
        seconds = atof(argv[2]);
        first = 3;
    }
    std::vector<std::string> archives(argv + first, argv + argc);
    std::string dir;
    if (archives.empty()) {
        dir = BenchTempDir();
        archives = WriteLargeArchives(dir);
    }
    printf("%-44s %7s %10s %9s %9s %6s %9s %6s\n", "archive", "members", "bytes", "extract", "zlib", "ratio",
           "decode", "ratio");
    double all_bytes = 0, rar_time = 0, zlib_time = 0;
    for (const std::string &archive : archives) {
        const char *path = archive.c_str();
        std::vector<Member> members = ExtractableMembers(path);
        double bytes = 0;
        for (const Member &m : members)
            bytes += double(m.data.size());
        const char *name = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
        if (members.empty() || bytes == 0) {
            printf("%-44.44s %7s\n", name, "-");
            continue;
        }
        double rar = RarRate(path, members, seconds) * bytes / 1e6;
        double zlib = ZlibRate(members, seconds) * bytes / 1e6;
        double decoded = 0;
        double decode = DecodeRate(path, PackedMembers(path), seconds, decoded) * decoded / 1e6;
        printf("%-44.44s %7zu %10.0f %9.1f %9.1f %6.2f %9.1f %6.2f\n", name, members.size(), bytes, rar, zlib,
               rar / zlib, decode, decode / zlib);
        all_bytes += bytes;
        rar_time += bytes / 1e6 / rar;
        zlib_time += bytes / 1e6 / zlib;
    }
    if (rar_time > 0)
        printf("%-44s %7s %10.0f %9.1f %9.1f %6.2f\n", "all (one pass of each)", "", all_bytes,
               all_bytes / 1e6 / rar_time, all_bytes / 1e6 / zlib_time, zlib_time / rar_time);
    if (!dir.empty()) {
        rar_forget_state();
        BenchRemoveDir(dir, archives);
    }
    return 0;
}
