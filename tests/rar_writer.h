// A small RAR 2.0 packed-stream writer for tests. It encodes what a test
// asks for (literals, each kind of match, table switches, multimedia
// differences) with canonical Huffman codes, writes the code lengths with
// the code-length code (runs 16/17/18 and changes against the previous
// lengths), and keeps a model of the bytes the stream stands for, so that
// a test knows what the decoder must produce. It is written from the
// format's rules on the encoder side, apart from the reader's code.
#ifndef RAR_WRITER_H
#define RAR_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rar_archive_builder.h"

// Bits most significant first, as the RAR 2.0 stream carries them.
class RarBitWriter {
public:
    void Put(uint32_t value, int count);
    size_t BitCount() const { return bits_; }
    std::vector<uint8_t> Bytes() const { return bytes_; }   // last byte padded with zero bits

private:
    std::vector<uint8_t> bytes_;
    size_t bits_ = 0;
};

// Canonical code of every symbol with a non-zero length, right-aligned:
// codes are handed out by length, and within a length by symbol number.
std::vector<uint32_t> RarCanonicalCodes(const std::vector<uint8_t> &lengths);

// Huffman code lengths of at most max_length bits; unused symbols get 0, a
// lone used symbol gets 1.
std::vector<uint8_t> RarHuffmanLengths(const std::vector<uint64_t> &frequencies, int max_length = 15);

// The multimedia predictor, written out plainly: one instance serves all
// four channels and the delta they share.
class RarPredictorReference {
public:
    RarPredictorReference();
    uint8_t Decode(int channel, uint8_t difference);
    // The difference that makes the next byte of the channel come out as value.
    uint8_t DifferenceFor(int channel, uint8_t value) const;

private:
    struct Channel {
        int weight[5];
        int delta[4];            // d1..d4
        int last_delta;
        int last_value;
        unsigned error[11];
        unsigned count;
    };
    Channel channels_[4];
    int shared_delta_;
    int Predict(const Channel &c, const int (&deltas)[4]) const;
};

// Code lengths that give every symbol a code: for LZ tables 374 lengths,
// for multimedia tables 257 per channel.
std::vector<uint8_t> RarFullLzLengths();
std::vector<uint8_t> RarFullAudioLengths(int channels);

class Rar20Writer {
public:
    Rar20Writer();

    // A writer for the next member of a solid stream: it goes on with the
    // state prev left (window contents, recent distances, predictor). With
    // after_end_switch the tables are those prev's FinishWithSwitch wrote,
    // else those in force before that switch. The member begins with a
    // symbol, coded with those tables.
    static Rar20Writer Continue(const Rar20Writer &prev, bool after_end_switch = true);
    // The same in place: this writer goes on as the writer of the next
    // member, without copying the stream's bytes (long solid streams).
    void NextMember(bool after_end_switch = true);

    // Start a block with new tables; from the second block on, a switch
    // symbol ends the block before. Without lengths, the block's lengths
    // are Huffman lengths of what it holds.
    void LzBlock(bool keep_previous = false);
    void LzBlockWith(const std::vector<uint8_t> &lengths, bool keep_previous = false);
    void AudioBlock(int channels, bool keep_previous = false);
    void AudioBlockWith(int channels, const std::vector<uint8_t> &lengths, bool keep_previous = false);
    // Code-length runs (16, 17, 18) are used unless switched off.
    void UseRuns(bool on) { use_runs_ = on; }

    void Literal(uint8_t byte);
    void Literals(const std::string &text);
    void Match(uint32_t length, uint32_t distance);     // symbols 270 to 297
    void RepeatLast();                                   // symbol 256
    void RecentMatch(int back, uint32_t length);         // 257 + back: back 0 the latest distance
    void ShortMatch(uint32_t distance);                  // 261 to 268: length 2, distance 1 to 256
    void AudioDelta(uint8_t difference);                 // one difference of the current channel
    void AudioByte(uint8_t value);                       // the difference that yields value

