#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvo {

// The resources compiled into the program, found by name as a program finds its own: the form
// definitions (under their class name in capitals, "TFORM1"), bitmaps and icons. The program registers its
// bytes at start-up; they must outlive every use (static data).
void registerResource(const std::string& name, std::span<const std::uint8_t> bytes);
void registerResource(const std::string& name, std::string_view text);
// Raises EResNotFound "Resource <name> not found" when there is none.
std::span<const std::uint8_t> findResource(const std::string& name);
bool hasResource(const std::string& name);

}  // namespace tarvo
