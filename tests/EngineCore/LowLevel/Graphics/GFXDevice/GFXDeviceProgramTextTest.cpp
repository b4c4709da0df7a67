// The text of the generic GPU programs: exact texts of small keys, the skinning palette's budget, coordinate
// sources, the texts that blend modes and the alpha-test bit do not change, the stages of the specular map, a
// scan of many generated texts for temporaries read before anything writes them, and the bounded writer.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceProgramText.h"

namespace GFXDeviceProgramTextTestFile {

namespace {

using namespace Nalvora::EngineCore;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(line);
    return lines;
}

bool Has(const std::string& text, const std::string& line) {
    for (const std::string& each : Lines(text)) {
        if (each == line) return true;
    }
    return false;
}

uint64_t Bits(std::initializer_list<int> bits) {
    uint64_t key = 0;
    for (int bit : bits) key |= 1ull << bit;
    return key;
}

std::string VertexText(uint64_t key, uint32_t textureUnits = 4, uint32_t parameters = 96,
                       uint32_t* matrices = nullptr) {
    std::vector<char> buffer(GFXDevice::kProgramTextSize);
    GFXProgramText::Writer out(buffer.data(), GFXDevice::kProgramTextSize);
    const uint32_t count = GFXProgramText::WriteGenericVertexProgram(out, key, textureUnits, parameters);
    EXPECT_FALSE(out.HasFailed());
    if (matrices) *matrices = count;
    return buffer.data();
}

std::string FragmentText(uint64_t key) {
    std::vector<char> buffer(GFXDevice::kProgramTextSize);
    GFXProgramText::Writer out(buffer.data(), GFXDevice::kProgramTextSize);
    GFXProgramText::WriteGenericFragmentProgram(out, key);
    EXPECT_FALSE(out.HasFailed());
    return buffer.data();
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() ? "\n" : "");
    return text;
}

// ---------------------------------------------------------------------------------------------------------------
// A scan for temporaries read before they are written
// ---------------------------------------------------------------------------------------------------------------

