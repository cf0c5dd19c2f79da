// Fuzz target for the RAR reader: the input is an archive file. It is listed,
// and the members it names are extracted, each without a password and with
// one, then again in reverse order and in archive order without one, so
// that calls go on from what the calls before them kept (within the limits
// below, which keep single inputs fast).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rar_internal.h"
#include "vostrel.h"

namespace {

// Members stating more than this are listed but not extracted: their output
// buffer is reserved at the stated size, and under AddressSanitizer every
// free of a large block costs time in proportion to its size. An input of a
// few kilobytes decodes to a few megabytes at most; the tests extract
// members stating gigabytes.
const uint32_t kLargestExtracted = 16u << 20;

// Only the first members are extracted: in a solid archive an extraction
// that cannot go on from the last one (another password, an earlier
// member) decodes all members before it again, so many tiny members would
// make one input cost quadratic time.
const size_t kMostExtracted = 32;

// The reader opens archives by path: the input goes to an in-memory file.
std::string WriteArchive(const uint8_t *data, size_t size)
{
    static int fd = -1;
    static std::string path;
    if (fd < 0) {
        fd = memfd_create("fuzz_rar", 0);
        if (fd < 0) {
            path = "/tmp/fuzz_rar_" + std::to_string(getpid()) + ".rar";
            fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        } else {
            path = "/proc/self/fd/" + std::to_string(fd);
        }
        if (fd < 0)
            abort();
    }
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        abort();
    return path;
}

void Extract(const char *member, const std::string &archive, const char *password)
{
    unsigned char *out = nullptr;
    unsigned length = 0;
    int result = rar_extract_to_memory(&out, &length, member, archive.c_str(), password);
    if (result != 0 && result != 1)
        abort();
    if (result == 0 && (out != nullptr || length != 0))
        abort();
    if (result == 1 && out == nullptr)
        abort();
    if (out) {
        volatile unsigned char sink = length ? out[length - 1] : 0;
        (void)sink;
    }
    free(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each input on its own: nothing kept from the one before (the file
    // is rewritten in place).
    rar_forget_state();
    std::string archive = WriteArchive(data, size);
    RarListNode *list = nullptr;
    int count = rar_list_archive(archive.c_str(), &list);
    struct Listed {
        std::string name;
        uint32_t unpacked_size;
    };
    std::vector<Listed> listed;
    for (RarListNode *n = list; n; n = n->next)
        listed.push_back({n->name, n->unpacked_size});
    if (int(listed.size()) != count)
        abort();
    rar_release_list(list);

    // A name finds the first member that matches it, which may be an
    // earlier one of another size.
    auto extractable = [&](size_t i) {
        size_t first = 0;
        while (first < i && rar_name_compare(listed[i].name.c_str(), listed[first].name.c_str()) != 0)
            ++first;
        return listed[first].unpacked_size <= kLargestExtracted;
    };
    const size_t count_extracted = listed.size() < kMostExtracted ? listed.size() : kMostExtracted;
    for (size_t i = 0; i < count_extracted; ++i) {
        if (!extractable(i))
            continue;
        Extract(listed[i].name.c_str(), archive, nullptr);
        Extract(listed[i].name.c_str(), archive, "password");
    }
    for (size_t i = count_extracted; i-- > 0;)
        if (extractable(i))
            Extract(listed[i].name.c_str(), archive, nullptr);
    for (size_t i = 0; i < count_extracted; ++i)
        if (extractable(i))
            Extract(listed[i].name.c_str(), archive, nullptr);
    return 0;
}
