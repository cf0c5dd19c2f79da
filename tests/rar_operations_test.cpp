// The extraction wrapper: what it copies, what it logs (never the
// password), what it hands back, and the input it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rar_archive_builder.h"
#include "rar_internal.h"
#include "rar_log_capture.h"
#include "vostrel.h"

namespace {

// Password passed to the wrapper in the password tests; the log is searched for both the whole
// string and a fragment of it, so a partial copy in the log is also caught.
const char kSecret[] = "Zq7#secret-Pw!do-not-log";

// Returns true only when every byte in the range is zero; a size of 0 counts as all zero. Used to
// check that the global password buffer is wiped after each call.
bool AllZero(const char *buffer, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (buffer[i] != 0)
            return false;
    return true;
}

// The return code of one call, plus the buffer pointer and length written through its
// out-parameters.
struct Extraction {
    int result;
    unsigned char *data;
    unsigned size;
};

Extraction Extract(const std::string &member, const std::string &archive, const char *password)
{
    // Seeded with a non-null pointer and a nonzero size, so the checks for null and 0 on failure
    // can only pass if the call overwrote both outputs.
    Extraction e{-1, reinterpret_cast<unsigned char *>(0x1), 12345};
    e.result = rar_extract_to_memory(&e.data, &e.size, member.c_str(), archive.c_str(), password);
    return e;
}

// Each test gets a fresh temp archive with two stored members: one whose name uses a backslash
// separator, and one with no data.
class RarExtractWrapper : public ::testing::Test {
protected:
    RarTempFile archive_{RarArchiveBuilder()
                             .AddMember(RarStoredMember("docs\\readme.txt", "hello, reader"))
                             .AddMember(RarStoredMember("empty.txt", ""))
                             .WriteTemp("wrapper")};
};

}  // namespace

TEST_F(RarExtractWrapper, SuccessHandsBackTheBufferAndLogsItsLength)
{
    RarLogCapture log;
    Extraction e = Extract("docs/README.TXT", archive_.path(), nullptr);
    ASSERT_EQ(e.result, 1);
    ASSERT_NE(e.data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(e.data), e.size), "hello, reader");
    free(e.data);
    const std::vector<unsigned> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), 354u);
    EXPECT_EQ(lines.back(), 397u);
    EXPECT_EQ(log.Entries().back(), "Extracted 13 Bytes.");
    EXPECT_EQ(rar_arc_file, nullptr);
}

// An empty member still returns a non-null buffer of length 0, which the caller frees. A null
// pointer therefore signals only failure, never an empty result.
TEST_F(RarExtractWrapper, EmptyMemberGivesABufferOfLengthZero)
{
    Extraction e = Extract("empty.txt", archive_.path(), nullptr);
    ASSERT_EQ(e.result, 1);
    EXPECT_NE(e.data, nullptr);
    EXPECT_EQ(e.size, 0u);
    free(e.data);
}

// A missing member gives exactly two entries: an opening one naming the member and the archive,
// then the failure entry. The global output buffer and archive handle are both reset to null.
TEST_F(RarExtractWrapper, MissingMemberFailsWithTheFailureEntry)
{
    RarLogCapture log;
    Extraction e = Extract("nothere.txt", archive_.path(), nullptr);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.data, nullptr);
    EXPECT_EQ(e.size, 0u);
    EXPECT_EQ(log.Lines(), (std::vector<unsigned>{354, 397}));
    const std::vector<std::string> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[0].find("nothere.txt"), std::string::npos);
    EXPECT_NE(entries[0].find(archive_.path()), std::string::npos);
    EXPECT_EQ(entries[1], "Error - couldn't extract >nothere.txt< and allocated 0 Bytes of unused memory!");
    EXPECT_EQ(rar_out_buffer, nullptr);
    EXPECT_EQ(rar_arc_file, nullptr);
}

// Three runs: a success, a missing member and a missing archive. The log shows the member name, so
// it is not empty, yet holds no part of the password. The password buffer ends all zero.
TEST_F(RarExtractWrapper, PasswordNeverReachesTheLogAndIsWipedAfterwards)
{
    RarLogCapture log;
    Extraction e = Extract("docs\\readme.txt", archive_.path(), kSecret);
    free(e.data);
    e = Extract("nothere.txt", archive_.path(), kSecret);
    free(e.data);
    e = Extract("x", "/nonexistent-penderlin-dir/a.rar", kSecret);
    const std::string text = log.Text();
    EXPECT_EQ(text.find(kSecret), std::string::npos);
    EXPECT_EQ(text.find("secret-Pw"), std::string::npos);
    EXPECT_NE(text.find("docs\\readme.txt"), std::string::npos);
    EXPECT_TRUE(AllZero(rar_password, sizeof rar_password));
}

