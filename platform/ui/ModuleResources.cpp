/*
 * Keeps a process-wide map from resource name to a view of its bytes, guarded by one mutex.
 * Registration and lookup both go through it, and only views are stored, not copies.
 */
#include "platform/ui/ModuleResources.h"

#include <map>
#include <mutex>
#include <string_view>

#include "platform/ui/UiExceptions.h"

namespace tarvo {

namespace {
struct ResourceTable {
    std::mutex mutex;
    std::map<std::string, std::span<const std::uint8_t>> entries;
};

// Built at the first call, so registering from another file's static initialiser does not depend
// on initialisation order.
ResourceTable& table() {
    static ResourceTable instance;
    return instance;
}
}  // namespace

// A name registered again takes the new bytes.
void registerResource(const std::string& name, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(table().mutex);
    table().entries.insert_or_assign(name, bytes);
}

void registerResource(const std::string& name, std::string_view text) {
    registerResource(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::span<const std::uint8_t> findResource(const std::string& name) {
    std::lock_guard lock(table().mutex);
    const auto found = table().entries.find(name);
    if (found == table().entries.end()) throw EResNotFound("Resource " + name + " not found");
    return found->second;
}

bool hasResource(const std::string& name) {
    std::lock_guard lock(table().mutex);
    return table().entries.contains(name);
}

}  // namespace tarvo
