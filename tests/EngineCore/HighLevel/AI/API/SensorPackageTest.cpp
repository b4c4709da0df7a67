// Tests of the sensor package called from Lua on objects of a scene: a sensor object moved to (10, 0, 0) and
// scaled by 2 (so global and local points differ), an object without sensors and a handle of another kind.
// New sensors, removal of the last one taking the sensor type away, IDs kept in 8 bits, boxes and spheres
// sharing their first corner, box size and centre, points in the three spaces, and category and mask bits.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <map>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"
#include "EngineCore/Q3VX/Q3VXAIConstants.h"

namespace SensorPackageTestFile {

namespace {

using namespace AIModelTestSupport;

// Puts two named objects in the scene before each test: hProbe, which starts without sensors and
// is the one most cases change, and hPlain, which is not given any. The probe is scaled by 2 and
// moved by (10, 0, 0), so a local point p is 2p + (10, 0, 0) in global space: local (1, 1, 1) is
// global (12, 2, 2). The scripts reach the probe by its name, the C++ checks through the pointer.
class SensorPackage : public ObjectPackageFixture {
protected:
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Sensor::GetInstance());
        SetUpScene();
        probe = NewObject("hProbe", kTypeDummy);
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests use probe
        // without a check of their own.
        ASSERT_NE(probe, nullptr);
        probe->GetTransform().SetTranslation(Vector3(10.0f, 0.0f, 0.0f), kGlobalSpace);
        probe->GetTransform().scale = Vector3(2.0f, 2.0f, 2.0f);
        // The scale is written straight into the field, so the flag that goes with it and
        // Invalidate have to follow by hand before a point is converted.
        probe->GetTransform().flags |= kTransformFlagScale;
        probe->GetTransform().Invalidate();
        ASSERT_NE(NewObject("hPlain", kTypeDummy), nullptr);
    }
    // Needs at least one sensor on the probe: GetSensorAttributes() is null once the last one has
    // been removed.
    const ObjectSensorAttributes::Sensor& Sensor(uint32_t index) const {
        return probe->GetSensorAttributes()->GetSensorAt(index);
    }

    Object* probe = nullptr;
};

TEST_F(SensorPackage, TheConstantsAreInThePackageAndThePlugInTable) {
    EXPECT_EQ(Eval("sensor.kShapeTypeBox"), "2");
    EXPECT_EQ(Eval("sensor.kShapeTypeSphere"), "1");
    uint32_t count = 0;
    const Q3VX::AIConstant* rows = Q3VX::GetAIConstants(count);
    std::map<std::string, float> found;
    // Leaves out the table's last row. Written as k + 1 < count, the loop also runs no turn for a
    // count of 0, where count - 1 would wrap around.
    for (uint32_t k = 0; k + 1 < count; ++k) {
        if (std::strcmp(rows[k].package, "sensor") == 0) found[rows[k].name] = rows[k].value.GetNumberValue();
    }
    // Comparing whole maps fails on an extra sensor constant as well as on a missing or changed
    // one.
    EXPECT_EQ(found, (std::map<std::string, float>{{"kShapeTypeBox", 2.0f}, {"kShapeTypeSphere", 1.0f}}));
}

