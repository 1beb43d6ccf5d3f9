#include "gif/FrameDecoder.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "gif/Extensions.h"
#include "gif/GIFImage.h"
#include "gif/StreamBytes.h"

namespace tarvo {
namespace {

// Interlaced rows come in four passes: every 8th row from 0, every 8th from 4, every 4th from 2 and
// every 2nd from 1. A pass that starts below the frame is skipped.
class InterlacedRows {
public:
    explicit InterlacedRows(int height) : height_(height) {}
    int row() const { return row_; }
    void advance() {
        row_ += step_;
        while (row_ >= height_) {
            if (pass_ > 0) step_ /= 2;
            ++pass_;
            row_ = step_ / 2;
        }
    }

private:
    int height_;
    int row_ = 0;
    int step_ = 8;
    int pass_ = 0;
};

// Places values row after row in the order the data brings them, and fills what it never reached.
class RowPlacer {
public:
    RowPlacer(LzwDecoder& decoder, const IndexRows& rows, RowFill fill)
        : decoder_(decoder), rows_(rows), fill_(fill), interlacedRows_(rows.height) {}

    // Rows that follow each other take one request for the whole frame.
    void placeAll() {
        const std::int64_t total = std::int64_t(rows_.width) * rows_.height;
        if (!rows_.interlaced) {
            reached_ = placeRun(rows_.pixels, total);
            return;
        }
        for (rowsDone_ = 0; rowsDone_ < rows_.height; ++rowsDone_) {
            std::uint8_t* row = rows_.pixels + std::int64_t(interlacedRows_.row()) * rows_.width;
            const std::int64_t placed = placeRun(row, rows_.width);
            if (placed < rows_.width) {
                reached_ = placed;
                return;
            }
            if (rowsDone_ + 1 < rows_.height) interlacedRows_.advance();
        }
    }

    // Everything not placed gets the fill value: the rest of the run where decoding stopped, and for
    // interlaced data the rows it never came to.
    void fillUnreached() {
        const std::int64_t total = std::int64_t(rows_.width) * rows_.height;
        if (total == 0 || fill_.present) return;
        if (!rows_.interlaced) {
            std::memset(rows_.pixels + reached_, fill_.value, static_cast<std::size_t>(total - reached_));
            return;
        }
        if (rowsDone_ >= rows_.height) return;
        std::uint8_t* row = rows_.pixels + std::int64_t(interlacedRows_.row()) * rows_.width;
        std::memset(row + reached_, fill_.value, static_cast<std::size_t>(rows_.width - reached_));
        while (++rowsDone_ < rows_.height) {
            interlacedRows_.advance();
            std::memset(rows_.pixels + std::int64_t(interlacedRows_.row()) * rows_.width, fill_.value,
                        static_cast<std::size_t>(rows_.width));
        }
    }

private:
    std::int64_t placeRun(std::uint8_t* out, std::int64_t count) {
        try {
            return decoder_.place(out, count);
        } catch (...) {
            reached_ = decoder_.placedBeforeError();
            throw;
        }
    }

    LzwDecoder& decoder_;
    const IndexRows& rows_;
    RowFill fill_;
    InterlacedRows interlacedRows_;
    int rowsDone_ = 0;
    std::int64_t reached_ = 0;  // values placed in the run where decoding stopped
};

}  // namespace

void decodeImageData(TStream& stream, LzwDecoder& decoder, const IndexRows& rows, RowFill fill,
                     const LzwWarningSink& warn) {
    RowPlacer placer(decoder, rows, fill);
    std::uint8_t codeSize;
    if (!readByte(stream, codeSize)) {
        placer.fillUnreached();
        return;
    }
    SubBlockReader blocks(stream, warn);
    decoder.start(std::min<int>(codeSize, MaxColorBits), blocks);
    std::exception_ptr placingError;
    try {
        if (rows.width > 0 && rows.height > 0) placer.placeAll();
    } catch (...) {
        placingError = std::current_exception();
    }
    placer.fillUnreached();
    decoder.drain();  // an error of its own replaces the first one
    if (placingError) std::rethrow_exception(placingError);
}

void FrameReader::decodeFrame(TGIFSubImage& frame, TStream& stream) {
    const PlayedControl played = playedControl(frame);
    const std::uint8_t fill = played.transparent ? played.transparentIndex : 0;
    // Blocks this large come straight from the system, zeroed on first touch at no extra cost, so a fill
    // of 0 is there already and pixels the data never reaches cost no memory. Smaller blocks would be
    // zeroed by hand: those are left unset and only what the data does not reach is filled.
    constexpr std::int64_t ZeroedFromTheSystem = std::int64_t{32} << 20;
    const std::int64_t count = std::int64_t(frame.width()) * frame.height();
    const bool zeroed = fill == 0 && count >= ZeroedFromTheSystem;
    if (zeroed || count == 0)
        frame.allocatePixels();
    else
        frame.adoptPixels(pixels_.take(static_cast<std::size_t>(count)));
    const LzwWarningSink warn = [&frame](const std::string& message) { frame.reportWarning(1, message); };
    decodeImageData(stream, decoder_, {frame.pixels(), frame.width(), frame.height(), frame.interlaced()},
                    {fill, zeroed}, warn);
}

}  // namespace tarvo
