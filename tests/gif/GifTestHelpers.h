#pragma once

// What the reader, extension and copy tests share: a few fixture pieces, loading built bytes into an
// image, tables of cases, and recording the warnings and progress notifications an image sends.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "gif/GIFImage.h"
#include "platform/core/Streams.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/NamedCases.h"

namespace tarvo::testing {

inline const std::vector<Rgb> fourColors{{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};

// Indices 0, 1, 2, 3, 0, 1, ... (starting at offset) for a frame of the given area.
inline Bytes pattern(std::size_t count, std::uint8_t offset = 0) {
    Bytes indices(count);
    for (std::size_t i = 0; i < count; ++i) indices[i] = static_cast<std::uint8_t>((i + offset) % 4);
    return indices;
}

inline Bytes pixelsOf(const TGIFSubImage& frame) { return Bytes(frame.pixels(), frame.pixels() + frame.pixelCount()); }

// The entries of a colour table, three bytes each.
inline Bytes entriesOf(const TGIFColorMap& map) { return Bytes(map.entries(), map.entries() + 3 * map.count()); }

// Loads a whole GIF from memory and answers where the reader left the stream.
inline std::int64_t loadGif(TGIFImage& image, const Bytes& bytes) {
    TMemoryStream stream(bytes);
    image.loadFromStream(stream);
    return stream.position();
}

// The message of the error of type Error that the action raises; "<no error>" when it raises none.
// An error of another type passes through and fails the test.
template <typename Error, typename Action>
std::string errorOf(Action&& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return "<no error>";
}

struct RecordedWarning {
    const TObject* sender;
    std::string senderClass;
    int severity;
    std::string message;
};

// Becomes the image's warning handler and keeps every warning it receives.
class WarningRecorder {
public:
    explicit WarningRecorder(TGIFImage& image) {
        image.warningHandler = [this](TObject& sender, int severity, const std::string& message) {
            warnings.push_back({&sender, sender.className(), severity, message});
        };
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const RecordedWarning& warning : warnings) texts.push_back(warning.message);
        return texts;
    }

    std::vector<RecordedWarning> warnings;
};

struct RecordedProgress {
    const TObject* sender;
    TProgressStage stage;
    int percent;
    bool redrawNow;
    TRect rect;
    std::string message;
};

// Becomes the graphic's progress handler and keeps every notification it receives.
class ProgressRecorder {
public:
    void attachTo(TGraphic& graphic) {
        graphic.onProgress = [this](TObject& sender, TProgressStage stage, int percent, bool redrawNow,
                                    const TRect& rect, const std::string& message) {
            events.push_back({&sender, stage, percent, redrawNow, rect, message});
        };
    }

    std::vector<TProgressStage> stages() const {
        std::vector<TProgressStage> result;
        for (const RecordedProgress& event : events) result.push_back(event.stage);
        return result;
    }
    std::vector<int> percents() const {
        std::vector<int> result;
        for (const RecordedProgress& event : events) result.push_back(event.percent);
        return result;
    }

    std::vector<RecordedProgress> events;
};

// Tables of cases: each row has a `name`, which names its test (caseName) and is what a failure prints of it.
// The tables live in each file's unnamed namespace; the printer has to be found there by argument
// lookup, so it joins that namespace.
namespace {
template <typename Row>
requires requires(const Row& row) { std::string(row.name); }
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }
}  // namespace

}  // namespace tarvo::testing
