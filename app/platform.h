// The few services the program takes from the operating system, behind one
// small layer: dynamic loading, file status, identity and deletion, and the
// generic file icon.
#ifndef PENDERLIN_PLATFORM_H
#define PENDERLIN_PLATFORM_H

#include <cstdint>
#include <ctime>

class wxIcon;

namespace platform {

// Loads a shared library by name (relative names resolve against the
// current directory); null when it cannot be loaded. The library stays
// loaded for the rest of the run.
void *LoadLibraryA(const char *name);
// Address of an exported symbol, or null.
void *GetProcAddress(void *library, const char *symbol);

// Size of a file in bytes; false when its status cannot be read.
bool FileSize(const char *path, int64_t *size);
// Modification time of a file; false when its status cannot be read.
bool FileModificationTime(const char *path, time_t *time);
// Whether the path names something that exists and is not a regular file:
// a directory, named pipe, device or socket (links are followed).
bool IsSpecialFile(const char *path);
// Deletes a file; false when it could not be deleted.
bool Unlink(const char *path);
// Whether two paths reach the same file (device and inode), whatever names
// or links lead there; false when either cannot be found. The first is
// looked up first: when it is missing, the second is not looked up.
bool SameFile(const char *a, const char *b);

// The icon shown for a file type that has none of its own, 16 x 16.
wxIcon GenericFileIcon();

}  // namespace platform

#endif
