// The script package "video": its functions and table, each on the kernel's video capture device.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr int64_t kMaxCaptureSide = 1024;
constexpr int64_t kMaxCaptureRate = 60;

VIDDevice* Device() { return Kernel::GetInstance()->GetVideoDevice(); }

// A device number: the truncated number's low 8 bits (256 gives 0, -1 gives 255).
uint8_t ReadDeviceIndex(lua_State* state, int index) { return static_cast<uint8_t>(ReadScriptInteger(state, index)); }

int GetCaptureDeviceCount(lua_State* state) {
    const VIDDevice* device = Device();
    lua_pushnumber(state, device != nullptr ? device->GetDeviceCount() : 0);
    return 1;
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

int StopCapture(lua_State*) {
    if (VIDDevice* device = Device()) device->StopCapture();
    return 0;
}

// A side of the open capture's size (GetCaptureSize); 0 when none is open.
int PushCaptureSide(lua_State* state, bool isWidth) {
    uint16_t width = 0;
    uint16_t height = 0;
    if (const VIDDevice* device = Device()) device->GetCaptureSize(width, height);
    lua_pushnumber(state, isWidth ? width : height);
    return 1;
}

int GetCaptureWidth(lua_State* state) { return PushCaptureSide(state, true); }
int GetCaptureHeight(lua_State* state) { return PushCaptureSide(state, false); }

int GetCaptureHorizontalFlip(lua_State* state) {
    const VIDDevice* device = Device();
    return PushScriptBoolean(state, device != nullptr && device->GetCaptureHorizontalFlip());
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

int SetCaptureHorizontalFlip(lua_State* state) {
    if (VIDDevice* device = Device()) device->SetCaptureHorizontalFlip(ReadScriptBoolean(state, 1));
    return 0;
}

template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

const ScriptAPIFunction kFunctions[] = {
    {"getCaptureDeviceCount", Guarded<GetCaptureDeviceCount>, "nCount", "", "", 0},
    {"getCaptureDeviceNameAt", Guarded<GetCaptureDeviceNameAt>, "sName", "nIndex", "", 0},
    {"setActiveCaptureDevice", Guarded<SetActiveCaptureDevice>, "", "nIndex", "", 0},
    {"startCaptureToPixelMap", Guarded<StartCaptureToPixelMap>, "bOK", "sPixelMapName", "", 0},
    {"stopCapture", Guarded<StopCapture>, "", "", "", 0},
    {"getCaptureWidth", Guarded<GetCaptureWidth>, "nWidth", "", "", 0},
    {"getCaptureHeight", Guarded<GetCaptureHeight>, "nHeight", "", "", 0},
    {"getCaptureHorizontalFlip", Guarded<GetCaptureHorizontalFlip>, "bFlip", "", "", 0},
    {"setCaptureWidth", Guarded<SetCaptureWidth>, "", "nWidth", "", 0},
    {"setCaptureHeight", Guarded<SetCaptureHeight>, "", "nHeight", "", 0},
    {"setCaptureRate", Guarded<SetCaptureRate>, "", "nRate", "", 0},
    {"setCaptureHorizontalFlip", Guarded<SetCaptureHorizontalFlip>, "", "bFlip", "", 0},
    kScriptAPIFunctionEnd,
};

}  // namespace

AIScriptAPI_Video::AIScriptAPI_Video() : StaticScriptAPIPackage("video", kFunctions, kScriptAPINoConstants) {}

AIScriptAPI_Video& AIScriptAPI_Video::GetInstance() {
    static AIScriptAPI_Video instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
