#pragma once

// Running the gifrender under test as a user does, from a shell, and collecting what it said.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace tarvo::testing {

struct Outcome {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// The arguments are put after the program's path as they are: quote paths with quoted().
inline Outcome runGifrender(const std::string& arguments) {
    Outcome outcome;
    FILE* pipe = popen((std::string(TARVO_GIFRENDER) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe) return outcome;
    char chunk[512];
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) outcome.output.append(chunk, got);
    const int status = pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace tarvo::testing
