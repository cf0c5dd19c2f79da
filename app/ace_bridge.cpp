// The program's side of the outside ACE library: the lister, which loads the
// library and lets it report members through AceMemberCallback, and the
// extractor, which hands it one selected member at a time.
#include "ace_bridge.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <wx/listctrl.h>

#include "catalogue.h"
#include "extract_target.h"
#include "file_names.h"
#include "list_view.h"
#include "main_frame.h"
#include "name_text.h"
#include "platform.h"

// Set by LoadAceEntryPoints at each ACE listing. ListAce reads the init and list entry points, and
// CallAceExtract calls the extract entry point only when it is non-null.
AceInitDllProc g_aceInitDll = nullptr;
void *g_aceReadArchiveData = nullptr;
AceListProc g_aceList = nullptr;
void *g_aceTest = nullptr;
AceExtractProc g_aceExtract = nullptr;

char g_aceInitBuffer[ACE_BUFFER_SIZE];
char g_aceListBuffer[ACE_BUFFER_SIZE];

namespace {

const char kAceLibrary[] = "ace/unacev2.dll";
const char kEmptyText[] = "";
const char kTempDirectory[] = "C:\\TEMP";

// Looks the entry points up afresh; all null when the library is missing.
void LoadAceEntryPoints()
{
    void *library = platform::LoadLibraryA(kAceLibrary);
    g_aceInitDll = reinterpret_cast<AceInitDllProc>(platform::GetProcAddress(library, "ACEInitDll"));
    g_aceReadArchiveData = platform::GetProcAddress(library, "ACEReadArchiveData");
    g_aceList = reinterpret_cast<AceListProc>(platform::GetProcAddress(library, "ACEList"));
    g_aceTest = platform::GetProcAddress(library, "ACETest");
    g_aceExtract = reinterpret_cast<AceExtractProc>(platform::GetProcAddress(library, "ACEExtract"));
}

void FillInitBlock(AceInitBlock &block)
{
    // Zeroing first leaves every field not set below, and every unnamed gap, at zero in the block
    // the library receives.
    std::memset(&block, 0, sizeof block);
    block.word04 = 0x1FFFF;
    block.word08 = 0x2FFFF;
    block.buffer = g_aceInitBuffer;
    block.bufferLength = sizeof g_aceInitBuffer;
    block.tempDirectory = kTempDirectory;
    block.callbackA = &AceNullCallbackA;
    block.callbackB = &AceNullCallbackB;
    block.callbackC = &AceNullCallbackC;
    // Only memberCallback does work: the other three callbacks return 0 for any argument, so the
    // library's other calls come back empty.
    block.memberCallback = &AceMemberCallback;
}

void FillListBlock(AceListBlock &block)
{
    std::memset(&block, 0, sizeof block);
    block.text00 = kEmptyText;
    block.buffer = g_aceListBuffer;
    block.text08 = kEmptyText;
    block.word0C = 0;
}

}  // namespace

int32_t ACE_CALL AceNullCallbackA(void *)
{
    return 0;
}

int32_t ACE_CALL AceNullCallbackB(void *)
{
    return 0;
}

int32_t ACE_CALL AceNullCallbackC(void *)
{
    return 0;
}

int32_t ACE_CALL AceMemberCallback(void *argument)
{
    const AceCallbackInfo *info = static_cast<const AceCallbackInfo *>(argument);
    // Only a report with code 2 and kind 0x410 is read as carrying a member record. A null
    // argument or any other report adds nothing.
    if (!info || info->code != ACE_REPORT_CODE || info->kind != ACE_REPORT_MEMBER)
        return 0;
    const AceMemberRecord *record = info->member;
    // A member whose compressed size is zero in both words is left out of the catalogue. A nonzero
    // high word alone is enough to pass.
    if (!record || (record->packedLow == 0 && record->packedHigh == 0))
        return 0;

    // Both sizes are narrowed to 32 bits: the uncompressed size as stored, and only the low word
    // of the compressed size.
    AddCatalogueEntry(record->storedName, NAME_WITH_DIRECTORIES, NAME_CODING_DOS,
                      DosDateTimeToTime(record->dosTime), static_cast<int32_t>(record->size),
                      static_cast<int32_t>(record->packedLow));
    return 0;
}

