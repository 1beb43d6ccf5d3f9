#pragma once

// YUV4MPEG2 reading for TPictureSequence: the stream that video tools pipe out (ffmpeg -f yuv4mpegpipe).
// Private to platform/graphics; PictureSequence.h is what the rest of the project calls.

#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo {

class TBitmap;
class TStream;

namespace y4m {

// Chroma planes: each covers 1 << shift luma samples across and down.
struct ChromaLayout {
    int shiftX = 0;
    int shiftY = 0;
    bool planes = true;  // false for mono: luma alone
};

// Reads the stream header at construction, then one frame a next(). Errors, each an EInvalidGraphic with a
// fixed text (PictureSequence.h names them):
//   YuvStreamNotValid    a header or FRAME line that is malformed, a size of 0 or above 2^31 - 1, a rate n:0,
//                        or a stream cut short in a header, a FRAME line or a frame's planes
//   YuvFormatNotSupported  a C tag other than 420jpeg, 420mpeg2, 420paldv, 420, 422, 444 and mono
//   PicturePixelLimitExceeded  width x height above the pixel limit (checked on the header)
class Reader {
public:
    Reader(TStream& stream, std::int64_t pixelLimit);

    // The next frame as a pf24bit bitmap, or null when the stream ends cleanly, where a FRAME line would start.
    std::unique_ptr<TBitmap> next();

    // The F tag's rate, 0 when the stream has none (or says 0:0, unknown).
    double framesPerSecond() const { return framesPerSecond_; }

private:
    TStream& stream_;
    int width_ = 0;
    int height_ = 0;
    ChromaLayout chroma_{1, 1, true};  // 420 unless C says otherwise
    bool fullRange_ = false;
    double framesPerSecond_ = 0;
    std::vector<std::uint8_t> planes_;  // the frame's bytes, kept for the next: its memory grows once
};

}  // namespace y4m
}  // namespace tarvo
