#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Streams.h"

namespace tarvo {

// A write-only stream on a new file beside the one it replaces, put in that file's place by commit(), so
// that whoever opens the file meets either its old content or the whole new one. Destroyed without
// commit(), the stream removes its file and the file replaced stays as it was. TOutputFileStream picks it
// for regular files and names where nothing is yet; other things a name can lead to are written straight in.
//
// The target is the file replaced, links already followed (so that a link stays a link); fileName is the
// name it was asked for by, shown in messages. The new file is made in the target's folder, hidden, named
// ".<target's name>.tarvo-<pid>-<serial>.tmp", with the mode of the file it replaces or, for a new file, what
// the user's umask allows. A process killed while saving leaves that file behind: the first save of a
// process into a folder removes the ones whose writer no longer runs (a regular file of this user, named
// exactly so, whose pid names no process).
// A file that cannot be made raises EFCreateError "Cannot create file \"<full path>\". <system reason>";
// a failing write, flush or rename raises EWriteError with the system's reason.
class TReplacingFileStream : public TStream {
public:
    TReplacingFileStream(const std::string& target, const std::string& fileName);
    ~TReplacingFileStream() override;

    std::int64_t read(void* buffer, std::int64_t count) override;  // EReadError: the stream only writes
    std::int64_t write(const void* buffer, std::int64_t count) override;
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() override;

    // Writes what is buffered, makes it durable and renames the new file over the target.
    void commit();

private:
    static constexpr std::int64_t BufferSize = 64 * 1024;

    void flushBuffer();
    void writeAt(std::int64_t offset, const std::uint8_t* bytes, std::int64_t count);
    [[noreturn]] void failCreate(int reason) const;

    std::string fileName_;
    std::string target_;     // the file replaced: the named one, or the one its links lead to
    std::string temporary_;  // the new file until commit renames it
    int fd_ = -1;
    std::int64_t position_ = 0;
    std::int64_t written_ = 0;  // the file's size from what has reached it
    // Bytes from bufferStart_ on, not yet written to the file.
    std::vector<std::uint8_t> buffer_;
    std::int64_t bufferStart_ = 0;
};

}  // namespace tarvo
