// The bridge to the outside ACE library "ace/unacev2.dll": its entry points,
// the parameter blocks exchanged with it and the program's four callbacks.
// Nothing of the ACE format is read here; the library lists and extracts.
//
// Layout of the blocks: the library was made for 32-bit Windows, where every
// pointer is 4 bytes and the offsets noted beside the fields below are exact
// (checked by the static assertions at the end when this is built with
// 4-byte pointers). In a build with wider pointers the fields keep their order
// and the unnamed gaps their byte counts, pointers take their native width
// and the compiler's natural alignment places them; a library built for such
// a platform must use the same declarations. The 64-bit packed size is kept
// as two 32-bit words, low word first, as the library stores it.
//
// Calling convention: on 32-bit Windows the entry points and callbacks use
// __stdcall (the callee removes the arguments). Other platforms, x86-64
// Linux among them, have a single C calling convention, and ACE_CALL is empty.
#ifndef PENDERLIN_ACE_BRIDGE_H
#define PENDERLIN_ACE_BRIDGE_H

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define ACE_CALL __stdcall
#else
#define ACE_CALL
#endif

// A callback the library calls with one pointer argument.
typedef int32_t(ACE_CALL *AceCallback)(void *argument);

struct AceInitBlock {              // 320 bytes with 4-byte pointers
    uint32_t unused00;             // 0x00
    uint32_t word04;               // 0x04: 0x1FFFF
    uint32_t word08;               // 0x08: 0x2FFFF
    char *buffer;                  // 0x0C: g_aceInitBuffer
    uint32_t bufferLength;         // 0x10: its length
    uint8_t unused14[0x60 - 0x14];
    const char *tempDirectory;     // 0x60: "C:\TEMP"
    uint8_t unused64[0xB0 - 0x64];
    AceCallback callbackA;         // 0xB0: AceNullCallbackA
    AceCallback callbackB;         // 0xB4: AceNullCallbackB
    AceCallback callbackC;         // 0xB8: AceNullCallbackC
    AceCallback memberCallback;    // 0xBC: AceMemberCallback
    uint8_t unusedC0[0x140 - 0xC0];
};

struct AceListBlock {              // 144 bytes with 4-byte pointers
    const char *text00;            // 0x00: ""
    char *buffer;                  // 0x04: g_aceListBuffer
    const char *text08;            // 0x08: ""
    uint32_t word0C;               // 0x0C: 0
    uint8_t unused10[0x90 - 0x10];
};

struct AceExtractBlock {           // 156 bytes with 4-byte pointers
    const char *memberDirectory;   // 0x00: directory part of the stored name, "" at the root
    const char *memberName;        // 0x04: the stored name without its directory part
    const char *text08;            // 0x08: ""
    uint32_t word0C;               // 0x0C: 0
    uint8_t unused10[0x50 - 0x10];
    const char *destination;       // 0x50: destination directory, ending in a separator
    uint8_t unused54[0x58 - 0x54];
    const char *text58;            // 0x58: ""
    uint8_t unused5C[0x9C - 0x5C];
};

// Read-only views of what the library passes to AceMemberCallback, as far as
// the program reads it.
struct AceMemberRecord {
    const char *storedName;        // 0x00: path inside the archive and name
    uint8_t unused04[0x18 - 0x04];
    uint32_t packedLow;            // 0x18: compressed size, low word
    uint32_t packedHigh;           // 0x1C: compressed size, high word
    uint32_t size;                 // 0x20: uncompressed size
    uint8_t unused24[0x28 - 0x24];
    uint32_t dosTime;              // 0x28: DOS date and time
};

struct AceCallbackInfo {
    uint32_t code;                 // 0x00: 2 for a member report
    uint32_t kind;                 // 0x04: 0x410 for a member report
    uint8_t unused08[0x14 - 0x08];
    const AceMemberRecord *member; // 0x14
};

enum : uint32_t {
    ACE_REPORT_CODE = 2,
    ACE_REPORT_MEMBER = 0x410,
    ACE_BUFFER_SIZE = 0x8000
};

typedef int32_t(ACE_CALL *AceInitDllProc)(AceInitBlock *block);
typedef int32_t(ACE_CALL *AceListProc)(char *archivePath, AceListBlock *block);
typedef int32_t(ACE_CALL *AceExtractProc)(char *archivePath, AceExtractBlock *block);

// The library's entry points, or null; set at every ACE listing.
// "ACEReadArchiveData" and "ACETest" are looked up but never called.
extern AceInitDllProc g_aceInitDll;
extern void *g_aceReadArchiveData;
extern AceListProc g_aceList;
extern void *g_aceTest;
extern AceExtractProc g_aceExtract;

// Handed to the library, never read or written by the program.
extern char g_aceInitBuffer[ACE_BUFFER_SIZE];
extern char g_aceListBuffer[ACE_BUFFER_SIZE];

int32_t ACE_CALL AceNullCallbackA(void *argument);
int32_t ACE_CALL AceNullCallbackB(void *argument);
int32_t ACE_CALL AceNullCallbackC(void *argument);
// Appends a catalogue entry for a member report with compressed data.
int32_t ACE_CALL AceMemberCallback(void *argument);

#define ACE_CHECK_OFFSET(type, field, offset) \
    static_assert(sizeof(void *) != 4 || offsetof(type, field) == (offset), #type "::" #field)
ACE_CHECK_OFFSET(AceInitBlock, word04, 0x04);
ACE_CHECK_OFFSET(AceInitBlock, buffer, 0x0C);
ACE_CHECK_OFFSET(AceInitBlock, bufferLength, 0x10);
ACE_CHECK_OFFSET(AceInitBlock, tempDirectory, 0x60);
ACE_CHECK_OFFSET(AceInitBlock, callbackA, 0xB0);
ACE_CHECK_OFFSET(AceInitBlock, memberCallback, 0xBC);
ACE_CHECK_OFFSET(AceListBlock, buffer, 0x04);
ACE_CHECK_OFFSET(AceListBlock, word0C, 0x0C);
ACE_CHECK_OFFSET(AceExtractBlock, memberName, 0x04);
ACE_CHECK_OFFSET(AceExtractBlock, word0C, 0x0C);
ACE_CHECK_OFFSET(AceExtractBlock, destination, 0x50);
ACE_CHECK_OFFSET(AceExtractBlock, text58, 0x58);
ACE_CHECK_OFFSET(AceMemberRecord, packedLow, 0x18);
ACE_CHECK_OFFSET(AceMemberRecord, size, 0x20);
ACE_CHECK_OFFSET(AceMemberRecord, dosTime, 0x28);
ACE_CHECK_OFFSET(AceCallbackInfo, member, 0x14);
static_assert(sizeof(void *) != 4 || sizeof(AceInitBlock) == 320, "AceInitBlock size");
static_assert(sizeof(void *) != 4 || sizeof(AceListBlock) == 144, "AceListBlock size");
static_assert(sizeof(void *) != 4 || sizeof(AceExtractBlock) == 156, "AceExtractBlock size");
#undef ACE_CHECK_OFFSET

#endif
