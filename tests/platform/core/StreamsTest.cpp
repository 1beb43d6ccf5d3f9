/*
 * Checks the stream classes against one contract: reads may fall short and report it by count,
 * readBuffer and writeBuffer demand the whole count or raise, and seeks either move or leave an
 * error. The same kinds of checks run on memory, on a stub with a transfer limit, on pipes and on
 * real files. Content comes from countingBytes, so a byte's value tells its offset and a misplaced
 * read is visible. Helper classes own the pipes, folders and working folder and undo them in their
 * destructors, so a failed check does not disturb later tests.
 */
#include "platform/core/Streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/Exceptions.h"
#include "tests/support/NamedCases.h"

namespace tarvo {
namespace {

using testing::caseName;
using testing::PrintTo;

namespace fs = std::filesystem;

// Offset i holds i + 1 modulo 256, so the bytes run 1, 2, 3 and offset 255 holds 0. The pattern
// repeats every 256 bytes.
std::vector<std::uint8_t> countingBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    return bytes;
}

// ---- TMemoryStream ----

TEST(MemoryStream, StartsEmptyOrAtTheFrontOfItsBytes) {
    TMemoryStream empty;
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.position(), 0);

    TMemoryStream filled(countingBytes(5));
    EXPECT_EQ(filled.size(), 5);
    EXPECT_EQ(filled.position(), 0);
}

TEST(MemoryStream, WritesAndReadsBackAtTheSamePosition) {
    TMemoryStream stream;
    const std::array<std::uint8_t, 4> written{10, 20, 30, 40};
    EXPECT_EQ(stream.write(written.data(), 4), 4);
    EXPECT_EQ(stream.position(), 4);
    EXPECT_EQ(stream.size(), 4);

    // Reading and writing share one position, so the test has to move back before it can read what
    // it wrote. From offset 1, two bytes give 20 and 30 and leave the position at 3.
    stream.setPosition(1);
    std::array<std::uint8_t, 2> read{};
    EXPECT_EQ(stream.read(read.data(), 2), 2);
    EXPECT_EQ(read, (std::array<std::uint8_t, 2>{20, 30}));
    EXPECT_EQ(stream.position(), 3);
}

TEST(MemoryStream, OverwritingInsideKeepsTheSize) {
    TMemoryStream stream(countingBytes(6));
    stream.setPosition(2);
    const std::array<std::uint8_t, 2> patch{0xAA, 0xBB};
    stream.writeBuffer(patch.data(), 2);
    EXPECT_EQ(stream.size(), 6);
    EXPECT_EQ(stream.bytes(), (std::vector<std::uint8_t>{1, 2, 0xAA, 0xBB, 5, 6}));
}

TEST(MemoryStream, WritingAcrossTheEndGrowsIt) {
    TMemoryStream stream(countingBytes(3));
    // From offset 2 of 3 bytes, the 7 replaces the last old byte while 8 and 9 extend the stream
    // to 5.
    stream.setPosition(2);
    const std::array<std::uint8_t, 3> tail{7, 8, 9};
    stream.writeBuffer(tail.data(), 3);
    EXPECT_EQ(stream.bytes(), (std::vector<std::uint8_t>{1, 2, 7, 8, 9}));
}

TEST(MemoryStream, ReadStopsAtTheEnd) {
    TMemoryStream stream(countingBytes(4));
    stream.setPosition(2);
    std::array<std::uint8_t, 8> buffer{};
    // Two bytes are left after offset 2, so a request for eight is cut to two without an error.
    // The next read, at the end, returns 0.
    EXPECT_EQ(stream.read(buffer.data(), 8), 2);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(buffer[1], 4);
    EXPECT_EQ(stream.position(), 4);
    EXPECT_EQ(stream.read(buffer.data(), 8), 0);
}

TEST(MemoryStream, NonPositiveCountsMoveNothing) {
    TMemoryStream stream(countingBytes(4));
    std::array<std::uint8_t, 1> buffer{};
    EXPECT_EQ(stream.read(buffer.data(), 0), 0);
    // A negative count must be treated as nothing to do; converted to an unsigned size it would
    // become a huge one.
    EXPECT_EQ(stream.read(buffer.data(), -3), 0);
    EXPECT_EQ(stream.write(buffer.data(), -3), 0);
    EXPECT_EQ(stream.position(), 0);
    EXPECT_EQ(stream.size(), 4);
}

