// What the application's benches share: starting the real application under
// a display, letting its events run, opening an archive as the Open tool
// does, running a command, and the clock they time with.
#ifndef APP_BENCH_SUPPORT_H
#define APP_BENCH_SUPPORT_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include "list_view.h"
#include "main_frame.h"
#include "penderlin_app.h"

namespace app_bench {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lets the toolkit handle what is pending (layout, paints) for a while.
inline void Settle(int ms)
{
    const Clock::time_point start = Clock::now();
    while (MsSince(start) < ms) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Starts wxWidgets with the application object, so that the main window is
// up and shown. False, with the reason printed, without a display.
inline bool StartApp(char **argv)
{
    wxApp::SetInstance(new PenderlinApp);
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv)) {
        std::fprintf(stderr, "cannot start wxWidgets: run under xvfb-run\n");
        return false;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (!wxTheApp->CallOnInit())
        return false;
    Settle(300);
    return true;
}

// Opens and lists an archive as the Open tool does, with no row selected.
inline bool OpenShown(const std::string &archive)
{
    wxString path = archive;
    if (OpenArchiveByExtension(path) != 1)
        return false;
    g_frame->RecreateList(wxLC_REPORT);
    g_listCtrl->Populate();
    Settle(200);
    return true;
}

// Runs a shell command; whether it succeeded.
inline bool Run(const std::string &command)
{
    return std::system(command.c_str()) == 0;
}

inline void StopApp()
{
    for (wxWindow *win : wxTopLevelWindows)
        win->Destroy();
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
}

}  // namespace app_bench

#endif
