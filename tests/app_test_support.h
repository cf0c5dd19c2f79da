// Small helpers shared by the application's suites.
#ifndef PENDERLIN_APP_TEST_SUPPORT_H
#define PENDERLIN_APP_TEST_SUPPORT_H

#include <chrono>
#include <thread>
#include <wx/app.h>

// GTK maps, lays out and paints asynchronously: let the event loop run for a
// while before reading sizes or what is shown.
inline void Settle(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

#endif
