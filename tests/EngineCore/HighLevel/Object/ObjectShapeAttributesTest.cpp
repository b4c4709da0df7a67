// The shape attributes: world ray tests on real meshes, the box and its cache, curves, copies, and the records
// of the shape and its mesh instance across versions.
#include <cmath>

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttributeSupport.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshTestSupport.h"
#include "ObjectAttributesTestSupport.h"

namespace ObjectShapeAttributesTestFile {

namespace {

using namespace ObjectAttributesTestSupport;
using TestFixtures::WarningCatcher;

// The bytes are in the machine's own order, copied with memcpy so that no pointer of the wrong
// type is read through.
std::string U32(uint32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &value, 4);
    return bytes;
}
std::string F32(float value) {
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &value, 4);
    return bytes;
}
// A section is a four-byte length followed by its payload, and the length does not count itself.
// Section("") is four zero bytes; Section(U32(0)) is eight bytes, a length of 4 and then a zero.
std::string Section(const std::string& payload) { return U32(static_cast<uint32_t>(payload.size())) + payload; }

void ExpectNear(const Vector3& actual, const Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// A subset of unindexed triangles (three corners each) in a new mesh's list.
void AddTriangles(GFXMesh* mesh, const std::vector<Vector3>& corners) {
    // A failed ASSERT leaves this helper but not the test that called it; the failure is still
    // recorded.
    ASSERT_NE(GFXMeshTestSupport::AddMeshSubset(mesh, corners), nullptr);
}

// Meshes made by the tests are kept in a list, and the reference from their creation is given up
// in TearDown. Reference counts checked in the tests therefore include one for the fixture.
class ShapeTest : public AttributesFixture {
protected:
    void TearDown() override {
        for (GFXMesh* mesh : meshes) mesh->Release();
        AttributesFixture::TearDown();
    }
    // Subset 0: triangles facing +z at z = 0 and z = -1; subset 1: the z = 0 triangle again.
    GFXMesh* StackedMesh() {
        GFXMesh* mesh = GFXMesh::Create();
        meshes.push_back(mesh);
        // The order a, b, c runs counter-clockwise seen from +z: (b - a) x (c - a) = x × y = +z.
        // Swapping two corners would turn the face and make the ray tests miss.
        const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), down(0, 0, -1);
        AddTriangles(mesh, {a, b, c, a + down, b + down, c + down});
        AddTriangles(mesh, {a, b, c});
        // The volumes are computed after both subsets are in. The mesh's box is then (0, 0, -1) to
        // (1, 1, 0), on which the box test below depends.
        mesh->UpdateBoundingVolumes();
        return mesh;
    }
    std::vector<GFXMesh*> meshes;
};

TEST_F(ShapeTest, RaysOnAScaledOwnerReportSquaredWorldDistances) {
    Object* owner = Make(kTypeShape);
    ObjectShapeAttributes* shape = owner->GetShapeAttributes();
    // The starting values 9 and -1 are not valid answers here, so the zeros and the distance
    // checked below must have been written by the call.
    uint32_t subset = 9, triangle = 9;
    float distance = -1.0f;
    const Ray ray(Vector3(0.5f, 0.5f, 10.0f), Vector3(0.5f, 0.5f, -10.0f));
    // Without a mesh there is nothing to hit, and the call reports false.
    EXPECT_FALSE(shape->IntersectRay(ray, subset, &distance, &triangle));

    ASSERT_TRUE(shape->SetMesh(StackedMesh()));
    // Scaled by 2, the triangles have corners (0, 0), (2, 0) and (0, 2) in x and y. The ray at
    // (0.5, 0.5) passes well inside, since 0.5 + 0.5 is less than 2.
    owner->GetTransform().scale = Vector3(2, 2, 2);
    // The scale is written straight to the member, so the transform is invalidated and updated by
    // hand before the ray is tested.
    owner->GetTransform().Invalidate();
    owner->GetTransform().Update();
    ASSERT_TRUE(shape->IntersectRay(ray, subset, &distance, &triangle));
    // Hits at world z = 0 (subsets 0 and 1, equally far: the first wins) and z = -2.
    EXPECT_EQ(subset, 0u);
    EXPECT_EQ(triangle, 0u);
    // The distance is squared and in world units: from z = 10 to z = 0 is 10, squared 100. The
    // scale must not leak into it; measured in the mesh's own space the way would be 5.
    EXPECT_NEAR(distance, 100.0f, 1e-2f);

    Array<uint32_t> subsets;
    Array<float> distances;
    Array<uint32_t> triangles;
    ASSERT_TRUE(shape->IntersectRayAllHits(ray, subsets, &distances, &triangles));
    // The hits are listed subset by subset and are not sorted by distance: subset 0 gives 100 and
    // 144 (12 squared, for z = -2), then subset 1 gives 100 again. Callers that want the nearest
    // must look for it.
    ASSERT_EQ(distances.GetCount(), 3u);
    EXPECT_NEAR(distances[0], 100.0f, 1e-2f);
    EXPECT_NEAR(distances[1], 144.0f, 1e-2f);
    EXPECT_NEAR(distances[2], 100.0f, 1e-2f);
    EXPECT_EQ(subsets[2], 1u);
    // From behind the triangles face away.
    EXPECT_FALSE(shape->IntersectRay(Ray(ray.end, ray.start), subset, nullptr, nullptr));
}

