// The log natives seen from a plug-in: called by slot through the probe plug-in's table, each joins its
// arguments into the line its script twin writes, at its own level, cut to what the line holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "DataNativesFixture.h"

namespace LogNativesTestFile {

namespace {

using namespace DataNativeTestSupport;

enum LogSlot : uint32_t { kMessage = 692, kWarning = 693, kError = 694 };

class LogNatives : public DataNatives {
protected:
    // The lines the slot (or, when function is given, its script twin) wrote, as "level:category:text".
    std::vector<std::string> Logged(uint32_t slot, const Arguments& arguments, const char* function = nullptr) {
        startLog->Clear();
        if (function != nullptr) {
            Script(AIScriptAPI_Log::GetInstance(), function, arguments);
        } else {
            Native(slot, arguments);
        }
        std::vector<std::string> lines;
        for (const LogRecorder::Line& line : startLog->Get()) {
            lines.push_back(std::string(1, line.level) + ":" + std::to_string(line.category) + ":" + line.text);
        }
        return lines;
    }
};

using Lines = std::vector<std::string>;

// The joined lines, native and script alike: nothing between the pieces, a single string as it is, numbers in
// "%g", an object's id, a scene's name, and each level with its category.
TEST_F(LogNatives, LinesJoinTheirArgumentsAsTheScriptTwinsDo) {
    Object* numbered = Make();
    ASSERT_NE(numbered, nullptr);
    numbered->SetID(255);
    struct LineCase {
        uint32_t slot;
        const char* function;
        Arguments arguments;
        Lines expected;
    };
    const std::string sceneName = scene->GetName().GetBuffer();
    const LineCase cases[] = {
        {kMessage, "message", {S("x"), kNil, N(2.5f), B(false)}, {"M:5:xnil2.5false"}},
        {kMessage, "message", {S("50%")}, {"M:5:50%"}},
        {kMessage, "message", {N(1)}, {"M:5:1"}},
        {kMessage, "message", {S("a"), N(1), B(true)}, {"M:5:a1true"}},
        {kWarning, "warning", {S("id "), H(kAIHandleKindObject, numbered)}, {"W:5:id 0x000000ff"}},
        {kError, "error", {H(kAIHandleKindScene, scene), S("!")}, {"E:5:" + sceneName + "!"}},
        {kMessage, "message", {}, {}},
        {kMessage, "message", {S("")}, {}},
    };
    for (const LineCase& test : cases) {
        SCOPED_TRACE(test.expected.empty() ? "nothing" : test.expected[0]);
        EXPECT_EQ(Logged(test.slot, test.arguments), test.expected);
        EXPECT_EQ(Logged(test.slot, test.arguments, test.function), test.expected);
    }
}

// A string gives at most 512 bytes to a joined line and the line holds at most 2,047 (one string alone goes
// out whole); with the log disabled nothing is read or written.
TEST_F(LogNatives, LongLinesAreCutAndADisabledLogReadsNothing) {
    const std::string long600(600, 'a');
    Lines lines = Logged(kMessage, {S(long600.c_str()), N(1)});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "M:5:" + long600.substr(0, 512) + "1");
    lines = Logged(kMessage, Arguments(10, S(long600.c_str())));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 4u + 2047u);
    lines = Logged(kMessage, {S(long600.c_str())});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 4u + 600u);

    Log::Enable(false);
    lines = Logged(kError, {S("x"), N(1.5f), H(kAIHandleKindObject, object)});
    Log::Enable(true);
    EXPECT_TRUE(lines.empty());
}

}  // namespace

}  // namespace LogNativesTestFile
