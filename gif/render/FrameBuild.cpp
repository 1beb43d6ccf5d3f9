/*
 * Supplies the steps a frame bitmap build is made of: reading rows, reporting progress and
 * collecting the transparency mask. The mask buffer is set up before the first row, filled while
 * building() holds, and turned into the frame's mask by finish after the last row.
 */
#include "gif/render/FrameBuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gif/Extensions.h"
#include "gif/GIFImage.h"
#include "gif/Messages.h"
#include "platform/core/Arithmetic.h"
#include "platform/core/Exceptions.h"

namespace tarvo {

namespace {
// Byte b with its bits in reverse order: a compare mask has pixel 0 in bit 0, the mask wants it in bit 7.
constexpr std::array<std::uint8_t, 256> reversedBits = [] {
    // For example, 0x06 (bits 1 and 2) becomes 0x60 (bits 6 and 5).
    std::array<std::uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        int reversed = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (value & (1 << bit)) reversed |= 0x80 >> bit;
        table[std::size_t(value)] = static_cast<std::uint8_t>(reversed);
    }
    return table;
}();
}  // namespace

TFrameMaskBuffer::TFrameMaskBuffer(TGIFSubImage& frame) {
    building_ = frame.drawing.needMask && frame.transparent;
    // Cleared before any pixel is looked at, so a frame without transparent pixels does not ask
    // for its mask again.
    frame.drawing.needMask = false;
    if (!building_) return;
    transparentIndex_ = playedControl(frame).transparentIndex;
    width_ = frame.width();
    height_ = frame.height();
    // Width 16 gives 2 bytes, width 17 gives 4.
    rowBytes_ = ((width_ + 15) / 16) * 2;
    try {
        // The zeros matter to the dithered build, which only ORs bits in.
        bits_.assign(std::size_t(rowBytes_) * std::size_t(height_), 0);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

void TFrameMaskBuffer::markRow(int y, const std::uint8_t* pixels, int width) {
    std::uint8_t* bits = row(y);
    std::uint8_t seen = 0;
    int x = 0;
#if defined(__SSE2__)
    // 16 pixels per step: one compare, one movemask, two bytes of mask.
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(transparentIndex_));
    for (; x + 16 <= width; x += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
        const std::uint8_t low = reversedBits[hits & 0xFF];
        const std::uint8_t high = reversedBits[hits >> 8];
        bits[x / 8] = low;
        bits[x / 8 + 1] = high;
        seen |= static_cast<std::uint8_t>(low | high);
    }
#endif
    // Takes what the 16-pixel steps left, or the whole row without SSE2. At width 20, pixels 16 to
    // 19 go to bits 7 to 4 of byte 2.
    for (; x < width; x += 8) {
        std::uint8_t byte = 0;
        const int end = std::min(width, x + 8);
        for (int i = x; i < end; ++i)
            if (pixels[i] == transparentIndex_) byte |= static_cast<std::uint8_t>(0x80 >> (i - x));
        bits[x / 8] = byte;
        seen |= byte;
    }
    if (seen) anyTransparent_ = true;
}

void TFrameMaskBuffer::finish(TGIFSubImage& frame) {
    if (building_ && anyTransparent_)
        frame.drawing.mask = TBitmap::monochrome(width_, height_, bits_.data(), rowBytes_);
    bits_.clear();
    bits_.shrink_to_fit();
}

void reportRowProgress(TGIFSubImage& frame, int y) {
    if (y % 32 != 0) return;
    TGIFImage* image = frame.gifImage();
    if (image)
        image->progress(frame, TProgressStage::psRunning, mulDiv(y, 100, frame.height()), false, TRect{},
                        msg::Rendering);
}

const std::uint8_t* frameRow(const TGIFSubImage& frame, int y, const std::vector<std::uint8_t>& zeros) {
    const std::int64_t width = frame.width();
    // A row held only in part counts as absent: with width 10 and 25 pixels, row 2 would need 30
    // and reads as zeros. The 64-bit width keeps the product from overflowing.
    if (!frame.pixels() || (y + 1) * width > frame.pixelCount()) return zeros.data();
    return frame.pixels() + y * width;
}

}  // namespace tarvo
