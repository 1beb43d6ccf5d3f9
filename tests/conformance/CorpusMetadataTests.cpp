// The gif-test-suite files against the fields their metadata table lists, read from the bytes by
// someone else: screen, colour tables, loop count, and per frame the rectangle, interlacing, local
// colour table, disposal, delay and transparent index.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "gif/Extensions.h"
#include "tests/conformance/Corpus.h"

namespace tarvo::testing {
namespace {

// The members stand in the order of table columns 6 to 15, because readMetadata fills the struct
// by position. Moving a member here without moving its field there would swap values silently, as
// most are plain ints.
struct FrameRow {
    int frame, left, top, width, height;
    bool interlaced;
    int localColors, disposal, delay;
    int transparentIndex;  // -1 when the frame is not transparent
};

struct FileRow {
    int screenWidth = 0, screenHeight = 0, globalColors = 0, backgroundIndex = 0;
    int loops = -1;  // -1 when there is no looping extension
    std::vector<FrameRow> frames;
};

int numberOrMinusOne(const std::string& field) { return field == "-" ? -1 : std::stoi(field); }

// The table has one line per frame, with the file's own fields repeated on each. Lines with the
// same file name therefore write the same FileRow again and add one frame to it, in the order of
// the lines.
std::map<std::string, FileRow> readMetadata() {
    std::ifstream table(corpusDir() / "gif-test-suite" / "EXPECTED-METADATA.tsv");
    std::map<std::string, FileRow> files;
    std::string line;
    bool headerSeen = false;
    while (std::getline(table, line)) {
        // Blank lines and # lines are skipped before the header test, so notes may stand above the
        // column names.
        if (line.empty() || line[0] == '#') continue;
        if (!headerSeen) {
            headerSeen = true;  // the column names
            continue;
        }
        std::vector<std::string> f;
        std::stringstream fields(line);
        // The highest field read below is f[15], so a row needs at least 16 tab-separated fields.
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        // The key is the path relative to the corpus folder, so it serves both as test parameter
        // and as the argument of readCorpusFile.
        FileRow& file = files["gif-test-suite/gifs/" + f[0]];
        // The screen is written as width, x, height: for "100x50" x is 3, which gives "100" before
        // it and "50" from position 4.
        const auto x = f[2].find('x');
        file.screenWidth = std::stoi(f[2].substr(0, x));
        file.screenHeight = std::stoi(f[2].substr(x + 1));
        file.globalColors = std::stoi(f[3]);
        file.backgroundIndex = std::stoi(f[4]);
        file.loops = numberOrMinusOne(f[5]);
        file.frames.push_back({std::stoi(f[6]), std::stoi(f[7]), std::stoi(f[8]), std::stoi(f[9]), std::stoi(f[10]),
                               f[11] == "1", std::stoi(f[12]), std::stoi(f[13]), std::stoi(f[14]),
                               numberOrMinusOne(f[15])});
    }
    return files;
}

// A function-local static is built on first use, so the table is ready even when the suite asks
// for its names before the tests run, and the file is parsed once.
const std::map<std::string, FileRow>& metadata() {
    static const std::map<std::string, FileRow> table = readMetadata();
    return table;
}

std::vector<std::string> metadataFiles() {
    std::vector<std::string> names;
    for (const auto& [name, row] : metadata()) names.push_back(name);
    return names;
}

// Extensions belong to frames here, so the search goes through the frames in order and answers the
// first looping extension. The -1 at the end matches the default of FileRow::loops.
int loopsOf(const TGIFImage& image) {
    for (const tarvo::TGIFSubImage& frame : image.frames()) {
        const TGIFExtensionList& extensions = frame.extensions();
        for (const tarvo::TGIFExtension& extension : extensions)
            if (const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(&extension)) return loop->loops;
    }
    return -1;
}

class CorpusMetadata : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusMetadata, FieldsMatchTheTable) {
    const FileRow& expected = metadata().at(GetParam());
    TGIFImage image;
    std::vector<std::string> warnings;
    loadBytes(image, readCorpusFile(GetParam()), &warnings);
    // The streamed part is evaluated just when the check fails, so front() is not reached with an
    // empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    // A frame outside the logical screen grows the image to cover it; the table lists the screen as
    // written in the file.
    int width = expected.screenWidth, height = expected.screenHeight;
    // With a screen 100 wide and a frame at left 90 that is 20 wide, the image must be 110 wide.
    for (const FrameRow& frame : expected.frames) {
        width = std::max(width, frame.left + frame.width);
        height = std::max(height, frame.top + frame.height);
    }
    EXPECT_EQ(image.width(), width);
    EXPECT_EQ(image.height(), height);
    EXPECT_EQ(image.header().colorMap().count(), expected.globalColors);
    EXPECT_EQ(image.header().backgroundIndex, expected.backgroundIndex);
    EXPECT_EQ(loopsOf(image), expected.loops);

    // This has to stop the test on failure, because the loop fetches frames by the numbers in the
    // table.
    ASSERT_EQ(image.frames().count(), static_cast<int>(expected.frames.size()));
    for (const FrameRow& row : expected.frames) {
        SCOPED_TRACE("frame " + std::to_string(row.frame));
        const TGIFSubImage& frame = *image.frames().frame(row.frame);
        EXPECT_EQ(frame.boundsRect(), (TRect{row.left, row.top, row.left + row.width, row.top + row.height}));
        EXPECT_EQ(frame.interlaced(), row.interlaced);
        EXPECT_EQ(frame.colorMap().count(), row.localColors);
        // The lines below dereference the control, so every frame listed in the table must carry
        // one.
        ASSERT_NE(frame.graphicControl, nullptr);
        EXPECT_EQ(frame.graphicControl->disposal(), row.disposal);
        EXPECT_EQ(frame.graphicControl->delay(), row.delay);
        EXPECT_EQ(frame.transparent, row.transparentIndex >= 0);
        // A row with -1 has no index to compare; the flag checked above is all it says.
        if (row.transparentIndex >= 0) {
            EXPECT_EQ(frame.graphicControl->transparentIndex(), row.transparentIndex);
        }
        EXPECT_FALSE(frame.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(GifTestSuite, CorpusMetadata, ::testing::ValuesIn(metadataFiles()),
                         [](const auto& testCase) { return testNameOf(testCase.param); });

}  // namespace
}  // namespace tarvo::testing
