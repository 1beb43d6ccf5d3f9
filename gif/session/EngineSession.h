#pragma once

namespace tarvo {

// The engine set up for a program, for as long as the object lives: the model's registrations
// (startUpGIFEngine), the drawing code (installGIFRenderer) and colour reduction for frames made of
// full-colour pictures (installGIFPictureImporter). Going, it takes them down again in the reverse order.
//
//     int main() {
//         tarvo::TGIFEngineSession session;
//         ...
//     }
//
// Make it on the main thread before the first image and let it go after the last; one lives at a time
// (a second raises std::logic_error).
class TGIFEngineSession {
public:
    TGIFEngineSession();
    ~TGIFEngineSession();
    TGIFEngineSession(const TGIFEngineSession&) = delete;
    TGIFEngineSession& operator=(const TGIFEngineSession&) = delete;
};

}  // namespace tarvo
