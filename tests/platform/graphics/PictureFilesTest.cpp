// Picture files: which reader a file's first bytes choose, BMPs through that choice, and reading and writing
// real files on disk.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureFiles.h"
#include "tests/platform/graphics/BitmapHelpers.h"

namespace tarvo::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Reads from the first byte. The picture is used after this local stream is gone, so it must not
// depend on it.
std::unique_ptr<TBitmap> read(const Bytes& bytes) {
    TMemoryStream stream(bytes);
    return readPicture(stream);
}

// Uses the bitmap's own writer, so the tests below read back what the library saves rather than a
// hand-made file.
Bytes bmpOf(TBitmap& bitmap) {
    TMemoryStream stream;
    bitmap.saveToStream(stream);
    return stream.bytes();
}

TEST(ReadPicture, FirstBytesOfNoFormatWeReadAreAnUnknownFormat) {
    struct Case {
        const char* name;
        Bytes file;
    };
    // Several cases are near misses: P5 and P3 share their first letter with P6, a single B or P
    // is only half a signature, and the last one differs from a PNG signature in letter case
    // alone.
    const Case cases[] = {
        {"empty", {}},
        {"GIF", bytesOf("GIF89a")},
        {"grey PPM", bytesOf("P5 1 1 255\n\x7f")},
        {"plain PPM", bytesOf("P3 1 1 255\n1 2 3\n")},
        {"a single B", bytesOf("B")},
        {"a single P", bytesOf("P")},
        {"three bytes of a PNG", Bytes{0x89, 'P', 'N'}},
        {"PNG in lower case", Bytes{0x89, 'p', 'n', 'g', '\r', '\n', 0x1A, '\n'}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            read(test.file);
            // Reached only when read returns normally; without it a file accepted by mistake would
            // pass the test in silence.
            ADD_FAILURE() << "read";
        } catch (const EInvalidGraphic& error) {
            EXPECT_EQ(error.message(), "Unknown picture format");
        }
    }
}

// A BMP reads as its colours, opaque and 24-bit whatever its own format.
TEST(ReadPicture, ABmpBecomesAnOpaque24BitPicture) {
    for (const TPixelFormat format : AllFormats) {
        SCOPED_TRACE(formatName(format));
        // The width of 13 makes row padding matter: at 24 bits a row takes 39 bytes and a BMP pads
        // it to 40, so a reader that ignored the padding would shift each following row.
        const auto bitmap = makeBitmap(format, 13, 5);
        fillNoise(*bitmap, 9);
        const auto back = read(bmpOf(*bitmap));
        // Comparing names instead of enum values makes a failure print the format in words.
        EXPECT_EQ(formatName(back->pixelFormat()), formatName(TPixelFormat::pf24bit));
        EXPECT_EQ(colorsOf(*back), colorsOf(*bitmap));
    }
}

TEST(ReadPicture, ABadBmpKeepsTheBmpReadersError) {
    const auto bitmap = makeBitmap(TPixelFormat::pf24bit, 13, 5);
    Bytes bytes = bmpOf(*bitmap);
    // One byte short at the end, while the first bytes still say BMP. The BMP reader is therefore
    // chosen, and its message must come through instead of "Unknown picture format".
    bytes.resize(bytes.size() - 1);
    try {
        read(bytes);
        ADD_FAILURE() << "read";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(error.message(), "Bitmap image is not valid");
    }
}

TEST(ReadPicture, ABmpIsReadFromTheStreamsPosition) {
    const auto bitmap = makeBitmap(TPixelFormat::pf8bit, 4, 4);
    fillNoise(*bitmap, 2);
    // The six leading bytes themselves start with BM, so a reader that went back to the start of
    // the stream would still choose BMP and then fail on the junk. The real file begins at
    // position 6, and offsets inside it count from there.
    Bytes bytes = bytesOf("BMjunk");
    const Bytes bmp = bmpOf(*bitmap);
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    TMemoryStream stream(bytes);
    stream.setPosition(6);
    EXPECT_EQ(colorsOf(*readPicture(stream)), colorsOf(*bitmap));
}

// ---- files on disk ----

class PictureFile : public ::testing::Test {
protected:
    // mkdtemp overwrites the six X's in place and makes the folder, hence the writable buffer and
    // the copy into folder_ only afterwards. Each test gets a folder of its own, which lets it
    // check the complete listing.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvo-pictures-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // A file that cannot be opened gives no bytes, so comparing with expected content that is not
    // empty also proves the file exists.
    Bytes contentOf(const std::filesystem::path& path) const {
        std::ifstream file(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(file), {});
    }
    // directory_iterator promises no order, so the names are sorted to make the comparison stable.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path folder_;
};

