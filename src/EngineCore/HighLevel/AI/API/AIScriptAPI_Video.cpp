// The script package "video": its functions and table, each on the kernel's video capture device; plug-ins reach
// the count, the size, the flip and the stop through natives that share their bodies.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

using ObjectPackage::NativeCall;
using ObjectPackage::ScriptCall;

constexpr int64_t kMaxCaptureSide = 1024;
constexpr int64_t kMaxCaptureRate = 60;

VIDDevice* Device() { return Kernel::GetInstance()->GetVideoDevice(); }

// A device number: the truncated number's low 8 bits (256 gives 0, -1 gives 255).
uint8_t ReadDeviceIndex(lua_State* state, int index) { return static_cast<uint8_t>(ReadScriptInteger(state, index)); }

template <class Call>
int GetCaptureDeviceCount(Call& call) {
    const VIDDevice* device = Device();
    return call.ReturnUnsigned(device != nullptr ? device->GetDeviceCount() : 0);
}

// The slot's text whatever the count says ("" for a slot no device fills).
int GetCaptureDeviceNameAt(lua_State* state) {
    const VIDDevice* device = Device();
    lua_pushstring(state, device != nullptr ? device->GetDeviceName(ReadDeviceIndex(state, 1)) : "");
    return 1;
}

int SetActiveCaptureDevice(lua_State* state) {
    if (VIDDevice* device = Device()) device->SetActiveCaptureDevice(ReadDeviceIndex(state, 1));
    return 0;
}

// The map is looked up by its name as given (loaded when it is not yet); the device keeps its own reference.
int StartCaptureToPixelMap(lua_State* state) {
    VIDDevice* device = Device();
    const char* name = ReadScriptString(state, 1);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    bool started = false;
    if (device != nullptr && factory != nullptr && name != nullptr) {
        Resource* map = factory->GetResource(kResourceTypePixelMap, String(name));
        if (map != nullptr) {
            started = device->StartCaptureToPixelMap(static_cast<GFXPixelMap*>(map));
            map->Release();
        }
    }
    return PushScriptBoolean(state, started);
}

template <class Call>
int StopCapture(Call& call) {
    if (VIDDevice* device = Device()) device->StopCapture();
    return call.ReturnNothing();
}

// A side of the open capture's size (GetCaptureSize); 0 when none is open.
template <class Call, bool IsWidth>
int GetCaptureSide(Call& call) {
    uint16_t width = 0;
    uint16_t height = 0;
    if (const VIDDevice* device = Device()) device->GetCaptureSize(width, height);
    return call.ReturnUnsigned(IsWidth ? width : height);
}

template <class Call>
int GetCaptureHorizontalFlip(Call& call) {
    const VIDDevice* device = Device();
    return call.ReturnBoolean(device != nullptr && device->GetCaptureHorizontalFlip());
}

// The number truncated toward zero and held inside 0..largest (NaN gives 0).
int64_t ReadLimited(lua_State* state, int index, int64_t largest) {
    return SaturatingTruncate(ReadScriptNumber(state, index), 0, largest);
}

// Sizes held inside 0..1024 (640.7 gives 640), used at the next opening.
int SetCaptureWidth(lua_State* state) {
    if (VIDDevice* device = Device())
        device->SetCaptureWidth(static_cast<uint16_t>(ReadLimited(state, 1, kMaxCaptureSide)));
    return 0;
}

int SetCaptureHeight(lua_State* state) {
    if (VIDDevice* device = Device())
        device->SetCaptureHeight(static_cast<uint16_t>(ReadLimited(state, 1, kMaxCaptureSide)));
    return 0;
}

// Frames per second held inside 0..60; the device stores 0 as 1.
int SetCaptureRate(lua_State* state) {
    if (VIDDevice* device = Device())
        device->SetCaptureRate(static_cast<uint8_t>(ReadLimited(state, 1, kMaxCaptureRate)));
    return 0;
}

// nil turns the flip off, any value but nil and false (the number 0 included) on.
template <class Call>
int SetCaptureHorizontalFlip(Call& call) {
    if (VIDDevice* device = Device()) device->SetCaptureHorizontalFlip(call.Boolean(1));
    return call.ReturnNothing();
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;
const ScriptAPIFunction kFunctions[] = {
    {"getCaptureDeviceCount", Shared<GetCaptureDeviceCount<ScriptCall>>, "nCount", "", "", 0},
    {"getCaptureDeviceNameAt", Guarded<GetCaptureDeviceNameAt>, "sName", "nIndex", "", 0},
    {"setActiveCaptureDevice", Guarded<SetActiveCaptureDevice>, "", "nIndex", "", 0},
    {"startCaptureToPixelMap", Guarded<StartCaptureToPixelMap>, "bOK", "sPixelMapName", "", 0},
    {"stopCapture", Shared<StopCapture<ScriptCall>>, "", "", "", 0},
    {"getCaptureWidth", Shared<GetCaptureSide<ScriptCall, true>>, "nWidth", "", "", 0},
    {"getCaptureHeight", Shared<GetCaptureSide<ScriptCall, false>>, "nHeight", "", "", 0},
    {"getCaptureHorizontalFlip", Shared<GetCaptureHorizontalFlip<ScriptCall>>, "bFlip", "", "", 0},
    {"setCaptureWidth", Guarded<SetCaptureWidth>, "", "nWidth", "", 0},
    {"setCaptureHeight", Guarded<SetCaptureHeight>, "", "nHeight", "", 0},
    {"setCaptureRate", Guarded<SetCaptureRate>, "", "nRate", "", 0},
    {"setCaptureHorizontalFlip", Shared<SetCaptureHorizontalFlip<ScriptCall>>, "", "bFlip", "", 0},
    kScriptAPIFunctionEnd,
};

// The package's natives by slot of the engine function table.
const ScriptAPINative kNatives[] = {
    {1532, Native<GetCaptureDeviceCount<NativeCall>>},
    {1536, Native<StopCapture<NativeCall>>},
    {1537, Native<GetCaptureSide<NativeCall, true>>},
    {1538, Native<GetCaptureSide<NativeCall, false>>},
    {1539, Native<GetCaptureHorizontalFlip<NativeCall>>},
    {1543, Native<SetCaptureHorizontalFlip<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Video::AIScriptAPI_Video() : StaticScriptAPIPackage("video", kFunctions, kScriptAPINoConstants, kNatives) {}

AIScriptAPI_Video& AIScriptAPI_Video::GetInstance() {
    static AIScriptAPI_Video instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
