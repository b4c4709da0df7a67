// The script package "system": the machine and its operating system, the graphics adapter and screen, the
// client's options and functions, the clock, location and heading, the user's folders and folder listings, and
// the host's pack and URL services. Folder listings stay inside the game's data and the per-user folder.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/System/LocationManager.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/Q3VX/Q3VXAIEngineAPI.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Host function calls hand over at most this many arguments and take back at most this many results.
constexpr int kClientFunctionValues = 32;
// The per-user folder below HOME, where the client keeps its files.
constexpr const char* kUserFolder = "/.Quelbrook/";

int PushText(lua_State* state, const char* text) {
    lua_pushstring(state, text != nullptr ? text : "");
    return 1;
}

int PushNumber(lua_State* state, double value) {
    lua_pushnumber(state, value);
    return 1;
}

// --- Platform ---

int GetOSType(lua_State* state) { return PushNumber(state, System::GetOSType()); }

// 0, 0, 0 when the release text is unknown.
int GetOSVersion(lua_State* state) {
    uint32_t major = 0, minor = 0, patch = 0;
    System::GetOSVersion(major, minor, patch);
    lua_pushnumber(state, major);
    lua_pushnumber(state, minor);
    lua_pushnumber(state, patch);
    return 3;
}

int GetOSVersionString(lua_State* state) { return PushText(state, System::GetOSVersionString()); }
int GetLanguage(lua_State* state) { return PushNumber(state, System::GetLanguage()); }

// The initialized graphic device, or null.
const GFXDevice* InitializedDevice() {
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    return device != nullptr && device->IsInitialized() ? device : nullptr;
}

int GetGPUModelDescription(lua_State* state) {
    const GFXDevice* device = InitializedDevice();
    return PushText(state, device != nullptr ? device->GetCaps().rendererName : "");
}

int GetGPUDriverDescription(lua_State* state) {
    const GFXDevice* device = InitializedDevice();
    return PushText(state, device != nullptr ? device->GetCaps().versionString : "");
}

// Whether the device offers what the capability's effects need. This driver never sets the alternative
// screen-texture flag nor a veto of the depth effects, and always has the second depth flag.
bool HasCapability(const GFXDevice& device, int32_t capability) {
    const GFXDeviceCaps& caps = device.GetCaps();
    const bool screenTextures = caps.hasRectangleTextures != 0;
    const bool filters = caps.hasFramebufferObjects && caps.hasFragmentPrograms && screenTextures;
    switch (capability) {
        case 0: return caps.hardwareRendering != 0;
        case 1: return caps.hasVertexPrograms != 0;
        case 2: return caps.hasFragmentPrograms != 0;
        case 9: return caps.hasOcclusionQueries != 0;
        case 16: return caps.hasAnisotropicFiltering != 0;
        case 3: case 4: case 6: case 8: case 10: case 12: case 15: case 17: case 19: return filters;
        case 5: return caps.hasFramebufferObjects && caps.hasShadowCompare;
        case 7: case 11: case 13: return filters && caps.hasDepthTextures;
        case 14: return device.GetDriverKind() == kGFXDriverOpenGL && caps.hasFragmentPrograms && screenTextures;
        case 18: return caps.hasDrawBuffers && filters;
        case 20: return filters && caps.hasVolumeTextures;
        default: return false;
    }
}

int GetGPUCapability(lua_State* state) {
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    return PushScriptBoolean(state, device != nullptr && HasCapability(*device, ReadScriptInteger(state, 1)));
}

int GetDeviceUniqueIdentifier(lua_State* state) { return PushText(state, System::GetDeviceUniqueIdentifier()); }
int GetDeviceModel(lua_State* state) { return PushText(state, System::GetDeviceModel()); }
int GetDeviceName(lua_State* state) { return PushText(state, System::GetDeviceName()); }

// --- Screen ---

