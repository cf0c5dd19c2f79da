#include "bzip2_parallel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <bzlib.h>

#include "bzip2_split.h"

namespace {

// Decoded bytes wait in pieces of this size for their turn to be given out.
const size_t kPieceSize = 1 << 20;

// The pieces that blocks other than the next to be given out may hold: the
// output waiting to be written stays within this budget. The next block
// takes what it needs beyond it, so that it always completes: at most about
// 46 MB, a block of one repeated byte.
const size_t kPieceBudget = 128;

// The packed bytes of the blocks cut and not yet given out: enough for every
// worker to find blocks waiting, small or large. A block is cut whenever
// fewer are waiting, so this may be passed by one block, of at most
// MAX_BLOCK_BYTES.
const size_t kPackedAheadPerWorker = 1 << 20;
const size_t kPackedAheadBase = 4 << 20;

// A file below this size is decoded by the sequential decoder alone unless
// it holds this many blocks: the threads cost about as much as they bring.
// Measured: at 200 kB, a text packed into two blocks of level 9 takes the
// same time either way, while three blocks of level 1 go faster on every
// core. A file of long runs of one byte packs blocks of 46 MB into a few
// dozen bytes.
const int64_t kParallelFrom = 256 * 1024;
const int kParallelBlocks = 3;

struct Piece {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
};

// What the cut met, in file order: a stream's start, a block, a stream's
// end, or where the cut stopped.
struct Segment {
    enum class Kind { StreamStart, Block, StreamEnd, Doubt, Rest } kind;
    uint64_t offset = 0;               // StreamStart, Rest: where in the file
    uint32_t crc = 0;                  // Block: its CRC; StreamEnd: the combined CRC
    std::vector<unsigned char> alone;  // Block: as a stream of its own
    size_t packedSize = 0;             // Block: the size of alone, kept once it is decoded
    // Block, filled by the worker that decodes it.
    std::vector<Piece> pieces;
    bool decoded = false;
    bool good = false;  // decoded whole, up to its end, with its CRC
};

uint32_t CombineCrc(uint32_t combined, uint32_t blockCrc)
{
    return ((combined << 1) | (combined >> 31)) ^ blockCrc;
}

}  // namespace

// The cut on a thread of its own, the workers that decode its blocks, and
// the segments in file order for the reading thread. Stopping (destruction)
// ends every thread.
class Bzip2Pipeline : private bzip2_split::Sink {
public:
    Bzip2Pipeline(int file, unsigned workers)
        : m_file(file), m_packedAheadMax(kPackedAheadBase + workers * kPackedAheadPerWorker)
    {
        m_cut = std::thread([this] { bzip2_split::Split(m_file, 0, *this); });
        for (unsigned i = 0; i < workers; ++i)
            m_workers.emplace_back([this] { Work(); });
    }

    ~Bzip2Pipeline()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_forCut.notify_all();
        m_forWorkers.notify_all();
        m_cut.join();
        for (std::thread &worker : m_workers)
            worker.join();
    }

    Bzip2Pipeline(const Bzip2Pipeline &) = delete;
    Bzip2Pipeline &operator=(const Bzip2Pipeline &) = delete;

    // The next segment in file order, a block once it is decoded. The cut
    // always ends with a Doubt or a Rest, so one comes.
    Segment &Front()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_forReader.wait(lock, [this] {
            return !m_segments.empty() &&
                   (m_segments.front()->kind != Segment::Kind::Block || m_segments.front()->decoded);
        });
        return *m_segments.front();
    }

    // Done with the front segment: its pieces go back to the pool.
    void PopFront()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            Segment &front = *m_segments.front();
            for (Piece &piece : front.pieces)
                m_freePieces.push_back(std::move(piece.bytes));
            m_piecesOut -= front.pieces.size();
            m_packedAhead -= front.packedSize;
            m_segments.pop_front();
        }
        m_forCut.notify_one();
        m_forWorkers.notify_all();
    }

