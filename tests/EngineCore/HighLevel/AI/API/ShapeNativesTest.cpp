// The shape natives seen from a plug-in: called by slot through the probe plug-in's table (the additional colour
// natives, which have no slot, directly) on shapes of a real game showing meshes built in memory; each compared
// with its script function of the same name on a twin shape, then the mesh, mask, option, skeleton, run-time mesh,
// curve and override rules they share with the scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeFunctions.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "MeshOfCounts.h"
#include "TwinNativesFixture.h"

namespace ShapeNativesTestFile {

namespace {

using namespace NativeCallTestSupport;
using namespace Nalvora::EngineCore::ShapePackage;
using Override = GFXMeshInstance::SubsetOverride;
using ControllerNativesTestSupport::NumberValue;

const Q3VX::AIVariable kNil;

// Slots of the shape natives the tests call by name.
enum Slot : uint32_t {
    kEnableMeshFrustumCulling = 1248, kOverrideMeshSubsetMaterialEmissive = 1249,
    kOverrideMeshSubsetMaterialOpacity = 1253, kOverrideMeshMaterialSpecular = 1266,
    kGetMeshSubsetMaterialEffectMap0 = 1275, kGetMeshSubsetMaterialNormalMap = 1277,
    kGetMeshSubsetMaterialEffectMap0Override = 1279, kGetMeshSubsetMaterialNormalMapOverride = 1281,
    kSetMeshSubsetMaterialEffectMap0AdditionalUVOffset = 1283,
    kSetMeshSubsetMaterialEffectMap0AdditionalUVRotation = 1285,
    kGetMeshSubsetMaterialEffectMap0AdditionalUVRotation = 1291,
    kGetMeshSubsetMaterialEffectMap1AdditionalUVScale = 1293, kGetMesh = 1302, kGetMeshTriangleCount = 1304,
    kGetMeshVertexCount = 1305, kGetSkeletonJointCount = 1307, kGetSkeletonJointNameAt = 1308,
    kCreateRuntimeMesh = 1309, kAddCurve = 1320, kGetCurveCount = 1322, kSetMeshOption = 1336,
    kSetMeshLightMaskBit = 1341, kGetMeshLightMaskBit = 1342, kSetMeshProjectorMaskBit = 1343,
    kGetMeshProjectorMaskBit = 1344, kSetMesh = 1346, kOverrideMeshSubsetMaterialFresnel = 1358,
    kSetMeshOpacity = 1241, kSetMeshSubsetMaterial = 1244, kGetMeshSubsetMaterialName = 1245,
    kSetMeshMaterial = 1246, kCompareMeshSubsetMaterial = 1247, kOverrideMeshSubsetMaterialEffectIntensity = 1255,
    kGetMeshSubsetMaterialDiffuseOverride = 1258, kGetMeshSubsetMaterialEffectIntensityOverride = 1262,
    kOverrideMeshMaterialDiffuse = 1265, kOverrideMeshSubsetMaterialEffectMap0 = 1267,
    kOverrideMeshMaterialEffectMap0 = 1268, kGetMeshOption = 1337, kOverrideMeshSubsetMaterialShininess = 1339,
    kGetMeshSubsetMaterialShininessOverride = 1340, kGetMeshSubsetVertexColorCount = 1347,
    kCreateMeshSubsetVertexColorBuffer = 1348, kDestroyMeshSubsetVertexColorBuffer = 1349,
    kLockMeshSubsetVertexColorBuffer = 1350, kUnlockMeshSubsetVertexColorBuffer = 1351,
    kSetMeshSubsetVertexColor = 1352, kGetMeshSubsetVertexColor = 1353, kSetMeshSubsetVertexColors = 1354,
};

// Slots of the skeleton joint and curve natives.
enum JointCurveSlot : uint32_t {
    kOverrideSkeletonJointTranslation = 1310, kGetSkeletonJointTranslation = 1313, kGetSkeletonJointRotation = 1314,
    kGetSkeletonJointXAxis = 1315, kGetSkeletonJointParentJointName = 1318, kAddCurvePoint = 1323,
    kGetCurvePointCount = 1325, kGetCurvePoint = 1326, kSetCurveStartColor = 1328, kSetCurveEndOpacity = 1331,
    kGetCurveStartColor = 1332, kGetCurveEndColor = 1333, kEvaluateCurve = 1334, kGetCurveLength = 1335,
    kSetSkeletonJointInheritsParentUniformScale = 1338, kOverrideSkeletonJointRotationQuaternion = 1345,
};

// The natives without a slot, with the names of their script functions.
const std::pair<const char*, Q3VX::AINativeFunction> kUnslotted[] = {
    {"setMeshSubsetAdditionalEmissive", NativeEntry<SetMeshSubsetAdditionalEmissive<NativeCall>>},
    {"setMeshSubsetAdditionalAmbient", NativeEntry<SetMeshSubsetAdditionalAmbient<NativeCall>>},
    {"setMeshSubsetAdditionalDiffuse", NativeEntry<SetMeshSubsetAdditionalDiffuse<NativeCall>>},
    {"setMeshAdditionalEmissive", NativeEntry<SetMeshAdditionalEmissive<NativeCall>>},
    {"setMeshAdditionalAmbient", NativeEntry<SetMeshAdditionalAmbient<NativeCall>>},
    {"setMeshAdditionalDiffuse", NativeEntry<SetMeshAdditionalDiffuse<NativeCall>>},
    {"setSkeletonJointTranslation", Native_shape_setSkeletonJointTranslation},
    {"setSkeletonJointRotation", Native_shape_setSkeletonJointRotation},
    {"setSkeletonJointUniformScale", Native_shape_setSkeletonJointUniformScale},
};

class ShapeNatives : public TwinNativesFixture {
protected:
    void SetUp() override {
        TwinNativesFixture::SetUp();
        if (HasFatalFailure()) return;
        bark = Named<GFXTexture>(kResourceTypeTexture, "Bark");
        mirror = Named<GFXRenderMap>(kResourceTypeRenderMap, "Mirror");
        flames = Named<GFXTextureClip>(kResourceTypeTextureClip, "Flames");
        wood = Named<GFXMaterial>(kResourceTypeMaterial, "Wood");
        wood->SetEffectMap0Texture(bark);
        wood->SetNormalMapTextureClip(flames);
        wood->SetAmbientColor(0xC81020FFu);  // 200, 16, 32
        glass = Named<GFXMaterial>(kResourceTypeMaterial, "Glass");
        glass->SetEffectMap0RenderMap(mirror);
        Resource* resource = nullptr;
        ASSERT_TRUE(GFXSkeleton::Create(&resource));
        skeleton = static_cast<GFXSkeleton*>(resource);
        m_held.push_back(skeleton);
        ASSERT_TRUE(skeleton->AddJoint(String("Root")));
        ASSERT_TRUE(skeleton->AddJoint(String("Arm")));
    }
    void TearDown() override {
        for (Resource* resource : m_held) resource->Release();
        InCallNativeFixture::TearDown();
    }

