// The listers of RAR, zip, gzip and bzip2 files: each empties the catalogue
// and appends one entry per listed member, with the coding its name bytes
// are read by. A file that cannot be opened lists nothing. Of a gzip file
// only the header and trailer are read (and the file's own time, where the
// header keeps none), and of a bzip2 file only its name and size.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unzip.h>
#include <zlib.h>

#include "catalogue.h"
#include "file_names.h"
#include "list_view.h"
#include "platform.h"
#include "vostrel.h"
#include "zip_directory.h"
#include "zip_records.h"

namespace {

// The size of a file, 0 when its status cannot be read.
int32_t PackedFileSize(const std::string &path)
{
    int64_t size = 0;
    if (!platform::FileSize(path.c_str(), &size))
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(size));
}

// The name of a member that only the file's own name gives: the file's base
// name without its ending (".gz", ".bz2"), in any letter case; when nothing
// is left, the base name with ".out" added. The program's own rule, for
// gzip files without a stored name and for bzip2 files alike.
std::string NameFromArchive(const std::string &path, const std::string &ending)
{
    char *base = BaseName(path.c_str());
    std::string name(base);
    std::free(base);
    const size_t length = ending.size();
    if (name.size() > length && StartsWithNoCase(name.c_str() + name.size() - length, ending.c_str()))
        name.resize(name.size() - length);
    else if (name.size() == length && StartsWithNoCase(name.c_str(), ending.c_str()))
        name += ".out";
    return name;
}

}  // namespace

void ArchiveListCtrl::ListRar(const wxString &path)
{
    g_entries.Resize(0);
    g_entryCount = 0;

    const std::string archive = FileNameBytes(path);
    RarListNode *head = nullptr;
    rar_list_archive(archive.c_str(), &head);

    for (const RarListNode *node = head; node; node = node->next) {
        if (node->packed_size == 0)
            continue;
        if (AddCatalogueEntry(node->name, NAME_WITH_DIRECTORIES, NAME_CODING_DOS,
                              DosDateTimeToTime(node->dos_time),
                              static_cast<int32_t>(node->unpacked_size),
                              static_cast<int32_t>(node->packed_size)))
            ++g_entryCount;
    }
    rar_release_list(head);
}

// ---- zip ----------------------------------------------------------------

namespace {

// General-purpose flag bit 11: the name is UTF-8.
const uLong ZIP_FLAG_UTF8 = 0x800;

// Fills one entry from the record the walk stands on, whose member minizip's
// handle stands on too.
void ListZipMember(unzFile zip, const ZipDirectoryWalk &walk)
{
    const unz_file_info64 &info = walk.Record();
    // Sizes in the zip64 field; where it is damaged, the 32-bit ones stand.
    ZipRecordValues values = RecordValues(info);
    Zip64Record(zip, info).Take(values);
    if (values.packed == 0)
        return;

    const NameCoding coding = (info.flag & ZIP_FLAG_UTF8) ? NAME_CODING_UTF8 : NAME_CODING_DOS;
    if (AddCatalogueEntry(walk.Name(), NAME_WITH_DIRECTORIES, coding,
                          DosDateTimeToTime(static_cast<uint32_t>(info.dosDate)), ZipEntryField(values.size),
                          ZipEntryField(values.packed)))
        ++g_entryCount;
}

}  // namespace

void ArchiveListCtrl::ListZip(const wxString &path)
{
    g_entries.Resize(0);
    g_entryCount = 0;

    const std::string archive = FileNameBytes(path);
    unzFile zip = unzOpen(archive.c_str());
    if (!zip)
        return;
    for (ZipDirectoryWalk walk(zip); walk.Next();)
        ListZipMember(zip, walk);
    unzClose(zip);
}

// ---- gzip ---------------------------------------------------------------

namespace {

// RFC 1952 header flags that decide where the name is. The comment and the
// header CRC (0x10, 0x02) come after the name and are never reached.
enum : unsigned {
    GZIP_FEXTRA = 0x04,
    GZIP_FNAME = 0x08
};

// The 10-byte fixed header and the 8-byte trailer.
enum { GZIP_NAME_MAX = 258, GZIP_SMALLEST = 18 };

// Byte reads from a raw file that fail for good once one fails: a failed
// read gives -1, so a value assembled after a failure has all bits set.
class StickyReader {
public:
    explicit StickyReader(const std::string &path) : m_file(std::fopen(path.c_str(), "rb")) {}
    ~StickyReader()
    {
        if (m_file)
            std::fclose(m_file);
    }
    StickyReader(const StickyReader &) = delete;
    StickyReader &operator=(const StickyReader &) = delete;

