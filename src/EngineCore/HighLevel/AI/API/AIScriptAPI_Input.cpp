// The script package "input": joypads, multi-touch, the virtual mouse, device scans and event bindings to AI
// models, over the Kernel's input device and the local user's HUD tree.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"

#include <cstdint>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ApplicationUser.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The input device when the first argument is a good handle of a local user; null otherwise (there is one
// device: the user only has to be valid).
template <class Call>
INPDevice* DeviceFor(const Call& call) {
    // The handle is only a gate: the result is the same device whichever valid user is passed. The
    // result is null for a bad handle and also when the kernel gives no device, so each caller
    // needs one null test before using it and covers both cases with it.
    return call.LocalUser(1) != nullptr ? KernelServices::GetInputDevice() : nullptr;
}

// A joypad or button number: the low byte of the number truncated toward zero (saturating, NaN 0).
template <class Call>
uint8_t NumberByte(const Call& call, int index) {
    // Only the low 8 bits survive the cast, so a number out of range wraps instead of being
    // refused: 2.9 gives 2, 256 gives 0, 257 gives 1 and -1 gives 255. No check against the
    // joypads or buttons that exist is made here.
    return static_cast<uint8_t>(call.Integer(index));
}

// One body for a script function and its native.

// input.setJoypadVibrationsMagnitude ( hUser, nJoypad, nMagnitude ): the magnitude held in -1..1.
template <class Call>
int SetJoypadVibrationsMagnitude(Call& call) {
    // Without a device the function leaves before it reads the other arguments, and the script
    // gets no sign that the call had no effect.
    INPDevice* device = DeviceFor(call);
    if (device == nullptr) return call.ReturnNothing();
    float magnitude = call.Number(3);
    // NaN is the one value unequal to itself. It has to be replaced before the clamp, because both
    // comparisons there are false for NaN and would let it through to the device.
    if (magnitude != magnitude) magnitude = 0.0f;
    // For example 1.5 becomes 1, -3 becomes -1 and 0.25 stays as it is; the infinities end at the
    // nearer limit.
    magnitude = magnitude < -1.0f ? -1.0f : (magnitude > 1.0f ? 1.0f : magnitude);
    device->SetJoypadVibrationsMagnitude(NumberByte(call, 2), magnitude);
    return call.ReturnNothing();
}

// input.getJoypadType ( hUser, nJoypad ): 0 for no joypad.
template <class Call>
int GetJoypadType(Call& call) {
    const INPDevice* device = DeviceFor(call);
    // The fallback 0 equals kJoypadTypeNone, so a script sees a bad user handle as a user with no
    // joypad. The cast is there because script numbers are floats.
    return call.ReturnNumber(device != nullptr ? static_cast<float>(device->GetJoypadType(NumberByte(call, 2))) : 0.0f);
}

// input.isJoypadExtensionAttached ( hUser, nJoypad ): false stands for a bad user and for a
// missing device as well as for no extension, so a script cannot tell these cases apart.
template <class Call>
int IsJoypadExtensionAttached(Call& call) {
    const INPDevice* device = DeviceFor(call);
    // The order of the two operands matters: the null test stops the evaluation before the device
    // is used.
    return call.ReturnBoolean(device != nullptr && device->IsJoypadExtensionAttached(NumberByte(call, 2)));
}

// input.getJoypadBatteryLevel ( hUser, nJoypad ): 0..1, 0 when unknown.
template <class Call>
int GetJoypadBatteryLevel(Call& call) {
    const INPDevice* device = DeviceFor(call);
    // A bad user gives the same 0 as an unknown level, so 0 alone does not prove an empty battery.
    return call.ReturnNumber(device != nullptr ? device->GetJoypadBatteryLevel(NumberByte(call, 2)) : 0.0f);
}

