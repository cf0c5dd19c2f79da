// gzip members and bzip2 streams made in memory for tests, through zlib and
// libbzip2, to be joined, cut or damaged as a test needs.
#ifndef STREAM_BYTES_H
#define STREAM_BYTES_H

#include <string>

#include <bzlib.h>
#include <zlib.h>

namespace stream_bytes {

// One gzip member (RFC 1952) holding the data, with a stored name when one
// is given.
inline std::string GzipOf(const std::string &data, const std::string &name = "")
{
    z_stream stream = {};
    // 16 + the largest window: a gzip header and trailer around the data.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    gz_header header = {};
    std::string stored = name;
    if (!name.empty()) {
        header.name = reinterpret_cast<Bytef *>(&stored[0]);
        deflateSetHeader(&stream, &header);
    }
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + name.size() + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// One bzip2 stream holding the data, in blocks of the given size in
// hundreds of kilobytes (1 to 9).
inline std::string Bzip2Of(const std::string &data, int blockSize100k = 9)
{
    unsigned length = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
    std::string out(length, '\0');
    BZ2_bzBuffToBuffCompress(&out[0], &length, const_cast<char *>(data.data()),
                             static_cast<unsigned>(data.size()), blockSize100k, 0, 0);
    out.resize(length);
    return out;
}

}  // namespace stream_bytes

#endif
