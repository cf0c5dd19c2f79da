// One step of a zlib or libbzip2 stream over the caller's input and output.
#ifndef PENDERLIN_STREAM_STEP_H
#define PENDERLIN_STREAM_STEP_H

#include <algorithm>
#include <climits>
#include <cstddef>

// zlib and libbzip2 count in unsigned ints.
inline unsigned ClampedToUnsigned(size_t count)
{
    return static_cast<unsigned>(std::min<size_t>(count, UINT_MAX));
}

// Runs decode once on the stream over the input and output, which are moved
// along by what it took and gave; the step's status.
template <class Stream, class Decode>
int StepStream(Stream &stream, Decode decode, const unsigned char *&in, size_t &inCount, char *&out,
               size_t &outCount)
{
    stream.next_in = reinterpret_cast<decltype(stream.next_in)>(const_cast<unsigned char *>(in));
    stream.avail_in = ClampedToUnsigned(inCount);
    stream.next_out = reinterpret_cast<decltype(stream.next_out)>(out);
    stream.avail_out = ClampedToUnsigned(outCount);
    const unsigned inBefore = stream.avail_in, outBefore = stream.avail_out;
    const int status = decode(&stream);
    const size_t took = inBefore - stream.avail_in, gave = outBefore - stream.avail_out;
    in += took;
    inCount -= took;
    out += gave;
    outCount -= gave;
    return status;
}

#endif
