/*
 * Exercises the registry that leads from a file extension or a clipboard format number to a
 * graphic class. The tests register made-up classes, look them up, and run the factory they find
 * to see whose registration answered. Entries are withdrawn by class key after each test, so a
 * test may only register under the keys the fixture knows. Clipboard format numbers stay, which is
 * why the tests use different clip names.
 */
#include "platform/graphics/PictureFormats.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/graphics/Graphic.h"

namespace tarvo {
namespace {

// A graphic class that can be registered; the factory is told apart by the name it gives.
class TNamedGraphic : public TGraphic {
public:
    explicit TNamedGraphic(std::string madeAs) : name(std::move(madeAs)) {}
    const char* className() const override { return "TNamedGraphic"; }
    int width() const override { return 0; }
    int height() const override { return 0; }
    void setWidth(int /*value*/) override {}
    void setHeight(int /*value*/) override {}
    bool empty() const override { return true; }
    void loadFromStream(TStream& /*stream*/) override {}
    void saveToStream(TStream& /*stream*/) override {}
    // The registry only makes graphics; nothing here draws one.
    void draw(TCanvas& /*canvas*/, const TRect& /*rect*/) override {}
    std::string name;
};

// The lambda keeps its own copy of the name, so the factory still works after the argument is gone
// and makes a new graphic on each call.
TGraphicFactory factoryNamed(const std::string& name) {
    return [name] { return std::make_unique<TNamedGraphic>(name); };
}

// The static_cast holds only for factories that come from factoryNamed. The name is copied out
// before the graphic is destroyed.
std::string madeBy(const TPictureFormat& format) {
    const auto graphic = format.factory();
    return static_cast<TNamedGraphic&>(*graphic).name;
}

// The registry lives for the whole process; every test withdraws the classes it registered.
class PictureFormats : public ::testing::Test {
protected:
    // Withdrawing a class that was not registered does nothing, so one list serves all the tests.
    // A test that needs another class key has to add it here.
    void TearDown() override {
        for (const char* classKey : {"TAlpha", "TBeta"}) {
            unregisterGraphicClass(classKey);
        }
    }
};

TEST_F(PictureFormats, FindsAnExtensionInAnyCaseWithOrWithoutItsDot) {
    registerFileFormat("ALF", "Alpha Image", "TAlpha", factoryNamed("alpha"));
    for (const char* asked : {"ALF", "alf", "Alf", ".alf", ".ALF"}) {
        const TPictureFormat* format = findFileFormat(asked);
        ASSERT_NE(format, nullptr) << asked;
        // The entry keeps the spelling it was registered with, whatever the case of the question.
        EXPECT_EQ(format->extension, "ALF") << asked;
        EXPECT_EQ(format->description, "Alpha Image") << asked;
        EXPECT_EQ(format->classKey, "TAlpha") << asked;
        EXPECT_EQ(madeBy(*format), "alpha") << asked;
    }
    // One leading dot is dropped and the rest must match in full: "..alf" still has a dot left and
    // finds nothing, while "al" and "alfa" rule out matching by prefix.
    for (const char* other : {"al", "alfa", "", ".", "..alf"}) {
        EXPECT_EQ(findFileFormat(other), nullptr) << other;
    }
}

TEST_F(PictureFormats, ExtensionRegisteredWithADotIsFoundWithout) {
    registerFileFormat(".bet", "Beta Image", "TBeta", factoryNamed("beta"));
    const TPictureFormat* format = findFileFormat("BET");
    ASSERT_NE(format, nullptr);
    // The dot is removed on registration, but the case stays as given.
    EXPECT_EQ(format->extension, "bet");
}

TEST_F(PictureFormats, LaterRegistrationOfAnExtensionWins) {
    registerFileFormat("alf", "Alpha Image", "TAlpha", factoryNamed("alpha"));
    // Differs from the first registration in case only, so it counts as the same extension.
    registerFileFormat("ALF", "Beta Image", "TBeta", factoryNamed("beta"));
    const TPictureFormat* format = findFileFormat("alf");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->classKey, "TBeta");
    EXPECT_EQ(format->description, "Beta Image");
    EXPECT_EQ(madeBy(*format), "beta");

