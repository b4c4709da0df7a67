// Command-line pack writer: builds a .vxk pack from every file below a folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PackWriter/PackWriter.h"

namespace {

// Turns the command line into a single PackWriter run. One pass over the arguments collects
// options and operands, the compression method is settled after it, and then the folder is added
// and the pack written. Bad arguments return 2 before a writer exists, a failed add or write
// returns 1, and success or --help returns 0.
const char kUsage[] =
    "Usage: PackWriter [--version N] [--compression zlib|lzma|ucl|raw] [--raw SUFFIX]... FOLDER OUTPUT.vxk\n"
    "  --version N        pack format version, 0 to 6 (default 6)\n"
    "  --compression M    how entries are compressed (default: ucl for versions 0-2, zlib otherwise);\n"
    "                     raw stores every entry as it is (version 4 and later)\n"
    "  --raw SUFFIX       store files whose name ends with SUFFIX raw, such as --raw .ogg (version 4 and later)\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using Nalvora::Tools::PackCompression;
    int version = 6;
    std::string compression;
    std::vector<std::string> rawSuffixes;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        // An option given last has no value, so it skips its own branch and reaches the
        // leading-dash check, which returns the usage error.
        if (argument == "--version" && hasValue) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            // The end check turns down trailing characters, as in "6x"; a number too large for
            // long comes back as LONG_MAX and fails the range check.
            if (end == nullptr || *end != '\0' || value < 0 || value > 6) return Usage();
            version = static_cast<int>(value);
        } else if (argument == "--compression" && hasValue) {
            compression = argv[++i];
        } else if (argument == "--raw" && hasValue) {
            rawSuffixes.push_back(argv[++i]);
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!argument.empty() && argument[0] == '-') {
            return Usage();
        } else {
            operands.push_back(argument);
        }
    }
    if (operands.size() != 2) return Usage();

    // Chosen after the loop so that --version and --compression may come in either order: version
    // 2 alone gives kUCL, version 3 alone kZLIB.
    PackCompression method = version <= 2 ? PackCompression::kUCL : PackCompression::kZLIB;
    if (compression == "zlib") {
        method = PackCompression::kZLIB;
    } else if (compression == "lzma") {
        method = PackCompression::kLZMA;
    } else if (compression == "ucl") {
        method = PackCompression::kUCL;
    } else if (compression == "raw") {
        method = PackCompression::kRaw;
    } else if (!compression.empty()) {
        return Usage();
    }

    Nalvora::Tools::PackWriter writer(static_cast<uint8_t>(version), method);
    // A failed AddFolder skips WriteFile, so the error printed belongs to the step that failed.
    if (!writer.AddFolder(operands[0], rawSuffixes) || !writer.WriteFile(operands[1])) {
        std::fprintf(stderr, "PackWriter: %s\n", writer.GetError().c_str());
        return 1;
    }
    std::printf("PackWriter: %zu entries written to %s\n", writer.GetEntryCount(), operands[1].c_str());
    return 0;
}
