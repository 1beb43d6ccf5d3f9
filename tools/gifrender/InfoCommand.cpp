// gifrender info FILE [--extensions] [--text]: what the engine read, as one JSON object; with --extensions each
// frame also lists its extensions in order, with the size each takes when the engine writes it. With --text,
// a summary for people instead: the screen, the looping, the time a pass takes, a line per frame, warnings.
// A pass is timed both ways it plays: in browsers, a hundredth as 10 ms with delays of 0 and 1 played as 10,
// and in the engine's painters, with their fallback and floor, a hundredth as the engine's delay unit.

#include <cstdio>
#include <iostream>
#include <string>

#include "gif/Engine.h"
#include "gif/Extensions.h"
#include "gif/render/Painter.h"
#include "platform/core/Streams.h"
#include "tools/gifrender/ArgumentReader.h"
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
    for (const tarvo::TGIFSubImage& frame : image.frames()) {
        const TGIFExtensionList& extensions = frame.extensions();
        for (const tarvo::TGIFExtension& extension : extensions)
            if (const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(&extension)) return loop;
    }
    return nullptr;
}

// What an extension is, as the listing names it: its kind and, for application extensions other than the
// looping one, the identifier they carry; a kind that a program registered itself goes by its class name.
std::string extensionKindJson(const TGIFExtension& extension) {
    if (dynamic_cast<const TGIFGraphicControlExtension*>(&extension)) return "\"kind\":\"graphic control\"";
    if (dynamic_cast<const TGIFCommentExtension*>(&extension)) return "\"kind\":\"comment\"";
    if (dynamic_cast<const TGIFTextExtension*>(&extension)) return "\"kind\":\"plain text\"";
    if (dynamic_cast<const TGIFAppExtNSLoop*>(&extension)) return "\"kind\":\"looping\"";
    if (const auto* application = dynamic_cast<const TGIFApplicationExtension*>(&extension))
        return "\"kind\":\"application\",\"identifier\":" +
               jsonString(std::string(application->ident.begin(), application->ident.end()));
    return std::string("\"kind\":") + jsonString(extension.className());
}

// The whole block as the engine writes it, introducer to terminator, counted in bytes.
std::int64_t writtenSize(const TGIFExtension& extension) {
    TMemoryStream written;
    extension.saveToStream(written);
    return written.size();
}

std::string extensionsJson(const TGIFSubImage& frame) {
    const TGIFExtensionList& extensions = frame.extensions();
    std::string json = ",\"extensions\":[";
    for (int e = 0; e < extensions.count(); ++e) {
        const TGIFExtension& extension = *extensions.extension(e);
        if (e) json += ',';
        json += '{' + extensionKindJson(extension);
        json += ",\"size\":" + std::to_string(writtenSize(extension)) + "}";
    }
    return json + "]";
}

std::string frameJson(const TGIFSubImage& frame, bool withExtensions) {
    const PlayedControl played = playedControl(frame);
    std::string json = "{";
    json += "\"left\":" + std::to_string(frame.left());
    json += ",\"top\":" + std::to_string(frame.top());
    json += ",\"width\":" + std::to_string(frame.width());
    json += ",\"height\":" + std::to_string(frame.height());
    json += std::string(",\"interlaced\":") + (frame.interlaced() ? "true" : "false");
    json += ",\"localColors\":" + std::to_string(frame.colorMap().count());
    json += ",\"disposal\":" + numberOrNull(played.present, static_cast<int>(played.disposal));
    json += ",\"delay\":" + numberOrNull(played.present, played.delay);
    json += ",\"transparentIndex\":" + numberOrNull(played.transparent, played.transparentIndex);
    if (withExtensions) json += extensionsJson(frame);
    return json + "}";
}

// Browsers play delays of 0 and 1 as this many hundredths.
constexpr int BrowsersShortDelay = 10;

struct PassLength {
    std::int64_t browsersMs = 0;
    std::int64_t engineMs = 0;
};

PassLength passLengthOf(const TGIFImage& image) {
    PassLength pass;
    for (const tarvo::TGIFSubImage& frame : image.frames()) {
        const int delay = playedControl(frame).delay;
        pass.browsersMs += std::int64_t(delay <= 1 ? BrowsersShortDelay : delay) * HundredthMs;
        pass.engineMs += std::int64_t(waitedDelay(delay)) * gifEngine().defaults.delayUnitMs;
    }
    return pass;
}

