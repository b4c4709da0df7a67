// Writes the script test pack's pixel map PaintCanvas (256 x 256, Resources/PixelMaps/PaintCanvas.pmp) into a
// staged pack folder with the engine's own writer (GFXPixelMap::Save), for the paint chunk to make the scene's
// background and paint. The Kernel's graphic device runs the NULL driver, which gives the map its texture.
//
//   PaintCanvasWriter STAGE
#include <cstdio>
#include <filesystem>
#include <string>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "../StageKernel.h"

using namespace Nalvora::EngineCore;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: PaintCanvasWriter STAGE\n", stderr);
        return 2;
    }
    const std::string stage = std::string(argv[1]) + "/";
    std::error_code error;
    std::filesystem::create_directories(stage + "Resources/PixelMaps", error);
    Kernel* kernel = TestFixtures::StartStageKernel(stage);
    GFXDevice* device = kernel->GetGraphicDevice();
    bool isWritten = device != nullptr && device->Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1);
    if (isWritten) {
        Resource* resource = kernel->GetResourceFactory()->CreateResource(kResourceTypePixelMap, String("PaintCanvas"));
        GFXPixelMap* canvas = static_cast<GFXPixelMap*>(resource);
        isWritten = canvas != nullptr && canvas->SetSize(256, 256) && canvas->Save(String());
        if (canvas != nullptr) canvas->Release();
    }
    TestFixtures::StopStageKernel(kernel);
    if (!isWritten) {
        std::fprintf(stderr, "PaintCanvasWriter: could not write the pixel map into %s\n", stage.c_str());
        return 1;
    }
    return 0;
}
