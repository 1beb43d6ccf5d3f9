// Colour maps: the growth of the table, reading it, finding and reading colours, adding and deleting
// them, palettes in and out, what the owner is told when the colours change, and optimisation.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "platform/core/Streams.h"
#include "tests/support/NamedCases.h"

namespace tarvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using testing::caseName;

constexpr TColor red = rgb(255, 0, 0);
constexpr TColor green = rgb(0, 255, 0);
constexpr TColor blue = rgb(0, 0, 255);
constexpr TColor grey = rgb(128, 128, 128);
constexpr TColor white = rgb(255, 255, 255);

// Reads the raw entries instead of calling colorAt, so looking at a map raises no warning in the
// tests that count them. With a count of 0 the loop does not touch entries(), which is null for a
// new map.
std::vector<TColor> colorsOf(const TGIFColorMap& map) {
    std::vector<TColor> colors;
    for (int i = 0; i < map.count(); ++i) {
        const std::uint8_t* entry = map.entries() + 3 * i;
        colors.push_back(rgb(entry[0], entry[1], entry[2]));
    }
    return colors;
}

// Appends to what the map already holds. It goes through addColor, which takes away the sorted
// mark and makes the owner drop its palette, so tests that watch a palette set it after filling.
void fill(TGIFColorMap& map, std::initializer_list<TColor> colors) {
    for (TColor color : colors) map.addColor(color);
}

// Distinct colours 0, 1, 2, ...: colour i is (i, 255 - i, 7).
TColor nthColor(int i) { return rgb(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7); }

// Copies the pixels row after row, so that a whole frame can be compared with a written-out list.
std::vector<std::uint8_t> pixelsOf(const TGIFSubImage& frame) {
    return {frame.pixels(), frame.pixels() + frame.pixelCount()};
}

// A frame of the image with the given size and pixels, appended to its frames.
TGIFSubImage& addFrame(TGIFImage& image, std::uint16_t width, std::uint16_t height,
                       std::initializer_list<std::uint8_t> pixels) {
    auto frame = std::make_unique<TGIFSubImage>(&image);
    // The reference is taken before the pointer is moved into the image; the move hands over
    // ownership and leaves the frame at its address.
    TGIFSubImage& result = *frame;
    frame->setFrameBounds(0, 0, width, height);
    // The bounds are set first so that there is room for the pixels. The list must not be longer
    // than width * height; a shorter one leaves the remaining pixels as setFrameBounds made them.
    std::copy(pixels.begin(), pixels.end(), frame->pixels());
    image.addFrame(std::move(frame));
    return result;
}

// Most callers take the default entry, because its colours do not matter to them: the palette is a
// marker whose disappearance shows that the owner was told of a change.
PalettePtr makePalette(std::vector<TPaletteEntry> entries = {{1, 2, 3, 0}}) {
    return std::make_unique<TPalette>(std::move(entries));
}

// The sender is compared by address, so a match proves which very object warned, not just an equal
// one.
struct Warning {
    const TObject* sender;
    int severity;
    std::string message;
    friend bool operator==(const Warning&, const Warning&) = default;
};

// gtest finds this function by its name and argument type and uses it to print a Warning in a
// failed comparison.
void PrintTo(const Warning& warning, std::ostream* out) {
    *out << "{" << warning.sender << ", " << warning.severity << ", \"" << warning.message << "\"}";
}

// An image with one frame of 2 x 2 pixels; its global table and the frame's local table are the maps
// under test. Warnings and change notifications of the image are recorded.
class ColorMapTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so the first frame is added while no
    // handler is set and leaves no entry in either list.
    ColorMapTest() {
        image.warningHandler = [this](TObject& sender, int severity, const std::string& message) {
            warnings.push_back({&sender, severity, message});
        };
        image.onChange = [this](TObject& sender) { changes.push_back(&sender); };
    }

    // The two lists are declared before the image and so are destroyed after it. The handlers
    // write into them, and the image may still hold those handlers while it is being destroyed.
    std::vector<Warning> warnings;
    std::vector<const TObject*> changes;
    TGIFImage image;
    // Needs the image above it to exist already. The image owns the frame; this reference and the
    // two map references below stay usable as long as both live.
    TGIFSubImage& frame = addFrame(image, 2, 2, {});
    TGIFGlobalColorMap& global = image.header().colorMap();
    TGIFLocalColorMap& local = frame.colorMap();
};

// --- the block

TEST_F(ColorMapTest, ANewMapHoldsNoBlock) {
    // The casts give both list elements one pointer type; without them the list of two different
    // map classes would have no common type to deduce.
    for (const TGIFColorMap* map : {static_cast<TGIFColorMap*>(&global), static_cast<TGIFColorMap*>(&local)}) {
        EXPECT_EQ(map->entries(), nullptr) << map->className();
        EXPECT_EQ(map->count(), 0) << map->className();
        EXPECT_EQ(map->capacity(), 0) << map->className();
        EXPECT_FALSE(map->sorted()) << map->className();
        EXPECT_EQ(map->bitsPerPixel(), 0) << map->className();
    }
}

// One request for capacity and the result expected from it, optionally after an earlier request.
struct CapacityCase {
    const char* name;
    int before;  // capacity asked for first; 0 for a new map
    int asked;
    int capacity;
};

class ColorMapCapacity : public ColorMapTest, public ::testing::WithParamInterface<CapacityCase> {};

// The first step is 16, then capacities are multiples of 32 up to 256. Asking for 100 gives 128; a
// following 20 or 128 leaves that alone, while 129 grows it to 160. Capacity is room, not content,
// so the count stays 0.
TEST_P(ColorMapCapacity, GrowsInStepsAndNeverShrinks) {
    if (GetParam().before > 0) global.setCapacity(GetParam().before);
    global.setCapacity(GetParam().asked);
    EXPECT_EQ(global.capacity(), GetParam().capacity);
    EXPECT_NE(global.entries(), nullptr);
    EXPECT_EQ(global.count(), 0);
}

