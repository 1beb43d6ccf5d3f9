// A session sets up everything a program needs of the engine and takes it down again: after it, a GIF is
// again unknown as a picture format and drawing fails as a mistake of the program.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "gif/Engine.h"
#include "gif/GIFImage.h"
#include "gif/session/EngineSession.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureFormats.h"
#include "tests/gif/GifTestHelpers.h"

namespace tarvo::testing {
namespace {

TEST(EngineSession, SetsUpTheModelDrawingAndImportAndTakesThemDown) {
    std::optional<TGIFEngineSession> session;
    session.emplace();
    EXPECT_NE(gifEngine().renderer, nullptr);
    EXPECT_NE(gifEngine().importer, nullptr);
    EXPECT_NE(findFileFormat("gif"), nullptr);

    // What the session set up works: a GIF draws, and a full-colour picture becomes a frame.
    TGIFImage image;
    loadGif(image, GifBuilder()
                       .header()
                       .screen(2, 1)
                       .globalColors(fourColors)
                       .image(0, 0, 2, 1)
                       .pixels(Bytes{1, 2})
                       .trailer()
                       .bytes());
    EXPECT_NO_THROW(requireGIFRenderer().wholeImageBitmap(image));
    TBitmap picture;
    picture.setPixelFormat(TPixelFormat::pf24bit);
    picture.setSize(2, 2);
    TGIFImage imported;
    EXPECT_NO_THROW(imported.addFrame(picture));

    EXPECT_THROW(TGIFEngineSession(), std::logic_error) << "one session at a time";

    session.reset();
    EXPECT_EQ(gifEngine().renderer, nullptr);
    EXPECT_EQ(gifEngine().importer, nullptr);
    EXPECT_EQ(findFileFormat("gif"), nullptr);
    EXPECT_THROW(requireGIFRenderer(), std::logic_error);

    EXPECT_NO_THROW(session.emplace()) << "a session can follow the one that went";
}

}  // namespace
}  // namespace tarvo::testing
