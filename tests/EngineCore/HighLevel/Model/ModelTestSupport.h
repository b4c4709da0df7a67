// The model tests' fixture: the Kernel up with its data root in a temporary folder holding "Models/", and
// hand-laid model files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace ModelTestSupport {

using namespace Nalvora::EngineCore;
using TestFixtures::FileBytes;

// A model file: magic, header of that version, then the version's content with an empty object section.
inline std::string ModelFile(const std::string& magic, uint8_t version,
                             const std::vector<std::pair<uint8_t, std::string>>& refs = {}, uint32_t word = 7) {
    FileBytes body;
    body.Str(magic).U32(0x12345678).U8(version).U8(0).Raw(std::string(2, '\0'));
    if (version >= ObjectModel::kFileVersion) {
        body.Begin().U32(static_cast<uint32_t>(refs.size()));
        for (const auto& ref : refs) body.U8(ref.first).Str(ref.second);
        body.End().U32(word);
    } else if (version >= 1) {
        body.U32(0).U32(word);
        if (version <= 3) body.Str("old");
        if (version <= 4) body.F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f);
    }
    body.Begin().End();
    return body.Get();
}

class ModelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(1));
        kernel->SetHomePath(String((folder.Root() + "/").c_str()));
        ASSERT_TRUE(folder.MakeFolder("Models"));
        models = kernel->GetObjectModelFactory();
        ASSERT_NE(models, nullptr);
    }
    void TearDown() override {
        kernel->SetHomePath(String());
        kernel->Shutdown();
    }

    TestFixtures::TempFolder folder;
    Kernel* kernel = nullptr;
    ObjectModelFactory* models = nullptr;
};

}  // namespace ModelTestSupport