int GetSupportedScreenResolutionCount(lua_State* state) {
    Array<GFXDisplayMode> modes;
    GFXDevice::GetDisplayModes(modes);
    return PushNumber(state, modes.GetCount());
}

int GetSupportedScreenResolutionAt(lua_State* state) {
    Array<GFXDisplayMode> modes;
    GFXDevice::GetDisplayModes(modes);
    const uint32_t index = static_cast<uint32_t>(ReadScriptInteger(state, 1));
    if (index >= modes.GetCount()) {
        lua_pushnil(state);
        lua_pushnil(state);
        return 2;
    }
    lua_pushnumber(state, modes[index].width);
    lua_pushnumber(state, modes[index].height);
    return 2;
}

int GetCurrentScreenResolution(lua_State* state) {
    GFXDisplayMode mode = {};
    if (!GFXDevice::GetCurrentDisplayMode(mode)) {
        lua_pushnil(state);
        lua_pushnil(state);
        return 2;
    }
    lua_pushnumber(state, mode.width);
    lua_pushnumber(state, mode.height);
    return 2;
}

int GetCurrentScreenPixelAspectRatio(lua_State* state) {
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    return PushNumber(state, device != nullptr ? device->GetPixelAspectRatio() : 1.0f);
}

int GetCurrentScreenPixelDensity(lua_State* state) {
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    return PushNumber(state, device != nullptr ? device->GetPixelDensity() : 0);
}

// --- Client ---

// Editor for run mode 0, embedded for run mode 1 in a host of mode 1, else stand-alone.
int GetClientType(lua_State* state) {
    const Kernel* kernel = Kernel::GetInstance();
    if (kernel->GetClientKind() == 0) return PushNumber(state, 2);
    return PushNumber(state, kernel->GetClientKind() == 1 && kernel->GetEmbeddedHostFlag() == 1 ? 1 : 0);
}

int GetClientConfigString(lua_State* state) {
    const char* name = ReadScriptString(state, 1);
    const String* value = Kernel::GetInstance()->FindClientOption(String(name != nullptr ? name : ""));
    if (value == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    PushScriptString(state, *value);
    return 1;
}

// system.callClientFunction ( sName, ... ): at most 32 arguments after the name reach the host function, and at
// most 32 of its results come back; tables, functions and other Lua values go as nil.
int CallClientFunction(lua_State* state) {
    const char* name = ReadScriptString(state, 1);
    if (name == nullptr) name = "";
    const Q3VX::AIFunction* function = Kernel::GetInstance()->FindClientFunction(String(name));
    if (function == nullptr || function->function == nullptr) {
        Log::WarningF(kLogCategoryScripting, "Could not find client function '%s'", name);
        return 0;
    }
    Q3VX::AIVariable arguments[kClientFunctionValues];
    Q3VX::AIVariable results[kClientFunctionValues];
    int count = lua_gettop(state);
    if (count > kClientFunctionValues + 1) count = kClientFunctionValues + 1;
    for (int i = 2; i <= count; ++i) {
        Q3VX::AIVariable& argument = arguments[i - 2];
        switch (lua_type(state, i)) {
            case LUA_TBOOLEAN: argument.SetBooleanValue(lua_toboolean(state, i) != 0); break;
            case LUA_TLIGHTUSERDATA:
                argument.SetHandleValue(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(state, i))));
                break;
            case LUA_TNUMBER: argument.SetNumberValue(static_cast<float>(lua_tonumber(state, i))); break;
            case LUA_TSTRING: argument.SetStringValue(lua_tostring(state, i)); break;
            default: break;
        }
    }
    int written = function->function(count > 0 ? count - 1 : 0, arguments, results);
    if (written > kClientFunctionValues) written = kClientFunctionValues;
    if (written <= 0 || !lua_checkstack(state, written)) return 0;
    int pushed = 0;
    for (; pushed < written; ++pushed) {
        const Q3VX::AIVariable& result = results[pushed];
        const uint8_t type = result.GetType();
        if (type == Q3VX::AIVariable::kTypeNil) {
            lua_pushnil(state);
        } else if (type == Q3VX::AIVariable::kTypeNumber) {
            lua_pushnumber(state, result.GetNumberValue());
        } else if (type == Q3VX::AIVariable::kTypeString) {
            lua_pushstring(state, result.GetStringValue());
        } else if (type == Q3VX::AIVariable::kTypeBoolean) {
            lua_pushboolean(state, result.GetBooleanValue());
        } else if (type == Q3VX::AIVariable::kTypeHandle) {
            lua_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<uintptr_t>(result.GetHandleValue())));
        } else {
            break;
        }
    }
    return pushed;
}

