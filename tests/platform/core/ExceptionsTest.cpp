/*
 * Pins down the texts that the platform's exceptions carry and the base types they can be caught
 * by. Table-driven tests build or raise an error and compare its whole message; the others cover
 * system error texts, default messages and the matching of an error by its text. Some expected
 * texts come from the system's own error table, so they hold only where its messages have this
 * English wording.
 */
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/support/NamedCases.h"

namespace tarvo {
namespace {

using testing::caseName;
using testing::PrintTo;

struct ListIndexCase {
    const char* name;
    // Wider than int, so that the BeyondInt row can show that 5000000000 reaches the message
    // without being cut to 32 bits.
    long long index;
    const char* message;
};

class EListErrorTest : public ::testing::TestWithParam<ListIndexCase> {};

// The same text must come out of message() and of the standard what(), so a handler that knows
// only std::exception reports the index as well.
TEST_P(EListErrorTest, NamesTheIndex) {
    const EListError error(GetParam().index);
    EXPECT_EQ(error.message(), GetParam().message);
    EXPECT_STREQ(error.what(), GetParam().message);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Indices, EListErrorTest,
                         ::testing::Values(ListIndexCase{"Zero", 0, "List index out of bounds (0)"},
                                           ListIndexCase{"Negative", -1, "List index out of bounds (-1)"},
                                           ListIndexCase{"Positive", 42, "List index out of bounds (42)"},
                                           ListIndexCase{"BeyondInt", 5000000000LL,
                                                       "List index out of bounds (5000000000)"}),
                         caseName<ListIndexCase>);
// clang-format on

struct AssignCase {
    const char* name;
    const char* source;
    const char* destination;
    const char* message;
};

class RaiseAssignErrorTest : public ::testing::TestWithParam<AssignCase> {};

TEST_P(RaiseAssignErrorTest, RaisesConvertErrorWithBothClassNames) {
    try {
        raiseAssignError(GetParam().source, GetParam().destination);
        // Reached only if the call returns. An exception of another type passes the handler below
        // and GoogleTest reports it as a failure, so the test passes for EConvertError alone.
        FAIL() << "nothing was raised";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.message(), GetParam().message);
    }
}

// The source is named first, then the destination; a null name on either side is written as "nil".
INSTANTIATE_TEST_SUITE_P(
    Classes, RaiseAssignErrorTest,
    ::testing::Values(AssignCase{"BothNamed", "TBitmap", "TGIFImage", "Cannot assign a TBitmap to a TGIFImage"},
                      AssignCase{"MissingSource", nullptr, "TGIFImage", "Cannot assign a nil to a TGIFImage"},
                      AssignCase{"MissingDestination", "TBitmap", nullptr, "Cannot assign a TBitmap to a nil"}),
    caseName<AssignCase>);

TEST(SystemErrorText, GivesTheSystemTextForKnownNumbers) {
    EXPECT_EQ(systemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(systemErrorText(EACCES), "Permission denied");
    EXPECT_EQ(systemErrorText(EISDIR), "Is a directory");
}

// Whatever the system says, the text is the system's own with only blanks, line breaks and periods cut
// from its end.
TEST(SystemErrorText, IsTheSystemTextWithoutItsTrailingPunctuation) {
    // The range takes in 0 and numbers that may have no error assigned, for which a text is still
    // expected.
    for (int number = 0; number < 200; ++number) {
        SCOPED_TRACE(number);
        // Copied into a string at once, because a later strerror call may overwrite the buffer it
        // returned.
        const std::string full = std::strerror(number);
        const std::string text = systemErrorText(number);
        // Stops the test on an empty text, since back() below needs at least one character.
        ASSERT_FALSE(text.empty());
        // The three checks together fix the result: it is a prefix of the system's text, the rest
        // holds only characters that may be cut, and its own last character is not one of them.
        // With nothing cut, the second search starts at the end and finds nothing.
        EXPECT_EQ(full.compare(0, text.size(), text), 0) << full;
        EXPECT_EQ(full.find_first_not_of(" \t\r\n.", text.size()), std::string::npos) << full;
        EXPECT_EQ(std::string(" \t\r\n.").find(text.back()), std::string::npos) << full;
    }
}

struct OutOfResourcesCase {
    const char* name;
    int lastError;
    const char* message;
};

class RaiseOutOfResourcesTest : public ::testing::TestWithParam<OutOfResourcesCase> {};

TEST_P(RaiseOutOfResourcesTest, CarriesTheLastSystemError) {
    // Set right before the call, as any library call in between could change errno. With 0 there
    // is no system error to report, and the general text is expected instead.
    errno = GetParam().lastError;
    try {
        raiseOutOfResources();
        FAIL() << "nothing was raised";
    } catch (const EOutOfResources& error) {
        EXPECT_EQ(error.message(), GetParam().message);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    LastErrors, RaiseOutOfResourcesTest,
    ::testing::Values(OutOfResourcesCase{"NoError", 0, "Out of system resources"},
                      OutOfResourcesCase{"NoMemory", ENOMEM, "Cannot allocate memory"},
                      OutOfResourcesCase{"TryAgain", EAGAIN, "Resource temporarily unavailable"}),
    caseName<OutOfResourcesCase>);
// clang-format on

TEST(ExceptionHierarchy, StreamErrorsAreCaughtAsStreamErrorsAndPlatformErrors) {
    // The handlers name base types on purpose: if the thrown type did not derive from them, the
    // exception would leave the test and fail it.
    try {
        throw EFOpenError("Cannot open file \"/x\". No such file or directory");
    } catch (const EStreamError& error) {
        EXPECT_STREQ(error.what(), "Cannot open file \"/x\". No such file or directory");
    }
    try {
        throw EReadError("Stream read error");
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), "Stream read error");
    }
}

TEST(ExceptionHierarchy, DefaultMessages) {
    EXPECT_EQ(EAbort().message(), "Operation aborted");
    EXPECT_EQ(EOutOfMemory().message(), "Out of memory");
    EXPECT_EQ(EOutOfMemory("Bitmap too large").message(), "Bitmap too large");
}

// An error is known by its whole text: not by a part of it, nor by another error's.
TEST(ExceptionIdentity, IsAnswersForTheWholeTextOnly) {
    // Asked through the base type, as a handler for Exception would. The near misses are a prefix
    // of the text and the text with one period more, so neither a partial nor a trimmed comparison
    // would pass.
    const EReadError error("Stream read error");
    const Exception& caught = error;
    EXPECT_TRUE(caught.is("Stream read error"));
    EXPECT_FALSE(caught.is("Stream read"));
    EXPECT_FALSE(caught.is("Stream read error."));
    EXPECT_FALSE(caught.is(EAbort().message()));
}

}  // namespace
}  // namespace tarvo
