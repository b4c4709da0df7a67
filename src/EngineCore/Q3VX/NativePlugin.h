// The objects a native plug-in hands the engine: the plug-in itself and its AI packages (named sets of
// native functions and constants). Only the engine calls them, through their virtual operations, whose slot
// order is the contract with separately built plug-in libraries: never reorder or insert operations.
//
// The plug-in owns these objects; the engine keeps pointers to them while the plug-in is registered and
// never deletes them. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/Q3VX/Q3VXAIEngineAPI.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"

namespace Nalvora {
namespace EngineCore {

// A constant of a plug-in package: a number (tag 1) or a text (tag 2, a null text standing for "").
struct NativePluginConstant {
    const char* name;
    Q3VX::AIVariable value;
};

// One AI package of a plug-in: its name (the name of its Lua table), its functions and its constants.
class NativePluginPackage {
public:
    // Slots 0 and 1.
    virtual ~NativePluginPackage() {}
    // Slots 2 to 6. The index of an At operation is below the matching count; null entries are skipped.
    virtual const char* GetName() const = 0;
    virtual uint32_t GetFunctionCount() const = 0;
    virtual uint32_t GetConstantCount() const = 0;
    virtual const Q3VX::AIFunction* GetFunctionAt(uint32_t index) const = 0;
    virtual const NativePluginConstant* GetConstantAt(uint32_t index) const = 0;
};

// The object a plug-in library hands over (its exported C function "GetPlugin" returns it). The game asks
// the SDK version before each step below that depends on it, and calls nothing a version does not have.
class NativePlugin {
public:
    // Slots 0 and 1.
    virtual ~NativePlugin() {}
    // Slot 2: the SDK version the plug-in was built with.
    virtual uint32_t GetSDKVersion() const = 0;
    // Slot 3: the plug-in's contents folder, without a trailing '/'.
    virtual void SetContentsDirectory(const char* path) = 0;
    // Slot 4: the plug-in's own engine function table, which the engine fills; null when it wants none.
    virtual Q3VX::AIEngineAPI* GetAIEngineAPI() = 0;
    // Slots 5 and 6: its AI packages (an At answer may be null).
    virtual uint32_t GetAIPackageCount() const = 0;
    virtual NativePluginPackage* GetAIPackageAt(uint32_t index) = 0;
    // Slot 7 (SDK above 0x01090005): the system's first platform pointer (null on Linux).
    virtual void SetPlatformPointer1(void* pointer) = 0;
    // Slots 8 and 9 (SDK above 0x01090008): the graphic and sound devices' native handles (null on Linux).
    virtual void SetGraphicDeviceHandle(void* handle) = 0;
    virtual void SetSoundDeviceHandle(void* handle) = 0;
    // Slot 10 (SDK above 0x01090008): an engine event (a kPluginEvent code); the two values are always 0.
    virtual void OnEngineEvent(uint32_t code, uint32_t value0, uint32_t value1) = 0;
    // Slot 11 (SDK above 0x010900FF): the system's second platform pointer (null on Linux).
    virtual void SetPlatformPointer2(void* pointer) = 0;
    // Slots 12 and 13 (SDK above 0x010901FF): its audio backends (an At answer may be null).
    virtual uint32_t GetAudioBackendCount() = 0;
    virtual SNDDevice::PluginBackend* GetAudioBackendAt(uint32_t index) = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
