// Small helpers of the opening, listing and ACE suites: a scratch directory,
// the real archiving tools, file bytes, the catalogue as text, captured log
// messages and a file-selector expectation for wxTEST_DIALOG.
#ifndef APP_OPEN_SUPPORT_H
#define APP_OPEN_SUPPORT_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "catalogue.h"
#include "main_frame.h"

namespace open_support {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the scope.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (fs::temp_directory_path() / "penderlin-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "cannot create a scratch directory";
        m_path = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const fs::path &Path() const { return m_path; }
    std::string operator/(const std::string &name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

// Works in a directory for the scope, then goes back.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path &dir) : m_previous(fs::current_path())
    {
        fs::current_path(dir);
    }
    ~WorkingDirectory()
    {
        std::error_code ignored;
        fs::current_path(m_previous, ignored);
    }
    WorkingDirectory(const WorkingDirectory &) = delete;
    WorkingDirectory &operator=(const WorkingDirectory &) = delete;

private:
    fs::path m_previous;
};

inline std::string Fixture(const std::string &relative)
{
    return std::string(PENDERLIN_FIXTURES_DIR) + "/" + relative;
}

// Runs a shell command in a directory; true when it exits with 0.
inline bool RunIn(const fs::path &dir, const std::string &command)
{
    const std::string line = "cd '" + dir.string() + "' && (" + command + ") >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

inline void WriteFile(const std::string &path, const std::string &bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline int32_t FileSize32(const std::string &path)
{
    return static_cast<int32_t>(fs::file_size(path));
}

// Some compressible text of a given length.
inline std::string Text(size_t length)
{
    std::string text;
    for (int line = 0; text.size() < length; ++line)
        text += "line " + std::to_string(line) + " of some rather repetitive text\n";
    text.resize(length);
    return text;
}

// Local time of a broken-down date, as DOS times are read.
inline time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// "path|name" of every catalogue entry, in order.
inline std::vector<std::string> CatalogueNames()
{
    std::vector<std::string> names;
    for (size_t i = 0; i < g_entries.Count(); ++i)
        names.push_back(std::string(g_entries[i].GetPath()) + "|" + g_entries[i].GetName());
    return names;
}

// Puts the catalogue and the current-archive globals into a known state
// with two entries, so that a test can see what an opening changes.
inline void SeedCatalogue()
{
    g_entries.Resize(0);
    for (const char *name : {"old-one.txt", "old-two.txt"}) {
        ArchiveEntry &entry = g_entries.Append();
        entry.SetName(name);
        entry.SetPath("old/");
        entry.SetPassword("remembered");
        entry.SetTime(0);
        entry.SetSize(10);
        entry.SetPacked(5);
        entry.ComputeRatio();
    }
    g_entryCount = 2;
    g_archiveType = ARCHIVE_ZIP;
    CopyToFixedBuffer(g_archivePath, "/old/archive.zip");
    CopyToFixedBuffer(g_password, "secret");
}

// A tool's command, through the main window's event table.
inline void Command(int id)
{
    wxCommandEvent event(wxEVT_TOOL, id);
    event.SetEventObject(g_frame);
    g_frame->ProcessWindowEvent(event);
}

// Collects what is logged in its scope instead of showing it.
class LogCapture : public wxLog {
public:
    LogCapture() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override { wxLog::SetActiveTarget(m_previous); }

    std::vector<wxString> errors;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString &text) override
    {
        if (level <= wxLOG_Error)
            errors.push_back(text);
    }

private:
    wxLog *m_previous;
};

// Answers a file selector: checks its title, filter (unless it is given as
// empty) and style, then chooses a path (or cancels when the path is empty).
class ChooseFile : public wxExpectModalBase<wxFileDialog, ChooseFile> {
public:
    ChooseFile(const wxString &title, const wxString &wildcard, long style, const wxString &path)
        : m_title(title), m_wildcard(wildcard), m_style(style), m_path(path)
    {
    }

protected:
    int OnInvoked(wxFileDialog *dialog) const override
    {
        EXPECT_EQ(m_title, dialog->GetMessage());
        if (!m_wildcard.empty()) {
            EXPECT_EQ(m_wildcard, dialog->GetWildcard());
            EXPECT_EQ(0, dialog->GetFilterIndex());
        }
        EXPECT_EQ(m_style, dialog->GetWindowStyle() & m_style);
        if (m_path.empty())
            return wxID_CANCEL;
        dialog->SetPath(m_path);
        // GTK's chooser resolves the path asynchronously.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (dialog->GetPath() != m_path && std::chrono::steady_clock::now() < deadline) {
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(m_path, dialog->GetPath());
        return wxID_OK;
    }

private:
    wxString m_title;
    wxString m_wildcard;
    long m_style;
    wxString m_path;
};

// Answers a message box with OK after checking its caption and that its
// text mentions a given piece.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    ExpectMessage(const wxString &caption, const wxString &piece) : m_caption(caption), m_piece(piece)
    {
    }

protected:
    int OnInvoked(wxMessageDialog *dialog) const override
    {
        EXPECT_EQ(m_caption, dialog->GetTitle());
        EXPECT_TRUE(dialog->GetMessage().Contains(m_piece)) << dialog->GetMessage();
        return wxID_OK;
    }

private:
    wxString m_caption;
    wxString m_piece;
};

// The box of a chosen directory whose name has no file-system form.
inline ExpectMessage UnusableDirectoryBox()
{
    return ExpectMessage("Directory error", "cannot be used");
}

}  // namespace open_support

#endif