TEST_F(SensorPackage, ANewBoxSensorAndTheLastRemovalTakeTheSensorTypeAway) {
    // The cases build on each other and have to stay in this order: the second sensor gets ID 44
    // (300 - 256), and the later removal of sensor 0 is seen by that 44 moving down to index 0.
    // Shape type 258 reads back as 2 in the same way. A new sensor is active, with ID 0, radius 1,
    // an empty box and bit 0 alone in both bit fields.
    RunCases(R"(
        return {
            { "nothing yet", function ( ) return sensor.getCount ( hProbe ), sensor.getIDAt ( hProbe, 0 ) end, "0, nil" },
            { "add a box", function ( ) return sensor.add ( hProbe, sensor.kShapeTypeBox ), sensor.getCount ( hProbe ) end,
                "true, 1" },
            { "its values", function ( ) return sensor.getShapeTypeAt ( hProbe, 0 ), sensor.isActiveAt ( hProbe, 0 ),
                sensor.getIDAt ( hProbe, 0 ), sensor.getSphereRadiusAt ( hProbe, 0 ), sensor.getBoxSizeAt ( hProbe, 0 ) end,
                "2, true, 0, 1, 0, 0, 0" },
            { "bit 0 only", function ( )
                local sBits = ""
                for nBit = 0, 31 do
                    if sensor.getCategoryBitAt ( hProbe, 0, nBit ) then sBits = sBits .. "c" .. nBit end
                    if sensor.getMaskBitAt ( hProbe, 0, nBit ) then sBits = sBits .. "m" .. nBit end
                end
                return sBits end, "c0m0" },
            { "odd shape types are kept in 8 bits", function ( ) sensor.add ( hProbe, 258 )
                return sensor.getShapeTypeAt ( hProbe, 1 ), sensor.getCount ( hProbe ) end, "2, 2" },
            { "ID 300 stores 44", function ( ) sensor.setIDAt ( hProbe, 1, 300 ) return sensor.getIDAt ( hProbe, 1 ),
                sensor.getIDAt ( hProbe, 0 ) end, "44, 0" },
            { "removal outside the list", function ( ) sensor.removeAt ( hProbe, 2 ) sensor.removeAt ( hProbe, -1 )
                return sensor.getCount ( hProbe ) end, "2" },
            { "removal shifts down", function ( ) sensor.removeAt ( hProbe, 0 ) return sensor.getCount ( hProbe ),
                sensor.getIDAt ( hProbe, 0 ) end, "1, 44" },
            { "the last removal", function ( ) sensor.removeAt ( hProbe, 0 ) return sensor.getCount ( hProbe ) end, "0" },
        }
    )");
    EXPECT_FALSE(probe->HasType(kTypeSensor));
    // The attributes go together with the type, so a pointer to them must not be kept over the
    // removal of the last sensor.
    EXPECT_EQ(probe->GetSensorAttributes(), nullptr);
    // Adding to an object that has lost the type gives it the type back, and the new sensor is at
    // index 0 again.
    EXPECT_EQ(Call("add", "hProbe, sensor.kShapeTypeSphere"), "true");
    EXPECT_TRUE(probe->HasType(kTypeSensor));
    EXPECT_EQ(Call("getShapeTypeAt", "hProbe, 0"), "1");
    // The probe holds a sphere and a box here, so removeAll has to empty a list of two and drop
    // the type as the last single removal does.
    Run("sensor.add ( hProbe, 2 ) sensor.removeAll ( hProbe )");
    EXPECT_FALSE(probe->HasType(kTypeSensor));
    // A handle that is no object, or nil, makes add answer false instead of raising a script
    // error.
    EXPECT_EQ(Call("add", "hUser, 1"), "false");
    EXPECT_EQ(Call("add", "nil, 1"), "false");
}

