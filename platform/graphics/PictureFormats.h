#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tarvo {

class TGraphic;

// Makes a new, empty graphic of one class.
using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// The picture framework's registry: which graphic class reads files of an extension and which reads a
// clipboard format. A class registers under a key (its class name) and withdraws all of its entries at once.
struct TPictureFormat {
    std::string extension;    // without the dot, compared without regard to case
    std::string description;  // "GIF Image"
    std::string classKey;
    TGraphicFactory factory;
};

void registerFileFormat(const std::string& extension, const std::string& description, const std::string& classKey,
                        TGraphicFactory factory);
void registerClipboardFormatReader(unsigned format, const std::string& classKey, TGraphicFactory factory);
// Drops the file extensions and clipboard formats of the class.
void unregisterGraphicClass(const std::string& classKey);

// The format registered for a file extension (with or without its dot, any case), or none.
const TPictureFormat* findFileFormat(const std::string& extension);
// The class key that reads a clipboard format, or an empty string.
std::string clipboardFormatReader(unsigned format);

// Registers a clipboard format by name and returns its number. The same name (any case) always gives
// the same number while the process lives; numbers of registered formats start at 0xC000.
unsigned registerClipboardFormat(const std::string& name);

}  // namespace tarvo
