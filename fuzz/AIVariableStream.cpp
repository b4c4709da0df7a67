// Reads a script value from arbitrary bytes through the AI variable stream, then copies and compares what
// came back, and writes it back: what it writes reads back as a value that writes the same bytes again (the first
// writing may differ from the input's bytes, and from the next, where the input held a document whose text the
// XML reader takes leniently, such as an attribute without a name). Bytes are served from memory (a written value
// is kept in memory too: its save is never made); no Kernel runs, so template names find no resource.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/ReaderProbes.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

using namespace Nalvora::EngineCore;

// The harness's names in a namespace of their own: the test build compiles it in one unit with other harnesses.
namespace AIVariableStreamHarness {

// Reads the value from the bytes served as "value.bin".
void ReadServed(AIVariable& value) {
    File file;
    if (!file.OpenForLoad("value.bin", true)) return;
    value.Read(file);
    file.Close();
}

// The bytes the value writes into a file opened for saving without a reservation, which is then closed
// without saving.
std::string Written(const AIVariable& value) {
    File file;
    if (!file.OpenForSave("written.bin", true, 0)) std::abort();
    value.Write(file);
    const Buffer& content = file.GetConstBuffer();
    const std::string bytes(reinterpret_cast<const char*>(content.GetData()), content.GetSize());
    file.CloseWithoutSaving();
    return bytes;
}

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
    AIVariable value;
    ReadServed(value);
    AIVariable copy(value);
    AIVariable::IsEqual(value, copy);

    served.Serve(Written(value));
    AIVariable again;
    ReadServed(again);
    const std::string written = Written(again);
    served.Serve(written);
    AIVariable last;
    ReadServed(last);
    if (Written(last) != written) std::abort();
    return 0;
}

}  // namespace AIVariableStreamHarness
