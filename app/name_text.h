// Member names as text. Archives store names as bytes in whatever encoding
// made them; these read them by the rule of the entry's name coding, the
// same in every locale: valid UTF-8 as UTF-8, other bytes as code page 437
// (zip, RAR, ACE) or Latin-1 (gzip), file names with the file-name
// conversion. Non-empty bytes never give an empty text.
#ifndef PENDERLIN_NAME_TEXT_H
#define PENDERLIN_NAME_TEXT_H

#include <wx/string.h>

#include "catalogue.h"

// Stored name bytes as text under the given coding.
wxString NameText(const char *bytes, NameCoding coding);

// An entry's name and directory part as the list shows them; both pieces
// of one stored name are read the same way.
wxString EntryNameText(const ArchiveEntry &entry);
wxString EntryPathText(const ArchiveEntry &entry);

#endif
