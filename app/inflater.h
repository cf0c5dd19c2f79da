// zlib's inflate over the caller's input and output: the deflate data of
// zip members (raw) and of gzip members (with their header and trailer).
// Every byte decoded before damage is found is given out.
#ifndef PENDERLIN_INFLATER_H
#define PENDERLIN_INFLATER_H

#include <cstddef>

#include <zlib.h>

class Inflater {
public:
    enum class Result {
        Going,    // more may follow; also when no step was possible without more input
        End,      // the stream ended
        Damaged   // the data are damaged, or zlib has no memory
    };

    // windowBits as inflateInit2 takes them: -MAX_WBITS for raw deflate
    // data, 16 + MAX_WBITS for a gzip member.
    explicit Inflater(int windowBits) : m_windowBits(windowBits) {}
    ~Inflater();
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // Readies for a stream that starts at the next input byte; false when
    // zlib has no memory for it.
    bool Begin();
    // Inflates from the input into the output, moving both along.
    Result Step(const unsigned char *&in, size_t &inCount, char *&out, size_t &outCount);

private:
    z_stream m_stream = {};
    int m_windowBits;
    bool m_ready = false;
};

#endif
