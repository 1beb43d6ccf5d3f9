/*
 * Reads and writes the extension blocks ahead of a GIF frame and sums up a frame's graphic
 * controls for playback. TGIFExtensionList::loadFromStream drives the reading: at each introducer
 * it asks findExtensionKind for a kind, creates the extension and lets it read its own block. The
 * kind comes from a registry keyed by label; application blocks go on to a second one keyed by
 * identifier. Both registries are shared by the process and made on demand. Graphic controls also
 * write to their frame, through its transparent flag and graphicControl.
 */
#include "gif/Extensions.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "gif/StreamBytes.h"
#include "platform/core/Streams.h"

namespace tarvo {

namespace {

// Fits TGIFExtensionKind::create, so that a kind can carry its own factory. The constructor
// already ties the extension to its frame: a graphic control may become the frame's graphicControl
// before any byte is read.
template <typename Kind>
std::unique_ptr<TGIFExtension> makeExtension(TGIFSubImage* subImage) {
    return std::make_unique<Kind>(subImage);
}

// Kinds that need no more than the label answer themselves.
template <typename Kind>
const TGIFExtensionKind* answerOwnKind(TStream&) {
    return &Kind::kind();
}

void writeByte(TStream& stream, std::uint8_t value) { stream.writeBuffer(&value, 1); }

// The low byte goes first whatever the machine's own order: 300 (0x012C) is written as 0x2C 0x01.
void writeWord(TStream& stream, std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    stream.writeBuffer(bytes, 2);
}

// Passes over bytes a block declares but nothing here keeps. They are part of the block: when the data
// ends first, the block is cut off like any other and the stream is not left beyond its end.
void skipData(TStream& stream, std::int64_t count) {
    if (stream.size() - stream.position() < count) raiseGIFError(msg::PrematureEndOfData);
    stream.seek(count, SeekOrigin::Current);
}

}  // namespace

// --- the common part

TGIFExtension::TGIFExtension(TGIFSubImage* subImage)
    : TGIFItem(subImage ? subImage->gifImage() : nullptr), subImage_(subImage) {}

// Runs after the derived destructor, which can therefore still use subImage(). The frame must
// outlive its extensions, since the pointer is followed here; an extension made without a frame
// has no list to leave.
TGIFExtension::~TGIFExtension() {
    if (subImage_) subImage_->extensions().remove(this);
}

// Leaves the stream just after the label, where the loaders go on with their own fields. They call
// this first, so the stream must stand on the introducer and not on the label.
void TGIFExtension::readIntroducer(TStream& stream) const {
    std::uint8_t start[2];
    readExact(stream, start, 2);
    if (start[0] != ExtensionIntroducer) raiseGIFError(msg::InvalidExtensionIntroducer);
    if (start[1] != extensionLabel()) raiseGIFError(msg::ExtensionLabelMismatch);
}

void TGIFExtension::writeIntroducer(TStream& stream) const {
    writeByte(stream, ExtensionIntroducer);
    writeByte(stream, extensionLabel());
}

void readSubBlockLines(TStream& stream, std::vector<std::string>& lines) {
    lines.clear();
    std::uint8_t size = 0;
    char data[MaxSubBlockSize];
    // The end of the stream closes the chain just as a zero size does, so a missing terminator
    // raises nothing here.
    while (readByte(stream, size) && size != 0) {
        readExact(stream, data, size);
        // A zero byte ends the text of its sub-block.
        lines.emplace_back(data, strnlen(data, size));
    }
}

void writeSubBlockLines(TStream& stream, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // An empty string writes nothing, because a size byte of 0 would end the chain early. A
        // string of 300 bytes becomes sub-blocks of 255 and 45, which read back as two strings.
        for (std::size_t offset = 0; offset < line.size(); offset += MaxSubBlockSize) {
            const std::size_t size = std::min<std::size_t>(MaxSubBlockSize, line.size() - offset);
            writeByte(stream, static_cast<std::uint8_t>(size));
            stream.writeBuffer(line.data() + offset, static_cast<std::int64_t>(size));
        }
    }
    writeByte(stream, 0);
}

// --- graphic control

