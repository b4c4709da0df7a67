// Tests of the shape package called from Lua on shapes of a scene joined by the local user, showing meshes built in
// memory: opacity, masks, options, subset materials and their names, counts, run-time meshes and mesh handles; the
// subset index bounds of every setter; colour and value overrides; map overrides, material maps, UV transforms
// and effect map 0 movies; and the reference counts of every resource the calls touch.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/Q3VX/Q3VXAIConstants.h"
#include "MeshOfCounts.h"

namespace ShapePackageTestFile {

namespace {

using namespace AIModelTestSupport;
using Override = GFXMeshInstance::SubsetOverride;

// Gives each test a small scene whose Lua globals (hTwo, hFour, hDummy, hBare) stand for objects
// in different states, and a set of named resources that scripts look up by name and kind. A test
// usually runs Lua through the shape package first, comparing what the calls return, and then
// reads the mesh instance directly from C++, so a getter and setter that are wrong in the same way
// still fail. Cases in one RunCases table run in order on the same objects, so later cases and the
// C++ checks after them rely on what earlier ones left behind. The test owns one reference to each
// resource it makes, which is the base for the expected reference counts.
class ShapePackage : public ObjectPackageFixture {
protected:
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Shape::GetInstance());
        SetUpScene();
        factory = GetResourceFactory();
        wood = Named<GFXMaterial>(kResourceTypeMaterial, "Wood");
        // The low byte is alpha, here 255. The red, green and blue values are chosen so that
        // brightening by 0.5 gives one clamped channel, one plain sum and one that starts from 0;
        // ColourAndValueOverrides works these out.
        wood->SetDiffuseColor(0xC86400FFu);  // 200, 100, 0
        stone = Named<GFXMaterial>(kResourceTypeMaterial, "Stone");
        bark = Named<GFXTexture>(kResourceTypeTexture, "Bark");
        flames = Named<GFXTextureClip>(kResourceTypeTextureClip, "Flames");
        film = Named<MOVMovie>(kResourceTypeMovie, "Film");
        // Shares its name with the movie above on purpose: a lookup of "Film" gives a different
        // resource depending on the map kind, so the tests can tell whether the kind argument was
        // used.
        filmTexture = Named<GFXTexture>(kResourceTypeTexture, "Film");
        screen = Named<GFXMaterial>(kResourceTypeMaterial, "Screen");
        // The material takes its own reference, so film starts every test with a count of 2. The
        // same holds for bark and flames once Wood refers to them below.
        screen->SetEffectMap0Movie(film);
        wood->SetEffectMap0Texture(bark);
        wood->SetNormalMapTextureClip(flames);
        // Two subsets: 36 indices over 24 vertices, and 7 vertices without indices.
        two = NewShape("hTwo", Mesh({{24, 36}, {7, 0}}));
        // Four subsets of one triangle each, without materials, serve the whole-mesh setters and
        // show how far the override records grow when a single subset is written.
        four = NewShape("hFour", Mesh({{3, 0}, {3, 0}, {3, 0}, {3, 0}}));
        // Has no shape type at first, so the getters must fall back to their defaults for it.
        // hBare below covers the other fallback, a shape that has no mesh instance yet.
        dummy = NewObject("hDummy", kTypeDummy);
        NewObject("hBare", kTypeShape);  // a shape without mesh instance
    }
    // Released after the test (before the Kernel stops); listed for the reference count checks.
    void Hold(Resource* resource) {
        // The fixture's list gives up the test's reference at the end, while made is only looked
        // through for counts. A test that releases a resource itself must take it out of both
        // lists, as RuntimeMeshesAndMeshHandles does.
        held.push_back(resource);
        made.push_back(resource);
    }
    // T is not checked against the type constant: the static_cast relies on the caller passing the
    // kResourceType value that belongs to T.
    template <typename T>
    T* Named(uint32_t type, const char* name) {
        Resource* created = factory->CreateResource(type, String(name));
        // A non-fatal check, because gtest's ASSERT macros return without a value and so cannot
        // stand in a function that returns one.
        EXPECT_NE(created, nullptr) << name;
        Hold(created);
        return static_cast<T*>(created);
    }
    // A mesh built in memory of one subset per (vertex count, index count) pair; no indices for a count of 0.
    GFXMesh* Mesh(const std::vector<std::pair<uint32_t, uint32_t>>& subsets) {
        // The reference that comes with the new mesh goes to the test. A shape that shows the mesh
        // adds its own, so a mesh on one shape has a count of 2.
        GFXMesh* mesh = MakeMeshOfCounts(subsets);
        Hold(mesh);
        return mesh;
    }
    Object* NewShape(const char* name, GFXMesh* mesh) {
        Object* object = NewObject(name, kTypeShape);
        // Setting the mesh is also what gives the new shape its mesh instance; without it
        // Instance() would have nothing to return, as for hBare.
        EXPECT_TRUE(object->GetShapeAttributes()->SetMesh(mesh));
        return object;
    }
    // Dereferences without a check, so it may only be called for objects that have a mesh
    // instance: hTwo and hFour from the start, hDummy only after a script has given it a mesh.
    static GFXMeshInstance& Instance(Object* object) { return *object->GetShapeAttributes()->GetMeshInstance(); }
    // The record must exist already. Records are made when a setter writes to a subset, up to and
    // including that subset, so reading one before such a write would dereference nothing valid.
    static const Override& Record(Object* object, uint32_t subset) {
        return *Instance(object).GetSubsetOverrideRecord(subset);
    }

    ResourceFactory* factory = nullptr;
    std::vector<Resource*> made;
    GFXMaterial* wood = nullptr;
    GFXMaterial* stone = nullptr;
    GFXMaterial* screen = nullptr;
    GFXTexture* bark = nullptr;
    GFXTexture* filmTexture = nullptr;
    GFXTextureClip* flames = nullptr;
    MOVMovie* film = nullptr;
    Object* two = nullptr;
    Object* four = nullptr;
    Object* dummy = nullptr;
};

