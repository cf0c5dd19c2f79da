// The extract loop: the real archives behave as their MANIFEST lines say,
// and every way an extraction fails ends with its log entry.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "rar_archive_builder.h"
#include "rar_internal.h"
#include "rar_log_capture.h"
#include "rar_writer.h"
#include "vostrel.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC signals AddressSanitizer with __SANITIZE_ADDRESS__, while Clang reports it through
// __has_feature, so either compiler ends up defining the same macro.
#define RAR_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAR_TEST_SANITIZED 1
#endif
#endif

namespace {

using Bytes = std::vector<uint8_t>;

#ifdef RAR_TEST_SANITIZED
// Under AddressSanitizer freeing a block of hundreds of megabytes takes
// seconds; members stating more are extracted in the normal build only.
const uint32_t kLargestExtracted = 64u << 20;
#else
// No member's uint32_t stated size can exceed this value, so the normal build skips nothing. Its
// equality with 0xFFFFFFFF also tells the manifest test that it is in the normal build.
const uint32_t kLargestExtracted = 0xFFFFFFFFu;
#endif

// The directory comes from a macro set at build time. Every archive path, and the expected/
// subdirectory, is built by appending to it.
const std::string kFixtures = std::string(PENDERLIN_FIXTURES_DIR) + "/rar/";

// If the file cannot be opened, the EXPECT records the failure and the function returns an empty
// vector. Any comparison against expected bytes then fails as well, instead of the test crashing.
Bytes ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies only the characters of s, never a terminating zero, so B("") is an empty buffer.
Bytes B(const std::string &s) { return Bytes(s.begin(), s.end()); }

/* ---- The real archives -------------------------------------------------- */

struct FixtureCase {
    // Looked up by name through RarExtract, so it must match a member's listed name the way the
    // extractor compares names.
    const char *archive;
    const char *member;
    // Null and the empty string are separate cases: the encrypted-member table lists both, and
    // each expects the CRC entry.
    const char *password;
    // 1 for success and 0 for failure. The loop also expects the output buffer to exist exactly
    // when this is 1.
    int result;
    const char *expected_file;     // in expected/, or null
    const char *expected_text;     // or the contents themselves, or null
    // An empty initializer {} leaves both values zero, so the size and CRC check is skipped for
    // that row.
    uint32_t size_and_crc[2];      // when neither: the length and CRC-32, if non-zero
    const char *log_entry;         // an entry the log must hold, or null
};

// The log check uses std::find on whole entries, so these strings must equal the logged text
// exactly, including punctuation.
const char kCrcEntry[] = "CRC32 error - file couldn't be decompressed correctly!";
const char kMethodEntry[] = "unknown compression method";

// Each row is checked against whichever of expected_file, expected_text, size_and_crc and
// log_entry it sets. A row that sets none only checks result and buffer presence.
const FixtureCase kFixtureCases[] = {
    // RAR 2.0 packed members of every method, multimedia, solid.
    {"zxtune__test_v2.rar", "p0.bin", nullptr, 1, "zxtune__etalon.bin", nullptr, {}, nullptr},
    {"zxtune__test_v2.rar", "p1.bin", nullptr, 1, "zxtune__etalon.bin", nullptr, {}, nullptr},
    {"zxtune__test_v2.rar", "p2.bin", nullptr, 1, "zxtune__etalon.bin", nullptr, {}, nullptr},
    {"zxtune__test_v2.rar", "p3.bin", nullptr, 1, "zxtune__etalon.bin", nullptr, {}, nullptr},
    {"zxtune__test_v2.rar", "p4.bin", nullptr, 1, "zxtune__etalon.bin", nullptr, {}, nullptr},
    {"zxtune__test_v2.rar", "p5.bin", nullptr, 1, "zxtune__etalon.bin", nullptr, {}, nullptr},
    {"zxtune__test_v2.rar", "pMM.bin", nullptr, 1, "zxtune__etalon.bin", nullptr, {}, nullptr},
    {"zxtune__test_v2solid5.rar", "p5.bin", nullptr, 1, "zxtune__etalon.bin", nullptr, {}, nullptr},
    {"zxtune__test_v2solid5.rar", "p5_solid.bin", nullptr, 1, "zxtune__etalon.bin", nullptr, {}, nullptr},
    {"junrar__audio_BoatModernEnglish-audio-text-unpack20.rar", "BoatModernEnglish.wav", nullptr, 1,
     "junrar__BoatModernEnglish.wav", nullptr, {}, nullptr},
    {"junrar__audio_BoatModernEnglish-audio-text-unpack20.rar", "LICENSE.txt", nullptr, 1, nullptr, nullptr,
     {107, 0x8eaf20c4}, nullptr},
    {"sharpcompress__Rar2.rar", "exe\\test.exe", nullptr, 1, "sharpcompress__test.exe", nullptr, {}, nullptr},
    {"sharpcompress__Rar2.rar", "jpg/test.jpg", nullptr, 1, "sharpcompress__test.jpg", nullptr, {}, nullptr},
    // Encrypted members.
    {"junrar__rar20-password-compressed.rar", "SECRET.TXT", "password", 1, nullptr, nullptr, {87, 0x967e05a2},
     nullptr},
    {"junrar__rar20-password-compressed.rar", "SECRET.TXT", nullptr, 0, nullptr, nullptr, {}, kCrcEntry},
    {"junrar__rar20-password-compressed.rar", "SECRET.TXT", "", 0, nullptr, nullptr, {}, kCrcEntry},
    {"junrar__rar20-password-compressed.rar", "SECRET.TXT", "Password", 0, nullptr, nullptr, {}, kCrcEntry},
    {"junrar__rar20-password-stored.rar", "SECRET.TXT", "password", 1, nullptr, nullptr, {87, 0x967e05a2},
     nullptr},
    {"junrar__rar20-password-stored.rar", "SECRET.TXT", nullptr, 0, nullptr, nullptr, {}, kCrcEntry},
    {"junrar__rar15-password-stored.rar", "SECRET.TXT", "password", 0, nullptr, nullptr, {},
     "Old Crypt() not supported!"},
    // Stored members; data behind comments and extended times.
    {"rarfile__rar202-comment-nopsw.rar", "FILE1.TXT", nullptr, 1, nullptr, "file1\r\n", {}, nullptr},
    {"rarfile__rar202-comment-nopsw.rar", "FILE2.TXT", nullptr, 1, nullptr, "file2\r\n", {}, nullptr},
    {"libarchive__test_read_format_rar.rar", "test.txt", nullptr, 1, nullptr, nullptr, {20, 0xbec8a242}, nullptr},
    {"libarchive__test_read_format_rar.rar", "testlink", nullptr, 1, nullptr, nullptr, {8, 0xb6c9447b}, nullptr},
    {"libarchive__test_read_format_rar.rar", "testdir/test.txt", nullptr, 1, nullptr, nullptr, {20, 0xbec8a242},
     nullptr},
    {"libarchive__test_read_format_rar_noeof.rar", "test.txt", nullptr, 1, nullptr, nullptr, {}, nullptr},
    {"libarchive__test_read_format_rar_subblock.rar", "test.txt", nullptr, 1, nullptr, nullptr, {}, nullptr},
    {"junrar__abnormal_bad-header-crc.rar", "payload.txt", nullptr, 1, nullptr, nullptr, {27, 0x1d02b36e},
     "file header broken"},
    {"junrar__sibling-prefix-traversal.rar", "../extract_evil/pwned.txt", nullptr, 1, nullptr, nullptr,
     {24, 0x1e109f1c}, nullptr},
    {"rarfile__rar15-comment.rar", "FILE2.TXT", nullptr, 1, nullptr, nullptr, {}, nullptr},
    // Versions the RAR 2.0 method does not unpack.
    {"bitplane__readme_154_normal.rar", "README.md", nullptr, 0, nullptr, nullptr, {}, kCrcEntry},
    {"rarfile__rar15-comment.rar", "FILE1.TXT", nullptr, 0, nullptr, nullptr, {}, kCrcEntry},
    {"sharpcompress__Rar15.rar", "EXE\\TEST.EXE", nullptr, 0, nullptr, nullptr, {}, kCrcEntry},
    {"rarfile__rar3-solid.rar", "stest1.txt", nullptr, 0, nullptr, nullptr, {}, kMethodEntry},
    {"rarfile__rar3-solid.rar", "stest2.txt", nullptr, 0, nullptr, nullptr, {}, kMethodEntry},
    {"sharpcompress__Rar.rar", "exe\\test.exe", nullptr, 0, nullptr, nullptr, {}, kMethodEntry},
    {"junrar__abnormal_method36.rar", "foo\\bar.txt", nullptr, 0, nullptr, nullptr, {}, kMethodEntry},
    {"junrar__parent-dir.rar", "..\\..\\tmp\\existing-file", nullptr, 0, nullptr, nullptr, {}, kMethodEntry},
    {"junrar__mkdir-escape.rar", "../extract_evil/../extract/payload.txt", nullptr, 0, nullptr, nullptr, {},
     kMethodEntry},
    // Damaged and hostile.
    {"bitplane__readme_154_normal.bitflip.rar", "README.md", nullptr, 0, nullptr, nullptr, {}, kCrcEntry},
    {"bitplane__readme_154_normal.trunc-half.rar", "README.md", nullptr, 0, nullptr, nullptr, {}, kCrcEntry},
    {"junrar__abnormal_void-dist-v20.rar", "void20", nullptr, 0, nullptr, nullptr, {}, kCrcEntry},
    {"junrar__solid_v20-solid-negative-backref.rar", "f0", nullptr, 0, nullptr, nullptr, {}, kCrcEntry},
    // Its first block lacks the flag for the data behind it: the walk never reaches f1.
    {"junrar__solid_v20-solid-negative-backref.rar", "f1", nullptr, 0, nullptr, nullptr, {}, nullptr},
    {"junrar__abnormal_mainHeaderNull.rar", "x", nullptr, 0, nullptr, nullptr, {}, "Not a RAR file"},
    {"junrar__rar14-password-stored.rar", "x", nullptr, 0, nullptr, nullptr, {}, "Not a RAR file"},
    {"ssokolow__testfile.rar3.wincon.sfx.exe", "testfile.txt", nullptr, 0, nullptr, nullptr, {}, "Not a RAR file"},
};

// Its one member states 454 MB.
const FixtureCase kLargeFixtureCase = {"sharpcompress__Rar.malformed_512byte.rar",
                                       "dist\\files\\bin\\res\\common.pak", nullptr, 0, nullptr, nullptr, {},
                                       kMethodEntry};

TEST(RarExtractFixtures, BehaveAsTheManifestSays)
{
    // The table is copied into a vector so the 454 MB case can be appended only in the unsanitized
    // build.
    std::vector<FixtureCase> cases(std::begin(kFixtureCases), std::end(kFixtureCases));
    if (kLargestExtracted == 0xFFFFFFFFu)
        cases.push_back(kLargeFixtureCase);
    for (const FixtureCase &c : cases) {
        // Names the archive and member in every failure message raised inside this iteration.
        SCOPED_TRACE(std::string(c.archive) + " " + c.member);
        // The capture is created before the call, so it holds only the entries this extraction
        // logs.
        RarLogCapture log;
        RarExtraction x = RarExtract(kFixtures + c.archive, c.member, c.password);
        EXPECT_EQ(x.result, c.result);
        // A success must hand back a buffer and a failure must not, so result and buffer presence
        // are tied together.
        EXPECT_EQ(x.buffer, c.result == 1);
        if (c.expected_file) {
            EXPECT_TRUE(x.data == ReadFile(kFixtures + "expected/" + c.expected_file));
        }
        if (c.expected_text) {
            EXPECT_EQ(x.data, B(c.expected_text));
        }
        if (c.size_and_crc[0]) {
            EXPECT_EQ(x.data.size(), c.size_and_crc[0]);
            EXPECT_EQ(TestCrc32(x.data.data(), x.data.size()), c.size_and_crc[1]);
        }
        if (c.log_entry) {
            std::vector<std::string> entries = log.Entries();
            // On a miss, the whole captured log is printed to show what was logged instead.
            EXPECT_NE(std::find(entries.begin(), entries.end(), c.log_entry), entries.end()) << log.Text();
        }
    }
}

// Every member of every archive, with and without a password: nothing
// crashes, and a success hands back exactly the listed size.
TEST(RarExtractFixtures, EveryMemberOfEveryArchive)
{
    // This list includes archives the manifest table does not cover, such as the loop, overflow
    // and invalid ones. It only requires that nothing crashes and that successes match the
    // listing.
    const char *archives[] = {
        "bitplane__readme_154_normal.bitflip.rar", "bitplane__readme_154_normal.rar",
        "bitplane__readme_154_normal.trunc-half.rar", "junrar__abnormal_bad-header-crc.rar",
        "junrar__abnormal_corrupt-header.rar", "junrar__abnormal_loop1.rar", "junrar__abnormal_mainHeaderNull.rar",
        "junrar__abnormal_method36.rar", "junrar__abnormal_void-dist-v20.rar",
        "junrar__audio_BoatModernEnglish-audio-text-unpack20.rar", "junrar__mkdir-escape.rar",
        "junrar__parent-dir.rar", "junrar__rar14-password-stored.rar", "junrar__rar15-password-stored.rar",
        "junrar__rar20-password-compressed.rar", "junrar__rar20-password-stored.rar",
        "junrar__sibling-prefix-traversal.rar", "junrar__solid_v20-solid-negative-backref.rar",
        "libarchive__test_read_format_rar.rar", "libarchive__test_read_format_rar_endarc_huge.rar",
        "libarchive__test_read_format_rar_invalid1.rar", "libarchive__test_read_format_rar_noeof.rar",
        "libarchive__test_read_format_rar_overflow.rar", "libarchive__test_read_format_rar_ppmd_use_after_free.rar",
        "libarchive__test_read_format_rar_subblock.rar", "rarfile__rar15-comment.rar",
        "rarfile__rar202-comment-nopsw.rar", "rarfile__rar3-solid.rar", "sharpcompress__Rar.malformed_512byte.rar",
        "sharpcompress__Rar.rar", "sharpcompress__Rar15.rar", "sharpcompress__Rar2.rar",
        "ssokolow__testfile.rar3.wincon.sfx.exe", "zxtune__test_v2.rar", "zxtune__test_v2solid5.rar",
    };
    int extracted = 0;
    for (const char *a : archives) {
        SCOPED_TRACE(a);
        std::string path = kFixtures + a;
        RarListNode *list = nullptr;
        // The count the call returns is not checked. An archive that cannot be listed leaves list
        // null, and the inner loop then does nothing.
        rar_list_archive(path.c_str(), &list);
        for (RarListNode *n = list; n; n = n->next) {
            // Members stating more than the sanitized limit (64u << 20, i.e. 64 MiB) are skipped.
            // In the normal build nothing is skipped.
            if (n->unpacked_size > kLargestExtracted)
                continue;
            // Each member is tried twice, once without a password and once with "password", so the
            // encrypted fixtures succeed on one of the two passes.
            for (const char *pw : {static_cast<const char *>(nullptr), "password"}) {
                RarExtraction x = RarExtract(path, n->name, pw);
                if (x.result == 1) {
                    // Success is checked against the listing's own size and CRC, not against a
                    // manifest row.
                    EXPECT_EQ(x.data.size(), n->unpacked_size) << n->name;
                    EXPECT_EQ(TestCrc32(x.data.data(), x.data.size()), n->file_crc) << n->name;
                    ++extracted;
                } else {
                    EXPECT_FALSE(x.buffer);
                }
            }
        }
        // Freed only after every RarExtract for this archive, because those calls read n->name
        // from the list.
        rar_release_list(list);
    }
    // Counts successes over both passes of every archive; more than 40 must succeed.
    EXPECT_GT(extracted, 40);
}

TEST(RarExtractFixtures, MemberWhoseNameHoldsAZeroByte)
{
    // The third file of Rar2.rar stores a Unicode name behind a zero byte;
    // its name as listed (up to the zero byte) finds it.
    std::string path = kFixtures + "sharpcompress__Rar2.rar";
    RarListNode *list = nullptr;
    // Requires exactly five listed nodes, which guarantees the four next links below exist.
    ASSERT_EQ(rar_list_archive(path.c_str(), &list), 5);
    // Four links from the head reach the fifth, and last, listed node.
    RarListNode *third = list->next->next->next->next;
    RarExtraction x = RarExtract(path, third->name);
    // Released only after RarExtract has used third->name, which lives in the list.
    rar_release_list(list);
    EXPECT_EQ(x.result, 1);
    EXPECT_EQ(x.data.size(), 15498u);
    EXPECT_EQ(TestCrc32(x.data.data(), x.data.size()), 0x9bd160fau);
}

/* ---- Failures of the extract loop --------------------------------------- */

// The entries logged from the extraction entry to the failure entry, the
// two themselves left out.
std::vector<std::pair<unsigned, std::string>> Between(const RarLogCapture &log)
{
    // Lines and entries are paired by index. If one list is longer, its extra items are dropped.
    std::vector<unsigned> lines = log.Lines();
    std::vector<std::string> entries = log.Entries();
    std::vector<std::pair<unsigned, std::string>> out;
    // Every other entry keeps its original order, so a comparison with an expected Entries also
    // checks the order.
    for (size_t i = 0; i < lines.size() && i < entries.size(); ++i)
        if (lines[i] != 354 && lines[i] != 397)
            out.push_back({lines[i], entries[i]});
    return out;
}

using Entries = std::vector<std::pair<unsigned, std::string>>;

struct FailureCase {
    const char *name;
    // A factory instead of a built archive, so each iteration builds a fresh builder when it calls
    // it.
    std::function<RarArchiveBuilder()> archive;
    const char *member;
    Entries entries;
};

// Packs one LZ block of literals that spell out the name, so every member made here has distinct
// contents. version overrides unpack_version, and the failure cases use 29 and 12 to get the
// method entry.
RarTestMember Packed(const std::string &name, uint8_t version = 20)
{
    Rar20Writer w;
    w.LzBlock();
    w.Literals("a small packed member of " + name);
    Bytes packed = w.Finish();
    RarTestMember m = RarPackedMember(name, packed, w.Expected());
    m.unpack_version = version;
    return m;
}

TEST(RarExtractFailures, EachWithItsEntry)
{
    // Captured by value in the sub-block lambda, so the builder can use it after this scope's
    // cases array is built.
    const Bytes sub_body = {1, 2, 3};
    const FailureCase cases[] = {
        {"member not in the archive",
         [] { return RarArchiveBuilder().AddMember(RarStoredMember("a.txt", "a")); }, "b.txt", {}},
        {"sub-block before the member",
         [sub_body] {
             RarArchiveBuilder b;
             b.AddMember(RarStoredMember("first.txt", "1"));
             // A non-member block goes between the two members, so reaching second.txt means
             // walking past it; that walk logs the sub-header entry.
             b.AddBlock(0x77, 0, sub_body);
             b.AddMember(RarStoredMember("second.txt", "2"));
             return b;
         },
         "second.txt",
         {{903, "Sorry, sub-headers not supported."}}},
        {"version above 20",
         [] { return RarArchiveBuilder().AddMember(Packed("m", 29)); }, "m", {{937, kMethodEntry}}},
        {"version below 13",
         [] { return RarArchiveBuilder().AddMember(Packed("m", 12)); }, "m", {{937, kMethodEntry}}},
        {"an earlier member of another version in a solid archive",
         [] { return RarArchiveBuilder(0x08).AddMember(Packed("old", 29)).AddMember(Packed("new")); }, "new",
         {{937, kMethodEntry}}},
        {"CRC-32 differs",
         [] {
             RarTestMember m = RarStoredMember("m", "contents");
             // Flipping the lowest bit guarantees the stored CRC differs from the real CRC of
             // "contents".
             m.file_crc ^= 1;
             return RarArchiveBuilder().AddMember(m);
         },
         "m", {{969, kCrcEntry}}},
        {"packed data shorter than the member",
         [] {
             RarTestMember m = RarStoredMember("m", "contents");
             // Keeps 4 of the 8 stored bytes of "contents" and leaves the other member fields as
             // RarStoredMember set them. Extraction reaches the end of the data early and ends in
             // the CRC entry.
             m.data.resize(4);
             return RarArchiveBuilder().AddMember(m);
         },
         "m", {{969, kCrcEntry}}},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The builder is written to a temporary file that the RarTempFile owns for this iteration.
        RarTempFile file(c.archive().WriteTemp("fail"));
        RarLogCapture log;
        RarExtraction x = RarExtract(file.path(), c.member);
        EXPECT_EQ(x.result, 0);
        EXPECT_FALSE(x.buffer);
        // The whole filtered log is compared, so an extra or missing entry between the two framing
        // entries fails the case. The not-found case expects none at all.
        EXPECT_EQ(Between(log), c.entries);
    }
}

TEST(RarExtractFailures, ArchiveThatCannotBeOpenedOrIsNoRar)
{
    RarLogCapture log;
    EXPECT_EQ(RarExtract("/nonexistent/dir/none.rar", "m").result, 0);
    // An unopenable path must log exactly one entry between the framing entries.
    EXPECT_EQ(Between(log), (Entries{{866, "Error opening file."}}));

    // Cleared so the junk-file check sees only its own entries.
    log.Clear();
    RarTempFile junk(RarWriteTempFile(B("this is not an archive at all"), "junk"));
    EXPECT_EQ(RarExtract(junk.path(), "m").result, 0);
    Entries e = Between(log);
    ASSERT_FALSE(e.empty());
    // Only the last entry is pinned, because junk input may log other entries before it is
    // rejected as not a RAR file.
    EXPECT_EQ(e.back(), (std::pair<unsigned, std::string>{859, "Not a RAR file"}));
}

TEST(RarExtractLoop, SolidArchivesDecodeTheMembersBefore)
{
    // The second member continues the first's stream; in a solid archive
    // it extracts, on its own (archive not solid) it cannot.
    Rar20Writer a;
    a.LzBlockWith(RarFullLzLengths());
    a.Literals("first member, whose bytes the second refers to");
    Bytes a_packed = a.Finish();
    // Continues a's coder state, so b's match refers back to bytes that only a's decoded output
    // provides.
    Rar20Writer b = Rar20Writer::Continue(a);
    b.Match(30, 40);
    Bytes b_packed = b.Finish();
    // 0x08 is the main-header flag the failure cases use for a solid archive. Without it, b is
    // decoded on its own and its back-reference cannot be resolved.
    for (uint16_t main_flags : {uint16_t(0x08), uint16_t(0)}) {
        RarArchiveBuilder builder(main_flags);
        builder.AddMember(RarPackedMember("a", a_packed, a.Expected()));
        // A stored member sits between a and b, so b succeeds only if a's decoded history is kept
        // across it.
        builder.AddMember(RarStoredMember("stored", "in between"));
        builder.AddMember(RarPackedMember("b", b_packed, b.Expected(), 0x10));
        RarTempFile file(builder.WriteTemp("solid"));
        RarExtraction x = RarExtract(file.path(), "b");
        if (main_flags) {
            EXPECT_EQ(x.result, 1);
            EXPECT_EQ(x.data, b.Expected());
        } else {
            EXPECT_EQ(x.result, 0);
        }
    }
}

TEST(RarExtractLoop, FirstMatchingNameIsTheOneExtracted)
{
    RarTempFile file(RarArchiveBuilder()
                         .AddMember(RarStoredMember("DIR\\FILE.TXT", "first"))
                         .AddMember(RarStoredMember("dir/file.txt", "second"))
                         .WriteTemp("names"));
    // Both members fit this name, and the first one in the archive wins.
    EXPECT_EQ(RarExtract(file.path(), "dir/file.txt").data, B("first"));
    // This name also resolves to the first member, so the lookup here ignores case and treats
    // '\\', '/' and '_' alike.
    EXPECT_EQ(RarExtract(file.path(), "Dir_File.txt").data, B("first"));
}

TEST(RarExtractLoop, EmptyMembersGiveABuffer)
{
    Rar20Writer w;
    // The block holds no symbols, so Finish yields a packed stream that decodes to nothing. The
    // packed member's expected data is {}.
    w.LzBlock();
    Bytes packed = w.Finish();
    RarTempFile file(RarArchiveBuilder()
                         .AddMember(RarPackedMember("packed", packed, {}))
                         .AddMember(RarStoredMember("stored", ""))
                         .WriteTemp("empty"));
    for (const char *name : {"packed", "stored"}) {
        RarExtraction x = RarExtract(file.path(), name);
        EXPECT_EQ(x.result, 1) << name;
        // An empty success still hands back a buffer, which keeps buffer presence tied to result
        // == 1.
        EXPECT_TRUE(x.buffer) << name;
        EXPECT_TRUE(x.data.empty()) << name;
    }
}

#ifndef RAR_TEST_SANITIZED
// A stated size of 4 GiB: the output buffer is reserved at that size (or
// cannot be), nothing is decoded, and the call fails cleanly. Left out
// under AddressSanitizer, whose bookkeeping of such a block is costly.
TEST(RarExtractLoop, HugeStatedSizesFailCleanly)
{
    // 0x30 selects a stored member and any other value a packed one, so both paths get the 4 GiB
    // size.
    for (uint8_t method : {uint8_t(0x30), uint8_t(0x33)}) {
        SCOPED_TRACE(int(method));
        RarTestMember m = method == 0x30 ? RarStoredMember("m", "tiny") : Packed("m");
        // Only the header's size changes; the data stays "tiny" or the short packed block.
        m.unpacked_size = 0xFFFFFFFFu;
        RarTempFile file(RarArchiveBuilder().AddMember(m).WriteTemp("huge"));
        RarLogCapture log;
        RarExtraction x = RarExtract(file.path(), "m");
        EXPECT_EQ(x.result, 0);
        Entries e = Between(log);
        ASSERT_EQ(e.size(), 1u);
        // Either the CRC entry's source (969, as in the CRC cases) or the output-buffer allocation
        // failure (920, as in AllocationFailures), depending on whether the reservation succeeds.
        EXPECT_TRUE(e[0].first == 969 || e[0].first == 920);
    }
}

// Runs f in a child whose address space is limited to what it uses now and
// `spare` bytes more; with `exhaust`, the heap is used up first and 256 KiB
// given back, so that no freed block can serve a large request. Returns
// f's result.
int WithLittleMemory(size_t spare, bool exhaust, int (*f)())
{
    // Forking lets the limit and the heap exhaustion affect only the child, never the test
    // process.
    pid_t pid = fork();
    if (pid == 0) {
        // The address space in use now, from /proc/self/statm (pages).
        long pages = 0;
        // The first field of statm is the total program size in pages. If it cannot be read, the
        // limit becomes just spare bytes.
        if (FILE *s = fopen("/proc/self/statm", "r")) {
            if (fscanf(s, "%ld", &pages) != 1)
                pages = 0;
            fclose(s);
        }
        rlimit lim;
        // Soft and hard limits are both set, so the child cannot raise them again. For example,
        // 10000 pages of 4096 bytes plus 256 MiB spare gives about 40 MB + 256 MiB.
        lim.rlim_cur = lim.rlim_max = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + spare;
        setrlimit(RLIMIT_AS, &lim);
        if (exhaust) {
            std::vector<void *> held;
            // Up to 65536 blocks of 16 KiB, at most 1 GiB. Allocation stops at that many or at the
            // first malloc failure.
            held.reserve(1 << 16);
            while (held.size() < held.capacity()) {
                void *p = malloc(16 << 10);
                if (!p)
                    break;
                held.push_back(p);
            }
            // Freeing 16 blocks of 16 KiB returns 256 KiB. Each freed block is smaller than the 1
            // MiB window, so none can serve it.
            for (int i = 0; i < 16 && !held.empty(); ++i) {
                free(held.back());
                held.pop_back();
            }
        }
        // _exit skips atexit handlers and static destructors, so the child does not run the test
        // framework's shutdown a second time.
        _exit(f());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal, for example after running out of memory, reports -1. That
    // differs from both 0 and 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A global because FailsWith is reached through a plain function pointer that cannot capture. It
// is set before fork, so the child inherits it.
std::string g_alloc_archive;

// 1: the call failed with `line` logged and nothing else between the
// extraction entry and the failure entry.
int FailsWith(unsigned line)
{
    RarLogCapture log;
    RarExtraction x = RarExtract(g_alloc_archive, "m");
    Entries e = Between(log);
    // Returns 1 only if the call failed, gave no buffer, and logged exactly one entry, from the
    // given line.
    return x.result == 0 && !x.buffer && e.size() == 1 && e[0].first == line ? 1 : 0;
}

TEST(RarExtractLoop, AllocationFailures)
{
    // The output buffer: a member stating 3 GiB with 256 MiB to spare.
    RarTestMember m = Packed("m");
    // 3u << 30 is 3 GiB, far beyond the 256 MiB spare, so reserving the output buffer must fail.
    m.unpacked_size = 3u << 30;
    RarTempFile big(RarArchiveBuilder().AddMember(m).WriteTemp("alloc"));
    g_alloc_archive = big.path();
    // The lambda captures nothing, so it converts to the int(*)() that WithLittleMemory takes.
    EXPECT_EQ(WithLittleMemory(256u << 20, false, [] { return FailsWith(920); }), 1);

    // The window: 1 MiB when only small blocks are left.
    RarTempFile small(RarArchiveBuilder().AddMember(Packed("m")).WriteTemp("alloc"));
    g_alloc_archive = small.path();
    // The member is small, so the output buffer fits, but with the heap exhausted and 1 MiB spare
    // the window allocation is the one expected to fail.
    EXPECT_EQ(WithLittleMemory(1u << 20, true, [] { return FailsWith(874); }), 1);
}
#endif

}  // namespace
