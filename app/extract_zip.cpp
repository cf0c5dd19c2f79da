// Extraction from zip archives through minizip. The archive is opened once
// per run and its central directory read once into an index of where each
// stored name stands, so that a run over thousands of members does not walk
// the directory again for each of them. minizip finds each member and reads
// its packed data; deflated data are inflated here, into fixed pieces.
#include <algorithm>
#include <cstdint>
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

namespace {

// The longest name minizip's own lookup compares; longer names are never
// found by it, and are not found here either.
enum { ZIP_LOOKUP_NAME_MAX = 256 };

// The current member's stored name as minizip's lookup sees it: at most 256
// bytes, up to a zero byte. False when it cannot be read.
bool ReadCurrentName(unzFile zip, std::string &name)
{
    char stored[ZIP_LOOKUP_NAME_MAX + 1] = {};
    if (unzGetCurrentFileInfo64(zip, nullptr, stored, ZIP_LOOKUP_NAME_MAX, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    name = stored;
    return true;
}

// An open zip archive and where each stored name stands in it. The index
// keeps a hash of each name, not the name: a few words per member however
// long the names are. A hit is confirmed by reading the member's name.
class ZipArchive {
public:
    explicit ZipArchive(const char *path) : m_zip(unzOpen(path))
    {
        if (m_zip)
            IndexNames();
    }
    ~ZipArchive()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    unzFile Handle() const { return m_zip; }

    // Makes the member of this stored name the current one; false when there
    // is none. Where names repeat, the first in the directory is taken, as a
    // lookup from the directory's start would find it.
    bool GoTo(const std::string &name) const
    {
        if (name.size() >= ZIP_LOOKUP_NAME_MAX)
            return false;
        const Place key{Hash(name), {}};
        auto place = std::lower_bound(m_places.begin(), m_places.end(), key, ByHash);
        std::string stored;
        for (; place != m_places.end() && place->hash == key.hash; ++place) {
            unz64_file_pos position = place->position;
            if (unzGoToFilePos64(m_zip, &position) == UNZ_OK && ReadCurrentName(m_zip, stored) && stored == name)
                return true;
        }
        return false;
    }

private:
    struct Place {
        uint64_t hash;
        unz64_file_pos position;
    };

    static uint64_t Hash(const std::string &name) { return std::hash<std::string>()(name); }
    static bool ByHash(const Place &a, const Place &b) { return a.hash < b.hash; }

    // Places in directory order; the stable sort keeps that order among
    // equal hashes, so the first member of a name is met first.
    void IndexNames()
    {
        for (int status = unzGoToFirstFile(m_zip); status == UNZ_OK; status = unzGoToNextFile(m_zip)) {
            std::string name;
            Place place;
            if (!ReadCurrentName(m_zip, name) || unzGetFilePos64(m_zip, &place.position) != UNZ_OK)
                break;
            place.hash = Hash(name);
            m_places.push_back(place);
        }
        m_places.shrink_to_fit();
        std::stable_sort(m_places.begin(), m_places.end(), ByHash);
    }

    unzFile m_zip;
    std::vector<Place> m_places;
};

// General-purpose flag bit 0: the member is encrypted.
const uLong ZIP_FLAG_ENCRYPTED = 0x1;

// The methods decoded here. minizip opened raw hands over the packed bytes
// of any other (bzip2, LZMA) as they stand.
bool MethodCanBeRead(const unz_file_info64 &stated)
{
    return stated.compression_method == 0 || stated.compression_method == Z_DEFLATED;
}

// Packed bytes are asked of minizip in pieces of this size.
enum { ZIP_PACKED_PIECE = 65536 };

// Gives the contents of the current member, which minizip has opened raw
// and so hands over as packed: stored data as they stand, deflated data
// inflated here. minizip's own inflating drops all that a call decoded
// when the call meets damage; here every byte decoded before the damage is
// given out, and the failure by the next call. Never more bytes than the
// member states.
class MemberContents {
public:
    MemberContents(unzFile zip, const unz_file_info64 &stated)
        : m_zip(zip),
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
        const int got = unzReadCurrentFile(m_zip, into, ClampedToUnsigned(size));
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

    unzFile m_zip;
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

// Copies the member the handle stands on and has opened raw, then closes
// it. The member is good only when the bytes written are as many as it
// states and their CRC-32 is the stored one: data that end early, or whose
// stream ends early, are reported here.
int CopyCurrentMember(unzFile zip, const unz_file_info64 &stated, const MemberTarget &target, time_t time,
                      ExtractionProgress &progress)
{
    MemberContents member(zip, stated);
    // A large member takes seconds: the window is repainted now and then.
    const auto read = [&member, &progress](char *buffer, size_t size) -> long {
        progress.RepaintNowAndThen();
        return member(buffer, size);
    };
    const CopyOutcome outcome = CopyPieces(target, read);
    unzCloseCurrentFile(zip);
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

int ExtractFromArchive(const ZipArchive &archive, const ArchiveEntry &entry, const MemberTarget &target,
                       ExtractionProgress &progress)
{
    const std::string member = std::string(entry.GetPath()) + entry.GetName();
    unz_file_info64 stated = {};
    if (!archive.GoTo(member) ||
        unzGetCurrentFileInfo64(archive.Handle(), &stated, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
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
    if (!MethodCanBeRead(stated) || unzOpenCurrentFile2(archive.Handle(), nullptr, nullptr, 1) != UNZ_OK) {
        ReportMemberFailure(target.text, "cannot be read from the archive; not extracted.");
        return ENTRY_SKIPPED;
    }
    return CopyCurrentMember(archive.Handle(), stated, target, entry.GetTime(), progress);
}

// One member's step: 0 (ENTRY_DONE) or ENTRY_SKIPPED when the run goes on,
// ENTRY_CANNOT_OPEN or ENTRY_WRITE_FAILED when it ends.
int ExtractZipEntry(const ZipArchive &archive, size_t index, const std::string &chosen,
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
    const ZipArchive archive(g_archivePath);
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
