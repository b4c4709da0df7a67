// Tests of the script package records and the package list: a package answers its tables, the list keeps
// each package once and says when it cannot grow, the engine lists the 36 packages in their order with tables
// that end at their counts; and the conversions of plug-in values and colours.
#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HashTable.h"
#include "EngineCore/LowLevel/Graphics/GFXColor.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace ScriptAPITestFile {

namespace {

using namespace Nalvora::EngineCore;

int ReturnNothing(lua_State*) { return 0; }

const ScriptAPIFunction kFunctions[] = {
    {"setget", &ReturnNothing, "vValue", "sName, vValue", "", 1},
    {"setBaseVariable", &ReturnNothing, "vValue", "sName, vValue", "", 1},
};

// A package with two functions and no constants.
class FunctionsOnly : public ScriptAPIPackage {
public:
    const char* GetName() const override { return "probe"; }
    uint32_t GetFunctionCount() const override { return 2; }
    uint32_t GetConstantCount() const override { return 0; }
    const ScriptAPIFunction* GetFunctionAt(uint32_t index) const override { return &kFunctions[index]; }
    const ScriptAPIConstant* GetConstantAt(uint32_t) const override { return nullptr; }
};

TEST(ScriptAPI, PackagesAnswerTheirTables) {
    FunctionsOnly package;
    const ScriptAPIPackage& base = package;
    EXPECT_STREQ(base.GetName(), "probe");
    EXPECT_STREQ(base.GetDescription(), "");
    EXPECT_EQ(base.GetConstantCount(), 0u);
    ASSERT_EQ(base.GetFunctionCount(), 2u);
    // Two names may share one function.
    EXPECT_EQ(base.GetFunctionAt(0)->function, base.GetFunctionAt(1)->function);
    EXPECT_STREQ(base.GetFunctionAt(1)->name, "setBaseVariable");
}

TEST(ScriptAPI, EachPackageIsListedOnce) {
    FunctionsOnly first;
    FunctionsOnly second;
    ScriptAPI api;
    EXPECT_TRUE(api.AddPackage(&first));
    EXPECT_FALSE(api.AddPackage(&first));
    EXPECT_FALSE(api.AddPackage(nullptr));
    EXPECT_TRUE(api.AddPackage(&second));
    ASSERT_EQ(api.GetPackageCount(), 2u);
    EXPECT_EQ(api.GetPackageAt(0), &first);
    EXPECT_EQ(api.GetPackageAt(1), &second);

    // A list that cannot grow says so and stays as it was.
    FunctionsOnly more[3];
    ScriptAPI full;
    Memory::FailNextAllocations(1);
    EXPECT_FALSE(full.AddPackage(&more[0]));
    EXPECT_EQ(full.GetPackageCount(), 0u);
    EXPECT_TRUE(full.AddPackage(&more[0]));

}

// What a package's tables must hold: names and functions on every counted entry, then the end entry.
void ExpectTablesEndAtTheirCounts(const ScriptAPIPackage& package) {
    const char* name = package.GetName();
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        EXPECT_NE(package.GetFunctionAt(i)->name, nullptr) << name << " " << i;
        EXPECT_NE(package.GetFunctionAt(i)->function, nullptr) << name << " " << i;
    }
    const ScriptAPIFunction* functionEnd = package.GetFunctionAt(package.GetFunctionCount());
    EXPECT_TRUE(functionEnd->name == nullptr && functionEnd->function == nullptr && functionEnd->results == nullptr &&
                functionEnd->arguments == nullptr && functionEnd->note == nullptr && functionEnd->flag == 1)
        << name;
    for (uint32_t i = 0; i < package.GetConstantCount(); ++i) {
        EXPECT_NE(package.GetConstantAt(i)->name, nullptr) << name << " " << i;
    }
    const ScriptAPIConstant* constantEnd = package.GetConstantAt(package.GetConstantCount());
    EXPECT_TRUE(constantEnd->name == nullptr && constantEnd->value.GetType() == Q3VX::AIVariable::kTypeNil &&
                constantEnd->flag == 1)
        << name;
}

