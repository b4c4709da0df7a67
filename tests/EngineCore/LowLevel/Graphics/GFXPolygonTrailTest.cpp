// Polygon trails: the trail file (its layout, what a save keeps, the texture it names and names it cannot have)
// and running instances (the ring filling and wrapping, pause breaks, stop and start, ageing and the head that
// follows its object, trails without points).
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace GFXPolygonTrailTestFile {

namespace {

using namespace Nalvora::EngineCore;
using ResourceTestSupport::Header;
using ResourceTestSupport::LogRecorder;
using TestFixtures::TempFolder;

std::string U8(uint8_t value) { return std::string(1, static_cast<char>(value)); }
std::string U16(uint16_t value) { return U8(value & 0xFF) + U8(value >> 8); }
std::string U32(uint32_t value) { return U16(value & 0xFFFF) + U16(value >> 16); }
std::string Float(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return U32(bits);
}
std::string Name(const std::string& name) { return U32(static_cast<uint32_t>(name.size())) + name; }

// A trail file written here, in the layout's order, with distinct values in every field.
std::string TrailBytes(const std::string& texture, uint8_t version = 1) {
    return Header("NcX", version) + U32(0x5) + U16(12) + Float(2.5f) + U8(200) + Float(0.25f) + U32(0x11223344u) +
           U32(0x55667788u) + U32(0x99AABBCCu) + Float(0.75f) + Name(texture);
}

class TrailFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/Trails"));
        Kernel::GetInstance()->SetResourceFactoryForTests(&factory);
        Kernel::GetInstance()->SetHomePath(String(folder.Root().c_str()));
    }
    void TearDown() override {
        Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
        Kernel::GetInstance()->SetHomePath(String());
    }
    void Write(const char* name, const std::string& bytes) {
        ASSERT_TRUE(folder.Write(std::string("Resources/Trails/") + name + ".tra", bytes));
    }
    GFXPolygonTrail* Get(const char* name) {
        return static_cast<GFXPolygonTrail*>(factory.GetResource(kResourceTypeTrail, String(name)));
    }
    GFXTexture* Texture(const char* name) {
        GFXTexture* texture = static_cast<GFXTexture*>(factory.GetResource(kResourceTypeTexture, String(name)));
        EXPECT_NE(texture, nullptr);
        return texture;
    }

    TempFolder folder;
    ResourceFactory factory;
};

TEST_F(TrailFiles, EveryFieldIsReadInTheLayoutsOrderAndTheWriterGivesTheSameBytes) {
    Write("Full", TrailBytes("Spark"));
    GFXPolygonTrail* trail = Get("Full");
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->GetTrailFlags(), 0x5u);
    EXPECT_EQ(trail->GetMaxPoints(), 12);
    EXPECT_FLOAT_EQ(trail->GetLifeTime(), 2.5f);
    EXPECT_EQ(trail->GetMiddleKeyPosition(), 200);
    EXPECT_FLOAT_EQ(trail->GetPointInterval(), 0.25f);
    EXPECT_EQ(trail->GetColor(0), 0x11223344u);
    EXPECT_EQ(trail->GetColor(2), 0x99AABBCCu);
    EXPECT_FLOAT_EQ(trail->GetWidthFactor(), 0.75f);
    ASSERT_NE(trail->GetTexture(), nullptr);
    EXPECT_STREQ(trail->GetTexture()->GetName().GetBuffer(), "Spark");

    // Saved again: the same bytes (the header's magic is the writer's), and a fresh trail reads every field.
    ASSERT_TRUE(trail->Save(String()));
    const std::string saved = folder.Read("Resources/Trails/Full.tra");
    ASSERT_GE(saved.size(), 8u);
    EXPECT_EQ(saved, TrailBytes("Spark").replace(4, 3, saved.substr(4, 3)));
    GFXPolygonTrail* copy = static_cast<GFXPolygonTrail*>(factory.NewResource(kResourceTypeTrail));
    ASSERT_NE(copy, nullptr);
    copy->SetName(String("Full"));
    ASSERT_TRUE(copy->Load());
    EXPECT_EQ(copy->GetTexture(), trail->GetTexture());
    EXPECT_EQ(copy->GetColor(1), 0x55667788u);
    EXPECT_EQ(copy->GetMiddleKeyPosition(), 200);

    // The texture is its one dependency.
    ResourceRefArray list;
    EXPECT_FALSE(copy->CollectDependencies(kResourceTypeMesh, list, false, false));
    EXPECT_TRUE(copy->CollectDependencies(kResourceTypeAll, list, false, false));
    EXPECT_FALSE(copy->CollectDependencies(kResourceTypeTexture, list, false, false));  // no duplicate
    EXPECT_EQ(list.GetCount(), 1u);
    copy->Release();
    trail->Release();
}

