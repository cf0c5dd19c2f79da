// Every input that once made the fuzz target fail is kept in
// tests/fuzz-regressions/; each must list and extract cleanly now.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "vostrel.h"

namespace {

const std::string kDir = std::string(PENDERLIN_SOURCE_DIR) + "/tests/fuzz-regressions/";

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

// What the fuzz target does with an input, with the same checks.
void ListAndExtract(const std::string &path)
{
    RarListNode *list = nullptr;
    int count = rar_list_archive(path.c_str(), &list);
    std::vector<std::string> names;
    for (RarListNode *n = list; n; n = n->next)
        names.push_back(n->name);
    EXPECT_EQ(size_t(count), names.size());
    rar_release_list(list);
    names.push_back("no such member");
    for (const std::string &name : names) {
        for (const char *password : {static_cast<const char *>(nullptr), "password"}) {
            unsigned char *data = nullptr;
            unsigned size = 0;
            int result = rar_extract_to_memory(&data, &size, name.c_str(), path.c_str(), password);
            EXPECT_TRUE(result == 0 || result == 1) << name;
            if (result == 1) {
                EXPECT_NE(data, nullptr) << name;
            } else {
                EXPECT_EQ(data, nullptr) << name;
                EXPECT_EQ(size, 0u) << name;
            }
            free(data);
        }
    }
}

TEST(RarFuzzRegressions, ListAndExtractCleanly)
{
    std::vector<std::string> inputs = Inputs();
    if (inputs.empty())
        GTEST_SKIP() << "no inputs in " << kDir;
    for (const std::string &name : inputs) {
        SCOPED_TRACE(name);
        ListAndExtract(kDir + name);
    }
}

}  // namespace
