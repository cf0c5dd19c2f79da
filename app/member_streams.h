// The data of a gzip or bzip2 file: every gzip member, or every bzip2
// stream, decoded in turn as one run of bytes, as gzip -d and bzip2 -d give
// them. What follows the last whole member is told apart: nothing, zero
// bytes (padding), or data that do not start with another member (zeros
// followed by anything else among them), which are not decoded.
// Every byte decoded before a fault is given out.
#ifndef PENDERLIN_MEMBER_STREAMS_H
#define PENDERLIN_MEMBER_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <bzlib.h>

#include "inflater.h"

// What an extractor reads of a gzip or bzip2 file: the decoded bytes of its
// members in turn, and how the data ended.
class MemberData {
public:
    // How the data ended, once Read has given 0 or -1.
    enum class Ending {
        NotYet,
        Whole,        // every member whole, with nothing or only zero bytes behind
        ForeignTail,  // behind the last whole member: data that start no other member
        Damaged       // a member is damaged or ends early, or the file cannot be read
    };

    virtual ~MemberData() = default;
    virtual bool IsOpen() const = 0;
    // Whether the file starts with a member of the kind.
    virtual bool StartsWithMember() = 0;
    // Bytes put into the buffer; 0 after the last member; -1 once nothing
    // more can be decoded, after every byte decoded before the fault.
    virtual long Read(char *buffer, size_t size) = 0;
    virtual Ending HowItEnded() const = 0;
};

class ConcatenatedMembers : public MemberData {
public:
    explicit ConcatenatedMembers(const char *path);
    virtual ~ConcatenatedMembers();
    ConcatenatedMembers(const ConcatenatedMembers &) = delete;
    ConcatenatedMembers &operator=(const ConcatenatedMembers &) = delete;

    bool IsOpen() const override { return m_file != nullptr; }
    bool StartsWithMember() override;
    long Read(char *buffer, size_t size) override;
    Ending HowItEnded() const override { return m_ending; }
    // Reads on from a byte offset of the file where a member starts, or
    // where the data behind the last whole member start, as if every byte
    // before it had been read: afterMember tells whether a member ended
    // before it.
    void ResumeAt(uint64_t offset, bool afterMember);

protected:
    enum class Step { Going, MemberEnd, Fault };

    // The bytes that start every member, and whether they are these.
    virtual size_t MagicSize() const = 0;
    virtual bool IsMagic(const unsigned char *bytes) const = 0;
    // Readies the decoder for a member that starts at the next input byte.
    virtual bool BeginMember() = 0;
    // Decodes from the input into the output, moving both along.
    virtual Step Decode(const unsigned char *&in, size_t &inCount, char *&out, size_t &outCount) = 0;

private:
    // Makes at least `want` unread bytes stand in the buffer when the file
    // has them; gives the unread bytes there.
    size_t Ensure(size_t want);
    bool StartNextMember();
    bool RestIsZero();

    std::FILE *m_file;
    std::unique_ptr<unsigned char[]> m_input;
    size_t m_start = 0;  // the next unread byte
    size_t m_end = 0;    // behind the last byte read
    bool m_inMember = false;
    bool m_anyEnded = false;
    Ending m_ending = Ending::NotYet;
};

// The members of a gzip file (RFC 1952), decoded by zlib's inflate, which
// checks each member's CRC-32 and length.
class GzipMembers : public ConcatenatedMembers {
public:
    // 16 + the largest window: a gzip member, its header and trailer included.
    explicit GzipMembers(const char *path) : ConcatenatedMembers(path), m_inflater(16 + MAX_WBITS) {}

protected:
    size_t MagicSize() const override { return 2; }
    bool IsMagic(const unsigned char *bytes) const override;
    bool BeginMember() override;
    Step Decode(const unsigned char *&in, size_t &inCount, char *&out, size_t &outCount) override;

private:
    Inflater m_inflater;
};

// The streams of a bzip2 file, decoded by libbzip2's stream interface,
// which checks each block's and each stream's CRC.
class Bzip2Streams : public ConcatenatedMembers {
public:
    explicit Bzip2Streams(const char *path) : ConcatenatedMembers(path) {}
    ~Bzip2Streams() override;

protected:
    size_t MagicSize() const override { return 4; }
    bool IsMagic(const unsigned char *bytes) const override;
    bool BeginMember() override;
    Step Decode(const unsigned char *&in, size_t &inCount, char *&out, size_t &outCount) override;

private:
    void EndStream();

    bz_stream m_stream = {};
    bool m_ready = false;
};

#endif
