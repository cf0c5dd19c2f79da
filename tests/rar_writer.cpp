/*
 * Builds compressed member streams for tests of the RAR reader. Rar20Writer records blocks of
 * items (literals, matches, multimedia differences and their extra bits) while replaying the
 * decoder's own state: history, the four recent distances, the last match and the audio predictor.
 * That makes Expected() the exact bytes a decoder must produce. Finish then derives Huffman
 * lengths per block, writes each table read and the codes through RarBitWriter. Continue and
 * NextMember carry that state into the next member of a solid stream. RarWriteLz drives a writer
 * with a greedy parse, and the last helpers build members, extract and encipher.
 */
#include "rar_writer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <stdexcept>
#include <utility>

#include "rar_internal.h"
#include "vostrel.h"

namespace {

/* ---- The format's length and distance codes ------------------------------ */

struct CodeRange {
    // First value the code covers; with bits extra bits it covers base to base + 2^bits - 1.
    uint32_t base;
    int bits;
};

// Bases follow from the extra-bit counts: each code starts where the one
// before it ends.
std::vector<CodeRange> Ranges(const std::vector<int> &bits, uint32_t first)
{
    // Example: bits {0,0,1,2} starting at 0 gives bases 0, 1, 2 and 4; the last code covers 4 to
    // 7.
    std::vector<CodeRange> out;
    uint32_t base = first;
    for (int b : bits) {
        out.push_back({base, b});
        base += 1u << b;
    }
    return out;
}

// Eight codes without extra bits, then four codes each of 1 to 5 bits: 28 codes that together
// cover exactly 0 to 255.
const std::vector<CodeRange> &LengthCodes()
{
    static const std::vector<CodeRange> codes = [] {
        std::vector<int> bits;
        for (int i = 0; i < 8; ++i)
            bits.push_back(0);
        for (int b = 1; b <= 5; ++b)
            for (int i = 0; i < 4; ++i)
                bits.push_back(b);
        return Ranges(bits, 0);
    }();
    return codes;
}

// Four plain codes, two each of 1 to 15 bits (reaching 0x20000), then 14 codes of 16 bits, to 48
// in all. Together they cover 0 to 0xFFFFF, which is distance minus one for distances 1 to
// 0x100000.
const std::vector<CodeRange> &DistanceCodes()
{
    static const std::vector<CodeRange> codes = [] {
        std::vector<int> bits = {0, 0, 0, 0};
        for (int b = 1; b <= 15; ++b) {
            bits.push_back(b);
            bits.push_back(b);
        }
        while (bits.size() < 48)
            bits.push_back(16);
        return Ranges(bits, 0);
    }();
    return codes;
}

const std::vector<CodeRange> &ShortDistanceCodes()
{
    // Eight codes covering 0 to 255, which is distance minus one for short matches of distance 1
    // to 256.
    static const std::vector<CodeRange> codes = {{0, 2}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {64, 6}, {128, 6}, {192, 6}};
    return codes;
}

// The code whose range holds value, and the extra bits' value.
std::pair<int, uint32_t> FindCode(const std::vector<CodeRange> &codes, uint32_t value, const char *what)
{
    // Linear scan; the first range holding the value wins. Example: length value 10 gives code 9
    // (base 10, 1 bit) with extra 0. A value past the last range throws, so overlong lengths never
    // reach the stream.
    for (size_t i = 0; i < codes.size(); ++i)
        if (value >= codes[i].base && value - codes[i].base < (1u << codes[i].bits))
            return {int(i), value - codes[i].base};
    throw std::invalid_argument(std::string("not encodable: ") + what);
}

// Lengths are longer by one past each of these distances (a recent-distance
// match also past 0x100).
uint32_t LengthBonus(uint32_t distance, bool recent)
{
    // Example: a normal match at distance 0x2000 gets bonus 1, so its minimum length is 4; at
    // 0x40000 it gets 2. A recent match at 0x101 gets 1.
    return (distance > 0x3FFFF ? 1 : 0) + (distance > 0x1FFF ? 1 : 0) + (recent && distance > 0x100 ? 1 : 0);
}

// Size of the history window and the largest distance a match may use.
const uint32_t kWindow = 0x100000;
// Main, distance and repeat-length tables are laid out in that order, 298 + 48 + 28 = 374 lengths,
// which LzBlockWith and WriteItems rely on.
const int kMainSymbols = 298;
const int kDistSymbols = 48;
const int kReplenSymbols = 28;
const int kAudioSymbols = 257;

}  // namespace

/* ---- Bits and codes ---------------------------------------------------------- */

