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
    return call.LocalUser(1) != nullptr ? KernelServices::GetInputDevice() : nullptr;
}

// A joypad or button number: the low byte of the number truncated toward zero (saturating, NaN 0).
template <class Call>
uint8_t NumberByte(const Call& call, int index) {
    return static_cast<uint8_t>(call.Integer(index));
}

// One body for a script function and its native.

// input.setJoypadVibrationsMagnitude ( hUser, nJoypad, nMagnitude ): the magnitude held in -1..1.
template <class Call>
int SetJoypadVibrationsMagnitude(Call& call) {
    INPDevice* device = DeviceFor(call);
    if (device == nullptr) return call.ReturnNothing();
    float magnitude = call.Number(3);
    if (magnitude != magnitude) magnitude = 0.0f;
    magnitude = magnitude < -1.0f ? -1.0f : (magnitude > 1.0f ? 1.0f : magnitude);
    device->SetJoypadVibrationsMagnitude(NumberByte(call, 2), magnitude);
    return call.ReturnNothing();
}

// input.getJoypadType ( hUser, nJoypad ): 0 for no joypad.
template <class Call>
int GetJoypadType(Call& call) {
    const INPDevice* device = DeviceFor(call);
    return call.ReturnNumber(device != nullptr ? static_cast<float>(device->GetJoypadType(NumberByte(call, 2))) : 0.0f);
}

template <class Call>
int IsJoypadExtensionAttached(Call& call) {
    const INPDevice* device = DeviceFor(call);
    return call.ReturnBoolean(device != nullptr && device->IsJoypadExtensionAttached(NumberByte(call, 2)));
}

// input.getJoypadBatteryLevel ( hUser, nJoypad ): 0..1, 0 when unknown.
template <class Call>
int GetJoypadBatteryLevel(Call& call) {
    const INPDevice* device = DeviceFor(call);
    return call.ReturnNumber(device != nullptr ? device->GetJoypadBatteryLevel(NumberByte(call, 2)) : 0.0f);
}

