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

// Runs a shell command line and collects what it wrote; the exit code is the line's last command's.
inline Outcome runShell(const std::string& commandLine) {
    Outcome outcome;
    FILE* pipe = popen(commandLine.c_str(), "r");
    if (!pipe) return outcome;
    char chunk[512];
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) outcome.output.append(chunk, got);
    const int status = pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// The arguments are put after the program's path as they are: quote paths with quoted().
inline Outcome runGifrender(const std::string& arguments) {
    return runShell(std::string(TARVO_GIFRENDER) + " " + arguments + " 2>&1");
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The same in a working folder, for names that mean something only there ("-x", "--frames").
inline Outcome runGifrenderIn(const std::filesystem::path& folder, const std::string& arguments) {
    return runShell("cd " + quoted(folder) + " && " + TARVO_GIFRENDER + " " + arguments + " 2>&1");
}

}  // namespace tarvo::testing
