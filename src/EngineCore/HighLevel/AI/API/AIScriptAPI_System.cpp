// The script package "system": the machine and its operating system, the graphics adapter and screen, the
// client's options and functions, the clock, location and heading, the user's folders and folder listings, and
// the host's pack and URL services. Folder listings stay inside the game's data and the per-user folder. Plug-ins
// reach the machine, screen, client type, clock, location and folder queries through natives that share their
// bodies.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/System/LocationManager.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/Q3VX/Q3VXAIEngineAPI.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"

namespace Nalvora {
namespace EngineCore {

// --- The values a host function takes and gives, from and to a script ---

void ScriptCall::ReadHostValue(int index, Q3VX::AIVariable& value) const {
    // The case follows the value's own Lua type, not what it could convert to, so the string "12"
    // goes to the host as text and not as the number 12. An index past the last argument has type
    // none and lands in the default branch, which leaves the given variable as it came in;
    // CallClientFunction therefore passes freshly built ones.
    switch (lua_type(m_state, index)) {
        case LUA_TBOOLEAN:
            value.SetBooleanValue(lua_toboolean(m_state, index) != 0);
            break;
        case LUA_TLIGHTUSERDATA:
            // A handle travels as the pointer bits of a light userdata. Only the low 32 bits are
            // kept here, and PushHostValue widens them again, so a handle survives the round trip
            // as long as it fits in 32 bits.
            value.SetHandleValue(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(m_state, index))));
            break;
        case LUA_TNUMBER:
            // A float holds whole numbers exactly only up to 16,777,216. A larger number from a
            // script may arrive rounded: 16,777,217 reaches the host as 16,777,216.
            value.SetNumberValue(static_cast<float>(lua_tonumber(m_state, index)));
            break;
        case LUA_TSTRING:
            // The value is already known to be a string, so lua_tostring converts nothing in
            // place. The pointer belongs to Lua and is good only while the string stays on the
            // stack. The host sees a zero-terminated text, so bytes after an embedded zero are not
            // seen.
            value.SetStringValue(lua_tostring(m_state, index));
            break;
        default:
            break;
    }
}

// Each true means exactly one value was pushed and false means none was, so a caller can count the
// true answers and hand that count to Lua as its number of results.
bool ScriptCall::PushHostValue(const Q3VX::AIVariable& value) const {
    switch (value.GetType()) {
        case Q3VX::AIVariable::kTypeNil:
            lua_pushnil(m_state);
            return true;
        case Q3VX::AIVariable::kTypeNumber:
            lua_pushnumber(m_state, value.GetNumberValue());
            return true;
        case Q3VX::AIVariable::kTypeString:
            // Lua makes its own copy of the text, so the result array may go out of scope
            // afterwards. A null pointer is pushed as nil.
            lua_pushstring(m_state, value.GetStringValue());
            return true;
        case Q3VX::AIVariable::kTypeBoolean:
            lua_pushboolean(m_state, value.GetBooleanValue());
            return true;
        case Q3VX::AIVariable::kTypeHandle:
            // The step through uintptr_t widens the 32-bit handle with zeros, which gives the
            // pointer value that ReadHostValue narrows back to the same handle.
            lua_pushlightuserdata(m_state, reinterpret_cast<void*>(static_cast<uintptr_t>(value.GetHandleValue())));
            return true;
        default:
            // Nothing is on the stack for this value. The caller must stop here or push something
            // itself, or the later results would move up one place.
            return false;
    }
}