void RarBitWriter::Put(uint32_t value, int count)
{
    // Writes the value most significant bit first, filling each byte from bit 7 down. A zero byte
    // is appended at each byte boundary, so unused low bits of the last byte stay zero. Example:
    // Put(5, 3) on an empty writer gives 0xA0.
    for (int i = count - 1; i >= 0; --i) {
        if (bits_ % 8 == 0)
            bytes_.push_back(0);
        if ((value >> i) & 1)
            bytes_.back() |= uint8_t(0x80 >> (bits_ % 8));
        ++bits_;
    }
}

// Codes are assigned by length, then by symbol index. Example: lengths {2,1,2} give symbol 1 code
// 0, symbol 0 code 2 and symbol 2 code 3. Symbols of length 0, or above 15, keep code 0 and are
// never written.
std::vector<uint32_t> RarCanonicalCodes(const std::vector<uint8_t> &lengths)
{
    std::vector<uint32_t> codes(lengths.size(), 0);
    uint32_t code = 0;
    for (int len = 1; len <= 15; ++len) {
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == len)
                codes[s] = code++;
        code <<= 1;
    }
    return codes;
}

// Unused symbols get length 0. A lone used symbol gets length 1, because a one-leaf tree would
// give it depth 0. When the tree is deeper than max_length, frequencies are halved, rounding up so
// none becomes zero, and the tree is rebuilt.
std::vector<uint8_t> RarHuffmanLengths(const std::vector<uint64_t> &frequencies, int max_length)
{
    std::vector<uint64_t> freq = frequencies;
    std::vector<uint8_t> lengths(freq.size(), 0);
    std::vector<int> used;
    for (size_t i = 0; i < freq.size(); ++i)
        if (freq[i] != 0)
            used.push_back(int(i));
    if (used.empty())
        return lengths;
    if (used.size() == 1) {
        lengths[used[0]] = 1;
        return lengths;
    }
    for (;;) {
        // Plain Huffman over (weight, node); leaves are the used symbols.
        struct Node {
            uint64_t weight;
            int left, right;
        };
        std::vector<Node> nodes;
        using Entry = std::pair<uint64_t, int>;
        // A min-heap on (weight, node index); ties break on node index, so equal inputs always
        // give the same lengths.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
        for (int s : used) {
            // A leaf has left set to -1 and keeps its symbol in right.
            nodes.push_back({freq[s], -1, s});
            queue.push({freq[s], int(nodes.size() - 1)});
        }
        while (queue.size() > 1) {
            Entry a = queue.top();
            queue.pop();
            Entry b = queue.top();
            queue.pop();
            nodes.push_back({a.first + b.first, a.second, b.second});
            queue.push({a.first + b.first, int(nodes.size() - 1)});
        }
        int deepest = 0;
        std::function<void(int, int)> walk = [&](int n, int depth) {
            if (nodes[n].left < 0) {
                // Clamped to 255 only to fit uint8_t; a depth that large fails the max_length
                // check and is retried anyway.
                lengths[nodes[n].right] = uint8_t(std::min(depth, 255));
                deepest = std::max(deepest, depth);
                return;
            }
            walk(nodes[n].left, depth + 1);
            walk(nodes[n].right, depth + 1);
        };
        walk(queue.top().second, 0);
        if (deepest <= max_length)
            return lengths;
        for (int s : used)
            freq[s] = (freq[s] + 1) / 2;   // flatten and try again
    }
}

// Every symbol of all three tables has a code, so any item can be written without counting
// frequencies.
std::vector<uint8_t> RarFullLzLengths()
{
    // Complete codes: 214 symbols of 8 bits and 84 of 9; 48 of 6 bits with
    // 16 spare; 28 of 5 bits.
    std::vector<uint8_t> l(374);
    for (int i = 0; i < kMainSymbols; ++i)
        l[i] = i < 214 ? 8 : 9;
    for (int i = 0; i < kDistSymbols; ++i)
        l[kMainSymbols + i] = 6;
    for (int i = 0; i < kReplenSymbols; ++i)
        l[kMainSymbols + kDistSymbols + i] = 5;
    return l;
}

// Per channel, 255 codes of 8 bits and 2 of 9 fill the code space exactly (255/256 + 2/512 = 1).
// Each difference and the switch symbol 256 has a code.
std::vector<uint8_t> RarFullAudioLengths(int channels)
{
    std::vector<uint8_t> l;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < kAudioSymbols; ++i)
            l.push_back(i < 255 ? 8 : 9);
    return l;
}

/* ---- Predictor ------------------------------------------------------------- */