    bool IsOpen() const { return m_file != nullptr; }

    int Byte()
    {
        if (m_failed)
            return -1;
        const int c = std::fgetc(m_file);
        if (c == EOF)
            m_failed = true;
        return m_failed ? -1 : c;
    }

    // Least significant byte first; a failed byte sets all bits from its
    // position upward.
    uint32_t Word(int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t>(static_cast<int32_t>(Byte())) << (8 * i);
        return value;
    }

    void Skip(long count)
    {
        if (!m_failed && std::fseek(m_file, count, SEEK_CUR) != 0)
            m_failed = true;
    }

    // Reads go on from the offset, whatever failed before.
    void SeekAfresh(long offset)
    {
        std::clearerr(m_file);
        m_failed = offset < 0 || std::fseek(m_file, offset, SEEK_SET) != 0;
    }

private:
    std::FILE *m_file;
    bool m_failed = false;
};

struct GzipFacts {
    std::string name;
    uint32_t mtime = 0;
    uint32_t isize = 0;
};

// The stored name: up to its NUL or the end of the file, cut at 258 bytes.
std::string ReadStoredName(StickyReader &in)
{
    std::string name;
    for (int i = 0; i < GZIP_NAME_MAX; ++i) {
        const int c = in.Byte();
        if (c <= 0)
            break;
        name.push_back(static_cast<char>(c));
    }
    return name;
}

// Header by its flags, then the trailer from the file's last 8 bytes. The
// extra field is skipped; only the name is wanted after the fixed part.
GzipFacts ReadGzipFacts(StickyReader &in, int64_t fileSize)
{
    GzipFacts facts;
    in.Word(3);  // ID1, ID2, CM
    const int flags = in.Byte();
    facts.mtime = in.Word(4);
    in.Word(2);  // XFL, OS
    if (flags >= 0 && (flags & GZIP_FEXTRA))
        in.Skip(static_cast<long>(in.Word(2) & 0xFFFF));
    if (flags >= 0 && (flags & GZIP_FNAME))
        facts.name = ReadStoredName(in);
    in.SeekAfresh(static_cast<long>(fileSize - 8));
    in.Word(4);  // CRC32
    facts.isize = in.Word(4);
    return facts;
}

// The member's time: the header's, but where the header says it has none
// (a time of 0), the file's own, as gzip -lv and gzip -d take it.
time_t GzipMemberTime(const std::string &path, uint32_t headerTime)
{
    time_t time = static_cast<time_t>(static_cast<int32_t>(headerTime));
    if (headerTime == 0 && !platform::FileModificationTime(path.c_str(), &time))
        time = 0;
    return time;
}

bool ZlibCanOpen(const std::string &path)
{
    gzFile gz = gzopen(path.c_str(), "rb");
    if (!gz)
        return false;
    gzclose(gz);
    return true;
}

}  // namespace

void ArchiveListCtrl::ListGzip(const wxString &path)
{
    g_entries.Resize(0);

    const std::string archive = FileNameBytes(path);
    StickyReader in(archive);
    if (!in.IsOpen() || !ZlibCanOpen(archive))
        return;
    // A shorter file has no room for a header and a trailer.
    int64_t fileSize = 0;
    if (!platform::FileSize(archive.c_str(), &fileSize) || fileSize < GZIP_SMALLEST)
        return;
    const GzipFacts facts = ReadGzipFacts(in, fileSize);

    const bool stored = !facts.name.empty();
    AddCatalogueEntry(stored ? facts.name.c_str() : NameFromArchive(archive, ".gz").c_str(), NAME_ALONE,
                      stored ? NAME_CODING_LATIN1 : NAME_CODING_FILE_SYSTEM, GzipMemberTime(archive, facts.mtime),
                      static_cast<int32_t>(facts.isize),
                      static_cast<int32_t>(static_cast<uint32_t>(fileSize)));
}

// ---- bzip2 --------------------------------------------------------------

void ArchiveListCtrl::ListBzip2(const wxString &path)
{
    g_entries.Resize(0);

    const std::string archive = FileNameBytes(path);
    AddCatalogueEntry(NameFromArchive(archive, ".bz2").c_str(), NAME_ALONE, NAME_CODING_FILE_SYSTEM, 0, 0,
                      PackedFileSize(archive));
}