namespace {

// Host function calls hand over at most this many arguments and take back at most this many results.
constexpr int kClientFunctionValues = 32;
// The per-user folder below HOME, where the client keeps its files.
constexpr const char* kUserFolder = "/.Quelbrook/";

// --- One body for a script function and its native ---
//
// The values that go to and come from a host function cross through the call's ReadHostValue and PushHostValue.

// A text argument as a String; "" for no text.
template <class Call>
String SystemTextArgument(const Call& call, int index) {
    // Text may give null, and a String is built from a real text in either case, so the functions
    // below need no null test of their own for names, paths and URLs.
    const char* text = call.Text(index);
    return String(text != nullptr ? text : "");
}

// A platform text; "" for none.
template <class Call>
int ReturnText(Call& call, const char* text) {
    return call.ReturnString(text != nullptr ? text : "");
}

// --- Platform ---

template <class Call>
int GetOSType(Call& call) {
    // Scripts compare this number with the kOSType constants at the end of the file, so the
    // platform's numbering and that list have to stay in step.
    return call.ReturnNumber(static_cast<float>(System::GetOSType()));
}

// 0, 0, 0 when the release text is unknown.
template <class Call>
int GetOSVersion(Call& call) {
    // All three start at zero, so a part that GetOSVersion leaves unwritten still goes out as a
    // defined number.
    uint32_t major = 0, minor = 0, patch = 0;
    System::GetOSVersion(major, minor, patch);
    return call.ReturnNumbers(static_cast<float>(major), static_cast<float>(minor), static_cast<float>(patch));
}

template <class Call>
int GetOSVersionString(Call& call) {
    return ReturnText(call, System::GetOSVersionString());
}
template <class Call>
int GetLanguage(Call& call) {
    // This one body stands behind two script names, getOSLanguage and getLanguage, so a change
    // here alters both. The number is meant to be matched with the kLanguage constants.
    return call.ReturnNumber(static_cast<float>(System::GetLanguage()));
}

// The initialized graphic device, or null.
const GFXDevice* InitializedDevice() {
    // A missing device and one that has not been initialized both become null, so the two
    // description functions need a single test before they read the recorded capabilities.
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    return device != nullptr && device->IsInitialized() ? device : nullptr;
}

// The renderer's and the version's texts the device recorded when it started; "" before.
template <class Call>
int GetGPUModelDescription(Call& call) {
    const GFXDevice* device = InitializedDevice();
    return ReturnText(call, device != nullptr ? device->GetCaps().rendererName : "");
}

template <class Call>
int GetGPUDriverDescription(Call& call) {
    const GFXDevice* device = InitializedDevice();
    return ReturnText(call, device != nullptr ? device->GetCaps().versionString : "");
}

// Whether the device offers what the capability's effects need. This driver never sets the alternative
// screen-texture flag nor a veto of the depth effects, and always has the second depth flag.
bool HasCapability(const GFXDevice& device, int32_t capability) {
    const GFXDeviceCaps& caps = device.GetCaps();
    const bool screenTextures = caps.hasRectangleTextures != 0;
    // The common condition for the screen filters. With framebuffer objects and fragment programs
    // but no rectangle textures it is false, so 3, 4 and 6 answer false and so do 7, 11, 13, 18
    // and 20, while capability 2 stays true.
    const bool filters = caps.hasFramebufferObjects && caps.hasFragmentPrograms && screenTextures;
    // The case numbers are the values of the kGPUCapability constants in kSystemConstants, grouped
    // here by what they need and not in numeric order. A new constant needs a case here, or it
    // answers false.
    switch (capability) {
        case 0: return caps.hardwareRendering != 0;
        case 1: return caps.hasVertexPrograms != 0;
        case 2: return caps.hasFragmentPrograms != 0;
        case 9: return caps.hasOcclusionQueries != 0;
        case 16: return caps.hasAnisotropicFiltering != 0;
        // These need nothing beyond the common condition, so they are available or missing
        // together.
        case 3: case 4: case 6: case 8: case 10: case 12: case 15: case 17: case 19: return filters;
        // Shadows need a render target and depth comparison but no rectangle textures, so they can
        // be available on a device where the filters are not.
        case 5: return caps.hasFramebufferObjects && caps.hasShadowCompare;
        // The effects that read the scene's depth: the common condition plus depth textures.
        case 7: case 11: case 13: return filters && caps.hasDepthTextures;
        // The only capability that also depends on the kind of driver. It does not ask for
        // framebuffer objects, so it can be true while the other filters are false.
        case 14: return device.GetDriverKind() == kGFXDriverOpenGL && caps.hasFragmentPrograms && screenTextures;
        case 18: return caps.hasDrawBuffers && filters;
        case 20: return filters && caps.hasVolumeTextures;
        // Numbers below 0 or above 20 end here, so a script's argument needs no range check before
        // the switch.
        default: return false;
    }
}

// system.getGPUCapability ( kCapability ): false outside 0 .. 20 and without a device.
template <class Call>
int GetGPUCapability(Call& call) {
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    // The test for a device comes first, since HasCapability takes a reference. Unlike the two
    // description functions, this one asks only that a device exists, not that it is initialized.
    return call.ReturnBoolean(device != nullptr && HasCapability(*device, call.Integer(1)));
}

template <class Call>
int GetDeviceUniqueIdentifier(Call& call) {
    return ReturnText(call, System::GetDeviceUniqueIdentifier());
}
template <class Call>
int GetDeviceModel(Call& call) {
    return ReturnText(call, System::GetDeviceModel());
}
template <class Call>
int GetDeviceName(Call& call) {
    return ReturnText(call, System::GetDeviceName());
}

// --- Screen ---

template <class Call>
int GetSupportedScreenResolutionCount(Call& call) {
    // The list is read again on each call and nothing is kept between calls.
    // GetSupportedScreenResolutionAt does the same, so a count taken earlier is only as current as
    // the moment it was read.
    Array<GFXDisplayMode> modes;
    GFXDevice::GetDisplayModes(modes);
    return call.ReturnUnsigned(modes.GetCount());
}

// system.getSupportedScreenResolutionAt ( nIndex ): two nils outside the list.
template <class Call>
int GetSupportedScreenResolutionAt(Call& call) {
    Array<GFXDisplayMode> modes;
    GFXDevice::GetDisplayModes(modes);
    // Left unset on purpose of the order below: Index writes it only when it accepts the argument,
    // and it is read only after that.
    uint32_t index;
    // The index is checked against the list fetched in this same call, so it cannot run past the
    // end even if the modes have changed since the script asked for the count. Two nils keep the
    // number of results the same as on success.
    if (!call.Index(1, modes.GetCount(), index)) return call.ReturnNils(2);
    return call.ReturnNumbers(static_cast<float>(modes[index].width), static_cast<float>(modes[index].height));
}

// Width and height; two nils when the display mode cannot be read.
template <class Call>
int GetCurrentScreenResolution(Call& call) {
    GFXDisplayMode mode = {};
    // Nil instead of 0 lets a script tell an unreadable mode from a real size. Both results are
    // nil, so testing the width alone is enough.
    if (!GFXDevice::GetCurrentDisplayMode(mode)) return call.ReturnNils(2);
    return call.ReturnNumbers(static_cast<float>(mode.width), static_cast<float>(mode.height));
}

template <class Call>
int GetCurrentScreenPixelAspectRatio(Call& call) {
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    // Without a device the ratio is 1, that of square pixels, so a script can multiply or divide
    // by it without a special case.
    return call.ReturnNumber(device != nullptr ? device->GetPixelAspectRatio() : 1.0f);
}

template <class Call>
int GetCurrentScreenPixelDensity(Call& call) {
    const GFXDevice* device = Kernel::GetInstance()->GetGraphicDevice();
    // Without a device the density is 0, which a script should test before it divides by it.
    return call.ReturnUnsigned(device != nullptr ? device->GetPixelDensity() : 0);
}

// --- Client ---

// Editor for run mode 0, embedded for run mode 1 in a host of mode 1, else stand-alone.
template <class Call>
int GetClientType(Call& call) {
    const Kernel* kernel = Kernel::GetInstance();
    // The numbers are those of the kClientType constants: 2 editor, 1 embedded, 0 stand-alone.
    // Kind 0 is settled first, so the host flag plays no part for the editor.
    if (kernel->GetClientKind() == 0) return call.ReturnNumber(2.0f);
    // Both conditions are needed for 1. Kind 1 with host flag 1 gives 1, kind 1 with host flag 0
    // gives 0, and kind 2 gives 0 whatever the flag is.
    return call.ReturnNumber(kernel->GetClientKind() == 1 && kernel->GetEmbeddedHostFlag() == 1 ? 1.0f : 0.0f);
}

// system.getClientConfigString ( sName ): nil for an option the configuration did not set.
template <class Call>
int GetClientConfigString(Call& call) {
    // A null pointer means the option is not there. An option that was set to an empty text has a
    // String, so the script gets "" for it and can tell the two apart.
    const String* value = Kernel::GetInstance()->FindClientOption(SystemTextArgument(call, 1));
    return value != nullptr ? call.ReturnString(*value) : call.ReturnNil();
}

// system.callClientFunction ( sName, ... ): at most 32 arguments after the name reach the host function, and at
// most 32 of its results come back (a host may report more than its array holds); tables, functions and other
// values go as nil. The results end at the first of a tag no script value has.
template <class Call>
int CallClientFunction(Call& call) {
    const String name = SystemTextArgument(call, 1);
    const Q3VX::AIFunction* function = Kernel::GetInstance()->FindClientFunction(name);
    // An entry can exist without a function behind it, so both the entry and its pointer are
    // tested before the call. Either way the script gets no results at all, which reads as nil
    // when assigned to a variable.
    if (function == nullptr || function->function == nullptr) {
        Log::WarningF(kLogCategoryScripting, "Could not find client function '%s'", PrintableText(name).GetBuffer());
        return call.ReturnNothing();
    }
    // Both arrays start with default-built variables. Slots for arguments that ReadHostValue
    // skips, and slots past the last argument, keep that state.
    Q3VX::AIVariable arguments[kClientFunctionValues];
    Q3VX::AIVariable results[kClientFunctionValues];
    int count = static_cast<int>(call.GetArgumentCount());
    // The limit is one higher than the array size because the count includes the name. With 40
    // arguments the count becomes 33, the loop runs from 2 to 33 and fills slots 0 to 31, and the
    // host is told 32.
    if (count > kClientFunctionValues + 1) count = kClientFunctionValues + 1;
    // Script arguments count from 1 and the name is the first, so argument 2 goes to slot 0.
    for (int i = 2; i <= count; ++i) call.ReadHostValue(i, arguments[i - 2]);
    // The test keeps the host from being told -1 arguments when the script passed nothing, not
    // even a name.
    int written = function->function(count > 0 ? count - 1 : 0, arguments, results);
    // The count is the host's own claim, so it is cut to the array size before the loop below uses
    // it as an index limit.
    if (written > kClientFunctionValues) written = kClientFunctionValues;
    // Room has to be secured before the first push, since Lua's push functions do not grow the
    // stack themselves. A zero or negative count from the host means no results.
    if (written <= 0 || !call.HasRoomForResults(written)) return call.ReturnNothing();
    int pushed = 0;
    while (pushed < written && call.PushHostValue(results[pushed])) ++pushed;
    // The number actually pushed is returned, not the number the host reported. If the host gives
    // a number, a text, an unknown tag and another number, the loop stops at the third and the
    // script receives two results.
    return pushed;
}

template <class Call>
int SetWakeLock(Call& call) {
    System::SetWakeLock(call.Boolean(1));
    return call.ReturnNothing();
}

template <class Call>
int GetClipboardText(Call& call) {
    String text;
    // A clipboard that cannot be read and an empty one both give "", so the script always has a
    // text to work with but cannot tell the two cases apart.
    if (!System::GetClipboardText(text)) return call.ReturnString("");
    return call.ReturnString(text);
}

template <class Call>
int SetClipboardText(Call& call) {
    System::SetClipboardText(SystemTextArgument(call, 1));
    return call.ReturnNothing();
}

// --- Time ---

// A field of the local date and time, read anew each call; 0 when it cannot be read.
template <class Call, int32_t (*Field)(const DateTime&)>
int GetDateField(Call& call) {
    // The field to return is a template argument, so each date function becomes a separate
    // function with the same signature as the other bodies and can stand in the tables directly.
    // Two calls read the clock twice, so a script that combines fields may see them on either side
    // of midnight.
    DateTime now = {};
    // For the month, the weekday and the time of day, 0 is also a real answer: January, Sunday or
    // midnight. The year settles it, since a clock that was read gives 1900 or later in practice.
    if (!System::GetLocalTime(now)) return call.ReturnNumber(0.0f);
    return call.ReturnNumber(static_cast<float>(Field(now)));
}

// The stored year counts from 1900, so 124 becomes 2024.
int32_t YearOf(const DateTime& now) { return now.year + 1900; }
// 0 for January.
int32_t MonthOf(const DateTime& now) { return now.month; }
int32_t DayOfMonthOf(const DateTime& now) { return now.day; }
// 0 for Sunday.
int32_t DayOfWeekOf(const DateTime& now) { return now.dayOfWeek; }
// Seconds since local midnight.
int32_t TimeOfDayOf(const DateTime& now) { return now.hour * 3600 + now.minute * 60 + now.second; }

// This and the similar names below fix every template argument but the call type. The macro and
// the native table both write a name followed by the call type alone, so a body with more
// parameters needs such a short name.
template <class Call>
constexpr auto GetYear = GetDateField<Call, YearOf>;
template <class Call>
constexpr auto GetMonth = GetDateField<Call, MonthOf>;
template <class Call>
constexpr auto GetDayOfMonth = GetDateField<Call, DayOfMonthOf>;
template <class Call>
constexpr auto GetDayOfWeek = GetDateField<Call, DayOfWeekOf>;
// At 13:05:09 the result is 13 * 3600 + 5 * 60 + 9 = 47109. A whole day stays below 86,401, far
// inside what a float holds exactly.
template <class Call>
constexpr auto GetTimeOfDay = GetDateField<Call, TimeOfDayOf>;

template <class Call>
int GetUnixTimestampString(Call& call) {
    // 32 bytes are enough for a sign, the 19 digits of the largest 64-bit number and the closing
    // zero.
    char text[32];
    // The time goes out as text because a float cannot hold it to the second. Near 1,700,000,000
    // neighbouring floats are 128 apart, so 1,700,000,001 would come back as 1,700,000,000.
    std::snprintf(text, sizeof(text), "%ld", static_cast<long>(System::GetUnixTime()));
    return call.ReturnString(text);
}

// --- Location and heading ---

LocationManager* Location() { return Kernel::GetInstance()->GetLocationManager(); }

template <class Call>
int AreLocationUpdatesSupported(Call& call) {
    // The Kernel may have no location manager, so each function in this group tests the pointer
    // first. The && stops there, and a missing manager simply answers false.
    return call.ReturnBoolean(Location() != nullptr && Location()->AreLocationUpdatesSupported());
}
template <class Call>
int AreLocationUpdatesEnabled(Call& call) {
    return call.ReturnBoolean(Location() != nullptr && Location()->AreLocationUpdatesEnabled());
}
// The enabled flag afterwards: unchanged, and nothing called, without support.
template <class Call>
int EnableLocationUpdates(Call& call) {
    // The argument is read and the request made only when there is a manager. The result is the
    // state after the call, so asking to switch updates off successfully gives false.
    return call.ReturnBoolean(Location() != nullptr && Location()->EnableLocationUpdates(call.Boolean(1)));
}

// 0, 0, 0 while location updates are off.
template <class Call>
int GetLastKnownLocation(Call& call) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // The three values keep their zeros unless the manager exists and updates are on. A script
    // that needs to tell this from a real position at zero can ask areLocationUpdatesEnabled.
    if (Location() != nullptr && Location()->AreLocationUpdatesEnabled()) Location()->GetLastKnownLocation(x, y, z);
    return call.ReturnNumbers(x, y, z);
}

