// Tests of the object package called from Lua on objects of a scene joined by the local user: the frame's
// argument and handle rules through the package, its tables, transforms in the three spaces, the inheritance
// options, conversions between spaces, joint binding, identity, hierarchy, state, bounds and banks.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

namespace ObjectPackageTestFile {

namespace {

using namespace AIModelTestSupport;

// Drives the package through Lua chunks and then reads the same objects from C++, so both what a
// script sees and what the engine stores are checked. Each test gets a new fixture object, whose
// SetUp builds the package, the scene and one shape that Lua knows as hBox. A chunk given to
// RunCases returns rows of a name, a function and the expected results; the rows share the
// fixture's objects, and several rows start from the state an earlier row left, so their order
// matters. Expected values are either text or a table with an optional tolerance. The last test
// takes its list of functions from the package itself, so a new entry is driven without being
// added by hand.
class ObjectPackage : public ObjectPackageFixture {
protected:
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Object::GetInstance());
        SetUpScene();
        box = NewObject("hBox", kTypeShape);
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can use box
        // without checking it for null.
        ASSERT_NE(box, nullptr);
        SetHandle("hScene", kAIHandleKindScene, scene);
    }
    // The reference returned by GetTransform is turned into a pointer to the object's own
    // transform, so writes through it change the object itself.
    static Transform* T(Object* object) { return &object->GetTransform(); }

    // The object behind hBox: a chunk changes it by handle and C++ reads it here.
    Object* box = nullptr;
};

// An argument that names no object must give the entry's default result instead of an error, and a
// space number is cut towards zero before it picks a space.
TEST_F(ObjectPackage, BadHandlesAndNumbersFollowTheFrameRules) {
    // A full userdata, as scripts cannot make one without newproxy.
    lua_newuserdata(Lua(), 16);
    // Setting the global pops the userdata, so the Lua stack is level again before the cases run.
    lua_setglobal(Lua(), "uFull");
    // A box without a parent reads 1, 2, 3 in both parent and global space but 0, 0, 0 in its own.
    // So 2.9 must be cut to 2 to give zeros, and 1.9 must become 1, since rounding it to 2 would
    // give zeros too.
    T(box)->SetTranslation(Vector3(1, 2, 3), kGlobalSpace);
    RunCases(R"(
        return {
            { "a number", function ( ) return object.getRotationQuaternion ( 5, 1 ) end, "0, 0, 0, 1" },
            { "a table", function ( ) return object.getRotationQuaternion ( { }, 1 ) end, "0, 0, 0, 1" },
            { "a full userdata", function ( ) return object.getRotationQuaternion ( uFull, 1 ) end, "0, 0, 0, 1" },
            { "nil", function ( ) return object.getRotationQuaternion ( nil, 1 ) end, "0, 0, 0, 1" },
            { "a scene handle", function ( ) return object.getTranslation ( hScene, 0 ) end, "0, 0, 0" },
            { "a user handle", function ( ) return object.getScale ( hUser ) end, "1, 1, 1" },
            { "a scene handle, parent", function ( ) return object.getParent ( hScene ) end, "nil" },
            { "space 2.9 is local", function ( ) return object.getTranslation ( hBox, 2.9 ) end, "0, 0, 0" },
            { "space 1.9 is parent", function ( ) return object.getTranslation ( hBox, 1.9 ) end, "1, 2, 3" },
            { "space -0.5 is global", function ( ) return object.getTranslation ( hBox, -0.5 ) end, "1, 2, 3" },
            { "a numeric string", function ( ) return object.getTranslation ( hBox, "1" ) end, "1, 2, 3" },
        }
    )");
    // The scene handle's object was not taken for an object: the scene is untouched.
    Run("object.setTranslation ( hScene, 9, 9, 9, 0 ) object.setParent ( hScene, hBox, true )");
    // An accepted setParent makes its target a group, so a box without the group type shows that
    // the call on the scene handle attached nothing.
    EXPECT_FALSE(box->HasType(kTypeGroup));
}

// A name Lua takes as a field after a dot: a letter or '_' first, then letters, digits and '_'.
bool IsLuaName(const std::string& name) {
    // The empty check comes first because name[0] is then no character of the name. The cast to
    // unsigned char is needed because isdigit and isalnum are undefined for negative char values.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    // Reserved words are not looked up: a name such as "end" would pass here although Lua refuses
    // it after a dot.
    return true;
}

