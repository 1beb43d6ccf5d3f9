// TOutputFileStream on each kind of thing a name can lead to: regular files and new names are replaced whole
// through a temporary file; links stay links; devices, FIFOs and the links of /proc/self/fd are written
// straight into and never replaced; and the temporaries a killed save leaves are removed by a later save
// once their writer is gone, and only then.

#include "platform/core/OutputFileStream.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Exceptions.h"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

// Shorter than the long old contents two of the tests start from, so an overwrite that forgot to
// cut the file would leave a visible tail.
const std::string NewBytes = "GIF89a and the rest";

// Gives every test a folder of its own. Since nothing else writes there, a temporary left behind
// by a save shows up as an extra name in listing().
class OutputFileStreamTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs a writable string, and the real
        // folder name can be read from pattern only after the call.
        std::string pattern = (fs::temp_directory_path() / "tarvo-output-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

    // The unnamed ofstream is destroyed at the end of its statement, which flushes and closes it.
    // The text is therefore in the file before the path is returned.
    std::string writeFile(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }

    // Includes hidden names, which is how the tests see temporaries. A directory iterator gives no
    // fixed order, hence the sort before comparing with a literal list.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

// Reads until end of file. On a FIFO that means waiting for a writer to open it and then close it;
// a file that cannot be opened gives an empty string.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Leaves the stream open, so the caller decides when it is destroyed. Without the commit the
// target would keep its old content.
void save(TOutputFileStream& stream, const std::string& text) {
    stream.writeBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    stream.commit();
}

// The stream is destroyed on return, so whoever calls this sees the folder after both the commit
// and the destructor have run.
void save(const std::string& fileName, const std::string& text) {
    TOutputFileStream stream(fileName);
    save(stream, text);
}

// stat follows links, so this is the inode of the file finally reached. A change of number means
// that another file now has the name; 0 means the lookup failed.
ino_t inodeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// lstat does not follow links, so a link reports S_IFLNK rather than the kind of its target. A
// missing name gives 0, which matches none of the S_IF kinds.
mode_t kindOf(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

// Constructs a stream and drops it without a commit. Success is turned into the text "(opened)",
// so a comparison with an expected message fails readably instead of needing a separate check.
std::string createErrorFor(const std::string& fileName) {
    try {
        TOutputFileStream stream(fileName);
    } catch (const EFCreateError& error) {
        return error.message();
    }
    return "(opened)";
}

// A child process that is gone, and one that runs until the test ends.
pid_t deadProcess() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stream buffers copied from the test process, which would
    // otherwise run or be flushed twice.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

class LiveProcess {
public:
    // The child blocks in a read on a pipe nobody writes to, and ends when the last write end is
    // closed. That ties its life to this object without signals or timeouts.
    LiveProcess() {
        if (::pipe(hold_) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        // The child must close its own copy of the write end first. Otherwise it would hold the
        // pipe open itself and its read would never see the end.
        if (pid_ == 0) {
            ::close(hold_[1]);
            char byte;
            (void)::read(hold_[0], &byte, 1);  // returns once the parent closes its end
            ::_exit(0);
        }
        ::close(hold_[0]);
    }
    // Closing the write end must come before the wait: the child ends only after its read returns,
    // so the other order would block forever.
    ~LiveProcess() {
        ::close(hold_[1]);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would close the same descriptor and wait for the same child a second time.
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;
    pid_t pid() const { return pid_; }

private:
    int hold_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// ---- Replaced whole ----

TEST_F(OutputFileStreamTest, ARegularFileIsReplacedByANewFileKeepingItsMode) {
    const std::string file = writeFile("picture.gif", "old content, longer than the new one");
    // Under the common umask of 022 a new file gets 0644, so finding 0640 after the save shows
    // that the mode was carried over from the old file.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // A replacement is written while the old file still exists, so the two cannot share an inode
    // number. Equal numbers afterwards would mean the old file was written into.
    const ino_t before = inodeOf(file);
    save(file, NewBytes);
    EXPECT_EQ(fileText(file), NewBytes);
    EXPECT_NE(inodeOf(file), before) << "written into the old file rather than renamed over it";
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    EXPECT_EQ(listing(), std::vector<std::string>{"picture.gif"});
}

TEST_F(OutputFileStreamTest, ANewNameGetsAFile) {
    save(path("new.gif"), NewBytes);
    EXPECT_EQ(fileText(path("new.gif")), NewBytes);
    EXPECT_EQ(listing(), std::vector<std::string>{"new.gif"});
}

TEST_F(OutputFileStreamTest, ALinkStaysALinkAndTheFileItLeadsToIsReplaced) {
    fs::create_directory(folder_ / "real");
    writeFile("real/picture.gif", "old");
    // Link targets are relative to the folder that holds the link. The chain is far.gif to
    // near.gif to real/picture.gif, so saving must follow two links to find the file to replace.
    fs::create_symlink("real/picture.gif", folder_ / "near.gif");
    fs::create_symlink("near.gif", folder_ / "far.gif");
    save(path("far.gif"), NewBytes);
    EXPECT_EQ(kindOf(path("far.gif")), S_IFLNK);
    EXPECT_EQ(kindOf(path("near.gif")), S_IFLNK);
    EXPECT_EQ(fileText(path("real/picture.gif")), NewBytes);
    EXPECT_EQ(listing(), (std::vector<std::string>{"far.gif", "near.gif", "real"}));
}

TEST_F(OutputFileStreamTest, ALinkThatLeadsNowhereGetsItsFileMade) {
    fs::create_directory(folder_ / "real");
    // The folder real exists but made.gif does not, so the link dangles until the save creates its
    // target.
    fs::create_symlink("real/made.gif", folder_ / "link.gif");
    save(path("link.gif"), NewBytes);
    EXPECT_EQ(kindOf(path("link.gif")), S_IFLNK);
    EXPECT_EQ(kindOf(path("real/made.gif")), S_IFREG);
    EXPECT_EQ(fileText(path("link.gif")), NewBytes);
    EXPECT_EQ(listing(), (std::vector<std::string>{"link.gif", "real"}));
}

TEST_F(OutputFileStreamTest, DestroyedWithoutCommitTheOldFileIsWholeAndNothingIsLeft) {
    const std::string file = writeFile("picture.gif", "old");
    {
        // The inner block ends the stream's life without a commit, so its destructor has to drop
        // the new bytes and remove the temporary before the checks below.
        TOutputFileStream stream(file);
        const std::string many(300000, 'x');  // past the write buffer: some of it reached the disk
        stream.writeBuffer(many.data(), static_cast<std::int64_t>(many.size()));
    }
    EXPECT_EQ(fileText(file), "old");
    EXPECT_EQ(listing(), std::vector<std::string>{"picture.gif"});
}

// ---- Written straight into ----

TEST_F(OutputFileStreamTest, AFifoIsWrittenIntoForItsReader) {
    const std::string fifo = path("pipe.gif");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing blocks until someone opens it for reading, and the reverse, so
    // the reader needs its own thread.
    std::thread reader([&] { received = fileText(fifo); });
    save(fifo, NewBytes);  // opening waits for the reader
    // The reader stops when the write end closes, which happened as save destroyed its stream.
    // Joining also makes it valid to look at received from this thread.
    reader.join();
    EXPECT_EQ(received, NewBytes);
    EXPECT_EQ(kindOf(fifo), S_IFIFO);
    EXPECT_EQ(listing(), std::vector<std::string>{"pipe.gif"});
}

// Run as root, replacing it would succeed: the device must be written to, and stay a device.
TEST_F(OutputFileStreamTest, DevNullIsWrittenIntoAndStaysADevice) {
    const ino_t before = inodeOf("/dev/null");
    TOutputFileStream stream("/dev/null");
    EXPECT_FALSE(stream.isTerminal());
    save(stream, NewBytes);
    EXPECT_EQ(kindOf("/dev/null"), S_IFCHR);
    EXPECT_EQ(inodeOf("/dev/null"), before);
    // The null device reports end of file at once, while a regular file put in its place would
    // give NewBytes back.
    EXPECT_EQ(fileText("/dev/null"), "");
}

TEST_F(OutputFileStreamTest, ALinkInProcSelfFdWritesIntoThePipeItStandsFor) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The 19 bytes fit in the pipe's own buffer, so the save can finish before anything reads from
    // the other end.
    save("/proc/self/fd/" + std::to_string(ends[1]), NewBytes);
    ::close(ends[1]);
    std::string received(64, '\0');
    // With the write end closed, a read that finds nothing returns 0 instead of waiting. The max
    // turns a failed read's -1 into an empty string, since -1 as a size would be enormous.
    received.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::read(ends[0], received.data(), received.size()))));
    ::close(ends[0]);
    EXPECT_EQ(received, NewBytes);
}

// /dev/fd/N leads to the same link: the file the descriptor holds is written into (emptied first), not
// replaced, and a save that fails leaves it untouched.
TEST_F(OutputFileStreamTest, ALinkInDevFdWritesIntoTheFileTheDescriptorHolds) {
    const std::string file = writeFile("held.gif", "old content, longer than the new one");
    const ino_t before = inodeOf(file);
    const int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const std::string link = "/dev/fd/" + std::to_string(fd);
    {
        // Seven bytes are written and never committed. The old text must survive this, so the held
        // file may not be emptied on opening, only once a commit arrives.
        TOutputFileStream failed(link);
        failed.writeBuffer("partial", 7);
    }
    EXPECT_EQ(fileText(file), "old content, longer than the new one");
    save(link, NewBytes);
    ::close(fd);
    EXPECT_EQ(fileText(file), NewBytes);
    // The opposite of the regular file case: the inode has to stay the same, because the open
    // descriptor would otherwise be left holding a file that lost its name.
    EXPECT_EQ(inodeOf(file), before);
    EXPECT_EQ(listing(), std::vector<std::string>{"held.gif"});
}

TEST_F(OutputFileStreamTest, ADescriptorIsWrittenAtItsPositionAndLeftOpen) {
    const std::string file = writeFile("out.gif", "head ");
    // O_APPEND places each write at the end of the file, so the saved bytes land after "head "
    // rather than over it.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    {
        TOutputFileStream stream(fd, "-");
        save(stream, NewBytes);
    }
    // This write runs after the stream is gone and succeeds only on an open descriptor. Its "!"
    // then closes the expected text: "head GIF89a and the rest!".
    EXPECT_EQ(::write(fd, "!", 1), 1) << "the descriptor was closed";
    ::close(fd);
    EXPECT_EQ(fileText(file), "head " + NewBytes + "!");
}