template <class Call>
int AreHeadingUpdatesSupported(Call& call) {
    return call.ReturnBoolean(Location() != nullptr && Location()->AreHeadingUpdatesSupported());
}
template <class Call>
int AreHeadingUpdatesEnabled(Call& call) {
    return call.ReturnBoolean(Location() != nullptr && Location()->AreHeadingUpdatesEnabled());
}
template <class Call>
int EnableHeadingUpdates(Call& call) {
    return call.ReturnBoolean(Location() != nullptr && Location()->EnableHeadingUpdates(call.Boolean(1)));
}

// The heading, or the true heading; -1 while heading updates are off.
template <class Call, bool IsTrueHeading>
int GetHeading(Call& call) {
    // Both values start at -1, which no compass direction uses, so a script can recognise a
    // missing heading.
    float heading = -1.0f, trueHeading = -1.0f;
    if (Location() != nullptr && Location()->AreHeadingUpdatesEnabled()) {
        // One read fetches both headings, and the template flag below picks which one goes out, so
        // the two script functions cannot differ in when they answer -1.
        Location()->GetLastKnownHeading(heading, trueHeading);
    }
    return call.ReturnNumber(IsTrueHeading ? trueHeading : heading);
}

// --- Storage and URLs ---

template <class Call>
int HasPersistentStorageManager(Call& call) {
    return call.ReturnBoolean(System::HasPersistentStorageManager());
}

