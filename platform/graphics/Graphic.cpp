#include "platform/graphics/Graphic.h"

#include "platform/core/OutputFileStream.h"
#include "platform/core/Streams.h"

namespace tarvo {

void TGraphic::loadFromFile(const std::string& fileName) {
    // The stream closes the file when it goes out of scope, also when loading throws.
    TFileStream stream(fileName);
    loadFromStream(stream);
}

void TGraphic::saveToFile(const std::string& fileName) {
    // Destroyed without commit, the stream puts nothing in place: a failed save leaves the named file alone.
    TOutputFileStream stream(fileName);
    saveToStream(stream);
    stream.commit();
}

void TGraphic::changed(TObject& sender) {
    modified_ = true;
    if (onChange) {
        onChange(sender);
    }
}

void TGraphic::progress(TObject& sender, TProgressStage stage, int percent, bool redrawNow, const TRect& rect,
                        const std::string& message) {
    if (onProgress) {
        onProgress(sender, stage, percent, redrawNow, rect, message);
    }
}

}  // namespace tarvo
