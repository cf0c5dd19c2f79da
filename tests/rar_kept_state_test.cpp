// What extractions keep between calls (the archive's file, window, block
// index and a solid archive's stream) never changes a result: every call
// gives what the same call gives in a fresh process, whatever came before
// it, and a solid archive's members in archive order are decoded once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "rar_archive_builder.h"
#include "rar_fresh_process.h"
#include "rar_internal.h"
#include "rar_log_capture.h"
#include "rar_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string &s) { return Bytes(s.begin(), s.end()); }

struct Request {
    std::string member;
    const char *password = nullptr;
};

// What a call gave and logged (entry texts; the log's times differ).
struct Outcome {
    RarExtraction x;
    std::vector<std::string> entries;
};

Outcome Extract(const std::string &archive, const Request &r)
{
    RarLogCapture log;
    Outcome o;
    o.x = RarExtract(archive, r.member, r.password);
    o.entries = log.Entries();
    return o;
}

// The same call in a process of its own.
Outcome Fresh(const std::string &archive, const Request &r)
{
    RarFreshOutcome f = RarExtractInFreshProcess(archive, r.member, r.password);
    return {f.x, f.entries};
}

void ExpectSame(const Outcome &got, const Outcome &fresh)
{
    EXPECT_EQ(got.x.result, fresh.x.result);
    EXPECT_EQ(got.x.buffer, fresh.x.buffer);
    EXPECT_EQ(got.x.data, fresh.x.data);
    EXPECT_EQ(got.entries, fresh.entries);
}

// Runs the requests in order, each going on from what the calls before it
// (and earlier tests) left, and expects what each gives in a fresh process.
void ExpectAsFresh(const std::string &archive, const std::vector<Request> &requests)
{
    for (size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i) + ": " + requests[i].member);
        Outcome fresh = Fresh(archive, requests[i]);
        ExpectSame(Extract(archive, requests[i]), fresh);
    }
}

// Members whose every one after the first starts with a match into the
// member before it, so that a member decoded without the right stream
// before it comes out wrong. Solid: each continues the stream (flag 0x10);
// else each stands alone and is compressed without such a match.
struct Chain {
    std::vector<RarTestMember> members;
    std::vector<Bytes> contents;
};

Chain MakeChain(int count, bool solid, const std::string &tag, const char *password = nullptr)
{
    Chain c;
    Rar20Writer w;
    w.LzBlockWith(RarFullLzLengths());
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            w = solid ? Rar20Writer::Continue(w) : Rar20Writer();
        if (i > 0 && !solid)
            w.LzBlockWith(RarFullLzLengths());
        if (i > 0 && solid)
            w.Match(12, 30);
        w.Literals(tag + " member " + std::to_string(i) + " of the chain, with some text to refer to");
        Bytes packed = w.Finish();
        uint16_t flags = (solid && i > 0) ? 0x10 : 0;
        if (password) {
            packed = RarEncipher(packed, password);
            flags |= 0x04;
        }
        c.members.push_back(RarPackedMember("m" + std::to_string(i), packed, w.Expected(), flags));
        c.contents.push_back(w.Expected());
    }
    return c;
}

Bytes ArchiveOf(const Chain &c, bool solid)
{
    RarArchiveBuilder b(solid ? 0x08 : 0);
    for (const RarTestMember &m : c.members)
        b.AddMember(m);
    return b.Bytes();
}

std::string Write(const Chain &c, bool solid, const std::string &tag)
{
    return RarWriteTempFile(ArchiveOf(c, solid), tag);
}

std::vector<Request> Names(const std::vector<std::string> &names, const char *password = nullptr)
{
    std::vector<Request> out;
    for (const std::string &n : names)
        out.push_back({n, password});
    return out;
}

TEST(RarKeptState, RequestOrdersGiveWhatFreshCallsGive)
{
    const std::vector<std::string> in_order = {"m0", "m1", "m2", "m3", "m4"};
    struct Case {
        const char *name;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"archive order", in_order},
        {"a member earlier than the last one", {"m3", "m1", "m4", "m0"}},
        {"the same member twice", {"m2", "m2", "m3"}},
        {"sorted, not archive order", {"M4", "m0", "M1", "m2", "m3"}},
        {"missing members between", {"m1", "none", "m2", "m4", "none", "m0"}},
    };
    for (bool solid : {true, false}) {
        Chain chain = MakeChain(5, solid, "order");
        RarTempFile file(Write(chain, solid, "order"));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(solid ? "solid, " : "not solid, ") + c.name);
            ExpectAsFresh(file.path(), Names(c.names));
        }
        // And the reference itself is right.
        rar_forget_state();
        for (size_t i = 0; i < in_order.size(); ++i)
            EXPECT_EQ(RarExtract(file.path(), in_order[i]).data, chain.contents[i]);
    }
}