// clang-format off
const CapacityCase capacityCases[] = {
    {"ZeroGivesTheFirstStep", 0, 0, 16},  {"OneGives16", 0, 1, 16},
    {"SixteenGives16", 0, 16, 16},         {"SeventeenGives32", 0, 17, 32},
    {"ThirtyTwoGives32", 0, 32, 32},       {"ThirtyThreeGives64", 0, 33, 64},
    {"SixtyFiveGives96", 0, 65, 96},       {"TwoFiftyFiveGives256", 0, 255, 256},
    {"TwoFiftySixGives256", 0, 256, 256},  {"ThreeHundredGives256", 0, 300, 256},
    {"SmallerAskKeeps128", 100, 20, 128},  {"EqualAskKeeps128", 100, 128, 128},
    {"LargerAskGrowsTo160", 100, 129, 160}, {"BeyondTheMaximumKeeps256", 256, 1000, 256},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(ColorMapSteps, ColorMapCapacity, ::testing::ValuesIn(capacityCases), caseName<CapacityCase>);

// Sixteen colours fill the first block exactly, so growing has to carry over a block without a
// spare entry.
TEST_F(ColorMapTest, GrowingKeepsTheEntriesInUse) {
    std::vector<TColor> colors;
    for (int i = 0; i < 16; ++i) colors.push_back(nthColor(i));
    for (TColor color : colors) global.addColor(color);
    ASSERT_EQ(global.capacity(), 16);

    global.setCapacity(200);

    // 200 lies between 192 and 224, the neighbouring multiples of 32, and is rounded up.
    EXPECT_EQ(global.capacity(), 224);
    EXPECT_EQ(colorsOf(global), colors);
}

TEST_F(ColorMapTest, AddingOneAtATimeGrowsInTheSameSteps) {
    struct Step {
        int count;
        int capacity;
    };
    // The counts sit on both sides of the step borders, such as 16 and 17 or 32 and 33. The map
    // keeps growing from step to step, since added is not reset.
    const Step steps[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 64}, {65, 96}, {225, 256}, {256, 256}};
    int added = 0;
    for (const Step& step : steps) {
        while (added < step.count) global.addColor(nthColor(added++));
        EXPECT_EQ(global.capacity(), step.capacity) << step.count << " colours";
    }
}

TEST_F(ColorMapTest, ClearEmptiesTheMapWithoutTellingTheOwner) {
    fill(local, {red, green});
    ASSERT_TRUE(local.optimize());
    // Set after filling and optimising, since both can tell the owner and would drop the palette
    // before clear() is tried.
    frame.setLocalPalette(makePalette());

    local.clear();

    EXPECT_EQ(local.entries(), nullptr);
    EXPECT_EQ(local.count(), 0);
    EXPECT_EQ(local.capacity(), 0);
    EXPECT_FALSE(local.sorted());
    // The palette is still there, so clear() sent no notice. A caller that needs the owner to know
    // has to see to it separately.
    EXPECT_NE(frame.drawing.localPalette, nullptr);
}

// --- reading

struct ReadCase {
    const char* name;
    int entries;
    int bits;
};

class ColorMapRead : public ColorMapTest, public ::testing::WithParamInterface<ReadCase> {};

// The map starts with five colours and the sorted mark, so the test also shows that reading
// replaces old entries instead of appending and that the mark goes.
TEST_P(ColorMapRead, ReplacesTheMapWithTheEntriesOfTheStream) {
    fill(global, {red, green, blue, grey, white});
    addFrame(image, 1, 1, {4});
    ASSERT_TRUE(global.optimize());

    const int n = GetParam().entries;
    std::vector<std::uint8_t> bytes;
    std::vector<TColor> expected;
    for (int i = 0; i < n; ++i) {
        const TColor color = nthColor(i);
        bytes.insert(bytes.end(), {redOf(color), greenOf(color), blueOf(color)});
        expected.push_back(color);
    }
    bytes.insert(bytes.end(), {0x2C, 0x3B});  // what follows the table stays unread
    TMemoryStream stream(bytes);

    global.readEntries(stream, n);

    EXPECT_EQ(global.count(), n);
    // The bits are the fewest that can number the entries: 3 entries need 2 bits, and 129 need 8,
    // because 7 bits reach just 128.
    EXPECT_EQ(global.bitsPerPixel(), GetParam().bits);
    EXPECT_EQ(colorsOf(global), expected);
    EXPECT_FALSE(global.sorted());
    // Three bytes per entry are consumed and no more: for 3 entries the stream stands at 9, before
    // the two trailing bytes.
    EXPECT_EQ(stream.position(), 3 * n);
}

INSTANTIATE_TEST_SUITE_P(ColorMapSizes, ColorMapRead,
                         ::testing::Values(ReadCase{"Two", 2, 1}, ReadCase{"Three", 3, 2}, ReadCase{"Four", 4, 2},
                                           ReadCase{"Sixteen", 16, 4}, ReadCase{"OneTwentyNine", 129, 8},
                                           ReadCase{"TwoFiftySix", 256, 8}),
                         caseName<ReadCase>);

// Two entries need six bytes and the stream has five. The three colours from before the read must
// be gone as well, so a failed read leaves neither old nor partial content.
TEST_F(ColorMapTest, AShortStreamFailsAndLeavesTheMapEmpty) {
    fill(global, {red, green, blue});
    TMemoryStream stream(std::vector<std::uint8_t>{1, 2, 3, 4, 5});

    EXPECT_THAT([&] { global.readEntries(stream, 2); }, ThrowsMessage<GIFException>(StrEq(msg::PrematureEndOfData)));
    EXPECT_EQ(global.count(), 0);
    EXPECT_EQ(global.bitsPerPixel(), 0);
}

