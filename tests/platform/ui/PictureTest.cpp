/*
 * Checks how a picture holds its graphic. assign() and setGraphic() leave the picture with a copy
 * of its own, takeGraphic() keeps the very object handed over, and a null graphic empties the
 * picture. Events raised by the held graphic are expected to come out of the picture's onChange
 * and onProgress, counted here by lambdas. Pointers are compared to tell a copy from the same
 * object, and sizes and pixels to tell that the content came along. The GIF case also depends on
 * order: the engine and the class registration must be in place before the image is loaded and
 * copied.
 */
#include "platform/ui/Picture.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "gif/Engine.h"
#include "gif/GIFImage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"
#include "tests/support/GifBuilder.h"

namespace tarvo {
namespace {

// Every pixel gets the same colour, and 24 bits keep all three 8-bit channels, so whichever pixel
// a test reads back must equal the colour passed in.
std::unique_ptr<TBitmap> solidBitmap(int width, int height, TColor color) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->setPixelFormat(TPixelFormat::pf24bit);
    bitmap->setSize(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) bitmap->setPixelColor(x, y, color);
    }
    return bitmap;
}

// A graphic class that no picture knows.
class TOddGraphic final : public TGraphic {
public:
    // This name is what the conversion error is expected to quote.
    const char* className() const override { return "TOddGraphic"; }
    int width() const override { return 1; }
    int height() const override { return 1; }
    void setWidth(int) override {}
    void setHeight(int) override {}
    bool empty() const override { return false; }
    void draw(TCanvas&, const TRect&) override {}
    void loadFromStream(TStream&) override {}
    void saveToStream(TStream&) override {}
};

TEST(Picture, AssigningAGraphicMakesACopyOfItsClass) {
    const auto original = solidBitmap(3, 2, rgb(10, 20, 30));
    TPicture picture;
    int changes = 0;
    // Attached before the assignment, so that the assignment itself is counted.
    picture.onChange = [&](TObject&) { ++changes; };
    picture.assign(original.get());
    ASSERT_NE(picture.graphic(), nullptr);
    EXPECT_NE(picture.graphic(), original.get());
    EXPECT_STREQ(picture.graphic()->className(), "TBitmap");
    EXPECT_EQ(picture.width(), 3);
    EXPECT_EQ(picture.height(), 2);
    EXPECT_EQ(changes, 1);
    // The copy is the picture's own: changing the original leaves it alone.
    original->setPixelColor(0, 0, rgb(255, 0, 0));
    EXPECT_EQ(static_cast<TBitmap*>(picture.graphic())->pixelColor(0, 0), rgb(10, 20, 30));
}

TEST(Picture, ChangesOfTheGraphicReachThePictureAndProgressIsPassedOn) {
    TPicture picture;
    // The temporary bitmap dies at the end of this statement, so the picture can only go on
    // working with a copy. The handlers are attached afterwards, which keeps this first assignment
    // out of the counts.
    picture.setGraphic(solidBitmap(2, 2, rgb(1, 2, 3)).get());
    int changes = 0;
    int progressEvents = 0;
    picture.onChange = [&](TObject&) { ++changes; };
    picture.onProgress = [&](TObject&, TProgressStage, int, bool, const TRect&, const std::string&) {
        ++progressEvents;
    };
    picture.graphic()->changed(*picture.graphic());
    picture.graphic()->progress(*picture.graphic(), TProgressStage::psStarting, 0, false, {}, "Loading...");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(progressEvents, 1);
}

TEST(Picture, AnUnknownClassFailsAndKeepsThePreviousGraphic) {
    TPicture picture;
    picture.setGraphic(solidBitmap(2, 2, rgb(1, 2, 3)).get());
    // Only the address is remembered: finding it again at the end shows that the failed assignment
    // did not replace the graphic.
    const TGraphic* before = picture.graphic();
    TOddGraphic odd;
    try {
        picture.assign(&odd);
        FAIL() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_STREQ(error.what(), "Cannot assign a TOddGraphic to a TPicture");
    }
    EXPECT_EQ(picture.graphic(), before);
}

