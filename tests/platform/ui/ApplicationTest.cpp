/*
 * Checks how errors become message boxes and how a quit message ends the application's loop. Each
 * error case runs twice, once through the application's own handler and once through the free
 * function, and must give the same boxes. The loop tests post a quit message first and call run
 * afterwards, so that the loop finds something to end it. Each test makes its own application on
 * the stack, which works only because the previous one gave up its place when it was destroyed.
 */
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/ApplicationError.h"
#include "platform/core/MessageQueue.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/NamedCases.h"

namespace tarvo {
namespace {

using testing::ShownBox;

struct ErrorCase {
    const char* name;
    // An exception_ptr can hold whatever can be thrown, which lets one table cover platform
    // errors, a standard exception and a plain int.
    std::exception_ptr error;
    std::vector<ShownBox> shown;
};

class ApplicationErrors : public ::testing::TestWithParam<ErrorCase> {};

// A platform error's message gets a period unless it ends in one: "Done." stays as it is. Other
// exceptions get a prefix and no added period, as in "Unexpected error: boom".
TEST_P(ApplicationErrors, ShowsPlatformErrorsWithTheRuleAndNothingForAnAbort) {
    TApplication application;
    application.setTitle("TarvoU");
    // Recording has to begin before the error is handled; the boxes are read through this pointer
    // afterwards.
    const auto boxes = testing::recordErrorBoxes(application);
    application.handleException(GetParam().error);
    EXPECT_EQ(*boxes, GetParam().shown);
}

TEST_P(ApplicationErrors, ErrorsHandedOverByTheEngineGoTheSameWay) {
    TApplication application;
    application.setTitle("TarvoU");
    const auto boxes = testing::recordErrorBoxes(application);
    // No application is passed here, so the recorded boxes show that the call finds the one alive
    // in this test.
    handleApplicationError(GetParam().error);
    EXPECT_EQ(*boxes, GetParam().shown);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Errors, ApplicationErrors,
    ::testing::Values(
        ErrorCase{"SilentAbort", std::make_exception_ptr(EAbort()), {}},
        ErrorCase{"EndsInALetter",
                  std::make_exception_ptr(EInvalidGraphic("Invalid GIF signature")),
                  {{"TarvoU", "Invalid GIF signature."}}},
        ErrorCase{"EndsInAPeriod", std::make_exception_ptr(Exception("Done.")), {{"TarvoU", "Done."}}},
        ErrorCase{"OpenError",
                  std::make_exception_ptr(
                      EFOpenError("Cannot open file \"/x//Sys/Wii/test.gif\". No such file or directory")),
                  {{"TarvoU", "Cannot open file \"/x//Sys/Wii/test.gif\". No such file or directory."}}},
        ErrorCase{"NotAPlatformError",
                  std::make_exception_ptr(std::runtime_error("boom")),
                  {{"TarvoU", "Unexpected error: boom"}}},
        ErrorCase{"NotAnExceptionAtAll",
                  std::make_exception_ptr(42),
                  {{"TarvoU", "Unexpected error of an unknown kind."}}}),
    testing::caseName<ErrorCase>);
// clang-format on

TEST(Application, TheTitleStartsAsTheProgramFileNameAndIsTheErrorBoxCaption) {
    TApplication application;
    // This is the test program's own file name, so renaming the executable breaks the expectation.
    EXPECT_EQ(application.title(), "platform_ui_tests");
    const auto boxes = testing::recordErrorBoxes(application);
    application.setTitle("TarvoU");
    application.handleException(std::make_exception_ptr(Exception("x")));
    ASSERT_EQ(boxes->size(), 1u);
    EXPECT_EQ(boxes->front().caption, "TarvoU");
}

TEST(Application, OnlyOneApplicationMayExist) {
    TApplication application;
    EXPECT_EQ(TApplication::instance(), &application);
    EXPECT_THROW(TApplication(), std::logic_error);
}

TEST(Application, TheQuitMessageEndsTheLoopWithItsFlags) {
    TApplication application;
    EXPECT_FALSE(application.running());
    application.terminate();
    EXPECT_FALSE(application.terminated()) << "terminate posts; the loop takes";
    application.run();
    EXPECT_TRUE(application.terminated());
    EXPECT_FALSE(application.running());
    EXPECT_EQ(application.exitCode(), 0);
}

TEST(Application, WaitingCodeTakesAQuitMessageThroughThePumpAndPostsItAgain) {
    TApplication application;
    // Nothing below posts -1, so the 7 read later can only have come from the quit message.
    int exitCode = -1;
    // Nothing pending at first; a wake-up without a queued call is dispatched and leaves nothing.
    while (dispatchNextMessage(exitCode) == TPeekResult::Dispatched) {
    }
    EXPECT_EQ(dispatchNextMessage(exitCode), TPeekResult::NoMessage);
    postQuitMessage(7);
    EXPECT_EQ(dispatchNextMessage(exitCode), TPeekResult::Quit);
    EXPECT_EQ(exitCode, 7);
    EXPECT_EQ(dispatchNextMessage(exitCode), TPeekResult::NoMessage);
    // The pump took the message out of the queue, as the NoMessage above shows. Without posting it
    // again, run would have no quit message to end on, and the 7 would not reach the application's
    // exit code.
    postQuitMessage(exitCode);
    application.run();
    EXPECT_TRUE(application.terminated());
    EXPECT_EQ(application.exitCode(), 7);
}

}  // namespace
}  // namespace tarvo
