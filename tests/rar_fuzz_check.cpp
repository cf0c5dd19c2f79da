#include "rar_fuzz_check.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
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

// Where the main header keeps its flags, behind the seven-byte marker.
const size_t kMainFlagsAt = 7 + 3;
const uint8_t kSolidFlag = 0x08;

// The reader opens archives by path: an archive goes to an in-memory file,
// one for each slot (0 the input, 1 the other archive). Returns an empty
// path when it cannot be written.
std::string WriteArchive(int slot, const uint8_t *data, size_t size)
{
    static int fds[2] = {-1, -1};
    static std::string paths[2];
    int &fd = fds[slot];
    if (fd < 0) {
        fd = memfd_create("rar_fuzz_check", 0);
        if (fd < 0) {
            paths[slot] = "/tmp/rar_fuzz_check_" + std::to_string(getpid()) + "_" + std::to_string(slot) + ".rar";
            fd = open(paths[slot].c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        } else {
            paths[slot] = "/proc/self/fd/" + std::to_string(fd);
        }
        if (fd < 0)
            return std::string();
    }
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        return std::string();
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
    int result = 0;
    unsigned length = 0;
    uint64_t digest = 0;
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

std::string Describe(const Outcome &o)
{
    char text[80];
    snprintf(text, sizeof text, "result %d, %u bytes, digest %016" PRIx64, o.result, o.length, o.digest);
    return text;
}

// The checks of one archive file: its listing, then its members' results
// in a fresh state and after other calls. The first fault found is kept.
class ArchiveCheck {
public:
    explicit ArchiveCheck(const std::string &archive) : archive_(archive) {}
    std::string Run();

private:
    struct Member {
        std::string name;
        uint32_t unpacked_size;
        bool extracted;
        Outcome fresh;
    };
    const std::string archive_;
    std::vector<Member> members_;
    std::string fault_;

    void Fail(const std::string &what)
    {
        if (fault_.empty())
            fault_ = what;
    }
    Outcome Extract(const std::string &archive, const std::string &member, const char *password);
    void List();
    void ExtractFresh();
    void ExpectFresh(size_t i, const char *when);
};

// One extraction, held to the operation's contract.
Outcome ArchiveCheck::Extract(const std::string &archive, const std::string &member, const char *password)
{
    unsigned char *out = nullptr;
    unsigned length = 0;
    int result = rar_extract_to_memory(&out, &length, member.c_str(), archive.c_str(), password);
    const std::string call = "extracting \"" + member + "\"" + (password ? " with a password" : "");
    if (result != 0 && result != 1)
        Fail(call + " returned " + std::to_string(result));
    else if (result == 0 && (out != nullptr || length != 0))
        Fail(call + " failed but gave a buffer or a length");
    else if (result == 1 && out == nullptr)
        Fail(call + " succeeded without a buffer");
    Outcome o;
    o.result = result;
    o.length = length;
    o.digest = out ? Digest(out, length) : 0;
    free(out);
    return o;
}

void ArchiveCheck::List()
{
    RarListNode *list = nullptr;
    const int count = rar_list_archive(archive_.c_str(), &list);
    for (RarListNode *n = list; n; n = n->next)
        members_.push_back({n->name, n->unpacked_size, false, Outcome()});
    rar_release_list(list);
    if (size_t(count) != members_.size())
        Fail("the listing counted " + std::to_string(count) + " members but held " +
             std::to_string(members_.size()));
}

// Each member from a fresh state. A name finds the first member that
// matches it, which may be an earlier one of another size.
void ArchiveCheck::ExtractFresh()
{
    const size_t count = members_.size() < kMostExtracted ? members_.size() : kMostExtracted;
    for (size_t i = 0; i < count; ++i) {
        size_t first = 0;
        while (first < i && rar_name_compare(members_[i].name.c_str(), members_[first].name.c_str()) != 0)
            ++first;
        if (members_[first].unpacked_size > kLargestExtracted)
            continue;
        members_[i].extracted = true;
        rar_forget_state();
        members_[i].fresh = Extract(archive_, members_[i].name, nullptr);
    }
}

void ArchiveCheck::ExpectFresh(size_t i, const char *when)
{
    const Member &m = members_[i];
    const Outcome got = Extract(archive_, m.name, nullptr);
    if (!(got == m.fresh))
        Fail("member " + std::to_string(i) + " (\"" + m.name + "\") " + when + ": " + Describe(got) +
             "; in a fresh state: " + Describe(m.fresh));
}

std::string ArchiveCheck::Run()
{
    // Each archive on its own: nothing kept from the one before.
    rar_forget_state();
    List();
    ExtractFresh();

    // Then after the other archive, with a password in between, in
    // reverse and in archive order.
    Extract(OtherArchive(), "one", nullptr);
    Extract(OtherArchive(), "two", nullptr);
    for (size_t i = 0; i < members_.size(); ++i) {
        if (!members_[i].extracted)
            continue;
        ExpectFresh(i, "after the other archive and the members before it");
        Extract(archive_, members_[i].name, "password");
    }
    for (size_t i = members_.size(); i-- > 0;)
        if (members_[i].extracted)
            ExpectFresh(i, "in reverse order");
    for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i].extracted)
            ExpectFresh(i, "in archive order");
    return fault_;
}

std::string CheckArchive(const uint8_t *data, size_t size)
{
    const std::string archive = WriteArchive(0, data, size);
    if (archive.empty())
        return "cannot write the input to a file";
    if (OtherArchive().empty())
        return "cannot write the other archive to a file";
    return ArchiveCheck(archive).Run();
}

}  // namespace

std::string RarFuzzCheck(const uint8_t *data, size_t size)
{
    std::string fault = CheckArchive(data, size);
    if (fault.empty() && size > kMainFlagsAt && (data[kMainFlagsAt] & kSolidFlag)) {
        std::vector<uint8_t> plain(data, data + size);
        plain[kMainFlagsAt] &= uint8_t(~kSolidFlag);
        fault = CheckArchive(plain.data(), plain.size());
        if (!fault.empty())
            fault = "with the solid flag cleared: " + fault;
    }
    return fault;
}