TEST_F(OutputFileStreamTest, ATerminalIsToldApart) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The terminal side of the pair cannot be opened by name until it has been granted and
    // unlocked, so both calls come before the stream uses ptsname.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    EXPECT_TRUE(TOutputFileStream(::ptsname(master)).isTerminal());
    EXPECT_FALSE(TOutputFileStream(path("file.gif")).isTerminal());
    ::close(master);
}

TEST_F(OutputFileStreamTest, WhatCannotBeWrittenRaisesTheCreateErrorAndStaysAsItWas) {
    fs::create_directory(folder_ / "folder.gif");
    const std::string socketPath = path("socket.gif");
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short of the array, so the path always
    // ends in a null. The bind below is what creates the socket file.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    EXPECT_EQ(createErrorFor(path("folder.gif")), "Cannot create file \"" + path("folder.gif") + "\". Is a directory");
    // Opening a socket by name fails with ENXIO, and this is the system's text for it. The socket
    // must still be there afterwards, not replaced by a regular file.
    EXPECT_EQ(createErrorFor(socketPath), "Cannot create file \"" + socketPath + "\". No such device or address");
    EXPECT_EQ(kindOf(socketPath), S_IFSOCK);
    EXPECT_EQ(listing(), (std::vector<std::string>{"folder.gif", "socket.gif"}));
    ::close(socket);
}