// Follows every component of every temporary through a program text: unwritten, defined, or holding a value made
// from an unwritten component. A component-wise instruction only passes such a value on to the lane it writes;
// the text is faulty when an instruction reads a temporary that no line has written yet, when a dot product,
// cross product, scalar instruction, address load or texture read takes an unwritten or derived component, or
// when such a component reaches an output. Returns the first faulty line, or "" for a sound text.
std::string FindUndefinedRead(const std::string& text) {
    enum State { kUnwritten, kDefined, kDerived };
    std::map<std::string, std::array<State, 4>> temps;
    static const std::set<std::string> kLanewise = {"ABS", "ADD", "CMP", "FLR", "FRC", "LRP", "MAD", "MAX",
                                                    "MIN", "MOV", "MUL", "SGE", "SLT", "SUB"};
    static const std::set<std::string> kScalar = {"RSQ", "RCP", "POW", "EX2", "LG2", "EXP", "LOG", "ARL"};
    auto trim = [](std::string s) {
        const size_t first = s.find_first_not_of(' ');
        const size_t last = s.find_last_not_of(' ');
        return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
    };
    auto lane = [](char c) { return c == 'x' ? 0 : c == 'y' ? 1 : c == 'z' ? 2 : 3; };
    for (const std::string& line : Lines(text)) {
        if (line.compare(0, 4, "TEMP") == 0) {
            temps[trim(line.substr(4, line.find(';') - 4))] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
            continue;
        }
        const size_t space = line.find(' ');
        if (space == std::string::npos || line[0] == '!' || line.compare(0, 3, "END") == 0) continue;
        std::string opcode = line.substr(0, space);
        if (opcode == "PARAM" || opcode == "ATTRIB" || opcode == "OUTPUT" || opcode == "OPTION" ||
            opcode == "ADDRESS") {
            continue;
        }
        if (opcode.size() > 4 && opcode.compare(opcode.size() - 4, 4, "_SAT") == 0) opcode.resize(opcode.size() - 4);
        std::vector<std::string> operands;
        std::stringstream rest(line.substr(space + 1, line.find(';') - space - 1));
        std::string operand;
        while (std::getline(rest, operand, ',')) operands.push_back(trim(operand));
        if (operands.empty()) return line;

        // An operand: its register (a temporary or not) and its swizzle or write mask.
        struct Operand {
            std::string name;
            std::string components;
        };
        auto parse = [&](std::string text) {
            if (!text.empty() && text[0] == '-') text.erase(0, 1);
            const size_t end = text.find_first_of(".[");
            Operand parsed{text.substr(0, end), ""};
            const size_t dot = text.rfind('.');
            const std::string after = dot == std::string::npos ? "" : text.substr(dot + 1);
            if (!after.empty() && after.size() <= 4 && after.find_first_not_of("xyzw") == std::string::npos) {
                parsed.components = after;
            }
            return parsed;
        };
        const Operand destination = parse(operands[0]);
        const std::string mask = destination.components.empty() ? "xyzw" : destination.components;
        std::vector<Operand> sources;
        for (size_t i = 1; i < operands.size(); ++i) sources.push_back(parse(operands[i]));
        const bool isTexture = opcode == "TEX" || opcode == "TXP" || opcode == "TXB";
        if (isTexture) sources.resize(1);

        // The state of the component a source gives to a lane.
        auto read = [&](const Operand& source, int laneIndex) {
            const auto found = temps.find(source.name);
            if (found == temps.end()) return kDefined;
            const std::string& swizzle = source.components;
            const char c = swizzle.empty() ? "xyzw"[laneIndex] : swizzle.size() == 1 ? swizzle[0] : swizzle[laneIndex];
            return found->second[lane(c)];
        };
        for (const Operand& source : sources) {
            const auto found = temps.find(source.name);
            if (found != temps.end() && found->second == std::array<State, 4>{}) return line;
        }
        std::array<State, 4> result = {kDefined, kDefined, kDefined, kDefined};
        if (kLanewise.count(opcode)) {
            for (char c : mask) {
                for (const Operand& source : sources) {
                    if (read(source, lane(c)) != kDefined) result[lane(c)] = kDerived;
                }
            }
        } else {
            // Components read: three for DP3, XPD and a texture read, four for DP4 and a projective read, one
            // for scalar instructions.
            int count = opcode == "DP4" || opcode == "TXP" || opcode == "TXB" ? 4 : kScalar.count(opcode) ? 1 : 3;
            if (opcode == "TEX") count = 2;
            for (const Operand& source : sources) {
                for (int i = 0; i < count; ++i) {
                    if (read(source, i) != kDefined) return line;
                }
            }
        }
        if (opcode == "ARL") continue;
        const auto target = temps.find(destination.name);
        for (char c : mask) {
            if (target != temps.end()) {
                target->second[lane(c)] = result[lane(c)];
            } else if (result[lane(c)] != kDefined) {
                return line;  // an output written from a component nothing defined
            }
        }
    }
    return "";
}

// ---------------------------------------------------------------------------------------------------------------
// Vertex programs
// ---------------------------------------------------------------------------------------------------------------

