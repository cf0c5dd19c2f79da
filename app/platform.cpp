#include "platform.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/artprov.h>
#include <wx/icon.h>

namespace platform {

void *LoadLibraryA(const char *name)
{
    // dlopen searches the library path for a bare name; a name with a slash
    // is taken relative to the current directory, as the program expects.
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void *GetProcAddress(void *library, const char *symbol)
{
    return library ? dlsym(library, symbol) : nullptr;
}

bool FileSize(const char *path, int64_t *size)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    *size = static_cast<int64_t>(st.st_size);
    return true;
}

bool FileModificationTime(const char *path, time_t *time)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    *time = st.st_mtime;
    return true;
}

bool IsSpecialFile(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

bool Unlink(const char *path)
{
    return unlink(path) == 0;
}

bool SameFile(const char *a, const char *b)
{
    struct stat first, second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

wxIcon GenericFileIcon()
{
    return wxArtProvider::GetIcon(wxART_NORMAL_FILE, wxART_LIST, wxSize(16, 16));
}

}  // namespace platform
