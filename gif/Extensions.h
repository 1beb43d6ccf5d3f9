#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/GIFImage.h"

namespace tarvo {

class TStream;
class TGIFExtension;

// A kind of extension as the registries know it: how to make one, and how to refine the choice from the
// bytes that follow the label (only application extensions look further).
struct TGIFExtensionKind {
    const char* name;
    std::unique_ptr<TGIFExtension> (*create)(TGIFSubImage* subImage);
    // Given the stream just after the label, the kind that reads this block; null when none can.
    // Kinds that need no more bytes answer themselves and read nothing.
    const TGIFExtensionKind* (*resolveClass)(TStream& stream);
};

// Base of the blocks that begin with the ExtensionIntroducer. An extension belongs to one frame
// and sits in that frame's extension list; destroying it takes it out of the list.
//
// Every extension starts   0x21  label  <fixed part of the kind>  <data sub-blocks>  0x00
class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFSubImage* subImage);
    ~TGIFExtension() override;
    const char* className() const override { return "TGIFExtension"; }

    TGIFSubImage* subImage() const { return subImage_; }
    int requiredVersion() const override { return gv89a; }
    // The label byte that follows the introducer for this kind.
    virtual std::uint8_t extensionLabel() const = 0;
    // Reads the whole block, the stream standing at its introducer.
    virtual void loadFromStream(TStream& stream) = 0;
    // Writes the whole block in its GIF form.
    virtual void saveToStream(TStream& stream) const = 0;

protected:
    // The common start: "Invalid extension introducer" without 0x21, and
    // "Internal error: Extension Instance does not match Extension Label" for another kind's label.
    void readIntroducer(TStream& stream) const;
    void writeIntroducer(TStream& stream) const;

private:
    TGIFSubImage* subImage_;
};

// The fixed part of a graphic control extension, byte for byte as in the file.
//
//   offset  size  field
//   0       1     blockSize         declared size, normally 4; stored, never checked
//   1       1     controlFlags      bit 0 transparency, bit 1 user input, bits 2-4 disposal
//   2       2     delay             hundredths of a second
//   4       1     transparentIndex
//   5       1     terminator        the byte after the fixed fields; stored, never checked
struct TGIFGraphicControlBlock {
    std::uint8_t blockSize = 4;
    std::uint8_t controlFlags = 0;
    std::uint16_t delay = 0;
    std::uint8_t transparentIndex = 0;
    std::uint8_t terminator = 0;
};

// Transparency, delay and disposal of a frame. The first one made for a frame becomes its graphicControl.
class TGIFGraphicControlExtension : public TGIFExtension {
public:
    static constexpr std::uint8_t Label = GraphicControlLabel;
    static const TGIFExtensionKind& kind();

    explicit TGIFGraphicControlExtension(TGIFSubImage* subImage);
    ~TGIFGraphicControlExtension() override;
    const char* className() const override { return "TGIFGraphicControlExtension"; }

    std::uint8_t extensionLabel() const override { return Label; }
    void loadFromStream(TStream& stream) override;
    void saveToStream(TStream& stream) const override;

    TGIFGraphicControlBlock controlBlock;

    bool transparent() const { return (controlBlock.controlFlags & ControlTransparent) != 0; }
    // Also sets the frame's transparent flag to the same value.
    void setTransparent(bool value);
    bool userInput() const { return (controlBlock.controlFlags & ControlUserInput) != 0; }
    int disposal() const { return (controlBlock.controlFlags & ControlDisposalBits) >> ControlDisposalShift; }
    void setDisposal(int value);  // the low three bits are kept
    std::uint16_t delay() const { return controlBlock.delay; }
    void setDelay(std::uint16_t value) { controlBlock.delay = value; }
    std::uint8_t transparentIndex() const { return controlBlock.transparentIndex; }
    // An index outside the frame's colours warns "Invalid color index" and stores 0.
    void setTransparentIndex(std::uint8_t value);
};

// How a frame plays, as its graphic controls say it. A frame may carry several: its delay and transparent
// index come from the first (its graphicControl), its disposal from the last, and it is transparent, or
// waits for user input, when any of them says so. A frame without any stays for the painter's fallback
// delay and keeps its pixels. The painters, the composers, the optimiser and the tools all ask here.
struct PlayedControl {
    bool present = false;     // the frame has a graphic control at all
    std::uint16_t delay = 0;  // hundredths of a second as stored; 0 says the viewer chooses
    Disposal disposal = Disposal::Keep;
    std::uint8_t storedDisposal = 1;  // the same control's three bits as stored (0 to 7), which writing keeps
    bool transparent = false;
    std::uint8_t transparentIndex = 0;  // meaningful when transparent
    bool userInput = false;
};

PlayedControl playedControl(const TGIFSubImage& frame);

// The fixed part of a plain text extension, byte for byte as in the file.
//
//   offset  size  field
//   0       1     blockSize        declared size, normally 12; stored, never checked
//   1       2     gridLeft
//   3       2     gridTop
//   5       2     gridWidth
//   7       2     gridHeight
//   9       1     cellWidth
//   10      1     cellHeight
//   11      1     foregroundIndex
//   12      1     backgroundIndex
struct TGIFTextBlock {
    std::uint8_t blockSize = 12;
    std::uint16_t gridLeft = 0;
    std::uint16_t gridTop = 0;
    std::uint16_t gridWidth = 0;
    std::uint16_t gridHeight = 0;
    std::uint8_t cellWidth = 0;
    std::uint8_t cellHeight = 0;
    std::uint8_t foregroundIndex = 0;
    std::uint8_t backgroundIndex = 0;
};