    // Raw codes, outside the model of the expected bytes: for cases whose
    // expected bytes a test states itself. Tables: 0 main, 1 distance,
    // 2 repeat length, 3 + c multimedia channel c.
    void RawSymbol(int table, uint32_t symbol) { Symbol(table, symbol); }
    void RawBits(uint32_t value, int bits) { Extra(value, bits); }
    void RawDistance(uint32_t distance);      // distance code and its extra bits

    // Ends the member; returns its packed bytes.
    std::vector<uint8_t> Finish();
    // Ends the member with a switch symbol and a table read (LZ tables
    // when channels is 0, else multimedia tables), the tables that a
    // continuing member starts with.
    std::vector<uint8_t> FinishWithSwitch(int channels, const std::vector<uint8_t> &lengths);
    // Byte offset in the member's data at which the last switch symbol begins.
    size_t LastSwitchByte() const { return last_switch_bit_ / 8; }

    // The bytes this member stands for.
    std::vector<uint8_t> Expected() const;
    // Recent distances as the format keeps them: the latest last.
    uint32_t RecentDistance(int back) const;
    uint32_t RepeatLength() const { return repeat_length_; }
    int CurrentChannel() const { return channel_; }

private:
    enum { kMain = 0, kDist = 1, kReplen = 2, kAudio0 = 3, kTableCount = 7 };
    struct Item {
        bool symbol;          // a code of table, else extra bits
        int table;
        uint32_t value;
        int bits;             // extra bits only
    };
    struct Block {
        bool audio = false;
        int channels = 1;
        bool keep = false;
        bool inherited = false;      // continues the tables in force; no table read
        std::vector<uint8_t> lengths;  // fixed lengths, else empty
        std::vector<Item> items;
    };

    RarBitWriter out_;
    std::vector<Block> blocks_;      // the open block is the last
    std::vector<uint8_t> history_;   // every byte of the stream since its start
    size_t member_start_ = 0;
    uint32_t ring_[4] = {0, 0, 0, 0};
    uint32_t ring_count_ = 0;
    uint32_t repeat_length_ = 0;
    uint32_t repeat_distance_ = 0;
    int channel_ = 0;
    int channel_count_ = 1;
    bool audio_mode_ = false;
    bool use_runs_ = true;
    RarPredictorReference predictor_;
    uint8_t prev_lengths_[1028];
    std::vector<uint8_t> current_lengths_;   // lengths of the tables in force once all is written
    std::vector<uint8_t> before_switch_lengths_;
    bool before_switch_audio_ = false;
    int before_switch_channels_ = 1;
    int before_switch_channel_ = 0;
    size_t last_switch_bit_ = 0;

    Block &Open();
    void StartBlock(bool audio, int channels, bool keep, const std::vector<uint8_t> &lengths);
    void Symbol(int table, uint32_t value);
    void Extra(uint32_t value, int bits);
    void Copy(uint32_t length, uint32_t distance);
    void SwitchSymbol();
    void WriteBlock(const Block &block);
    std::vector<uint8_t> LengthsFor(const Block &block) const;
    void WriteTableRead(const Block &block, const std::vector<uint8_t> &lengths);
    void WriteItems(const Block &block, const std::vector<uint8_t> &lengths);
};

// Greedy LZ77 parse of data into w's current block, with every kind of
// match the format has; a new block (fresh tables, and every second one
// as changes to the previous lengths) every block_bytes of input.
void RarWriteLz(Rar20Writer &w, const std::vector<uint8_t> &data, size_t block_bytes = 1 << 18);

// A member packed with the RAR 2.0 method (0x33) from a stream's bytes,
// with the size and CRC-32 of what it stands for.
RarTestMember RarPackedMember(const std::string &name, const std::vector<uint8_t> &packed,
                              const std::vector<uint8_t> &contents, uint16_t extra_flags = 0);

// Packed data enciphered with the RAR 2.0 cipher under the password,
// padded with zeros to whole 16-byte blocks, as an encrypted member holds
// them.
std::vector<uint8_t> RarEncipher(std::vector<uint8_t> data, const char *password);

// One extraction through the public operation, its outcome kept.
struct RarExtraction {
    int result = 0;
    bool buffer = false;            // a non-null buffer came back
    std::vector<uint8_t> data;
};
RarExtraction RarExtract(const std::string &archive, const std::string &member, const char *password = nullptr);

#endif
