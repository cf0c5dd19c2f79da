// The Extract tool for RAR archives, through the main window: the RAR 2.0
// fixtures byte for byte with their times, the password prompt and the
// remembered passwords, hostile names, and destinations that cannot be
// written.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_extract_support.h"
#include "rar_archive_builder.h"
#include "rar_writer.h"

using namespace extract_support;

namespace {

// This matches the password the rar20 password fixtures and Secret's data are enciphered with.
const char kPassword[] = "password";

class ExtractingRar : public ExtractTest {};

// A stored member enciphered with "password" (SECRET.TXT of the fixture)
// under another name: members that share the password.
RarTestMember Secret(const std::string &name)
{
    // The last 96 bytes of the fixture are taken as this member's enciphered data. The unpacked
    // size, CRC, method and flags below are copied with them, and the flags carry the same 0x04
    // bit that Enciphered adds.
    const std::string archive = ReadFile(Fixture("rar/junrar__rar20-password-stored.rar"));
    const std::string data = archive.substr(archive.size() - 96);
    RarTestMember member;
    member.name = name;
    member.data.assign(data.begin(), data.end());
    member.unpacked_size = 87;
    member.file_crc = 0x967E05A2u;
    member.flags = 0x8004;
    member.method = 0x30;
    return member;
}

// A stored member enciphered under a password of its own.
RarTestMember Enciphered(const std::string &name, const std::string &contents, const char *password)
{
    // The stored data is enciphered and bit 0x04 is set, so the reader asks for a password for
    // this member.
    RarTestMember member = RarStoredMember(name, contents);
    member.data = RarEncipher(member.data, password);
    member.flags |= 0x04;
    return member;
}

std::string Build(const ScratchDir &scratch, const std::string &name,
                  const std::vector<RarTestMember> &members)
{
    RarArchiveBuilder builder;
    for (const RarTestMember &member : members)
        builder.AddMember(member);
    const std::vector<uint8_t> bytes = builder.Bytes();
    // The archive is written under the scratch directory, and its full path is returned for
    // OpenShown.
    WriteFile(scratch / name, std::string(bytes.begin(), bytes.end()));
    return scratch / name;
}

struct FixtureCase {
    const char *fixture;
    Names tree;
    // Each pair names an extracted file relative to out and the fixture holding its expected
    // bytes.
    std::vector<std::pair<std::string, std::string>> contents;  // file, expected/ name
};

TEST_F(ExtractingRar, Rar20FixturesGiveTheirContentsAndTimes)
{
    const std::string etalon = "rar/expected/zxtune__etalon.bin";
    const FixtureCase cases[] = {
        {"junrar__abnormal_bad-header-crc.rar", {"payload.txt"}, {}},
        {"junrar__audio_BoatModernEnglish-audio-text-unpack20.rar",
         {"boatmodernenglish.wav", "license.txt"},
         {{"boatmodernenglish.wav", "rar/expected/junrar__BoatModernEnglish.wav"}}},
        {"libarchive__test_read_format_rar.rar",
         {"test.txt", "testdir/", "testdir/test.txt", "testlink"}, {}},
        {"libarchive__test_read_format_rar_noeof.rar", {"test.txt"}, {}},
        {"libarchive__test_read_format_rar_subblock.rar", {"test.txt"}, {}},
        {"rarfile__rar202-comment-nopsw.rar", {"file1.txt", "file2.txt"}, {}},
        {"sharpcompress__Rar2.rar",
         // The third member's Unicode name follows a zero byte: its stored
         // name is "????.txt".
         {"????.txt", "exe/", "exe/test.exe", "jpg/", "jpg/test.jpg"},
         {{"exe/test.exe", "rar/expected/sharpcompress__test.exe"},
          {"jpg/test.jpg", "rar/expected/sharpcompress__test.jpg"}}},
        {"zxtune__test_v2.rar",
         {"p0.bin", "p1.bin", "p2.bin", "p3.bin", "p4.bin", "p5.bin", "pmm.bin"},
         {{"p0.bin", etalon}, {"p3.bin", etalon}, {"p5.bin", etalon}, {"pmm.bin", etalon}}},
        {"zxtune__test_v2solid5.rar", {"p5.bin", "p5_solid.bin"}, {{"p5_solid.bin", etalon}}},
    };
    for (const FixtureCase &c : cases) {
        SCOPED_TRACE(c.fixture);
        // out is cleared so each fixture's tree is compared on its own.
        fs::remove_all(out);
        OpenShown(Fixture(std::string("rar/") + c.fixture));
        LogCapture log;

        // A member that failed would bring the password prompt, unexpected here.
        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

        EXPECT_TRUE(log.errors.empty()) << Joined(log.errors);
        EXPECT_EQ(c.tree, TreeOf(out));
        for (const auto &content : c.contents)
            EXPECT_TRUE(ReadFile(out + "/" + content.first) == ReadFile(Fixture(content.second)))
                << content.first;
        // EntryFile maps each catalogue entry to its extracted file. The file's size and time must
        // match what the listing showed.
        for (size_t i = 0; i < g_entries.Count(); ++i) {
            const std::string file = EntryFile(out, i);
            EXPECT_EQ(g_entries[i].GetSize(), FileSize32(file)) << file;
            EXPECT_EQ(g_entries[i].GetTime(), ModificationTime(file)) << file;
        }
        // The progress gauge must be gone once the run ends.
        EXPECT_EQ(nullptr, g_statusBar->m_gauge);
    }
}

TEST_F(ExtractingRar, StatusNamesTheMemberWithBackslashes)
{
    OpenShown(Fixture("rar/sharpcompress__Rar2.rar"));
    // Only row 1 is selected, so only jpg\\test.jpg and its directory come out.
    SelectRows({1});
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
    EXPECT_EQ("Extracting: jpg\\test.jpg", g_statusBar->GetStatusText(0));
    EXPECT_EQ((Names{"jpg/", "jpg/test.jpg"}), TreeOf(out));
}

TEST_F(ExtractingRar, SelectedRowsAfterASortExtractTheirOwnMembers)
{
    OpenShown(Fixture("rar/zxtune__test_v2.rar"));
    ClickColumn(0, 2);  // pMM, p5, p4, p3, p2, p1, p0
    // In the sorted view, rows 0 and 2 show pMM and p4, whose files come out lowered.
    SelectRows({0, 2});
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
    EXPECT_EQ((Names{"p4.bin", "pmm.bin"}), TreeOf(out));
}

// ---- passwords --------------------------------------------------------------

TEST_F(ExtractingRar, EncryptedFixturesPromptOnceAndExtractWithThePassword)
{
    for (const char *fixture : {"junrar__rar20-password-compressed.rar", "junrar__rar20-password-stored.rar"}) {
        SCOPED_TRACE(fixture);
        fs::remove_all(out);
        OpenShown(Fixture(std::string("rar/") + fixture));
        // No password is set at the start, so the first member must fail and prompt.
        ASSERT_STREQ("", g_password);

        // The first failure prompts at once, without the "Incorrect password" box.
        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out), TypePassword(kPassword));

