#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Streams.h"

namespace tarvo {

class TReplacingFileStream;

// A write-only stream for whatever a name leads to, and what every save to a named file goes through.
//
// - A regular file, or a name where nothing is yet, is replaced whole by commit() (TReplacingFileStream): a
//   failure or a kill on the way leaves the old file as it was. A link stays a link and the file it leads to
//   is replaced; a link that leads nowhere gets its file made there.
// - Anything else is written straight into, never replaced: a terminal, a pipe or FIFO, a device such as
//   /dev/null, and the links of /proc/<pid>/fd (/dev/stdout, /dev/fd/N) whatever they lead to. The stream
//   opens it at once (a FIFO waits for its reader) but holds what is written until commit(), so that a
//   failed save writes nothing into it; only then is a regular file behind such a link emptied and written.
//   A name for a socket cannot be opened: EFCreateError with the system's reason.
// - On a descriptor the caller holds (standard output, say) it writes straight in at the descriptor's own
//   position, truncating nothing, and leaves the descriptor open.
//
// A folder, or a name that cannot be opened or made, raises EFCreateError
// "Cannot create file \"<full path>\". <system reason>"; failing writes raise EWriteError with the reason.
class TOutputFileStream : public TStream {
public:
    explicit TOutputFileStream(const std::string& fileName);
    // name stands for the descriptor in messages.
    TOutputFileStream(int descriptor, const std::string& name);
    ~TOutputFileStream() override;

    std::int64_t read(void* buffer, std::int64_t count) override;  // EReadError: the stream only writes
    std::int64_t write(const void* buffer, std::int64_t count) override;
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t size() override;

    // Whether the bytes would go to a terminal (a program that writes binary files may refuse that).
    bool isTerminal() const;

    // Puts the whole content in place: the replaced file renamed, or the held bytes written.
    void commit();

private:
    void openDirect(const std::string& fileName);
    TStream& content();

    std::string fileName_;
    std::unique_ptr<TReplacingFileStream> replacing_;
    // Written straight in: the descriptor, and the content held until commit.
    int fd_ = -1;
    bool ownsDescriptor_ = false;
    TMemoryStream held_;
};

}  // namespace tarvo
