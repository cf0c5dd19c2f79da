/*
 * Keeps the catalogue of the open archive, the globals that name it, and the string and date
 * helpers built on two private copy routines. Each ArchiveEntry owns malloc'd copies of its
 * strings. Copy construction duplicates them, copy assignment builds a full copy before releasing
 * its own, and moves hand over the pointers and null the source so that no string is freed twice.
 * AddCatalogueEntry splits a stored name at DirLength into path and name, appends the entry to
 * g_entries and works out its ratio.
 */
#include "catalogue.h"

#include <cstdlib>
#include <cstring>

EntryList g_entries;
ArchiveType g_archiveType = ARCHIVE_NONE;
char g_archivePath[PATH_BUFFER_SIZE];
char g_password[PATH_BUFFER_SIZE];
int g_entryCount = 0;

namespace {

// A heap copy of the first n bytes of s, NUL-terminated.
char *CopyBytes(const char *s, size_t n)
{
    // On a failed allocation this returns nullptr. An entry then holds no string, which its
    // getters read as "".
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy) {
        std::memcpy(copy, s, n);
        copy[n] = '\0';
    }
    return copy;
}

char *CopyString(const char *s)
{
    // A null s gives nullptr, so passing null to a setter clears that string.
    return s ? CopyBytes(s, std::strlen(s)) : nullptr;
}

// Stores a fresh copy in *slot and only then releases the old one, so that
// passing the entry's own string back in is safe.
void Replace(char **slot, const char *value)
{
    char *copy = CopyString(value);
    std::free(*slot);
    *slot = copy;
}

// Where a path's directory part ends: after its last backslash, else after
// its last slash, else at its start.
size_t DirLength(const char *s)
{
    // A backslash wins over any slash, wherever the slash stands. For "a/b\c/d" the last backslash
    // is at 3, so this returns 4 and the name part is "c/d".
    const char *sep = std::strrchr(s, '\\');
    if (!sep)
        sep = std::strrchr(s, '/');
    return sep ? static_cast<size_t>(sep - s) + 1 : 0;
}

}  // namespace

// ---- ArchiveEntry

ArchiveEntry::ArchiveEntry()
    : m_name(nullptr), m_time(0), m_size(0), m_ratio(0), m_packed(0), m_path(nullptr),
      m_password(nullptr), m_coding(NAME_CODING_DOS)
{
}

ArchiveEntry::~ArchiveEntry()
{
    Release();
}

ArchiveEntry::ArchiveEntry(const ArchiveEntry &other)
    : m_name(CopyString(other.m_name)), m_time(other.m_time), m_size(other.m_size),
      m_ratio(other.m_ratio), m_packed(other.m_packed), m_path(CopyString(other.m_path)),
      m_password(CopyString(other.m_password)), m_coding(other.m_coding)
{
}

ArchiveEntry &ArchiveEntry::operator=(const ArchiveEntry &other)
{
    if (this != &other) {
        // The temporary's strings are taken over whole, and TakeFrom leaves it with none, so its
        // destructor frees nothing.
        ArchiveEntry copy(other);
        Release();
        TakeFrom(copy);
    }
    return *this;
}

// Starts from empty values so that the source, after TakeFrom, holds only nulls and its destructor
// frees nothing.
ArchiveEntry::ArchiveEntry(ArchiveEntry &&other) noexcept
    : m_name(nullptr), m_time(0), m_size(0), m_ratio(0), m_packed(0), m_path(nullptr),
      m_password(nullptr), m_coding(NAME_CODING_DOS)
{
    TakeFrom(other);
}

ArchiveEntry &ArchiveEntry::operator=(ArchiveEntry &&other) noexcept
{
    if (this != &other) {
        Release();
        TakeFrom(other);
    }
    return *this;
}

void ArchiveEntry::Release()
{
    std::free(m_name);
    std::free(m_path);
    std::free(m_password);
    // Nulling the pointers lets a later Release, or the destructor, run without freeing again.
    m_name = m_path = m_password = nullptr;
}

// Moves other's values here; other is left with no strings.
void ArchiveEntry::TakeFrom(ArchiveEntry &other)
{
    m_name = other.m_name;
    m_path = other.m_path;
    m_password = other.m_password;
    m_time = other.m_time;
    m_size = other.m_size;
    m_ratio = other.m_ratio;
    m_packed = other.m_packed;
    m_coding = other.m_coding;
    other.m_name = other.m_path = other.m_password = nullptr;
}

void ArchiveEntry::SetName(const char *name) { Replace(&m_name, name); }
void ArchiveEntry::SetPath(const char *path) { Replace(&m_path, path); }
void ArchiveEntry::SetPassword(const char *password) { Replace(&m_password, password); }
void ArchiveEntry::SetTime(time_t time) { m_time = time; }
void ArchiveEntry::SetSize(int32_t size) { m_size = size; }
void ArchiveEntry::SetPacked(int32_t packed) { m_packed = packed; }
void ArchiveEntry::SetNameCoding(NameCoding coding) { m_coding = coding; }