int SetWakeLock(lua_State* state) {
    System::SetWakeLock(ReadScriptBoolean(state, 1));
    return 0;
}

int GetClipboardText(lua_State* state) {
    String text;
    if (!System::GetClipboardText(text)) return PushText(state, "");
    PushScriptString(state, text);
    return 1;
}

int SetClipboardText(lua_State* state) {
    const char* text = ReadScriptString(state, 1);
    System::SetClipboardText(String(text != nullptr ? text : ""));
    return 0;
}

// --- Time ---

// A field of the local date and time now; 0 when it cannot be read.
template <typename Field>
int PushDateField(lua_State* state, Field field) {
    DateTime now = {};
    if (!System::GetLocalTime(now)) return PushNumber(state, 0);
    return PushNumber(state, field(now));
}

int GetYear(lua_State* state) {
    return PushDateField(state, [](const DateTime& now) { return now.year + 1900; });
}
int GetMonth(lua_State* state) {
    return PushDateField(state, [](const DateTime& now) { return now.month; });
}
int GetDayOfMonth(lua_State* state) {
    return PushDateField(state, [](const DateTime& now) { return now.day; });
}
int GetDayOfWeek(lua_State* state) {
    return PushDateField(state, [](const DateTime& now) { return now.dayOfWeek; });
}
int GetTimeOfDay(lua_State* state) {
    return PushDateField(state, [](const DateTime& now) { return now.hour * 3600 + now.minute * 60 + now.second; });
}

int GetUnixTimestampString(lua_State* state) {
    char text[32];
    std::snprintf(text, sizeof(text), "%ld", static_cast<long>(System::GetUnixTime()));
    return PushText(state, text);
}

// --- Location and heading ---

LocationManager* Location() { return Kernel::GetInstance()->GetLocationManager(); }

int AreLocationUpdatesSupported(lua_State* state) {
    return PushScriptBoolean(state, Location() != nullptr && Location()->AreLocationUpdatesSupported());
}
int AreLocationUpdatesEnabled(lua_State* state) {
    return PushScriptBoolean(state, Location() != nullptr && Location()->AreLocationUpdatesEnabled());
}
int EnableLocationUpdates(lua_State* state) {
    return PushScriptBoolean(state,
                             Location() != nullptr && Location()->EnableLocationUpdates(ReadScriptBoolean(state, 1)));
}

int GetLastKnownLocation(lua_State* state) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (Location() != nullptr && Location()->AreLocationUpdatesEnabled()) Location()->GetLastKnownLocation(x, y, z);
    lua_pushnumber(state, x);
    lua_pushnumber(state, y);
    lua_pushnumber(state, z);
    return 3;
}

int AreHeadingUpdatesSupported(lua_State* state) {
    return PushScriptBoolean(state, Location() != nullptr && Location()->AreHeadingUpdatesSupported());
}
int AreHeadingUpdatesEnabled(lua_State* state) {
    return PushScriptBoolean(state, Location() != nullptr && Location()->AreHeadingUpdatesEnabled());
}
int EnableHeadingUpdates(lua_State* state) {
    return PushScriptBoolean(state,
                             Location() != nullptr && Location()->EnableHeadingUpdates(ReadScriptBoolean(state, 1)));
}

