// Writes the HUD native pack's movie "Blink" into a staged pack folder: 64 x 64 frames at 25 frames per second for
// ten seconds whose top half is red and bottom half blue, swapped every twelve frames, made by the movie tests'
// generator; and its plain red texture "NativeRed".
//   HUDNativeMovieWriter STAGE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "DemoTerrain.h"
#include "EngineCore/LowLevel/Movie/MovieTestSupport.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: HUDNativeMovieWriter STAGE\n", stderr);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/Resources/Movies";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    MovieTestSupport::MovieRecipe recipe;
    recipe.width = 64;
    recipe.height = 64;
    recipe.frames = 250;
    recipe.top = [](uint32_t frame) { return frame / 12 % 2 == 0 ? MovieTestSupport::kRed : MovieTestSupport::kBlue; };
    recipe.bottom = [](uint32_t frame) { return frame / 12 % 2 == 0 ? MovieTestSupport::kBlue : MovieTestSupport::kRed; };
    std::ofstream out(folder + "/Blink.ogg", std::ios::binary);
    out << MovieTestSupport::GenerateMovie(recipe);
    if (!out) {
        std::fprintf(stderr, "HUDNativeMovieWriter: could not write %s/Blink.ogg\n", folder.c_str());
        return 1;
    }
    const uint8_t red[3] = {255, 0, 0};
    if (!DemoTerrain::WriteTexture(std::string(argv[1]) + "/", "NativeRed", red)) {
        std::fprintf(stderr, "HUDNativeMovieWriter: could not write the texture NativeRed into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
