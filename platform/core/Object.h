#pragma once

namespace tarvo {

// Root of the class tree that notifications and conversions speak about: every sender of a warning or a
// change, and every party of an assignment, is a TObject and can name its class.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    // The class name as the platform shows it in messages ("TGIFImage", "TBitmap", ...).
    virtual const char* className() const { return "TObject"; }
};

}  // namespace tarvo
