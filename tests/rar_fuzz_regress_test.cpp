// Every input that once made the reader fail the fuzz target's checks is
// kept in tests/fuzz-regressions/; each must pass them now.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rar_fuzz_check.h"

namespace {

const std::string kDir = std::string(PENDERLIN_SOURCE_DIR) + "/tests/fuzz-regressions/";

// The inputs: every file but the folder's README.
std::vector<std::string> Inputs()
{
    std::vector<std::string> out;
    if (DIR *d = opendir(kDir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name[0] != '.' && name != "README.md")
                out.push_back(name);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RarFuzzRegressions, ListAndExtractCleanly)
{
    const std::vector<std::string> inputs = Inputs();
    ASSERT_FALSE(inputs.empty()) << "no inputs in " << kDir;
    for (const std::string &name : inputs) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadFile(kDir + name);
        ASSERT_FALSE(bytes.empty()) << "cannot read " << name;
        EXPECT_EQ(RarFuzzCheck(bytes.data(), bytes.size()), "");
    }
}

}  // namespace
