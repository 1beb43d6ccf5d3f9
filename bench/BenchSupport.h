#pragma once

// What every benchmark program shares: its command line, the files it reads and the median it reports.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tarvo::bench {

struct BenchArguments {
    int rounds = 9;
    std::vector<std::string> files;
};

// "<program> [--rounds N] FILE...": exits with 2 and the usage when no file is given.
inline BenchArguments parseBenchArguments(int argc, char** argv, const char* program) {
    BenchArguments arguments;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            arguments.rounds = std::max(1, std::atoi(argv[++i]));
        else
            arguments.files.push_back(argv[i]);
    }
    if (arguments.files.empty()) {
        std::fprintf(stderr, "usage: %s [--rounds N] FILE...\n", program);
        std::exit(2);
    }
    return arguments;
}

inline std::vector<std::uint8_t> readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", name.c_str());
        std::exit(1);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace tarvo::bench