// system.openPersistentStorageManager ( [nSize1, nSize2, [bFlag]] ): the two numbers go to the platform's
// storage settings when given; false on this platform.
template <class Call>
int OpenPersistentStorageManager(Call& call) {
    const uint32_t count = call.GetArgumentCount();
    // One argument is enough for both settings to be written. With none, neither setter is called
    // and the platform keeps what it had.
    if (count >= 1) {
        System::SetPersistentStorageParameter1(call.Number(1));
        System::SetPersistentStorageParameter2(call.Number(2));
    }
    // The flag counts only as a third argument. A call with ( 5, 10 ) sets the two numbers and
    // opens with false. The settings are written before the open request so that they are in place
    // when it is made.
    const bool flag = count > 2 && call.Boolean(3);
    return call.ReturnBoolean(System::OpenPersistentStorageManager(flag));
}

// Through the Kernel, which opens http:// and https:// URLs only.
template <class Call>
int OpenURL(Call& call) {
    // A missing target goes on as "". Nothing is returned, so the script does not learn whether
    // the URL was opened.
    Kernel::GetInstance()->OpenURL(SystemTextArgument(call, 1), SystemTextArgument(call, 2));
    return call.ReturnNothing();
}

// --- Folders ---

// A folder path of the platform with backslashes turned into slashes; "" when there is none.
template <class Call, bool (*Reader)(String&)>
int GetFolder(Call& call) {
    String path;
    // The reader is a template argument, one platform function for each folder. When it fails, its
    // output is ignored and "" is returned, so a script should test for an empty path before it
    // appends a file name.
    if (!Reader(path)) return call.ReturnString("");
    path.ReplaceChar('\\', '/');
    return call.ReturnString(path);
}

