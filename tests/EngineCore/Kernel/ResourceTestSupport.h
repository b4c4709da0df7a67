// Helpers of the resource tests: a test resource kind with a small versioned payload and a fixture that gives
// the Kernel a factory and a data root in a temporary folder; with the helpers that need no resource
// (ResourceTestBasics.h: a recorder of log lines, the header of resource files).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"

namespace ResourceTestSupport {

using namespace Nalvora::EngineCore;

// Payload: a 32-bit value, then from version 2 on a String label.
class TestResource : public Resource {
public:
    static constexpr uint8_t kVersion = 2;

    explicit TestResource(uint32_t type) : Resource(type) {
        SetFlag(kResourceFlagSaveable, true);
        ++LiveCount();
    }
    ~TestResource() override { --LiveCount(); }

    // A resource of any kind, made as a kind's creator makes it.
    static TestResource* New(uint32_t type) {
        return Memory::New<TestResource>(kMemoryTagResources, type);
    }
    template <uint32_t Type>
    static bool Create(Resource** out) {
        *out = New(Type);
        return *out != nullptr;
    }

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagResources); }

    // Counts the load and records the Kernel's current load folder (ResourceTestSupport.cpp).
    bool Load() override;
    bool LoadAndNotify() override {
        value = 0;
        label.Empty();
        return Load() ? OnLoaded() : false;
    }
    bool Save(const String& targetPath) override {
        OnSaveBegin();
        File file;
        if (!OpenForSave(file, kVersion, targetPath)) return false;
        file.WriteUInt32(value);
        file.WriteString(label);
        if (!file.Close()) return false;
        return OnSaveEnd();
    }
    bool FinishBackgroundLoad() override {
        ++finishPolls;
        return isBackgroundDone;
    }
    bool PollDeferredUpdate() override {
        ++deferredPolls;
        return isDeferredDone;
    }
    bool CopyFilesAs(const String& newName) override {
        copiedAs = newName.GetBuffer();
        if (!canCopy) return false;
        // Writes the copy under the new name, as a kind with its own files would.
        TestResource* copy = New(GetType());
        copy->SetName(newName);
        copy->value = value;
        copy->label = label;
        const bool isSaved = copy->Save(String());
        copy->Release();
        return isSaved;
    }

    static int& LiveCount() {
        static int count = 0;
        return count;
    }
    static int& LoadCount() {
        static int count = 0;
        return count;
    }
    static std::vector<std::string>& LoadFolders() {
        static std::vector<std::string> folders;
        return folders;
    }

    uint32_t value = 0;
    String label;
    uint8_t version = 0;
    bool isBackgroundDone = false;
    bool isDeferredDone = false;
    bool canCopy = false;
    int finishPolls = 0;
    int deferredPolls = 0;
    std::string copiedAs;
};

// A Kernel with a factory (meshes, textures and AI models made as TestResource) and a data root in a
// temporary folder that holds Resources/Meshes/ and Resources/AIModels/.
class ResourceFixture : public ::testing::Test {
protected:
    // The folders made, the three kinds' creators set, the factory and the data root given to the Kernel;
    // TearDown takes them back (ResourceTestSupport.cpp).
    void SetUp() override;
    void TearDown() override;

    // Writes bytes as the file of the mesh of that name.
    void WriteMesh(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(folder.Write("Resources/Meshes/" + name + ".msh", bytes));
    }
    std::string ReadMesh(const std::string& name) { return folder.Read("Resources/Meshes/" + name + ".msh"); }

    TestResource* GetMesh(const char* name, bool quiet = false) {
        return static_cast<TestResource*>(factory.GetResource(kResourceTypeMesh, String(name), String(), quiet));
    }

    TestFixtures::TempFolder folder;
    ResourceFactory factory;
};

}  // namespace ResourceTestSupport
