// How long filling the member list takes: a catalogue of many entries (a
// few dozen file types) is shown the way Open shows it, then painted.
// Run under a display:  xvfb-run -a -s "-screen 0 1024x768x24" list_bench [entries]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <time.h>

#include "app_bench_support.h"
#include "catalogue.h"
#include "list_view.h"
#include "main_frame.h"

using namespace app_bench;

namespace {

// CPU time of this thread: steadier than the wall clock on a busy machine.
double CpuMs()
{
    // CLOCK_THREAD_CPUTIME_ID counts only the CPU this thread has used, so time spent waiting or
    // yielding is left out.
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Replaces the global catalogue with count generated entries and sets g_entryCount and
// g_archiveType to match.
void FillCatalogue(int count)
{
    static const char *const extensions[] = {
        "txt", "c",   "h",   "cpp", "png", "jpg", "gif", "html", "css", "js",  "zip",
        "gz",  "exe", "dll", "pdf", "doc", "xls", "mp3", "wav",  "ini", "log", "xml",
        "bmp", "ico", "py",  "sh",  "md",  "json", "dat", "bin",  "",    "tar"};
    // 32 extensions, one of them empty.
    const int kinds = sizeof extensions / sizeof extensions[0];
    g_entries.Resize(0);
    for (int i = 0; i < count; ++i) {
        ArchiveEntry &entry = g_entries.Append();
        // Since 7 and 32 share no factor, any 32 consecutive entries use every extension once; for
        // example i = 1 gives index 7, "gif".
        const char *extension = extensions[(i * 7) % kinds];
        std::string name = "member" + std::to_string(i);
        // The empty extension gives a bare name, as for i = 18 (index 30): "member18".
        if (*extension)
            name += std::string(".") + extension;
        entry.SetName(name.c_str());
        // Entries are spread over 50 directories, dir0/ to dir49/.
        entry.SetPath(("dir" + std::to_string(i % 50) + "/").c_str());
        // Each entry is one minute later than the one before.
        entry.SetTime(1040825040 + i * 60);
        // Sizes vary from 1000 to 1000999; for i = 1 it is 8919.
        entry.SetSize(1000 + (i * 7919) % 1000000);
        entry.SetPacked(500 + (i * 104729) % 500000);
        // Runs after SetSize and SetPacked, so it works from this entry's values.
        entry.ComputeRatio();
    }
    g_entryCount = count;
    g_archiveType = ARCHIVE_ZIP;
}

// Yields until the list's pixels have been painted once.
double TimeFirstPaint()
{
    bool painted = false;
    for (wxWindow *child : g_listCtrl->GetChildren())
        child->Bind(wxEVT_PAINT, [&painted](wxPaintEvent &event) {
            painted = true;
            // Skip lets the list's own paint handler still draw the rows.
            event.Skip();
        });
    const Clock::time_point start = Clock::now();
    g_listCtrl->Refresh();
    // Gives up after 5 seconds, and the function then returns -1.
    while (!painted && MsSince(start) < 5000) {
        wxTheApp->Yield(true);
        if (!painted)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return painted ? MsSince(start) : -1.0;
}

}  // namespace

int main(int argc, char **argv)
{
    // Defaults to 10000 entries; a non-numeric argument gives 0.
    const int entries = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (!StartApp(argv))
        return 1;

    // The second run reuses the icons cached by the first, as the printed label says.
    for (int run = 1; run <= 2; ++run) {
        FillCatalogue(entries);
        const Clock::time_point start = Clock::now();
        const double cpuStart = CpuMs();
        g_frame->RecreateList(wxLC_REPORT);
        g_listCtrl->Populate();
        const double populate = MsSince(start);
        const double populateCpu = CpuMs() - cpuStart;
        const double paint = TimeFirstPaint();
        std::printf("run %d (%s): %d entries: Populate %.1f ms (CPU %.1f ms), first paint %.1f ms, "
                    "together %.1f ms\n",
                    run, run == 1 ? "icons looked up" : "icons cached", entries, populate,
                    populateCpu, paint, populate + paint);
    }

    Clock::time_point start = Clock::now();
    // Column 2 is the Size column, as the printout says.
    wxListEvent click(wxEVT_LIST_COL_CLICK, ID_LIST);
    click.SetEventObject(g_listCtrl);
    click.SetColumn(2);
    g_listCtrl->GetEventHandler()->ProcessEvent(click);
    std::printf("sort by Size: %.1f ms\n", MsSince(start));

    // An index of -1 sets the state on every row.
    g_listCtrl->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    start = Clock::now();
    g_selWatch.Start(1000);
    wxIdleEvent idle;
    g_listCtrl->GetEventHandler()->ProcessEvent(idle);
    std::printf("selection summary of all rows: %.1f ms\n", MsSince(start));

    StopApp();
    return 0;
}
