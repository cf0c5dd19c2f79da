// The stand-in ACE library (see ace_standin.h).
#include "ace_standin.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- the blocks' tables, and where their fields fall natively ----------

enum FieldKind { WORD32, POINTER };

// A field's byte offset in the table, where every pointer takes 4 bytes; Lay turns it into the
// native offset.
struct TableField {
    unsigned offset;  // offset in the table (4-byte pointers)
    FieldKind kind;
};

// Native position of each field: the gaps between fields keep their byte
// counts, pointers take their native width and alignment.
struct NativeLayout {
    // Native offset and width of each field, in the order the field list gave them.
    std::vector<size_t> offsets;
    std::vector<size_t> widths;
    size_t size = 0;
};

size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Walks the fields in order. The table bytes between one field's end and the next field's offset
// are kept as a gap, then padded up to the field's native width. For InfoLayout with 8-byte
// pointers: fields at 0 and 4 land at 0 and 4, native is 8, the 12-byte gap gives 20, aligned up
// to 24 for the pointer, which ends at 32. Table size 0x18 leaves no tail, so the size is 32
// rounded to 8, which is 32. With 4-byte pointers the same steps give offsets 0, 4, 20 and size
// 24.
NativeLayout Lay(const std::vector<TableField> &fields, unsigned tableSize)
{
    NativeLayout layout;
    size_t table = 0;
    size_t native = 0;
    size_t widest = 4;
    for (const TableField &field : fields) {
        const size_t width = field.kind == POINTER ? sizeof(void *) : 4;
        native = AlignUp(native + (field.offset - table), width);
        layout.offsets.push_back(native);
        layout.widths.push_back(width);
        native += width;
        // Fields must come in ascending, non-overlapping offsets, or this gap arithmetic wraps.
        table = field.offset + 4;
        if (width > widest)
            widest = width;
    }
    // Bytes after the last field keep their count, and the whole block rounds to its widest field,
    // as a native struct would.
    layout.size = AlignUp(native + (tableSize - table), widest);
    return layout;
}

// Field indexes follow the order of the tables below.
const NativeLayout &InitLayout()
{
    // Index 4 is the temp directory text, indexes 5 to 8 are the four callbacks, in the order
    // ACEInitDll reads them.
    static const NativeLayout layout = Lay({{0x04, WORD32}, {0x08, WORD32}, {0x0C, POINTER},
                                            {0x10, WORD32}, {0x60, POINTER}, {0xB0, POINTER},
                                            {0xB4, POINTER}, {0xB8, POINTER}, {0xBC, POINTER}},
                                           320);
    return layout;
}

// The bare variant leaves out the entry points that use this, ExtractLayout
// and Report.
[[maybe_unused]] const NativeLayout &ListLayout()
{
    static const NativeLayout layout =
        Lay({{0x00, POINTER}, {0x04, POINTER}, {0x08, POINTER}, {0x0C, WORD32}}, 144);
    return layout;
}

[[maybe_unused]] const NativeLayout &ExtractLayout()
{
    static const NativeLayout layout = Lay({{0x00, POINTER}, {0x04, POINTER}, {0x08, POINTER},
                                            {0x0C, WORD32}, {0x50, POINTER}, {0x58, POINTER}},
                                           156);
    return layout;
}

const NativeLayout &InfoLayout()
{
    static const NativeLayout layout =
        Lay({{0x00, WORD32}, {0x04, WORD32}, {0x14, POINTER}}, 0x18);
    return layout;
}

const NativeLayout &RecordLayout()
{
    static const NativeLayout layout = Lay({{0x00, POINTER}, {0x18, WORD32}, {0x1C, WORD32},
                                            {0x20, WORD32}, {0x28, WORD32}},
                                           0x2C);
    return layout;
}

// Reads through memcpy, so a block of raw bytes can be read without casting it to a struct type.
uint32_t Word(const void *block, const NativeLayout &layout, int field)
{
    uint32_t value;
    std::memcpy(&value, static_cast<const char *>(block) + layout.offsets[field], sizeof value);
    return value;
}