TEST_F(ShapePackage, TablesHoldTheirEntriesAndConstantsMatchThePluginRows) {
    const ScriptAPIPackage& package = AIScriptAPI_Shape::GetInstance();
    // Fatal, since the fixed positions read below would lie outside a shorter table. The positions
    // are pinned because a function inserted in the middle would shift the ones after it while the
    // names themselves stayed right.
    ASSERT_EQ(package.GetFunctionCount(), 129u);
    EXPECT_STREQ(package.GetFunctionAt(71)->name, "getMeshOption");
    EXPECT_STREQ(package.GetFunctionAt(72)->name, "getMeshSubsetVertexColorCount");
    EXPECT_STREQ(package.GetFunctionAt(81)->name, "computeMeshSubsetVertexColors");
    EXPECT_STREQ(package.GetFunctionAt(82)->name, "getMeshName");
    EXPECT_STREQ(package.GetFunctionAt(90)->name, "setMesh");
    EXPECT_STREQ(package.GetFunctionAt(103)->name, "addCurve");
    EXPECT_STREQ(package.GetFunctionAt(85)->name, "getSkeletonName");
    EXPECT_STREQ(package.GetFunctionAt(119)->name, "setSkeletonJointTranslation");
    EXPECT_STREQ(package.GetFunctionAt(123)->name, "setMeshSubsetAdditionalEmissive");
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        // The flag separates the last ten entries, 119 to 128, from those before them. A function
        // added to the table must go on the right side of this border.
        EXPECT_EQ(package.GetFunctionAt(i)->flag, i >= 119 ? 1u : 0u) << package.GetFunctionAt(i)->name;
    }
    uint32_t count = 0;
    const Q3VX::AIConstant* rows = Q3VX::GetAIConstants(count);
    std::vector<std::pair<std::string, float>> pluginRows;
    // Written as i + 1 < count, the loop leaves out the last row and also stays correct for a
    // count of 0, where count - 1 would wrap around to a huge unsigned number.
    for (uint32_t i = 0; i + 1 < count; ++i) {
        if (std::string(rows[i].package) == "shape") pluginRows.emplace_back(rows[i].name, rows[i].value.GetNumberValue());
    }
    // Must be fatal: the next loop indexes pluginRows by the package's constant count. Rows are
    // then compared position by position, so the order of the constants matters as well as their
    // names and values.
    ASSERT_EQ(pluginRows.size(), package.GetConstantCount());
    for (uint32_t i = 0; i < package.GetConstantCount(); ++i) {
        EXPECT_EQ(pluginRows[i].first, package.GetConstantAt(i)->name);
        EXPECT_EQ(pluginRows[i].second, package.GetConstantAt(i)->value.GetNumberValue()) << pluginRows[i].first;
    }
    // Reads the constants through Lua as scripts see them. A case gives a name, a function and the
    // expected results, either as one text joined by commas or as a table of numbers with an
    // optional tolerance.
    RunCases(R"(
        return {
            { "map types", function ( ) return shape.kMapTypePixelMap, shape.kMapTypeMovie, shape.kMapTypeRenderMap end,
              "5, 4, 3" },
            { "options", function ( ) return shape.kMeshOptionStaticOccluder,
              shape.kMeshOptionIgnoreShadowsWhenOutOfFrustum, shape.kLockModeReadWrite end, "4, 64, 3" },
        }
    )");
}

TEST_F(ShapePackage, OpacityMasksOptionsAndCounts) {
    // Opacity is kept as a byte: 0.5 * 255 = 127.5 is cut to 127 and reads back as 127 / 255 =
    // 0.498. Mask bit numbers wrap at 32, so 33 means bit 1, while bit 20 does not fit the mask
    // and is lost. Option 5 sets 1 and 4 together. Triangles are 36 / 3 = 12 plus 7 / 3 = 2 from
    // the subset without indices, 14 in all, and vertices are 24 + 7 = 31.
    RunCases(R"(
        return {
            { "opacity 0.5", function ( ) shape.setMeshOpacity ( hTwo, 0.5 ) return shape.getMeshOpacity ( hTwo ) end,
              { 0.498, tolerance = 1e-3 } },
            { "opacity 1.7", function ( ) shape.setMeshOpacity ( hFour, 1.7 ) return shape.getMeshOpacity ( hFour ) end,
              { 1 } },
            { "no shape's opacity", function ( ) return shape.getMeshOpacity ( hDummy ), shape.getMeshOpacity ( hBare ) end,
              "0, 0" },
            { "light bit 33 is bit 1", function ( ) shape.setMeshLightMaskBit ( hTwo, 33, true )
              return shape.getMeshLightMaskBit ( hTwo, 1 ), shape.getMeshLightMaskBit ( hTwo, 33 ) end, "true, true" },
            { "light bit 20 is no bit", function ( ) shape.setMeshLightMaskBit ( hTwo, 20, true )
              return shape.getMeshLightMaskBit ( hTwo, 20 ) end, "false" },
            { "projector bit cleared", function ( ) shape.setMeshProjectorMaskBit ( hTwo, 0, false )
              return shape.getMeshProjectorMaskBit ( hTwo, 0 ) end, "false" },
            { "option 5", function ( ) shape.setMeshOption ( hTwo, 5, true )
              return shape.getMeshOption ( hTwo, shape.kMeshOptionStaticOccluder ), shape.getMeshOption ( hTwo, 0 ),
                     shape.getMeshOption ( hTwo, 2 ) end, "true, false, false" },
            { "option 1 cleared", function ( ) shape.setMeshOption ( hTwo, 1, false )
              return shape.getMeshOption ( hTwo, 1 ), shape.getMeshOption ( hTwo, 4 ) end, "false, true" },
            { "counts", function ( ) return shape.getMeshSubsetCount ( hTwo ), shape.getMeshTriangleCount ( hTwo ),
              shape.getMeshVertexCount ( hTwo ), shape.getMeshTriangleCount ( hFour ) end, "2, 14, 31, 4" },
            { "no mesh's counts", function ( ) return shape.getMeshSubsetCount ( hBare ), shape.getMeshTriangleCount ( hDummy ),
              shape.getMeshName ( hBare ) end, "0, 0, " },
        }
    )");
    // Covers the lower clamp. The case with 1.7 left this shape fully opaque, so the 0 checked
    // below can only come from this call.
    Run("shape.setMeshOpacity ( hFour, -1 )");
    EXPECT_EQ(Instance(two).GetOpacity(), 127);
    EXPECT_EQ(Instance(four).GetOpacity(), 0);
    // Bit 0 was set before the script ran and bit 1 came from index 33. The write to bit 20 must
    // leave no trace, not even in another bit.
    EXPECT_EQ(Instance(two).GetLightMask(), 0x3);
    EXPECT_EQ(Instance(two).GetProjectorMask(), 0);
    // Setting 5 and then clearing 1 leaves 4, the static occluder option, which shows that
    // clearing takes away only the bits given.
    EXPECT_EQ(Instance(two).GetMeshOptions(), 4u);
}

