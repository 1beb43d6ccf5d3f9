#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gif/GIFImage.h"

namespace tarvo::testing {

// The folder of the GIFs that others wrote, copied into the repository with their licences.
std::filesystem::path corpusDir();

// Every .gif below the corpus folder, as paths relative to it, sorted.
std::vector<std::string> corpusGIFs();

std::vector<std::uint8_t> readCorpusFile(const std::filesystem::path& relative);

// Loads bytes into an image from a memory stream, collecting the warnings.
void loadBytes(TGIFImage& image, const std::vector<std::uint8_t>& bytes, std::vector<std::string>* warnings = nullptr);

// A readable test name made of a file name.
std::string testNameOf(const std::string& path);

}  // namespace tarvo::testing