// Checks the package's own lists first and the installed Lua table second; the counts from the
// first part are the expected result of the second.
TEST_F(ObjectPackage, TheLuaTableHoldsEveryEntryOnceWithTheOneAlias) {
    const ScriptAPIPackage& package = AIScriptAPI_Object::GetInstance();
    // Functions and constants go into this one set, because both become fields of the same Lua
    // table and a shared name would make one overwrite the other.
    std::set<std::string> names;
    // Holds distinct C functions, so two names for one function count once here and twice in the
    // set of names.
    std::set<lua_CFunction> functions;
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        const ScriptAPIFunction* entry = package.GetFunctionAt(i);
        EXPECT_TRUE(names.insert(entry->name).second) << entry->name;
        EXPECT_TRUE(IsLuaName(entry->name)) << entry->name;
        functions.insert(entry->function);
        // The expected flag is 0 only for an entry with an empty note that is not rotateAroundTo.
        // An entry with a note, and the alias even without one, must have flag 1.
        EXPECT_EQ(entry->flag, std::string(entry->note).empty() && std::string(entry->name) != "rotateAroundTo" ? 0u : 1u)
            << entry->name;
    }
    // rotateAroundTo is rotateAround.
    EXPECT_EQ(functions.size(), names.size() - 1);
    for (uint32_t i = 0; i < package.GetConstantCount(); ++i) {
        EXPECT_TRUE(names.insert(package.GetConstantAt(i)->name).second) << package.GetConstantAt(i)->name;
        // The comparison gives true or false, so the flag must be 1 for kTypeOccluder and 0 for
        // each other constant.
        EXPECT_EQ(package.GetConstantAt(i)->flag, std::string(package.GetConstantAt(i)->name) == "kTypeOccluder");
    }
    // Installed whole, the Lua table holds one entry per name: a function per function entry (aliases as
    // closures of their own) and a number per constant.
    const std::string counts =
        std::to_string(package.GetFunctionCount()) + ", " + std::to_string(package.GetConstantCount());
    // The raw string is closed and reopened around counts, which puts the numbers just read from
    // the package between the quotes of the expected text.
    RunCases(R"(
        local function Walk ( )
            local nFunctions, nConstants = 0, 0
            for sName, v in pairs ( object ) do
                if type ( v ) == "function" then nFunctions = nFunctions + 1 end
                if type ( v ) == "number" then nConstants = nConstants + 1 end
            end
            return nFunctions, nConstants
        end
        return {
            { "functions, constants", Walk, ")" + counts + R"(" },
            { "constants", function ( ) return object.kLocalSpace, object.kTypeProjector,
                object.kControllerTypeSound, object.kTransformOptionTranslationAffectedByParentScale end,
                "2, 512, 5, 4" },
        }
    )");
}

// Starts from a host that knows the package by name instead of a fully installed table, so a test
// chooses through InstallFor which entries exist. It makes its own object, hThing, and has no box.
class ObjectPackageOnDemand : public ObjectPackageFixture {
protected:
    void SetUp() override {
        SetUpHost("object");
        SetUpScene();
        ASSERT_NE(NewObject("hThing", kTypeDummy), nullptr);
    }
};

// The expected count of 3 stands for setTranslation, getTranslation and kGlobalSpace. Naming
// another entry of the package in the chunk means raising that number.
TEST_F(ObjectPackageOnDemand, EntriesInstalledOnDemandWorkAlone) {
    // Only the entries the chunk names are installed, and they need no other entry of the package.
    const std::string chunk = R"(
        return {
            { "set then get", function ( ) object.setTranslation ( hThing, 4, 5, 6, object.kGlobalSpace )
                return object.getTranslation ( hThing, object.kGlobalSpace ) end, "4, 5, 6" },
            { "nothing more", function ( ) local n = 0 for k in pairs ( object ) do n = n + 1 end return n end, "3" },
        }
    )";
    // The same text is used twice: first to find the entries to install, then to run. Installing
    // must come first, or the chunk would call fields that are not there yet.
    InstallFor(chunk);
    RunCases(chunk);
}

// Covers the identity's sign, normalisation, Euler angles in degrees and the interpolation factor.
// The first two rows need the box's untouched rotation, so they must stay ahead of the rows that
// set one.
TEST_F(ObjectPackage, RotationsAcrossTheScriptConventions) {
    Object* parent = NewObject("hParent", kTypeGroup);
    // The parent is turned by 1 radian so that global and parent space differ in the last check;
    // the rows before it run while the box has no parent.
    T(parent)->rotation.SetAxisAngle(Vector3(0, 1, 0), 1.0f);
    // Turned ( f ) resets the box, starts it at 30 degrees and turns it towards 90 by the factor
    // f. So 0.5 gives 30 + 0.5 * 60 = 60, while 2 and -1 are held to 1 and 0 and give 90 and 30.
    // The rotateAroundTo row moves the point 1, 0, 0 by the whole 90 degrees: x ends near 0 and z
    // * z near 1, where a factor of 0.25 would leave x near 0.92.
    RunCases(R"(
        local function Turned ( f ) return function ( ) object.resetRotation ( hBox, 1 )
            object.setRotation ( hBox, 0, 30, 0, 1 ) object.rotateTo ( hBox, 0, 90, 0, 1, f )
            return object.getRotation ( hBox, 1 ) end end
        return {
            { "identity in parent space", function ( ) return object.getRotationQuaternion ( hBox, 1 ) end, "0, 0, 0, -1" },
            { "identity in local space", function ( ) return object.getRotationQuaternion ( hBox, 2 ) end, "0, 0, 0, -1" },
            { "zero stays unnormalised", function ( ) object.setRotationQuaternion ( hBox, 0, 0, 0, 0, 1 )
                return object.getRotationQuaternion ( hBox, 1 ) end, "0, 0, 0, 0" },
            { "a quaternion is normalised", function ( ) object.setRotationQuaternion ( hBox, 0, 0, 0, 2, 1 )
                return object.getRotationQuaternion ( hBox, 1 ) end, "0, 0, 0, 1" },
            { "Euler round trip", function ( ) object.setRotation ( hBox, 10, 20, 30, 1 )
                return object.getRotation ( hBox, 1 ) end, { 10, 20, 30, tolerance = 1e-3 } },
            { "axis angle", function ( ) object.setRotationAxisAngle ( hBox, 0, 1, 0, 60, 1 )
                return object.getRotation ( hBox, 1 ) end, { 0, 60, 0, tolerance = 1e-3 } },
            { "axis angle is Euler", function ( ) object.setRotationAxisAngle ( hBox, 1, 0, 0, 40, 1 )
                return object.getRotation ( hBox, 1 ) end, { 40, 0, 0, tolerance = 1e-3 } },
            { "rotate adds", function ( ) object.setRotation ( hBox, 0, 10, 0, 1 ) object.rotate ( hBox, 0, 15, 0, 1 )
                return object.getRotation ( hBox, 1 ) end, { 0, 25, 0, tolerance = 1e-3 } },
            { "rotateTo 0 keeps the start", Turned ( 0 ), { 0, 30, 0, tolerance = 1e-3 } },
            { "rotateTo 1 reaches the target", Turned ( 1 ), { 0, 90, 0, tolerance = 1e-3 } },
            { "rotateTo 2 acts as 1", Turned ( 2 ), { 0, 90, 0, tolerance = 1e-3 } },
            { "rotateTo -1 acts as 0", Turned ( -1 ), { 0, 30, 0, tolerance = 1e-3 } },
            { "rotateTo half way", Turned ( 0.5 ), { 0, 60, 0, tolerance = 1e-3 } },
            { "rotateAroundTo ignores its factor", function ( )
                object.setTranslation ( hBox, 1, 0, 0, 1 ) object.resetRotation ( hBox, 1 )
                object.rotateAroundTo ( hBox, 0, 0, 0, 0, 90, 0, 1, 0.25 )
                local x, y, z = object.getTranslation ( hBox, 1 )
                return x * x < 1e-10 and y == 0 and z * z > 0.9999 end, "true" },
            { "local direction", function ( ) return object.getDirection ( hBox, 2 ) end, { "-0", "-0", -1 } },
            { "local direction as text", function ( ) return object.getDirection ( hBox, 2 ) end, "-0, -0, -1" },
            { "local translation", function ( ) return object.getTranslation ( hBox, 2 ) end, "0, 0, 0" },
        }
    )");
    // Global space under a turned parent: the global rotation is what was set.
    Run("object.setParent ( hBox, hParent, false ) object.setRotationYPR ( hBox, 0, 0, 0, 0 )");
    // The absolute value is taken because a quaternion and its negative are the same rotation. Had
    // the zero angles been applied in parent space, the parent's turn of 1 radian would remain and
    // w would be cos(0.5), about 0.88.
    EXPECT_NEAR(std::fabs(T(box)->GetRotation(kGlobalSpace).w), 1.0f, 1e-6f);
}