        EXPECT_EQ((Names{"secret.txt"}), TreeOf(out));
        EXPECT_EQ(87, FileSize32(out + "/secret.txt"));
        EXPECT_EQ(g_entries[0].GetTime(), ModificationTime(out + "/secret.txt"));
        // The typed answer is kept both on the entry and as the last password typed.
        EXPECT_STREQ(kPassword, g_entries[0].GetPassword());
        EXPECT_STREQ(kPassword, g_password);

        // The remembered password serves the next run without a prompt.
        fs::remove_all(out);
        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
        EXPECT_EQ((Names{"secret.txt"}), TreeOf(out));
    }
}

TEST_F(ExtractingRar, WrongPasswordShowsTheBoxThenPromptsAgain)
{
    OpenShown(Fixture("rar/junrar__rar20-password-compressed.rar"));
    // The wrong answer fails, brings the box, then a second prompt, where the right answer
    // succeeds.
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out), TypePassword("wrong"), IncorrectPasswordBox(),
                  TypePassword(kPassword));
    EXPECT_EQ((Names{"secret.txt"}), TreeOf(out));
}

TEST_F(ExtractingRar, WrongPasswordThenCancelKeepsTheFailedAnswerForTheNextRun)
{
    OpenShown(Fixture("rar/junrar__rar20-password-compressed.rar"));
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out), TypePassword("wrong"), IncorrectPasswordBox(),
                  TypePassword(""));
    EXPECT_FALSE(fs::exists(out));
    // The entry keeps no password, but the failed answer stays as the last password typed.
    EXPECT_STREQ("", g_entries[0].GetPassword());
    EXPECT_STREQ("wrong", g_password);
    EXPECT_EQ(nullptr, g_statusBar->m_gauge);
}