// --- finding and reading colours

// Colours 0 to 7 with the same colour at 3 and 7. Pixel uses fall from 8 for index 0 to 1 for index 7,
// so optimising leaves the order as it is and only marks the table sorted.
class ColorMapDuplicates : public ColorMapTest {
protected:
    // The frame is 36 pixels wide because the uses add up to 8 + 7 + 6 + 5 + 4 + 3 + 2 + 1 = 36,
    // so the loop fills it exactly. Changing the number of colours means changing this width too.
    void SetUp() override {
        fill(local, {nthColor(0), nthColor(1), nthColor(2), grey, nthColor(4), nthColor(5), nthColor(6), grey});
        frame.setFrameBounds(0, 0, 36, 1);
        std::uint8_t* pixels = frame.pixels();
        for (std::uint8_t index = 0; index < 8; ++index)
            for (int use = 0; use < 8 - index; ++use) *pixels++ = index;
    }
};

// An unsorted map is effectively searched from its end, so of the equal entries 3 and 7 the later
// one is answered.
TEST_F(ColorMapDuplicates, AnUnsortedMapAnswersTheLastOccurrence) { EXPECT_EQ(local.indexOf(grey), 7); }

TEST_F(ColorMapDuplicates, ASortedMapAnswersTheFirstOccurrence) {
    const std::vector<TColor> before = colorsOf(local);
    ASSERT_TRUE(local.optimize());
    ASSERT_TRUE(local.sorted());
    // The order must be unchanged for the next check to mean anything: the answer goes from 7 to 3
    // because of the sorted mark alone, not because entries moved.
    ASSERT_EQ(colorsOf(local), before);
    EXPECT_EQ(local.indexOf(grey), 3);
}

TEST_F(ColorMapTest, IndexOfComparesRedGreenAndBlueOnly) {
    EXPECT_EQ(global.indexOf(red), -1) << "an empty map holds nothing";
    fill(global, {red, green, blue});
    EXPECT_EQ(global.indexOf(green), 1);
    // The top byte of the colour takes no part in the comparison, so the same green is found with
    // 0xFF or with 0 there.
    EXPECT_EQ(global.indexOf(green | 0xFF000000u), 1);
    EXPECT_EQ(global.indexOf(blue | 0x80000000u), 2);
    EXPECT_EQ(global.indexOf(white), -1);
    EXPECT_EQ(global.indexOf(rgb(255, 0, 1)), -1) << "every channel counts";
}

// An entry has three bytes and no room for the top byte, so 0xFF112233 comes back as 0x00112233.
TEST_F(ColorMapTest, ColorsGoInWithoutTheirTopBitsAndComeOutWithoutThem) {
    global.addColor(0xFF112233u);
    EXPECT_EQ(global.colorAt(0), 0x00112233u);
    EXPECT_EQ(global.indexOf(0x00112233u), 0);
}

// Picks the map a parameterised test works on, so that the same checks run on the global and on
// the local table. The lambdas capture nothing and so convert to plain function pointers.
struct MapKind {
    const char* name;
    TGIFColorMap& (*of)(TGIFImage&, TGIFSubImage&);
};

const MapKind mapKinds[] = {
    {"Global", [](TGIFImage& image, TGIFSubImage&) -> TGIFColorMap& { return image.header().colorMap(); }},
    {"Local", [](TGIFImage&, TGIFSubImage& frame) -> TGIFColorMap& { return frame.colorMap(); }},
};

class ColorMapColorAt : public ColorMapTest, public ::testing::WithParamInterface<MapKind> {
protected:
    // Initialised after the base fixture, so the image and the frame it picks from already exist.
    TGIFColorMap& map = GetParam().of(image, frame);
};

TEST_P(ColorMapColorAt, AnIndexInsideTheMapGivesItsEntry) {
    fill(map, {red, green, blue, grey});
    EXPECT_EQ(map.colorAt(0), red);
    EXPECT_EQ(map.colorAt(2), blue);
    EXPECT_EQ(map.colorAt(3), grey);
    EXPECT_THAT(warnings, IsEmpty());
}

TEST_P(ColorMapColorAt, AnIndexOutsideTheMapWarnsAndGivesEntryZero) {
    fill(map, {red, green, blue, grey});
    // The indices are the first one past the four entries, one far beyond and a negative one. The
    // list is cleared in each pass, so ElementsAre proves exactly one warning per call.
    for (int index : {4, 300, -1}) {
        warnings.clear();
        EXPECT_EQ(map.colorAt(index), red) << index;
        EXPECT_THAT(warnings, ElementsAre(Warning{&map, 1, msg::InvalidColorIndex})) << index;
    }
}

// With no entry to fall back on, colorAt cannot answer entry zero, so the warning is followed by
// an exception. The order matters to callers: the handler has already run when the exception
// arrives.
TEST_P(ColorMapColorAt, AnEmptyMapWarnsThenFails) {
    EXPECT_THAT([&] { map.colorAt(0); }, ThrowsMessage<GIFException>(StrEq(msg::ColorTableEmpty)));
    EXPECT_THAT(warnings, ElementsAre(Warning{&map, 1, msg::InvalidColorIndex}));
}

INSTANTIATE_TEST_SUITE_P(ColorMapKinds, ColorMapColorAt, ::testing::ValuesIn(mapKinds), caseName<MapKind>);

// --- adding and deleting

