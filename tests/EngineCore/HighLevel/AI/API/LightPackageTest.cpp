// Tests of the light package called from Lua: its tables, the type and flags, colours packed into bytes, clip
// mask bits modulo 32 in a 16-bit mask, the shadow clip rectangle, and every function with bad arguments.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Light.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"

namespace LightPackageTestFile {

namespace {

using namespace AIModelTestSupport;

// Checks the light functions from both sides of the script boundary: a test writes through Lua and
// reads the light's attributes in C++, or the other way round. SetUp makes one light, known to
// chunks as hLight, and keeps a pointer to its attributes for direct access. It also makes a
// camera, which serves as an object of the wrong type when bad arguments are tried. Expected
// script results are texts, with several results joined by commas.
class LightPackage : public ObjectPackageFixture {
protected:
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Light::GetInstance());
        Object* object = NewObject("hLight", kTypeLight);
        ASSERT_NE(object, nullptr);
        light = object->GetLightAttributes();
        ASSERT_NE(light, nullptr);
        ASSERT_NE(NewObject("hCamera", kTypeCamera), nullptr);
    }

    ObjectLightAttributes* light = nullptr;
};

TEST_F(LightPackage, TablesHoldEveryFunctionAndConstantInOrder) {
    const ScriptAPIPackage& package = AIScriptAPI_Light::GetInstance();
    ASSERT_EQ(package.GetFunctionCount(), 11u);
    ASSERT_EQ(package.GetConstantCount(), 2u);
    const char* const names[] = {"getType",        "isDynamic",      "setDynamic", "isActive",
                                 "setActive",      "setColor",       "getColor",   "setClipMaskBit",
                                 "getClipMaskBit", "setDynamicShadowsViewSpaceClipRectangle",
                                 "getDynamicShadowsViewSpaceClipRectangle"};
    // The order of the names is part of the check, since entries are looked up by index.
    for (uint32_t i = 0; i < 11; ++i) {
        EXPECT_STREQ(package.GetFunctionAt(i)->name, names[i]);
        EXPECT_EQ(package.GetFunctionAt(i)->flag, 0u) << names[i];
    }
    EXPECT_STREQ(package.GetFunctionAt(6)->results, "r, g, b");
    EXPECT_STREQ(package.GetFunctionAt(9)->arguments, "hObject, nMinX, nMinY, nMaxX, nMaxY");
    EXPECT_STREQ(package.GetConstantAt(0)->name, "kTypePoint");
    EXPECT_EQ(package.GetConstantAt(0)->value.GetNumberValue(), 1.0f);
    EXPECT_STREQ(package.GetConstantAt(1)->name, "kTypeDirectional");
    EXPECT_EQ(package.GetConstantAt(1)->value.GetNumberValue(), 2.0f);
}

TEST_F(LightPackage, TypeAndFlags) {
    light->SetKind(kLightKindDirectional);
    // Bit 0x200 belongs to neither setter and must survive both. Switching the two flags on adds
    // 0x005 and gives 0x205; switching them off has to return exactly 0x200. The values 1 and nil
    // show that setActive goes by Lua truth and not by a strict boolean.
    light->SetFlags(0x200);
    EXPECT_EQ(Call("getType", "hLight"), "2");
    Run("light.setDynamic ( hLight, true ) light.setActive ( hLight, 1 )");
    EXPECT_EQ(light->GetFlags(), 0x205u);
    EXPECT_EQ(Call("isDynamic", "hLight"), "true");
    EXPECT_EQ(Call("isActive", "hLight"), "true");
    Run("light.setDynamic ( hLight, false ) light.setActive ( hLight, nil )");
    EXPECT_EQ(light->GetFlags(), 0x200u);
}

