/*
 * Checks what TCanvas draws into a bitmap, and when it tells of a change. Most drawing tests build
 * bitmaps filled with repeatable noise, put a canvas over one, set copy mode, clip or brush before
 * the call, and then read the pixels straight from the bitmap. A slow draw that works pixel by
 * pixel supplies the expected picture for a table of rectangles, drawn for each pair of source and
 * target formats. Later groups use answers worked out by hand, so that they do not lean on that
 * second implementation. The rest covers fills, copies within one bitmap, notifications around
 * nested drawing, palette selection and the rectangle helpers.
 */
#include "platform/graphics/Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"
#include "tests/platform/graphics/BitmapHelpers.h"
#include "tests/support/NamedCases.h"

namespace tarvo::testing {
namespace {

// Rows of the tables are printed by their names.
using tarvo::testing::PrintTo;

// --- handles ---

TEST(CanvasHandle, TellsWindowFromMemoryAndForgetsReleasedOnes) {
    TBitmap bitmap;
    // Kept outside the block below so that the numbers can still be looked up after both canvases
    // are destroyed.
    TDeviceContext windowHandle = 0;
    TDeviceContext memoryHandle = 0;
    {
        // Both canvases sit on the same bitmap, so a difference between their handles or object
        // types can come only from the kind passed in.
        const TCanvas window(bitmap, TCanvasKind::ckWindow);
        const TCanvas memory(bitmap, TCanvasKind::ckMemory);
        windowHandle = window.handle();
        memoryHandle = memory.handle();
        EXPECT_NE(windowHandle, 0u);
        EXPECT_NE(memoryHandle, 0u);
        EXPECT_NE(windowHandle, memoryHandle);
        EXPECT_EQ(window.kind(), TCanvasKind::ckWindow);
        EXPECT_EQ(objectTypeOf(windowHandle), TObjectType::otDC);
        EXPECT_EQ(objectTypeOf(memoryHandle), TObjectType::otMemDC);
    }
    // The destructors have run by now. A released handle has to answer otNone instead of its old
    // type, and so does 0, which the checks above rule out as the handle of a live canvas.
    EXPECT_EQ(objectTypeOf(windowHandle), TObjectType::otNone);
    EXPECT_EQ(objectTypeOf(memoryHandle), TObjectType::otNone);
    EXPECT_EQ(objectTypeOf(0), TObjectType::otNone);
}

TEST(CanvasHandle, LiveCanvasesNeverShareAHandle) {
    TBitmap bitmap;
    // Held by pointer, so erasing the front or growing the vector moves pointers while the
    // canvases themselves, and their handles, stay put.
    std::vector<std::unique_ptr<TCanvas>> canvases;
    std::set<TDeviceContext> handles;
    for (int index = 0; index < 100; ++index) {
        canvases.push_back(std::make_unique<TCanvas>(bitmap, TCanvasKind::ckMemory));
        // Index 0 creates a canvas and removes it at once; after that the oldest goes at every
        // third step. That is 34 removals for 100 creations, which leaves 66 canvases alive.
        if (index % 3 == 0) {
            canvases.erase(canvases.begin());  // churn: released numbers must not come back while in use
        }
    }
    for (const auto& canvas : canvases) {
        handles.insert(canvas->handle());
    }
    // The set drops duplicates, so two canvases with the same handle would make it smaller than
    // the vector.
    EXPECT_EQ(handles.size(), canvases.size());
}

// --- the reference: one pixel at a time, straight from the rules ---

// Nearest neighbour from the unclipped rectangles; source pixels outside the source, mask pixels outside
// the mask and mask bits of 1 leave the target alone. Answers whether any target pixel had a source (and
// mask) pixel to show, which is when the canvas tells of a change, even if the mask kept them all.
bool referenceDraw(TBitmap& target, const std::optional<TRect>& clip, const TRect& rect, const TBitmap& source,
                   const TRect& sourceRect, TCopyMode mode, const TBitmap* mask, int maskX, int maskY) {
    // Nothing is drawn and no change is reported when either rectangle is empty; the table below
    // holds empty and inverted ones on both sides.
    if (rect.isEmpty() || sourceRect.isEmpty()) {
        return false;
    }
    // One operand is widened before the subtraction, because the distance between two int edges
    // can be larger than an int holds.
    const std::int64_t width = std::int64_t{rect.right} - rect.left;
    const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
    const std::int64_t sourceWidth = std::int64_t{sourceRect.right} - sourceRect.left;
    const std::int64_t sourceHeight = std::int64_t{sourceRect.bottom} - sourceRect.top;
    bool covered = false;
    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            // Rectangles are half-open: left and top belong to them, right and bottom do not. The
            // clip {3, 2, 15, 9} lets columns 3 to 14 and rows 2 to 8 through.
            if (clip && (x < clip->left || x >= clip->right || y < clip->top || y >= clip->bottom)) {
                continue;
            }
            if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) {
                continue;
            }
            // Maps the centre of the target pixel, doubled to stay in whole numbers. For 7 source
            // columns on 3 target columns this gives 1*7/6, 3*7/6 and 5*7/6, that is columns 1, 3
            // and 5. The offset comes from the unclipped rect, so clipping cannot shift the
            // choice, and as it is not negative here the division rounds down.
            const std::int64_t column = (2 * (x - std::int64_t{rect.left}) + 1) * sourceWidth / (2 * width);
            const std::int64_t row = (2 * (y - std::int64_t{rect.top}) + 1) * sourceHeight / (2 * height);
            const std::int64_t sx = sourceRect.left + column;
            const std::int64_t sy = sourceRect.top + row;
            // The source rectangle may reach beyond the bitmap. It is not trimmed beforehand,
            // since that would change the scale; the single pixels that have no source are skipped
            // instead.
            if (sx < 0 || sx >= source.width() || sy < 0 || sy >= source.height()) {
                continue;
            }
            if (mask != nullptr) {
                // The mask follows the offset within sourceRect, not the source coordinate. With
                // sourceRect.left 4 and maskX 3, offset 0 reads source column 4 but mask column 3.
                const std::int64_t mx = maskX + column;
                const std::int64_t my = maskY + row;
                if (mx < 0 || mx >= mask->width() || my < 0 || my >= mask->height()) {
                    continue;
                }
                // Set before the bit is tested, so a pixel that the mask keeps still counts as
                // covered.
                covered = true;
                // The leftmost pixel is the highest bit of its byte: mx 3 tests 0x10 in byte 0, mx
                // 9 tests 0x40 in byte 1.
                if ((mask->scanLine(static_cast<int>(my))[mx / 8] & (0x80 >> (mx % 8))) != 0) {
                    continue;
                }
            }
            covered = true;
            TColor color = source.pixelColor(static_cast<int>(sx), static_cast<int>(sy));
            // Modes combine the colours as read from both bitmaps, never palette indexes. The
            // result goes back through setPixelColor, so an indexed target has to settle on one of
            // its own entries afterwards.
            const TColor below = target.pixelColor(x, y);
            switch (mode) {
                case TCopyMode::cmSrcCopy: break;
                case TCopyMode::cmSrcAnd: color &= below; break;
                case TCopyMode::cmSrcPaint: color |= below; break;
                case TCopyMode::cmSrcInvert: color ^= below; break;
            }
            target.setPixelColor(x, y, color);
        }
    }
    return covered;
}

