// The light, occluder, projector and reflector attributes: their ranges, planes, frustums and boxes, their
// sub-records of every version, maps and copies, and mutated sub-records.
#include <cmath>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttributeSupport.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "ObjectAttributesTestSupport.h"

namespace ObjectSceneAttributesTestFile {

namespace {

using namespace ObjectAttributesTestSupport;
using TestFixtures::WarningCatcher;

// Each of the six coordinates gets its own non-fatal check, so a wrong box reports every axis that
// is off instead of stopping at the first. The default tolerance suits exact inputs; callers whose
// expected values come from a tangent pass a wider one.
void ExpectBox(const Box& box, const Vector3& min, const Vector3& max, float tolerance = 1e-4f) {
    EXPECT_NEAR(box.min.x, min.x, tolerance);
    EXPECT_NEAR(box.min.y, min.y, tolerance);
    EXPECT_NEAR(box.min.z, min.z, tolerance);
    EXPECT_NEAR(box.max.x, max.x, tolerance);
    EXPECT_NEAR(box.max.y, max.y, tolerance);
    EXPECT_NEAR(box.max.z, max.z, tolerance);
}

using LightTest = AttributesFixture;
using OccluderTest = AttributesFixture;
using ProjectorTest = AttributesFixture;
using ReflectorTest = AttributesFixture;
using MutatedSubRecordTest = AttributesFixture;

// --- Light ---

TEST_F(LightTest, ScaledRangeAndBox) {
    Object* parent = Make(0);
    Object* owner = Make(kTypeLight);
    parent->GetTransform().scale = Vector3(1.0f, 1.0f, 4.0f);
    owner->GetTransform().scale = Vector3(2.0f, 2.0f, 2.0f);
    // The parent is set without keeping the world placement, so the scale of the parent multiplies
    // that of the light: 2, 2 and 8.
    ASSERT_TRUE(owner->SetParent(parent, false));
    ObjectLightAttributes* light = owner->GetLightAttributes();
    light->SetRange(10.0f);
    // The range grows by a factor of 4, which is the mean of 2, 2 and 8. Taking the largest axis
    // would give 80, and using the light's own scale alone would give 20.
    EXPECT_FLOAT_EQ(light->GetScaledRange(), 40.0f);
    ASSERT_TRUE(owner->SetParent(nullptr, false));

    Object* point = Make(kTypeLight);
    point->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    ObjectLightAttributes* pointLight = point->GetLightAttributes();
    pointLight->SetRange(5.0f);
    pointLight->SetKind(kLightKindPoint);
    Box box;
    EXPECT_TRUE(pointLight->GetBoundingBox(box));
    // The box is the position plus and minus the range on each axis: 1 - 5 = -4 and 1 + 5 = 6 for
    // X, and likewise for Y and Z.
    ExpectBox(box, Vector3(-4.0f, -3.0f, -2.0f), Vector3(6.0f, 7.0f, 8.0f));
    pointLight->SetKind(kLightKindDirectional);
    // The same box variable is passed again on purpose. It still holds the point light's bounds,
    // so the next check proves that a refused call resets it to zero and does not leave stale
    // values behind.
    EXPECT_FALSE(pointLight->GetBoundingBox(box));
    ExpectBox(box, Vector3(), Vector3());
}

TEST_F(LightTest, SavingNormalisesTheFlagsAndKeepsUnknownBits) {
    ObjectLightAttributes* light = Make(kTypeLight)->GetLightAttributes();
    light->SetKind(kLightKindPoint);
    light->SetClipMask(6);
    light->SetColor(0x11223344u);
    // The flags mix a dynamic light with attenuation, which do not go together in a record, and
    // with 0x500, bits that no named flag used here accounts for.
    light->SetFlags(kLightDynamic | kLightAttenuation | 0x500);
    const std::string saved = SaveBytes(*light);
    // The attenuation bit is dropped, so no factors follow the flags, while 0x500 is written
    // through. The colour 0x11223344 goes out lowest byte first, as 44 33 22 11.
    EXPECT_EQ(saved, FileBytes().Begin().Raw(U16(1) + U16(6)).U8(0x44).U8(0x33).U8(0x22).U8(0x11)
                         .U32(kLightDynamic | 0x500).End().Get());
    // Saving changes the light itself and not just the bytes: the attenuation bit is gone from the
    // live object afterwards.
    EXPECT_EQ(light->GetFlags(), kLightDynamic | 0x500u);

    // A static light keeps its parameters (and drops the dynamic option).
    light->SetFlags(kLightAttenuation | kLightDynamicOption);
    light->SetAttenuation(2.0f, 3.0f, 4.0f);
    ObjectLightAttributes* copy = Make(kTypeLight)->GetLightAttributes();
    // Version 52 is used because the third factor, the cut-off, is part of the record there. With
    // an older version number the value 4 checked below would not be read.
    ASSERT_TRUE(LoadBytes(*copy, SaveBytes(*light), 52));
    EXPECT_EQ(copy->GetFlags(), static_cast<uint32_t>(kLightAttenuation));
    EXPECT_FLOAT_EQ(copy->GetAttenuationCutOff(), 4.0f);
    EXPECT_EQ(copy->GetColor(), 0x11223344u);
    EXPECT_EQ(copy->GetClipMask(), 6u);
}

TEST_F(LightTest, RecordsOfEachVersion) {
    // From version 45 the kind is 16-bit and a clip mask (6) follows; before, the kind is 32-bit.
    auto record = [](uint8_t version, uint32_t flags, int factors) {
        FileBytes bytes;
        bytes.Begin();
        if (version >= 45) {
            bytes.Raw(U16(kLightKindPoint) + U16(6));
        } else {
            bytes.U32(kLightKindPoint);
        }
        // The bytes FF 00 00 FF read the same in both directions, so the colour check in this test
        // says nothing about byte order. The saving test covers that with four different bytes.
        bytes.U8(0xFF).U8(0).U8(0).U8(0xFF).U32(flags);
        // The factors count up from 7, so each place has its own value: the second one, 8, is the
        // quadratic factor and the third, 9, is the cut-off.
        for (int i = 0; i < factors; ++i) bytes.F32(7.0f + static_cast<float>(i));
        return bytes.End().Get();
    };
    // Here flagsRead and factors describe what is put into the record, and the remaining fields
    // what the light must hold afterwards.
    struct Case {
        uint8_t version;
        uint32_t flagsRead;
        int factors;
        uint32_t flags;
        uint16_t clipMask;
        float quadratic, cutOff;
    };
    // Version 17 turns zero flags into the active flag. Version 23 loses the attenuation flag and
    // both factors, so the light keeps 0.3 and 0.01. Version 50 takes two factors, hence 8 with
    // the cut-off still at 0.01, and version 52 takes the third as well and lets the unknown bit
    // 0x400 through.
    const Case cases[] = {
        {17, 0, 0, kLightActive, 5, 0.3f, 0.01f},
        {23, kLightAttenuation, 2, 0, 5, 0.3f, 0.01f},
        {40, kLightDynamic, 0, kLightDynamic, 5, 0.3f, 0.01f},
        {50, kLightAttenuation, 2, kLightAttenuation, 6, 8.0f, 0.01f},
        {52, kLightAttenuation | 0x400, 3, kLightAttenuation | 0x400, 6, 8.0f, 9.0f},
    };
    for (const Case& c : cases) {
        ObjectLightAttributes* light = Make(kTypeLight)->GetLightAttributes();
        // A mask of 5 differs from the 6 in the newer records. Reading 5 back shows that a record
        // without a mask leaves the earlier value alone.
        light->SetClipMask(5);
        // The version is cast to int because a uint8_t would be streamed as a character and make
        // the failure message unreadable.
        ASSERT_TRUE(LoadBytes(*light, record(c.version, c.flagsRead, c.factors), c.version)) << int(c.version);
        EXPECT_EQ(light->GetFlags(), c.flags) << int(c.version);
        EXPECT_EQ(light->GetKind(), kLightKindPoint) << int(c.version);
        EXPECT_EQ(light->GetClipMask(), c.clipMask) << int(c.version);
        EXPECT_EQ(light->GetColor(), 0xFF0000FFu) << int(c.version);
        EXPECT_FLOAT_EQ(light->GetAttenuationQuadratic(), c.quadratic) << int(c.version);
        EXPECT_FLOAT_EQ(light->GetAttenuationCutOff(), c.cutOff) << int(c.version);
    }
}

// --- Occluder ---

TEST_F(OccluderTest, TrianglesGiveTheLocalAndWorldBoxes) {
    Object* owner = Make(kTypeOccluder);
    ObjectOccluderAttributes* occluder = owner->GetOccluderAttributes();
    // Without triangles the object's box ignores the occluder.
    owner->GetTransform().SetTranslation(Vector3(10.0f, 0.0f, 0.0f), kParentSpace);
    owner->GetTransform().scale = Vector3(2.0f, 2.0f, 2.0f);
    owner->UpdateHierarchyTransforms(true);
    // The box reaches half a unit to each side of the position at X = 10. The scale of 2 does not
    // widen it, unlike the box made from triangles further down.
    ExpectBox(owner->GetBoundingBox(), Vector3(9.5f, -0.5f, -0.5f), Vector3(10.5f, 0.5f, 0.5f));

    ASSERT_TRUE(occluder->AddTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 2, 0)));
    // The second triangle lies wholly inside the bounds of the first, so it adds to the count
    // without changing the box.
    ASSERT_TRUE(occluder->AddTriangle(Vector3(0, 0, 0), Vector3(0.5f, 0.5f, 0), Vector3(0, 1, 0)));
    // The local box is brought up to date after the last triangle is added and before anything
    // reads it.
    occluder->UpdateLocalBox();
    ExpectBox(occluder->GetLocalBox(), Vector3(0, 0, 0), Vector3(1, 2, 0));
    Box box;
    EXPECT_TRUE(occluder->GetBoundingBox(box));
    // World bounds are the local ones scaled by 2 and then moved by 10 along X: 0 to 1 becomes 10
    // to 12, and 0 to 2 in Y becomes 0 to 4.
    ExpectBox(box, Vector3(10, 0, 0), Vector3(12, 4, 0));

