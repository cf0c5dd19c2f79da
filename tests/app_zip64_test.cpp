// Zip archives whose records keep sizes or places in a zip64 field, listed
// and extracted through the main window: from `zip -fz` and from the tests'
// writer in every form a record takes, an archive over 4 GiB written with
// holes, damaged zip64 records, a field that runs past the archive's end,
// and self-extractor prefixes.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_extract_support.h"
#include "app_test_support.h"
#include "catalogue.h"
#include "extract_output.h"
#include "rar_archive_builder.h"
#include "zip_bytes.h"
#include "zip_records.h"

using namespace extract_support;
using namespace zip_bytes;

namespace {

const uint64_t kGiB = 1024ull * 1024 * 1024;

class Zip64Records : public ExtractTest {
protected:
    // Expects the catalogue to hold exactly these members, with the sizes
    // their records state as the catalogue's 32-bit fields keep them.
    void ExpectListed(const std::vector<Member> &members)
    {
        ASSERT_EQ(members.size(), g_entries.Count());
        for (size_t i = 0; i < members.size(); ++i) {
            const Member &m = members[i];
            SCOPED_TRACE(m.name);
            const uint64_t packed = m.statedPacked.value_or(m.zeros ? m.zeros : m.packed.size());
            EXPECT_EQ(m.name, std::string(g_entries[i].GetPath()) + g_entries[i].GetName());
            EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(std::min(m.size, kMarker))),
                      g_entries[i].GetSize());
            EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(std::min(packed, kMarker))),
                      g_entries[i].GetPacked());
        }
    }

    // Expects each member's file to hold exactly its contents.
    void ExpectWritten(const std::vector<std::pair<std::string, std::string>> &files)
    {
        for (const auto &[name, contents] : files)
            EXPECT_TRUE(ReadFile(out + "/" + name) == contents) << name;
    }
};

std::string RandomText(size_t size, uint32_t seed)
{
    const std::vector<uint8_t> bytes = RandomBytes(size, seed);
    return std::string(bytes.begin(), bytes.end());
}

// Members stored and deflated, small, of more than one piece, of one byte
// and empty, with their contents.
struct Contents {
    std::vector<Member> members;
    std::vector<std::pair<std::string, std::string>> files;
};

Contents MembersOfEveryKind(unsigned inField)
{
    const std::pair<std::string, std::string> files[] = {
        {"stored.txt", Text(3000)},
        {"big-stored.bin", RandomText(EXTRACT_PIECE_SIZE + 70000, 1)},
        {"deflated.txt", Text(300000)},
        {"one-byte.txt", "x"},
        {"empty-deflated.txt", ""},
    };
    Contents c;
    for (const auto &file : files) {
        const bool stored = file.first.find("stored") != std::string::npos;
        const Member m = stored ? Stored(file.first, file.second) : Deflated(file.first, file.second);
        c.members.push_back(InZip64(m, inField));
        c.files.push_back(file);
    }
    return c;
}

// ---- the zip64 field ------------------------------------------------------

