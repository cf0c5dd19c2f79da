// Extraction from zip archives through minizip. The archive is opened once
// per run and its central directory read once into an index of where each
// stored name stands, so that a run over thousands of members does not walk
// the directory again for each of them. minizip finds each member and reads
// its packed data; deflated data are inflated here, into fixed pieces.
// Where a record keeps its sizes or place in its zip64 field, which minizip
// as built here never reads, the sizes are taken from that field, and
// packed data that minizip cannot reach or bound are read here from the
// archive file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unzip.h>
#include <zlib.h>

#include "catalogue.h"
#include "extract_output.h"
#include "extract_run.h"
#include "extract_target.h"
#include "inflater.h"
#include "main_frame.h"
#include "stream_step.h"
#include "zip_directory.h"
#include "zip_records.h"

namespace {

// The longest name minizip's own lookup compares; longer names are never
// found by it, and are not found here either.
enum { ZIP_LOOKUP_NAME_MAX = 256 };

// The longest extra field a record has room for.
enum { ZIP_EXTRA_MAX = 65535 };

// A member's central record as the lookup read it. Its extra field is read
// along with it where the record marks a size, whose value the zip64 field
// then holds: so the field costs no read of its own. A field that runs past
// the archive's end cannot be read: the record is then read without it.
struct FoundRecord {
    unz_file_info64 info = {};
    std::vector<unsigned char> extra;
    bool extraUnreadable = false;
};

// An open zip archive and where each stored name stands in it. The index
// keeps a hash of each name, not the name: a few words per member however
// long the names are. A hit is confirmed by reading the member's record
// with its name.
class ZipArchive {
public:
    explicit ZipArchive(const char *path) : m_path(path), m_zip(unzOpen(path))
    {
        if (m_zip)
            IndexNames();
    }
    ~ZipArchive()
    {
        if (m_zip)
            unzClose(m_zip);
        if (m_file >= 0)
            close(m_file);
    }
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    unzFile Handle() const { return m_zip; }

    // The archive as a plain file, for packed data that minizip cannot
    // reach or bound; opened when first needed, -1 when it cannot be.
    int File()
    {
        if (m_file < 0)
            m_file = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        return m_file;
    }

    // Makes the member of this stored name the current one and reads its
    // record; false when there is none. Where names repeat, the first in the
    // directory is taken, as a lookup from the directory's start would find
    // it.
    bool GoTo(const std::string &name, FoundRecord &found)
    {
        if (name.size() >= ZIP_LOOKUP_NAME_MAX)
            return false;
        const Place key{Hash(name), {}, false};
        auto place = std::lower_bound(m_places.begin(), m_places.end(), key, ByHash);
        std::string stored;
        for (; place != m_places.end() && place->hash == key.hash; ++place) {
            unz64_file_pos position = place->position;
            if (unzGoToFilePos64(m_zip, &position) == UNZ_OK && ReadCurrent(stored, found, place->sizesMarked) &&
                stored == name)
                return true;
        }
        return false;
    }

private:
    struct Place {
        uint64_t hash;
        unz64_file_pos position;
        bool sizesMarked;  // their values stand in the zip64 field
    };

    // The current member's stored name as minizip's lookup sees it: at most
    // 256 bytes, up to a zero byte; its record and its extra field when
    // asked for. False when they cannot be read.
    bool ReadRecord(std::string &name, unz_file_info64 &record, std::vector<unsigned char> *extra)
    {
        char stored[ZIP_LOOKUP_NAME_MAX + 1] = {};
        if (extra && !m_extraBuffer)
            m_extraBuffer.reset(new unsigned char[ZIP_EXTRA_MAX]);
        if (unzGetCurrentFileInfo64(m_zip, &record, stored, ZIP_LOOKUP_NAME_MAX, extra ? m_extraBuffer.get() : nullptr,
                                    extra ? ZIP_EXTRA_MAX : 0, nullptr, 0) != UNZ_OK)
            return false;
        if (extra)
            extra->assign(m_extraBuffer.get(), m_extraBuffer.get() + record.size_file_extra);
        name = stored;
        return true;
    }

    // ReadRecord into found, with the extra field when asked for; where only
    // the field cannot be read, without it.
    bool ReadCurrent(std::string &name, FoundRecord &found, bool withExtra)
    {
        found.extraUnreadable = false;
        if (!withExtra)
            return ReadRecord(name, found.info, nullptr);
        if (ReadRecord(name, found.info, &found.extra))
            return true;
        found.extraUnreadable = ReadRecord(name, found.info, nullptr);
        return found.extraUnreadable;
    }

