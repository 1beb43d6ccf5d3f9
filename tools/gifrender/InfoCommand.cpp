// gifrender info FILE: what the engine read, as one JSON object.

#include <cstdio>
#include <iostream>
#include <string>

#include "gif/Extensions.h"
#include "tools/gifrender/Commands.h"
#include "tools/gifrender/LoadedGIF.h"

namespace tarvo::gifrender {

namespace {

std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    quoted += escaped;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

std::string numberOrNull(bool present, long value) { return present ? std::to_string(value) : "null"; }

// The loop count of the first looping extension of the file, if any.
const TGIFAppExtNSLoop* firstLoopExtension(const TGIFImage& image) {
    for (int f = 0; f < image.frames().count(); ++f) {
        const TGIFExtensionList& extensions = image.frames().frame(f)->extensions();
        for (int e = 0; e < extensions.count(); ++e)
            if (const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(extensions.extension(e))) return loop;
    }
    return nullptr;
}

std::string frameJson(const TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* control = frame.graphicControl;
    std::string json = "{";
    json += "\"left\":" + std::to_string(frame.left());
    json += ",\"top\":" + std::to_string(frame.top());
    json += ",\"width\":" + std::to_string(frame.width());
    json += ",\"height\":" + std::to_string(frame.height());
    json += std::string(",\"interlaced\":") + (frame.interlaced() ? "true" : "false");
    json += ",\"localColors\":" + std::to_string(frame.colorMap().count());
    json += ",\"disposal\":" + numberOrNull(control != nullptr, control ? control->disposal() : 0);
    json += ",\"delay\":" + numberOrNull(control != nullptr, control ? control->delay() : 0);
    json += ",\"transparentIndex\":" +
            numberOrNull(frame.transparent && control, control ? control->transparentIndex() : 0);
    return json + "}";
}

}  // namespace

int runInfo(const Arguments& arguments) {
    if (arguments.size() != 1) throw UsageError{"info takes one FILE"};
    LoadedGIF loaded;
    loadGIF(arguments[0], loaded);
    const TGIFImage& image = loaded.image;

    const TGIFAppExtNSLoop* loop = firstLoopExtension(image);
    std::string json = "{\"width\":" + std::to_string(image.width());
    json += ",\"height\":" + std::to_string(image.height());
    json += ",\"loops\":" + numberOrNull(loop != nullptr, loop ? loop->loops : 0);
    json += ",\"frames\":[";
    for (int i = 0; i < image.frames().count(); ++i) json += (i ? "," : "") + frameJson(*image.frames().frame(i));
    json += "],\"warnings\":[";
    for (std::size_t i = 0; i < loaded.warnings.size(); ++i) json += (i ? "," : "") + jsonString(loaded.warnings[i]);
    json += "]}";
    std::cout << json << '\n';
    return 0;
}

}  // namespace tarvo::gifrender
