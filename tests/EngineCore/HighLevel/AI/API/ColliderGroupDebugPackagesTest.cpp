// Tests of the collider, group and debug packages called from Lua: their tables (and the object packages'
// constants among the plug-in constants), colliders made once and their switches, a group's children by index,
// the last frame's statistics of a drawing device, the display filter, and every function with bad arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Animation.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Camera.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Collider.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Debug.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Group.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Light.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/Q3VX/Q3VXAIConstants.h"

namespace ColliderGroupDebugPackagesTestFile {

namespace {

using namespace AIModelTestSupport;

// The three packages' tables: names in order, counts, flags and the debug constant.
TEST(ObjectPackageTables, ColliderGroupAndDebugHoldTheirFunctionsInOrder) {
    // Each row pairs a package with its function names in table order. flaggedIndexes holds
    // zero-based positions in names whose flag must be 1: for the debug package 14 is
    // destroyAllShaders and 17 is setDisplayFilter. Inserting a name before them shifts both
    // numbers.
    const struct {
        const ScriptAPIPackage& package;
        std::vector<const char*> names;
        std::vector<uint32_t> flaggedIndexes;
    } packages[] = {
        {AIScriptAPI_Collider::GetInstance(),
         {"create", "destroy", "setAlwaysDisabled", "isAlwaysDisabled", "setDisabledWhenObjectInactive",
          "isDisabledWhenObjectInactive"},
         {}},
        {AIScriptAPI_Group::GetInstance(), {"getSubObjectCount", "getSubObjectAt"}, {}},
        {AIScriptAPI_Debug::GetInstance(),
         {"drawLine", "getTotalMemoryUsed", "getGraphicMemoryUsed", "getLastFrameTotalDrawCalls",
          "getLastFrameTotalTriangles", "getLastFrameTotalVertices", "getLastFrameTotalCompiledShaders",
          "getLastFrameTotalLinkedShaders", "getLastFrameTotalShaderCompileTime", "getLastFrameTotalShaderLinkTime",
          "getFailedToCompileShaderList", "getCompiledShaderList", "getEstimatedShaderVariations",
          "compileShaderList", "destroyAllShaders", "dumpLoadedResources", "dumpLoadedModels", "setDisplayFilter"},
         {14, 17}},
    };
    for (const auto& p : packages) {
        // The count has to match before the loop, which reads a function entry for each expected
        // name; a shorter package table would otherwise be read past its end.
        ASSERT_EQ(p.package.GetFunctionCount(), p.names.size()) << p.package.GetName();
        for (uint32_t i = 0; i < p.names.size(); ++i) {
            EXPECT_STREQ(p.package.GetFunctionAt(i)->name, p.names[i]);
            const auto& flagged = p.flaggedIndexes;
            const bool isFlagged = std::find(flagged.begin(), flagged.end(), i) != flagged.end();
            // Unflagged functions are checked too: each must carry exactly 0, so a flag set on the
            // wrong entry fails just like a missing one.
            EXPECT_EQ(p.package.GetFunctionAt(i)->flag, isFlagged ? 1u : 0u) << p.names[i];
        }
    }
    EXPECT_EQ(AIScriptAPI_Collider::GetInstance().GetConstantCount(), 0u);
    EXPECT_EQ(AIScriptAPI_Group::GetInstance().GetConstantCount(), 0u);
    const ScriptAPIPackage& debug = AIScriptAPI_Debug::GetInstance();
    // Fatal on purpose, because the next three checks read constant 0 directly.
    ASSERT_EQ(debug.GetConstantCount(), 1u);
    EXPECT_STREQ(debug.GetConstantAt(0)->name, "kDisplayFilterOcclusionVolumes");
    EXPECT_EQ(debug.GetConstantAt(0)->value.GetNumberValue(), 1.0f);
    EXPECT_EQ(debug.GetConstantAt(0)->flag, 1u);
}

// Each package's constants are rows of the plug-in constant table under the package's own name, with their values.
TEST(ObjectPackageTables, ConstantsAreRowsOfThePluginConstantTableUnderTheirPackage) {
    uint32_t count = 0;
    const Q3VX::AIConstant* rows = Q3VX::GetAIConstants(count);
    const ScriptAPIPackage* const packages[] = {&AIScriptAPI_Animation::GetInstance(),
                                                &AIScriptAPI_Camera::GetInstance(), &AIScriptAPI_Debug::GetInstance(),
                                                &AIScriptAPI_Light::GetInstance()};
    for (const ScriptAPIPackage* package : packages) {
        for (uint32_t i = 0; i < package->GetConstantCount(); ++i) {
            const ScriptAPIConstant* constant = package->GetConstantAt(i);
            const Q3VX::AIConstant* row = nullptr;
            // The search leaves the last row of the table unread and stops at the first match.
            // Writing the bound as k + 1 < count also keeps it right for a count of 0, where count
            // - 1 would wrap around to a huge unsigned number.
            for (uint32_t k = 0; k + 1 < count && row == nullptr; ++k) {
                if (std::strcmp(rows[k].package, package->GetName()) == 0 &&
                    std::strcmp(rows[k].name, constant->name) == 0) {
                    row = &rows[k];
                }
            }
            // Both names have to match for a row to count, so a constant of the same name under
            // another package does not satisfy this. The check is fatal because the row is read on
            // the next line.
            ASSERT_NE(row, nullptr) << package->GetName() << "." << constant->name;
            EXPECT_EQ(row->value.GetNumberValue(), constant->value.GetNumberValue()) << constant->name;
        }
    }
}

class ColliderPackage : public ObjectPackageFixture {
protected:
    void SetUp() override { SetUpPackage(AIScriptAPI_Collider::GetInstance()); }
};

TEST_F(ColliderPackage, AColliderIsMadeOnceAndItsSwitchesNeedIt) {
    Object* object = NewObject("hObject", kTypeDummy);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(Call("isAlwaysDisabled", "hObject"), "false");
    // On an object without a collider both calls must pass quietly. The check after them shows
    // that the setter did not make a collider as a side effect, which would also spoil the first
    // create below.
    Run("collider.setAlwaysDisabled ( hObject, true ) collider.destroy ( hObject )");
    EXPECT_FALSE(object->HasType(kTypeCollider));

    EXPECT_EQ(Call("create", "hObject"), "true");
    ASSERT_TRUE(object->HasType(kTypeCollider));
    ObjectColliderAttributes* collider = object->GetColliderAttributes();
    ASSERT_NE(collider, nullptr);
    // A second create answers false and keeps the collider as it is.
    EXPECT_EQ(Call("create", "hObject"), "false");
    // The same pointer shows that the refused create did not replace the attributes. The cases
    // below keep using this pointer, so it has to stay valid until the destroy at the end.
    EXPECT_EQ(object->GetColliderAttributes(), collider);

    // The cases build on each other and must stay in this order: each changes one bit and expects
    // the other to be kept. Bit 0x2 is the always disabled switch and bit 0x1 the one for inactive
    // objects, so the value runs 0x2, 0x3, 0x1, 0x0, 0x1. The arguments follow Lua's truth rule:
    // nil and false clear a bit, while 1 and also 0 set it.
    const struct {
        const char* call;
        uint32_t flags;
    } cases[] = {
        {"setAlwaysDisabled ( hObject, true )", 0x2},
        {"setDisabledWhenObjectInactive ( hObject, 1 )", 0x3},
        {"setAlwaysDisabled ( hObject, nil )", 0x1},
        {"setDisabledWhenObjectInactive ( hObject, false )", 0x0},
        {"setDisabledWhenObjectInactive ( hObject, 0 )", 0x1},
    };
    for (const auto& c : cases) {
        Run(std::string("collider.") + c.call);
        // The mask limits the comparison to the two switches, so other bits in the flags do not
        // matter here.
        EXPECT_EQ(collider->GetFlags() & 0x3u, c.flags) << c.call;
    }
    // The last case left 0x1, so the two getters must give different answers; a getter that read
    // the wrong bit would show up here.
    EXPECT_EQ(Call("isDisabledWhenObjectInactive", "hObject"), "true");
    EXPECT_EQ(Call("isAlwaysDisabled", "hObject"), "false");
    Run("collider.destroy ( hObject )");
    EXPECT_FALSE(object->HasType(kTypeCollider));
    EXPECT_EQ(object->GetColliderAttributes(), nullptr);
}

TEST_F(ColliderPackage, EveryFunctionGivesItsDefaultForBadArguments) {
    Object* object = NewObject("hObject", kTypeDummy);
    ASSERT_NE(object, nullptr);
    // The collider is added directly through the type flags, so this test does not depend on the
    // script's create, which is itself one of the functions driven below.
    ASSERT_TRUE(object->AddTypeFlags(kTypeCollider, true));
    ASSERT_NE(NewObject("hPlain", kTypeDummy), nullptr);
    // What each function must give for a bad handle, keyed by its script name: the two queries and
    // create answer false, the setters and destroy give an empty text.
    const std::map<std::string, std::string> defaults = {
        {"create", "false"},          {"destroy", ""},
        {"setAlwaysDisabled", ""},    {"isAlwaysDisabled", "false"},
        {"setDisabledWhenObjectInactive", ""}, {"isDisabledWhenObjectInactive", "false"},
    };
    // A plain object may be given a collider: only the bad handles are a case here.
    ScriptCaseTable::DriveEveryFunction(Lua(), AIScriptAPI_Collider::GetInstance(), "hObject",
                                        {"nil", "hUser", "-1", "'hObject'"}, defaults);
    // A live object that lacks a collider is a separate case from a bad handle, and the query has
    // to answer false for it as well.
    EXPECT_EQ(Call("isAlwaysDisabled", "hPlain"), "false");
}

class GroupPackage : public ObjectPackageFixture {
protected:
    void SetUp() override { SetUpPackage(AIScriptAPI_Group::GetInstance()); }
};

TEST_F(GroupPackage, ChildrenByIndexWithinTheCount) {
    Object* group = NewObject("hGroup", kTypeGroup);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(NewObject("hPlain", kTypeDummy), nullptr);
    // The order of adding decides the indexes: hFirst becomes child 0 and hSecond child 1, which
    // the checks below rely on.
    Object* children[2] = {NewObject("hFirst", kTypeDummy), NewObject("hSecond", kTypeDummy)};
    // The null test comes first, so a child that could not be made fails the assertion and never
    // reaches AddChild.
    for (Object* child : children) ASSERT_TRUE(child != nullptr && group->GetGroupAttributes()->AddChild(child));
    EXPECT_EQ(Call("getSubObjectCount", "hGroup"), "2");
    EXPECT_EQ(Eval("group.getSubObjectAt ( hGroup, 1 ) ~= nil"), "true");
    // The handle given names the child itself.
    Run("hChild = group.getSubObjectAt ( hGroup, 1.9 )");
    // The script left its result in a global. It is pushed on the Lua stack, read at the top index
    // -1 and popped again, so the stack is as high afterwards as before.
    uint32_t kind = 0;
    void* object = nullptr;
    lua_getglobal(Lua(), "hChild");
    EXPECT_TRUE(GetScriptHandleArgument(Lua(), -1, kAnyScriptHandleKind, kind, object));
    lua_pop(Lua(), 1);
    EXPECT_EQ(kind, static_cast<uint32_t>(kAIHandleKindObject));
    // The index 1.9 was cut down to 1, not rounded up to 2: rounding would ask for a child past
    // the count of two and give nil.
    EXPECT_EQ(object, children[1]);
    // With two children the valid indexes are 0 and 1. These cases lie just below the range, just
    // past it, and far outside on both sides; 4294967040 is the largest float below 2 to the power
    // of 32, so it still fits an unsigned 32-bit index.
    for (const char* index : {"-1", "2", "-1e9", "4294967040"}) {
        EXPECT_EQ(Call("getSubObjectAt", std::string("hGroup, ") + index), "nil") << index;
    }
    // In Lua 0 / 0 is not a number, and such a value fails every ordered comparison. The expected
    // answer is a handle rather than nil; which child it names is not checked.
    EXPECT_EQ(Call("getSubObjectAt", "hGroup, 0 / 0"), "handle");
    EXPECT_EQ(Call("getSubObjectCount", "hPlain"), "0");
}

TEST_F(GroupPackage, EveryFunctionGivesItsDefaultForBadArguments) {
    Object* group = NewObject("hGroup", kTypeGroup);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(NewObject("hPlain", kTypeDummy), nullptr);
    // Unlike in the collider test, the plain object belongs among the bad handles: it is a live
    // object, but it has no group for the functions to work on.
    ScriptCaseTable::DriveEveryFunction(Lua(), AIScriptAPI_Group::GetInstance(), "hGroup",
                                        {"nil", "hUser", "hPlain", "-1", "'hGroup'"},
                                        {{"getSubObjectCount", "0"}, {"getSubObjectAt", "nil"}});
}

class DebugPackage : public ObjectPackageFixture {
protected:
    void SetUp() override { SetUpPackage(AIScriptAPI_Debug::GetInstance()); }
};

TEST_F(DebugPackage, StatisticsAreTheDevicesCountersOfTheLastFrame) {
    Kernel* kernel = Kernel::GetInstance();
    // The kernel's own device is remembered here and put back in the last line, after the block
    // has ended and the device opened in it is gone. An assertion that fails inside the block
    // returns before that line.
    GFXDevice* own = kernel->GetGraphicDevice();
    {
        GFXDeviceTestSupport::KernelGLDevice r;
        ASSERT_TRUE(r.opened);
        GFXVertexBuffer* vertices = nullptr;
        // The buffer holds 10 vertices, the number the vertex statistic must report further down.
        ASSERT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageStatic, 0, 10, &vertices));
        r.device->SetCurrentVertexBuffer(vertices);
        // The test gives up its own reference before drawing, so from here on the draw depends on
        // the buffer staying set as the device's current one.
        vertices->Release();
        const Matrix44 placement;
        // One instance only, so the drawn vertices are counted once and the expected total stays
        // 10.
        ASSERT_TRUE(r.Context()->SetInstances(1, &placement, nullptr));
        r.device->SetPrimitiveType(4);
        r.device->DrawPrimitives();
        // The statistics describe the last finished frame, so the draw has to be followed by
        // Present before they are read.
        ASSERT_TRUE(r.device->Present());
        // Without a count above zero the comparison below could pass with 0 on both sides and
        // prove nothing.
        ASSERT_GT(r.device->GetLastFrameDrawCalls(), 0u);
        EXPECT_EQ(Eval("debug.getLastFrameTotalDrawCalls ( )"), std::to_string(r.device->GetLastFrameDrawCalls()));
        EXPECT_EQ(Eval("debug.getLastFrameTotalTriangles ( )"), std::to_string(r.device->GetLastFrameTriangles()));
        EXPECT_EQ(Eval("debug.getLastFrameTotalVertices ( )"), "10");
        EXPECT_EQ(Eval("debug.getLastFrameTotalCompiledShaders ( )"),
                  std::to_string(r.device->GetLastFrameCompiledPrograms()));

