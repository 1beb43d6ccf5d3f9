/*
 * Tells a stream's picture format from its first four bytes, then hands out its pictures one per
 * call. The constructor looks at those bytes through Source, which gives them back, so the reader
 * chosen by Frames still starts at the signature. Frames then sends each call to the video reader,
 * to the PPM run or to a single PNG or BMP read. All of them read through the one Source, so each
 * picture starts where the previous read left off.
 */
#include "platform/graphics/PictureSequence.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/BmpCodec.h"
#include "platform/graphics/PngCodec.h"
#include "platform/graphics/PpmCodec.h"
#include "platform/graphics/Y4mCodec.h"

namespace tarvo {

// The stream the readers read: the sequence's own, with the bytes looked at to tell what comes next put back
// in front of it. A seekable stream takes them back by seeking; in front of a pipe they are held here.
class TPictureSequence::Source : public TStream {
public:
    explicit Source(TStream& stream) : stream_(stream) {}

    // Held bytes go out first, then at most one read of the stream fills the rest, so the result
    // may be short of count.
    std::int64_t read(void* buffer, std::int64_t count) override {
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        std::int64_t total = 0;
        while (total < count && heldAt_ < held_.size()) bytes[total++] = held_[heldAt_++];
        return total + (total < count ? stream_.read(bytes + total, count - total) : 0);
    }
    std::int64_t write(const void*, std::int64_t) override { throw EWriteError("Stream write error"); }
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override {
        const auto held = static_cast<std::int64_t>(held_.size() - heldAt_);
        if (held == 0) return stream_.seek(offset, origin);
        // While bytes are held, only the position can be asked for: a stream at 4 with 4 bytes
        // held reports 0.
        if (offset != 0 || origin != SeekOrigin::Current) throw EStreamError(systemErrorText(ESPIPE));
        return stream_.position() - held;
    }
    std::int64_t size() override { return stream_.size(); }
    bool seekable() const override { return stream_.seekable(); }

    // Up to count bytes from here on, left to be read again.
    std::vector<std::uint8_t> look(std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        std::size_t got = 0;
        // A pipe may give fewer bytes than asked, so reading goes on until count or the end; a
        // shorter stream gives a shorter result.
        while (got < count) {
            const std::int64_t n = read(bytes.data() + got, static_cast<std::int64_t>(count - got));
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        putBack(bytes);
        return bytes;
    }
    void putBack(const std::vector<std::uint8_t>& bytes) {
        if (stream_.seekable()) {
            seek(-static_cast<std::int64_t>(bytes.size()), SeekOrigin::Current);
            return;
        }
        // Drops what was already read again, then puts the new bytes before those still waiting,
        // which keeps the stream's order.
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(heldAt_));
        held_.insert(held_.begin(), bytes.begin(), bytes.end());
        heldAt_ = 0;
    }

private:
    TStream& stream_;
    std::vector<std::uint8_t> held_;
    // Bytes of held_ before this index are used up; those from it on are still to be read.
    std::size_t heldAt_ = 0;
};

class TPictureSequence::Frames {
public:
    Frames(std::string_view format, Source& source, std::int64_t pixelLimit)
        : format_(format), source_(source), pixelLimit_(pixelLimit) {
        if (format_ == "YUV4MPEG2") video_.emplace(source_, pixelLimit_);
    }

    std::unique_ptr<TBitmap> next() {
        if (video_) return video_->next();
        if (format_ == "PPM") return nextPpm();
        if (started_) return nullptr;
        // Set before reading, so a single picture is tried once: even after an exception the next
        // call gives null.
        started_ = true;
        if (source_.seekable()) return readOne(source_);
        // libpng and the BMP reader check a file's claims against its size: a pipe's bytes are gathered first.
        TMemoryStream whole(rest());
        return readOne(whole);
    }

    double framesPerSecond() const { return video_ ? video_->framesPerSecond() : 0; }

private:
    std::unique_ptr<TBitmap> readOne(TStream& stream) {
        if (format_ == "PNG") return png::read(stream, pixelLimit_);
        std::unique_ptr<TBitmap> bitmap = bmp::read(stream);
        bitmap->setPixelFormat(TPixelFormat::pf24bit);  // a BMP has no alpha: opaque
        return bitmap;
    }

    // After an image, whitespace, then the end or another image.
    std::unique_ptr<TBitmap> nextPpm() {
        if (started_) {
            // Starts as a blank only to enter the loop.
            std::uint8_t byte = ' ';
            while (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r') {
                if (source_.read(&byte, 1) != 1) return nullptr;
            }
            // The byte that ended the whitespace belongs to the next image, whose reader expects
            // to find the 'P' itself.
            source_.putBack({byte});
        }
        started_ = true;
        return ppm::read(source_, pixelLimit_);
    }

    std::vector<std::uint8_t> rest() {
        std::vector<std::uint8_t> bytes;
        std::array<std::uint8_t, 64 * 1024> chunk{};
        // The first chunk starts with the bytes held since the format check: 4 held leave room for
        // 65532 from the pipe.
        while (const std::int64_t got = source_.read(chunk.data(), static_cast<std::int64_t>(chunk.size())))
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
        return bytes;
    }

    std::string_view format_;
    Source& source_;
    std::int64_t pixelLimit_;
    bool started_ = false;
    std::optional<y4m::Reader> video_;
};

TPictureSequence::TPictureSequence(TStream& stream, std::int64_t pixelLimit)
    : source_(std::make_unique<Source>(stream)) {
    const std::vector<std::uint8_t> first = source_->look(4);
    format_ = pictureFormatOf(first);
    if (format_ == nullptr) throw EInvalidGraphic("Unknown picture format");
    // Frames keeps a reference to the Source, so source_ is declared before frames_ and destroyed
    // after it.
    frames_ = std::make_unique<Frames>(format_, *source_, pixelLimit);
}

// Defined here because the unique_ptr members need Source and Frames to be complete types when
// they delete them.
TPictureSequence::~TPictureSequence() = default;

std::unique_ptr<TBitmap> TPictureSequence::next() { return frames_->next(); }

double TPictureSequence::framesPerSecond() const { return frames_->framesPerSecond(); }

}  // namespace tarvo
