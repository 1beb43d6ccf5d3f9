// gifrender: loads GIFs with the engine and shows what it made of them.

#include <cstdio>
#include <exception>
#include <iostream>
#include <map>

#include "platform/core/Exceptions.h"
#include "tools/gifrender/Commands.h"

namespace {

constexpr const char* Usage =
    "usage: gifrender info FILE [--extensions]\n"
    "       gifrender indices FILE OUTDIR\n"
    "       gifrender frames FILE OUTDIR [--dither] [--png]\n"
    "       gifrender bench FILE [--repeat N]\n"
    "       gifrender compose FILE OUTDIR [--background RRGGBB] [--flags HEX] [--passes N] [--png]\n"
    "       gifrender play FILE [--frames N]\n"
    "       gifrender recode IN OUT\n"
    "       gifrender optimize IN OUT\n"
    "       gifrender make OUT FRAME... [--delay N] [--loop N] [--colors N] [--palette octree|web|grey|bw]\n"
    "                      [--dither none|fs|jjn|stucki|burkes|sierra|stevenson-arce|shiau-fan] [--no-serpentine]\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace tarvo::gifrender;
    const std::map<std::string, int (*)(const Arguments&)> commands = {
        {"info", runInfo},   {"indices", runIndices}, {"frames", runFrames},
        {"bench", runBench}, {"compose", runCompose}, {"play", runPlay},
        {"recode", runRecode},   {"optimize", runOptimize}, {"make", runMake}};
    try {
        if (argc < 2) throw UsageError{"no command given"};
        const auto command = commands.find(argv[1]);
        if (command == commands.end()) throw UsageError{std::string("unknown command \"") + argv[1] + "\""};
        return command->second(Arguments(argv + 2, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "gifrender: " << error.message << '\n' << Usage;
        return 2;
    } catch (const tarvo::Exception& error) {
        std::cerr << error.message() << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}
