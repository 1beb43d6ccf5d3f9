#include "platform/graphics/Graphic.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

// A graphic whose loading only records the bytes of the stream; the loading may be told to fail.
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

    void loadFromStream(TStream& stream) override {
        std::uint8_t byte = 0;
        while (stream.read(&byte, 1) == 1) {
            loadedBytes.push_back(byte);
        }
        if (failAfterReading) {
            throw std::runtime_error("damaged picture");
        }
    }

    std::vector<std::uint8_t> loadedBytes;
    bool failAfterReading = false;
};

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
    graphic.changed(graphic);
    graphic.setPaletteModified(false);
    EXPECT_FALSE(graphic.paletteModified());
    EXPECT_TRUE(graphic.modified());
}

TEST(GraphicProgress, PassesEveryArgumentToTheListenerUnchanged) {
    TRecordingGraphic graphic;
    TSender sender;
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
class GraphicLoadFromFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-graphic-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = folder_ / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    static long openDescriptorCount() {
        const auto entries = std::filesystem::directory_iterator("/proc/self/fd");
        return static_cast<long>(std::distance(begin(entries), end(entries)));
    }

    std::filesystem::path folder_;
};

TEST_F(GraphicLoadFromFile, LoadsEveryByteOfTheFileFromItsStart) {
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
    const long descriptorsBefore = openDescriptorCount();

    EXPECT_THROW(
        {
            try {
                graphic.loadFromFile(path);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "damaged picture");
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

}  // namespace
}  // namespace tarvo
