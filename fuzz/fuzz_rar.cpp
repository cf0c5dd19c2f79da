// Fuzz target for the RAR reader: the input is an archive file. It is listed,
// and every member it names is extracted, without a password and with one.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vostrel.h"

namespace {

// Members stating more than this are listed but not extracted: their output
// buffer is reserved at the stated size, and under AddressSanitizer freeing
// a block of gigabytes costs a fraction of a second. The tests extract such
// members.
const uint32_t kLargestExtracted = 64u << 20;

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
    std::string archive = WriteArchive(data, size);
    RarListNode *list = nullptr;
    int count = rar_list_archive(archive.c_str(), &list);
    int seen = 0;
    std::vector<std::string> names;
    for (RarListNode *n = list; n; n = n->next, ++seen)
        if (n->unpacked_size <= kLargestExtracted)
            names.push_back(n->name);
    if (seen != count)
        abort();
    rar_release_list(list);

    for (const std::string &name : names) {
        Extract(name.c_str(), archive, nullptr);
        Extract(name.c_str(), archive, "password");
    }
    // A name no member carries walks the whole archive.
    Extract("no such member", archive, nullptr);
    return 0;
}
