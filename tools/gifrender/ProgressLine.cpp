/*
 * Shows the progress of long work on a single terminal line that is rewritten in place.
 * Notifications and direct calls meet in put(), which drops text that comes too soon after begin()
 * or repeats the line shown; end() wipes only what put() has written.
 */
#include "tools/gifrender/ProgressLine.h"

#include <unistd.h>

#include <cstdio>

#include "platform/graphics/Graphic.h"

namespace tarvo::gifrender {

ProgressLine::ProgressLine() : terminal_(isatty(STDERR_FILENO) == 1), began_(std::chrono::steady_clock::now()) {}

// Wipes the line also when an exception cuts the work short.
ProgressLine::~ProgressLine() { end(); }

void ProgressLine::follow(TGraphic& graphic) {
    if (!terminal_) return;
    graphic.onProgress = [this](TObject&, TProgressStage stage, int percent, bool, const TRect&,
                                const std::string& message) {
        // The starting notification goes on to show() as well, where the clock just reset normally
        // holds it back.
        if (stage == TProgressStage::psStarting) begin();
        if (stage == TProgressStage::psEnding)
            end();
        else
            show(message, percent);
    };
}

void ProgressLine::begin() {
    end();
    began_ = std::chrono::steady_clock::now();
}

void ProgressLine::show(const std::string& message, int percent) { put(message + " " + std::to_string(percent) + "%"); }

void ProgressLine::showCount(const std::string& message, long long count) {
    put(message + " " + std::to_string(count));
}

void ProgressLine::put(const std::string& line) {
    if (!terminal_ || std::chrono::steady_clock::now() - began_ < Moment) return;
    const std::string text = "gifrender: " + line;
    if (text == text_) return;
    text_ = text;
    // Back to the start of the line, the text, and whatever a longer line before left wiped.
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::end() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
    // Forgotten, so that the next work can show the same text again.
    text_.clear();
}

}  // namespace tarvo::gifrender
