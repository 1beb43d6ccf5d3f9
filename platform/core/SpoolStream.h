#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Streams.h"

namespace tarvo {

// Bytes put aside to be read back later, for work too long to hold in memory (the pictures of a clip): kept
// in memory up to memoryLimit bytes, then moved into a temporary file without a name (O_TMPFILE, or a name
// unlinked at once), so that nothing is left on disk however the process ends. The file goes into $TMPDIR,
// or /tmp.
//
// A temporary file that cannot be made raises EFCreateError "Cannot create a temporary file in \"<folder>\".
// <system reason>"; a full disk EWriteError with the system's reason.
class TSpoolStream : public TStream {
public:
    explicit TSpoolStream(std::int64_t memoryLimit);
    ~TSpoolStream() override;

    std::int64_t read(void* buffer, std::int64_t count) override;
    std::int64_t write(const void* buffer, std::int64_t count) override;
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() override { return size_; }

    bool onDisk() const { return fd_ >= 0; }

private:
    void moveToDisk();

    std::int64_t memoryLimit_;
    std::vector<std::uint8_t> memory_;  // every byte while in memory
    int fd_ = -1;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
};

// The folder temporary files go into: $TMPDIR when set and not empty, otherwise /tmp.
std::string temporaryFolder();

}  // namespace tarvo
