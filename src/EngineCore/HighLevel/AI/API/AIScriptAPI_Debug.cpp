// The script package "debug": the engine's memory and last-frame statistics, the lists of GPU programs and the
// means to compile or rebuild them, dumps of the loaded resources and models to the log, and the display of the
// occlusion test volumes. Line drawing is accepted and draws nothing. Plug-ins reach the statistics, the lists, the
// dumps and the filter through natives that share their bodies.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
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
template <class Call>
int DrawLine(Call& call) {
    return call.ReturnNothing();
}

template <class Call>
int GetTotalMemoryUsed(Call& call) {
    return call.ReturnUnsigned(Memory::GetAllocatedBytes());
}

template <class Call>
int GetGraphicMemoryUsed(Call& call) {
    return call.ReturnWide(static_cast<double>(Memory::GetGraphicBytes()));
}

// A count of the device's last frame; 0 without a device. The device copies its running counts at the end of
// each frame it presents, so two reads in one frame agree.
template <class Call, uint32_t (GFXDevice::*Counter)() const>
int GetLastFrameCount(Call& call) {
    const GFXDevice* device = Device();
    return call.ReturnUnsigned(device != nullptr ? (device->*Counter)() : 0u);
}

// Seconds of the device's last frame; 0 without a device.
template <class Call, float (GFXDevice::*Time)() const>
int GetLastFrameTime(Call& call) {
    const GFXDevice* device = Device();
    return call.ReturnNumber(device != nullptr ? (device->*Time)() : 0.0f);
}

// A list of programs, "" without a device.
template <class Call>
int GetFailedToCompileShaderList(Call& call) {
    const GFXDevice* device = Device();
    return call.ReturnString(device != nullptr ? device->GetFailedToCompileShaderList() : String());
}

template <class Call>
int GetCompiledShaderList(Call& call) {
    const GFXDevice* device = Device();
    return call.ReturnString(device != nullptr ? device->GetCompiledShaderList(false) : String());
}

// The program names of argument 1 ("" for what is no text).
template <class Call>
String ListArgument(const Call& call) {
    const char* list = call.Text(1);
    return list != nullptr ? String(list) : String();
}

template <class Call>
int GetEstimatedShaderVariations(Call& call) {
    const GFXDevice* device = Device();
    return call.ReturnString(device != nullptr ? device->GetEstimatedShaderVariations(ListArgument(call)) : String());
}

// debug.compileShaderList ( sList ): only a device that draws can compile.
template <class Call>
int CompileShaderList(Call& call) {
    GFXDevice* device = Device();
    if (device != nullptr && device->IsInitialized()) device->CompileShaderList(ListArgument(call));
    return call.ReturnNothing();
}

template <class Call>
int DestroyAllShaders(Call& call) {
    GFXDevice* device = Device();
    if (device != nullptr && device->IsInitialized()) device->ReloadShaders(kShaderReloadBudget);
    return call.ReturnNothing();
}

template <class Call>
int DumpLoadedResources(Call& call) {
    const ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (factory != nullptr) factory->Dump();
    return call.ReturnNothing();
}

template <class Call>
int DumpLoadedModels(Call& call) {
    const ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
    if (factory != nullptr) factory->Dump();
    return call.ReturnNothing();
}

// debug.setDisplayFilter ( kFilter, bEnable ): shows or hides the occlusion test volumes, making the renderer
// when the device is ready for one; any other filter (truncated toward zero: 1.7 is 1) does nothing.
template <class Call>
int SetDisplayFilter(Call& call) {
    if (call.Integer(1) != kDisplayFilterOcclusionVolumes) return call.ReturnNothing();
    const bool show = call.Boolean(2);
    Renderer* renderer = Kernel::GetInstance()->GetRenderer();
    OcclusionQueryManager* occlusion = renderer != nullptr ? renderer->GetOcclusionQueryManager() : nullptr;
    if (occlusion != nullptr) occlusion->SetShowVolumes(show);
    return call.ReturnNothing();
}

template <class Call>
constexpr auto GetDrawCalls = GetLastFrameCount<Call, &GFXDevice::GetLastFrameDrawCalls>;
template <class Call>
constexpr auto GetTriangles = GetLastFrameCount<Call, &GFXDevice::GetLastFrameTriangles>;
template <class Call>
constexpr auto GetVertices = GetLastFrameCount<Call, &GFXDevice::GetLastFrameVertices>;
template <class Call>
constexpr auto GetCompiledShaders = GetLastFrameCount<Call, &GFXDevice::GetLastFrameCompiledPrograms>;
template <class Call>
constexpr auto GetLinkedShaders = GetLastFrameCount<Call, &GFXDevice::GetLastFrameLinkedPrograms>;
template <class Call>
constexpr auto GetCompileTime = GetLastFrameTime<Call, &GFXDevice::GetLastFrameCompileTime>;
template <class Call>
constexpr auto GetLinkTime = GetLastFrameTime<Call, &GFXDevice::GetLastFrameLinkTime>;

