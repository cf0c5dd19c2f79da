/*
 * Wraps one zlib inflate stream. Begin must come before Step: it initialises the stream once and
 * resets it for each later stream. Step maps zlib's status to a Result. The destructor ends the
 * stream only if setup succeeded.
 */
#include "inflater.h"

#include "stream_step.h"

Inflater::~Inflater()
{
    if (m_ready)
        inflateEnd(&m_stream);
}

bool Inflater::Begin()
{
    if (m_ready)
        return inflateReset(&m_stream) == Z_OK;
    m_ready = inflateInit2(&m_stream, m_windowBits) == Z_OK;
    return m_ready;
}

Inflater::Result Inflater::Step(const unsigned char *&in, size_t &inCount, char *&out, size_t &outCount)
{
    const auto step = [](z_stream *stream) { return inflate(stream, Z_NO_FLUSH); };
    const int status = StepStream(m_stream, step, in, inCount, out, outCount);
    if (status == Z_STREAM_END)
        return Result::End;
    // Z_BUF_ERROR: no step was possible, which the caller tells apart.
    return status == Z_OK || status == Z_BUF_ERROR ? Result::Going : Result::Damaged;
}
