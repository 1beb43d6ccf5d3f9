/*
 * Exercises the base graphic's change and progress notifications and its loading from and saving
 * to files. A small subclass records what it is given to load and writes what it is told to save,
 * and can throw in either direction. The notification cases need only that subclass and listeners
 * that note their arguments. The file cases run in a fixture with a fresh folder, and compare file
 * contents, modes, folder listing and open descriptors around each call, so that leftovers show up
 * as well as wrong bytes.
 */
#include "platform/graphics/Graphic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"

namespace tarvo {
namespace {

// A graphic whose loading only records the bytes of the stream and whose saving writes given bytes; either
// may be told to fail.
class TRecordingGraphic : public TGraphic {
public:
    const char* className() const override { return "TRecordingGraphic"; }

    int width() const override { return 0; }
    int height() const override { return 0; }
    void setWidth(int /*value*/) override {}
    void setHeight(int /*value*/) override {}
    bool empty() const override { return loadedBytes.empty(); }
    // These cases load and notify; drawing is the canvas tests' business.
    void draw(TCanvas& /*canvas*/, const TRect& /*rect*/) override {}

    // Reads single bytes until the stream yields no more and appends them to what is already
    // recorded. The failure comes only after the whole stream is read, so a test can check both
    // the error and the bytes.
    void loadFromStream(TStream& stream) override {
        std::uint8_t byte = 0;
        while (stream.read(&byte, 1) == 1) {
            loadedBytes.push_back(byte);
        }
        if (failAfterReading) {
            throw std::runtime_error("damaged picture");
        }
    }

    // In pieces of growing size, one of them larger than any write buffer, as a real writer mixes them.
    void saveToStream(TStream& stream) override {
        std::size_t at = 0;
        // Pieces grow as 1, 8, 57, 400, 2801, 19608, 137257 and so on, with the last one cut to
        // what remains. For 300000 bytes the eighth piece is cut to 139868.
        for (std::size_t piece = 1; at < bytesToSave.size(); piece = piece * 7 + 1) {
            const std::size_t n = std::min(piece, bytesToSave.size() - at);
            stream.writeBuffer(bytesToSave.data() + at, static_cast<std::int64_t>(n));
            at += n;
            // Thrown after a piece has been written, once at least half is out. With 200000 bytes
            // that is after the seventh piece, at 160132.
            if (failAfterWriting && at >= bytesToSave.size() / 2) throw std::runtime_error("disk gone");
        }
    }

    std::vector<std::uint8_t> loadedBytes;
    bool failAfterReading = false;
    std::vector<std::uint8_t> bytesToSave;
    bool failAfterWriting = false;
};

// A second kind of object, so that a sender other than the graphic itself can be told apart.
class TSender : public TObject {
public:
    const char* className() const override { return "TSender"; }
};

TEST(GraphicChange, MarksModifiedAndTellsTheListenerWhoSentIt) {
    TRecordingGraphic graphic;
    TSender sender;
    std::vector<TObject*> senders;
    graphic.onChange = [&](TObject& from) {
        EXPECT_TRUE(graphic.modified()) << "the flag is set before the listener hears of the change";
        senders.push_back(&from);
    };

    EXPECT_FALSE(graphic.modified());
    graphic.changed(sender);
    graphic.changed(graphic);

    EXPECT_TRUE(graphic.modified());
    // Addresses are compared, in order: one notification for each call, carrying the very object
    // that was passed.
    EXPECT_EQ(senders, (std::vector<TObject*>{&sender, &graphic}));
}

TEST(GraphicChange, WithoutListenerOnlyMarksModified) {
    TRecordingGraphic graphic;
    graphic.changed(graphic);
    EXPECT_TRUE(graphic.modified());
}

TEST(GraphicChange, PaletteModifiedFlagIsKeptApartFromModified) {
    TRecordingGraphic graphic;
    graphic.setPaletteModified(true);
    EXPECT_TRUE(graphic.paletteModified());
    EXPECT_FALSE(graphic.modified());
    // Both flags are now set, so clearing the palette flag below shows that it leaves the other
    // one alone.
    graphic.changed(graphic);
    graphic.setPaletteModified(false);
    EXPECT_FALSE(graphic.paletteModified());
    EXPECT_TRUE(graphic.modified());
}

TEST(GraphicProgress, PassesEveryArgumentToTheListenerUnchanged) {
    TRecordingGraphic graphic;
    TSender sender;
    // The rectangle and message are stored by value because the listener receives them only by
    // reference. The sender is kept as an address to check its identity.
    struct Report {
        TObject* sender;
        TProgressStage stage;
        int percent;
        bool redrawNow;
        TRect rect;
        std::string message;
    };
    std::vector<Report> reports;
    graphic.onProgress = [&](TObject& from, TProgressStage stage, int percent, bool redrawNow, const TRect& rect,
                             const std::string& message) {
        reports.push_back({&from, stage, percent, redrawNow, rect, message});
    };

    graphic.progress(sender, TProgressStage::psStarting, 0, false, TRect{}, "Loading...");
    graphic.progress(graphic, TProgressStage::psRunning, 42, true, TRect{1, 2, 3, 4}, "Rendering...");
    graphic.progress(sender, TProgressStage::psEnding, 100, false, TRect{}, "Copying...");

    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].sender, &sender);
    EXPECT_EQ(reports[0].stage, TProgressStage::psStarting);
    EXPECT_EQ(reports[0].percent, 0);
    EXPECT_FALSE(reports[0].redrawNow);
    EXPECT_EQ(reports[0].message, "Loading...");
    EXPECT_EQ(reports[1].sender, &graphic);
    EXPECT_EQ(reports[1].stage, TProgressStage::psRunning);
    EXPECT_EQ(reports[1].percent, 42);
    EXPECT_TRUE(reports[1].redrawNow);
    EXPECT_EQ(reports[1].rect, (TRect{1, 2, 3, 4}));
    EXPECT_EQ(reports[1].message, "Rendering...");
    EXPECT_EQ(reports[2].stage, TProgressStage::psEnding);
    EXPECT_EQ(reports[2].percent, 100);
    EXPECT_EQ(reports[2].message, "Copying...");
    EXPECT_FALSE(graphic.modified()) << "progress is not a change";
}