TEST(GFXVertexProgramText, KeyZeroWritesTheTransformColourAndCoordinates) {
    const std::vector<std::string> expected = {
        "!!ARBvp1.0",
        "ATTRIB aPosition = vertex.position;",
        "ATTRIB aNormal = vertex.normal;",
        "ATTRIB aTexCoord0 = vertex.texcoord[0];",
        "PARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];",
        "PARAM uVPModelViewProjRow1 = state.matrix.mvp.row[1];",
        "PARAM uVPModelViewProjRow2 = state.matrix.mvp.row[2];",
        "PARAM uVPModelViewProjRow3 = state.matrix.mvp.row[3];",
        "PARAM uVPConstant0 = { 3.0, 2.0, 1.0, 0.0 };",
        "PARAM uVPEmissive = state.material.emission;",
        "OUTPUT vColor = result.color;",
        "OUTPUT vTexCoord0 = result.texcoord[0];",
        "OUTPUT vTexCoord1 = result.texcoord[1];",
        "OUTPUT vTexCoord2 = result.texcoord[2];",
        "OUTPUT vTexCoord3 = result.texcoord[3];",
        "TEMP rTmp1;",
        "TEMP rTmp2;",
        "TEMP rTmp3;",
        "TEMP rTmp4;",
        "TEMP rObjPos;",
        "MOV rObjPos, aPosition;",
        "MOV rTmp4,   aNormal;",
        "DP4 rTmp1.x, uVPModelViewProjRow0, rObjPos;",
        "DP4 rTmp1.y, uVPModelViewProjRow1, rObjPos;",
        "DP4 rTmp1.z, uVPModelViewProjRow2, rObjPos;",
        "DP4 rTmp1.w, uVPModelViewProjRow3, rObjPos;",
        "MOV result.position, rTmp1;",
        "MOV vColor,   uVPEmissive;",
        "MOV vColor.w, uVPConstant0.z;",
        "MOV vTexCoord0,    aTexCoord0;",
        "MOV vTexCoord1,    aTexCoord0;",
        "MOV vTexCoord2,    aTexCoord0;",
        "MOV vTexCoord3,    aTexCoord0;",
        "END",
    };
    ASSERT_EQ(expected.size(), 34u);
    uint32_t matrices = 7;
    EXPECT_EQ(VertexText(0, 4, 96, &matrices), Joined(expected));  // "END" without a line feed
    EXPECT_EQ(matrices, 0u);
    // Eight units still give four stages; two units give two.
    EXPECT_EQ(VertexText(0, 8), Joined(expected));
    const std::string two = VertexText(0, 2);
    EXPECT_EQ(Lines(two).size(), 30u);
    EXPECT_TRUE(Has(two, "MOV vTexCoord1,    aTexCoord0;"));
    EXPECT_EQ(two.find("vTexCoord2"), std::string::npos);
}

TEST(GFXVertexProgramText, SkinningPaletteFollowsTheParameterBudget) {
    // Key 1: one influence. Six parameters come first (four projection rows, the constant, the emissive
    // colour), so 96 leave 30 matrices; from 256 on the palette keeps 64.
    struct Case {
        uint32_t parameters;
        uint32_t matrices;
        const char* palette;
    } cases[] = {
        {96, 30, "PARAM uVPSkinMatrices[] = { program.local[2..91] };"},
        {256, 64, "PARAM uVPSkinMatrices[] = { program.local[2..193] };"},
        {4096, 64, "PARAM uVPSkinMatrices[] = { program.local[2..193] };"},
        {9, 1, "PARAM uVPSkinMatrices[] = { program.local[2..4] };"},
        {8, 0, nullptr},  // two parameters left: no palette
        {0, 0, nullptr},
    };
    for (const Case& c : cases) {
        uint32_t matrices = 99;
        const std::string text = VertexText(1, 4, c.parameters, &matrices);
        EXPECT_EQ(matrices, c.matrices) << c.parameters;
        if (c.palette) {
            EXPECT_TRUE(Has(text, c.palette)) << c.parameters;
        } else {
            EXPECT_EQ(text.find("uVPSkinMatrices[] ="), std::string::npos) << c.parameters;
        }
    }

    // One influence is not weighted; more are. Five to seven act as four.
    const std::string one = VertexText(1);
    EXPECT_TRUE(Has(one, "ARL a0.x, rTmp1.x;"));
    EXPECT_FALSE(Has(one, "MUL rObjPos, rObjPos, aWeight.x;"));
    EXPECT_TRUE(Has(VertexText(2), "MUL rObjPos, rObjPos, aWeight.x;"));
    const std::string four = VertexText(4);
    EXPECT_TRUE(Has(four, "ARL a0.x,       rTmp1.w;"));
    EXPECT_TRUE(Has(four, "MAD rObjPos,    rTmp3,    aWeight.w,     rObjPos;"));
    for (uint64_t skin = 5; skin <= 7; ++skin) EXPECT_EQ(VertexText(skin), four) << skin;
}