    // The record keeps the triangles in order; a copy takes them.
    ObjectOccluderAttributes* loaded = Make(kTypeOccluder)->GetOccluderAttributes();
    ASSERT_TRUE(LoadBytes(*loaded, SaveBytes(*occluder), 52));
    ASSERT_EQ(loaded->GetTriangleCount(), 2u);
    EXPECT_EQ(loaded->GetTriangleAt(1).corners[1], Vector3(0.5f, 0.5f, 0.0f));
    // No box update is called on the loaded occluder, so loading has to work the bounds out by
    // itself.
    ExpectBox(loaded->GetLocalBox(), Vector3(0, 0, 0), Vector3(1, 2, 0));
    ObjectOccluderAttributes* copy = Make(kTypeOccluder)->GetOccluderAttributes();
    EXPECT_TRUE(copy->CopyFrom(*owner));
    EXPECT_EQ(copy->GetTriangleCount(), 2u);
    // The source here has no occluder attributes. The copy still succeeds and empties the list, so
    // triangles from the earlier copy do not survive.
    EXPECT_TRUE(copy->CopyFrom(*Make(0)));
    EXPECT_EQ(copy->GetTriangleCount(), 0u);
}

TEST_F(OccluderTest, TheCountIsCappedByTheBytesLeft) {
    ObjectOccluderAttributes* occluder = Make(kTypeOccluder)->GetOccluderAttributes();
    FileBytes bytes;
    // The count claims far more triangles than follow. Ten floats are 40 bytes and a triangle
    // takes nine floats, or 36 bytes, so exactly one fits and the last float is left over. A
    // loader trusting the count would read past the record or reserve a huge array.
    bytes.Begin().U32(0xFFFFFFFFu);
    for (int i = 0; i < 10; ++i) bytes.F32(static_cast<float>(i));
    ASSERT_TRUE(LoadBytes(*occluder, bytes.End().Get(), 52));
    ASSERT_EQ(occluder->GetTriangleCount(), 1u);
    EXPECT_EQ(occluder->GetTriangleAt(0).corners[2], Vector3(6.0f, 7.0f, 8.0f));
    ObjectOccluderAttributes* empty = Make(kTypeOccluder)->GetOccluderAttributes();
    ASSERT_TRUE(LoadBytes(*empty, FileBytes().Begin().U32(0).End().Get(), 52));
    // With no corners to surround, the box must come out as zero and not as the inverted limits
    // from which a growing box often starts.
    ExpectBox(empty->GetLocalBox(), Vector3(), Vector3());
}