// The heading, or the true heading; -1 while heading updates are off.
int PushHeading(lua_State* state, bool trueHeading) {
    float heading = -1.0f, trueValue = -1.0f;
    if (Location() != nullptr && Location()->AreHeadingUpdatesEnabled()) {
        Location()->GetLastKnownHeading(heading, trueValue);
    } else {
        return PushNumber(state, -1);
    }
    return PushNumber(state, trueHeading ? trueValue : heading);
}
int GetLastKnownHeading(lua_State* state) { return PushHeading(state, false); }
int GetLastKnownTrueHeading(lua_State* state) { return PushHeading(state, true); }

// --- Storage and URLs ---

int HasPersistentStorageManager(lua_State* state) {
    return PushScriptBoolean(state, System::HasPersistentStorageManager());
}

int OpenPersistentStorageManager(lua_State* state) {
    const int count = lua_gettop(state);
    if (count >= 1) {
        System::SetPersistentStorageParameter1(ReadScriptNumber(state, 1));
        System::SetPersistentStorageParameter2(ReadScriptNumber(state, 2));
    }
    const bool flag = count > 2 && ReadScriptBoolean(state, 3);
    return PushScriptBoolean(state, System::OpenPersistentStorageManager(flag));
}

// Through the Kernel, which opens http:// and https:// URLs only.
int OpenURL(lua_State* state) {
    const char* url = ReadScriptString(state, 1);
    const char* target = ReadScriptString(state, 2);
    Kernel::GetInstance()->OpenURL(String(url != nullptr ? url : ""), String(target != nullptr ? target : ""));
    return 0;
}

// --- Folders ---

// A folder path of the platform with backslashes turned into slashes; "" when there is none.
int PushFolder(lua_State* state, bool (*reader)(String&)) {
    String path;
    if (!reader(path)) return PushText(state, "");
    path.ReplaceChar('\\', '/');
    PushScriptString(state, path);
    return 1;
}

int GetHomeDirectory(lua_State* state) { return PushFolder(state, System::GetHomeDirectory); }
int GetDocumentsDirectory(lua_State* state) { return PushFolder(state, System::GetDocumentsDirectory); }
int GetPicturesDirectory(lua_State* state) { return PushFolder(state, System::GetPicturesDirectory); }

// The real path of a folder followed by '/', or false when it does not resolve.
bool RealFolder(const char* path, String& out) {
    if (path == nullptr || path[0] == '\0') return false;
    char* real = realpath(path, nullptr);
    if (real == nullptr) return false;
    out = String(real);
    std::free(real);
    if (out.GetLength() == 0 || out.GetBuffer()[out.GetLength() - 1] != '/') out += "/";
    return true;
}

bool IsInside(const String& folder, const String& root) {
    return folder.GetLength() >= root.GetLength() &&
           std::strncmp(folder.GetBuffer(), root.GetBuffer(), root.GetLength()) == 0;
}

// Whether a folder may be listed: its real path lies inside the game's data (the Kernel's home path) or the
// per-user folder. Others are refused with a warning.
bool MayList(const String& folder) {
    String real;
    if (RealFolder(folder.GetBuffer(), real)) {
        String root;
        const String& home = Kernel::GetInstance()->GetHomePath();
        if (!home.IsEmpty() && RealFolder(home.GetBuffer(), root) && IsInside(real, root)) return true;
        String user;
        if (System::GetHomeDirectory(user)) {
            user += kUserFolder;
            if (RealFolder(user.GetBuffer(), root) && IsInside(real, root)) return true;
        }
    }
    Log::WarningF(kLogCategoryScripting, "Folder '%s' may not be listed", folder.GetBuffer());
    return false;
}

