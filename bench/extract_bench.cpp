// Whole extraction runs through the main window's handlers, each beside a
// baseline timed in the same run:
//  - zip: MainFrame::ExtractZip of every member of a zip of many small text
//    files (written here with `zip`) against `unzip -q -o` of the same
//    archive into another directory; both write the files and set times;
//  - zip64 form: the same members written by the tests' zip writer twice,
//    with ordinary records and with every record's sizes and place in a
//    zip64 field, each through MainFrame::ExtractZip and `unzip -q -o`, in
//    the same rounds;
//  - RAR: MainFrame::ExtractRar of every member of a RAR archive of many
//    small packed members (written here with the tests' RAR writer) against
//    the reader alone: rar_extract_to_memory of every member in archive
//    order, nothing written; and the same bytes written as files by plain
//    stdio, the floor of any run that writes them;
//  - bzip2: MainFrame::ExtractBzip2 of one large bzip2 file of text
//    (written here with `bzip2`) against `bzip2 -dc` of it into a file;
//  - one large zip member: MainFrame::ExtractZip of a zip holding one large
//    deflated text (written here with `zip`) against `unzip -p` of it into
//    a file;
//  - many members: some tens of thousands of the small texts, written by
//    `zip` and by the tests' zip writer with the end record's count wrapped
//    past 65,535 (no zip64 end records, as jszip writes them), each through
//    MainFrame::ExtractZip and `unzip -q -o`, in the same rounds.
// The archive is opened and listed as the Open tool does, with no row
// selected, and the window is shown. Each handler run is timed again with
// repaints only at its end: the difference is what writing the status line
// and repainting cost. The status texts themselves, made for every member,
// are timed apart, and so is one repaint on its own (a run makes at most
// one per repaint interval). The reader's extraction is wrapped at link
// time, so that its share of a RAR handler run is known and the handler's
// own time given apart. Every figure is the best of some rounds, in each of
// which every run is made once, so that all meet the same load; the outputs
// are checked against each other and against what was packed.
//
// Build with the project (PENDERLIN_BENCH, on by default), then run under a
// display:
//   xvfb-run -a -s "-screen 0 1024x768x24" build/bench/extract_bench [ZIP [RAR [ROUNDS [BZIP2 [LARGEZIP [MANY]]]]]]
// ZIP, RAR and MANY are the member counts of the archives, BZIP2 and
// LARGEZIP the megabytes of text in the bzip2 file and in the large zip
// member (0 leaves one out), and ROUNDS the runs of each timing; by default
// 10000, 2000, 3, 40, 200 and 70000.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <wx/listctrl.h>

#include "app_bench_support.h"
#include "bench_text.h"
#include "catalogue.h"
#include "extract_run.h"
#include "extract_target.h"
#include "list_view.h"
#include "main_frame.h"
#include "rar_archive_builder.h"
#include "rar_writer.h"
#include "vostrel.h"
#include "zip_bytes.h"

namespace fs = std::filesystem;
using namespace app_bench;

namespace {

// Texts of a few KB: words of a Zipf-like vocabulary in sentences.
std::vector<std::string> MemberTexts(int count)
{
    bench_text::Words words;
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        std::string text;
        words.AppendUpTo(text, words.Length(1000, 7000));
        texts.push_back(text);
    }
    return texts;
}

// Members spread over 50 directories; lower case, so that the extracted
// names are the stored ones.
std::string MemberName(int index, char separator)
{
    char name[32];
    std::snprintf(name, sizeof name, "dir%02d%cfile%05d.txt", index % 50, separator, index);
    return name;
}

void WriteBytes(const fs::path &path, const void *data, size_t size)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(static_cast<const char *>(data), std::streamsize(size));
}

// The texts as files under source, named as the members are.
void WriteSource(const fs::path &source, const std::vector<std::string> &texts)
{
    for (size_t i = 0; i < texts.size(); ++i)
        WriteBytes(source / MemberName(int(i), '/'), texts[i].data(), texts[i].size());
}

