// What the RAR fuzz target (fuzz/fuzz_rar.cpp) checks of one input, shared
// with the test that runs the inputs kept in tests/fuzz-regressions/.
//
// The input is an archive file. It is listed, and the members it names are
// extracted: each first in a fresh state, then again after other calls
// (members of this input, with and without a password, in reverse and in
// archive order, and those of a fixed other archive), going on from what
// those calls kept. A result may depend only on the archive, the member and
// the password, so any call giving another result than in the fresh state
// is a fault, as is a call that breaks the operations' contract. A solid
// input is checked again with its solid flag cleared, so that members going
// on with a stream are decoded with nothing before them.
#ifndef RAR_FUZZ_CHECK_H
#define RAR_FUZZ_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>

// Returns what went wrong first, or an empty string when nothing did.
std::string RarFuzzCheck(const uint8_t *data, size_t size);

#endif