TEST(MemoryStream, SeekingPastTheEndLeavesTheSizeUntilAWriteZeroFillsTheGap) {
    TMemoryStream stream(countingBytes(3));
    // Seeking beyond the end is allowed and allocates nothing, and a read from there finds no
    // bytes.
    EXPECT_EQ(stream.seek(6, SeekOrigin::Beginning), 6);
    EXPECT_EQ(stream.size(), 3);
    std::array<std::uint8_t, 1> buffer{};
    EXPECT_EQ(stream.read(buffer.data(), 1), 0);

    const std::array<std::uint8_t, 2> tail{8, 9};
    // The gap covers offsets 3 to 5 and is filled with zeros. The two new bytes go to 6 and 7,
    // which leaves the position at 8.
    stream.writeBuffer(tail.data(), 2);
    EXPECT_EQ(stream.bytes(), (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0, 8, 9}));
    EXPECT_EQ(stream.position(), 8);
}

TEST(MemoryStream, ClearEmptiesAndRewinds) {
    TMemoryStream stream(countingBytes(5));
    stream.setPosition(3);
    stream.clear();
    EXPECT_EQ(stream.size(), 0);
    EXPECT_EQ(stream.position(), 0);
}

TEST(MemoryStream, AWriteWhoseEndOverflowsThePositionRangeIsOutOfMemory) {
    TMemoryStream stream;
    // The seek itself is legal and costs no memory. Adding 4 to this position would overflow a
    // signed 64-bit value, so the write has to notice that before computing an end or growing the
    // buffer.
    stream.seek(std::numeric_limits<std::int64_t>::max() - 1, SeekOrigin::Beginning);
    const std::array<std::uint8_t, 4> bytes{};
    EXPECT_THROW(stream.write(bytes.data(), 4), EOutOfMemory);
    EXPECT_EQ(stream.size(), 0);
}

struct SeekCase {
    const char* name;
    SeekOrigin origin;
    std::int64_t offset;
    std::int64_t expected;  // -1: the seek is refused
};

// Every row starts from a stream of 10 bytes positioned at 4.
class MemoryStreamSeekTest : public ::testing::TestWithParam<SeekCase> {};

// A negative expected value selects the refusal branch. Valid positions are never negative, so -1
// cannot be mistaken for a real result.
TEST_P(MemoryStreamSeekTest, MovesOrRefuses) {
    const SeekCase& row = GetParam();
    TMemoryStream stream(countingBytes(10));
    stream.setPosition(4);
    if (row.expected < 0) {
        try {
            stream.seek(row.offset, row.origin);
            FAIL() << "the seek was not refused";
        } catch (const EStreamError& error) {
            EXPECT_EQ(error.message(), "Invalid stream position");
        }
        // A refused seek must not have moved anything, so the position is still the 4 set above.
        EXPECT_EQ(stream.position(), 4);
    } else {
        EXPECT_EQ(stream.seek(row.offset, row.origin), row.expected);
        EXPECT_EQ(stream.position(), row.expected);
    }
}

// Added to the end of a 10-byte stream, this offset exceeds the 64-bit range, so the sum has to be
// checked rather than allowed to wrap to a negative number.
constexpr std::int64_t MaxOffset = std::numeric_limits<std::int64_t>::max();

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Origins, MemoryStreamSeekTest,
    ::testing::Values(SeekCase{"FromBeginning", SeekOrigin::Beginning, 3, 3},
                      SeekCase{"ToTheStart", SeekOrigin::Beginning, 0, 0},
                      SeekCase{"ForwardFromCurrent", SeekOrigin::Current, 2, 6},
                      SeekCase{"BackFromCurrent", SeekOrigin::Current, -4, 0},
                      SeekCase{"BackFromEnd", SeekOrigin::End, -2, 8},
                      SeekCase{"PastTheEnd", SeekOrigin::End, 5, 15},
                      SeekCase{"BeforeTheStartFromBeginning", SeekOrigin::Beginning, -1, -1},
                      SeekCase{"BeforeTheStartFromCurrent", SeekOrigin::Current, -5, -1},
                      SeekCase{"BeforeTheStartFromEnd", SeekOrigin::End, -11, -1},
                      SeekCase{"BeyondThePositionRange", SeekOrigin::End, MaxOffset, -1}),
    caseName<SeekCase>);
