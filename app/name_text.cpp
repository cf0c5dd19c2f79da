#include "name_text.h"

#include "list_view.h"

wxString NameText(const char *bytes, NameCoding)
{
    return DisplayText(bytes);
}

wxString EntryNameText(const ArchiveEntry &entry)
{
    return NameText(entry.GetName(), entry.GetNameCoding());
}

wxString EntryPathText(const ArchiveEntry &entry)
{
    return NameText(entry.GetPath(), entry.GetNameCoding());
}