// The real path of a folder followed by '/', or false when it does not resolve.
bool RealFolder(const char* path, String& out) {
    if (path == nullptr || path[0] == '\0') return false;
    // Given null for the buffer, realpath allocates the result itself. It resolves symbolic links
    // and the "." and ".." parts, and it fails when some part of the path does not exist.
    char* real = realpath(path, nullptr);
    if (real == nullptr) return false;
    // The text must be taken into the String before the buffer is freed on the next line. On the
    // failing paths above, the output stays as the caller passed it.
    out = String(real);
    std::free(real);
    // The closing slash makes the prefix test in IsInside stop at a whole folder name. Without it,
    // /opt/game2 would count as inside /opt/game; with it, /opt/game2/ does not begin with
    // /opt/game/. The root folder already ends in a slash and gets no second one.
    if (out.GetLength() == 0 || out.GetBuffer()[out.GetLength() - 1] != '/') out += "/";
    return true;
}

// Both paths must come from RealFolder, since this compares text only. A folder is inside itself:
// /opt/game/ against /opt/game/ is true, as is /opt/game/maps/, while the shorter /opt/ fails on
// its length.
bool IsInside(const String& folder, const String& root) {
    return folder.GetLength() >= root.GetLength() &&
           std::strncmp(folder.GetBuffer(), root.GetBuffer(), root.GetLength()) == 0;
}

// Whether a folder may be listed: its real path lies inside the game's data (the Kernel's home path) or the
// per-user folder. Others are refused with a warning.
bool MayList(const String& folder) {
    // The resolved path is what gets compared, so links and ".." parts count by where they lead
    // and not by how the script wrote them.
    String real;
    if (RealFolder(folder.GetBuffer(), real)) {
        String root;
        const String& home = Kernel::GetInstance()->GetHomePath();
        // An unset home path is skipped and the per-user folder is still tried. RealFolder has to
        // succeed before IsInside runs, because only then does root hold the folder being tested.
        if (!home.IsEmpty() && RealFolder(home.GetBuffer(), root) && IsInside(real, root)) return true;
        String user;
        if (System::GetHomeDirectory(user)) {
            // kUserFolder starts with a slash, so it can be added straight to the home directory.
            // The folder has to exist to resolve; until it does, only the game's data can be
            // listed.
            user += kUserFolder;
            if (RealFolder(user.GetBuffer(), root) && IsInside(real, root)) return true;
        }
    }
    // A folder that does not exist ends here as well as one outside both roots, so the warning
    // alone does not tell which it was.
    Log::WarningF(kLogCategoryScripting, "Folder '%s' may not be listed", PrintableText(folder).GetBuffer());
    return false;
}

// Appends the names, in order, to the table behind argument 1 as strings (nothing when it does not resolve);
// true, the listing's answer, when there is at least one name.
template <class Call>
int ReturnNames(Call& call, const Array<String>& names) {
    // The template keyword is needed because the type of call depends on the template parameter;
    // without it the compiler would read the < as a comparison.
    AIVariableArray* table = call.template HandleObject<AIVariableArray>(1, kAIHandleKindTable);
    // The null test sits in the loop condition, so without a table the loop does not run at all,
    // while the answer below still tells whether names were found.
    for (uint32_t i = 0; table != nullptr && i < names.GetCount(); ++i) {
        const uint32_t index = table->AddEmpty(1);
        // When the table cannot add an element, only this name is dropped and the next one is
        // still tried. The answer below counts the names found, not those stored.
        if (index == AIVariableArray::kInvalidIndex) continue;
        (*table)[index].SetStringValue(names[i]);
    }
    return call.ReturnBoolean(names.GetCount() != 0);
}

// system.findFiles ( hTable, sDirectory, sFilter ): the filter's last three characters choose the extension,
// "*" every visible name; names in descending order after the table's elements. False, the table as it was,
// when nothing is listed.
template <class Call>
int FindFiles(Call& call) {
    String pattern = SystemTextArgument(call, 2);
    pattern += "/";
    const char* filter = call.Text(3);
    pattern += filter != nullptr ? filter : "";
    // Normalizing comes before the split, so the folder that MayList checks and the pattern that
    // is listed come from the same text.
    FileUtils::NormalizePath(pattern);
    const uint32_t slash = pattern.FindLastOf("/");
    // A slash at position 0 would leave an empty folder name, so it is refused together with a
    // pattern that has no slash, without a warning in the log.
    if (slash == String::kNotFound || slash == 0) return call.ReturnBoolean(false);
    const String folder = pattern.Left(slash);
    // The check must stay ahead of GetFolderEntries, which takes the whole pattern and not the
    // checked folder. A refusal leaves the script's table untouched.
    if (!MayList(folder)) return call.ReturnBoolean(false);
    Array<String> names;
    FileUtils::GetFolderEntries(pattern, names);
    return ReturnNames(call, names);
}

