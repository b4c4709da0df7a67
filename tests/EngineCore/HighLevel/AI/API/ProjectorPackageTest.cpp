// Tests of the projector package called from Lua on a projector of a scene joined by the local user: its tables
// against the plug-in rows, a new projector's values, colour and opacity bytes, the clamped field of view and
// clip distances, maps set and cleared by name and kind with their references, the projected movie's playback,
// clip mask bits, and every function with bad arguments.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"
#include "EngineCore/HighLevel/AI/API/ObjectPackageFixture.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/Q3VX/Q3VXAIConstants.h"

namespace ProjectorPackageTestFile {

namespace {

using namespace AIModelTestSupport;

// Sets up a scene with a projector and a camera, plus a texture "Bark" and a movie "Film" that
// scripts can find by name. Tests act through Lua and then read the projector's attributes or the
// resource directly, so they check the stored state as well as what the script sees.
class ProjectorPackage : public ObjectPackageFixture {
protected:
    void SetUp() override {
        SetUpPackage(AIScriptAPI_Projector::GetInstance());
        SetUpScene();
        Object* object = NewObject("hProjector", kTypeProjector);
        ASSERT_NE(object, nullptr);
        projector = object->GetProjectorAttributes();
        ASSERT_NE(projector, nullptr);
        // An object without projector attributes, which the last test passes as a handle of the
        // wrong type.
        ASSERT_NE(NewObject("hCamera", kTypeCamera), nullptr);
        bark = Named(kResourceTypeTexture, "Bark");
        // The cast relies on the type asked for: a resource created as kResourceTypeMovie is a
        // MOVMovie.
        film = static_cast<MOVMovie*>(Named(kResourceTypeMovie, "Film"));
    }
    // Creates a resource and notes it in held, so tests compare reference counts with a starting
    // count and not with fixed numbers. It uses EXPECT because a gtest ASSERT cannot be used in a
    // function that returns a value.
    Resource* Named(uint32_t type, const char* name) {
        Resource* created = GetResourceFactory()->CreateResource(type, String(name));
        EXPECT_NE(created, nullptr) << name;
        held.push_back(created);
        return created;
    }

