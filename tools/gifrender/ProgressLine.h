#pragma once

#include <chrono>
#include <string>

namespace tarvo {
class TGraphic;
}

namespace tarvo::gifrender {

// A progress line on stderr for work that lasts more than a moment: the engine's progress notifications
// ("Loading... 42%") written over one another on one line, which is wiped when the work ends. Only when
// stderr is a terminal; into a pipe or a file nothing is written.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The graphic's notifications go to the line from now on; the line must outlive them.
    void follow(TGraphic& graphic);

    // Work of the tool's own: begins, goes on (percent 0 to 100, or a count of what is done when the whole is
    // not known), ends.
    void begin();
    void show(const std::string& message, int percent);
    void showCount(const std::string& message, long long count);
    void end();

private:
    void put(const std::string& text);

    // Work shorter than this shows nothing.
    static constexpr std::chrono::milliseconds Moment{300};

    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point began_;
    std::string text_;
};

}  // namespace tarvo::gifrender