// system.findDirectories ( hTable, sDirectory ): the subfolders' names in descending order; false when there
// are none.
template <class Call>
int FindDirectories(Call& call) {
    String folder = SystemTextArgument(call, 2);
    FileUtils::NormalizePath(folder);
    // The empty test comes first, so a missing directory argument gives false quietly, while a
    // folder that MayList refuses also leaves a warning.
    if (folder.IsEmpty() || !MayList(folder)) return call.ReturnBoolean(false);
    Array<String> names;
    FileUtils::ListSubDirectories(folder, names);
    return ReturnNames(call, names);
}

// Free space in kilobytes; nil when the platform cannot tell (always on this player).
template <class Call>
int GetDirectoryFreeSpace(Call& call) {
    String path = SystemTextArgument(call, 1);
    FileUtils::NormalizePath(path);
    // 32 bits hold up to 4,294,967,295 kilobytes, a little under 4 TiB.
    const uint32_t kilobytes = static_cast<uint32_t>(System::GetDirectoryFreeSpace(path));
    // Zero is the sign for an unknown size, so a script must be ready for nil before it does
    // arithmetic with the result.
    return kilobytes != 0 ? call.ReturnUnsigned(kilobytes) : call.ReturnNil();
}

// --- Packs ---

template <class Call>
int Install(Call& call) {
    // Nothing comes back from the request itself. A script follows it by passing the same URI to
    // isInstalled or getInstallationStatus.
    Kernel::GetInstance()->InstallPack(SystemTextArgument(call, 1));
    return call.ReturnNothing();
}
template <class Call>
int IsInstalled(Call& call) {
    return call.ReturnBoolean(Kernel::GetInstance()->IsPackInstalled(SystemTextArgument(call, 1)));
}
template <class Call>
int GetInstallationStatus(Call& call) {
    return call.ReturnNumber(Kernel::GetInstance()->GetPackInstallationStatus(SystemTextArgument(call, 1)));
}
template <class Call>
int Launch(Call& call) {
    // A missing second argument goes on as "". The Kernel's answer is a number, and anything but 0
    // counts as launched.
    return call.ReturnBoolean(Kernel::GetInstance()->LaunchPack(SystemTextArgument(call, 1), SystemTextArgument(call, 2)) != 0);
}

// Binding the flag here leaves the call type as the one open parameter, as the table rows require.
template <class Call>
constexpr auto GetLastKnownHeading = GetHeading<Call, false>;
template <class Call>
constexpr auto GetLastKnownTrueHeading = GetHeading<Call, true>;
// The platform functions go in as template arguments, so each must have exactly the form the
// template names: it takes a String reference to fill and returns whether it could.
template <class Call>
constexpr auto GetHomeDirectory = GetFolder<Call, System::GetHomeDirectory>;
template <class Call>
constexpr auto GetDocumentsDirectory = GetFolder<Call, System::GetDocumentsDirectory>;
template <class Call>
constexpr auto GetPicturesDirectory = GetFolder<Call, System::GetPicturesDirectory>;

// Builds a table row from a body's template name by adding the script call type itself, so the
// name is passed without angle brackets. Rows that need a description text or another last value
// are written out by hand below.
#define Q3V_SHARED_FUNCTION(name, body, results, arguments) \
    { name, Shared<body<ScriptCall>>, results, arguments, "", 0 }

