// gifrender: loads GIFs with the engine and shows what it made of them.

#include <exception>
#include <iomanip>
#include <iostream>
#include <string>

#include "gif/Version.h"
#include "gif/session/EngineSession.h"
#include "platform/core/Exceptions.h"
#include "tools/gifrender/Commands.h"

namespace {

using namespace tarvo::gifrender;

// Turns a command line into one call of a run function, and its outcome into an exit status. A
// constant table ties each command name to its function and help texts, so dispatch, the command
// list and the per-command help all read the same entries. Requests for help or the version are
// answered without an engine session; a command runs inside one that main opens for it. Exceptions
// main catches end as a message on stderr, with status 2 for wrong usage and 1 for other failures.
struct Command {
    const char* name;
    // Gets only what follows the command's name; what it returns becomes the exit status
    // unchanged.
    int (*run)(const Arguments&);
    const char* arguments;  // what follows the name; further lines are indented to line up
    const char* summary;
    // Entries that leave this out get an empty string, not null, because printCommandHelp
    // dereferences it. Text given here must end with its own newline, as nothing is printed after
    // it.
    const char* details = "";  // the options' units and defaults, for 'gifrender help COMMAND'
};

// clang-format off
constexpr Command Commands[] = {
    {"info", runInfo, "FILE [--extensions] [--text]",
     "what the engine read: one JSON object, or with --text a summary for people"},
    {"indices", runIndices, "FILE OUTDIR", "each frame's colour indices as a binary PGM"},
    {"frames", runFrames, "FILE OUTDIR [--dither] [--png]",
     "each frame's bitmap (BMP, or PNG) and transparency mask (PBM) as the engine builds them"},
    {"bench", runBench, "FILE [--repeat N]", "decoding speed from memory, in millions of pixels per second",
     "  --repeat N          decodes of the file timed (default 10)\n"},
    {"compose", runCompose, "FILE OUTDIR [--background RRGGBB] [--flags HEX] [--passes N] [--png [--alpha]]",
     "every picture the painter composes, as PPM or PNG (--alpha: RGBA) files, \"index delay disposal\" on stdout",
     "  --background RRGGBB the colour composed on, and restored to (default 808080)\n"
     "  --flags HEX         the paint flags of the run (default: the image's, 068F)\n"
     "  --passes N          passes over the frames at most; the file's loop count may end sooner (default 1)\n"
     "  delays are in hundredths of a second; disposal 0 for a frame without a graphic control\n"},
    {"play", runPlay, "FILE [--frames N] [--delay-unit MS]",
     "plays the image with its timing, headless, and prints each paint's wait",
     "  --frames N          paints before stopping (default: one pass)\n"
     "  --delay-unit MS     milliseconds a hundredth of delay plays for, 1 to 100 (default 10, as browsers;\n"
     "                      the program plays 12)\n"
     "  each line: frame index, measured and computed wait in milliseconds\n"},
    {"recode", runRecode, "IN OUT", "writes the image again as the engine writes GIFs"},
    {"optimize", runOptimize, "IN OUT", "writes the image smaller, every composed frame the same"},
    {"make", runMake,
     "OUT FRAME... [--delay N | --fps N] [--loop N] [--quality Q] [--colors N] [--palette octree|web|grey|bw]\n"
     "[--dither none|fs|jjn|stucki|burkes|sierra|stevenson-arce|shiau-fan|bayer|blue-noise]\n"
     "[--dither-strength P] [--still-tolerance L] [--no-serpentine] [--threads N] [--force]",
     "an animation of full-colour pictures (PNG, PPM, BMP) or video (YUV4MPEG2), one palette, optimised",
     "  --delay N           hundredths of a second each picture shows (default 10)\n"
     "  --fps N             pictures a second instead, a decimal such as 29.97, above 0 and at most 1000;\n"
     "                      above 50, pictures start on a grid of 2 hundredths and one that would start\n"
     "                      with the one before is left out: GIFs play at most 50 a second\n"
     "                      (default: a YUV4MPEG2 first FRAME's own rate, else --delay's default)\n"
     "  --loop N            passes the animation plays, 0 for ever (default 0)\n"
     "  --quality Q         1 to 100 (default 90): trades colours, dithering strength and the tolerance\n"
     "                      for 'unchanged' for bytes; the three options below override it\n"
     "  --colors N          colours of the palette, 2 to 256 (256 at quality 50 and above)\n"
     "  --dither-strength P percent of each error diffused, or of the palette's spacing an ordered pattern\n"
     "                      spans (100 at quality 100)\n"
     "  --still-tolerance L levels a pixel may move in red, green or blue and keep its index from the\n"
     "                      picture before, so that it need not be drawn again (0 at quality 100)\n"
     "  --palette KIND      octree (default: one palette from the whole clip), web, grey or bw\n"
     "  --dither KERNEL     error diffusion (default fs, Floyd-Steinberg; none for nearest colours), or an\n"
     "                      ordered pattern fixed to the screen (bayer, blue-noise)\n"
     "  --no-serpentine     every row left to right (default: every other row right to left)\n"
     "  --threads N         pictures dithered at once, 0 for one per core (default); the file is the same\n"
     "  --force             replace an existing PNG, PPM, BMP or YUV4MPEG2 named OUT\n"
     "  a FRAME holds one picture (PNG, BMP), one or more (binary PPMs one after another) or a video\n"
     "  (YUV4MPEG2: 8-bit 420, 422, 444 or mono), read a picture at a time; - reads standard input, so\n"
     "  ffmpeg -i clip.mp4 -f yuv4mpegpipe - | gifrender make out.gif -\n"},
    {"view", runView, "FILE [--delay-unit MS]", "plays the image in a window; keys: space, left, right, +, -, t, d, 0, q",
     "  --delay-unit MS     milliseconds a hundredth of delay plays for, 1 to 100 (default 10, as browsers;\n"
     "                      the program plays 12)\n"},
};
// clang-format on

const Command* findCommand(const std::string& name) {
    // The match is exact and case-sensitive. With a std::string on the left, == compares
    // characters rather than pointers.
    for (const Command& command : Commands)
        if (name == command.name) return &command;
    // Null is the answer for an unknown name, so callers must test it before use.
    return nullptr;
}

// "gifrender NAME ARGUMENTS", continuation lines indented under the arguments.
std::string usageOf(const Command& command) {
    // The trailing space counts towards the indentation: for make the lead is 10 + 4 + 1 = 15
    // characters, so 15 spaces follow each newline in its arguments.
    const std::string lead = std::string("gifrender ") + command.name + " ";
    std::string usage = lead;
    for (const char* c = command.arguments; *c; ++c) {
        usage += *c;
        if (*c == '\n') usage += std::string(lead.size(), ' ');
    }
    return usage;
}

void printHelp() {
    std::cout << "usage: gifrender COMMAND ARGUMENTS...\n"
                 "       gifrender help [COMMAND] | -h | --help | --version\n\n"
                 "commands:\n";
    // setw holds for one output only, so it is set again for each name. The longest name,
    // optimize, has 8 letters and leaves two spaces; a name of 10 or more would touch its summary.
    for (const Command& command : Commands)
        std::cout << "  " << std::left << std::setw(10) << command.name << command.summary << '\n';
    std::cout << "\nFILE, IN and FRAME may be - for standard input, OUT - for standard output (never a terminal);\n"
                 "-- ends the options, so that a file named like one can follow.\n"
                 "'gifrender help COMMAND' shows a command's arguments.\n";
}

void printCommandHelp(const Command& command) {
    std::cout << "usage: " << usageOf(command) << "\n\n" << command.summary << '\n';
    // Looks at the first character, so a command without details gets no stray blank line.
    if (*command.details) std::cout << '\n' << command.details;
}

// Every line gifrender writes about a failure starts with its name.
int fail(const std::string& message) {
    // Goes to stderr because stdout may be carrying a command's results.
    std::cerr << "gifrender: " << message << '\n';
    return 1;
}

// A null command means that none was recognised, and the hint then names the general --help; for
// compose it reads 'gifrender help compose'.
int usageFailure(const std::string& message, const Command* command) {
    std::cerr << "gifrender: " << message << '\n'
              << "gifrender: see 'gifrender " << (command ? std::string("help ") + command->name : "--help") << "'\n";
    // Differs from fail's 1, so a script can tell a wrong call from a failed run.
    return 2;
}

int help(const Arguments& arguments) {
    if (arguments.empty()) {
        printHelp();
        return 0;
    }
    const Command* command = findCommand(arguments[0]);
    // Checked before the number of arguments, so "help foo bar" complains about foo.
    if (!command) return usageFailure("unknown command \"" + arguments[0] + "\"", nullptr);
    if (arguments.size() > 1) return usageFailure("help takes one command", nullptr);
    printCommandHelp(*command);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Also guards the range below: with argc at 1, argv + 2 would lie past argv + argc. With argc
    // at 2 the range is empty.
    if (argc < 2) return usageFailure("no command given", nullptr);
    const std::string first = argv[1];
    const Arguments arguments(argv + 2, argv + argc);
    // All three spellings take an optional command, so "--help info" works like "help info". They
    // are tested before the table, so an entry named help would never be reached.
    if (first == "-h" || first == "--help" || first == "help") return help(arguments);
    if (first == "--version") {
        std::cout << "gifrender " << tarvo::TarvoVersion << '\n';
        return 0;
    }
    const Command* command = findCommand(first);
    if (!command) return usageFailure("unknown command \"" + first + "\"", nullptr);
    // The whole list is searched before anything runs, so "info a.gif --help" prints help and
    // leaves the file unread.
    for (const std::string& argument : arguments) {
        // Only this search stops here; the "--" stays in the arguments, and the command receives
        // it too.
        if (argument == "--") break;  // a file may be named "--help"
        if (argument == "-h" || argument == "--help") {
            printCommandHelp(*command);
            return 0;
        }
    }
    try {
        // Built inside the try so that an exception from its constructor is reported like the
        // others. It needs a name: an unnamed temporary would be destroyed at the end of this
        // statement, before the command runs.
        const tarvo::TGIFEngineSession session;
        // The session is destroyed after the command returns or, if it throws, before the matching
        // handler runs.
        return command->run(arguments);
    } catch (const UsageError& error) {
        // The command is known here, so the hint points to its own help.
        return usageFailure(error.message, command);
    } catch (const FileError& error) {
        // Puts the file's name first, as in "gifrender: a.gif: ...", since a command may handle
        // several files.
        return fail(error.fileName + ": " + error.message);
    } catch (const tarvo::Exception& error) {
        return fail(error.message());
    } catch (const std::exception& error) {
        // Handlers are tried in order, so this broad one must stay last to leave the specific ones
        // their own wording and status.
        return fail(error.what());
    }
}