// clang-format on

// ---- TStream's own operations, on a stream that moves at most `limit` bytes per call ----

class LimitedStream : public TStream {
public:
    // The size serves only as the base for seeks from the end. No data is stored, and transfers
    // neither touch the caller's buffer nor stop at that size.
    LimitedStream(std::int64_t size, std::int64_t limit) : size_(size), limit_(limit) {}

    std::int64_t read(void*, std::int64_t count) override { return moved(count); }
    std::int64_t write(const void*, std::int64_t count) override { return moved(count); }
    // The origin picks a base of 0, the current position or the size, and the offset is added
    // without a range check. This is enough for the base class, which builds its other operations
    // on these overrides.
    std::int64_t seek(std::int64_t offset, SeekOrigin origin) override {
        position_ = (origin == SeekOrigin::Beginning ? 0 : origin == SeekOrigin::Current ? position_ : size_) + offset;
        return position_;
    }

private:
    // Transfers the smaller of the count and the limit. With a limit of 4, a request for 5 moves
    // 4, which is the short transfer that readBuffer and writeBuffer must detect.
    std::int64_t moved(std::int64_t count) {
        const std::int64_t done = std::min(count, limit_);
        position_ += done;
        return done;
    }

    std::int64_t size_;
    std::int64_t limit_;
    std::int64_t position_ = 0;
};

TEST(Stream, SizeSeeksToTheEndAndBack) {
    LimitedStream stream(123, 10);
    // Starting from a position other than 0 shows that size() returns to where it was and not
    // merely to the front.
    stream.setPosition(7);
    EXPECT_EQ(stream.size(), 123);
    EXPECT_EQ(stream.position(), 7);
}

TEST(Stream, ReadBufferAndWriteBufferAcceptTheWholeCount) {
    LimitedStream stream(100, 4);
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_NO_THROW(stream.readBuffer(buffer.data(), 4));
    EXPECT_NO_THROW(stream.writeBuffer(buffer.data(), 4));
    EXPECT_NO_THROW(stream.readBuffer(buffer.data(), 0));
    // Four bytes read, four written and an empty read add up to 8.
    EXPECT_EQ(stream.position(), 8);
}

TEST(Stream, ShortTransfersRaiseTheirErrors) {
    LimitedStream stream(100, 4);
    // One byte more than the limit allows, so both calls come up short and each must raise its own
    // error type and text.
    std::array<std::uint8_t, 5> buffer{};
    try {
        stream.readBuffer(buffer.data(), 5);
        FAIL() << "a short read was accepted";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.message(), "Stream read error");
    }
    try {
        stream.writeBuffer(buffer.data(), 5);
        FAIL() << "a short write was accepted";
    } catch (const EWriteError& error) {
        EXPECT_EQ(error.message(), "Stream write error");
    }
}

// Unlike read, which would return 3 here, readBuffer treats a partial result as an error.
TEST(Stream, ReadBufferPastTheEndOfAMemoryStreamRaises) {
    TMemoryStream stream(countingBytes(3));
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_THROW(stream.readBuffer(buffer.data(), 4), EReadError);
}

// ---- TDescriptorStream and readArriving ----