TEST_F(ShapePackage, SubsetMaterialsAreSharedNamedAndComparedByteForByte) {
    GFXMaterial* unnamed = nullptr;
    {
        Resource* created = nullptr;
        // Made without the factory's CreateResource, which takes a name, because the last cases
        // need a material that has none. The reference that comes with it passes to the test
        // through Hold.
        ASSERT_TRUE(GFXMaterial::Create(&created));
        unnamed = static_cast<GFXMaterial*>(created);
        Hold(created);
    }
    // Comparison wants the exact bytes: other case, a folder in front, a shorter text and an extra
    // zero byte all fail. The zero byte reaches Lua as an escape because the script is a raw
    // string. Subset 1 has no material and reads as an empty name. An unknown name is ignored,
    // whereas an empty one clears, as the whole-mesh cases show.
    RunCases(R"(
        return {
            { "set and read", function ( ) shape.setMeshSubsetMaterial ( hTwo, 0, "Wood" )
              return shape.getMeshSubsetMaterialName ( hTwo, 0 ), shape.getMeshSubsetMaterialName ( hTwo, 1 ) end,
              "Wood, " },
            { "an unknown name changes nothing", function ( ) shape.setMeshSubsetMaterial ( hTwo, 0, "Nowhere" )
              return shape.getMeshSubsetMaterialName ( hTwo, 0 ) end, "Wood" },
            { "compare", function ( ) return shape.compareMeshSubsetMaterial ( hTwo, 0, "Wood" ),
              shape.compareMeshSubsetMaterial ( hTwo, 0, "wood" ), shape.compareMeshSubsetMaterial ( hTwo, 0, "Props/Wood" ),
              shape.compareMeshSubsetMaterial ( hTwo, 0, "" ), shape.compareMeshSubsetMaterial ( hTwo, 0, "Woo" ),
              shape.compareMeshSubsetMaterial ( hTwo, 0, "Wood\0" ), shape.compareMeshSubsetMaterial ( hTwo, 0 ) end,
              "true, false, false, false, false, false, false" },
            { "compare past the materials", function ( ) return shape.compareMeshSubsetMaterial ( hTwo, 7, "Wood" ),
              shape.compareMeshSubsetMaterial ( hDummy, 0, "Wood" ) end, "false, false" },
            { "whole mesh", function ( ) shape.setMeshMaterial ( hFour, "Stone" )
              return shape.getMeshSubsetMaterialName ( hFour, 0 ), shape.getMeshSubsetMaterialName ( hFour, 3 ) end,
              "Stone, Stone" },
            { "whole mesh cleared", function ( ) shape.setMeshMaterial ( hFour, "" )
              return shape.getMeshSubsetMaterialName ( hFour, 2 ) end, "" },
        }
    )");
    EXPECT_EQ(Instance(two).GetSubsetMaterial(0), wood);
    EXPECT_EQ(wood->GetReferenceCount(), 2u);  // the test's and the instance's: shared, not copied
    // The whole-mesh setter gave Stone to four subsets and the empty name took it away again, so
    // only the test's reference may be left.
    EXPECT_EQ(stone->GetReferenceCount(), 1u);
    // Set from C++, since a script can only choose a material by name and this one has none.
    ASSERT_TRUE(Instance(two).SetSubsetMaterial(1, unnamed));
    // A missing name and an empty name are different things here: nil equals the absent name of
    // the material, while the empty string does not.
    RunCases(R"(
        return {
            { "no name against an unnamed material", function ( )
              return shape.compareMeshSubsetMaterial ( hTwo, 1, nil ), shape.compareMeshSubsetMaterial ( hTwo, 1, "" ) end,
              "true, false" },
        }
    )");
}

TEST_F(ShapePackage, NamesWithoutFolderLieInTheRunningModelsFolder) {
    // The same name exists with and without the folder, so the result shows which one the lookup
    // took. The one without is the wrong answer here and needs no variable.
    GFXMaterial* crate = Named<GFXMaterial>(kResourceTypeMaterial, "Props/Crate");
    Named<GFXMaterial>(kResourceTypeMaterial, "Crate");
    GFXTexture* decal = Named<GFXTexture>(kResourceTypeTexture, "Props/Decal");
    AIModel* model = NewModel("Props/Driver");
    Object* driver = NewObject("hDriver", kTypeDummy);
    ASSERT_TRUE(driver->CreateAIController());
    // Names are completed with the folder of the model on top of the running stack. Pushing this
    // instance makes "Crate" mean "Props/Crate"; the other tests push none, so their names are
    // used as written.
    ASSERT_TRUE(AIModelInstance::PushRunning(driver->GetAIController()->AddModel(model)));
    Run(R"(shape.setMeshSubsetMaterial ( hTwo, 0, "Crate" ) shape.setMeshSubsetMaterial ( hTwo, 1, "Wood" )
           shape.overrideMeshSubsetMaterialEffectMap1 ( hTwo, 0, "Decal", shape.kMapTypeTexture ))");
    // Popped before the checks so that the running stack is balanced again whatever they find.
    AIModelInstance::PopRunning();
    EXPECT_EQ(Instance(two).GetSubsetMaterial(0), crate);
    // Wood does exist without the folder, so the null also proves that the lookup does not fall
    // back to the plain name.
    EXPECT_EQ(Instance(two).GetSubsetMaterial(1), nullptr);  // "Props/Wood" does not exist
    EXPECT_EQ(Record(two, 0).maps[1], decal);
}