const ScriptAPIFunction kDebugFunctions[] = {
    {"drawLine", Shared<DrawLine<ScriptCall>>, "", "x1, y1, z1, x2, y2, z2, r, g, b, a", "", 0},
    {"getTotalMemoryUsed", Shared<GetTotalMemoryUsed<ScriptCall>>, "nBytes", "", "", 0},
    {"getGraphicMemoryUsed", Shared<GetGraphicMemoryUsed<ScriptCall>>, "nBytes", "", "", 0},
    {"getLastFrameTotalDrawCalls", Shared<GetDrawCalls<ScriptCall>>, "nCount", "", "", 0},
    {"getLastFrameTotalTriangles", Shared<GetTriangles<ScriptCall>>, "nCount", "", "", 0},
    {"getLastFrameTotalVertices", Shared<GetVertices<ScriptCall>>, "nCount", "", "", 0},
    {"getLastFrameTotalCompiledShaders", Shared<GetCompiledShaders<ScriptCall>>, "nCount", "", "", 0},
    {"getLastFrameTotalLinkedShaders", Shared<GetLinkedShaders<ScriptCall>>, "nCount", "", "", 0},
    {"getLastFrameTotalShaderCompileTime", Shared<GetCompileTime<ScriptCall>>, "nTime", "", "", 0},
    {"getLastFrameTotalShaderLinkTime", Shared<GetLinkTime<ScriptCall>>, "nTime", "", "", 0},
    {"getFailedToCompileShaderList", Shared<GetFailedToCompileShaderList<ScriptCall>>, "sList", "", "", 0},
    {"getCompiledShaderList", Shared<GetCompiledShaderList<ScriptCall>>, "sList", "", "", 0},
    {"getEstimatedShaderVariations", Shared<GetEstimatedShaderVariations<ScriptCall>>, "sList", "sList", "", 0},
    {"compileShaderList", Shared<CompileShaderList<ScriptCall>>, "", "sList", "", 0},
    {"destroyAllShaders", Shared<DestroyAllShaders<ScriptCall>>, "", "", "", 1},
    {"dumpLoadedResources", Shared<DumpLoadedResources<ScriptCall>>, "", "", "", 0},
    {"dumpLoadedModels", Shared<DumpLoadedModels<ScriptCall>>, "", "", "", 0},
    {"setDisplayFilter", Shared<SetDisplayFilter<ScriptCall>>, "", "kFilter, bEnable", "", 1},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kDebugConstants[] = {
    {"kDisplayFilterOcclusionVolumes", Q3VX::AIVariable::Number(1.0f), 1},
    kScriptAPIConstantEnd,
};

// The package's natives by slot of the engine function table.
const ScriptAPINative kDebugNatives[] = {
    {AISlot::kDebugDrawLine, Native_debug_drawLine},
    {AISlot::kDebugGetTotalMemoryUsed, Native<GetTotalMemoryUsed<NativeCall>>},
    {AISlot::kDebugGetLastFrameTotalDrawCalls, Native<GetDrawCalls<NativeCall>>},
    {AISlot::kDebugGetLastFrameTotalTriangles, Native<GetTriangles<NativeCall>>},
    {AISlot::kDebugGetLastFrameTotalVertices, Native<GetVertices<NativeCall>>},
    {AISlot::kDebugGetFailedToCompileShaderList, Native<GetFailedToCompileShaderList<NativeCall>>},
    {AISlot::kDebugGetLastFrameTotalCompiledShaders, Native<GetCompiledShaders<NativeCall>>},
    {AISlot::kDebugGetLastFrameTotalLinkedShaders, Native<GetLinkedShaders<NativeCall>>},
    {AISlot::kDebugGetLastFrameTotalShaderCompileTime, Native<GetCompileTime<NativeCall>>},
    {AISlot::kDebugGetLastFrameTotalShaderLinkTime, Native<GetLinkTime<NativeCall>>},
    {AISlot::kDebugGetCompiledShaderList, Native<GetCompiledShaderList<NativeCall>>},
    {AISlot::kDebugGetEstimatedShaderVariations, Native<GetEstimatedShaderVariations<NativeCall>>},
    {AISlot::kDebugCompileShaderList, Native<CompileShaderList<NativeCall>>},
    {AISlot::kDebugDumpLoadedModels, Native<DumpLoadedModels<NativeCall>>},
    {AISlot::kDebugDumpLoadedResources, Native<DumpLoadedResources<NativeCall>>},
    {AISlot::kDebugSetDisplayFilter, Native<SetDisplayFilter<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Debug::AIScriptAPI_Debug()
    : StaticScriptAPIPackage("debug", kDebugFunctions, kDebugConstants, kDebugNatives) {}

AIScriptAPI_Debug& AIScriptAPI_Debug::GetInstance() {
    static AIScriptAPI_Debug instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
