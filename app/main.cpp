/*
 * The wxIMPLEMENT_APP macro supplies the program's entry point, which creates and runs
 * PenderlinApp.
 */
#include "penderlin_app.h"

wxIMPLEMENT_APP(PenderlinApp);
