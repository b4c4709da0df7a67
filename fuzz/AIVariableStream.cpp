// Reads arbitrary bytes as a stream of script values (AIVariable::Read: numbers, strings, booleans, nested
// tables and XML documents named by template or given as text) and writes each value read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzSupport::ServeFile("fuzz.var", data, size);
    File file;
    if (!file.OpenForLoad("fuzz.var", true)) return 0;
    const std::string written = FuzzSupport::TemporaryFolder() + "written.var";
    File out;
    const bool isWriting = out.OpenForSave(written.c_str(), true, 0);
    // Values one after the other until the bytes run out.
    for (int i = 0; i < 16 && !file.HasReadFailed() && file.GetPosition() < file.GetConstBuffer().GetSize(); ++i) {
        AIVariable variable;
        variable.Read(file);
        if (isWriting) variable.Write(out);
    }
    file.Close();
    out.Close();
    return 0;
}
