// The rule that turns stored name bytes into text: UTF-8 when the bytes are
// valid UTF-8, else the code page of the archive's kind, file names through
// the file-name conversion; the same under every locale.
#include <string>

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "catalogue.h"
#include "name_text.h"

namespace {

// One row of the table: a label for failure messages, the stored bytes as a NUL-terminated string,
// the coding the entry claims, and the expected text as UTF-8, so the expectation is built with
// wxString::FromUTF8 and not through the current locale.
struct Case {
    const char *label;
    const char *bytes;
    NameCoding coding;
    const char *utf8;  // the text expected, as UTF-8
};

// The same bytes can give different text by coding: "caf\xE9.txt" reads one way as DOS and another
// as Latin-1. The NAME_CODING_UTF8 row with invalid bytes shows the flag does not force UTF-8;
// such bytes get the code page 437 reading, as a DOS row would. Each near-UTF-8 row breaks exactly
// one check, so a looser validator would take it as UTF-8 and fail the expectation.
const Case kCases[] = {
    {"ASCII", "plain.txt", NAME_CODING_DOS, "plain.txt"},
    {"ASCII in a gzip header", "plain.txt", NAME_CODING_LATIN1, "plain.txt"},
    {"empty", "", NAME_CODING_DOS, ""},
    {"flagged UTF-8", "na\xC3\xAFve caf\xC3\xA9.txt", NAME_CODING_UTF8, "na\xC3\xAFve caf\xC3\xA9.txt"},
    {"unflagged UTF-8 in a zip", "\xC3\xA9t\xC3\xA9", NAME_CODING_DOS, "\xC3\xA9t\xC3\xA9"},
    {"UTF-8 in a gzip header", "\xC3\xA9t\xC3\xA9", NAME_CODING_LATIN1, "\xC3\xA9t\xC3\xA9"},
    {"four-byte UTF-8", "\xF0\x9F\x93\x81 box", NAME_CODING_DOS, "\xF0\x9F\x93\x81 box"},
    {"code page 437 letters", "caf\x82 d\x82j\x85 vu.txt", NAME_CODING_DOS,
     "caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu.txt"},
    {"code page 437 lines and signs", "\xB3\xC4\xDA\xDB\xE1\xFE", NAME_CODING_DOS,
     "\xE2\x94\x82\xE2\x94\x80\xE2\x94\x8C\xE2\x96\x88\xC3\x9F\xE2\x96\xA0"},
    {"code page 437 ends of the table", "\x80\x81\xFF", NAME_CODING_DOS, "\xC3\x87\xC3\xBC\xC2\xA0"},
    {"Latin-1 byte in a zip is code page 437", "caf\xE9.txt", NAME_CODING_DOS, "caf\xCE\x98.txt"},
    {"Latin-1 in a gzip header", "caf\xE9.txt", NAME_CODING_LATIN1, "caf\xC3\xA9.txt"},
    {"Latin-1 high end", "\xC3 \xFF", NAME_CODING_LATIN1, "\xC3\x83 \xC3\xBF"},
    {"flagged but not UTF-8", "caf\x82.txt", NAME_CODING_UTF8, "caf\xC3\xA9.txt"},
    {"overlong form is no UTF-8", "\xC0\xAF", NAME_CODING_DOS, "\xE2\x94\x94\xC2\xBB"},
    {"surrogate is no UTF-8", "\xED\xA0\x80", NAME_CODING_DOS, "\xCF\x86\xC3\xA1\xC3\x87"},
    {"sequence cut short", "ab\xC3", NAME_CODING_LATIN1, "ab\xC3\x83"},
    // Near UTF-8: each fails one bound of a lead byte or one continuation.
    {"E0 needs A0 or more next: code page 437", "\xE0\x82\x85.txt", NAME_CODING_DOS,
     "\xCE\xB1\xC3\xA9\xC3\xA0.txt"},
    {"F4 needs 8F or less next: code page 437", "\xF4\x90\x80\x80x.txt", NAME_CODING_DOS,
     "\xE2\x8C\xA0\xC3\x89\xC3\x87\xC3\x87x.txt"},
    {"third byte no continuation: code page 437", "\xE2\x82X.txt", NAME_CODING_DOS, "\xCE\x93\xC3\xA9X.txt"},
    {"file name in UTF-8", "r\xC3\xA9sum\xC3\xA9.txt", NAME_CODING_FILE_SYSTEM,
     "r\xC3\xA9sum\xC3\xA9.txt"},
    {"file name that is no UTF-8", "caf\xE9", NAME_CODING_FILE_SYSTEM, "caf\xC3\xA9"},
};

// Every case runs under every locale in kTestLocales. ScopedLocale switches the locale for one
// pass of the loop. The ASSERT stops the test when a locale cannot be set, so a missing locale is
// not quietly tested as the default.
TEST(NameText, EachCodingReadsItsBytesTheSameInEveryLocale)
{
    for (const char *locale : kTestLocales) {
        ScopedLocale scope(locale);
        ASSERT_TRUE(scope.ok()) << locale;
        for (const Case &c : kCases)
            EXPECT_EQ(wxString::FromUTF8(c.utf8), NameText(c.bytes, c.coding))
                << c.label << " under " << locale;
    }
}

// Byte 0 is skipped because it would end the C string at once. A lone byte of 0x80 or more is
// never valid UTF-8, so those bytes show the fallback table of each coding.
TEST(NameText, EveryByteReadsAsACharacterOfItsOwn)
{
    const NameCoding codings[] = {NAME_CODING_DOS, NAME_CODING_UTF8, NAME_CODING_LATIN1,
                                  NAME_CODING_FILE_SYSTEM};
    for (NameCoding coding : codings) {
        for (int byte = 1; byte < 256; ++byte) {
            const char bytes[] = {static_cast<char>(byte), '\0'};
            const wxString text = NameText(bytes, coding);
            // Exactly one character per byte: no byte may be dropped, merged or expanded.
            ASSERT_EQ(1u, text.length()) << "coding " << coding << ", byte " << byte;
            EXPECT_NE(0xFFFDu, static_cast<unsigned>(text[0].GetValue())) << byte;
            // Below 0xE000 keeps every result out of the private-use area and everything above it.
            EXPECT_LT(static_cast<unsigned>(text[0].GetValue()), 0xE000u) << byte;
        }
    }
    // A null pointer gives the empty string rather than failing.
    EXPECT_EQ(wxString(), NameText(nullptr, NAME_CODING_DOS));
}

TEST(NameText, NameAndPathOfAnEntryAreReadAsOneStoredName)
{
    // The path alone would be valid UTF-8; the name is not, so the whole
    // stored name is code page 437.
    ArchiveEntry entry;
    entry.SetPath("\xC3\xA9t\xC3\xA9\\");
    entry.SetName("caf\x82.txt");
    EXPECT_EQ(wxString::FromUTF8("\xE2\x94\x9C\xE2\x8C\x90t\xE2\x94\x9C\xE2\x8C\x90\\"),
              EntryPathText(entry));
    EXPECT_EQ(wxString::FromUTF8("caf\xC3\xA9.txt"), EntryNameText(entry));

    // The name is now valid UTF-8, so the same path bytes read as UTF-8. The choice is made once
    // for path and name together, never for each part alone.
    entry.SetName("caf\xC3\xA9.txt");
    EXPECT_EQ(wxString::FromUTF8("\xC3\xA9t\xC3\xA9\\"), EntryPathText(entry));
    EXPECT_EQ(wxString::FromUTF8("caf\xC3\xA9.txt"), EntryNameText(entry));

    entry.SetName("caf\xE9.txt");
    entry.SetPath("");
    // With an empty path and the Latin-1 coding, the name alone decides how it is read.
    entry.SetNameCoding(NAME_CODING_LATIN1);
    EXPECT_EQ(wxString::FromUTF8("caf\xC3\xA9.txt"), EntryNameText(entry));
    EXPECT_STREQ("caf\xE9.txt", entry.GetName()) << "the catalogue keeps the stored bytes";
}

}  // namespace