TEST(Picture, NoneEmptiesItAndAnotherPictureIsCopied) {
    TPicture source;
    source.setGraphic(solidBitmap(4, 1, rgb(9, 9, 9)).get());
    TPicture picture;
    picture.assign(&source);
    ASSERT_NE(picture.graphic(), nullptr);
    EXPECT_NE(picture.graphic(), source.graphic());
    EXPECT_EQ(picture.width(), 4);
    picture.assign(nullptr);
    EXPECT_EQ(picture.graphic(), nullptr);
    EXPECT_EQ(picture.width(), 0);
}

TEST(Picture, TakingAGraphicKeepsThatVeryGraphicAndLetsThePreviousOneGo) {
    TPicture picture;
    int changes = 0;
    picture.onChange = [&](TObject&) { ++changes; };
    auto first = solidBitmap(3, 2, rgb(10, 20, 30));
    // Read before the move, since the unique_ptr is null afterwards.
    const TGraphic* taken = first.get();
    picture.takeGraphic(std::move(first));
    EXPECT_EQ(picture.graphic(), taken);
    EXPECT_EQ(changes, 1);
    // Its changes are the picture's, as a copy's would be.
    picture.graphic()->changed(*picture.graphic());
    EXPECT_EQ(changes, 2);

    // Replacing a graphic counts as one change, not one for the old and one for the new: the count
    // goes from 2 to 3 here, and emptying the picture makes it 4.
    picture.takeGraphic(solidBitmap(5, 1, rgb(1, 1, 1)));
    EXPECT_NE(picture.graphic(), nullptr);
    EXPECT_EQ(picture.width(), 5);
    EXPECT_EQ(changes, 3);
    picture.takeGraphic(nullptr);
    EXPECT_EQ(picture.graphic(), nullptr);
    EXPECT_EQ(changes, 4);
}

TEST(Picture, LoadsABitmapFileFromMemory) {
    TMemoryStream file;
    solidBitmap(5, 3, rgb(200, 100, 50))->saveToStream(file);
    TPicture picture;
    picture.loadBitmap(file.bytes());
    EXPECT_STREQ(picture.graphic()->className(), "TBitmap");
    EXPECT_EQ(picture.width(), 5);
    // The far corner of a 5 x 3 bitmap, so the whole pixel area has to be read correctly to get
    // here.
    EXPECT_EQ(static_cast<TBitmap*>(picture.graphic())->pixelColor(4, 2), rgb(200, 100, 50));
}

TEST(Picture, AGIFImageIsCopiedIntoANewGIFImage) {
    startUpGIFEngine();
    // The factory makes an empty image under this class name, for the picture to copy into; a
    // class without a registration is refused, as TOddGraphic is above.
    registerPictureClass("TGIFImage", [] { return std::unique_ptr<TGraphic>(std::make_unique<TGIFImage>()); });
    const std::vector<std::uint8_t> indices(6, 1);
    const auto bytes = testing::GifBuilder()
                           .header("GIF89a")
                           .screen(3, 2)
                           .globalColors({{0, 0, 0}, {255, 255, 255}})
                           .image(0, 0, 3, 2)
                           .pixels(indices)
                           .image(1, 1, 1, 1)
                           .pixels(std::vector<std::uint8_t>{0})
                           .trailer()
                           .bytes();
    auto loaded = std::make_unique<TGIFImage>();
    TMemoryStream stream(bytes);
    loaded->loadFromStream(stream);
    TPicture picture;
    picture.setGraphic(loaded.get());
    // The original is destroyed before the copy is looked at, so the frames counted below must be
    // the copy's own.
    loaded.reset();
    auto* copy = dynamic_cast<TGIFImage*>(picture.graphic());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->frames().count(), 2);
    EXPECT_EQ(picture.width(), 3);
    EXPECT_EQ(picture.height(), 2);
    // Destroys the held GIF image first: the picture itself lives to the end of the test, and
    // would otherwise still hold the image after the engine is shut down.
    picture.setGraphic(nullptr);
    unregisterPictureClass("TGIFImage");
    shutDownGIFEngine();
}

}  // namespace
}  // namespace tarvo
