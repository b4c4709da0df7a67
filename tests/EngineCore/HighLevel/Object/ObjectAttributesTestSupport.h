// The attribute kinds' test fixture: the Kernel up with a temporary folder for sub-records, objects of given
// kinds held for the test, sub-records written and read through real files, render maps the resource factory
// can find by name, and a seeded mutator of bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectTestSupport.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

namespace ObjectAttributesTestSupport {

using namespace Nalvora::EngineCore;
using TestFixtures::FileBytes;

// Two little-endian bytes.
inline std::string U16(uint16_t value) {
    std::string bytes(2, '\0');
    std::memcpy(&bytes[0], &value, 2);
    return bytes;
}

// Makes render maps (the factory has no maker of its own for them).
inline bool CreateRenderMap(Resource** out) {
    *out = Memory::New<GFXRenderMap>(kMemoryTagTextures);
    return *out != nullptr;
}

// Seeded edits of a byte string: overwritten, cut or inserted bytes.
class Mutator {
public:
    explicit Mutator(uint32_t seed) : m_state(seed) {}
    std::string Mutate(const std::string& seed) {
        std::string bytes = seed;
        for (uint32_t e = 0, edits = 1 + Next() % 4; e < edits; ++e) {
            const uint32_t at = Next() % bytes.size();
            switch (Next() % 3) {
                case 0: bytes[at] = static_cast<char>(Next()); break;
                case 1: bytes.resize(at); break;
                default: bytes.insert(at, 1, static_cast<char>(Next())); break;
            }
            if (bytes.empty()) bytes = "x";
        }
        return bytes;
    }

private:
    uint32_t Next() { return m_state = m_state * 1103515245u + 12345u, m_state >> 8; }
    uint32_t m_state;
};

class AttributesFixture : public ObjectTestSupport::ObjectFixture {
protected:
    void SetUp() override {
        ObjectFixture::SetUp();
        ASSERT_TRUE(folder.IsValid());
        GetResourceFactory()->SetResourceCreator(kResourceTypeRenderMap, &CreateRenderMap);
    }
    void TearDown() override {
        for (Object* object : held) object->Release();
        for (Resource* resource : resources) resource->Release();
        ObjectFixture::TearDown();
    }

    // A new object of the kinds, released by the fixture.
    Object* Make(uint32_t typeFlags) {
        Object* object = factory->CreateObject(typeFlags, 0);
        held.push_back(object);
        return object;
    }
    // A render map the factory finds by the name, held by the fixture.
    GFXRenderMap* RenderMap(const char* name) {
        Resource* map = GetResourceFactory()->CreateResource(kResourceTypeRenderMap, String(name), true);
        resources.push_back(map);
        return static_cast<GFXRenderMap*>(map);
    }

    // The bytes an attribute's Save writes.
    std::string SaveBytes(const ObjectAttributes& attributes) {
        File file;
        EXPECT_TRUE(file.OpenForSave(folder.Path("out").c_str(), true, 256));
        EXPECT_TRUE(attributes.Save(file));
        file.Close();
        return folder.Read("out");
    }
    // Reads a sub-record of the record version; the answer of Load.
    bool LoadBytes(ObjectAttributes& attributes, const std::string& bytes, uint8_t version) {
        EXPECT_TRUE(folder.Write("in", bytes));
        File file;
        EXPECT_TRUE(file.OpenForLoad(folder.Path("in").c_str(), true));
        const bool isLoaded = attributes.Load(file, version);
        file.Close();
        return isLoaded;
    }
    // Loads 1,000 mutations of the seed into fresh objects of the kind, at record versions across the range.
    void LoadMutations(uint32_t typeFlags, ObjectAttributesKind kind, const std::string& seed) {
        Mutator mutator(typeFlags * 7919u + 17u);
        for (int round = 0; round < 1000; ++round) {
            Object* object = factory->CreateObject(typeFlags, 0);
            ObjectAttributes* attributes = object->GetAttributes(kind);
            ASSERT_NE(attributes, nullptr);
            LoadBytes(*attributes, mutator.Mutate(seed), static_cast<uint8_t>(round % 56));
            object->Release();
        }
    }

    TestFixtures::TempFolder folder;
    std::vector<Object*> held;
    std::vector<Resource*> resources;
};

}  // namespace ObjectAttributesTestSupport
