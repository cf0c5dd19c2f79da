// The streams of a bzip2 file decoded on every core: the file is cut into
// its blocks, each decoded alone through libbzip2 on a worker thread, and
// their bytes given out in file order, each block only once it decoded
// whole with its CRC, and each stream's blocks only while their CRCs add up
// to the stream's combined CRC.
//
// The sequential decoder judges every doubtful case: a block that does not
// decode alone (damage, or a block magic met by chance inside data), a
// combined CRC that does not match, a stream that does not cut cleanly,
// and whatever follows the last whole stream. It then reads on from the
// start of the stream at issue, past the bytes already given, so that the
// bytes and the ending are exactly its own.
#ifndef PENDERLIN_BZIP2_PARALLEL_H
#define PENDERLIN_BZIP2_PARALLEL_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "member_streams.h"

class Bzip2Pipeline;

class ParallelBzip2Streams : public MemberData {
public:
    // workers: the decoding threads, at least one.
    ParallelBzip2Streams(const char *path, unsigned workers);
    ~ParallelBzip2Streams() override;
    ParallelBzip2Streams(const ParallelBzip2Streams &) = delete;
    ParallelBzip2Streams &operator=(const ParallelBzip2Streams &) = delete;

    bool IsOpen() const override { return m_sequential.IsOpen(); }
    bool StartsWithMember() override { return m_sequential.StartsWithMember(); }
    long Read(char *buffer, size_t size) override;
    Ending HowItEnded() const override;
    // The byte offset from which the sequential decoder has read, or -1
    // while it has not taken over: the end of the last whole stream, for a
    // file whose every block decoded on its own.
    int64_t SequentialFrom() const { return m_sequentialFrom; }

private:
    // Hands the rest to the sequential decoder from a byte offset where a
    // stream starts, or where the data behind the last whole stream start;
    // it gives first the bytes already given since then, which are skipped.
    void FallBack(uint64_t offset, uint64_t given);
    long ReadSequential(char *buffer, size_t size);
    // Takes from the decoded blocks into the buffer; false once the
    // sequential decoder has the rest.
    bool TakeDecoded(char *buffer, size_t size, size_t &got);

    Bzip2Streams m_sequential;
    int m_file;
    unsigned m_workers;
    std::unique_ptr<Bzip2Pipeline> m_pipeline;
    bool m_fellBack = false;
    int64_t m_sequentialFrom = -1;
    uint64_t m_toSkip = 0;
    // The stream being given out: where it starts, its bytes given so far,
    // and its blocks' CRCs combined so far.
    uint64_t m_streamStart = 0;
    uint64_t m_streamGiven = 0;
    uint32_t m_combinedCrc = 0;
    // Within the block being given out: its piece and the place in it.
    size_t m_piece = 0;
    size_t m_pieceAt = 0;
};

// The reader of a bzip2 file's streams for extraction: decoded on every
// core, or, for a file too small to gain from it, by the sequential
// decoder alone.
std::unique_ptr<MemberData> OpenBzip2Streams(const char *path);

#endif