// --- Projector ---

TEST_F(ProjectorTest, ClampedSettersAndTheDefaultBoxFollowingTheOwner) {
    Object* owner = Make(kTypeProjector);
    ObjectProjectorAttributes* projector = owner->GetProjectorAttributes();
    // The half width at the far plane is the distance 50 times the tangent of 30 degrees
    // (0.5235988 radians), about 28.87. This matches a default field of view of 60 degrees.
    const float half = 50.0f * std::tan(0.5235988f);
    owner->UpdateHierarchyTransforms(true);
    // The frustum looks down the negative Z axis, so the far plane at 50 becomes the minimum and
    // the near plane at 0.1 the maximum.
    ExpectBox(owner->GetBoundingBox(), Vector3(-half, -half, -50.0f), Vector3(half, half, -0.1f), 1e-2f);

    owner->GetTransform().SetTranslation(Vector3(100.0f, 0.0f, 0.0f), kParentSpace);
    owner->UpdateHierarchyTransforms(true);
    // Only X shifts by 100. The bounds follow the owner after a hierarchy update, with no call on
    // the projector itself.
    ExpectBox(owner->GetBoundingBox(), Vector3(100.0f - half, -half, -50.0f), Vector3(100.0f + half, half, -0.1f),
              1e-2f);

    // Pointers to member functions let one loop run every setter and getter pair over a table of
    // given and stored values.
    struct Case {
        void (ObjectProjectorAttributes::*set)(float);
        float (ObjectProjectorAttributes::*get)() const;
        float given, stored;
    };
    // The field of view is held between 0.001 and a full turn, and the near distance has a floor
    // of 0.001. The far distance has no such limit: -3 is stored as given, although it lies below
    // the near distance.
    const Case cases[] = {
        {&ObjectProjectorAttributes::SetFieldOfView, &ObjectProjectorAttributes::GetFieldOfView, 0.0f, 0.001f},
        {&ObjectProjectorAttributes::SetFieldOfView, &ObjectProjectorAttributes::GetFieldOfView, 7.0f, 6.2831855f},
        {&ObjectProjectorAttributes::SetMinClipDistance, &ObjectProjectorAttributes::GetMinClipDistance, 0.0005f,
         0.001f},
        {&ObjectProjectorAttributes::SetMaxClipDistance, &ObjectProjectorAttributes::GetMaxClipDistance, -3.0f,
         -3.0f},
    };
    for (const Case& c : cases) {
        (projector->*c.set)(c.given);
        // The comparison is exact because a clamped value is the limit itself and not the result
        // of a calculation.
        EXPECT_EQ((projector->*c.get)(), c.stored) << c.given;
    }
}