TEST(GraphicProgress, WithoutListenerDoesNothing) {
    TRecordingGraphic graphic;
    EXPECT_NO_THROW(graphic.progress(graphic, TProgressStage::psRunning, 50, false, TRect{}, "Loading..."));
    EXPECT_FALSE(graphic.modified());
}

// A folder of its own for each test, removed afterwards.
class GraphicFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so the pattern must be a writable string and
        // holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-graphic-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // The stream closes when this returns, so the caller finds the complete file on disk.
    std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = folder_ / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Counts the entries Linux lists for this process's descriptors. Listing them opens one more,
    // which is counted each time, so only the difference between two calls means anything.
    static long openDescriptorCount() {
        const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
        return static_cast<long>(std::distance(begin(entries), end(entries)));
    }

    // Stream buffer iterators take every byte as it is, white space included. A file that cannot
    // be opened yields an empty vector.
    std::vector<std::uint8_t> readFile(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::vector<std::string> folderListing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
        // Directory order is unspecified, so the names are sorted to compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path folder_;
};
using GraphicLoadFromFile = GraphicFile;
using GraphicSaveToFile = GraphicFile;

std::vector<std::uint8_t> countingBytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    // The second term shifts the pattern, so that it does not simply repeat every 256 bytes: index
    // 0 gives 0, but index 256 gives 1. A block written twice or in the wrong place therefore
    // shows.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
    return bytes;
}

mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0);
    // Drops the file type and keeps the permission, set-id and sticky bits.
    return status.st_mode & 07777;
}

TEST_F(GraphicLoadFromFile, LoadsEveryByteOfTheFileFromItsStart) {
    // The zero and 0xFF bytes would expose a loader that treats either as the end of the data.
    const std::vector<std::uint8_t> content{'G', 'I', 'F', '8', '9', 'a', 0x00, 0xFF, 0x3B};
    const auto path = writeFile("picture.gif", content);
    TRecordingGraphic graphic;
    graphic.loadFromFile(path);
    EXPECT_EQ(graphic.loadedBytes, content);
}