// A sphere's centre and a box's minimum are the same field, centerOrMin, so setSphereCenterAt
// moves one corner of a box and leaves max alone. Global (14, 0, 0) is local (2, 0, 0); with max
// at (2, 3, 4) the size becomes (0, 3, 4). Moving the box centre to global (10, 0, 0), the local
// origin, keeps that size. Space 0 is global, 1 the parent's, and 2 or another value such as 7
// local.
TEST_F(SensorPackage, BoxesResizeAboutTheirCentreAndShareTheFirstCornerWithSpheres) {
    ASSERT_EQ(Call("add", "hProbe, 2"), "true");
    // In local space: the probe's own points.
    RunCases(R"(
        return {
            { "centre at 1, 1, 1", function ( ) sensor.setBoxCenterAt ( hProbe, 0, 1, 1, 1, 2 )
                return sensor.getBoxCenterAt ( hProbe, 0, 2 ) end, "1, 1, 1" },
            { "size 2, 4, 6", function ( ) sensor.setBoxSizeAt ( hProbe, 0, 2, 4, 6 ) return sensor.getBoxSizeAt ( hProbe, 0 ) end,
                "2, 4, 6" },
            { "about the same centre", function ( ) return sensor.getBoxCenterAt ( hProbe, 0, 2 ) end, "1, 1, 1" },
            { "a negative size is kept as given", function ( ) sensor.setBoxSizeAt ( hProbe, 0, -2, 4, 6 )
                local x = sensor.getSphereCenterAt ( hProbe, 0, 2 ) sensor.setBoxSizeAt ( hProbe, 0, 2, 4, 6 )
                return x, sensor.getBoxSizeAt ( hProbe, 0 ) end, "2, 2, 4, 6" },
        }
    )");
    // Centre (1, 1, 1) less and plus half of size (2, 4, 6) gives the corners (0, -1, -2) and (2,
    // 3, 4). A size of -2 in x puts the minimum at 1 + 1 = 2, which the last case above reads as
    // the sphere centre before it restores the size.
    EXPECT_EQ(Sensor(0).centerOrMin.x, 0.0f);
    EXPECT_EQ(Sensor(0).centerOrMin.y, -1.0f);
    EXPECT_EQ(Sensor(0).centerOrMin.z, -2.0f);
    EXPECT_EQ(Sensor(0).max.x, 2.0f);
    EXPECT_EQ(Sensor(0).max.y, 3.0f);
    EXPECT_EQ(Sensor(0).max.z, 4.0f);

    // Global space is the default: local (1, 1, 1) is (12, 2, 2) once scaled by 2 and moved by 10 along x.
    RunCases(R"(
        return {
            { "centre in global space", function ( ) return sensor.getBoxCenterAt ( hProbe, 0 ) end, "12, 2, 2" },
            { "centre in parent space", function ( ) return sensor.getBoxCenterAt ( hProbe, 0, 1 ) end, "12, 2, 2" },
            { "the sphere centre is the box minimum", function ( ) return sensor.getSphereCenterAt ( hProbe, 0, 2 ) end,
                "0, -1, -2" },
            { "moving the sphere moves the box corner", function ( ) sensor.setSphereCenterAt ( hProbe, 0, 14, 0, 0 )
                local x, y, z = sensor.getSphereCenterAt ( hProbe, 0, 2 )
                return x, y, z, sensor.getBoxSizeAt ( hProbe, 0 ) end, "2, 0, 0, 0, 3, 4" },
            { "a box centre given globally", function ( ) sensor.setBoxCenterAt ( hProbe, 0, 10, 0, 0 )
                local x, y, z = sensor.getBoxCenterAt ( hProbe, 0, 2 )
                return x, y, z, sensor.getBoxSizeAt ( hProbe, 0 ) end, "0, 0, 0, 0, 3, 4" },
            { "the radius stays when the centre moves", function ( ) sensor.setSphereRadiusAt ( hProbe, 0, -3 )
                sensor.setSphereCenterAt ( hProbe, 0, 1, 2, 3, 2 )
                return sensor.getSphereRadiusAt ( hProbe, 0 ), sensor.getSphereCenterAt ( hProbe, 0, 7 ) end, "-3, 1, 2, 3" },
        }
    )");
}