private:
    // ---- the cut's side ----

    bool Push(std::unique_ptr<Segment> segment)
    {
        const bool block = segment->kind == Segment::Kind::Block;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            if (block)
                m_forCut.wait(lock, [this] { return m_stop || m_packedAhead < m_packedAheadMax; });
            if (m_stop)
                return false;
            if (block) {
                m_packedAhead += segment->packedSize;
                m_jobs.push_back(segment.get());
            }
            m_segments.push_back(std::move(segment));
        }
        if (block)
            m_forWorkers.notify_one();
        m_forReader.notify_one();
        return true;
    }

    static std::unique_ptr<Segment> Made(Segment::Kind kind, uint64_t offset = 0, uint32_t crc = 0)
    {
        std::unique_ptr<Segment> segment(new Segment());
        segment->kind = kind;
        segment->offset = offset;
        segment->crc = crc;
        return segment;
    }

    bool StreamStart(uint64_t offset) override { return Push(Made(Segment::Kind::StreamStart, offset)); }
    bool Block(std::vector<unsigned char> alone, uint32_t crc) override
    {
        std::unique_ptr<Segment> segment = Made(Segment::Kind::Block, 0, crc);
        segment->alone = std::move(alone);
        segment->packedSize = segment->alone.size();
        return Push(std::move(segment));
    }
    bool StreamEnd(uint32_t combinedCrc) override { return Push(Made(Segment::Kind::StreamEnd, 0, combinedCrc)); }
    void Doubt() override { Push(Made(Segment::Kind::Doubt)); }
    void Rest(uint64_t offset) override { Push(Made(Segment::Kind::Rest, offset)); }

    // ---- the workers' side ----

    void Work()
    {
        for (;;) {
            Segment *block = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_forWorkers.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_stop)
                    return;
                block = m_jobs.front();
                m_jobs.pop_front();
            }
            Decode(*block);
        }
    }

    // Whether the block is the first in file order not yet given out: the
    // one the reading thread waits on next.
    bool IsNext(const Segment &block) const
    {
        for (const std::unique_ptr<Segment> &segment : m_segments)
            if (segment->kind == Segment::Kind::Block)
                return segment.get() == &block;
        return false;
    }

    // A piece to decode into, once the budget allows; false when stopping.
    bool TakePiece(Segment &block, Piece &piece)
    {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_forWorkers.wait(lock, [this, &block] { return m_stop || m_piecesOut < kPieceBudget || IsNext(block); });
            if (m_stop)
                return false;
            ++m_piecesOut;
            if (!m_freePieces.empty()) {
                piece.bytes = std::move(m_freePieces.back());
                m_freePieces.pop_back();
            }
        }
        if (!piece.bytes)
            piece.bytes.reset(new char[kPieceSize]);
        return true;
    }

    void GiveBack(Piece &piece)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_freePieces.push_back(std::move(piece.bytes));
            --m_piecesOut;
        }
        m_forWorkers.notify_all();
    }

    // Decodes the block alone into pieces. It is good only when libbzip2
    // reaches the end of its stream of one block, having checked the
    // block's CRC, with no input left over: so the block ended exactly
    // where the next magic was found.
    void Decode(Segment &block)
    {
        bz_stream stream = {};
        bool good = false;
        if (BZ2_bzDecompressInit(&stream, 0, 0) == BZ_OK) {
            stream.next_in = reinterpret_cast<char *>(block.alone.data());
            stream.avail_in = static_cast<unsigned>(block.alone.size());
            Piece piece;
            while (TakePiece(block, piece)) {
                stream.next_out = piece.bytes.get();
                stream.avail_out = static_cast<unsigned>(kPieceSize);
                const int status = BZ2_bzDecompress(&stream);
                piece.size = kPieceSize - stream.avail_out;
                const bool more = status == BZ_OK && stream.avail_out == 0;
                good = status == BZ_STREAM_END && stream.avail_in == 0;
                if (piece.size > 0)
                    block.pieces.push_back(std::move(piece));
                else
                    GiveBack(piece);
                piece = Piece();
                if (!more)
                    break;
            }
            BZ2_bzDecompressEnd(&stream);
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            std::vector<unsigned char>().swap(block.alone);
            block.good = good;
            block.decoded = true;
        }
        m_forReader.notify_one();
    }

    int m_file;
    const size_t m_packedAheadMax;
    std::mutex m_lock;
    std::condition_variable m_forReader, m_forCut, m_forWorkers;
    std::deque<std::unique_ptr<Segment>> m_segments;  // not yet given out, in file order
    std::deque<Segment *> m_jobs;                     // blocks no worker has taken
    size_t m_packedAhead = 0;  // packed bytes of the blocks cut and not given out
    std::vector<std::unique_ptr<char[]>> m_freePieces;
    size_t m_piecesOut = 0;  // taken from the pool and not given back
    bool m_stop = false;
    std::thread m_cut;
    std::vector<std::thread> m_workers;
};

ParallelBzip2Streams::ParallelBzip2Streams(const char *path, unsigned workers)
    : m_sequential(path), m_file(open(path, O_RDONLY | O_CLOEXEC)), m_workers(std::max(workers, 1u))
{
}

