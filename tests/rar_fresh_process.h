// One extraction in a fresh process (tests/fresh_extract_main.cpp): what
// the call gives when nothing came before it.
#ifndef RAR_FRESH_PROCESS_H
#define RAR_FRESH_PROCESS_H

#include <string>
#include <vector>

#include "rar_writer.h"

struct RarFreshOutcome {
    RarExtraction x;
    std::vector<std::string> entries;   // texts of the log entries the call wrote
};

// Fails the running test (and gives result -1) when the process cannot be
// run or says something that cannot be read.
RarFreshOutcome RarExtractInFreshProcess(const std::string &archive, const std::string &member,
                                         const char *password = nullptr);

#endif