// input.enableJoypadMotionSensors and enableJoypadIRMotionSensors ( hUser, nJoypad, bEnable ): nothing to
// turn on on this platform.
template <class Call>
int EnableJoypadMotionSensors(Call& call) {
    // The request is still forwarded to the device, which decides what to do with it; a bad user
    // is ignored silently. The pointer is declared in the condition so that it exists only where
    // it is not null.
    if (INPDevice* device = DeviceFor(call)) device->EnableJoypadMotionSensors(NumberByte(call, 2), call.Boolean(3));
    return call.ReturnNothing();
}

// Takes the same path as EnableJoypadMotionSensors but calls the device's infrared counterpart. It
// is a body of its own because the script table and the slot table each list the two functions
// separately.
template <class Call>
int EnableJoypadIRMotionSensors(Call& call) {
    if (INPDevice* device = DeviceFor(call)) device->EnableJoypadIRMotionSensors(NumberByte(call, 2), call.Boolean(3));
    return call.ReturnNothing();
}

// input.enableMultiTouch ( hUser, bEnable ): turning it on answers whether the device supports it (it does
// not here); turning it off answers true.
template <class Call>
int EnableMultiTouch(Call& call) {
    INPDevice* device = DeviceFor(call);
    // Starting from false makes a bad user answer false in both directions, even when the request
    // is to turn multi-touch off.
    bool isDone = false;
    if (device != nullptr) {
        // The argument follows the script rule for truth: nil and false mean off, and any other
        // value means on, so passing the number 0 takes the first branch.
        if (call.Boolean(2)) {
            // The answer comes from a query alone; this branch makes no enabling call.
            isDone = device->IsMultiTouchSupported();
        } else {
            device->EnableMultiTouch(false);
            isDone = true;
        }
    }
    return call.ReturnBoolean(isDone);
}

// input.enableVirtualMouse ( hUser, bEnable ): true when done.
template <class Call>
int EnableVirtualMouse(Call& call) {
    INPDevice* device = DeviceFor(call);
    bool isDone = false;
    if (device != nullptr) {
        if (call.Boolean(2)) {
            // Turning on can fail, so the device's own result is handed back. Turning off reports
            // no result and counts as done once the call is made.
            isDone = device->EnableVirtualMouse();
        } else {
            device->DisableVirtualMouse();
            isDone = true;
        }
    }
    return call.ReturnBoolean(isDone);
}

// input.setVirtualMousePosition ( hUser, x, y ): in the device's units (-1..1, y upwards).
template <class Call>
int SetVirtualMousePosition(Call& call) {
    // The coordinates go on as given, without a clamp like the one for the vibration magnitude: an
    // x of 2 reaches the device as 2.
    if (INPDevice* device = DeviceFor(call)) device->SetVirtualMousePosition(Vector2(call.Number(2), call.Number(3)));
    return call.ReturnNothing();
}

// input.setVirtualMouseButtonDown ( hUser, nButton, bDown ).
template <class Call>
int SetVirtualMouseButtonDown(Call& call) {
    // Each call passes one state for one button, so a script that simulates a click makes two
    // calls, first with true and then with false. The button number wraps like a joypad number:
    // 256 addresses button 0.
    if (INPDevice* device = DeviceFor(call)) device->SetVirtualMouseButtonDown(NumberByte(call, 2), call.Boolean(3));
    return call.ReturnNothing();
}

// input.scanDevices ( ): reads no argument and checks no user.
template <class Call>
int ScanDevices(Call& call) {
    // This bypasses DeviceFor, so a scan works even when no valid user handle exists. The device
    // still needs its own null test here.
    if (INPDevice* device = KernelServices::GetInputDevice()) device->ScanDevices();
    return call.ReturnNothing();
}