// The field is found among other blocks; only the marked values are taken,
// in the format's order; a field short of them, or a block that claims
// more than the extra field holds, leaves every value as it was.
TEST(Zip64FieldReader, TakesTheMarkedValuesInTheFormatsOrder)
{
    const std::string timestamps("UT\x05\x00\x03\x01\x02\x03\x04", 9);  // Info-ZIP's, as zip writes it
    const uint64_t m = ZIP64_MARKER;
    const struct Case {
        const char *what;
        std::string extra;
        ZipRecordValues in;
        Zip64Field result;
        ZipRecordValues out;
    } cases[] = {
        {"size alone", ExtraBlock(1, {5000000000}), {m, 10, 20}, Zip64Field::Read, {5000000000, 10, 20}},
        {"packed alone", ExtraBlock(1, {7}), {10, m, 20}, Zip64Field::Read, {10, 7, 20}},
        {"place alone", ExtraBlock(1, {1ull << 33}), {10, 20, m}, Zip64Field::Read, {10, 20, 1ull << 33}},
        {"all three and a disk number", ExtraBlock(1, {1, 2, 3}) + std::string(4, '\0'), {m, m, m}, Zip64Field::Read,
         {1, 2, 3}},
        {"sizes unmarked but written", ExtraBlock(1, {1, 2, 3}), {10, 20, m}, Zip64Field::Read, {10, 20, 1}},
        {"after another block", ExtraBlock(0x5455, {9, 9}) + ExtraBlock(1, {4, 5}), {m, m, 0}, Zip64Field::Read,
         {4, 5, 0}},
        {"the first of two", ExtraBlock(1, {4}) + ExtraBlock(1, {6}), {m, 0, 0}, Zip64Field::Read, {4, 0, 0}},
        {"no field", timestamps, {m, m, 0}, Zip64Field::Absent, {m, m, 0}},
        {"empty extra", "", {m, 1, 2}, Zip64Field::Absent, {m, 1, 2}},
        {"short by a byte", ExtraBlock(1, {4, 5}, 1), {m, m, 0}, Zip64Field::Short, {m, m, 0}},
        {"place missing", ExtraBlock(1, {4, 5}), {m, m, m}, Zip64Field::Short, {m, m, m}},
        {"claims more than there is", ExtraBlock(1, {4, 5}).substr(0, 12), {m, m, 0}, Zip64Field::Short, {m, m, 0}},
        {"behind a block that overruns", std::string("UT\x64\x00", 4) + ExtraBlock(1, {4}), {m, 0, 0},
         Zip64Field::Absent, {m, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZipRecordValues values = c.in;
        EXPECT_EQ(c.result, ReadZip64Field(reinterpret_cast<const unsigned char *>(c.extra.data()),
                                           c.extra.size(), values));
        EXPECT_EQ(c.out.size, values.size);
        EXPECT_EQ(c.out.packed, values.packed);
        EXPECT_EQ(c.out.place, values.place);
    }
}

// ---- good archives --------------------------------------------------------

// Whichever values a record keeps in its zip64 field, alone or together,
// the list shows the true sizes and Extract writes every byte with no
// message. Ordinary records beside them are read as before.
TEST_F(Zip64Records, EveryFormListsAndExtractsExactly)
{
    const unsigned forms[] = {kSizeInField, kPackedInField, kPlaceInField, kSizeInField | kPackedInField,
                              kAllInField};
    for (unsigned form : forms) {
        SCOPED_TRACE(form);
        fs::remove_all(out);
        Contents c = MembersOfEveryKind(form);
        c.members.insert(c.members.begin() + 2, Deflated("ordinary.txt", Text(7000)));
        c.files.emplace_back("ordinary.txt", Text(7000));
        WriteFile(scratch / "form.zip", Archive(c.members));
        OpenShown(scratch / "form.zip");
        ExpectListed(c.members);
        LogCapture log;

        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

        EXPECT_TRUE(log.errors.empty()) << Joined(log.errors);
        ExpectWritten(c.files);
        EXPECT_EQ(c.files.size(), TreeOf(out).size());
    }
}

// Info-ZIP's "force zip64" keeps each record's uncompressed size in the
// field: the archive lists as the same files zipped without it, and every
// file comes out whole, with no message.
TEST_F(Zip64Records, ArchiveFromZipForcedToZip64ListsAndExtractsAsWithout)
{
    const std::pair<std::string, std::string> files[] = {
        {"one.txt", "1"},
        {"text.txt", Text(400000)},
        {"random.bin", RandomText(2500000, 2)},
    };
    for (const auto &[name, contents] : files)
        WriteFile(scratch / name, contents);
    ASSERT_TRUE(RunIn(scratch.Path(), "zip -q -X plain.zip one.txt text.txt random.bin && "
                                      "zip -q -X -fz forced.zip one.txt text.txt random.bin"));
    ArchiveListCtrl::ListZip(scratch / "plain.zip");
    std::vector<std::vector<int32_t>> plain;
    for (size_t i = 0; i < g_entries.Count(); ++i)
        plain.push_back({g_entries[i].GetSize(), g_entries[i].GetPacked(), g_entries[i].GetRatio()});
    ASSERT_EQ(3u, plain.size());

    OpenShown(scratch / "forced.zip");
    ASSERT_EQ(plain.size(), g_entries.Count());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i], (std::vector<int32_t>{g_entries[i].GetSize(), g_entries[i].GetPacked(),
                                                  g_entries[i].GetRatio()}))
            << g_entries[i].GetName();
        EXPECT_EQ(static_cast<int32_t>(files[i].second.size()), g_entries[i].GetSize());
    }
    LogCapture log;
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

    EXPECT_TRUE(log.errors.empty()) << Joined(log.errors);
    for (const auto &[name, contents] : files)
        EXPECT_TRUE(ReadFile(out + "/" + name) == contents) << name;
}