TEST(ScriptAPI, TheEngineListsTheThirtySixPackagesInTheirOrder) {
    // Name, function and constant counts; the packages not built yet hold only their end entries.
    const struct {
        const char* name;
        uint32_t functions;
        uint32_t constants;
    } packages[] = {
        {"ai", 10, 0},       {"animation", 40, 10}, {"application", 86, 95}, {"camera", 49, 5},   {"collider", 6, 0},
        {"cache", 12, 3},    {"debug", 18, 1},     {"dynamics", 113, 6}, {"group", 2, 0},    {"hashtable", 13, 0},
        {"hud", 365, 181},  {"input", 12, 146}, {"light", 11, 2},       {"log", 5, 0},      {"math", 41, 3},
        {"mesh", 36, 4},      {"microphone", 18, 0}, {"music", 9, 0},      {"navigation", 27, 0}, {"network", 9, 6},
        {"object", 90, 25},  {"pixelmap", 26, 8}, {"projector", 16, 5},  {"scene", 185, 11}, {"sensor", 22, 2},
        {"server", 10, 3},  {"session", 2, 3},  {"sfx", 83, 1},        {"shape", 129, 17},  {"sound", 21, 40},
        {"string", 34, 0},   {"system", 50, 80},  {"table", 21, 0},      {"user", 61, 18},   {"video", 12, 0},
        {"xml", 38, 0},
    };
    AIScriptAPI api;
    ASSERT_EQ(api.GetPackageCount(), sizeof(packages) / sizeof(packages[0]));
    for (uint32_t i = 0; i < api.GetPackageCount(); ++i) {
        ScriptAPIPackage* package = api.GetPackageAt(i);
        EXPECT_STREQ(package->GetName(), packages[i].name) << i;
        EXPECT_STREQ(kScriptPackageNames[i], packages[i].name) << i;
        EXPECT_EQ(package->GetFunctionCount(), packages[i].functions) << packages[i].name;
        EXPECT_EQ(package->GetConstantCount(), packages[i].constants) << packages[i].name;
        EXPECT_STREQ(package->GetDescription(), "");
        ExpectTablesEndAtTheirCounts(*package);
        EXPECT_TRUE(AIScriptAPI::IsPackageName(packages[i].name, std::strlen(packages[i].name)));
        // Listed once: the list refuses it again.
        EXPECT_FALSE(api.AddPackage(package)) << packages[i].name;
    }
    EXPECT_EQ(api.GetPackageCount(), 36u);
    EXPECT_FALSE(AIScriptAPI::IsPackageName("hash", 4));
}

// The README names the packages of the list, in alphabetical order, and their count.
TEST(ScriptAPI, TheReadmeNamesThePackagesOfTheList) {
    std::ifstream file(Q3V_README_PATH);
    ASSERT_TRUE(file.is_open());
    std::stringstream contents;
    contents << file.rdbuf();
    std::string text = contents.str();
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    const std::string start = "Scripts reach the engine through " + std::to_string(kScriptPackageCount) + " packages: ";
    const size_t from = text.find(start);
    ASSERT_NE(from, std::string::npos) << start;
    const size_t to = text.find('.', from);
    std::vector<std::string> inOrder;
    for (size_t tick = text.find('`', from); tick < to; tick = text.find('`', text.find('`', tick + 1) + 1)) {
        const size_t end = text.find('`', tick + 1);
        inOrder.push_back(text.substr(tick + 1, end - tick - 1));
    }
    std::vector<std::string> names(std::begin(kScriptPackageNames), std::end(kScriptPackageNames));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(inOrder, names);
}