// The rows run on one box and build on each other, so a row moved or removed can change what the
// next one expects.
TEST_F(ObjectPackage, TranslationsAndScales) {
    Object* other = NewObject("hOther", kTypeDummy);
    // The 10 on x is the target of matchTranslation and later the expected distance, once the
    // reset row has put the box back at the origin.
    T(other)->SetTranslation(Vector3(10, 0, 0), kGlobalSpace);
    // A factor of 0.25 from the origin towards 4, 8, -4 gives 1, 2, -1, and a factor of 3 is held
    // to 1 and stops at the target. The row with a bad other still reads 10, 0, 0, because the
    // failed match leaves the position of the row before. In the older entry the 99 has no effect
    // on the result: half of 10, 20, 30 is 5, 10, 15.
    RunCases(R"(
        return {
            { "set and translate", function ( ) object.setTranslation ( hBox, 1, 2, 3, 0 )
                object.translate ( hBox, 1, 1, 1, 0 ) return object.getTranslation ( hBox, 0 ) end, "2, 3, 4" },
            { "translateTo a quarter", function ( ) object.setTranslation ( hBox, 0, 0, 0, 0 )
                object.translateTo ( hBox, 4, 8, -4, 0, 0.25 ) return object.getTranslation ( hBox, 0 ) end, "1, 2, -1" },
            { "translateTo holds its factor", function ( ) object.setTranslation ( hBox, 0, 0, 0, 0 )
                object.translateTo ( hBox, 4, 8, -4, 0, 3 ) return object.getTranslation ( hBox, 0 ) end, "4, 8, -4" },
            { "match", function ( ) object.matchTranslation ( hBox, hOther, 0 )
                return object.getTranslation ( hBox, 0 ) end, "10, 0, 0" },
            { "match with a bad other", function ( ) object.matchTranslation ( hBox, hScene, 0 )
                return object.getTranslation ( hBox, 0 ) end, "10, 0, 0" },
            { "reset", function ( ) object.resetTranslation ( hBox, 0 ) return object.getTranslation ( hBox, 0 ) end,
                "0, 0, 0" },
            { "uniform scale", function ( ) object.setUniformScale ( hBox, 2 ) return object.getScale ( hBox ) end,
                "2, 2, 2" },
            { "scale", function ( ) object.setScale ( hBox, 1, 3, 0.5 ) return object.getScale ( hBox ) end, "1, 3, 0.5" },
            { "distance", function ( ) return object.getDistanceToObject ( hBox, hOther ) end, "10" },
            { "distance to nothing", function ( ) return object.getDistanceToObject ( hBox, hScene ) end, "nil" },
            { "older translation entry", function ( ) object.interpolateTranslation ( hBox, 0, 0, 0, 99, 10, 20, 30, 0, 0.5 )
                return object.getTranslation ( hBox, 0 ) end, "5, 10, 15" },
        }
    )");
    // The scale entries must also raise the transform's scale flag, which the value read back by
    // getScale does not show.
    EXPECT_TRUE(T(box)->HasFlag(kTransformFlagScale));
}