// Targets: the four formats, and an 8-bit one whose table is the sources' in another order, so that
// 8-bit onto 8-bit goes by colour rather than by index.
struct TargetKind {
    const char* name;
    TPixelFormat format;
    // Tells the two 8-bit rows apart; makeTarget replaces the colour table only where this is set.
    bool reversedTable;
};
constexpr TargetKind TargetKinds[] = {{"1bit", TPixelFormat::pf1bit, false},
                                      {"8bit", TPixelFormat::pf8bit, false},
                                      {"8bit_other_table", TPixelFormat::pf8bit, true},
                                      {"24bit", TPixelFormat::pf24bit, false},
                                      {"32bit", TPixelFormat::pf32bit, false}};

// Two calls with the same arguments have to give equal pictures, because compareWithReference
// draws on one with the canvas and on the other with the reference.
std::unique_ptr<TBitmap> makeTarget(const TargetKind& kind, int width, int height, unsigned seed) {
    auto target = makeBitmap(kind.format, width, height);
    if (kind.reversedTable) {
        // The same colours as in the 8-bit sources, back to front. An index copied unchanged would
        // then show another colour, so the copy has to go through the colours.
        std::vector<TPaletteEntry> table = distinctColors(7);
        std::reverse(table.begin(), table.end());
        target->setColorTable(table);
    }
    fillNoise(*target, seed);
    return target;
}

// A 16 x 5 mask (rows padded to 16 bits) with whole bytes of 0x00 and 0xFF as well as mixed ones.
std::unique_ptr<TBitmap> makeMask() {
    const std::uint8_t rows[] = {0xFF, 0x00, 0x00, 0xFF, 0xA5, 0x3C, 0x00, 0x00, 0xFF,
                                 0xFF, 0x0F, 0xF0, 0x81, 0x7E, 0xFF, 0x00, 0x12, 0xEF};
    // The last argument is the length of a row in bytes, so row 2 is 0xA5, 0x3C. Its set bits keep
    // target pixels at mask columns 0, 2, 5, 7 and 10 to 13, and the others are drawn.
    return TBitmap::monochrome(16, 5, rows, 2);
}

// One way of placing a source on the target, run by all the CanvasDrawing tests. Edges may lie
// outside either bitmap, and right or bottom may come before left or top.
struct Geometry {
    std::string name;
    TRect rect;
    TRect sourceRect;
    // Without a value setClipRect is not called at all, so the canvas works with its initial clip,
    // the whole bitmap.
    std::optional<TRect> clip;
    // Mask pixel that belongs to the top left corner of sourceRect; only the masked test reads it.
    // With -2 and -1 the first two columns and the first row fall outside the mask and keep the
    // target.
    int maskX = 0;
    int maskY = 0;
};

class CanvasDrawing : public ::testing::TestWithParam<Geometry> {
protected:
    // The rows of the table are written for this size, for example {0, 0, 23, 11} as the full
    // target. A width of 23 also makes 1-bit rows end in the middle of a byte.
    static constexpr int TargetWidth = 23;
    static constexpr int TargetHeight = 11;

    // Draws with the canvas and with the reference on equal targets, for every pair of formats.
    void compareWithReference(TCopyMode mode, bool masked) {
        const Geometry& geometry = GetParam();
        const auto mask = makeMask();
        for (const TPixelFormat sourceFormat : AllFormats) {
            auto source = makeBitmap(sourceFormat, 17, 7);
            fillNoise(*source, 100);
            for (const TargetKind& kind : TargetKinds) {
                SCOPED_TRACE(std::string(formatName(sourceFormat)) + " onto " + kind.name);
                // Equal seeds make the two targets start out the same; the source has another
                // seed, so a pixel drawn by mistake or left out is likely to show as a difference.
                auto drawn = makeTarget(kind, TargetWidth, TargetHeight, 200);
                auto expected = makeTarget(kind, TargetWidth, TargetHeight, 200);
                const bool covered =
                    referenceDraw(*expected, geometry.clip, geometry.rect, *source, geometry.sourceRect, mode,
                                  masked ? mask.get() : nullptr, geometry.maskX, geometry.maskY);

                // Built after the reference has drawn on its own bitmap, so the two draws share
                // nothing but the source, the mask and the row of the table.
                TCanvas canvas(*drawn, TCanvasKind::ckMemory);
                int changes = 0;
                // Installed before the clip, the mode and the drawing call, so a notification from
                // merely setting the clip or the mode would be counted as well and break the
                // expected number.
                canvas.onChange = [&](TObject& sender) {
                    EXPECT_EQ(&sender, &canvas);
                    ++changes;
                };
                if (geometry.clip) {
                    canvas.setClipRect(*geometry.clip);
                }
                canvas.copyMode = mode;
                if (masked) {
                    canvas.maskedStretchBitmap(geometry.rect, *source, geometry.sourceRect, *mask, geometry.maskX,
                                               geometry.maskY);
                } else {
                    canvas.stretchBitmap(geometry.rect, *source, geometry.sourceRect);
                }

                // An ASSERT leaves the function it stands in, which is why this helper returns
                // void. The first pair of formats that differs ends the run for this geometry, and
                // the trace above names the pair.
                ASSERT_EQ(colorsOf(*drawn), colorsOf(*expected));
                // One notification for the whole draw, however many pixels it covers, and none
                // when no target pixel had a source pixel to show.
                EXPECT_EQ(changes, covered ? 1 : 0);
            }
        }
    }
};

TEST_P(CanvasDrawing, CopyMatchesTheReference) { compareWithReference(TCopyMode::cmSrcCopy, false); }
// The only masked run, and with plain copy: maskedStretchBitmap ignores copyMode, as
// MaskedDrawingAlwaysCopies checks further down.
TEST_P(CanvasDrawing, MaskedCopyMatchesTheReference) { compareWithReference(TCopyMode::cmSrcCopy, true); }
TEST_P(CanvasDrawing, AndMatchesTheReference) { compareWithReference(TCopyMode::cmSrcAnd, false); }
TEST_P(CanvasDrawing, PaintMatchesTheReference) { compareWithReference(TCopyMode::cmSrcPaint, false); }
TEST_P(CanvasDrawing, InvertMatchesTheReference) { compareWithReference(TCopyMode::cmSrcInvert, false); }