TEST(ScriptAPI, TheScriptPackagesOfTheEngineCountTheirEntriesAndNameEachOnce) {
    // The packages scripts use beside the ai, HUD, input and application families: 945 entries over 940 functions
    // (five entries share the function of an earlier one) and 226 constants.
    const char* const names[] = {"object",  "scene",  "shape",   "sfx",   "mesh",  "navigation", "sensor", "projector",
                                 "user",    "network", "server", "session", "sound", "music", "system",     "pixelmap",
                                 "microphone", "video", "log",   "math",    "string", "table", "xml"};
    AIScriptAPI api;
    uint32_t entries = 0;
    uint32_t constants = 0;
    // Each function with the first entry that names it, and the later entries that name it again.
    std::map<lua_CFunction, std::string> functions;
    std::string aliases;
    for (const char* name : names) {
        const ScriptAPIPackage* package = nullptr;
        for (uint32_t i = 0; i < api.GetPackageCount(); ++i) {
            if (std::strcmp(api.GetPackageAt(i)->GetName(), name) == 0) package = api.GetPackageAt(i);
        }
        ASSERT_NE(package, nullptr) << name;
        // Lua names: entries and constants share the package's table.
        std::set<std::string> luaNames;
        for (uint32_t i = 0; i < package->GetFunctionCount(); ++i) {
            const ScriptAPIFunction* entry = package->GetFunctionAt(i);
            EXPECT_TRUE(luaNames.insert(entry->name).second) << name << "." << entry->name;
            const std::string entryName = std::string(name) + "." + entry->name;
            if (!functions.emplace(entry->function, entryName).second) {
                aliases += functions[entry->function] + "=" + entryName + " ";
            }
        }
        for (uint32_t i = 0; i < package->GetConstantCount(); ++i) {
            const ScriptAPIConstant* constant = package->GetConstantAt(i);
            EXPECT_TRUE(luaNames.insert(constant->name).second) << name << "." << constant->name;
        }
        entries += package->GetFunctionCount();
        constants += package->GetConstantCount();
    }
    EXPECT_EQ(sizeof(names) / sizeof(names[0]), 23u);
    EXPECT_EQ(entries, 945u);
    EXPECT_EQ(aliases,
              "object.rotateAround=object.rotateAroundTo scene.setObjectTag=scene.setRuntimeObjectTag "
              "shape.setSkeletonJointCustomScale=shape.setSkeletonJointScale "
              "sfx.startParticleEmitterAt=sfx.playParticleEmitterAt system.getOSLanguage=system.getLanguage "
              "microphone.stopRecording=microphone.stopDiffusion ");
    EXPECT_EQ(functions.size(), entries - 6u);
    EXPECT_EQ(constants, 226u);
}

// The entry names of a package, in table order, and their flags.
std::string Entries(const ScriptAPIPackage& package) {
    std::string entries;
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        const ScriptAPIFunction* entry = package.GetFunctionAt(i);
        entries += std::string(entry->name) + ":" + std::to_string(entry->flag) + " ";
    }
    return entries;
}

TEST(ScriptAPI, AIAndHashTableEntriesComeInRegistrationOrder) {
    const ScriptAPIPackage& ai = AIScriptAPI_AI::GetInstance();
    EXPECT_EQ(Entries(ai),
              "setget:1 setBaseVariable:1 getLinkedObject:1 getLinkedUser:1 changeState:1 sendStateChange:1 "
              "postStateChange:1 sendEvent:1 postEvent:1 callNativePluginFunction:1 ");
    // Aliases share their function; the ai entries carry no texts.
    EXPECT_EQ(ai.GetFunctionAt(0)->function, ai.GetFunctionAt(1)->function);
    EXPECT_EQ(ai.GetFunctionAt(4)->function, ai.GetFunctionAt(5)->function);
    EXPECT_STREQ(ai.GetFunctionAt(9)->arguments, "");
    const ScriptAPIPackage& hashtable = AIScriptAPI_HashTable::GetInstance();
    EXPECT_EQ(Entries(hashtable),
              "isEmpty:0 getSize:0 get:0 getAt:0 getIndex:0 getKeyAt:0 set:0 empty:0 add:0 remove:0 contains:0 "
              "newInstance:0 copy:0 ");
    EXPECT_STREQ(hashtable.GetFunctionAt(12)->arguments, "hHashTable, hHashTableToCopy");
    EXPECT_STREQ(hashtable.GetFunctionAt(11)->results, "hHashTable");
}

