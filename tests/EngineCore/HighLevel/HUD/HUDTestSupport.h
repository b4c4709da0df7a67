// A HUD tree on an initialised Kernel for the HUD tests, with the warnings it logs, and a writer of action code.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace HUDTestSupport {

using namespace Nalvora::EngineCore;

inline std::vector<std::string>& Warnings() {
    static std::vector<std::string> warnings;
    return warnings;
}

inline void CaptureWarning(int category, const char* text) {
    Warnings().push_back(std::to_string(category) + ":" + text);
}

// One argument of a command: a number, a text, a handle or a runtime value.
struct Arg {
    enum Kind { kNumber, kText, kHandle, kRuntime, kBoolean };
    Arg(float value) : kind(kNumber), number(value) {}
    Arg(int value) : kind(kNumber), number(static_cast<float>(value)) {}
    Arg(const char* value) : kind(kText), text(value) {}
    static Arg Handle(uint32_t handle) {
        Arg arg(0);
        arg.kind = kHandle;
        arg.handle = handle;
        return arg;
    }
    static Arg Runtime(uint8_t value) {
        Arg arg(0);
        arg.kind = kRuntime;
        arg.handle = value;
        return arg;
    }
    static Arg Boolean(bool value) {
        Arg arg(0);
        arg.kind = kBoolean;
        arg.handle = value ? 1 : 0;
        return arg;
    }

    Kind kind;
    float number = 0.0f;
    const char* text = nullptr;
    uint32_t handle = 0;
};

// Appends one command with its arguments through the action's encoders.
inline void Command(HUDAction* action, uint8_t command, std::initializer_list<Arg> arguments = {}) {
    action->BeginCommand(command);
    for (const Arg& arg : arguments) {
        switch (arg.kind) {
            case Arg::kNumber: action->PushNumberArgument(arg.number); break;
            case Arg::kText: action->PushStringArgument(arg.text); break;
            case Arg::kHandle: action->PushHandleArgument(arg.handle); break;
            case Arg::kRuntime: action->PushRuntimeArgument(static_cast<uint8_t>(arg.handle)); break;
            case Arg::kBoolean: action->PushBooleanArgument(arg.handle != 0); break;
        }
    }
    action->EndCommand();
}

// The Kernel initialised and one tree without a user.
class TreeFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    static HUDTree* NewTree() {
        return Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
    }
    static bool Warned(const std::string& line) {
        for (const std::string& warning : Warnings()) {
            if (warning == line) return true;
        }
        return false;
    }

    HUDTree* tree = nullptr;
};

}  // namespace HUDTestSupport