// A password given to one call must not carry over. After it is wiped, a call with a null password
// still opens the unencrypted member.
TEST_F(RarExtractWrapper, NullPasswordAfterOneGivenRunsWithout)
{
    Extraction e = Extract("nothere.txt", archive_.path(), kSecret);
    EXPECT_TRUE(AllZero(rar_password, sizeof rar_password));
    e = Extract("docs\\readme.txt", archive_.path(), nullptr);
    EXPECT_EQ(e.result, 1);
    free(e.data);
    EXPECT_TRUE(AllZero(rar_password, sizeof rar_password));
}

TEST_F(RarExtractWrapper, InputsLongerThanTheirBuffersFailWithoutWritingThem)
{
    struct Case {
        const char *what;
        size_t member, archive, password;  // lengths; 0 means the normal value
        int result;
    } cases[] = {
        {"member name of 271 bytes fits", 271, 0, 0, 0},  // fits, but no such member
        {"member name of 272 bytes", 272, 0, 0, 0},
        {"archive path of 288 bytes", 0, 288, 0, 0},
        {"password of 256 bytes", 0, 0, 256, 0},
        {"password of 255 bytes fits", 0, 0, 255, 1},
    };
    for (const Case &c : cases) {
        // A name of the given length made of 'm'; otherwise the real backslash-separated member.
        const std::string member = c.member ? std::string(c.member, 'm') : "docs\\readme.txt";
        // A long path that still names the archive: "/./././...".
        std::string archive = archive_.path();
        if (c.archive)
            archive = std::string(c.archive - archive.size(), '/') + archive;
        const std::string password = c.password ? std::string(c.password, 'p') : "";
        // The name buffer is filled with 0x55 first, so the test can tell whether the wrapper
        // wrote into it.
        memset(rar_member_name, 0x55, sizeof rar_member_name);
        RarLogCapture log;
        Extraction e = Extract(member, archive, c.password ? password.c_str() : nullptr);
        EXPECT_EQ(e.result, c.result) << c.what;
        if (e.result)
            free(e.data);
        else
            EXPECT_EQ(e.data, nullptr) << c.what;
        // For a name longer than the buffer can hold with its terminator, the first byte still
        // being 0x55 shows the name was refused before any copy.
        if (c.member > sizeof rar_member_name - 1) {
            EXPECT_EQ(static_cast<unsigned char>(rar_member_name[0]), 0x55) << c.what;
        }
        EXPECT_TRUE(AllZero(rar_password, sizeof rar_password)) << c.what;
        if (c.password) {
            EXPECT_EQ(log.Text().find(password), std::string::npos) << c.what;
        }
        EXPECT_EQ(log.Lines().back(), 397u) << c.what;
    }
}

TEST(RarExtractData, MembersWithFieldsBehindTheNameExtract)
{
    struct Case {
        std::string archive, member, contents;
    } cases[] = {
        // File comments inside the file headers.
        {RarFixturePath("rarfile__rar202-comment-nopsw.rar"), "FILE1.TXT", "file1\r\n"},
        {RarFixturePath("rarfile__rar202-comment-nopsw.rar"), "FILE2.TXT", "file2\r\n"},
        // Extended times.
        {RarFixturePath("libarchive__test_read_format_rar_noeof.rar"), "test.txt", ""},
    };
    for (const Case &c : cases) {
        Extraction e = Extract(c.member, c.archive, nullptr);
        ASSERT_EQ(e.result, 1) << c.archive << " " << c.member;
        // An empty expected string means only success is checked, not the bytes.
        if (!c.contents.empty()) {
            EXPECT_EQ(std::string(reinterpret_cast<char *>(e.data), e.size), c.contents);
        }
        free(e.data);
    }

    // A name cut at 259 bytes: its tail lies between the kept name and the data.
    const std::string name(300, 'n');
    RarTempFile archive(RarArchiveBuilder().AddMember(RarStoredMember(name, "behind the long name")).WriteTemp("longname"));
    // The lookup uses only the first 259 of 300 bytes; finding the right data proves the remaining
    // 41 name bytes are skipped, not read as member data.
    Extraction e = Extract(name.substr(0, 259), archive.path(), nullptr);
    ASSERT_EQ(e.result, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(e.data), e.size), "behind the long name");
    free(e.data);
}