TEST_F(TrailFiles, ATextureTheFactoryCannotGiveLeavesTheTrailUntexturedAndAnEmptyNameKeepsIt) {
    GFXTexture* before = Texture("Before");
    const struct {
        const char* file;
        std::string texture;
        bool keeps;
        bool warns;
    } cases[] = {
        {"Escaping", "../../Secret", false, true},
        {"Absolute", "/etc/passwd", false, true},
        {"Empty", "", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Write(c.file, TrailBytes(c.texture));
        GFXPolygonTrail* trail = static_cast<GFXPolygonTrail*>(factory.NewResource(kResourceTypeTrail));
        ASSERT_NE(trail, nullptr);
        trail->SetName(String(c.file));
        trail->SetTexture(before);
        LogRecorder log;
        EXPECT_TRUE(trail->Load());
        EXPECT_EQ(trail->GetTexture(), c.keeps ? before : nullptr);
        bool warned = false;
        for (const std::string& line : log.Warnings()) warned |= line == "Could not load texture";
        EXPECT_EQ(warned, c.warns);
        EXPECT_EQ(trail->GetMaxPoints(), 12);  // the load went on
        trail->Release();
    }
    EXPECT_EQ(before->GetReferenceCount(), 1u);

    // A texture kind whose creator fails: the same warning, no texture.
    factory.SetResourceCreator(kResourceTypeTexture, [](Resource** out) {
        *out = nullptr;
        return false;
    });
    Write("Failing", TrailBytes("Spark"));
    GFXPolygonTrail* trail = static_cast<GFXPolygonTrail*>(factory.NewResource(kResourceTypeTrail));
    ASSERT_NE(trail, nullptr);
    trail->SetName(String("Failing"));
    trail->SetTexture(before);
    LogRecorder log;
    EXPECT_TRUE(trail->Load());
    EXPECT_EQ(trail->GetTexture(), nullptr);
    ASSERT_FALSE(log.Warnings().empty());
    EXPECT_EQ(log.Warnings().back(), "Could not load texture");
    trail->Release();
    before->Release();
}

TEST_F(TrailFiles, BadHeadersFailNamesPastTheEndFailTheReadAndNewerVersionsReadAsOne) {
    Write("Bad", std::string("\x03\x00\x00\x00XYZ\x01", 8) + U32(0));
    EXPECT_EQ(Get("Bad"), nullptr);

    std::string cut = TrailBytes("");
    cut = cut.substr(0, cut.size() - 4) + U32(0x7FFFFFFF) + "abc";
    Write("Cut", cut);
    GFXPolygonTrail* trail = Get("Cut");
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->GetTexture(), nullptr);
    EXPECT_FLOAT_EQ(trail->GetWidthFactor(), 0.75f);
    trail->Release();

    Write("Newer", TrailBytes("", 2));
    trail = Get("Newer");
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->GetMaxPoints(), 12);
    trail->Release();
}

TEST(GFXPolygonTrail, TheMiddleKeyIsAByteFractionOfTheLife) {
    const struct {
        float fraction;
        uint8_t stored;
    } cases[] = {{0.5f, 127}, {1.0f, 255}, {0.0f, 0}, {0.999f, 254}, {1e30f, 0}};
    GFXPolygonTrail trail;
    for (const auto& c : cases) {
        trail.SetMiddleKeyPosition(c.fraction);
        EXPECT_EQ(trail.GetMiddleKeyPosition(), c.stored) << c.fraction;
    }
}

// --- Instances ---

// A trail of the given points and timing that starts automatically, and an instance of it, both freed at the end.
class TrailInstance : public ::testing::Test {
protected:
    void SetUp() override {
        trail = Memory::New<GFXPolygonTrail>(kMemoryTagTrails);
        trail->SetTrailFlag(GFXPolygonTrail::kFlagStartAutomatically, true);
        trail->SetPointInterval(0.1f);
        trail->SetLifeTime(100.0f);
    }
    void TearDown() override {
        instance.SetPolygonTrail(nullptr);
        trail->Release();
    }
    // Moves anchor 0 to (x, 0, 0) and steps past one point interval.
    bool Step(float x, float dt = 0.15f) {
        instance.SetAnchor(0, Vector3(x, 0.0f, 0.0f));
        return instance.Update(dt);
    }
    const GFXPolygonTrailInstance::Point& At(uint32_t slot) const { return instance.GetPoints()[slot]; }

    GFXPolygonTrail* trail = nullptr;
    GFXPolygonTrailInstance instance;
};