void ArchiveListCtrl::ListAce(const wxString &path)
{
    LoadAceEntryPoints();
    // Both the init and list entry points must be found. Without either, the catalogue is still
    // emptied below and stays empty.
    const bool usable = g_aceInitDll && g_aceList;

    AceInitBlock init;
    FillInitBlock(init);
    if (usable)
        g_aceInitDll(&init);

    AceListBlock list;
    FillListBlock(list);
    // Cleared before listing, so the entries added by AceMemberCallback during g_aceList are the
    // only ones in the catalogue.
    g_entries.Resize(0);
    if (usable) {
        std::string archive = FileNameBytes(path);
        g_aceList(archive.data(), &list);
    }
}

// ---- extraction ---------------------------------------------------------

namespace {

// The directory the library writes the member into: the chosen directory as
// it is, then the member's own directories up to its last backslash,
// lower-cased and with this platform's separator. Ends in a separator.
std::string AceDestination(const std::string &chosen, const std::string &member)
{
    // For "docs\\a.txt", rfind gives 4 and the substring is "docs\\". For "a.txt", rfind gives
    // npos, npos + 1 wraps to 0, and the substring is empty, so the chosen directory alone is
    // used.
    std::string ownDirectories = member.substr(0, member.rfind('\\') + 1);
    Dos2UnixFilename(ownDirectories.data());
    return JoinUnder(chosen, ownDirectories);
}

void CallAceExtract(const std::string &member, const std::string &destination)
{
    // DirPart and BaseName return heap strings, freed with std::free after the call. The block
    // points into them and into destination, so all three must outlive g_aceExtract.
    char *memberDirectory = DirPart(member.c_str());
    char *memberName = BaseName(member.c_str());
    AceExtractBlock block;
    std::memset(&block, 0, sizeof block);
    block.memberDirectory = memberDirectory;
    block.memberName = memberName;
    block.text08 = kEmptyText;
    block.word0C = 0;
    block.destination = destination.c_str();
    block.text58 = kEmptyText;
    if (g_aceExtract)
        g_aceExtract(g_archivePath, &block);
    std::free(memberDirectory);
    std::free(memberName);
}

}  // namespace

void MainFrame::ExtractAce(const wxString &dir)
{
    std::string chosen;
    // Nothing is extracted when the chosen directory cannot be converted or there is no list
    // control.
    if (!ChosenDirectoryBytes(dir, chosen) || !g_listCtrl)
        return;
    const long rows = g_listCtrl->GetItemCount();
    for (long row = 0; row < rows; ++row) {
        if (g_listCtrl->GetItemState(row, wxLIST_STATE_SELECTED) == 0)
            continue;
        // Each selected row's item data is used as an index into g_entries. An index at or past
        // its count is skipped.
        const wxUIntPtr index = g_listCtrl->GetItemData(row);
        if (index >= g_entries.Count())
            continue;
        const ArchiveEntry &entry = g_entries[index];
        // member, in the archive's bytes, drives the name check and the library call. memberText
        // serves only the messages.
        const std::string member = std::string(entry.GetPath()) + entry.GetName();
        const wxString memberText = EntryPathText(entry) + EntryNameText(entry);
        // The library writes wherever the stored name points.
        if (IsUnsafeMemberName(member.c_str())) {
            ReportUnsafeMember(memberText);
            continue;
        }
        SetStatusText(wxString::Format("Extracting: %s", memberText), 0);
        const std::string destination = AceDestination(chosen, member);
        // The directories are made before the call, since the library writes into destination as
        // given.
        MakeDirectories(destination);
        CallAceExtract(member, destination);
    }
}