TEST_F(ColorMapTest, AddColorAppendsAndAnswersTheNewIndex) {
    EXPECT_EQ(global.addColor(red), 0);
    EXPECT_EQ(global.addColor(green), 1);
    EXPECT_EQ(global.addColor(red), 2) << "a colour may be there twice";
    EXPECT_EQ(colorsOf(global), (std::vector<TColor>{red, green, red}));
    // Three entries need two bits, although two colours are distinct: the count of entries
    // decides.
    EXPECT_EQ(global.bitsPerPixel(), 2);
}

// An appended colour may break the order by use, so the map must stop claiming it. The ASSERTs
// make sure the mark was there before.
TEST_F(ColorMapTest, AddingTakesAwayTheSortedMark) {
    fill(global, {red, green});
    addFrame(image, 1, 1, {1});
    ASSERT_TRUE(global.optimize());
    ASSERT_TRUE(global.sorted());
    global.addColor(blue);
    EXPECT_FALSE(global.sorted());
}

// A global table of all 256 colours nthColour(0) to nthColour(255).
class ColorMapFull : public ColorMapTest {
protected:
    void SetUp() override {
        for (int i = 0; i < 256; ++i) global.addColor(nthColor(i));
        before = colorsOf(global);
        // Set last, because each addColor above would have made the image drop it.
        image.setPalette(makePalette());
    }
    std::vector<TColor> before;
};

TEST_F(ColorMapFull, The257thColorOverflowsAndChangesNothing) {
    // 256 entries is the limit, so the failure has to come before anything is stored or the owner
    // is told; the checks below look at the count, the colours and the palette.
    EXPECT_THAT([&] { global.addColor(white); }, ThrowsMessage<GIFException>(StrEq(msg::ColorTableOverflow)));
    EXPECT_EQ(global.count(), 256);
    EXPECT_EQ(colorsOf(global), before);
    EXPECT_NE(image.drawing.globalPalette, nullptr) << "the owner is not told";
}

// A colour already present is answered from the lookup, so a full table is no obstacle to it.
// White is missing, so the call goes on to add it and meets the same overflow as addColor.
TEST_F(ColorMapFull, AddUniqueOfAPresentColorNeverFails) {
    EXPECT_EQ(global.addUnique(nthColor(200)), 200);
    EXPECT_EQ(global.addUnique(nthColor(0) | 0xFF000000u), 0);
    EXPECT_EQ(global.count(), 256);
    EXPECT_NE(image.drawing.globalPalette, nullptr);
    EXPECT_THAT([&] { global.addUnique(white); }, ThrowsMessage<GIFException>(StrEq(msg::ColorTableOverflow)));
}

TEST_F(ColorMapTest, AddUniqueAddsOnlyWhatIsMissing) {
    fill(global, {red, green, red});
    // Red stands at 0 and 2, and addUnique answers what indexOf would: the last one while the map
    // is unsorted.
    EXPECT_EQ(global.addUnique(red), 2) << "the lookup of an unsorted map";
    EXPECT_EQ(global.addUnique(blue), 3);
    EXPECT_EQ(global.addUnique(blue), 3);
    EXPECT_EQ(colorsOf(global), (std::vector<TColor>{red, green, red, blue}));
}

TEST_F(ColorMapTest, DeleteColorTakesAwayTheSortedMarkAndLeavesThePixels) {
    fill(local, {red, green, blue, grey});
    frame.setFrameBounds(0, 0, 6, 1);
    const std::uint8_t pixels[] = {0, 0, 0, 1, 2, 3};  // uses 3, 1, 1, 1: already in order
    // Since the uses are in falling order and no colour is unused, optimize() sets the mark
    // without moving anything, and the pixels keep their values.
    std::copy(std::begin(pixels), std::end(pixels), frame.pixels());
    ASSERT_TRUE(local.optimize());
    ASSERT_TRUE(local.sorted());

    local.deleteColor(1);

    EXPECT_EQ(colorsOf(local), (std::vector<TColor>{red, blue, grey}));
    EXPECT_FALSE(local.sorted());
    // After the deletion blue is entry 1 and grey entry 2, while the pixels still say 2 and 3. A
    // caller who deletes a colour in use has to change the pixels itself.
    EXPECT_EQ(pixelsOf(frame), (std::vector<std::uint8_t>{0, 0, 0, 1, 2, 3})) << "not remapped";
}

// Deletes from the middle, then the last entry, then the first, so closing the gap is tried at
// each position.
TEST_F(ColorMapTest, DeleteColorGivesTheRemainingColorsInOrder) {
    fill(global, {red, green, blue, grey});
    global.deleteColor(1);
    EXPECT_EQ(colorsOf(global), (std::vector<TColor>{red, blue, grey}));
    global.deleteColor(2);
    EXPECT_EQ(colorsOf(global), (std::vector<TColor>{red, blue}));
    global.deleteColor(0);
    EXPECT_EQ(colorsOf(global), (std::vector<TColor>{blue}));
}

TEST_F(ColorMapTest, DeletingAnIndexOutsideTheMapFailsAndChangesNothing) {
    fill(global, {red, green, blue});
    image.setPalette(makePalette());
    // 3 equals the count and is the first index not allowed; -1 and 256 lie beyond either end of
    // what a full table can have.
    for (int index : {3, -1, 256}) {
        EXPECT_THAT([&] { global.deleteColor(index); }, ThrowsMessage<GIFException>(StrEq(msg::InvalidColorIndex)))
            << index;
    }
    EXPECT_EQ(colorsOf(global), (std::vector<TColor>{red, green, blue}));
    EXPECT_NE(image.drawing.globalPalette, nullptr);
    EXPECT_THAT(warnings, IsEmpty()) << "an error, not a warning";
}

// --- palettes out and in

TEST_F(ColorMapTest, AnEmptyMapExportsNoPalette) { EXPECT_EQ(global.exportPalette(), nullptr); }

