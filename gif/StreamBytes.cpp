/*
 * Turns short reads into an exception or false, and can return a byte to the stream.
 */
#include "gif/StreamBytes.h"

#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "platform/core/Streams.h"

namespace tarvo {

void readExact(TStream& stream, void* buffer, std::int64_t n) {
    if (stream.read(buffer, n) < n) raiseGIFError(msg::PrematureEndOfData);
}

bool readByte(TStream& stream, std::uint8_t& value) { return stream.read(&value, 1) == 1; }

// Needs a stream that can seek, and a readByte that succeeded just before.
void stepBack(TStream& stream) { stream.seek(-1, SeekOrigin::Current); }

}  // namespace tarvo