// A pipe whose far end a thread writes the bytes into, in pieces, then closes.
class WrittenPipe {
public:
    // Writing happens on a separate thread because a pipe holds a limited amount: a large content
    // written from the test's own thread would block before anybody read it.
    WrittenPipe(std::vector<std::uint8_t> bytes, std::size_t piece) {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0) throw std::runtime_error("pipe");
        readEnd_ = ends[0];
        // The lambda owns the bytes and the write end, so the thread needs nothing from this
        // object. Closing that end afterwards is what gives the reader its end of file.
        writer_ = std::thread([bytes = std::move(bytes), piece, end = ends[1]] {
            for (std::size_t at = 0; at < bytes.size(); at += piece) {
                // The last piece may be smaller. For 307217 bytes in pieces of 5000, 61 full
                // pieces are followed by one of 2217.
                const std::size_t n = std::min(piece, bytes.size() - at);
                if (::write(end, bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
            }
            ::close(end);
        });
    }
    // The join comes first, since closing the read end under an active writer would raise SIGPIPE
    // in the process. The writer must be able to finish by then, so what a test leaves unread has
    // to fit in the pipe.
    ~WrittenPipe() {
        writer_.join();
        ::close(readEnd_);
    }
    int readEnd() const { return readEnd_; }

private:
    int readEnd_ = -1;
    std::thread writer_;
};

TEST(DescriptorStream, ReadsWhatArrivesInOrderInReadsOfAnySize) {
    // 307217 bytes, an amount that is no multiple of the writer's piece or of a power-of-two
    // buffer size, so the boundaries do not line up.
    const std::vector<std::uint8_t> bytes = countingBytes(300 * 1024 + 17);
    WrittenPipe pipe(bytes, 5000);
    TDescriptorStream stream(pipe.readEnd());
    std::vector<std::uint8_t> back(bytes.size());
    std::int64_t at = 0;
    // Single bytes, a piece inside the buffer, one larger than the buffer, and the rest.
    for (const std::int64_t count : {std::int64_t{1}, std::int64_t{1}, std::int64_t{1000}, std::int64_t{200 * 1024},
                                     static_cast<std::int64_t>(bytes.size())}) {
        // The request is cut to the room left in back. After 1, 1, 1000 and 204800 bytes the last
        // call asks for 101415, far more than one 5000-byte piece, so read has to go on gathering
        // until the count is met.
        const std::int64_t got =
            stream.read(back.data() + at, std::min(count, static_cast<std::int64_t>(bytes.size()) - at));
        EXPECT_GT(got, 0);
        at += got;
        EXPECT_EQ(stream.position(), at);
    }
    EXPECT_EQ(at, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(back, bytes);
    std::uint8_t more = 0;
    // Asked twice, because the end must be reported again on later calls and not just the first
    // time.
    EXPECT_EQ(stream.read(&more, 1), 0);
    EXPECT_EQ(stream.read(&more, 1), 0);
}

TEST(DescriptorStream, TellsItsPositionAndCannotSeekOrTellItsSize) {
    WrittenPipe pipe(countingBytes(10), 10);
    TDescriptorStream stream(pipe.readEnd());
    EXPECT_FALSE(stream.seekable());
    std::array<std::uint8_t, 4> buffer{};
    EXPECT_EQ(stream.read(buffer.data(), 4), 4);
    // A seek that leads to the current position needs no movement and is allowed from either
    // origin. This is how position() can work on a stream that cannot seek.
    EXPECT_EQ(stream.seek(0, SeekOrigin::Current), 4);
    EXPECT_EQ(stream.seek(4, SeekOrigin::Beginning), 4);
    // These ask for the front, one byte ahead and the end. After four bytes were read each would
    // need a real move, so each is refused with the system's text for ESPIPE.
    for (const auto& [offset, origin] :
         {std::pair{std::int64_t{0}, SeekOrigin::Beginning}, std::pair{std::int64_t{1}, SeekOrigin::Current},
          std::pair{std::int64_t{0}, SeekOrigin::End}}) {
        try {
            stream.seek(offset, origin);
            ADD_FAILURE() << "seeked";
        } catch (const EStreamError& error) {
            EXPECT_EQ(error.message(), "Illegal seek");
        }
    }
    EXPECT_THROW(stream.size(), EStreamError);
    EXPECT_THROW(stream.write(buffer.data(), 1), EWriteError);
    // Bytes 5 to 8 come next, which shows that the refused seeks, the size query and the write
    // consumed nothing.
    EXPECT_EQ(stream.read(buffer.data(), 4), 4);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{5, 6, 7, 8}));
}