// A bit number is first taken modulo 32, and then only 0 to 15 have a place in the fields; 16 to
// 31 are dropped without an error.
TEST_F(SensorPackage, OnlyTheLowSixteenBitNumbersModuloThirtyTwoReachTheFields) {
    ASSERT_EQ(Call("add", "hProbe, 1"), "true");
    ASSERT_EQ(Call("add", "hProbe, 1"), "true");
    Run("sensor.setCategoryBitAt ( hProbe, 0, 20, true ) sensor.setMaskBitAt ( hProbe, 0, 31, true )");
    // Bits 20 and 31 have no place, so both fields still hold the 1 of a new sensor.
    EXPECT_EQ(Sensor(0).categoryBits, 1u);
    EXPECT_EQ(Sensor(0).maskBits, 1u);
    Run("sensor.setCategoryBitAt ( hProbe, 0, 33, true ) sensor.setMaskBitAt ( hProbe, 0, 15, true ) "
        "sensor.setMaskBitAt ( hProbe, 0, 0, false ) sensor.setCategoryBitAt ( hProbe, 0, -1, true )");
    // 33 modulo 32 is bit 1, so the category goes from 1 to 1 | 2 = 3. The mask gains bit 15 and
    // loses bit 0, which leaves 0x8000.
    EXPECT_EQ(Sensor(0).categoryBits, 3u);  // -1 is bit 31 modulo 32: nothing
    EXPECT_EQ(Sensor(0).maskBits, 0x8000u);
    // The second sensor keeps its first value, so the setters change only the sensor of their
    // index.
    EXPECT_EQ(Sensor(1).categoryBits, 1u);
    // The getters follow the same rule: 65 reads bit 1, 47 reads bit 15, and 17 lies above the
    // stored bits and answers false.
    EXPECT_EQ(Call("getCategoryBitAt", "hProbe, 0, 1") + Call("getCategoryBitAt", "hProbe, 0, 65") +
                  Call("getCategoryBitAt", "hProbe, 0, 17") + Call("getMaskBitAt", "hProbe, 0, 47"),
              "truetruefalsetrue");

    // Active bits and the attributes' flag telling whether any sensor is active.
    Run("sensor.setAllActive ( hProbe, false )");
    // The flag belongs to the attributes as a whole: it goes when no sensor is active and comes
    // back as soon as one is, here sensor 1 alone.
    EXPECT_EQ(probe->GetSensorAttributes()->GetFlags() & ObjectSensorAttributes::kFlagHasActiveSensor, 0u);
    Run("sensor.setActiveAt ( hProbe, 1, true )");
    EXPECT_EQ(Call("isActiveAt", "hProbe, 0") + Call("isActiveAt", "hProbe, 1"), "falsetrue");
    EXPECT_NE(probe->GetSensorAttributes()->GetFlags() & ObjectSensorAttributes::kFlagHasActiveSensor, 0u);
}

TEST_F(SensorPackage, EveryFunctionAnswersItsDefaultOutsideTheList) {
    ASSERT_EQ(Call("add", "hProbe, 2"), "true");
    // The expected answers as text, by function name. An empty string is a function that returns
    // nothing; the point and size getters give one nil for each of their three values.
    const std::map<std::string, std::string> defaults = {
        {"getCount", "0"}, {"setActiveAt", ""}, {"isActiveAt", "false"}, {"setAllActive", ""}, {"removeAll", ""},
        {"removeAt", ""}, {"add", "false"}, {"getIDAt", "nil"}, {"setIDAt", ""}, {"getShapeTypeAt", "nil"},
        {"setSphereCenterAt", ""}, {"setSphereRadiusAt", ""}, {"getSphereCenterAt", "nil, nil, nil"},
        {"getSphereRadiusAt", "nil"}, {"setBoxCenterAt", ""}, {"setBoxSizeAt", ""}, {"getBoxCenterAt", "nil, nil, nil"},
        {"getBoxSizeAt", "nil, nil, nil"}, {"setCategoryBitAt", ""}, {"getCategoryBitAt", "false"},
        {"setMaskBitAt", ""}, {"getMaskBitAt", "false"},
    };
    // The three bad handles are nil, a handle of another kind and a plain number.
    ScriptCaseTable::DriveEveryFunction(Lua(), AIScriptAPI_Sensor::GetInstance(), "hProbe", {"nil", "hUser", "0"},
                                        defaults);
    // The object without sensors gives the same defaults (add excepted, which makes them).
    for (const char* index : {"0", "1", "-1", "2 ^ 31", "0 / 0"}) {
        // 2 ^ 31 is past the range of a signed 32-bit integer and 0 / 0 is NaN, so the index
        // conversion is tried at its edges as well as with plain indices.
        EXPECT_EQ(Call("getIDAt", std::string("hPlain, ") + index), "nil") << index;
        EXPECT_EQ(Call("getBoxSizeAt", std::string("hPlain, ") + index), "nil, nil, nil") << index;
    }
}

}  // namespace

}  // namespace SensorPackageTestFile
