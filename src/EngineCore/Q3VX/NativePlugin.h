// The objects a native plug-in hands the engine: the plug-in itself and its AI packages (named sets of
// native functions and constants). Only the engine calls them, through their virtual operations, whose slot
// order is the contract with separately built plug-in libraries: never reorder or insert operations.
//
// The plug-in owns these objects; the engine keeps pointers to them while the plug-in is registered and
// never deletes them. Main thread only.
#pragma once

#include <cstdint>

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

// The object a plug-in library hands over. The operations after slot 6 (device handles, engine events,
// audio backends) join with the game's loading of plug-in folders.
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
};

}  // namespace EngineCore
}  // namespace Nalvora