// A zip of the first count files of source, deflated, without directory
// entries.
fs::path WriteZip(const fs::path &root, const fs::path &source, int count)
{
    const fs::path list = root / "members.txt";
    {
        std::ofstream names(list);
        for (int i = 0; i < count; ++i)
            names << MemberName(i, '/') << '\n';
    }
    const fs::path zip = root / "bench.zip";
    if (!Run("cd '" + source.string() + "' && zip -q -D -X '" + zip.string() + "' -@ < '" + list.string() + "'"))
        return fs::path();
    return zip;
}

// The first count texts deflated by the tests' zip writer, their records
// keeping the given values in a zip64 field.
fs::path WriteZipForm(const fs::path &root, const std::vector<std::string> &texts, int count, unsigned inField,
                      const char *name)
{
    std::vector<zip_bytes::Member> members;
    for (int i = 0; i < count; ++i)
        members.push_back(zip_bytes::InZip64(zip_bytes::Deflated(MemberName(i, '/'), texts[i]), inField));
    const fs::path zip = root / name;
    if (!zip_bytes::WriteArchiveFile(zip.string(), members))
        return fs::path();
    return zip;
}

// A RAR archive (not solid) of the first count texts, each packed on its own
// with the RAR 2.0 method.
fs::path WriteRar(const fs::path &root, const std::vector<std::string> &texts, int count)
{
    RarArchiveBuilder builder;
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t> bytes(texts[i].begin(), texts[i].end());
        Rar20Writer writer;
        writer.LzBlock();
        RarWriteLz(writer, bytes);
        RarTestMember member = RarPackedMember(MemberName(i, '\\'), writer.Finish(), bytes);
        member.dos_time = 0x2D997880u + uint32_t(i % 1000);
        builder.AddMember(member);
    }
    const std::vector<uint8_t> bytes = builder.Bytes();
    const fs::path rar = root / "bench.rar";
    WriteBytes(rar, bytes.data(), bytes.size());
    return rar;
}

// Time spent in the RAR reader since it was last cleared. The bench is
// linked with the reader's extraction wrapped (ld --wrap, by its mangled
// name), so that the handler's calls pass through here too.
double g_readerMs = 0;

// A run's time, and how much of it the RAR reader took.
struct Timing {
    double ms = 1e300;
    double readerMs = 0;
    double OwnMs() const { return ms - readerMs; }
};

// Times one run after its preparation, keeping the best.
void TimeRun(Timing &best, const std::function<void()> &prepare, const std::function<void()> &run)
{
    prepare();
    g_readerMs = 0;
    const Clock::time_point start = Clock::now();
    run();
    const double ms = MsSince(start);
    if (ms < best.ms)
        best = Timing{ms, g_readerMs};
}

// The best of rounds runs, each after its preparation.
Timing Best(int rounds, const std::function<void()> &prepare, const std::function<void()> &run)
{
    Timing best;
    for (int round = 0; round < rounds; ++round)
        TimeRun(best, prepare, run);
    return best;
}

struct HandlerTimes {
    Timing normal;
    Timing quiet;   // repainting only at the end
};

// A round of a handler's runs into a fresh directory, with the toolkit
// settled first: one with repaints and one without, so that both meet the
// same load on the machine.
void HandlerRound(HandlerTimes &times, Extractor extractor, const fs::path &out)
{
    const auto prepare = [&out] {
        fs::remove_all(out);
        Settle(100);
    };
    const auto run = [extractor, &out] { (g_frame->*extractor)(out.string()); };
    TimeRun(times.normal, prepare, run);
    const long interval = SetExtractionRepaintInterval(1000000000L);
    TimeRun(times.quiet, prepare, run);
    SetExtractionRepaintInterval(interval);
}

// Every member extracted into memory, in archive order; the number that
// extracted.
int ExtractEveryMember(const fs::path &archive, const RarListNode *list)
{
    int extracted = 0;
    for (const RarListNode *node = list; node; node = node->next) {
        unsigned char *data = nullptr;
        unsigned size = 0;
        if (rar_extract_to_memory(&data, &size, node->name, archive.c_str(), nullptr))
            ++extracted;
        std::free(data);
    }
    return extracted;
}

// The floor of any run that writes files: the members' bytes written with
// plain stdio, each file's directory made when missing and its time set.
void WriteFilesAlone(const std::vector<std::string> &texts, int members, const fs::path &out)
{
    const fs::file_time_type time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (int i = 0; i < members; ++i) {
        const fs::path file = out / MemberName(i, '/');
        fs::create_directories(file.parent_path());
        std::FILE *stream = std::fopen(file.c_str(), "wb");
        if (!stream)
            continue;
        std::fwrite(texts[i].data(), 1, texts[i].size(), stream);
        std::fclose(stream);
        fs::last_write_time(file, time);
    }
}