TEST(RarKeptState, SolidMembersInArchiveOrderAreDecodedOnce)
{
    Chain chain = MakeChain(12, true, "once");
    RarTempFile file(Write(chain, true, "once"));
    rar_forget_state();
    const uint64_t before = rar_members_decoded;
    for (size_t i = 0; i < chain.members.size(); ++i)
        EXPECT_EQ(RarExtract(file.path(), chain.members[i].name).data, chain.contents[i]);
    EXPECT_EQ(rar_members_decoded - before, chain.members.size());

    // An earlier member starts the stream again from the first.
    const uint64_t again = rar_members_decoded;
    EXPECT_EQ(RarExtract(file.path(), "m2").data, chain.contents[2]);
    EXPECT_EQ(rar_members_decoded - again, 3u);
}

TEST(RarKeptState, FailedMemberInTheMiddleOfASolidRun)
{
    Chain chain = MakeChain(5, true, "fail");
    chain.members[2].file_crc ^= 1;
    RarTempFile crc(Write(chain, true, "failcrc"));
    ExpectAsFresh(crc.path(), Names({"m0", "m1", "m2", "m3", "m2", "m4"}));

    // A member of a version the reader cannot unpack fails every one behind it.
    Chain old = MakeChain(4, true, "version");
    old.members[2].unpack_version = 29;
    RarTempFile version(Write(old, true, "failversion"));
    ExpectAsFresh(version.path(), Names({"m0", "m1", "m2", "m3", "m1", "m3"}));
}

TEST(RarKeptState, PasswordsOfASolidRun)
{
    Chain chain = MakeChain(4, true, "secret", "right");
    RarTempFile file(Write(chain, true, "password"));
    ExpectAsFresh(file.path(), {{"m0", "right"},
                                {"m1", "right"},
                                {"m2", "wrong"},
                                {"m3", "right"},
                                {"m0", nullptr},
                                {"m1", "right"},
                                {"m2", ""},
                                {"m3", "right"}});
    rar_forget_state();
    for (size_t i = 0; i < chain.members.size(); ++i)
        EXPECT_EQ(RarExtract(file.path(), chain.members[i].name, "right").data, chain.contents[i]);
    EXPECT_EQ(RarExtract(file.path(), "m3", "wrong").result, 0);
    EXPECT_EQ(RarExtract(file.path(), "m3", "right").data, chain.contents[3]);
}

TEST(RarKeptState, RepeatedNamesFindTheFirst)
{
    for (bool solid : {true, false}) {
        SCOPED_TRACE(solid ? "solid" : "not solid");
        RarArchiveBuilder b(solid ? 0x08 : 0);
        b.AddMember(RarStoredMember("dir\\a.txt", "first a"))
            .AddMember(RarStoredMember("b.txt", "b"))
            .AddMember(RarStoredMember("DIR/A.TXT", "second a"))
            .AddMember(RarStoredMember("c.txt", "c"))
            .AddMember(RarStoredMember("b.txt", "second b"));
        RarTempFile file(b.WriteTemp("repeat"));
        ExpectAsFresh(file.path(), Names({"c.txt", "dir_a.txt", "b.txt", "DIR/A.TXT", "c.txt", "B.TXT"}));
        rar_forget_state();
        EXPECT_EQ(RarExtract(file.path(), "c.txt").data, B("c"));
        EXPECT_EQ(RarExtract(file.path(), "dir/a.txt").data, B("first a"));
        EXPECT_EQ(RarExtract(file.path(), "b.txt").data, B("b"));
    }
}

// More members than the index first has room for: it grows while the first
// call walks to the last member, and every member is found after that.
TEST(RarKeptState, EveryMemberOfALargeArchiveIsFoundAfterTheIndexGrows)
{
    RarArchiveBuilder b;
    std::vector<std::string> contents;
    for (int i = 0; i < 40; ++i) {
        contents.push_back("stored member " + std::to_string(i));
        b.AddMember(RarStoredMember("m" + std::to_string(i), contents.back()));
    }
    RarTempFile file(b.WriteTemp("large"));
    rar_forget_state();
    for (int i = 39; i >= 0; --i) {
        SCOPED_TRACE("m" + std::to_string(i));
        RarExtraction x = RarExtract(file.path(), "m" + std::to_string(i));
        EXPECT_EQ(x.result, 1);
        EXPECT_EQ(x.data, B(contents[size_t(i)]));
    }
}