const TGIFExtensionKind& TGIFGraphicControlExtension::kind() {
    // A function-local static gives one object per kind. The registries keep its address and
    // findExtensionKind compares addresses, so kind() must not hand out copies.
    static const TGIFExtensionKind kind{"TGIFGraphicControlExtension", &makeExtension<TGIFGraphicControlExtension>,
                                        &answerOwnKind<TGIFGraphicControlExtension>};
    return kind;
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* subImage) : TGIFExtension(subImage) {
    if (subImage && !subImage->graphicControl) subImage->graphicControl = this;
}

// Takes back what the control left in its frame, so that no pointer to it stays behind.
// graphicControl is cleared only when it points here: destroying a second control leaves the first
// in place.
TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    if (TGIFSubImage* frame = subImage()) {
        if (transparent()) frame->transparent = false;
        if (frame->graphicControl == this) frame->graphicControl = nullptr;
    }
}

void TGIFGraphicControlExtension::loadFromStream(TStream& stream) {
    readIntroducer(stream);
    // Exactly six bytes whatever the declared block size says; a short block keeps what arrived.
    std::uint8_t bytes[6] = {controlBlock.blockSize,
                             controlBlock.controlFlags,
                             static_cast<std::uint8_t>(controlBlock.delay),
                             static_cast<std::uint8_t>(controlBlock.delay >> 8),
                             controlBlock.transparentIndex,
                             controlBlock.terminator};
    // The buffer starts out with the present field values, so bytes that never arrive keep them. A
    // new control that gets only 04 01 0A ends up with flags 1 and delay 10; the delay's high byte
    // and the index stay 0.
    const std::int64_t arrived = stream.read(bytes, 6);
    controlBlock = {bytes[0], bytes[1], wordAt(bytes + 2), bytes[4], bytes[5]};
    if (arrived < 6) {
        reportWarning(1, msg::PrematureEndOfData);
        return;
    }
    // Only sets the flag: a control without the transparency bit must not clear what an earlier
    // control of the same frame has set.
    if (transparent() && subImage()) subImage()->transparent = true;
}

void TGIFGraphicControlExtension::saveToStream(TStream& stream) const {
    writeIntroducer(stream);
    writeByte(stream, controlBlock.blockSize);
    writeByte(stream, controlBlock.controlFlags);
    writeWord(stream, controlBlock.delay);
    writeByte(stream, controlBlock.transparentIndex);
    writeByte(stream, controlBlock.terminator);
}

void TGIFGraphicControlExtension::setTransparent(bool value) {
    controlBlock.controlFlags = static_cast<std::uint8_t>(value ? (controlBlock.controlFlags | ControlTransparent)
                                                                : (controlBlock.controlFlags & ~ControlTransparent));
    // Bit and flag have to change together, because playedControl reads the frame's flag while
    // saving writes the control's bit.
    if (subImage()) subImage()->transparent = value;
}

void TGIFGraphicControlExtension::setDisposal(int value) {
    // The mask after the shift protects the neighbouring bits: 2 gives 0x08, while 9 shifts to
    // 0x24 and is cut to 0x04, which is disposal 1.
    controlBlock.controlFlags = static_cast<std::uint8_t>((controlBlock.controlFlags & ~ControlDisposalBits) |
                                                          ((value << ControlDisposalShift) & ControlDisposalBits));
}

void TGIFGraphicControlExtension::setTransparentIndex(std::uint8_t value) {
    if (TGIFSubImage* frame = subImage()) {
        const int colors = frame->activeColorMap().count();
        // Without colours there is nothing to check against and any index is accepted. With 16
        // colours, 15 is stored, while 16 warns and becomes 0.
        if (colors != 0 && value >= colors) {
            reportWarning(1, msg::InvalidColorIndex);
            value = 0;
        }
    }
    controlBlock.transparentIndex = value;
}

