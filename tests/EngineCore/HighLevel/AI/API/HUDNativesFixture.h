// The fixture of the hud native tests: natives called by slot through the probe plug-in's table on the HUD of the
// game's local user and of a remote one, with their results read back as text ("nil", "true", numbers,
// 'strings', "h" for a handle).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "EngineCore/Q3VX/Q3VXAIEngineAPI.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "NativeCallFixture.h"

namespace HUDNativeTestSupport {

using namespace NativeCallTestSupport;
using Arguments = std::vector<Q3VX::AIVariable>;

const Q3VX::AIVariable kNil;

class HUDNatives : public NativeCallFixture {
protected:
    void SetUp() override {
        NativeCallFixture::SetUp();
        if (HasFatalFailure()) return;
        remote = game->CreatePlayer(9, 0x80000000u, 0x80000000u);
        ASSERT_NE(remote, nullptr);
        remote->SetLocal(false);
        tree = user->GetHUDTree();
        BeginCall();
    }
    void TearDown() override {
        EndCall();
        NativeCallFixture::TearDown();
    }

    Q3VX::AIVariable H(AIHandleKind kind, void* target) { return HandleValue(Handle(kind, target)); }
    Q3VX::AIVariable U(GamePlayer* player) { return H(kAIHandleKindUser, player); }
    Q3VX::AIVariable C(HUDElement* component) { return H(kAIHandleKindHUDComponent, component); }
    Q3VX::AIVariable A(HUDAction* action) { return H(kAIHandleKindHUDAction, action); }
    HUDElement* New(uint8_t kind, const char* tag = nullptr) {
        HUDElement* component = tree->NewComponent(kind, tag);
        EXPECT_NE(component, nullptr);
        return component;
    }

    // The slot's results as text, separated by ", ".
    std::string Call(uint32_t slot, const Arguments& arguments) {
        Q3VX::AIVariable results[8];
        return ResultsText(results, CallSlot(slot, arguments, results));
    }
    // The component of a handle result.
    HUDElement* ComponentOf(uint32_t slot, const Arguments& arguments) {
        Q3VX::AIVariable results[8];
        if (CallSlot(slot, arguments, results) != 1 || results[0].GetType() != Q3VX::AIVariable::kTypeHandle) {
            return nullptr;
        }
        return static_cast<HUDElement*>(engine->GetHandleObject(results[0].GetHandleValue()));
    }

    GamePlayer* remote = nullptr;
    HUDTree* tree = nullptr;
};

}  // namespace HUDNativeTestSupport