RarPredictorReference::RarPredictorReference() : shared_delta_(0) { memset(channels_, 0, sizeof channels_); }

// Weighted sum of 8 times the last value, four recent deltas and the delta shared across channels,
// floored by 8 and reduced to 0 to 255. Example: a sum of -9 floors to -2, giving 254.
int RarPredictorReference::Predict(const Channel &c, const int (&d)[4]) const
{
    int sum = 8 * c.last_value + c.weight[4] * shared_delta_;
    for (int k = 0; k < 4; ++k)
        sum += c.weight[k] * d[k];
    int floor8 = sum >= 0 ? sum / 8 : -((-sum + 7) / 8);   // rounds towards minus infinity
    return ((floor8 % 256) + 256) % 256;
}

// The inverse of the subtraction in Decode: the predicted value minus this difference gives value
// mod 256. It changes no state, so it must be called before Decode for the same sample.
uint8_t RarPredictorReference::DifferenceFor(int channel, uint8_t value) const
{
    const Channel &c = channels_[channel];
    int d[4] = {c.last_delta, c.last_delta - c.delta[0], c.delta[1], c.delta[2]};
    return uint8_t((Predict(c, d) - value + 256) % 256);
}

// Replays the decoder for one sample: predicts, subtracts, adds to 11 error sums (one per weight
// adjustment and sign, plus no change), shifts the deltas, and every 32 samples per channel nudges
// the weight with the lowest error.
uint8_t RarPredictorReference::Decode(int channel, uint8_t difference)
{
    Channel &c = channels_[channel];
    c.count += 1;
    int d[4] = {c.last_delta, c.last_delta - c.delta[0], c.delta[1], c.delta[2]};
    int value = Predict(c, d) - difference;   // -255 to 255

    // The difference as signed -128 to 127, times 8. Example: 250 gives -6, so e is -48.
    int e = (difference < 128 ? difference : difference - 256) * 8;
    c.error[0] += unsigned(std::abs(e));
    for (int k = 0; k < 4; ++k) {
        c.error[1 + 2 * k] += unsigned(std::abs(e - d[k]));
        c.error[2 + 2 * k] += unsigned(std::abs(e + d[k]));
    }
    c.error[9] += unsigned(std::abs(e - shared_delta_));
    c.error[10] += unsigned(std::abs(e + shared_delta_));

    // The change wraps into -128 to 127. Example: last value 250 and new value 3 give change 9, so
    // last_delta is 9.
    int change = ((value - c.last_value) % 256 + 256) % 256;
    c.last_delta = change < 128 ? change : change - 256;
    shared_delta_ = c.last_delta;
    c.last_value = value;
    for (int k = 0; k < 4; ++k)
        c.delta[k] = d[k];

    if (c.count % 32 == 0) {
        // Index 0 means no change. Odd index 2k+1 lowers weight k, even index 2k+2 raises it;
        // indices 9 and 10 act on weight 4, the shared-delta weight. Weights stay within -17 to
        // 16.
        int best = int(std::min_element(c.error, c.error + 11) - c.error);   // the first of equal minima
        std::fill(c.error, c.error + 11, 0u);
        if (best > 0) {
            int &w = c.weight[(best - 1) / 2];
            if (best % 2 == 1 && w >= -16)
                w -= 1;
            else if (best % 2 == 0 && w <= 15)
                w += 1;
        }
    }
    // value can be -255 to 255 here; it is reduced to 0 to 255.
    return uint8_t(((value % 256) + 256) % 256);
}

/* ---- Stream writer ----------------------------------------------------------- */

Rar20Writer::Rar20Writer() { memset(prev_lengths_, 0, sizeof prev_lengths_); }

Rar20Writer Rar20Writer::Continue(const Rar20Writer &prev, bool after_end_switch)
{
    // The new writer has empty output but copies all decoder state, so the next member decodes on
    // top of the previous one. member_start_ marks where its own bytes start. Its first block is
    // inherited: it writes no table read and reuses either the final tables or those in force
    // before the last StartBlock.
    Rar20Writer w;
    w.history_ = prev.history_;
    w.member_start_ = prev.history_.size();
    memcpy(w.ring_, prev.ring_, sizeof w.ring_);
    w.ring_count_ = prev.ring_count_;
    w.repeat_length_ = prev.repeat_length_;
    w.repeat_distance_ = prev.repeat_distance_;
    w.predictor_ = prev.predictor_;
    memcpy(w.prev_lengths_, prev.prev_lengths_, sizeof w.prev_lengths_);
    w.use_runs_ = prev.use_runs_;
    Block b;
    b.inherited = true;
    if (after_end_switch) {
        w.audio_mode_ = prev.audio_mode_;
        w.channel_ = prev.channel_;
        w.channel_count_ = prev.channel_count_;
        b.lengths = prev.current_lengths_;
    } else {
        w.audio_mode_ = prev.before_switch_audio_;
        w.channel_ = prev.before_switch_channel_;
        w.channel_count_ = prev.before_switch_channels_;
        b.lengths = prev.before_switch_lengths_;
    }
    b.audio = w.audio_mode_;
    b.channels = w.channel_count_;
    w.current_lengths_ = b.lengths;
    w.blocks_.push_back(b);
    return w;
}

