#include "platform/graphics/PictureFormats.h"

#include <algorithm>
#include <cctype>
#include <list>
#include <map>
#include <mutex>
#include <utility>

namespace tarvo {

namespace {

// Names of formats are ASCII, so a byte-wise fold is enough for "without regard to case".
std::string foldCase(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string withoutDot(const std::string& extension) {
    return extension.starts_with('.') ? extension.substr(1) : extension;
}

// Registered clipboard formats are numbered from here upward, as the system numbers its own.
constexpr unsigned FirstRegisteredClipboardFormat = 0xC000;

struct ClipboardReader {
    std::string classKey;
    TGraphicFactory factory;
};

struct Registry {
    std::mutex mutex;
    // A list, so that the pointer findFileFormat hands out stays valid while other entries come and go.
    std::list<TPictureFormat> fileFormats;
    std::map<unsigned, ClipboardReader> clipboardReaders;
    std::map<std::string, unsigned> clipboardFormatsByFoldedName;
    unsigned nextClipboardFormat = FirstRegisteredClipboardFormat;

    std::list<TPictureFormat>::iterator fileFormatFor(const std::string& extension) {
        const std::string wanted = foldCase(withoutDot(extension));
        return std::ranges::find_if(fileFormats,
                                    [&](const TPictureFormat& format) { return foldCase(format.extension) == wanted; });
    }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

void registerFileFormat(const std::string& extension, const std::string& description, const std::string& classKey,
                        TGraphicFactory factory) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    // The later registration of an extension wins: the earlier entry goes.
    if (auto previous = reg.fileFormatFor(extension); previous != reg.fileFormats.end()) {
        reg.fileFormats.erase(previous);
    }
    reg.fileFormats.push_back({withoutDot(extension), description, classKey, std::move(factory)});
}

void registerClipboardFormatReader(unsigned format, const std::string& classKey, TGraphicFactory factory) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.clipboardReaders.insert_or_assign(format, ClipboardReader{classKey, std::move(factory)});
}

void unregisterGraphicClass(const std::string& classKey) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.fileFormats.remove_if([&](const TPictureFormat& format) { return format.classKey == classKey; });
    std::erase_if(reg.clipboardReaders, [&](const auto& entry) { return entry.second.classKey == classKey; });
    // Clipboard format numbers stay: the system keeps a registered name for the life of the session.
}

// The entry found stays valid until its extension is registered again or its class is withdrawn.
const TPictureFormat* findFileFormat(const std::string& extension) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    const auto found = reg.fileFormatFor(extension);
    return found == reg.fileFormats.end() ? nullptr : &*found;
}

std::string clipboardFormatReader(unsigned format) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    const auto found = reg.clipboardReaders.find(format);
    return found == reg.clipboardReaders.end() ? std::string() : found->second.classKey;
}

unsigned registerClipboardFormat(const std::string& name) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    const auto [entry, inserted] =
        reg.clipboardFormatsByFoldedName.try_emplace(foldCase(name), reg.nextClipboardFormat);
    if (inserted) {
        ++reg.nextClipboardFormat;
    }
    return entry->second;
}

}  // namespace tarvo
