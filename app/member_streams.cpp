#include "member_streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "stream_step.h"

namespace {

// The file is read in pieces of this size.
const size_t kInputSize = 65536;

// libbzip2 counts none of the bytes that a call wrote when it finds their
// block damaged while writing it out. bzip2 -d gives each call 5000 bytes
// of room, so its calls end every 5000 bytes of a stream; ending calls
// there too keeps at least what bzip2 -d keeps of a damaged block.
const size_t kBzip2CallRoom = 5000;

}  // namespace

// ---- the file's members one after another ----------------------------------

ConcatenatedMembers::ConcatenatedMembers(const char *path)
    : m_file(std::fopen(path, "rb")), m_input(new unsigned char[kInputSize])
{
}

ConcatenatedMembers::~ConcatenatedMembers()
{
    if (m_file)
        std::fclose(m_file);
}

size_t ConcatenatedMembers::Ensure(size_t want)
{
    if (m_end - m_start >= want || !m_file)
        return m_end - m_start;
    std::memmove(m_input.get(), m_input.get() + m_start, m_end - m_start);
    m_end -= m_start;
    m_start = 0;
    while (m_end < want) {
        const size_t got = std::fread(m_input.get() + m_end, 1, kInputSize - m_end, m_file);
        if (got == 0)
            break;
        m_end += got;
    }
    return m_end;
}

void ConcatenatedMembers::ResumeAt(uint64_t offset, bool afterMember)
{
    m_start = m_end = 0;
    m_inMember = false;
    m_anyEnded = afterMember;
    m_ending = Ending::NotYet;
    if (m_file && (offset > static_cast<uint64_t>(INT64_MAX) ||
                   fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0))
        m_ending = Ending::Damaged;
}

bool ConcatenatedMembers::StartsWithMember()
{
    return Ensure(MagicSize()) >= MagicSize() && IsMagic(m_input.get() + m_start);
}

bool ConcatenatedMembers::RestIsZero()
{
    for (;;) {
        const unsigned char *next = m_input.get() + m_start, *end = m_input.get() + m_end;
        if (std::any_of(next, end, [](unsigned char c) { return c != 0; }))
            return false;
        m_start = m_end;
        if (Ensure(1) == 0)
            return true;
    }
}

// Behind a whole member: another member, the end, zero padding or data of
// another kind. The file must start with a member.
bool ConcatenatedMembers::StartNextMember()
{
    const size_t available = Ensure(MagicSize());
    if (m_file && std::ferror(m_file)) {
        m_ending = Ending::Damaged;
        return false;
    }
    if (available >= MagicSize() && IsMagic(m_input.get() + m_start)) {
        m_inMember = BeginMember();
        if (!m_inMember)
            m_ending = Ending::Damaged;
        return m_inMember;
    }
    if (!m_anyEnded)
        m_ending = Ending::Damaged;
    else if (RestIsZero())
        m_ending = std::ferror(m_file) ? Ending::Damaged : Ending::Whole;
    else
        m_ending = Ending::ForeignTail;
    return false;
}

long ConcatenatedMembers::Read(char *buffer, size_t size)
{
    char *out = buffer;
    size_t room = size;
    while (room > 0 && m_ending == Ending::NotYet) {
        if (!m_inMember && !StartNextMember())
            break;
        const size_t available = Ensure(1);
        const unsigned char *in = m_input.get() + m_start;
        size_t inCount = available;
        const size_t roomBefore = room;
        const Step step = Decode(in, inCount, out, room);
        m_start += available - inCount;
        if (step == Step::MemberEnd) {
            m_inMember = false;
            m_anyEnded = true;
        } else if (step == Step::Fault) {
            m_ending = Ending::Damaged;
        } else if (inCount == available && room == roomBefore) {
            // No step forward: the file ended inside a member, or cannot be read.
            m_ending = Ending::Damaged;
        }
    }
    const size_t got = size - room;
    if (got == 0 && m_ending == Ending::Damaged)
        return -1;
    return static_cast<long>(got);
}

// ---- gzip -----------------------------------------------------------------

bool GzipMembers::IsMagic(const unsigned char *bytes) const
{
    return bytes[0] == 0x1F && bytes[1] == 0x8B;
}

bool GzipMembers::BeginMember()
{
    return m_inflater.Begin();
}

GzipMembers::Step GzipMembers::Decode(const unsigned char *&in, size_t &inCount, char *&out, size_t &outCount)
{
    switch (m_inflater.Step(in, inCount, out, outCount)) {
    case Inflater::Result::End:
        return Step::MemberEnd;
    case Inflater::Result::Damaged:
        return Step::Fault;
    case Inflater::Result::Going:
        break;
    }
    return Step::Going;
}

// ---- bzip2 ----------------------------------------------------------------

Bzip2Streams::~Bzip2Streams()
{
    EndStream();
}

bool Bzip2Streams::IsMagic(const unsigned char *bytes) const
{
    // "BZh" and the block size, 1 to 9 hundred thousand bytes.
    return bytes[0] == 'B' && bytes[1] == 'Z' && bytes[2] == 'h' && bytes[3] >= '1' && bytes[3] <= '9';
}

void Bzip2Streams::EndStream()
{
    if (m_ready)
        BZ2_bzDecompressEnd(&m_stream);
    m_ready = false;
}

bool Bzip2Streams::BeginMember()
{
    EndStream();
    m_stream = bz_stream();
    m_ready = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK;
    return m_ready;
}

// Decodes up to where the next call of bzip2 -d would end.
Bzip2Streams::Step Bzip2Streams::Decode(const unsigned char *&in, size_t &inCount, char *&out, size_t &outCount)
{
    const uint64_t given = (uint64_t{m_stream.total_out_hi32} << 32) | m_stream.total_out_lo32;
    const size_t toCallEnd = kBzip2CallRoom - static_cast<size_t>(given % kBzip2CallRoom);
    size_t room = std::min(outCount, toCallEnd);
    const size_t roomBefore = room;
    const int status = StepStream(m_stream, BZ2_bzDecompress, in, inCount, out, room);
    outCount -= roomBefore - room;
    if (status == BZ_STREAM_END) {
        EndStream();
        return Step::MemberEnd;
    }
    return status == BZ_OK ? Step::Going : Step::Fault;
}