TEST_F(GraphicLoadFromFile, ClosesTheFileAndPassesTheErrorOnWhenLoadingFails) {
    const auto path = writeFile("damaged.gif", {1, 2, 3});
    TRecordingGraphic graphic;
    graphic.failAfterReading = true;
    // Taken after the file is written and closed, so any increase later comes from the load
    // itself.
    const long descriptorsBefore = openDescriptorCount();

    EXPECT_THROW(
        {
            try {
                graphic.loadFromFile(path);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "damaged picture");
                // Rethrown so that the enclosing EXPECT_THROW still sees the exception after its
                // text has been checked.
                throw;
            }
        },
        std::runtime_error);

    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    EXPECT_EQ(graphic.loadedBytes, (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(GraphicLoadFromFile, MissingFileRaisesTheOpenErrorWithTheSystemsReason) {
    const auto path = (folder_ / "absent.gif").string();
    TRecordingGraphic graphic;
    try {
        graphic.loadFromFile(path);
        ADD_FAILURE() << "loading a missing file succeeded";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.message(), "Cannot open file \"" + path + "\". No such file or directory");
    }
    EXPECT_TRUE(graphic.loadedBytes.empty());
}

TEST_F(GraphicSaveToFile, ReplacesTheFileWholeKeepingItsModeAndLeavesNothingElse) {
    const auto path = writeFile("picture.gif", {1, 2, 3});
    // chmod is not subject to the umask, so the starting mode is exactly 0640. Under a common
    // umask of 022 a new file would get 0644, which would reveal a lost mode.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    TRecordingGraphic graphic;
    graphic.bytesToSave = countingBytes(300000);
    const long descriptorsBefore = openDescriptorCount();

    graphic.saveToFile(path);

    EXPECT_EQ(readFile(path), graphic.bytesToSave);
    EXPECT_EQ(modeOf(path), 0640u);
    // The listing would also show a temporary file left beside the picture.
    EXPECT_EQ(folderListing(), std::vector<std::string>{"picture.gif"});
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

TEST_F(GraphicSaveToFile, ANewFileTakesTheModeTheUmaskAllows) {
    // The umask can only be read by setting it, so it is changed and put back at once.
    const mode_t mask = umask(022);
    umask(mask);
    const auto path = (folder_ / "new.gif").string();
    TRecordingGraphic graphic;
    graphic.bytesToSave = {7, 8, 9};
    graphic.saveToFile(path);
    EXPECT_EQ(readFile(path), graphic.bytesToSave);
    // With a umask of 022 this expects 0644.
    EXPECT_EQ(modeOf(path), 0666u & ~mask);
}

TEST_F(GraphicSaveToFile, AFailureHalfWayLeavesTheFileAsItWasAndNoTemporaryFile) {
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    const auto path = writeFile("picture.gif", old);
    TRecordingGraphic graphic;
    // Large enough that much of the data has been written before the error, yet the old three
    // bytes must survive.
    graphic.bytesToSave = countingBytes(200000);
    graphic.failAfterWriting = true;
    const long descriptorsBefore = openDescriptorCount();

    EXPECT_THROW(graphic.saveToFile(path), std::runtime_error);

    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(folderListing(), std::vector<std::string>{"picture.gif"});
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

TEST_F(GraphicSaveToFile, ALinkStaysALinkAndTheFileItNamesIsReplaced) {
    const auto real = writeFile("real.gif", {1});
    const auto link = (folder_ / "link.gif").string();
    // The target is relative and resolves from the link's own folder, not from the working
    // directory.
    ASSERT_EQ(symlink("real.gif", link.c_str()), 0);
    TRecordingGraphic graphic;
    graphic.bytesToSave = {4, 5, 6, 7};

    graphic.saveToFile(link);

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // Reading through the real name shows that the new bytes went to the target.
    EXPECT_EQ(readFile(real), graphic.bytesToSave);
    EXPECT_EQ(folderListing(), (std::vector<std::string>{"link.gif", "real.gif"}));
}

TEST_F(GraphicSaveToFile, AFileThatCannotBeMadeRaisesTheCreateErrorWithTheSystemsReason) {
    struct Case {
        const char* name;
        std::string path;
        const char* reason;
    };
    std::filesystem::create_directory(folder_ / "folder.gif");
    const Case cases[] = {
        {"missing folder", (folder_ / "absent" / "picture.gif").string(), "No such file or directory"},
        {"a folder in the way", (folder_ / "folder.gif").string(), "Is a directory"},
    };
    for (const Case& c : cases) {
        // Adds the case's name to any failure reported inside the loop.
        SCOPED_TRACE(c.name);
        TRecordingGraphic graphic;
        graphic.bytesToSave = {1, 2};
        try {
            graphic.saveToFile(c.path);
            ADD_FAILURE() << "saving succeeded";
        } catch (const EFCreateError& error) {
            EXPECT_EQ(error.message(), "Cannot create file \"" + c.path + "\". " + c.reason);
        }
    }
    // Neither attempt may leave anything behind: the absent folder is not created, and the
    // existing one stays and remains empty.
    EXPECT_EQ(folderListing(), std::vector<std::string>{"folder.gif"});
    EXPECT_TRUE(std::filesystem::is_empty(folder_ / "folder.gif"));
}

}  // namespace
}  // namespace tarvo
