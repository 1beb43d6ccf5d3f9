#pragma once

// Pictures read one at a time from a stream that may hold many: a video piped from another program, a run of
// PPM images, or a single picture file.

#include <cstdint>
#include <memory>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PictureFiles.h"

namespace tarvo {

class TStream;

inline constexpr const char* YuvStreamNotValid = "YUV4MPEG2 stream is not valid";
inline constexpr const char* YuvFormatNotSupported =
    "YUV4MPEG2 colour format is not supported: only 8-bit 420, 422, 444 and mono";

// Reads the stream from its position on, told apart by its first bytes as readPicture does:
//   PNG, BMP     one picture;
//   binary PPM   one P6 image or more, one after another, whitespace allowed between them;
//   YUV4MPEG2    its frames (8-bit chroma layouts 420jpeg, 420mpeg2, 420paldv, 420, 422, 444 and mono), turned
//                into RGB as BT.601 in limited range, or full range when the header says XCOLORRANGE=FULL;
//                each chroma sample is replicated over the luma samples it covers.
// Each picture is a new pf24bit bitmap as readPicture gives (a PNG with alpha pf32bit), the caller's to keep or
// drop; nothing of it is held here, except a YUV4MPEG2 frame's bytes, whose memory the next frame reuses.
//
// The stream need not be seekable: on a pipe (TDescriptorStream) a frame's memory is taken as its bytes
// arrive, so a stream that claims 60000 x 60000 and holds 16 bytes costs about 16 bytes; a PNG or BMP is read
// whole into memory first. Sizes are checked against pixelLimit (checkPicturePixels) on each header.
//
// Errors, each an EInvalidGraphic with a fixed text (the stream's own errors pass through):
//   "Unknown picture format", "PNG image is not valid", "Bitmap image is not valid", "Picture exceeds the
//       pixel limit"                       as readPicture
//   "PPM image is not valid"              readPicture's reasons, for any image of the run, and bytes other
//                                         than whitespace after one that are not the start of another
//   YuvStreamNotValid                     a header or FRAME line that is malformed, a size of 0 or above
//                                         2^31 - 1, a rate n:0, or a stream cut short anywhere but between
//                                         frames
//   YuvFormatNotSupported                 any other chroma layout (420p10, 444alpha, mono16...)
// The format's header is read when the sequence is made; errors in a picture come from the next() that
// reads it. Pictures of differing sizes are given as they are.
class TPictureSequence {
public:
    explicit TPictureSequence(TStream& stream, std::int64_t pixelLimit = DefaultPicturePixelLimit);
    ~TPictureSequence();
    TPictureSequence(const TPictureSequence&) = delete;
    TPictureSequence& operator=(const TPictureSequence&) = delete;

    // The next picture, or null once the stream ends cleanly (after a picture, or a YUV4MPEG2 header without
    // frames).
    std::unique_ptr<TBitmap> next();

    // "PNG", "PPM", "BMP" or "YUV4MPEG2".
    const char* format() const { return format_; }

    // The frame rate the stream gives (a YUV4MPEG2 header's F tag), 0 when it gives none.
    double framesPerSecond() const;

private:
    class Source;
    class Frames;

    const char* format_ = nullptr;
    std::unique_ptr<Source> source_;
    std::unique_ptr<Frames> frames_;
};

}  // namespace tarvo
