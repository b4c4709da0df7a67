// Reads arbitrary bytes as the player's configuration file and, split at zero bytes, as its command line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Player/Linux/PlayerSettings.h"
#include "FuzzSupport.h"

using namespace Nalvora::Player;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (64u << 10)) return 0;
    PlayerSettings settings;
    InitPlayerSettings(settings, 1920, 1080);
    std::vector<char> text(data, data + size);
    FILE* file = fmemopen(text.data(), text.size(), "r");
    if (file != nullptr) {
        ReadPlayerConfigFile(file, settings);
        std::fclose(file);
    }

    // The command line: the program name, then the input's pieces between zero bytes.
    std::vector<std::string> pieces(1, "Q3VEngine");
    std::string piece;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(static_cast<char>(data[i]));
        }
    }
    pieces.push_back(piece);
    std::vector<char*> arguments;
    for (std::string& p : pieces) arguments.push_back(&p[0]);
    arguments.push_back(nullptr);
    PlayerSettings parsed;
    InitPlayerSettings(parsed, 1920, 1080);
    ParseCommandLine(static_cast<int>(pieces.size()), arguments.data(), parsed, nullptr);
    return 0;
}
