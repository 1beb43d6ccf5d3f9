/*
 * Checks that a spool stream keeps small content in memory, moves to a temporary file past its
 * limit, and reads back the same bytes either way. Each test first points TMPDIR at a chosen
 * folder, because that is where the spool makes its file. The folder is then inspected for
 * leftovers, or its absence for the error it causes.
 */
#include "platform/core/SpoolStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// Points $TMPDIR at a folder of its own while it lives, and puts the old value back.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const fs::path& folder) : folder_(folder) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolder() {
        // A variable that was unset and one that was set but empty both end up unset.
        if (old_.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", old_.c_str(), 1);
    }

private:
    fs::path folder_;
    std::string old_;
};

std::vector<std::uint8_t> patterned(std::size_t count, int seed) {
    std::vector<std::uint8_t> bytes(count);
    // The value wraps modulo 256. Different seeds make the two blocks start differently, with 1,
    // 8, 15 and 2, 9, 16, so swapped or misplaced blocks would be noticed.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + std::size_t(seed));
    return bytes;
}

TEST(SpoolStream, GivesBackWhatWasWrittenInMemoryAndOnDiskAndLeavesNoFileBehind) {
    const fs::path folder = fs::temp_directory_path() / ("spool-test-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    {
        const TemporaryFolder temporary(folder);
        // The limit is 1000 bytes: the first 600 stay in memory, and the next 3000 bring the total
        // to 3600 and force the move to disk. Declared after the folder guard, the spool is
        // destroyed before TMPDIR is restored.
        TSpoolStream spool(1000);
        const auto first = patterned(600, 1), second = patterned(3000, 2);
        spool.writeBuffer(first.data(), std::int64_t(first.size()));
        EXPECT_FALSE(spool.onDisk());
        spool.writeBuffer(second.data(), std::int64_t(second.size()));
        EXPECT_TRUE(spool.onDisk());
        EXPECT_EQ(spool.size(), 3600);
        // The file is there, but no name in the folder leads to it.
        EXPECT_TRUE(fs::is_empty(folder));

        spool.setPosition(0);
        std::vector<std::uint8_t> back(3600);
        spool.readBuffer(back.data(), 3600);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), back.begin()));
        EXPECT_TRUE(std::equal(second.begin(), second.end(), back.begin() + 600));
        EXPECT_EQ(spool.read(back.data(), 10), 0);  // at the end
    }
    EXPECT_TRUE(fs::is_empty(folder));
    fs::remove(folder);
}

TEST(SpoolStream, SaysWhichFolderCouldNotTakeTheFile) {
    const TemporaryFolder temporary("/nonexistent-spool-folder");
    // Eight bytes against a limit of four force the file to be made, so the missing folder is
    // noticed at the write, not at construction.
    TSpoolStream spool(4);
    const auto bytes = patterned(8, 3);
    EXPECT_THAT([&] { spool.writeBuffer(bytes.data(), 8); },
                ::testing::ThrowsMessage<EFCreateError>(
                    StartsWith("Cannot create a temporary file in \"/nonexistent-spool-folder\". ")));
}

}  // namespace
}  // namespace tarvo