// Walks a table of starting options and requests. Rotation inheritance can be turned on only with
// translation inheritance on, and scale only with rotation on; turning off translation or rotation
// is refused while all three are on.
TEST_F(ObjectPackage, TransformOptionsKeepTheInheritanceChain) {
    constexpr uint32_t kT = kTransformFlagInheritsTranslation, kR = kTransformFlagInheritsRotation,
                       kS = kTransformFlagInheritsScale, kFR = kTransformFlagTranslationFollowsParentRotation,
                       kFS = kTransformFlagTranslationFollowsParentScale;
    const struct {
        // The option bits in force before the call; they are written straight into the flags, so
        // the rules under test do not filter the starting state.
        uint32_t before;
        // The number passed from Lua: 0, 1 and 2 are translation, rotation and scale inheritance,
        // 3 and 4 let the translation follow the parent's rotation and scale, and 7 names no
        // option and must be refused.
        int option;
        bool enable;
        bool accepted;
        // The option bits expected afterwards; in a refused row they equal before, since a refusal
        // must change none of them.
        uint32_t after;
    } cases[] = {
        {0, 0, true, true, kT},
        {kT | kR | kS, 0, false, false, kT | kR | kS},
        {kT | kR, 0, false, true, kR},  // only rotation inheritance left on: accepted
        {0, 1, true, false, 0},
        {kT, 1, true, true, kT | kR},
        {kT | kR | kS, 1, false, false, kT | kR | kS},
        {kT | kR, 1, false, true, kT},
        {kT, 2, true, false, kT},
        {kT | kR, 2, true, true, kT | kR | kS},
        {kT | kR | kS, 2, false, true, kT | kR},
        {0, 3, true, true, kFR},
        {kFR, 3, false, true, 0},
        {0, 4, true, true, kFS},
        {kFS, 4, false, true, 0},
        {kT | kR | kS, 7, true, false, kT | kR | kS},
        {kT | kR | kS, 7, false, false, kT | kR | kS},
    };
    for (const auto& c : cases) {
        // Only the option bits are replaced; the transform's other flags keep their values from
        // row to row.
        T(box)->flags = (T(box)->flags & ~kTransformFlagAllOptions) | c.before;
        // Updating clears the dirty mark left by the row before, so the IsDirty check further down
        // answers for this call alone.
        T(box)->Update();
        // Cleared for the same reason: the bit can be seen to be set by the call only if it was
        // off before it.
        box->SetState(box->GetState() & ~kObjectStateBoundsChanged);
        const std::string arguments = "hBox, " + std::to_string(c.option) + ", " + (c.enable ? "true" : "false");
        EXPECT_EQ(Call("setTransformOption", arguments), c.accepted ? "true" : "false") << arguments;
        EXPECT_EQ(T(box)->flags & kTransformFlagAllOptions, c.after) << arguments;
        // Marked changed whether or not the request was taken; the transform invalidated only when it was.
        EXPECT_NE(box->GetState() & kObjectStateBoundsChanged, 0u) << arguments;
        EXPECT_EQ(T(box)->IsDirty(), c.accepted) << arguments;
        // The bound on c.option is tested first, so 7 is never passed to TransformOptionFlag and
        // is simply expected to read false.
        EXPECT_EQ(Call("getTransformOption", "hBox, " + std::to_string(c.option)),
                  c.option <= 4 && (c.after & TransformOptionFlag(static_cast<TransformOption>(c.option))) != 0
                      ? "true"
                      : "false")
            << arguments;
    }
    EXPECT_EQ(Call("setTransformOption", "hScene, 0, true"), "false");
}

// Compares transformPoint and transformVector with the Transform methods called directly, for both
// kinds and all nine pairs of spaces, 18 conversions in all.
TEST_F(ObjectPackage, PointsAndVectorsConvertAsTheTransformDoes) {
    Object* parent = NewObject("hParent", kTypeGroup);
    T(parent)->SetTranslation(Vector3(3, -1, 2), kGlobalSpace);
    T(parent)->rotation.SetAxisAngle(Vector3(1, 1, 0), 0.7f);
    T(parent)->scale = Vector3(2, 2, 2);
    // The rotation and scale were written straight into the fields above, so the flags that mark
    // them as present are set by hand.
    T(parent)->flags |= kTransformFlagScale | kTransformFlagRotation;
    // The box gets its own offset, rotation and uneven scale within the parent, so each of the
    // three spaces differs from the other two and a conversion mixed up with another gives a
    // different result.
    Run("object.setParent ( hBox, hParent, false ) object.setTranslation ( hBox, 1, 2, 3, 1 ) "
        "object.setRotation ( hBox, 20, 40, 60, 1 ) object.setScale ( hBox, 1, 0.5, 3 )");
    // The parent is updated before the box because the box's global transform is built on it; the
    // direct conversions below then start from current values.
    T(parent)->Update();
    T(box)->Update();
    const Vector3 input(0.5f, -2, 4);
    for (const bool isPoint : {true, false}) {
        for (int from = 0; from < 3; ++from) {
            for (int to = 0; to < 3; ++to) {
                // Equal spaces match none of the branches below, so the expected result stays the
                // input.
                Vector3 expected = input;
                const Transform& t = *T(box);
                // This one value is all that differs between the point and the vector calls below.
                const bool p = isPoint;
                if (from == 0 && to == 1) t.GlobalToParent(expected, p, true, p, true);
                if (from == 0 && to == 2) t.GlobalToLocal(expected, p, true, p, true);
                // Parent to global is the parent's own local to global, so it goes through
                // t.parent, which the setParent call above has made non-null.
                if (from == 1 && to == 0) t.parent->LocalToGlobal(expected, p, true, p, true);
                if (from == 1 && to == 2) t.ParentToLocal(expected, p, true, p);
                if (from == 2 && to == 0) t.LocalToGlobal(expected, p, true, p, true);
                if (from == 2 && to == 1) t.LocalToParent(expected, p, true, p, true);
                // The call goes through the C interface rather than Call so that the results come
                // back as numbers and not as rounded text.
                lua_State* state = Lua();
                const int top = lua_gettop(state);
                lua_getglobal(state, "object");
                lua_getfield(state, -1, isPoint ? "transformPoint" : "transformVector");
                lua_getglobal(state, "hBox");
                for (const float v : {input.x, input.y, input.z}) lua_pushnumber(state, v);
                lua_pushnumber(state, from);
                lua_pushnumber(state, to);
                // The six arguments are the handle, three coordinates and the two spaces; the
                // three results replace them and the function on the stack.
                ASSERT_EQ(lua_pcall(state, 6, 3, 0), 0);
                const Vector3 got(static_cast<float>(lua_tonumber(state, -3)), static_cast<float>(lua_tonumber(state, -2)),
                                  static_cast<float>(lua_tonumber(state, -1)));
                // Drops the three results and the object table still below them, so the stack does
                // not grow over the 18 rounds.
                lua_settop(state, top);
                EXPECT_EQ(got, expected) << (isPoint ? "point " : "vector ") << from << " to " << to;
                if (from != to) {
                    // Guards against both sides doing nothing: if no branch above matched and the
                    // entry returned its input, the comparison with expected alone would pass.
                    EXPECT_NE(got, input) << from << " to " << to;
                }
            }
        }
    }
    // Without a parent, parent to global space changes nothing; a bad handle gives the input back.
    Run("object.setParent ( hBox, nil, true )");
    EXPECT_EQ(Call("transformPoint", "hBox, 1, 2, 3, 1, 0"), "1, 2, 3");
    // From local to global a valid object would normally change the vector; the scene handle names
    // no object, so the three numbers come back as given.
    EXPECT_EQ(Call("transformVector", "hScene, 1, 2, 3, 2, 0"), "1, 2, 3");
}