TEST_F(LightPackage, ColoursArePackedIntoBytesWithAnOpaqueAlpha) {
    // Red sits in the top byte and alpha, 0xFF, in the lowest. Channels are cut, not rounded: 0.5
    // * 255 = 127.5 is stored as 0x7F and reads back as about 127 / 255 = 0.498. The texts pin the
    // exact float: 0.20000001788139 is one float step above the float nearest to 0.2. NaN is
    // stored as 0.
    const struct {
        const char* rgb;
        uint32_t stored;
        const char* read;
    } cases[] = {
        {"1, 0.5, 2", 0xFF7FFFFFu, "1, 0.49803924560547, 1"},
        {"-1, 0, 0.2", 0x000033FFu, "0, 0, 0.20000001788139"},
        // Held inside 0 .. 255 whatever the size: 1e30 and 200 give 255 (no low bits kept).
        {"0 / 0, 1e30, -1e30", 0x00FF00FFu, "0, 1, 0"},
        {"200, 0, 0", 0xFF0000FFu, "1, 0, 0"},
    };
    for (const auto& c : cases) {
        Run(std::string("light.setColor ( hLight, ") + c.rgb + " )");
        EXPECT_EQ(light->GetColor(), c.stored) << c.rgb;
        EXPECT_EQ(Call("getColor", "hLight"), c.read) << c.rgb;
    }
}

TEST_F(LightPackage, ClipMaskBitsAreTakenModulo32InASixteenBitMask) {
    light->SetClipMask(0);
    // The mask is not reset between cases, so their order matters. Bit 35 is 35 - 32 = 3: it
    // clears what the first case set, then sets it again. Bit 20 and bit -1, which is 31, fall
    // outside the 16 bits and change nothing. NaN acts as bit 0 and turns 0x8008 into 0x8009.
    const struct {
        const char* bit;
        const char* value;
        uint16_t mask;
    } cases[] = {
        {"3", "true", 0x0008},  {"35", "false", 0x0000}, {"35", "true", 0x0008}, {"20", "true", 0x0008},
        {"15", "true", 0x8008}, {"-1", "true", 0x8008},  {"0 / 0", "true", 0x8009}, {"1e20", "true", 0x8009},
    };
    for (const auto& c : cases) {
        Run(std::string("light.setClipMaskBit ( hLight, ") + c.bit + ", " + c.value + " )");
        EXPECT_EQ(light->GetClipMask(), c.mask) << c.bit << " " << c.value;
    }
    // Reading folds the number as writing does: 35 finds bit 3, while 20 lies past the mask and
    // reads false.
    EXPECT_EQ(Call("getClipMaskBit", "hLight, 3"), "true");
    EXPECT_EQ(Call("getClipMaskBit", "hLight, 35"), "true");
    EXPECT_EQ(Call("getClipMaskBit", "hLight, 20"), "false");
    EXPECT_EQ(Call("getClipMaskBit", "hLight, 4"), "false");
}

TEST_F(LightPackage, TheShadowClipRectangleIsStoredAsGiven) {
    // A new light starts with the rectangle from -1 to 1 on both axes. The maximum y of 2 set next
    // lies outside it and must come back unclamped. All four numbers are exact in binary, so their
    // texts can be compared directly.
    EXPECT_EQ(Call("getDynamicShadowsViewSpaceClipRectangle", "hLight"), "-1, -1, 1, 1");
    Run("light.setDynamicShadowsViewSpaceClipRectangle ( hLight, -0.5, -0.25, 0.75, 2 )");
    EXPECT_EQ(Call("getDynamicShadowsViewSpaceClipRectangle", "hLight"), "-0.5, -0.25, 0.75, 2");
    EXPECT_EQ(light->GetShadowClipRectangle()[3], 2.0f);
}

TEST_F(LightPackage, EveryFunctionGivesItsDefaultForBadArguments) {
    // An empty text means no result at all. For getType the default is nil and not a number, so a
    // script can tell a bad handle from a real type.
    const std::map<std::string, std::string> defaults = {
        {"getType", "nil"},      {"isDynamic", "false"},      {"setDynamic", ""},     {"isActive", "false"},
        {"setActive", ""},       {"setColor", ""},            {"getColor", "0, 0, 0"}, {"setClipMaskBit", ""},
        {"getClipMaskBit", "false"}, {"setDynamicShadowsViewSpaceClipRectangle", ""},
        {"getDynamicShadowsViewSpaceClipRectangle", "-1, -1, 1, 1"},
    };
    // The bad handles cover a missing value, a handle to something that is no light, an object of
    // another type, a plain number, and a string that merely spells the global's name.
    ScriptCaseTable::DriveEveryFunction(Lua(), AIScriptAPI_Light::GetInstance(), "hLight",
                                        {"nil", "hUser", "hCamera", "-1", "'hLight'"}, defaults);
}

}  // namespace

}  // namespace LightPackageTestFile