TEST_F(ShapeTest, BoxesFromMeshCurvesOrNothing) {
    Object* owner = Make(kTypeShape);
    ObjectShapeAttributes* shape = owner->GetShapeAttributes();
    GFXCurve* curve = shape->AddCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetStartColor(), 0xFFFFFFFFu);
    // Both points have negative coordinates throughout. A box that started from the origin instead
    // of the first point would have a maximum of zero, and the check of box.max would show it.
    ASSERT_TRUE(curve->GetCurve().AddPoint(Vector3(-3, -2, -5)));
    ASSERT_TRUE(curve->GetCurve().AddPoint(Vector3(-1, -1, -1)));
    Box box;
    ASSERT_TRUE(shape->GetBoundingBox(box));
    ExpectNear(box.min, Vector3(-3, -2, -5));
    ExpectNear(box.max, Vector3(-1, -1, -1));
    EXPECT_GT(shape->GetCachedSphere().radius, 0.0f);

    // Without mesh or curves: false, and the cached box and sphere become zero.
    shape->RemoveCurve(5);
    shape->RemoveCurve(0);
    EXPECT_FALSE(shape->GetBoundingBox(box));
    EXPECT_TRUE(IsZeroBox(shape->GetCachedBox()));
    EXPECT_EQ(shape->GetCachedSphere().radius, 0.0f);
    EXPECT_TRUE(IsZeroBox(box));
    // Setting a null mesh succeeds, but an instance without a mesh has no extent, so there is
    // still no box.
    ASSERT_TRUE(shape->SetMesh(nullptr));
    EXPECT_FALSE(shape->GetBoundingBox(box));

    // The mesh's box, moved with the owner.
    ASSERT_TRUE(shape->SetMesh(StackedMesh()));
    owner->GetTransform().SetTranslation(Vector3(10, 0, 0), kParentSpace);
    owner->GetTransform().Update();
    ASSERT_TRUE(shape->GetBoundingBox(box));
    // The mesh's own box, (0, 0, -1) to (1, 1, 0), moved by 10 on x.
    ExpectNear(box.min, Vector3(10, 0, -1));
    ExpectNear(box.max, Vector3(11, 1, 0));
}