TEST_F(ColorMapTest, ExportedPaletteHoldsTheEntriesMarkedNoCollapse) {
    fill(global, {rgb(1, 2, 3), rgb(4, 5, 6), rgb(7, 8, 9)});
    // Taken before the export, so the check counts the new palette alone, whatever other palettes
    // are alive.
    const long palettes = TPalette::liveCount();

    const PalettePtr palette = global.exportPalette();

    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(TPalette::liveCount(), palettes + 1);
    EXPECT_EQ(palette->version(), 0x300);
    // The fourth member is the flags of the entry; 4 is the Windows flag PC_NOCOLLAPSE.
    EXPECT_THAT(palette->entries(),
                ElementsAre(TPaletteEntry{1, 2, 3, 4}, TPaletteEntry{4, 5, 6, 4}, TPaletteEntry{7, 8, 9, 4}));
}

TEST_F(ColorMapTest, ImportPaletteTakesRedGreenAndBlueOfEachEntry) {
    global.addColor(white);
    image.setPalette(makePalette());
    // The flags differ from entry to entry to show that they have no effect on the colours taken
    // over. The white added before must vanish, since an import replaces the map.
    const TPalette source({{1, 2, 3, 4}, {4, 5, 6, 0}, {7, 8, 9, 1}});

    global.importPalette(&source);

    EXPECT_EQ(colorsOf(global), (std::vector<TColor>{rgb(1, 2, 3), rgb(4, 5, 6), rgb(7, 8, 9)}));
    EXPECT_EQ(image.drawing.globalPalette, nullptr) << "the owner has been told";
}

TEST_F(ColorMapTest, ImportPaletteTakesAtMost256Entries) {
    std::vector<TPaletteEntry> entries(300);
    // Red wraps at 256, so entry 255 has red 255 while entry 299 has 43. The check of entry 255
    // below thus tells the first 256 entries from the last 256.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].red = static_cast<std::uint8_t>(i);
    const TPalette source(entries);

    global.importPalette(&source);

    EXPECT_EQ(global.count(), 256);
    EXPECT_EQ(global.colorAt(255), rgb(255, 0, 0));
}

TEST_F(ColorMapTest, ImportingNoEntriesEmptiesTheMapWithoutTellingTheOwner) {
    const TPalette empty(std::vector<TPaletteEntry>{});
    // A real array with a count of 0, so that this case tests the count and not a null pointer.
    const unsigned char noTable[4] = {};
    struct Import {
        const char* name;
        std::function<void()> call;
    };
    const Import imports[] = {
        {"palette of no entries", [&] { global.importPalette(&empty); }},
        {"no palette", [&] { global.importPalette(nullptr); }},
        {"colour table of no entries", [&] { global.importColorTable(noTable, 0); }},
    };
    // Each pass refills the map the previous import emptied and sets the palette afterwards,
    // because filling drops it.
    for (const Import& import : imports) {
        fill(global, {red, green});
        image.setPalette(makePalette());

        import.call();

        EXPECT_EQ(global.count(), 0) << import.name;
        EXPECT_EQ(global.entries(), nullptr) << import.name;
        EXPECT_NE(image.drawing.globalPalette, nullptr) << import.name;
    }
}

TEST_F(ColorMapTest, ImportColorTableTurnsBlueGreenRedReservedIntoRedGreenBlue) {
    global.addColor(white);
    image.setPalette(makePalette());
    // Four bytes per entry: blue, green, red and a reserved byte. 3, 2, 1, 0 becomes rgb(1, 2, 3),
    // and the 0xFF in the second entry is passed over.
    const std::uint8_t table[] = {3, 2, 1, 0, 6, 5, 4, 0xFF, 0, 0, 255, 0};

    global.importColorTable(table, 3);

    EXPECT_EQ(colorsOf(global), (std::vector<TColor>{rgb(1, 2, 3), rgb(4, 5, 6), red}));
    EXPECT_EQ(image.drawing.globalPalette, nullptr);
}

// --- telling the owner

TEST_F(ColorMapTest, AChangedGlobalMapDropsTheImagePaletteAndAnOutdatedCompositeBitmap) {
    // Counted before either palette is made. The equal count at the end shows that both the
    // image's palette and the one inside the composite bitmap were released.
    const long palettes = TPalette::liveCount();
    image.setPalette(makePalette());
    image.drawing.compositeBitmap = std::make_unique<TBitmap>();
    image.drawing.compositeBitmap->setPalette(makePalette());
    // Setting the palette may itself have been reported, so the list is emptied just before the
    // edit under test.
    changes.clear();

    global.addColor(red);

    EXPECT_EQ(image.drawing.globalPalette, nullptr);
    EXPECT_EQ(image.drawing.compositeBitmap, nullptr);
    EXPECT_EQ(TPalette::liveCount(), palettes);
    EXPECT_TRUE(image.paletteModified());
    EXPECT_THAT(changes, ElementsAre(&image));
}

// The mask depends on pixel values and the transparent index, not on colours, so it survives a
// change of the local table; the palette and the bitmap show the old colours and have to go.
TEST_F(ColorMapTest, AChangedLocalMapDropsTheFramePaletteAndItsBitmapButKeepsTheMask) {
    const long palettes = TPalette::liveCount();
    frame.setLocalPalette(makePalette());
    frame.drawing.bitmap = std::make_unique<TBitmap>();
    frame.drawing.bitmap->setPalette(makePalette());
    frame.drawing.mask = std::make_unique<TBitmap>();
    // Set to false beforehand, so that a notice which wrongly asked for a new mask would be seen
    // below.
    frame.drawing.needMask = false;
    image.setPalette(makePalette());
    changes.clear();

    local.addColor(red);

    EXPECT_EQ(frame.drawing.localPalette, nullptr);
    EXPECT_EQ(frame.drawing.bitmap, nullptr);
    EXPECT_NE(frame.drawing.mask, nullptr);
    EXPECT_FALSE(frame.drawing.needMask);
    EXPECT_TRUE(image.paletteModified());
    // The sender is the frame and not the image, although the image's handler receives the notice.
    EXPECT_THAT(changes, ElementsAre(&frame));
    EXPECT_NE(image.drawing.globalPalette, nullptr) << "the image palette is not the local map's business";
    // The image's palette was rightly kept and is still alive, so it is released before the counts
    // are compared.
    image.setPalette(nullptr);
    EXPECT_EQ(TPalette::liveCount(), palettes);
}

