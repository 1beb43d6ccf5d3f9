/*
 * Reads the program's own path from a system link, doubling the buffer until the path fits.
 */
#include "platform/ui/ProgramFile.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/core/Exceptions.h"

namespace tarvo {

std::string programFileName() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) raiseOutOfResources();
        const auto size = static_cast<std::size_t>(length);
        // readlink cuts silently and adds no terminator, so a completely filled buffer counts as
        // cut.
        if (size < buffer.size()) return std::string(buffer.data(), size);
        // Cut off: try again with more room.
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace tarvo