// Appends a binding (the code kEventType << 24 | kEventFilter, the destination and the AI model's name) to the local
// user's HUD tree; nothing without a local user. The user argument of bindEvent is not read.
void BindLocalUserEvent(int32_t type, int32_t filter, int32_t destination, const String& model) {
    // Each step of this chain yields null when the step before it did, so the single test of the
    // tree covers no current game, no local player and no HUD tree.
    const Game* game = KernelServices::GetCurrentGame();
    const GamePlayer* user = game != nullptr ? game->GetLocalPlayer() : nullptr;
    HUDTree* tree = user != nullptr ? user->GetHUDTree() : nullptr;
    if (tree == nullptr) return;
    // The type is narrowed to a byte, so 257 would bind as type 1, while the filter and the
    // destination keep all 32 bits and a negative value becomes a large unsigned one. As an
    // example of the code, type 4 (kEventTypeOnKeyboardKeyDown) with filter 30 (kKeyUp) makes
    // 0x0400001E.
    tree->BindEvent(static_cast<uint8_t>(type), static_cast<uint32_t>(filter), static_cast<uint32_t>(destination), model);
}

// input.bindEvent ( hUser, kEventType, kEventFilter, kDstObjectOrUser, sDstAIModel ): the name's bytes as given
// (a number's text too).
template <class Call>
int BindEvent(Call& call) {
    size_t length = 0;
    const char* text = call.Bytes(5, length);
    String model;
    // The length comes from Bytes and not from a search for a terminator, so a zero byte inside
    // the name does not shorten what is handed over. When the argument gives no text the name
    // stays empty, and the binding is still requested with that empty name.
    if (text != nullptr) model.AppendBytes(static_cast<uint32_t>(length), text);
    // Argument 1 is skipped on purpose: the binding goes to the local user whatever handle the
    // script passed.
    BindLocalUserEvent(call.Integer(2), call.Integer(3), call.Integer(4), model);
    return call.ReturnNothing();
}

// bindEvent for a plug-in: the name is the argument's text (a number's "%g" text).
int BindEventOfPlugin(NativeCall& call) {
    // This is separate from BindEvent because the two kinds of call fetch the name differently,
    // through StringArgument here and through Bytes there. Everything after the name is shared in
    // BindLocalUserEvent.
    BindLocalUserEvent(call.Integer(2), call.Integer(3), call.Integer(4), call.StringArgument(5));
    return call.ReturnNothing();
}

// The native without a script function: it reads a user handle and a text and does nothing with them.
int ReadUserAndText(NativeCall& call) {
    // Both results are dropped, so a bad handle changes nothing. What can remain of the call is
    // the side effect of reading the text, where a number is formatted into the string pool.
    call.User(1);
    call.Text(2);
    return call.ReturnNothing();
}


// Each row pairs a script name with the ScriptCall instance of a body, followed by the names of
// its results and arguments. Except for bindEvent, the NativeCall instance of the same body
// appears in kInputNatives, so a change to a body reaches scripts and plug-ins together. New rows
// belong before the end marker.
const ScriptAPIFunction kInputFunctions[] = {
    {"setJoypadVibrationsMagnitude", Shared<SetJoypadVibrationsMagnitude<ScriptCall>>, "", "hUser, nJoypad, nMagnitude", "", 0},
    {"getJoypadType", Shared<GetJoypadType<ScriptCall>>, "kType", "hUser, nJoypad", "", 0},
    {"isJoypadExtensionAttached", Shared<IsJoypadExtensionAttached<ScriptCall>>, "bYes", "hUser, nJoypad", "", 0},
    {"getJoypadBatteryLevel", Shared<GetJoypadBatteryLevel<ScriptCall>>, "nLevel", "hUser, nJoypad", "", 0},
    {"enableJoypadMotionSensors", Shared<EnableJoypadMotionSensors<ScriptCall>>, "", "hUser, nJoypad, bEnable", "", 0},
    {"enableJoypadIRMotionSensors", Shared<EnableJoypadIRMotionSensors<ScriptCall>>, "", "hUser, nJoypad, bEnable", "", 0},
    {"enableMultiTouch", Shared<EnableMultiTouch<ScriptCall>>, "bOK", "hUser, bEnable", "", 0},
    {"enableVirtualMouse", Shared<EnableVirtualMouse<ScriptCall>>, "bOK", "hUser, bEnable", "", 0},
    {"setVirtualMousePosition", Shared<SetVirtualMousePosition<ScriptCall>>, "", "hUser, x, y", "", 0},
    {"setVirtualMouseButtonDown", Shared<SetVirtualMouseButtonDown<ScriptCall>>, "", "hUser, nButton, bDown", "", 0},
    {"scanDevices", Shared<ScanDevices<ScriptCall>>, "", "", "", 0},
    {"bindEvent", Shared<BindEvent<ScriptCall>>, "", "hUser, kEventType, kEventFilter, kDstObjectOrUser, sDstAIModel", "", 1},
    kScriptAPIFunctionEnd,
};

