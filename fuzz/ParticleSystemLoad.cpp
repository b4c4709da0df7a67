// Reads arbitrary bytes as a particle system file (the resource header, every field of its version and the
// texture name, which the resource factory resolves to nothing here), then runs an emitter of it for a few
// steps, so that settings from outside also reach the emission and the simulation.
#include <cstddef>
#include <cstdint>
#include <new>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    // Small emitters keep each input quick, whatever count the file asks for.
    GFXParticleSystem::SetMaxParticlesPerEmitter(64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 12)) return 0;
    GFXParticleSystem* system = FuzzSupport::NewServedResource<GFXParticleSystem>(
        kResourceTypeParticle, "Resources/Particles/Fuzz.par", data, size);
    if (system == nullptr) return 0;
    if (system->LoadAndNotify()) {
        GFXParticleSystemInstance emitter;
        emitter.SetParticleSystem(system);
        emitter.Start();
        for (int step = 0; step < 4; ++step) emitter.Update(0.05f, true, nullptr);
    }
    system->Release();
    return 0;
}