TEST_F(ShapeTest, RecordsOfTheShapeAndItsMeshInstance) {
    WarningCatcher warnings;
    // Version 28: no flags byte, an instance (options, opacity byte, mesh, materials, colours, lightmap UVs).
    const std::string lists = Section(U32(0)) + Section(U32(0)) + Section(U32(0));
    // After the options and the opacity byte comes the mesh's section, whose name has length zero,
    // so the instance has no mesh. The outer section wraps the whole record.
    const std::string v28 = Section(U32(0x12) + std::string(1, '\x80') + Section(U32(0)) + lists);
    ObjectShapeAttributes* old = Make(kTypeShape)->GetShapeAttributes();
    ASSERT_TRUE(LoadBytes(*old, v28, 28));
    ASSERT_NE(old->GetMeshInstance(), nullptr);
    EXPECT_EQ(old->GetMeshInstance()->GetMeshOptions(), 0x12u);
    EXPECT_EQ(old->GetMeshInstance()->GetOptions(), 0u);  // no state flag comes from a file
    EXPECT_EQ(old->GetMeshInstance()->GetOpacity(), 0x80);
    // This version has no flags byte to read, so the flag for the mesh instance comes from the
    // loading itself.
    EXPECT_EQ(old->GetFlags(), ObjectShapeAttributes::kFlagHasMeshInstance);

    ObjectShapeAttributes* none = Make(kTypeShape)->GetShapeAttributes();
    // A null mesh still creates an instance. The record that follows has a flags byte of zero, and
    // loading it must take that instance away.
    ASSERT_TRUE(none->SetMesh(nullptr));
    ASSERT_TRUE(LoadBytes(*none, Section(std::string(1, '\0')), 29));
    EXPECT_EQ(none->GetMeshInstance(), nullptr);
    // A section without even a flags byte is accepted as well.
    EXPECT_TRUE(LoadBytes(*none, Section(""), 52));

    // Instance headers by version: float opacity (10), masked options (32), light mask (46), both masks (48).
    struct Row {
        uint8_t version;
        std::string header;
        uint32_t options;
        uint8_t opacity;
        uint16_t lightMask;
        uint16_t projectorMask;
    };
    // Up to version 32 the options keep just two bits, 0x7F & 0x12 = 0x12; from 33 they are taken
    // whole. The float opacity of version 10 is scaled to a byte and cut, not rounded: 0.5 * 255 =
    // 127.5 gives 127.
    const Row rows[] = {
        {10, U32(0x7F) + F32(0.5f) + F32(9.0f), 0x12, 127, 1, 1},
        {32, U32(0x7F) + std::string(1, '\x10'), 0x12, 0x10, 1, 1},
        {33, U32(0x7F) + std::string(1, '\x10'), 0x7F, 0x10, 1, 1},
        {46, U32(0) + std::string(1, '\x10') + U16(6), 0, 0x10, 6, 1},
        {48, U32(0) + std::string(1, '\x10') + U16(6) + U16(3), 0, 0x10, 6, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        // Records before version 23 end after two lists, so the third is left out for them.
        const std::string tailLists = row.version >= 23 ? lists : Section(U32(0)) + Section(U32(0));
        ObjectShapeAttributes* shape = Make(kTypeShape)->GetShapeAttributes();
        // The flags byte exists from version 29 on. Bit 0x02 says that a mesh instance follows.
        const std::string flags = row.version >= 29 ? std::string(1, '\x02') : std::string();
        ASSERT_TRUE(LoadBytes(*shape, Section(flags + row.header + Section(U32(0)) + tailLists), row.version));
        const GFXMeshInstance* instance = shape->GetMeshInstance();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->GetMeshOptions(), row.options);
        EXPECT_EQ(instance->GetOptions(), 0u);
        EXPECT_EQ(instance->GetOpacity(), row.opacity);
        EXPECT_EQ(instance->GetLightMask(), row.lightMask);
        EXPECT_EQ(instance->GetProjectorMask(), row.projectorMask);
    }

    // Saved with curves and no instance: flags 0x04 alone; an instance is saved and read back.
    ObjectShapeAttributes* curves = Make(kTypeShape)->GetShapeAttributes();
    ASSERT_NE(curves->AddCurve(), nullptr);
    // Curves are saved as a flag and nothing more; no point or colour is in the record. After
    // loading, the flag is set although the curve count is zero, as the checks below show.
    EXPECT_EQ(SaveBytes(*curves), Section(std::string(1, '\x04')));
    ASSERT_TRUE(curves->SetMesh(nullptr));
    ObjectShapeAttributes* reloaded = Make(kTypeShape)->GetShapeAttributes();
    ASSERT_TRUE(LoadBytes(*reloaded, SaveBytes(*curves), Object::kRecordVersion));
    EXPECT_EQ(reloaded->GetFlags(), ObjectShapeAttributes::kFlagHasMeshInstance | ObjectShapeAttributes::kFlagHasCurves);
    EXPECT_EQ(reloaded->GetCurveCount(), 0u);
    ASSERT_NE(reloaded->GetMeshInstance(), nullptr);

    // A cut instance: a warning, no instance, false.
    ObjectShapeAttributes* cut = Make(kTypeShape)->GetShapeAttributes();
    // The flags promise an instance, but the section ends after the options, before the opacity
    // byte.
    EXPECT_FALSE(LoadBytes(*cut, Section(std::string(1, '\x02') + U32(0)), Object::kRecordVersion));
    EXPECT_EQ(cut->GetMeshInstance(), nullptr);
    bool isWarned = false;
    // The lines are searched for this one text, because the earlier loads in this test share the
    // same catcher.
    for (const std::string& line : warnings.Get()) isWarned = isWarned || line == "Could not load mesh instance data";
    EXPECT_TRUE(isWarned);
}