// The bind succeeds only when the object has a parent, that parent has a skeleton and the skeleton
// has the named joint. The rows remove these obstacles one at a time.
TEST_F(ObjectPackage, BindingFindsTheJointOfTheParentsSkeleton) {
    Resource* resource = nullptr;
    ASSERT_TRUE(GFXSkeleton::Create(&resource));
    GFXSkeleton* skeleton = static_cast<GFXSkeleton*>(resource);
    skeleton->AddJoint(String("Hand"));
    GFXMesh* mesh = GFXMesh::Create();
    mesh->SetSkeleton(skeleton);
    // The test gives up its own reference once the mesh has the skeleton, and does the same with
    // the mesh once the body has it. From then on the joint is reached only through the body.
    skeleton->Release();
    Object* body = NewObject("hBody", kTypeShape);
    ASSERT_TRUE(body->GetShapeAttributes()->SetMesh(mesh));
    mesh->Release();
    Object* plain = NewObject("hPlain", kTypeGroup);
    Object* sword = NewObject("hSword", kTypeDummy);
    // The rows must stay in this order: the sword begins without a parent, moves to the plain
    // group and then to the body, and the last row relies on the parent set by the one before it.
    RunCases(R"(
        return {
            { "no parent", function ( ) return object.bindTransformToParentSkeletonJoint ( hSword, "Hand" ) end, "false" },
            { "a parent without skin", function ( ) object.setParent ( hSword, hPlain, true )
                return object.bindTransformToParentSkeletonJoint ( hSword, "Hand" ) end, "false" },
            { "a missing joint", function ( ) object.setParent ( hSword, hBody, true )
                return object.bindTransformToParentSkeletonJoint ( hSword, "Foot" ) end, "false" },
            { "the joint", function ( ) return object.bindTransformToParentSkeletonJoint ( hSword, "Hand" ) end, "true" },
        }
    )");
    // The object stores the joint as the CRC32 of its name, not as text or an index; the 4 is the
    // length of "Hand".
    EXPECT_EQ(sword->GetParentSkeletonJoint(), CRC32::Compute(4, "Hand"));
    Run("object.unbindTransformFromParentSkeletonJoint ( hSword )");
    // Unbinding puts back the marker for no joint, which is compared by name so the test does not
    // depend on its value.
    EXPECT_EQ(sword->GetParentSkeletonJoint(), Object::kNoParentJoint);
    (void)plain;
}

