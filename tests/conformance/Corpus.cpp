/*
 * Lists the corpus GIFs, reads their bytes and loads them into images for the conformance tests.
 * The listing gives paths relative to the corpus folder, the same form the reader takes.
 */
#include "tests/conformance/Corpus.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/core/Streams.h"

namespace tarvo::testing {

std::filesystem::path corpusDir() { return TARVO_CORPUS_DIR; }

std::vector<std::string> corpusGIFs() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpusDir()))
        if (entry.is_regular_file() && entry.path().extension() == ".gif")
            files.push_back(std::filesystem::relative(entry.path(), corpusDir()).string());
    // Directory iteration has no specified order; sorting keeps the test order stable between
    // runs.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::uint8_t> readCorpusFile(const std::filesystem::path& relative) {
    std::ifstream file(corpusDir() / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void loadBytes(TGIFImage& image, const std::vector<std::uint8_t>& bytes, std::vector<std::string>* warnings) {
    // The handler stays set after the load, so the vector must outlive later warnings of the
    // image.
    if (warnings)
        image.warningHandler = [warnings](TObject&, int, const std::string& message) { warnings->push_back(message); };
    TMemoryStream stream(bytes);
    image.loadFromStream(stream);
}

std::string testNameOf(const std::string& path) {
    std::string name;
    // gtest takes just letters, digits and underscores in parameter names.
    for (const char c : path) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

}  // namespace tarvo::testing