TEST(RarKeptState, SubBlockBetweenMembersStopsEveryWalkPastIt)
{
    RarArchiveBuilder b;
    b.AddMember(RarStoredMember("one", "1")).AddBlock(0x77, 0, {1, 2, 3}).AddMember(RarStoredMember("two", "2"));
    RarTempFile file(b.WriteTemp("sub"));
    ExpectAsFresh(file.path(), Names({"one", "two", "one", "two", "none"}));
}

// Writes bytes over the file in place (same inode), with a modification
// time of its own, so that even a file system with coarse times shows the
// change.
void Rewrite(const std::string &path, const Bytes &bytes, long seconds_ahead)
{
    FILE *f = fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += seconds_ahead;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(RarKeptState, AChangedFileGivesItsNewContents)
{
    for (bool solid : {true, false}) {
        SCOPED_TRACE(solid ? "solid" : "not solid");
        const Chain before = MakeChain(4, solid, "old"), after = MakeChain(4, solid, "new");
        const Bytes new_bytes = ArchiveOf(after, solid);
        RarTempFile file(Write(before, solid, "changed"));
        struct stat st;
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        ASSERT_EQ(size_t(st.st_size), new_bytes.size());

        rar_forget_state();
        EXPECT_EQ(RarExtract(file.path(), "m1").data, before.contents[1]);
        // Same size, same inode: only the times tell.
        Rewrite(file.path(), new_bytes, 10);
        EXPECT_EQ(RarExtract(file.path(), "m3").data, after.contents[3]);
        EXPECT_EQ(RarExtract(file.path(), "m0").data, after.contents[0]);

        // Replaced by another file under the same name.
        RarTempFile other(Write(before, solid, "replacement"));
        ASSERT_EQ(std::rename(other.c_str(), file.c_str()), 0);
        EXPECT_EQ(RarExtract(file.path(), "m2").data, before.contents[2]);

        // Gone: the call fails as a fresh one does.
        std::remove(file.c_str());
        EXPECT_EQ(RarExtract(file.path(), "m3").result, 0);
    }
}

TEST(RarKeptState, AnotherArchiveBetweenCalls)
{
    for (bool solid : {true, false}) {
        SCOPED_TRACE(solid ? "solid" : "not solid");
        Chain a = MakeChain(3, solid, "first archive");
        Chain b = MakeChain(3, solid, "second archive");
        RarTempFile file_a(Write(a, solid, "a"));
        RarTempFile file_b(Write(b, solid, "b"));
        rar_forget_state();
        EXPECT_EQ(RarExtract(file_a.path(), "m0").data, a.contents[0]);
        EXPECT_EQ(RarExtract(file_b.path(), "m1").data, b.contents[1]);
        EXPECT_EQ(RarExtract(file_a.path(), "m1").data, a.contents[1]);
        EXPECT_EQ(RarExtract(file_a.path(), "m2").data, a.contents[2]);
        EXPECT_EQ(RarExtract(file_b.path(), "m2").data, b.contents[2]);
    }
}

// The walk of a call that does not go on with a kept stream starts from
// what a fresh process has, so nothing decoded before, in this archive or
// another, reaches its result. Each case: an archive whose member depends
// on state it was not given, and calls before it that leave such state.
struct History {
    std::string archive;
    Request request;
};

void ExpectFreshAfter(const std::vector<History> &before, const std::string &archive, const Request &r,
                      int fresh_result)
{
    Outcome fresh = Fresh(archive, r);
    EXPECT_EQ(fresh.x.result, fresh_result);
    for (const History &h : before)
        Extract(h.archive, h.request);
    ExpectSame(Extract(archive, r), fresh);
    // And with nothing kept in between.
    for (const History &h : before)
        Extract(h.archive, h.request);
    rar_forget_state();
    ExpectSame(Extract(archive, r), fresh);
}

TEST(RarKeptState, BitsPastAMembersDataReadAsZeroWhateverCameBefore)
{
    // A member whose last symbol ends in its last packed byte, with that
    // byte cut off and the packed size lowered to match.
    Rar20Writer w;
    w.LzBlockWith(RarFullLzLengths());
    w.Literals("a member that ends in its last packed byte ~~~");
    RarTestMember whole = RarPackedMember("m", w.Finish(), w.Expected());
    RarTestMember cut = whole;
    cut.data.pop_back();
    RarTempFile intact(RarArchiveBuilder().AddMember(whole).WriteTemp("intact"));
    RarTempFile shortened(RarArchiveBuilder().AddMember(cut).WriteTemp("cut"));
    {
        SCOPED_TRACE("the whole member extracted before");
        ExpectFreshAfter({{intact.path(), {"m"}}}, shortened.path(), {"m"}, 0);
    }
    {
        // In a solid archive behind the whole member, which the walk
        // decodes first: the missing byte is not taken from it either.
        SCOPED_TRACE("the whole member decoded before in the same walk");
        RarTestMember lead = whole;
        lead.name = "lead";
        RarTempFile solid(RarArchiveBuilder(0x08).AddMember(lead).AddMember(cut).WriteTemp("behind"));
        ExpectFreshAfter({}, solid.path(), {"m"}, 0);
    }
}

// The real solid archive with the packed size of its first member, p5.bin,
// one byte short (its header CRC made to match).
Bytes SolidFixtureWithFirstMemberShort()
{
    FILE *f = fopen(RarFixturePath("zxtune__test_v2solid5.rar").c_str(), "rb");
    Bytes bytes;
    if (f) {
        for (int c; (c = fgetc(f)) != EOF;)
            bytes.push_back(uint8_t(c));
        fclose(f);
    }
    const size_t block = 7 + rar_load16(bytes.data() + 7 + 5);   // behind the marker and main header
    const size_t header_size = rar_load16(bytes.data() + block + 5);
    EXPECT_EQ(std::string(bytes.begin() + long(block) + 32, bytes.begin() + long(block) + 38), "p5.bin");
    uint32_t packed = rar_load32(bytes.data() + block + 7) - 1;
    for (int i = 0; i < 4; ++i)
        bytes[block + 7 + size_t(i)] = uint8_t(packed >> (8 * i));
    uint32_t crc = TestCrc32(bytes.data() + block + 2, header_size - 2);
    bytes[block] = uint8_t(crc);
    bytes[block + 1] = uint8_t(crc >> 8);
    return bytes;
}

TEST(RarKeptState, RealSolidMemberOneByteShortFailsWhateverCameBefore)
{
    RarTempFile shortened(RarWriteTempFile(SolidFixtureWithFirstMemberShort(), "short"));
    const std::string intact = RarFixturePath("zxtune__test_v2solid5.rar");
    ExpectFreshAfter({{intact, {"p5.bin"}}}, shortened.path(), {"p5.bin"}, 0);
    ExpectFreshAfter({{intact, {"p5_solid.bin"}}}, shortened.path(), {"p5.bin"}, 0);
}

TEST(RarKeptState, AContinuingMemberWithNothingBeforeItStartsFresh)
{
    // "one" leaves tables (LZ, or multimedia with its predictor) that
    // "two", flagged as going on with the stream, is written for; "two"
    // reads no tables of its own.
    struct Case {
        const char *name;
        bool audio;
    };
    for (const Case &c : {Case{"LZ tables", false}, Case{"multimedia tables", true}}) {
        SCOPED_TRACE(c.name);
        Rar20Writer w;
        if (c.audio) {
            w.AudioBlockWith(2, RarFullAudioLengths(2));
            for (char ch : std::string("first, in two channels"))
                w.AudioByte(uint8_t(ch));
        } else {
            w.LzBlockWith(RarFullLzLengths());
            w.Literals("first");
        }
        RarTestMember one = RarPackedMember("one", w.Finish(), w.Expected());
        Rar20Writer next = Rar20Writer::Continue(w);
        if (c.audio) {
            for (char ch : std::string("second, the same"))
                next.AudioByte(uint8_t(ch));
        } else {
            next.Literals("second");
        }
        RarTestMember two = RarPackedMember("two", next.Finish(), next.Expected(), 0x10);

        RarTempFile p(RarArchiveBuilder().AddMember(one).WriteTemp("p"));
        RarTempFile f(RarArchiveBuilder().AddMember(two).WriteTemp("f"));
        RarTempFile both(RarArchiveBuilder().AddMember(one).AddMember(two).WriteTemp("both"));
        RarTempFile solid(RarArchiveBuilder(0x08).AddMember(one).AddMember(two).WriteTemp("solid"));
        ASSERT_EQ(RarExtract(solid.path(), "two").data, next.Expected());   // the stream as written

        {
            SCOPED_TRACE("another archive before");
            ExpectFreshAfter({{p.path(), {"one"}}}, f.path(), {"two"}, 0);
        }
        {
            SCOPED_TRACE("the member before it, in an archive not marked solid");
            ExpectFreshAfter({{both.path(), {"one"}}}, both.path(), {"two"}, 0);
        }
        {
            SCOPED_TRACE("the same stream, solid, before");
            ExpectFreshAfter({{solid.path(), {"two"}}}, f.path(), {"two"}, 0);
        }
    }
}

}  // namespace