TEST(DescriptorStream, LeavesTheDescriptorOpenAndRaisesTheSystemsReasonForAFailedRead) {
    WrittenPipe pipe(countingBytes(3), 3);
    { TDescriptorStream stream(pipe.readEnd()); }
    // F_GETFD succeeds only on an open descriptor, so this fails if the stream constructed and
    // destroyed just above closed what it was lent.
    EXPECT_NE(::fcntl(pipe.readEnd(), F_GETFD), -1);

    // Reading from a descriptor opened for writing fails with EBADF, a dependable way to provoke a
    // system error.
    const int writeOnly = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writeOnly, 0);
    TDescriptorStream stream(writeOnly);
    std::uint8_t byte = 0;
    try {
        stream.read(&byte, 1);
        ADD_FAILURE() << "read";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.message(), "Bad file descriptor");
    }
    ::close(writeOnly);
}

// What a claim costs follows what arrives: 16 bytes against a claim of 5 GB take the first piece only.
TEST(ReadArriving, TakesMemoryAsTheBytesArrive) {
    TMemoryStream few(countingBytes(16));
    std::vector<std::uint8_t> bytes;
    // The cast comes before the shift because 5 shifted left by 30 does not fit in a 32-bit int.
    // The result is false since the stream ended early, yet the 16 bytes that did arrive are kept.
    EXPECT_FALSE(readArriving(few, bytes, std::int64_t{5} << 30));
    EXPECT_EQ(bytes, countingBytes(16));
    EXPECT_LE(bytes.capacity(), 64u * 1024);

    const std::vector<std::uint8_t> many = countingBytes(1000 * 1000);
    TMemoryStream whole(many);
    // Reads 999000 of the 1000000 bytes, leaving exactly 1000 for the reuse check below. The
    // vector still holds 16 bytes from before, and these must be replaced, not added to.
    EXPECT_TRUE(readArriving(whole, bytes, 999 * 1000));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(many.begin(), many.begin() + 999 * 1000));
    // Growing in steps may overshoot, but the capacity has to stay below twice the amount read,
    // here 1998000.
    EXPECT_LT(bytes.capacity(), 2u * 999 * 1000);

    // The memory a read took is there for the next of the same size.
    const std::size_t capacity = bytes.capacity();
    // Equal capacity alone could hide a new allocation of the same size, so the address is
    // compared as well.
    const std::uint8_t* const data = bytes.data();
    EXPECT_TRUE(readArriving(whole, bytes, 1000));
    EXPECT_EQ(bytes.size(), 1000u);
    EXPECT_EQ(bytes.capacity(), capacity);
    EXPECT_EQ(bytes.data(), data);
    // The second read continues where the first stopped, so its first byte is the one at offset
    // 999000.
    EXPECT_EQ(bytes.front(), many[999 * 1000]);
}

// ---- TFileStream and expandFileName ----

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "tarvo-streams-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // The error_code form keeps a failed removal from throwing out of a destructor, which would
    // end the whole test program.
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }

    // The ofstream is closed when the function returns, so the caller can open the file by the
    // returned name and find its full content.
    std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const fs::path file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }

private:
    fs::path path_;
};