// Wraps a plain number as a script value so that the rows below stay short. The flag is 0 unless a
// row gives one.
constexpr ScriptAPIConstant InputConstant(const char* name, float value, uint32_t flag = 0) {
    return {name, Q3VX::AIVariable::Number(value), flag};
}

// Values are unique only within a group, and not always there: kJoypadTypeIPhone and
// kJoypadTypePhone are both 3. Button numbers start again at 0 for each pad family, so a script
// has to know the joypad's type before it can interpret a button. The numbering also has gaps,
// such as 5 in the families that go from 4 to 6, and 3 among the event types, so a value should
// not be derived from its position in the table.
const ScriptAPIConstant kInputConstants[] = {
    InputConstant("kJoypadTypeNone", 0),
    InputConstant("kJoypadTypeStandard", 1),
    InputConstant("kJoypadTypeWiimote", 2),
    InputConstant("kJoypadTypeIPhone", 3, 1),
    InputConstant("kJoypadTypePhone", 3),
    InputConstant("kJoypadTypePSP", 4),
    InputConstant("kJoypadTypePS3", 5),
    InputConstant("kJoypadTypeXbox360", 6),
    InputConstant("kJoypadButtonWiimoteA", 0),
    InputConstant("kJoypadButtonWiimoteB", 1),
    InputConstant("kJoypadButtonWiimoteOne", 2),
    InputConstant("kJoypadButtonWiimoteTwo", 3),
    InputConstant("kJoypadButtonWiimoteMinus", 4),
    InputConstant("kJoypadButtonWiimoteHome", 5),
    InputConstant("kJoypadButtonWiimotePlus", 6),
    InputConstant("kJoypadButtonWiimoteUp", 7),
    InputConstant("kJoypadButtonWiimoteDown", 8),
    InputConstant("kJoypadButtonWiimoteLeft", 9),
    InputConstant("kJoypadButtonWiimoteRight", 10),
    InputConstant("kJoypadButtonWiimoteZ", 11),
    InputConstant("kJoypadButtonWiimoteC", 12),
    InputConstant("kJoypadButtonPSPCross", 0),
    InputConstant("kJoypadButtonPSPCircle", 1),
    InputConstant("kJoypadButtonPSPTriangle", 2),
    InputConstant("kJoypadButtonPSPSquare", 3),
    InputConstant("kJoypadButtonPSPL", 4),
    InputConstant("kJoypadButtonPSPR", 6),
    InputConstant("kJoypadButtonPSPUp", 7),
    InputConstant("kJoypadButtonPSPDown", 8),
    InputConstant("kJoypadButtonPSPLeft", 9),
    InputConstant("kJoypadButtonPSPRight", 10),
    InputConstant("kJoypadButtonPSPSelect", 11),
    InputConstant("kJoypadButtonPSPStart", 12),
    InputConstant("kJoypadButtonPS3Cross", 0),
    InputConstant("kJoypadButtonPS3Circle", 1),
    InputConstant("kJoypadButtonPS3Triangle", 2),
    InputConstant("kJoypadButtonPS3Square", 3),
    InputConstant("kJoypadButtonPS3L1", 4),
    InputConstant("kJoypadButtonPS3R1", 6),
    InputConstant("kJoypadButtonPS3Up", 7),
    InputConstant("kJoypadButtonPS3Down", 8),
    InputConstant("kJoypadButtonPS3Left", 9),
    InputConstant("kJoypadButtonPS3Right", 10),
    InputConstant("kJoypadButtonPS3Select", 11),
    InputConstant("kJoypadButtonPS3Start", 12),
    InputConstant("kJoypadButtonPS3L2", 13),
    InputConstant("kJoypadButtonPS3R2", 14),
    InputConstant("kJoypadButtonPS3L3", 15),
    InputConstant("kJoypadButtonPS3R3", 16),
    InputConstant("kJoypadButtonXbox360A", 0),
    InputConstant("kJoypadButtonXbox360B", 1),
    InputConstant("kJoypadButtonXbox360Y", 2),
    InputConstant("kJoypadButtonXbox360X", 3),
    InputConstant("kJoypadButtonXbox360LShoulder", 4),
    InputConstant("kJoypadButtonXbox360RShoulder", 6),
    InputConstant("kJoypadButtonXbox360Up", 7),
    InputConstant("kJoypadButtonXbox360Down", 8),
    InputConstant("kJoypadButtonXbox360Left", 9),
    InputConstant("kJoypadButtonXbox360Right", 10),
    InputConstant("kJoypadButtonXbox360Back", 11),
    InputConstant("kJoypadButtonXbox360Start", 12),
    InputConstant("kJoypadButtonXbox360LTrigger", 13),
    InputConstant("kJoypadButtonXbox360RTrigger", 14),
    InputConstant("kJoypadButtonXbox360LThumb", 15),
    InputConstant("kJoypadButtonXbox360RThumb", 16),
    InputConstant("kEventTypeOnMouseMove", 0, 1),
    InputConstant("kEventTypeOnMouseButtonDown", 1, 1),
    InputConstant("kEventTypeOnMouseButtonUp", 2, 1),
    InputConstant("kEventTypeOnKeyboardKeyDown", 4, 1),
    InputConstant("kEventTypeOnKeyboardKeyUp", 5, 1),
    InputConstant("kEventTypeOnJoypadStickMove", 6, 1),
    InputConstant("kEventTypeOnJoypadButtonDown", 7, 1),
    InputConstant("kEventTypeOnJoypadButtonUp", 8, 1),
    InputConstant("kCurrentUserMainCamera", 0, 1),
    InputConstant("kCurrentUserMainObject", 1, 1),
    InputConstant("kCurrentUser", 255, 1),
    InputConstant("kKeyUp", 30),
    InputConstant("kKeyDown", 31),
    InputConstant("kKeyRight", 32),
    InputConstant("kKeyLeft", 33),
    InputConstant("kKeySpace", 36),
    InputConstant("kKeyReturn", 35),
    InputConstant("kKeyEscape", 34),
    InputConstant("kKeyTab", 43),
    InputConstant("kKeyLControl", 26),
    InputConstant("kKeyRControl", 27),
    InputConstant("kKeyLShift", 28),
    InputConstant("kKeyRShift", 29),
    InputConstant("kKeyLAlt", 112),
    InputConstant("kKeyRAlt", 113),
    InputConstant("kKeyPageUp", 37),
    InputConstant("kKeyPageDown", 38),
    InputConstant("kKeyHome", 39),
    InputConstant("kKeyEnd", 40),
    InputConstant("kKeyInsert", 41),
    InputConstant("kKeyDelete", 42),
    InputConstant("kKeyBackspace", 76),
    InputConstant("kKeyA", 0),
    InputConstant("kKeyB", 1),
    InputConstant("kKeyC", 2),
    InputConstant("kKeyD", 3),
    InputConstant("kKeyE", 4),
    InputConstant("kKeyF", 5),
    InputConstant("kKeyG", 6),
    InputConstant("kKeyH", 7),
    InputConstant("kKeyI", 8),
    InputConstant("kKeyJ", 9),
    InputConstant("kKeyK", 10),
    InputConstant("kKeyL", 11),
    InputConstant("kKeyM", 12),
    InputConstant("kKeyN", 13),
    InputConstant("kKeyO", 14),
    InputConstant("kKeyP", 15),
    InputConstant("kKeyQ", 16),
    InputConstant("kKeyR", 17),
    InputConstant("kKeyS", 18),
    InputConstant("kKeyT", 19),
    InputConstant("kKeyU", 20),
    InputConstant("kKeyV", 21),
    InputConstant("kKeyW", 22),
    InputConstant("kKeyX", 23),
    InputConstant("kKeyY", 24),
    InputConstant("kKeyZ", 25),
    InputConstant("kKeyF1", 44),
    InputConstant("kKeyF2", 45),
    InputConstant("kKeyF3", 46),
    InputConstant("kKeyF4", 47),
    InputConstant("kKeyF5", 48),
    InputConstant("kKeyF6", 49),
    InputConstant("kKeyF7", 50),
    InputConstant("kKeyF8", 51),
    InputConstant("kKeyF9", 52),
    InputConstant("kKeyF10", 53),
    InputConstant("kKeyF11", 54),
    InputConstant("kKeyF12", 55),
    InputConstant("kKey0", 56),
    InputConstant("kKey1", 57),
    InputConstant("kKey2", 58),
    InputConstant("kKey3", 59),
    InputConstant("kKey4", 60),
    InputConstant("kKey5", 61),
    InputConstant("kKey6", 62),
    InputConstant("kKey7", 63),
    InputConstant("kKey8", 64),
    InputConstant("kKey9", 65),
    InputConstant("kKeyMenu", 115),
    kScriptAPIConstantEnd,
};