TEST_F(ShapePackage, RuntimeMeshesAndMeshHandles) {
    Object* three = NewShape("hThree", Mesh({{3, 0}, {3, 0}, {6, 6}}));
    // The instance alone keeps the three-subset mesh from now on.
    GFXMesh* original = Instance(three).GetMesh();
    // Both entries must go before the release: held would otherwise give up the same reference a
    // second time at the end. The mesh was put in both lists by Mesh(), so each find succeeds and
    // erase never gets the end iterator.
    held.erase(std::find(held.begin(), held.end(), original));
    made.erase(std::find(made.begin(), made.end(), original));
    original->Release();
    // Put on the last subset so that the clone case can check that the shape's materials stay in
    // place when its mesh is exchanged.
    Instance(three).SetSubsetMaterial(2, wood);
    // An object handle is no mesh handle, hence the first refusal. In the clone case hThree lets
    // go of its old mesh, which then lives only by hOld until hFour takes it. Without the second
    // argument the new mesh is empty and reports 0 subsets. The last two cases show that setMesh
    // and createRuntimeMesh supply what a dummy or a bare shape lacks.
    RunCases(R"(
        return {
            { "bad handles", function ( ) return shape.setMesh ( hTwo, hFour ), shape.setMesh ( hUser, shape.getMesh ( hTwo ) ),
              shape.getMesh ( hBare ), shape.getMesh ( hUser ), shape.createRuntimeMesh ( nil ) end,
              "false, false, nil, nil, nil" },
            { "a clone", function ( ) local hOld = shape.getMesh ( hThree )
              local hNew = shape.createRuntimeMesh ( hThree, true )
              -- The old mesh lives on through its handle until the call ends.
              local bMoved = shape.setMesh ( hFour, hOld )
              return type ( hNew ), shape.getMeshSubsetCount ( hThree ), bMoved, shape.getMeshSubsetCount ( hFour ),
                     shape.getMeshSubsetMaterialName ( hThree, 2 ) end, "userdata, 3, true, 3, Wood" },
            { "an empty one", function ( ) shape.createRuntimeMesh ( hThree )
              return shape.getMeshSubsetCount ( hThree ), shape.getMeshName ( hThree ) == shape.getMeshName ( hFour ) end,
              "0, false" },
            { "a dummy becomes a shape", function ( ) return shape.setMesh ( hDummy, shape.getMesh ( hTwo ) ),
              shape.getMeshSubsetCount ( hDummy ) end, "true, 2" },
            { "a bare shape gets an instance", function ( ) return type ( shape.createRuntimeMesh ( hBare, true ) ),
              shape.getMeshSubsetCount ( hBare ) end, "userdata, 0" },
        }
    )");
    // A search from position 0 backwards can only match at the start, so this tests the beginning
    // of the name and leaves the rest open.
    EXPECT_EQ(std::string(Instance(three).GetMesh()->GetName().GetBuffer()).rfind("Temporary resource ", 0), 0u);
    EXPECT_TRUE(dummy->HasType(kTypeShape));
    EXPECT_EQ(Instance(dummy).GetMesh(), Instance(two).GetMesh());
    // The handles' references go with the call's handles: the moved mesh is the four-subset shape's alone.
    GFXMesh* moved = Instance(four).GetMesh();
    // Read while the call is still open; the counts cannot be checked yet, because handles made by
    // the script still hold references.
    EXPECT_EQ(moved->GetSubsetCount(), 3u);
    // Ends the call and with it the mesh handles. Only then do the counts show the lasting owners:
    // one shape instance for each of the two meshes, as the test gave up its own reference above.
    engine->EndCall();
    EXPECT_EQ(moved->GetReferenceCount(), 1u);
    EXPECT_EQ(Instance(three).GetMesh()->GetReferenceCount(), 1u);
}

