// Output throughput of the RAR reader's extraction beside zlib's inflate on
// the same bytes, measured in one run.
//
//   rar_bench [-t SECONDS] ARCHIVE...
//
// Every member of every archive that extracts is extracted again and again
// through rar_extract_to_memory for about SECONDS (default 1) per archive;
// its bytes are then compressed with deflate and inflated again for as
// long. Prints MB/s (10^6 bytes of output per second) of both and their
// ratio. The "decode" column times the decompressor alone on the same
// members (no CRC-32, output buffer reused, archive kept open), beside the
// same zlib figure. Large archives to time: RarWriter.WritesTheBenchArchives
// in tests/rar_writer_test.cpp writes them.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rar_internal.h"
#include "vostrel.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Member {
    std::string name;
    std::vector<unsigned char> data;
};

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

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

// Runs pass() until at least `seconds` have gone by; returns passes per second.
template <typename Pass>
double Rate(double seconds, Pass pass)
{
    long passes = 0;
    Clock::time_point start = Clock::now();
    double elapsed = 0;
    do {
        pass();
        ++passes;
        elapsed = Seconds(start);
    } while (elapsed < seconds);
    return double(passes) / elapsed;
}

double RarRate(const char *archive, const std::vector<Member> &members, double seconds)
{
    return Rate(seconds, [&] {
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
    double rate = Rate(seconds, [&] {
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
    std::vector<std::vector<unsigned char>> packed;
    for (const Member &m : members) {
        uLongf bound = compressBound(uLong(m.data.size()));
        std::vector<unsigned char> z(bound);
        if (compress2(z.data(), &bound, m.data.data(), uLong(m.data.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
            fprintf(stderr, "deflate failed\n");
            exit(1);
        }
        z.resize(bound);
        packed.push_back(z);
    }
    std::vector<unsigned char> out;
    return Rate(seconds, [&] {
        for (size_t i = 0; i < members.size(); ++i) {
            out.resize(members[i].data.size() + 1);
            uLongf size = uLongf(out.size());
            if (uncompress(out.data(), &size, packed[i].data(), uLong(packed[i].size())) != Z_OK ||
                size != members[i].data.size()) {
                fprintf(stderr, "inflate failed\n");
                exit(1);
            }
        }
    });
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
    if (first >= argc) {
        fprintf(stderr, "usage: %s [-t SECONDS] ARCHIVE...\n", argv[0]);
        return 2;
    }
    printf("%-44s %7s %10s %9s %9s %6s %9s %6s\n", "archive", "members", "bytes", "extract", "zlib", "ratio",
           "decode", "ratio");
    double all_bytes = 0, rar_time = 0, zlib_time = 0;
    for (int a = first; a < argc; ++a) {
        std::vector<Member> members = ExtractableMembers(argv[a]);
        double bytes = 0;
        for (const Member &m : members)
            bytes += double(m.data.size());
        const char *name = strrchr(argv[a], '/') ? strrchr(argv[a], '/') + 1 : argv[a];
        if (members.empty() || bytes == 0) {
            printf("%-44.44s %7s\n", name, "-");
            continue;
        }
        double rar = RarRate(argv[a], members, seconds) * bytes / 1e6;
        double zlib = ZlibRate(members, seconds) * bytes / 1e6;
        double decoded = 0;
        double decode = DecodeRate(argv[a], PackedMembers(argv[a]), seconds, decoded) * decoded / 1e6;
        printf("%-44.44s %7zu %10.0f %9.1f %9.1f %6.2f %9.1f %6.2f\n", name, members.size(), bytes, rar, zlib,
               rar / zlib, decode, decode / zlib);
        all_bytes += bytes;
        rar_time += bytes / 1e6 / rar;
        zlib_time += bytes / 1e6 / zlib;
    }
    if (rar_time > 0)
        printf("%-44s %7s %10.0f %9.1f %9.1f %6.2f\n", "all (one pass of each)", "", all_bytes,
               all_bytes / 1e6 / rar_time, all_bytes / 1e6 / zlib_time, zlib_time / rar_time);
    return 0;
}
