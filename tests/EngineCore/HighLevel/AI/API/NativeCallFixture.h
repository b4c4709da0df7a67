// The fixture of the native function tests: a real game, started with the probe plug-in (ProbePlugin.cpp)
// signed at run time by a test authority, packed by the pack writer and extracted like a downloaded plug-in,
// so that the engine filled the plug-in's table; the game is current and holds a scene with the local user in
// it and a runtime object. Tests open an outermost AI call, make handles of any kind and call slots through
// the plug-in's table.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Crypto/Certificate.h"
#include "EngineCore/HighLevel/Game/GameTestSupport.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "Support/SignedPluginPack.h"

namespace NativeCallTestSupport {

using namespace GameTestSupport;

// Arguments of native calls: a number and a flag.
inline Q3VX::AIVariable N(float number) { return Q3VX::AIVariable::Number(number); }
inline Q3VX::AIVariable B(bool flag) {
    Q3VX::AIVariable value;
    value.SetBooleanValue(flag);
    return value;
}

// Results as text, separated by ", ": "nil", "true", numbers in %g, 'strings', "h" for a handle.
inline std::string ResultsText(const Q3VX::AIVariable* results, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        const Q3VX::AIVariable& result = results[i];
        char number[32];
        switch (result.GetType()) {
            case Q3VX::AIVariable::kTypeNumber:
                std::snprintf(number, sizeof(number), "%g", static_cast<double>(result.GetNumberValue()));
                text += number;
                break;
            case Q3VX::AIVariable::kTypeBoolean:
                text += result.GetBooleanValue() ? "true" : "false";
                break;
            case Q3VX::AIVariable::kTypeString:
                text += "'" + std::string(result.GetStringValue()) + "'";
                break;
            case Q3VX::AIVariable::kTypeHandle:
                text += "h";
                break;
            default:
                text += "nil";
                break;
        }
    }
    return text;
}

// Plug-in arguments of a text (the pointer kept, not copied) and of a boolean.
inline Q3VX::AIVariable PluginText(const char* text) {
    Q3VX::AIVariable value;
    value.SetStringValue(text);
    return value;
}
inline Q3VX::AIVariable PluginBoolean(bool flag) {
    Q3VX::AIVariable value;
    value.SetBooleanValue(flag);
    return value;
}

class NativeCallFixture : public GameFixture {
protected:
    static constexpr const char* kSoname = "libQ3VProbePlugin.so";

    static void SetUpTestSuite() {
        s_authority = new CertificateTestSupport::PluginSigningAuthority();
        s_library = SignedPluginPack::ReadWhole(Q3V_PROBE_PLUGIN_PATH);
    }
    static void TearDownTestSuite() {
        delete s_authority;
        s_authority = nullptr;
    }

    void SetUp() override {
        GameFixture::SetUp();
        ASSERT_FALSE(s_library.empty());
        m_rootText = s_authority->rootPEM.c_str();
        SetTestTrustAnchors(&m_rootText, 1);
        startLog = std::make_unique<LogRecorder>();
        game = NewGame();
        // The signed plug-in in a pack, extracted as a download is.
        Nalvora::Tools::PackWriter writer(6, Nalvora::Tools::PackCompression::kZLIB);
        ASSERT_TRUE(SignedPluginPack::AddSignedPlugin(writer, *s_authority, "ProbePlugin", kSoname, s_library, "Probe"));
        const std::string packPath = folder.Path("probe.vxk");
        ASSERT_TRUE(writer.WriteFile(packPath)) << writer.GetError();
        String pluginsFolder;
        ASSERT_TRUE(SignedPluginPack::ExtractPlugins(packPath, folder.Path("extracted") + "/", pluginsFolder));
        game->SetPluginsFolder(pluginsFolder);
        game->AddNativePluginReference(String("Probe"));
        ASSERT_TRUE(game->Start());
        m_library = dlopen(kSoname, RTLD_LAZY | RTLD_NOLOAD);
        ASSERT_NE(m_library, nullptr) << "the probe plug-in is not loaded";
        m_call = reinterpret_cast<CallEntry>(dlsym(m_library, "Q3VProbePlugin_Call"));
        m_getSlot = reinterpret_cast<GetSlotEntry>(dlsym(m_library, "Q3VProbePlugin_GetSlot"));
        m_getCallCount = reinterpret_cast<GetCallCountEntry>(dlsym(m_library, "Q3VProbePlugin_GetCallCount"));
        m_getCallAt = reinterpret_cast<GetCallAtEntry>(dlsym(m_library, "Q3VProbePlugin_GetCallAt"));
        ASSERT_TRUE(m_call != nullptr && m_getSlot != nullptr && m_getCallCount != nullptr && m_getCallAt != nullptr);

        kernel->SetCurrentGame(game);
        engine = game->GetAIEngine();
        user = game->GetLocalPlayer();
        ASSERT_NE(user, nullptr);
        game->LoadScene(String("Level"), 0);
        scene = game->FindScene(Nalvora::EngineCore::CRC32::ComputeText("Level", 0));
        ASSERT_NE(scene, nullptr);
        user->SetScene(scene);
        object = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
        ASSERT_NE(object, nullptr);
        m_instance = std::make_unique<AIModelInstance>();
    }
    void TearDown() override {
        while (AIModelInstance::GetRunningCount() > 0) AIModelInstance::PopRunning();
        m_instance.reset();
        if (m_library != nullptr) dlclose(m_library);
        m_library = nullptr;
        if (game != nullptr) {
            kernel->SetCurrentGame(nullptr);
            game->Stop();
        }
        startLog.reset();
        SetTestTrustAnchors(nullptr, 0);
        GameFixture::TearDown();
    }

