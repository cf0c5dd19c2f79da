// bzip2 extraction through the main window, whose reader decodes blocks on
// every core, against bzip2 -dc and lbzip2 -dc writing the same file:
//  - text packed two ways: by `bzip2 -9` (one stream of many blocks), and as
//    pbzip2 writes it (one stream for every 900,000 bytes, level 9, packed
//    here through libbzip2);
//  - zeros packed by `bzip2 -9`, whose blocks unpack the most: some 46 MB
//    each. Their file is small enough to go to the sequential decoder, so
//    the reader on every core is also run on it alone;
//  - small files of text, the reader chosen for extraction against the
//    sequential decoder alone, reading into memory.
// Each run starts with the disk synced; the tools and the window take turns
// within a round, and each figure is the best of the rounds. The window's
// peak resident set is measured from a reset of the process's high-water
// mark before each run (the baseline, the window and the bench, is given
// beside it). The files written are compared with the text.
//
// Build with the project (PENDERLIN_BENCH), then run under a display:
//   xvfb-run -a -s "-screen 0 1024x768x24" build/bench/bzip2_bench [TEXT_MB [ZERO_MB [ROUNDS]]]
// by default 160 MB of text, 1000 MB of zeros and 3 rounds. lbzip2 is left
// out where it is not installed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <bzlib.h>
#include <wx/listctrl.h>

#include "app_bench_support.h"
#include "bench_text.h"
#include "bzip2_parallel.h"
#include "catalogue.h"
#include "list_view.h"
#include "main_frame.h"

namespace fs = std::filesystem;
using namespace app_bench;

namespace {

std::string Quoted(const fs::path &path)
{
    return "'" + path.string() + "'";
}

// About megabytes of text, written in pieces so that the bench holds little.
void WriteText(const fs::path &path, size_t megabytes)
{
    std::ofstream out(path, std::ios::binary);
    bench_text::Words words;
    std::string piece;
    for (size_t written = 0; written < megabytes * 1000000; written += piece.size()) {
        piece.clear();
        words.AppendUpTo(piece, 1 << 20);
        out.write(piece.data(), std::streamsize(piece.size()));
    }
}

// One stream of level 9 for every 900,000 bytes of the file, as pbzip2
// writes them.
bool WriteStreamPerBlock(const fs::path &source, const fs::path &archive)
{
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(archive, std::ios::binary);
    std::vector<char> block(900000), packed(block.size() * 102 / 100 + 600);
    while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0) {
        unsigned length = unsigned(packed.size());
        if (BZ2_bzBuffToBuffCompress(packed.data(), &length, block.data(), unsigned(in.gcount()), 9, 0, 0) != BZ_OK)
            return false;
        out.write(packed.data(), length);
    }
    return bool(out);
}

// The process's peak resident set since the last reset, and now, in MB.
long StatusMb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, std::string(field).size(), field) == 0)
            return std::atol(line.c_str() + std::string(field).size() + 1) / 1024;
    return -1;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Best {
    double ms = 1e300;
    long peakMb = 0;
    void Take(double runMs, long runPeakMb)
    {
        ms = std::min(ms, runMs);
        peakMb = std::max(peakMb, runPeakMb);
    }
};

// Times a run that writes into the directory out, after emptying it and
// syncing the disk; keeps the best time and the highest peak.
void TimeRun(Best &best, const fs::path &out, const std::function<void()> &run)
{
    fs::remove_all(out);
    fs::create_directories(out);
    Settle(50);
    Run("sync");
    ResetPeak();
    const Clock::time_point start = Clock::now();
    run();
    const double ms = MsSince(start);
    best.Take(ms, StatusMb("VmHWM:"));
}

bool SameFiles(const fs::path &a, const fs::path &b)
{
    return Run("cmp -s " + Quoted(a) + " " + Quoted(b));
}

// A tool that writes the file out to standard output.
struct Tool {
    std::string name;
    std::string command;  // given the archive's quoted path
};

std::vector<Tool> Tools()
{
    std::vector<Tool> tools = {{"bzip2 -dc", "bzip2 -dc"}};
    if (Run("command -v lbzip2 > /dev/null"))
        tools.push_back({"lbzip2 -dc", "lbzip2 -dc"});
    return tools;
}

// The window's extraction of the archive, whose file is `name`, against
// each tool, in turns; whether every file came out as the source.
bool BenchArchive(const char *label, const fs::path &archive, const std::string &name, const fs::path &source,
                  const fs::path &root, int rounds)
{
    if (!OpenShown(archive)) {
        std::fprintf(stderr, "cannot open %s\n", archive.c_str());
        return false;
    }
    const std::vector<Tool> tools = Tools();
    std::vector<Best> toolBest(tools.size());
    Best window;
    const fs::path toolOut = root / "tool-out", windowOut = root / "window-out";
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < tools.size(); ++i) {
            TimeRun(toolBest[i], toolOut, [&] {
                Run(tools[i].command + " " + Quoted(archive) + " > " + Quoted(toolOut / name));
            });
            same = SameFiles(toolOut / name, source) && same;
        }
        const long baseline = StatusMb("VmRSS:");
        TimeRun(window, windowOut, [&] { g_frame->ExtractBzip2(windowOut.string()); });
        same = SameFiles(windowOut / name, source) && same;
        if (round == 0)
            std::printf("%s: %.1f MB packed into %.1f MB; the window and the bench hold %ld MB before a run\n",
                        label, fs::file_size(source) / 1e6, fs::file_size(archive) / 1e6, baseline);
    }
    for (size_t i = 0; i < tools.size(); ++i)
        std::printf("  %-26s %9.1f ms\n", (tools[i].name + " into a file").c_str(), toolBest[i].ms);
    std::printf("  %-26s %9.1f ms, peak resident set %ld MB\n", "MainFrame::ExtractBzip2", window.ms,
                window.peakMb);
    for (size_t i = 0; i < tools.size(); ++i)
        std::printf("  %s / window: %.2f\n", tools[i].name.c_str(), toolBest[i].ms / window.ms);
    std::printf("  files as the source: %s\n", same ? "yes" : "NO");
    return same;
}

