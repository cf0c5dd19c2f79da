// The separator conversions of destination paths and the test that keeps a
// stored member name inside the directory it is extracted into.
#include <string>

#include <gtest/gtest.h>

#include "file_names.h"

namespace {

// The conversion works in place on the buffer. Only ASCII capitals are lowered, so the two high
// bytes keep their stored values whatever the locale.
TEST(FileNames, Dos2UnixTurnsBackslashesAndLowersOnlyAToZ)
{
    std::string text = "C:\\Out Dir\\Sub/MiXeD\xc9\xe9.TXT";
    Dos2UnixFilename(text.data());
    EXPECT_EQ("c:/out dir/sub/mixed\xc9\xe9.txt", text);
}

// Only separators change here: existing backslashes stay and capitals are kept.
TEST(FileNames, Unix2DosTurnsSlashesAndKeepsCase)
{
    std::string text = "/Out/Sub\\x/";
    Unix2DosFilename(text.data());
    EXPECT_EQ("\\Out\\Sub\\x\\", text);
}

// A name is unsafe when any component is exactly "..", with either separator, or when it is
// absolute: a leading slash or backslash, or a drive letter and colon even with no separator after
// it. Dots inside a component and "..." are fine, and so is an empty name.
TEST(FileNames, UnsafeMemberNames)
{
    struct Case {
        const char *name;
        bool unsafe;
    } cases[] = {
        {"plain.txt", false},
        {"dir/sub\\file.txt", false},
        {"dots..in..name.txt", false},
        {"..hidden/file", false},
        {"dir/...", false},
        {"name:with:colons.txt", false},
        {"", false},
        {"..", true},
        {"../up.txt", true},
        {"..\\up.txt", true},
        {"dir/../../up.txt", true},
        {"dir\\..", true},
        {"/etc/passwd", true},
        {"\\root.txt", true},
        {"C:\\drive.txt", true},
        {"c:relative.txt", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.unsafe, IsUnsafeMemberName(c.name)) << '"' << c.name << '"';
}

// A UTF-8 path turned into text and back gives the same bytes; an empty text gives empty bytes.
TEST(FileNames, BytesOfAPathSurviveTheRoundTrip)
{
    const std::string bytes = "/tmp/archiv\xc3\xa9 folder/x.zip";
    EXPECT_EQ(bytes, FileNameBytes(FileNameText(bytes)));
    EXPECT_EQ("", FileNameBytes(wxString()));
}

}  // namespace