// An archive of some 8 GiB, its members of zeros left as holes: one of
// 3 GiB, listed bit for bit, and one of 5 GiB, listed as 4,294,967,295.
// The small members behind them lie past 4 GiB, where only the zip64
// field places them; selected, they come out exactly.
TEST_F(Zip64Records, MembersPastFourGiBOfALargeArchiveAreListedAndExtracted)
{
    const std::vector<Member> members{
        Deflated("first.txt", Text(2000)),
        Zeros("zeros-3g.bin", 3 * kGiB),
        Zeros("zeros-5g.bin", 5 * kGiB),
        Stored("past-stored.txt", Text(3000)),
        InZip64(Deflated("past-deflated.txt", Text(50000)), kAllInField),
        Deflated("past-last.bin", RandomText(20000, 3)),
    };
    const std::string archive = scratch / "large.zip";
    ASSERT_TRUE(WriteArchiveFile(archive, members));
    struct stat status;
    ASSERT_EQ(0, stat(archive.c_str(), &status));
    ASSERT_GT(status.st_size, static_cast<off_t>(8 * kGiB));
    if (status.st_blocks * 512 > 64 * 1024 * 1024)
        GTEST_SKIP() << "this file system keeps no holes";

    OpenShown(archive);
    ExpectListed(members);
    EXPECT_EQ(3 * static_cast<int64_t>(kGiB), ByteCount(g_entries[1].GetSize()));
    EXPECT_EQ("4,294,967,295", g_listCtrl->OnGetItemText(2, 2));
    SelectRows({0, 3, 4, 5});
    LogCapture log;

    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));

    EXPECT_TRUE(log.errors.empty()) << Joined(log.errors);
    EXPECT_EQ((Names{"first.txt", "past-deflated.txt", "past-last.bin", "past-stored.txt"}), TreeOf(out));
    ExpectWritten({{"first.txt", Text(2000)},
                   {"past-stored.txt", Text(3000)},
                   {"past-deflated.txt", Text(50000)},
                   {"past-last.bin", RandomText(20000, 3)}});
}

// ---- damaged records ------------------------------------------------------

