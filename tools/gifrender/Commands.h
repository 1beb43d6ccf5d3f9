#pragma once

#include <string>
#include <vector>

namespace tarvo::gifrender {

// Thrown for a command line that makes no sense; main prints the usage and exits with 2.
struct UsageError {
    std::string message;
};

// An error about one file: main prints "gifrender: <file>: <message>" and exits with 1.
struct FileError {
    std::string fileName;
    std::string message;
};

using Arguments = std::vector<std::string>;

// Each command takes the arguments after its name and returns the exit code. Engine errors pass
// through as exceptions; main prints their message and exits with 1. "-" stands for standard input where a
// command reads a file and for standard output where it writes one.
int runInfo(const Arguments& arguments);
int runIndices(const Arguments& arguments);
int runFrames(const Arguments& arguments);
int runBench(const Arguments& arguments);
int runCompose(const Arguments& arguments);
int runPlay(const Arguments& arguments);
int runRecode(const Arguments& arguments);
int runOptimize(const Arguments& arguments);
int runMake(const Arguments& arguments);
int runView(const Arguments& arguments);

}  // namespace tarvo::gifrender