std::string ReadBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How many files of tree are in reference with the same bytes (and the same
// modification time when asked); -1 when one differs or is missing.
long MatchingFiles(const fs::path &tree, const fs::path &reference, bool times)
{
    long matched = 0;
    for (const fs::directory_entry &item : fs::recursive_directory_iterator(tree)) {
        if (!item.is_regular_file())
            continue;
        const fs::path other = reference / item.path().lexically_relative(tree);
        if (!fs::is_regular_file(other) || ReadBytes(item.path()) != ReadBytes(other))
            return -1;
        if (times && fs::last_write_time(item.path()) != fs::last_write_time(other))
            return -1;
        ++matched;
    }
    return matched;
}

// Making the status text of every row, as a run does for each member.
double StatusTextsMs(int rounds)
{
    size_t length = 0;
    const double ms = Best(rounds, [] {}, [&length] {
        for (size_t i = 0; i < g_entries.Count(); ++i)
            length += wxString::Format("Extracting: %s", EntryText(g_entries[i])).length();
    }).ms;
    return length > 0 ? ms : 0;
}

// Drives a run's progress over the first rows, as a handler does for each
// member, with the given repaint interval.
double ProgressMs(long intervalMs, size_t calls)
{
    const long interval = SetExtractionRepaintInterval(intervalMs);
    const Clock::time_point start = Clock::now();
    {
        ExtractionProgress progress;
        for (size_t i = 0; i < calls && i < g_entries.Count(); ++i) {
            progress.Status(EntryText(g_entries[i]));
            progress.Advance(g_entries[i].GetSize());
        }
    }
    SetExtractionRepaintInterval(interval);
    return MsSince(start);
}

// What one repaint of the status line and gauge costs: every step of a
// progress repainting, against none; and the interval a run keeps between
// repaints.
double RepaintMs(long *intervalMs)
{
    const size_t calls = 200;
    *intervalMs = SetExtractionRepaintInterval(0);
    SetExtractionRepaintInterval(*intervalMs);
    Settle(100);
    const double every = ProgressMs(0, calls);
    Settle(100);
    const double none = ProgressMs(1000000000L, calls);
    return (every - none) / calls;
}

void PrintHandler(const char *name, const HandlerTimes &times, int members)
{
    const double repaints = times.normal.OwnMs() - times.quiet.OwnMs();
    std::printf("  %-28s %9.1f ms  (%.1f us per member)\n", name, times.normal.ms,
                1000 * times.normal.ms / members);
    if (times.normal.readerMs > 0) {
        std::printf("  %-28s %9.1f ms in the reader, %.1f ms its own (%.1f us per member)\n", "",
                    times.normal.readerMs, times.normal.OwnMs(), 1000 * times.normal.OwnMs() / members);
        std::printf("  %-28s %9.1f ms  (its own %.1f ms)\n", "  repainting only at the end", times.quiet.ms,
                    times.quiet.OwnMs());
    } else {
        std::printf("  %-28s %9.1f ms\n", "  repainting only at the end", times.quiet.ms);
    }
    const double texts = StatusTextsMs(3);
    std::printf("  status line and repaints: %.1f ms; status texts made: %.1f ms; together %.1f%% of the run\n",
                repaints, texts, 100 * (repaints + texts) / times.normal.ms);
    long interval = 0;
    const double repaint = RepaintMs(&interval);
    std::printf("  one repaint: %.2f ms, at most one per %ld ms: at most %.1f%% of any run\n", repaint, interval,
                100 * repaint / interval);
}

// One round of unzip and the handler on a zip, which is opened first.
struct ZipTimes {
    Timing unzip;
    HandlerTimes handler;
};

bool ZipRound(ZipTimes &times, const fs::path &zip, const fs::path &root)
{
    if (!OpenShown(zip))
        return false;
    const fs::path byUnzip = root / "unzip-out";
    TimeRun(times.unzip, [&] { fs::remove_all(byUnzip); }, [&] {
        Run("unzip -q -o '" + zip.string() + "' -d '" + byUnzip.string() + "'");
    });
    HandlerRound(times.handler, &MainFrame::ExtractZip, root / "zip-out");
    return true;
}

// Whether unzip and the handler wrote the same files, with the same times,
// and those of the source.
bool SameAsUnzip(const fs::path &root, const fs::path &source, int members)
{
    return MatchingFiles(root / "unzip-out", root / "zip-out", true) == members &&
           MatchingFiles(root / "zip-out", source, false) == members;
}

bool BenchZip(const fs::path &root, const fs::path &source, int members, int rounds)
{
    const fs::path zip = WriteZip(root, source, members);
    if (zip.empty() || !OpenShown(zip)) {
        std::fprintf(stderr, "cannot write or open the zip\n");
        return false;
    }
    ZipTimes times;
    for (int round = 0; round < rounds; ++round)
        ZipRound(times, zip, root);
    const Timing &unzip = times.unzip;
    const HandlerTimes &handler = times.handler;
    const bool same = SameAsUnzip(root, source, members);

    std::printf("zip: %d members, %.1f MB, %lld bytes packed\n", g_listCtrl->GetItemCount(),
                g_listCtrl->m_totalBytes / 1e6, static_cast<long long>(fs::file_size(zip)));
    std::printf("  %-28s %9.1f ms\n", "unzip -q -o", unzip.ms);
    PrintHandler("MainFrame::ExtractZip", handler, members);
    std::printf("  ExtractZip / unzip: %.2f (goal: at most 2)\n", handler.normal.ms / unzip.ms);
    std::printf("  files, bytes and times the same as unzip's: %s\n", same ? "yes" : "NO");
    return same;
}

// A zip of the members by one writer or in one form, and its times.
struct ZipInTurn {
    const char *what;
    fs::path zip;
    ZipTimes times;
};

// Zips of the same members, each through the window and unzip in the same
// rounds, so that all meet the same load; printed each with its size and
// times. Whether every run wrote the files, bytes and times unzip wrote.
bool BenchZipsInTurn(std::vector<ZipInTurn> &zips, const fs::path &root, const fs::path &source, int members,
                     int rounds)
{
    bool same = true;
    for (const ZipInTurn &zip : zips)
        same = same && !zip.zip.empty();
    for (int round = 0; round < rounds && same; ++round) {
        for (ZipInTurn &zip : zips)
            same = same && ZipRound(zip.times, zip.zip, root) && SameAsUnzip(root, source, members);
    }
    for (const ZipInTurn &zip : zips) {
        const double handler = zip.times.handler.normal.ms;
        std::printf("  %s, %lld bytes:\n", zip.what,
                    static_cast<long long>(zip.zip.empty() ? 0 : fs::file_size(zip.zip)));
        std::printf("  %-28s %9.1f ms\n", "  unzip -q -o", zip.times.unzip.ms);
        std::printf("  %-28s %9.1f ms  (%.1f us per member; repainting only at the end %.1f ms)\n",
                    "  MainFrame::ExtractZip", handler, 1000 * handler / members, zip.times.handler.quiet.ms);
        std::printf("    ExtractZip / unzip: %.2f\n", handler / zip.times.unzip.ms);
    }
    return same;
}

// The same members with ordinary records and in zip64 form.
bool BenchZip64Form(const fs::path &root, const fs::path &source, const std::vector<std::string> &texts,
                    int members, int rounds)
{
    std::printf("zip64 form: %d members written by the tests' zip writer, deflated by zlib\n", members);
    std::vector<ZipInTurn> forms{
        {"ordinary records", WriteZipForm(root, texts, members, 0, "ordinary.zip"), {}},
        {"every record in zip64 form", WriteZipForm(root, texts, members, zip_bytes::kAllInField, "zip64.zip"), {}}};
    const bool same = BenchZipsInTurn(forms, root, source, members, rounds);
    const ZipTimes &ordinary = forms[0].times, &zip64 = forms[1].times;
    std::printf("  zip64 form / ordinary: ExtractZip %.2f, unzip %.2f\n",
                zip64.handler.normal.ms / ordinary.handler.normal.ms, zip64.unzip.ms / ordinary.unzip.ms);
    std::printf("  files, bytes and times the same as unzip's: %s\n", same ? "yes" : "NO");
    return same;
}

// Many members, written by `zip`, which counts them in the zip64 end
// records, and by the tests' zip writer with ordinary records and no zip64
// end records, whose end record keeps the count wrapped past 65,535, as
// jszip leaves it.
bool BenchManyMembers(const fs::path &root, const fs::path &source, const std::vector<std::string> &texts,
                      int members, int rounds)
{
    std::printf("many members: %d\n", members);
    std::vector<ZipInTurn> writers{
        {"by zip", WriteZip(root, source, members), {}},
        {"by the tests' writer, no zip64 end records", WriteZipForm(root, texts, members, 0, "wrapped.zip"), {}}};
    const bool same = BenchZipsInTurn(writers, root, source, members, rounds);
    std::printf("  files, bytes and times the same as unzip's: %s\n", same ? "yes" : "NO");
    return same;
}

bool BenchRar(const fs::path &root, const fs::path &source, const std::vector<std::string> &texts,
              int members, int rounds)
{
    const fs::path rar = WriteRar(root, texts, members);
    if (!OpenShown(rar)) {
        std::fprintf(stderr, "cannot open the RAR archive\n");
        return false;
    }
    RarListNode *list = nullptr;
    rar_list_archive(rar.c_str(), &list);
    const fs::path byHandler = root / "rar-out";
    const fs::path byStdio = root / "stdio-out";
    int extracted = 0;
    Timing reader, files;
    HandlerTimes handler;
    for (int round = 0; round < rounds; ++round) {
        TimeRun(reader, [] {}, [&] { extracted = ExtractEveryMember(rar, list); });
        TimeRun(files, [&] { fs::remove_all(byStdio); }, [&] { WriteFilesAlone(texts, members, byStdio); });
        HandlerRound(handler, &MainFrame::ExtractRar, byHandler);
    }
    rar_release_list(list);
    const bool same = MatchingFiles(byHandler, source, false) == members && extracted == members;

    std::printf("RAR: %d members, %.1f MB, %lld bytes packed\n", g_listCtrl->GetItemCount(),
                g_listCtrl->m_totalBytes / 1e6, static_cast<long long>(fs::file_size(rar)));
    std::printf("  %-28s %9.1f ms  (%.1f us per member)\n", "reader alone, in memory", reader.ms,
                1000 * reader.ms / members);
    std::printf("  %-28s %9.1f ms  (%.1f us per member)\n", "the files alone, by stdio", files.ms,
                1000 * files.ms / members);
    PrintHandler("MainFrame::ExtractRar", handler, members);
    std::printf("  ExtractRar / reader alone: %.2f; ExtractRar / (reader alone + files alone): %.2f\n",
                handler.normal.ms / reader.ms, handler.normal.ms / (reader.ms + files.ms));
    std::printf("  files and bytes as packed: %s\n", same ? "yes" : "NO");
    return same;
}

// About megabytes of text, from texts of a few KB (some 4.5 KB on average).
std::string LargeText(int megabytes)
{
    std::string text;
    for (const std::string &member : MemberTexts(megabytes * 220))
        text += member;
    return text;
}

// A run's preparation: an empty directory for its one file, and the
// toolkit settled.
std::function<void()> EmptyDirectory(const fs::path &out)
{
    return [out] {
        fs::remove_all(out);
        fs::create_directories(out);
        Settle(100);
    };
}

// One large text, packed by a tool into an archive of one member, then
// written out into a file by the tool's counterpart and by a handler.
struct LargeMember {
    const char *kind;
    const char *archiveName;  // the extracted file is large.txt
    // Commands given the quoted archive path: one that packs large.txt from
    // its directory, one that writes the member to standard output.
    std::function<std::string(const std::string &)> pack, unpack;
    const char *unpackName;
    Extractor extractor;
    const char *handlerName;
};

bool BenchLargeMember(const fs::path &root, const LargeMember &member, int megabytes, int rounds)
{
    const std::string text = LargeText(megabytes);
    const fs::path source = root / "large-source";
    const std::string archive = "'" + (root / member.archiveName).string() + "'";
    WriteBytes(source / "large.txt", text.data(), text.size());
    if (!Run("cd '" + source.string() + "' && " + member.pack(archive)) || !OpenShown(root / member.archiveName)) {
        std::fprintf(stderr, "cannot write or open the %s archive\n", member.kind);
        return false;
    }
    const fs::path byTool = root / "tool-out";
    const fs::path byHandler = root / "handler-out";
    Timing tool, handler;
    for (int round = 0; round < rounds; ++round) {
        TimeRun(tool, EmptyDirectory(byTool), [&] {
            Run(member.unpack(archive) + " > '" + (byTool / "large.txt").string() + "'");
        });
        TimeRun(handler, EmptyDirectory(byHandler), [&] { (g_frame->*member.extractor)(byHandler.string()); });
    }
    const bool same = ReadBytes(byHandler / "large.txt") == text && ReadBytes(byTool / "large.txt") == text;

    std::printf("%s: %.1f MB, %lld bytes packed\n", member.kind, text.size() / 1e6,
                static_cast<long long>(fs::file_size(root / member.archiveName)));
    std::printf("  %-28s %9.1f ms\n", (std::string(member.unpackName) + " into a file").c_str(), tool.ms);
    std::printf("  %-28s %9.1f ms\n", member.handlerName, handler.ms);
    std::printf("  %s / %s: %.2f\n", member.handlerName, member.unpackName, handler.ms / tool.ms);
    std::printf("  bytes as packed: %s\n", same ? "yes" : "NO");
    fs::remove_all(source);
    return same;
}

const LargeMember kLargeBzip2{
    "bzip2", "large.txt.bz2", [](const std::string &archive) { return "bzip2 -c large.txt > " + archive; },
    [](const std::string &archive) { return "bzip2 -dc " + archive; }, "bzip2 -dc", &MainFrame::ExtractBzip2,
    "MainFrame::ExtractBzip2"};

const LargeMember kLargeZip{
    "one large zip member", "large.zip", [](const std::string &archive) { return "zip -q -X " + archive + " large.txt"; },
    [](const std::string &archive) { return "unzip -p " + archive + " large.txt"; }, "unzip -p",
    &MainFrame::ExtractZip, "MainFrame::ExtractZip"};

}  // namespace

