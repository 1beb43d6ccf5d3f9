#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "gif/make/ColorReduction.h"

namespace tarvo {

class TBitmap;
class TGIFImage;
struct TClipPalettes;

struct TAnimationSettings {
    TColorReductionOptions reduction;
    std::uint16_t delay = 10;  // hundredths of a second each picture shows
    std::uint16_t loops = 0;   // the looping extension's count; 0 plays for ever
    // When above 0, picture i is shown from i / framesPerSecond seconds on (rounded to hundredths), and
    // `delay` is not used. GIF delays are whole hundredths and browsers play delays below 2 as 10, so above
    // 50 frames a second pictures start on a grid of 2 hundredths and those that would share a start with the
    // one before are left out: a 60 fps clip plays at 50.
    double framesPerSecond = 0;
    // How many levels (0 to 255) a pixel's red, green or blue may move from the colour its index was chosen
    // for, in a later picture, and still keep that index: the frame then need not draw it. Video noise and
    // compression make still scenes flicker by a few levels.
    int stillTolerance = 0;
    // Threads that dither pictures at once; 0 for one per core. The bytes made are the same on any number.
    int threads = 0;
    // finish() optimises the frames as optimizeImage does, letting go of each frame made once the optimiser
    // has read it, so that a long clip's frames are never held twice.
    bool optimize = false;
};

// The settings for a quality from 1 to 100, which trades the palette's size, the dithering's strength and
// the tolerance for "unchanged" for fewer bytes (error diffusion drops its small shares at every quality):
//
//   quality   colours           dither strength   still tolerance
//   100       256               100%              0
//   90        256               94%               3: video noise stays still
//   50        256               70%               9
//   1         16                40%               16
//
// between them evenly (colours as powers of two below 50). Outside 1..100: "Invalid quality: 1 to 100".
void applyQuality(TAnimationSettings& settings, int quality);
inline constexpr int DefaultQuality = 90;

// An animation made of full-colour pictures of one size, fed one at a time: a clip is never held whole.
// The pictures are kept aside (in memory while they are few, then in a temporary file without a name) until
// finish(), which reduces them to one palette built from the whole clip and makes them the image's frames:
// each at the top left with a graphic control holding its delay, and a looping extension on the first when
// there are several (one picture makes a still image, without delay). A frame with transparent pixels
// restores to background, so that they show what is behind the image rather than the frame before.
//
// Fails with "Image is empty" when finished without pictures (or with empty ones) and "Pictures of an
// animation must all have the same size" as soon as a picture of another size is added. Settings are
// checked when the maker is made. finish() reports "Converting..." through the image's progress, then
// "Optimizing..." when it optimises.
class TAnimationMaker {
public:
    TAnimationMaker(TGIFImage& image, const TAnimationSettings& settings);
    ~TAnimationMaker();
    TAnimationMaker(const TAnimationMaker&) = delete;
    TAnimationMaker& operator=(const TAnimationMaker&) = delete;

    // The picture (24- or 32-bit) joins the animation; the maker keeps what it needs, the caller keeps the
    // bitmap. Shown for `delay` hundredths, or for the settings' timing when called without one.
    void addPicture(const TBitmap& picture, std::uint16_t delay);
    void addPicture(const TBitmap& picture);
    int pictureCount() const { return pictureCount_; }

    // Clears the image and makes the pictures its frames (and optimises them, when the settings say so).
    // The maker is spent afterwards.
    void finish();

    // Asks the maker to stop, from any thread: the addPicture or finish running, or the next one, raises
    // EAbort, and the image is left cleared.
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }

private:
    class Clip;

    void makeFrames(const TClipPalettes& palettes);
    void addStill(const TReductionPalette& palette);
    void addFrames(const TClipPalettes& palettes, bool anyTransparent);
    int threadsFor(int width, int height) const;

    void checkCancelled() const;

    TGIFImage& image_;
    TAnimationSettings settings_;
    std::unique_ptr<Clip> clip_;
    int pictureCount_ = 0;
    std::int64_t pictureSeen_ = 0;  // at framesPerSecond: pictures given, kept or not
    std::int64_t lastStart_ = 0;    // and where the last one kept starts, in hundredths
    std::atomic<bool> cancelled_{false};
};

// Makes the image an animation of the pictures, in order, each shown for settings.delay (or at
// settings.framesPerSecond): a TAnimationMaker fed them all.
void makeAnimation(TGIFImage& image, const std::vector<const TBitmap*>& pictures, const TAnimationSettings& settings);

}  // namespace tarvo