TEST(GFXVertexProgramText, CoordinateSourcesAndLightsOfPerPixelPasses) {
    // Lightmap and a second coordinate set: stage 0 reads the lightmap set (texcoord[0]), stage 1 the base set
    // (texcoord[1]), stage 2 the second set (texcoord[2]).
    const std::string text = VertexText(Bits({22, 26}));
    for (const char* line : {"ATTRIB aTexCoord0 = vertex.texcoord[1];", "ATTRIB aLmpCoord = vertex.texcoord[0];",
                             "ATTRIB aTexCoord1 = vertex.texcoord[2];", "MOV vTexCoord0,    aLmpCoord;",
                             "MOV vTexCoord1,    aTexCoord0;", "MOV vTexCoord2,    aTexCoord1;",
                             "MOV vTexCoord3,    aTexCoord0;"}) {
        EXPECT_TRUE(Has(text, line)) << line;
    }
    // Without the lightmap the second set goes to stage 1.
    EXPECT_TRUE(Has(VertexText(Bits({26})), "MOV vTexCoord1,    aTexCoord1;"));

    // Light counts with per-pixel lighting: no light code or parameters, the colour still through rTmp1.
    const std::string perPixel = VertexText(Bits({3, 5, 32, 8}));
    EXPECT_EQ(perPixel.find("uVPLight"), std::string::npos);
    const std::string tail = "MOV rTmp1, uVPEmissive;\nMOV rTmp1.w, uVPConstant0.z;\nMOV vColor, rTmp1;\n";
    EXPECT_NE(perPixel.find(tail), std::string::npos);
    EXPECT_TRUE(Has(perPixel, "OUTPUT vNormal =  result.texcoord[4];"));

    // Lit per vertex: one light of each kind, the point light at the front of its list.
    const std::string lit = VertexText(Bits({3, 5, 32, 34}));
    for (const char* line : {"PARAM uVPLight0Dir = state.light[0].position;", "PARAM uVPLight1Pos = state.light[1].position;",
                             "PARAM uVPLight2Color = state.light[2].diffuse;",
                             "MAD rTmp2.z, -rTmp2.w, uVPLight1Color.w, uVPConstant0.z;",
                             "MUL rTmp2.z, rTmp2.w, uVPLight2Color.w;", "MAD rTmp1, rTmp2.z, uVPLight2Color, rTmp1;"}) {
        EXPECT_TRUE(Has(lit, line)) << line;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Fragment programs
// ---------------------------------------------------------------------------------------------------------------

const std::vector<std::string> kFragmentHeader = {
    "!!ARBfp1.0",
    "OPTION ARB_precision_hint_fastest;",
    "PARAM  uFPConstant1 = { 2.0, 0.5, 0.01, 1.0 };",
    "PARAM  uFPAlphaParams  = program.local[0];",
    "PARAM  uFPEffectParams = program.local[1];",
    "TEMP rOut0;",
    "TEMP rTmp0;",
    "ATTRIB vColor = fragment.color;",
};

std::vector<std::string> WithHeader(std::initializer_list<std::string> lines) {
    std::vector<std::string> all = kFragmentHeader;
    all.insert(all.end(), lines);
    return all;
}

TEST(GFXFragmentProgramText, ExactTextsOfSmallKeys) {
    const std::vector<std::string> white = WithHeader({
        "MOV rOut0, uFPConstant1.w;",
        "MUL rOut0.w, rOut0.w, uFPAlphaParams.w;",
        "MUL rOut0.xyz, rOut0, uFPConstant1.x;",
        "MOV result.color, rOut0;",
        "END",
    });
    ASSERT_EQ(white.size(), 13u);
    EXPECT_EQ(FragmentText(0), Joined(white));

    // Blend mode 1, the vertex colour and one directional light lit per pixel.
    const std::vector<std::string> lit = WithHeader({
        "TEMP   rHalf;",
        "TEX  rOut0, fragment.texcoord[0], texture[0], 2D;",
        "TEMP rEyeSpaceNormal;",
        "ATTRIB vNormal = fragment.texcoord[4];",
        "MOV rEyeSpaceNormal, vNormal;",
        "DP3 rEyeSpaceNormal.w,  rEyeSpaceNormal, rEyeSpaceNormal;",
        "RSQ rEyeSpaceNormal.w,  rEyeSpaceNormal.w;",
        "MUL rEyeSpaceNormal,    rEyeSpaceNormal, rEyeSpaceNormal.w;",
        "TEMP   rTmp1;",
        "TEMP   rTmp2;",
        "MOV rTmp2.xyz, vColor;",
        "PARAM  uFPLight0Dir  = program.local[5];",
        "DP3_SAT rTmp0.y, rEyeSpaceNormal, uFPLight0Dir;",
        "PARAM  uFPLight0Color = program.local[7];",
        "MUL rTmp1, uFPLight0Color, rTmp0.y;",
        "ADD rTmp2.xyz, rTmp1, rTmp2;",
        "MIN     rTmp2.xyz, rTmp2, uFPConstant1.w;",
        "MUL_SAT rOut0.xyz, rOut0, rTmp2;",
        "MUL rOut0.w, rOut0.w, uFPAlphaParams.w;",
        "MUL rOut0.xyz, rOut0, uFPConstant1.x;",
        "MOV result.color, rOut0;",
        "END",
    });
    ASSERT_EQ(lit.size(), 30u);
    EXPECT_EQ(FragmentText(Bits({0, 8, 32})), Joined(lit));

    // The vertex colour alone: white times the interpolated colour.
    EXPECT_TRUE(Has(FragmentText(Bits({8})), "MUL rOut0.xyz, rOut0, vColor;"));
}

TEST(GFXFragmentProgramText, BlendModesAboveTenAndTheAlphaTestBitChangeNothing) {
    std::mt19937_64 random(31);
    for (int i = 0; i < 64; ++i) {
        // Any other features, with a mode of 0.
        const uint64_t key = random() & ~0x3Full & ((1ull << 51) - 1);
        const std::string text = FragmentText(key);
        for (uint64_t mode = 11; mode < 64; ++mode) EXPECT_EQ(FragmentText(key | mode), text) << std::hex << key;
        EXPECT_EQ(FragmentText(key ^ (1ull << 30)), text) << std::hex << key;
    }
}

TEST(GFXFragmentProgramText, StagesOfTheNormalAndSpecularMaps) {
    // Lightmap (stage 0), two effect maps (1, 2), a normal map (3) and a specular map (4): texture coordinates 4
    // carry the eye-space normal, so the specular map is read with the base coordinates.
    const uint64_t full = Bits({1, 21, 15, 14, 17, 32});
    const std::string text = FragmentText(full);
    EXPECT_TRUE(Has(text, "TEX rNormalMap, fragment.texcoord[3], texture[3], 2D;"));
    EXPECT_TRUE(Has(text, "TEX rSpecularMap, rBaseUV, texture[4], 2D;"));
    EXPECT_EQ(text.find("fragment.texcoord[4], texture[4]"), std::string::npos);
    // Projective effect map 0: the base read is projective too.
    EXPECT_TRUE(Has(FragmentText(full | Bits({20})), "TXP rSpecularMap, rBaseUV, texture[4], 2D;"));

    // Below stage 4 the specular map keeps its own coordinates.
    EXPECT_TRUE(Has(FragmentText(Bits({1, 15, 14, 17, 32})), "TEX rSpecularMap, fragment.texcoord[3], texture[3], 2D;"));
    // Range lights alone read no normal map; the specular map takes the normal map's stage.
    const std::string range = FragmentText(Bits({0, 15, 14, 17, 39}));
    EXPECT_EQ(range.find("rNormalMap"), std::string::npos);
    EXPECT_TRUE(Has(range, "TEX rSpecularMap, fragment.texcoord[1], texture[1], 2D;"));
    // Two-channel normal maps decode into the normal with its z rebuilt.
    const std::string twoChannel = FragmentText(Bits({0, 15, 22, 32}));
    EXPECT_TRUE(Has(twoChannel, "TEX rNormalMapHD, fragment.texcoord[1], texture[1], 2D;"));
    EXPECT_TRUE(Has(twoChannel, "RCP rEyeSpaceNormal.z, rEyeSpaceNormal.z;"));
}

// ---------------------------------------------------------------------------------------------------------------
// Every text: no temporary read before it is written
// ---------------------------------------------------------------------------------------------------------------

TEST(GFXProgramText, NoTemporaryIsReadBeforeALineWritesIt) {
    // The scan itself: it finds what it looks for.
    EXPECT_EQ(FindUndefinedRead("!!ARBvp1.0\nTEMP rTmp5;\nOUTPUT vTangent = result.texcoord[6];\n"
                                "DP3 vTangent.x, uVPModelViewRow0, rTmp5;\nEND"),
              "DP3 vTangent.x, uVPModelViewRow0, rTmp5;");
    EXPECT_EQ(FindUndefinedRead("TEMP a;\nTEMP b;\nMOV a.xyz, c;\nMOV b, a;\nMOV result.color, b;\nEND"),
              "MOV result.color, b;");
    EXPECT_EQ(FindUndefinedRead("TEMP a;\nTEMP b;\nMOV a.xyz, c;\nMOV b, a;\nMOV b.w, c;\nMOV result.color, b;\nEND"),
              "");

    // A skinned key with tangent space skins the normal and the tangent without anything else needing the
    // normal; without those lines the tangent outputs would read rTmp4 and rTmp5 unwritten.
    const std::string skinned = VertexText(Bits({1, 21}));
    EXPECT_EQ(FindUndefinedRead(skinned), "");
    EXPECT_TRUE(Has(skinned, "DP3 rTmp5.x, uVPSkinMatrices[a0.x+0], aTangent;"));
    EXPECT_TRUE(Has(skinned, "MAD rTmp4.xyz,  rTmp3,      aWeight.y,   rTmp4;"));
    std::vector<std::string> unskinnedVectors;
    for (const std::string& line : Lines(skinned)) {
        if (line.find("aNormal;") == std::string::npos && line.find("aTangent;") == std::string::npos &&
            line.find(".xyz,") == std::string::npos) {
            unskinnedVectors.push_back(line);
        }
    }
    EXPECT_NE(FindUndefinedRead(Joined(unskinnedVectors)), "");

    std::mt19937_64 random(1031);
    for (int i = 0; i < 1000; ++i) {
        const uint64_t key = random();
        const uint32_t units = 1 + static_cast<uint32_t>(random() % 8);
        const uint32_t parameters = static_cast<uint32_t>(random() % 300);
        const std::string vertex = VertexText(key, units, parameters);
        EXPECT_EQ(FindUndefinedRead(vertex), "") << "vertex key 0x" << std::hex << key << std::dec << ", " << units
                                                 << " units, " << parameters << " parameters";
        const std::string fragment = FragmentText(key);
        EXPECT_EQ(FindUndefinedRead(fragment), "") << "fragment key 0x" << std::hex << key;
        if (HasFailure()) break;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The bounded writer
// ---------------------------------------------------------------------------------------------------------------

TEST(GFXProgramTextWriter, FormatsValuesAndNeverWritesPastItsBuffer) {
    char buffer[64];
    GFXProgramText::Writer out(buffer, sizeof(buffer));
    out.Line("PARAM a[] = {{ program.local[2..{}] }};", 91u);
    out.Line("{}{}x{}", "TEX", -12, 0u);
    out.End();
    EXPECT_FALSE(out.HasFailed());
    EXPECT_STREQ(buffer, "PARAM a[] = { program.local[2..91] };\nTEX-12x0\nEND");
    EXPECT_EQ(out.GetLength(), std::strlen(buffer));

    // A generated text into 40 of 64 bytes: the writer fails, the prefix stays terminated inside the 40 bytes and
    // nothing after them changes.
    std::memset(buffer, 0x5A, sizeof(buffer));
    GFXProgramText::Writer bounded(buffer, 40);
    GFXProgramText::WriteGenericFragmentProgram(bounded, Bits({0, 8, 32}));
    EXPECT_TRUE(bounded.HasFailed());
    EXPECT_STREQ(buffer, "!!ARBfp1.0\n");
    for (size_t i = 40; i < sizeof(buffer); ++i) ASSERT_EQ(buffer[i], 0x5A) << i;
    GFXProgramText::Writer empty(buffer, 0);
    empty.Line("x");
    EXPECT_TRUE(empty.HasFailed());
}

}  // namespace

}  // namespace GFXDeviceProgramTextTestFile