TEST_F(ShapeTest, MaterialsAreSavedByNameCutToTheSubsetsAndReloaded) {
    WarningCatcher warnings;
    // This local hides the fixture's list of the same name, which is why the materials below are
    // added through this->resources.
    ResourceFactory* resources = GetResourceFactory();
    // The mesh is created under a name in the factory, so that a record can refer to it as "m3"
    // and find this very object.
    GFXMesh* mesh = static_cast<GFXMesh*>(resources->CreateResource(kResourceTypeMesh, String("m3"), true));
    meshes.push_back(mesh);
    for (int i = 0; i < 3; ++i) AddTriangles(mesh, {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)});
    std::vector<GFXMaterial*> materials;
    // Five materials for three subsets: the last two exist to be cut off at saving.
    for (int i = 0; i < 5; ++i) {
        const std::string name = "mat" + std::to_string(i);
        materials.push_back(static_cast<GFXMaterial*>(resources->CreateResource(kResourceTypeMaterial, String(name.c_str()), true)));
        ASSERT_NE(materials.back(), nullptr);
        this->resources.push_back(materials.back());
    }
    // The flags are spread so that the counters show what happens: casters 1 and 4 lie on either
    // side of the cut at three, and receiver 2 is kept.
    materials[1]->SetCastsShadows(true);
    materials[4]->SetCastsShadows(true);
    materials[2]->SetReceivesShadows(true);

    ObjectShapeAttributes* shape = Make(kTypeShape)->GetShapeAttributes();
    ASSERT_TRUE(shape->SetMesh(mesh));
    GFXMeshInstance* instance = shape->GetMeshInstance();
    for (uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(instance->SetSubsetMaterial(i, materials[i]));
    // The instance keeps running counts of its shadow materials as they are set. They must be
    // adjusted for the material that leaves a subset as well as for the one that arrives.
    EXPECT_EQ(instance->GetShadowCastingMaterialCount(), 2u);
    EXPECT_EQ(instance->GetShadowReceivingMaterialCount(), 1u);
    ASSERT_TRUE(instance->SetSubsetMaterial(4, materials[4]));  // the same again changes nothing
    EXPECT_EQ(instance->GetShadowCastingMaterialCount(), 2u);
    // Material 0 casts no shadow, so the count goes from 2 to 1 and back to 2 with the next call.
    // A count that ignored the outgoing material would end at 3.
    ASSERT_TRUE(instance->SetSubsetMaterial(1, materials[0]));
    ASSERT_TRUE(instance->SetSubsetMaterial(1, materials[1]));
    EXPECT_EQ(instance->GetShadowCastingMaterialCount(), 2u);

    // The list is cut to the mesh's three subsets (the dropped materials released) and written by name.
    const std::string bytes = SaveBytes(*shape);
    EXPECT_EQ(instance->GetSubsetMaterialCount(), 3u);
    EXPECT_EQ(instance->GetShadowCastingMaterialCount(), 1u);
    // One reference is left, the one from creation, which the fixture still holds.
    EXPECT_EQ(materials[4]->GetReferenceCount(), 1u);
    std::string section = U32(3);
    // An entry is a marker byte 0xFF, the name's length and the name. Three entries of nine bytes
    // after the count make a section of 4 + 27 = 31 bytes.
    for (int i = 0; i < 3; ++i) section += std::string(1, '\xFF') + U32(4) + "mat" + std::to_string(i);
    EXPECT_NE(bytes.find(Section(section)), std::string::npos);

    ObjectShapeAttributes* reloaded = Make(kTypeShape)->GetShapeAttributes();
    ASSERT_TRUE(LoadBytes(*reloaded, bytes, Object::kRecordVersion));
    const GFXMeshInstance* back = reloaded->GetMeshInstance();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetSubsetMaterialCount(), 3u);
    // The pointers are the same as before saving, since the names lead back to the materials
    // registered in the factory.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(back->GetSubsetMaterial(i), materials[i]);
    EXPECT_EQ(back->GetShadowCastingMaterialCount(), 1u);
    EXPECT_EQ(back->GetShadowReceivingMaterialCount(), 1u);

    // Names that leave the load folder, are unknown or empty give no material, each with its warning.
    std::string named = U32(4);
    // The material "mat0" exists, so the first two names fail because of their path and not
    // because there is nothing to find.
    for (const char* name : {"../mat0", "/mat0", "nothing", ""}) {
        named += std::string(1, '\xFF') + U32(static_cast<uint32_t>(strlen(name))) + name;
    }
    const std::string lists = Section(named) + Section(U32(0)) + Section(U32(0));
    const std::string record = Section(std::string(1, '\x02') + U32(0) + std::string(1, '\xFF') + U16(1) + U16(1) +
                                       Section(U32(2) + "m3") + lists);
    ObjectShapeAttributes* refused = Make(kTypeShape)->GetShapeAttributes();
    ASSERT_TRUE(LoadBytes(*refused, record, Object::kRecordVersion));
    // Loading keeps the four places of the record although the mesh has three subsets. The cut to
    // the subset count belongs to saving.
    ASSERT_EQ(refused->GetMeshInstance()->GetSubsetMaterialCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(refused->GetMeshInstance()->GetSubsetMaterial(i), nullptr);
    int invalid = 0, empty = 0;
    for (const std::string& line : warnings.Get()) {
        // rfind with position 0 can match only at the start of the line, so this tests the
        // beginning of the message and leaves the name after it open.
        invalid += line.rfind("Invalid material '", 0) == 0 ? 1 : 0;
        empty += line == "Null material name, discarding it." ? 1 : 0;
    }
    EXPECT_EQ(invalid, 3);
    EXPECT_EQ(empty, 1);
}

