// Replays a harness's corpus through its entry point, so that the sanitizer test build keeps what fuzzing
// found: FuzzReplay NAME FOLDER runs every file below FOLDER (in name order) and fails when none exists.
#include "FuzzReplay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: FuzzReplay NAME CORPUS_FOLDER\n");
        return 2;
    }
    const FuzzHarness* harness = nullptr;
    for (const FuzzHarness* h = kFuzzHarnesses; h->name; ++h) {
        if (std::strcmp(h->name, argv[1]) == 0) harness = h;
    }
    if (!harness) {
        std::fprintf(stderr, "FuzzReplay: no harness named '%s'\n", argv[1]);
        return 2;
    }

    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[2], error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    if (error || files.empty()) {
        std::fprintf(stderr, "FuzzReplay: no corpus files in '%s'\n", argv[2]);
        return 1;
    }
    std::sort(files.begin(), files.end());

    if (harness->initialize) {
        int initArgc = 1;
        char** initArgv = argv;
        harness->initialize(&initArgc, &initArgv);
    }
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A copy of exactly the file's size, so that AddressSanitizer sees any read past its end.
        std::vector<uint8_t> data(bytes.begin(), bytes.end());
        harness->testOneInput(data.empty() ? nullptr : data.data(), data.size());
    }
    std::printf("FuzzReplay %s: %zu inputs\n", harness->name, files.size());
    return 0;
}