// One way to edit a map and whether it must reach the owner.
struct Edit {
    const char* name;
    void (*apply)(TGIFColorMap&);
    bool tellsTheOwner;
};

class ColorMapEditNotice : public ColorMapTest, public ::testing::WithParamInterface<Edit> {};

TEST_P(ColorMapEditNotice, OnlyEditsThatChangeTheColorsTellTheOwner) {
    fill(global, {red, green, blue});
    image.setPalette(makePalette());

    GetParam().apply(global);

    // The palette set above is the detector: the image drops it when it is told that the global
    // colours changed.
    EXPECT_EQ(image.drawing.globalPalette == nullptr, GetParam().tellsTheOwner);
}

// SetCapacity changes room and AddUnique of green finds entry 1, so neither alters a colour. Clear
// does empty the map but is silent all the same, as the test of clear() above expects.
const Edit edits[] = {
    {"AddColor", [](TGIFColorMap& map) { map.addColor(white); }, true},
    {"AddUniqueOfANewColour", [](TGIFColorMap& map) { map.addUnique(white); }, true},
    {"AddUniqueOfAPresentColour", [](TGIFColorMap& map) { map.addUnique(green); }, false},
    {"DeleteColor", [](TGIFColorMap& map) { map.deleteColor(0); }, true},
    {"Clear", [](TGIFColorMap& map) { map.clear(); }, false},
    {"SetCapacity", [](TGIFColorMap& map) { map.setCapacity(100); }, false},
    {"ImportPalette",
     [](TGIFColorMap& map) {
         const TPalette palette({{9, 9, 9, 0}});
         map.importPalette(&palette);
     },
     true},
    {"ImportColorTable",
     [](TGIFColorMap& map) {
         const std::uint8_t table[] = {9, 9, 9, 0};
         map.importColorTable(table, 1);
     },
     true},
};
INSTANTIATE_TEST_SUITE_P(ColorMapEdits, ColorMapEditNotice, ::testing::ValuesIn(edits), caseName<Edit>);

// --- optimising

TEST(ColorMapOptimize, NothingToOptimizeAnswersFalse) {
    // The map is fetched by a function, after setUp has run, because the local maps belong to
    // frames that setUp adds.
    struct Case {
        const char* name;
        std::function<void(TGIFImage&)> setUp;
        TGIFColorMap& (*map)(TGIFImage&);
    };
    // clang-format off
    const Case cases[] = {
        {"empty local map", [](TGIFImage& img) { addFrame(img, 1, 1, {0}); },
         [](TGIFImage& img) -> TGIFColorMap& { return img.frames().frame(0)->colorMap(); }},
        {"local map of one entry", [](TGIFImage& img) { addFrame(img, 1, 1, {0}).colorMap().addColor(red); },
         [](TGIFImage& img) -> TGIFColorMap& { return img.frames().frame(0)->colorMap(); }},
        {"global map of one entry",
         [](TGIFImage& img) {
             img.header().colorMap().addColor(red);
             addFrame(img, 1, 1, {0});
         },
         [](TGIFImage& img) -> TGIFColorMap& { return img.header().colorMap(); }},
        {"global map without frames", [](TGIFImage& img) { fill(img.header().colorMap(), {red, green, blue}); },
         [](TGIFImage& img) -> TGIFColorMap& { return img.header().colorMap(); }},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A fresh image per case keeps the frames and colours of one case out of the next.
        TGIFImage other;
        c.setUp(other);
        TGIFColorMap& map = c.map(other);
        const std::vector<TColor> before = colorsOf(map);
        // Sorting needs at least two entries, and a global map needs frames whose pixels can be
        // counted. Where either is lacking, optimize() answers false and sets no mark.
        EXPECT_FALSE(map.optimize()) << c.name;
        EXPECT_FALSE(map.sorted()) << c.name;
        EXPECT_EQ(colorsOf(map), before) << c.name;
    }
}

TEST_F(ColorMapTest, OptimizingSortsByDecreasingUseRemapsThePixelsAndDropsUnusedColors) {
    fill(local, {red, green, blue, grey});
    frame.setFrameBounds(0, 0, 3, 2);
    const std::uint8_t pixels[] = {1, 3, 1, 0, 3, 1};  // uses: red 1, green 3, blue 0, grey 2
    std::copy(std::begin(pixels), std::end(pixels), frame.pixels());
    frame.setLocalPalette(makePalette());

    EXPECT_TRUE(local.optimize());

    EXPECT_TRUE(local.sorted());
    EXPECT_EQ(colorsOf(local), (std::vector<TColor>{green, grey, red}));
    // Green moves from 1 to 0, grey from 3 to 1 and red from 0 to 2, so the pixels 1 3 1 0 3 1
    // become 0 1 0 2 1 0 and show the same colours as before.
    EXPECT_EQ(pixelsOf(frame), (std::vector<std::uint8_t>{0, 1, 0, 2, 1, 0}));
    EXPECT_EQ(frame.drawing.localPalette, nullptr) << "the owner has been told";
}

