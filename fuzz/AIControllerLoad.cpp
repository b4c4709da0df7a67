// Reads an AI controller record from arbitrary bytes: each model it names is served as one small model file
// declaring a number, a string and a table variable (so initial values are read into instances), then the
// controller is reset, copied and asked for its dependencies. Bytes are served from memory; the Kernel gets
// a resource factory of the harness's own and is not otherwise started.
#include <cstddef>
#include <cstdint>
#include <string>

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/ReaderProbes.h"
#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

using namespace Nalvora::EngineCore;

namespace {

// A version 10 model file with the variables name (string), path (table) and speed (number): per variable a
// section holding its name, type, first text, value, two bytes and second text.
std::string ModelFile() {
    TestFixtures::FileBytes bytes;
    bytes.Str("NcX").U8(10).U32(0).U32(3);
    const struct {
        const char* name;
        uint8_t type;
    } variables[] = {{"name", 2}, {"path", 4}, {"speed", 1}};
    for (const auto& variable : variables) {
        bytes.Begin().Str(variable.name).U32(variable.type).Str("");
        if (variable.type == 1) bytes.F32(0.0f);
        if (variable.type == 2) bytes.Str("");
        if (variable.type == 4) bytes.U32(0);
        bytes.U8(0).U8(0).Str("").End();
    }
    return bytes.U32(0).U32(0).Str("").U32(0).Get();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    TestFixtures::UseOwnResourceFactory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    static const std::string model = ModelFile();
    TestFixtures::ServedFile served;
    served.Serve(data, size);
    served.ServeFor(".aim", model);
    File file;
    if (!file.OpenForLoad("Record.bin", true)) return 0;
    AIController controller;
    controller.Load(file);
    controller.ResetAll();
    AIController copy;
    copy.CopyFrom(&controller);
    ResourceRefArray list;
    controller.CollectDependencies(kResourceTypeAll, list, false);
    return 0;
}