    static uint64_t Hash(const std::string &name) { return std::hash<std::string>()(name); }
    static bool ByHash(const Place &a, const Place &b) { return a.hash < b.hash; }

    // Places in directory order; the stable sort keeps that order among
    // equal hashes, so the first member of a name is met first. Names are
    // hashed as the lookup compares them: up to a zero byte, at most 256
    // bytes.
    void IndexNames()
    {
        for (ZipDirectoryWalk walk(m_zip); walk.Next();) {
            const char *name = walk.Name();
            Place place;
            place.hash = Hash(std::string(name, strnlen(name, ZIP_LOOKUP_NAME_MAX)));
            place.position = walk.Position();
            place.sizesMarked = SizesMarked(walk.Record());
            m_places.push_back(place);
        }
        m_places.shrink_to_fit();
        std::stable_sort(m_places.begin(), m_places.end(), ByHash);
    }

    std::string m_path;
    unzFile m_zip;
    int m_file = -1;
    std::vector<Place> m_places;
    std::unique_ptr<unsigned char[]> m_extraBuffer;
};

// General-purpose flag bit 0: the member is encrypted.
const uLong ZIP_FLAG_ENCRYPTED = 0x1;

// The methods decoded here. minizip opened raw hands over the packed bytes
// of any other (bzip2, LZMA) as they stand.
bool MethodCanBeRead(const unz_file_info64 &stated)
{
    return stated.compression_method == 0 || stated.compression_method == Z_DEFLATED;
}

// Packed bytes of deflated data are read in pieces of this size.
enum { ZIP_PACKED_PIECE = 65536 };

// Where a member's packed bytes come from.
class PackedSource {
public:
    virtual ~PackedSource() = default;
    // Up to size bytes; 0 at their end; negative when they cannot be read.
    virtual long Read(void *into, size_t size) = 0;
};

// minizip's reads of the current member, opened raw, so that it hands
// over packed data, and closed when done with.
class MinizipPacked : public PackedSource {
public:
    explicit MinizipPacked(unzFile zip) : m_zip(zip), m_open(unzOpenCurrentFile2(zip, nullptr, nullptr, 1) == UNZ_OK)
    {
    }
    ~MinizipPacked() override
    {
        if (m_open)
            unzCloseCurrentFile(m_zip);
    }
    MinizipPacked(const MinizipPacked &) = delete;
    MinizipPacked &operator=(const MinizipPacked &) = delete;

    // Whether minizip found the member's local header where the record's
    // 32-bit place says.
    bool Placed() const { return m_open; }
    // Where its packed data start in the archive file.
    uint64_t Start() const { return unzGetCurrentFileZStreamPos64(m_zip); }

    long Read(void *into, size_t size) override { return unzReadCurrentFile(m_zip, into, ClampedToUnsigned(size)); }

private:
    unzFile m_zip;
    bool m_open;
};

// The archive file read from where a member's packed data start, as far as
// its record states them. The archive ending before that is damage, as
// minizip reports it. Read at given places, so that a small member's data
// take one call.
class ArchivePacked : public PackedSource {
public:
    ArchivePacked(int archive, uint64_t start, uint64_t count) : m_archive(archive), m_at(start), m_left(count) {}

    long Read(void *into, size_t size) override
    {
        const size_t asked = static_cast<size_t>(std::min<uint64_t>(size, m_left));
        if (asked == 0)
            return 0;
        const ssize_t got = ReadAt(m_archive, into, asked, m_at);
        if (got <= 0)
            return -1;
        m_at += static_cast<uint64_t>(got);
        m_left -= static_cast<uint64_t>(got);
        return static_cast<long>(got);
    }

private:
    int m_archive;
    uint64_t m_at;
    uint64_t m_left;
};

// Gives the contents of a member from its packed bytes: stored data as
// they stand, deflated data inflated here. minizip's own inflating drops
// all that a call decoded when the call meets damage; here every byte
// decoded before the damage is given out, and the failure by the next
// call. Never more bytes than the member states.
class MemberContents {
public:
    MemberContents(PackedSource &packed, const unz_file_info64 &stated)
        : m_packed(packed),
          m_deflated(stated.compression_method == Z_DEFLATED),
          m_left(stated.uncompressed_size),
          m_input(m_deflated ? new unsigned char[ZIP_PACKED_PIECE] : nullptr)
    {
        if (m_deflated && !m_inflater.Begin())
            m_state = State::Damaged;
    }

