// Reads a script value from arbitrary bytes through the AI variable stream, then copies and compares what
// came back. Bytes are served from memory; no Kernel runs, so template names find no resource.
#include <cstddef>
#include <cstdint>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/ReaderProbes.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Log::Mute();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    TestFixtures::ServedFile served;
    served.Serve(data, size);
    File file;
    if (!file.OpenForLoad("value.bin", true)) return 0;
    AIVariable value;
    value.Read(file);
    file.Close();
    AIVariable copy(value);
    AIVariable::IsEqual(value, copy);
    return 0;
}
