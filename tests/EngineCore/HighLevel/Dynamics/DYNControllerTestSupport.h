// Helpers of the dynamics controller tests: its record section laid by hand from the section's layout, the
// bytes the controller saves and a load from given bytes, and a scene fixture whose objects carry controllers.
#pragma once

#include <cfloat>
#include <limits>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/LowLevel/Core/Base/FixtureBytes.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/HighLevel/Scene/SceneTestSupport.h"

namespace DYNControllerTestSupport {

using namespace Nalvora::EngineCore;
using TestFixtures::FileBytes;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A vector read back from ODE.
inline Vector3 Read(const dReal* v) {
    return Vector3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

inline FileBytes& U16(FileBytes& bytes, uint16_t value) {
    return bytes.U8(static_cast<uint8_t>(value)).U8(static_cast<uint8_t>(value >> 8));
}
inline FileBytes& V3(FileBytes& bytes, const Vector3& v) { return bytes.F32(v.x).F32(v.y).F32(v.z); }

// What a laid section holds; the defaults are a new controller's, with a unit sphere.
struct LaidSection {
    struct Geometry {
        uint8_t kind;
        uint16_t reserved;
        Vector3 size;
        Vector3 position;
    };
    uint8_t shape = 1;
    Vector3 shapeSize = Vector3(1, 1, 1);
    std::vector<Geometry> geometries;
    uint16_t count = 0xFFFF;  // the geometry count written; 0xFFFF: the number of geometries
    Vector3 offset;
    uint16_t options = 0x0028;
    float mass = 75.0f;
    float friction = 1.0f, softness = 0.00001f, bounce = 0.0f, bounceThreshold = 0.0f;
    Vector3 linearDamping = Vector3(0.01f, 0.01f, 0.01f);
    Vector3 angularDamping = Vector3(0.01f, 0.01f, 0.01f);
    float linearSpeedLimit = 9999.0f;
    float autoIdleLinear = 0.01f, autoIdleAngular = 0.01f, autoIdleTime = 0.1f;
    Vector3 guardMin = Vector3(-9999, -9999, -9999), guardMax = Vector3(9999, 9999, 9999);
    uint16_t category = 1, mask = 1;
    bool hasCollisionWords = true;  // records before version 50 have none
};

// The section's content (without its size), field by field in the record's order.
inline std::string LayContent(const LaidSection& s) {
    FileBytes b;
    V3(b.U8(s.shape), s.shapeSize);
    if (s.shape == 4) {
        U16(b, s.count != 0xFFFF ? s.count : static_cast<uint16_t>(s.geometries.size()));
        for (const auto& g : s.geometries) {
            V3(V3(U16(b.Begin().U8(g.kind), g.reserved), g.size), g.position).End();
        }
    }
    V3(V3(b, s.offset), Vector3());  // offset, centre of gravity
    U16(b, s.options).F32(s.mass).F32(s.friction).F32(s.softness).F32(s.bounce).F32(s.bounceThreshold);
    V3(V3(b, s.linearDamping), s.angularDamping).F32(s.linearSpeedLimit);
    b.F32(s.autoIdleLinear).F32(s.autoIdleAngular).F32(s.autoIdleTime);
    V3(V3(b, s.guardMin), s.guardMax);
    if (s.hasCollisionWords) U16(U16(b, s.category), s.mask);
    return b.Get();
}
// The whole section: its 32-bit size, then the content.
inline std::string LaySection(const LaidSection& s) { return FileBytes().Begin().Raw(LayContent(s)).End().Get(); }

class DynamicsFixture : public SceneTestSupport::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        manager = scene->GetDynamicsManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(manager->HasWorld());
        ASSERT_TRUE(folder.IsValid());
    }

    // A new object of the scene with a dynamics controller (the scene holds the object).
    DYNController* NewController(uint32_t id = 7) {
        Object* object = Make(0, id);
        EXPECT_TRUE(object->CreateDYNController());
        EXPECT_TRUE(scene->AddObject(object));
        object->Release();
        return object->GetDYNController();
    }
    // Builds the body in the scene's world.
    bool Build(DYNController* controller) {
        return controller->BuildBody(manager->GetWorld(), manager->GetSpace());
    }
    // The bytes Save writes.
    std::string Saved(const DYNController& controller) {
        File file;
        if (!file.OpenForSave(folder.Path("Saved.bin").c_str(), true, 0)) return "<not opened>";
        controller.Save(file);
        const Buffer& content = file.GetConstBuffer();
        std::string bytes(reinterpret_cast<const char*>(content.GetData()), content.GetSize());
        file.CloseWithoutSaving();
        return bytes;
    }
    // Loads the bytes with the record version; false when Load refuses or the bytes are not all read.
    bool LoadBytes(DYNController& controller, const std::string& bytes, uint8_t version) {
        if (!folder.Write("Section.bin", bytes)) return false;
        File file;
        if (!file.OpenForLoad(folder.Path("Section.bin").c_str(), true)) return false;
        const bool isLoaded = controller.Load(file, version);
        const bool isWhole = file.GetPosition() == bytes.size() && !file.HasReadFailed();
        file.Close();
        return isLoaded && isWhole;
    }

    SceneDynamicsManager* manager = nullptr;
    TestFixtures::TempFolder folder;
};

}  // namespace DYNControllerTestSupport