bool IsReadableFolder(const String& folder) {
    DIR* directory = opendir(folder.GetBuffer());
    if (directory == nullptr) return false;
    closedir(directory);
    return true;
}

// Appends the names, in order, to the table behind argument 1 as strings; false when it does not resolve.
void AppendNames(AIVariableArray& table, const Array<String>& names) {
    for (uint32_t i = 0; i < names.GetCount(); ++i) {
        const uint32_t index = table.AddEmpty(1);
        if (index == AIVariableArray::kInvalidIndex) continue;
        table[index].SetStringValue(names[i]);
    }
}

// system.findFiles ( hTable, sDirectory, sFilter ): the filter's last three characters choose the extension,
// "*" every visible name; names in descending order after the table's elements.
int FindFiles(lua_State* state) {
    AIVariableArray* table = GetScriptHandleObject<AIVariableArray>(state, 1, kAIHandleKindTable);
    if (table == nullptr) return PushScriptBoolean(state, false);
    const char* directory = ReadScriptString(state, 2);
    const char* filter = ReadScriptString(state, 3);
    String pattern(directory != nullptr ? directory : "");
    pattern += "/";
    pattern += filter != nullptr ? filter : "";
    FileUtils::NormalizePath(pattern);
    const uint32_t slash = pattern.FindLastOf("/");
    if (slash == String::kNotFound || slash == 0) return PushScriptBoolean(state, false);
    const String folder = pattern.Left(slash);
    if (!MayList(folder)) return PushScriptBoolean(state, false);
    Array<String> names;
    if (!FileUtils::GetFolderEntries(pattern, names) && !IsReadableFolder(folder)) {
        return PushScriptBoolean(state, false);
    }
    AppendNames(*table, names);
    return PushScriptBoolean(state, true);
}

// system.findDirectories ( hTable, sDirectory ): the subfolders' names in descending order.
int FindDirectories(lua_State* state) {
    AIVariableArray* table = GetScriptHandleObject<AIVariableArray>(state, 1, kAIHandleKindTable);
    if (table == nullptr) return PushScriptBoolean(state, false);
    const char* directory = ReadScriptString(state, 2);
    String folder(directory != nullptr ? directory : "");
    FileUtils::NormalizePath(folder);
    if (folder.IsEmpty() || !MayList(folder)) return PushScriptBoolean(state, false);
    Array<String> names;
    if (!FileUtils::ListSubDirectories(folder, names) && !IsReadableFolder(folder)) {
        return PushScriptBoolean(state, false);
    }
    AppendNames(*table, names);
    return PushScriptBoolean(state, true);
}

// Free space in kilobytes; nil when the platform cannot tell (always on this player).
int GetDirectoryFreeSpace(lua_State* state) {
    const char* directory = ReadScriptString(state, 1);
    String path(directory != nullptr ? directory : "");
    FileUtils::NormalizePath(path);
    const uint32_t kilobytes = static_cast<uint32_t>(System::GetDirectoryFreeSpace(path));
    if (kilobytes == 0) {
        lua_pushnil(state);
        return 1;
    }
    return PushNumber(state, kilobytes);
}

// --- Packs ---

String StringArgument(lua_State* state, int index) {
    const char* text = ReadScriptString(state, index);
    return String(text != nullptr ? text : "");
}

int Install(lua_State* state) {
    Kernel::GetInstance()->InstallPack(StringArgument(state, 1));
    return 0;
}
int IsInstalled(lua_State* state) {
    return PushScriptBoolean(state, Kernel::GetInstance()->IsPackInstalled(StringArgument(state, 1)));
}
int GetInstallationStatus(lua_State* state) {
    return PushNumber(state, Kernel::GetInstance()->GetPackInstallationStatus(StringArgument(state, 1)));
}
int Launch(lua_State* state) {
    const int32_t answer = Kernel::GetInstance()->LaunchPack(StringArgument(state, 1), StringArgument(state, 2));
    return PushScriptBoolean(state, answer != 0);
}