void Rar20Writer::NextMember(bool after_end_switch)
{
    std::vector<uint8_t> history;
    history.swap(history_);   // kept out of the copy Continue makes
    Rar20Writer next = Continue(*this, after_end_switch);
    next.history_.swap(history);
    // Continue computed member_start_ from the emptied history, which gave 0, so it is set again
    // now that the history is back.
    next.member_start_ = next.history_.size();
    *this = std::move(next);
}

Rar20Writer::Block &Rar20Writer::Open()
{
    // Items need an open block: call one of the block functions first, or start from Continue,
    // which opens one.
    if (blocks_.empty())
        throw std::logic_error("start a block first");
    return blocks_.back();
}

void Rar20Writer::Symbol(int table, uint32_t value) { Open().items.push_back({true, table, value, 0}); }

// Extras of zero bits are dropped, so codes without extra bits add no item.
void Rar20Writer::Extra(uint32_t value, int bits)
{
    if (bits > 0)
        Open().items.push_back({false, 0, value, bits});
}

void Rar20Writer::SwitchSymbol()
{
    // Main symbol 269 ends an LZ block; symbol 256 of the current channel's table ends a
    // multimedia block. Marking it with bits -1 lets WriteItems note the bit offset where the
    // switch begins.
    Block &b = Open();
    if (b.audio)
        Symbol(kAudio0 + channel_, 256);
    else
        Symbol(kMain, 269);
    Open().items.back().bits = -1;   // marks the switch
}

// Closes the open block with a switch symbol, except for the first block. The mode and channel
// state from before the change is saved for Continue. An LZ block keeps the old channel count, and
// channel_ resets to 0 when it exceeds a new audio count.
void Rar20Writer::StartBlock(bool audio, int channels, bool keep, const std::vector<uint8_t> &lengths)
{
    if (audio && (channels < 1 || channels > 4))
        throw std::invalid_argument("1 to 4 channels");
    if (!blocks_.empty())
        SwitchSymbol();
    before_switch_audio_ = audio_mode_;
    before_switch_channel_ = channel_;
    before_switch_channels_ = channel_count_;
    audio_mode_ = audio;
    if (audio) {
        channel_count_ = channels;
        if (channel_ >= channels)
            channel_ = 0;
    }
    Block b;
    b.audio = audio;
    b.channels = audio ? channels : channel_count_;
    b.keep = keep;
    b.lengths = lengths;
    blocks_.push_back(b);
}

void Rar20Writer::LzBlock(bool keep_previous) { StartBlock(false, 0, keep_previous, {}); }

void Rar20Writer::LzBlockWith(const std::vector<uint8_t> &lengths, bool keep_previous)
{
    if (lengths.size() != 374)
        throw std::invalid_argument("374 LZ lengths");
    StartBlock(false, 0, keep_previous, lengths);
}

void Rar20Writer::AudioBlock(int channels, bool keep_previous) { StartBlock(true, channels, keep_previous, {}); }

void Rar20Writer::AudioBlockWith(int channels, const std::vector<uint8_t> &lengths, bool keep_previous)
{
    if (lengths.size() != size_t(kAudioSymbols * channels))
        throw std::invalid_argument("257 lengths per channel");
    StartBlock(true, channels, keep_previous, lengths);
}

void Rar20Writer::Copy(uint32_t length, uint32_t distance)
{
    // Replays the decoder: the distance goes into a ring of four indexed by count mod 4, and the
    // bytes are copied one at a time, so an overlap repeats. Example: after 'a', length 4 at
    // distance 1 adds "aaaa". Positions before the start read as zero.
    ring_[ring_count_ & 3] = distance;
    ++ring_count_;
    repeat_length_ = length;
    repeat_distance_ = distance;
    // Distance 0 reads the byte a whole window back, as 0x100000 does; the
    // stream starts with a window of zeros.
    uint32_t back = distance == 0 ? kWindow : distance;
    for (uint32_t i = 0; i < length; ++i)
        history_.push_back(history_.size() >= back ? history_[history_.size() - back] : 0);
}