    // Withdrawing the class that lost leaves the winner in place.
    unregisterGraphicClass("TAlpha");
    // Looked up again instead of using format, so the test does not depend on a pointer taken
    // before the registry changed.
    ASSERT_NE(findFileFormat("alf"), nullptr);
    EXPECT_EQ(findFileFormat("alf")->classKey, "TBeta");
}

TEST_F(PictureFormats, ClipboardFormatNumbersAreStablePerNameInAnyCase) {
    const unsigned alpha = registerClipboardFormat("Tarvo Alpha Clip");
    const unsigned beta = registerClipboardFormat("Tarvo Beta Clip");
    // Windows numbers its registered clipboard formats from 0xC000 up, clear of the predefined
    // ones, and the same lower bound is expected here.
    EXPECT_GE(alpha, 0xC000u);
    EXPECT_GE(beta, 0xC000u);
    EXPECT_NE(alpha, beta);
    for (const char* spelling : {"Tarvo Alpha Clip", "TARVO ALPHA CLIP", "tarvo alpha clip"}) {
        EXPECT_EQ(registerClipboardFormat(spelling), alpha) << spelling;
    }
    EXPECT_EQ(registerClipboardFormat("tarvo beta clip"), beta);
}

TEST_F(PictureFormats, ClipboardReaderIsFoundByFormatNumber) {
    const unsigned alphaFormat = registerClipboardFormat("Tarvo Alpha Reader");
    const unsigned betaFormat = registerClipboardFormat("Tarvo Beta Reader");
    registerClipboardFormatReader(alphaFormat, "TAlpha", factoryNamed("alpha"));
    EXPECT_EQ(clipboardFormatReader(alphaFormat), "TAlpha");
    // A format number without a reader gives an empty class key, not an error.
    EXPECT_EQ(clipboardFormatReader(betaFormat), "");

    registerClipboardFormatReader(alphaFormat, "TBeta", factoryNamed("beta"));
    EXPECT_EQ(clipboardFormatReader(alphaFormat), "TBeta") << "the later reader wins";
}

TEST_F(PictureFormats, UnregisteringAClassDropsItsFileAndClipboardEntriesOnly) {
    const unsigned alphaFormat = registerClipboardFormat("Tarvo Alpha Withdrawn");
    const unsigned betaFormat = registerClipboardFormat("Tarvo Beta Kept");
    registerFileFormat("alf", "Alpha Image", "TAlpha", factoryNamed("alpha"));
    // A second extension for the same class, to show that withdrawing it removes all its entries
    // and not just the first.
    registerFileFormat("alf2", "Alpha Image", "TAlpha", factoryNamed("alpha"));
    registerFileFormat("bet", "Beta Image", "TBeta", factoryNamed("beta"));
    registerClipboardFormatReader(alphaFormat, "TAlpha", factoryNamed("alpha"));
    registerClipboardFormatReader(betaFormat, "TBeta", factoryNamed("beta"));

    unregisterGraphicClass("TAlpha");

    EXPECT_EQ(findFileFormat("alf"), nullptr);
    EXPECT_EQ(findFileFormat("alf2"), nullptr);
    EXPECT_EQ(clipboardFormatReader(alphaFormat), "");
    ASSERT_NE(findFileFormat("bet"), nullptr);
    EXPECT_EQ(findFileFormat("bet")->classKey, "TBeta");
    EXPECT_EQ(clipboardFormatReader(betaFormat), "TBeta");
    EXPECT_EQ(registerClipboardFormat("tarvo alpha withdrawn"), alphaFormat)
        << "the format number outlives the class that read it";
}

TEST_F(PictureFormats, UnregisteringAnUnknownClassChangesNothing) {
    registerFileFormat("alf", "Alpha Image", "TAlpha", factoryNamed("alpha"));
    // An unknown key must neither throw nor touch the entries of other classes; TearDown counts on
    // this too.
    unregisterGraphicClass("TNobody");
    ASSERT_NE(findFileFormat("alf"), nullptr);
    EXPECT_EQ(findFileFormat("alf")->classKey, "TAlpha");
}

}  // namespace
}  // namespace tarvo