// Percent saved: the packed share in per mille, rounded to whole percent
// (halves up), taken from 100. The product is formed in 64 bits.
void ArchiveEntry::ComputeRatio()
{
    // A size of 0 would divide by zero, and a packed size at or above the size saves nothing, so
    // both give 0. For example, size 1000 and packed 347 give 347 per mille, (347+5)/10 = 35, and
    // a ratio of 65. In 32 bits, any packed size above 2,147,483 would overflow when multiplied by
    // 1000.
    if (m_size != 0 && m_packed < m_size) {
        int64_t perMille = static_cast<int64_t>(m_packed) * 1000 / m_size;
        m_ratio = static_cast<int32_t>(100 - (perMille + 5) / 10);
    } else {
        m_ratio = 0;
    }
}

const char *ArchiveEntry::GetName() const { return m_name ? m_name : ""; }
const char *ArchiveEntry::GetPath() const { return m_path ? m_path : ""; }
const char *ArchiveEntry::GetPassword() const { return m_password ? m_password : ""; }
time_t ArchiveEntry::GetTime() const { return m_time; }
NameCoding ArchiveEntry::GetNameCoding() const { return m_coding; }
int32_t ArchiveEntry::GetSize() const { return m_size; }
int32_t ArchiveEntry::GetRatio() const { return m_ratio; }
int32_t ArchiveEntry::GetPacked() const { return m_packed; }

// ---- EntryList

void EntryList::Resize(size_t count) { m_items.resize(count); }
size_t EntryList::Count() const { return m_items.size(); }
// The index must be below Count(); the vector does not check it.
ArchiveEntry &EntryList::operator[](size_t index) { return m_items[index]; }
const ArchiveEntry &EntryList::operator[](size_t index) const { return m_items[index]; }

ArchiveEntry &EntryList::Append()
{
    // emplace_back may reallocate the vector, which invalidates references from earlier Append or
    // operator[] calls.
    m_items.emplace_back();
    return m_items.back();
}

bool AddCatalogueEntry(const char *storedName, NameForm form, NameCoding coding, time_t time,
                       int32_t size, int32_t packed)
{
    const char *stored = storedName ? storedName : "";
    // With NAME_ALONE, separators stay in the name and the path is empty.
    const size_t dirLength = form == NAME_WITH_DIRECTORIES ? DirLength(stored) : 0;
    // "docs/" gives a dirLength of 5 and stored[5] == '\0', so it counts as a directory. A name
    // with no separator passes even when it is empty.
    if (dirLength > 0 && stored[dirLength] == '\0')
        return false;

    ArchiveEntry &entry = g_entries.Append();
    // A failed copy leaves path null, which gives the entry an empty path.
    char *path = CopyBytes(stored, dirLength);
    entry.SetName(stored + dirLength);
    entry.SetPath(path);
    std::free(path);
    entry.SetNameCoding(coding);
    entry.SetTime(time);
    entry.SetSize(size);
    entry.SetPacked(packed);
    // Must come after SetSize and SetPacked, since it reads both.
    entry.ComputeRatio();
    return true;
}

int64_t ByteCount(int32_t size)
{
    // The value is widened from uint32_t, not sign-extended. A size of -1 (bits 0xFFFFFFFF) gives
    // 4,294,967,295.
    return static_cast<uint32_t>(size);
}

// ---- Fixed buffers

bool CopyToFixedBuffer(char (&buffer)[PATH_BUFFER_SIZE], const char *text)
{
    if (!text)
        return false;
    size_t length = std::strlen(text);
    // The terminator needs a byte, so 259 characters fit and 260 are refused.
    if (length >= PATH_BUFFER_SIZE)
        return false;
    std::memcpy(buffer, text, length + 1);
    return true;
}

// ---- String helpers

char *ReverseString(const char *s)
{
    // The reversal is byte by byte, so a multibyte UTF-8 character comes out with its bytes in
    // reverse order.
    size_t length = std::strlen(s);
    char *reversed = CopyBytes(s, length);
    if (reversed)
        for (size_t i = 0; i < length; ++i)
            reversed[i] = s[length - 1 - i];
    return reversed;
}

char *DirPart(const char *s)
{
    // The trailing separator is kept: "a/b.txt" gives "a/", and BaseName gives "b.txt".
    return CopyBytes(s, DirLength(s));
}

char *BaseName(const char *s)
{
    return CopyString(s + DirLength(s));
}

const char *Extension(const char *s)
{
    // The last dot is searched across the whole string, including the directory part:
    // "v1.2/readme" gives "2/readme".
    const char *dot = std::strrchr(s, '.');
    return dot ? dot + 1 : "";
}

// ---- Dates

time_t DosDateTimeToTime(uint32_t dos)
{
    struct tm fields = {};
    // Years count from 1980 in 7 bits, months run 1 to 12, and seconds are stored halved. For
    // example, 0x00210000 gives year 0, month 1 and day 1, which is 1 January 1980 at 00:00:00.
    // mktime normalises fields out of range, so a month of 0 becomes December of the year before.
    fields.tm_year = static_cast<int>((dos >> 25) & 0x7F) + 80;
    fields.tm_mon = static_cast<int>((dos >> 21) & 0x0F) - 1;
    fields.tm_mday = static_cast<int>((dos >> 16) & 0x1F);
    fields.tm_hour = static_cast<int>((dos >> 11) & 0x1F);
    fields.tm_min = static_cast<int>((dos >> 5) & 0x3F);
    fields.tm_sec = static_cast<int>(dos & 0x1F) * 2;
    fields.tm_isdst = -1;  // let the run time decide whether summer time applied
    return mktime(&fields);
}