ParallelBzip2Streams::~ParallelBzip2Streams()
{
    m_pipeline.reset();
    if (m_file >= 0)
        close(m_file);
}

MemberData::Ending ParallelBzip2Streams::HowItEnded() const
{
    return m_fellBack ? m_sequential.HowItEnded() : Ending::NotYet;
}

void ParallelBzip2Streams::FallBack(uint64_t offset, uint64_t given)
{
    m_pipeline.reset();
    // A stream that starts past the file's start follows a whole one.
    m_sequential.ResumeAt(offset, offset > 0);
    m_toSkip = given;
    m_fellBack = true;
    m_sequentialFrom = static_cast<int64_t>(offset);
}

long ParallelBzip2Streams::ReadSequential(char *buffer, size_t size)
{
    // The bytes before the point of doubt are those of blocks that decoded
    // whole: the sequential decoder gives them again, first.
    while (m_toSkip > 0) {
        const long skipped = m_sequential.Read(buffer, static_cast<size_t>(std::min<uint64_t>(m_toSkip, size)));
        if (skipped <= 0)
            return skipped;
        m_toSkip -= static_cast<uint64_t>(skipped);
    }
    return m_sequential.Read(buffer, size);
}

bool ParallelBzip2Streams::TakeDecoded(char *buffer, size_t size, size_t &got)
{
    if (!m_pipeline)
        m_pipeline.reset(new Bzip2Pipeline(m_file, m_workers));
    while (got < size) {
        Segment &segment = m_pipeline->Front();
        switch (segment.kind) {
        case Segment::Kind::StreamStart:
            m_streamStart = segment.offset;
            m_streamGiven = 0;
            m_combinedCrc = 0;
            break;
        case Segment::Kind::Block: {
            if (!segment.good) {
                FallBack(m_streamStart, m_streamGiven);
                return false;
            }
            if (m_piece < segment.pieces.size()) {
                const Piece &piece = segment.pieces[m_piece];
                const size_t count = std::min(size - got, piece.size - m_pieceAt);
                std::memcpy(buffer + got, piece.bytes.get() + m_pieceAt, count);
                got += count;
                m_streamGiven += count;
                m_pieceAt += count;
                if (m_pieceAt == piece.size) {
                    ++m_piece;
                    m_pieceAt = 0;
                }
                continue;
            }
            m_combinedCrc = CombineCrc(m_combinedCrc, segment.crc);
            m_piece = 0;
            break;
        }
        case Segment::Kind::StreamEnd:
            if (segment.crc != m_combinedCrc) {
                FallBack(m_streamStart, m_streamGiven);
                return false;
            }
            break;
        case Segment::Kind::Doubt:
            FallBack(m_streamStart, m_streamGiven);
            return false;
        case Segment::Kind::Rest:
            FallBack(segment.offset, 0);
            return false;
        }
        m_pipeline->PopFront();
    }
    return true;
}

long ParallelBzip2Streams::Read(char *buffer, size_t size)
{
    if (size == 0)
        return 0;
    size_t got = 0;
    if (!m_fellBack) {
        if (m_file < 0)
            FallBack(0, 0);
        else if (TakeDecoded(buffer, size, got))
            return static_cast<long>(got);
    }
    if (got > 0)
        return static_cast<long>(got);
    return ReadSequential(buffer, size);
}

namespace {

// Whether a file gains from decoding on every core: by its size, or, when
// small, by the block magics it holds.
bool WorthParallel(const char *path)
{
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat status;
    bool worth = fstat(file, &status) == 0 && status.st_size >= kParallelFrom;
    if (!worth) {
        std::vector<unsigned char> bytes(static_cast<size_t>(kParallelFrom));
        const ssize_t got = pread(file, bytes.data(), bytes.size(), 0);
        const size_t count = got > 0 ? static_cast<size_t>(got) : 0;
        uint64_t at = 0;
        bool isEnd = false;
        int blocks = 0;
        for (uint64_t from = 0; blocks < kParallelBlocks &&
                                bzip2_split::FindMagic(bytes.data(), count, from, UINT64_MAX, at, isEnd);
             from = at + 48)
            blocks += isEnd ? 0 : 1;
        worth = blocks >= kParallelBlocks;
    }
    close(file);
    return worth;
}

}  // namespace

std::unique_ptr<MemberData> OpenBzip2Streams(const char *path)
{
    if (WorthParallel(path))
        return std::unique_ptr<MemberData>(new ParallelBzip2Streams(path, std::thread::hardware_concurrency()));
    return std::unique_ptr<MemberData>(new Bzip2Streams(path));
}
