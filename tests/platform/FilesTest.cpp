// Whole-file reads and writes, listings with times, and every failure coming back as a value.

#include <chrono>
#include <string>

#include "engine/platform/Files.h"
#include "tests/platform/TempFolder.h"

namespace {

namespace fs = std::filesystem;
namespace files = vq::files;
using std::chrono::system_clock;

// GoogleTest builds a new fixture for each test, so each one has its own TempFolder object and
// shares no files through the member.
class Files : public ::testing::Test {
protected:
    vqtest::TempFolder folder;
};

TEST_F(Files, WriteReplacesWholeFilesAndLeavesNoTemporaries) {
    const fs::path file = folder / "banner.bin";
    // The explicit length keeps all 12 bytes. Without it the string would end at the first zero
    // byte, which is the very first one, and be empty.
    const std::string binary("\x00\x01\xff png\0tail", 12);
    ASSERT_TRUE(files::Write(file, std::string(100000, 'a')).Ok());
    ASSERT_TRUE(files::Write(file, binary).Ok());

    auto read = files::Read(file);
    ASSERT_TRUE(read.Ok()) << read.ErrorText();
    EXPECT_EQ(read.Value(), binary) << "the shorter content replaced the longer one entirely";

    ASSERT_TRUE(files::Write(file, "").Ok());
    // The fallback text tells a failed read from an empty file, which would otherwise both look
    // like "".
    EXPECT_EQ(files::Read(file).ValueOr("not read"), "");

    auto listed = files::List(folder.path());
    ASSERT_TRUE(listed.Ok());
    // Three writes to the same path have happened by now, so anything extra that one of them left
    // behind would raise the count.
    ASSERT_EQ(listed->size(), 1u) << "no temporary file is left beside the target";
    EXPECT_EQ(listed->front().path, file);
}

TEST_F(Files, ListGivesTheRegularFilesDirectlyInsideWithTheirTimes) {
    ASSERT_TRUE(files::Write(folder / "b.png", "bb").Ok());
    ASSERT_TRUE(files::Write(folder / "a.png", "a").Ok());
    fs::create_directories(folder / "sub");
    // A regular file one level down: a listing that descended into subfolders would show it.
    ASSERT_TRUE(files::Write(folder / "sub" / "deep.png", "deep").Ok());

    // The extra 250 ms checks that the fraction of a second survives being written and listed, as
    // the comparison below is exact.
    const system_clock::time_point old = system_clock::from_time_t(1600000000) + std::chrono::milliseconds(250);
    ASSERT_TRUE(files::SetLastWriteTime(folder / "a.png", old).Ok());

    auto listed = files::List(folder.path());
    ASSERT_TRUE(listed.Ok()) << listed.ErrorText();
    const auto& entries = listed.Value();
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(entries.size(), 2u) << "neither the subfolder nor what is inside it";
    // b.png was written first, yet a.png is expected first, so the order is not that of creation.
    EXPECT_EQ(entries[0].path, folder / "a.png");
    EXPECT_EQ(entries[1].path, folder / "b.png");
    EXPECT_EQ(entries[0].size, 1u);
    EXPECT_EQ(entries[0].lastWrite, old);
    const auto age = system_clock::now() - entries[1].lastWrite;
    // The difference is taken without its sign, so a file time slightly ahead of the clock passes
    // too. Five minutes is loose enough for a slow run but still catches a wrong epoch or time
    // zone.
    EXPECT_LT(std::chrono::abs(age), std::chrono::minutes(5)) << "a fresh file carries the time it was written";
}

TEST_F(Files, DeleteRemovesAFile) {
    const fs::path file = folder / "old.png";
    ASSERT_TRUE(files::Write(file, "x").Ok());
    EXPECT_TRUE(files::Exists(file));
    ASSERT_TRUE(files::Delete(file).Ok());
    EXPECT_FALSE(files::Exists(file));
}

TEST_F(Files, FailuresComeBackAsValuesThatSayWhat) {
    const fs::path missing = folder / "missing.png";
    const fs::path noFolder = folder / "no-such-folder" / "x.png";
    fs::create_directories(folder / "a-folder");
    const fs::path aFolder = folder / "a-folder";
    ASSERT_TRUE(files::Write(folder / "f", "a file, not a folder").Ok());

    struct Case {
        const char* what;
        // Holds its own copy of the text, because the result it comes from is a temporary that is
        // gone once its row is built.
        std::string error;
        const char* mentions;
    };
    // The calls run here, from top to bottom, while the table is being filled; the loop below only
    // compares text. The folder and the file they act on must therefore exist before this point.
    const Case cases[] = {
        {"read a missing file", files::Read(missing).ErrorText(), "no file"},
        {"read a folder", files::Read(aFolder).ErrorText(), "is a folder"},
        {"write into a missing folder", files::Write(noFolder, "x").ErrorText(), "folder does not exist"},
        {"write over a folder", files::Write(aFolder, "x").ErrorText(), "a-folder"},
        {"delete a missing file", files::Delete(missing).ErrorText(), "nothing to delete"},
        {"delete a folder", files::Delete(aFolder).ErrorText(), "removes files only"},
        {"list a missing folder", files::List(folder / "no-such-folder").ErrorText(), "no folder"},
        {"list a file", files::List(folder / "f").ErrorText(), "cannot list"},
        {"time of a missing file", files::SetLastWriteTime(missing, system_clock::now()).ErrorText(), "no file"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.error.find(c.mentions), std::string::npos) << c.what << ": \"" << c.error << "\"";
    }
    EXPECT_TRUE(fs::is_directory(aFolder)) << "a refused delete or write leaves the folder alone";
    EXPECT_FALSE(files::Exists(missing));
    // Write does not create the missing parent folder, so nothing may exist at this path
    // afterwards.
    EXPECT_FALSE(files::Exists(noFolder));
}

}  // namespace
