// wxTEST_DIALOG's hook, changed in one respect: a dialog that a test did not
// expect fails the test, as before, and is then cancelled instead of being
// shown and waited on, so that a fault which brings a dialog fails the suite
// rather than holding it up.
#ifndef APP_MODAL_HOOK_H
#define APP_MODAL_HOOK_H

#include <wx/testing.h>

class CancellingModalHook : public wxTestingModalHook {
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    int Enter(wxDialog *dialog) override
    {
        const int answer = wxTestingModalHook::Enter(dialog);
        return answer == wxID_NONE ? wxID_CANCEL : answer;
    }
};

#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS CancellingModalHook

#endif
