// One rule for reading stored name bytes, the same in every locale: valid
// UTF-8 is UTF-8; other bytes are read by the code page their kind of
// archive was written in (code page 437 for zip, RAR and ACE, Latin-1 for a
// gzip header). Every byte has a character in those code pages, so a name
// never comes out blank or with a replacement box.
#include "name_text.h"

#include <wx/strconv.h>

namespace {

// Code page 437, bytes 0x80 to 0xFF; bytes below 0x80 are ASCII.
const wchar_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The toolkit's file-name conversion stands in private-use characters of
// planes 15 and 16 for bytes that it cannot read.
const wxUniChar::value_type kFirstPrivateUsePlane = 0xF0000;

enum class Reading { UTF8, CODE_PAGE_437, LATIN1, FILE_SYSTEM };

// Length of the well-formed UTF-8 sequence that starts at s (Unicode's
// table of well-formed sequences: no overlong forms, no surrogates, nothing
// above U+10FFFF); 0 when none starts there. s is NUL-terminated, which
// ends every sequence that runs short.
size_t Utf8SequenceLength(const unsigned char *s)
{
    const unsigned char lead = s[0];
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (s[1] < low || s[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((s[i] & 0xC0) != 0x80)
            return 0;
    return length;
}

bool IsUtf8(const char *bytes)
{
    const unsigned char *s = reinterpret_cast<const unsigned char *>(bytes);
    while (*s) {
        const size_t length = Utf8SequenceLength(s);
        if (length == 0)
            return false;
        s += length;
    }
    return true;
}

// Names that are valid UTF-8 read as UTF-8 whatever their coding says (a
// flagged zip name that is not valid UTF-8 falls back to the zip default).
Reading ReadingOf(NameCoding coding, bool utf8)
{
    switch (coding) {
    case NAME_CODING_FILE_SYSTEM:
        return Reading::FILE_SYSTEM;
    case NAME_CODING_LATIN1:
        return utf8 ? Reading::UTF8 : Reading::LATIN1;
    case NAME_CODING_UTF8:
    case NAME_CODING_DOS:
    default:
        return utf8 ? Reading::UTF8 : Reading::CODE_PAGE_437;
    }
}

wxString CodePageText(const char *bytes, Reading reading)
{
    wxString text;
    for (const unsigned char *s = reinterpret_cast<const unsigned char *>(bytes); *s; ++s) {
        if (*s < 0x80 || reading == Reading::LATIN1)
            text += wxUniChar(static_cast<unsigned>(*s));
        else
            text += wxUniChar(static_cast<unsigned>(kCodePage437[*s - 0x80]));
    }
    return text;
}

bool ReadsEveryByte(const wxString &text)
{
    for (wxUniChar c : text)
        if (c.GetValue() >= kFirstPrivateUsePlane)
            return false;
    return true;
}

wxString Decode(const char *bytes, Reading reading)
{
    if (!bytes || !*bytes)
        return wxString();
    switch (reading) {
    case Reading::UTF8:
        return wxString::FromUTF8Unchecked(bytes);
    case Reading::FILE_SYSTEM: {
        const wxString text(bytes, wxConvFile);
        if (!text.empty() && ReadsEveryByte(text))
            return text;
        // Bytes that are no file name here are read as a gzip name is.
        return Decode(bytes, ReadingOf(NAME_CODING_LATIN1, IsUtf8(bytes)));
    }
    case Reading::CODE_PAGE_437:
    case Reading::LATIN1:
    default:
        return CodePageText(bytes, reading);
    }
}

// Name and directory part are two pieces of one stored name: both are read
// the same way, decided on the whole.
wxString EntryPieceText(const ArchiveEntry &entry, const char *piece)
{
    const bool utf8 = IsUtf8(entry.GetPath()) && IsUtf8(entry.GetName());
    return Decode(piece, ReadingOf(entry.GetNameCoding(), utf8));
}

}  // namespace

wxString NameText(const char *bytes, NameCoding coding)
{
    return Decode(bytes, ReadingOf(coding, bytes && IsUtf8(bytes)));
}

wxString EntryNameText(const ArchiveEntry &entry)
{
    return EntryPieceText(entry, entry.GetName());
}

wxString EntryPathText(const ArchiveEntry &entry)
{
    return EntryPieceText(entry, entry.GetPath());
}