    template <typename T>
    T* Named(uint32_t type, const char* name) {
        Resource* created = Kernel::GetInstance()->GetResourceFactory()->CreateResource(type, String(name));
        EXPECT_NE(created, nullptr) << name;
        if (created != nullptr) m_held.push_back(created);
        return static_cast<T*>(created);
    }
    // A mesh built in memory of one subset per (vertex count, index count) pair; no indices for a count of 0.
    GFXMesh* Mesh(const std::vector<std::pair<uint32_t, uint32_t>>& subsets) {
        GFXMesh* mesh = MakeMeshOfCounts(subsets);
        m_held.push_back(mesh);
        return mesh;
    }
    // A shape showing the mesh, its subsets taking the materials in order (null for none).
    Object* Shape(GFXMesh* mesh, const std::vector<GFXMaterial*>& materials = {}) {
        Object* made = Make(kTypeShape);
        EXPECT_TRUE(made->GetShapeAttributes()->SetMesh(mesh));
        for (uint32_t i = 0; i < materials.size(); ++i) Instance(made).SetSubsetMaterial(i, materials[i]);
        return made;
    }
    // Four subsets of three vertices: wood, glass, none, wood.
    Object* FourSubsets() { return Shape(Mesh({{3, 0}, {3, 0}, {3, 0}, {3, 0}}), {wood, glass, nullptr, wood}); }
    Object* Skinned() {
        GFXMesh* mesh = Mesh({{3, 0}});
        mesh->SetSkeleton(skeleton);
        Object* made = Shape(mesh);
        EXPECT_TRUE(Instance(made).IsSkinned());
        return made;
    }
    static GFXMeshInstance& Instance(Object* shape) { return *shape->GetShapeAttributes()->GetMeshInstance(); }
    static const Override& Record(Object* shape, uint32_t subset) {
        return *Instance(shape).GetSubsetOverrideRecord(subset);
    }
    Q3VX::AIVariable M(GFXMesh* mesh) { return HandleValue(Handle(kAIHandleKindMesh, mesh)); }

    // Everything the natives change on a shape, as text (the mesh by its subset count, as twins' run-time meshes
    // differ).
    static std::string State(Object* made) {
        if (!made->HasType(kTypeShape)) return "no shape";
        const ObjectShapeAttributes* shape = made->GetShapeAttributes();
        std::string text = "curves";
        char line[640];
        for (uint32_t i = 0; i < shape->GetCurveCount(); ++i) {
            text += " " + std::to_string(shape->GetCurveAt(i)->GetCurve().GetType());
        }
        const GFXMeshInstance* instance = shape->GetMeshInstance();
        if (instance == nullptr) return text + " no instance";
        std::snprintf(line, sizeof(line), "\noptions %x %x opacity %u masks %x %x subsets %u overrides %u\n",
                      instance->GetOptions() & GFXMeshInstance::kOptionSubsetOverrides, instance->GetMeshOptions(),
                      instance->GetOpacity(), instance->GetLightMask(), instance->GetProjectorMask(),
                      instance->GetMesh() != nullptr ? instance->GetMesh()->GetSubsetCount() : 0u,
                      instance->GetSubsetOverrideCount());
        text += line;
        for (uint32_t i = 0; i < instance->GetSubsetOverrideCount(); ++i) {
            const Override& r = *instance->GetSubsetOverrideRecord(i);
            std::snprintf(line, sizeof(line),
                          "%u: %08x %08x %08x %08x %08x %g | %g %g %g %g | %u %u | %g %g %g %g %g %g %g | "
                          "%g %g %g %g %g %g %g | %x\n",
                          i, r.emissiveColor, r.ambientColor, r.diffuseColor, r.specularColor, r.fresnelColor,
                          r.fresnelFactor, r.opacity, r.opacityFactor, r.opacityThreshold, r.opacityThresholdFactor,
                          r.shininess, r.shininessFactor, r.effectMap0UVOffset.x, r.effectMap0UVOffset.y,
                          r.effectMap0UVScale.x, r.effectMap0UVScale.y, r.effectMap0UVRotation.x,
                          r.effectMap0UVRotation.y, r.effectMap0UVRotation.z, r.effectMap1UVOffset.x,
                          r.effectMap1UVOffset.y, r.effectMap1UVScale.x, r.effectMap1UVScale.y,
                          r.effectMap1UVRotation.x, r.effectMap1UVRotation.y, r.effectMap1UVRotation.z, r.flags);
            text += line;
        }
        return text;
    }
    // Results with the objects of their handles and the names of temporary meshes left out: twins show different
    // run-time meshes.
    static Values Kinds(Values values) {
        for (Value& value : values) {
            value.object = nullptr;
            if (value.text.rfind("Temporary resource", 0) == 0) value.text = "Temporary resource";
        }
        return values;
    }
    // The shape package's script function of the name with the arguments; of a map override getter but effect map
    // 0's, the name alone, which is what its native gives.
    Values ScriptValues(const std::string& name, const Arguments& arguments) {
        Values values = ControllerNativesFixture::Script(AIScriptAPI_Shape::GetInstance(), name.c_str(), arguments);
        const bool isNameOnly = name.find("Override") != std::string::npos && name.find("Map") != std::string::npos &&
                                name.find("EffectMap0") == std::string::npos;
        if (isNameOnly) values.resize(1);
        return values;
    }
    Values Direct(Q3VX::AINativeFunction native, const Arguments& arguments) {
        Q3VX::AIVariable results[10];
        const int written = native(static_cast<int>(arguments.size()), arguments.data(), results);
        Values values;
        for (int i = 0; i < written; ++i) values.push_back(Read(results[i]));
        return values;
    }

