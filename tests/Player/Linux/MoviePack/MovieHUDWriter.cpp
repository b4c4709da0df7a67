// Writes the movie pack's resources into a staged pack folder: the movie "Red" (64 x 64 solid red frames at 25
// frames per second for ten seconds, with a 440 Hz sound track), made by the movie tests' generator, and, with the
// engine's own template writer, the template "MovieHUD": one movie component showing "Red" over the middle half of
// the view, drawn above every other root component (z-order 255).
//
//   MovieHUDWriter STAGE
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MovieTestSupport.h"
#include "../StageKernel.h"

using namespace Nalvora::EngineCore;

namespace {

bool WriteMovie(const std::string& stage) {
    MovieTestSupport::MovieRecipe recipe;
    recipe.width = 64;
    recipe.height = 64;
    recipe.frames = 250;
    recipe.toneHz = 440.0f;
    recipe.top = recipe.bottom = [](uint32_t) { return MovieTestSupport::kRed; };
    std::ofstream out(stage + "Resources/Movies/Red.ogg", std::ios::binary);
    out << MovieTestSupport::GenerateMovie(recipe);
    return static_cast<bool>(out);
}

bool WriteMovieHUD() {
    ResourceFactory* factory = GetResourceFactory();
    HUDTemplate* hud = static_cast<HUDTemplate*>(factory->CreateResource(kResourceTypeHUD, String("MovieHUD")));
    if (hud == nullptr) return false;
    // Only its name is written: the template refers to the movie by name.
    MOVMovie* movie = static_cast<MOVMovie*>(factory->CreateResource(kResourceTypeMovie, String("Red")));
    HUDTemplate::ElementDesc* screen = hud->AddElement(String("Screen"), kComponentTypeMovie);
    bool isWritten = screen != nullptr && movie != nullptr;
    if (isWritten) {
        screen->flags = HUDTemplate::kFlagVisible;
        screen->origin = kOriginCenter;
        screen->position = Vector2(0.0f, 0.0f);
        screen->size = Vector2(1.0f, 1.0f);
        screen->opacity = 255;
        screen->uvScale = Vector2(1.0f, 1.0f);
        screen->addressingModeU = 1;
        screen->addressingModeV = 1;
        screen->backgroundColor = 0xFFFFFFFFu;
        screen->foregroundColor = 0xFFFFFFFFu;
        screen->borderColor = 0x00000000u;
        screen->zOrder = 255;
        screen->movie = movie;
        movie = nullptr;
        isWritten = hud->Save(String());
    }
    if (movie != nullptr) movie->Release();
    hud->Release();
    return isWritten;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: MovieHUDWriter STAGE\n", stderr);
        return 2;
    }
    const std::string stage = std::string(argv[1]) + "/";
    std::error_code error;
    std::filesystem::create_directories(stage + "Resources/HUD", error);
    std::filesystem::create_directories(stage + "Resources/Movies", error);
    Kernel* kernel = TestFixtures::StartStageKernel(stage);
    const bool isWritten = WriteMovie(stage) && WriteMovieHUD();
    TestFixtures::StopStageKernel(kernel);
    if (!isWritten) {
        std::fprintf(stderr, "MovieHUDWriter: could not write the movie pack's resources into %s\n", stage.c_str());
        return 1;
    }
    return 0;
}