void *Pointer(const void *block, const NativeLayout &layout, int field)
{
    void *value;
    std::memcpy(&value, static_cast<const char *>(block) + layout.offsets[field], sizeof value);
    return value;
}

void PutWord(void *block, const NativeLayout &layout, int field, uint32_t value)
{
    std::memcpy(static_cast<char *>(block) + layout.offsets[field], &value, sizeof value);
}

void PutPointer(void *block, const NativeLayout &layout, int field, const void *value)
{
    std::memcpy(static_cast<char *>(block) + layout.offsets[field], &value, sizeof value);
}

// Bytes not covered by any named field, including the padding Lay inserted, must all be zero. The
// block must be at least layout.size bytes long.
bool OtherBytesZero(const void *block, const NativeLayout &layout)
{
    const unsigned char *bytes = static_cast<const unsigned char *>(block);
    std::vector<bool> named(layout.size, false);
    for (size_t i = 0; i < layout.offsets.size(); ++i)
        for (size_t b = 0; b < layout.widths[i]; ++b)
            named[layout.offsets[i] + b] = true;
    for (size_t i = 0; i < layout.size; ++i)
        if (!named[i] && bytes[i] != 0)
            return false;
    return true;
}

// A null pointer is recorded as "(null)". Longer text is cut to STANDIN_TEXT - 1 bytes and always
// ends in a zero.
void CopyText(char (&to)[STANDIN_TEXT], const void *from)
{
    const char *text = from ? static_cast<const char *>(from) : "(null)";
    std::strncpy(to, text, STANDIN_TEXT - 1);
    to[STANDIN_TEXT - 1] = '\0';
}

// ---- what the stand-in reports and what it saw --------------------------

typedef int32_t (*Callback)(void *);

struct StoredReport {
    StandinReport report;
    std::string name;
};

// Set by StandinSetReports; ACEList sends each one, in this order, to the fourth callback.
std::vector<StoredReport> g_reports;
// Taken from the last ACEInitDll block. StandinSetReports does not clear them, so they persist
// across resets.
Callback g_callbacks[4];
int g_initCalls;
StandinInitSeen g_lastInit;
int g_listCalls;
StandinListSeen g_lastList;
std::vector<StandinExtractSeen> g_extracts;

// Calls the member callback as the library does: an info block pointing at a
// member record, both built here.
[[maybe_unused]] int32_t Report(Callback callback, const StoredReport &stored)
{
    const NativeLayout &recordLayout = RecordLayout();
    const NativeLayout &infoLayout = InfoLayout();
    // Unnamed bytes start as 0xEE rather than zero, so a reader that takes a field from the wrong
    // place gets visible garbage. Both blocks, and the name pointer into stored, last only for the
    // callback call.
    std::vector<unsigned char> record(recordLayout.size, 0xEE);
    std::vector<unsigned char> info(infoLayout.size, 0xEE);
    PutPointer(record.data(), recordLayout, 0, stored.name.c_str());
    PutWord(record.data(), recordLayout, 1, stored.report.packedLow);
    PutWord(record.data(), recordLayout, 2, stored.report.packedHigh);
    PutWord(record.data(), recordLayout, 3, stored.report.size);
    PutWord(record.data(), recordLayout, 4, stored.report.dosTime);
    PutWord(info.data(), infoLayout, 0, stored.report.code);
    PutWord(info.data(), infoLayout, 1, stored.report.kind);
    PutPointer(info.data(), infoLayout, 2, record.data());
    return callback(info.data());
}

}  // namespace