// input.enableJoypadMotionSensors and enableJoypadIRMotionSensors ( hUser, nJoypad, bEnable ): nothing to
// turn on on this platform.
template <class Call>
int EnableJoypadMotionSensors(Call& call) {
    if (INPDevice* device = DeviceFor(call)) device->EnableJoypadMotionSensors(NumberByte(call, 2), call.Boolean(3));
    return call.ReturnNothing();
}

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
    bool isDone = false;
    if (device != nullptr) {
        if (call.Boolean(2)) {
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
    if (INPDevice* device = DeviceFor(call)) device->SetVirtualMousePosition(Vector2(call.Number(2), call.Number(3)));
    return call.ReturnNothing();
}

// input.setVirtualMouseButtonDown ( hUser, nButton, bDown ).
template <class Call>
int SetVirtualMouseButtonDown(Call& call) {
    if (INPDevice* device = DeviceFor(call)) device->SetVirtualMouseButtonDown(NumberByte(call, 2), call.Boolean(3));
    return call.ReturnNothing();
}

// input.scanDevices ( ): reads no argument and checks no user.
template <class Call>
int ScanDevices(Call& call) {
    if (INPDevice* device = KernelServices::GetInputDevice()) device->ScanDevices();
    return call.ReturnNothing();
}

// Appends a binding (the code kEventType << 24 | kEventFilter, the destination and the AI model's name) to the local
// user's HUD tree; nothing without a local user. The user argument of bindEvent is not read.
void BindLocalUserEvent(int32_t type, int32_t filter, int32_t destination, const String& model) {
    const Game* game = KernelServices::GetCurrentGame();
    const GamePlayer* user = game != nullptr ? game->GetLocalPlayer() : nullptr;
    HUDTree* tree = user != nullptr ? user->GetHUDTree() : nullptr;
    if (tree == nullptr) return;
    tree->BindEvent(static_cast<uint8_t>(type), static_cast<uint32_t>(filter), static_cast<uint32_t>(destination), model);
}

// input.bindEvent ( hUser, kEventType, kEventFilter, kDstObjectOrUser, sDstAIModel ): the name's bytes as given
// (a number's text too).
template <class Call>
int BindEvent(Call& call) {
    size_t length = 0;
    const char* text = call.Bytes(5, length);
    String model;
    if (text != nullptr) model.AppendBytes(static_cast<uint32_t>(length), text);
    BindLocalUserEvent(call.Integer(2), call.Integer(3), call.Integer(4), model);
    return call.ReturnNothing();
}

// bindEvent for a plug-in: the name is the argument's text (a number's "%g" text).
int BindEventOfPlugin(NativeCall& call) {
    BindLocalUserEvent(call.Integer(2), call.Integer(3), call.Integer(4), call.StringArgument(5));
    return call.ReturnNothing();
}

// The native without a script function: it reads a user handle and a text and does nothing with them.
int ReadUserAndText(NativeCall& call) {
    call.User(1);
    call.Text(2);
    return call.ReturnNothing();
}


const ScriptAPIFunction kFunctions[] = {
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

constexpr ScriptAPIConstant Constant(const char* name, float value, uint32_t flag = 0) {
    return {name, Q3VX::AIVariable::Number(value), flag};
}

const ScriptAPIConstant kConstants[] = {
    Constant("kJoypadTypeNone", 0),
    Constant("kJoypadTypeStandard", 1),
    Constant("kJoypadTypeWiimote", 2),
    Constant("kJoypadTypeIPhone", 3, 1),
    Constant("kJoypadTypePhone", 3),
    Constant("kJoypadTypePSP", 4),
    Constant("kJoypadTypePS3", 5),
    Constant("kJoypadTypeXbox360", 6),
    Constant("kJoypadButtonWiimoteA", 0),
    Constant("kJoypadButtonWiimoteB", 1),
    Constant("kJoypadButtonWiimoteOne", 2),
    Constant("kJoypadButtonWiimoteTwo", 3),
    Constant("kJoypadButtonWiimoteMinus", 4),
    Constant("kJoypadButtonWiimoteHome", 5),
    Constant("kJoypadButtonWiimotePlus", 6),
    Constant("kJoypadButtonWiimoteUp", 7),
    Constant("kJoypadButtonWiimoteDown", 8),
    Constant("kJoypadButtonWiimoteLeft", 9),
    Constant("kJoypadButtonWiimoteRight", 10),
    Constant("kJoypadButtonWiimoteZ", 11),
    Constant("kJoypadButtonWiimoteC", 12),
    Constant("kJoypadButtonPSPCross", 0),
    Constant("kJoypadButtonPSPCircle", 1),
    Constant("kJoypadButtonPSPTriangle", 2),
    Constant("kJoypadButtonPSPSquare", 3),
    Constant("kJoypadButtonPSPL", 4),
    Constant("kJoypadButtonPSPR", 6),
    Constant("kJoypadButtonPSPUp", 7),
    Constant("kJoypadButtonPSPDown", 8),
    Constant("kJoypadButtonPSPLeft", 9),
    Constant("kJoypadButtonPSPRight", 10),
    Constant("kJoypadButtonPSPSelect", 11),
    Constant("kJoypadButtonPSPStart", 12),
    Constant("kJoypadButtonPS3Cross", 0),
    Constant("kJoypadButtonPS3Circle", 1),
    Constant("kJoypadButtonPS3Triangle", 2),
    Constant("kJoypadButtonPS3Square", 3),
    Constant("kJoypadButtonPS3L1", 4),
    Constant("kJoypadButtonPS3R1", 6),
    Constant("kJoypadButtonPS3Up", 7),
    Constant("kJoypadButtonPS3Down", 8),
    Constant("kJoypadButtonPS3Left", 9),
    Constant("kJoypadButtonPS3Right", 10),
    Constant("kJoypadButtonPS3Select", 11),
    Constant("kJoypadButtonPS3Start", 12),
    Constant("kJoypadButtonPS3L2", 13),
    Constant("kJoypadButtonPS3R2", 14),
    Constant("kJoypadButtonPS3L3", 15),
    Constant("kJoypadButtonPS3R3", 16),
    Constant("kJoypadButtonXbox360A", 0),
    Constant("kJoypadButtonXbox360B", 1),
    Constant("kJoypadButtonXbox360Y", 2),
    Constant("kJoypadButtonXbox360X", 3),
    Constant("kJoypadButtonXbox360LShoulder", 4),
    Constant("kJoypadButtonXbox360RShoulder", 6),
    Constant("kJoypadButtonXbox360Up", 7),
    Constant("kJoypadButtonXbox360Down", 8),
    Constant("kJoypadButtonXbox360Left", 9),
    Constant("kJoypadButtonXbox360Right", 10),
    Constant("kJoypadButtonXbox360Back", 11),
    Constant("kJoypadButtonXbox360Start", 12),
    Constant("kJoypadButtonXbox360LTrigger", 13),
    Constant("kJoypadButtonXbox360RTrigger", 14),
    Constant("kJoypadButtonXbox360LThumb", 15),
    Constant("kJoypadButtonXbox360RThumb", 16),
    Constant("kEventTypeOnMouseMove", 0, 1),
    Constant("kEventTypeOnMouseButtonDown", 1, 1),
    Constant("kEventTypeOnMouseButtonUp", 2, 1),
    Constant("kEventTypeOnKeyboardKeyDown", 4, 1),
    Constant("kEventTypeOnKeyboardKeyUp", 5, 1),
    Constant("kEventTypeOnJoypadStickMove", 6, 1),
    Constant("kEventTypeOnJoypadButtonDown", 7, 1),
    Constant("kEventTypeOnJoypadButtonUp", 8, 1),
    Constant("kCurrentUserMainCamera", 0, 1),
    Constant("kCurrentUserMainObject", 1, 1),
    Constant("kCurrentUser", 255, 1),
    Constant("kKeyUp", 30),
    Constant("kKeyDown", 31),
    Constant("kKeyRight", 32),
    Constant("kKeyLeft", 33),
    Constant("kKeySpace", 36),
    Constant("kKeyReturn", 35),
    Constant("kKeyEscape", 34),
    Constant("kKeyTab", 43),
    Constant("kKeyLControl", 26),
    Constant("kKeyRControl", 27),
    Constant("kKeyLShift", 28),
    Constant("kKeyRShift", 29),
    Constant("kKeyLAlt", 112),
    Constant("kKeyRAlt", 113),
    Constant("kKeyPageUp", 37),
    Constant("kKeyPageDown", 38),
    Constant("kKeyHome", 39),
    Constant("kKeyEnd", 40),
    Constant("kKeyInsert", 41),
    Constant("kKeyDelete", 42),
    Constant("kKeyBackspace", 76),
    Constant("kKeyA", 0),
    Constant("kKeyB", 1),
    Constant("kKeyC", 2),
    Constant("kKeyD", 3),
    Constant("kKeyE", 4),
    Constant("kKeyF", 5),
    Constant("kKeyG", 6),
    Constant("kKeyH", 7),
    Constant("kKeyI", 8),
    Constant("kKeyJ", 9),
    Constant("kKeyK", 10),
    Constant("kKeyL", 11),
    Constant("kKeyM", 12),
    Constant("kKeyN", 13),
    Constant("kKeyO", 14),
    Constant("kKeyP", 15),
    Constant("kKeyQ", 16),
    Constant("kKeyR", 17),
    Constant("kKeyS", 18),
    Constant("kKeyT", 19),
    Constant("kKeyU", 20),
    Constant("kKeyV", 21),
    Constant("kKeyW", 22),
    Constant("kKeyX", 23),
    Constant("kKeyY", 24),
    Constant("kKeyZ", 25),
    Constant("kKeyF1", 44),
    Constant("kKeyF2", 45),
    Constant("kKeyF3", 46),
    Constant("kKeyF4", 47),
    Constant("kKeyF5", 48),
    Constant("kKeyF6", 49),
    Constant("kKeyF7", 50),
    Constant("kKeyF8", 51),
    Constant("kKeyF9", 52),
    Constant("kKeyF10", 53),
    Constant("kKeyF11", 54),
    Constant("kKeyF12", 55),
    Constant("kKey0", 56),
    Constant("kKey1", 57),
    Constant("kKey2", 58),
    Constant("kKey3", 59),
    Constant("kKey4", 60),
    Constant("kKey5", 61),
    Constant("kKey6", 62),
    Constant("kKey7", 63),
    Constant("kKey8", 64),
    Constant("kKey9", 65),
    Constant("kKeyMenu", 115),
    kScriptAPIConstantEnd,
};

// The natives by slot; bindEvent has none.
const ScriptAPINative kNatives[] = {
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

int Native_input_bindEvent(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return Native<BindEventOfPlugin>(argumentCount, arguments, results);
}

int Native_input_readUserAndText(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    return Native<ReadUserAndText>(argumentCount, arguments, results);
}

AIScriptAPI_Input::AIScriptAPI_Input() : StaticScriptAPIPackage("input", kFunctions, kConstants, kNatives) {}

AIScriptAPI_Input& AIScriptAPI_Input::GetInstance() {
    static AIScriptAPI_Input instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
