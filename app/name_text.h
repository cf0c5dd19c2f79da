// Member names as text. Archives store names as bytes in whatever encoding
// made them; these read them by the rule of the entry's name coding.
#ifndef PENDERLIN_NAME_TEXT_H
#define PENDERLIN_NAME_TEXT_H

#include <wx/string.h>

#include "catalogue.h"

// Stored name bytes as text under the given coding.
wxString NameText(const char *bytes, NameCoding coding);

// An entry's name and directory part as the list shows them.
wxString EntryNameText(const ArchiveEntry &entry);
wxString EntryPathText(const ArchiveEntry &entry);

#endif