TEST_F(ShapeTest, CopiesTakeTheMeshInstance) {
    Object* source = Make(kTypeShape);
    GFXMesh* mesh = StackedMesh();
    ASSERT_TRUE(source->GetShapeAttributes()->SetMesh(mesh));
    ObjectShapeAttributes* copy = Make(kTypeShape)->GetShapeAttributes();
    ASSERT_TRUE(copy->CopyFrom(*source));
    ASSERT_NE(copy->GetMeshInstance(), nullptr);
    EXPECT_EQ(copy->GetMeshInstance()->GetMesh(), mesh);
    // Three references: the fixture's, the source instance's and the copy's. The mesh is shared,
    // not duplicated.
    EXPECT_EQ(mesh->GetReferenceCount(), 3u);
    copy->ClearMeshInstance();
    // Clearing keeps the instance and takes the mesh out of it, so GetMeshInstance may still be
    // used afterwards.
    EXPECT_EQ(copy->GetMeshInstance()->GetMesh(), nullptr);
    EXPECT_TRUE(copy->CopyMeshInstanceFrom(nullptr));
}

// A vertex buffer record (version 3, raw) of count vertices of the format and stride, every byte of vertex i set to
// fill + i.
std::string BufferRecord(uint8_t format, uint8_t stride, uint32_t count, uint8_t fill) {
    std::string vertices;
    // The vertices differ from one another, so a shifted or repeated one changes the bytes: with
    // fill 0x40 vertex 2 consists of 0x42. The cast keeps the low eight bits of larger sums.
    for (uint32_t i = 0; i < count; ++i) vertices += std::string(stride, static_cast<char>(fill + i));
    // The vertices follow 12 bytes of header: the leading word, the version, the count, the
    // stride, the format and a zero, 4 + 1 + 4 + 1 + 1 + 1.
    return U32(0xFFFFFFFFu) + std::string(1, '\x03') + U32(count) + std::string(1, static_cast<char>(stride)) +
           std::string(1, static_cast<char>(format)) + std::string(1, '\0') + vertices;
}
// A marker byte and the buffer record. For three vertices that is 1 + 12 + 3 * 4 = 25 bytes.
std::string ColorEntry(uint32_t count, uint8_t fill = 0x40) {
    return std::string(1, '\xFF') + BufferRecord(kGFXVertexFormatColor, 4, count, fill);
}
std::string UVEntry(uint32_t count) { return std::string(1, '\xFF') + BufferRecord(kGFXVertexFormatTexCoord, 8, count, 1); }
std::string Named(const std::string& name) { return U32(static_cast<uint32_t>(name.size())) + name; }
std::string MaterialList(const std::vector<std::string>& names) {
    std::string list = U32(static_cast<uint32_t>(names.size()));
    // An empty name is written as a single zero byte with no length after it, meaning no material.
    // This differs from a 0xFF marker with a name of length zero, which gives a warning when
    // loaded.
    for (const std::string& name : names) list += name.empty() ? std::string(1, '\0') : std::string(1, '\xFF') + Named(name);
    return Section(list);
}