// Two rows traced: huge_rect is 2000000 wide, so target column 0 gives 2000001*17/4000000 = 8 and
// column 22 still gives 8; the whole width shows source column 8. In source_partly_outside 17
// columns starting at -3 go onto 20, so target columns 0 to 3 map to offsets 0 to 2, left of the
// source, and stay untouched. Row names become part of the test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    , CanvasDrawing,
    ::testing::Values(Geometry{"one_to_one", {2, 1, 19, 8}, {0, 0, 17, 7}, std::nullopt},
                      Geometry{"one_to_one_mask_unaligned", {3, 2, 13, 7}, {4, 1, 14, 6}, std::nullopt, 3, 1},
                      Geometry{"one_to_one_mask_offset_back", {0, 0, 17, 7}, {0, 0, 17, 7}, std::nullopt, -2, -1},
                      Geometry{"double", {0, 0, 20, 10}, {3, 1, 13, 6}, std::nullopt},
                      Geometry{"triple", {1, 1, 22, 10}, {5, 2, 12, 5}, std::nullopt, 1, 0},
                      Geometry{"half", {2, 2, 10, 5}, {0, 0, 16, 6}, std::nullopt},
                      Geometry{"seven_to_three", {4, 4, 7, 6}, {1, 1, 8, 5}, std::nullopt},
                      Geometry{"wider_and_shorter", {0, 3, 23, 6}, {2, 0, 9, 7}, std::nullopt},
                      Geometry{"left_and_top_outside", {-5, -3, 12, 4}, {0, 0, 17, 7}, std::nullopt},
                      Geometry{"right_and_bottom_outside", {15, 8, 32, 15}, {0, 0, 17, 7}, std::nullopt},
                      Geometry{"all_around", {-40, -20, 60, 30}, {1, 1, 16, 6}, std::nullopt},
                      Geometry{"source_partly_outside", {0, 0, 20, 10}, {-3, -2, 14, 8}, std::nullopt, 2, 2},
                      Geometry{"source_entirely_outside", {0, 0, 5, 5}, {20, 0, 25, 5}, std::nullopt},
                      Geometry{"clipped", {0, 0, 23, 11}, {0, 0, 17, 7}, TRect{3, 2, 15, 9}},
                      Geometry{"clipped_and_stretched", {-4, 0, 30, 11}, {0, 0, 17, 7}, TRect{5, 1, 14, 10}},
                      Geometry{"clip_beyond_the_bitmap", {0, 0, 23, 11}, {1, 0, 17, 7}, TRect{-5, -5, 100, 100}},
                      Geometry{"clip_elsewhere", {0, 0, 10, 5}, {0, 0, 17, 7}, TRect{12, 6, 20, 9}},
                      Geometry{"huge_rect", {-1000000, -3, 1000000, 14}, {0, 0, 17, 7}, std::nullopt},
                      Geometry{"inverted_rect", {10, 5, 2, 1}, {0, 0, 17, 7}, std::nullopt},
                      Geometry{"inverted_source", {0, 0, 10, 5}, {10, 5, 2, 1}, std::nullopt},
                      Geometry{"empty_source", {0, 0, 10, 5}, {3, 3, 3, 6}, std::nullopt}),
    caseName<Geometry>);

// --- the rules, checked without the reference ---

struct ScaleCase {
    std::string name;
    // Whole-number enlargement in both directions. The checks find the source pixel by dividing by
    // it, so it has to be at least 1.
    int factor;
};

class CanvasEnlarge : public ::testing::TestWithParam<ScaleCase> {};

