#include "penderlin_app.h"

#include "main_frame.h"

bool PenderlinApp::OnInit()
{
    // The base OnInit is not called: the program takes no command line.
    g_frame = new MainFrame("Penderlin CVS", wxPoint(50, 50), wxSize(600, 440));
    g_frame->Show(true);
    return true;
}