// The uses rise with the index, so the table is turned round completely: old index i becomes 3 -
// i, and every entry stays because none is unused.
TEST_F(ColorMapTest, OptimizingKeepsEveryColorThatIsUsed) {
    fill(local, {red, green, blue, grey});
    frame.setFrameBounds(0, 0, 5, 2);
    const std::uint8_t pixels[] = {3, 3, 3, 3, 2, 2, 2, 1, 1, 0};  // uses: red 1, green 2, blue 3, grey 4
    std::copy(std::begin(pixels), std::end(pixels), frame.pixels());

    EXPECT_TRUE(local.optimize());

    EXPECT_EQ(colorsOf(local), (std::vector<TColor>{grey, blue, green, red}));
    EXPECT_EQ(pixelsOf(frame), (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 2, 2, 3}));
}

TEST_F(ColorMapTest, ATableAlreadyInOrderIsOnlyMarkedSorted) {
    fill(local, {red, green, blue});
    // Green and blue tie with one use each. A tie counts as being in order, so they stay as they
    // are.
    const std::uint8_t pixels[] = {0, 0, 1, 2};  // uses: red 2, green 1, blue 1
    std::copy(std::begin(pixels), std::end(pixels), frame.pixels());
    frame.setLocalPalette(makePalette());

    EXPECT_TRUE(local.optimize());

    EXPECT_TRUE(local.sorted());
    EXPECT_EQ(colorsOf(local), (std::vector<TColor>{red, green, blue}));
    EXPECT_EQ(pixelsOf(frame), (std::vector<std::uint8_t>{0, 0, 1, 2}));
    EXPECT_NE(frame.drawing.localPalette, nullptr) << "nothing changed, nobody is told";
}

// The used colours already stand in front and no pixel has to change, yet the table shrinks from
// four entries to two. That is a change of colours, so unlike in the test before, the owner is
// told.
TEST_F(ColorMapTest, ATableInOrderStillDropsTheColorsAfterTheUsedOnes) {
    fill(local, {red, green, blue, grey});
    const std::uint8_t pixels[] = {0, 0, 1, 0};  // uses: red 3, green 1, blue 0, grey 0
    std::copy(std::begin(pixels), std::end(pixels), frame.pixels());
    frame.setLocalPalette(makePalette());

    EXPECT_TRUE(local.optimize());

    EXPECT_EQ(colorsOf(local), (std::vector<TColor>{red, green}));
    EXPECT_EQ(pixelsOf(frame), (std::vector<std::uint8_t>{0, 0, 1, 0}));
    EXPECT_EQ(frame.drawing.localPalette, nullptr) << "the owner has been told";
}

// The frame is 0 x 0, so every colour has zero uses. Dropping the unused ones would leave an empty
// table; the map is kept as it is and marked sorted.
TEST_F(ColorMapTest, ATableNoPixelUsesStaysWhole) {
    TGIFSubImage& withoutPixels = addFrame(image, 0, 0, {});
    fill(withoutPixels.colorMap(), {red, green, blue});

    EXPECT_TRUE(withoutPixels.colorMap().optimize());

    EXPECT_TRUE(withoutPixels.colorMap().sorted());
    EXPECT_EQ(colorsOf(withoutPixels.colorMap()), (std::vector<TColor>{red, green, blue}));
}