void Rar20Writer::Literal(uint8_t byte)
{
    if (Open().audio)
        throw std::logic_error("literal in a multimedia block");
    Symbol(kMain, byte);
    history_.push_back(byte);
}

void Rar20Writer::Literals(const std::string &text)
{
    for (unsigned char c : text)
        Literal(c);
}

// Example: length 10 at distance 0x3000 has bonus 1, so length value 6 gives main symbol 276 with
// no extra bits. Distance value 0x2FFF gives distance symbol 26 with extra 4095 in 12 bits.
void Rar20Writer::Match(uint32_t length, uint32_t distance)
{
    if (Open().audio)
        throw std::logic_error("match in a multimedia block");
    if (distance < 1 || distance > kWindow)
        throw std::invalid_argument("distance 1 to 0x100000");
    uint32_t bonus = LengthBonus(distance, false);
    if (length < 3 + bonus)
        throw std::invalid_argument("match too short for its distance");
    auto len = FindCode(LengthCodes(), length - 3 - bonus, "match length");
    auto dist = FindCode(DistanceCodes(), distance - 1, "distance");
    Symbol(kMain, 270 + len.first);
    Extra(len.second, LengthCodes()[len.first].bits);
    Symbol(kDist, dist.first);
    Extra(dist.second, DistanceCodes()[dist.first].bits);
    Copy(length, distance);
}

void Rar20Writer::RawDistance(uint32_t distance)
{
    // Writes only a distance symbol and its extra bits. No main symbol comes before it and history
    // is not touched, so Expected() does not count it.
    auto dist = FindCode(DistanceCodes(), distance - 1, "distance");
    Symbol(kDist, dist.first);
    Extra(dist.second, DistanceCodes()[dist.first].bits);
}

void Rar20Writer::RepeatLast()
{
    if (Open().audio)
        throw std::logic_error("match in a multimedia block");
    // Symbol 256 reuses the last length and distance; Copy pushes that distance into the ring
    // again.
    Symbol(kMain, 256);
    Copy(repeat_length_, repeat_distance_);
}

// back 0 is the latest distance. Example: after five distances, back 0 reads slot 0 and back 1
// reads slot 3.
uint32_t Rar20Writer::RecentDistance(int back) const { return ring_[(ring_count_ - uint32_t(back + 1)) & 3]; }

void Rar20Writer::RecentMatch(int back, uint32_t length)
{
    if (Open().audio)
        throw std::logic_error("match in a multimedia block");
    if (back < 0 || back > 3)
        throw std::invalid_argument("back 0 to 3");
    uint32_t distance = RecentDistance(back);
    uint32_t bonus = LengthBonus(distance, true);
    // The length goes through the repeat-length table, with a base of 2 plus a bonus that includes
    // distances over 0x100.
    if (length < 2 + bonus)
        throw std::invalid_argument("recent match too short for its distance");
    auto len = FindCode(LengthCodes(), length - 2 - bonus, "recent match length");
    Symbol(kMain, 257 + back);
    Symbol(kReplen, len.first);
    Extra(len.second, LengthCodes()[len.first].bits);
    Copy(length, distance);
}

void Rar20Writer::ShortMatch(uint32_t distance)
{
    if (Open().audio)
        throw std::logic_error("match in a multimedia block");
    if (distance < 1 || distance > 256)
        throw std::invalid_argument("short distance 1 to 256");
    // Always length 2. Example: distance 100 gives value 99, code 5 (base 64) with extra 35 in 6
    // bits, so main symbol 266.
    auto d = FindCode(ShortDistanceCodes(), distance - 1, "short distance");
    Symbol(kMain, 261 + d.first);
    Extra(d.second, ShortDistanceCodes()[d.first].bits);
    Copy(2, distance);
}

void Rar20Writer::AudioDelta(uint8_t difference)
{
    if (!Open().audio)
        throw std::logic_error("difference in an LZ block");
    Symbol(kAudio0 + channel_, difference);
    // The decoded value, not the difference, goes to history; channels rotate with each byte.
    history_.push_back(predictor_.Decode(channel_, difference));
    channel_ = (channel_ + 1) % channel_count_;
}

void Rar20Writer::AudioByte(uint8_t value) { AudioDelta(predictor_.DifferenceFor(channel_, value)); }

