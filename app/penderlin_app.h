/*
 * Declares the application object, whose OnInit creates and shows the main window.
 */
#ifndef PENDERLIN_APP_H
#define PENDERLIN_APP_H

#include <wx/app.h>

class PenderlinApp : public wxApp {
public:
    bool OnInit() override;
};

wxDECLARE_APP(PenderlinApp);

#endif
