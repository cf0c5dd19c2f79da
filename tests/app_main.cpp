// Test main for the application's suites: starts wxWidgets with the real
// application object (so the main window exists), runs the tests, shuts down.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include "main_frame.h"
#include "app_test_support.h"
#include "penderlin_app.h"

// The status fields as they stood once the main window had come up, before
// any test ran (tests that fill lists change them).
wxString g_startupStatus[2];
bool g_startupHadList = true;

namespace {

bool OnlyListing(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}

void FailOnAssert(const wxString &file, int line, const wxString &func, const wxString &cond,
                  const wxString &msg)
{
    ADD_FAILURE() << "wx assert: " << cond << " " << msg << " at " << file << ":" << line
                  << " in " << func;
}

// Every modal dialog that no wxTEST_DIALOG of the running test answers
// comes here, whether the test expected some or none: it fails the test and
// is cancelled, since shown it would wait for a click that never comes.
// wxTEST_DIALOG's hooks come into being later and are asked first.
class UnexpectedDialogGuard : public wxModalDialogHook {
protected:
    int Enter(wxDialog *dialog) override
    {
        wxString text = dialog->GetTitle();
        if (auto *box = dynamic_cast<wxMessageDialog *>(dialog))
            text += ": " + box->GetMessage();
        ADD_FAILURE() << "a dialog no test expected was cancelled: " << text;
        return wxID_CANCEL;
    }
    void Exit(wxDialog *) override {}
};

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (OnlyListing(argc, argv))
        return RUN_ALL_TESTS();

    wxApp::SetInstance(new PenderlinApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start wxWidgets: is there a display? (run under xvfb-run)\n");
        return 1;
    }
    wxSetAssertHandler(FailOnAssert);
    // What wx logs goes to stderr, not into a message box no one can close.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    if (!wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "application failed to initialise\n");
        return 1;
    }
    Settle(300);
    g_startupHadList = g_listCtrl != nullptr;
    if (g_frame && g_frame->GetStatusBar())
        for (int field = 0; field < 2; ++field)
            g_startupStatus[field] = g_frame->GetStatusBar()->GetStatusText(field);

    UnexpectedDialogGuard guard;
    guard.Register();
    int result = RUN_ALL_TESTS();
    guard.Unregister();

    for (wxWindow *win : wxTopLevelWindows)
        win->Destroy();
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
