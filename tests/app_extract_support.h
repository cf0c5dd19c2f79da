// Helpers of the extraction suites: opening an archive into the list as the
// Open tool does, running the Extract tool with its dialogs answered by
// wxTEST_DIALOG, and looking at what was written.
#ifndef APP_EXTRACT_SUPPORT_H
#define APP_EXTRACT_SUPPORT_H

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <wx/dirdlg.h>
#include <wx/listctrl.h>
#include <wx/textdlg.h>

#include "app_open_support.h"
#include "extract_run.h"
#include "list_view.h"
#include "status_bar.h"

namespace extract_support {

using namespace open_support;
using Names = std::vector<std::string>;

// A catalogue seeded with entries of no archive, and the directory Extract
// is pointed at: in mixed case and with a blank, as it is used exactly as
// chosen.
class ExtractTest : public ::testing::Test {
protected:
    void SetUp() override { SeedCatalogue(); }

    ScratchDir scratch;
    const std::string out = scratch / "Deep/Er/Chosen Out";
};

// Opens an archive and fills the list, as the Open tool does.
inline void OpenShown(const std::string &path)
{
    wxString name = path;
    ASSERT_EQ(1, OpenArchiveByExtension(name)) << path;
    g_frame->RecreateList(wxLC_REPORT);
    g_listCtrl->Populate();
}

inline void SelectRows(const std::vector<long> &rows)
{
    for (long row : rows)
        g_listCtrl->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// Sorts by a column, clicking its header as often as asked.
inline void ClickColumn(int column, int clicks)
{
    for (int i = 0; i < clicks; ++i) {
        wxListEvent event(wxEVT_LIST_COL_CLICK, g_listCtrl->GetId());
        event.SetEventObject(g_listCtrl);
        event.SetColumn(column);
        g_listCtrl->ProcessWindowEvent(event);
    }
}

// Answers the directory selector of Extract with a directory (UTF-8), or
// cancels when it is empty.
class ChooseDir : public wxExpectModalBase<wxDirDialog, ChooseDir> {
public:
    explicit ChooseDir(const std::string &dir) : m_dir(dir) {}

protected:
    int OnInvoked(wxDirDialog *dialog) const override
    {
        EXPECT_EQ("Extract to", dialog->GetMessage());
        if (m_dir.empty())
            return wxID_CANCEL;
        // GTK's GetPath reads the base class's path (see the notes on GTK).
        dialog->wxDirDialogBase::SetPath(wxString::FromUTF8(m_dir));
        return wxID_OK;
    }

private:
    std::string m_dir;
};

// Sets the least time between two repaints of a run for a scope: 0 for a
// repaint at every chance, a huge one for none before the run's end.
class ScopedRepaintInterval {
public:
    explicit ScopedRepaintInterval(long milliseconds) : m_before(SetExtractionRepaintInterval(milliseconds)) {}
    ~ScopedRepaintInterval() { SetExtractionRepaintInterval(m_before); }
    ScopedRepaintInterval(const ScopedRepaintInterval &) = delete;
    ScopedRepaintInterval &operator=(const ScopedRepaintInterval &) = delete;

private:
    long m_before;
};

// Answers the password prompt with a password, or cancels when it is empty;
// given a member, expects the status line to name it as the prompt comes up.
class TypePassword : public wxExpectModalBase<wxPasswordEntryDialog, TypePassword> {
public:
    explicit TypePassword(const std::string &password, const std::string &member = "")
        : m_password(password), m_member(member)
    {
    }

protected:
    int OnInvoked(wxPasswordEntryDialog *dialog) const override
    {
        EXPECT_EQ("Password", dialog->GetTitle());
        if (!m_member.empty()) {
            EXPECT_EQ("Extracting: " + m_member, g_statusBar->GetStatusText(0));
        }
        if (m_password.empty())
            return wxID_CANCEL;
        dialog->SetValue(m_password);
        return wxID_OK;
    }

private:
    std::string m_password;
    std::string m_member;
};

// Answers the password prompt with OK on an empty field.
class OkOnAnEmptyField : public wxExpectModalBase<wxPasswordEntryDialog, OkOnAnEmptyField> {
protected:
    int OnInvoked(wxPasswordEntryDialog *dialog) const override
    {
        dialog->SetValue(wxEmptyString);
        return wxID_OK;
    }
};

inline ExpectMessage IncorrectPasswordBox()
{
    return ExpectMessage("Incorrect password", "The password entered is incorrect.");
}

inline ExpectMessage FileErrorBox()
{
    return ExpectMessage("File error", "Cannot open destination file for writing.");
}

// Every path below a directory, relative to it and sorted; directories end
// in a slash.
inline Names TreeOf(const fs::path &dir)
{
    Names paths;
    for (const fs::directory_entry &item : fs::recursive_directory_iterator(dir)) {
        std::string relative = item.path().lexically_relative(dir).string();
        if (item.is_directory() && !item.is_symlink())
            relative += '/';
        paths.push_back(relative);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

inline time_t ModificationTime(const std::string &path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return -2;
    return status.st_mtime;
}

// The file of a catalogue entry under a directory, named as the extractors
// name it (lower case, slashes).
inline std::string EntryFile(const std::string &dir, size_t index)
{
    std::string relative = std::string(g_entries[index].GetPath()) + g_entries[index].GetName();
    for (char &c : relative) {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return dir + "/" + relative;
}

// Errors logged during a run, joined for a readable failure.
inline std::string Joined(const std::vector<wxString> &errors)
{
    std::string all;
    for (const wxString &error : errors)
        all += std::string(error.utf8_str()) + "\n";
    return all;
}

// Whether any error mentions a piece of text (UTF-8, whatever the locale).
inline bool AnyMentions(const std::vector<wxString> &errors, const std::string &piece)
{
    for (const wxString &error : errors)
        if (error.Contains(wxString::FromUTF8(piece)))
            return true;
    return false;
}

// Runs the Extract tool into a directory and expects exactly one logged
// error, mentioning a piece of text (UTF-8).
inline void ExtractExpectingOneError(const std::string &dir, const std::string &piece)
{
    LogCapture log;
    wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(dir));
    ASSERT_EQ(1u, log.errors.size()) << Joined(log.errors);
    EXPECT_TRUE(AnyMentions(log.errors, piece)) << log.errors[0];
}

inline std::string Expected(const std::string &name)
{
    return ReadFile(Fixture("expected/" + name));
}

}  // namespace extract_support

#endif
