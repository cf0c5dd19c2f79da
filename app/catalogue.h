// The entry catalogue (the model of the open archive), the current-archive
// globals and the small string and date helpers that the listers, the list
// view and the extractors share.
#ifndef PENDERLIN_CATALOGUE_H
#define PENDERLIN_CATALOGUE_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

// How a member's stored name bytes are read as text (see name_text.h).
enum NameCoding : int {
    NAME_CODING_DOS = 0,        // UTF-8 when valid, else code page 437 (zip, RAR, ACE)
    NAME_CODING_UTF8 = 1,       // flagged as UTF-8 by the archive (zip)
    NAME_CODING_LATIN1 = 2,     // UTF-8 when valid, else Latin-1 (gzip header)
    NAME_CODING_FILE_SYSTEM = 3 // taken from a file name on this system
};

// One archive member. Strings are owned heap copies; absent ones read as "".
class ArchiveEntry {
public:
    ArchiveEntry();
    ~ArchiveEntry();
    ArchiveEntry(const ArchiveEntry &other);
    ArchiveEntry &operator=(const ArchiveEntry &other);
    ArchiveEntry(ArchiveEntry &&other) noexcept;
    ArchiveEntry &operator=(ArchiveEntry &&other) noexcept;

    void SetName(const char *name);
    void SetPath(const char *path);
    void SetPassword(const char *password);
    void SetTime(time_t time);
    void SetSize(int32_t size);
    void SetPacked(int32_t packed);
    void ComputeRatio();
    void SetNameCoding(NameCoding coding);

    const char *GetName() const;
    const char *GetPath() const;
    const char *GetPassword() const;
    time_t GetTime() const;
    int32_t GetSize() const;
    int32_t GetRatio() const;
    int32_t GetPacked() const;
    NameCoding GetNameCoding() const;

private:
    void Release();
    void TakeFrom(ArchiveEntry &other);

    char *m_name;
    time_t m_time;
    int32_t m_size;
    int32_t m_ratio;
    int32_t m_packed;
    char *m_path;
    char *m_password;
    NameCoding m_coding;
};

// The catalogue: entries addressed by entry number.
class EntryList {
public:
    void Resize(size_t count);
    size_t Count() const;
    ArchiveEntry &operator[](size_t index);
    const ArchiveEntry &operator[](size_t index) const;
    // Appends a new, empty entry and returns it.
    ArchiveEntry &Append();

private:
    std::vector<ArchiveEntry> m_items;
};

enum ArchiveType : int {
    ARCHIVE_NONE = 0,
    ARCHIVE_TAR = 1,
    ARCHIVE_GZIP = 2,
    ARCHIVE_BZIP2 = 3,
    ARCHIVE_ZIP = 4,
    ARCHIVE_RAR = 5,
    ARCHIVE_ACE = 6
};

enum { PATH_BUFFER_SIZE = 260 };

extern EntryList g_entries;
extern ArchiveType g_archiveType;
extern char g_archivePath[PATH_BUFFER_SIZE];
extern char g_password[PATH_BUFFER_SIZE];
extern int g_entryCount;

// Copies text into one of the fixed 260-byte buffers. Returns false, and
// leaves the buffer as it was, when the text does not fit.
bool CopyToFixedBuffer(char (&buffer)[PATH_BUFFER_SIZE], const char *text);

// Heap copies that the caller releases with free().
char *ReverseString(const char *s);
char *DirPart(const char *s);
char *BaseName(const char *s);
// Points into s (after its last '.'), or to "" when s has no dot.
const char *Extension(const char *s);
// How a lister hands over a member's stored name.
enum NameForm {
    NAME_WITH_DIRECTORIES,  // split after its last separator (zip, RAR, ACE)
    NAME_ALONE              // the name as it is, with no path (gzip, bzip2)
};

// Appends one listed member to the catalogue, with its ratio worked out
// from the sizes. A name with directories that ends in a separator is a
// directory and gets no entry, whatever its sizes: then returns false.
bool AddCatalogueEntry(const char *storedName, NameForm form, NameCoding coding, time_t time,
                       int32_t size, int32_t packed);

// A 32-bit size field as a number of bytes. A size of 2 GiB up to 4 GiB is
// stored bit for bit and reads as negative: the bits are taken unsigned.
int64_t ByteCount(int32_t size);

// DOS date (high 16 bits) and time (low 16 bits), read as local time; -1
// when the platform's time_t cannot hold it.
time_t DosDateTimeToTime(uint32_t dos);

#endif