// Covers the entries that answer what an object is: its identifier, equality, types, controllers,
// scene and model.
TEST_F(ObjectPackage, IdentityTypesAndControllers) {
    Object* light = NewObject("hLight", kTypeLight);
    Object* dummy = NewObject("hDummy", kTypeDummy);
    // Outside the scene, whose tables know its objects by identifier.
    Object* loose = KernelServices::GetObjectFactory()->CreateObject(kTypeShape, 0);
    ASSERT_NE(loose, nullptr);
    // 42 is 2a in hexadecimal, and getHashCode pads it to eight digits: 0000002a.
    loose->SetID(42);
    SetHandle("hLoose", kAIHandleKindObject, loose);
    ASSERT_TRUE(light->CreateAIController());
    // A second handle to the same object, so isEqualTo must compare the objects behind the handles
    // and not the handles.
    SetHandle("hBoxAgain", kAIHandleKindObject, box);
    // isKindOf takes a sum of type bits and is true when the object has at least one of them, so
    // shape plus light fits both the box and the light. A sum of 0 fits only an object without a
    // type, such as the dummy. For hasController 0 means any controller, and numbers outside the
    // known types answer false.
    RunCases(R"(
        return {
            { "hash of 42", function ( ) return object.getHashCode ( hLoose ) end, "0000002a" },
            { "hash of nothing", function ( ) return object.getHashCode ( hScene ) end, "00000000" },
            { "two handles of one object", function ( ) return object.isEqualTo ( hBox, hBoxAgain ) end, "true" },
            { "two objects", function ( ) return object.isEqualTo ( hBox, hLight ) end, "false" },
            { "two bad handles", function ( ) return object.isEqualTo ( nil, hScene ) end, "true" },
            { "a sum of types", function ( ) return object.isKindOf ( hLight, object.kTypeShape + object.kTypeLight ) end, "true" },
            { "a shape too", function ( ) return object.isKindOf ( hBox, object.kTypeShape + object.kTypeLight ) end, "true" },
            { "not a camera", function ( ) return object.isKindOf ( hLight, object.kTypeCamera ) end, "false" },
            { "dummy asks for no type", function ( ) return object.isKindOf ( hDummy, 0 ), object.isKindOf ( hBox, 0 ) end,
                "true, false" },
            { "any controller", function ( ) return object.hasController ( hLight, 0 ), object.hasController ( hBox, 0 ) end,
                "true, false" },
            { "the AI controller", function ( ) return object.hasController ( hLight, 1 ) end, "true" },
            { "controller type 6", function ( ) return object.hasController ( hLight, 6 ) end, "false" },
            { "controller type -1", function ( ) return object.hasController ( hLight, -1 ) end, "false" },
            { "the scene", function ( ) return object.getScene ( hBox ) end, "handle" },
            { "no model", function ( ) return object.getModelName ( hBox ), object.getModelName ( hScene ) end, ", " },
        }
    )");
    (void)dummy;
    // The test created this object outside the scene and so drops the reference itself; hLoose
    // must not be used after this point.
    loose->Release();
}

// Follows one parent and child through attaching, attaching again, detaching and refused loops.
// Each step starts from the positions the one before left, so the expected numbers carry over.
TEST_F(ObjectPackage, SetParentMovesDetachesAndRefusesLoops) {
    Object* parent = NewObject("hParent", kTypeDummy);
    Object* child = NewObject("hChild", kTypeDummy);
    T(parent)->SetTranslation(Vector3(10, 0, 0), kGlobalSpace);
    T(child)->SetTranslation(Vector3(1, 2, 3), kGlobalSpace);
    // Attached keeping its global placement: the parent becomes a group.
    Run("object.setParent ( hChild, hParent, true )");
    ASSERT_EQ(child->GetParent(), parent);
    ASSERT_TRUE(parent->HasType(kTypeGroup));
    EXPECT_EQ(Call("getChildCount", "hParent"), "1");
    EXPECT_EQ(Call("getChildAt", "hParent, 0"), "handle");
    // The index 0.7 is cut to 0 and finds the only child. The next two lines check just outside
    // the range on both sides, -1 and 1, which give nil.
    EXPECT_EQ(Call("isEqualTo", "object.getChildAt ( hParent, 0.7 ), hChild"), "true");
    EXPECT_EQ(Call("getChildAt", "hParent, -1"), "nil");
    EXPECT_EQ(Call("getChildAt", "hParent, 1"), "nil");
    EXPECT_EQ(Call("isEqualTo", "object.getParent ( hChild ), hParent"), "true");
    EXPECT_EQ(Call("getTranslation", "hChild, 0"), "1, 2, 3");
    // With the global placement kept, the local value is the difference to the parent: 1 - 10 = -9
    // on x.
    EXPECT_EQ(Call("getTranslation", "hChild, 1"), "-9, 2, 3");

    // The only child re-parented to its parent with keep false: the group goes and comes back, and the former
    // global values become local.
    Run("object.setParent ( hChild, hParent, false )");
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_TRUE(parent->HasType(kTypeGroup));
    EXPECT_EQ(Call("getChildCount", "hParent"), "1");
    EXPECT_EQ(Call("getTranslation", "hChild, 1"), "1, 2, 3");
    // Now 1, 2, 3 is the local value, so the parent's 10 is added: 10 + 1 = 11 on x.
    EXPECT_EQ(Call("getTranslation", "hChild, 0"), "11, 2, 3");

    // nil detaches keeping the global placement, whatever the flag says; the parent loses its group.
    Run("object.setParent ( hChild, nil, false )");
    EXPECT_EQ(child->GetParent(), nullptr);
    // The group type lasts only as long as there are children, so losing the last one takes it
    // away.
    EXPECT_FALSE(parent->HasType(kTypeGroup));
    EXPECT_EQ(Call("getTranslation", "hChild, 0"), "11, 2, 3");
    EXPECT_EQ(Call("getParent", "hChild"), "nil");
    EXPECT_EQ(Call("getChildCount", "hParent"), "0");

    // A loop: the parent under its own child is refused before any change; the parent stays where it was and
    // the child gets no group.
    Object* top = NewObject("hTop", kTypeDummy);
    // Builds the chain hTop, hParent, hChild, so that a loop can be tried over one level and over
    // two.
    Run("object.setParent ( hParent, hTop, true ) object.setParent ( hChild, hParent, true )");
    Run("object.setParent ( hParent, hChild, true )");
    EXPECT_EQ(parent->GetParent(), top);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_FALSE(child->HasType(kTypeGroup));
    Run("object.setParent ( hTop, hChild, true )");
    // Here the new parent is a grandchild, so the loop check has to follow the whole chain of
    // parents and not just look at the nearest one.
    EXPECT_EQ(top->GetParent(), nullptr);
    // The object itself as parent only detaches it.
    Run("object.setParent ( hChild, hChild, false )");
    EXPECT_EQ(child->GetParent(), nullptr);
    // The global placement survives although keep was false, as when detaching with nil.
    EXPECT_EQ(Call("getTranslation", "hChild, 0"), "11, 2, 3");
}

