// Fuzz target for the RAR reader: the input is an archive file. It is listed,
// and the members it names are extracted: each first in a fresh state, then
// again after other calls (members of this input, with and without a
// password, in reverse and in archive order, and those of a fixed other
// archive), going on from what those calls kept. A call that gives another
// result than it gave in the fresh state aborts: a result may depend only
// on the archive, the member and the password. The limits below keep single
// inputs fast.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rar_archive_builder.h"
#include "rar_internal.h"
#include "rar_writer.h"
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

// The reader opens archives by path: an archive goes to an in-memory file,
// one for each slot.
std::string WriteArchive(int slot, const uint8_t *data, size_t size)
{
    static int fds[2] = {-1, -1};
    static std::string paths[2];
    int &fd = fds[slot];
    if (fd < 0) {
        fd = memfd_create("fuzz_rar", 0);
        if (fd < 0) {
            paths[slot] = "/tmp/fuzz_rar_" + std::to_string(getpid()) + "_" + std::to_string(slot) + ".rar";
            fd = open(paths[slot].c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        } else {
            paths[slot] = "/proc/self/fd/" + std::to_string(fd);
        }
        if (fd < 0)
            abort();
    }
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        abort();
    return paths[slot];
}

// A solid archive whose stream leaves state unlike a fresh one in every
// part: LZ tables coding every symbol, recent distances, then multimedia
// tables for three channels and the predictor's state.
const std::string &OtherArchive()
{
    static const std::string path = [] {
        Rar20Writer w;
        w.LzBlockWith(RarFullLzLengths());
        w.Literals("the other archive's first member, ");
        w.Match(24, 17);
        w.RecentMatch(0, 9);
        w.ShortMatch(5);
        std::vector<uint8_t> first = w.FinishWithSwitch(3, RarFullAudioLengths(3));
        Rar20Writer next = Rar20Writer::Continue(w);
        for (int i = 0; i < 300; ++i)
            next.AudioByte(uint8_t(i * 7 + (i >> 3)));
        std::vector<uint8_t> bytes = RarArchiveBuilder(0x08)
                                         .AddMember(RarPackedMember("one", first, w.Expected()))
                                         .AddMember(RarPackedMember("two", next.Finish(), next.Expected(), 0x10))
                                         .Bytes();
        return WriteArchive(1, bytes.data(), bytes.size());
    }();
    return path;
}

// What a call gave: its result, length and a digest of its bytes.
struct Outcome {
    int result;
    unsigned length;
    uint64_t digest;
    bool operator==(const Outcome &o) const
    {
        return result == o.result && length == o.length && digest == o.digest;
    }
};

uint64_t Digest(const unsigned char *data, unsigned length)
{
    uint64_t h = 0xCBF29CE484222325u;
    for (unsigned i = 0; i < length; ++i)
        h = (h ^ data[i]) * 0x100000001B3u;
    return h;
}

Outcome Extract(const char *member, const std::string &archive, const char *password)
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
    Outcome o = {result, length, out ? Digest(out, length) : 0};
    free(out);
    return o;
}

void ExtractOther()
{
    Extract("one", OtherArchive(), nullptr);
    Extract("two", OtherArchive(), nullptr);
}

// Lists the archive and extracts its members as the file's head says.
void ListAndExtract(const uint8_t *data, size_t size)
{
    // Each archive on its own: nothing kept from the one before.
    rar_forget_state();
    std::string archive = WriteArchive(0, data, size);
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
    std::vector<Outcome> fresh(count_extracted);
    for (size_t i = 0; i < count_extracted; ++i) {
        if (!extractable(i))
            continue;
        rar_forget_state();
        fresh[i] = Extract(listed[i].name.c_str(), archive, nullptr);
    }
    auto check = [&](size_t i) {
        if (!(Extract(listed[i].name.c_str(), archive, nullptr) == fresh[i])) {
            fprintf(stderr, "member %zu (%s) gave another result than in a fresh state\n", i,
                    listed[i].name.c_str());
            abort();
        }
    };

    // Then after the other archive, with a password in between, in
    // reverse and in archive order.
    ExtractOther();
    for (size_t i = 0; i < count_extracted; ++i) {
        if (!extractable(i))
            continue;
        check(i);
        Extract(listed[i].name.c_str(), archive, "password");
    }
    for (size_t i = count_extracted; i-- > 0;)
        if (extractable(i))
            check(i);
    for (size_t i = 0; i < count_extracted; ++i)
        if (extractable(i))
            check(i);
}

// Where the main header keeps its flags, behind the seven-byte marker.
const size_t kMainFlagsAt = 7 + 3;
const uint8_t kSolidFlag = 0x08;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ListAndExtract(data, size);
    // A solid archive again as not marked solid: its members that go on
    // with the stream are then decoded with nothing before them.
    if (size > kMainFlagsAt && (data[kMainFlagsAt] & kSolidFlag)) {
        std::vector<uint8_t> plain(data, data + size);
        plain[kMainFlagsAt] &= uint8_t(~kSolidFlag);
        ListAndExtract(plain.data(), plain.size());
    }
    return 0;
}