    GFXTexture* bark = nullptr;
    GFXRenderMap* mirror = nullptr;
    GFXTextureClip* flames = nullptr;
    GFXMaterial* wood = nullptr;
    GFXMaterial* glass = nullptr;
    GFXSkeleton* skeleton = nullptr;
    std::vector<Resource*> m_held;
};

// Every native, slotted or not, given the same arguments as its script function on a twin shape, answers the same
// (the map override getters but effect map 0's without the kind) and leaves the twins alike; a scene handle, nil
// and an object without shape attributes answer as the script does too.
TEST_F(ShapeNatives, EveryNativeActsAsItsScriptFunction) {
    Object* twins[2] = {FourSubsets(), FourSubsets()};
    Object* skinned[2] = {Skinned(), Skinned()};
    const ScriptAPIPackage& package = AIScriptAPI_Shape::GetInstance();
    std::vector<std::pair<std::string, Q3VX::AINativeFunction>> natives;
    for (uint32_t i = 0; i < package.GetNativeCount(); ++i) {
        const uint32_t slot = package.GetNativeAt(i)->slot;
        EXPECT_STREQ(Q3VX::kAIFunctionIdentifiers[slot - 1].package, "shape");
        EXPECT_EQ(GetSlot(slot), package.GetNativeAt(i)->function) << FunctionOf(slot);
        // The colour copy from plug-in memory has no script function (its own test below).
        if (slot != kSetMeshSubsetVertexColors) natives.emplace_back(FunctionOf(slot), package.GetNativeAt(i)->function);
    }
    for (const auto& entry : kUnslotted) {
        natives.emplace_back(entry.first, entry.second);
    }
    const std::vector<std::vector<float>> numberSets = {
        {3, 0.5f, 0.5f, 90, 2, -1, 0.25f},
        {0, 35, 1, 0.5f, 1, 0.75f, 3},
        {-1, 258, 1, 0, 0.5f, 1, 1},
        {4, 20, 0, 1, 1, 1, 1},
        {1, 33, 0, 1e30f, -1e30f, 0.125f, 5},
        {2, -33, 7, 0, 0, 0, 0},
    };
    for (const std::vector<float>& numbers : numberSets) {
        for (size_t n = 0; n < natives.size(); ++n) {
            const std::string& name = natives[n].first;
            for (Object** pair : {twins, skinned}) {
                Arguments arguments[2] = {{O(pair[0])}, {O(pair[1])}};
                for (Arguments& list : arguments) {
                    for (float number : numbers) list.push_back(N(number));
                }
                EXPECT_EQ(Kinds(Direct(natives[n].second, arguments[0])), Kinds(ScriptValues(name, arguments[1])))
                    << name;
                for (const Q3VX::AIVariable& other : {S(scene), kNil}) {
                    arguments[0][0] = other;
                    EXPECT_EQ(Direct(natives[n].second, arguments[0]), ScriptValues(name, arguments[0])) << name;
                }
            }
        }
        EXPECT_EQ(State(twins[0]), State(twins[1]));
        EXPECT_EQ(State(skinned[0]), State(skinned[1]));
    }
    // Objects without shape attributes: the natives that make one make it alike.
    for (size_t n = 0; n < natives.size(); ++n) {
        Object* plain[2] = {Make(kTypeDummy), Make(kTypeDummy)};
        const Arguments arguments[2] = {{O(plain[0]), N(7)}, {O(plain[1]), N(7)}};
        EXPECT_EQ(Kinds(Direct(natives[n].second, arguments[0])),
                  Kinds(ScriptValues(natives[n].first, arguments[1])))
            << natives[n].first;
        EXPECT_EQ(State(plain[0]), State(plain[1])) << natives[n].first;
    }
}

TEST_F(ShapeNatives, MeshMasksOptionsSkeletonRuntimeMeshesAndCurves) {
    // Triangles: 10 vertices without indices give 3, 7 indices 2.
    Object* counted = Shape(Mesh({{10, 0}, {8, 7}}));
    EXPECT_EQ(Call(kGetMeshTriangleCount, {O(counted)}), "5");
    EXPECT_EQ(Call(kGetMeshVertexCount, {O(counted)}), "18");

    // Mask bits n AND 31 of a 16-bit mask: 35 is 3, 20 is none.
    GFXMeshInstance& masked = Instance(counted);
    struct MaskCase {
        uint32_t set;
        uint32_t get;
        uint16_t (GFXMeshInstance::*mask)() const;
    };
    for (const MaskCase& c : {MaskCase{kSetMeshLightMaskBit, kGetMeshLightMaskBit, &GFXMeshInstance::GetLightMask},
                              MaskCase{kSetMeshProjectorMaskBit, kGetMeshProjectorMaskBit,
                                       &GFXMeshInstance::GetProjectorMask}}) {
        masked.SetLightMask(0);
        masked.SetProjectorMask(0);
        Call(c.set, {O(counted), N(3), B(true)});
        EXPECT_EQ((masked.*c.mask)(), 8);
        Call(c.set, {O(counted), N(3), B(false)});
        Call(c.set, {O(counted), N(35), B(true)});
        EXPECT_EQ((masked.*c.mask)(), 8);
        Call(c.set, {O(counted), N(20), B(true)});
        EXPECT_EQ((masked.*c.mask)(), 8);
        EXPECT_EQ(Call(c.get, {O(counted), N(20)}), "false");
        EXPECT_EQ(Call(c.get, {O(counted), N(35)}), "true");
    }

    // Option 33 is bits 1 and 32 together; the others stay.
    masked.SetMeshOptions(GFXMeshInstance::kMeshOptionStaticOccluder);
    Call(kSetMeshOption, {O(counted), N(33), B(true)});
    EXPECT_EQ(masked.GetMeshOptions(), 37u);
    Call(kSetMeshOption, {O(counted), N(33), B(false)});
    EXPECT_EQ(masked.GetMeshOptions(), 4u);

    // Joint indexes and counts keep their low 8 bits (the joints stand in the order of their keys); an unskinned
    // instance has no joints.
    Object* body = Skinned();
    const std::string first = "'" + std::string(skeleton->GetJoint(0).name.GetBuffer()) + "'";
    const std::string second = "'" + std::string(skeleton->GetJoint(1).name.GetBuffer()) + "'";
    const std::pair<float, std::string> joints[] = {{0, first},    {1, second}, {2, "''"},      {256, first},
                                                    {257, second}, {-1, "''"},  {-255, second}};
    for (const auto& joint : joints) {
        EXPECT_EQ(Call(kGetSkeletonJointNameAt, {O(body), N(joint.first)}), joint.second) << joint.first;
    }
    EXPECT_EQ(Call(kGetSkeletonJointCount, {O(body)}), "2");
    EXPECT_EQ(Call(kGetSkeletonJointCount, {O(counted)}), "0");

    // A run-time mesh on an object without shape: the attribute added, the handle on an empty mesh it shows.
    Object* plain = Make(kTypeDummy);
    Values made = ControllerNativesFixture::Call(kCreateRuntimeMesh, {O(plain)});
    ASSERT_EQ(made.size(), 1u);
    ASSERT_TRUE(plain->HasType(kTypeShape));
    GFXMesh* runtime = Instance(plain).GetMesh();
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(made[0].kind, Value::kHandle);
    EXPECT_EQ(made[0].object, runtime);
    EXPECT_EQ(runtime->GetSubsetCount(), 0u);
    EXPECT_EQ(ControllerNativesFixture::Call(kGetMesh, {O(plain)})[0].object, runtime);
    // One argument never clones, whatever lies past it; two clone.
    ControllerNativesFixture::Call(kCreateRuntimeMesh, {O(counted), B(true)}, 1);
    EXPECT_EQ(Instance(counted).GetMesh()->GetSubsetCount(), 0u);
    Object* cloned = Shape(Mesh({{3, 0}, {6, 0}}));
    ControllerNativesFixture::Call(kCreateRuntimeMesh, {O(cloned), B(true)});
    EXPECT_EQ(Instance(cloned).GetMesh()->GetSubsetCount(), 2u);

    // setMesh: a bad mesh handle, or a handle of another kind, gives false and adds no shape attribute.
    Object* bare = Make(kTypeDummy);
    GFXMesh* shown = Mesh({{3, 0}});
    for (const Q3VX::AIVariable& bad : {N(1), kNil, O(counted), H(nullptr)}) {
        EXPECT_EQ(Call(kSetMesh, {O(bare), bad}), "false");
        EXPECT_FALSE(bare->HasType(kTypeShape));
    }
    EXPECT_EQ(Call(kSetMesh, {O(bare), M(shown)}), "true");
    ASSERT_TRUE(bare->HasType(kTypeShape));
    EXPECT_EQ(Instance(bare).GetMesh(), shown);
    EXPECT_EQ(Call(kSetMesh, {O(counted), M(shown)}), "true");
    EXPECT_EQ(Instance(counted).GetMesh(), shown);

    // addCurve stores any type in its byte and makes the object a shape; the count needs no mesh instance.
    Object* drawn = Make(kTypeDummy);
    EXPECT_EQ(Call(kAddCurve, {O(drawn), N(7)}), "true");
    ASSERT_TRUE(drawn->HasType(kTypeShape));
    EXPECT_EQ(drawn->GetShapeAttributes()->GetCurveAt(0)->GetCurve().GetType(), 7);
    EXPECT_EQ(drawn->GetShapeAttributes()->GetMeshInstance(), nullptr);
    EXPECT_EQ(Call(kGetCurveCount, {O(drawn)}), "1");

    // Culling trees on an instance without mesh: nothing to build.
    Instance(bare).SetMesh(nullptr);
    Call(kEnableMeshFrustumCulling, {O(bare), B(true)});
    EXPECT_EQ(Instance(bare).GetOptions() & GFXMeshInstance::kOptionCulling, 0u);
}

TEST_F(ShapeNatives, OverridesKeepTheSubsetRuleTheirBytesAndTheirMaps) {
    // An override on subset 3 of four makes records 0 to 3 and the has-overrides bit.
    Object* four = FourSubsets();
    Call(kOverrideMeshSubsetMaterialOpacity, {O(four), N(3), N(0.5f), N(1)});
    EXPECT_EQ(Instance(four).GetSubsetOverrideCount(), 4u);
    EXPECT_NE(Instance(four).GetOptions() & GFXMeshInstance::kOptionSubsetOverrides, 0u);
    EXPECT_EQ(Record(four, 3).opacity, 0.5f);

    // Subset 4 or -1 is refused by every writer, which allocates nothing.
    Object* fresh = FourSubsets();
    for (float subset : {4.0f, -1.0f, -1e9f}) {
        const struct {
            uint32_t slot;
            Arguments arguments;
        } writers[] = {
            {kOverrideMeshSubsetMaterialOpacity, {O(fresh), N(subset), N(0.5f), N(1)}},
            {kOverrideMeshSubsetMaterialEmissive, {O(fresh), N(subset), N(1), N(1), N(1), N(1)}},
            {kOverrideMeshSubsetMaterialFresnel, {O(fresh), N(subset), N(1), N(1), N(1), N(1), N(1)}},
            {kSetMeshSubsetMaterialEffectMap0AdditionalUVOffset, {O(fresh), N(subset), N(1), N(1)}},
        };
        for (const auto& writer : writers) {
            Call(writer.slot, writer.arguments);
            EXPECT_EQ(Instance(fresh).GetSubsetOverrideCount(), 0u) << FunctionOf(writer.slot) << " " << subset;
        }
        Direct(NativeEntry<SetMeshSubsetAdditionalAmbient<NativeCall>>, {O(fresh), N(subset), N(1), N(1), N(1)});
        EXPECT_EQ(Instance(fresh).GetSubsetOverrideCount(), 0u) << subset;
    }
    EXPECT_EQ(Instance(fresh).GetOptions() & GFXMeshInstance::kOptionSubsetOverrides, 0u);

    // The material's maps with their kinds; the override getters other than effect map 0's give the name alone.
    const struct {
        uint32_t slot;
        float subset;
        const char* expected;
    } maps[] = {
        {kGetMeshSubsetMaterialEffectMap0, 1, "'Mirror', 3"},
        {kGetMeshSubsetMaterialEffectMap0, 0, "'Bark', 1"},
        {kGetMeshSubsetMaterialEffectMap0, 2, "'', 0"},
        {kGetMeshSubsetMaterialEffectMap0, 4, "'', 0"},
        {kGetMeshSubsetMaterialNormalMap, 0, "'Flames', 2"},
        {kGetMeshSubsetMaterialEffectMap0Override, 0, "'', 0"},
        {kGetMeshSubsetMaterialNormalMapOverride, 0, "'Flames'"},
        {kGetMeshSubsetMaterialNormalMapOverride, 1, "''"},
        {kGetMeshSubsetMaterialEffectMap1AdditionalUVScale, 0, "1, 1"},
    };
    Instance(four).OverrideSubsetMap(0, GFXMaterial::kNormalMap, flames, kGFXMapTextureClip);
    for (const auto& map : maps) {
        EXPECT_EQ(Call(map.slot, {O(four), N(map.subset)}), map.expected) << FunctionOf(map.slot) << " " << map.subset;
    }
    EXPECT_EQ(Call(kGetMeshSubsetMaterialEffectMap1AdditionalUVScale, {O(fresh), N(0)}), "1, 1");

    // UV rotation in degrees, kept in radians.
    Call(kSetMeshSubsetMaterialEffectMap0AdditionalUVRotation, {O(four), N(1), N(0.5f), N(0.5f), N(90)});
    EXPECT_EQ(Call(kGetMeshSubsetMaterialEffectMap0AdditionalUVRotation, {O(four), N(1)}), "0.5, 0.5, 90");

    // Colours clamped to 0..1 and packed; a factor of 0 stores the word and switches the override off.
    Call(kOverrideMeshSubsetMaterialEmissive, {O(four), N(2), N(2), N(-1), N(0.5f), N(0)});
    EXPECT_EQ(Record(four, 2).emissiveColor, 0xFF007F00u);
    EXPECT_EQ(Record(four, 2).flags & Override::kEmissive, 0);
    Call(kOverrideMeshSubsetMaterialFresnel, {O(four), N(2), N(1), N(1), N(1), N(0.25f), N(3)});
    EXPECT_EQ(Record(four, 2).fresnelColor & 0xFFu, 63u);
    EXPECT_EQ(Record(four, 2).fresnelFactor, 1.0f);

    // An additional ambient colour over the material's: 127 + 200 held at 255, full factor.
    Direct(NativeEntry<SetMeshSubsetAdditionalAmbient<NativeCall>>, {O(four), N(0), N(0.5f), N(0), N(0)});
    EXPECT_EQ(Record(four, 0).ambientColor, 0xFF1020FFu);
    Direct(NativeEntry<SetMeshSubsetAdditionalAmbient<NativeCall>>, {O(four), N(2), N(0.5f), N(0), N(0)});
    EXPECT_EQ(Record(four, 2).ambientColor, 0x7F0000FFu);

    // A whole-mesh override writes every subset of the mesh, and no more.
    Object* three = Shape(Mesh({{3, 0}, {3, 0}, {3, 0}}));
    Call(kOverrideMeshMaterialSpecular, {O(three), N(1), N(0.5f), N(0), N(1)});
    ASSERT_EQ(Instance(three).GetSubsetOverrideCount(), 3u);
    for (uint32_t subset = 0; subset < 3; ++subset) EXPECT_EQ(Record(three, subset).specularColor, 0xFF7F00FFu);
}

TEST_F(ShapeNatives, MapAndMaterialOverridesHoldTheirReferencesAndKeepTheSubsetRule) {
    Object* three = Shape(Mesh({{3, 0}, {3, 0}, {3, 0}}), {wood, wood, wood});
    const Q3VX::AIVariable barkName = PluginText("Bark");
    // A mesh-wide override on three subsets: one reference per record, none kept by the call.
    const uint32_t before = bark->GetReferenceCount();
    Call(kOverrideMeshMaterialEffectMap0, {O(three), barkName, N(1)});
    EXPECT_EQ(bark->GetReferenceCount(), before + 3);
    // A kind keeps its low byte (257 is a texture); a kind past 5 changes nothing.
    Call(kOverrideMeshSubsetMaterialEffectMap0, {O(three), N(1), barkName, N(257)});
    EXPECT_EQ(Record(three, 1).maps[GFXMaterial::kEffectMap0], bark);
    EXPECT_EQ(Record(three, 1).mapKinds[GFXMaterial::kEffectMap0], kGFXMapTexture);
    Call(kOverrideMeshSubsetMaterialEffectMap0, {O(three), N(1), PluginText("Mirror"), N(9)});
    EXPECT_EQ(Record(three, 1).maps[GFXMaterial::kEffectMap0], bark);
    // Kinds 4 and 5 look up a movie and a pixel map; a name the factory cannot load is logged and keeps the
    // override.
    Resource* clip = Named<Resource>(kResourceTypeMovie, "Clip");
    Resource* canvas = Named<Resource>(kResourceTypePixelMap, "Canvas");
    for (const auto& map : {std::pair<Resource*, uint8_t>{clip, kGFXMapMovie}, {canvas, kGFXMapPixelMap}}) {
        Call(kOverrideMeshSubsetMaterialEffectMap0, {O(three), N(0), PluginText(map.first->GetName().GetBuffer()),
                                                     N(map.second)});
        EXPECT_EQ(Record(three, 0).maps[GFXMaterial::kEffectMap0], map.first) << int(map.second);
        EXPECT_EQ(Record(three, 0).mapKinds[GFXMaterial::kEffectMap0], map.second);
    }
    // (A texture without a file loads empty: kinds whose files must exist show the refusal.)
    for (float kind : {2.0f, 3.0f, 4.0f, 5.0f}) {
        startLog->Clear();
        Call(kOverrideMeshSubsetMaterialEffectMap0, {O(three), N(0), PluginText("Nowhere"), N(kind)});
        EXPECT_EQ(Record(three, 0).maps[GFXMaterial::kEffectMap0], canvas) << kind;
        const std::vector<std::string> warnings = startLog->Warnings();
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Could not load resource 'Nowhere'"), warnings.end())
            << kind << ::testing::PrintToString(warnings);
    }
    // No name clears whatever the kind.
    for (const auto& clear : {std::pair<float, float>{0, 0}, {1, 7}}) {
        Call(kOverrideMeshSubsetMaterialEffectMap0, {O(three), N(clear.first), PluginText(""), N(clear.second)});
        EXPECT_EQ(Record(three, static_cast<uint32_t>(clear.first)).maps[GFXMaterial::kEffectMap0], nullptr)
            << clear.second;
    }
    EXPECT_EQ(bark->GetReferenceCount(), before + 1);
    // A map of another kind over the texture releases it.
    Call(kOverrideMeshSubsetMaterialEffectMap0, {O(three), N(2), PluginText("Mirror"), N(3)});
    EXPECT_EQ(bark->GetReferenceCount(), before);
    EXPECT_EQ(Record(three, 2).maps[GFXMaterial::kEffectMap0], mirror);
    // Subset 3 or -1 of three changes nothing.
    const std::string state = State(three);
    for (float subset : {3.0f, -1.0f}) {
        Call(kOverrideMeshSubsetMaterialEffectMap0, {O(three), N(subset), PluginText(""), N(1)});
        Call(kOverrideMeshSubsetMaterialEffectIntensity, {O(three), N(subset), N(0.5f), N(1)});
        Call(kSetMeshSubsetMaterial, {O(three), N(subset), PluginText("")});
        EXPECT_EQ(State(three), state) << subset;
    }
    EXPECT_EQ(Instance(three).GetSubsetMaterial(0), wood);
    // The opacity byte: trunc(clamp(n, 0, 1) x 255).
    for (const auto& opacity : {std::pair<float, int>{0.5f, 127}, {1.7f, 255}, {-3, 0}}) {
        Call(kSetMeshOpacity, {O(three), N(opacity.first)});
        EXPECT_EQ(Instance(three).GetOpacity(), opacity.second) << opacity.first;
    }
    // Materials by name: set, read, compared byte for byte; no name clears.
    Call(kSetMeshSubsetMaterial, {O(three), N(2), PluginText("Glass")});
    EXPECT_EQ(Call(kGetMeshSubsetMaterialName, {O(three), N(2)}), "'Glass'");
    EXPECT_EQ(Call(kCompareMeshSubsetMaterial, {O(three), N(2), PluginText("Glass")}), "true");
    EXPECT_EQ(Call(kCompareMeshSubsetMaterial, {O(three), N(2), PluginText("glass")}), "false");
    Call(kSetMeshMaterial, {O(three), PluginText("")});
    EXPECT_EQ(Call(kGetMeshSubsetMaterialName, {O(three), N(0)}), "''");
    // A bare name from a model in a folder names that folder's material, which a bare comparison does not match.
    Named<GFXMaterial>(kResourceTypeMaterial, "Props/Steel");
    AIModelInstance::GetCurrent()->SetModel(Named<AIModel>(kResourceTypeAIModel, "Props/CrateAI"));
    Call(kSetMeshSubsetMaterial, {O(three), N(1), PluginText("Steel")});
    EXPECT_EQ(Call(kGetMeshSubsetMaterialName, {O(three), N(1)}), "'Props/Steel'");
    EXPECT_EQ(Call(kCompareMeshSubsetMaterial, {O(three), N(1), PluginText("Steel")}), "false");
    EXPECT_EQ(Call(kCompareMeshSubsetMaterial, {O(three), N(1), PluginText("Props/Steel")}), "true");
}

TEST_F(ShapeNatives, ColourValueOptionAndShininessGetters) {
    Object* three = Shape(Mesh({{3, 0}, {3, 0}, {3, 0}}), {wood, wood, wood});
    EXPECT_EQ(Call(kGetMeshSubsetMaterialEffectIntensityOverride, {O(three), N(0)}), "1, 0");
    Call(kOverrideMeshMaterialDiffuse, {O(three), N(1), N(0.5f), N(0), N(1)});
    EXPECT_EQ(Call(kGetMeshSubsetMaterialDiffuseOverride, {O(three), N(2)}), Text({NumberValue(1.0f), NumberValue(127 / 255.0f),
                                                                                   NumberValue(0.0f), NumberValue(1.0f)}));
    EXPECT_EQ(Call(kGetMeshSubsetMaterialEffectIntensityOverride, {O(three), N(0)}), "0, 0");
    Call(kOverrideMeshSubsetMaterialEffectIntensity, {O(three), N(0), N(2), N(-1)});
    EXPECT_EQ(Call(kGetMeshSubsetMaterialEffectIntensityOverride, {O(three), N(0)}), "1, 0");
    // The additional diffuse colour over the material's red of 200 saturates.
    wood->SetDiffuseColor(0xC81020FFu);
    Direct(NativeEntry<SetMeshSubsetAdditionalDiffuse<NativeCall>>, {O(three), N(1), N(0.5f), N(0.5f), N(0.5f)});
    EXPECT_EQ(Record(three, 1).diffuseColor >> 24, 255u);
    // Option 5 asks for either occluder.
    for (const auto& option : {std::pair<uint32_t, const char*>{GFXMeshInstance::kMeshOptionDynamicOccluder, "true"},
                               {GFXMeshInstance::kMeshOptionStaticOccluder, "true"},
                               {GFXMeshInstance::kMeshOptionBillboard, "false"}}) {
        Instance(three).SetMeshOptions(option.first);
        EXPECT_EQ(Call(kGetMeshOption, {O(three), N(5)}), option.second) << option.first;
    }
    // Shininess bytes read back over 255.
    Call(kOverrideMeshSubsetMaterialShininess, {O(three), N(2), N(1), N(128 / 255.0f)});
    EXPECT_EQ(Call(kGetMeshSubsetMaterialShininessOverride, {O(three), N(2)}),
              Text({NumberValue(1.0f), NumberValue(128 / 255.0f)}));
}

TEST_F(ShapeNatives, VertexColoursGoThroughTheLockOnly) {
    Object* three = Shape(Mesh({{3, 0}, {4, 0}, {3, 0}}));
    const Arguments subset1 = {O(three), N(1)};
    EXPECT_EQ(Call(kCreateMeshSubsetVertexColorBuffer, subset1), "true");
    EXPECT_EQ(Call(kGetMeshSubsetVertexColorCount, subset1), "4");
    const auto color = [&](float vertex) { return Call(kGetMeshSubsetVertexColor, {O(three), N(1), N(vertex)}); };
    const auto set = [&](float vertex, float red) {
        Call(kSetMeshSubsetVertexColor, {O(three), N(1), N(vertex), N(red), N(1), N(2), N(3)});
    };
    // Without a lock nothing is read or written.
    set(0, 9);
    EXPECT_EQ(color(0), "nil, nil, nil, nil");
    EXPECT_EQ(Call(kLockMeshSubsetVertexColorBuffer, {O(three), N(1), N(3)}), "true");
    EXPECT_EQ(color(3), "0, 0, 0, 0");
    set(0, 300);
    EXPECT_EQ(color(0), "44, 1, 2, 3");
    // Past the lock, negative vertices included: nothing.
    for (float vertex : {4.0f, -1.0f, 1e9f}) {
        set(vertex, 7);
        EXPECT_EQ(color(vertex), "nil, nil, nil, nil") << vertex;
    }
    // Host-order integers, red in the top byte; stride 6 steps 4 bytes, 0 repeats the first colour.
    const uint32_t source[3] = {0xFF8000FFu, 0x01020304u, 0x05060708u};
    Q3VX::AIVariable memory;
    memory.SetAddressValue(source);
    Call(kSetMeshSubsetVertexColors, {O(three), N(1), N(0), N(3), N(6), memory});
    EXPECT_EQ(color(0), "255, 128, 0, 255");
    EXPECT_EQ(color(2), "5, 6, 7, 8");
    EXPECT_EQ(color(3), "0, 0, 0, 0");
    Call(kSetMeshSubsetVertexColors, {O(three), N(1), N(1), N(3), N(0), memory});
    for (float vertex : {1.0f, 2.0f, 3.0f}) EXPECT_EQ(color(vertex), "255, 128, 0, 255") << vertex;
    // A run past the lock stops at its end; a run from past it, a handle number or a null address copy nothing.
    Call(kSetMeshSubsetVertexColors, {O(three), N(1), N(3), N(3), N(4), memory});
    EXPECT_EQ(color(3), "255, 128, 0, 255");
    Q3VX::AIVariable low;
    low.SetAddressValue(reinterpret_cast<const void*>(uintptr_t{4}));
    for (const Arguments& refused : {Arguments{O(three), N(1), N(4), N(1), N(4), memory},
                                     Arguments{O(three), N(1), N(0), N(1), N(4), low},
                                     Arguments{O(three), N(1), N(0), N(1), N(4), N(1)}}) {
        Call(kSetMeshSubsetVertexColors, refused);
    }
    EXPECT_EQ(color(0), "255, 128, 0, 255");
    // A read lock refuses writes, a write lock reads.
    EXPECT_EQ(Call(kLockMeshSubsetVertexColorBuffer, {O(three), N(1), N(1)}), "true");
    set(0, 1);
    Call(kSetMeshSubsetVertexColors, {O(three), N(1), N(0), N(1), N(4), memory});
    EXPECT_EQ(color(0), "255, 128, 0, 255");
    EXPECT_EQ(Call(kLockMeshSubsetVertexColorBuffer, {O(three), N(1), N(2)}), "true");
    EXPECT_EQ(color(0), "nil, nil, nil, nil");
    Call(kUnlockMeshSubsetVertexColorBuffer, subset1);
    // Destroying the last buffer leaves none: every count 0.
    Call(kDestroyMeshSubsetVertexColorBuffer, subset1);
    for (float subset : {0.0f, 1.0f, 2.0f}) {
        EXPECT_EQ(Call(kGetMeshSubsetVertexColorCount, {O(three), N(subset)}), "0") << subset;
    }
}

// The colours reach the device when a write lock ends, and only then: an unlock after a read lock uploads nothing.
TEST_F(ShapeNatives, OnlyAnUnlockAfterAWriteUploadsTheColours) {
    Object* three = Shape(Mesh({{3, 0}, {3, 0}, {3, 0}}));
    const Arguments subset1 = {O(three), N(1)};
    GFXDeviceTestSupport::KernelGLDeviceStandIn gl;
    ASSERT_TRUE(gl.gl->opened);
    ASSERT_EQ(Call(kCreateMeshSubsetVertexColorBuffer, subset1), "true");
    ASSERT_NE(Instance(three).GetSubsetVertexColorBuffer(1)->GetGPUBuffer(), 0u);
    const auto uploads = [&] {
        return gl.gl->gl.CountCalls("glBufferSubDataARB") + gl.gl->gl.CountCalls("glBufferDataARB");
    };
    const struct {
        float mode;
        size_t uploads;
    } locks[] = {{kLockModeRead, 0}, {kLockModeWrite, 1}, {kLockModeReadWrite, 1}};
    for (const auto& lock : locks) {
        gl.gl->gl.ClearCalls();
        ASSERT_EQ(Call(kLockMeshSubsetVertexColorBuffer, {O(three), N(1), N(lock.mode)}), "true");
        Call(kUnlockMeshSubsetVertexColorBuffer, subset1);
        EXPECT_EQ(uploads(), lock.uploads) << lock.mode;
    }
    // The buffer goes before the recording device.
    Call(kDestroyMeshSubsetVertexColorBuffer, subset1);
}

// Joint overrides store only what changed but always mark the object and its ancestors; getters and an unchanged
// inherit flag leave the pose alone.
TEST_F(ShapeNatives, SkeletonJointOverridesStoreWhatChangedAndMarkTheObject) {
    Object* parent = Make(kTypeDummy);
    Object* body = Skinned();
    ASSERT_TRUE(body->SetParent(parent, true));
    GFXSkinningData& skinning = *Instance(body).GetSkinningData();
    uint32_t index = 0;
    ASSERT_TRUE(skeleton->FindJoint(CRC32::ComputeText("Arm", 0), index));
    const GFXSkinningData::JointState& arm = skinning.GetJoint(index);
    const Q3VX::AIVariable name = PluginText("Arm");
    auto clearMarks = [&] {
        for (Object* object : {body, parent}) object->SetState(object->GetState() & ~kObjectStateBoundsChanged);
    };
    auto marked = [](Object* object) { return (object->GetState() & kObjectStateBoundsChanged) != 0; };

    const Arguments move = {O(body), name, N(1), N(2), N(3), N(2), N(0.5f)};
    uint32_t evaluations = skinning.GetEvaluationCount();
    Call(kOverrideSkeletonJointTranslation, move);
    EXPECT_EQ(skinning.GetEvaluationCount(), evaluations + 1);
    clearMarks();
    Call(kOverrideSkeletonJointTranslation, move);
    EXPECT_EQ(skinning.GetEvaluationCount(), evaluations + 1) << "an identical override recomputes nothing";
    EXPECT_TRUE(marked(body) && marked(parent));
    EXPECT_EQ(skinning.GetControlMode(), 0u);

    // The factor is held in [0, 1]; a quaternion is stored normalised with w negated.
    for (const std::pair<float, float>& factor : {std::pair<float, float>{1.5f, 1.0f}, {-0.25f, 0.0f}}) {
        Call(kOverrideSkeletonJointTranslation, {O(body), name, N(1), N(2), N(3), N(2), N(factor.first)});
        EXPECT_EQ(arm.translationOverrideFactor, factor.second) << factor.first;
    }
    Call(kOverrideSkeletonJointRotationQuaternion, {O(body), name, N(0), N(0), N(0), N(2), N(2), N(1)});
    const Quaternion& q = arm.rotationOverrideTarget;
    EXPECT_EQ(std::vector<float>({q.x, q.y, q.z, q.w}), std::vector<float>({0, 0, 0, -1}));

    // Getters open a read access and recompute nothing; the inherit flag as it is opens none.
    evaluations = skinning.GetEvaluationCount();
    for (const uint32_t slot : {kGetSkeletonJointTranslation, kGetSkeletonJointRotation, kGetSkeletonJointXAxis}) {
        EXPECT_EQ(ControllerNativesFixture::Call(slot, {O(body), name, N(0)}).size(), 3u) << slot;
        EXPECT_EQ(skinning.GetControlMode(), 0u) << slot;
    }
    const bool inherits = (arm.flags & GFXSkinningData::kJointInheritsParentUniformScale) != 0;
    clearMarks();
    Call(kSetSkeletonJointInheritsParentUniformScale, {O(body), name, B(inherits)});
    EXPECT_EQ(skinning.GetEvaluationCount(), evaluations);
    EXPECT_FALSE(marked(body));

    // A shape whose mesh is not skinned has no joints.
    Object* rigid = FourSubsets();
    EXPECT_EQ(Call(kGetSkeletonJointTranslation, {O(rigid), name, N(0)}), "nil, nil, nil");
    EXPECT_EQ(Call(kGetSkeletonJointXAxis, {O(rigid), name, N(0)}), "nil, nil, nil");
    EXPECT_EQ(Call(kGetSkeletonJointParentJointName, {O(rigid), name}), "''");
    EXPECT_EQ(Call(kGetSkeletonJointTranslation, {O(body), PluginText("arm"), N(0)}), "nil, nil, nil");
}

// Curve colours are packed from numbers held in [0, 1]; indexes past the curves or points give the defaults.
TEST_F(ShapeNatives, CurveColoursArePackedFromClampedNumbers) {
    Object* drawn = Make(kTypeDummy);
    ASSERT_EQ(Call(kAddCurve, {O(drawn), N(3)}), "true");
    const GFXCurve& curve = *drawn->GetShapeAttributes()->GetCurveAt(0);
    const Q3VX::AIVariable h = O(drawn);
    EXPECT_EQ(Call(kGetCurveStartColor, {h, N(0)}), "1, 1, 1");
    EXPECT_EQ(Call(kGetCurveEndColor, {h, N(0)}), "1, 1, 1");

    struct Case {
        float red, green, blue;
        uint32_t packed;
    };
    for (const Case& c : {Case{0.5f, 0, 2, 0x7F00FFFFu}, Case{129, -1, 1e30f, 0xFF00FFFFu}, Case{0, 0, 0, 0x000000FFu}}) {
        Call(kSetCurveStartColor, {h, N(0), N(c.red), N(c.green), N(c.blue)});
        EXPECT_EQ(curve.GetStartColor(), c.packed) << c.red;
    }
    Call(kSetCurveStartColor, {h, N(0), N(0.5f), N(0), N(2)});
    const std::vector<float> start = Numbers(kGetCurveStartColor, {h, N(0)});
    EXPECT_EQ(start, std::vector<float>({127 * 0.003921569f, 0, 1}));

    // End opacity 0 against a start opacity of 255: half way is half opaque.
    Call(kSetCurveEndOpacity, {h, N(0), N(0)});
    EXPECT_EQ(curve.GetEndColor(), 0xFFFFFF00u);
    for (const Q3VX::AIVariable& point : {N(0), N(1), N(2)}) {
        Call(kAddCurvePoint, {h, N(0), point, N(0), N(0)});
    }
    const std::vector<float> middle = Numbers(kEvaluateCurve, {h, N(0), N(0.5f)});
    ASSERT_EQ(middle.size(), 7u);
    EXPECT_FLOAT_EQ(middle[6], 0.5f);
    EXPECT_NEAR(middle[0], 1.0f, 1e-2f);  // by length, through the length table
    EXPECT_EQ(Call(kGetCurveLength, {h, N(0)}), "2");

    // Indexes past the curves or the points.
    EXPECT_EQ(Call(kGetCurvePoint, {h, N(9), N(9)}), "0, 0, 0");
    EXPECT_EQ(Call(kGetCurvePoint, {h, N(0), N(9)}), "0, 0, 0");
    EXPECT_EQ(Call(kGetCurvePoint, {h, N(0), N(-1)}), "0, 0, 0");
    EXPECT_EQ(Call(kGetCurvePoint, {h, N(0), N(2)}), "2, 0, 0");
    EXPECT_EQ(Call(kGetCurvePointCount, {h, N(9)}), "0");
    EXPECT_EQ(Call(kGetCurvePointCount, {h, N(0)}), "3");
    EXPECT_EQ(Call(kEvaluateCurve, {h, N(1), N(0.5f)}), "0, 0, 0, 0, 0, 0, 0");
}

// The object natives that bind by name: banks to controllers, a child to a joint of its parent's skeleton, and
// the pixel map look-up that loads nothing.
TEST_F(ShapeNatives, BanksParentJointsAndLoadedPixelMapsAreBoundByName) {
    enum : uint32_t { kSetSoundBank = 902, kSetAnimBank = 903, kBindToParentJoint = 911, kPixelMapHandle = 928 };
    Object* body = Skinned();
    Object* child = Make(kTypeDummy);
    ASSERT_TRUE(child->SetParent(body, true));
    EXPECT_EQ(Call(kBindToParentJoint, {O(child), PluginText("Arm")}), "true");
    EXPECT_EQ(child->GetParentSkeletonJoint(), CRC32::ComputeText("Arm", 0));
    EXPECT_EQ(Call(kBindToParentJoint, {O(child), PluginText("arm")}), "false");
    EXPECT_EQ(child->GetParentSkeletonJoint(), CRC32::ComputeText("Arm", 0)) << "a failed bind keeps the binding";
    EXPECT_EQ(Call(kBindToParentJoint, {O(body), PluginText("Arm")}), "false") << "no parent";

    Named<AnimBank>(kResourceTypeAnimBank, "Characters/Run");
    EXPECT_EQ(Call(kSetAnimBank, {O(child), PluginText("Characters/Run")}), "true");
    ASSERT_NE(child->GetAnimController(), nullptr);
    EXPECT_NE(child->GetAnimController()->GetAnimBank(), nullptr);
    // A bare name from a model in a folder names that folder's bank.
    AIModelInstance::GetCurrent()->SetModel(Named<AIModel>(kResourceTypeAIModel, "Characters/Hero"));
    child->DestroyAnimController();
    EXPECT_EQ(Call(kSetAnimBank, {O(child), PluginText("Run")}), "true");
    ASSERT_NE(child->GetAnimController(), nullptr);
    ASSERT_NE(child->GetAnimController()->GetAnimBank(), nullptr);
    EXPECT_STREQ(child->GetAnimController()->GetAnimBank()->GetName().GetBuffer(), "Characters/Run");
    EXPECT_EQ(Call(kSetAnimBank, {O(child), PluginText("Characters/Missing")}), "false");
    EXPECT_EQ(child->GetAnimController(), nullptr) << "a bank not found removes the controller";
    for (const Q3VX::AIVariable& none : {PluginText(""), kNil}) {
        ASSERT_TRUE(child->CreateSoundController());
        EXPECT_EQ(Call(kSetSoundBank, {O(child), none}), "true");
        EXPECT_EQ(child->GetSoundController(), nullptr);
    }
    EXPECT_EQ(Call(kSetSoundBank, {kNil, PluginText("")}), "false");

    // A pixel map is found only once loaded, and its handle holds no reference.
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    EXPECT_EQ(Call(kPixelMapHandle, {PluginText("Maps/Never")}), "nil");
    EXPECT_FALSE(factory->IsResourceLoaded(kResourceTypePixelMap, String("Maps/Never")));
    GFXPixelMap* map = Named<GFXPixelMap>(kResourceTypePixelMap, "Maps/Loaded");
    const uint32_t references = map->GetReferenceCount();
    const Values found = ControllerNativesFixture::Call(kPixelMapHandle, {PluginText("Maps/Loaded")});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].object, map);
    EXPECT_EQ(map->GetReferenceCount(), references);
}

}  // namespace

}  // namespace ShapeNativesTestFile