// Some settings of an object are answered together with its parent's and some alone; the second
// half checks how arguments are turned into stored flags and distances.
TEST_F(ObjectPackage, SettingsVisibilityAndActivity) {
    Object* parent = NewObject("hParent", kTypeDummy);
    Run("object.setParent ( hBox, hParent, true )");
    // Both flags are set by hand so that the first row starts from a visible box under a visible
    // parent, and hiding the parent is what makes the second row false.
    box->SetFlags(box->GetFlags() | kObjectVisible);
    parent->SetFlags(parent->GetFlags() | kObjectVisible);
    // After each change to the parent the box is asked. Visibility, reflection and refraction turn
    // false with the parent's setting, while canBeOccluded reads the box's own flag and stays
    // true.
    RunCases(R"(
        return {
            { "visible", function ( ) return object.isVisible ( hBox ) end, "true" },
            { "under a hidden parent", function ( ) object.setVisible ( hParent, false ) return object.isVisible ( hBox ) end,
                "false" },
            { "reflection asks the parent", function ( ) object.setCanBeReflected ( hParent, false )
                return object.canBeReflected ( hBox ), object.canBeReflected ( hParent ) end, "false, false" },
            { "refraction too", function ( ) object.setCanBeRefracted ( hParent, false )
                return object.canBeRefracted ( hBox ) end, "false" },
            { "occlusion does not", function ( ) object.setCanBeOccluded ( hParent, false )
                return object.canBeOccluded ( hBox ), object.canBeOccluded ( hParent ) end, "true, false" },
            { "bad handles", function ( ) return object.isVisible ( hScene ), object.canBeOccluded ( nil ),
                object.isActive ( 3 ) end, "false, false, false" },
        }
    )");
    // The switches follow Lua's idea of truth, where only nil and false are off: 1, 0, true and
    // 'yes' all turn their flag on.
    Run("object.enableDistanceClipping ( hBox, 1 ) object.enableDistanceActivation ( hBox, 0 ) "
        "object.enableFrustumActivation ( hBox, true ) object.enableZoneActivation ( hBox, 'yes' ) "
        "object.setDistanceClippingThresholds ( hBox, 50, -5 ) object.setDistanceClippingFadeTime ( hBox, -1 ) "
        "object.setDistanceActivationThresholds ( hBox, 7, 3 )");
    const uint32_t flags = box->GetFlags();
    EXPECT_EQ(flags & (kObjectDistanceClipping | kObjectDistanceActivation | kObjectFrustumActivation | kObjectZoneActivation),
              kObjectDistanceClipping | kObjectDistanceActivation | kObjectFrustumActivation | kObjectZoneActivation);
    // Distances and times are stored as given, without clamping or sorting: near may lie beyond
    // far, and both far and the fade time may be negative.
    EXPECT_EQ(box->GetClippingDistanceNear(), 50.0f);
    EXPECT_EQ(box->GetClippingDistanceFar(), -5.0f);
    EXPECT_EQ(box->GetClippingFadeTime(), -1.0f);
    EXPECT_EQ(box->GetActivationDistanceIn(), 7.0f);
    EXPECT_EQ(box->GetActivationDistanceOut(), 3.0f);
    Run("object.enableDistanceClipping ( hBox, nil ) object.forceInactive ( hBox, true, false )");
    // The nil in the call above counts as false and turns clipping off again, after the 1 had
    // turned it on.
    EXPECT_EQ(box->GetFlags() & kObjectDistanceClipping, 0u);
    EXPECT_NE(box->GetFlags() & kObjectForcedInactive, 0u);
}

// Reading bounds must first bring them up to date after a move, and a handle that names no object
// gives fixed extreme values.
TEST_F(ObjectPackage, BoundsAreBroughtUpToDateAndDefaultToTheLargestFloat) {
    // Moving the box makes its stored bounds stale, so a centre at 5, 0, 0 can come only from
    // bounds worked out again on reading.
    Run("object.setTranslation ( hBox, 5, 0, 0, 0 )");
    // For a bad handle the minimum is the largest float and the maximum its negative, a box turned
    // inside out that contains no point. The tolerance of 1e31 covers the rounded literal
    // 3.4028235e38, which lies about 3.4e30 above the largest float.
    RunCases(R"(
        return {
            { "bad box min", function ( ) return object.getBoundingBoxMin ( hScene ) end,
                { 3.4028235e38, 3.4028235e38, 3.4028235e38, tolerance = 1e31 } },
            { "bad box max", function ( ) return object.getBoundingBoxMax ( hScene ) end,
                { -3.4028235e38, -3.4028235e38, -3.4028235e38, tolerance = 1e31 } },
            { "bad sphere centre", function ( ) return object.getBoundingSphereCenter ( nil ) end,
                { 3.4028235e38, 3.4028235e38, 3.4028235e38, tolerance = 1e31 } },
            { "bad radius", function ( ) return object.getBoundingSphereRadius ( hScene ) end, "0" },
            { "the moved box's centre", function ( ) return object.getBoundingSphereCenter ( hBox ) end,
                { 5, 0, 0, tolerance = 1e-4 } },
            { "its box around it", function ( ) local x0 = object.getBoundingBoxMin ( hBox )
                local x1 = object.getBoundingBoxMax ( hBox ) return x0 <= 5 and x1 >= 5 end, "true" },
        }
    )");
    // Reading the bounds also clears the changed bit, so a later read need not work them out
    // again.
    EXPECT_EQ(box->GetState() & kObjectStateBoundsChanged, 0u);
}