// ---- Temporaries left by killed saves ----

TEST_F(OutputFileStreamTest, TheTemporaryIsHiddenAndNamesTheTargetAndTheWriter) {
    TOutputFileStream stream(path("picture.gif"));
    // Nothing has been written yet, so the single name found here shows that the temporary exists
    // as soon as the stream is constructed, while the target does not.
    const std::vector<std::string> names = listing();
    ASSERT_EQ(names.size(), 1u);
    // For process 4711 a matching name would be ".picture.gif.tarvo-4711-0.tmp". A later save
    // reads the process number from this name to learn whose temporary it is.
    EXPECT_TRUE(std::regex_match(
        names[0], std::regex("\\.picture\\.gif\\.tarvo-" + std::to_string(::getpid()) + "-[0-9]+\\.tmp")))
        << names[0];
}

TEST_F(OutputFileStreamTest, ASaveKilledOnTheWayLeavesTheOldFileWholeAndTheNextSaveRemovesItsTemporary) {
    const std::string file = writeFile("picture.gif", "old");
    const pid_t child = ::fork();
    if (child == 0) {
        // SIGKILL cannot be caught, so the child ends without running the stream's destructor and
        // its temporary stays on disk. The text is long enough that part of it has left the write
        // buffer.
        TOutputFileStream stream(file);
        const std::string many(300000, 'x');
        stream.writeBuffer(many.data(), static_cast<std::int64_t>(many.size()));
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(fileText(file), "old");
    EXPECT_EQ(listing().size(), 2u) << "the killed save left no temporary";

    // A save under another name in the same folder does the clearing. The waitpid above matters
    // here: it reaps the child, which until then would still occupy its process number.
    save(path("other.gif"), NewBytes);
    EXPECT_EQ(listing(), (std::vector<std::string>{"other.gif", "picture.gif"}));
    EXPECT_EQ(fileText(file), "old");
}

TEST_F(OutputFileStreamTest, OnlyTemporariesOfThisKindWhoseWriterIsGoneAreRemoved) {
    const LiveProcess live;
    const std::string dead = std::to_string(deadProcess());
    const std::string running = std::to_string(live.pid());
    // In the second name the target itself contains ".tarvo-x", so the process number has to be
    // taken from the last marker, not the first.
    const std::vector<std::string> stale = {
        ".a.gif.tarvo-" + dead + "-0.tmp",
        ".b.tarvo-x.tarvo-" + dead + "-12.tmp",
    };
    // With a dead number of 4711, the near misses are an added suffix, "x" for the counter, no
    // counter, the number written as 04711, no leading dot, an empty target name and no marker at
    // all.
    const std::vector<std::string> kept = {
        ".a.gif.tarvo-" + running + "-0.tmp",   // its writer still runs
        ".a.gif.tarvo-" + dead + "-0.tmp.bak",  // not the pattern, however close
        ".a.gif.tarvo-" + dead + "-x.tmp",
        ".a.gif.tarvo-" + dead + ".tmp",
        ".a.gif.tarvo-0" + dead + "-0.tmp",
        "a.gif.tarvo-" + dead + "-0.tmp",
        ".tarvo-" + dead + "-0.tmp",  // a target's name is never empty
        ".a.gif.tmp",
    };
    for (const std::string& name : stale) writeFile(name, "stale");
    for (const std::string& name : kept) writeFile(name, "kept");
    fs::create_symlink("elsewhere", folder_ / (".link.tarvo-" + dead + "-0.tmp"));  // not a regular file

    save(path("new.gif"), NewBytes);

    // What must remain is the kept names, the link and the newly saved file, sorted the same way
    // as listing() sorts.
    std::vector<std::string> expected = kept;
    expected.push_back(".link.tarvo-" + dead + "-0.tmp");
    expected.push_back("new.gif");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(), expected);
}

}  // namespace
}  // namespace tarvo