std::vector<uint8_t> Rar20Writer::LengthsFor(const Block &block) const
{
    // Explicit lengths are used as given. Otherwise they come from this block's own symbol counts,
    // so a symbol missing from the block has no code.
    if (!block.lengths.empty())
        return block.lengths;
    if (block.audio) {
        std::vector<uint8_t> all;
        for (int c = 0; c < block.channels; ++c) {
            std::vector<uint64_t> freq(kAudioSymbols, 0);
            for (const Item &it : block.items)
                if (it.symbol && it.table == kAudio0 + c)
                    ++freq[it.value];
            std::vector<uint8_t> l = RarHuffmanLengths(freq);
            all.insert(all.end(), l.begin(), l.end());
        }
        return all;
    }
    std::vector<uint64_t> main(kMainSymbols, 0), dist(kDistSymbols, 0), replen(kReplenSymbols, 0);
    for (const Item &it : block.items) {
        if (!it.symbol)
            continue;
        if (it.table == kMain)
            ++main[it.value];
        else if (it.table == kDist)
            ++dist[it.value];
        else
            ++replen[it.value];
    }
    std::vector<uint8_t> all = RarHuffmanLengths(main);
    std::vector<uint8_t> d = RarHuffmanLengths(dist), r = RarHuffmanLengths(replen);
    all.insert(all.end(), d.begin(), d.end());
    all.insert(all.end(), r.begin(), r.end());
    return all;
}

void Rar20Writer::WriteTableRead(const Block &block, const std::vector<uint8_t> &lengths)
{
    // Header bits: audio flag, keep flag, and channel count minus one in 2 bits. Without keep, the
    // previous lengths are zeroed, so each length is coded against 0.
    out_.Put(block.audio ? 1 : 0, 1);
    out_.Put(block.keep ? 1 : 0, 1);
    if (block.audio)
        out_.Put(uint32_t(block.channels - 1), 2);
    if (!block.keep)
        memset(prev_lengths_, 0, sizeof prev_lengths_);

    // The lengths as code-length symbols: a change against the previous
    // length (0 to 15), 16 to repeat the length before, 17 and 18 for zeros.
    struct ClSymbol {
        uint32_t symbol, extra;
        int bits;
    };
    std::vector<ClSymbol> seq;
    const size_t n = lengths.size();
    for (size_t i = 0; i < n;) {
        if (use_runs_) {
            size_t run = 0;
            if (lengths[i] == 0) {
                while (i + run < n && lengths[i + run] == 0)
                    ++run;
                // Symbol 18 covers 11 to 138 zeros in 7 extra bits, 17 covers 3 to 10 zeros in 3,
                // and 16 repeats the length before 3 to 6 times in 2. Example: 20 zeros give 18
                // with extra 9. These run symbols are used only when use_runs_ is set.
                if (run >= 11) {
                    size_t k = std::min<size_t>(run, 138);
                    seq.push_back({18, uint32_t(k - 11), 7});
                    i += k;
                    continue;
                }
                if (run >= 3) {
                    size_t k = std::min<size_t>(run, 10);
                    seq.push_back({17, uint32_t(k - 3), 3});
                    i += k;
                    continue;
                }
            } else if (i > 0) {
                while (i + run < n && lengths[i + run] == lengths[i - 1])
                    ++run;
                if (run >= 3) {
                    size_t k = std::min<size_t>(run, 6);
                    seq.push_back({16, uint32_t(k - 3), 2});
                    i += k;
                    continue;
                }
            }
        }
        // Otherwise the change against the previous table's length, mod 16.
        seq.push_back({uint32_t((lengths[i] - prev_lengths_[i]) & 15), 0, 0});
        ++i;
    }

    std::vector<uint64_t> freq(19, 0);
    for (const ClSymbol &s : seq)
        ++freq[s.symbol];
    std::vector<uint8_t> bitlen = RarHuffmanLengths(freq);
    // Nineteen code-length lengths, 4 bits each, then each code-length symbol with its extra bits.
    for (uint8_t l : bitlen)
        out_.Put(l, 4);
    std::vector<uint32_t> codes = RarCanonicalCodes(bitlen);
    for (const ClSymbol &s : seq) {
        out_.Put(codes[s.symbol], bitlen[s.symbol]);
        if (s.bits)
            out_.Put(s.extra, s.bits);
    }
    for (size_t i = 0; i < n; ++i)
        prev_lengths_[i] = lengths[i];
}

