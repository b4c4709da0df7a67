// The fixture of the object packages' tests: the AI host's game with one package registered, objects made by the
// Kernel's object factory with a global handle each, a user handle (a handle of another kind), and calls of the
// package's functions read back as text (ScriptCaseTable.h).
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/AIHostFixture.h"
#include "EngineCore/HighLevel/AI/API/ScriptCaseTable.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"

namespace AIModelTestSupport {

class ObjectPackageFixture : public AIHostFixture {
protected:
    // Registers the package and makes "hUser", a handle of the user kind.
    void SetUpPackage(ScriptAPIPackage& package) {
        AIHostFixture::SetUp();
        m_package = package.GetName();
        ASSERT_TRUE(engine->RegisterPackage(&package));
        GamePlayer* user = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
        ASSERT_NE(user, nullptr);
        SetHandle("hUser", kAIHandleKindUser, user);
    }
    void TearDown() override {
        for (Object* object : m_objects) object->Release();
        m_objects.clear();
        AIHostFixture::TearDown();
    }
    // A new object of the type flags with a global handle of that name; released after the test.
    Object* NewObject(const char* name, uint32_t type) {
        Object* object = Kernel::GetInstance()->GetObjectFactory()->CreateObject(type, 0);
        EXPECT_NE(object, nullptr);
        if (object == nullptr) return nullptr;
        m_objects.push_back(object);
        SetHandle(name, kAIHandleKindObject, object);
        return object;
    }
    void SetHandle(const char* name, AIHandleKind kind, void* object) {
        const int32_t handle = engine->CreateHandle(kind, object, false);
        ASSERT_GT(handle, 0);
        lua_pushlightuserdata(Lua(), reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
        lua_setglobal(Lua(), name);
    }
    void Run(const std::string& chunk) { ASSERT_TRUE(engine->RunString(chunk.c_str())) << chunk; }
    // The results of package.function ( arguments ) as text.
    std::string Call(const std::string& function, const std::string& arguments) {
        return ScriptCaseTable::Call(Lua(), m_package, function, arguments);
    }

private:
    std::string m_package;
    std::vector<Object*> m_objects;
};

}  // namespace AIModelTestSupport
