/*
 * Holds the engine's texts as constants in static storage, so a pointer to one stays valid for the
 * whole run and can be passed on without a copy. Loading hands them on in three ways: to progress
 * as status text, to reportWarning, after which reading carries on with what it has, and to
 * raiseGIFError, which ends the load by throwing.
 */
#pragma once

// Every text the engine shows: errors, warnings, progress messages and names. Tests compare with these,
// so a text is written once.
namespace tarvo::msg {

inline constexpr const char* GIFImageName = "GIF Image";  // format description and clipboard format name

// Goes with the starting, running and ending stages of a load; a failed load still sends the
// ending stage, with 0 percent, before the exception travels on.
inline constexpr const char* Loading = "Loading...";
inline constexpr const char* Rendering = "Rendering...";
inline constexpr const char* Copying = "Copying...";
inline constexpr const char* Saving = "Saving...";
inline constexpr const char* Converting = "Converting...";
inline constexpr const char* Optimizing = "Optimizing...";

// readExact raises this when the stream delivers fewer bytes than were asked for.
inline constexpr const char* PrematureEndOfData = "Premature end of data";
// TGIFHeader raises this after two tries: at the start position and again 4 bytes further on.
inline constexpr const char* InvalidSignature = "Invalid GIF signature";
// The frame list warns with this and leaves the byte unread, so the trailer step meets the same
// byte and adds InvalidTrailer.
inline constexpr const char* UnknownBlockType = "Unknown GIF block type";
// The frame reader warns with this when a width or height is 0 and takes both from the logical
// screen: 0 x 50 on a 320 x 200 screen becomes 320 x 200.
inline constexpr const char* ImageExceedsScreen = "Image exceeds Logical Screen size";
// The trailer step warns with this when a byte is there but is not the marker; a stream that just
// ends passes silently.
inline constexpr const char* InvalidTrailer = "Invalid Image trailer";
inline constexpr const char* InvalidExtensionIntroducer = "Invalid extension introducer";
inline constexpr const char* UnknownExtensionType = "Unknown extension type";
inline constexpr const char* ExtensionLabelMismatch =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* UnsupportedAppBlockSize = "Unsupported Application Extension block size";
inline constexpr const char* InvalidGIFData = "Invalid GIF data";
inline constexpr const char* InvalidColorIndex = "Invalid color index";
inline constexpr const char* ColorTableEmpty = "Color table is empty";
inline constexpr const char* ColorTableOverflow = "Color table overflow";
inline constexpr const char* BitBufferUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* CircularTableEntry = "Circular decoder table entry";
inline constexpr const char* ImageWidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* PixelBudgetExceeded = "Image dimensions exceed the pixel budget";
inline constexpr const char* ImageHeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* UnsupportedObjectType = "Object type not supported for operation";
inline constexpr const char* ImageIsEmpty = "Image is empty";
inline constexpr const char* InvalidPixelCoordinates = "Invalid pixel coordinates";
inline constexpr const char* NoColorTable = "No global or local color table defined";
inline constexpr const char* UnsupportedPixelFormat = "Unsupported PixelFormat";
inline constexpr const char* InvalidImageDimensions = "Invalid image dimensions";
inline constexpr const char* ImageHasNoDIB = "Image has no DIB";
inline constexpr const char* DIBAllocationFailed = "Failed to allocate memory for GIF DIB";
inline constexpr const char* PictureSizesDiffer = "Pictures of an animation must all have the same size";
inline constexpr const char* InvalidReductionMethod = "Invalid reduction method";
inline constexpr const char* InvalidColorCount = "Invalid number of colors: 2 to 256";
inline constexpr const char* InvalidQuality = "Invalid quality: 1 to 100";
inline constexpr const char* ScanLineOutOfRange = "Scan line index out of range";
inline constexpr const char* FrameIndexOutOfRange = "Frame index out of range";
inline constexpr const char* NoColorForTransparency = "No colour is left to mark transparency";

}  // namespace tarvo::msg