TEST_F(ProjectorTest, RecordsMapsAndCopies) {
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXTexture::Create(&resource));
    resources.push_back(resource);
    GFXTexture* texture = static_cast<GFXTexture*>(resource);
    ObjectProjectorAttributes* projector = Make(kTypeProjector)->GetProjectorAttributes();
    projector->SetMapTexture(texture);
    projector->SetMapTexture(texture);
    // One reference comes from creation and one from the projector. Setting the same texture twice
    // must not add a third, or the texture would outlive its users.
    EXPECT_EQ(texture->GetReferenceCount(), 2);
    EXPECT_EQ(projector->GetMapKind(), kMapTypeTexture);
    projector->SetMapTexture(nullptr);
    EXPECT_EQ(texture->GetReferenceCount(), 1);
    EXPECT_EQ(projector->GetMapKind(), kMapTypeUnknown);

    // A record with unknown flag bits, a render map and clip mask 6.
    GFXRenderMap* map = RenderMap("Proj");
    // The fields run in this order: flags, near and far distance, three more floats, four colour
    // bytes, one further byte, the map kind, the map name with its length, and the clip mask at
    // the end.
    const std::string record = FileBytes().Begin().U32(0x11).F32(0.5f).F32(20.0f).F32(2.0f).F32(0.25f).F32(3.0f)
                                   .U8(0xFF).U8(1).U8(2).U8(3).U8(2).U8(kMapTypeRenderMap).Str("Proj")
                                   .Raw(U16(6)).End().Get();
    struct Case {
        uint8_t version;
        float nearDistance;
        uint16_t clipMask;
        bool hasMap;
    };
    // The same bytes are read under three version numbers, and newer versions take more of them.
    // Version 37 leaves the near distance at 0.1 and finds no map, version 46 takes both but keeps
    // mask 1, and version 47 also takes mask 6.
    for (const Case& c : {Case{37, 0.1f, 1, false}, Case{46, 0.5f, 1, true}, Case{47, 0.5f, 6, true}}) {
        ObjectProjectorAttributes* loaded = Make(kTypeProjector)->GetProjectorAttributes();
        ASSERT_TRUE(LoadBytes(*loaded, record, c.version)) << int(c.version);
        EXPECT_FLOAT_EQ(loaded->GetMinClipDistance(), c.nearDistance) << int(c.version);
        EXPECT_EQ(loaded->GetClipMask(), c.clipMask) << int(c.version);
        EXPECT_EQ(loaded->GetMap(), c.hasMap ? static_cast<Resource*>(map) : nullptr) << int(c.version);
        if (c.version == 47) {
            EXPECT_EQ(loaded->GetFlags(), 0x11u);
            // The first byte read is the lowest one, so FF 01 02 03 becomes 0x030201FF.
            EXPECT_EQ(loaded->GetColor(), 0x030201FFu);
            // The round trip is checked for version 47 only, since the older readings leave out
            // fields that saving writes.
            EXPECT_EQ(SaveBytes(*loaded), record);
            // The newest object made by the fixture sits at the back of the held list, so this
            // copies from the owner of the projector just loaded.
            EXPECT_TRUE(projector->CopyFrom(*held.back()));
            EXPECT_EQ(projector->GetMap(), static_cast<Resource*>(map));
            EXPECT_EQ(projector->GetMapKind(), kMapTypeRenderMap);
            ResourceRefArray refs;
            EXPECT_TRUE(projector->SearchReferencedResources(kResourceTypeAll, refs, false, false));
            ASSERT_EQ(refs.GetCount(), 1u);
            EXPECT_EQ(refs[0].type, kResourceTypeRenderMap);
        }
    }
    // Four references remain: the original one, the projectors loaded as versions 46 and 47, and
    // the projector that copied. The version 37 projector took none.
    EXPECT_EQ(map->GetReferenceCount(), 4);

    // A missing map keeps the kind as read; saving writes an empty name.
    ObjectProjectorAttributes* missing = Make(kTypeProjector)->GetProjectorAttributes();
    const std::string absent = FileBytes().Begin().U32(0).F32(0.5f).F32(20.0f).F32(2.0f).F32(0.25f).F32(3.0f)
                                   .U8(0xFF).U8(1).U8(2).U8(3).U8(2).U8(kMapTypeRenderMap).Str("Gone")
                                   .Raw(U16(1)).End().Get();
    ASSERT_TRUE(LoadBytes(*missing, absent, 52));
    EXPECT_EQ(missing->GetMap(), nullptr);
    EXPECT_EQ(missing->GetMapKind(), kMapTypeRenderMap);
    std::string expected = absent;
    // The name field is a four-byte length followed by four characters. Stepping back 4 from the
    // text reaches the length, and all 8 bytes give way to a zero length.
    expected.replace(expected.find("Gone") - 4, 8, TestFixtures::U32(0));
    // The size prefix does not count its own four bytes, hence the minus 4. It is rewritten after
    // the name is cut, because that is what shortens the record.
    expected.replace(0, 4, TestFixtures::U32(static_cast<uint32_t>(expected.size() - 4)));
    EXPECT_EQ(SaveBytes(*missing), expected);
}