TEST(ScriptAPI, PluginValuesConvertAsScriptsRead) {
    // Numbers from strings: the whole text, blanks around it allowed.
    const struct {
        const char* text;
        float number;
        bool isNumeric;
    } strings[] = {
        {"3.5", 3.5f, true}, {"3.5 ", 3.5f, true},  {"3.5x", 0.0f, false}, {"", 0.0f, false},
        {"  7", 7.0f, true}, {"7 8", 0.0f, false}, {"1e3\n", 1000.0f, true}, {nullptr, 0.0f, false},
    };
    for (const auto& test : strings) {
        Q3VX::AIVariable value;
        value.SetStringValue(test.text);
        EXPECT_EQ(value.GetNumberValue(), test.number) << (test.text != nullptr ? test.text : "null");
        EXPECT_EQ(value.IsNumeric(), test.isNumeric) << (test.text != nullptr ? test.text : "null");
    }
    Q3VX::AIVariable boolean;
    boolean.SetBooleanValue(true);
    EXPECT_EQ(boolean.GetNumberValue(), 0.0f);
    EXPECT_FALSE(boolean.IsNumeric());
    EXPECT_TRUE(Q3VX::AIVariable::Number(2.0f).IsNumeric());

    // The script type of each tag; any other tag is unsupported.
    Q3VX::AIVariable arguments[6];
    arguments[1].SetBooleanValue(false);
    arguments[2].SetNumberValue(1.0f);
    arguments[3].SetStringValue("s");
    arguments[4].SetHandleValue(1);
    std::memset(static_cast<void*>(&arguments[5]), 5, 1);
    const ScriptArgumentType types[] = {kScriptArgumentNil,    kScriptArgumentBoolean, kScriptArgumentNumber,
                                        kScriptArgumentString, kScriptArgumentHandle,  kScriptArgumentUnsupported};
    for (uint32_t position = 1; position <= 6; ++position) {
        EXPECT_EQ(GetNativeArgumentType(arguments, position), types[position - 1]) << position;
    }
    EXPECT_EQ(static_cast<int>(kScriptArgumentUnsupported), -1);

    // A number as a string: "%g" of the float, in the string pool.
    ASSERT_TRUE(Q3VX::AIVariable::StringPool::Reset(64));
    EXPECT_STREQ(Q3VX::AIVariable::Number(1234567.0f).GetStringValue(), "1.23457e+06");
    EXPECT_STREQ(Q3VX::AIVariable::Number(0.5f).GetStringValue(), "0.5");
    // The pool is full: the empty string.
    using Pool = Q3VX::AIVariable::StringPool;
    if (Pool::GetCapacity() > Pool::GetUsedSize()) Pool::Allocate(Pool::GetCapacity() - Pool::GetUsedSize());
    EXPECT_STREQ(Q3VX::AIVariable::Number(100.0f).GetStringValue(), "");
    EXPECT_EQ(boolean.GetStringValue(), nullptr);
}

TEST(ScriptAPI, ColoursPackRedFirstAndClampOnTheLowSixteenBits) {
    const struct {
        float r, g, b, a;
        uint32_t packed;
    } colors[] = {
        {1.0f, 0.0f, 0.0f, 1.0f, 0xFF0000FFu},
        {0.5f, 0.5f, 0.5f, 0.5f, 0x7F7F7F7Fu},
        {-0.2f, 2.0f, 0.0f, 0.0f, 0x00FF0000u},
        // 1000 x 255 truncates to 0x3E418: its low 16 bits are negative as a signed value.
        {1000.0f, 1.0f, 1.0f, 1.0f, 0x00FFFFFFu},
        {std::nanf(""), 1e30f, 0.0f, 1.0f, 0x000000FFu},
    };
    for (const auto& test : colors) {
        EXPECT_EQ(PackColorRGBA(test.r, test.g, test.b, test.a), test.packed) << test.r << " " << test.g;
    }
}

}  // namespace

}  // namespace ScriptAPITestFile
