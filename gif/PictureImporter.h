#pragma once

namespace tarvo {

class TGraphic;
class TGIFSubImage;

// The model's way to colour reduction. Turning another picture into a frame lives in gif/make, which
// depends on this folder and not the other way round; it installs its importer at start-up
// (installGIFMaker). Without one, a picture that is not a GIF fails to become a frame with the platform's
// conversion error, as it always did.
class TGIFPictureImporter {
public:
    virtual ~TGIFPictureImporter() = default;

    // Fills the empty frame with the picture, reduced with the settings of the frame's image; reports
    // "Converting..." through that image.
    virtual void importPicture(TGIFSubImage& frame, const TGraphic& picture) = 0;
};

}  // namespace tarvo
