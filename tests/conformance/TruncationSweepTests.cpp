// Every prefix of a few real files is loaded. Each must either load what it holds — the frames it
// holds completely exactly as in the whole file, a frame cut inside its image data decoded as far as
// the data goes — or fail with the reader's message for a cut-off structure, the stream back where
// reading began. Never a crash, a hang or a read past the data.

#include <gtest/gtest.h>

#include <algorithm>

#include "gif/Extensions.h"
#include "gif/GIFException.h"
#include "gif/Messages.h"
#include "platform/core/Streams.h"
#include "tests/conformance/Corpus.h"

namespace tarvo::testing {
namespace {

// The stream does not start at 0, so that "back where reading began" means something.
constexpr std::size_t LeadingBytes = 3;

struct SweepCase {
    std::string file;
    std::size_t step;  // every step-th prefix; all of the last 600 bytes are tried too
};

void PrintTo(const SweepCase& sweep, std::ostream* out) { *out << sweep.file << " every " << sweep.step; }

std::vector<SweepCase> sweepCases() {
    std::vector<SweepCase> cases;
    for (const std::string& file : corpusGIFs())
        if (file.starts_with("gif-test-suite/")) cases.push_back({file, 1});
    cases.push_back({"bench/hibiscus.regular.gif", 131});
    cases.push_back({"bench/gifplayer-muybridge.gif", 997});
    return cases;
}

std::uint8_t fillValueOf(const TGIFSubImage& frame) {
    return frame.transparent && frame.graphicControl ? frame.graphicControl->transparentIndex() : 0;
}

// A frame cut inside its data keeps what was decoded, then its fill value, in row order. The decoder
// may take one more code from the bits the cut leaves over (completed from older buffer bytes), whose
// string — at most as long as the code table — can differ from the whole file's.
void expectDecodedAsFarAsTheDataGoes(const TGIFSubImage& cut, const TGIFSubImage& whole) {
    constexpr std::ptrdiff_t LongestString = 4096;
    ASSERT_EQ(cut.pixelCount(), whole.pixelCount());
    if (cut.pixelCount() == 0 || cut.interlaced()) return;  // interlaced rows arrive out of order
    const std::uint8_t* begin = cut.pixels();
    const std::uint8_t* end = begin + cut.pixelCount();
    const std::uint8_t* firstDifference = std::mismatch(begin, end, whole.pixels()).first;
    const std::uint8_t* fillFrom = std::min(end, firstDifference + LongestString);
    const std::uint8_t fill = fillValueOf(cut);
    EXPECT_TRUE(std::all_of(fillFrom, end, [fill](std::uint8_t value) { return value == fill; }))
        << "pixels well after the decoded part are not the fill value";
}

class TruncationSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(TruncationSweep, EveryPrefixLoadsWhatItHoldsOrFailsCleanly) {
    const std::vector<std::uint8_t> bytes = readCorpusFile(GetParam().file);
    TGIFImage whole;
    loadBytes(whole, bytes);

    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n < bytes.size(); n += GetParam().step) lengths.push_back(n);
    for (std::size_t n = bytes.size() > 600 ? bytes.size() - 600 : 0; n < bytes.size(); ++n) lengths.push_back(n);

    for (const std::size_t length : lengths) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        std::vector<std::uint8_t> prefix(LeadingBytes, 0xAA);
        prefix.insert(prefix.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        TMemoryStream stream(std::move(prefix));
        stream.setPosition(LeadingBytes);
        TGIFImage image;
        try {
            image.loadFromStream(stream);
        } catch (const GIFException& error) {
            // Cut inside a fixed-size structure, or right after an extension introducer.
            EXPECT_TRUE(error.is(msg::PrematureEndOfData) || error.is(msg::UnknownExtensionType)) << error.message();
            EXPECT_EQ(stream.position(), std::int64_t(LeadingBytes));
            continue;
        }
        const int frames = image.frames().count();
        ASSERT_LE(frames, whole.frames().count());
        for (int i = 0; i < frames; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const TGIFSubImage& cut = *image.frames().frame(i);
            const TGIFSubImage& complete = *whole.frames().frame(i);
            if (cut.empty()) {
                EXPECT_EQ(i, frames - 1) << "only the last frame can be cut before its descriptor";
                continue;
            }
            EXPECT_EQ(cut.boundsRect(), complete.boundsRect());
            if (i + 1 < frames)
                EXPECT_TRUE(std::equal(cut.pixels(), cut.pixels() + cut.pixelCount(), complete.pixels()));
            else
                expectDecodedAsFarAsTheDataGoes(cut, complete);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, TruncationSweep, ::testing::ValuesIn(sweepCases()),
                         [](const auto& testCase) { return testNameOf(testCase.param.file); });

}  // namespace
}  // namespace tarvo::testing
