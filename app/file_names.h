// File and member names: the byte form of paths that the toolkit hands us,
// the DOS/Unix separator conversions the extractors apply to destination
// paths, and the test that keeps a member inside the chosen directory.
#ifndef PENDERLIN_FILE_NAMES_H
#define PENDERLIN_FILE_NAMES_H

#include <string>

#include <wx/string.h>

// The bytes of a path as the file system knows them (the toolkit's
// file-name conversion); empty when the path cannot be represented.
std::string FileNameBytes(const wxString &path);
// The reverse: file-system bytes as a toolkit string for its file functions.
wxString FileNameText(const std::string &bytes);

// In place: every backslash becomes a slash and the letters A to Z become
// lower case; every other byte stays as it is.
void Dos2UnixFilename(char *s);
// In place: every slash becomes a backslash.
void Unix2DosFilename(char *s);

// Whether text starts with start, the letters A to Z matching a to z (file
// names match without regard to case where archives of these kinds come
// from); every other byte must be the same.
bool StartsWithNoCase(const char *text, const char *start);

// True when a stored member name would leave the directory it is extracted
// into: an absolute path, a drive letter, or a ".." component (with either
// separator).
bool IsUnsafeMemberName(const char *name);

#endif
