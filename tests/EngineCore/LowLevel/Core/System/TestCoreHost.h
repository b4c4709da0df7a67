// Test fixture: a CoreHost with settable roots and client kind, registered while it exists (as the Kernel
// is in the engine); the host it replaced comes back with its destruction.
#pragma once

#include <cstdint>
#include <string>

#include "EngineCore/LowLevel/Core/System/CoreHost.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace TestFixtures {

class TestCoreHost : public Nalvora::EngineCore::CoreHost {
public:
    TestCoreHost() : m_clientKind(1) { m_previous = Register(this); }
    ~TestCoreHost() override { Register(m_previous); }
    TestCoreHost(const TestCoreHost&) = delete;
    TestCoreHost& operator=(const TestCoreHost&) = delete;

    // The data root, with a '/' appended unless it is empty or already ends with one.
    void SetHomePath(const std::string& path) {
        const bool needsSlash = !path.empty() && path.back() != '/' && path.back() != '\\';
        m_homePath = Nalvora::EngineCore::String((needsSlash ? path + "/" : path).c_str());
    }
    void SetAlternativeRoot(const std::string& root) { m_alternativeRoot = Nalvora::EngineCore::String(root.c_str()); }
    void SetClientKind(int32_t kind) { m_clientKind = kind; }

    const Nalvora::EngineCore::String& GetHomePath() const override { return m_homePath; }
    const Nalvora::EngineCore::String& GetAlternativeRoot() const override { return m_alternativeRoot; }
    int32_t GetClientKind() const override { return m_clientKind; }

private:
    Nalvora::EngineCore::CoreHost* m_previous;
    Nalvora::EngineCore::String m_homePath;
    Nalvora::EngineCore::String m_alternativeRoot;
    int32_t m_clientKind;
};

}  // namespace TestFixtures
