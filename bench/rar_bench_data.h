// What the RAR benches time and time it against: archives written with the
// RAR test writer from realistic text and binary data, and zlib doing the
// same work per member (inflate + CRC-32 into a fresh buffer).
#ifndef RAR_BENCH_DATA_H
#define RAR_BENCH_DATA_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using BenchBytes = std::vector<uint8_t>;

// Text: words of a Zipf-like vocabulary in sentences.
BenchBytes BenchText(size_t size, uint32_t seed);
// Binary: records of small integers and repeated structures.
BenchBytes BenchBinary(size_t size, uint32_t seed);

struct BenchMember {
    std::string name;
    BenchBytes data;
};

// `count` members of 1 to 8 KiB, text and binary by turns, cut from larger
// runs of each so that members differ.
std::vector<BenchMember> BenchSmallMembers(size_t count, uint32_t seed);

// An archive of the members in this order: each member packed on its own
// with tables of its own, or (solid) each continuing the stream of the
// ones before it, starting with a table switch.
BenchBytes BenchArchive(const std::vector<BenchMember> &members, bool solid);

// Writes bytes to a file; exits on failure.
void BenchWriteFile(const std::string &path, const BenchBytes &bytes);
// A fresh directory under TMPDIR (or /tmp), and its removal with its files.
std::string BenchTempDir();
void BenchRemoveDir(const std::string &dir, const std::vector<std::string> &files);

// Runs pass() until at least `seconds` have gone by; returns passes per second.
template <typename Pass>
double BenchRate(double seconds, Pass pass)
{
    using Clock = std::chrono::steady_clock;
    long passes = 0;
    Clock::time_point start = Clock::now();
    double elapsed = 0;
    do {
        pass();
        ++passes;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    return double(passes) / elapsed;
}

// The members deflated one by one; Pass() inflates each into a buffer of
// its own, tests its CRC-32 and frees the buffer.
class ZlibMembers {
public:
    explicit ZlibMembers(const std::vector<BenchMember> &members);
    void Pass() const;
    double Bytes() const { return bytes_; }

private:
    struct Packed {
        BenchBytes deflated;
        size_t size;
        unsigned long crc;
    };
    std::vector<Packed> packed_;
    double bytes_ = 0;
};

#endif
