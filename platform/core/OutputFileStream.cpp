#include "platform/core/OutputFileStream.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/ReplacingFileStream.h"

namespace tarvo {

namespace {

constexpr int MostLinks = 40;  // as many as the system follows before ELOOP

[[noreturn]] void failCreate(const std::string& fileName, int reason) {
    throw EFCreateError("Cannot create file \"" + expandFileName(fileName) + "\". " + systemErrorText(reason));
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The links in /proc/<pid>/fd stand for open descriptors, not for names: what they show may be a pipe's
// label, or the name of a file that the descriptor holds whatever its name is now.
bool inProcessFolder(const std::string& path) {
    struct statfs folder {};
    const std::string name = folderOf(path);
    return ::statfs(name.empty() ? "." : name.c_str(), &folder) == 0 && folder.f_type == PROC_SUPER_MAGIC;
}

std::string readLink(const std::string& path, const std::string& fileName) {
    std::vector<char> text(PATH_MAX);
    const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
    if (length < 0) failCreate(fileName, errno);
    if (static_cast<std::size_t>(length) == text.size()) failCreate(fileName, ENAMETOOLONG);
    return std::string(text.data(), static_cast<std::size_t>(length));
}

// Where a save to the name goes: the file to replace (the name, or where its links lead, made there when
// they lead nowhere), or nothing when the name is to be written straight into.
struct Destination {
    bool direct = false;
    std::string replaced;
};

Destination destinationOf(const std::string& fileName) {
    std::string path = fileName;
    for (int links = 0; links <= MostLinks; ++links) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno == ENOENT) return {false, path};
            failCreate(fileName, errno);
        }
        if (S_ISREG(status.st_mode)) return {false, path};
        if (S_ISDIR(status.st_mode)) failCreate(fileName, EISDIR);
        if (!S_ISLNK(status.st_mode) || inProcessFolder(path)) return {true, {}};
        const std::string link = readLink(path, fileName);
        path = link.starts_with('/') ? link : folderOf(path) + link;
    }
    failCreate(fileName, ELOOP);
}

void writeAll(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t put = ::write(fd, bytes, count);
        if (put < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {  // a descriptor someone made non-blocking: wait until it takes more
                pollfd ready{fd, POLLOUT, 0};
                (void)::poll(&ready, 1, -1);
                continue;
            }
            throw EWriteError(systemErrorText(errno));
        }
        bytes += put;
        count -= static_cast<std::size_t>(put);
    }
}

}  // namespace

TOutputFileStream::TOutputFileStream(const std::string& fileName) : fileName_(fileName) {
    const Destination destination = destinationOf(fileName);
    if (destination.direct)
        openDirect(fileName);
    else
        replacing_ = std::make_unique<TReplacingFileStream>(destination.replaced, fileName);
}

TOutputFileStream::TOutputFileStream(int descriptor, const std::string& name) : fileName_(name), fd_(descriptor) {}

TOutputFileStream::~TOutputFileStream() {
    if (ownsDescriptor_ && fd_ >= 0) ::close(fd_);
}

// Opened as it is: no O_CREAT (it exists) and no O_TRUNC (a device is not a file to empty; a file behind a
// descriptor's link is emptied only at commit, once there is something to put in its place).
void TOutputFileStream::openDirect(const std::string& fileName) {
    fd_ = ::open(fileName.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) failCreate(fileName, errno);
    ownsDescriptor_ = true;
}

TStream& TOutputFileStream::content() {
    if (replacing_) return *replacing_;
    return held_;
}

std::int64_t TOutputFileStream::read(void*, std::int64_t) { throw EReadError("Stream read error"); }

std::int64_t TOutputFileStream::write(const void* buffer, std::int64_t count) { return content().write(buffer, count); }

std::int64_t TOutputFileStream::seek(std::int64_t offset, SeekOrigin origin) { return content().seek(offset, origin); }

std::int64_t TOutputFileStream::size() { return content().size(); }

bool TOutputFileStream::isTerminal() const { return !replacing_ && ::isatty(fd_) == 1; }

void TOutputFileStream::commit() {
    if (replacing_) {
        replacing_->commit();
        return;
    }
    if (ownsDescriptor_) {
        struct stat status {};
        if (::fstat(fd_, &status) != 0) throw EWriteError(systemErrorText(errno));
        if (S_ISREG(status.st_mode) && ::ftruncate(fd_, 0) != 0) throw EWriteError(systemErrorText(errno));
    }
    writeAll(fd_, held_.data(), held_.bytes().size());
    if (!ownsDescriptor_) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw EWriteError(systemErrorText(errno));
}

}  // namespace tarvo