// A k-fold enlargement repeats every source pixel exactly k times in each direction.
TEST_P(CanvasEnlarge, RepeatsEverySourcePixelExactly) {
    const int k = GetParam().factor;
    // The target is 32-bit, so source colours arrive without being matched to a table and can be
    // compared for equality.
    for (const TPixelFormat sourceFormat : {TPixelFormat::pf8bit, TPixelFormat::pf32bit}) {
        SCOPED_TRACE(formatName(sourceFormat));
        auto source = makeBitmap(sourceFormat, 5, 3);
        fillNoise(*source, 41);
        // Leaves one free column on each side and one free row above the drawn area. For k = 3 the
        // target is 17 x 10 and the rectangle {1, 1, 16, 10}.
        auto target = makeBitmap(TPixelFormat::pf32bit, 5 * k + 2, 3 * k + 1);
        TCanvas canvas(*target, TCanvasKind::ckMemory);
        canvas.stretchBitmap(TRect{1, 1, 1 + 5 * k, 1 + 3 * k}, *source, TRect{0, 0, 5, 3});
        for (int y = 1; y < 1 + 3 * k; ++y) {
            for (int x = 1; x < 1 + 5 * k; ++x) {
                // Plain division agrees with the centre rule at whole factors. For k = 3, x = 3 is
                // offset 2 and gives source column 0, and x = 4 is offset 3 and gives column 1.
                ASSERT_EQ(target->pixelColor(x, y), source->pixelColor((x - 1) / k, (y - 1) / k))
                    << "x " << x << " y " << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, CanvasEnlarge,
                         ::testing::Values(ScaleCase{"same", 1}, ScaleCase{"double", 2}, ScaleCase{"triple", 3},
                                           ScaleCase{"five", 5}),
                         caseName<ScaleCase>);

struct ShrinkCase {
    std::string name;
    int sourceWidth;
    int targetWidth;
    // One entry for each target column, so its size has to equal targetWidth. Source and target
    // are square, and the same list serves for the rows.
    std::vector<int> columns;  // the source column each target column shows
};

class CanvasShrink : public ::testing::TestWithParam<ShrinkCase> {};

// Each target pixel shows the source pixel under its centre.
TEST_P(CanvasShrink, PicksThePixelUnderEachCentre) {
    const ShrinkCase& row = GetParam();
    // The expected colours are looked up here, so this has to be the table, in the same order,
    // that makeBitmap gives to an 8-bit bitmap.
    const std::vector<TPaletteEntry> colors = distinctColors(7);
    auto source = makeBitmap(TPixelFormat::pf8bit, row.sourceWidth, row.sourceWidth);
    for (int y = 0; y < row.sourceWidth; ++y) {
        for (int x = 0; x < row.sourceWidth; ++x) {
            // Row and column are both coded in the index, so a wrong pick in either direction
            // shows. That stays unique and within a byte for sides up to 16; the largest here, 9,
            // ends at 16*8 + 8 = 136.
            source->scanLine(y)[x] = static_cast<std::uint8_t>(16 * y + x);
        }
    }
    auto target = makeBitmap(TPixelFormat::pf32bit, row.targetWidth, row.targetWidth);
    TCanvas canvas(*target, TCanvasKind::ckMemory);
    canvas.stretchBitmap(TRect{0, 0, row.targetWidth, row.targetWidth}, *source,
                         TRect{0, 0, row.sourceWidth, row.sourceWidth});
    for (int y = 0; y < row.targetWidth; ++y) {
        for (int x = 0; x < row.targetWidth; ++x) {
            // Rebuilds the index written above from the expected source row and column. In
            // five_to_two, target pixel (1, 0) shows source column 3 of row 1, which is index 19.
            const auto index = static_cast<std::size_t>(16 * row.columns[static_cast<std::size_t>(y)] +
                                                        row.columns[static_cast<std::size_t>(x)]);
            ASSERT_EQ(target->pixelColor(x, y), colorOf(colors[index])) << "x " << x << " y " << y;
        }
    }
}

// The values follow (2x + 1) * source / (2 * target), rounded down. In four_to_three the middle
// centre falls exactly between columns 1 and 2: 3*4/6 = 2, so a tie goes to the right-hand pixel.
// In nine_to_one the only centre gives 9/2 = 4.
INSTANTIATE_TEST_SUITE_P(
    , CanvasShrink,
    ::testing::Values(ShrinkCase{"five_to_two", 5, 2, {1, 3}}, ShrinkCase{"seven_to_three", 7, 3, {1, 3, 5}},
                      ShrinkCase{"four_to_three", 4, 3, {0, 2, 3}}, ShrinkCase{"six_to_four", 6, 4, {0, 2, 3, 5}},
                      ShrinkCase{"three_to_two", 3, 2, {0, 2}}, ShrinkCase{"nine_to_one", 9, 1, {4}}),
    caseName<ShrinkCase>);

// The rect is given in coordinates of the small 11 x 7 target and reaches over at least one of its
// edges.
struct ClipShiftCase {
    std::string name;
    TRect rect;
    TRect sourceRect;
};

class CanvasClipping : public ::testing::TestWithParam<ClipShiftCase> {};

// Where a rectangle partly outside the target overlaps it, the pixels are those the same draw gives on a
// target large enough to hold all of it.
TEST_P(CanvasClipping, NeverMovesAPixel) {
    const ClipShiftCase& row = GetParam();
    // Has to bring every rect of the table fully inside the 120 x 120 target, so edges may run
    // from -40 to 80. The case around_odd_scale becomes {27, 29, 64, 58}.
    constexpr int Shift = 40;
    for (const TPixelFormat sourceFormat : {TPixelFormat::pf8bit, TPixelFormat::pf24bit}) {
        SCOPED_TRACE(formatName(sourceFormat));
        auto source = makeBitmap(sourceFormat, 9, 6);
        fillNoise(*source, 77);
        auto whole = makeBitmap(TPixelFormat::pf32bit, 120, 120);
        TCanvas wholeCanvas(*whole, TCanvasKind::ckMemory);
        // Both extents stay the same and only the position changes, so the scale of this draw is
        // the one used for the clipped draw below.
        wholeCanvas.stretchBitmap(
            TRect{row.rect.left + Shift, row.rect.top + Shift, row.rect.right + Shift, row.rect.bottom + Shift},
            *source, row.sourceRect);
        auto part = makeBitmap(TPixelFormat::pf32bit, 11, 7);
        TCanvas partCanvas(*part, TCanvasKind::ckMemory);
        partCanvas.stretchBitmap(row.rect, *source, row.sourceRect);
        for (int y = 0; y < part->height(); ++y) {
            for (int x = 0; x < part->width(); ++x) {
                // Pixels outside the rect are compared too. They match because both bitmaps come
                // from makeBitmap in the same initial colour.
                ASSERT_EQ(part->pixelColor(x, y), whole->pixelColor(x + Shift, y + Shift)) << "x " << x << " y " << y;
            }
        }
    }
}

// In left_one_to_one, target column 0 is offset 4 and has to show source column 4. Clipping the
// rect first and mapping afterwards would start again at source column 0, or change the scale in
// the enlarged and reduced rows.
INSTANTIATE_TEST_SUITE_P(, CanvasClipping,
                         ::testing::Values(ClipShiftCase{"left_one_to_one", {-4, 1, 5, 7}, {0, 0, 9, 6}},
                                           ClipShiftCase{"left_enlarged", {-7, -3, 20, 15}, {0, 0, 9, 6}},
                                           ClipShiftCase{"right_reduced", {6, 2, 13, 6}, {0, 0, 9, 6}},
                                           ClipShiftCase{"around_odd_scale", {-13, -11, 24, 18}, {1, 1, 8, 5}}),
                         caseName<ClipShiftCase>);

TEST(CanvasExtremeRects, MappingStaysExactAcrossTheWholeIntRange) {
    auto source = makeBitmap(TPixelFormat::pf8bit, 4, 3);
    fillNoise(*source, 5);
    for (const TPixelFormat targetFormat : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        SCOPED_TRACE(formatName(targetFormat));
        auto target = makeBitmap(targetFormat, 4, 3);
        TCanvas canvas(*target, TCanvasKind::ckMemory);
        // Equal extents show each source pixel at its own place, although the offsets pass 2^31.
        const TRect everything{INT_MIN, 0, INT_MAX, 3};
        // The width is 2^32 - 1 and column 0 has offset 2^31, neither of which fits in an int. The
        // product used by referenceDraw would be (2^32 + 1) * (2^32 - 1) = 2^64 - 1, too large for
        // its 64-bit type, so the expected picture is stated directly here.
        canvas.stretchBitmap(everything, *source, everything);
        EXPECT_EQ(colorsOf(*target), colorsOf(*source));
        // Two source columns over the whole range: from column 0 on, the right one shows.
        canvas.stretchBitmap(everything, *source, TRect{0, 0, 2, 3});
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                ASSERT_EQ(target->pixelColor(x, y), source->pixelColor(1, y)) << "x " << x << " y " << y;
            }
        }
    }
}

struct ModeCase {
    std::string name;
    TCopyMode mode;
    // Result of putting Above onto Below with this mode; the true-colour test compares it exactly.
    TColor expected;
    int expectedIndex;  // on the 8-bit target, whose table holds every result
};

class CanvasCopyModeCases : public ::testing::TestWithParam<ModeCase> {};

// Below is the colour already on the target, Above the one drawn onto it. Byte by byte, and gives
// F0 & 3C = 30, 0F & 3C = 0C, FF & 3C = 3C; or gives FC, 3F, FF; exclusive or gives CC, 33, C3.
const TColor Below = rgb(0xF0, 0x0F, 0xFF);
const TColor Above = rgb(0x3C, 0x3C, 0x3C);
// Entry 1 is Below and entry 5 is Above; entries 2, 3 and 4 are their and, or and exclusive or.
// The order matters, since expectedIndex and the index values written in the test point into it.
const std::vector<TPaletteEntry> ModeTable{{0, 0, 0, 0},          {0xF0, 0x0F, 0xFF, 0}, {0x30, 0x0C, 0x3C, 0},
                                           {0xFC, 0x3F, 0xFF, 0}, {0xCC, 0x33, 0xC3, 0}, {0x3C, 0x3C, 0x3C, 0}};

TEST_P(CanvasCopyModeCases, CombineColorBitsOnTrueColor) {
    for (const TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        SCOPED_TRACE(formatName(format));
        auto source = makeBitmap(format, 1, 1);
        source->setPixelColor(0, 0, Above);
        // The second pixel lies outside the copied rectangle and shows that the mode changes
        // nothing beside it.
        auto target = makeBitmap(format, 2, 1);
        target->setPixelColor(0, 0, Below);
        target->setPixelColor(1, 0, Below);
        TCanvas sourceCanvas(*source, TCanvasKind::ckMemory);
        TCanvas canvas(*target, TCanvasKind::ckMemory);
        // The mode that counts is the one of the canvas being drawn on; sourceCanvas keeps its own
        // setting.
        canvas.copyMode = GetParam().mode;
        canvas.copyRect(TRect{0, 0, 1, 1}, sourceCanvas, TRect{0, 0, 1, 1});
        EXPECT_EQ(target->pixelColor(0, 0), GetParam().expected);
        EXPECT_EQ(target->pixelColor(1, 0), Below);
    }
}

TEST_P(CanvasCopyModeCases, CombineColorsThenTakeTheNearestEntryOnIndexed) {
    auto source = makeBitmap(TPixelFormat::pf8bit, 1, 1);
    source->setColorTable(ModeTable);
    // Index 5 is Above, and index 1 on the target is Below. Combining the indexes would give 5 & 1
    // = 1 and 5 | 1 = 5, where the colours lead to entries 2 and 3.
    source->scanLine(0)[0] = 5;
    auto target = makeBitmap(TPixelFormat::pf8bit, 1, 1);
    target->setColorTable(ModeTable);
    target->scanLine(0)[0] = 1;
    TCanvas canvas(*target, TCanvasKind::ckMemory);
    canvas.copyMode = GetParam().mode;
    canvas.stretchBitmap(TRect{0, 0, 1, 1}, *source, TRect{0, 0, 1, 1});
    EXPECT_EQ(target->scanLine(0)[0], GetParam().expectedIndex);
}

INSTANTIATE_TEST_SUITE_P(, CanvasCopyModeCases,
                         ::testing::Values(ModeCase{"copy", TCopyMode::cmSrcCopy, rgb(0x3C, 0x3C, 0x3C), 5},
                                           ModeCase{"and", TCopyMode::cmSrcAnd, rgb(0x30, 0x0C, 0x3C), 2},
                                           ModeCase{"paint", TCopyMode::cmSrcPaint, rgb(0xFC, 0x3F, 0xFF), 3},
                                           ModeCase{"invert", TCopyMode::cmSrcInvert, rgb(0xCC, 0x33, 0xC3), 4}),
                         caseName<ModeCase>);

TEST(CanvasCopyModes, MaskedDrawingAlwaysCopies) {
    auto source = makeBitmap(TPixelFormat::pf32bit, 1, 1);
    source->setPixelColor(0, 0, Above);
    auto target = makeBitmap(TPixelFormat::pf32bit, 1, 1);
    target->setPixelColor(0, 0, Below);
    // A single row padded to two bytes. The bit of its one pixel is 0, which means draw.
    const std::uint8_t opaque[2] = {0, 0};
    const auto mask = TBitmap::monochrome(1, 1, opaque, 2);
    TCanvas canvas(*target, TCanvasKind::ckMemory);
    // If this mode were applied, the pixel would become CC, 33, C3 instead of Above.
    canvas.copyMode = TCopyMode::cmSrcInvert;
    canvas.maskedStretchBitmap(TRect{0, 0, 1, 1}, *source, TRect{0, 0, 1, 1}, *mask, 0, 0);
    EXPECT_EQ(target->pixelColor(0, 0), Above);
}

class CanvasMask : public ::testing::TestWithParam<ScaleCase> {};

// A 17-pixel row: a mask byte of 0xFF keeps eight pixels, 0x00 draws eight, and the 17th pixel's bit is 1.
// The mask rows are padded to 16 bits with ones, which lie outside the mask and keep the target too.
TEST_P(CanvasMask, KeepsTheTargetWhereTheBitIsOne) {
    const int k = GetParam().factor;
    // Row 1 starts at the fifth byte. 0x0F draws columns 0 to 3 and keeps 4 to 7, 0x00 draws 8 to
    // 15, and the top bit of 0x7F is 0, so column 16 is drawn in this row.
    const std::uint8_t rows[] = {0xFF, 0x00, 0xFF, 0xFF, 0x0F, 0x00, 0x7F, 0xFF};
    const auto mask = TBitmap::monochrome(17, 2, rows, 4);
    auto source = makeBitmap(TPixelFormat::pf8bit, 17, 2);
    fillNoise(*source, 3);
    auto target = makeBitmap(TPixelFormat::pf32bit, 17 * k, 2 * k);
    TCanvas canvas(*target, TCanvasKind::ckMemory);
    // Gives the target one known colour, by which the kept pixels are recognised afterwards.
    canvas.brushColor = rgb(1, 2, 3);
    canvas.fillRect(TRect{0, 0, target->width(), target->height()});
    // The mask is enlarged together with the source: at k = 2 each of its bits decides over a
    // block of 2 x 2 target pixels.
    canvas.maskedStretchBitmap(TRect{0, 0, 17 * k, 2 * k}, *source, TRect{0, 0, 17, 2}, *mask, 0, 0);
    // Takes source coordinates, which is why the caller divides by k first. For x = 16, y = 1 it
    // reads byte 6, shifts 0x7F right by 7 and gets 0, so that pixel is drawn.
    auto transparent = [&](int x, int y) { return ((rows[y * 4 + x / 8] >> (7 - x % 8)) & 1) != 0; };
    for (int y = 0; y < 2 * k; ++y) {
        for (int x = 0; x < 17 * k; ++x) {
            const TColor expected = transparent(x / k, y / k) ? rgb(1, 2, 3) : source->pixelColor(x / k, y / k);
            ASSERT_EQ(target->pixelColor(x, y), expected) << "x " << x << " y " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, CanvasMask, ::testing::Values(ScaleCase{"same", 1}, ScaleCase{"double", 2}),
                         caseName<ScaleCase>);

// --- fill ---

struct FillCase {
    std::string name;
    TRect rect;
    // Applied in target coordinates, on top of the limits of the 9 x 6 bitmap.
    std::optional<TRect> clip;
    TRect filled;  // what must change; empty when nothing
};

class CanvasFillCases : public ::testing::TestWithParam<FillCase> {};

TEST_P(CanvasFillCases, FillsTheVisiblePartWithTheBrush) {
    const FillCase& row = GetParam();
    for (const TPixelFormat format : AllFormats) {
        SCOPED_TRACE(formatName(format));
        auto target = makeBitmap(format, 9, 6);
        // The brush has to be a colour that the bitmap can hold exactly, because the pixels are
        // compared for equality, and it must not be black, the colour expected everywhere else.
        // White does this for 1 bit, and an entry of the 8-bit table for the other formats.
        const TColor brush = format == TPixelFormat::pf1bit ? rgb(255, 255, 255) : colorOf(distinctColors(7)[5]);
        TCanvas canvas(*target, TCanvasKind::ckMemory);
        int changes = 0;
        canvas.onChange = [&](TObject&) { ++changes; };
        canvas.brushColor = brush;
        if (row.clip) {
            canvas.setClipRect(*row.clip);
        }
        canvas.fillRect(row.rect);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 9; ++x) {
                const bool inside =
                    x >= row.filled.left && x < row.filled.right && y >= row.filled.top && y < row.filled.bottom;
                ASSERT_EQ(target->pixelColor(x, y), inside ? brush : rgb(0, 0, 0)) << "x " << x << " y " << y;
            }
        }
        // A fill with no visible part stays silent. The same handler would also count setting the
        // brush or the clip if those told of a change.
        EXPECT_EQ(changes, row.filled.isEmpty() ? 0 : 1);
    }
}

// The filled area is the overlap of rect, clip and bitmap: in clip_partly_outside {3, 0, 9, 6} and
// {-4, 3, 6, 10} share {3, 3, 6, 6}. The row everything has extents that overflow an int, so the
// edges must be limited to the bitmap before a width is taken. The row outside starts at column 9,
// the first one past the bitmap.
INSTANTIATE_TEST_SUITE_P(
    , CanvasFillCases,
    ::testing::Values(FillCase{"inside", {2, 1, 7, 4}, std::nullopt, {2, 1, 7, 4}},
                      FillCase{"left_and_top_outside", {-3, -2, 4, 3}, std::nullopt, {0, 0, 4, 3}},
                      FillCase{"right_and_bottom_outside", {5, 4, 20, 30}, std::nullopt, {5, 4, 9, 6}},
                      FillCase{"everything", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, std::nullopt, {0, 0, 9, 6}},
                      FillCase{"outside", {9, 0, 12, 6}, std::nullopt, {}},
                      FillCase{"empty", {3, 3, 3, 5}, std::nullopt, {}},
                      FillCase{"inverted", {6, 5, 2, 1}, std::nullopt, {}},
                      FillCase{"clipped", {0, 0, 9, 6}, TRect{1, 2, 5, 4}, {1, 2, 5, 4}},
                      FillCase{"clip_partly_outside", {3, 0, 9, 6}, TRect{-4, 3, 6, 10}, {3, 3, 6, 6}},
                      FillCase{"clip_elsewhere", {0, 0, 3, 3}, TRect{4, 4, 8, 6}, {}}),
    caseName<FillCase>);

TEST(CanvasFill, BrushColorIsConvertedToTheBitmapsByteOrder) {
    auto target = makeBitmap(TPixelFormat::pf32bit, 1, 1);
    TCanvas canvas(*target, TCanvasKind::ckMemory);
    canvas.brushColor = rgb(0x12, 0x34, 0x56);
    canvas.fillRect(TRect{0, 0, 1, 1});
    // Reads the stored bytes instead of using pixelColor, which would hide a wrong order if
    // reading and writing shared it. Memory holds blue, green, red and then a zero byte.
    const std::uint8_t* pixel = target->scanLine(0);
    EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}), (std::vector<int>{0x56, 0x34, 0x12, 0}));
}