// Restores the working folder however the test ends.
class WorkingFolder {
public:
    // saved_ is initialised before the body runs, so it holds the folder from before the change.
    // Since the working folder belongs to the whole process, it has to be put back for the tests
    // that follow.
    explicit WorkingFolder(const fs::path& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolder() { fs::current_path(saved_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path saved_;
};

// The descriptors of this process that are open on `file`.
std::vector<int> descriptorsOpenOn(const fs::path& file) {
    std::vector<int> found;
    // Every entry here is a link from a descriptor number to the file it holds. The comparison is
    // by path text, so the file must be given as an absolute path without links in it.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // An entry may vanish between listing and reading. The error is then skipped instead of
        // being thrown.
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target == file) found.push_back(std::stoi(entry.path().filename().string()));
    }
    return found;
}

// Returns the message of the open error, or "(opened)" when there was none, so that one comparison
// covers both outcomes.
std::string openErrorFor(const std::string& fileName) {
    try {
        TFileStream stream(fileName);
    } catch (const EFOpenError& error) {
        return error.message();
    }
    return "(opened)";
}

// The folder is a member, so it outlives the streams declared in a test body and is removed after
// they have closed their files.
class FileStreamTest : public ::testing::Test {
protected:
    TempFolder folder_;
};

TEST_F(FileStreamTest, ReadsTheFileFromItsFirstByte) {
    const std::string name = folder_.writeFile("data.gif", countingBytes(10));
    TFileStream stream(name);
    EXPECT_EQ(stream.fileName(), name);
    EXPECT_EQ(stream.size(), 10);
    EXPECT_EQ(stream.position(), 0);

    std::array<std::uint8_t, 4> buffer{};
    stream.readBuffer(buffer.data(), 4);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(stream.position(), 4);
}

TEST_F(FileStreamTest, SeeksLikeAnyStream) {
    TFileStream stream(folder_.writeFile("data.gif", countingBytes(10)));
    std::array<std::uint8_t, 1> byte{};
    // Ten minus three is offset 7, which holds 8. That read moves to 8, and going back two gives
    // offset 6, which holds 7.
    EXPECT_EQ(stream.seek(-3, SeekOrigin::End), 7);
    stream.readBuffer(byte.data(), 1);
    EXPECT_EQ(byte[0], 8);
    EXPECT_EQ(stream.seek(-2, SeekOrigin::Current), 6);
    stream.readBuffer(byte.data(), 1);
    EXPECT_EQ(byte[0], 7);

    // The system lets a file position lie past the end. Nothing is read there, and the file keeps
    // its ten bytes.
    EXPECT_EQ(stream.seek(20, SeekOrigin::Beginning), 20);
    EXPECT_EQ(stream.read(byte.data(), 1), 0);
    EXPECT_EQ(stream.size(), 10);
}

TEST_F(FileStreamTest, ReadsAcrossItsBufferInPiecesOfAnySizeAndAfterSeeks) {
    const std::vector<std::uint8_t> content = countingBytes(200000);
    TFileStream stream(folder_.writeFile("big.gif", content));
    const auto size = static_cast<std::int64_t>(content.size());
    std::vector<std::uint8_t> read(content.size());
    // One round of these sizes covers 135814 bytes, so the file takes part of a second round. Tiny
    // reads mixed with ones of 65536 and more start and end at changing places relative to any
    // buffer.
    const std::int64_t pieces[] = {1, 255, 3, 70000, 2, 65536, 17};
    for (std::size_t i = 0; stream.position() < size; ++i) {
        // The count is cut at the end of the file: in the second round 63927 bytes are left when
        // the 70000 piece comes up. Without the cut, readBuffer would raise.
        const std::int64_t n = std::min(pieces[i % std::size(pieces)], size - stream.position());
        stream.readBuffer(read.data() + stream.position(), n);
    }
    EXPECT_EQ(read, content);

    // Jumps forward and backward, with stops on both sides of 65536 and on the last byte before
    // 131072. A buffer kept across a seek must not serve bytes from the old place.
    for (const std::int64_t at : {199990, 5, 65535, 65536, 131071, 0}) {
        stream.setPosition(at);
        std::uint8_t byte = 0;
        stream.readBuffer(&byte, 1);
        EXPECT_EQ(byte, content[static_cast<std::size_t>(at)]) << "at " << at;
    }
}

TEST_F(FileStreamTest, ShortReadAtTheEnd) {
    TFileStream stream(folder_.writeFile("data.gif", countingBytes(5)));
    stream.setPosition(3);
    std::array<std::uint8_t, 8> buffer{};
    EXPECT_EQ(stream.read(buffer.data(), 8), 2);
    EXPECT_EQ(buffer[1], 5);
    // The short read moved the position to the end, so it is set back to give readBuffer the same
    // two available bytes, which it must refuse.
    stream.setPosition(3);
    EXPECT_THROW(stream.readBuffer(buffer.data(), 8), EReadError);
}

TEST_F(FileStreamTest, SeekBeforeTheStartCarriesTheSystemReason) {
    TFileStream stream(folder_.writeFile("data.gif", countingBytes(5)));
    try {
        stream.seek(-1, SeekOrigin::Beginning);
        FAIL() << "the seek was not refused";
    } catch (const EStreamError& error) {
        // A file passes on the system's text for EINVAL, while the memory stream uses a message of
        // its own for the same mistake.
        EXPECT_EQ(error.message(), "Invalid argument");
    }
}

TEST_F(FileStreamTest, IsReadOnly) {
    const std::string name = folder_.writeFile("data.gif", countingBytes(3));
    TFileStream stream(name);
    const std::array<std::uint8_t, 1> byte{0xEE};
    try {
        stream.write(byte.data(), 1);
        FAIL() << "the write was accepted";
    } catch (const EWriteError& error) {
        EXPECT_EQ(error.message(), "Stream write error");
    }
    // The size is checked on disk, since the error alone would not show that the file was left as
    // it was.
    EXPECT_EQ(fs::file_size(name), 3u);
}

TEST_F(FileStreamTest, ReadingAFolderRaisesReadErrorWithTheSystemReason) {
    // Linux lets a folder be opened for reading, so the constructor succeeds and the failure,
    // EISDIR, appears at the first read.
    TFileStream stream(folder_.path().string());
    std::array<std::uint8_t, 1> byte{};
    try {
        stream.read(byte.data(), 1);
        FAIL() << "reading a folder succeeded";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.message(), "Is a directory");
    }
}

