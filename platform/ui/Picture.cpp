/*
 * Manages the one graphic a picture owns and the table of factories that make graphics by class
 * name. Assignment gets a new graphic of the source's class from createGraphicOfClass, copies into
 * it and hands it to takeGraphic, which swaps the graphics and connects the handlers. The factory
 * table is shared by the whole process and guarded by a mutex.
 */
#include "platform/ui/Picture.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Bitmap.h"

namespace tarvo {

namespace {
struct ClassTable {
    std::mutex mutex;
    std::map<std::string, TGraphicFactory> factories{
        {"TBitmap", [] { return std::unique_ptr<TGraphic>(std::make_unique<TBitmap>()); }}};
};

ClassTable& classTable() {
    static ClassTable instance;
    return instance;
}
}  // namespace

void registerPictureClass(const std::string& className, TGraphicFactory factory) {
    std::lock_guard lock(classTable().mutex);
    classTable().factories.insert_or_assign(className, std::move(factory));
}

void unregisterPictureClass(const std::string& className) {
    std::lock_guard lock(classTable().mutex);
    // A request to remove TBitmap is ignored, so the entry made with the table stays.
    if (className != "TBitmap") classTable().factories.erase(className);
}

std::unique_ptr<TGraphic> createGraphicOfClass(const std::string& className) {
    // The factory is copied out so that it runs with the mutex released; one that used the table
    // itself would otherwise deadlock. An empty factory counts as an unknown class.
    TGraphicFactory factory;
    {
        std::lock_guard lock(classTable().mutex);
        const auto found = classTable().factories.find(className);
        if (found != classTable().factories.end()) factory = found->second;
    }
    if (!factory) raiseAssignError(className.c_str(), "TPicture");
    return factory();
}

TPicture::TPicture() = default;

TPicture::~TPicture() {
    // The graphic may still raise notifications while it goes (painters stopping); nobody listens any more.
    if (graphic_) {
        graphic_->onChange = nullptr;
        graphic_->onProgress = nullptr;
    }
}

void TPicture::setGraphic(const TGraphic* graphic) {
    if (!graphic) {
        takeGraphic(nullptr);
        return;
    }
    // The copy is finished before the old graphic goes, which also lets a picture be given its own
    // graphic.
    std::unique_ptr<TGraphic> copy = createGraphicOfClass(graphic->className());
    copy->assign(graphic);
    takeGraphic(std::move(copy));
}

void TPicture::assign(const TPersistent* source) {
    if (!source) {
        setGraphic(nullptr);
    } else if (const auto* picture = dynamic_cast<const TPicture*>(source)) {
        setGraphic(picture->graphic());
    } else if (const auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        setGraphic(graphic);
    } else {
        TPersistent::assign(source);
    }
}

void TPicture::loadBitmap(std::span<const std::uint8_t> bytes) {
    auto bitmap = std::make_unique<TBitmap>();
    TMemoryStream stream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    bitmap->loadFromStream(stream);
    takeGraphic(std::move(bitmap));
}

void TPicture::takeGraphic(std::unique_ptr<TGraphic> graphic) {
    if (graphic) {
        graphic->onChange = [this](TObject&) { changed(); };
        // The picture's handler is looked up at each notification, so one set later is still
        // reached.
        graphic->onProgress = [this](TObject& sender, TProgressStage stage, int percent, bool redrawNow,
                                     const TRect& rect, const std::string& message) {
            if (onProgress) onProgress(sender, stage, percent, redrawNow, rect, message);
        };
    }
    // graphic_ already holds the new graphic while the old one is destroyed, and the old one's
    // handlers, which point to this picture, are cut first.
    std::unique_ptr<TGraphic> previous = std::exchange(graphic_, std::move(graphic));
    if (previous) {
        previous->onChange = nullptr;
        previous->onProgress = nullptr;
    }
    previous.reset();
    changed();
}

void TPicture::changed() {
    if (onChange) onChange(*this);
}

}  // namespace tarvo