TEST_F(PictureFile, AWrittenPngReadsBack) {
    const auto bitmap = makeBitmap(TPixelFormat::pf24bit, 21, 9);
    fillNoise(*bitmap, 4);
    const auto path = folder_ / "picture.png";
    writePNGFile(*bitmap, path);
    const auto back = readPictureFile(path);
    EXPECT_EQ(colorsOf(*back), colorsOf(*bitmap));
    // The listing shows that writing left no helper file beside the picture.
    EXPECT_EQ(listing(), std::vector<std::string>{"picture.png"});
}

TEST_F(PictureFile, WritingReplacesAFileWhole) {
    // The old content is 100000 bytes, far more than a 3 x 2 PNG needs, so anything left of it
    // would show up behind the new bytes.
    const auto path = folder_ / "picture.png";
    { std::ofstream(path) << std::string(100000, 'x'); }
    const auto bitmap = makeBitmap(TPixelFormat::pf8bit, 3, 2);
    fillNoise(*bitmap, 8);
    writePNGFile(*bitmap, path);
    TMemoryStream written;
    writePNG(*bitmap, written);
    // Relies on the same bitmap encoding to the same bytes twice, once to disk and once to memory.
    EXPECT_EQ(contentOf(path), written.bytes());
    EXPECT_EQ(listing(), std::vector<std::string>{"picture.png"});
}

TEST_F(PictureFile, AFailedWriteLeavesTheFileAsItWas) {
    const auto path = folder_ / "picture.png";
    { std::ofstream(path) << "old"; }
    // A picture without pixels cannot be written as a PNG, which makes the write fail without
    // needing a disk error.
    const auto empty = makeBitmap(TPixelFormat::pf24bit, 0, 0);
    EXPECT_THROW(writePNGFile(*empty, path), EInvalidGraphicOperation);
    // The old bytes must survive and no half-written file may remain next to them.
    EXPECT_EQ(contentOf(path), bytesOf("old"));
    EXPECT_EQ(listing(), std::vector<std::string>{"picture.png"});
}

TEST_F(PictureFile, FilesThatCannotBeOpenedOrMadeGiveTheSystemsReason) {
    const auto missing = folder_ / "absent.png";
    try {
        readPictureFile(missing);
        ADD_FAILURE() << "read";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.message(), "Cannot open file \"" + missing.string() + "\". No such file or directory");
    }
    // A folder can be opened for reading on POSIX systems; it is the read that fails. Hence
    // another exception class than above, and a message with the system's reason alone, without
    // the path.
    try {
        readPictureFile(folder_);
        ADD_FAILURE() << "read";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.message(), "Is a directory");
    }
    // The parent folder does not exist, and writing is expected to report that rather than create
    // it.
    const auto inMissingFolder = folder_ / "absent" / "picture.png";
    const auto bitmap = makeBitmap(TPixelFormat::pf24bit, 2, 2);
    try {
        writePNGFile(*bitmap, inMissingFolder);
        ADD_FAILURE() << "written";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.message(),
                  "Cannot create file \"" + inMissingFolder.string() + "\". No such file or directory");
    }
}

TEST_F(PictureFile, PpmAndBmpFilesAreReadToo) {
    const auto bitmap = makeBitmap(TPixelFormat::pf24bit, 2, 1);
    bitmap->setPixelColor(0, 0, rgb(1, 2, 3));
    bitmap->setPixelColor(1, 0, rgb(250, 251, 252));
    // Both files hold the same two pixels, though a BMP stores blue first and a PPM red first.
    // Since the three channels of each pixel differ, a reader that mixed up the order would give
    // other colours.
    bitmap->saveToFile((folder_ / "picture.bmp").string());
    { std::ofstream(folder_ / "picture.ppm", std::ios::binary) << "P6 2 1 255\n\x01\x02\x03\xfa\xfb\xfc"; }
    EXPECT_EQ(colorsOf(*readPictureFile(folder_ / "picture.bmp")), colorsOf(*bitmap));
    EXPECT_EQ(colorsOf(*readPictureFile(folder_ / "picture.ppm")), colorsOf(*bitmap));
}

}  // namespace
}  // namespace tarvo::testing