// Setting a bank by name creates the controller, while an empty, omitted or unknown name removes
// it. The first two count as success, the unknown name returns false.
TEST_F(ObjectPackage, BanksSetFromTheFactoryOrRemoveTheController) {
    // The bank must exist in the factory under this name before the rows run, because setAnimBank
    // finds it by name.
    AnimBank* bank = static_cast<AnimBank*>(GetResourceFactory()->CreateResource(kResourceTypeAnimBank, String("Walks")));
    ASSERT_NE(bank, nullptr);
    // The missing bank row first sets "Walks" again, since the row before removed the controller;
    // without that there would be nothing to see removed.
    RunCases(R"(
        return {
            { "a bank", function ( ) return object.setAnimBank ( hBox, "Walks" ),
                object.hasController ( hBox, object.kControllerTypeAnimation ) end, "true, true" },
            { "an empty name removes it", function ( ) return object.setAnimBank ( hBox, "" ),
                object.hasController ( hBox, object.kControllerTypeAnimation ) end, "true, false" },
            { "a missing bank removes it too", function ( ) object.setAnimBank ( hBox, "Walks" )
                return object.setAnimBank ( hBox, "Runs" ),
                object.hasController ( hBox, object.kControllerTypeAnimation ) end, "false, false" },
            { "no name", function ( ) return object.setSoundBank ( hBox ) end, "true" },
            { "a missing sound bank", function ( ) return object.setSoundBank ( hBox, "Noises" ),
                object.hasController ( hBox, object.kControllerTypeSound ) end, "false, false" },
            { "a bad handle", function ( ) return object.setAnimBank ( hScene, "Walks" ) end, "false" },
        }
    )");
    // Released only after the last row, so the test's own reference keeps the bank alive even
    // while no controller uses it.
    bank->Release();
}

// Each function of the package is driven with a valid handle and with handles of other kinds,
// against a table of what it answers when it has no object.
TEST_F(ObjectPackage, EveryFunctionAnswersItsDefaultsAndSurvivesHostileNumbers) {
    std::map<std::string, std::string> defaults;
    const ScriptAPIPackage& package = AIScriptAPI_Object::GetInstance();
    // Each entry starts with an empty expected result, which suits functions that return nothing;
    // those that return something are filled in below.
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) defaults[package.GetFunctionAt(i)->name] = "";
    // The largest float three times, written with the 14 significant digits Lua uses when it turns
    // a number into text.
    const char* const kLargest = "3.4028234663853e+38, 3.4028234663853e+38, 3.4028234663853e+38";
    // What each function returns for a handle that names no object. The two conversions give their
    // input back, which is why they read 1, 1, 1 and not zeros.
    const std::map<std::string, std::string> results = {
        {"getHashCode", "00000000"}, {"isEqualTo", "false"}, {"isKindOf", "false"}, {"hasController", "false"},
        {"getScene", "nil"}, {"getParent", "nil"}, {"getModelName", ""}, {"getChildCount", "0"},
        {"getChildAt", "nil"}, {"canBeReflected", "false"}, {"canBeRefracted", "false"},
        {"canBeOccluded", "false"}, {"setTransformOption", "false"}, {"getTransformOption", "false"},
        {"bindTransformToParentSkeletonJoint", "false"}, {"getTranslation", "0, 0, 0"},
        {"getRotation", "0, 0, 0"}, {"getRotationQuaternion", "0, 0, 0, 1"}, {"getScale", "1, 1, 1"},
        {"getDirection", "0, 0, 0"}, {"getXAxis", "0, 0, 0"}, {"getYAxis", "0, 0, 0"}, {"getZAxis", "0, 0, 0"},
        {"isVisible", "false"}, {"isActive", "false"}, {"getDistanceToObject", "nil"},
        {"getBoundingSphereRadius", "0"}, {"getBoundingSphereCenter", kLargest}, {"getBoundingBoxMin", kLargest},
        {"getBoundingBoxMax", "-3.4028234663853e+38, -3.4028234663853e+38, -3.4028234663853e+38"},
        {"setSoundBank", "false"}, {"setAnimBank", "false"}, {"transformVector", "1, 1, 1"},
        {"transformPoint", "1, 1, 1"},
        {"addAIModel", "false"}, {"getAIModelCount", "0"}, {"getAIModelNameAt", ""}, {"hasAIModel", "false"},
        {"hasAIEventHandler", "false"}, {"getAIVariable", "nil"}, {"setAIVariable", "false"}, {"getAIState", ""},
        {"getReceivesCustomAIEventsWhenInactive", "false"},
    };
    // Copied over the empty strings, and followed by the special case for isEqualTo, which has to
    // come after this loop or it would be overwritten.
    for (const auto& result : results) defaults[result.first] = result.second;
    // Two arguments that name no object are equal.
    defaults["isEqualTo"] = "true";
    ScriptCaseTable::DriveEveryFunction(Lua(), package, "hBox", {"hScene", "hUser"}, defaults);
}

}  // namespace

}  // namespace ObjectPackageTestFile
