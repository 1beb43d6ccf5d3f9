#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

enum class SeekOrigin { Beginning, Current, End };

// A positioned byte stream. read and write move as far as they can and say how far; readBuffer and
// writeBuffer insist on the whole count and raise EReadError / EWriteError otherwise.
class TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;

    virtual std::int64_t read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t write(const void* buffer, std::int64_t count) = 0;
    // Returns the new position. Seeking past the end is allowed; seeking before the start raises EStreamError.
    virtual std::int64_t seek(std::int64_t offset, SeekOrigin origin) = 0;
    // By default found by seeking to the end and back.
    virtual std::int64_t size();
    // Whether size() and seeking work. A stream that reads in order only (a pipe) tells its position and
    // nothing more: what it holds is known once it has arrived.
    virtual bool seekable() const { return true; }

    std::int64_t position() { return seek(0, SeekOrigin::Current); }
    void setPosition(std::int64_t position) { seek(position, SeekOrigin::Beginning); }

    void readBuffer(void* buffer, std::int64_t count);         // "Stream read error"
    void writeBuffer(const void* buffer, std::int64_t count);  // "Stream write error"
};

// A stream over a growable block of memory. Writing past the end grows it; a gap left by seeking past the
// end reads as zeros once something is written after it. Seeking before the start raises EStreamError
// "Invalid stream position"; a block too big to allocate raises EOutOfMemory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::int64_t read(void* buffer, std::int64_t count) override;
    std::int64_t write(const void* buffer, std::int64_t count) override;
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() override { return static_cast<std::int64_t>(bytes_.size()); }

    const std::uint8_t* data() const { return bytes_.data(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    void clear();

private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

// A read-only stream on an existing file. Opening never creates the file; a failure raises EFOpenError
// "Cannot open file \"<full path>\". <system reason>". A failing read (of a folder, say) raises EReadError
// and a refused seek EStreamError, both with the system's reason.
class TFileStream : public TStream {
public:
    explicit TFileStream(const std::string& fileName);
    ~TFileStream() override;

    std::int64_t read(void* buffer, std::int64_t count) override;
    std::int64_t write(const void* buffer, std::int64_t count) override;  // EWriteError "Stream write error"
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() override;

    const std::string& fileName() const { return fileName_; }

private:
    static constexpr std::int64_t BufferSize = 64 * 1024;

    std::int64_t readAt(std::int64_t offset, std::uint8_t* bytes, std::int64_t count);

    std::string fileName_;
    int fd_ = -1;
    std::int64_t position_ = 0;
    // The bytes of the file from bufferStart_ on, bufferLength_ of them.
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(BufferSize);
    std::int64_t bufferStart_ = 0;
    std::int64_t bufferLength_ = 0;
};

// A stream that reads a descriptor (standard input, a pipe, a terminal) in order, a chunk of 64 KiB at a time.
// It cannot seek: seek answers only where it is (offset 0 from Current, or its own position), and anything else,
// size() included, raises EStreamError with the system's reason. A failing read raises EReadError with the
// system's reason.
class TDescriptorStream : public TStream {
public:
    // On a descriptor the caller holds, and leaves open.
    explicit TDescriptorStream(int descriptor) : fd_(descriptor) {}
    // On a file opened by name, a FIFO say, closed with the stream; fails as TFileStream's opening does.
    explicit TDescriptorStream(const std::string& fileName);
    ~TDescriptorStream() override;
    TDescriptorStream(const TDescriptorStream&) = delete;
    TDescriptorStream& operator=(const TDescriptorStream&) = delete;

    std::int64_t read(void* buffer, std::int64_t count) override;
    std::int64_t write(const void* buffer, std::int64_t count) override;  // EWriteError "Stream write error"
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() override;
    bool seekable() const override { return false; }

private:
    static constexpr std::int64_t BufferSize = 64 * 1024;

    // One read of the descriptor, of what has arrived; 0 at its end.
    std::int64_t readSome(std::uint8_t* bytes, std::int64_t count);

    int fd_;
    bool ownsDescriptor_ = false;
    std::int64_t position_ = 0;
    bool ended_ = false;  // a terminal gives an end once: it is not asked again
    // Bytes read from the descriptor and not yet from the stream: buffer_[bufferAt_, bufferEnd_).
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(BufferSize);
    std::int64_t bufferAt_ = 0;
    std::int64_t bufferEnd_ = 0;
};

// Reads count bytes from the stream's position into bytes, whose size becomes count. Memory beyond what bytes
// can already hold is taken as the bytes arrive, doubling, rather than all at once: a stream that claims more
// than it holds costs about what it holds. False when the stream ends first (bytes then holds what came).
bool readArriving(TStream& stream, std::vector<std::uint8_t>& bytes, std::int64_t count);

// The full path the system would open for a name: a relative name is joined to the working folder, doubled
// separators become one and "." and ".." are taken away by their names alone. Links are not resolved.
std::string expandFileName(const std::string& fileName);

}  // namespace tarvo