TEST_F(ShapePackage, SettersRefuseSubsetsTheMeshDoesNotHave) {
    // Gives the loop something to lose: a refused call must neither replace this material nor
    // lengthen the material array beyond its single entry.
    ASSERT_TRUE(Instance(two).SetSubsetMaterial(0, stone));
    const char* const setters[] = {
        "shape.setMeshSubsetMaterial ( hTwo, I, 'Wood' )",
        "shape.setMeshSubsetMaterial ( hTwo, I, '' )",
        "shape.overrideMeshSubsetMaterialEmissive ( hTwo, I, 1, 1, 1, 1 )",
        "shape.overrideMeshSubsetMaterialAmbient ( hTwo, I, 1, 1, 1, 1 )",
        "shape.overrideMeshSubsetMaterialDiffuse ( hTwo, I, 1, 1, 1, 1 )",
        "shape.overrideMeshSubsetMaterialSpecular ( hTwo, I, 1, 1, 1, 1 )",
        "shape.overrideMeshSubsetMaterialFresnel ( hTwo, I, 1, 1, 1, 1, 1 )",
        "shape.overrideMeshSubsetMaterialShininess ( hTwo, I, 1, 1 )",
        "shape.overrideMeshSubsetMaterialOpacity ( hTwo, I, 1, 1 )",
        "shape.overrideMeshSubsetMaterialOpacityThreshold ( hTwo, I, 1, 1 )",
        "shape.overrideMeshSubsetMaterialEffectIntensity ( hTwo, I, 1, 1 )",
        "shape.overrideMeshSubsetMaterialEffectMap0 ( hTwo, I, 'Bark', 1 )",
        "shape.overrideMeshSubsetMaterialEffectMap1 ( hTwo, I, 'Bark', 1 )",
        "shape.overrideMeshSubsetMaterialNormalMap ( hTwo, I, 'Bark', 1 )",
        "shape.overrideMeshSubsetMaterialSpecularMap ( hTwo, I, '' )",
        "shape.setMeshSubsetMaterialEffectMap0AdditionalUVOffset ( hTwo, I, 1, 1 )",
        "shape.setMeshSubsetMaterialEffectMap0AdditionalUVScale ( hTwo, I, 2, 2 )",
        "shape.setMeshSubsetMaterialEffectMap0AdditionalUVRotation ( hTwo, I, 0, 0, 9 )",
        "shape.setMeshSubsetMaterialEffectMap1AdditionalUVOffset ( hTwo, I, 1, 1 )",
        "shape.setMeshSubsetMaterialEffectMap1AdditionalUVScale ( hTwo, I, 2, 2 )",
        "shape.setMeshSubsetMaterialEffectMap1AdditionalUVRotation ( hTwo, I, 0, 0, 9 )",
        "shape.setMeshSubsetAdditionalEmissive ( hTwo, I, 1, 1, 1 )",
        "shape.setMeshSubsetAdditionalAmbient ( hTwo, I, 1, 1, 1 )",
        "shape.setMeshSubsetAdditionalDiffuse ( hTwo, I, 1, 1, 1 )",
    };
    // 2 is the first index past the end, and -1 must not wrap into a large valid number.
    // 2147483648 is one more than a signed 32-bit integer holds, and 1e10 and -1e10 fit no 32-bit
    // integer, so the range has to be right before or despite the conversion.
    for (const char* index : {"5", "2", "-1", "2147483648", "1e10", "-1e10"}) {
        for (const char* setter : setters) {
            SCOPED_TRACE(std::string(setter) + " with I = " + index);
            Run(std::string("I = ") + index + " " + setter);
            EXPECT_EQ(Instance(two).GetSubsetMaterialCount(), 1u);
            EXPECT_EQ(Instance(two).GetSubsetMaterial(0), stone);
            // Still 0: a refused setter may not even create an untouched record, since the getters
            // give different defaults for a subset with a record and one without.
            EXPECT_EQ(Instance(two).GetSubsetOverrideCount(), 0u);
        }
    }
    // The refused map setters named a texture that exists, so a lookup whose reference was not
    // given back would show up here.
    EXPECT_EQ(bark->GetReferenceCount(), 2u);  // the test's and Wood's
    EXPECT_EQ(wood->GetReferenceCount(), 1u);
    // The last subset is writable, and the arrays grow only up to it.
    Run("shape.setMeshSubsetMaterial ( hTwo, 1.9, 'Wood' ) shape.overrideMeshSubsetMaterialOpacity ( hTwo, 1, 1, 1 )");
    // The index 1.9 is cut to 1, not rounded to 2, which would have been refused.
    EXPECT_EQ(Instance(two).GetSubsetMaterial(1), wood);
    // Writing subset 1 first creates the record of subset 0 as well, because the records form one
    // array without gaps.
    EXPECT_EQ(Instance(two).GetSubsetOverrideCount(), 2u);
    // NaN is subset 0.
    Run("shape.overrideMeshSubsetMaterialShininess ( hTwo, 0 / 0, 1, 1 )");
    // In Lua 0 / 0 gives NaN, which fails every ordered comparison, so its result as an index is
    // pinned here. Shininess 1 is stored as the byte 255.
    EXPECT_EQ(Record(two, 0).shininess, 255);
}