extern "C" {

int32_t ACEInitDll(void *block)
{
    const NativeLayout &layout = InitLayout();
    ++g_initCalls;
    g_lastInit = StandinInitSeen();
    g_lastInit.word04 = Word(block, layout, 0);
    g_lastInit.word08 = Word(block, layout, 1);
    g_lastInit.buffer = Pointer(block, layout, 2);
    g_lastInit.bufferLength = Word(block, layout, 3);
    CopyText(g_lastInit.tempDirectory, Pointer(block, layout, 4));
    // Cleared if any of the four callback pointers is null.
    g_lastInit.callbacksSet = 1;
    for (int i = 0; i < 4; ++i) {
        g_callbacks[i] = reinterpret_cast<Callback>(Pointer(block, layout, 5 + i));
        if (!g_callbacks[i])
            g_lastInit.callbacksSet = 0;
    }
    g_lastInit.otherBytesZero = OtherBytesZero(block, layout);
    return 0;
}

int32_t ACEReadArchiveData(void *, void *)
{
    return 0;
}

int32_t ACETest(void *, void *)
{
    return 0;
}

#ifndef STANDIN_BARE

int32_t ACEList(char *archivePath, void *block)
{
    const NativeLayout &layout = ListLayout();
    ++g_listCalls;
    g_lastList = StandinListSeen();
    CopyText(g_lastList.archive, archivePath);
    CopyText(g_lastList.text00, Pointer(block, layout, 0));
    g_lastList.buffer = Pointer(block, layout, 1);
    CopyText(g_lastList.text08, Pointer(block, layout, 2));
    g_lastList.word0C = Word(block, layout, 3);
    g_lastList.otherBytesZero = OtherBytesZero(block, layout);

    int32_t results = 0;
    // Callbacks 0 to 2 get a zeroed 16-byte block, not a built info block; a null callback is
    // skipped.
    char dummy[16] = {};
    for (int i = 0; i < 3; ++i)
        if (g_callbacks[i])
            results |= g_callbacks[i](dummy);
    if (g_callbacks[3])
        for (const StoredReport &stored : g_reports)
            results |= Report(g_callbacks[3], stored);
    // The results are ORed together, so one nonzero return makes this false.
    g_lastList.callbackResultsZero = results == 0;
    return 0;
}

int32_t ACEExtract(char *archivePath, void *block)
{
    const NativeLayout &layout = ExtractLayout();
    StandinExtractSeen seen = StandinExtractSeen();
    CopyText(seen.archive, archivePath);
    CopyText(seen.memberDirectory, Pointer(block, layout, 0));
    CopyText(seen.memberName, Pointer(block, layout, 1));
    CopyText(seen.text08, Pointer(block, layout, 2));
    seen.word0C = Word(block, layout, 3);
    CopyText(seen.destination, Pointer(block, layout, 4));
    CopyText(seen.text58, Pointer(block, layout, 5));
    seen.otherBytesZero = OtherBytesZero(block, layout);
    // Every call is kept, in call order, until StandinSetReports clears the list.
    g_extracts.push_back(seen);
    return 0;
}

#endif

void StandinSetReports(const StandinReport *reports, int count)
{
    g_reports.clear();
    for (int i = 0; i < count; ++i)
        g_reports.push_back({reports[i], reports[i].name ? reports[i].name : ""});
    g_initCalls = 0;
    g_listCalls = 0;
    g_lastInit = StandinInitSeen();
    g_lastList = StandinListSeen();
    g_extracts.clear();
}

int StandinInitCalls()
{
    return g_initCalls;
}

const StandinInitSeen *StandinLastInit()
{
    return &g_lastInit;
}

int StandinListCalls()
{
    return g_listCalls;
}

const StandinListSeen *StandinLastList()
{
    return &g_lastList;
}

int StandinExtractCalls()
{
    return static_cast<int>(g_extracts.size());
}

const StandinExtractSeen *StandinExtractCall(int index)
{
    // An out-of-range index gives null. The returned pointer goes stale after a later ACEExtract
    // or StandinSetReports, since both can change the vector.
    if (index < 0 || index >= StandinExtractCalls())
        return nullptr;
    return &g_extracts[static_cast<size_t>(index)];
}

}  // extern "C"
