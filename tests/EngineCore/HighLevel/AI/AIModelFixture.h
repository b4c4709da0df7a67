// The AI model tests' fixture: the Kernel with its resource factory, whose data root is a temporary folder
// holding the AI model, script and XML folders; scripts written as "lub" source files; models and scripts
// got from the factory and released by the fixture.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace AIModelTestSupport {

using namespace Nalvora::EngineCore;
using TestFixtures::FileBytes;
using TestFixtures::Text;

class AIModelFixture : public ::testing::Test {
protected:
    // The Kernel started on the temporary data root and its folders made; TearDown releases what the test
    // held and shuts the Kernel down (AIModelFixture.cpp).
    void SetUp() override;
    void TearDown() override;

    // A chunk's "lub" file, holding its source text.
    void WriteScript(const std::string& name, const std::string& source) {
        ASSERT_TRUE(folder.Write("Resources/Scripts/" + name + ".lub", source));
    }
    void WriteModel(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(folder.Write("Resources/AIModels/" + name + ".aim", bytes));
    }
    std::string ReadModel(const std::string& name) const { return folder.Read("Resources/AIModels/" + name + ".aim"); }

    // The factory's model or script of that name (loaded when needed), released at the end of the test.
    AIModel* GetModel(const std::string& name) { return static_cast<AIModel*>(Hold(kResourceTypeAIModel, name)); }
    Script* GetScript(const std::string& name) { return static_cast<Script*>(Hold(kResourceTypeScript, name)); }
    // A new empty model of that name, registered with the factory.
    AIModel* NewModel(const std::string& name) {
        Resource* model = GetResourceFactory()->CreateResource(kResourceTypeAIModel, String(name.c_str()));
        if (model != nullptr) held.push_back(model);
        return static_cast<AIModel*>(model);
    }
    // A script of that name holding the source, compiled; not registered with the factory.
    Script* NewScript(const std::string& name, const std::string& source) {
        Resource* resource = nullptr;
        EXPECT_TRUE(Script::Create(&resource));
        Script* script = static_cast<Script*>(resource);
        script->SetName(String(name.c_str()));
        script->SetSourceText(String(source.c_str()));
        held.push_back(script);
        return script;
    }

    TestFixtures::TempFolder folder;
    std::vector<Resource*> held;

private:
    Resource* Hold(uint32_t type, const std::string& name) {
        Resource* resource = GetResourceFactory()->GetResource(type, String(name.c_str()));
        if (resource != nullptr) held.push_back(resource);
        return resource;
    }
};

// Adds an element of that name to the table and answers its record.
template <typename Table>
typename std::remove_reference<decltype(std::declval<Table&>().GetValueAt(0))>::type& Add(Table& table,
                                                                                          const char* name) {
    uint32_t index = 0;
    EXPECT_TRUE(table.InsertEmpty(String(name), index)) << name;
    return table.GetValueAt(index);
}

// The header of a resource file of that version: the magic "NcX" and the version byte.
inline FileBytes Header(uint8_t version) {
    FileBytes bytes;
    bytes.Str("NcX").U8(version);
    return bytes;
}

}  // namespace AIModelTestSupport