TEST_F(ShapePackage, ColourAndValueOverrides) {
    // Only subset 0 of this shape gets a material; the other three show what the additional
    // colours do without one.
    Instance(four).SetSubsetMaterial(0, wood);
    // Defaults depend on what is missing. Opacity without a record reads 1, 0, but once a write to
    // subset 3 has made record 2, that untouched record reads 0, 0. Shininess reads 1, 0 without a
    // mesh instance and 0, 0 when only the record is missing. Pairs are caught in locals because
    // Lua cuts a call to one value unless it comes last in the list.
    RunCases(R"(
        return {
            { "diffuse", function ( ) shape.overrideMeshSubsetMaterialDiffuse ( hTwo, 0, 1, 0.5, 0, 1 )
              return shape.getMeshSubsetMaterialDiffuseOverride ( hTwo, 0 ) end, { 1, 0.498, 0, 1, tolerance = 1e-3 } },
            { "factor 0", function ( ) shape.overrideMeshSubsetMaterialSpecular ( hTwo, 0, 1, 1, 1, 0 )
              return shape.getMeshSubsetMaterialSpecularOverride ( hTwo, 0 ) end, { 1, 1, 1, 0 } },
            { "opacity clamped", function ( ) shape.overrideMeshSubsetMaterialOpacity ( hTwo, 1, 2, 0.5 )
              return shape.getMeshSubsetMaterialOpacityOverride ( hTwo, 1 ) end, "1, 0.5" },
            { "four: records 0 and 1", function ( ) shape.overrideMeshSubsetMaterialEmissive ( hFour, 1, 0, 0, 1, 1 )
              local nOpacity, nFactor = shape.getMeshSubsetMaterialOpacityOverride ( hFour, 3 )
              local nIntensity, nIntensityFactor = shape.getMeshSubsetMaterialEffectIntensityOverride ( hFour, 3 )
              return nOpacity, nFactor, nIntensity, nIntensityFactor,
                     shape.getMeshSubsetMaterialOpacityThresholdOverride ( hFour, 3 ) end, "1, 0, 1, 0, 0, 0" },
            { "a setter on 3 makes records 2 and 3", function ( )
              shape.overrideMeshSubsetMaterialOpacityThreshold ( hFour, 3, 0.25, 0.5 )
              local nOpacity, nFactor = shape.getMeshSubsetMaterialOpacityOverride ( hFour, 2 )
              return nOpacity, nFactor, shape.getMeshSubsetMaterialOpacityThresholdOverride ( hFour, 3 ) end,
              "0, 0, 0.25, 0.5" },
            { "shininess defaults", function ( ) local a, b = shape.getMeshSubsetMaterialShininessOverride ( hDummy, 0 )
              local c, d = shape.getMeshSubsetMaterialShininessOverride ( hBare, 0 )
              return a, b, c, d, shape.getMeshSubsetMaterialShininessOverride ( hTwo, 5 ) end, "1, 0, 1, 0, 0, 0" },
            { "shininess", function ( ) shape.overrideMeshSubsetMaterialShininess ( hTwo, 0, 0.5, 2 )
              return shape.getMeshSubsetMaterialShininessOverride ( hTwo, 0 ) end, { 0.498, 1, tolerance = 1e-3 } },
            { "effect intensity", function ( ) shape.overrideMeshSubsetMaterialEffectIntensity ( hTwo, 0, -1, 0.25 )
              return shape.getMeshSubsetMaterialEffectIntensityOverride ( hTwo, 0 ) end, "0, 0.25" },
            { "Fresnel", function ( ) shape.overrideMeshMaterialFresnel ( hFour, 1, 1, 1, 0.5, 2 )
              return shape.getMeshSubsetMaterialFresnelOverride ( hFour, 3 ) end, { 1, 1, 1, 0.498, 1, tolerance = 1e-3 } },
            { "no record's colour", function ( ) local r, g, b, f = shape.getMeshSubsetMaterialAmbientOverride ( hTwo, 9 )
              return r, g, b, f, shape.getMeshSubsetMaterialFresnelOverride ( hDummy, 0 ) end, "0, 0, 0, 0, 0, 0, 0, 0, 0" },
        }
    )");
    // Red 255, green 0.5 * 255 cut to 127, blue 0, and the factor 1 in the low byte as 255. The
    // factor of a colour override thus shares the packed value.
    EXPECT_EQ(Record(two, 0).diffuseColor, 0xFF7F00FFu);
    EXPECT_NE(Record(two, 0).flags & Override::kDiffuse, 0);
    // A factor of 0 leaves the override switched off, although the getter above still returns the
    // white that was stored.
    EXPECT_EQ(Record(two, 0).flags & Override::kSpecular, 0);
    EXPECT_EQ(Record(two, 0).shininess, 127);
    EXPECT_EQ(Record(two, 1).opacity, 1.0f);
    EXPECT_EQ(Record(two, 1).opacityFactor, 0.5f);
    // A factor this close to 0 counts as 0: the new opacity is stored but its flag is off. The
    // record had a factor of 0.5 before, so this also covers switching an override off again.
    Run("shape.overrideMeshSubsetMaterialOpacity ( hTwo, 1, 0.75, 0.0000005 )");
    EXPECT_EQ(Record(two, 1).opacity, 0.75f);
    EXPECT_EQ(Record(two, 1).flags & Override::kOpacity, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        // The low byte holds the fourth number, 0.5 as 127, and not the factor as in the other
        // colours. The factor has its own field and is clamped from 2 to 1.
        EXPECT_EQ(Record(four, i).fresnelColor, 0xFFFFFF7Fu) << i;
        EXPECT_EQ(Record(four, i).fresnelFactor, 1.0f) << i;
    }

    // Additional colours: the material's colour brightened, at full factor; black without a material.
    Run("shape.setMeshAdditionalDiffuse ( hFour, 0.5, 0.5, 0.5 ) shape.setMeshSubsetAdditionalEmissive ( hTwo, 1, 2, 0, 0.25 )");
    // Wood is 200, 100, 0 and 0.5 adds 127.5 to each: red passes 255 and is clamped to FF, green
    // becomes 227.5, cut to E3, and blue 127.5, cut to 7F. The last FF is the full factor.
    EXPECT_EQ(Record(four, 0).diffuseColor, 0xFFE37FFFu);
    EXPECT_EQ(Record(four, 1).diffuseColor, 0x7F7F7FFFu);
    // No material here, so the sum starts from black: 2 is clamped to FF, 0 stays 0, and 0.25 *
    // 255 = 63.75 is cut to 3F.
    EXPECT_EQ(Record(two, 1).emissiveColor, 0xFF003FFFu);
    EXPECT_NE(Record(two, 1).flags & Override::kEmissive, 0);
    // The whole-mesh colour is packed once for every subset; the material itself never changes.
    Run("shape.overrideMeshMaterialAmbient ( hFour, 0, 1, 0, 0.5 )");
    // Green is FF and the factor 0.5 becomes 7F in the low byte, the same for the subset with a
    // material and the three without.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Record(four, i).ambientColor, 0x00FF007Fu) << i;
    EXPECT_EQ(wood->GetDiffuseColor(), 0xC86400FFu);
}