TEST_F(TrailInstance, AFullRingOverwritesItsOldestPointAndTheFirstIndexAdvances) {
    trail->SetMaxPoints(4);
    instance.SetPolygonTrail(trail);
    EXPECT_FALSE(instance.Update(0.0f));  // makes the ring
    ASSERT_EQ(instance.GetCapacity(), 4);
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(Step(static_cast<float>(i)));
    EXPECT_EQ(instance.GetCount(), 4);
    EXPECT_EQ(instance.GetFirstIndex(), 0);
    EXPECT_TRUE(Step(5.0f));
    EXPECT_EQ(instance.GetCount(), 4);
    EXPECT_EQ(instance.GetFirstIndex(), 1);
    EXPECT_FLOAT_EQ(At(0).anchor0.x, 5.0f);  // the fifth point took the first one's slot
    EXPECT_FLOAT_EQ(At(1).anchor0.x, 2.0f);  // now the oldest
    EXPECT_FLOAT_EQ(At(0).age, 0.15f);

    // A new maximum discards every point.
    trail->SetMaxPoints(6);
    EXPECT_FALSE(Step(6.0f));
    EXPECT_EQ(instance.GetCapacity(), 6);
    EXPECT_EQ(instance.GetCount(), 0);
}

TEST_F(TrailInstance, PointsAgeOutOldestFirstAndTheHeadFollowsTheObject) {
    trail->SetLifeTime(1.0f);
    instance.SetPolygonTrail(trail);
    Transform transform;
    transform.SetTranslation(Vector3(0.0f, 10.0f, 0.0f), kGlobalSpace);
    transform.Update();
    instance.SetObjectTransform(&transform);
    instance.Update(0.0f);
    // Steps of 0.11 s for 3 s: a point each step, each living 1 s.
    for (int i = 0; i < 27; ++i) Step(static_cast<float>(i), 0.11f);
    EXPECT_GE(instance.GetCount(), 9);
    EXPECT_LE(instance.GetCount(), 10);
    const uint32_t first = instance.GetFirstIndex();
    EXPECT_LE(At(first).age, 1.0f);
    // Points are in world space, and the newest took the anchors of this frame again.
    const uint32_t newest = (first + instance.GetCount() - 1u) % instance.GetCapacity();
    EXPECT_FLOAT_EQ(At(newest).anchor0.y, 10.0f);
    instance.SetAnchor(0, Vector3(100.0f, 0.0f, 0.0f));
    instance.Update(0.01f);  // not yet a new point
    EXPECT_FLOAT_EQ(At(newest).anchor0.x, 100.0f);
    // The box holds the ribbon from the oldest point's anchor 0, and both anchors' sides (anchor 1 is
    // (0, 0, -1)).
    EXPECT_LE(instance.GetBoundingBox()[0].x, At(first).anchor0.x);
    EXPECT_FLOAT_EQ(instance.GetBoundingBox()[0].z, -1.0f);
    EXPECT_FLOAT_EQ(instance.GetBoundingBox()[1].z, 0.0f);
}

TEST_F(TrailInstance, PauseBreaksTheRibbonAfterTheNewestPointAndStopThenStartBeginsAfresh) {
    instance.SetPolygonTrail(trail);
    instance.Update(0.0f);
    Step(1.0f);
    Step(2.0f);
    instance.Pause();
    EXPECT_EQ(At(1).breakMarker, 1);
    EXPECT_EQ(At(0).breakMarker, 0);
    // Paused: no point is recorded and the head no longer follows.
    EXPECT_TRUE(Step(3.0f));
    EXPECT_EQ(instance.GetCount(), 2);
    EXPECT_FLOAT_EQ(At(1).anchor0.x, 2.0f);
    instance.Start();
    EXPECT_TRUE(Step(4.0f));
    EXPECT_EQ(instance.GetCount(), 3);
    EXPECT_EQ(At(1).breakMarker, 1);  // the new point is not joined to it
    EXPECT_EQ(At(2).breakMarker, 0);
    EXPECT_FLOAT_EQ(At(2).anchor0.x, 4.0f);

    instance.Stop();
    EXPECT_EQ(instance.GetCount(), 0);
    instance.Start();
    EXPECT_FALSE(Step(5.0f));  // the requested reset
    EXPECT_TRUE(Step(6.0f));
    EXPECT_EQ(instance.GetCount(), 1);
    EXPECT_EQ(instance.GetFirstIndex(), 0);
    EXPECT_FLOAT_EQ(At(0).anchor0.x, 6.0f);
}

TEST_F(TrailInstance, WithoutTrailOrWithoutPointsNothingIsKept) {
    instance.SetPolygonTrail(trail);
    instance.Update(0.0f);
    Step(1.0f);
    instance.SetPolygonTrail(nullptr);
    EXPECT_FALSE(instance.Update(0.1f));
    EXPECT_EQ(instance.GetPoints(), nullptr);
    EXPECT_EQ(instance.GetCapacity(), 0);
    EXPECT_EQ(instance.GetCount(), 0);

    // A trail of no points keeps no ring, records nothing and pauses safely.
    trail->SetMaxPoints(0);
    instance.SetPolygonTrail(trail);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Step(static_cast<float>(i)));
    instance.AddPoint(1.0f);
    instance.Pause();
    EXPECT_EQ(instance.GetPoints(), nullptr);
    EXPECT_EQ(instance.GetCount(), 0);
}

}  // namespace

}  // namespace GFXPolygonTrailTestFile