// For example, if the first control has delay 10 and disposal 1 and the second delay 50 and
// disposal 2, the result is delay 10 with stored disposal 2.
PlayedControl playedControl(const TGIFSubImage& frame) {
    PlayedControl played;
    const TGIFExtensionList& extensions = frame.extensions();
    for (const TGIFExtension& extension : extensions) {
        const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(&extension);
        if (!control) continue;
        played.present = true;
        // A later one overrides an earlier one.
        played.storedDisposal = static_cast<std::uint8_t>(control->disposal());
        played.disposal = disposalOf(played.storedDisposal);
        played.userInput = played.userInput || control->userInput();
    }
    if (const TGIFGraphicControlExtension* first = frame.graphicControl) {
        played.delay = first->delay();
        played.transparentIndex = first->transparentIndex();
    }
    // The frame's flag, which the reader and the setters keep, is what the frame bitmap's mask follows.
    played.transparent = frame.transparent;
    return played;
}

// --- plain text

const TGIFExtensionKind& TGIFTextExtension::kind() {
    static const TGIFExtensionKind kind{"TGIFTextExtension", &makeExtension<TGIFTextExtension>,
                                        &answerOwnKind<TGIFTextExtension>};
    return kind;
}

void TGIFTextExtension::loadFromStream(TStream& stream) {
    readIntroducer(stream);
    std::uint8_t bytes[13];
    readExact(stream, bytes, 13);
    // The values follow the member order of TGIFTextBlock, so reordering its members would mix up
    // the fields without a word from the compiler wherever the types still fit.
    textBlock = {bytes[0], wordAt(bytes + 1), wordAt(bytes + 3), wordAt(bytes + 5), wordAt(bytes + 7),
                 bytes[9], bytes[10],         bytes[11],         bytes[12]};
    readSubBlockLines(stream, lines);
}

void TGIFTextExtension::saveToStream(TStream& stream) const {
    writeIntroducer(stream);
    writeByte(stream, textBlock.blockSize);
    writeWord(stream, textBlock.gridLeft);
    writeWord(stream, textBlock.gridTop);
    writeWord(stream, textBlock.gridWidth);
    writeWord(stream, textBlock.gridHeight);
    writeByte(stream, textBlock.cellWidth);
    writeByte(stream, textBlock.cellHeight);
    writeByte(stream, textBlock.foregroundIndex);
    writeByte(stream, textBlock.backgroundIndex);
    writeSubBlockLines(stream, lines);
}

// --- comment

const TGIFExtensionKind& TGIFCommentExtension::kind() {
    static const TGIFExtensionKind kind{"TGIFCommentExtension", &makeExtension<TGIFCommentExtension>,
                                        &answerOwnKind<TGIFCommentExtension>};
    return kind;
}

void TGIFCommentExtension::loadFromStream(TStream& stream) {
    // A comment has no fixed part; its sub-block chain starts right after the label.
    readIntroducer(stream);
    readSubBlockLines(stream, lines);
}

void TGIFCommentExtension::saveToStream(TStream& stream) const {
    writeIntroducer(stream);
    writeSubBlockLines(stream, lines);
}

// --- application extensions

namespace {
// Looks past the label at the block size and the identifier to find the kind that reads the block.
const TGIFExtensionKind* resolveApplicationKind(TStream& stream) {
    // Needed only for the fallback at the end. The other returns may leave the stream anywhere,
    // since findExtensionKind puts it back itself.
    const std::int64_t start = stream.position();
    std::uint8_t blockSize = 0;
    // Null, here or for a cut-off 10-byte identifier, passes through findExtensionKind and makes
    // TGIFExtensionList::loadFromStream raise UnknownExtensionType.
    if (!readByte(stream, blockSize)) return nullptr;
    if (blockSize == 10) {
        // A 10-byte identifier is never registered.
        std::uint8_t identifier[10];
        return stream.read(identifier, 10) == 10 ? &TGIFUnknownAppExtension::kind() : nullptr;
    }
    if (blockSize == 11) {
        TGIFApplicationIdentifier identifier;
        if (stream.read(identifier.data(), 11) == 11) {
            // All eleven bytes must match, version digits included: "NETSCAPE2.1" would not find
            // the built-in "NETSCAPE2.0" entry and would be kept as an unknown block.
            const TGIFExtensionKind* registered = appExtensionRegistry().find(identifier);
            return registered ? registered : &TGIFUnknownAppExtension::kind();
        }
    } else if (blockSize >= 12) {
        // A longer identifier block is kept raw like an unregistered one, so that the stream ends up after
        // its data and nothing is lost.
        return &TGIFUnknownAppExtension::kind();
    }
    // A short block size or a cut-off identifier: the plain kind reads it and reports why it cannot.
    stream.setPosition(start);
    // Answering itself ends the search in findExtensionKind. A declared size of 5 comes this way
    // and then fails in loadFromStream with UnsupportedAppBlockSize.
    return &TGIFApplicationExtension::kind();
}
}  // namespace

