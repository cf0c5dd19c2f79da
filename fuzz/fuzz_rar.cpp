// Fuzz target for the RAR reader: the input is an archive file, put through
// the checks of tests/rar_fuzz_check.h (listing, extraction of every member
// in a fresh state and after other calls, a solid input also as not marked
// solid). A fault is reported and aborts, which keeps the input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rar_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string fault = RarFuzzCheck(data, size);
    if (!fault.empty()) {
        fprintf(stderr, "%s\n", fault.c_str());
        abort();
    }
    return 0;
}