std::string infoJson(const LoadedGIF& loaded, bool withExtensions) {
    const TGIFImage& image = loaded.image;
    const TGIFAppExtNSLoop* loop = firstLoopExtension(image);
    std::string json = "{\"width\":" + std::to_string(image.width());
    json += ",\"height\":" + std::to_string(image.height());
    json += ",\"loops\":" + numberOrNull(loop != nullptr, loop ? loop->loops : 0);
    json += ",\"frames\":[";
    for (int i = 0; i < image.frames().count(); ++i) {
        if (i) json += ',';
        json += frameJson(*image.frames().frame(i), withExtensions);
    }
    const PassLength pass = passLengthOf(image);
    json += "],\"passMs\":{\"browsers\":" + std::to_string(pass.browsersMs) +
            ",\"engine\":" + std::to_string(pass.engineMs) + "}";
    json += ",\"warnings\":[";
    for (std::size_t i = 0; i < loaded.warnings.size(); ++i) {
        if (i) json += ',';
        json += jsonString(loaded.warnings[i]);
    }
    return json + "]}";
}

const char* disposalName(Disposal disposal) {
    switch (disposal) {
        case Disposal::Unspecified: return "unspecified";
        case Disposal::Keep: return "keep";
        case Disposal::RestoreBackground: return "restore to background";
        case Disposal::RestorePrevious: return "restore to previous";
    }
    return "keep";
}

// Milliseconds as seconds to the hundredth.
std::string seconds(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld s", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000 / 10));
    return text;
}

std::string infoText(const std::string& fileName, const LoadedGIF& loaded) {
    const TGIFImage& image = loaded.image;
    const int frames = image.frames().count();
    const PassLength pass = passLengthOf(image);
    const TGIFAppExtNSLoop* loop = firstLoopExtension(image);
    std::string text = fileName + ": " + std::to_string(image.width()) + " x " + std::to_string(image.height()) + ", " +
                       std::to_string(frames) + (frames == 1 ? " frame" : " frames");
    if (loop)
        text += loop->loops == 0 ? ", loops for ever" : ", " + std::to_string(loop->loops) + " passes";
    else
        text += ", plays once";
    text += ", " + seconds(pass.browsersMs) + " a pass (" + seconds(pass.engineMs) + " in the engine's painters, " +
            std::to_string(gifEngine().defaults.delayUnitMs) + " ms a hundredth)\n";
    text += "global colours: " + std::to_string(image.header().colorMap().count()) + ", background index " +
            std::to_string(image.header().backgroundIndex) + "\n";
    for (int i = 0; i < frames; ++i) {
        const TGIFSubImage& frame = *image.frames().frame(i);
        const PlayedControl played = playedControl(frame);
        char line[160];
        std::snprintf(line, sizeof line, "frame %d: %d x %d at %d,%d", i, frame.width(), frame.height(), frame.left(),
                      frame.top());
        text += line;
        if (played.present)
            text += ", " + seconds(std::int64_t(played.delay) * HundredthMs) + ", " + disposalName(played.disposal);
        if (frame.colorMap().count() > 0) text += ", " + std::to_string(frame.colorMap().count()) + " local colours";
        if (played.transparent) text += ", transparent index " + std::to_string(played.transparentIndex);
        if (frame.interlaced()) text += ", interlaced";
        text += '\n';
    }
    for (const std::string& warning : loaded.warnings) text += "warning: " + warning + '\n';
    return text;
}

}  // namespace

int runInfo(const Arguments& arguments) {
    bool withExtensions = false;
    bool asText = false;
    ArgumentReader reader(arguments);
    while (reader.next()) {
        if (reader.is("--extensions"))
            withExtensions = true;
        else if (reader.is("--text"))
            asText = true;
        else
            reader.takeOperand();
    }
    const Arguments& positional = reader.operands();
    if (positional.size() != 1) throw UsageError{"info takes one FILE [--extensions] [--text]"};
    LoadedGIF loaded;
    loadGIF(positional[0], loaded);
    if (asText)
        std::cout << infoText(positional[0], loaded);
    else
        std::cout << infoJson(loaded, withExtensions) << '\n';
    return 0;
}

}  // namespace tarvo::gifrender