TEST_F(FileStreamTest, HoldsOneCloseOnExecDescriptorThatTheDestructorCloses) {
    const std::string name = folder_.writeFile("data.gif", countingBytes(3));
    {
        TFileStream stream(name);
        const std::vector<int> open = descriptorsOpenOn(name);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_NE(::fcntl(open[0], F_GETFD) & FD_CLOEXEC, 0);
        // O_RDONLY is 0, so it cannot be tested as a bit. The access mode has to be masked out and
        // compared.
        EXPECT_EQ(::fcntl(open[0], F_GETFL) & O_ACCMODE, O_RDONLY);
    }
    EXPECT_TRUE(descriptorsOpenOn(name).empty());
}

// By name, a FIFO say: opened as a file stream opens, read in order, closed with the stream.
TEST_F(FileStreamTest, ADescriptorStreamByNameOpensReadsInOrderAndClosesItsFile) {
    const std::string name = folder_.writeFile("data.y4m", countingBytes(10));
    {
        TDescriptorStream stream(name);
        const std::vector<int> open = descriptorsOpenOn(name);
        ASSERT_EQ(open.size(), 1u);
        EXPECT_NE(::fcntl(open[0], F_GETFD) & FD_CLOEXEC, 0);
        std::array<std::uint8_t, 12> buffer{};
        // The request is for more than the file holds, so the count of 10 marks the end. Even
        // though a regular file could seek, this kind of stream reports that it cannot.
        EXPECT_EQ(stream.read(buffer.data(), 12), 10);
        EXPECT_FALSE(stream.seekable());
    }
    EXPECT_TRUE(descriptorsOpenOn(name).empty());
    try {
        // Opening by name fails the same way a file stream does, with the full path and the
        // system's reason.
        TDescriptorStream missing((folder_.path() / "missing.y4m").string());
        ADD_FAILURE() << "opened";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.message(),
                  "Cannot open file \"" + (folder_.path() / "missing.y4m").string() + "\". No such file or directory");
    }
}

struct OpenFailureCase {
    const char* name;
    const char* relativePath;  // below the test's folder
    const char* reason;
};

// FileStreamTest already derives from the test base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class FileStreamOpenFailureTest : public FileStreamTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(FileStreamOpenFailureTest, NamesTheFullPathAndTheSystemReasonAndCreatesNothing) {
    // Used by the BelowAPlainFile row: treating a regular file as a folder is what produces "Not a
    // directory".
    folder_.writeFile("plain.gif", countingBytes(1));
    const std::string name = (folder_.path() / GetParam().relativePath).string();
    EXPECT_EQ(openErrorFor(name), "Cannot open file \"" + name + "\". " + GetParam().reason);
    // Looking up a name that is too long is itself an error. The error_code form returns false for
    // it where the other one would throw.
    std::error_code unreachable;
    EXPECT_FALSE(fs::exists(name, unreachable));
}