TEST_F(ExtractingRar, MembersSharingAPasswordAskForItOnce)
{
    const std::string archive =
        Build(scratch, "shared.rar",
              {RarStoredMember("plain.txt", "in the clear"), Secret("ONE.TXT"), Secret("Sub\\TWO.TXT")});
    OpenShown(archive);
    // One prompt serves both enciphered members, because the second is tried with the last answer.
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out), TypePassword(kPassword));
    EXPECT_EQ((Names{"one.txt", "plain.txt", "sub/", "sub/two.txt"}), TreeOf(out));
    // Both members come from the same enciphered data, so their contents match.
    EXPECT_EQ(ReadFile(out + "/one.txt"), ReadFile(out + "/sub/two.txt"));
    EXPECT_STREQ("", g_entries[2].GetPassword()) << "served by the last answer, not its own";
}

TEST_F(ExtractingRar, EachMemberIsTriedFirstWithItsOwnPassword)
{
    const std::string archive = Build(scratch, "two.rar",
                                      {Enciphered("ONE.TXT", "first member", "alpha"),
                                       Enciphered("TWO.TXT", "second member", "beta")});
    OpenShown(archive);

    // TWO is tried with "alpha", the last answer, and prompts without the box.
    // Each prompt finds the status line naming its member, also where the
    // line is written at the end of the run only.
    {
        // The status line is repainted only at the end. Each TypePassword still checks that its
        // prompt sees the status naming that member.
        const ScopedRepaintInterval atTheEndOnly(1000000000L);
        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out), TypePassword("alpha", "ONE.TXT"),
                      TypePassword("beta", "TWO.TXT"));
    }
    // Each entry keeps the answer that opened it, and the last answer is the second one.
    EXPECT_STREQ("alpha", g_entries[0].GetPassword());
    EXPECT_STREQ("beta", g_entries[1].GetPassword());
    EXPECT_STREQ("beta", g_password);

    // Each member's own password comes before the last answer: no prompt.
    fs::remove_all(out);
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
    EXPECT_EQ((Names{"one.txt", "two.txt"}), TreeOf(out));
    EXPECT_EQ("first member", ReadFile(out + "/one.txt"));
    EXPECT_EQ("second member", ReadFile(out + "/two.txt"));
}

// An answer too long for the buffer of the last password typed is tried
// for its member alone, and fails there (the reader takes 255 bytes at
// most); the last password typed stays the answer before it.
TEST_F(ExtractingRar, AnAnswerOf260BytesIsNotKeptAsTheLastPasswordTyped)
{
    const std::string archive =
        Build(scratch, "long.rar", {Enciphered("a.txt", "a", "beta"), Enciphered("b.txt", "b", "gamma")});
    OpenShown(archive);
    // The 260-byte answer for b.txt fails and brings the box. The empty answer then ends the run.
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out), TypePassword("beta"), TypePassword(std::string(260, 'x')),
                  IncorrectPasswordBox(), TypePassword(""));
    EXPECT_EQ((Names{"a.txt"}), TreeOf(out));
    // "beta" is still the last password typed, because the long answer was not kept.
    EXPECT_STREQ("beta", g_password);
    EXPECT_STREQ("", g_entries[1].GetPassword());
}

