// Writes the capture pack's HUD template into a staged pack folder with the engine's own template writer: the
// template "CaptureHUD" holds one camera picture component (kind 10) over the whole view, its background 0x304050FF,
// drawn above every other root component (z-order 255).
//
//   CaptureHUDWriter STAGE
#include <cstdio>
#include <filesystem>
#include <string>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "../StageKernel.h"

using namespace Nalvora::EngineCore;

namespace {

bool WriteCaptureHUD() {
    ResourceFactory* factory = GetResourceFactory();
    HUDTemplate* hud = static_cast<HUDTemplate*>(factory->CreateResource(kResourceTypeHUD, String("CaptureHUD")));
    if (hud == nullptr) return false;
    HUDTemplate::ElementDesc* camera = hud->AddElement(String("Camera"), kComponentTypeVideoCapture);
    bool isWritten = camera != nullptr;
    if (isWritten) {
        camera->flags = HUDTemplate::kFlagVisible;
        camera->origin = kOriginCenter;
        camera->position = Vector2(0.0f, 0.0f);
        camera->size = Vector2(2.0f, 2.0f);
        camera->opacity = 255;
        camera->uvScale = Vector2(1.0f, 1.0f);
        camera->addressingModeU = 1;
        camera->addressingModeV = 1;
        camera->backgroundColor = 0x304050FFu;
        camera->foregroundColor = 0xFFFFFFFFu;
        camera->borderColor = 0x00000000u;
        camera->zOrder = 255;
        isWritten = hud->Save(String());
    }
    hud->Release();
    return isWritten;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: CaptureHUDWriter STAGE\n", stderr);
        return 2;
    }
    const std::string stage = std::string(argv[1]) + "/";
    std::error_code error;
    std::filesystem::create_directories(stage + "Resources/HUD", error);
    Kernel* kernel = TestFixtures::StartStageKernel(stage);
    const bool isWritten = WriteCaptureHUD();
    TestFixtures::StopStageKernel(kernel);
    if (!isWritten) {
        std::fprintf(stderr, "CaptureHUDWriter: could not write the template CaptureHUD into %s\n", stage.c_str());
        return 1;
    }
    return 0;
}