void Rar20Writer::WriteItems(const Block &block, const std::vector<uint8_t> &lengths)
{
    // Per table: its slice of the lengths and its canonical codes.
    std::vector<uint8_t> slice[kTableCount];
    if (block.audio) {
        for (int c = 0; c < block.channels; ++c)
            slice[kAudio0 + c].assign(lengths.begin() + c * kAudioSymbols, lengths.begin() + (c + 1) * kAudioSymbols);
    } else {
        slice[kMain].assign(lengths.begin(), lengths.begin() + kMainSymbols);
        slice[kDist].assign(lengths.begin() + kMainSymbols, lengths.begin() + kMainSymbols + kDistSymbols);
        slice[kReplen].assign(lengths.begin() + kMainSymbols + kDistSymbols, lengths.begin() + 374);
    }
    std::vector<uint32_t> codes[kTableCount];
    for (int t = 0; t < kTableCount; ++t)
        codes[t] = RarCanonicalCodes(slice[t]);

    for (const Item &it : block.items) {
        if (!it.symbol) {
            out_.Put(it.value, it.bits);
            continue;
        }
        // A symbol without a code here would make the stream undecodable, so it throws instead of
        // writing.
        if (it.value >= slice[it.table].size() || slice[it.table][it.value] == 0)
            throw std::logic_error("symbol without a code in the tables in force");
        if (it.bits < 0)
            last_switch_bit_ = out_.BitCount();
        out_.Put(codes[it.table][it.value], slice[it.table][it.value]);
    }
}

void Rar20Writer::WriteBlock(const Block &block)
{
    std::vector<uint8_t> lengths = LengthsFor(block);
    // An inherited block skips the table read; the decoder uses the tables already in force. The
    // previous tables are kept for Continue.
    if (!block.inherited)
        WriteTableRead(block, lengths);
    WriteItems(block, lengths);
    before_switch_lengths_ = current_lengths_;
    current_lengths_ = lengths;
}

std::vector<uint8_t> Rar20Writer::Finish()
{
    // All blocks are encoded only now, in order, because their lengths depend on the complete item
    // lists.
    for (const Block &b : blocks_)
        WriteBlock(b);
    blocks_.clear();
    return out_.Bytes();
}

std::vector<uint8_t> Rar20Writer::FinishWithSwitch(int channels, const std::vector<uint8_t> &lengths)
{
    // Opens one last block with the given tables, so the stream ends with a switch symbol and a
    // table read but no items; channels 0 means LZ.
    if (channels == 0)
        LzBlockWith(lengths);
    else
        AudioBlockWith(channels, lengths);
    return Finish();
}

std::vector<uint8_t> Rar20Writer::Expected() const
{
    // Only the bytes from member_start_ on, so a continued writer returns just its own member's
    // output.
    return std::vector<uint8_t>(history_.begin() + long(member_start_), history_.end());
}

/* ---- A greedy LZ77 parse ----------------------------------------------------- */

namespace {

uint32_t MatchLength(const std::vector<uint8_t> &data, size_t pos, size_t from, uint32_t limit)
{
    // Compares forward up to limit or the end of the data; from may overlap pos, matching the
    // decoder's byte-by-byte copy.
    uint32_t n = 0;
    while (n < limit && pos + n < data.size() && data[from + n] == data[pos + n])
        ++n;
    return n;
}

}  // namespace