    long operator()(char *buffer, size_t size)
    {
        char *out = buffer;
        size_t room = static_cast<size_t>(std::min<uint64_t>(size, m_left));
        const size_t asked = room;
        while (room > 0 && m_state == State::Going) {
            if (m_deflated)
                Inflate(out, room);
            else
                Copy(out, room);
        }
        const size_t got = asked - room;
        m_left -= got;
        m_count += got;
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(buffer), static_cast<uInt>(got));
        if (got > 0)
            return static_cast<long>(got);
        return m_state == State::Damaged ? -1 : 0;
    }

    uint64_t Count() const { return m_count; }
    uLong Crc() const { return m_crc; }

private:
    enum class State { Going, End, Damaged };

    // Up to size packed bytes; 0 at their end, or when they cannot be read.
    size_t ReadPacked(void *into, size_t size)
    {
        const long got = m_packed.Read(into, size);
        if (got <= 0)
            m_state = got == 0 ? State::End : State::Damaged;
        return got > 0 ? static_cast<size_t>(got) : 0;
    }

    // Stored data go straight into the output.
    void Copy(char *&out, size_t &room)
    {
        const size_t got = ReadPacked(out, room);
        out += got;
        room -= got;
    }

    // Inflates the packed bytes at hand, read anew when none are left, into
    // the output, moving both along.
    void Inflate(char *&out, size_t &room)
    {
        if (m_inCount == 0) {
            m_inCount = ReadPacked(m_input.get(), ZIP_PACKED_PIECE);
            m_in = m_input.get();
            if (m_inCount == 0)
                return;
        }
        const size_t inBefore = m_inCount, roomBefore = room;
        switch (m_inflater.Step(m_in, m_inCount, out, room)) {
        case Inflater::Result::End:
            m_state = State::End;
            break;
        case Inflater::Result::Damaged:
            m_state = State::Damaged;
            break;
        case Inflater::Result::Going:
            // With input and room at hand inflate always steps; should it
            // not, the data cannot be read on.
            if (m_inCount == inBefore && room == roomBefore)
                m_state = State::Damaged;
            break;
        }
    }

    PackedSource &m_packed;
    bool m_deflated;
    uint64_t m_left;  // the bytes the member still states
    Inflater m_inflater{-MAX_WBITS};
    std::unique_ptr<unsigned char[]> m_input;  // packed bytes of deflated data
    const unsigned char *m_in = nullptr;
    size_t m_inCount = 0;
    State m_state = State::Going;
    uint64_t m_count = 0;
    uLong m_crc = crc32(0L, Z_NULL, 0);
};

// Copies a member from its packed bytes. The member is good only when the
// bytes written are as many as it states and their CRC-32 is the stored
// one: data that end early, or whose stream ends early, are reported here.
int CopyMember(PackedSource &packed, const unz_file_info64 &stated, const MemberTarget &target, time_t time,
               ExtractionProgress &progress)
{
    MemberContents member(packed, stated);
    // A large member takes seconds: the window is repainted now and then.
    const auto read = [&member, &progress](char *buffer, size_t size) -> long {
        progress.RepaintNowAndThen();
        return member(buffer, size);
    };
    const CopyOutcome outcome = CopyPieces(target, read);
    switch (outcome) {
    case CopyOutcome::Unreadable:
        ReportMemberFailure(target.text, "its data cannot be read (damaged); not extracted.");
        return ENTRY_SKIPPED;
    case CopyOutcome::CannotOpen:
        return ENTRY_CANNOT_OPEN;
    case CopyOutcome::WriteFailed:
        return ENTRY_WRITE_FAILED;
    case CopyOutcome::CutShort:
        ReportMemberFailure(target.text, "its data is damaged; the file holds what could be read.");
        break;
    case CopyOutcome::Done:
        if (member.Count() != stated.uncompressed_size || member.Crc() != stated.crc)
            ReportMemberFailure(target.text, "its data does not match the stored length and CRC-32 "
                                             "(damaged); the file holds what could be read.");
        break;
    }
    SetModificationTime(target.file, time);
    return ENTRY_DONE;
}

int ReportUnreadable(const MemberTarget &target)
{
    ReportMemberFailure(target.text, "cannot be read from the archive; not extracted.");
    return ENTRY_SKIPPED;
}

// Where the packed data of the current member start, from the place its
// zip64 field gives: false when the field holds no place or no local header
// of the member stands there.
bool LocalDataFromField(ZipArchive &archive, Zip64Record &record, const unz_file_info64 &record32,
                        const std::string &name, uint64_t &start)
{
    ZipRecordValues values = RecordValues(record32, true);
    return record.Take(values) == Zip64Field::Read &&
           FindLocalData(archive.File(), values.place, name, record32.size_filename, start);
}