extern "C" int __real__Z21rar_extract_to_memoryPPhPjPKcS3_S3_(unsigned char **data, unsigned *size,
                                                            const char *member, const char *archive,
                                                            const char *password);

extern "C" int __wrap__Z21rar_extract_to_memoryPPhPjPKcS3_S3_(unsigned char **data, unsigned *size,
                                                            const char *member, const char *archive,
                                                            const char *password)
{
    const Clock::time_point start = Clock::now();
    const int result = __real__Z21rar_extract_to_memoryPPhPjPKcS3_S3_(data, size, member, archive, password);
    g_readerMs += MsSince(start);
    return result;
}

int main(int argc, char **argv)
{
    const int zipMembers = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rarMembers = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const int bzip2Megabytes = argc > 4 ? std::atoi(argv[4]) : 40;
    const int largeZipMegabytes = argc > 5 ? std::atoi(argv[5]) : 200;
    const int manyMembers = argc > 6 ? std::atoi(argv[6]) : 70000;
    if (!StartApp(argv))
        return 1;

    char pattern[] = "/tmp/extract_bench.XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const fs::path source = root / "source";
    const std::vector<std::string> texts = MemberTexts(std::max({zipMembers, rarMembers, manyMembers}));
    WriteSource(source, texts);

    bool good = true;
    if (zipMembers > 0) {
        good = BenchZip(root, source, zipMembers, rounds) && good;
        good = BenchZip64Form(root, source, texts, zipMembers, rounds) && good;
    }
    if (rarMembers > 0)
        good = BenchRar(root, source, texts, rarMembers, rounds) && good;
    if (bzip2Megabytes > 0)
        good = BenchLargeMember(root, kLargeBzip2, bzip2Megabytes, rounds) && good;
    if (largeZipMegabytes > 0)
        good = BenchLargeMember(root, kLargeZip, largeZipMegabytes, rounds) && good;
    if (manyMembers > 0)
        good = BenchManyMembers(root, source, texts, manyMembers, rounds) && good;
    std::printf("best of %d rounds each\n", rounds);

    fs::remove_all(root);
    StopApp();
    return good ? 0 : 1;
}