// Plain text to be shown over the image; stored, never drawn.
class TGIFTextExtension : public TGIFExtension {
public:
    static constexpr std::uint8_t Label = PlainTextLabel;
    static const TGIFExtensionKind& kind();

    using TGIFExtension::TGIFExtension;
    const char* className() const override { return "TGIFTextExtension"; }

    std::uint8_t extensionLabel() const override { return Label; }
    void loadFromStream(TStream& stream) override;
    void saveToStream(TStream& stream) const override;

    TGIFTextBlock textBlock;
    std::vector<std::string> lines;  // one string per data sub-block
};

// A comment: one string per data sub-block.
class TGIFCommentExtension : public TGIFExtension {
public:
    static constexpr std::uint8_t Label = CommentLabel;
    static const TGIFExtensionKind& kind();

    using TGIFExtension::TGIFExtension;
    const char* className() const override { return "TGIFCommentExtension"; }

    std::uint8_t extensionLabel() const override { return Label; }
    void loadFromStream(TStream& stream) override;
    void saveToStream(TStream& stream) const override;

    std::vector<std::string> lines;
};

using TGIFApplicationIdentifier = std::array<std::uint8_t, 11>;

// An application extension: an 8-byte application name and a 3-byte authentication code, then data
// sub-blocks that only the refined kinds understand.
//
//   0x21 0xFF  blockSize(11)  identifier[8] authentication[3]  <data sub-blocks>  0x00
class TGIFApplicationExtension : public TGIFExtension {
public:
    static constexpr std::uint8_t Label = ApplicationLabel;
    static const TGIFExtensionKind& kind();

    using TGIFExtension::TGIFExtension;
    const char* className() const override { return "TGIFApplicationExtension"; }

    std::uint8_t extensionLabel() const override { return Label; }
    void loadFromStream(TStream& stream) override;
    void saveToStream(TStream& stream) const override;

    TGIFApplicationIdentifier ident{};

protected:
    // The data sub-blocks through their terminator.
    virtual void loadAppData(TStream& stream);
    virtual void saveAppData(TStream& stream) const;
};

// One data sub-block kept as it was read.
struct TGIFBlock {
    std::uint8_t size = 0;  // 1 to 255
    std::vector<std::uint8_t> data;
};

// An application extension nobody here understands: its sub-blocks are kept so that nothing is lost.
class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    static const TGIFExtensionKind& kind();

    using TGIFApplicationExtension::TGIFApplicationExtension;
    const char* className() const override { return "TGIFUnknownAppExtension"; }

    std::vector<TGIFBlock> blocks;

    // As an application extension; but an identifier that a registered kind answers to (a block the reader
    // kept raw because it was longer than 11 bytes) is written with one zero byte more, so that it reads
    // back as the raw block it was and not as that kind.
    void saveToStream(TStream& stream) const override;

protected:
    void loadAppData(TStream& stream) override;
    void saveAppData(TStream& stream) const override;
};

// The looping extension ("NETSCAPE2.0" or "ANIMEXTS1.0"): how often the animation repeats.
//
//   sub-block  3, id 1, loops (16 bits)        0 asks for endless repetition
//   sub-block  5, id 2, bufferSize (32 bits)   optional
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    static const TGIFExtensionKind& kind();

    explicit TGIFAppExtNSLoop(TGIFSubImage* subImage);
    const char* className() const override { return "TGIFAppExtNSLoop"; }

    std::uint16_t loops = 0;
    std::uint32_t bufferSize = 0;

protected:
    void loadAppData(TStream& stream) override;
    void saveAppData(TStream& stream) const override;
};

// The registries of extension kinds: which kind reads the extension of a label, and which the application
// block of an identifier (not a frame's extensions, which are a TGIFExtensionList). Later entries win: both
// are searched from the last entry to the first.
class TExtensionKindRegistry {
public:
    TExtensionKindRegistry();
    void add(const TGIFExtensionKind& kind, std::uint8_t label);
    const TGIFExtensionKind* find(std::uint8_t label) const;

private:
    struct Entry {
        const TGIFExtensionKind* kind;
        std::uint8_t label;
    };
    std::vector<Entry> entries_;
};

class TAppExtensionKindRegistry {
public:
    TAppExtensionKindRegistry();
    void add(const TGIFExtensionKind& kind, const TGIFApplicationIdentifier& ident);
    const TGIFExtensionKind* find(const TGIFApplicationIdentifier& ident) const;

private:
    struct Entry {
        const TGIFExtensionKind* kind;
        TGIFApplicationIdentifier ident;
    };
    std::vector<Entry> entries_;
};

// The engine-wide registries, made with their built-in entries on first use.
TExtensionKindRegistry& extensionRegistry();
TAppExtensionKindRegistry& appExtensionRegistry();
void releaseExtensionRegistries();

// The kind for the extension whose label is at the stream position (just after the introducer); the
// position is put back there. Null when no kind reads it.
const TGIFExtensionKind* findExtensionKind(TStream& stream);

// Data sub-blocks as strings: one string per sub-block, cut at a zero byte; writing splits each
// string into sub-blocks of at most 255 bytes and ends the chain with a zero-length block.
void readSubBlockLines(TStream& stream, std::vector<std::string>& lines);
void writeSubBlockLines(TStream& stream, const std::vector<std::string>& lines);

}  // namespace tarvo