const TGIFExtensionKind& TGIFApplicationExtension::kind() {
    static const TGIFExtensionKind kind{"TGIFApplicationExtension", &makeExtension<TGIFApplicationExtension>,
                                        &resolveApplicationKind};
    return kind;
}

// Reads the header the application kinds share, then hands the sub-blocks to the virtual
// loadAppData, so a refined kind overrides only that part.
void TGIFApplicationExtension::loadFromStream(TStream& stream) {
    readIntroducer(stream);
    std::uint8_t blockSize = 0;
    readExact(stream, &blockSize, 1);
    if (blockSize < 10) raiseGIFError(msg::UnsupportedAppBlockSize);
    if (blockSize == 10) {
        // The eleventh byte stays zero. Saving writes all eleven, so such a block goes out with a
        // declared size of 11.
        ident.fill(0);
        readExact(stream, ident.data(), 10);
    } else {
        readExact(stream, ident.data(), 11);
        // Brings the stream to the size byte of the first sub-block: with a declared size of 14,
        // three bytes are passed over.
        if (blockSize > 11) skipData(stream, blockSize - 11);
    }
    loadAppData(stream);
}

void TGIFApplicationExtension::saveToStream(TStream& stream) const {
    writeIntroducer(stream);
    writeByte(stream, 11);
    stream.writeBuffer(ident.data(), 11);
    saveAppData(stream);
}

// The plain kind is only made for blocks that fail before their data; it has no data of its own.
void TGIFApplicationExtension::loadAppData(TStream&) {}

// Even an empty chain needs its zero size byte, or a reader would take whatever follows for data.
void TGIFApplicationExtension::saveAppData(TStream& stream) const { writeByte(stream, 0); }

const TGIFExtensionKind& TGIFUnknownAppExtension::kind() {
    static const TGIFExtensionKind kind{"TGIFUnknownAppExtension", &makeExtension<TGIFUnknownAppExtension>,
                                        &answerOwnKind<TGIFUnknownAppExtension>};
    return kind;
}

void TGIFUnknownAppExtension::saveToStream(TStream& stream) const {
    // An identifier that no registered kind answers to comes back as an unknown block in the
    // ordinary form too. The lookup happens at saving time, so kinds added since the block was
    // read count.
    if (!appExtensionRegistry().find(ident)) {
        TGIFApplicationExtension::saveToStream(stream);
        return;
    }
    writeIntroducer(stream);
    // Eleven identifier bytes and the zero make 12. From that size up, resolveApplicationKind
    // picks the unknown kind without a lookup, and the loader passes over the zero.
    writeByte(stream, 12);
    stream.writeBuffer(ident.data(), 11);
    writeByte(stream, 0);
    saveAppData(stream);
}

void TGIFUnknownAppExtension::loadAppData(TStream& stream) {
    blocks.clear();
    std::uint8_t size = 0;
    // The terminator is not stored as a block; saveAppData writes its own.
    while (readByte(stream, size) && size != 0) {
        TGIFBlock block{size, std::vector<std::uint8_t>(size)};
        readExact(stream, block.data.data(), size);
        blocks.push_back(std::move(block));
    }
}

void TGIFUnknownAppExtension::saveAppData(TStream& stream) const {
    for (const TGIFBlock& block : blocks) {
        // The size serves both as the length byte and as the number of bytes taken from data, so
        // the two must agree in blocks made by hand. A size of 0 would end the chain early.
        writeByte(stream, block.size);
        stream.writeBuffer(block.data.data(), block.size);
    }
    writeByte(stream, 0);
}

