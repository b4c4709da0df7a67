// The script package "video": its functions and table, each on the kernel's video capture device; plug-ins reach
// every function through a native that shares its body.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"

#include <cstring>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/Kernel/KernelServices.h"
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

VIDDevice* Device() { return KernelServices::GetVideoDevice(); }

// A device number: the truncated number's low 8 bits (256 gives 0, -1 gives 255).
template <class Call>
uint8_t DeviceIndexArgument(const Call& call) {
    return static_cast<uint8_t>(call.Integer(1));
}

template <class Call>
int GetCaptureDeviceCount(Call& call) {
    const VIDDevice* device = Device();
    return call.ReturnUnsigned(device != nullptr ? device->GetDeviceCount() : 0);
}

// The name of a listed device; "" for an index at or past the count. A field holds at most 8 bytes, which are
// all that is read of it, terminated or not.
template <class Call>
int GetCaptureDeviceNameAt(Call& call) {
    const VIDDevice* device = Device();
    const uint8_t index = DeviceIndexArgument(call);
    char name[VIDDevice::kDeviceSlotSize + 1] = {};
    if (device != nullptr && index < device->GetDeviceCount()) {
        std::memcpy(name, device->GetDeviceName(index), VIDDevice::kDeviceSlotSize);
    }
    return call.ReturnString(name);
}

template <class Call>
int SetActiveCaptureDevice(Call& call) {
    if (VIDDevice* device = Device()) device->SetActiveCaptureDevice(DeviceIndexArgument(call));
    return call.ReturnNothing();
}

// The map is looked up by its name as given (loaded when it is not yet); the device keeps its own reference.
template <class Call>
int StartCaptureToPixelMap(Call& call) {
    VIDDevice* device = Device();
    const char* name = call.Text(1);
    ResourceFactory* factory = GetResourceFactory();
    bool started = false;
    if (device != nullptr && factory != nullptr && name != nullptr) {
        Resource* map = factory->GetResource(kResourceTypePixelMap, String(name));
        if (map != nullptr) {
            started = device->StartCaptureToPixelMap(static_cast<GFXPixelMap*>(map));
            map->Release();
        }
    }
    return call.ReturnBoolean(started);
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

// The number truncated toward zero and held inside 0..largest (NaN and a string that is no number give 0).
template <class Call>
int64_t LimitedArgument(const Call& call, int64_t largest) {
    return SaturatingTruncate(call.Number(1), 0, largest);
}

// Sizes held inside 0..1024 (640.7 gives 640), used at the next opening.
template <class Call>
int SetCaptureWidth(Call& call) {
    if (VIDDevice* device = Device())
        device->SetCaptureWidth(static_cast<uint16_t>(LimitedArgument(call, kMaxCaptureSide)));
    return call.ReturnNothing();
}

template <class Call>
int SetCaptureHeight(Call& call) {
    if (VIDDevice* device = Device())
        device->SetCaptureHeight(static_cast<uint16_t>(LimitedArgument(call, kMaxCaptureSide)));
    return call.ReturnNothing();
}

// Frames per second held inside 0..60; the device stores 0 as 1.
template <class Call>
int SetCaptureRate(Call& call) {
    if (VIDDevice* device = Device())
        device->SetCaptureRate(static_cast<uint8_t>(LimitedArgument(call, kMaxCaptureRate)));
    return call.ReturnNothing();
}

// nil turns the flip off, any value but nil and false (the number 0 included) on.
template <class Call>
int SetCaptureHorizontalFlip(Call& call) {
    if (VIDDevice* device = Device()) device->SetCaptureHorizontalFlip(call.Boolean(1));
    return call.ReturnNothing();
}

const ScriptAPIFunction kVideoFunctions[] = {
    {"getCaptureDeviceCount", Shared<GetCaptureDeviceCount<ScriptCall>>, "nCount", "", "", 0},
    {"getCaptureDeviceNameAt", Shared<GetCaptureDeviceNameAt<ScriptCall>>, "sName", "nIndex", "", 0},
    {"setActiveCaptureDevice", Shared<SetActiveCaptureDevice<ScriptCall>>, "", "nIndex", "", 0},
    {"startCaptureToPixelMap", Shared<StartCaptureToPixelMap<ScriptCall>>, "bOK", "sPixelMapName", "", 0},
    {"stopCapture", Shared<StopCapture<ScriptCall>>, "", "", "", 0},
    {"getCaptureWidth", Shared<GetCaptureSide<ScriptCall, true>>, "nWidth", "", "", 0},
    {"getCaptureHeight", Shared<GetCaptureSide<ScriptCall, false>>, "nHeight", "", "", 0},
    {"getCaptureHorizontalFlip", Shared<GetCaptureHorizontalFlip<ScriptCall>>, "bFlip", "", "", 0},
    {"setCaptureWidth", Shared<SetCaptureWidth<ScriptCall>>, "", "nWidth", "", 0},
    {"setCaptureHeight", Shared<SetCaptureHeight<ScriptCall>>, "", "nHeight", "", 0},
    {"setCaptureRate", Shared<SetCaptureRate<ScriptCall>>, "", "nRate", "", 0},
    {"setCaptureHorizontalFlip", Shared<SetCaptureHorizontalFlip<ScriptCall>>, "", "bFlip", "", 0},
    kScriptAPIFunctionEnd,
};

// The package's natives by slot of the engine function table.
const ScriptAPINative kVideoNatives[] = {
    {AISlot::kVideoGetCaptureDeviceCount, Native<GetCaptureDeviceCount<NativeCall>>},
    {AISlot::kVideoGetCaptureDeviceNameAt, Native<GetCaptureDeviceNameAt<NativeCall>>},
    {AISlot::kVideoSetActiveCaptureDevice, Native<SetActiveCaptureDevice<NativeCall>>},
    {AISlot::kVideoStartCaptureToPixelMap, Native<StartCaptureToPixelMap<NativeCall>>},
    {AISlot::kVideoStopCapture, Native<StopCapture<NativeCall>>},
    {AISlot::kVideoGetCaptureWidth, Native<GetCaptureSide<NativeCall, true>>},
    {AISlot::kVideoGetCaptureHeight, Native<GetCaptureSide<NativeCall, false>>},
    {AISlot::kVideoGetCaptureHorizontalFlip, Native<GetCaptureHorizontalFlip<NativeCall>>},
    {AISlot::kVideoSetCaptureWidth, Native<SetCaptureWidth<NativeCall>>},
    {AISlot::kVideoSetCaptureHeight, Native<SetCaptureHeight<NativeCall>>},
    {AISlot::kVideoSetCaptureRate, Native<SetCaptureRate<NativeCall>>},
    {AISlot::kVideoSetCaptureHorizontalFlip, Native<SetCaptureHorizontalFlip<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Video::AIScriptAPI_Video()
    : StaticScriptAPIPackage("video", kVideoFunctions, kScriptAPINoConstants, kVideoNatives) {}

AIScriptAPI_Video& AIScriptAPI_Video::GetInstance() {
    static AIScriptAPI_Video instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
