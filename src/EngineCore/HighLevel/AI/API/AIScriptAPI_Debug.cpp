// The script package "debug": the engine's memory and last-frame statistics, the lists of GPU programs and the
// means to compile or rebuild them, dumps of the loaded resources and models to the log, and the display of the
// occlusion test volumes. Line drawing is accepted and draws nothing.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Nalvora {
namespace EngineCore {

int Native_debug_drawLine(int, const Q3VX::AIVariable*, Q3VX::AIVariable*) { return 0; }

namespace {

// The one display filter: the occlusion test volumes.
constexpr int32_t kDisplayFilterOcclusionVolumes = 1;
// Seconds destroyAllShaders may spend creating the programs again; the rest is made on first use.
constexpr float kShaderReloadBudget = 3.0f;

GFXDevice* Device() { return Kernel::GetInstance()->GetGraphicDevice(); }

// debug.drawLine ( x1, y1, z1, x2, y2, z2, r, g, b, a ).
int DrawLine(lua_State*) { return 0; }

int GetTotalMemoryUsed(lua_State* state) {
    lua_pushnumber(state, Memory::GetAllocatedBytes());
    return 1;
}

int GetGraphicMemoryUsed(lua_State* state) {
    lua_pushnumber(state, Memory::GetGraphicBytes());
    return 1;
}

// A counter of the device's last frame; 0 without a device.
template <typename T, T (GFXDevice::*Counter)() const>
int GetLastFrameCounter(lua_State* state) {
    const GFXDevice* device = Device();
    lua_pushnumber(state, device != nullptr ? (device->*Counter)() : T(0));
    return 1;
}

// A list of programs, "" without a device.
int GetFailedToCompileShaderList(lua_State* state) {
    const GFXDevice* device = Device();
    PushScriptString(state, device != nullptr ? device->GetFailedToCompileShaderList() : String());
    return 1;
}

int GetCompiledShaderList(lua_State* state) {
    const GFXDevice* device = Device();
    PushScriptString(state, device != nullptr ? device->GetCompiledShaderList(false) : String());
    return 1;
}

// The program names of argument 1 ("" for what is no text).
String ListArgument(lua_State* state) {
    const char* list = ReadScriptString(state, 1);
    return list != nullptr ? String(list) : String();
}

int GetEstimatedShaderVariations(lua_State* state) {
    const GFXDevice* device = Device();
    PushScriptString(state, device != nullptr ? device->GetEstimatedShaderVariations(ListArgument(state)) : String());
    return 1;
}

// debug.compileShaderList ( sList ): only a device that draws can compile.
int CompileShaderList(lua_State* state) {
    GFXDevice* device = Device();
    if (device != nullptr && device->IsInitialized()) device->CompileShaderList(ListArgument(state));
    return 0;
}

int DestroyAllShaders(lua_State*) {
    GFXDevice* device = Device();
    if (device != nullptr && device->IsInitialized()) device->ReloadShaders(kShaderReloadBudget);
    return 0;
}

int DumpLoadedResources(lua_State*) {
    const ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory != nullptr) factory->Dump();
    return 0;
}

int DumpLoadedModels(lua_State*) {
    const ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    if (factory != nullptr) factory->Dump();
    return 0;
}

// debug.setDisplayFilter ( kFilter, bEnable ): shows or hides the occlusion test volumes, making the renderer
// when the device is ready for one; any other filter does nothing.
int SetDisplayFilter(lua_State* state) {
    if (ReadScriptInteger(state, 1) != kDisplayFilterOcclusionVolumes) return 0;
    Renderer* renderer = Kernel::GetInstance()->GetRenderer();
    OcclusionQueryManager* occlusion = renderer != nullptr ? renderer->GetOcclusionQueryManager() : nullptr;
    if (occlusion != nullptr) occlusion->SetShowVolumes(ReadScriptBoolean(state, 2));
    return 0;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

const ScriptAPIFunction kFunctions[] = {
    {"drawLine", Guarded<DrawLine>, "", "x1, y1, z1, x2, y2, z2, r, g, b, a", "", 0},
    {"getTotalMemoryUsed", Guarded<GetTotalMemoryUsed>, "nBytes", "", "", 0},
    {"getGraphicMemoryUsed", Guarded<GetGraphicMemoryUsed>, "nBytes", "", "", 0},
    {"getLastFrameTotalDrawCalls", Guarded<GetLastFrameCounter<uint32_t, &GFXDevice::GetLastFrameDrawCalls>>,
     "nCount", "", "", 0},
    {"getLastFrameTotalTriangles", Guarded<GetLastFrameCounter<uint32_t, &GFXDevice::GetLastFrameTriangles>>,
     "nCount", "", "", 0},
    {"getLastFrameTotalVertices", Guarded<GetLastFrameCounter<uint32_t, &GFXDevice::GetLastFrameVertices>>,
     "nCount", "", "", 0},
    {"getLastFrameTotalCompiledShaders",
     Guarded<GetLastFrameCounter<uint32_t, &GFXDevice::GetLastFrameCompiledPrograms>>, "nCount", "", "", 0},
    {"getLastFrameTotalLinkedShaders",
     Guarded<GetLastFrameCounter<uint32_t, &GFXDevice::GetLastFrameLinkedPrograms>>, "nCount", "", "", 0},
    {"getLastFrameTotalShaderCompileTime", Guarded<GetLastFrameCounter<float, &GFXDevice::GetLastFrameCompileTime>>,
     "nTime", "", "", 0},
    {"getLastFrameTotalShaderLinkTime", Guarded<GetLastFrameCounter<float, &GFXDevice::GetLastFrameLinkTime>>,
     "nTime", "", "", 0},
    {"getFailedToCompileShaderList", Guarded<GetFailedToCompileShaderList>, "sList", "", "", 0},
    {"getCompiledShaderList", Guarded<GetCompiledShaderList>, "sList", "", "", 0},
    {"getEstimatedShaderVariations", Guarded<GetEstimatedShaderVariations>, "sList", "sList", "", 0},
    {"compileShaderList", Guarded<CompileShaderList>, "", "sList", "", 0},
    {"destroyAllShaders", Guarded<DestroyAllShaders>, "", "", "", 1},
    {"dumpLoadedResources", Guarded<DumpLoadedResources>, "", "", "", 0},
    {"dumpLoadedModels", Guarded<DumpLoadedModels>, "", "", "", 0},
    {"setDisplayFilter", Guarded<SetDisplayFilter>, "", "kFilter, bEnable", "", 1},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kConstants[] = {
    {"kDisplayFilterOcclusionVolumes", Q3VX::AIVariable::Number(1.0f), 1},
    kScriptAPIConstantEnd,
};

// The package's natives by slot of the engine function table.
const ScriptAPINative kNatives[] = {
    {191, Native_debug_drawLine},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Debug::AIScriptAPI_Debug() : StaticScriptAPIPackage("debug", kFunctions, kConstants, kNatives) {}

AIScriptAPI_Debug& AIScriptAPI_Debug::GetInstance() {
    static AIScriptAPI_Debug instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