const TGIFExtensionKind& TGIFAppExtNSLoop::kind() {
    static const TGIFExtensionKind kind{"TGIFAppExtNSLoop", &makeExtension<TGIFAppExtNSLoop>,
                                        &answerOwnKind<TGIFAppExtNSLoop>};
    return kind;
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* subImage) : TGIFApplicationExtension(subImage) {
    // The name for a loop extension made in the program. Loading replaces it with the identifier
    // from the file, so an "ANIMEXTS1.0" block keeps its name when saved.
    std::memcpy(ident.data(), "NETSCAPE2.0", 11);
}

void TGIFAppExtNSLoop::loadAppData(TStream& stream) {
    constexpr int LoopSubBlock = 1;
    constexpr int BufferingSubBlock = 2;
    std::uint8_t size = 0;
    // Each round uses up one whole sub-block, so that the next read meets a size byte again. The
    // bytes 03 01 05 00 00 give loops 5 with rest 0, and then the terminator.
    while (readByte(stream, size) && size != 0) {
        std::uint8_t id = 0;
        if (!readByte(stream, id)) raiseGIFError(msg::PrematureEndOfData);
        int rest = size - 1;
        switch (id & 0x07) {  // only the low three bits select the kind of sub-block
            case LoopSubBlock: {
                // The size counts the id byte, so loops needs 1 + 2 = 3 bytes and bufferSize 1 + 4
                // = 5. Checking first keeps the read from running into the next sub-block.
                if (size < 3) raiseGIFError(msg::InvalidGIFData);
                std::uint8_t value[2];
                readExact(stream, value, 2);
                loops = wordAt(value);
                rest = size - 3;
                break;
            }
            case BufferingSubBlock: {
                if (size < 5) raiseGIFError(msg::InvalidGIFData);
                std::uint8_t value[4];
                readExact(stream, value, 4);
                // Widened to unsigned before shifting, because a plain byte promotes to int, where
                // 0x80 shifted by 24 does not fit.
                bufferSize = std::uint32_t(value[0]) | (std::uint32_t(value[1]) << 8) |
                             (std::uint32_t(value[2]) << 16) | (std::uint32_t(value[3]) << 24);
                rest = size - 5;
                break;
            }
            // For other ids rest stays at size - 1, so their data is passed over and not kept for
            // saving.
            default: break;
        }
        if (rest > 0) skipData(stream, rest);
    }
}

void TGIFAppExtNSLoop::saveAppData(TStream& stream) const {
    writeByte(stream, 3);
    writeByte(stream, 1);
    writeWord(stream, loops);
    // Zero stands for no buffering sub-block, so one that was read with the value 0 is not written
    // again.
    if (bufferSize != 0) {
        const std::uint8_t buffering[6] = {5,
                                           2,
                                           static_cast<std::uint8_t>(bufferSize),
                                           static_cast<std::uint8_t>(bufferSize >> 8),
                                           static_cast<std::uint8_t>(bufferSize >> 16),
                                           static_cast<std::uint8_t>(bufferSize >> 24)};
        stream.writeBuffer(buffering, 6);
    }
    writeByte(stream, 0);
}

// --- registries

TExtensionKindRegistry::TExtensionKindRegistry() {
    add(TGIFTextExtension::kind(), TGIFTextExtension::Label);
    add(TGIFGraphicControlExtension::kind(), TGIFGraphicControlExtension::Label);
    add(TGIFCommentExtension::kind(), TGIFCommentExtension::Label);
    // Only a first step for application blocks: this kind's resolveClass goes on to the identifier
    // registry.
    add(TGIFApplicationExtension::kind(), TGIFApplicationExtension::Label);
}

void TExtensionKindRegistry::add(const TGIFExtensionKind& kind, std::uint8_t label) {
    // Keeps the address, so a kind must outlive the registry, as the static objects behind kind()
    // do.
    entries_.push_back({&kind, label});
}

const TGIFExtensionKind* TExtensionKindRegistry::find(std::uint8_t label) const {
    // Searching backwards lets an added kind hide a built-in one for the same label without
    // removing it.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->label == label) return it->kind;
    return nullptr;
}

namespace {
// The array bound admits only literals of eleven characters and their closing zero; a name of
// another length does not compile.
TGIFApplicationIdentifier identifierOf(const char (&text)[12]) {
    TGIFApplicationIdentifier identifier;
    std::memcpy(identifier.data(), text, 11);
    return identifier;
}
}  // namespace