TEST(CanvasFill, ClipRectIsTheBitmapUntilSetAndAfterCleared) {
    auto target = makeBitmap(TPixelFormat::pf32bit, 9, 6);
    TCanvas canvas(*target, TCanvasKind::ckMemory);
    EXPECT_EQ(canvas.clipRect(), (TRect{0, 0, 9, 6}));
    canvas.setClipRect(TRect{1, 2, 3, 4});
    EXPECT_EQ(canvas.clipRect(), (TRect{1, 2, 3, 4}));
    canvas.clearClipRect();
    EXPECT_EQ(canvas.clipRect(), (TRect{0, 0, 9, 6}));
    // The bitmap is resized behind the back of the canvas. With no clip set the answer has to
    // follow the present size, so the canvas cannot keep the size it had when it was made or when
    // the clip was cleared.
    target->setSize(12, 3);
    EXPECT_EQ(canvas.clipRect(), (TRect{0, 0, 12, 3}));
}

// --- drawing a bitmap onto itself ---

TEST(CanvasOverlap, CopyWithinOneBitmapReadsThePictureAsItWasBefore) {
    for (const TPixelFormat format : AllFormats) {
        SCOPED_TRACE(formatName(format));
        auto bitmap = makeBitmap(format, 12, 3);
        fillNoise(*bitmap, 55);
        // The picture as it was, row by row at 12 colours each; the expected values have to come
        // from here because the bitmap is overwritten.
        const std::vector<TColor> before = colorsOf(*bitmap);
        TCanvas& canvas = bitmap->canvas();
        // Moves a 9 x 2 area 3 to the right and 1 down within the same bitmap. Pixel (3, 1) is
        // written and is also the source of (6, 2), so a simple copy from top left to bottom right
        // would read it after it had changed.
        canvas.copyRect(TRect{3, 1, 12, 3}, canvas, TRect{0, 0, 9, 2});
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 12; ++x) {
                const bool moved = x >= 3 && y >= 1;
                // For (6, 2) the index is 1*12 + 6 - 3 = 15, which is row 1, column 3 of the old
                // picture.
                const TColor expected = before[static_cast<std::size_t>(moved ? (y - 1) * 12 + x - 3 : y * 12 + x)];
                ASSERT_EQ(bitmap->pixelColor(x, y), expected) << "x " << x << " y " << y;
            }
        }
    }
}