// The natives by slot; bindEvent has none.
const ScriptAPINative kInputNatives[] = {
    {AISlot::kInputSetJoypadVibrationsMagnitude, Native<SetJoypadVibrationsMagnitude<NativeCall>>},
    {AISlot::kInputGetJoypadType, Native<GetJoypadType<NativeCall>>},
    {AISlot::kInputEnableJoypadMotionSensors, Native<EnableJoypadMotionSensors<NativeCall>>},
    {AISlot::kInputEnableJoypadIRMotionSensors, Native<EnableJoypadIRMotionSensors<NativeCall>>},
    {AISlot::kInputEnableMultiTouch, Native<EnableMultiTouch<NativeCall>>},
    {AISlot::kInputEnableVirtualMouse, Native<EnableVirtualMouse<NativeCall>>},
    {AISlot::kInputSetVirtualMousePosition, Native<SetVirtualMousePosition<NativeCall>>},
    {AISlot::kInputSetVirtualMouseButtonDown, Native<SetVirtualMouseButtonDown<NativeCall>>},
    {AISlot::kInputScanDevices, Native<ScanDevices<NativeCall>>},
    {AISlot::kInputGetJoypadBatteryLevel, Native<GetJoypadBatteryLevel<NativeCall>>},
    {AISlot::kInputIsJoypadExtensionAttached, Native<IsJoypadExtensionAttached<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

// The body it wraps has internal linkage, so this ordinary function is what gives other source
// files something to call. Native turns the raw argument array into the NativeCall that the body
// reads.
int Native_input_bindEvent(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return Native<BindEventOfPlugin>(argumentCount, arguments, results);
}

// Exposes ReadUserAndText in the same way; it appears in neither the function table nor the slot
// table.
int Native_input_readUserAndText(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return Native<ReadUserAndText>(argumentCount, arguments, results);
}

// The tables have static storage duration, so they stay valid for the package's whole life and the
// base can refer to them without owning them.
AIScriptAPI_Input::AIScriptAPI_Input()
    : StaticScriptAPIPackage("input", kInputFunctions, kInputConstants, kInputNatives) {}

// The instance is constructed on the first call and later calls return the same object; the
// language guarantees that this construction happens once. The constructor is private, so code
// outside the class obtains the package here.
AIScriptAPI_Input& AIScriptAPI_Input::GetInstance() {
    static AIScriptAPI_Input instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