void RarWriteLz(Rar20Writer &w, const std::vector<uint8_t> &data, size_t block_bytes)
{
    const int kHashBits = 16;
    const int kDepth = 12;
    const size_t kMaxDistance = kWindow - 1;
    // Hash chains over 3-byte prefixes, checked 12 deep, plus the latest position for each 2-byte
    // pair, used for short matches.
    std::vector<int64_t> head(1 << kHashBits, -1), chain(data.size(), -1);
    std::vector<int64_t> pair_head(1 << 16, -1);
    auto hash3 = [&](size_t p) {
        return ((uint32_t(data[p]) << 16 | uint32_t(data[p + 1]) << 8 | data[p + 2]) * 2654435761u) >> (32 - kHashBits);
    };
    auto insert = [&](size_t p) {
        if (p + 2 < data.size()) {
            uint32_t h = hash3(p);
            chain[p] = head[h];
            head[h] = int64_t(p);
        }
        if (p + 1 < data.size())
            pair_head[uint32_t(data[p]) << 8 | data[p + 1]] = int64_t(p);
    };

    size_t next_block = block_bytes;
    int block_number = 1;
    size_t pos = 0;
    while (pos < data.size()) {
        if (pos >= next_block) {
            // A new block every block_bytes of input; odd-numbered blocks keep the previous
            // lengths.
            w.LzBlock(block_number % 2 == 1);
            ++block_number;
            next_block += block_bytes;
        }
        size_t left = data.size() - pos;

        // The latest distances first: they cost the least.
        int best_back = -1;
        uint32_t best_recent = 0;
        for (int back = 0; back < 4; ++back) {
            uint32_t d = w.RecentDistance(back);
            // Skips unset ring slots and distances reaching before the data, where the decoder
            // would copy zeros the input does not have.
            if (d == 0 || d > pos)
                continue;
            uint32_t bonus = LengthBonus(d, true);
            // Limit 257 plus bonus is the longest length the repeat-length codes can carry.
            uint32_t n = MatchLength(data, pos, pos - d, 257 + bonus);
            if (n >= 2 + bonus && n > best_recent) {
                best_recent = n;
                best_back = back;
            }
        }

        uint32_t best_len = 0, best_dist = 0;
        if (left >= 3) {
            int64_t cand = head[hash3(pos)];
            for (int depth = 0; cand >= 0 && depth < kDepth; ++depth, cand = chain[size_t(cand)]) {
                size_t d = pos - size_t(cand);
                if (d > kMaxDistance)
                    break;
                uint32_t bonus = LengthBonus(uint32_t(d), false);
                // Limit 258 plus bonus is the longest length the length codes can carry after
                // subtracting 3 plus bonus.
                uint32_t n = MatchLength(data, pos, size_t(cand), 258 + bonus);
                if (n >= 3 + bonus && n > best_len) {
                    best_len = n;
                    best_dist = uint32_t(d);
                }
            }
        }

        uint32_t taken;
        uint32_t repeat = w.RepeatLength();
        // The choice order is: a full repeat of the last match, a recent distance, a new match, a
        // short match, then a literal. The first two still win when they are at most one byte
        // shorter. Example: a repeat of 4 beats a new match of 5.
        if (repeat >= 2 && w.RecentDistance(0) <= pos && w.RecentDistance(0) != 0 &&
            MatchLength(data, pos, pos - w.RecentDistance(0), repeat) == repeat && repeat + 1 >= best_len) {
            w.RepeatLast();
            taken = repeat;
        } else if (best_back >= 0 && best_recent + 1 >= best_len) {
            w.RecentMatch(best_back, best_recent);
            taken = best_recent;
        } else if (best_len > 0) {
            w.Match(best_len, best_dist);
            taken = best_len;
        } else {
            int64_t p2 = left >= 2 ? pair_head[uint32_t(data[pos]) << 8 | data[pos + 1]] : -1;
            // pair_head keeps only the latest position per pair, so there is one candidate, and it
            // must be within 256 bytes.
            if (p2 >= 0 && pos - size_t(p2) <= 256) {
                w.ShortMatch(uint32_t(pos - size_t(p2)));
                taken = 2;
            } else {
                w.Literal(data[pos]);
                taken = 1;
            }
        }
        // Every covered position is indexed, so later matches can start inside this one.
        for (uint32_t i = 0; i < taken; ++i)
            insert(pos + i);
        pos += taken;
    }
}

/* ---- Archives and extraction ------------------------------------------------- */

RarTestMember RarPackedMember(const std::string &name, const std::vector<uint8_t> &packed,
                              const std::vector<uint8_t> &contents, uint16_t extra_flags)
{
    // The data holds the packed stream, while the size and CRC describe the unpacked contents the
    // reader must produce.
    RarTestMember m;
    m.name = name;
    m.data = packed;
    m.unpacked_size = uint32_t(contents.size());
    m.file_crc = TestCrc32(contents.data(), contents.size());
    m.flags = uint16_t(0x8000 | extra_flags);
    m.method = 0x33;
    return m;
}

RarExtraction RarExtract(const std::string &archive, const std::string &member, const char *password)
{
    // The size is seeded nonzero and data null; buffer records whether any buffer came back, apart
    // from the result code. The returned memory is copied, then freed here.
    RarExtraction out;
    unsigned char *data = nullptr;
    unsigned size = 12345;
    out.result = rar_extract_to_memory(&data, &size, member.c_str(), archive.c_str(), password);
    out.buffer = data != nullptr;
    if (data) {
        out.data.assign(data, data + size);
        free(data);
    }
    return out;
}

std::vector<uint8_t> RarEncipher(std::vector<uint8_t> data, const char *password)
{
    // Pads with zeros to a multiple of 16 bytes, for example 20 to 32. Then it builds the CRC
    // table, sets the keys from the password and enciphers each 16-byte block in place, in order.
    data.resize((data.size() + 15) / 16 * 16, 0);
    rar_build_crc_table();
    rar_setup_keys(password);
    for (size_t at = 0; at < data.size(); at += 16)
        rar_encipher_block(data.data() + at);
    return data;
}