#define Q3V_SYSTEM_FUNCTION(name, function, results, arguments) \
    { name, GuardedScriptFunction<function>, results, arguments, "", 0 }

const ScriptAPIFunction kFunctions[] = {
    Q3V_SYSTEM_FUNCTION("getOSType", GetOSType, "kType", ""),
    Q3V_SYSTEM_FUNCTION("getOSVersion", GetOSVersion, "nMajor, nMinor, nBugfix", ""),
    Q3V_SYSTEM_FUNCTION("getOSVersionString", GetOSVersionString, "sVersion", ""),
    Q3V_SYSTEM_FUNCTION("getOSLanguage", GetLanguage, "kLanguage", ""),
    Q3V_SYSTEM_FUNCTION("getGPUModelDescription", GetGPUModelDescription, "sModelDescription", ""),
    Q3V_SYSTEM_FUNCTION("getGPUDriverDescription", GetGPUDriverDescription, "sDriverDescription", ""),
    Q3V_SYSTEM_FUNCTION("getGPUCapability", GetGPUCapability, "bSupport", "kCapability"),
    Q3V_SYSTEM_FUNCTION("getDeviceUniqueIdentifier", GetDeviceUniqueIdentifier, "sIdentifier", ""),
    Q3V_SYSTEM_FUNCTION("getDeviceModel", GetDeviceModel, "sModel", ""),
    Q3V_SYSTEM_FUNCTION("getDeviceName", GetDeviceName, "sName", ""),
    Q3V_SYSTEM_FUNCTION("getSupportedScreenResolutionCount", GetSupportedScreenResolutionCount, "nCount", ""),
    Q3V_SYSTEM_FUNCTION("getSupportedScreenResolutionAt", GetSupportedScreenResolutionAt, "nWidth, nHeight", "nIndex"),
    Q3V_SYSTEM_FUNCTION("getCurrentScreenResolution", GetCurrentScreenResolution, "nWidth, nHeight", ""),
    Q3V_SYSTEM_FUNCTION("getCurrentScreenPixelAspectRatio", GetCurrentScreenPixelAspectRatio, "nRatio", ""),
    Q3V_SYSTEM_FUNCTION("getCurrentScreenPixelDensity", GetCurrentScreenPixelDensity, "nDensity", ""),
    Q3V_SYSTEM_FUNCTION("getClientType", GetClientType, "kType", ""),
    {"getClientConfigString", GuardedScriptFunction<GetClientConfigString>, "sValue", "sName", "", 1},
    Q3V_SYSTEM_FUNCTION("callClientFunction", CallClientFunction, "...", "sName, ..."),
    Q3V_SYSTEM_FUNCTION("setWakeLock", SetWakeLock, "", "bSet"),
    Q3V_SYSTEM_FUNCTION("getClipboardText", GetClipboardText, "sText", ""),
    Q3V_SYSTEM_FUNCTION("setClipboardText", SetClipboardText, "", "sText"),
    Q3V_SYSTEM_FUNCTION("getYear", GetYear, "nYear", ""),
    Q3V_SYSTEM_FUNCTION("getMonth", GetMonth, "nMonth", ""),
    Q3V_SYSTEM_FUNCTION("getDayOfMonth", GetDayOfMonth, "nDayOfMonth", ""),
    Q3V_SYSTEM_FUNCTION("getDayOfWeek", GetDayOfWeek, "nDayOfWeek", ""),
    Q3V_SYSTEM_FUNCTION("getTimeOfDay", GetTimeOfDay, "nTimeOfDay", ""),
    Q3V_SYSTEM_FUNCTION("getUnixTimestampString", GetUnixTimestampString, "sUnixTimestamp", ""),
    Q3V_SYSTEM_FUNCTION("areLocationUpdatesSupported", AreLocationUpdatesSupported, "bYes", ""),
    Q3V_SYSTEM_FUNCTION("areLocationUpdatesEnabled", AreLocationUpdatesEnabled, "bYes", ""),
    Q3V_SYSTEM_FUNCTION("enableLocationUpdates", EnableLocationUpdates, "bOK", "bEnable"),
    Q3V_SYSTEM_FUNCTION("getLastKnownLocation", GetLastKnownLocation, "nLatitude, nLongitude, nAltitude", ""),
    Q3V_SYSTEM_FUNCTION("areHeadingUpdatesSupported", AreHeadingUpdatesSupported, "bYes", ""),
    Q3V_SYSTEM_FUNCTION("areHeadingUpdatesEnabled", AreHeadingUpdatesEnabled, "bYes", ""),
    Q3V_SYSTEM_FUNCTION("enableHeadingUpdates", EnableHeadingUpdates, "bOK", "bEnable"),
    Q3V_SYSTEM_FUNCTION("getLastKnownHeading", GetLastKnownHeading, "nHeading", ""),
    Q3V_SYSTEM_FUNCTION("getLastKnownTrueHeading", GetLastKnownTrueHeading, "nHeading", ""),
    Q3V_SYSTEM_FUNCTION("hasPersistentStorageManager", HasPersistentStorageManager, "bYes", ""),
    Q3V_SYSTEM_FUNCTION("openPersistentStorageManager", OpenPersistentStorageManager, "bOK", ""),
    {"openURL", GuardedScriptFunction<OpenURL>, "", "sURL, sTarget", "Call this function to open an URL.", 0},
    Q3V_SYSTEM_FUNCTION("getHomeDirectory", GetHomeDirectory, "sPath", ""),
    Q3V_SYSTEM_FUNCTION("getDocumentsDirectory", GetDocumentsDirectory, "sPath", ""),
    Q3V_SYSTEM_FUNCTION("getPicturesDirectory", GetPicturesDirectory, "sPath", ""),
    Q3V_SYSTEM_FUNCTION("findFiles", FindFiles, "bFound", "tResult, sDirectory, sFilter"),
    Q3V_SYSTEM_FUNCTION("findDirectories", FindDirectories, "bFound", "tResult, sDirectory"),
    Q3V_SYSTEM_FUNCTION("getDirectoryFreeSpace", GetDirectoryFreeSpace, "nSizeInKb", "sDirectory"),
    Q3V_SYSTEM_FUNCTION("install", Install, "", "sPackURI"),
    Q3V_SYSTEM_FUNCTION("isInstalled", IsInstalled, "bYes", "sPackURI"),
    Q3V_SYSTEM_FUNCTION("getInstallationStatus", GetInstallationStatus, "nStatus", "sPackURI"),
    Q3V_SYSTEM_FUNCTION("launch", Launch, "bOK", "sPackURI, sConfURI"),
    {"getLanguage", GuardedScriptFunction<GetLanguage>, "kLanguage", "", "", 1},
    kScriptAPIFunctionEnd,
};