// Common Linux file systems allow 255 bytes in one name. The string is static because its table
// row keeps a pointer into it.
const std::string TooLongName(300, 'n');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Failures, FileStreamOpenFailureTest,
    ::testing::Values(OpenFailureCase{"Missing", "nope.gif", "No such file or directory"},
                      OpenFailureCase{"MissingFolder", "Sys/Wii/test.gif", "No such file or directory"},
                      OpenFailureCase{"BelowAPlainFile", "plain.gif/test.gif", "Not a directory"},
                      OpenFailureCase{"NameTooLong", TooLongName.c_str(), "File name too long"}),
    caseName<OpenFailureCase>);
// clang-format on

TEST_F(FileStreamTest, TheMessageNamesTheFileWithOneSeparatorWhereTheNameHadTwo) {
    const std::string folder = folder_.path().string();
    // The name goes in with two separators and comes out with one, so the message shows the
    // expanded name, not the text as given.
    EXPECT_EQ(openErrorFor(folder + "//Sys/Wii/test.gif"),
              "Cannot open file \"" + folder + "/Sys/Wii/test.gif\". No such file or directory");
}

TEST_F(FileStreamTest, ADoubledSeparatorStillOpensTheFile) {
    folder_.writeFile("data.gif", countingBytes(2));
    TFileStream stream(folder_.path().string() + "//data.gif");
    EXPECT_EQ(stream.size(), 2);
}

TEST_F(FileStreamTest, ARelativeNameIsShownBelowTheWorkingFolder) {
    const WorkingFolder inside(folder_.path());
    // Asked for after the change of folder, so the expected text uses the system's own spelling,
    // which can differ from folder_ if the temporary folder is reached through a link.
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(openErrorFor("nope.gif"), "Cannot open file \"" + cwd + "/nope.gif\". No such file or directory");
}

struct ExpandCase {
    const char* name;
    const char* input;
    const char* expected;  // "@" stands for the working folder
};

class ExpandFileNameTest : public FileStreamTest, public ::testing::WithParamInterface<ExpandCase> {};

// Runs in a folder holding a link "link" to another folder, to show that links stay as written.
TEST_P(ExpandFileNameTest, JoinsRelativeNamesToTheWorkingFolderAsTheSystemNamesThem) {
    // The link row needs a real folder behind the link. An expansion that resolved links would
    // answer "@/elsewhere/test.gif" instead of "@/link/test.gif".
    fs::create_directory(folder_.path() / "elsewhere");
    fs::create_directory_symlink(folder_.path() / "elsewhere", folder_.path() / "link");
    const WorkingFolder inside(folder_.path());

    std::string expected = GetParam().expected;
    // The working folder is known only at run time, so it is filled in here. Rows with absolute
    // names have no "@" and are compared as they stand.
    if (const auto at = expected.find('@'); at != std::string::npos) {
        expected.replace(at, 1, fs::current_path().string());
    }
    EXPECT_EQ(expandFileName(GetParam().input), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, ExpandFileNameTest,
    ::testing::Values(ExpandCase{"Absolute", "/tmp/x/nope.gif", "/tmp/x/nope.gif"},
                      ExpandCase{"AbsoluteWithDoubledSeparator", "/tmp/x//Sys/test.gif", "/tmp/x/Sys/test.gif"},
                      ExpandCase{"Relative", "nope.gif", "@/nope.gif"},
                      ExpandCase{"RelativeWithDoubledSeparator", "a//b.gif", "@/a/b.gif"},
                      ExpandCase{"ThroughALink", "link/test.gif", "@/link/test.gif"},
                      ExpandCase{"DotsGo", "./a/../b.gif", "@/b.gif"},
                      ExpandCase{"DotsAboveTheRootStayAtTheRoot", "/../x/./y.gif", "/x/y.gif"}),
    caseName<ExpandCase>);
// clang-format on

TEST(ExpandFileName, TheRootFolderGetsNoDoubledSeparator) {
    // Here the working folder already ends in a separator, so simply joining folder, separator and
    // name would give "//x.gif".
    const WorkingFolder inside("/");
    EXPECT_EQ(expandFileName("x.gif"), "/x.gif");
}

}  // namespace
}  // namespace tarvo
