/*
 * These tests pin down who does the copying when one object is assigned to another. The
 * destination's assign looks at the source first; what it does not recognise goes to the base
 * assign, which turns to the source's assignTo. If the source cannot help either, the base raises
 * an EConvertError that names both classes. TFoo and TNote stand for the two sides that can know
 * the other.
 */
#include "platform/graphics/Persistent.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"

namespace tarvo {
namespace {

// Takes a TLabel by overriding assign; anything else goes to the base, which asks the source.
class TLabel : public TPersistent {
public:
    explicit TLabel(std::string initialText = {}) : text(std::move(initialText)) {}
    const char* className() const override { return "TLabel"; }
    std::string text;
};

class TFoo : public TPersistent {
public:
    const char* className() const override { return "TFoo"; }

    // A null source makes dynamic_cast give null as well, so it too ends in the base assign, whose
    // error calls it "a nil".
    void assign(const TPersistent* source) override {
        if (const auto* label = dynamic_cast<const TLabel*>(source)) {
            text = label->text;
            return;
        }
        TPersistent::assign(source);
    }

    std::string text;
};

// Knows how to copy itself into a TFoo, although TFoo does not know it.
class TNote : public TPersistent {
public:
    const char* className() const override { return "TNote"; }

protected:
    // Runs for a TFoo only because TFoo::assign does not recognise a TNote and passes it to the
    // base. A destination of another class goes on to the base assignTo, which raises the error.
    void assignTo(TPersistent& destination) const override {
        if (auto* foo = dynamic_cast<TFoo*>(&destination)) {
            foo->text = "from a note";
            return;
        }
        TPersistent::assignTo(destination);
    }
};

// An assignment that succeeds gives "no error", so a missing exception shows up as a text mismatch
// in the case's own line.
std::string assignErrorText(TPersistent& destination, const TPersistent* source) {
    try {
        destination.assign(source);
    } catch (const EConvertError& error) {
        return error.message();
    }
    return "no error";
}

TEST(PersistentAssign, UnknownSourcesRaiseTheConversionErrorNamingBothClasses) {
    TBitmap bitmap;
    TLabel label;
    TNote note;
    TFoo foo;
    TPersistent plain;

    struct Case {
        const char* name;
        TPersistent& destination;
        const TPersistent* source;
        const char* message;
    };
    const Case cases[] = {
        {"bitmap into foo", foo, &bitmap, "Cannot assign a TBitmap to a TFoo"},
        {"nothing into foo", foo, nullptr, "Cannot assign a nil to a TFoo"},
        {"label into bitmap", bitmap, &label, "Cannot assign a TLabel to a TBitmap"},
        {"note into bitmap", bitmap, &note, "Cannot assign a TNote to a TBitmap"},
        {"foo into plain persistent", plain, &foo, "Cannot assign a TFoo to a TPersistent"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(assignErrorText(c.destination, c.source), c.message) << c.name;
    }
}

TEST(PersistentAssign, DestinationThatKnowsTheSourceTakesItsContent) {
    TFoo foo;
    const TLabel label("hello");
    foo.assign(&label);
    EXPECT_EQ(foo.text, "hello");
}

TEST(PersistentAssign, SourceThatKnowsTheDestinationCopiesItselfThroughAssignTo) {
    TFoo foo;
    const TNote note;
    foo.assign(&note);
    EXPECT_EQ(foo.text, "from a note");
}

TEST(PersistentAssign, FailedAssignmentLeavesTheDestinationUnchanged) {
    TFoo foo;
    foo.text = "kept";
    const TBitmap bitmap;
    EXPECT_THROW(foo.assign(&bitmap), EConvertError);
    EXPECT_EQ(foo.text, "kept");
}

}  // namespace
}  // namespace tarvo