// Adds a named mesh "m3" with three subsets of three vertices, so a buffer of three vertices fits
// a subset, and builders for records that refer to it. Records are put together byte by byte,
// which allows old versions and damaged lists that saving would not produce.
class ShapeRecordTest : public ShapeTest {
protected:
    void SetUp() override {
        ShapeTest::SetUp();
        ResourceFactory* factory = GetResourceFactory();
        mesh = static_cast<GFXMesh*>(factory->CreateResource(kResourceTypeMesh, String("m3"), true));
        meshes.push_back(mesh);
        for (int i = 0; i < 3; ++i) AddTriangles(mesh, {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)});
    }
    GFXMaterial* Material(const char* name, uint32_t flags) {
        GFXMaterial* material =
            static_cast<GFXMaterial*>(GetResourceFactory()->CreateResource(kResourceTypeMaterial, String(name), true));
        resources.push_back(material);
        material->SetReceivesDynamicLights((flags & kMaterialFlagReceivesDynamicLights) != 0);
        material->SetBakedLighting((flags & kMaterialFlagBakedLighting) != 0);
        // The mode is chosen by the lightmap flag: 2 with it, 1 without, also for a material that
        // has no baked lighting.
        material->SetBakedLightingMode((flags & kMaterialFlagBakedLightingFromLightmap) != 0 ? 2 : 1);
        return material;
    }
    // The shape record of an instance of mesh m3 at the version (23 and above), lists given whole.
    std::string Record(uint8_t version, const std::string& materials, const std::string& colors,
                       const std::string& uvs) {
        std::string header = U32(0) + std::string(1, '\xFF');
        if (version >= 46) header += U16(1);
        if (version >= 48) header += U16(1);
        const std::string flags = version >= 29 ? std::string(1, '\x02') : std::string();
        // The materials come from MaterialList already wrapped in their section, while colours and
        // UVs are passed bare and wrapped here. Wrapping the materials again would put a second
        // length in front of them.
        return Section(flags + header + Section(Named("m3")) + materials + Section(colors) + Section(uvs));
    }
    ObjectShapeAttributes* LoadShape(uint8_t version, const std::string& record) {
        ObjectShapeAttributes* shape = Make(kTypeShape)->GetShapeAttributes();
        // EXPECT is used because the fatal ASSERT macros return without a value and do not compile
        // in a function that returns one.
        EXPECT_TRUE(LoadBytes(*shape, record, version));
        EXPECT_NE(shape->GetMeshInstance(), nullptr);
        EXPECT_EQ(shape->GetMeshInstance()->GetMesh(), mesh);
        return shape;
    }
    GFXMeshInstance* Load(uint8_t version, const std::string& record) {
        // The instance belongs to the shape, whose object the fixture keeps, so the returned
        // pointer needs no release.
        return LoadShape(version, record)->GetMeshInstance();
    }
    GFXMesh* mesh = nullptr;
};