// --- Reflector ---

TEST_F(ReflectorTest, BoxAndWorldPlane) {
    Object* owner = Make(kTypeReflector);
    ObjectReflectorAttributes* reflector = owner->GetReflectorAttributes();
    owner->GetTransform().scale = Vector3(2.0f, 3.0f, 1.0f);
    owner->UpdateHierarchyTransforms(true);
    Box box;
    EXPECT_TRUE(reflector->GetBoundingBox(box));
    // The expected half sizes are the squares of the scale, 2 times 2 and 3 times 3, and not the
    // scale itself. The mirror is flat, so Z has no extent.
    ExpectBox(box, Vector3(-4.0f, -9.0f, 0.0f), Vector3(4.0f, 9.0f, 0.0f));

    Object* mirror = Make(kTypeReflector);
    mirror->GetTransform().SetTranslation(Vector3(0.0f, 5.0f, 0.0f), kParentSpace);
    // Turn the mirror about X so that its Z axis points up.
    for (float angle : {-1.5707964f, 1.5707964f}) {
        Quaternion turn;
        turn.SetEulerAngles(angle, 0.0f, 0.0f);
        mirror->GetTransform().SetRotation(turn, kParentSpace);
        if (mirror->GetTransform().GetZAxis(kGlobalSpace).y > 0.5f) break;
    }
    ASSERT_NEAR(mirror->GetTransform().GetZAxis(kGlobalSpace).y, 1.0f, 1e-5f);
    const Plane plane = mirror->GetReflectorAttributes()->GetWorldPlane();
    EXPECT_NEAR(plane.normal.x, 0.0f, 1e-5f);
    // The plane normal is opposite to the Z axis of the mirror, so it points down here.
    EXPECT_NEAR(plane.normal.y, -1.0f, 1e-5f);
    EXPECT_NEAR(plane.normal.z, 0.0f, 1e-5f);
    // A point on the plane satisfies normal times point plus d equals zero. At height 5 that is -1
    // * 5 + d = 0, which gives d = 5.
    EXPECT_NEAR(plane.d, 5.0f, 1e-5f);
}

