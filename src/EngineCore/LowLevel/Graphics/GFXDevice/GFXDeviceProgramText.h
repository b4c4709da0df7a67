// The text of the generic GPU programs: the ARB vertex and fragment program that a 64-bit program key asks
// for, written line by line through a bounded writer.
//
// The two generators are templates over their writer so that the same decisions can be written by another
// formatter (the benchmark compares the engine's writer with one); the engine instantiates them with Writer
// in GFXDevice_ProgramText.cpp. A writer offers Line(text) for a line taken as it is, Line(format, values...)
// for a line whose "{}" take the values in turn ("{{" and "}}" stand for braces) and End() for the closing
// "END". Every line ends with a line feed, the text with "END" without one.
//
// Writer never writes past the buffer it is given: a text that does not fit leaves the writer failed with a
// terminated prefix in the buffer. No allocation; any thread, one writer per thread.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {
namespace GFXProgramText {

// Turns a 64-bit program key into the text of a generic ARB vertex or fragment program. Each
// generator unpacks the key with KeyField, works out which inputs and registers the requested
// features need, and writes the text through the writer it is handed. Values pass between the
// written blocks in temporaries such as rTmp1 and rOut0, so the order of the blocks is part of the
// result. The two programs meet at the colour and at texture coordinates 0 to 3, 4, 6 and 7, so
// the two keys of one draw must ask for matching features.
class Writer {
public:
    // capacity counts the terminating zero; a buffer of 0 bytes fails at the first write.
    Writer(char* buffer, uint32_t capacity);

    // A call with one argument picks this overload over the template, so braces in the text are
    // not placeholders. The uVPConstant0 line relies on that: it has single braces, while the
    // palette line, which takes a value, has to double them.
    void Line(const char* text);
    // The comma fold runs left to right: for each value it copies the format up to the next
    // placeholder, then writes the value, and format moves on past that placeholder. With
    // "row[{}];" and 2 it writes "row[", "2" and then the tail "];".
    template <typename... Values>
    void Line(const char* format, Values... values) {
        ((format = AppendLiteral(format), AppendValue(values)), ...);
        // Writes what follows the last placeholder; without it a line would lose its closing text,
        // usually the semicolon.
        AppendLiteral(format);
        Append("\n", 1);
    }
    // Ends the program text, so it has to be the last write of a generator.
    void End();

    // The generators do not test this while they write, and neither reports it, so the caller has
    // to ask after the generator returns and before it uses the text.
    bool HasFailed() const { return m_failed; }
    // Characters written, without the terminating zero.
    uint32_t GetLength() const { return m_length; }

private:
    void Append(const char* bytes, uint32_t count);
    // Copies the format up to its next "{}" (or its end) and returns what follows the placeholder.
    const char* AppendLiteral(const char* format);
    // The overload is chosen by the type of the value: stage, row and light indices are uint32_t
    // and take this one, register names take the const char* one.
    void AppendValue(uint32_t value);
    void AppendValue(int32_t value);
    void AppendValue(const char* text);

