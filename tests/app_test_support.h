// Small helpers shared by the application's suites.
#ifndef PENDERLIN_APP_TEST_SUPPORT_H
#define PENDERLIN_APP_TEST_SUPPORT_H

#include <chrono>
#include <clocale>
#include <string>
#include <thread>
#include <wx/app.h>
#include <wx/strconv.h>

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

// The C library's locale for a scope; the locales that name texts must not
// depend on are "C" and "C.UTF-8" (Debian has both).
class ScopedLocale {
public:
    explicit ScopedLocale(const char *name) : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        m_ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;

    bool ok() const { return m_ok; }

private:
    std::string m_previous;
    bool m_ok = false;
};

inline const char *const kTestLocales[] = {"C", "C.UTF-8"};

// File names in Latin-1 for a scope, as the toolkit takes them under
// G_FILENAME_ENCODING=ISO-8859-1: a name in Cyrillic then has no
// file-system form.
class ScopedLatin1FileNames {
public:
    ScopedLatin1FileNames() : m_previous(wxConvFileName) { wxConvFileName = &m_latin1; }
    ~ScopedLatin1FileNames() { wxConvFileName = m_previous; }
    ScopedLatin1FileNames(const ScopedLatin1FileNames &) = delete;
    ScopedLatin1FileNames &operator=(const ScopedLatin1FileNames &) = delete;

private:
    wxCSConv m_latin1{wxFONTENCODING_ISO8859_1};
    wxMBConv *m_previous;
};

// "Output" in Cyrillic, UTF-8.
inline const char kCyrillicName[] = "\xD0\x92\xD1\x8B\xD1\x85\xD0\xBE\xD0\xB4";

#endif