TEST_F(ExtractingRar, CancelOrAnEmptyAnswerEndsTheRunAndKeepsTheMembersBeforeIt)
{
    const std::string archive =
        Build(scratch, "mixed.rar",
              {RarStoredMember("first.txt", "one"), Secret("second.txt"), RarStoredMember("third.txt", "three")});
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "OK on an empty field");
        fs::remove_all(out);
        OpenShown(archive);
        // A file already at second.txt shows that the failed member never opens or truncates its
        // destination.
        WriteFile(out + "/second.txt", "precious");
        if (cancel) {
            wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out), TypePassword(""));
        } else {
            wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out), OkOnAnEmptyField());
        }
        // first.txt comes out, while the third member is never reached after the run ends.
        EXPECT_EQ((Names{"first.txt", "second.txt"}), TreeOf(out));
        EXPECT_EQ("precious", ReadFile(out + "/second.txt")) << "nothing is created before the reader succeeds";
        EXPECT_EQ(nullptr, g_statusBar->m_gauge);
    }
}

TEST_F(ExtractingRar, DamagedMemberPromptsUntilCancelled)
{
    // The damaged member fails as a wrong password would, so every answer brings the box and
    // another prompt until the empty answer.
    OpenShown(Fixture("rar/bitplane__readme_154_normal.rar"));
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out), TypePassword("a"), IncorrectPasswordBox(),
                  TypePassword("b"), IncorrectPasswordBox(), TypePassword(""));
    EXPECT_FALSE(fs::exists(out));
}

// ---- hostile names and destinations that cannot be written ------------------

TEST_F(ExtractingRar, HostileNamesAreRefusedAndNothingLeavesTheChosenDirectory)
{
    struct Case {
        const char *fixture;
        const char *refused;
    } cases[] = {
        {"junrar__mkdir-escape.rar", "../extract_evil/../extract/payload.txt"},
        {"junrar__parent-dir.rar", "..\\..\\tmp\\existing-file"},
        {"junrar__sibling-prefix-traversal.rar", "../extract_evil/pwned.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        // Clearing Deep removes anything a previous case left outside the chosen directory, which
        // lies under Deep/Er.
        fs::remove_all(scratch / "Deep");
        fs::create_directories(out);
        OpenShown(Fixture(std::string("rar/") + c.fixture));
        LogCapture log;

        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

        ASSERT_EQ(1u, log.errors.size()) << Joined(log.errors);
        EXPECT_TRUE(log.errors[0].Contains(c.refused)) << log.errors[0];
        // Only the chosen directories remain under scratch, so nothing was written inside them or
        // anywhere else.
        EXPECT_EQ((Names{"Deep/", "Deep/Er/", "Deep/Er/Chosen Out/"}), TreeOf(scratch.Path()));
    }

    // Refused members are passed over; the safe ones around them are written.
    const std::string archive =
        Build(scratch, "around.rar",
              {RarStoredMember("before.txt", "1"), RarStoredMember("..\\up.txt", "2"),
               RarStoredMember("after.txt", "3")});
    OpenShown(archive);
    LogCapture log;
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
    EXPECT_EQ(1u, log.errors.size());
    EXPECT_EQ((Names{"after.txt", "before.txt"}), TreeOf(out));
}

TEST_F(ExtractingRar, DestinationThatCannotBeOpenedShowsTheFileErrorBox)
{
    OpenShown(Fixture("rar/zxtune__test_v2.rar"));  // p0 .. p5, pMM
    // A directory where p2.bin goes makes opening that file fail.
    fs::create_directories(out + "/p2.bin");
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out), FileErrorBox());
    // The run stops at p2: p0 and p1 are written, and no later member is.
    EXPECT_EQ((Names{"p0.bin", "p1.bin", "p2.bin/"}), TreeOf(out));
    EXPECT_EQ(nullptr, g_statusBar->m_gauge);
}

TEST_F(ExtractingRar, FullDiskIsReportedNamingTheFileAndEndsTheRun)
{
    fs::create_directories(out);
    // Writes through this link fail as on a full disk.
    fs::create_symlink("/dev/full", out + "/p1.bin");
    OpenShown(Fixture("rar/zxtune__test_v2.rar"));
    ExtractExpectingOneError(out, "p1.bin");
    // The run ends at p1.bin, and no later member is written.
    EXPECT_EQ((Names{"p0.bin", "p1.bin"}), TreeOf(out));
}

}  // namespace