// The list ends at kScriptAPIFunctionEnd, so new rows go before it. The texts after each function
// name the results and arguments for a reader; the bodies do their own reading and checking of
// arguments. A function that plug-ins should also reach needs a second row in kSystemNatives.
const ScriptAPIFunction kSystemFunctions[] = {
    Q3V_SHARED_FUNCTION("getOSType", GetOSType, "kType", ""),
    Q3V_SHARED_FUNCTION("getOSVersion", GetOSVersion, "nMajor, nMinor, nBugfix", ""),
    Q3V_SHARED_FUNCTION("getOSVersionString", GetOSVersionString, "sVersion", ""),
    Q3V_SHARED_FUNCTION("getOSLanguage", GetLanguage, "kLanguage", ""),
    Q3V_SHARED_FUNCTION("getGPUModelDescription", GetGPUModelDescription, "sModelDescription", ""),
    Q3V_SHARED_FUNCTION("getGPUDriverDescription", GetGPUDriverDescription, "sDriverDescription", ""),
    Q3V_SHARED_FUNCTION("getGPUCapability", GetGPUCapability, "bSupport", "kCapability"),
    Q3V_SHARED_FUNCTION("getDeviceUniqueIdentifier", GetDeviceUniqueIdentifier, "sIdentifier", ""),
    Q3V_SHARED_FUNCTION("getDeviceModel", GetDeviceModel, "sModel", ""),
    Q3V_SHARED_FUNCTION("getDeviceName", GetDeviceName, "sName", ""),
    Q3V_SHARED_FUNCTION("getSupportedScreenResolutionCount", GetSupportedScreenResolutionCount, "nCount", ""),
    Q3V_SHARED_FUNCTION("getSupportedScreenResolutionAt", GetSupportedScreenResolutionAt, "nWidth, nHeight", "nIndex"),
    Q3V_SHARED_FUNCTION("getCurrentScreenResolution", GetCurrentScreenResolution, "nWidth, nHeight", ""),
    Q3V_SHARED_FUNCTION("getCurrentScreenPixelAspectRatio", GetCurrentScreenPixelAspectRatio, "nRatio", ""),
    Q3V_SHARED_FUNCTION("getCurrentScreenPixelDensity", GetCurrentScreenPixelDensity, "nDensity", ""),
    Q3V_SHARED_FUNCTION("getClientType", GetClientType, "kType", ""),
    {"getClientConfigString", Shared<GetClientConfigString<ScriptCall>>, "sValue", "sName", "", 1},
    Q3V_SHARED_FUNCTION("callClientFunction", CallClientFunction, "...", "sName, ..."),
    Q3V_SHARED_FUNCTION("setWakeLock", SetWakeLock, "", "bSet"),
    Q3V_SHARED_FUNCTION("getClipboardText", GetClipboardText, "sText", ""),
    Q3V_SHARED_FUNCTION("setClipboardText", SetClipboardText, "", "sText"),
    Q3V_SHARED_FUNCTION("getYear", GetYear, "nYear", ""),
    Q3V_SHARED_FUNCTION("getMonth", GetMonth, "nMonth", ""),
    Q3V_SHARED_FUNCTION("getDayOfMonth", GetDayOfMonth, "nDayOfMonth", ""),
    Q3V_SHARED_FUNCTION("getDayOfWeek", GetDayOfWeek, "nDayOfWeek", ""),
    Q3V_SHARED_FUNCTION("getTimeOfDay", GetTimeOfDay, "nTimeOfDay", ""),
    Q3V_SHARED_FUNCTION("getUnixTimestampString", GetUnixTimestampString, "sUnixTimestamp", ""),
    Q3V_SHARED_FUNCTION("areLocationUpdatesSupported", AreLocationUpdatesSupported, "bYes", ""),
    Q3V_SHARED_FUNCTION("areLocationUpdatesEnabled", AreLocationUpdatesEnabled, "bYes", ""),
    Q3V_SHARED_FUNCTION("enableLocationUpdates", EnableLocationUpdates, "bOK", "bEnable"),
    Q3V_SHARED_FUNCTION("getLastKnownLocation", GetLastKnownLocation, "nLatitude, nLongitude, nAltitude", ""),
    Q3V_SHARED_FUNCTION("areHeadingUpdatesSupported", AreHeadingUpdatesSupported, "bYes", ""),
    Q3V_SHARED_FUNCTION("areHeadingUpdatesEnabled", AreHeadingUpdatesEnabled, "bYes", ""),
    Q3V_SHARED_FUNCTION("enableHeadingUpdates", EnableHeadingUpdates, "bOK", "bEnable"),
    Q3V_SHARED_FUNCTION("getLastKnownHeading", GetLastKnownHeading, "nHeading", ""),
    Q3V_SHARED_FUNCTION("getLastKnownTrueHeading", GetLastKnownTrueHeading, "nHeading", ""),
    Q3V_SHARED_FUNCTION("hasPersistentStorageManager", HasPersistentStorageManager, "bYes", ""),
    Q3V_SHARED_FUNCTION("openPersistentStorageManager", OpenPersistentStorageManager, "bOK", ""),
    {"openURL", Shared<OpenURL<ScriptCall>>, "", "sURL, sTarget", "Call this function to open an URL.", 0},
    Q3V_SHARED_FUNCTION("getHomeDirectory", GetHomeDirectory, "sPath", ""),
    Q3V_SHARED_FUNCTION("getDocumentsDirectory", GetDocumentsDirectory, "sPath", ""),
    Q3V_SHARED_FUNCTION("getPicturesDirectory", GetPicturesDirectory, "sPath", ""),
    Q3V_SHARED_FUNCTION("findFiles", FindFiles, "bFound", "tResult, sDirectory, sFilter"),
    Q3V_SHARED_FUNCTION("findDirectories", FindDirectories, "bFound", "tResult, sDirectory"),
    Q3V_SHARED_FUNCTION("getDirectoryFreeSpace", GetDirectoryFreeSpace, "nSizeInKb", "sDirectory"),
    Q3V_SHARED_FUNCTION("install", Install, "", "sPackURI"),
    Q3V_SHARED_FUNCTION("isInstalled", IsInstalled, "bYes", "sPackURI"),
    Q3V_SHARED_FUNCTION("getInstallationStatus", GetInstallationStatus, "nStatus", "sPackURI"),
    Q3V_SHARED_FUNCTION("launch", Launch, "bOK", "sPackURI, sConfURI"),
    {"getLanguage", Shared<GetLanguage<ScriptCall>>, "kLanguage", "", "", 1},
    kScriptAPIFunctionEnd,
};

#undef Q3V_SHARED_FUNCTION

// Keeps the rows below to a name and a value; the number is wrapped as an AIVariable and the last
// field is 0 for each constant.
constexpr ScriptAPIConstant Constant(const char* name, float value) {
    return {name, Q3VX::AIVariable::Number(value), 0};
}

