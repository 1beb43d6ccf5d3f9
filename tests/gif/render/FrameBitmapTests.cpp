// Frame bitmaps, masks and palettes: what is built, when it is built again, which palette a frame gets,
// and what the progress listener hears.

#include <gtest/gtest.h>

#include "gif/Engine.h"
#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "gif/render/FrameBitmap.h"
#include "gif/render/FrameDrawing.h"
#include "platform/graphics/Canvas.h"
#include "tests/gif/render/RenderTestHelpers.h"

namespace tarvo::testing {
namespace {

// Follows a frame from its loaded pixels to the objects cached for drawing it: the bitmap, the
// mask and the palette. frameBitmapOf builds the bitmap on first request, hasFrameMask starts such
// a build when a mask is still due, and framePaletteOf and imagePaletteOf decide whose colours are
// used. The tests look straight into frame.drawing and image.drawing to see what is cached, and
// count progress events to tell a build from a cached answer. The later tests cover copying,
// assigning to a bitmap and loading, where two settings of the shared gifEngine() are changed and
// put back.
const std::vector<Rgb> twoColors{{200, 10, 20}, {30, 40, 250}};

// Each build sends one psStarting, so counting them counts builds. Loading sends one as well, so a
// recorder meant to count builds alone is attached after loadGif.
int buildsSeen(const ProgressRecorder& progress) {
    const std::vector<TProgressStage> stages = progress.stages();
    return static_cast<int>(std::count(stages.begin(), stages.end(), TProgressStage::psStarting));
}

TEST(FrameBitmap, ATwoColorFrameGivesAnEightBitBitmapWithTheColorsThen254BlackEntries) {
    TGIFImage image;
    loadGif(image, oneFrameGif(3, 2, twoColors, {0, 1, 5, 1, 0, 1}));
    TBitmap* bitmap = frameBitmapOf(*image.frames().frame(0));
    ASSERT_NE(bitmap, nullptr);

    EXPECT_EQ(bitmap->pixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(bitmap->width(), 3);
    EXPECT_EQ(bitmap->height(), 2);
    const std::vector<TPaletteEntry>& table = bitmap->colorTable();
    // The table is filled up to 256 entries so that any 8-bit index has a colour, even one the
    // GIF's own table does not cover.
    ASSERT_EQ(table.size(), 256u);
    EXPECT_EQ(table[0], (TPaletteEntry{200, 10, 20, table[0].flags}));
    EXPECT_EQ(table[1], (TPaletteEntry{30, 40, 250, table[1].flags}));
    for (std::size_t i = 2; i < 256; ++i)
        EXPECT_TRUE(table[i].red == 0 && table[i].green == 0 && table[i].blue == 0) << "entry " << i;
    EXPECT_EQ(indicesOf(*bitmap), (Bytes{0, 1, 5, 1, 0, 1})) << "indices go over unchanged";
    EXPECT_EQ(bitmap->pixelColor(2, 0), rgb(0, 0, 0)) << "index 5 lies beyond the two colours";
    EXPECT_EQ(bitmap->pixelColor(0, 1), rgb(30, 40, 250));
}

TEST(FrameBitmap, IsBuiltOnceAndThenServedFromTheCache) {
    TGIFImage image;
    loadGif(image, oneFrameGif(2, 2, twoColors, {0, 1, 1, 0}));
    ProgressRecorder progress;
    progress.attachTo(image);
    TGIFSubImage& frame = *image.frames().frame(0);
    TBitmap* first = frameBitmapOf(frame);
    EXPECT_EQ(frameBitmapOf(frame), first);
    EXPECT_EQ(frame.drawing.bitmap.get(), first);
    // The count proves that the second request did no work, which comparing pointers alone would
    // not show.
    EXPECT_EQ(buildsSeen(progress), 1);
}

TEST(FrameBitmap, AnEmptyFrameBuildsNothingAndReportsNothing) {
    TGIFImage image;
    loadGif(image, oneFrameGif(2, 2, twoColors, {0, 1, 1, 0}));
    ProgressRecorder progress;
    progress.attachTo(image);
    auto empty = std::make_unique<TGIFSubImage>(&image);
    // The reference is taken before the frame is moved into the image. It stays valid because the
    // move hands over ownership of the object and leaves the object itself where it is.
    TGIFSubImage& frame = *empty;
    image.addFrame(std::move(empty));
    EXPECT_EQ(frameBitmapOf(frame), nullptr);
    EXPECT_EQ(frame.drawing.bitmap, nullptr);
    EXPECT_TRUE(progress.events.empty());
}

TEST(FrameBitmap, ReportsRenderingProgressEvery32RowsWithTheFrameAsSender) {
    TGIFImage image;
    loadGif(image, oneFrameGif(3, 70, twoColors, Bytes(3 * 70, 1)));
    ProgressRecorder progress;
    progress.attachTo(image);
    TGIFSubImage& frame = *image.frames().frame(0);
    ASSERT_NE(frameBitmapOf(frame), nullptr);

    EXPECT_EQ(progress.stages(), (std::vector<TProgressStage>{TProgressStage::psStarting, TProgressStage::psRunning,
                                                              TProgressStage::psRunning, TProgressStage::psRunning,
                                                              TProgressStage::psEnding}));
    // The percentages are rounded, not cut off: 32 * 100 / 70 is 45.7 and is reported as 46, while
    // 64 * 100 / 70 is 91.4 and is reported as 91.
    EXPECT_EQ(progress.percents(), (std::vector<int>{0, 0, 46, 91, 100})) << "rows 0, 32 and 64 of 70";
    for (const RecordedProgress& event : progress.events) {
        EXPECT_EQ(event.sender, &frame);
        EXPECT_EQ(event.message, msg::Rendering);
        EXPECT_FALSE(event.redrawNow);
        EXPECT_TRUE(event.rect.isEmpty());
    }
}

// EAbort is the quiet way for a listener to stop a build: frameBitmapOf catches it and returns
// null. The listener still hears psEnding, with 0 percent in place of the 100 of a finished build,
// so a start is matched by an end.
TEST(FrameBitmap, ASilentAbortFromTheListenerLeavesNoBitmapAndALaterRequestTriesAgain) {
    TGIFImage image;
    loadGif(image, oneFrameGif(2, 2, twoColors, {0, 1, 1, 0}, 1));
    ProgressRecorder progress;
    image.onProgress = [&](TObject& sender, TProgressStage stage, int percent, bool redraw, const TRect& rect,
                           const std::string& message) {
        progress.events.push_back({&sender, stage, percent, redraw, rect, message});
        // Throwing only at psRunning lets the starting and ending reports through, so the closing
        // report can be checked.
        if (stage == TProgressStage::psRunning) throw EAbort();
    };
    TGIFSubImage& frame = *image.frames().frame(0);
    EXPECT_EQ(frameBitmapOf(frame), nullptr);
    EXPECT_EQ(frame.drawing.bitmap, nullptr);
    EXPECT_EQ(progress.stages().back(), TProgressStage::psEnding);
    EXPECT_EQ(progress.percents().back(), 0);

    // Nothing was cached by the aborted build, so with the listener gone the same call builds the
    // bitmap from the start.
    image.onProgress = nullptr;
    EXPECT_NE(frameBitmapOf(frame), nullptr);
    // The failed build had already taken the mask off the to-do list: the frame now draws opaque.
    EXPECT_FALSE(frame.drawing.needMask);
    EXPECT_EQ(frame.drawing.mask, nullptr);
    EXPECT_FALSE(hasFrameMask(frame));
}

// Only the silent abort is swallowed. Any other exception type reaches the caller with its message
// intact, and the half-made bitmap is not kept in the cache.
TEST(FrameBitmap, OtherErrorsFromTheListenerPassToTheCaller) {
    TGIFImage image;
    loadGif(image, oneFrameGif(2, 2, twoColors, {0, 1, 1, 0}));
    image.onProgress = [](TObject&, TProgressStage stage, int, bool, const TRect&, const std::string&) {
        if (stage == TProgressStage::psRunning) throw EInvalidGraphic("listener failed");
    };
    TGIFSubImage& frame = *image.frames().frame(0);
    EXPECT_EQ(errorOf<EInvalidGraphic>([&] { frameBitmapOf(frame); }), "listener failed");
    EXPECT_EQ(frame.drawing.bitmap, nullptr);
}

TEST(FrameBitmap, AReplacedPaletteMakesTheEndOfABuildAskForARedrawAndTellTheImage) {
    TGIFImage image;
    loadGif(image, oneFrameGif(2, 2, twoColors, {0, 1, 1, 0}));
    ProgressRecorder progress;
    progress.attachTo(image);
    std::vector<const TObject*> changes;
    image.onChange = [&](TObject& sender) { changes.push_back(&sender); };
    // The flag marks the palette as replaced. The build's last report then asks for an immediate
    // redraw, and the one change notice names the image as its sender, not the frame that was
    // built.
    image.setPaletteModified(true);
    frameBitmapOf(*image.frames().frame(0));
    ASSERT_FALSE(progress.events.empty());
    EXPECT_TRUE(progress.events.back().redrawNow);
    EXPECT_EQ(changes, (std::vector<const TObject*>{&image}));
}

// --- masks

TEST(FrameMask, MarksTransparentPixelsOnRowsOfAnyWidth) {
    // 17 pixels: the mask's rows are two 16-bit words in the making.
    Bytes indices(17 * 2, 0);
    // The marks sit at the edges of bytes and of the 16-bit word: 7 and 8 are on either side of a
    // byte boundary, 15 and 16 on either side of a word boundary. A slip in bit order or in
    // flushing a full word would move or lose one of them.
    for (int x : {0, 7, 8, 15, 16}) indices[std::size_t(x)] = 1;
    for (int x : {1, 16}) indices[std::size_t(17 + x)] = 1;
    TGIFImage image;
    loadGif(image, oneFrameGif(17, 2, twoColors, indices, 1));
    TGIFSubImage& frame = *image.frames().frame(0);
    ASSERT_TRUE(hasFrameMask(frame));
    ASSERT_NE(frame.drawing.mask, nullptr);
    EXPECT_EQ(frame.drawing.mask->pixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(maskPicture(*frame.drawing.mask), "#......##......##\n.#..............#\n");
    // This holds for a frame that is not dithered. A dithered one stores a fill index in its
    // transparent pixels instead.
    EXPECT_EQ(indicesOf(*frame.drawing.bitmap), indices) << "transparent pixels keep their own index in the bitmap";
}

// The transparency flag only says that a mask may be needed, and it takes a build to find out
// whether any pixel uses the index. The outcome is remembered even when it is negative, so the
// second question costs no build although the mask is still null.
TEST(FrameMask, AFrameWithTheFlagButNoTransparentPixelGetsNoMaskAndIsNotBuiltAgain) {
    TGIFImage image;
    loadGif(image, oneFrameGif(4, 1, twoColors, {0, 0, 0, 0}, 1));
    ProgressRecorder progress;
    progress.attachTo(image);
    TGIFSubImage& frame = *image.frames().frame(0);
    ASSERT_TRUE(frame.transparent);
    EXPECT_FALSE(hasFrameMask(frame));
    EXPECT_FALSE(hasFrameMask(frame));
    EXPECT_EQ(frame.drawing.mask, nullptr);
    EXPECT_EQ(buildsSeen(progress), 1);
}

// Without the transparency flag the answer is known at once, so asking for the mask must not set
// off a build.
TEST(FrameMask, AnOpaqueFrameHasNoMaskAndNeedsNoBuild) {
    TGIFImage image;
    loadGif(image, oneFrameGif(4, 1, twoColors, {1, 1, 1, 1}));
    ProgressRecorder progress;
    progress.attachTo(image);
    EXPECT_FALSE(hasFrameMask(*image.frames().frame(0)));
    EXPECT_EQ(buildsSeen(progress), 0);
}

TEST(FrameMask, ABitmapBuiltWithoutItsMaskIsBuiltAgainWithIt) {
    TGIFImage image;
    loadGif(image, oneFrameGif(4, 1, twoColors, {0, 1, 0, 1}, 1));
    ProgressRecorder progress;
    progress.attachTo(image);
    TGIFSubImage& frame = *image.frames().frame(0);
    // A cached bitmap alone is not enough while a mask is due, because the mask is made in the
    // same pass over the pixels. The empty bitmap planted here has no size, so the width of 4
    // checked below shows that it was replaced.
    frame.drawing.bitmap = std::make_unique<TBitmap>();  // as a copied frame arrives: bitmap, but no mask yet
    EXPECT_TRUE(hasFrameMask(frame));
    EXPECT_EQ(maskPicture(*frame.drawing.mask), ".#.#\n");
    EXPECT_EQ(frame.drawing.bitmap->width(), 4) << "the bitmap was built again with the mask";
    EXPECT_TRUE(hasFrameMask(frame));
    EXPECT_EQ(buildsSeen(progress), 1);
}

// Bitmap and mask depend on different things: the bitmap on pixels and colours, the mask on pixels
// alone. A colour change therefore drops only the bitmap, and a change of size drops both. The
// colours are local so that the change belongs to the frame itself.
TEST(FrameMask, ANewPaletteRebuildsTheBitmapOnlyWhileNewPixelsRebuildBoth) {
    TGIFImage image;
    GifBuilder gif;
    gif.header().screen(4, 1).graphicControl({.transparentIndex = 1});
    loadGif(image, gif.image(0, 0, 4, 1).localColors(twoColors).pixels(Bytes{0, 1, 1, 0}).trailer().bytes());
    TGIFSubImage& frame = *image.frames().frame(0);
    ASSERT_TRUE(hasFrameMask(frame));
    const TBitmap* mask = frame.drawing.mask.get();

    std::vector<const TObject*> changes;
    image.onChange = [&](TObject& sender) { changes.push_back(&sender); };
    frame.colorMap().addColor(rgb(1, 2, 3));  // the local colours change: the cached palette goes
    EXPECT_EQ(frame.drawing.bitmap, nullptr);
    EXPECT_EQ(frame.drawing.mask.get(), mask) << "the mask depends on the pixels alone";
    EXPECT_TRUE(image.paletteModified());
    EXPECT_EQ(changes, (std::vector<const TObject*>{&frame}));
    ASSERT_NE(frameBitmapOf(frame), nullptr);
    // The rebuild leaves the mask object alone because none is due. The same pointer as before
    // shows that it was neither remade nor copied.
    EXPECT_EQ(frame.drawing.mask.get(), mask);
    EXPECT_EQ(frame.drawing.bitmap->colorTable()[2],
              (TPaletteEntry{1, 2, 3, frame.drawing.bitmap->colorTable()[2].flags}));

    // A new size invalidates the pixels, so the bitmap and the mask both go, and needMask is set
    // again so that the next build makes a new one.
    frame.setWidth(2);
    EXPECT_EQ(frame.drawing.bitmap, nullptr);
    EXPECT_EQ(frame.drawing.mask, nullptr);
    EXPECT_TRUE(frame.drawing.needMask);
}

// --- palettes

TEST(FramePalette, AFrameOnTheGlobalColorsUsesTheImagePaletteAndOneWithLocalColorsItsOwn) {
    GifBuilder gif;
    gif.header().screen(2, 1).globalColors(twoColors);
    gif.image(0, 0, 2, 1).pixels(Bytes{0, 1});
    gif.image(0, 0, 2, 1).localColors({{1, 1, 1}, {2, 2, 2}}).pixels(Bytes{0, 1});
    TGIFImage image;
    loadGif(image, gif.trailer().bytes());
    TGIFSubImage& global = *image.frames().frame(0);
    TGIFSubImage& local = *image.frames().frame(1);

    const TPalette* imagePalette = imagePaletteOf(image);
    ASSERT_NE(imagePalette, nullptr);
    EXPECT_EQ(imagePalette, image.drawing.globalPalette.get()) << "cached in the image";
    EXPECT_EQ(imagePalette->entries()[1].blue, 250);
    // A frame without local colours hands out the image's own palette object, so the image stays
    // its sole owner and the frame's cache stays empty.
    EXPECT_EQ(framePaletteOf(global), imagePalette);
    EXPECT_EQ(global.drawing.localPalette, nullptr) << "a borrowed palette is not cached in the frame";

    const TPalette* own = framePaletteOf(local);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own, local.drawing.localPalette.get());
    EXPECT_EQ(own->entryCount(), 2);
    EXPECT_EQ(own->entries()[1].red, 2);

    ASSERT_NE(frameBitmapOf(local), nullptr);
    // The answer changes with the build: before it the palette cached in the frame, after it the
    // one the bitmap holds. Code that needs the current palette should ask again after a build and
    // not keep the earlier pointer.
    EXPECT_EQ(framePaletteOf(local), local.drawing.bitmap->palette()) << "once built, the bitmap's own palette";
    EXPECT_EQ(local.drawing.bitmap->pixelColor(1, 0), rgb(2, 2, 2));
    EXPECT_EQ(frameBitmapOf(global)->pixelColor(1, 0), rgb(30, 40, 250));
}

// With no local and no global table the colours come from frame 0. The borrowed palette is cached
// neither in the borrower nor in the image, so frame 0 remains its one owner. The borrower's first
// pixel has index 1 and so shows frame 0's second colour, 30, 40, 250.
TEST(FramePalette, WithoutGlobalColorsAFrameBorrowsFrameZerosPalette) {
    GifBuilder gif;
    gif.header().screen(2, 1);
    gif.image(0, 0, 2, 1).localColors(twoColors).pixels(Bytes{0, 1});
    gif.image(0, 0, 2, 1).pixels(Bytes{1, 0});
    TGIFImage image;
    loadGif(image, gif.trailer().bytes());
    TGIFSubImage& borrower = *image.frames().frame(1);

    EXPECT_EQ(framePaletteOf(borrower), framePaletteOf(*image.frames().frame(0)));
    EXPECT_EQ(borrower.drawing.localPalette, nullptr);
    EXPECT_EQ(image.drawing.globalPalette, nullptr) << "nor in the image";
    ASSERT_NE(frameBitmapOf(borrower), nullptr);
    EXPECT_EQ(borrower.drawing.bitmap->pixelColor(0, 0), rgb(30, 40, 250));
}

TEST(FramePalette, WithNoColorTableAnywhereTheLookupFailsAndLeavesNoBitmap) {
    GifBuilder gif;
    gif.header().screen(2, 1);
    gif.image(0, 0, 2, 1).pixels(Bytes{0, 1});
    gif.image(0, 0, 2, 1).pixels(Bytes{1, 0});
    TGIFImage image;
    loadGif(image, gif.trailer().bytes());
    ProgressRecorder progress;
    progress.attachTo(image);

    // Frame 0 has no earlier frame to turn to and frame 1 falls back on frame 0, so both ways must
    // end in the same error and not in a null palette or an endless search.
    for (int index : {0, 1}) {
        TGIFSubImage& frame = *image.frames().frame(index);
        EXPECT_EQ(errorOf<GIFException>([&] { frameBitmapOf(frame); }), msg::NoColorTable) << "frame " << index;
        EXPECT_EQ(frame.drawing.bitmap, nullptr);
    }
    EXPECT_EQ(errorOf<GIFException>([&] { imagePaletteOf(image); }), msg::NoColorTable);
    EXPECT_FALSE(image.insidePaletteQuery()) << "the guard is cleared however the lookup ends";
    // The last report stays at 0, as after an abort, which tells it from the 100 of a finished
    // build.
    EXPECT_EQ(progress.percents().back(), 0);
}

// The composite bitmap's palette comes first, then the one cached in the image. While no composite
// bitmap exists, repeated queries return the same cached object.
TEST(ImagePalette, PrefersTheCompositeBitmapsPaletteThenTheCachedOne) {
    TGIFImage image;
    loadGif(image, oneFrameGif(2, 1, twoColors, {0, 1}));
    const TPalette* global = imagePaletteOf(image);
    EXPECT_EQ(image.palette(), global) << "the graphic's palette query answers the same";
    EXPECT_EQ(imagePaletteOf(image), global);

    TBitmap* composite = newCompositeBitmap(image);
    ASSERT_NE(composite->palette(), nullptr);
    EXPECT_NE(composite->palette(), global) << "the composite bitmap holds a copy";
    EXPECT_EQ(composite->palette()->entries(), global->entries());
    // From here on the answer is a different object with the same entries. The cached palette is
    // not freed when the composite bitmap is made, so the older pointer could still be read for
    // the comparison above.
    EXPECT_EQ(imagePaletteOf(image), composite->palette());
}

TEST(CompositeBitmap, HasTheScreensSizeAndTellsTheImageWhenDrawnOn) {
    TGIFImage image;
    loadGif(image, oneFrameGif(5, 3, twoColors, Bytes(15, 0)));
    TBitmap* composite = newCompositeBitmap(image);
    // Despite its name the function makes the bitmap once: a second call returns the one already
    // cached in the image.
    EXPECT_EQ(newCompositeBitmap(image), composite);
    EXPECT_EQ(image.drawing.compositeBitmap.get(), composite);
    EXPECT_EQ(composite->width(), 5);
    EXPECT_EQ(composite->height(), 3);

    int changes = 0;
    image.onChange = [&](TObject&) { ++changes; };
    // The flag is cleared first, so finding it set afterwards can only be the work of the drawing
    // call.
    image.setModified(false);
    composite->canvas().fillRect({0, 0, 5, 3});
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(image.modified());
}

// --- the model's ways in

TEST(FrameBitmapCopies, ACopiedFrameTakesTheBuiltBitmapButNotTheMask) {
    TGIFImage source;
    loadGif(source, oneFrameGif(4, 1, twoColors, {0, 1, 0, 1}, 1));
    ASSERT_TRUE(hasFrameMask(*source.frames().frame(0)));
    TGIFImage copy;
    copy.assign(&source);
    TGIFSubImage& frame = *copy.frames().frame(0);
    ASSERT_NE(frame.drawing.bitmap, nullptr);
    EXPECT_NE(frame.drawing.bitmap.get(), source.frames().frame(0)->drawing.bitmap.get());
    EXPECT_TRUE(frame.drawing.bitmap->equals(*source.frames().frame(0)->drawing.bitmap));
    EXPECT_EQ(frame.drawing.mask, nullptr);
    EXPECT_TRUE(frame.drawing.needMask);
    EXPECT_TRUE(hasFrameMask(frame)) << "bitmap and mask are built together the first time";
    EXPECT_EQ(maskPicture(*frame.drawing.mask), ".#.#\n");
}

TEST(FrameBitmapCopies, AFrameWithoutABitmapIsCopiedWithoutOne) {
    TGIFImage source;
    loadGif(source, oneFrameGif(4, 1, twoColors, {0, 1, 0, 1}));
    TGIFImage copy;
    copy.assign(&source);
    // Copying must not force a build: the source was never asked for its bitmap, so there is none
    // to take over.
    EXPECT_EQ(copy.frames().frame(0)->drawing.bitmap, nullptr);
}

TEST(FrameBitmapCopies, ABitmapAssignedFromAFrameOrAnImageTakesACopyOfItsPicture) {
    GifBuilder gif;
    gif.header().screen(4, 2).globalColors(twoColors);
    gif.image(1, 0, 2, 2).pixels(Bytes{1, 0, 0, 1});
    TGIFImage image;
    loadGif(image, gif.trailer().bytes());

    TBitmap fromFrame;
    // Assigning builds what is missing: neither the frame's bitmap nor the composite existed
    // before these calls, and both are cached afterwards.
    fromFrame.assign(image.frames().frame(0));
    EXPECT_TRUE(fromFrame.equals(*image.frames().frame(0)->drawing.bitmap));

    TBitmap fromImage;
    fromImage.assign(&image);
    ASSERT_NE(image.drawing.compositeBitmap, nullptr);
    EXPECT_TRUE(fromImage.equals(*image.drawing.compositeBitmap));
    EXPECT_EQ(fromImage.width(), 4);
    // The frame sits at x 1 on the screen, so screen pixel 1 is the frame's first pixel with index
    // 1, and screen pixel 2 is its second with index 0.
    EXPECT_EQ(fromImage.pixelColor(1, 0), rgb(30, 40, 250));
    EXPECT_EQ(fromImage.pixelColor(2, 0), rgb(200, 10, 20));

    TGIFImage other;
    EXPECT_EQ(errorOf<EConvertError>([&] { image.frames().frame(0)->colorMap().assign(&image); }),
              "Cannot assign a TGIFImage to a TGIFLocalColorMap");
}

TEST(FrameBitmapLoading, RenderWhileLoadingBuildsEachFrameAsItIsRead) {
    GifBuilder gif;
    gif.header().screen(2, 1).globalColors(twoColors);
    gif.image(0, 0, 2, 1).pixels(Bytes{0, 1});
    gif.image(0, 0, 2, 1).pixels(Bytes{1, 0});
    TGIFImage image;
    ProgressRecorder progress;
    // The recorder is attached before loading this time, because the builds take place inside the
    // load.
    progress.attachTo(image);
    gifEngine().renderWhileLoading = true;
    loadGif(image, gif.trailer().bytes());
    gifEngine().renderWhileLoading = false;

    for (int i = 0; i < 2; ++i) EXPECT_NE(image.frames().frame(i)->drawing.bitmap, nullptr) << "frame " << i;
    EXPECT_EQ(buildsSeen(progress), 2 + 1) << "the load itself starts once, each frame's build once";
    bool loadingAskedForRedraw = false;
    // The loop keeps the value of the last running report, so the check below is about the load's
    // final one, by which time frames can already be drawn.
    for (const RecordedProgress& event : progress.events)
        if (event.message == msg::Loading && event.stage == TProgressStage::psRunning)
            loadingAskedForRedraw = event.redrawNow;
    EXPECT_TRUE(loadingAskedForRedraw);
}

// The model reaches the drawing code only through the engine's renderer pointer. Without it
// loading works and the palette query answers null, but assigning the image to a bitmap throws,
// since there is no picture to give.
TEST(FrameBitmapLoading, WithoutTheDrawingCodeTheModelStillLoadsButCannotDraw) {
    TGIFRenderer* installed = gifEngine().renderer;
    gifEngine().renderer = nullptr;
    TGIFImage image;
    loadGif(image, oneFrameGif(2, 1, twoColors, {0, 1}));
    EXPECT_EQ(image.palette(), nullptr);
    TBitmap target;
    EXPECT_THROW(target.assign(&image), std::logic_error);
    // The renderer is shared by the whole process, so later tests depend on its return. The same
    // image then answers at once, which shows that the earlier null was not remembered.
    gifEngine().renderer = installed;
    EXPECT_NE(image.palette(), nullptr);
}

}  // namespace
}  // namespace tarvo::testing