TEST_F(ShapeRecordTest, ColourListsAreRepairedBoundedAndReadPast) {
    WarningCatcher warnings;
    // Subset 1's colours are short (resized), an entry for subset 4 of 3 is discarded, and the count claims nine
    // entries where the section holds five: the list ends there and the coordinates after it still load.
    const std::string colors =
        U32(9) + ColorEntry(3) + ColorEntry(2) + std::string(1, '\0') + std::string(1, '\0') + ColorEntry(3);
    GFXMeshInstance* instance = Load(48, Record(48, MaterialList({}), colors, U32(1) + UVEntry(3)));
    // Five places were read before the list ended. The discarded entry keeps its place, index 4,
    // with no buffer in it.
    ASSERT_EQ(instance->GetSubsetVertexColorBufferCount(), 5u);
    EXPECT_EQ(instance->GetSubsetVertexColorBuffer(1)->GetVertexCount(), 3u);
    EXPECT_EQ(instance->GetSubsetVertexColorBuffer(4), nullptr);
    ASSERT_NE(instance->GetSubsetLightmapUVBuffer(0), nullptr);
    EXPECT_EQ(instance->GetOptions(), GFXMeshInstance::kOptionVertexColors | GFXMeshInstance::kOptionLightmapUVs);
    // The whole list is compared, so the order counts and any further warning would fail the test:
    // the short buffer, the surplus one, then the end of the section.
    EXPECT_EQ(warnings.Get(), (std::vector<std::string>{"Invalid mesh instance vertex colors : fixed (m3.msh)",
                                                        "Invalid mesh instance vertex colors : discarded (m3.msh)",
                                                        "Could not load mesh instance vertex colors (m3.msh)"}));

    // A colour list of another layout, and a buffer cut by the end of its section, store nothing.
    const std::string cut = ColorEntry(3).substr(0, 12);
    const std::string uvAsColor = U32(2) + UVEntry(3) + cut;
    instance = Load(48, Record(48, MaterialList({}), uvAsColor, U32(0)));
    // The entry with the wrong layout leaves an empty place, while the cut one ends the list
    // before a second place is made.
    EXPECT_EQ(instance->GetSubsetVertexColorBufferCount(), 1u);
    EXPECT_EQ(instance->GetSubsetVertexColorBuffer(0), nullptr);
}

TEST_F(ShapeRecordTest, OldRecordsAreCleanedUpAtLoadNewerOnesAtSave) {
    WarningCatcher warnings;
    // The returned pointer is not needed: the record finds the material by its name, and the
    // fixture keeps it.
    Material("dynamic", kMaterialFlagReceivesDynamicLights);
    GFXMaterial* unlit = Material("unlit", 0);
    const std::string materials = MaterialList({"dynamic", "unlit"});
    const std::string colors = U32(2) + ColorEntry(3) + ColorEntry(3);

    // Version 23: the colours of the dynamic-lit subset go; the unlit material showing colours turns to baked
    // vertex lighting and keeps them, made opaque.
    GFXMeshInstance* old = Load(23, Record(23, materials, colors, U32(0)));
    EXPECT_EQ(old->GetSubsetVertexColorBuffer(0), nullptr);
    ASSERT_NE(old->GetSubsetVertexColorBuffer(1), nullptr);
    // The change is made to the material itself, which any other instance using it shares. Of the
    // two baked flags the lightmap one stays clear.
    EXPECT_EQ(unlit->GetFlags() & (kMaterialFlagBakedLighting | kMaterialFlagBakedLightingFromLightmap),
              kMaterialFlagBakedLighting);
    // Byte 3 is the fourth byte of the first vertex. It was 0x40 in the record and is raised to
    // 255.
    EXPECT_EQ(old->GetSubsetVertexColorBuffer(1)->GetData()[3], 255);

    // Version 24 keeps both until the instance is saved.
    unlit->SetBakedLighting(false);
    ObjectShapeAttributes* newer = LoadShape(24, Record(24, materials, colors, U32(0)));
    EXPECT_NE(newer->GetMeshInstance()->GetSubsetVertexColorBuffer(0), nullptr);
    EXPECT_NE(newer->GetMeshInstance()->GetSubsetVertexColorBuffer(1), nullptr);
    EXPECT_EQ(unlit->GetFlags() & kMaterialFlagBakedLighting, 0u);
    // Called for its effect on the instance; the bytes are not needed. Neither subset is lit by
    // vertex colours now, so both buffers go and the option for vertex colours goes with them.
    SaveBytes(*newer);
    EXPECT_EQ(newer->GetMeshInstance()->GetSubsetVertexColorBufferCount(), 0u);
    EXPECT_EQ(newer->GetMeshInstance()->GetOptions(), 0u);
}