TAppExtensionKindRegistry::TAppExtensionKindRegistry() {
    add(TGIFAppExtNSLoop::kind(), identifierOf("NETSCAPE2.0"));
    add(TGIFAppExtNSLoop::kind(), identifierOf("ANIMEXTS1.0"));
}

void TAppExtensionKindRegistry::add(const TGIFExtensionKind& kind, const TGIFApplicationIdentifier& ident) {
    entries_.push_back({&kind, ident});
}

const TGIFExtensionKind* TAppExtensionKindRegistry::find(const TGIFApplicationIdentifier& ident) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->ident == ident) return it->kind;
    return nullptr;
}

namespace {
// Held while a registry is made or released. It is not recursive and the registry constructors run
// under it, so they must not call extensionRegistry() or appExtensionRegistry().
std::mutex registryMutex;
std::unique_ptr<TExtensionKindRegistry> extensionRegistryInstance;
std::unique_ptr<TAppExtensionKindRegistry> appExtensionRegistryInstance;
}  // namespace

TExtensionKindRegistry& extensionRegistry() {
    std::lock_guard<std::mutex> guard(registryMutex);
    if (!extensionRegistryInstance) extensionRegistryInstance = std::make_unique<TExtensionKindRegistry>();
    return *extensionRegistryInstance;
}

TAppExtensionKindRegistry& appExtensionRegistry() {
    std::lock_guard<std::mutex> guard(registryMutex);
    if (!appExtensionRegistryInstance) appExtensionRegistryInstance = std::make_unique<TAppExtensionKindRegistry>();
    return *appExtensionRegistryInstance;
}

// References handed out earlier end here. The next access builds a new registry with the built-in
// entries only, so kinds added before are gone.
void releaseExtensionRegistries() {
    std::lock_guard<std::mutex> guard(registryMutex);
    extensionRegistryInstance.reset();
    appExtensionRegistryInstance.reset();
}

const TGIFExtensionKind* findExtensionKind(TStream& stream) {
    const std::int64_t start = stream.position();
    std::uint8_t label = 0;
    if (!readByte(stream, label)) return nullptr;
    const TGIFExtensionKind* kind = extensionRegistry().find(label);
    // For a "NETSCAPE2.0" block the label gives TGIFApplicationExtension, which answers
    // TGIFAppExtNSLoop, which answers itself and ends the loop. A chain of answers must reach such
    // a kind or null, or this never stops.
    while (kind) {
        const TGIFExtensionKind* answer = kind->resolveClass(stream);
        if (answer == kind) break;
        kind = answer;
    }
    stream.setPosition(start);
    return kind;
}

// --- the extensions ahead of a frame

void TGIFExtensionList::loadFromStream(TStream& stream, TGIFSubImage& frame) {
    std::uint8_t next = 0;
    if (!readByte(stream, next)) return;
    while (next != ImageSeparator && next != TrailerMarker) {
        if (next != ExtensionIntroducer) {
            // A stray byte ends the extensions; the frame reader decides what it is.
            reportWarning(1, msg::InvalidExtensionIntroducer);
            break;
        }
        const TGIFExtensionKind* kind = findExtensionKind(stream);
        if (!kind) raiseGIFError(msg::UnknownExtensionType);
        // findExtensionKind left the stream on the label; one byte back is the introducer that
        // readIntroducer expects.
        stepBack(stream);
        std::unique_ptr<TGIFExtension> extension = kind->create(&frame);
        extension->loadFromStream(stream);
        // Added only once it has been read: a block that raises is destroyed with its unique_ptr
        // and does not enter the list.
        add(std::move(extension));
        if (!readByte(stream, next)) return;
    }
    // Puts back the byte that ended the loop for the frame reader. The early returns have no byte
    // to put back.
    stepBack(stream);
}

void TGIFExtensionList::saveToStream(TStream& stream) const {
    // The order matters, because playedControl takes the disposal from the last control in the
    // list.
    for (int i = 0; i < count(); ++i) extension(i)->saveToStream(stream);
}

}  // namespace tarvo
