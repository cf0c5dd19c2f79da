// The entry catalogue, the fixed buffers and the path and date helpers.
#include <cstdlib>
#include <cstring>
#include <string>
#include <gtest/gtest.h>

#include "catalogue.h"

namespace {

// Owns a heap copy from the helpers and hands it back as a std::string.
std::string Take(char *copy)
{
    // A null copy fails the check but still yields an empty string, so the caller's comparisons
    // run. The copy is released with std::free, so each helper's result must come from
    // malloc-family allocation.
    EXPECT_NE(copy, nullptr);
    std::string text = copy ? copy : "";
    std::free(copy);
    return text;
}

TEST(ArchiveEntry, AbsentStringsReadAsEmpty)
{
    ArchiveEntry entry;
    EXPECT_STREQ(entry.GetName(), "");
    EXPECT_STREQ(entry.GetPath(), "");
    EXPECT_STREQ(entry.GetPassword(), "");
}

TEST(ArchiveEntry, KeepsItsOwnCopiesOfStrings)
{
    ArchiveEntry entry;
    char name[] = "first.txt";
    entry.SetName(name);
    // The source buffer is overwritten after SetName, so the entry must hold its own copy.
    std::strcpy(name, "other.txt");
    EXPECT_STREQ(entry.GetName(), "first.txt");

    entry.SetName("second.txt");
    EXPECT_STREQ(entry.GetName(), "second.txt");
    // The argument is the entry's current string. The setter must copy it before releasing the old
    // one.
    entry.SetName(entry.GetName());  // its own string back in
    EXPECT_STREQ(entry.GetName(), "second.txt");

    entry.SetPath("dir/");
    entry.SetPassword("secret");
    // The copy must not share strings with the original: changing the original's path afterwards
    // leaves the copy's path "dir/".
    ArchiveEntry copy(entry);
    entry.SetPath("elsewhere/");
    EXPECT_STREQ(copy.GetName(), "second.txt");
    EXPECT_STREQ(copy.GetPath(), "dir/");
    EXPECT_STREQ(copy.GetPassword(), "secret");

    ArchiveEntry assigned;
    // Assignment must give the same independence as copying.
    assigned = copy;
    copy.SetName("changed");
    EXPECT_STREQ(assigned.GetName(), "second.txt");
}

TEST(ArchiveEntry, RatioIsPercentSavedRoundedHalfUp)
{
    struct Case {
        int32_t size, packed, ratio;
    } const cases[] = {
        {1000, 250, 75}, {3, 1, 67},    {8, 1, 87},   {16, 1, 94},
        {200, 1, 99},    {2000, 1, 100}, {10, 0, 100}, {10000000, 3000000, 70},
        {500, 500, 0},   {400, 500, 0},  {0, 0, 0},    {2147483647, 2147483646, 0},
    };
    // The expected values equal 100 minus the packed share, rounded half up. {8, 1} is 12.5%
    // packed, which rounds to 13, giving 87. {200, 1} is 0.5%, giving 99. A packed size at or
    // above the size gives 0, as does a size of 0.
    for (const Case &c : cases) {
        ArchiveEntry entry;
        entry.SetSize(c.size);
        entry.SetPacked(c.packed);
        entry.ComputeRatio();
        EXPECT_EQ(entry.GetRatio(), c.ratio) << c.size << " / " << c.packed;
    }
}

TEST(EntryList, GrowsAndShrinksKeepingEntries)
{
    EntryList list;
    EXPECT_EQ(list.Count(), 0u);
    // A hundred appends force the list to grow repeatedly, and every earlier entry must survive
    // each growth.
    for (int i = 0; i < 100; ++i)
        list.Append().SetName(std::to_string(i).c_str());
    ASSERT_EQ(list.Count(), 100u);
    EXPECT_STREQ(list[0].GetName(), "0");
    EXPECT_STREQ(list[99].GetName(), "99");

    list.Resize(3);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_STREQ(list[2].GetName(), "2");
    // Growing again gives default entries, whose names read as empty.
    list.Resize(5);
    EXPECT_STREQ(list[4].GetName(), "");
    list.Resize(0);
    EXPECT_EQ(list.Count(), 0u);
}

TEST(FixedBuffer, RefusesTextThatDoesNotFitAndLeavesBufferAlone)
{
    char buffer[PATH_BUFFER_SIZE];
    // Known text in the buffer lets the refused copies below show that they leave it untouched.
    ASSERT_TRUE(CopyToFixedBuffer(buffer, "/archives/old.zip"));

    // PATH_BUFFER_SIZE - 1 characters plus the terminator fill the buffer exactly.
    const std::string fits(PATH_BUFFER_SIZE - 1, 'a');
    ASSERT_TRUE(CopyToFixedBuffer(buffer, fits.c_str()));
    EXPECT_EQ(std::string(buffer), fits);

    ASSERT_TRUE(CopyToFixedBuffer(buffer, "/archives/old.zip"));
    // One character more than fits would need PATH_BUFFER_SIZE + 1 bytes, so it is refused.
    const std::string tooLong(PATH_BUFFER_SIZE, 'b');
    EXPECT_FALSE(CopyToFixedBuffer(buffer, tooLong.c_str()));
    EXPECT_STREQ(buffer, "/archives/old.zip");
    EXPECT_FALSE(CopyToFixedBuffer(buffer, nullptr));
    EXPECT_STREQ(buffer, "/archives/old.zip");

    ASSERT_TRUE(CopyToFixedBuffer(buffer, ""));
    EXPECT_STREQ(buffer, "");
}

TEST(PathHelpers, SplitAtLastBackslashElseLastSlash)
{
    struct Case {
        const char *path, *dir, *base;
    } const cases[] = {
        {"docs\\2002\\report.txt", "docs\\2002\\", "report.txt"},
        {"docs/2002/report.txt", "docs/2002/", "report.txt"},
        {"a\\b/c.txt", "a\\", "b/c.txt"},  // a backslash wins over a later slash
        {"a/b\\c.txt", "a/b\\", "c.txt"},
        {"plain.txt", "", "plain.txt"},
        {"folder/", "folder/", ""},
        {"", "", ""},
        {"\xE9t\xE9/caf\xE9.txt", "\xE9t\xE9/", "caf\xE9.txt"},
    };
    for (const Case &c : cases) {
        const std::string dir = Take(DirPart(c.path));
        const std::string base = Take(BaseName(c.path));
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(base, c.base) << c.path;
        // For every case the two parts joined give back the input exactly.
        EXPECT_EQ(dir + base, c.path);
    }
}

TEST(PathHelpers, ExtensionFollowsTheLastDot)
{
    struct Case {
        const char *name, *extension;
    } const cases[] = {
        {"archive.tar.gz", "gz"}, {"README", ""},   {".profile", "profile"},
        {"ends.with.", ""},       {"v1.2/notes", "2/notes"}, {"", ""},
    };
    // The extension is whatever follows the last dot, even across a slash: "v1.2/notes" gives
    // "2/notes". A leading dot counts, and a trailing dot gives "".
    for (const Case &c : cases)
        EXPECT_STREQ(Extension(c.name), c.extension) << c.name;

    const char *name = "photo.jpeg";
    // The result points into the argument, so it is not freed. Offset 6 in "photo.jpeg" is "jpeg".
    EXPECT_EQ(Extension(name), name + 6);  // points into its argument
}

TEST(PathHelpers, ReverseString)
{
    EXPECT_EQ(Take(ReverseString("abc")), "cba");
    EXPECT_EQ(Take(ReverseString("")), "");
    EXPECT_EQ(Take(ReverseString("piz.evihcra")), "archive.zip");
}

// DOS times are read as local time: the tests fix a zone with summer time
// (central Europe, written out so no time-zone database is needed).
class DosTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old zone is saved so TearDown can restore it, or unset TZ if it was absent.
        const char *old = std::getenv("TZ");
        m_hadZone = old != nullptr;
        if (old)
            m_oldZone = old;
        // The POSIX rule gives UTC+1 in standard time, with summer time from the last Sunday of
        // March to the last Sunday of October at 03:00.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // tzset makes the local-time conversions pick up the new TZ at once.
        tzset();
    }
    void TearDown() override
    {
        if (m_hadZone)
            setenv("TZ", m_oldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    static uint32_t Dos(unsigned year, unsigned month, unsigned day, unsigned hour,
                        unsigned minute, unsigned halfSeconds)
    {
        // Seven bits of year from 1980, then month, day, hour, minute and two-second units, with
        // no range checks. This lets the tests build month 0 and day 0.
        return (year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 |
               halfSeconds;
    }

private:
    bool m_hadZone = false;
    std::string m_oldZone;
};

TEST_F(DosTime, ConvertsFieldsAsLocalTime)
{
    struct Case {
        uint32_t dos;
        long long expected;  // seconds since 1970 UTC
        const char *what;
    } const cases[] = {
        {Dos(2002, 12, 1, 12, 0, 0), 1038740400, "winter: UTC+1"},
        {Dos(2002, 7, 1, 12, 0, 0), 1025517600, "summer time: UTC+2"},
        {Dos(2002, 12, 1, 12, 0, 29), 1038740458, "seconds field 29 is second 58"},
        {Dos(2002, 12, 31, 23, 59, 29), 1041375598, "23:59:58: hours from 16 on need the field's top bit"},
        {Dos(1980, 1, 1, 0, 0, 0), 315529200, "the first DOS date"},
        {Dos(2003, 0, 15, 8, 30, 0), 1039937400, "month 0: December before"},
        {Dos(2003, 3, 0, 0, 0, 0), 1046386800, "day 0: last day of February"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(static_cast<long long>(DosDateTimeToTime(c.dos)), c.expected) << c.what;
}

TEST_F(DosTime, LastYearFieldReachesFarAsTimeTAllows)
{
    // Year 2107 is 127, the largest value the seven-bit field holds. Its instant lies beyond a
    // 32-bit time_t, which is expected to give -1.
    const time_t time = DosDateTimeToTime(Dos(2107, 1, 1, 0, 0, 0));
    if (sizeof(time_t) >= 8)
        EXPECT_EQ(static_cast<long long>(time), 4323279600LL);
    else
        EXPECT_EQ(time, static_cast<time_t>(-1));
}

}  // namespace