    // The writer declares no destructor and does not free this memory; the buffer has to outlive
    // the writer.
    char* m_buffer;
    // Includes the terminating zero, which m_length leaves out, so a text that fits has at most
    // m_capacity - 1 characters.
    uint32_t m_capacity;
    uint32_t m_length = 0;
    bool m_failed = false;
};

// One field of a program key.
inline uint32_t KeyField(uint64_t key, uint32_t firstBit, uint32_t width) {
    // Shifts in 64 bits before narrowing, so fields above bit 31 are reachable: firstBit 32 and
    // width 2 give bits 32 and 33, a value from 0 to 3. The width must stay below 32, since
    // shifting 1u by 32 is undefined.
    return static_cast<uint32_t>(key >> firstBit) & ((1u << width) - 1u);
}

// ---------------------------------------------------------------------------------------------------------------
// Generic vertex programs
// ---------------------------------------------------------------------------------------------------------------

// Writes the vertex program of the key for a device with the given texture units (at most four stages get
// coordinates) and vertex program parameters (which size the skinning palette); returns the palette's matrix
// count (0 without skinning).
//
// A skinned key with tangent space skins the normal and the tangent even when nothing else needs the normal,
// since the tangent-space outputs read both.
template <typename Out>
uint32_t WriteGenericVertexProgram(Out& out, uint64_t key, uint32_t textureUnitCount, uint32_t maxParameters) {
    // The field can hold up to 7, but the weight and matrix index attributes have four components
    // each, so more than four influences could not be addressed by kAddress and kWeight below.
    uint32_t skin = KeyField(key, 0, 3);
    if (skin > 4) skin = 4;
    const uint32_t directionalCount = KeyField(key, 3, 2);
    const uint32_t pointCount = KeyField(key, 5, 2);
    // The range light count and the two front counts sit above bit 31, apart from the other light
    // counts. Each count has two bits, so a kind has at most three lights here.
    const uint32_t rangeCount = KeyField(key, 32, 2);
    const uint32_t pointFrontCount = KeyField(key, 34, 2);
    const uint32_t rangeFrontCount = KeyField(key, 36, 2);
    const bool colorEmissive = KeyField(key, 7, 1) != 0;
    const bool perPixelLighting = KeyField(key, 8, 1) != 0;
    const bool tangentSpace = KeyField(key, 21, 1) != 0;
    const bool lightmap = KeyField(key, 22, 1) != 0;
    const bool colorAlpha = KeyField(key, 23, 1) != 0;
    const bool distanceFog = KeyField(key, 24, 1) != 0;
    const bool heightFog = KeyField(key, 25, 1) != 0;
    const bool secondTexCoords = KeyField(key, 26, 1) != 0;
    const bool vertexSpecular = KeyField(key, 27, 1) != 0;
    const bool eyePositionOutput = KeyField(key, 28, 1) != 0;
    const bool normalOutput = KeyField(key, 29, 1) != 0;
    const bool fogCombineMin = KeyField(key, 30, 1) != 0;
    const bool clipPositionOutput = KeyField(key, 31, 1) != 0;

    // Four is also the number of stages the key describes, and it keeps the stage outputs off
    // texture coordinates 4 to 7, which carry the normal, tangent and position.
    const uint32_t stageCount = textureUnitCount < 4 ? textureUnitCount : 4;
    uint32_t texGen[4];
    bool texMatrix[4];
    bool sphereMap = false;
    bool eyeLinear = false;
    for (uint32_t s = 0; s < 4; ++s) {
        // Three bits per stage from bit 9: two for the generation mode, one for the texture
        // matrix. Stage 2, for example, uses bits 15 and 16 for the mode and bit 17 for the
        // matrix.
        texGen[s] = KeyField(key, 9 + 3 * s, 2);
        texMatrix[s] = KeyField(key, 11 + 3 * s, 1) != 0;
        // Stages the device does not have still fill the arrays but must not set the two flags, or
        // the program would compute an eye position or normal that nothing reads.
        if (s >= stageCount) continue;
        sphereMap = sphereMap || texGen[s] == 1;
        eyeLinear = eyeLinear || texGen[s] == 3;
    }

    const uint32_t lightCount = directionalCount + pointCount + rangeCount;
    // With per-pixel lighting the light count still matters for needsNormal and needsEyePos, but
    // no light parameters or light instructions are written; the fragment program does that work.
    const bool vertexLights = lightCount > 0 && !perPixelLighting;
    const bool needsNormal = directionalCount + pointCount > 0 || sphereMap || perPixelLighting || normalOutput;
    // Tangent space is in this list because the normal and tangent outputs go through the
    // model-view rows, and those rows are declared only when this is true.
    const bool needsEyePos =
        eyePositionOutput || pointCount > 0 || rangeCount > 0 || sphereMap || eyeLinear || tangentSpace;
    const bool fog = distanceFog || heightFog;
    const bool skinNormal = needsNormal || tangentSpace;
    // The coordinate set each stage reads.
    auto source = [&](uint32_t stage) {
        // A lightmap takes vertex coordinate set 0 and moves the base set to 1 and the second set
        // to 2. With both features, stage 0 reads the lightmap set, stage 1 the base set, stage 2
        // the second set and stage 3 the base set again.
        if (lightmap && stage == 0) return "aLmpCoord";
        if (secondTexCoords && stage == (lightmap ? 2u : 1u)) return "aTexCoord1";
        return "aTexCoord0";
    };

    out.Line("!!ARBvp1.0");
    out.Line("ATTRIB aPosition = vertex.position;");
    out.Line("ATTRIB aNormal = vertex.normal;");
    if (lightmap) {
        out.Line("ATTRIB aTexCoord0 = vertex.texcoord[1];");
        out.Line("ATTRIB aLmpCoord = vertex.texcoord[0];");
    } else {
        out.Line("ATTRIB aTexCoord0 = vertex.texcoord[0];");
    }
    if (secondTexCoords) out.Line("ATTRIB aTexCoord1 = vertex.texcoord[{}];", lightmap ? 2u : 1u);
    if (colorEmissive || colorAlpha) out.Line("ATTRIB aColor = vertex.color;");
    if (skin > 0) {
        out.Line("ATTRIB aWeight = vertex.attrib[1];");
        out.Line("ATTRIB aMatrix = vertex.attrib[5];");
    }
    if (tangentSpace) out.Line("ATTRIB aTangent = vertex.attrib[6];");

    // Every parameter line before the palette counts against the device's parameter budget.
    int32_t parameterCount = 0;
    // Writes a declaration and counts it in one step. A new parameter that is written with
    // out.Line directly would not be counted, and the palette below would be sized too large.
    auto param = [&](auto... arguments) {
        out.Line(arguments...);
        ++parameterCount;
    };
    if (needsEyePos) {
        for (uint32_t row = 0; row < 4; ++row) param("PARAM uVPModelViewRow{} = state.matrix.modelview.row[{}];", row, row);
    }
    if (needsNormal) {
        for (uint32_t row = 0; row < 3; ++row) {
            param("PARAM uVPModelViewITRow{} = state.matrix.modelview.invtrans.row[{}];", row, row);
        }
    }
    for (uint32_t row = 0; row < 4; ++row) param("PARAM uVPModelViewProjRow{} = state.matrix.mvp.row[{}];", row, row);
    // Shared constants: x is the number of rows per palette matrix, y the factor 2 of the sphere
    // map, z is one and w is zero. Swizzles build vectors from them, so wwwz is (0, 0, 0, 1).
    param("PARAM uVPConstant0 = { 3.0, 2.0, 1.0, 0.0 };");
    // The fog inputs have fixed slots, local 0 for the matrix row and local 1 for the fog values.
    // The palette starts at local 2 even without fog, so its upload position does not depend on
    // the key.
    if (heightFog) param("PARAM uVPModelMatrixRow1 = program.local[0];");
    if (fog) param("PARAM uVPHeightFogParams = program.local[1];");
    for (uint32_t s = 0; s < stageCount; ++s) {
        // Object-linear generation needs two planes because it produces only the first two
        // coordinates. The eye-linear case below declares all four, since it also produces the
        // third and fourth.
        if (texGen[s] == 2) {
            param("PARAM uVPTexGen{}Row0 = state.texgen[{}].object.s ;", s, s);
            param("PARAM uVPTexGen{}Row1 = state.texgen[{}].object.t ;", s, s);
        } else if (texGen[s] == 3) {
            param("PARAM uVPTexGen{}Row0 = state.texgen[{}].eye.s ;", s, s);
            param("PARAM uVPTexGen{}Row1 = state.texgen[{}].eye.t ;", s, s);
            param("PARAM uVPTexGen{}Row2 = state.texgen[{}].eye.r ;", s, s);
            param("PARAM uVPTexGen{}Row3 = state.texgen[{}].eye.q ;", s, s);
        }
        if (texMatrix[s]) {
            param("PARAM uVPTexMod{}Row0 = state.matrix.texture[{}].row[0] ;", s, s);
            param("PARAM uVPTexMod{}Row1 = state.matrix.texture[{}].row[1] ;", s, s);
        }
    }
    param("PARAM uVPEmissive = state.material.emission;");
    if (vertexLights) {
        if (vertexSpecular) {
            param("PARAM uVPShininess = state.material.shininess;");
            param("PARAM uVPSpecular = state.material.specular;");
        }
        // One running index covers all kinds: directional lights first, then point, then range
        // lights. The fixed-function light slots must be loaded in that order; with 1 directional
        // and 2 point lights, state.light[0] is the directional one.
        for (uint32_t i = 0; i < lightCount; ++i) {
            if (i < directionalCount) {
                param("PARAM uVPLight{}Dir = state.light[{}].position;", i, i);
                param("PARAM uVPLight{}Color = state.light[{}].diffuse;", i, i);
                // Directional lights take a ready half vector from the light state; the half
                // vector of a point light depends on the vertex and is computed in rHalf further
                // down.
                if (vertexSpecular) param("PARAM uVPLight{}Half = state.light[{}].half;", i, i);
            } else {
                param("PARAM uVPLight{}Pos = state.light[{}].position;", i, i);
                param("PARAM uVPLight{}Color = state.light[{}].diffuse;", i, i);
            }
        }
    }
    uint32_t matrixCount = 0;
    if (skin > 0) {
        // The subtraction is signed because the parameters already written may exceed the budget,
        // and the limit is clamped first so that the cast cannot turn a huge value negative.
        const int32_t remaining = static_cast<int32_t>(maxParameters > 0x7FFFFFFFu ? 0x7FFFFFFFu : maxParameters) -
                                  parameterCount;
        if (remaining > 2) {
            // A matrix takes three rows. With 96 parameters and only the six declarations that
            // every key gets, 90 remain, giving 30 matrices in program.local[2..91]. The cap of 64
            // makes local 193 the highest slot used.
            matrixCount = static_cast<uint32_t>(remaining / 3);
            if (matrixCount > 64) matrixCount = 64;
            out.Line("PARAM uVPSkinMatrices[] = {{ program.local[2..{}] }};", 3 * matrixCount + 1);
        }
    }

    out.Line("OUTPUT vColor = result.color;");
    if (fog) out.Line("OUTPUT vFogCoord = result.fogcoord;");
    if (tangentSpace) {
        // These slots are the ones the fragment program reads as vNormal and vTangent, so a change
        // here has to be made there too.
        out.Line("OUTPUT vNormal    = result.texcoord[4];");
        out.Line("OUTPUT vTangent   = result.texcoord[6];");
    } else if (perPixelLighting || normalOutput) {
        out.Line("OUTPUT vNormal =  result.texcoord[4];");
    }
    for (uint32_t s = 0; s < stageCount; ++s) out.Line("OUTPUT vTexCoord{} = result.texcoord[{}];", s, s);
    // Two features share this output. When both are asked for, the clip position wins and the eye
    // position is not written.
    if (eyePositionOutput || clipPositionOutput) out.Line("OUTPUT vEyePos = result.texcoord[7];");

    out.Line("TEMP rTmp1;");
    out.Line("TEMP rTmp2;");
    out.Line("TEMP rTmp3;");
    out.Line("TEMP rTmp4;");
    out.Line("TEMP rObjPos;");
    if (tangentSpace) out.Line("TEMP rTmp5;");
    if (needsEyePos) out.Line("TEMP rEyePos;");
    if (pointCount > 0 && vertexSpecular && !perPixelLighting) out.Line("TEMP rHalf;");

    // Object-space position, normal and tangent.
    if (skin == 0) {
        out.Line("MOV rObjPos, aPosition;");
        out.Line("MOV rTmp4,   aNormal;");
        if (tangentSpace) out.Line("MOV rTmp5, aTangent;");
    } else {
        static const char* const kAddress[4] = {"ARL a0.x, rTmp1.x;", "ARL a0.x,       rTmp1.y;",
                                                "ARL a0.x,       rTmp1.z;", "ARL a0.x,       rTmp1.w;"};
        static const char* const kWeight[4] = {"x", "y", "z", "w"};
        out.Line("ADDRESS  a0;");
        // Turns matrix numbers into row numbers: matrix 5 becomes row 15, and the influence reads
        // palette entries 15, 16 and 17. rTmp1 keeps these row numbers for all influences, so the
        // loop must not use it for anything else.
        out.Line("MUL rTmp1, aMatrix, uVPConstant0.x;");
        // The first influence writes straight into rObjPos, rTmp4 and rTmp5; each later one
        // computes into rTmp3 and is added with its weight. That saves clearing the sums
        // beforehand.
        for (uint32_t j = 0; j < skin; ++j) {
            out.Line(kAddress[j]);
            if (j == 0) {
                out.Line("DP4 rObjPos.x, uVPSkinMatrices[a0.x+0], aPosition;");
                out.Line("DP4 rObjPos.y, uVPSkinMatrices[a0.x+1], aPosition;");
                out.Line("DP4 rObjPos.z, uVPSkinMatrices[a0.x+2], aPosition;");
                // With a single influence the weight attribute is not applied at all, so the
                // vertex follows its one matrix fully.
                if (skin > 1) out.Line("MUL rObjPos, rObjPos, aWeight.x;");
            } else {
                out.Line("DP4 rTmp3.x, uVPSkinMatrices[a0.x+0], aPosition;");
                out.Line("DP4 rTmp3.y, uVPSkinMatrices[a0.x+1], aPosition;");
                out.Line("DP4 rTmp3.z, uVPSkinMatrices[a0.x+2], aPosition;");
                // Both branches add the influence in the same way; the written lines differ only
                // in their spacing.
                if (j < 3) {
                    out.Line("MAD rObjPos,    rTmp3,      aWeight.{},   rObjPos;", kWeight[j]);
                } else {
                    out.Line("MAD rObjPos,    rTmp3,    aWeight.w,     rObjPos;");
                }
            }
            // The normal, then the tangent, through the same rows.
            for (uint32_t vector = 0; vector < 2; ++vector) {
                // Each vector is skipped on its own condition, so a key without tangent space
                // never mentions rTmp5, which is declared only for tangent space.
                if (vector == 0 ? !skinNormal : !tangentSpace) continue;
                const char* const target = vector == 0 ? "rTmp4" : "rTmp5";
                const char* const input = vector == 0 ? "aNormal" : "aTangent";
                // The first influence is computed in place; later ones go to rTmp3 so that the sum
                // in the target register survives.
                const char* const rows = j == 0 ? target : "rTmp3";
                out.Line("DP3 {}.x, uVPSkinMatrices[a0.x+0], {};", rows, input);
                out.Line("DP3 {}.y, uVPSkinMatrices[a0.x+1], {};", rows, input);
                out.Line("DP3 {}.z, uVPSkinMatrices[a0.x+2], {};", rows, input);
                if (j == 0) {
                    if (skin > 1) out.Line("MUL {}.xyz, {}, aWeight.x;", target, target);
                } else {
                    out.Line("MAD {}.xyz,  rTmp3,      aWeight.{},   {};", target, kWeight[j], target);
                }
            }
        }
        // The palette rows yield x, y and z only, and the weighting touched an unset w. The
        // original w has to be put back before the projection rows, whose translation is
        // multiplied by it.
        out.Line("MOV rObjPos.w, aPosition.w;");
        out.Line("MOV rTmp4.w, aNormal.w;");
    }

    // Clip and eye positions, eye-space normal.
    out.Line("DP4 rTmp1.x, uVPModelViewProjRow0, rObjPos;");
    out.Line("DP4 rTmp1.y, uVPModelViewProjRow1, rObjPos;");
    out.Line("DP4 rTmp1.z, uVPModelViewProjRow2, rObjPos;");
    out.Line("DP4 rTmp1.w, uVPModelViewProjRow3, rObjPos;");
    if (clipPositionOutput) out.Line("MOV vEyePos, rTmp1;");
    if (needsEyePos) {
        out.Line("DP4 rEyePos.x, uVPModelViewRow0, rObjPos;");
        out.Line("DP4 rEyePos.y, uVPModelViewRow1, rObjPos;");
        out.Line("DP4 rEyePos.z, uVPModelViewRow2, rObjPos;");
        out.Line("DP4 rEyePos.w, uVPModelViewRow3, rObjPos;");
        if (eyePositionOutput && !clipPositionOutput) out.Line("MOV vEyePos, rEyePos;");
    }
    // From here on rTmp3 is the unit normal in eye space, which the lights, the sphere map and the
    // normal output read; nothing after this block may overwrite it. rTmp4 still holds the
    // object-space normal.
    if (needsNormal) {
        out.Line("DP3 rTmp3.x, uVPModelViewITRow0, rTmp4;");
        out.Line("DP3 rTmp3.y, uVPModelViewITRow1, rTmp4;");
        out.Line("DP3 rTmp3.z, uVPModelViewITRow2, rTmp4;");
        out.Line("DP3 rTmp3.w, rTmp3,   rTmp3;");
        out.Line("RSQ rTmp3.w, rTmp3.w;");
        out.Line("MUL rTmp3,   rTmp3,   rTmp3.w;");
    }
    out.Line("MOV result.position, rTmp1;");

    // Fog coordinate, never negative.
    if (heightFog && !distanceFog) {
        out.Line("DP4 rTmp1.y, uVPModelMatrixRow1, rObjPos;");
        out.Line("SUB rTmp1.x,     uVPHeightFogParams.x, rTmp1.y;");
        out.Line("MUL rTmp1.x,     rTmp1.x, uVPHeightFogParams.y;");
        out.Line("MAX vFogCoord.x, rTmp1.x, uVPConstant0.w;");
    } else if (distanceFog && !heightFog) {
        out.Line("ADD rTmp1.x,     rTmp1.w, uVPHeightFogParams.z;");
        out.Line("MAX vFogCoord.x, rTmp1.x, uVPConstant0.w;");
    } else if (fog) {
        out.Line("DP4 rTmp1.y, uVPModelMatrixRow1, rObjPos;");
        out.Line("SUB rTmp1.x, uVPHeightFogParams.x, rTmp1.y;");
        out.Line("MUL rTmp1.x, rTmp1.x, uVPHeightFogParams.y;");
        out.Line("MAX rTmp1.x, rTmp1.x, uVPConstant0.w;");
        out.Line("ADD rTmp1.y, rTmp1.w, uVPHeightFogParams.z;");
        // The minimum needs both terms clamped, or a negative distance term would come through.
        // The maximum needs no second clamp because the height term is already at least 0: terms
        // of 3 and -2 give 0 with the minimum and 3 with the maximum.
        if (fogCombineMin) {
            out.Line("MAX rTmp1.y,     rTmp1.y, uVPConstant0.w;");
            out.Line("MIN vFogCoord.x, rTmp1.x, rTmp1.y;");
        } else {
            out.Line("MAX vFogCoord.x, rTmp1.x, rTmp1.y;");
        }
    }

    // Normal outputs.
    if (tangentSpace) {
        out.Line("DP3 vNormal.x, uVPModelViewRow0, rTmp4;");
        out.Line("DP3 vNormal.y, uVPModelViewRow1, rTmp4;");
        out.Line("DP3 vNormal.z, uVPModelViewRow2, rTmp4;");
        out.Line("DP3 vTangent.x, uVPModelViewRow0, rTmp5;");
        out.Line("DP3 vTangent.y, uVPModelViewRow1, rTmp5;");
        out.Line("DP3 vTangent.z, uVPModelViewRow2, rTmp5;");
        // The w of the tangent passes through untransformed, because the fragment program
        // multiplies the bitangent by it and so takes its handedness from it.
        out.Line("MOV vTangent.w, aTangent.w;");
    } else if (perPixelLighting || normalOutput) {
        out.Line("MOV vNormal, rTmp3;");
    }

    // Colour: the emissive colour (or the vertex colour) plus the per-vertex lights.
    if (lightCount > 0) {
        // rTmp1 is the running sum of the colour. Under per-pixel lighting the loop below does not
        // run, and the sum stays at this starting colour.
        out.Line(colorEmissive ? "MOV rTmp1, aColor;" : "MOV rTmp1, uVPEmissive;");
        for (uint32_t i = 0; vertexLights && i < lightCount; ++i) {
            if (i < directionalCount) {
                if (vertexSpecular) {
                    // The diffuse factor goes to y and the specular one to z, so a single MAX
                    // clamps both before POW, which must not see a negative base.
                    out.Line("DP3 rTmp4.y, rTmp3, uVPLight{}Dir;", i);
                    out.Line("DP3 rTmp4.z, rTmp3, uVPLight{}Half;", i);
                    out.Line("MAX rTmp4,   rTmp4, uVPConstant0.w;");
                    out.Line("POW rTmp4.z, rTmp4.z, uVPShininess.x;");
                    out.Line("MUL rTmp2, rTmp4.y, uVPLight{}Color;", i);
                    out.Line("MAD rTmp4, rTmp4.z, uVPSpecular, rTmp2;");
                    out.Line("ADD rTmp1, rTmp1, rTmp4;");
                } else {
                    out.Line("DP3 rTmp4.w, rTmp3, uVPLight{}Dir;", i);
                    out.Line("MAX rTmp4.w, rTmp4.w, uVPConstant0.w;");
                    out.Line("MAD rTmp1, rTmp4.w, uVPLight{}Color, rTmp1;", i);
                }
                continue;
            }
            // Distance d and attenuation: 1 - (d x inverse range)^2, or (1 - d x inverse range)^2 for the
            // lights at the front of their list; both clamped at 0.
            const bool point = i < directionalCount + pointCount;
            const uint32_t indexInKind = point ? i - directionalCount : i - directionalCount - pointCount;
            // The front flag is not stored per light; it follows from the position within the
            // kind. Lights with the squared falloff must therefore be loaded first among the point
            // lights and first among the range lights.
            const bool front = indexInKind < (point ? pointFrontCount : rangeFrontCount);
            // Builds the vector to the light, then the inverse distance. The direction is scaled
            // to unit length while the register still holds 1 / d; only after that does RCP turn
            // it into d.
            out.Line("SUB rTmp4, uVPLight{}Pos, rEyePos;", i);
            out.Line("DP3 rTmp2.w, rTmp4,   rTmp4;");
            out.Line("RSQ rTmp2.w, rTmp2.w;");
            if (point) out.Line("MUL rTmp4, rTmp4, rTmp2.w;");
            out.Line("RCP rTmp2.w, rTmp2.w;");
            if (front) {
                // The w of the light colour holds the inverse range. At distance 5 with range 10
                // this gives 0.25, against 0.75 in the other branch. The clamp must precede the
                // squaring: at distance 15 the value is -0.5, and squaring it would light the
                // vertex again.
                out.Line("MAD rTmp2.z, -rTmp2.w, uVPLight{}Color.w, uVPConstant0.z;", i);
                out.Line("MAX rTmp2.z, rTmp2.z, uVPConstant0.w;");
                out.Line("MUL rTmp2.z, rTmp2.z, rTmp2.z;");
            } else {
                out.Line("MUL rTmp2.z, rTmp2.w, uVPLight{}Color.w;", i);
                out.Line("MAD rTmp2.z, -rTmp2.z, rTmp2.z, uVPConstant0.z;");
                out.Line("MAX rTmp2.z, rTmp2.z, uVPConstant0.w;");
            }
            // Range lights add their colour by distance alone, without the normal, which is why
            // they do not count toward needsNormal.
            if (!point) {
                out.Line("MAD rTmp1, rTmp2.z, uVPLight{}Color, rTmp1;", i);
            } else if (vertexSpecular) {
                // The viewer is at the origin of eye space, so the negated unit eye position
                // points toward it; adding the light direction and normalizing gives the half
                // vector.
                out.Line("DP3 rHalf.w, rEyePos, rEyePos;");
                out.Line("RSQ rHalf.w, rHalf.w;");
                out.Line("MAD rHalf,  -rEyePos, rHalf.w, rTmp4;");
                out.Line("DP3 rHalf.w, rHalf,   rHalf;");
                out.Line("RSQ rHalf.w, rHalf.w;");
                out.Line("MUL rHalf,   rHalf,   rHalf.w;");
                out.Line("DP3 rTmp4.y, rTmp3, rTmp4;");
                out.Line("DP3 rTmp4.z, rTmp3, rHalf;");
                out.Line("MAX rTmp4, rTmp4, uVPConstant0.w;");
                out.Line("POW rTmp4.z, rTmp4.z, uVPShininess.x;");
                // Attenuation is applied after POW, so that it scales the highlight linearly
                // instead of being raised to the shininess. It covers the diffuse y and the
                // specular z together.
                out.Line("MUL rTmp4, rTmp4, rTmp2.z;");
                out.Line("MUL rTmp2, rTmp4.y, uVPLight{}Color;", i);
                out.Line("MAD rTmp4, rTmp4.z, uVPSpecular, rTmp2;");
                out.Line("ADD rTmp1, rTmp1, rTmp4;");
            } else {
                out.Line("DP3 rTmp4.w, rTmp3, rTmp4;");
                out.Line("MAX rTmp4.w, rTmp4.w, uVPConstant0.w;");
                out.Line("MUL rTmp4, rTmp4, rTmp2.z;");
                out.Line("MAD rTmp1, rTmp4.w, uVPLight{}Color, rTmp1;", i);
            }
        }
        // Must follow the lights: their lines add all four components, and the w of a point or
        // range colour is an inverse range, not an alpha.
        out.Line(colorAlpha ? "MOV rTmp1.w, aColor.w;" : "MOV rTmp1.w, uVPConstant0.z;");
        out.Line("MOV vColor, rTmp1;");
    } else {
        if (normalOutput) out.Line("MOV vNormal, rTmp3;");
        out.Line(colorEmissive ? "MOV vColor, aColor;" : "MOV vColor,   uVPEmissive;");
        out.Line(colorAlpha ? "MOV vColor.w, aColor.w;" : "MOV vColor.w, uVPConstant0.z;");
    }

    // Texture coordinates of each stage: generated (sphere map, object or eye linear) or read, then through
    // the stage's texture matrix, which transforms the first two coordinates only.
    for (uint32_t s = 0; s < stageCount; ++s) {
        const char* const input = source(s);
        switch (texGen[s]) {
            case 1:
                // Reflects the unit eye vector at the normal, adds 1 to z, and maps x and y by
                // half their ratio to the length plus 0.5. For an eye vector (0, 0, -1) and a
                // normal (0, 0, 1) the reflection is (0, 0, 1), the sum (0, 0, 2), and the
                // coordinates are (0.5, 0.5), the middle of the map.
                out.Line("DP3 rTmp4.w, rEyePos, rEyePos;");
                out.Line("RSQ rTmp4.w, rTmp4.w;");
                out.Line("MUL rTmp4, rEyePos, rTmp4.w;");
                out.Line("DP3 rTmp4.w, -rTmp4, rTmp3 ;");
                out.Line("MUL rTmp4.w, rTmp4.w, uVPConstant0.y;");
                out.Line("MAD rTmp4,   rTmp4.w, rTmp3, rTmp4;");
                out.Line("ADD rTmp4,   rTmp4, uVPConstant0.wwzw;");
                out.Line("DP3 rTmp4.w, rTmp4, rTmp4;");
                out.Line("RSQ rTmp4.w, rTmp4.w;");
                out.Line("RCP rTmp2,    uVPConstant0.y;");
                out.Line("MUL rTmp4.xy, rTmp4, rTmp2;");
                out.Line("MAD rTmp4.xy, rTmp4.w, rTmp4, rTmp2;");
                out.Line("MOV rTmp4.zw, uVPConstant0.wzwz;");
                break;
            case 2:
                // Sets z to 0 and w to 1 first, since only x and y are generated and a projective
                // lookup divides by w.
                out.Line("MOV rTmp4, uVPConstant0.wwwz;");
                out.Line("DP4 rTmp4.x, rObjPos, uVPTexGen{}Row0;", s);
                out.Line("DP4 rTmp4.y, rObjPos, uVPTexGen{}Row1;", s);
                break;
            case 3:
                // Keeps all four generated coordinates, so that a projective lookup in the
                // fragment program has a w to divide by.
                out.Line("DP4 rTmp4.x, rEyePos, uVPTexGen{}Row0;", s);
                out.Line("DP4 rTmp4.y, rEyePos, uVPTexGen{}Row1;", s);
                out.Line("DP4 rTmp4.z, rEyePos, uVPTexGen{}Row2;", s);
                out.Line("DP4 rTmp4.w, rEyePos, uVPTexGen{}Row3;", s);
                break;
            default:
                break;
        }
        if (texGen[s] != 0) {
            // The copy supplies z and w, then the matrix lines replace x and y. They read rTmp4
            // again because a vertex program cannot read its outputs.
            out.Line("MOV vTexCoord{}, rTmp4;", s);
            if (texMatrix[s]) {
                out.Line("DP4 vTexCoord{}.x, rTmp4, uVPTexMod{}Row0;", s, s);
                out.Line("DP4 vTexCoord{}.y, rTmp4, uVPTexMod{}Row1;", s, s);
            }
        } else if (texMatrix[s]) {
            // The matrix lines set x and y only, so z and w get 0 and 1 here.
            out.Line("MOV vTexCoord{}, uVPConstant0.wwwz;", s);
            out.Line("DP4 vTexCoord{}.x, {}, uVPTexMod{}Row0;", s, input, s);
            out.Line("DP4 vTexCoord{}.y, {}, uVPTexMod{}Row1;", s, input, s);
        } else {
            out.Line("MOV vTexCoord{},    {};", s, input);
        }
    }
    out.End();
    // The caller must not let vertices refer to more matrices than this; the count shrinks as
    // lights, fog and texture generation take up parameters.
    return matrixCount;
}

// ---------------------------------------------------------------------------------------------------------------
// Generic fragment programs
// ---------------------------------------------------------------------------------------------------------------

// Writes the fragment program of the key. Blend modes above 10 write the text of mode 0, and the alpha-test bit
// changes nothing. A specular map on stage 4 or above is read with the base coordinates, since texture
// coordinates 4 to 7 carry the eye-space normal, tangent and position.
template <typename Out>
void WriteGenericFragmentProgram(Out& out, uint64_t key) {
    uint32_t mode = KeyField(key, 0, 6);
    if (mode > 10) mode = 0;
    const bool vertexAlpha = KeyField(key, 6, 1) != 0;
    const bool effectMap0Rectangle = KeyField(key, 7, 1) != 0;
    const bool vertexColor = KeyField(key, 8, 1) != 0;
    const bool fogOption = KeyField(key, 9, 1) != 0;
    const bool alphaModeOpacity = KeyField(key, 10, 1) != 0;
    const bool colorAndNormalOutput = KeyField(key, 11, 1) != 0;
    const bool depthOutput = KeyField(key, 12, 1) != 0;
    const bool normalOutput = KeyField(key, 13, 1) != 0;
    const bool specularMapping = KeyField(key, 14, 1) != 0;
    const bool normalMapping = KeyField(key, 15, 1) != 0;
    const bool steppedLighting = KeyField(key, 16, 1) != 0;
    const bool specular = KeyField(key, 17, 1) != 0;
    const bool normalMapOnBaseUV = KeyField(key, 18, 1) != 0;
    const bool specularMapOnBaseUV = KeyField(key, 19, 1) != 0;
    const bool effectMap0Projective = KeyField(key, 20, 1) != 0;
    const bool lightmap = KeyField(key, 21, 1) != 0;
    const bool twoChannelNormalMap = KeyField(key, 22, 1) != 0;
    const bool alphaModeMasked = KeyField(key, 23, 1) != 0;
    const bool fresnelAlpha = KeyField(key, 24, 1) != 0;
    const bool fresnelInverseAlpha = KeyField(key, 26, 1) != 0;
    const bool effectMapIntensityBlend = KeyField(key, 28, 1) != 0;
    const bool normalMapIntensityBlend = KeyField(key, 29, 1) != 0;
    const bool effectMap1Projective = KeyField(key, 31, 1) != 0;
    // The light fields are wider than in the vertex key, three bits for directional and four for
    // point and range lights, so a count must be packed for the right program.
    const uint32_t directionalCount = KeyField(key, 32, 3);
    const uint32_t pointCount = KeyField(key, 35, 4);
    const uint32_t rangeCount = KeyField(key, 39, 4);
    const uint32_t pointFrontCount = KeyField(key, 43, 4);
    const uint32_t rangeFrontCount = KeyField(key, 47, 4);

    const uint32_t lightCount = directionalCount + pointCount + rangeCount;
    const bool lit = lightCount > 0;
    // Each of the four bits switches on the Fresnel term and its colour blend. Only bits 24 and 26
    // also act on the alpha.
    const bool fresnel = fresnelAlpha || KeyField(key, 25, 1) != 0 || fresnelInverseAlpha || KeyField(key, 27, 1) != 0;
    // The lightmap occupies stage 0, which pushes each effect map up by one stage.
    const uint32_t m0 = lightmap ? 1 : 0;  // the first effect stage
    const uint32_t m1 = m0 + 1;
    // rBaseUV exists when the base coordinates are not simply texture coordinate 0: the lightmap
    // moves them to another set, and modes 5 and 10 shift them per pixel. Normal and specular maps
    // on the base coordinates then read the same shifted position.
    const bool baseUV = lightmap || mode == 5 || mode == 10;
    const bool tangentFrame = normalMapping || mode == 10;
    // TXP divides the coordinates by their fourth component, which projected maps need.
    const char* const tex0 = effectMap0Projective ? "TXP" : "TEX";
    const char* const tex1 = effectMap1Projective ? "TXP" : "TEX";
    const char* const target0 = effectMap0Rectangle ? "RECT" : "2D";
    const bool eyePosition = depthOutput || mode == 10 || pointCount + rangeCount > 0;
    const bool shadingNormal = fresnel || mode == 10 || lit || normalOutput || colorAndNormalOutput;

    out.Line("!!ARBfp1.0");
    out.Line("OPTION ARB_precision_hint_fastest;");
    // Without this option the program may not write result.color[1].
    if (colorAndNormalOutput) out.Line("OPTION ARB_draw_buffers;");
    if (fogOption) out.Line("OPTION ARB_fog_exp;");
    // Serves as the flat tangent-space normal and as the viewing axis of the Fresnel term, so it
    // is declared only for those two uses.
    if (fresnel || normalMapIntensityBlend) out.Line("PARAM  uFPConstant0 = { 0.0, 0.0, 1.0, 0.0 };");
    out.Line("PARAM  uFPConstant1 = { 2.0, 0.5, 0.01, 1.0 };");
    // w is the opacity. z is used as the zero of the lighting, both as the black starting colour
    // and as the floor of the attenuation, so it has to be loaded as 0.
    out.Line("PARAM  uFPAlphaParams  = program.local[0];");
    out.Line("PARAM  uFPEffectParams = program.local[1];");
    out.Line("TEMP rOut0;");
    out.Line("TEMP rTmp0;");
    if (baseUV) out.Line("TEMP rBaseUV;");
    out.Line("ATTRIB vColor = fragment.color;");

    if (eyePosition) out.Line("ATTRIB vEyePos = fragment.texcoord[7];");
    if (pointCount > 0 && specular) {
        out.Line("TEMP rNormalizedEyePos;");
        // This unit vector points from the viewer to the pixel, hence it is subtracted from the
        // light direction when the half vector is built.
        out.Line("DP3 rNormalizedEyePos.w, vEyePos, vEyePos;");
        out.Line("RSQ rNormalizedEyePos.w, rNormalizedEyePos.w;");
        out.Line("MUL rNormalizedEyePos,   vEyePos, rNormalizedEyePos.w;");
    }
    if (tangentFrame) {
        out.Line("TEMP   rNormal;");
        out.Line("TEMP   rBitangent;");
        out.Line("TEMP   rTangent;");
        out.Line("ATTRIB vNormal    = fragment.texcoord[4];");
        out.Line("ATTRIB vTangent   = fragment.texcoord[6];");
        // Interpolation shortens the vectors, so each is brought back to unit length. The
        // bitangent is the cross product of tangent and normal, multiplied by the tangent's w for
        // its direction.
        out.Line("DP3 rNormal.w,    vNormal,        vNormal;");
        out.Line("RSQ rNormal.w,    rNormal.w;");
        out.Line("MUL rNormal,      vNormal,        rNormal.w;");
        out.Line("DP3 rTangent.w,   vTangent,       vTangent;");
        out.Line("RSQ rTangent.w,   rTangent.w;");
        out.Line("MUL rTangent,     vTangent,       rTangent.w;");
        out.Line("XPD rBitangent.xyz, rTangent,   rNormal;");
        out.Line("MUL rBitangent.xyz, rBitangent, vTangent.w;");
    }
    if (directionalCount + pointCount > 0) out.Line("TEMP   rHalf;");
    if (lightmap) {
        out.Line("TEMP rLightMap;");
        out.Line("TEX  rLightMap, fragment.texcoord[0], texture[0], 2D;");
    }
    if (mode == 7) out.Line("TEMP rBurstMap;");
    if (mode == 9) out.Line("TEMP rOverlayMap;");

    // Base colour: the effect maps combined by the blend mode.
    switch (mode) {
        case 0:
            if (baseUV) out.Line("MOV rBaseUV, fragment.texcoord[{}];", m0);
            // Without effect maps the base is white with full alpha, so the later multiplications
            // by light and opacity pass through unchanged.
            out.Line("MOV rOut0, uFPConstant1.w;");
            break;
        case 5:
            // Modes 5 and 10 swap the stages: effect map 1 is read first, from the first effect
            // stage, because it shifts the coordinates of effect map 0 on the next one.
            out.Line("{}  rOut0, fragment.texcoord[{}], texture[{}], 2D;", tex1, m0, m0);
            // The shift is (x - y, y - x) of the sample, with z and w cancelling to 0. A sample of
            // (0.7, 0.3) with both scales 0.1 moves the coordinates by (0.04, -0.04) and leaves
            // the fourth one intact for a projective read.
            out.Line("SUB  rBaseUV, rOut0.xyzw, rOut0.yxzw;");
            out.Line("MAD  rBaseUV, rBaseUV, uFPEffectParams.xyzz, fragment.texcoord[{}];", m1);
            out.Line("{}  rOut0, rBaseUV, texture[{}], {};", tex0, m1, target0);
            break;
        case 10:
            // Brings the view vector into tangent space and normalizes it. The height sample,
            // scaled and biased, then moves the coordinates along it: height 0.5 with scale 0.04
            // and bias -0.02 gives 0, so that height stays in place.
            out.Line("DP3 rTmp0.x, rTangent,  -vEyePos;");
            out.Line("DP3 rTmp0.y, rBitangent, vEyePos;");
            out.Line("DP3 rTmp0.z, rNormal,    vEyePos;");
            out.Line("DP3 rTmp0.w, rTmp0, rTmp0;");
            out.Line("RSQ rTmp0.w, rTmp0.w;");
            out.Line("MUL rTmp0,   rTmp0, rTmp0.w;");
            out.Line("{}  rOut0, fragment.texcoord[{}], texture[{}], 2D;", tex1, m0, m0);
            out.Line("MAD rOut0, rOut0.x, uFPEffectParams.x, uFPEffectParams.y;");
            out.Line("MAD rBaseUV, rOut0, rTmp0, fragment.texcoord[{}];", m1);
            out.Line("{}  rOut0, rBaseUV, texture[{}], {};", tex0, m1, target0);
            break;
        default:
            if (baseUV) {
                out.Line(mode == 7 ? "MOV  rBaseUV, fragment.texcoord[{}];" : "MOV rBaseUV, fragment.texcoord[{}];",
                         m0);
                out.Line("{}  rOut0, rBaseUV, texture[{}], {};", tex0, m0, target0);
            } else {
                out.Line("{}  rOut0, fragment.texcoord[{}], texture[{}], {};", tex0, m0, m0, target0);
            }
            break;
    }
    switch (mode) {
        case 2:
            out.Line("{}  rTmp0.xyz, fragment.texcoord[{}], texture[{}], 2D;", tex1, m1, m1);
            // LRP a, b, c gives a x b + (1 - a) x c, so a low base alpha draws the factor toward 1
            // and the map has less effect. Map value 0.4 with alpha 0.5 multiplies the base by
            // 0.7.
            if (alphaModeMasked) out.Line("LRP rTmp0.xyz, rOut0.w, rTmp0, uFPConstant1.wwww;");
            if (effectMapIntensityBlend) out.Line("LRP rTmp0.xyz, uFPEffectParams.x, rTmp0, uFPConstant1.wwww;");
            out.Line("MUL  rOut0.xyz, rOut0, rTmp0;");
            break;
        case 3:
            out.Line("{}  rTmp0.xyz, fragment.texcoord[{}], texture[{}], 2D;", tex1, m1, m1);
            if (alphaModeMasked) out.Line("LRP rTmp0.xyz, rOut0.w, rTmp0, rOut0;");
            if (effectMapIntensityBlend) out.Line("LRP rTmp0.xyz, uFPEffectParams.x, rTmp0, rOut0;");
            // The vertex alpha chooses between the maps: 1 shows the base map, 0 the second one.
            // The mask and the intensity have already drawn the second map toward the base.
            out.Line("LRP  rOut0.xyz, vColor.w, rOut0, rTmp0;");
            break;
        case 4:
            out.Line("{}  rTmp0, fragment.texcoord[{}], texture[{}], 2D;", tex1, m1, m1);
            if (alphaModeMasked) out.Line("MUL rTmp0.w, rOut0.w, rTmp0.w;");
            if (effectMapIntensityBlend) out.Line("MUL rTmp0.w, uFPEffectParams.x, rTmp0.w;");
            out.Line("LRP  rOut0.xyz, rTmp0.w, rTmp0, rOut0;");
            break;
        case 6:
            out.Line("{}  rTmp0.xyz, fragment.texcoord[{}], texture[{}], 2D;", tex1, m1, m1);
            if (alphaModeMasked) {
                // The base alpha can be overwritten here because masked alpha mode later sets the
                // output alpha from the opacity parameter alone.
                if (effectMapIntensityBlend) out.Line("MUL rOut0.w, rOut0.w, uFPEffectParams.x;");
                out.Line("MAD rOut0.xyz, rOut0.w, rTmp0, rOut0;");
            } else if (effectMapIntensityBlend) {
                out.Line("MAD rOut0.xyz, rTmp0, uFPEffectParams.x, rOut0;");
            } else {
                out.Line("ADD rOut0.xyz, rTmp0, rOut0;");
            }
            break;
        case 7:
            // Only sampled here. The map is added after the lighting and the Fresnel blend, so
            // neither changes it.
            out.Line("{}  rBurstMap, fragment.texcoord[{}], texture[{}], 2D;", tex1, m1, m1);
            break;
        case 8:
            out.Line("{}  rTmp0.w, fragment.texcoord[{}], texture[{}], 2D;", tex1, m1, m1);
            if (alphaModeMasked) out.Line("LRP rTmp0.w, rOut0.w, rTmp0, uFPConstant1.wwww;");
            if (effectMapIntensityBlend) out.Line("LRP rTmp0.w, uFPEffectParams.x, rTmp0, uFPConstant1.wwww;");
            out.Line("MUL  rOut0.w, rOut0.w, rTmp0.w;");
            break;
        case 9:
            out.Line("{}  rOverlayMap, fragment.texcoord[{}], texture[{}], 2D;", tex1, m1, m1);
            // The colour of this map is blended in at the very end; at this point only its alpha
            // takes part.
            out.Line("MUL rOut0.w, rOut0.w, rOverlayMap.w;");
            break;
        default:
            break;
    }

    // Shading normal: the normal map's (on the stage after the effect maps) or the interpolated one, through
    // the tangent frame, normalized; then the Fresnel term. nextStage is the stage of the specular map.
    uint32_t nextStage = mode == 0 ? m0 : (mode == 1 ? m0 + 1 : m0 + 2);
    if (shadingNormal) {
        out.Line("TEMP rEyeSpaceNormal;");
        if (directionalCount + pointCount > 0 && normalMapping) {
            const char* const sample = twoChannelNormalMap ? "rNormalMapHD" : "rNormalMap";
            out.Line("TEMP {};", sample);
            if (!normalMapOnBaseUV) {
                out.Line("TEX {}, fragment.texcoord[{}], texture[{}], 2D;", sample, nextStage, nextStage);
            } else if (baseUV) {
                out.Line("{} {}, rBaseUV, texture[{}], 2D;", tex0, sample, nextStage);
            } else {
                out.Line("{} {}, fragment.texcoord[0], texture[{}], 2D;", tex0, sample, nextStage);
            }
            if (twoChannelNormalMap) {
                // Takes x from the alpha channel and y from green, expands both from 0..1 to
                // -1..1, and rebuilds z as the square root of 1 - x^2 - y^2 through RSQ and RCP.
                // For x = 0.6 and y = 0 that is 0.8.
                out.Line("MAD rEyeSpaceNormal, rNormalMapHD.wyzx, uFPConstant1.x, -uFPConstant1.w;");
                out.Line("MAD rEyeSpaceNormal.z, -rEyeSpaceNormal.x, rEyeSpaceNormal.x, uFPConstant1.w;");
                out.Line("MAD rEyeSpaceNormal.z, -rEyeSpaceNormal.y, rEyeSpaceNormal.y, rEyeSpaceNormal.z;");
                out.Line("RSQ rEyeSpaceNormal.z, rEyeSpaceNormal.z;");
                out.Line("RCP rEyeSpaceNormal.z, rEyeSpaceNormal.z;");
            } else {
                out.Line("MAD rEyeSpaceNormal, rNormalMap, uFPConstant1.x, -uFPConstant1.w;");
            }
            if (normalMapIntensityBlend) {
                // Blends toward the flat normal (0, 0, 1), so a weight of 0 removes the relief and
                // 1 keeps it whole.
                out.Line("LRP rEyeSpaceNormal, uFPEffectParams.w, rEyeSpaceNormal, uFPConstant0;");
            }
            ++nextStage;
        } else {
            // The tangent frame block has already declared vNormal; a second declaration of the
            // name would make the program invalid.
            if (!tangentFrame) out.Line("ATTRIB vNormal = fragment.texcoord[4];");
            out.Line("MOV rEyeSpaceNormal, vNormal;");
        }
        if (tangentFrame) {
            // The sum starts with z and y in rTmp0, and x is read last, because the final line
            // overwrites the register that holds all three.
            out.Line("MUL rTmp0.xyz, rNormal, rEyeSpaceNormal.z;");
            out.Line("MAD rTmp0.xyz, rBitangent, rEyeSpaceNormal.y, rTmp0;");
            out.Line("MAD rEyeSpaceNormal.xyz, rTangent, rEyeSpaceNormal.x, rTmp0;");
        }
        out.Line("DP3 rEyeSpaceNormal.w,  rEyeSpaceNormal, rEyeSpaceNormal;");
        out.Line("RSQ rEyeSpaceNormal.w,  rEyeSpaceNormal.w;");
        out.Line("MUL rEyeSpaceNormal,    rEyeSpaceNormal, rEyeSpaceNormal.w;");
        if (fresnel) {
            out.Line("TEMP rFresnelTerm;");
            // The term is (1 - z)^2 with z the normal's clamped share along the eye axis: 0 for a
            // surface facing the viewer, 0.25 for z = 0.5, and 1 at the silhouette.
            out.Line("DP3_SAT rFresnelTerm.x, rEyeSpaceNormal, uFPConstant0;");
            out.Line("SUB rFresnelTerm.x, uFPConstant1.w, rFresnelTerm.x;");
            out.Line("MUL rFresnelTerm.x, rFresnelTerm.x, rFresnelTerm.x;");
        }
    }

    // Lighting: directional, point and range lights added to the interpolated colour (or to black), the
    // lightmap added, the sum clamped at 1 and applied to the base colour.
    if (lit) {
        out.Line("TEMP   rTmp1;");
        out.Line("TEMP   rTmp2;");
        if (specular) out.Line("PARAM  uFPSpecular  = program.local[3];");
        if (pointCount + rangeCount > 0) out.Line("TEMP   rTmp4;");
        if (specularMapping) {
            out.Line("TEMP rSpecularMap;");
            if (!specularMapOnBaseUV && nextStage < 4) {
                out.Line("TEX rSpecularMap, fragment.texcoord[{}], texture[{}], 2D;", nextStage, nextStage);
            } else if (baseUV) {
                out.Line("{} rSpecularMap, rBaseUV, texture[{}], 2D;", tex0, nextStage);
            } else {
                out.Line("{} rSpecularMap, fragment.texcoord[0], texture[{}], 2D;", tex0, nextStage);
            }
        }
        out.Line(vertexColor ? "MOV rTmp2.xyz, vColor;" : "MOV rTmp2.xyz, uFPAlphaParams.z;");
        for (uint32_t i = 0; i < lightCount; ++i) {
            const bool directional = i < directionalCount;
            const bool point = !directional && i < directionalCount + pointCount;
            // Slots start at 5: three per directional light (direction, half vector, colour), then
            // two per point or range light (position, colour). With 2 directional lights and 1
            // point light, these use 5 to 10, and the point light has its position in 11 and its
            // colour in 12. The half vector slot stays reserved without specular.
            const uint32_t colorParameter = directional ? 7 + 3 * i : 6 + 3 * directionalCount + 2 * (i - directionalCount);
            if (directional) {
                out.Line("PARAM  uFPLight{}Dir  = program.local[{}];", i, 5 + 3 * i);
                if (specular) {
                    out.Line("PARAM  uFPLight{}Half = program.local[{}];", i, 6 + 3 * i);
                    out.Line("DP3_SAT rTmp0.y, rEyeSpaceNormal, uFPLight{}Dir;", i);
                    out.Line("DP3_SAT rTmp0.z, rEyeSpaceNormal, uFPLight{}Half;", i);
                    out.Line("POW     rTmp0.z, rTmp0.z, uFPSpecular.w;");
                } else {
                    out.Line("DP3_SAT rTmp0.y, rEyeSpaceNormal, uFPLight{}Dir;", i);
                }
            } else {
                out.Line("PARAM  uFPLight{}Pos  = program.local[{}];", i, colorParameter - 1);
                // Writes only x, y and z, so w is free for the squared distance and what follows
                // from it.
                out.Line("SUB rTmp4.xyz,   uFPLight{}Pos, vEyePos;", i);
                out.Line("DP3 rTmp4.w, rTmp4, rTmp4;");
                out.Line("RSQ rTmp4.w, rTmp4.w;");
                if (point) {
                    out.Line("MUL rTmp1, rTmp4, rTmp4.w;");
                    if (specular) {
                        out.Line("SUB rHalf.xyz, rTmp1, rNormalizedEyePos;");
                        out.Line("DP3 rHalf.w, rHalf,       rHalf;");
                        out.Line("RSQ rHalf.w, rHalf.w;");
                        out.Line("MUL rHalf,   rHalf,       rHalf.w;");
                        out.Line("DP3_SAT rTmp0.y, rEyeSpaceNormal, rTmp1;");
                        out.Line("DP3_SAT rTmp0.z, rEyeSpaceNormal, rHalf;");
                        out.Line("POW     rTmp0.z, rTmp0.z, uFPSpecular.w;");
                    } else {
                        out.Line("DP3_SAT rTmp0.y, rEyeSpaceNormal, rTmp1;");
                    }
                }
                // Attenuation over the distance d: 1 - (d x inverse range)^2 (the product saturated first),
                // or (1 - d x inverse range)^2 clamped at 0 for the lights at the front of their list.
                const uint32_t indexInKind = point ? i - directionalCount : i - directionalCount - pointCount;
                // Now w is the distance itself. The inverse range is in the w of the light
                // position here, while the vertex program takes it from the colour.
                out.Line("RCP rTmp4.w, rTmp4.w;");
                if (indexInKind < (point ? pointFrontCount : rangeFrontCount)) {
                    out.Line("MAD rTmp4.w, -rTmp4.w, uFPLight{}Pos.w, uFPConstant1.w;", i);
                    out.Line("MAX rTmp4.w, rTmp4.w, uFPAlphaParams.z;");
                    out.Line("MUL rTmp4.w, rTmp4.w, rTmp4.w;");
                } else {
                    // Saturating first makes the result 0 beyond the range: at range 10, distance
                    // 5 gives 0.75, and distance 15 gives 1 - 1 = 0.
                    out.Line("MUL_SAT rTmp4.w, rTmp4.w, uFPLight{}Pos.w;", i);
                    out.Line("MAD rTmp4.w, -rTmp4.w, rTmp4.w, uFPConstant1.w;");
                }
                if (point) {
                    out.Line("MUL rTmp0.y, rTmp0.y, rTmp4.w;");
                    if (specular) out.Line("MUL rTmp0.z, rTmp0.z, rTmp4.w;");
                } else {
                    out.Line("MOV rTmp0.y, rTmp4.w;");
                    if (specular) out.Line("MOV rTmp0.z, rTmp4.w;");
                }
            }
            const bool specularTerm = specular && (directional || point);
            // Turns each factor into 0 or 1 at the threshold 0.01, after attenuation, so a point
            // light becomes an evenly lit area: 0.3 gives 1 and 0.005 gives 0.
            if (steppedLighting) {
                out.Line("SGE rTmp0.y, rTmp0.y, uFPConstant1.z;");
                if (specularTerm) out.Line("SGE rTmp0.z, rTmp0.z, uFPConstant1.z;");
            }
            out.Line("PARAM  uFPLight{}Color = program.local[{}];", i, colorParameter);
            // rTmp1 changes from light direction to lit colour here, so everything that needs the
            // direction must be written above.
            out.Line("MUL rTmp1, uFPLight{}Color, rTmp0.y;", i);
            if (!specularTerm) {
                out.Line("ADD rTmp2.xyz, rTmp1, rTmp2;");
            } else if (!specularMapping) {
                out.Line("MAD     rTmp0.xyz, rTmp0.z, uFPSpecular, rTmp1;");
                out.Line("ADD     rTmp2.xyz, rTmp0, rTmp2;");
            } else {
                // The diffuse part is added before rTmp1 is reused for the specular colour times
                // its map. The sum is saturated first, so the highlight is added on top of an
                // already limited diffuse light.
                out.Line("ADD_SAT rTmp2.xyz, rTmp1, rTmp2;");
                out.Line("MUL     rTmp1.xyz, rSpecularMap, uFPSpecular;");
                out.Line("MAD     rTmp2.xyz, rTmp0.z, rTmp1, rTmp2;");
            }
        }
        if (lightmap) out.Line("ADD rTmp2.xyz, rTmp2, rLightMap;");
        // Limits the light to 1 before the colour is doubled at the end, so light can at most
        // double the base colour, and a light sum of 0.5 reproduces it.
        out.Line("MIN     rTmp2.xyz, rTmp2, uFPConstant1.w;");
        out.Line("MUL_SAT rOut0.xyz, rOut0, rTmp2;");
    } else if (vertexColor && lightmap) {
        out.Line("ADD_SAT rTmp0.xyz, vColor, rLightMap;");
        out.Line("MUL rOut0.xyz, rOut0, rTmp0;");
    } else if (vertexColor) {
        out.Line("MUL rOut0.xyz, rOut0, vColor;");
    } else if (lightmap) {
        out.Line("MUL rOut0.xyz, rOut0, rLightMap;");
    }

    if (fresnel) {
        out.Line("PARAM uFPFresnel = program.local[4];");
        out.Line("MUL rTmp0.x, rFresnelTerm.x, uFPFresnel.w;");
        // The w of the Fresnel parameter scales the term, and its colour replaces the lit colour
        // by that share: 0 leaves the surface unchanged.
        out.Line("LRP rOut0.xyz, rTmp0.x, uFPFresnel, rOut0;");
    }
    if (mode == 7) {
        if (alphaModeMasked) {
            if (effectMapIntensityBlend) out.Line("MUL rOut0.w, rOut0.w, uFPEffectParams.x;");
            out.Line("MAD_SAT rOut0.xyz, rOut0.w, rBurstMap, rOut0;");
        } else if (effectMapIntensityBlend) {
            out.Line("MAD_SAT rOut0.xyz, uFPEffectParams.x, rBurstMap, rOut0;");
        } else {
            out.Line("ADD_SAT rOut0.xyz, rBurstMap, rOut0;");
        }
    }

    // Alpha: the opacity parameter (alone, or times the base alpha), faded by the Fresnel term toward 0.01.
    if (alphaModeMasked || alphaModeOpacity) {
        if (fresnelInverseAlpha) {
            // Fades from the opacity where the surface faces the viewer to 0.01 at the silhouette;
            // the other bit fades the opposite way, and this one wins when both are set. Opacity
            // 0.8 and term 0.25 give 0.6025 here and 0.2075 there.
            out.Line("LRP rOut0.w, rFresnelTerm.x, uFPConstant1.z, uFPAlphaParams.w;");
        } else if (fresnelAlpha) {
            out.Line("LRP rOut0.w, rFresnelTerm.x, uFPAlphaParams.w, uFPConstant1.z;");
        } else {
            out.Line("MOV rOut0.w, uFPAlphaParams.w;");
        }
    } else {
        out.Line("MUL rOut0.w, rOut0.w, uFPAlphaParams.w;");
        if (fresnelInverseAlpha) {
            out.Line("LRP rOut0.w, rFresnelTerm.x, uFPConstant1.z, rOut0.w;");
        } else if (fresnelAlpha) {
            out.Line("LRP rOut0.w, rFresnelTerm.x, rOut0.w, uFPConstant1.z;");
        }
    }
    // Comes after both alpha branches, so the vertex alpha also scales the modes that replace the
    // alpha outright.
    if (vertexAlpha) out.Line("MUL rOut0.w, rOut0.w, vColor.w;");

    // The colour doubled, then the outputs of the pass.
    if (mode == 9) {
        // Doubles and clamps the colour before the blend, so that the overlay map itself is not
        // doubled. The overlay shows through as the final alpha falls.
        out.Line("MUL_SAT rOut0.xyz, rOut0, uFPConstant1.x;");
        out.Line("LRP  rOut0.xyz, rOut0.w, rOut0, rOverlayMap;");
    } else {
        out.Line("MUL rOut0.xyz, rOut0, uFPConstant1.x;");
    }
    // The special outputs exclude one another in this order: normal, then colour with normal, then
    // depth. A key with several of these bits gets the first.
    if (normalOutput) {
        // Maps components from -1..1 to 0..1 for a colour target: (0, 0, 1) is stored as (0.5,
        // 0.5, 1).
        out.Line("MAD rEyeSpaceNormal, rEyeSpaceNormal, uFPConstant1.y, uFPConstant1.y;");
        out.Line("MOV result.color,    rEyeSpaceNormal;");
    } else if (colorAndNormalOutput) {
        out.Line("MOV result.color[0], rOut0;");
        out.Line("MAD rEyeSpaceNormal, rEyeSpaceNormal, uFPConstant1.y, uFPConstant1.y;");
        out.Line("MOV result.color[1], rEyeSpaceNormal;");
    } else if (depthOutput) {
        out.Line("PARAM uFPConstant2 = { 1.0, 255.0, 65025.0, 16581375.0 };");
        out.Line("PARAM uFPConstant3 = { 0.003921568627451, 0.003921568627451, 0.003921568627451, 0.0 };");
        // Spreads one depth over four channels: it is scaled by powers of 255, the fractions are
        // kept, and from each channel the part carried by the next is removed. For 0.5 all four
        // fractions are 0.5, and the first becomes 0.5 - 0.5 / 255, exactly 127 / 255. The last
        // channel has no successor, hence the final 0 in uFPConstant3.
        out.Line("MAD rOut0.z, vEyePos.z, uFPConstant1.y, uFPConstant1.y;");
        out.Line("MUL rOut0, uFPConstant2, rOut0.z;");
        out.Line("FRC rOut0, rOut0;");
        out.Line("MUL rTmp0, rOut0.yzww, uFPConstant3;");
        out.Line("SUB rOut0, rOut0, rTmp0;");
        out.Line("MOV result.color, rOut0;");
    } else {
        out.Line("MOV result.color, rOut0;");
    }
    out.End();
}

}  // namespace GFXProgramText
}  // namespace EngineCore
}  // namespace Nalvora
