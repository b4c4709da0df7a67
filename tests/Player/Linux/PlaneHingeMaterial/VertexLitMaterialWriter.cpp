// Writes the plane and hinge native pack's material "NativeVertexLit" into a staged pack folder with the engine's
// own writer (GFXMaterial::Save): lit by its vertex colours alone (baked lighting from the vertices), every colour of
// its own black, so that a subset shows the colours a plug-in writes into its colour buffer and nothing else.
//   VertexLitMaterialWriter STAGE
#include <cstdio>
#include <string>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "../StageKernel.h"

using namespace Nalvora::EngineCore;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: VertexLitMaterialWriter STAGE\n", stderr);
        return 2;
    }
    const std::string stage = std::string(argv[1]) + "/";
    Kernel* kernel = TestFixtures::StartStageKernel(stage);
    GFXMaterial* material = static_cast<GFXMaterial*>(
        GetResourceFactory()->CreateResource(kResourceTypeMaterial, String("NativeVertexLit")));
    bool isWritten = material != nullptr;
    if (isWritten) {
        material->SetBakedLighting(true);
        material->SetBakedLightingMode(1);
        material->SetEmissiveColor(0x000000FFu);
        material->SetAmbientColor(0x000000FFu);
        material->SetDiffuseColor(0x000000FFu);
        material->SetSpecularColor(0x000000FFu);
        isWritten = material->Save(String());
        material->Release();
    }
    TestFixtures::StopStageKernel(kernel);
    if (!isWritten) {
        std::fprintf(stderr, "VertexLitMaterialWriter: could not write the material NativeVertexLit into %s\n",
                     stage.c_str());
        return 1;
    }
    return 0;
}
