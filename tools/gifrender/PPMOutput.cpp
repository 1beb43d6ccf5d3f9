/*
 * Turns composed bitmaps into binary PPM files, either straight from the picture in bands of rows
 * or from kept bytes that are patched where a frame changed. Patching relies on write() seeing the
 * frames in order without gaps, since everything outside the changed areas is taken over from the
 * picture before.
 */
#include "tools/gifrender/PPMOutput.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "gif/render/PictureBytes.h"
#include "platform/core/Exceptions.h"

namespace tarvo::gifrender {

namespace {

// "P6\n<w> <h>\n255\n": the header of a binary PPM.
std::string ppmHeader(int width, int height) {
    return "P6\n" + std::to_string(width) + ' ' + std::to_string(height) + "\n255\n";
}

}  // namespace

void writePPM(const std::filesystem::path& path, const TBitmap& picture) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string header = ppmHeader(picture.width(), picture.height());
    file.write(header.data(), static_cast<std::streamsize>(header.size()));
    const std::size_t rowBytes = std::size_t(picture.width()) * 3;
    constexpr int RowsPerWrite = 64;
    std::vector<std::uint8_t> rows(rowBytes * RowsPerWrite);
    for (int y = 0; y < picture.height(); y += RowsPerWrite) {
        // The last band may be shorter: 150 rows go out as 64, 64 and 22.
        const int count = std::min(RowsPerWrite, picture.height() - y);
        for (int i = 0; i < count; ++i)
            rgbBytes(picture, y + i, 0, picture.width(), rows.data() + rowBytes * std::size_t(i));
        file.write(reinterpret_cast<const char*>(rows.data()), static_cast<std::streamsize>(rowBytes * count));
    }
    file.close();
    // Stream errors stick, so one test after close() covers opening, every write and the final
    // flush.
    if (!file) throw EWriteError("Cannot write \"" + path.string() + "\"");
}

void PPMSequence::write(const std::filesystem::path& path, const ComposedFrame& frame) {
    const TBitmap& picture = *frame.picture;
    const bool sameSize = picture.width() == width_ && picture.height() == height_;
    if (first_ || !sameSize) {
        // A still image, or the first picture of a run, is written as it is.
        first_ = false;
        width_ = picture.width();
        height_ = picture.height();
        // After a change of size the kept header and rows no longer fit; empty, they are rebuilt
        // whole by the next picture of this size.
        file_.clear();
        writePPM(path, picture);
        return;
    }
    const std::size_t rowBytes = std::size_t(width_) * 3;
    const TRect whole{0, 0, width_, height_};
    std::vector<TRect> updates;
    // Clipped to the picture, because the loop below turns these coordinates into unchecked
    // offsets in file_.
    for (const TRect& area : frame.changed) updates.push_back(intersectRects(area, whole));
    if (file_.empty()) {
        // The second picture: from here on the file is kept, and so the whole picture converted once.
        const std::string header = ppmHeader(width_, height_);
        headerSize_ = header.size();
        file_.resize(headerSize_ + rowBytes * std::size_t(height_));
        std::memcpy(file_.data(), header.data(), headerSize_);
        // The first picture's bytes were not kept, so the changed areas alone would leave the rest
        // zero.
        updates = {whole};
    }
    // With a 10 x 10 picture the header takes 13 bytes, so an area starting at left 2 writes its
    // row 1 from byte 13 + 30 + 6 = 49.
    for (const TRect& update : updates)
        for (int y = update.top; y < update.bottom; ++y)
            rgbBytes(picture, y, update.left, update.right,
                     file_.data() + headerSize_ + rowBytes * std::size_t(y) + std::size_t(update.left) * 3);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(file_.data()), static_cast<std::streamsize>(file_.size()));
    file.close();
    if (!file) throw EWriteError("Cannot write \"" + path.string() + "\"");
}

}  // namespace tarvo::gifrender
