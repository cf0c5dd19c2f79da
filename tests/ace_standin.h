// A stand-in for the outside ACE library, for the tests. It exports the
// library's five entry points, reports the members the test gives it through
// the program's member callback during ACEList, and records what each entry
// point received. It reads and builds the parameter blocks by its own
// reading of the blocks' tables (32-bit offsets, pointers widened to the
// native width), not by the program's declarations, so that a field out of
// place on either side shows.
//
// Built twice: ace_standin with every entry point, and ace_standin_bare
// (STANDIN_BARE) without "ACEList" and "ACEExtract".
#ifndef ACE_STANDIN_H
#define ACE_STANDIN_H

#include <cstdint>

extern "C" {

// One report that ACEList passes to the member callback.
struct StandinReport {
    uint32_t code;        // info word at 0x00 (2 for a member)
    uint32_t kind;        // info word at 0x04 (0x410 for a member)
    const char *name;     // stored name
    uint32_t packedLow;
    uint32_t packedHigh;
    uint32_t size;
    uint32_t dosTime;
};

enum { STANDIN_TEXT = 512 };

struct StandinInitSeen {
    uint32_t word04;
    uint32_t word08;
    const void *buffer;
    uint32_t bufferLength;
    char tempDirectory[STANDIN_TEXT];
    int callbacksSet;       // all four callback fields non-null
    int otherBytesZero;     // every byte outside the named fields is 0
};

struct StandinListSeen {
    char archive[STANDIN_TEXT];
    char text00[STANDIN_TEXT];
    const void *buffer;
    char text08[STANDIN_TEXT];
    uint32_t word0C;
    int otherBytesZero;
    int callbackResultsZero;  // every callback call (null ones included) gave 0
};

struct StandinExtractSeen {
    char archive[STANDIN_TEXT];
    char memberDirectory[STANDIN_TEXT];
    char memberName[STANDIN_TEXT];
    char text08[STANDIN_TEXT];
    uint32_t word0C;
    char destination[STANDIN_TEXT];
    char text58[STANDIN_TEXT];
    int otherBytesZero;
};

// Replaces the reports of the next ACEList calls (copied) and forgets every
// recorded call.
void StandinSetReports(const StandinReport *reports, int count);

int StandinInitCalls();
const StandinInitSeen *StandinLastInit();
int StandinListCalls();
const StandinListSeen *StandinLastList();
int StandinExtractCalls();
const StandinExtractSeen *StandinExtractCall(int index);

typedef void (*StandinSetReportsProc)(const StandinReport *, int);
typedef int (*StandinCountProc)();
typedef const StandinInitSeen *(*StandinLastInitProc)();
typedef const StandinListSeen *(*StandinLastListProc)();
typedef const StandinExtractSeen *(*StandinExtractCallProc)(int);
}

#endif
