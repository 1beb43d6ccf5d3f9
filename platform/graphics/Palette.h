#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo {

// Flags of a palette entry, as the system keeps them.
enum : std::uint8_t { PaletteEntryNoCollapse = 0x04 };

struct TPaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t flags = 0;
    friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

// A logical palette: what the system would hand out as a palette handle. Whoever creates one owns it
// (std::unique_ptr); caches hold theirs in a unique_ptr and delete it when replaced; everybody else sees
// a non-owning pointer, and "the same palette" means the same object.
class TPalette {
public:
    static constexpr std::uint16_t DefaultVersion = 0x300;

    explicit TPalette(std::vector<TPaletteEntry> entries, std::uint16_t version = DefaultVersion);
    ~TPalette();
    TPalette(const TPalette&) = delete;
    TPalette& operator=(const TPalette&) = delete;

    std::uint16_t version() const { return version_; }
    int entryCount() const { return static_cast<int>(entries_.size()); }
    const std::vector<TPaletteEntry>& entries() const { return entries_; }

    // A new palette with the same entries, owned by the caller.
    std::unique_ptr<TPalette> copy() const;

    // Palettes alive in the process: lets tests prove that every created palette is deleted.
    static long liveCount();

private:
    std::uint16_t version_;
    std::vector<TPaletteEntry> entries_;
};

using PalettePtr = std::unique_ptr<TPalette>;

}  // namespace tarvo