    ObjectProjectorAttributes* projector = nullptr;
    Resource* bark = nullptr;
    MOVMovie* film = nullptr;
};

TEST_F(ProjectorPackage, TablesHoldEveryFunctionAndConstantsMatchThePluginRows) {
    const ScriptAPIPackage& package = AIScriptAPI_Projector::GetInstance();
    ASSERT_EQ(package.GetFunctionCount(), 16u);
    // Listed in table order, since names are compared by index; the checks below rely on it too,
    // with setMap at 10 and getColor at 1.
    const char* const names[] = {"setColor",           "getColor",           "setOpacity",     "getOpacity",
                                 "setFieldOfView",     "getFieldOfView",     "setMinClipDistance",
                                 "getMinClipDistance", "setMaxClipDistance", "getMaxClipDistance",
                                 "setMap",             "playMapMovie",       "pauseMapMovie",  "stopMapMovie",
                                 "setClipMaskBit",     "getClipMaskBit"};
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_STREQ(package.GetFunctionAt(i)->name, names[i]);
        EXPECT_EQ(package.GetFunctionAt(i)->flag, 0u) << names[i];
    }
    EXPECT_STREQ(package.GetFunctionAt(10)->arguments, "hObject, kMapName, sMapType");
    EXPECT_STREQ(package.GetFunctionAt(1)->results, "r, g, b");
    uint32_t count = 0;
    const Q3VX::AIConstant* rows = Q3VX::GetAIConstants(count);
    std::vector<std::pair<std::string, float>> pluginRows;
    // Stops one short of the count, so the last row is never read.
    for (uint32_t i = 0; i + 1 < count; ++i) {
        if (std::string(rows[i].package) == "projector") {
            pluginRows.emplace_back(rows[i].name, rows[i].value.GetNumberValue());
        }
    }
    // The filter keeps the rows in their own order and the loop below pairs them by index, so both
    // tables must list the five constants in the same order.
    ASSERT_EQ(pluginRows.size(), 5u);
    ASSERT_EQ(package.GetConstantCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(pluginRows[i].first, package.GetConstantAt(i)->name);
        EXPECT_EQ(pluginRows[i].second, package.GetConstantAt(i)->value.GetNumberValue()) << pluginRows[i].first;
    }
    // Finding "error" at position 0 means the result starts with it: calling the constant fails in
    // Lua.
    EXPECT_EQ(Call("kMapTypePixelMap", "").rfind("error", 0), 0u);  // a constant, not a function
    // The values do not follow the order of the names: the pixel map is 5 and the movie is 4.
    RunCases(R"(
        return {
            { "map kinds", function ( ) return projector.kMapTypeTexture, projector.kMapTypeTextureClip,
              projector.kMapTypeRenderMap, projector.kMapTypePixelMap, projector.kMapTypeMovie end, "1, 2, 3, 5, 4" },
        }
    )");
}

TEST_F(ProjectorPackage, ANewProjectorAndItsColourOpacityAngleAndClips) {
    // The cases share one projector and run in order, so later ones build on earlier ones. Opacity
    // 0.5 gives 127.5 of 255, cut to 127, and the colour case then expects that 127 / 255 to be
    // still there. The near clip of 0 is raised to 0.001, while the far clip takes -5 as it is.
    RunCases(R"(
        return {
            { "new colour", function ( ) return projector.getColor ( hProjector ) end, { 0.498039, 0.498039, 0.498039 } },
            { "new opacity", function ( ) return projector.getOpacity ( hProjector ) end, "1" },
            { "new field of view", function ( ) return projector.getFieldOfView ( hProjector ) end, { 30, tolerance = 1e-4 } },
            { "new clips", function ( ) return projector.getMinClipDistance ( hProjector ),
              projector.getMaxClipDistance ( hProjector ) end, { 0.1, 50 } },
            { "new mask", function ( ) return projector.getClipMaskBit ( hProjector, 0 ),
              projector.getClipMaskBit ( hProjector, 1 ) end, "true, false" },
            { "opacity truncated to a byte", function ( ) projector.setOpacity ( hProjector, 0.5 )
              return projector.getOpacity ( hProjector ) end, { 127 / 255 } },
            { "colour held in bytes, opacity kept", function ( ) projector.setColor ( hProjector, 2, -1, 0.5 )
              local r, g, b = projector.getColor ( hProjector )
              return r, g, b, projector.getOpacity ( hProjector ) end, { 1, 0, 127 / 255, 127 / 255 } },
            { "field of view 720 held at a full turn", function ( ) projector.setFieldOfView ( hProjector, 720 )
              return projector.getFieldOfView ( hProjector ) end, { 360, tolerance = 1e-4 } },
            { "clips", function ( ) projector.setMinClipDistance ( hProjector, 0 ) projector.setMaxClipDistance ( hProjector, -5 )
              return projector.getMinClipDistance ( hProjector ), projector.getMaxClipDistance ( hProjector ) end,
              { 0.001, -5 } },
        }
    )");
    // Red, green, blue and opacity from the high byte down: 2 is held at 255, -1 at 0, and 0.5
    // becomes 127, or 0x7F, as the opacity did.
    EXPECT_EQ(projector->GetColor(), 0xFF007F7Fu);
    // Scripts work in degrees and the projector stores radians, so the limit of 360 degrees is
    // kept as two pi. The conversion is also why the script cases allow a tolerance.
    EXPECT_EQ(projector->GetFieldOfView(), 6.2831855f);
    Run("projector.setFieldOfView ( hProjector, 0 )");
    // An angle of 0 is raised to the lower limit, which is 0.001 in radians.
    EXPECT_EQ(projector->GetFieldOfView(), 0.001f);
    // In Lua 0 / 0 is NaN. The four values end as the bytes 0, 255, 0 and 255.
    Run("projector.setColor ( hProjector, 0 / 0, 1e30, -1e30 ) projector.setOpacity ( hProjector, 1000 )");
    EXPECT_EQ(projector->GetColor(), 0x00FF00FFu);  // held in 0 .. 255 over the whole range, NaN as 0
}

TEST_F(ProjectorPackage, MapsAreSetByNameAndKindAndClearedByNoName) {
    // The count before any map is set; the checks below are relative to it.
    const uint32_t barkReferences = bark->GetReferenceCount();
    Run("projector.setMap ( hProjector, 'Bark', projector.kMapTypeTexture )");
    EXPECT_EQ(projector->GetMap(), bark);
    EXPECT_EQ(projector->GetMapKind(), 1u);
    EXPECT_EQ(bark->GetReferenceCount(), barkReferences + 1);  // the projector's own, the lookup's released
    Run("projector.setMap ( hProjector, 'Bark', projector.kMapTypeTexture )");
    // Setting the same map again must not add a second reference, or the texture would never get
    // back to its first count.
    EXPECT_EQ(bark->GetReferenceCount(), barkReferences + 1);
    // A kind outside 1 to 5 (after its low 8 bits), or an unknown name, leaves the map in place.
    for (const char* call : {"'Film', 6", "'Film', 0", "'Film', 0 / 0", "'Missing', projector.kMapTypeMovie"}) {
        Run(std::string("projector.setMap ( hProjector, ") + call + " )");
        EXPECT_EQ(projector->GetMap(), bark) << call;
    }
    // 260 is 256 + 4, and only the low 8 bits are kept.
    Run("projector.setMap ( hProjector, 'Film', 260 )");  // 260 is kind 4
    EXPECT_EQ(projector->GetMap(), film);
    // Replacing the map gives back the projector's reference to the old one.
    EXPECT_EQ(bark->GetReferenceCount(), barkReferences);
    for (const char* none : {"''", "nil"}) {
        // A map is set again in each round, so that both the empty name and nil have something to
        // clear.
        Run("projector.setMap ( hProjector, 'Bark', 1 )");
        Run(std::string("projector.setMap ( hProjector, ") + none + ", projector.kMapTypeMovie )");
        EXPECT_EQ(projector->GetMap(), nullptr) << none;
        // The kind goes back to 0 although the call passed a valid one: without a map the kind
        // argument has no effect.
        EXPECT_EQ(projector->GetMapKind(), 0u) << none;
    }
    // Each reference taken in the two rounds was given back when the map was cleared.
    EXPECT_EQ(bark->GetReferenceCount(), barkReferences);
}

TEST_F(ProjectorPackage, TheProjectedMovieIsPlayedPausedAndStopped) {
    // Not a movie: nothing happens.
    Run("projector.setMap ( hProjector, 'Film', projector.kMapTypeTexture ) projector.playMapMovie ( hProjector )");
    // Film is a movie, but it was set as a texture: the map's kind decides whether playback
    // applies, not the type of the resource.
    EXPECT_EQ(film->GetFlags() & MOVMovie::kNotStarted, MOVMovie::kNotStarted);
    Run("projector.setMap ( hProjector, 'Film', projector.kMapTypeMovie ) projector.playMapMovie ( hProjector )");
    EXPECT_EQ(film->GetFlags() & (MOVMovie::kPaused | MOVMovie::kNotStarted), 0u);
    Run("projector.stopMapMovie ( hProjector )");
    // Stopping is a pause together with a request to rewind, so both bits are expected.
    EXPECT_EQ(film->GetFlags() & (MOVMovie::kPaused | MOVMovie::kRewind), MOVMovie::kPaused | MOVMovie::kRewind);
    // Plays first, so that the pause acts on a running movie and not on the one just stopped.
    Run("projector.playMapMovie ( hProjector ) projector.pauseMapMovie ( hProjector )");
    EXPECT_NE(film->GetFlags() & MOVMovie::kPaused, 0u);
    // Playing again lifts the pause.
    Run("projector.playMapMovie ( hProjector )");
    EXPECT_EQ(film->GetFlags() & MOVMovie::kPaused, 0u);
}

TEST_F(ProjectorPackage, ClipMaskBitsAreTakenModulo32InASixteenBitMask) {
    // Starts from an empty mask because the cases add up, each working on the mask the one before
    // it left.
    projector->SetClipMask(0);
    // Bit 33 is 33 - 32 = 1, giving 0x0002. Bit 16 is past the sixteen stored bits and changes
    // nothing. Bit 15 adds 0x8000, and -1 wraps to 31, which is again past the end. Clearing bit 1
    // leaves 0x8000, and NaN counts as bit 0, giving 0x8001.
    const struct {
        const char* bit;
        const char* value;
        uint16_t mask;
    } cases[] = {
        {"33", "true", 0x0002}, {"16", "true", 0x0002}, {"15", "true", 0x8002},
        {"-1", "true", 0x8002}, {"1", "false", 0x8000}, {"0 / 0", "true", 0x8001},
    };
    for (const auto& c : cases) {
        Run(std::string("projector.setClipMaskBit ( hProjector, ") + c.bit + ", " + c.value + " )");
        EXPECT_EQ(projector->GetClipMask(), c.mask) << c.bit << " " << c.value;
    }
    // With all sixteen bits set, a false answer can only come from a bit outside the mask: 16 is
    // outside, while 47 wraps to 15.
    projector->SetClipMask(0xFFFF);
    EXPECT_EQ(Call("getClipMaskBit", "hProjector, 16"), "false");
    EXPECT_EQ(Call("getClipMaskBit", "hProjector, 47"), "true");
}

TEST_F(ProjectorPackage, EveryFunctionGivesItsDefaultForBadArguments) {
    // Gives the projector a map first, so that a setMap or a movie call that wrongly took effect
    // would have something to change.
    Run("projector.setMap ( hProjector, 'Film', projector.kMapTypeMovie )");
    // One entry for each of the sixteen functions: setters and movie calls return nothing, while
    // getters return zeros or false, not nil, so scripts can go on computing with them.
    const std::map<std::string, std::string> defaults = {
        {"setColor", ""},           {"getColor", "0, 0, 0"},       {"setOpacity", ""},
        {"getOpacity", "0"},        {"setFieldOfView", ""},        {"getFieldOfView", "0"},
        {"setMinClipDistance", ""}, {"getMinClipDistance", "0"},   {"setMaxClipDistance", ""},
        {"getMaxClipDistance", "0"}, {"setMap", ""},               {"playMapMovie", ""},
        {"pauseMapMovie", ""},      {"stopMapMovie", ""},          {"setClipMaskBit", ""},
        {"getClipMaskBit", "false"},
    };
    // The bad values cover nil, a user's handle, a handle to an object of another type, a number
    // that is no handle, and a string.
    ScriptCaseTable::DriveEveryFunction(Lua(), AIScriptAPI_Projector::GetInstance(), "hProjector",
                                        {"nil", "hUser", "hCamera", "-1", "'hProjector'"}, defaults);
    EXPECT_EQ(projector->GetMap(), film);  // bad handles changed nothing
}

}  // namespace

}  // namespace ProjectorPackageTestFile
