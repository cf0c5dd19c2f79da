// The zip central directory as the lister and the extractor walk it: on
// past the end record's count of records wherever records go on, as writers
// of more than 65,535 members without zip64 end records leave the count
// wrapped, and no further than the records.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_extract_support.h"
#include "app_test_support.h"
#include "catalogue.h"
#include "zip_bytes.h"

using namespace extract_support;
using namespace zip_bytes;

namespace {

class ZipDirectory : public ExtractTest {
protected:
    // Expects the catalogue to hold exactly these members, in this order.
    void ExpectListed(const std::vector<Member> &members)
    {
        ASSERT_EQ(members.size(), g_entries.Count());
        for (size_t i = 0; i < members.size(); ++i)
            ASSERT_EQ(members[i].name, std::string(g_entries[i].GetPath()) + g_entries[i].GetName()) << i;
    }

    // Extracts every row and expects exactly these members written, each
    // with its contents, and no message.
    void ExpectEveryRowExtracted(const std::vector<Member> &members, const std::vector<std::string> &contents)
    {
        LogCapture log;
        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(out));
        EXPECT_TRUE(log.errors.empty()) << Joined(log.errors);
        size_t files = 0;
        for (const fs::directory_entry &item : fs::recursive_directory_iterator(out))
            files += item.is_regular_file();
        EXPECT_EQ(members.size(), files);
        for (size_t i = 0; i < members.size(); ++i)
            ASSERT_TRUE(ReadFile(out + "/" + members[i].name) == contents[i]) << members[i].name;
    }
};

// A name in one of 70 directories, as jszip's users lay out many files.
std::string ManyName(size_t index)
{
    char name[32];
    std::snprintf(name, sizeof name, "d%02zu/f%06zu.txt", index % 70, index);
    return name;
}

// Past 65,535 members, with no zip64 end records, the end record's count
// holds the number of members modulo 65,536: 300 here. Every member lists,
// and Extract of every row writes each file exactly, with no message.
TEST_F(ZipDirectory, CountWrappedPast65535ListsAndExtractsEveryMember)
{
    const size_t count = 65536 + 300;
    std::vector<Member> members;
    std::vector<std::string> contents;
    for (size_t i = 0; i < count; ++i) {
        contents.push_back("member " + std::to_string(i) + "\n");
        members.push_back(Stored(ManyName(i), contents.back()));
    }
    const std::string bytes = Archive(members);
    ASSERT_EQ(std::string("\x2c\x01\x2c\x01", 4), bytes.substr(bytes.size() - 14, 4)) << "the count wrapped";
    WriteFile(scratch / "many.zip", bytes);

    OpenShown(scratch / "many.zip");
    ExpectListed(members);
    EXPECT_EQ(static_cast<int>(count), g_entryCount);
    ExpectEveryRowExtracted(members, contents);
}

// Small archives whose end record states another count than the records
// it closes: the walk goes as far as the records go, whatever the count,
// and ends at the first place that holds no central record. Extract of
// every row writes exactly the members listed.
TEST_F(ZipDirectory, WalkGoesAsFarAsTheRecordsWhateverTheCount)
{
    std::vector<Member> five;
    std::vector<std::string> contents;
    for (const char *name : {"a.txt", "b/b.txt", "c.txt", "d/d.txt", "e.txt"}) {
        contents.push_back(Text(1000 + contents.size() * 700));
        five.push_back(contents.size() % 2 ? Deflated(name, contents.back()) : Stored(name, contents.back()));
    }
    std::vector<Member> withZip64 = five;
    withZip64[1] = InZip64(withZip64[1], kAllInField);
    // The fourth central record's signature broken: the walk ends before it.
    std::string broken = Archive(five, 2);
    size_t record = broken.find("PK\x01\x02");
    for (int i = 0; i < 3; ++i)
        record = broken.find("PK\x01\x02", record + 1);
    broken[record + 3] = '\x09';

    const struct Case {
        const char *what;
        std::string bytes;
        size_t listed;
    } cases[] = {
        {"count right", Archive(five), 5},
        {"count short of the records", Archive(five, 2), 5},
        {"count of one record", Archive(five, 1), 5},
        {"count 0, as 65,536 records leave it", Archive(five, 0), 5},
        {"count past the records (damage)", Archive(five, 9), 5},
        {"count short, zip64 end records after the records", Archive(withZip64, 2), 5},
        {"count short, a record after it damaged", broken, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out);
        WriteFile(scratch / "counted.zip", c.bytes);
        OpenShown(scratch / "counted.zip");
        const std::vector<Member> listed(five.begin(), five.begin() + c.listed);
        ExpectListed(listed);
        ExpectEveryRowExtracted(listed, contents);
    }
}

}  // namespace
