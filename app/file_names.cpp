/*
 * Converts paths between toolkit strings and file-system bytes, rewrites name separators and case
 * in place, compares ASCII prefixes without regard to case, and tests member names for escaping
 * the extraction directory. The functions share no state and need no order of calls.
 */
#include "file_names.h"

#include <cstring>

#include <wx/strconv.h>

std::string FileNameBytes(const wxString &path)
{
    const wxCharBuffer bytes = path.mb_str(wxConvFile);
    // A failed conversion gives a null buffer, which is turned into an empty string.
    if (!bytes.data())
        return std::string();
    return std::string(bytes.data(), bytes.length());
}

wxString FileNameText(const std::string &bytes)
{
    return wxString(bytes.c_str(), wxConvFile);
}

void Dos2UnixFilename(char *s)
{
    for (; *s; ++s) {
        if (*s == '\\')
            *s = '/';
        else if (*s >= 'A' && *s <= 'Z')
            *s = static_cast<char>(*s - 'A' + 'a');
    }
}

void Unix2DosFilename(char *s)
{
    for (; *s; ++s)
        if (*s == '/')
            *s = '\\';
}

namespace {

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool StartsWithNoCase(const char *text, const char *start)
{
    // A shorter text stops the loop at its NUL, which differs from start's next non-NUL byte.
    for (; *start; ++text, ++start)
        if (AsciiLower(*text) != AsciiLower(*start))
            return false;
    return true;
}

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

bool IsUnsafeMemberName(const char *name)
{
    if (IsSeparator(name[0]))
        return true;
    // A drive prefix such as "C:file" counts even without a separator after it.
    if (IsAsciiLetter(name[0]) && name[1] == ':')
        return true;
    const char *component = name;
    for (const char *p = name;; ++p) {
        if (*p == '\0' || IsSeparator(*p)) {
            // Only a whole ".." component counts: "a/../b" is unsafe, while "a/..b" and "..." are
            // not.
            if (p - component == 2 && component[0] == '.' && component[1] == '.')
                return true;
            if (*p == '\0')
                return false;
            component = p + 1;
        }
    }
}