TEST_F(ShapePackage, MapOverridesMaterialMapsAndUVTransforms) {
    // Wood brings a texture as effect map 0 and a clip as normal map, Screen a movie as effect map
    // 0, so the getters meet three kinds of map.
    Instance(two).SetSubsetMaterial(0, wood);
    Instance(two).SetSubsetMaterial(1, screen);
    // The kind counts only as the last argument: with one more behind it, "Film" finds the texture
    // of that name and not the movie. A bad path or unknown kind keeps the old override, while an
    // empty name clears it without looking at the kind. The getters without Override in their name
    // read the material alone: subset 1 still reports the movie, kind 4, under its texture
    // override.
    RunCases(R"(
        return {
            { "kind given", function ( ) shape.overrideMeshSubsetMaterialNormalMap ( hTwo, 0, "Flames", shape.kMapTypeTextureClip )
              return shape.getMeshSubsetMaterialNormalMapOverride ( hTwo, 0 ) end, "Flames, 2" },
            { "one argument more takes a texture", function ( )
              shape.overrideMeshSubsetMaterialEffectMap0 ( hTwo, 1, "Film", shape.kMapTypeMovie, 0 )
              return shape.getMeshSubsetMaterialEffectMap0Override ( hTwo, 1 ) end, "Film, 1" },
            { "no kind takes a texture", function ( ) shape.overrideMeshSubsetMaterialEffectMap1 ( hTwo, 0, "Bark" )
              return shape.getMeshSubsetMaterialEffectMap1Override ( hTwo, 0 ) end, "Bark, 1" },
            { "a name refused leaves the override", function ( )
              shape.overrideMeshSubsetMaterialEffectMap1 ( hTwo, 0, "../Bark", 1 )
              shape.overrideMeshSubsetMaterialEffectMap1 ( hTwo, 0, "Bark", 9 )
              return shape.getMeshSubsetMaterialEffectMap1Override ( hTwo, 0 ) end, "Bark, 1" },
            { "'' clears whatever the kind", function ( ) shape.overrideMeshMaterialEffectMap1 ( hTwo, "", shape.kMapTypeMovie )
              shape.overrideMeshSubsetMaterialNormalMap ( hTwo, 0, "", 77 )
              local sName, nKind = shape.getMeshSubsetMaterialEffectMap1Override ( hTwo, 0 )
              return sName, nKind, shape.getMeshSubsetMaterialNormalMapOverride ( hTwo, 0 ) end, ", 0, , 0" },
            { "whole mesh", function ( ) shape.overrideMeshMaterialSpecularMap ( hTwo, "Flames", 2 )
              local sName, nKind = shape.getMeshSubsetMaterialSpecularMapOverride ( hTwo, 0 )
              return sName, nKind, shape.getMeshSubsetMaterialSpecularMapOverride ( hTwo, 1 ) end, "Flames, 2, Flames, 2" },
            { "the material's own maps", function ( ) local t = { }
              local function Add ( s, n ) t[ #t + 1 ] = s .. " " .. n end
              Add ( shape.getMeshSubsetMaterialEffectMap0 ( hTwo, 0 ) )
              Add ( shape.getMeshSubsetMaterialNormalMap ( hTwo, 0 ) )
              Add ( shape.getMeshSubsetMaterialEffectMap0 ( hTwo, 1 ) )
              Add ( shape.getMeshSubsetMaterialSpecularMap ( hTwo, 0 ) )
              Add ( shape.getMeshSubsetMaterialEffectMap1 ( hFour, 0 ) )
              return unpack ( t ) end, "Bark 1, Flames 2, Film 4,  0,  0" },
            { "UV rotation in degrees", function ( )
              shape.setMeshSubsetMaterialEffectMap0AdditionalUVRotation ( hTwo, 0, 0.5, 0.5, 90 )
              return shape.getMeshSubsetMaterialEffectMap0AdditionalUVRotation ( hTwo, 0 ) end,
              { 0.5, 0.5, 90, tolerance = 1e-4 } },
            { "UV scale 1 by 1", function ( ) shape.setMeshSubsetMaterialEffectMap0AdditionalUVScale ( hTwo, 0, 1, 1 )
              return shape.getMeshSubsetMaterialEffectMap0AdditionalUVScale ( hTwo, 0 ) end, "1, 1" },
            { "UV offset", function ( ) shape.setMeshSubsetMaterialEffectMap1AdditionalUVOffset ( hTwo, 1, 0.25, -2 )
              return shape.getMeshSubsetMaterialEffectMap1AdditionalUVOffset ( hTwo, 1 ) end, "0.25, -2" },
            { "UV defaults", function ( ) local a, b = shape.getMeshSubsetMaterialEffectMap1AdditionalUVScale ( hFour, 0 )
              local c, d = shape.getMeshSubsetMaterialEffectMap0AdditionalUVOffset ( hDummy, 0 )
              return a, b, c, d, shape.getMeshSubsetMaterialEffectMap1AdditionalUVRotation ( hTwo, 8 ) end,
              "1, 1, 0, 0, 0, 0, 0" },
        }
    )");
    const Override& first = Record(two, 0);
    // Scripts give and read degrees, but the record keeps radians: 90 degrees is half of pi.
    EXPECT_FLOAT_EQ(first.effectMap0UVRotation.z, 1.5707963f);
    EXPECT_NE(first.flags & Override::kEffectMap0UVRotation, 0);
    // A scale of 1 by 1 changes nothing, so it leaves the flag off, while the getter still returns
    // 1, 1.
    EXPECT_EQ(first.flags & Override::kEffectMap0UVScale, 0);
    // Clearing has to drop both the pointer and the flag; one left behind would disagree with the
    // other.
    EXPECT_EQ(first.maps[1], nullptr);
    EXPECT_EQ(first.flags & Override::kEffectMap1, 0);
    // Tells the two resources named "Film" apart by pointer, which the name returned to the script
    // cannot do.
    EXPECT_EQ(Record(two, 1).maps[0], filmTexture);
    // The override call that named a movie ended up with the texture, so it must not have kept a
    // reference to the movie.
    EXPECT_EQ(film->GetReferenceCount(), 2u);  // the test's and the Screen material's
}

TEST_F(ShapePackage, EffectMap0MoviesOfMaterialsAndOverrides) {
    Instance(two).SetSubsetMaterial(0, wood);
    Instance(two).SetSubsetMaterial(1, screen);
    // A second movie, so that the checks below can tell whether a call reached the override or the
    // material's own movie.
    MOVMovie* other = Named<MOVMovie>(kResourceTypeMovie, "Other");
    // A result of -1 means that there is no movie to ask, which differs from 0, the cursor of a
    // movie not yet played. An override alone is not enough: hFour has a movie override on subset
    // 0 but no material there, and still gives -1.
    RunCases(R"(
        return {
            { "a textured subset has no movie", function ( )
              return shape.getMeshSubsetMaterialEffectMap0MoviePlaybackCursor ( hTwo, 0 ),
                     shape.getMeshSubsetMaterialEffectMap0MovieBufferingProgress ( hTwo, 0 ),
                     shape.getMeshSubsetMaterialEffectMap0MoviePlaybackProgress ( hDummy, 1 ) end, "-1, -1, -1" },
            { "no material, no movie", function ( )
              shape.overrideMeshSubsetMaterialEffectMap0 ( hFour, 0, "Film", shape.kMapTypeMovie )
              return shape.getMeshSubsetMaterialEffectMap0MoviePlaybackCursor ( hFour, 0 ) end, "-1" },
            { "the material's movie", function ( ) return shape.getMeshSubsetMaterialEffectMap0MoviePlaybackCursor ( hTwo, 1 ) end,
              "0" },
        }
    )");
    Run("shape.playMeshSubsetMaterialEffectMap0Movie ( hTwo, 1 )");
    // Playing must take off both flags. Having film unpaused here is also what gives the last
    // check of this test its meaning.
    EXPECT_EQ(film->GetFlags() & (MOVMovie::kPaused | MOVMovie::kNotStarted), 0u);
    Run("shape.setMeshSubsetMaterialEffectMap0MovieTransparentColor ( hTwo, 1, 0, 1, 0, 0.1 )");
    // Green is FF and the tolerance sits in the low byte: 0.1 * 255 = 25.5 is cut to 25, which is
    // 19 in hexadecimal.
    EXPECT_EQ(film->GetTransparentColor(), 0x00FF0019u);
    EXPECT_NE(film->GetFlags() & MOVMovie::kColorKey, 0u);
    // A negative tolerance switches the colour key off instead of being clamped to 0.
    Run("shape.setMeshSubsetMaterialEffectMap0MovieTransparentColor ( hTwo, 1, 0, 1, 0, -1 )");
    EXPECT_EQ(film->GetFlags() & MOVMovie::kColorKey, 0u);
    // A movie override of the subset is the one driven, the material's stays as it was.
    Run("shape.overrideMeshSubsetMaterialEffectMap0 ( hTwo, 1, 'Other', shape.kMapTypeMovie ) "
        "shape.stopMeshSubsetMaterialEffectMap0Movie ( hTwo, 1 )");
    // Stopping shows as a rewind flag, on the override's movie and not on the material's.
    EXPECT_NE(other->GetFlags() & MOVMovie::kRewind, 0u);
    EXPECT_EQ(film->GetFlags() & MOVMovie::kRewind, 0u);
    Run("shape.pauseMeshSubsetMaterialEffectMap0Movie ( hTwo, 1 )");
    // Film was set playing earlier, so a pause that reached it by mistake would be seen here.
    EXPECT_EQ(film->GetFlags() & MOVMovie::kPaused, 0u);
}

TEST_F(ShapePackage, ReferenceCountsComeBackAfterOverridesReplacementsAndHandles) {
    // Taken before the script runs, because it moves both shapes to the same mesh and the checks
    // need to know which mesh was whose.
    GFXMesh* twoMesh = Instance(two).GetMesh();
    GFXMesh* fourMesh = Instance(four).GetMesh();
    std::vector<std::pair<Resource*, uint32_t>> before;
    // The counts are recorded after SetUp, so references between materials and their maps are
    // already in them and need no special treatment later.
    for (Resource* resource : made) before.emplace_back(resource, resource->GetReferenceCount());
    const uint32_t temporaries = factory->GetTemporaryResourceCount();
    // Materials and maps are replaced by others before they are cleared, so both ways of giving up
    // a reference are used, for single subsets and whole meshes. The hKept handle carries the
    // first mesh of hTwo past the run-time clone, and setting it back leaves the clone without an
    // owner.
    Run(R"(
        shape.setMeshSubsetMaterial ( hTwo, 0, "Wood" )
        shape.setMeshSubsetMaterial ( hTwo, 0, "Stone" )
        shape.setMeshMaterial ( hFour, "Screen" )
        shape.overrideMeshMaterialEffectMap0 ( hFour, "Bark" )
        shape.overrideMeshMaterialEffectMap0 ( hFour, "Film", shape.kMapTypeMovie )
        shape.overrideMeshSubsetMaterialNormalMap ( hTwo, 1, "Flames", shape.kMapTypeTextureClip )
        shape.overrideMeshSubsetMaterialNormalMap ( hTwo, 1, "Bark", shape.kMapTypeTexture )
        shape.overrideMeshSubsetMaterialSpecularMap ( hTwo, 1, "Flames", shape.kMapTypeTextureClip )
        hKept = shape.getMesh ( hTwo )
        shape.createRuntimeMesh ( hTwo, true )
        shape.setMesh ( hTwo, hKept )
        shape.overrideMeshMaterialEffectMap0 ( hFour, "", 0 )
        shape.setMeshMaterial ( hFour, "" )
        shape.setMesh ( hFour, shape.getMesh ( hTwo ) )
        shape.overrideMeshSubsetMaterialSpecularMap ( hTwo, 1, "" )
        shape.overrideMeshMaterialNormalMap ( hTwo, "" )
        shape.setMeshSubsetMaterial ( hTwo, 0, "" )
    )");
    // Needed before counting: hKept and the handle passed straight to setMesh hold mesh references
    // until the call ends.
    engine->EndCall();
    // Both shapes now show the two-subset mesh; the four-subset one lies with the test alone; the run-time mesh
    // is gone.
    ASSERT_EQ(Instance(four).GetMesh(), twoMesh);
    for (const auto& entry : before) {
        // The two-subset mesh goes from 2 to 3, held by the test and both shapes, and the
        // four-subset one from 2 to 1. Every other resource has to be back at its recorded count.
        const uint32_t expected = entry.second + (entry.first == twoMesh ? 1 : 0) - (entry.first == fourMesh ? 1 : 0);
        EXPECT_EQ(entry.first->GetReferenceCount(), expected)
            << entry.first->GetName().GetBuffer();
    }
    // The clone was made by the script and is not in the list above, so its release is seen
    // through the factory's number of temporary resources.
    EXPECT_EQ(factory->GetTemporaryResourceCount(), temporaries);
}

}  // namespace

}  // namespace ShapePackageTestFile