    // The outermost AI call: its start empties the string pool, its end the handle table.
    void BeginCall() { ASSERT_TRUE(AIModelInstance::PushRunning(m_instance.get())); }
    void EndCall() { AIModelInstance::PopRunning(); }

    // A new handle of the kind on the object.
    uint32_t Handle(AIHandleKind kind, void* target, bool owned = false) {
        return static_cast<uint32_t>(engine->CreateHandle(kind, target, owned));
    }
    static Q3VX::AIVariable HandleValue(uint32_t handle) {
        Q3VX::AIVariable value;
        value.SetHandleValue(handle);
        return value;
    }

    // The slot's native called through the plug-in's table; -1 when the table holds none there.
    int CallSlot(uint32_t slot, const std::vector<Q3VX::AIVariable>& arguments, Q3VX::AIVariable* results) {
        return m_call(slot, static_cast<int>(arguments.size()), arguments.data(), results);
    }
    Q3VX::AINativeFunction GetSlot(uint32_t slot) const { return m_getSlot(slot); }
    // The SetFunction calls the plug-in's table received, in order.
    std::vector<std::pair<uint32_t, Q3VX::AINativeFunction>> SetFunctionCalls() const {
        std::vector<std::pair<uint32_t, Q3VX::AINativeFunction>> calls(m_getCallCount());
        for (uint32_t i = 0; i < calls.size(); ++i) m_getCallAt(i, &calls[i].first, &calls[i].second);
        return calls;
    }

    Game* game = nullptr;
    AIEngine* engine = nullptr;
    GamePlayer* user = nullptr;
    Scene* scene = nullptr;
    Object* object = nullptr;
    // What was logged from the game's construction on.
    std::unique_ptr<LogRecorder> startLog;

private:
    typedef int (*CallEntry)(uint32_t, int, const Q3VX::AIVariable*, Q3VX::AIVariable*);
    typedef Q3VX::AINativeFunction (*GetSlotEntry)(uint32_t);
    typedef uint32_t (*GetCallCountEntry)();
    typedef void (*GetCallAtEntry)(uint32_t, uint32_t*, Q3VX::AINativeFunction*);

    static CertificateTestSupport::PluginSigningAuthority* s_authority;
    static std::string s_library;

    const char* m_rootText = nullptr;
    void* m_library = nullptr;
    CallEntry m_call = nullptr;
    GetSlotEntry m_getSlot = nullptr;
    GetCallCountEntry m_getCallCount = nullptr;
    GetCallAtEntry m_getCallAt = nullptr;
    std::unique_ptr<AIModelInstance> m_instance;
};

inline CertificateTestSupport::PluginSigningAuthority* NativeCallFixture::s_authority = nullptr;
inline std::string NativeCallFixture::s_library;

// The native call fixture with each test inside one outermost AI call, and the objects a test makes (Make)
// taken out of their scene and released after it, before the game stops.
class InCallNativeFixture : public NativeCallFixture {
protected:
    void SetUp() override {
        NativeCallFixture::SetUp();
        if (HasFatalFailure()) return;
        BeginCall();
    }
    void TearDown() override {
        EndCall();
        ReleaseObjects();
        NativeCallFixture::TearDown();
    }

    // A new object of the type flags, released after the test; in the fixture's scene unless told otherwise.
    Object* Make(uint32_t type = kTypeDummy, bool inScene = true) {
        Object* made = Kernel::GetInstance()->GetObjectFactory()->CreateObject(type, 0);
        EXPECT_NE(made, nullptr);
        if (made == nullptr) return nullptr;
        m_objects.push_back(made);
        if (inScene) {
            EXPECT_TRUE(scene->AddObject(made));
        }
        return made;
    }
    void ReleaseObjects() {
        for (Object* made : m_objects) {
            if (made->GetScene() != nullptr) made->GetScene()->RemoveObject(made, false);
            made->Release();
        }
        m_objects.clear();
    }

    std::vector<Object*> m_objects;
};

}  // namespace NativeCallTestSupport