TEST_F(ColorMapTest, OptimizingTheGlobalMapCountsAndRemapsOnlyTheFramesThatUseIt) {
    fill(global, {red, green, blue});
    frame.scanLine(0)[0] = 2;
    frame.scanLine(0)[1] = 2;
    frame.scanLine(1)[0] = 1;
    frame.scanLine(1)[1] = 2;                           // uses here: green 1, blue 3
    TGIFSubImage& second = addFrame(image, 1, 1, {1});  // green 2 in all
    // If this frame were counted, index 0 would have five uses and red would come first. Its own
    // table keeps it out of both the counting and the remapping.
    TGIFSubImage& ownColors = addFrame(image, 3, 2, {0, 0, 0, 0, 0, 1});
    fill(ownColors.colorMap(), {white, grey});
    image.setPalette(makePalette());

    EXPECT_TRUE(global.optimize());

    // In all blue has 3 uses, green 2 and red none. Blue moves from 2 to 0, green stays at 1 and
    // red is dropped.
    EXPECT_EQ(colorsOf(global), (std::vector<TColor>{blue, green}));
    EXPECT_EQ(pixelsOf(frame), (std::vector<std::uint8_t>{0, 0, 1, 0}));
    EXPECT_EQ(pixelsOf(second), (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(pixelsOf(ownColors), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(colorsOf(ownColors.colorMap()), (std::vector<TColor>{white, grey}));
    EXPECT_FALSE(ownColors.colorMap().sorted());
    EXPECT_EQ(image.drawing.globalPalette, nullptr);
}

// A graphic control extension for the frame, with the given transparency and transparent index.
TGIFGraphicControlExtension& addGraphicControl(TGIFSubImage& frame, bool transparent, std::uint8_t index) {
    auto extension = std::make_unique<TGIFGraphicControlExtension>(&frame);
    // Kept before the extension is handed to the frame's list, which owns it from then on; tests
    // read the index back through this reference.
    TGIFGraphicControlExtension& result = *extension;
    extension->setTransparent(transparent);
    extension->setTransparentIndex(index);
    frame.extensions().add(std::move(extension));
    return result;
}

TEST_F(ColorMapTest, OptimizingTranslatesTheTransparentIndexOfTransparentFrames) {
    fill(local, {red, green, blue});
    const std::uint8_t pixels[] = {2, 2, 1, 2};  // uses: red 0, green 1, blue 3
    std::copy(std::begin(pixels), std::end(pixels), frame.pixels());
    TGIFGraphicControlExtension& control = addGraphicControl(frame, true, 2);

    EXPECT_TRUE(local.optimize());

    EXPECT_EQ(colorsOf(local), (std::vector<TColor>{blue, green}));
    // Left untranslated, index 2 would lie outside the table of two entries, and the pixels that
    // were transparent, now 0, would be drawn in blue.
    EXPECT_EQ(control.transparentIndex(), 0) << "blue moved from 2 to 0";
    EXPECT_EQ(pixelsOf(frame), (std::vector<std::uint8_t>{0, 0, 1, 0}));
    EXPECT_THAT(warnings, IsEmpty());
}

TEST_F(ColorMapTest, OptimizingKeepsATransparentIndexBeyondTheTable) {
    fill(local, {red, green, blue});
    const std::uint8_t pixels[] = {2, 2, 1, 2};  // blue, the most used colour, moves to 0
    std::copy(std::begin(pixels), std::end(pixels), frame.pixels());
    TGIFGraphicControlExtension& control = addGraphicControl(frame, true, 0);
    // Written straight into the block instead of through setTransparentIndex, to get a value the
    // three-entry table has no colour for.
    control.controlBlock.transparentIndex = 7;  // as a file may carry it: no colour of the table

    EXPECT_TRUE(local.optimize());

    // Index 7 has no entry to follow, so it is left alone. Moving it to 0 would hide the three
    // pixels that are blue.
    EXPECT_EQ(control.transparentIndex(), 7) << "blue must not become transparent";
    EXPECT_THAT(warnings, IsEmpty());
}

// Three frames tell the cases apart: transparent and using the global table, opaque and using it,
// and transparent with a table of its own. The opaque frame still counts towards the uses, which
// brings green to 2.
TEST_F(ColorMapTest, OptimizingTheGlobalMapTranslatesOnlyTransparentFramesUsingIt) {
    fill(global, {red, green, blue});
    const std::uint8_t pixels[] = {2, 2, 2, 1};  // uses: red 0, green 1, blue 3
    std::copy(std::begin(pixels), std::end(pixels), frame.pixels());
    TGIFGraphicControlExtension& transparentControl = addGraphicControl(frame, true, 2);
    TGIFSubImage& opaque = addFrame(image, 1, 1, {1});
    TGIFGraphicControlExtension& opaqueControl = addGraphicControl(opaque, false, 2);
    TGIFSubImage& ownColors = addFrame(image, 1, 1, {0});
    fill(ownColors.colorMap(), {white, grey, red});
    TGIFGraphicControlExtension& ownControl = addGraphicControl(ownColors, true, 2);

    EXPECT_TRUE(global.optimize());

    // The translated indices below make sense just for this order, so the test stops when it
    // differs.
    ASSERT_EQ(colorsOf(global), (std::vector<TColor>{blue, green}));
    EXPECT_EQ(transparentControl.transparentIndex(), 0) << "blue moved from 2 to 0";
    EXPECT_EQ(opaqueControl.transparentIndex(), 2) << "a frame without transparency keeps its index";
    EXPECT_EQ(ownControl.transparentIndex(), 2) << "a frame with its own colours is not concerned";
    EXPECT_EQ(pixelsOf(opaque), (std::vector<std::uint8_t>{1}));
}

// A transparent index that no pixel uses must stay inside the table, or the frame could not be written.
TEST_F(ColorMapTest, ATransparentIndexNoPixelUsesKeepsOneEntryAfterTheUsedOnes) {
    fill(local, {grey, red, white, green, blue});
    const std::uint8_t pixels[] = {1, 1, 3, 1};  // uses: red 3, green 1; grey, white and blue none
    std::copy(std::begin(pixels), std::end(pixels), frame.pixels());
    TGIFGraphicControlExtension& control = addGraphicControl(frame, true, 2);

    EXPECT_TRUE(local.optimize());

    // Red moves from 1 to 0 and green from 3 to 1. White has no use but is named by the
    // transparent index, so it is put behind them, while grey and blue go.
    EXPECT_EQ(colorsOf(local), (std::vector<TColor>{red, green, white}));
    // The index is 2 before and after by coincidence: white was the third of five entries and is
    // now the third of three.
    EXPECT_EQ(control.transparentIndex(), 2) << "white stays, after the used colours";
    EXPECT_EQ(pixelsOf(frame), (std::vector<std::uint8_t>{0, 0, 1, 0}));
    EXPECT_THAT(warnings, IsEmpty());
}

// Red is used by all six pixels of the three frames. White and blue are transparent indices
// without a pixel, so one entry is enough for both: no pixel shows it, and its colour does not
// matter.
TEST_F(ColorMapTest, TransparentIndicesNoPixelUsesShareOneEntry) {
    fill(global, {grey, red, white, blue});
    const std::uint8_t pixels[] = {1, 1, 1, 1};
    std::copy(std::begin(pixels), std::end(pixels), frame.pixels());
    TGIFGraphicControlExtension& first = addGraphicControl(frame, true, 2);
    TGIFSubImage& second = addFrame(image, 1, 1, {1});
    TGIFGraphicControlExtension& secondControl = addGraphicControl(second, true, 3);
    TGIFSubImage& third = addFrame(image, 1, 1, {1});
    TGIFGraphicControlExtension& thirdControl = addGraphicControl(third, true, 1);

    EXPECT_TRUE(global.optimize());

    EXPECT_EQ(colorsOf(global), (std::vector<TColor>{red, white})) << "the first unused one stays";
    EXPECT_EQ(first.transparentIndex(), 1);
    EXPECT_EQ(secondControl.transparentIndex(), 1) << "blue went; its index follows the entry kept";
    EXPECT_EQ(thirdControl.transparentIndex(), 0) << "a used transparent colour moves with its entry";
    EXPECT_THAT(warnings, IsEmpty());
}

}  // namespace
}  // namespace tarvo