        // The occlusion volumes filter makes the renderer and switches its volumes; filter 2 does nothing.
        ASSERT_EQ(kernel->GetRenderer() != nullptr, true);
        OcclusionQueryManager* occlusion = kernel->GetRenderer()->GetOcclusionQueryManager();
        ASSERT_NE(occlusion, nullptr);
        Run("debug.setDisplayFilter ( 2, true )");
        EXPECT_FALSE(occlusion->GetShowVolumes());
        Run("debug.setDisplayFilter ( debug.kDisplayFilterOcclusionVolumes, true )");
        EXPECT_TRUE(occlusion->GetShowVolumes());
        // The filter number 1.5 is cut down to 1, the value of the occlusion volumes constant. Had
        // it been ignored like filter 2, the volumes switched on above would still be shown.
        Run("debug.setDisplayFilter ( 1.5, false )");
        EXPECT_FALSE(occlusion->GetShowVolumes());
        // The renderer is taken out of the kernel while the block's device is still open, so the
        // kernel does not keep it past the device it was used with.
        kernel->SetRendererForTests(nullptr);
    }
    kernel->SetGraphicDeviceForTests(own);
}

TEST_F(DebugPackage, DrawLineDrawsNothingAndListsNeedNoDrawingDevice) {
    EXPECT_EQ(Call("drawLine", "0, 0, 0, 1, 1, 1, 1, 0, 0, 1"), "");
    EXPECT_EQ(Call("getFailedToCompileShaderList", ""), "");
    EXPECT_EQ(Call("getCompiledShaderList", ""), "");
    EXPECT_EQ(Call("getEstimatedShaderVariations", "''"), "");
    // Without a drawing device nothing is compiled or rebuilt, and no renderer is made.
    Run("debug.compileShaderList ( 'G0000000000000001.vps' ) debug.destroyAllShaders ( )");
    Run("debug.setDisplayFilter ( 1, true )");
    // Filter 1 is the one that reaches for the renderer, so this is the case that shows a missing
    // device is handled.
    EXPECT_EQ(Kernel::GetInstance()->GetRenderer(), nullptr);
    // The amount varies from run to run, so only a text other than "0" is asked for.
    EXPECT_NE(Call("getTotalMemoryUsed", ""), "0");
}

TEST_F(DebugPackage, EveryFunctionSurvivesBadArguments) {
    std::map<std::string, std::string> defaults;
    const ScriptAPIPackage& package = AIScriptAPI_Debug::GetInstance();
    // The map is filled from the package's own table, so a function added later gets its entry
    // without a change here.
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) defaults[package.GetFunctionAt(i)->name] = "";
    // These functions do not start with an object handle, so the good argument is empty and the
    // list of bad handles has no entries.
    ScriptCaseTable::DriveEveryFunction(Lua(), package, "", {}, defaults);
}

}  // namespace

}  // namespace ColliderGroupDebugPackagesTestFile
