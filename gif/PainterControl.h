#pragma once

namespace tarvo {

// What an image needs of the painters that play it: it asks them to stop, waits for those that run
// on a thread of their own, and tells the ones still listed at its destruction to forget it.
// The painters themselves live with the drawing code.
class TGIFPainterControl {
public:
    virtual ~TGIFPainterControl() = default;

    // Never blocks; a painter with a thread ends soon after and leaves the image's painter list.
    virtual void requestStop() = 0;
    virtual bool hasThread() const = 0;
    // The image is going away: the painter must no longer touch it.
    virtual void forgetImage() = 0;
};

}  // namespace tarvo
