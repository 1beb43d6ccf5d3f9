#include "gif/Extensions.h"
#include "gif/GIFImage.h"
#include "platform/core/Exceptions.h"

namespace tarvo {

void TGIFItem::reportWarning(int severity, const std::string& message) {
    if (gifImage_) gifImage_->reportWarning(*this, severity, message);
}

TGIFList::~TGIFList() { clear(); }

TGIFItem* TGIFList::item(int index) const {
    if (index < 0 || index >= count()) throw EListError(index);
    return items_[static_cast<std::size_t>(index)].get();
}

int TGIFList::indexOf(const TGIFItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int>(i);
    return -1;
}

int TGIFList::addItem(std::unique_ptr<TGIFItem> item) {
    items_.push_back(std::move(item));
    return count() - 1;
}

void TGIFList::deleteAt(int index) {
    if (index < 0 || index >= count()) throw EListError(index);
    // Out of the list first: the item's destructor looks for itself there and must not find itself.
    std::unique_ptr<TGIFItem> doomed = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
    doomed.reset();
}

int TGIFList::remove(TGIFItem* item) {
    const int index = indexOf(item);
    if (index < 0) return -1;
    static_cast<void>(items_[static_cast<std::size_t>(index)].release());
    items_.erase(items_.begin() + index);
    return index;
}

void TGIFList::clear() {
    // Out of the list first, all at once: each item's destructor then finds an empty list at once instead
    // of searching the items still to go, which made clearing quadratic. They go in list order.
    while (!items_.empty()) {
        std::vector<std::unique_ptr<TGIFItem>> doomed;
        doomed.swap(items_);
        for (auto& item : doomed) item.reset();
    }
}

void TGIFList::reportWarning(int severity, const std::string& message) {
    if (gifImage_) gifImage_->reportWarning(*this, severity, message);
}

TGIFSubImage* TGIFImageList::frame(int index) const { return static_cast<TGIFSubImage*>(item(index)); }

int TGIFImageList::add(std::unique_ptr<TGIFSubImage> frame) { return addItem(std::move(frame)); }

TGIFExtension* TGIFExtensionList::extension(int index) const { return static_cast<TGIFExtension*>(item(index)); }

int TGIFExtensionList::add(std::unique_ptr<TGIFExtension> extension) { return addItem(std::move(extension)); }

}  // namespace tarvo