// --- graphics and notifications ---

// Records how it was asked to draw, and draws what it is told to through the canvas.
class TScriptedGraphic : public TGraphic {
public:
    const char* className() const override { return "TScriptedGraphic"; }
    // The fixed size of 7 x 4 is what the expected rectangles of the draw calls are built on, and
    // the setters ignore new values so that it cannot change.
    int width() const override { return 7; }
    int height() const override { return 4; }
    void setWidth(int /*value*/) override {}
    void setHeight(int /*value*/) override {}
    bool empty() const override { return false; }
    void loadFromStream(TStream& /*stream*/) override {}
    void saveToStream(TStream& /*stream*/) override {}
    void draw(TCanvas& canvas, const TRect& rect) override {
        // Recorded before the script runs, so a script that throws still leaves its call behind.
        // With no script set the graphic only records.
        calls.push_back({&canvas, rect});
        if (script) {
            script(canvas, rect);
        }
    }

    struct Call {
        TCanvas* canvas;
        TRect rect;
    };
    std::vector<Call> calls;
    std::function<void(TCanvas&, const TRect&)> script;
};

TEST(CanvasGraphics, StretchDrawHandsTheRectangleToTheGraphic) {
    auto target = makeBitmap(TPixelFormat::pf32bit, 10, 10);
    TCanvas canvas(*target, TCanvasKind::ckWindow);
    TScriptedGraphic graphic;
    canvas.stretchDraw(TRect{1, 2, 8, 9}, graphic);
    canvas.draw(2, 3, graphic);
    // Left plus the width of 7 would pass INT_MAX, so the right edge has to stop there and the
    // rectangle is only 1 wide. The vertical edges are INT_MIN and INT_MIN + 4, which fit as they
    // are.
    canvas.draw(INT_MAX - 1, INT_MIN, graphic);
    // An ASSERT, because the lines below index the calls and must not run if one is absent.
    ASSERT_EQ(graphic.calls.size(), 3u);
    EXPECT_EQ(graphic.calls[0].canvas, &canvas);
    EXPECT_EQ(graphic.calls[0].rect, (TRect{1, 2, 8, 9}));
    EXPECT_EQ(graphic.calls[1].rect, (TRect{2, 3, 9, 7})) << "at the graphic's own size";
    EXPECT_EQ(graphic.calls[2].rect, (TRect{INT_MAX - 1, INT_MIN, INT_MAX, INT_MIN + 4})) << "kept inside int";
}

struct NotifyCase {
    std::string name;
    // Runs once on a fresh 8 x 8 canvas and a noise-filled 4 x 4 source; the coordinates in the
    // table are chosen for these sizes.
    std::function<void(TCanvas&, TBitmap& source)> action;
    int changes;
};

class CanvasNotifies : public ::testing::TestWithParam<NotifyCase> {};

TEST_P(CanvasNotifies, OncePerOperationThatDraws) {
    auto target = makeBitmap(TPixelFormat::pf32bit, 8, 8);
    auto source = makeBitmap(TPixelFormat::pf8bit, 4, 4);
    fillNoise(*source, 1);
    TCanvas canvas(*target, TCanvasKind::ckMemory);
    // Keeps the sender of each notification and not just a count, so one comparison checks both
    // how often the canvas told and that it named itself.
    std::vector<TObject*> senders;
    canvas.onChange = [&](TObject& sender) { senders.push_back(&sender); };
    GetParam().action(canvas, *source);
    EXPECT_EQ(senders, std::vector<TObject*>(static_cast<std::size_t>(GetParam().changes), &canvas));
}

