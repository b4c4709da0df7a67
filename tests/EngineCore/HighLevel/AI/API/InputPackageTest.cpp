// Tests of the input package called from Lua: its tables, the joypad queries and vibration, multi-touch, the
// virtual mouse for local and remote users, device scans and event bindings on the local player's HUD tree.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace InputPackageTestFile {

namespace {

using namespace AIModelTestSupport;

// Drives the input functions from Lua with two players, one local and one marked remote, and
// compares the outcome with the input device and the local player's HUD tree. SetUp publishes a
// handle to each player as a global, so chunks can name hLocal and hRemote. Tests either put state
// into the device and read it through Eval, or change it through Run and read it back in C++. The
// device comes from KernelServices and not from the fixture, so TearDown undoes what the tests set
// on it.
class InputPackage : public AIHostFixture {
protected:
    void SetUp() override {
        AIHostFixture::SetUp();
        ASSERT_TRUE(engine->RegisterPackage(&AIScriptAPI_Input::GetInstance()));
        device = KernelServices::GetInputDevice();
        ASSERT_NE(device, nullptr);
        local = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
        ASSERT_NE(local, nullptr);
        remote = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
        ASSERT_NE(remote, nullptr);
        remote->SetLocal(false);
        PushUser("hLocal", local);
        PushUser("hRemote", remote);
    }
    void TearDown() override {
        // A failed assertion in SetUp still leads here, perhaps before the device was fetched,
        // hence the null check.
        if (device != nullptr) {
            device->DisableVirtualMouse();
            device->SetJoypadsAvailable(false);
            device->ResetAllJoypads(true, true);
        }
        AIHostFixture::TearDown();
    }
    // A global holding a handle to the user.
    void PushUser(const char* name, GamePlayer* user) {
        const int32_t handle = engine->CreateHandle(kAIHandleKindUser, user, false);
        ASSERT_GT(handle, 0);
        // The pointer carries the handle's number itself, widened to pointer size, and not an
        // address.
        lua_pushlightuserdata(Lua(), reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
        lua_setglobal(Lua(), name);
    }
    // The assertion leaves only this helper, so a test goes on after a chunk that failed.
    void Run(const std::string& chunk) { ASSERT_TRUE(engine->RunString(chunk.c_str())) << chunk; }

    INPDevice* device = nullptr;
    GamePlayer* local = nullptr;
    GamePlayer* remote = nullptr;
};

TEST_F(InputPackage, TablesHoldEveryFunctionAndConstantInOrder) {
    const ScriptAPIPackage& package = AIScriptAPI_Input::GetInstance();
    ASSERT_EQ(package.GetFunctionCount(), 12u);
    ASSERT_EQ(package.GetConstantCount(), 146u);
    EXPECT_STREQ(package.GetFunctionAt(0)->name, "setJoypadVibrationsMagnitude");
    EXPECT_STREQ(package.GetFunctionAt(11)->name, "bindEvent");
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(package.GetFunctionAt(i)->flag, i == 11 ? 1u : 0u) << i;
    // A sample of entries, found by position. Values may repeat: indexes 3 and 4 both hold 3 and
    // differ in flag. The letters go from index 97 with value 0 to index 97 + 25 = 122 with value
    // 25.
    const struct {
        uint32_t index;
        const char* name;
        float value;
        uint32_t flag;
    } constants[] = {
        {3, "kJoypadTypeIPhone", 3, 1},         {4, "kJoypadTypePhone", 3, 0},
        {20, "kJoypadButtonWiimoteC", 12, 0},   {26, "kJoypadButtonPSPR", 6, 0},
        {48, "kJoypadButtonPS3R3", 16, 0},      {64, "kJoypadButtonXbox360RThumb", 16, 0},
        {65, "kEventTypeOnMouseMove", 0, 1},    {72, "kEventTypeOnJoypadButtonUp", 8, 1},
        {75, "kCurrentUser", 255, 1},           {76, "kKeyUp", 30, 0},
        {96, "kKeyBackspace", 76, 0},           {97, "kKeyA", 0, 0},
        {122, "kKeyZ", 25, 0},                  {123, "kKeyF1", 44, 0},
        {135, "kKey0", 56, 0},                  {145, "kKeyMenu", 115, 0},
    };
    for (const auto& c : constants) {
        EXPECT_STREQ(package.GetConstantAt(c.index)->name, c.name) << c.index;
        EXPECT_EQ(package.GetConstantAt(c.index)->value.GetNumberValue(), c.value) << c.name;
        EXPECT_EQ(package.GetConstantAt(c.index)->flag, c.flag) << c.name;
    }
}

TEST_F(InputPackage, JoypadsAreAddressedByTheLowByteOfTheirNumber) {
    device->SetJoypadsAvailable(true);
    device->SetJoypadType(0, INPDevice::kJoypadTypeXbox360);
    // 256 & 0xFF is 0, so number 256 answers 6 just as number 0 does; 0 / 0 is NaN in Lua and also
    // reads as 0. Number 8 is not folded onto joypad 0 and answers 0, the same answer as for nil
    // or a remote user.
    EXPECT_EQ(Eval("input.getJoypadType ( hLocal, 0 )"), "6");
    EXPECT_EQ(Eval("input.getJoypadType ( hLocal, 8 )"), "0");
    EXPECT_EQ(Eval("input.getJoypadType ( hLocal, 256 )"), "6");
    EXPECT_EQ(Eval("input.getJoypadType ( hLocal, 0 / 0 )"), "6");
    EXPECT_EQ(Eval("input.getJoypadType ( nil, 0 )"), "0");
    EXPECT_EQ(Eval("input.getJoypadType ( hRemote, 0 )"), "0");
    EXPECT_EQ(Eval("input.getJoypadBatteryLevel ( hLocal, 9 )"), "0");
    EXPECT_EQ(Eval("input.isJoypadExtensionAttached ( hLocal, 0 )"), "false");

    device->SetJoypadVibrationSupported(1, true);
    // Magnitudes are held to -1 .. 1 and NaN becomes 0. The NaN case has to stay last: it leaves 0
    // stored, so a remote write of 0.5 that got through would show below.
    const struct {
        const char* magnitude;
        float stored;
    } cases[] = {{"0.25", 0.25f}, {"2.5", 1.0f}, {"-3", -1.0f}, {"0 / 0", 0.0f}};
    for (const auto& c : cases) {
        Run(std::string("input.setJoypadVibrationsMagnitude ( hLocal, 1, ") + c.magnitude + " )");
        EXPECT_EQ(device->GetJoypadVibrationsMagnitude(1), c.stored) << c.magnitude;
    }
    Run("input.setJoypadVibrationsMagnitude ( hRemote, 1, 0.5 )");
    EXPECT_EQ(device->GetJoypadVibrationsMagnitude(1), 0.0f);
}

TEST_F(InputPackage, MultiTouchAndTheVirtualMouseAnswerForLocalUsersOnly) {
    // The answer is not the new state: turning multi-touch off for the local user gives true.
    EXPECT_EQ(Eval("input.enableMultiTouch ( hLocal, true )"), "false");
    EXPECT_EQ(Eval("input.enableMultiTouch ( hLocal, false )"), "true");
    EXPECT_EQ(Eval("input.enableMultiTouch ( hRemote, false )"), "false");
    // Each remote request asks for the opposite of the current state, on while the mouse is off
    // and off while it is on, so a request that was obeyed would change what the device reports.
    EXPECT_EQ(Eval("input.enableVirtualMouse ( hRemote, true )"), "false");
    EXPECT_FALSE(device->IsVirtualMouseEnabled());
    EXPECT_EQ(Eval("input.enableVirtualMouse ( hLocal, true )"), "true");
    EXPECT_TRUE(device->IsVirtualMouseEnabled());
    EXPECT_EQ(Eval("input.enableVirtualMouse ( hRemote, false )"), "false");
    EXPECT_TRUE(device->IsVirtualMouseEnabled());
    Run("input.setVirtualMousePosition ( hLocal, 0.5, -0.25 ) input.setVirtualMouseButtonDown ( hLocal, 0, true )");
    Run("input.scanDevices ( ) input.enableJoypadMotionSensors ( hLocal, 0, true )");
}

TEST_F(InputPackage, BindEventAppendsToTheLocalPlayersTree) {
    HUDTree* tree = local->GetHUDTree();
    ASSERT_NE(tree, nullptr);
    // Neither nil nor a remote user redirects the binding: both calls land in the local player's
    // tree, as two entries although they are equal. The code holds the event type in its top byte
    // and the key below: 4 << 24 | 35 = 0x04000023, so the two named constants must be 4 and 35.
    Run("input.bindEvent ( nil, 4, 35, 1, 'M' )");
    Run("input.bindEvent ( hRemote, input.kEventTypeOnKeyboardKeyDown, input.kKeyReturn, 1, 'M' )");
    ASSERT_EQ(tree->GetEventBindingCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(tree->GetEventBindingAt(i).code, 0x04000023u);
        EXPECT_EQ(tree->GetEventBindingAt(i).destination, 1u);
        EXPECT_STREQ(tree->GetEventBindingAt(i).aiModelName.GetBuffer(), "M");
    }
    // Without a local player nothing is bound.
    game->DestroyPlayer(0);
    // Player 0 is gone, so local and tree must not be read from here on; the check is that the
    // chunk still runs without an error.
    Run("input.bindEvent ( nil, 4, 35, 1, 'M' )");
}

}  // namespace

}  // namespace InputPackageTestFile