// Scripts hold these numbers against results and pass them as arguments, so they must agree with
// the code above: 0 to 2 with GetClientType and 0 to 20 with the cases of HasCapability. The
// values are neither sorted nor without gaps; no language has 3 or 24, for example. New rows go
// before the end marker.
const ScriptAPIConstant kSystemConstants[] = {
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

// The package's natives by slot of the engine function table.
const ScriptAPINative kSystemNatives[] = {
    {AISlot::kSystemGetOSType, Native<GetOSType<NativeCall>>},
    {AISlot::kSystemGetOSVersion, Native<GetOSVersion<NativeCall>>},
    {AISlot::kSystemGetOSVersionString, Native<GetOSVersionString<NativeCall>>},
    {AISlot::kSystemGetOSLanguage, Native<GetLanguage<NativeCall>>},
    {AISlot::kSystemGetGPUModelDescription, Native<GetGPUModelDescription<NativeCall>>},
    {AISlot::kSystemGetGPUDriverDescription, Native<GetGPUDriverDescription<NativeCall>>},
    {AISlot::kSystemGetDeviceUniqueIdentifier, Native<GetDeviceUniqueIdentifier<NativeCall>>},
    {AISlot::kSystemGetDeviceModel, Native<GetDeviceModel<NativeCall>>},
    {AISlot::kSystemGetDeviceName, Native<GetDeviceName<NativeCall>>},
    {AISlot::kSystemGetSupportedScreenResolutionCount, Native<GetSupportedScreenResolutionCount<NativeCall>>},
    {AISlot::kSystemGetCurrentScreenResolution, Native<GetCurrentScreenResolution<NativeCall>>},
    {AISlot::kSystemGetClientType, Native<GetClientType<NativeCall>>},
    {AISlot::kSystemSetWakeLock, Native<SetWakeLock<NativeCall>>},
    {AISlot::kSystemGetClipboardText, Native<GetClipboardText<NativeCall>>},
    {AISlot::kSystemGetYear, Native<GetYear<NativeCall>>},
    {AISlot::kSystemGetMonth, Native<GetMonth<NativeCall>>},
    {AISlot::kSystemGetDayOfMonth, Native<GetDayOfMonth<NativeCall>>},
    {AISlot::kSystemGetDayOfWeek, Native<GetDayOfWeek<NativeCall>>},
    {AISlot::kSystemGetTimeOfDay, Native<GetTimeOfDay<NativeCall>>},
    {AISlot::kSystemAreLocationUpdatesSupported, Native<AreLocationUpdatesSupported<NativeCall>>},
    {AISlot::kSystemAreLocationUpdatesEnabled, Native<AreLocationUpdatesEnabled<NativeCall>>},
    {AISlot::kSystemEnableLocationUpdates, Native<EnableLocationUpdates<NativeCall>>},
    {AISlot::kSystemGetLastKnownLocation, Native<GetLastKnownLocation<NativeCall>>},
    {AISlot::kSystemAreHeadingUpdatesSupported, Native<AreHeadingUpdatesSupported<NativeCall>>},
    {AISlot::kSystemAreHeadingUpdatesEnabled, Native<AreHeadingUpdatesEnabled<NativeCall>>},
    {AISlot::kSystemEnableHeadingUpdates, Native<EnableHeadingUpdates<NativeCall>>},
    {AISlot::kSystemGetLastKnownHeading, Native<GetLastKnownHeading<NativeCall>>},
    {AISlot::kSystemGetLastKnownTrueHeading, Native<GetLastKnownTrueHeading<NativeCall>>},
    {AISlot::kSystemHasPersistentStorageManager, Native<HasPersistentStorageManager<NativeCall>>},
    {AISlot::kSystemOpenPersistentStorageManager, Native<OpenPersistentStorageManager<NativeCall>>},
    {AISlot::kSystemGetHomeDirectory, Native<GetHomeDirectory<NativeCall>>},
    {AISlot::kSystemGetDocumentsDirectory, Native<GetDocumentsDirectory<NativeCall>>},
    {AISlot::kSystemGetPicturesDirectory, Native<GetPicturesDirectory<NativeCall>>},
    {AISlot::kSystemGetUnixTimestampString, Native<GetUnixTimestampString<NativeCall>>},
    {AISlot::kSystemGetCurrentScreenPixelAspectRatio, Native<GetCurrentScreenPixelAspectRatio<NativeCall>>},
    {AISlot::kSystemGetCurrentScreenPixelDensity, Native<GetCurrentScreenPixelDensity<NativeCall>>},
    // Capabilities, resolutions, the clipboard, URLs, listings, packs, free space and the client.
    {AISlot::kSystemGetGPUCapability, Native<GetGPUCapability<NativeCall>>},
    {AISlot::kSystemGetSupportedScreenResolutionAt, Native<GetSupportedScreenResolutionAt<NativeCall>>},
    {AISlot::kSystemSetClipboardText, Native<SetClipboardText<NativeCall>>},
    {AISlot::kSystemOpenURL, Native<OpenURL<NativeCall>>},
    {AISlot::kSystemFindFiles, Native<FindFiles<NativeCall>>},
    {AISlot::kSystemFindDirectories, Native<FindDirectories<NativeCall>>},
    {AISlot::kSystemInstall, Native<Install<NativeCall>>},
    {AISlot::kSystemIsInstalled, Native<IsInstalled<NativeCall>>},
    {AISlot::kSystemGetInstallationStatus, Native<GetInstallationStatus<NativeCall>>},
    {AISlot::kSystemLaunch, Native<Launch<NativeCall>>},
    {AISlot::kSystemGetDirectoryFreeSpace, Native<GetDirectoryFreeSpace<NativeCall>>},
    {AISlot::kSystemGetClientConfigString, Native<GetClientConfigString<NativeCall>>},
    {AISlot::kSystemCallClientFunction, Native<CallClientFunction<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

// The package adds no state of its own and only hands its name and the three tables to the base
// class. The tables have static storage, so they last for the whole run of the program.
AIScriptAPI_System::AIScriptAPI_System()
    : StaticScriptAPIPackage("system", kSystemFunctions, kSystemConstants, kSystemNatives) {}

AIScriptAPI_System& AIScriptAPI_System::GetInstance() {
    // Built on the first call and shared by all later ones. The language makes sure that only one
    // thread builds it, even if several ask at once.
    static AIScriptAPI_System instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