TScriptedGraphic& scripted(std::function<void(TCanvas&, const TRect&)> script) {
    // Static, so the returned reference stays valid after the call. There is only one graphic: the
    // next call replaces its script and clears its calls, and a script that captured a reference
    // must not be drawn again once that object is gone.
    static TScriptedGraphic graphic;
    graphic.calls.clear();
    graphic.script = std::move(script);
    return graphic;
}

INSTANTIATE_TEST_SUITE_P(
    , CanvasNotifies,
    ::testing::Values(
        NotifyCase{"fill",
                   [](TCanvas& c, TBitmap&) {
                       c.fillRect(TRect{0, 0, 2, 2});
                   },
                   1},
        NotifyCase{"fill_outside",
                   [](TCanvas& c, TBitmap&) {
                       c.fillRect(TRect{8, 0, 9, 2});
                   },
                   0},
        NotifyCase{"stretch_bitmap",
                   [](TCanvas& c, TBitmap& s) {
                       c.stretchBitmap(TRect{0, 0, 8, 8}, s, {0, 0, 4, 4});
                   },
                   1},
        NotifyCase{"stretch_bitmap_outside",
                   [](TCanvas& c, TBitmap& s) {
                       // The right edge is 0 and does not belong to the rectangle, so it only
                       // touches the target and nothing is visible.
                       c.stretchBitmap(TRect{-8, 0, 0, 8}, s, {0, 0, 4, 4});
                   },
                   0},
        NotifyCase{"copy_rect",
                   [](TCanvas& c, TBitmap& s) {
                       c.copyRect(TRect{0, 0, 4, 4}, s.canvas(), {0, 0, 4, 4});
                   },
                   1},
        NotifyCase{"masked",
                   [](TCanvas& c, TBitmap& s) {
                       // Four rows of two bytes, all bits 0, so the mask lets the whole source
                       // through.
                       const std::uint8_t rows[8] = {};
                       const auto mask = TBitmap::monochrome(4, 4, rows, 2);
                       c.maskedStretchBitmap(TRect{0, 0, 4, 4}, s, {0, 0, 4, 4}, *mask, 0, 0);
                   },
                   1},
        NotifyCase{"stretch_draw_of_a_bitmap",
                   [](TCanvas& c, TBitmap& s) {
                       c.stretchDraw(TRect{0, 0, 8, 8}, s);
                   },
                   1},
        NotifyCase{"draw_of_a_bitmap", [](TCanvas& c, TBitmap& s) { c.draw(1, 1, s); }, 1},
        NotifyCase{"draw_outside", [](TCanvas& c, TBitmap& s) { c.draw(20, 1, s); }, 0},
        NotifyCase{"stretch_draw_of_a_graphic_that_draws_twice",
                   [](TCanvas& c, TBitmap&) {
                       // Each fill would tell on its own; inside stretchDraw they are gathered
                       // into one notification. The second one lies outside the rectangle handed
                       // to the graphic and still belongs to the same operation.
                       c.stretchDraw(TRect{0, 0, 4, 4}, scripted([](TCanvas& on, const TRect& r) {
                                         on.fillRect(r);
                                         on.fillRect(TRect{5, 5, 6, 6});
                                     }));
                   },
                   1},
        NotifyCase{"stretch_draw_of_a_graphic_that_paints_rows_itself",
                   [](TCanvas& c, TBitmap&) {
                       c.stretchDraw(TRect{0, 0, 4, 4},
                                     scripted([](TCanvas& on, const TRect&) { on.target().scanLine(0)[0] = 1; }));
                   },
                   1},
        NotifyCase{
            "stretch_draw_nested",
            [](TCanvas& c, TBitmap& s) {
                // The inner stretchDraw has to leave the telling to the outer one; otherwise this
                // would count two.
                c.stretchDraw(TRect{0, 0, 4, 4}, scripted([&s](TCanvas& on, const TRect& r) { on.stretchDraw(r, s); }));
            },
            1},
        NotifyCase{"stretch_draw_outside_drawing_inside",
                   [](TCanvas& c, TBitmap&) {
                       // The rectangle is not visible, but the graphic fills a pixel that is. What
                       // was drawn inside counts as well, so one notification is due, unlike the
                       // next row, where neither is the case.
                       c.stretchDraw(TRect{-4, 0, 0, 4}, scripted([](TCanvas& on, const TRect&) {
                                         on.fillRect(TRect{0, 0, 1, 1});
                                     }));
                   },
                   1},
        NotifyCase{"stretch_draw_outside",
                   [](TCanvas& c, TBitmap& s) {
                       c.stretchDraw(TRect{-4, 0, 0, 4}, s);
                   },
                   0},
        NotifyCase{"changed", [](TCanvas& c, TBitmap&) { c.changed(); }, 1}),
    caseName<NotifyCase>);

TEST(CanvasGraphics, FailingGraphicLeavesTheCanvasReadyToTellAgain) {
    auto target = makeBitmap(TPixelFormat::pf32bit, 4, 4);
    TCanvas canvas(*target, TCanvasKind::ckMemory);
    int changes = 0;
    canvas.onChange = [&](TObject&) { ++changes; };
    TScriptedGraphic failing;
    // Draws first and throws afterwards, so the exception leaves stretchDraw with a change already
    // made.
    failing.script = [](TCanvas& on, const TRect& r) {
        on.fillRect(r);
        throw std::runtime_error("broken picture");
    };
    EXPECT_THROW(canvas.stretchDraw(TRect{0, 0, 2, 2}, failing), std::runtime_error);
    // Forgets what the failed draw may have reported; this test lays down only what happens
    // afterwards.
    changes = 0;
    // Had the canvas kept counting itself as inside a stretchDraw, this fill would wait for an
    // outer call that no longer exists, and the count would stay 0.
    canvas.fillRect(TRect{0, 0, 1, 1});
    EXPECT_EQ(changes, 1) << "no longer inside a stretchDraw";
}

// --- palettes ---

TEST(CanvasPalette, SelectAnswersThePaletteSelectedBefore) {
    TBitmap bitmap;
    TCanvas canvas(bitmap, TCanvasKind::ckMemory);
    const TPalette first(distinctColors(1));
    const TPalette second(distinctColors(2));
    EXPECT_EQ(canvas.selectedPalette(), nullptr);
    // Each call answers the address that was selected before, or null if there was none, so a
    // caller can put the old palette back. Neither value of the second argument changes this.
    EXPECT_EQ(canvas.selectPalette(&first, false), nullptr);
    EXPECT_EQ(canvas.selectPalette(&second, true), &first);
    EXPECT_EQ(canvas.selectedPalette(), &second);
    // Passing null takes the selection away and still answers the palette that was selected.
    EXPECT_EQ(canvas.selectPalette(nullptr, false), &second);
    EXPECT_EQ(canvas.selectedPalette(), nullptr);
}