#undef Q3V_SYSTEM_FUNCTION

constexpr ScriptAPIConstant Constant(const char* name, float value) {
    return {name, Q3VX::AIVariable::Number(value), 0};
}

const ScriptAPIConstant kConstants[] = {
    Constant("kOSTypeLinux", 4), Constant("kOSTypeMac", 3), Constant("kOSTypeSymbian", 6),
    Constant("kOSTypeWindows", 1), Constant("kOSTypeWindowsCE", 2), Constant("kOSTypeIPhone", 7),
    Constant("kOSTypeWii", 8), Constant("kOSTypeAngstrom", 9), Constant("kOSTypeAndroid", 10),
    Constant("kOSTypePSP", 11), Constant("kOSTypePalm", 12), Constant("kOSTypePS3", 13),
    Constant("kOSTypeXbox360", 5), Constant("kOSType3DS", 16), Constant("kOSTypeBada", 17),
    Constant("kOSTypeBrew", 18), Constant("kOSTypeBlackBerry", 23), Constant("kOSTypePSVita", 22),
    Constant("kOSTypeNaCl", 14), Constant("kOSTypeFlash", 21), Constant("kOSTypeWinRT", 24),
    Constant("kClientTypeStandalone", 0), Constant("kClientTypeEmbedded", 1), Constant("kClientTypeEditor", 2),
    Constant("kLanguageUnknown", 0), Constant("kLanguageAlbanian", 1), Constant("kLanguageArabic", 2),
    Constant("kLanguageBulgarian", 4), Constant("kLanguageCatalan", 5), Constant("kLanguageCzech", 7),
    Constant("kLanguageDanish", 8), Constant("kLanguageDutch", 9), Constant("kLanguageEnglish", 10),
    Constant("kLanguageFinnish", 11), Constant("kLanguageFrench", 12), Constant("kLanguageGerman", 13),
    Constant("kLanguageGreek", 14), Constant("kLanguageHebrew", 15), Constant("kLanguageHungarian", 16),
    Constant("kLanguageIcelandic", 17), Constant("kLanguageItalian", 18), Constant("kLanguageJapanese", 19),
    Constant("kLanguageKorean", 20), Constant("kLanguageNorwegian", 21), Constant("kLanguagePolish", 22),
    Constant("kLanguagePortuguese", 23), Constant("kLanguageRomanian", 25), Constant("kLanguageRussian", 26),
    Constant("kLanguageSerboCroatian", 27), Constant("kLanguageSlovak", 28), Constant("kLanguageSpanish", 29),
    Constant("kLanguageSwedish", 30), Constant("kLanguageThai", 31), Constant("kLanguageTurkish", 32),
    Constant("kLanguageUrdu", 33), Constant("kLanguageSimplifiedChinese", 6),
    Constant("kLanguageTraditionalChinese", 34), Constant("kLanguageBrazilianPortuguese", 35),
    Constant("kLanguageBritishEnglish", 36),
    Constant("kGPUCapabilityHardwareRenderingSupport", 0), Constant("kGPUCapabilityVertexShaderSupport", 1),
    Constant("kGPUCapabilityPixelShaderSupport", 2), Constant("kGPUCapabilityBloomFilterSupport", 3),
    Constant("kGPUCapabilityMonochromeFilterSupport", 4), Constant("kGPUCapabilityDynamicShadowsSupport", 5),
    Constant("kGPUCapabilityMotionBlurFilterSupport", 6), Constant("kGPUCapabilityDepthBlurFilterSupport", 7),
    Constant("kGPUCapabilityDistortionFilterSupport", 8), Constant("kGPUCapabilityHardwareOcclusionSupport", 9),
    Constant("kGPUCapabilityContrastFilterSupport", 10), Constant("kGPUCapabilityVelocityBlurFilterSupport", 11),
    Constant("kGPUCapabilityDistortionMapFilterSupport", 12), Constant("kGPUCapabilitySoftParticlesSupport", 13),
    Constant("kGPUCapabilityAntialiasingFilterSupport", 14),
    Constant("kGPUCapabilityDistortionMeshFilterSupport", 15),
    Constant("kGPUCapabilityAnisotropicTextureFilteringSupport", 16),
    Constant("kGPUCapabilityOffscreenRenderingSupport", 17),
    Constant("kGPUCapabilityAmbientOcclusionFilterSupport", 18), Constant("kGPUCapabilityGammaFilterSupport", 19),
    Constant("kGPUCapabilityColorGradingFilterSupport", 20),
    kScriptAPIConstantEnd,
};

}  // namespace

AIScriptAPI_System::AIScriptAPI_System() : StaticScriptAPIPackage("system", kFunctions, kConstants) {}

AIScriptAPI_System& AIScriptAPI_System::GetInstance() {
    static AIScriptAPI_System instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