// Reads the file through a reader into memory; its bytes.
uint64_t ReadThrough(MemberData &reader)
{
    static std::vector<char> piece(1 << 20);
    uint64_t total = 0;
    reader.StartsWithMember();
    for (long got; (got = reader.Read(piece.data(), piece.size())) > 0;)
        total += uint64_t(got);
    return total;
}

// The reader on every core alone, forced on a file of any size, into a
// file: its time and peak.
bool BenchParallelAlone(const char *label, const fs::path &archive, const fs::path &source, const fs::path &root)
{
    Best best;
    const fs::path out = root / "alone-out";
    TimeRun(best, out, [&] {
        ParallelBzip2Streams reader(archive.c_str(), std::thread::hardware_concurrency());
        std::ofstream file(out / "data", std::ios::binary);
        std::vector<char> piece(1 << 20);
        reader.StartsWithMember();
        for (long got; (got = reader.Read(piece.data(), piece.size())) > 0;)
            file.write(piece.data(), got);
    });
    const bool same = SameFiles(out / "data", source);
    std::printf("  %-26s %9.1f ms, peak resident set %ld MB\n", label, best.ms, best.peakMb);
    std::printf("  file as the source: %s\n", same ? "yes" : "NO");
    return same;
}

// Small files: the reader extraction takes against the sequential decoder
// alone, each the best of many reads into memory.
void BenchSmallFiles(const fs::path &root, const fs::path &text)
{
    std::printf("small files, read into memory (best of 30):\n");
    for (size_t bytes : {20000, 100000, 300000, 1000000, 3000000}) {
        for (int level : {1, 9}) {
            const fs::path small = root / "small", archive = root / "small.bz2";
            Run("head -c " + std::to_string(bytes) + " " + Quoted(text) + " > " + Quoted(small) + " && bzip2 -" +
                std::to_string(level) + " -c " + Quoted(small) + " > " + Quoted(archive));
            double sequentialMs = 1e300, chosenMs = 1e300;
            for (int round = 0; round < 30; ++round) {
                Clock::time_point start = Clock::now();
                Bzip2Streams sequential(archive.c_str());
                ReadThrough(sequential);
                sequentialMs = std::min(sequentialMs, MsSince(start));
                start = Clock::now();
                ReadThrough(*OpenBzip2Streams(archive.c_str()));
                chosenMs = std::min(chosenMs, MsSince(start));
            }
            std::printf("  %7zu bytes, level %d, %7ju packed: sequential %7.2f ms, as extraction reads %7.2f ms\n",
                        bytes, level, uintmax_t(fs::file_size(archive)), sequentialMs, chosenMs);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const size_t textMb = argc > 1 ? size_t(std::atol(argv[1])) : 160;
    const size_t zeroMb = argc > 2 ? size_t(std::atol(argv[2])) : 1000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    if (!StartApp(argv))
        return 1;
    char pattern[] = "/tmp/bzip2_bench.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    std::printf("%u cores\n", std::thread::hardware_concurrency());

    bool good = true;
    if (textMb > 0) {
        const fs::path text = root / "text";
        WriteText(text, textMb);
        good = Run("bzip2 -9 -c " + Quoted(text) + " > " + Quoted(root / "one-stream.bz2")) && good;
        good = WriteStreamPerBlock(text, root / "stream-per-block.bz2") && good;
        good = BenchArchive("text, bzip2 -9", root / "one-stream.bz2", "one-stream", text, root, rounds) && good;
        good = BenchArchive("text, a stream per 900,000 bytes", root / "stream-per-block.bz2", "stream-per-block",
                            text, root, rounds) &&
               good;
        BenchSmallFiles(root, text);
        fs::remove(text);
    }
    if (zeroMb > 0) {
        const fs::path zeros = root / "zeros";
        Run("head -c " + std::to_string(zeroMb * 1000000) + " /dev/zero > " + Quoted(zeros) + " && bzip2 -9 -c " +
            Quoted(zeros) + " > " + Quoted(root / "zeros.bz2"));
        good = BenchArchive("zeros, bzip2 -9", root / "zeros.bz2", "zeros", zeros, root, 1) && good;
        good = BenchParallelAlone("the reader on every core", root / "zeros.bz2", zeros, root) && good;
    }
    std::printf("best of %d rounds each\n", rounds);
    fs::remove_all(root);
    StopApp();
    return good ? 0 : 1;
}