TEST(CanvasPalette, RealizeCopiesTheSelectionIntoAnEightBitTableAndCountsChanges) {
    auto bitmap = makeBitmap(TPixelFormat::pf8bit, 2, 2);
    // An empty table leaves the entries black, which the count below relies on: entry 0 of the
    // palette is black as well and so is no change.
    bitmap->setColorTable({});
    TCanvas canvas(*bitmap, TCanvasKind::ckMemory);
    EXPECT_EQ(canvas.realizePalette(), 0) << "nothing selected";

    const TPalette palette(
        std::vector<TPaletteEntry>{{0, 0, 0, 0}, {10, 20, 30, PaletteEntryNoCollapse}, {1, 1, 1, 0}});
    canvas.selectPalette(&palette, false);
    EXPECT_EQ(canvas.realizePalette(), 2) << "entry 0 was black already";
    // The colour is copied but the flag is dropped: the entry carries PaletteEntryNoCollapse in
    // the palette and 0 in the table.
    EXPECT_EQ(bitmap->colorTable()[1], (TPaletteEntry{10, 20, 30, 0}));
    EXPECT_EQ(bitmap->colorTable()[2], (TPaletteEntry{1, 1, 1, 0}));
    // The words have to be renewed together with the table. 10, 20 and 30 are 0A, 14 and 1E, with
    // red in the highest of the three bytes.
    EXPECT_EQ(bitmap->colorWords()[1], 0x000A141Eu);
    // The palette has three entries, so the table from entry 3 on keeps what it had.
    EXPECT_EQ(bitmap->colorTable()[3], (TPaletteEntry{0, 0, 0, 0}));
    // The flag of entry 1 still differs between palette and table, so the count of changes must
    // compare colours without it.
    EXPECT_EQ(canvas.realizePalette(), 0) << "realised already";
}

TEST(CanvasPalette, RealizeOnOtherFormatsChangesNothing) {
    const TPalette palette(distinctColors(3));
    for (const TPixelFormat format : {TPixelFormat::pf1bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        SCOPED_TRACE(formatName(format));
        auto bitmap = makeBitmap(format, 2, 2);
        const auto table = bitmap->colorTable();
        TCanvas canvas(*bitmap, TCanvasKind::ckMemory);
        canvas.selectPalette(&palette, false);
        // Only 8-bit bitmaps take over a selected palette; for the other formats the answer is 0
        // and the colour table stays as it was.
        EXPECT_EQ(canvas.realizePalette(), 0);
        EXPECT_EQ(bitmap->colorTable(), table);
    }
}

TEST(CanvasPalette, DefaultPaletteHasTheSixteenSystemColors) {
    const TPalette* palette = defaultPalette();
    ASSERT_NE(palette, nullptr);
    // Repeated calls have to hand out the same object, not a new palette each time.
    EXPECT_EQ(defaultPalette(), palette);
    // In entries 1 to 6 the index bits 1, 2 and 4 switch on red, green and blue at 128. Entry 7 is
    // the light grey of 192 and entry 8 the darker one of 128. Entries 9 to 15 repeat the pattern
    // at 255: 13 is 8 + 5, so red and blue.
    const std::vector<TPaletteEntry> expected{
        {0, 0, 0, 0},     {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},  {0, 0, 128, 0}, {128, 0, 128, 0},
        {0, 128, 128, 0}, {192, 192, 192, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},    {0, 255, 0, 0}, {255, 255, 0, 0},
        {0, 0, 255, 0},   {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0}};
    EXPECT_EQ(palette->entries(), expected);
    EXPECT_EQ(palette->version(), TPalette::DefaultVersion);
}

// --- 32-bit onto 32-bit, the copy a painter makes of each changed area

TEST(CanvasTrueColorCopy, ClearsTheFourthByteAtEveryScale) {
    auto source = makeBitmap(TPixelFormat::pf32bit, 6, 4);
    fillNoise(*source, 7);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) source->scanLine(y)[x * 4 + 3] = 0xAB;
    // The first rectangle has the size of the source, 6 x 4, and the second doubles it to 12 x 8.
    // A plain copy of whole pixels would carry 0xAB along in the first case.
    for (const TRect& rect : {TRect{1, 1, 7, 5}, TRect{0, 0, 12, 8}}) {
        auto target = makeBitmap(TPixelFormat::pf32bit, 12, 8);
        target->canvas().stretchBitmap(rect, *source, {0, 0, 6, 4});
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x) {
                EXPECT_EQ(target->scanLine(y)[x * 4 + 3], 0) << x << "," << y;
                // Rounds down from the left edge of the pixel, which agrees with the centre rule
                // only at whole factors: x = 5 of 12 gives 30/12 = 2 either way. A rectangle with
                // an uneven scale would need the centre formula here.
                const int sx = (x - rect.left) * 6 / rect.width(), sy = (y - rect.top) * 4 / rect.height();
                EXPECT_EQ(target->pixelColor(x, y), source->pixelColor(sx, sy)) << x << "," << y;
            }
    }
}

TEST(CanvasTrueColorCopy, APartCopiedToAnotherPlaceLeavesEverythingElse) {
    auto source = makeBitmap(TPixelFormat::pf32bit, 40, 30);
    fillNoise(*source, 11);
    auto target = makeBitmap(TPixelFormat::pf32bit, 40, 30);
    fillNoise(*target, 12);
    auto before = makeBitmap(TPixelFormat::pf32bit, 40, 30);
    // Has to keep the old picture while target is drawn on, since the pixels outside the copied
    // area are checked against it.
    before->assign(target.get());
    // Both rectangles are 7 x 7 and lie at different places, away from column 0. Target pixel (2,
    // 3) has to show source pixel (31, 22), so mixing up the two offsets is noticed.
    const TRect from{31, 22, 38, 29};
    const TRect to{2, 3, 9, 10};
    target->canvas().copyRect(to, source->canvas(), from);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= to.left && x < to.right && y >= to.top && y < to.bottom;
            const TColor expected =
                inside ? source->pixelColor(x - to.left + from.left, y - to.top + from.top) : before->pixelColor(x, y);
            ASSERT_EQ(target->pixelColor(x, y), expected) << x << "," << y;
        }
}

TEST(RectHelpers, IntersectBoundAndOffset) {
    EXPECT_EQ(intersectRects({0, 0, 4, 4}, {2, 1, 6, 3}), (TRect{2, 1, 4, 3}));
    // Column 4 is the first one past the left rectangle. The answer is the plain empty rectangle
    // and not {4, 0, 4, 3}, so callers can compare with TRect{}.
    EXPECT_EQ(intersectRects({0, 0, 4, 4}, {4, 0, 6, 3}), TRect{}) << "touching edges share nothing";
    EXPECT_EQ(boundingRect({0, 0, 1, 1}, {5, 3, 6, 4}), (TRect{0, 0, 6, 4}));
    EXPECT_EQ(boundingRect({}, {5, 3, 6, 4}), (TRect{5, 3, 6, 4})) << "an empty rectangle adds nothing";
    // Two empty rectangles give TRect{} even though the first has edges of its own; those edges
    // must not leak into the result.
    EXPECT_EQ(boundingRect({2, 2, 2, 5}, {}), TRect{});
    EXPECT_EQ(offsetRect({1, 2, 3, 4}, 10, -2), (TRect{11, 0, 13, 2}));
}

}  // namespace
}  // namespace tarvo::testing