TEST_F(ShapeRecordTest, ListsSurviveSavingAndCopiesTakeTheirOwnBuffers) {
    // Subset 0 is lit by its vertex colours, subset 1 by a lightmap: both lists are saved and read back.
    GFXMaterial* vertexLit = Material("vertexLit", kMaterialFlagBakedLighting);
    GFXMaterial* lightmapLit = Material("lightmapLit", kMaterialFlagBakedLighting | kMaterialFlagBakedLightingFromLightmap);
    // The third subset has no material. The UV list has an empty entry for subset 0 before the
    // buffer for subset 1, so that each buffer stands with the material that uses it and survives
    // the cleaning at saving.
    const std::string record = Record(48, MaterialList({"vertexLit", "lightmapLit", ""}),
                                      U32(1) + ColorEntry(3, 0x80), U32(2) + std::string(1, '\0') + UVEntry(3));
    ObjectShapeAttributes* shape = LoadShape(48, record);
    GFXMeshInstance* instance = shape->GetMeshInstance();
    ASSERT_NE(instance->GetSubsetLightmapUVBuffer(1), nullptr);
    ObjectShapeAttributes* reloaded = LoadShape(Object::kRecordVersion, SaveBytes(*shape));
    const GFXMeshInstance* back = reloaded->GetMeshInstance();
    ASSERT_NE(back->GetSubsetVertexColorBuffer(0), nullptr);
    ASSERT_NE(back->GetSubsetLightmapUVBuffer(1), nullptr);
    // Three colours of 4 bytes are 12 bytes; three texture coordinates of 8 bytes are 24.
    EXPECT_EQ(std::memcmp(back->GetSubsetVertexColorBuffer(0)->GetData(),
                          instance->GetSubsetVertexColorBuffer(0)->GetData(), 12), 0);
    EXPECT_EQ(std::memcmp(back->GetSubsetLightmapUVBuffer(1)->GetData(),
                          instance->GetSubsetLightmapUVBuffer(1)->GetData(), 24), 0);

    // The shape lists its mesh and each material once.
    ResourceRefArray list;
    EXPECT_TRUE(shape->SearchReferencedResources(kResourceTypeAll, list, false, false));
    ResourceRefArray materialsOnly;
    EXPECT_TRUE(shape->SearchReferencedResources(kResourceTypeMaterial, materialsOnly, false, false));
    // Two materials for three subsets, since the subset without a material adds nothing.
    EXPECT_EQ(materialsOnly.GetCount(), 2u);

    // A copy between instances of one mesh replaces the materials one by one, copies the buffers and leaves the
    // target's overrides as they were.
    ObjectShapeAttributes* target = Make(kTypeShape)->GetShapeAttributes();
    ASSERT_TRUE(target->SetMesh(mesh));
    GFXMeshInstance* copy = target->GetMeshInstance();
    // The target starts with the same material everywhere, so the copy has to show three cases:
    // subset 0 is replaced, subset 1 already has the right one, and subset 2 is emptied.
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(copy->SetSubsetMaterial(i, lightmapLit));
    copy->OverrideSubsetDiffuse(0, 0x102030FFu);
    ASSERT_TRUE(copy->CopyFrom(instance));
    EXPECT_EQ(copy->GetSubsetMaterial(0), vertexLit);
    EXPECT_EQ(copy->GetSubsetMaterial(1), lightmapLit);
    EXPECT_EQ(copy->GetSubsetMaterial(2), nullptr);
    EXPECT_EQ(copy->GetSubsetOverrideRecord(0)->diffuseColor, 0x102030FFu);
    ASSERT_NE(copy->GetSubsetVertexColorBuffer(0), nullptr);
    // Different pointers with equal bytes: the copy has buffers of its own, so a change to the
    // colours of one instance does not reach the other.
    EXPECT_NE(copy->GetSubsetVertexColorBuffer(0), instance->GetSubsetVertexColorBuffer(0));
    EXPECT_EQ(std::memcmp(copy->GetSubsetVertexColorBuffer(0)->GetData(),
                          instance->GetSubsetVertexColorBuffer(0)->GetData(), 12), 0);
    EXPECT_NE(copy->GetSubsetLightmapUVBuffer(1), instance->GetSubsetLightmapUVBuffer(1));
    // The override option is the target's own, kept from before the copy; the other two come with
    // the copied buffers.
    EXPECT_EQ(copy->GetOptions(), GFXMeshInstance::kOptionSubsetOverrides | GFXMeshInstance::kOptionVertexColors |
                                      GFXMeshInstance::kOptionLightmapUVs);
}

TEST_F(ShapeTest, MutatedRecordsLoadOrFailCleanly) {
    ObjectShapeAttributes* shape = Make(kTypeShape)->GetShapeAttributes();
    // The null mesh gives the shape an instance, so the record handed to the mutations contains
    // instance data as well as flags.
    ASSERT_TRUE(shape->SetMesh(nullptr));
    LoadMutations(kTypeShape, kObjectAttributesShape, SaveBytes(*shape));
}

}  // namespace

}  // namespace ObjectShapeAttributesTestFile