TEST_F(ReflectorTest, RecordsOfEachVersion) {
    GFXRenderMap* reflection = RenderMap("Mirror");
    GFXRenderMap* refraction = RenderMap("Window");
    auto record = [](uint8_t version) {
        FileBytes bytes;
        // The order of the fields is fixed while the version decides which are there: the
        // refraction view from 32, the second map name from 28, and the flags with two fog heights
        // from 34. The name therefore appears in older records than the view settings that precede
        // it.
        bytes.Begin().F32(300.0f);
        if (version >= 32) {
            bytes.F32(200.0f).U8(1).U8(2).U8(3).U8(4).U8(5).U8(6).U8(7).U8(8).U8(9).U8(10).U8(11).U8(12)
                .U8(13).U8(14).U8(15).U8(16).F32(0.5f).F32(0.25f);
        }
        bytes.Str("Mirror");
        if (version >= 28) bytes.Str("Window");
        if (version >= 34) bytes.U32(0xF).F32(1.0f).F32(2.0f);
        return bytes.End().Get();
    };
    struct Case {
        uint8_t version;
        float refractionFar;
        bool hasRefraction;
        uint32_t flags;
        float fogHeight;
    };
    // Versions 27, 33 and 52 fall between those steps. Without its own far distance the refraction
    // view takes the 300 of the reflection, while version 33 reads 200 but still has zero flags
    // and fog height.
    for (const Case& c : {Case{27, 300.0f, false, 0, 0.0f}, Case{33, 200.0f, true, 0, 0.0f},
                          Case{52, 200.0f, true, 0xF, 1.0f}}) {
        ObjectReflectorAttributes* loaded = Make(kTypeReflector)->GetReflectorAttributes();
        ASSERT_TRUE(LoadBytes(*loaded, record(c.version), c.version)) << int(c.version);
        EXPECT_EQ(loaded->GetReflectionRenderMap(), reflection) << int(c.version);
        EXPECT_EQ(loaded->GetRefractionRenderMap(), c.hasRefraction ? refraction : nullptr) << int(c.version);
        EXPECT_FLOAT_EQ(loaded->GetRefractionView().farDistance, c.refractionFar) << int(c.version);
        EXPECT_EQ(loaded->GetFlags(), c.flags) << int(c.version);
        EXPECT_FLOAT_EQ(loaded->GetReflectionView().fogHeight, c.fogHeight) << int(c.version);
    }
    ObjectReflectorAttributes* last = held.back()->GetReflectorAttributes();
    // The sixteen colour bytes count up from 1, so the first colour must be made of 1, 2, 3 and 4
    // with the lowest byte first.
    EXPECT_EQ(last->GetReflectionView().backgroundColor, 0x04030201u);
    EXPECT_EQ(SaveBytes(*last), record(52));

    ResourceRefArray refs;
    // A search for a kind of resource that the reflector does not use reports false, so the two
    // entries counted below come from the render map search alone.
    EXPECT_FALSE(last->SearchReferencedResources(kResourceTypeTexture, refs, false, false));
    EXPECT_TRUE(last->SearchReferencedResources(kResourceTypeRenderMap, refs, false, false));
    EXPECT_EQ(refs.GetCount(), 2u);

    // A copy takes both maps and the four kept bits; a missing map is logged and loading goes on.
    ObjectReflectorAttributes* copy = Make(kTypeReflector)->GetReflectorAttributes();
    // These two bits lie outside the four that a copy takes. They must survive, which is why the
    // result is 0x30 together with 0xF, or 0x3F.
    copy->SetFlags(0x30);
    // Making the copy has just added an object to the held list, so the reflector loaded as
    // version 52 is now second from the end.
    EXPECT_TRUE(copy->CopyFrom(*held[held.size() - 2]));
    EXPECT_EQ(copy->GetFlags(), 0x3Fu);
    EXPECT_EQ(copy->GetRefractionRenderMap(), refraction);
    // The references are the original one, the reflectors loaded as versions 33 and 52, and the
    // copy. Version 27 has no refraction map.
    EXPECT_EQ(refraction->GetReferenceCount(), 4);
    // The catcher has to exist before the load, because the warning is raised while the record is
    // read.
    WarningCatcher warnings;
    ObjectReflectorAttributes* missing = Make(kTypeReflector)->GetReflectorAttributes();
    ASSERT_TRUE(LoadBytes(*missing, FileBytes().Begin().F32(1.0f).Str("").Str("Gone").End().Get(), 28));
    EXPECT_EQ(missing->GetRefractionRenderMap(), nullptr);
    ASSERT_FALSE(warnings.Get().empty());
    EXPECT_EQ(warnings.Get().back(), "Could not load render map : 'Gone'");
}