// Each damaged record is listed, and on Extract named in one message: a
// field shorter than the values it must hold, a place past the archive's
// end, sizes past it, a place where no local header stands, and one where
// another member's header stands. Nothing is written for a member that
// cannot be placed; the members beside each come out exactly.
TEST_F(Zip64Records, DamagedRecordsAreReportedAndTheRunGoesOn)
{
    const auto with = [](Member m, auto change) {
        change(m);
        return m;
    };
    const struct Case {
        Member member;
        const char *report;
        bool written;
    } cases[] = {
        {with(InZip64(Deflated("short.txt", Text(4000)), kSizeInField | kPackedInField),
              [](Member &m) { m.zip64Cut = 8; }),
         "cannot be read from the archive; not extracted.", false},
        {with(InZip64(Stored("far.txt", Text(4000)), kPlaceInField),
              [](Member &m) { m.statedPlace = 1ull << 40; }),
         "cannot be read from the archive; not extracted.", false},
        {with(InZip64(Stored("long.txt", Text(4000)), kAllInField),
              [](Member &m) {
                  m.size = 10000000;
                  m.statedPacked = 10000000;
              }),
         "its data is damaged; the file holds what could be read.", true},
        {with(InZip64(Deflated("nowhere.txt", Text(4000)), kAllInField),
              [](Member &m) { m.statedPlace = 7; }),
         "cannot be read from the archive; not extracted.", false},
        {with(InZip64(Stored("placed.txt", Text(4000)), kAllInField),
              [](Member &m) { m.statedPlace = 0; }),
         "cannot be read from the archive; not extracted.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.member.name);
        fs::remove_all(out);
        const std::vector<Member> members{Deflated("before.txt", Text(2000)), c.member,
                                          InZip64(Deflated("after.txt", Text(3000)), kAllInField)};
        WriteFile(scratch / "damaged.zip", Archive(members));
        OpenShown(scratch / "damaged.zip");
        ASSERT_EQ(3u, g_entries.Count());
        if (c.member.zip64Cut == 0)
            ExpectListed(members);
        else
            EXPECT_EQ(-1, g_entries[1].GetSize()) << "the 32-bit value stands";

        ExtractExpectingOneError(out, "\"" + c.member.name + "\": " + c.report);

        EXPECT_EQ(c.written, fs::exists(out + "/" + c.member.name));
        if (c.written) {
            const std::string kept = ReadFile(out + "/" + c.member.name);
            EXPECT_EQ(0u, kept.rfind(Text(4000), 0)) << "the member's own data first";
            EXPECT_LT(kept.size(), 10000000u);
        }
        ExpectWritten({{"before.txt", Text(2000)}, {"after.txt", Text(3000)}});
    }
}

// The last record's extra field made to run past the archive's end: its
// length, and its one block's claim, 100 bytes longer than what remains.
std::string FieldPastTheEnd(const std::vector<Member> &members)
{
    std::string bytes = Archive(members);
    const size_t record = bytes.rfind("PK\x01\x02");
    const size_t extra = record + 46 + members.back().name.size();
    const size_t length = bytes.size() - extra + 100;
    std::string fieldLength, claim;
    Put(fieldLength, length, 2);
    Put(claim, length - 4, 2);
    bytes.replace(record + 30, 2, fieldLength);
    bytes.replace(extra + 2, 2, claim);
    return bytes;
}

// A record whose extra field runs past the archive's end is listed with its
// 32-bit values, and is read without its field, by those values, as records
// were before the zip64 field was read: where only the size is marked, the
// member is written whole and reported, as its length and CRC-32 cannot
// match; where the compressed size is marked too, it cannot be read.
TEST_F(Zip64Records, FieldPastTheArchivesEndLeavesThe32BitValues)
{
    const struct Case {
        unsigned inField;
        const char *report;
        bool written;
    } cases[] = {
        {kSizeInField,
         "its data does not match the stored length and CRC-32 (damaged); the file holds what could be read.", true},
        {kSizeInField | kPackedInField, "its data cannot be read (damaged); not extracted.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inField);
        fs::remove_all(out);
        const std::vector<Member> members{Deflated("before.txt", Text(2000)),
                                          InZip64(Deflated("loose.txt", Text(3000)), c.inField)};
        WriteFile(scratch / "loose.zip", FieldPastTheEnd(members));
        OpenShown(scratch / "loose.zip");
        ASSERT_EQ(2u, g_entries.Count());
        EXPECT_EQ(-1, g_entries[1].GetSize());

        ExtractExpectingOneError(out, "\"loose.txt\": " + std::string(c.report));

        ExpectWritten({{"before.txt", Text(2000)}});
        EXPECT_EQ(c.written, fs::exists(out + "/loose.txt"));
        if (c.written)
            ExpectWritten({{"loose.txt", Text(3000)}});
    }
}

// A local header without its signature at the place the field gives.
TEST_F(Zip64Records, PlaceWithoutALocalHeaderIsReported)
{
    std::string bytes = Archive({InZip64(Deflated("first.txt", Text(2000)), kAllInField),
                                 InZip64(Stored("lost.txt", Text(3000)), kAllInField)});
    bytes.replace(bytes.find("lost.txt") - 30, 4, "PK\x05\x05");
    WriteFile(scratch / "lost.zip", bytes);
    OpenShown(scratch / "lost.zip");

    ExtractExpectingOneError(out, "\"lost.txt\": cannot be read from the archive; not extracted.");

    EXPECT_EQ(Names{"first.txt"}, TreeOf(out));
    EXPECT_TRUE(ReadFile(out + "/first.txt") == Text(2000));
}

// A self-extractor's program before the archive: where the archive's places
// count it in, as `zip -A` makes them, zip64 places work as any other.
// Where they do not, minizip finds no zip64 end record and so no directory:
// nothing is listed, and nothing is written.
TEST_F(Zip64Records, SelfExtractorPrefixWithPlacesCountedInOrNot)
{
    const std::vector<Member> members{InZip64(Stored("a.txt", Text(1000)), kAllInField),
                                      InZip64(Deflated("b.txt", Text(5000)), kAllInField),
                                      Deflated("c.txt", Text(6000))};
    const std::string prefix(3000, 'P');

    StringOut counted{prefix};
    WriteArchive(counted, members);
    WriteFile(scratch / "counted.zip", counted.bytes);
    OpenShown(scratch / "counted.zip");
    ExpectListed(members);
    {
        LogCapture log;
        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
        EXPECT_TRUE(log.errors.empty()) << Joined(log.errors);
        ExpectWritten({{"a.txt", Text(1000)}, {"b.txt", Text(5000)}, {"c.txt", Text(6000)}});
    }

    fs::remove_all(out);
    WriteFile(scratch / "uncounted.zip", prefix + Archive(members));
    OpenShown(scratch / "uncounted.zip");
    EXPECT_EQ(0u, g_entries.Count());
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