// Copies the member the handle stands on, with the sizes its record
// states, from the zip64 field where marked. minizip reads the packed data
// where it can place and bound them; where the place or the compressed
// size stands only in the zip64 field, they are read here from the archive
// file. Values stand in the field only where marked: a field read for the
// sizes that goes on past them gives the place. Else minizip looks first,
// and the field is read for the place only where minizip finds no local
// header.
int CopyCurrentMember(ZipArchive &archive, const std::string &name, FoundRecord &found, const MemberTarget &target,
                      time_t time, ExtractionProgress &progress)
{
    const unz_file_info64 &record32 = found.info;
    // A record read without its extra field: its 32-bit values stand, and
    // minizip reads the member by them.
    if (found.extraUnreadable) {
        MinizipPacked minizip(archive.Handle());
        return minizip.Placed() ? CopyMember(minizip, record32, target, time, progress) : ReportUnreadable(target);
    }
    // The lookup read the extra field along with a record that marks a size.
    Zip64Record record =
        SizesMarked(record32) ? Zip64Record(std::move(found.extra)) : Zip64Record(archive.Handle(), record32);
    ZipRecordValues values = RecordValues(record32);
    if (record.Take(values) == Zip64Field::Short)
        return ReportUnreadable(target);
    unz_file_info64 stated = record32;
    stated.uncompressed_size = values.size;
    stated.compressed_size = values.packed;

    const bool sizesMarked = SizesMarked(record32);
    uint64_t start = 0;
    if (!sizesMarked || !LocalDataFromField(archive, record, record32, name, start)) {
        MinizipPacked minizip(archive.Handle());
        if (minizip.Placed()) {
            // minizip bounds the packed data by the 32-bit compressed size.
            if (record32.compressed_size != ZIP64_MARKER)
                return CopyMember(minizip, stated, target, time, progress);
            start = minizip.Start();
        } else if (sizesMarked || !LocalDataFromField(archive, record, record32, name, start)) {
            return ReportUnreadable(target);
        }
    }
    ArchivePacked packed(archive.File(), start, values.packed);
    return CopyMember(packed, stated, target, time, progress);
}

int ExtractFromArchive(ZipArchive &archive, const ArchiveEntry &entry, const MemberTarget &target,
                       ExtractionProgress &progress)
{
    const std::string member = std::string(entry.GetPath()) + entry.GetName();
    FoundRecord found;
    const unz_file_info64 &stated = found.info;
    if (!archive.GoTo(member, found)) {
        ReportMemberFailure(target.text, "not found in the archive; not extracted.");
        return ENTRY_SKIPPED;
    }
    // A member with no name of its own names a directory: only that is made.
    if (entry.GetName()[0] == '\0') {
        MakeDirectories(target.directory);
        return ENTRY_DONE;
    }
    // Without a password its data would be written as they are stored.
    if (stated.flag & ZIP_FLAG_ENCRYPTED) {
        ReportMemberFailure(target.text, "it is encrypted, and encrypted zip members are not supported; "
                                         "not extracted.");
        return ENTRY_SKIPPED;
    }
    if (!MethodCanBeRead(stated))
        return ReportUnreadable(target);
    return CopyCurrentMember(archive, member, found, target, entry.GetTime(), progress);
}

// One member's step: 0 (ENTRY_DONE) or ENTRY_SKIPPED when the run goes on,
// ENTRY_CANNOT_OPEN or ENTRY_WRITE_FAILED when it ends.
int ExtractZipEntry(ZipArchive &archive, size_t index, const std::string &chosen,
                    ExtractionProgress &progress)
{
    const ArchiveEntry &entry = g_entries[index];
    MemberTarget target;
    if (!TargetForEntry(chosen, entry, target))
        return ENTRY_SKIPPED;
    if (!archive.Handle()) {
        ReportMemberFailure(target.text, "the archive cannot be read; not extracted.");
        return ENTRY_SKIPPED;
    }
    return ExtractFromArchive(archive, entry, target, progress);
}

}  // namespace

void MainFrame::ExtractZip(const wxString &dir)
{
    std::string chosen;
    if (!ChosenDirectoryBytes(dir, chosen))
        return;
    ExtractionProgress progress;
    const std::vector<size_t> entries = EntriesToExtract();
    if (entries.empty())
        return;
    ZipArchive archive(g_archivePath);
    for (size_t index : entries) {
        const int result = ExtractZipEntry(archive, index, chosen, progress);
        if (result == ENTRY_CANNOT_OPEN) {
            progress.ShowStatus();
            ShowFileErrorBox();
            return;
        }
        if (result == ENTRY_WRITE_FAILED)
            return;
        const ArchiveEntry &entry = g_entries[index];
        progress.Status(EntryText(entry));
        progress.Advance(entry.GetSize());
    }
}