// --- Every kind ---

TEST_F(MutatedSubRecordTest, LightOccluderProjectorAndReflectorLoadOrFailCleanly) {
    // Both maps exist before the mutations run, so a record whose name is left intact finds its
    // map and the path that takes a reference is exercised too.
    RenderMap("Mirror");
    RenderMap("Proj");
    Object* light = Make(kTypeLight);
    // Without the attenuation flag the saved light would hold no factors, and the mutations would
    // miss that part of the record.
    light->GetLightAttributes()->SetFlags(kLightAttenuation);
    Object* occluder = Make(kTypeOccluder);
    occluder->GetOccluderAttributes()->AddTriangle(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
    LoadMutations(kTypeLight, kObjectAttributesLight, SaveBytes(*light->GetLightAttributes()));
    LoadMutations(kTypeOccluder, kObjectAttributesOccluder, SaveBytes(*occluder->GetOccluderAttributes()));
    LoadMutations(kTypeProjector, kObjectAttributesProjector,
                  FileBytes().Begin().U32(1).F32(0.5f).F32(20.0f).F32(2.0f).F32(0.25f).F32(3.0f).U8(0xFF).U8(1)
                      .U8(2).U8(3).U8(2).U8(kMapTypeRenderMap).Str("Proj").Raw(U16(6)).End().Get());
    // Sixteen equal bytes fill the four colours. The second name is empty, so a zero-length string
    // is among the inputs.
    LoadMutations(kTypeReflector, kObjectAttributesReflector,
                  FileBytes().Begin().F32(300.0f).F32(200.0f).Raw(std::string(16, '\x7F')).F32(0.5f).F32(0.25f)
                      .Str("Mirror").Str("").U32(3).F32(1.0f).F32(2.0f).End().Get());
}

}  // namespace

}  // namespace ObjectSceneAttributesTestFile
