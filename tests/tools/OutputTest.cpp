// gifrender's command line where files are read and written: "-" for standard input and output, never a GIF
// on a terminal, devices written into rather than replaced, make refusing to write over its own pictures or
// over pictures of another kind, "--" ending the options, unknown options as usage errors, and error lines
// that name their file.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gif/Messages.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/NamedCases.h"
#include "tests/tools/RunGifrender.h"

namespace tarvo::testing {
namespace {

namespace fs = std::filesystem;
using tarvo::testing::PrintTo;

// Needed by the tests that build a whole shell line, such as a pipeline with gifrender on both
// ends; runGifrender serves for a single command.
const std::string Gifrender = TARVO_GIFRENDER;

// Emptied on every call, since several tests count or list what a command left behind. Two tests
// must not use the same name, or one would delete the other's files.
fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::path(::testing::TempDir()) / "gifrender-output" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The stream is a temporary, closed at the end of the statement, so a command run next sees the
// whole text. Writing a std::string goes by its size, so the zero bytes of a PPM or GIF are kept.
void writeFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two 2 x 2 frames in two colours.
std::string twoFrames() {
    // There is no looping extension, which is why info --text says "plays once". The second frame
    // swaps the colours of the first.
    const Bytes bytes = GifBuilder()
                            .header("GIF89a")
                            .screen(2, 2)
                            .globalColors({{0, 0, 0}, {255, 255, 255}})
                            .graphicControl({.delay = 5})
                            .image(0, 0, 2, 2)
                            .pixels(Bytes{0, 1, 1, 0})
                            .graphicControl({.delay = 7})
                            .image(0, 0, 2, 2)
                            .pixels(Bytes{1, 0, 0, 1})
                            .trailer()
                            .bytes();
    return {bytes.begin(), bytes.end()};
}

// A 2 x 2 binary PPM of one colour.
std::string ppm(char red) {
    // The header takes 11 bytes and the four pixels 3 bytes each, 23 in all. The tests compare
    // composed frames with this text byte for byte.
    std::string picture = "P6\n2 2\n255\n";
    // The braces build a string of exactly three characters; a literal holding the zero bytes
    // would be cut at the first of them.
    for (int i = 0; i < 4; ++i) picture += std::string{red, '\0', '\0'};
    return picture;
}

// Compares the start of the JSON only, enough to show that the file was read before its output
// serves as the reference for others.
bool isInfoOfTwoByTwo(const Outcome& outcome) {
    return outcome.exitCode == 0 && outcome.output.starts_with("{\"width\":2,\"height\":2,");
}

// ---- "-" ----

TEST(GifrenderStandardStreams, ADashReadsStandardInputAndWritesStandardOutput) {
    const fs::path folder = freshFolder("dash");
    writeFile(folder / "in.gif", twoFrames());
    const Outcome original = runGifrender("info " + quoted(folder / "in.gif"));
    ASSERT_TRUE(isInfoOfTwoByTwo(original)) << original.output;

    // A pipeline ends with the exit code of its last command, so the code checked below is that of
    // info. A failure of recode shows in the output instead, which would no longer match. The 2>&1
    // likewise covers info alone.
    const Outcome piped = runShell("cat " + quoted(folder / "in.gif") + " | " + Gifrender + " recode - - | cat | " +
                                   Gifrender + " info - 2>&1");
    EXPECT_EQ(piped.exitCode, 0);
    // The JSON does not name its file, so the output for standard input can equal that for in.gif.
    EXPECT_EQ(piped.output, original.output);

    // The GIF goes through cat into out.gif, so nothing may be left on the shell's own output.
    const Outcome optimized =
        runShell(Gifrender + " optimize " + quoted(folder / "in.gif") + " - | cat > " + quoted(folder / "out.gif"));
    EXPECT_EQ(optimized.output, "");
    EXPECT_EQ(runGifrender("info " + quoted(folder / "out.gif")).output, original.output);
    // Unlike the JSON, the text form starts with the name of the file as it was given, here the
    // dash.
    const Outcome text = runGifrender("info - --text < " + quoted(folder / "in.gif"));
    EXPECT_TRUE(text.output.starts_with("-: 2 x 2, 2 frames, plays once, ")) << text.output;
}

TEST(GifrenderStandardStreams, MakeReadsOnePictureFromADashAndWritesTheGIFToOne) {
    const fs::path folder = freshFolder("make-dash");
    writeFile(folder / "red.ppm", ppm('\xff'));
    writeFile(folder / "dark.ppm", ppm('\x40'));
    // The first dash is OUT and the second is the first FRAME, so red.ppm arrives by the pipe and
    // becomes frame 0, and dark.ppm becomes frame 1.
    const Outcome made = runShell("cat " + quoted(folder / "red.ppm") + " | " + Gifrender + " make - - " +
                                  quoted(folder / "dark.ppm") + " | cat > " + quoted(folder / "out.gif"));
    EXPECT_EQ(made.output, "");
    const Outcome composed = runGifrender("compose " + quoted(folder / "out.gif") + " " + quoted(folder / "composed"));
    EXPECT_EQ(composed.exitCode, 0) << composed.output;
    EXPECT_EQ(fileText(folder / "composed" / "frame-0.ppm"), ppm('\xff'));
    EXPECT_EQ(fileText(folder / "composed" / "frame-1.ppm"), ppm('\x40'));

    // The second dash would find standard input already used up. This is a usage error, exit code
    // 2, and it comes before OUT is created. Only the start of the output is compared, so more
    // text may follow the error line.
    const Outcome twice = runGifrender("make " + quoted(folder / "two.gif") + " - - < " + quoted(folder / "red.ppm"));
    EXPECT_EQ(twice.exitCode, 2);
    EXPECT_TRUE(twice.output.starts_with("gifrender: only one FRAME can be - (standard input)\n")) << twice.output;
    EXPECT_FALSE(fs::exists(folder / "two.gif"));
}

TEST(GifrenderStandardStreams, AFolderOfFilesCannotBeADash) {
    const fs::path folder = freshFolder("dash-folder");
    writeFile(folder / "in.gif", twoFrames());
    for (const char* command : {"indices", "frames", "compose"}) {
        SCOPED_TRACE(command);
        // Run inside the folder so that a dash taken for a plain name would create an entry there,
        // which the check after the loop looks for.
        const Outcome outcome = runGifrenderIn(folder, std::string(command) + " in.gif -");
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.output.starts_with("gifrender: " + std::string(command) +
                                               " writes files into OUTDIR, which cannot be - (standard output)\n"))
            << outcome.output;
    }
    EXPECT_FALSE(fs::exists(folder / "-"));
}

// A pseudo-terminal as standard output, from script(1); both "-" and a name that leads to the terminal.
TEST(GifrenderStandardStreams, AGIFIsNeverWrittenToATerminal) {
    if (::access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "script(1) is not installed";
    const fs::path folder = freshFolder("terminal");
    writeFile(folder / "in.gif", twoFrames());
    for (const std::string out : {"-", "/dev/stdout", "/dev/tty"}) {
        SCOPED_TRACE(out);
        // The outer shell reads the text in double quotes first. The backslash keeps it from
        // expanding $? itself, so the shell that script starts does so, after gifrender has ended.
        // The exit code is printed because echo, not gifrender, is the last command. The record
        // that script keeps goes to /dev/null.
        const Outcome outcome = runShell("cd " + quoted(folder) + " && /usr/bin/script -qec \"" + Gifrender +
                                         " recode in.gif " + out + "; echo exit=\\$?\" /dev/null");
        // The terminal turns each "\n" into "\r\n" on output, hence the carriage returns.
        EXPECT_EQ(outcome.output, "gifrender: " + out + ": refusing to write a GIF to a terminal\r\nexit=1\r\n");
    }
    EXPECT_EQ(fs::directory_iterator(folder)->path().filename(), "in.gif");
}

// As root the device could be replaced by a regular file: it must be written into and stay what it is.
TEST(GifrenderStandardStreams, DevNullIsWrittenIntoAndStaysADevice) {
    const fs::path folder = freshFolder("devnull");
    writeFile(folder / "in.gif", twoFrames());
    struct stat before {};
    ASSERT_EQ(::stat("/dev/null", &before), 0);
    const Outcome outcome = runGifrender("recode " + quoted(folder / "in.gif") + " /dev/null");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "");
    struct stat after {};
    ASSERT_EQ(::stat("/dev/null", &after), 0);
    // A file renamed over the device would be a regular file with another inode. The type, the
    // inode and the device number together show that the same node is still there.
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

// ---- make's refusals ----

struct Refusal {
    // Names both the gtest instance and the test's folder, so it must be unique and made of
    // letters and digits.
    std::string name;
    std::string existing;   // what OUT holds before
    std::string arguments;  // after "make", in the folder
    std::string line;       // the error line, "" when make succeeds
};

// OUT has no extension in these rows, so only its first bytes can tell what kind of picture it
// holds. --force lifts the refusal for another kind of picture, but not the one for OUT being
// among the pictures, however the path is spelt. A GIF or a file that is no picture is replaced
// without --force.
std::vector<Refusal> refusals() {
    // Only the leading signature is real; neither text is a picture that could be decoded.
    const std::string png = "\x89PNG\r\n\x1a\n and the rest";
    const std::string bmp = "BM and the rest";
    // clang-format off
    return {
        {"ForgottenOutOverAPNG", png, "out a.ppm",
         "gifrender: out: refusing to write a GIF over a PNG picture (--force allows it)"},
        {"OverAPPM", ppm('\x01'), "out a.ppm",
         "gifrender: out: refusing to write a GIF over a PPM picture (--force allows it)"},
        {"OverABMP", bmp, "out a.ppm", "gifrender: out: refusing to write a GIF over a BMP picture (--force allows it)"},
        {"OverOneOfItsPictures", ppm('\x01'), "out out", "gifrender: out: refusing to write the GIF over one of its pictures"},
        {"OverOneOfItsPicturesSpeltOtherwiseEvenForced", ppm('\x01'), "./sub/../out a.ppm --force out",
         "gifrender: ./sub/../out: refusing to write the GIF over one of its pictures"},
        {"OverOneOfItsPicturesThroughALink", ppm('\x01'), "out a.ppm link.ppm --force",
         "gifrender: out: refusing to write the GIF over one of its pictures"},
        {"ForcedOverAPNG", png, "out a.ppm --force", ""},
        {"OverAGIF", twoFrames(), "out a.ppm", ""},
        {"OverAnotherFile", "some text", "out a.ppm", ""},
    };
    // clang-format on
}

class GifrenderMakeRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(GifrenderMakeRefuses, WithAnErrorAndNothingTouchedOrWritesTheGIF) {
    const Refusal& refusal = GetParam();
    const fs::path folder = freshFolder("make-" + refusal.name);
    // The path ./sub/../out resolves only if sub exists.
    fs::create_directory(folder / "sub");
    writeFile(folder / "a.ppm", ppm('\x7f'));
    writeFile(folder / "out", refusal.existing);
    // The target is relative to the link's own folder, so link.ppm leads to the same file as OUT
    // under another name.
    fs::create_symlink("out", folder / "link.ppm");

    const Outcome outcome = runGifrenderIn(folder, "make " + refusal.arguments);
    // One body serves both outcomes: an empty line means that make must succeed and replace OUT.
    if (refusal.line.empty()) {
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(outcome.output, "");
        // GIF87a and GIF89a both start with these four characters, so either version passes.
        EXPECT_TRUE(fileText(folder / "out").starts_with("GIF8")) << "OUT is not the GIF made";
    } else {
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.output, refusal.line + "\n");
        EXPECT_EQ(fileText(folder / "out"), refusal.existing);
    }
    // The four entries are sub, a.ppm, out and link.ppm. The count is the same after success, as
    // OUT existed before; a fifth entry would be a temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4) << "a file was left";
}

INSTANTIATE_TEST_SUITE_P(Outs, GifrenderMakeRefuses, ::testing::ValuesIn(refusals()), caseName<Refusal>);

// ---- Options ----

TEST(GifrenderOptions, DoubleDashEndsTheOptions) {
    const fs::path folder = freshFolder("double-dash");
    writeFile(folder / "--frames", twoFrames());
    // The option before the double dash still counts, while --frames after it is the file.
    const Outcome info = runGifrenderIn(folder, "info --text -- --frames");
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_TRUE(info.output.starts_with("--frames: 2 x 2, 2 frames")) << info.output;

    // One double dash covers both names, the input and the output.
    const Outcome recode = runGifrenderIn(folder, "recode -- --frames -x.gif");
    EXPECT_EQ(recode.exitCode, 0) << recode.output;
    EXPECT_EQ(fileText(folder / "-x.gif").substr(0, 6), "GIF89a");

    // Taken as an option this would print the help; as a file name it fails on opening with exit
    // code 1, not the 2 of a usage error. The message holds the full path although the argument
    // was relative.
    const Outcome help = runGifrenderIn(folder, "info -- --help");
    EXPECT_EQ(help.exitCode, 1);
    EXPECT_EQ(help.output,
              "gifrender: Cannot open file \"" + (folder / "--help").string() + "\". No such file or directory\n");
}

struct CommandLine {
    // Also part of the test's folder name, so it must be unique.
    std::string name;
    std::string arguments;
    std::string line;  // the first line written
};

class GifrenderUsage : public ::testing::TestWithParam<CommandLine> {};

// Never taken for a file name: the command ends with 2 before reading or writing anything.
TEST_P(GifrenderUsage, AnUnknownOptionOrAMissingValueExitsWith2) {
    const fs::path folder = freshFolder("usage-" + GetParam().name);
    // The inputs named in the rows exist, so a missing file cannot be what ends the command.
    writeFile(folder / "in.gif", twoFrames());
    writeFile(folder / "a.ppm", ppm('\x01'));
    const Outcome outcome = runGifrenderIn(folder, GetParam().arguments);
    EXPECT_EQ(outcome.exitCode, 2);
    // Compares the first line only, as usage text may follow. Without a line break find gives npos
    // and substr takes the whole output.
    EXPECT_EQ(outcome.output.substr(0, outcome.output.find('\n')), GetParam().line);
    // Only in.gif and a.ppm may be there; an out.gif, an out folder or a file named after the
    // option would make three.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "a file was written";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    CommandLines, GifrenderUsage,
    ::testing::ValuesIn(std::vector<CommandLine>{
        {"Recode", "recode -x in.gif out.gif", "gifrender: unknown option \"-x\""},
        {"Optimize", "optimize in.gif out.gif --fast", "gifrender: unknown option \"--fast\""},
        {"Info", "info -e in.gif", "gifrender: unknown option \"-e\""},
        {"Indices", "indices in.gif out -v", "gifrender: unknown option \"-v\""},
        {"Frames", "frames in.gif out -p", "gifrender: unknown option \"-p\""},
        {"Compose", "compose in.gif out -b 000000", "gifrender: unknown option \"-b\""},
        {"Play", "play in.gif -n 3", "gifrender: unknown option \"-n\""},
        {"Bench", "bench in.gif -r 3", "gifrender: unknown option \"-r\""},
        {"Make", "make out.gif a.ppm -d 5", "gifrender: unknown option \"-d\""},
        {"View", "view -f in.gif", "gifrender: unknown option \"-f\""},
        {"MissingValue", "make out.gif a.ppm --delay", "gifrender: --delay needs a value"},
    }),
    caseName<CommandLine>);
// clang-format on

// ---- Error lines ----

TEST(GifrenderErrorLines, NameTheFileTheyAreAbout) {
    const fs::path folder = freshFolder("named");
    writeFile(folder / "text.gif", "not a gif\n");
    const std::string whole = twoFrames();
    // The header takes 6 bytes, the screen descriptor 7, the two colours 6 and the graphic control
    // 8, 27 in all. A cut at 30 leaves 3 bytes of the first image descriptor.
    writeFile(folder / "headless.gif", whole.substr(0, 30));           // cut before the first frame's pixels
    // This drops the trailer, the terminator of the pixel data and the last byte of that data,
    // leaving the first frame whole.
    writeFile(folder / "cut.gif", whole.substr(0, whole.size() - 3));  // cut in the second frame's
    const std::string invalid = std::string(msg::InvalidSignature);
    EXPECT_EQ(runGifrenderIn(folder, "info text.gif").output, "gifrender: text.gif: " + invalid + "\n");
    EXPECT_EQ(runGifrenderIn(folder, "info - < text.gif").output, "gifrender: -: " + invalid + "\n");
    // make takes its inputs as pictures of several formats, so the same file gives another reason
    // here than for the commands that expect a GIF.
    EXPECT_EQ(runGifrenderIn(folder, "make out.gif text.gif").output, "gifrender: text.gif: Unknown picture format\n");
    EXPECT_EQ(runGifrenderIn(folder, "bench text.gif --repeat 1").output, "gifrender: text.gif: " + invalid + "\n");
    // The same reason is an error when no frame could be read, and only a warning with exit code 0
    // for cut.gif, which has a whole first frame.
    const Outcome headless = runGifrenderIn(folder, "recode headless.gif out.gif");
    EXPECT_EQ(headless.exitCode, 1);
    EXPECT_EQ(headless.output, "gifrender: headless.gif: " + std::string(msg::PrematureEndOfData) + "\n");
    const Outcome cut = runGifrenderIn(folder, "recode cut.gif out.gif");
    EXPECT_EQ(cut.exitCode, 0);
    EXPECT_EQ(cut.output, "gifrender: cut.gif: warning: " + std::string(msg::PrematureEndOfData) + "\n");
}

}  // namespace
}  // namespace tarvo::testing
