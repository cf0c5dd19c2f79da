// An archive is never written over while it is read: a member whose file
// would be the archive itself, by its own name, another letter case or a
// link, is reported and not written, and the members beside it come out.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_extract_support.h"
#include "rar_archive_builder.h"
#include "stream_bytes.h"
#include "zip_bytes.h"

using namespace extract_support;

namespace {

class ArchiveBeingRead : public ExtractTest {};

std::string RarBytes(const RarArchiveBuilder &builder)
{
    const std::vector<uint8_t> bytes = builder.Bytes();
    return std::string(bytes.begin(), bytes.end());
}

struct Case {
    const char *label;
    std::string archive;  // under the scratch directory
    std::string bytes;
    std::string chosen;   // under the scratch directory
    const char *link;     // a link in the chosen directory to the archive, if any
    bool hard;
    const char *member;   // the member whose file is the archive
    Names written;        // besides the archive and the link
};

std::vector<Case> Cases()
{
    using namespace zip_bytes;
    const std::string contents = Text(3000);
    RarArchiveBuilder rar;
    rar.AddMember(RarStoredMember("PACK.RAR", contents));  // written as pack.rar
    rar.AddMember(RarStoredMember("after.txt", "after"));
    return {
        {"zip of its own name", "pack.zip",
         Archive({Deflated("pack.zip", contents), Stored("after.txt", "after")}), "", nullptr, false, "pack.zip",
         {"after.txt"}},
        {"RAR of its own name in upper case", "pack.rar", RarBytes(rar), "", nullptr, false, "PACK.RAR",
         {"after.txt"}},
        {"gzip that names itself", "pack.gz", stream_bytes::GzipOf(contents, "pack.gz"), "", nullptr, false,
         "pack.gz", {}},
        {"zip reached by a symbolic link", "in/a.zip",
         Archive({Stored("b.zip", contents), Stored("after.txt", "after")}), "out", "b.zip", false, "b.zip",
         {"after.txt"}},
        // gzip writes into the file it finds, so that a missed link would cut the archive.
        {"gzip reached by a hard link", "in/data.gz", stream_bytes::GzipOf(contents, "data"), "out", "data", true,
         "data", {}},
    };
}

TEST_F(ArchiveBeingRead, IsNeverWrittenOver)
{
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.label);
        ScratchDir dir;
        const std::string archive = dir / c.archive;
        const std::string chosen = c.chosen.empty() ? fs::path(archive).parent_path().string() : dir / c.chosen;
        WriteFile(archive, c.bytes);
        fs::create_directories(chosen);
        Names expected = TreeOf(chosen);
        if (c.link) {
            const std::string link = chosen + "/" + c.link;
            if (c.hard)
                fs::create_hard_link(archive, link);
            else
                fs::create_symlink(archive, link);
            expected.push_back(c.link);
        }
        expected.insert(expected.end(), c.written.begin(), c.written.end());
        std::sort(expected.begin(), expected.end());
        OpenShown(archive);
        LogCapture log;

        wxTEST_DIALOG(Command(ID_EXTRACT), ChooseDir(chosen));

        EXPECT_EQ(1u, log.errors.size()) << Joined(log.errors);
        const std::string report = std::string("\"") + c.member + "\": its file would be the archive being read";
        EXPECT_TRUE(AnyMentions(log.errors, report)) << Joined(log.errors);
        EXPECT_TRUE(ReadFile(archive) == c.bytes) << "the archive as it was";
        EXPECT_EQ(expected, TreeOf(chosen));
        for (const std::string &name : c.written)
            EXPECT_EQ("after", ReadFile(chosen + "/" + name));
    }
}

}  // namespace
