// Loads a Script from an arbitrary "lub" file (compiled as source, or admitted as a precompiled chunk when
// the last byte is odd), then runs every scan and text operation on what loaded. Bytes are served from memory.
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/AI/ReaderProbeOperations.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::Mute();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    TestFixtures::ServedFile served;
    served.Serve(data, size);
    Resource* resource = nullptr;
    if (!Script::Create(&resource)) return 0;
    Script* script = static_cast<Script*>(resource);
    script->SetName(String("Fuzz_Handler_onInit"));
    // Admitted precompiled bytes are only kept and scanned, never run.
    Script::SetAllowCompiledScripts(size > 0 && (data[size - 1] & 1) != 0);
    if (script->LoadAndNotify()) TestFixtures::RunEveryScriptOperation(*script);
    Script::SetAllowCompiledScripts(false);
    script->Release();
    return 0;
}
