// The built-in ("special") GPU programs: the ARB texts of the special vertex programs by id and of the special
// fragment programs by key, with the capability tests each fragment key needs before its text is handed out.
//
// Vertex texts are constant strings handed out as they are. Fragment texts are constant strings too, written once
// for their plain and rectangle-texture variants and resolved into the program text buffer through the bounded
// writer: "$0" names the target of the textures that bit 16 of the key makes rectangles and "$1" that of bit 17
// ("2D" or "RECT"); a line starting with "?0 " is kept only with bit 16 set, "?1 " only with bit 17 set. The
// ambient occlusion and shadow-receiving programs are assembled in the same buffer from their parameters.
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceProgramText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// --- Special vertex programs ---

#define VP_HEAD                                                                                                \
    "!!ARBvp1.0\n"                                                                                             \
    "ATTRIB aPosition = vertex.position;\n"                                                                    \
    "ATTRIB aColor = vertex.color;\n"                                                                          \
    "ATTRIB aNormal = vertex.normal;\n"                                                                        \
    "ATTRIB aTexCoord0 = vertex.texcoord[0];\n"                                                                \
    "PARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];\n"                                                  \
    "PARAM uVPModelViewProjRow1 = state.matrix.mvp.row[1];\n"                                                  \
    "PARAM uVPModelViewProjRow2 = state.matrix.mvp.row[2];\n"                                                  \
    "PARAM uVPModelViewProjRow3 = state.matrix.mvp.row[3];\n"                                                  \
    "TEMP rClip, rTmp;\n"
// Needs the matrix rows and temporaries that VP_HEAD declares. The clip position goes through
// rClip because an ARB vertex program cannot read its result registers back: the ocean texts take
// the fog distance from rClip.w, and the depth-reading variants pass the whole of rClip on as a
// texture coordinate.
#define VP_CLIP                                                                                                \
    "DP4 rClip.x, uVPModelViewProjRow0, aPosition;\n"                                                          \
    "DP4 rClip.y, uVPModelViewProjRow1, aPosition;\n"                                                          \
    "DP4 rClip.z, uVPModelViewProjRow2, aPosition;\n"                                                          \
    "DP4 rClip.w, uVPModelViewProjRow3, aPosition;\n"                                                          \
    "MOV result.position, rClip;\n"
// Pastes the number into both the name and the index, so VP_LOCAL(3) declares uVPCustom3 as
// program.local[3]. The assembler wants the declaration before the first use, but it may stand
// between instructions, which kVertexFourOffsetsScaled relies on.
#define VP_LOCAL(n) "PARAM uVPCustom" #n " = program.local[" #n "];\n"

// Wind sway: the angle of each component brought to [-pi, pi), its sine and cosine by the polynomials of
// locals 1 and 2, the bend scaled by the wind amplitude.
const char kVertexWind[] =
    "!!ARBvp1.0\n"
    "ATTRIB aPosition = vertex.position;\n"
    "ATTRIB aColor = vertex.color;\n"
    "ATTRIB aTexCoord0 = vertex.texcoord[0];\n"
    "PARAM uVPModelViewProjRow0 = state.matrix.mvp.row[0];\n"
    "PARAM uVPModelViewProjRow1 = state.matrix.mvp.row[1];\n"
    "PARAM uVPModelViewProjRow2 = state.matrix.mvp.row[2];\n"
    "PARAM uVPModelViewProjRow3 = state.matrix.mvp.row[3];\n"
    "PARAM vWind = program.local[0];\n"
    "PARAM vSin = program.local[1];\n"
    "PARAM vCos = program.local[2];\n"
    "PARAM cAngle = {3.141592, 0.5, 6.283184, 0.159154};\n"
    "TEMP rAngle, rAngle2, rPower, rSin, rCos, rBend, rPos, rClip;\n"
    "ADD rAngle, aPosition, vWind.x;\n"
    "MAD rAngle, rAngle, cAngle.w, cAngle.y;\n"
    "FRC rAngle, rAngle;\n"
    "MAD rAngle, rAngle, cAngle.z, -cAngle.x;\n"
    "MUL rAngle2, rAngle, rAngle;\n"
    "MUL rPower, rAngle2, rAngle;\n"
    "MAD rSin, rPower, vSin.y, rAngle;\n"
    "MUL rPower, rPower, rAngle2;\n"
    "MAD rSin, rPower, vSin.z, rSin;\n"
    "MUL rPower, rPower, rAngle2;\n"
    "MAD rSin, rPower, vSin.w, rSin;\n"
    "MAD rCos, rAngle2, vCos.x, vSin.x;\n"
    "MUL rPower, rAngle2, rAngle2;\n"
    "MAD rCos, rPower, vCos.y, rCos;\n"
    "MUL rPower, rPower, rAngle2;\n"
    "MAD rCos, rPower, vCos.z, rCos;\n"
    "MUL rPower, rPower, rAngle2;\n"
    "MAD rCos, rPower, vCos.w, rCos;\n"
    "MUL rBend.x, rCos.x, rSin.z;\n"
    "MUL rBend.x, rBend.x, aTexCoord0.x;\n"
    "MUL rBend.y, rSin.x, rCos.z;\n"
    "ADD rBend.z, vSin.x, -aTexCoord0.x;\n"
    "MAD rBend.x, rBend.y, rBend.z, rBend.x;\n"
    "MUL rBend.x, rBend.x, aTexCoord0.y;\n"
    "MUL rBend.x, rBend.x, vWind.y;\n"
    "MOV rPos, aPosition;\n"
    "ADD rPos.xyz, aPosition, rBend.x;\n"
    "DP4 rClip.x, uVPModelViewProjRow0, rPos;\n"
    "DP4 rClip.y, uVPModelViewProjRow1, rPos;\n"
    "DP4 rClip.z, uVPModelViewProjRow2, rPos;\n"
    "DP4 rClip.w, uVPModelViewProjRow3, rPos;\n"
    "MOV result.position, rClip;\n"
    "MOV result.color, aColor;\n"
    "MOV result.texcoord[0], aTexCoord0;\n"
    "MOV result.fogcoord.x, rClip.w;\n"
    "END";

// The seven blur taps: t × scale minus and plus the three offsets along one axis (w of local 0 is 0).
#define VP_BLUR(a, b, c)                                                                                       \
    VP_HEAD VP_LOCAL(0) VP_LOCAL(1) VP_CLIP                                                                    \
    "MUL rTmp, aTexCoord0, uVPCustom1;\n"                                                                      \
    "ADD result.texcoord[0], rTmp, -uVPCustom0." a ";\n"                                                       \
    "ADD result.texcoord[1], rTmp, -uVPCustom0." b ";\n"                                                       \
    "ADD result.texcoord[2], rTmp, -uVPCustom0." c ";\n"                                                       \
    "MOV result.texcoord[3], rTmp;\n"                                                                          \
    "ADD result.texcoord[4], rTmp, uVPCustom0." c ";\n"                                                        \
    "ADD result.texcoord[5], rTmp, uVPCustom0." b ";\n"                                                        \
    "ADD result.texcoord[6], rTmp, uVPCustom0." a ";\n"                                                        \
    "END"
// The swizzles put one offset into x and the zero of w into the other components, so the taps move
// along x alone. With local 0 = (1, 2, 3, 0), set 0 moves by -3, set 1 by -2, set 2 by -1, set 3
// stays, and sets 4 to 6 move by +1, +2 and +3. kFragmentBlur counts on this order, as it weights
// the sets symmetrically around set 3.
const char kVertexBlurHorizontal[] = VP_BLUR("zwww", "ywww", "xwww");
// The same taps with the offset in the y component. A nonzero w in local 0 would shift the samples
// of this text sideways and those of the horizontal one up or down.
const char kVertexBlurVertical[] = VP_BLUR("wzww", "wyww", "wxww");

// The ocean surface: projective reflection and refraction coordinates, the normal, the world position, the two
// scrolled map coordinates, the combined height and distance fog, and the wave-height colour.
#define VP_OCEAN_BODY                                                                                          \
    "PARAM uVPTexGen0Row0 = program.local[0];\n"                                                               \
    "PARAM uVPTexGen0Row1 = program.local[1];\n"                                                               \
    "PARAM uVPTexGen0Row2 = program.local[2];\n"                                                               \
    "PARAM uVPTexGen0Row3 = program.local[3];\n"                                                               \
    "PARAM uVPTexGen1Row0 = program.local[4];\n"                                                               \
    "PARAM uVPTexGen1Row1 = program.local[5];\n"                                                               \
    "PARAM uVPTexGen1Row2 = program.local[6];\n"                                                               \
    "PARAM uVPTexGen1Row3 = program.local[7];\n"                                                               \
    "PARAM uVPCustom0 = program.local[8];\n"                                                                   \
    "PARAM uVPCustom1 = program.local[9];\n"                                                                   \
    "PARAM uVPCustom2 = program.local[10];\n"                                                                  \
    "PARAM uVPCustom3 = program.local[11];\n"                                                                  \
    "PARAM uVPCustom4 = program.local[12];\n"                                                                  \
    "PARAM cConst0 = {0, 1, 0, 0.5};\n"                                                                        \
    "PARAM cConst1 = {2, 0, 0, 0};\n"                                                                          \
    "TEMP rWorld, rFog;\n" VP_CLIP                                                                             \
    "DP4 result.texcoord[0].x, uVPTexGen0Row0, aPosition;\n"                                                   \
    "DP4 result.texcoord[0].y, uVPTexGen0Row1, aPosition;\n"                                                   \
    "DP4 result.texcoord[0].z, uVPTexGen0Row2, aPosition;\n"                                                   \
    "DP4 result.texcoord[0].w, uVPTexGen0Row3, aPosition;\n"                                                   \
    "DP4 result.texcoord[3].x, uVPTexGen1Row0, aPosition;\n"                                                   \
    "DP4 result.texcoord[3].y, uVPTexGen1Row1, aPosition;\n"                                                   \
    "DP4 result.texcoord[3].z, uVPTexGen1Row2, aPosition;\n"                                                   \
    "DP4 result.texcoord[3].w, uVPTexGen1Row3, aPosition;\n"                                                   \
    "MOV result.texcoord[1], aNormal;\n"                                                                       \
    "MOV rWorld, aPosition;\n"                                                                                 \
    "ADD rWorld.xyz, aPosition, uVPCustom0;\n"                                                                 \
    "MOV result.texcoord[2], rWorld;\n"                                                                        \
    "MAD result.texcoord[4], rWorld.xzzw, uVPCustom1.x, uVPCustom2;\n"                                         \
    "MAD result.texcoord[5], rWorld.xzzw, uVPCustom1.y, uVPCustom3;\n"                                         \
    "ADD rFog.x, uVPCustom4.x, -rWorld.y;\n"                                                                   \
    "MUL rFog.x, rFog.x, uVPCustom4.y;\n"                                                                      \
    "MAX rFog.x, rFog.x, cConst0.x;\n"                                                                         \
    "ADD rFog.y, rClip.w, uVPCustom4.z;\n"                                                                     \
    "MAX rFog.y, rFog.y, cConst0.x;\n"                                                                         \
    "MAX rFog.z, rFog.x, rFog.y;\n"                                                                            \
    "MIN rFog.w, rFog.x, rFog.y;\n"                                                                            \
    "ADD rFog.w, rFog.w, -rFog.z;\n"                                                                           \
    "MAD result.fogcoord.x, uVPCustom4.w, rFog.w, rFog.z;\n"                                                   \
    "MAX rTmp.x, aPosition.y, cConst0.x;\n"                                                                    \
    "MUL rTmp.x, rTmp.x, uVPCustom0.w;\n"                                                                      \
    "MUL rTmp.x, rTmp.x, rTmp.x;\n"                                                                            \
    "MOV result.color, rTmp.x;\n"
// The fog coordinate blends the larger and the smaller of the height and distance terms by
// uVPCustom4.w: 0 gives the larger, 1 the smaller. With a height term of 2, a distance term of 5
// and a weight of 0.25 it is 5 + 0.25 * (2 - 5) = 4.25. Both terms are raised to at least 0 first.
// The colour is the squared, scaled wave height in every channel, and the fragment texts read its
// alpha as the foam weight; troughs below y = 0 give 0.
const char kVertexOcean[] = VP_HEAD VP_OCEAN_BODY "END";
// Adds what FP_OCEAN_DEPTH reads: the clip position in set 6, for the lookup into the scene depth,
// and the view-space z of the surface in set 7. In OpenGL's view space z is negative in front of
// the eye, so adding it to the scene's depth gives the distance between the two. Sets 0 to 7 are
// now taken.
const char kVertexOceanDepth[] = VP_HEAD VP_OCEAN_BODY
    "MOV result.texcoord[6], rClip;\n"
    "DP4 result.texcoord[7].x, state.matrix.modelview.row[2], aPosition;\n"
    "END";

// Passes the coordinate and the vertex colour through unscaled, so a rectangle texture used with
// it needs vertex coordinates already in texels.
const char kVertexColored[] = VP_HEAD VP_CLIP
    "MOV result.texcoord[0], aTexCoord0;\n"
    "MOV result.color, aColor;\n"
    "END";
// Extends the coloured text by the clip position in set 1 and the view-space z in set 2, the
// inputs kFragmentSoftParticle needs to find the scene depth behind a fragment and compare it with
// the particle's own. The perspective divide is left to the fragment program, because a divided
// value would not interpolate correctly across the particle.
const char kVertexSoftParticle[] = VP_HEAD VP_CLIP
    "MOV result.texcoord[0], aTexCoord0;\n"
    "MOV result.color, aColor;\n"
    "MOV result.texcoord[1], rClip;\n"
    "DP4 result.texcoord[2].x, state.matrix.modelview.row[2], aPosition;\n"
    "END";
// The coordinate is scaled by local 1 and then moved by local 0, so the offset is in the units of
// the result, texels for a rectangle texture. The colour comes from the material emission state,
// which gives the whole draw one colour without a vertex colour stream.
const char kVertexEmissiveQuad[] = VP_HEAD VP_LOCAL(0) VP_LOCAL(1) VP_CLIP
    "MAD result.texcoord[0], aTexCoord0, uVPCustom1, uVPCustom0;\n"
    "MOV result.color, state.material.emission;\n"
    "END";
// Two independent mappings of the one vertex coordinate: locals 0 (offset) and 1 (scale) make set
// 0, locals 2 and 3 make set 1. This lets two textures of different sizes or targets be read over
// the same quad.
const char kVertexEmissiveTwoSets[] = VP_HEAD VP_LOCAL(0) VP_LOCAL(1) VP_LOCAL(2) VP_LOCAL(3) VP_CLIP
    "MAD result.texcoord[0], aTexCoord0, uVPCustom1, uVPCustom0;\n"
    "MAD result.texcoord[1], aTexCoord0, uVPCustom3, uVPCustom2;\n"
    "MOV result.color, state.material.emission;\n"
    "END";
// Writes no colour and no coordinate, so a fragment program paired with it must not read either.
// DrawStereoMask uses it as id 9 together with the constant black of fragment program 43.
const char kVertexPositionOnly[] = VP_HEAD VP_CLIP "END";
// Scale in local 1, offset in local 0, no colour output. The table hands this text out under two
// ids, 53 and 58, so a change here reaches both.
const char kVertexFullScreenQuad[] = VP_HEAD VP_LOCAL(0) VP_LOCAL(1) VP_CLIP
    "MAD result.texcoord[0], aTexCoord0, uVPCustom1, uVPCustom0;\n"
    "END";
// Packs four diagonal neighbours into one coordinate set. The corner signs turn local 2 = (x, y)
// into (-x, y, x, -y), so set 1 holds (u - x, v + y, u + x, v - y). kFragmentAntialiasing picks
// the corners by the swizzles xy, zy, xw and zw, so the order of cCorners and those swizzles must
// change together.
const char kVertexAntialiasing[] = VP_HEAD VP_LOCAL(0) VP_LOCAL(1) VP_LOCAL(2) VP_CLIP
    "PARAM cCorners = {-1, 1, 1, -1};\n"
    "TEMP rHalf;\n"
    "MAD rTmp, aTexCoord0, uVPCustom1, uVPCustom0;\n"
    "MOV result.texcoord[0], rTmp;\n"
    "MUL rHalf, uVPCustom2.xyxy, cCorners;\n"
    "ADD result.texcoord[1], rTmp.xyxy, rHalf;\n"
    "END";
// Builds a ray per vertex that WriteOcclusionText multiplies by the depth to get the position of
// the pixel. The coordinate is mapped by uVPCustom0.x and .y (2 and -1 would map 0..1 to -1..1), z
// and w are filled from uVPCustom0.z with opposite signs, and locals 3 to 6 are the matrix rows.
// Sets 0, 2 and 3 carry the same coordinate at three scales, for the depth, noise and normal
// textures.
const char kVertexOcclusionRays[] = VP_HEAD VP_LOCAL(0) VP_LOCAL(1) VP_LOCAL(2) VP_LOCAL(3) VP_LOCAL(4)
    VP_LOCAL(5) VP_LOCAL(6) VP_LOCAL(7) VP_CLIP
    "TEMP rRay;\n"
    "MUL result.texcoord[0], aTexCoord0, uVPCustom1;\n"
    "MAD rRay, aTexCoord0, uVPCustom0.x, uVPCustom0.y;\n"
    "MOV rRay.z, -uVPCustom0.z;\n"
    "MOV rRay.w, uVPCustom0.z;\n"
    "DP4 result.texcoord[1].x, uVPCustom3, rRay;\n"
    "DP4 result.texcoord[1].y, uVPCustom4, rRay;\n"
    "DP4 result.texcoord[1].z, uVPCustom5, rRay;\n"
    "DP4 result.texcoord[1].w, uVPCustom6, rRay;\n"
    "MUL result.texcoord[2], aTexCoord0, uVPCustom2;\n"
    "MUL result.texcoord[3], aTexCoord0, uVPCustom7;\n"
    "MOV result.color, state.material.emission;\n"
    "END";
// For untextured draws of a single colour: the emission state supplies it and no coordinate set is
// written.
const char kVertexEmissive[] = VP_HEAD VP_CLIP "MOV result.color, state.material.emission;\nEND";
// One scale (local 4) is shared by four offsets (locals 0 to 3), giving the four sample points
// FP_AVERAGE4 reads from sets 0 to 3. The macro leaves out the closing END so that a text can
// append further outputs.
#define VP_FOUR_OFFSETS                                                                                        \
    VP_HEAD VP_LOCAL(0) VP_LOCAL(1) VP_LOCAL(2) VP_LOCAL(3) VP_LOCAL(4) VP_CLIP                                \
    "MAD result.texcoord[0], aTexCoord0, uVPCustom4, uVPCustom0;\n"                                            \
    "MAD result.texcoord[1], aTexCoord0, uVPCustom4, uVPCustom1;\n"                                            \
    "MAD result.texcoord[2], aTexCoord0, uVPCustom4, uVPCustom2;\n"                                            \
    "MAD result.texcoord[3], aTexCoord0, uVPCustom4, uVPCustom3;\n"
const char kVertexFourOffsets[] = VP_FOUR_OFFSETS "END";
// Set 4 is the plain scaled coordinate without an offset. kFragmentBrightPassDownsampledTrail
// reads the previous bloom there, since its averaging already occupies sets 0 to 3. Local 5 is
// declared after instructions, which ARB programs allow as long as it precedes its use.
const char kVertexFourOffsetsScaled[] = VP_FOUR_OFFSETS VP_LOCAL(5)
    "MUL result.texcoord[4], aTexCoord0, uVPCustom5;\n"
    "END";

// Ids without a program have the empty text.
const char* const kSpecialVertexTexts[GFXDevice::kSpecialVertexProgramCount] = {
    kVertexWind, kVertexBlurHorizontal, kVertexBlurVertical, kVertexOcean, kVertexOceanDepth,  // 0-4
    kVertexColored, kVertexSoftParticle, kVertexEmissiveQuad, kVertexEmissiveTwoSets,         // 5-8
    kVertexPositionOnly,                                                                      // 9
    "", "", "", "", "", "", "", "", "", "",                                                   // 10-19
    "", "", "", "", "", "", "", "", "", "",                                                   // 20-29
    "", "", "", "", "", "", "", "", "", "",                                                   // 30-39
    "", "", "", "", "", "", "", "", "", "",                                                   // 40-49
    "", "", "",                                                                               // 50-52
    kVertexFullScreenQuad, kVertexAntialiasing, kVertexOcclusionRays, "", "",                 // 53-57
    kVertexFullScreenQuad, kVertexEmissive, kVertexFourOffsets, kVertexFourOffsetsScaled,     // 58-61
};

// --- Special fragment programs ---

#define FP_HEAD "!!ARBfp1.0\nOPTION ARB_precision_hint_fastest;\n"
// The fragment counterpart of VP_LOCAL. Slots are per program: the meaning of a uFPCustom number
// changes from text to text, so the values have to be set for the program about to be drawn.
#define FP_LOCAL(n) "PARAM uFPCustom" #n " = program.local[" #n "];\n"
// The weights sum to 1, so white keeps a luma of 1 and a grey keeps its own value. The texts use
// it through DP3, which leaves the fourth component out.
#define FP_LUMA "PARAM cLuma = {0.299, 0.587, 0.114, 0};\n"
// Expects rColor to be declared by FP_TEMPS. The $0 becomes 2D or RECT when WriteVariantText
// copies the text; with RECT the coordinate is read in texels, so the vertex program's scale has
// to change along with the key.
#define FP_SAMPLE0 "TEX rColor, fragment.texcoord[0], texture[0], $0;\n"
// The average of unit 0 at sets 0 to 3 into rColor.
#define FP_AVERAGE4                                                                                            \
    "TEX rColor, fragment.texcoord[0], texture[0], $0;\n"                                                      \
    "TEX rTmp, fragment.texcoord[1], texture[0], $0;\n"                                                        \
    "ADD rColor, rColor, rTmp;\n"                                                                              \
    "TEX rTmp, fragment.texcoord[2], texture[0], $0;\n"                                                        \
    "ADD rColor, rColor, rTmp;\n"                                                                              \
    "TEX rTmp, fragment.texcoord[3], texture[0], $0;\n"                                                        \
    "ADD rColor, rColor, rTmp;\n"                                                                              \
    "MUL rColor, rColor, 0.25;\n"
// The bright pass of rColor: coloured by l1.w between its luma (weights l1.rgb) and itself, then kept per
// channel where it reaches the threshold l0.x.
#define FP_BRIGHT                                                                                              \
    "DP3 rTmp, rColor, uFPCustom1;\n"                                                                          \
    "LRP rColor, uFPCustom1.w, rColor, rTmp;\n"                                                                \
    "SGE rTmp, rColor, uFPCustom0.x;\n"                                                                        \
    "MUL rColor, rColor, rTmp;\n"
// Belongs once in a text, before the first macro that samples, since declaring a temporary twice
// is an error. Texts that need more registers add a TEMP line of their own under other names.
#define FP_TEMPS "TEMP rColor, rTmp, rCoord;\n"

// The luminance weights come from the first three components of local 0 and the output alpha from
// its fourth. DP3 writes its scalar to all the colour channels, which makes the grey.
const char kFragmentLuminance[] = FP_HEAD FP_LOCAL(0) FP_TEMPS FP_SAMPLE0
    "DP3 result.color.rgb, rColor, uFPCustom0;\n"
    "MOV result.color.a, uFPCustom0.w;\n"
    "END";
// Unlike kFragmentLuminance the weights are fixed here, and local 0 is the tint the luma is
// multiplied by. A tint of (1, 1, 1) gives plain grey.
const char kFragmentTintedLuminance[] = FP_HEAD FP_LOCAL(0) FP_LUMA FP_TEMPS FP_SAMPLE0
    "DP3 rTmp, rColor, cLuma;\n"
    "MUL result.color.rgb, rTmp, uFPCustom0;\n"
    "MOV result.color.a, uFPCustom0.w;\n"
    "END";
const char kFragmentContrast[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_TEMPS FP_SAMPLE0
    "SUB rTmp, rColor, uFPCustom0;\n"
    "MAD_SAT result.color.rgb, rTmp, uFPCustom1, rColor;\n"
    "MOV result.color.a, 1.0;\n"
    "END";
// The weights run outwards from the centre: x for set 3, y for sets 2 and 4, z for 1 and 5, w for
// 0 and 6. Nothing is normalized here, so brightness is kept when x + 2 * (y + z + w) is 1, as
// with 0.4, 0.15, 0.1 and 0.05. Sums other than 1 brighten or darken the picture once per pass.
// The alpha is a constant from local 1, not a blurred value.
const char kFragmentBlur[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_TEMPS
    "TEX rTmp, fragment.texcoord[0], texture[0], $0;\n"
    "MUL rColor, rTmp, uFPCustom0.w;\n"
    "TEX rTmp, fragment.texcoord[1], texture[0], $0;\n"
    "MAD rColor, rTmp, uFPCustom0.z, rColor;\n"
    "TEX rTmp, fragment.texcoord[2], texture[0], $0;\n"
    "MAD rColor, rTmp, uFPCustom0.y, rColor;\n"
    "TEX rTmp, fragment.texcoord[3], texture[0], $0;\n"
    "MAD rColor, rTmp, uFPCustom0.x, rColor;\n"
    "TEX rTmp, fragment.texcoord[4], texture[0], $0;\n"
    "MAD rColor, rTmp, uFPCustom0.y, rColor;\n"
    "TEX rTmp, fragment.texcoord[5], texture[0], $0;\n"
    "MAD rColor, rTmp, uFPCustom0.z, rColor;\n"
    "TEX rTmp, fragment.texcoord[6], texture[0], $0;\n"
    "MAD rColor, rTmp, uFPCustom0.w, rColor;\n"
    "MOV result.color.rgb, rColor;\n"
    "MOV result.color.a, uFPCustom1.w;\n"
    "END";
// Three units summed with outer and centre weights, then a mask of where the sum reaches the threshold.
#define FP_EDGE_MASK(first, second)                                                                            \
    FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_LOCAL(2) FP_TEMPS                                                       \
    "TEMP rSide;\n"                                                                                            \
    "ADD rCoord, fragment.texcoord[0], uFPCustom1." first ";\n"                                                \
    "TEX rSide, rCoord, texture[0], $0;\n"                                                                     \
    "MUL rColor, rSide, uFPCustom0.x;\n"                                                                       \
    "TEX rTmp, fragment.texcoord[0], texture[1], $0;\n"                                                        \
    "MAD rColor, rTmp, uFPCustom0.y, rColor;\n"                                                                \
    "ADD rCoord, fragment.texcoord[0], uFPCustom1." second ";\n"                                               \
    "TEX rSide, rCoord, texture[2], $0;\n"                                                                     \
    "MAD rColor, rSide, uFPCustom0.x, rColor;\n"                                                               \
    "DP3 rTmp.x, rColor, 1.0;\n"                                                                               \
    "MUL rTmp.x, rTmp.x, uFPCustom2.x;\n"                                                                      \
    "SGE rTmp.x, rTmp.x, uFPCustom2.y;\n"                                                                      \
    "SUB result.color.rgb, uFPCustom2.z, rTmp.x;\n"                                                            \
    "MUL result.color.a, rTmp.x, uFPCustom0.w;\n"                                                              \
    "END"
// The outer samples come from units 0 and 2 at offsets (x, y) and (z, y) of local 1, the centre
// from unit 1 without an offset. The weighted sum's channels are added, scaled and compared with
// local 2. With local 2's z at 1, a pixel that reaches the threshold becomes black with the alpha
// of local 0's w, and one below it white with alpha 0.
const char kFragmentEdgeMaskA[] = FP_EDGE_MASK("xyxy", "zyzy");
// The same mask with the offsets (w, x) and (w, z), so the two outer samples now share their first
// coordinate and differ in the second. One set of values in local 1 can therefore serve both
// directions.
const char kFragmentEdgeMaskB[] = FP_EDGE_MASK("wxwx", "wzwz");
// Replaces the texture's alpha by the constant in local 0, so the blend strength of a full-screen
// copy is chosen by the draw and not by the picture.
const char kFragmentTexture[] = FP_HEAD FP_LOCAL(0) FP_TEMPS FP_SAMPLE0
    "MOV result.color.rgb, rColor;\n"
    "MOV result.color.a, uFPCustom0.w;\n"
    "END";
// The threshold is a hard cut per channel and is not subtracted: with 0.5, the colour (0.7, 0.5,
// 0.4) becomes (0.7, 0.5, 0), a channel equal to the threshold being kept. Since the channels are
// cut separately, the hue of a highlight can change. A mix of 1 in local 1's w skips the
// desaturation before the cut.
const char kFragmentBrightPass[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_TEMPS FP_SAMPLE0 FP_BRIGHT
    "MOV result.color.rgb, rColor;\n"
    "MOV result.color.a, uFPCustom0.w;\n"
    "END";
// Frame plus bloom: rectangle coordinates are t times the texture sizes of l1.
const char kFragmentBloomCombine[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_TEMPS
    "TEMP rCoord1;\n"
    "MOV rCoord, fragment.texcoord[0];\n"
    "MOV rCoord1, fragment.texcoord[0];\n"
    "?0 MUL rCoord.xy, rCoord, uFPCustom1.xyxy;\n"
    "?1 MUL rCoord1.xy, rCoord1, uFPCustom1.zwzw;\n"
    "TEX rColor, rCoord, texture[0], $0;\n"
    "TEX rTmp, rCoord1, texture[1], $1;\n"
    "MAD result.color.rgb, rTmp, uFPCustom0, rColor;\n"
    "MOV result.color.a, uFPCustom0.w;\n"
    "END";
// Depth of field: the blur weight from the linear depth against the focus range, as alpha over the blurred frame.
const char kFragmentDepthOfField[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_LOCAL(2) FP_LOCAL(3) FP_TEMPS
    "TEMP rCoord1, rDepth;\n"
    "MOV rCoord, fragment.texcoord[0];\n"
    "MOV rCoord1, fragment.texcoord[0];\n"
    "?0 MUL rCoord.xy, rCoord, uFPCustom2.xyxy;\n"
    "?1 MUL rCoord1.xy, rCoord1, uFPCustom2.zwzw;\n"
    "TEX rColor, rCoord, texture[0], $0;\n"
    "TEX rDepth, rCoord1, texture[1], $1;\n"
    "MAD rDepth.x, rDepth.x, uFPCustom3.y, uFPCustom3.x;\n"
    "RCP rDepth.x, rDepth.x;\n"
    "MUL rDepth.x, rDepth.x, uFPCustom3.z;\n"
    "MUL_SAT rTmp.x, rDepth.x, uFPCustom0.x;\n"
    "SUB_SAT rTmp.y, rDepth.x, uFPCustom1.y;\n"
    "SUB rTmp.z, uFPCustom1.z, rTmp.x;\n"
    "MAD_SAT rTmp.z, rTmp.y, uFPCustom1.x, rTmp.z;\n"
    "MOV result.color.rgb, rColor;\n"
    "MUL result.color.a, rTmp.z, uFPCustom0.w;\n"
    "END";
// Velocity blur: the pixel's position reprojected into the previous frame gives the velocity; eight samples
// along it with falling weights.
#define FP_VELOCITY_TAP(weight)                                                                                \
    "ADD rCoord.xy, rCoord, rVelocity;\n"                                                                      \
    "TEX rTmp, rCoord, texture[0], RECT;\n"                                                                    \
    "MAD rColor, rTmp, " weight ", rColor;\n"
// The rectangle targets are written out and no variant token is used, so the table lists this text
// for the key with both bits 16 and 17 alone. The centre sample and seven taps have the weights
// 0.285, 0.213, 0.160, 0.120, 0.089, 0.067, 0.044 and 0.022, which sum to 1 and keep the
// brightness; changing one means rebalancing the others. FP_VELOCITY_TAP advances rCoord each
// time, so the order of the taps ties a weight to its distance.
const char kFragmentVelocityBlur[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1)
    "PARAM mPrevVP0 = program.local[2];\n"
    "PARAM mPrevVP1 = program.local[3];\n"
    "PARAM mPrevVP2 = program.local[4];\n"
    "PARAM mPrevVP3 = program.local[5];\n"
    "PARAM mCurrVPInv0 = program.local[6];\n"
    "PARAM mCurrVPInv1 = program.local[7];\n"
    "PARAM mCurrVPInv2 = program.local[8];\n"
    "PARAM mCurrVPInv3 = program.local[9];\n" FP_TEMPS
    "TEMP rPos, rWorld, rPrev, rVelocity;\n"
    "MUL rCoord, fragment.texcoord[0], uFPCustom0.zwzw;\n"
    "TEX rTmp, rCoord, texture[1], RECT;\n"
    "MAD rPos.xy, fragment.texcoord[0], uFPCustom1.w, -uFPCustom1.z;\n"
    "MOV rPos.z, rTmp.x;\n"
    "MOV rPos.w, uFPCustom1.z;\n"
    "DP4 rWorld.x, mCurrVPInv0, rPos;\n"
    "DP4 rWorld.y, mCurrVPInv1, rPos;\n"
    "DP4 rWorld.z, mCurrVPInv2, rPos;\n"
    "DP4 rWorld.w, mCurrVPInv3, rPos;\n"
    "DP4 rPrev.x, mPrevVP0, rWorld;\n"
    "DP4 rPrev.y, mPrevVP1, rWorld;\n"
    "DP4 rPrev.z, mPrevVP2, rWorld;\n"
    "DP4 rPrev.w, mPrevVP3, rWorld;\n"
    "SUB rVelocity, rPos, rPrev;\n"
    "MUL rVelocity, rVelocity, uFPCustom1.x;\n"
    "MUL rVelocity, rVelocity, uFPCustom0.xyxy;\n"
    "MUL rCoord, fragment.texcoord[0], uFPCustom0.xyxy;\n"
    "TEX rTmp, rCoord, texture[0], RECT;\n"
    "MUL rColor, rTmp, 0.285;\n" FP_VELOCITY_TAP("0.213") FP_VELOCITY_TAP("0.160") FP_VELOCITY_TAP("0.120")
        FP_VELOCITY_TAP("0.089") FP_VELOCITY_TAP("0.067") FP_VELOCITY_TAP("0.044") FP_VELOCITY_TAP("0.022")
    "MOV result.color.rgb, rColor;\n"
    "MOV result.color.a, uFPCustom1.z;\n"
    "END";
// Animated distortion fading out towards the borders.
const char kFragmentDistortion[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_LOCAL(2) FP_TEMPS
    "TEMP rAngle, rOffset;\n"
    "MAD rAngle, fragment.texcoord[0], uFPCustom0.xyxy, uFPCustom0.z;\n"
    "COS rOffset.x, rAngle.x;\n"
    "SIN rTmp.x, rAngle.y;\n"
    "ADD rOffset.x, rOffset.x, rTmp.x;\n"
    "SIN rOffset.y, rAngle.x;\n"
    "COS rTmp.y, rAngle.y;\n"
    "ADD rOffset.y, rOffset.y, rTmp.y;\n"
    "MAD rTmp, fragment.texcoord[0], uFPCustom1.x, uFPCustom1.y;\n"
    "ABS_SAT rTmp, rTmp;\n"
    "SUB rTmp, uFPCustom1.z, rTmp;\n"
    "MUL rOffset, rOffset, rTmp;\n"
    "MOV rCoord, fragment.texcoord[0];\n"
    "MAD rCoord.xy, rOffset, uFPCustom0.w, rCoord;\n"
    "?0 MUL rCoord.xy, rCoord, uFPCustom2;\n"
    "TEX result.color, rCoord, texture[0], $0;\n"
    "END";
// The offset map in unit 1 is always a 2D texture, so bit 16 of the key affects the frame in unit
// 0 alone. With a scale of 2 and a bias of -1 a map value of 0.5 means no shift. The shift is
// added before the "?0" line scales to texels, so the strength in local 0's z means the same
// fraction of the picture in both variants.
const char kFragmentDistortionMap[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_TEMPS
    "TEX rTmp, fragment.texcoord[1], texture[1], 2D;\n"
    "MAD rTmp, rTmp, uFPCustom1.x, uFPCustom1.y;\n"
    "MOV rCoord, fragment.texcoord[0];\n"
    "MAD rCoord.xy, rTmp, uFPCustom0.z, rCoord;\n"
    "?0 MUL rCoord.xy, rCoord, uFPCustom0;\n"
    "TEX result.color, rCoord, texture[0], $0;\n"
    "END";
// Depth outline: where the neighbours lie behind the pixel by more than the threshold, faded with depth.
#define FP_OUTLINE_TAP(op, offset)                                                                             \
    op " rCoord, fragment.texcoord[0], " offset ";\n"                                                          \
    "TEX rTmp, rCoord, texture[0], RECT;\n"                                                                    \
    "MAD rTmp.x, rTmp.x, uFPCustom0.y, uFPCustom0.x;\n"                                                        \
    "RCP rTmp.x, rTmp.x;\n"                                                                                    \
    "ADD rSum.x, rSum.x, rTmp.x;\n"
// Sums the four neighbours' linear depths minus four times the centre and compares that with the
// centre depth times local 2's w, so the threshold grows with distance and far surfaces do not
// outline themselves through depth steps. With a centre of 10, neighbours 10, 10, 10 and 12 and a
// factor of 0.1, the sum 2 reaches the threshold 1 and the pixel is outlined. Subtracting locals 3
// and 5 gives the opposite neighbours. Slot 4 is not read by this text.
const char kFragmentDepthOutline[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_LOCAL(2) FP_LOCAL(3) FP_LOCAL(5) FP_TEMPS
    "TEMP rCentre, rSum;\n"
    "TEX rTmp, fragment.texcoord[0], texture[0], RECT;\n"
    "MAD rTmp.x, rTmp.x, uFPCustom0.y, uFPCustom0.x;\n"
    "RCP rCentre.x, rTmp.x;\n"
    "MUL rSum.x, rCentre.x, -4.0;\n" FP_OUTLINE_TAP("ADD", "uFPCustom3") FP_OUTLINE_TAP("ADD", "uFPCustom5")
        FP_OUTLINE_TAP("SUB", "uFPCustom3") FP_OUTLINE_TAP("SUB", "uFPCustom5")
    "MUL rTmp.y, rCentre.x, uFPCustom2.w;\n"
    "SGE rTmp.y, rSum.x, rTmp.y;\n"
    "SUB rTmp.z, rCentre.x, uFPCustom2.x;\n"
    "MUL_SAT rTmp.z, rTmp.z, uFPCustom2.y;\n"
    "SUB rTmp.z, uFPCustom2.z, rTmp.z;\n"
    "MUL rTmp.y, rTmp.y, rTmp.z;\n"
    "MOV result.color.rgb, uFPCustom1;\n"
    "MUL result.color.a, rTmp.y, uFPCustom1.w;\n"
    "END";
// Copies alpha into the four output channels, which makes a coverage or mask texture visible as
// grey and usable with blends that read colour.
const char kFragmentAlphaToColor[] = FP_HEAD FP_TEMPS FP_SAMPLE0 "MOV result.color, rColor.a;\nEND";
// A red of 0 gives 1 in every channel, which leaves the destination unchanged under a multiplying
// blend; a red of 1 gives the colour of local 0, and values between mix the two.
const char kFragmentShadowMask[] = FP_HEAD FP_LOCAL(0) FP_TEMPS FP_SAMPLE0
    "LRP result.color, rColor.r, uFPCustom0, 1.0;\n"
    "END";
// Depth-aware blur: each tap weighted down by its depth difference to the centre tap (set 3).
#define FP_AWARE_TAP(set, weight)                                                                              \
    "TEX rTmp, fragment.texcoord[" set "], texture[1], $0;\n"                                                  \
    "DP4 rTmp.x, rTmp, uFPCustom2;\n"                                                                          \
    "MAD rTmp.x, rTmp.x, uFPCustom1.x, -rCentre.x;\n"                                                          \
    "ABS rTmp.x, rTmp.x;\n"                                                                                    \
    "MUL_SAT rTmp.x, rTmp.x, uFPCustom1.y;\n"                                                                  \
    "SUB rTmp.x, 1.0, rTmp.x;\n"                                                                               \
    "MUL rTmp.x, rTmp.x, uFPCustom0." weight ";\n"                                                             \
    "ADD rWeight.x, rWeight.x, rTmp.x;\n"                                                                      \
    "TEX rSample, fragment.texcoord[" set "], texture[0], $0;\n"                                               \
    "MAD rColor, rSample, rTmp.x, rColor;\n"
// The sum is divided by the weights that actually counted, so rejecting taps across a depth edge
// does not darken the pixel. A tap's weight falls linearly with its depth difference: with local
// 1's y at 2, a difference of 0.25 halves it and 0.5 or more removes it. The centre weight starts
// rWeight and is not reduced by depth, so it has to be above 0 or the final reciprocal could
// divide by 0. Every tap costs two fetches, 14 in total, which is why the table asks for the
// larger limits in both variants.
const char kFragmentDepthAwareBlur[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_LOCAL(2) FP_TEMPS
    "TEMP rCentre, rWeight, rSample;\n"
    "TEX rTmp, fragment.texcoord[3], texture[1], $0;\n"
    "DP4 rCentre.x, rTmp, uFPCustom2;\n"
    "MUL rCentre.x, rCentre.x, uFPCustom1.x;\n"
    "TEX rSample, fragment.texcoord[3], texture[0], $0;\n"
    "MUL rColor, rSample, uFPCustom0.x;\n"
    "MOV rWeight.x, uFPCustom0.x;\n" FP_AWARE_TAP("0", "w") FP_AWARE_TAP("1", "z") FP_AWARE_TAP("2", "y")
        FP_AWARE_TAP("4", "y") FP_AWARE_TAP("5", "z") FP_AWARE_TAP("6", "w")
    "RCP rWeight.x, rWeight.x;\n"
    "MUL result.color.rgb, rColor, rWeight.x;\n"
    "MOV result.color.a, uFPCustom1.w;\n"
    "END";
// Writes the sample straight to the output with its alpha, so no register of FP_TEMPS is used.
const char kFragmentCopy[] = FP_HEAD FP_TEMPS "TEX result.color, fragment.texcoord[0], texture[0], $0;\nEND";
// POW works on one scalar, hence a line per channel. The exponent is local 0's x, and alpha is
// left linear because it is not a colour.
const char kFragmentGamma[] = FP_HEAD FP_LOCAL(0) FP_TEMPS FP_SAMPLE0
    "POW result.color.r, rColor.r, uFPCustom0.x;\n"
    "POW result.color.g, rColor.g, uFPCustom0.x;\n"
    "POW result.color.b, rColor.b, uFPCustom0.x;\n"
    "MOV result.color.a, rColor.a;\n"
    "END";
// Square roots as reciprocals of reciprocal square roots.
const char kFragmentSquareRoot[] = FP_HEAD FP_LUMA FP_TEMPS FP_SAMPLE0
    "RSQ rTmp.r, rColor.r;\n"
    "RSQ rTmp.g, rColor.g;\n"
    "RSQ rTmp.b, rColor.b;\n"
    "RCP rColor.r, rTmp.r;\n"
    "RCP rColor.g, rTmp.g;\n"
    "RCP rColor.b, rTmp.b;\n"
    "MOV result.color.rgb, rColor;\n"
    "DP3 result.color.a, rColor, cLuma;\n"
    "END";
// Leaves the colour untouched and puts the square root of its luma into alpha, which is where
// kFragmentAntialiasing reads its lumas. A luma of 0.25 goes through a reciprocal root of 2 to an
// alpha of 0.5. kFragmentSquareRoot differs in that it converts the colour as well.
const char kFragmentLumaToAlpha[] = FP_HEAD FP_LUMA FP_TEMPS FP_SAMPLE0
    "DP3 rTmp.x, rColor, cLuma;\n"
    "RSQ rTmp.x, rTmp.x;\n"
    "MOV result.color.rgb, rColor;\n"
    "RCP result.color.a, rTmp.x;\n"
    "END";
// The antialiasing filter: the edge direction from the four diagonal lumas, two blends along it, and the wider one
// kept unless its luma leaves the local range or the contrast is too low.
const char kFragmentAntialiasing[] = FP_HEAD FP_LOCAL(0) FP_TEMPS
    "PARAM cDirX = {-1, -1, 1, 1};\n"
    "PARAM cDirY = {1, -1, 1, -1};\n"
    "PARAM cFxaa = {0.0026, 0.0001, 0.125, 0.05};\n"
    "TEMP rLuma, rRange, rDir, rDir2, rA, rB, rTest;\n"
    "MOV rCoord, fragment.texcoord[1];\n"
    "TEX rTmp, rCoord.xyxy, texture[0], RECT;\n"
    "MOV rLuma.x, rTmp.a;\n"
    "TEX rTmp, rCoord.zyzy, texture[0], RECT;\n"
    "ADD rLuma.y, rTmp.a, cFxaa.x;\n"
    "TEX rTmp, rCoord.xwxw, texture[0], RECT;\n"
    "MOV rLuma.z, rTmp.a;\n"
    "TEX rTmp, rCoord.zwzw, texture[0], RECT;\n"
    "MOV rLuma.w, rTmp.a;\n"
    "TEX rColor, fragment.texcoord[0], texture[0], RECT;\n"
    "MIN rRange.x, rLuma.x, rLuma.y;\n"
    "MIN rTmp.x, rLuma.z, rLuma.w;\n"
    "MIN rRange.x, rRange.x, rTmp.x;\n"
    "MAX rRange.y, rLuma.x, rLuma.y;\n"
    "MAX rTmp.x, rLuma.z, rLuma.w;\n"
    "MAX rRange.y, rRange.y, rTmp.x;\n"
    "MIN rRange.z, rRange.x, rColor.a;\n"
    "MAX rRange.w, rRange.y, rColor.a;\n"
    "DP4 rDir.x, rLuma, cDirX;\n"
    "DP4 rDir.y, rLuma, cDirY;\n"
    "MOV rDir.z, cFxaa.y;\n"
    "DP3 rTmp.x, rDir, rDir;\n"
    "RSQ rTmp.x, rTmp.x;\n"
    "MUL rDir, rDir, rTmp.x;\n"
    "ABS rTmp, rDir;\n"
    "MIN rTmp.x, rTmp.x, rTmp.y;\n"
    "MUL rTmp.x, rTmp.x, 8.0;\n"
    "RCP rTmp.x, rTmp.x;\n"
    "MUL rDir2, rDir, rTmp.x;\n"
    "MIN rDir2, rDir2, 2.0;\n"
    "MAX rDir2, rDir2, -2.0;\n"
    "MUL rDir, rDir, uFPCustom0.zwzw;\n"
    "MOV rCoord, fragment.texcoord[0];\n"
    "ADD rCoord.xy, fragment.texcoord[0], rDir;\n"
    "TEX rA, rCoord, texture[0], RECT;\n"
    "SUB rCoord.xy, fragment.texcoord[0], rDir;\n"
    "TEX rTmp, rCoord, texture[0], RECT;\n"
    "ADD rA, rA, rTmp;\n"
    "MUL rA, rA, 0.5;\n"
    "MUL rDir2, rDir2, uFPCustom0.xyxy;\n"
    "ADD rCoord.xy, fragment.texcoord[0], rDir2;\n"
    "TEX rB, rCoord, texture[0], RECT;\n"
    "SUB rCoord.xy, fragment.texcoord[0], rDir2;\n"
    "TEX rTmp, rCoord, texture[0], RECT;\n"
    "ADD rB, rB, rTmp;\n"
    "MUL rB, rB, 0.25;\n"
    "MAD rB, rA, 0.5, rB;\n"
    "SLT rTest.x, rB.a, rRange.x;\n"
    "SGE rTest.y, rB.a, rRange.y;\n"
    "SUB rTest.z, rRange.w, rRange.z;\n"
    "MUL rTest.w, rRange.y, cFxaa.z;\n"
    "MAX rTest.w, rTest.w, cFxaa.w;\n"
    "SLT rTest.z, rTest.z, rTest.w;\n"
    "ADD_SAT rTest.x, rTest.x, rTest.y;\n"
    "ADD_SAT rTest.x, rTest.x, rTest.z;\n"
    "LRP result.color, rTest.x, rA, rB;\n"
    "END";
// Local 0's w is the strength of the effect here, not an output alpha as in
// kFragmentTintedLuminance: 0 keeps the source colour, 1 gives the fully tinted grey. The output
// is therefore written with alpha 1.
const char kFragmentTintedLuminanceMix[] = FP_HEAD FP_LOCAL(0) FP_LUMA FP_TEMPS FP_SAMPLE0
    "DP3 rTmp, rColor, cLuma;\n"
    "MUL rTmp, rTmp, uFPCustom0;\n"
    "LRP result.color.rgb, uFPCustom0.w, rTmp, rColor;\n"
    "MOV result.color.a, 1.0;\n"
    "END";
// Makes the depth linear, then spreads it over four channels: each takes the fraction at a finer
// scale from local 1 and gives up the share its finer neighbour holds, by local 2. With scales 1
// and 255 and a correction of 1/255, a depth of 0.5 gives fractions 0.5 and 0.5, and the first
// channel stores 0.5 - 0.5/255 = 127/255, an exact 8-bit value. A DP4 with the reciprocal scales
// puts the depth together again. Without the subtraction, rounding in the coarse channels would
// corrupt the sum.
const char kFragmentPackedDepth[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_LOCAL(2) FP_TEMPS FP_SAMPLE0
    "MAD rTmp.x, rColor.x, uFPCustom0.z, uFPCustom0.w;\n"
    "MAD rTmp.x, rTmp.x, uFPCustom0.y, uFPCustom0.x;\n"
    "RCP rTmp.x, rTmp.x;\n"
    "MUL rTmp, rTmp.x, uFPCustom1;\n"
    "FRC rTmp, rTmp;\n"
    "MUL rColor, rTmp.yzww, uFPCustom2;\n"
    "SUB result.color, rTmp, rColor;\n"
    "END";
// The colour itself is the coordinate into the volume texture in unit 1. The scale and bias keep
// the lookup on texel centres: for 16 texels a side, 15/16 and 1/32 map 0 to the centre of the
// first texel and 1 to that of the last. Unit 1 is a volume in both variants, so the table asks
// for volume textures regardless of bit 16.
const char kFragmentColorGrading[] = FP_HEAD FP_LOCAL(0) FP_TEMPS FP_SAMPLE0
    "MAD rCoord, rColor, uFPCustom0.x, uFPCustom0.y;\n"
    "TEX rTmp, rCoord, texture[1], 3D;\n"
    "MOV result.color.rgb, rTmp;\n"
    "MOV result.color.a, uFPCustom0.z;\n"
    "END";
// Both tables are looked up with the source colour, each with its own scale and bias, so they may
// differ in size. Local 1's z mixes the results: 1 gives the table of unit 1, 0 that of unit 2.
const char kFragmentColorGradingMix[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_TEMPS "TEMP rOther;\n" FP_SAMPLE0
    "MAD rCoord, rColor, uFPCustom0.x, uFPCustom0.y;\n"
    "TEX rTmp, rCoord, texture[1], 3D;\n"
    "MAD rCoord, rColor, uFPCustom1.x, uFPCustom1.y;\n"
    "TEX rOther, rCoord, texture[2], 3D;\n"
    "LRP result.color.rgb, uFPCustom1.z, rTmp, rOther;\n"
    "MOV result.color.a, uFPCustom0.z;\n"
    "END";
// Bright pass kept against the previous bloom, faded by l0.w.
#define FP_TRAIL(set)                                                                                          \
    "TEX rTmp, fragment.texcoord[" set "], texture[1], $0;\n"                                                  \
    "MUL rTmp, rTmp, uFPCustom0.w;\n"                                                                          \
    "MAX result.color.rgb, rColor, rTmp;\n"                                                                    \
    "MOV result.color.a, uFPCustom0.z;\n"                                                                      \
    "END"
// Takes the brighter of the new highlights and the faded previous ones, so a trail decays instead
// of adding up: with a fade of 0.9, a previous 0.8 holds as 0.72 until something brighter arrives.
// Local 0's w is the fade here, so the output alpha moves to its z, unlike in kFragmentBrightPass.
const char kFragmentBrightPassTrail[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_TEMPS FP_SAMPLE0 FP_BRIGHT FP_TRAIL("1");
// Local 0's w at 1 shows unit 0, at 0 unit 1. Both are read at set 0 with the same target, so in
// the rectangle variant, where coordinates are texels, two textures of different sizes would not
// line up.
const char kFragmentCrossfade[] = FP_HEAD FP_LOCAL(0) FP_TEMPS FP_SAMPLE0
    "TEX rTmp, fragment.texcoord[0], texture[1], $0;\n"
    "LRP result.color.rgb, uFPCustom0.w, rColor, rTmp;\n"
    "MOV result.color.a, uFPCustom0.z;\n"
    "END";
// The two weights are independent and need not sum to 1, so unlike kFragmentCrossfade this can
// also brighten or add pictures.
const char kFragmentWeightedSum[] = FP_HEAD FP_LOCAL(0) FP_TEMPS FP_SAMPLE0
    "TEX rTmp, fragment.texcoord[0], texture[1], $0;\n"
    "MUL rColor, rColor, uFPCustom0.x;\n"
    "MAD result.color.rgb, rTmp, uFPCustom0.y, rColor;\n"
    "MOV result.color.a, uFPCustom0.z;\n"
    "END";
// Averages alpha along with the colour. The sample points come from the vertex program's four
// offsets, and with linear filtering each can itself cover several texels.
const char kFragmentDownsample[] = FP_HEAD FP_TEMPS FP_AVERAGE4 "MOV result.color, rColor;\nEND";
// Does the averaging, the bright pass and the trail in one draw. The previous bloom is read from
// set 4 because FP_AVERAGE4 uses sets 0 to 3, so the vertex program must be one that writes set 4.
const char kFragmentBrightPassDownsampledTrail[] =
    FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_TEMPS FP_AVERAGE4 FP_BRIGHT FP_TRAIL("4");
// The average is taken before the cut, so a lone bright texel is diluted first: one sample of 1
// among three of 0 gives 0.25 and vanishes under a threshold of 0.5. This steadies small
// highlights, and cutting first would give a different picture.
const char kFragmentBrightPassDownsampled[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_TEMPS FP_AVERAGE4 FP_BRIGHT
    "MOV result.color.rgb, rColor;\n"
    "MOV result.color.a, uFPCustom0.w;\n"
    "END";
// Radial lens distortion: the texel at the distorted point inside one eye's bounds, black outside.
const char kFragmentLensDistortion[] =
    FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_LOCAL(2) FP_LOCAL(3) FP_LOCAL(4) FP_LOCAL(5) FP_TEMPS
    "TEMP rTheta, rRadius, rInside;\n"
    "SUB rTheta, fragment.texcoord[0], uFPCustom1;\n"
    "MUL rTheta, rTheta, uFPCustom5;\n"
    "MUL rRadius.x, rTheta.x, rTheta.x;\n"
    "MAD rRadius.x, rTheta.y, rTheta.y, rRadius.x;\n"
    "MUL rRadius.y, rRadius.x, rRadius.x;\n"
    "MUL rRadius.z, rRadius.y, rRadius.x;\n"
    "MAD rRadius.w, rRadius.x, uFPCustom0.y, uFPCustom0.x;\n"
    "MAD rRadius.w, rRadius.y, uFPCustom0.z, rRadius.w;\n"
    "MAD rRadius.w, rRadius.z, uFPCustom0.w, rRadius.w;\n"
    "MUL rTheta, rTheta, rRadius.w;\n"
    "MOV rCoord, fragment.texcoord[0];\n"
    "MAD rCoord.xy, rTheta, uFPCustom4, uFPCustom1;\n"
    "SUB rTmp.xy, rCoord, uFPCustom2;\n"
    "ADD rTmp.xy, rTmp, uFPCustom2.w;\n"
    "SUB rTmp.zw, uFPCustom3.xyxy, rCoord.xyxy;\n"
    "ADD rTmp.zw, rTmp, uFPCustom3.w;\n"
    "SGE rInside, rTmp, 0.0;\n"
    "DP4 rInside.x, rInside, 1.0;\n"
    "SGE rInside.x, rInside.x, 3.5;\n"
    "TEX rColor, rCoord, texture[0], RECT;\n"
    "MUL result.color.rgb, rColor, rInside.x;\n"
    "MOV result.color.a, uFPCustom2.z;\n"
    "END";

// Geometry programs; c is the interpolated vertex colour.
const char kFragmentTexturedDouble[] = FP_HEAD FP_TEMPS FP_SAMPLE0
    "MUL rTmp, rColor, fragment.color;\n"
    "ADD result.color.rgb, rTmp, rTmp;\n"
    "MOV result.color.a, rTmp.a;\n"
    "END";
// The modulating blend of the 2D draws: texture x colour doubled, pulled towards white where its alpha is low, so
// that the multiplying blend leaves the destination unchanged there.
const char kFragmentTexturedModulateBlend[] = FP_HEAD FP_TEMPS FP_SAMPLE0
    "MUL rTmp, rColor, fragment.color;\n"
    "ADD_SAT rTmp.rgb, rTmp, rTmp;\n"
    "LRP result.color.rgb, rTmp.a, rTmp, {1, 1, 1, 1};\n"
    "MOV result.color.a, rTmp.a;\n"
    "END";
// Samples no texture, so it works whatever is bound, and takes the vertex colour at full scale.
const char kFragmentVertexColor[] = FP_HEAD "MOV result.color, fragment.color;\nEND";
// Undoes the half scale of the colours the 2D draws take: HalfChannel turns 255 into 127, and
// doubling gives 254/255. Alpha is passed at full scale and must not be doubled.
const char kFragmentVertexColorDouble[] = FP_HEAD
    "ADD_SAT result.color.rgb, fragment.color, fragment.color;\n"
    "MOV result.color.a, fragment.color.a;\n"
    "END";
// Reads no interpolated input, so it can follow kVertexPositionOnly. DrawStereoMask pairs the two
// while colour writes are off, where the colour does not matter.
const char kFragmentBlack[] = FP_HEAD "MOV result.color, {0, 0, 0, 1};\nEND";
// The target is written as 2D without a token, and the table lists the text under 44, 65 and 98
// with the plain variant alone. The colour is multiplied at full scale, not doubled as in
// kFragmentTexturedDouble.
const char kFragmentModulate[] = FP_HEAD FP_TEMPS
    "TEX rColor, fragment.texcoord[0], texture[0], 2D;\n"
    "MUL result.color, rColor, fragment.color;\n"
    "END";
// Soft particle: the alpha fades where the particle comes close to the scene depth behind it. The depth texture
// (unit 1) is a rectangle with bit 16 of the key, read in pixels, else a 2D texture read in unit coordinates.
const char kFragmentSoftParticle[] = FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_LOCAL(2) FP_LOCAL(3) FP_LOCAL(4) FP_TEMPS
    "RCP rTmp.w, fragment.texcoord[1].w;\n"
    "MUL rCoord, fragment.texcoord[1], rTmp.w;\n"
    "MAD rCoord, rCoord, uFPCustom3, uFPCustom2;\n"
    "?0 MUL rCoord, rCoord, uFPCustom1;\n"
    "TEX rTmp, rCoord, texture[1], $0;\n"
    "MAD rTmp.x, rTmp.x, uFPCustom0.y, uFPCustom0.x;\n"
    "RCP rTmp.x, rTmp.x;\n"
    "ADD rTmp.x, rTmp.x, fragment.texcoord[2].x;\n"
    "MUL_SAT rTmp.x, rTmp.x, uFPCustom4.x;\n"
    "TEX rColor, fragment.texcoord[0], texture[0], 2D;\n"
    "MUL rColor, rColor, fragment.color;\n"
    "MUL rColor.a, rColor.a, rTmp.x;\n"
    "MOV result.color, rColor;\n"
    "END";
// The texture contributes its alpha alone, as the coverage of the glyph, so whatever colour its
// texels hold is ignored. The vertex colour is doubled from its half scale, its alpha is not.
const char kFragmentTextDouble[] = FP_HEAD FP_TEMPS FP_SAMPLE0
    "ADD result.color.rgb, fragment.color, fragment.color;\n"
    "MUL result.color.a, rColor.a, fragment.color.a;\n"
    "END";

// Ocean surface (units: normal map, foam, reflection, refraction; with depth the scene depth first).
#define FP_OCEAN_HEAD(normalUnit)                                                                              \
    FP_HEAD FP_LOCAL(0) FP_LOCAL(1) FP_LOCAL(2) FP_LOCAL(3) FP_LOCAL(4) FP_LOCAL(5) FP_LOCAL(6) FP_LOCAL(7)     \
        FP_LOCAL(8)                                                                                            \
    "TEMP rNormal, rView, rDist, rReflect, rRefract, rColor, rTmp, rCoord, rFoam, rFade;\n"                    \
    "TEX rNormal, fragment.texcoord[4], texture[" normalUnit "], 2D;\n"                                        \
    "MAD rNormal, rNormal, 2.0, -1.0;\n"                                                                       \
    "ADD rNormal.xyz, rNormal.xzyy, fragment.texcoord[1];\n"                                                   \
    "DP3 rTmp.x, rNormal, rNormal;\n"                                                                          \
    "RSQ rTmp.x, rTmp.x;\n"                                                                                    \
    "MUL rNormal.xyz, rNormal, rTmp.x;\n"                                                                      \
    "SUB rView, uFPCustom0, fragment.texcoord[2];\n"                                                           \
    "DP3 rTmp.x, rView, rView;\n"                                                                              \
    "RSQ rTmp.x, rTmp.x;\n"                                                                                    \
    "MUL rView.xyz, rView, rTmp.x;\n"                                                                          \
    "RCP rDist.x, rTmp.x;\n"
// The scene depth at the projected position: the shore fade and the depth below the surface.
#define FP_OCEAN_DEPTH                                                                                         \
    "RCP rTmp.w, fragment.texcoord[6].w;\n"                                                                    \
    "MUL rCoord, fragment.texcoord[6], rTmp.w;\n"                                                              \
    "MAD rCoord, rCoord, uFPCustom6, uFPCustom5;\n"                                                            \
    "TEX rTmp, rCoord, texture[0], RECT;\n"                                                                    \
    "MAD rTmp.x, rTmp.x, uFPCustom4.y, uFPCustom4.x;\n"                                                        \
    "RCP rTmp.x, rTmp.x;\n"                                                                                    \
    "ADD rFade.y, rTmp.x, fragment.texcoord[7].x;\n"                                                           \
    "MUL_SAT rFade.x, rFade.y, uFPCustom4.w;\n"
#define FP_OCEAN_REFLECT(unit)                                                                                 \
    "RCP rTmp.w, fragment.texcoord[0].w;\n"                                                                    \
    "MUL rCoord, fragment.texcoord[0], rTmp.w;\n"                                                              \
    "MAD rCoord.xy, rNormal.xzzz, uFPCustom3.x, rCoord;\n"                                                     \
    "TEX rReflect, rCoord, texture[" unit "], 2D;\n"                                                           \
    "RCP rTmp.x, uFPCustom2.z;\n"                                                                              \
    "MAD_SAT rTmp.x, rDist.x, rTmp.x, uFPCustom1.w;\n"                                                         \
    "LRP rReflect, rTmp.x, rReflect, uFPCustom1;\n"
// Stops at the coordinate and leaves the fetch to the text, since one variant reads a 2D texture
// there and another maps the coordinate on to a rectangle frame copy. The fetch has to follow
// directly, because later macros reuse the registers.
#define FP_OCEAN_REFRACT_COORD                                                                                 \
    "RCP rTmp.w, fragment.texcoord[3].w;\n"                                                                    \
    "MUL rCoord, fragment.texcoord[3], rTmp.w;\n"                                                              \
    "MAD rCoord.xy, rNormal.xzzz, uFPCustom3.y, rCoord;\n"
// Mixes refraction and reflection by the viewing angle. Looking along the surface the dot product
// is 0 and the weight reaches 1, pure reflection; looking straight down leaves the base of local
// 2's y. With a dot product of 0.5, an exponent of 2 and a base of 0.02 the weight is 0.27. ABS
// gives a view from below the same result. Both rReflect and rRefract must be filled before this
// point.
#define FP_OCEAN_FRESNEL                                                                                       \
    "DP3 rTmp.x, rNormal, rView;\n"                                                                            \
    "ABS rTmp.x, rTmp.x;\n"                                                                                    \
    "SUB rTmp.x, 1.0, rTmp.x;\n"                                                                               \
    "POW rTmp.x, rTmp.x, uFPCustom2.x;\n"                                                                      \
    "ADD_SAT rTmp.x, rTmp.x, uFPCustom2.y;\n"                                                                  \
    "LRP rColor, rTmp.x, rReflect, rRefract;\n"
// Keeps 2 to the power of -(density * fog coordinate) of the colour and fills the rest with the
// fog colour: a density of 0.1 at a coordinate of 10 leaves one half. It writes rgb alone, so the
// alpha of rColor survives. It has to come after the foam, or the foam would show unfogged in the
// distance.
#define FP_OCEAN_FOG                                                                                           \
    "MUL rTmp.x, uFPCustom8.w, fragment.fogcoord.x;\n"                                                         \
    "EX2 rTmp.x, -rTmp.x;\n"                                                                                   \
    "LRP rColor.rgb, rTmp.x, rColor, uFPCustom8;\n"
// Without scene depth the foam depends on the wave height alone: its texture alpha times the
// vertex colour's alpha. The units are 0 normals, 1 foam, 2 reflection and 3 refraction, one lower
// than in the depth variants, so the texture bindings have to match the chosen program.
const char kFragmentOcean[] = FP_OCEAN_HEAD("0") FP_OCEAN_REFLECT("2") FP_OCEAN_REFRACT_COORD
    "TEX rRefract, rCoord, texture[3], 2D;\n" FP_OCEAN_FRESNEL
    "TEX rFoam, fragment.texcoord[5], texture[1], 2D;\n"
    "MUL rTmp.x, rFoam.a, fragment.color.a;\n"
    "LRP rColor.rgb, rTmp.x, rFoam, rColor;\n" FP_OCEAN_FOG
    "MOV result.color, rColor;\n"
    "END";
// Foam appears where the water is shallow or the waves are high, whichever is stronger: a shore
// fade of 0.25 and a height weight of 0.1 give max(0.75, 0.1) = 0.75 before the foam's own alpha.
// The fade is also the output alpha, so the water dissolves to nothing where it meets the ground.
// rFade must have been set by FP_OCEAN_DEPTH.
#define FP_OCEAN_SHORE                                                                                         \
    "TEX rFoam, fragment.texcoord[5], texture[2], 2D;\n"                                                       \
    "SUB rTmp.x, 1.0, rFade.x;\n"                                                                              \
    "MAX rTmp.x, rTmp.x, fragment.color.a;\n"                                                                  \
    "MUL rTmp.x, rTmp.x, rFoam.a;\n"                                                                           \
    "LRP rColor.rgb, rTmp.x, rFoam, rColor;\n" FP_OCEAN_FOG                                                    \
    "MOV result.color.rgb, rColor;\n"                                                                          \
    "MOV result.color.a, rFade.x;\n"                                                                           \
    "END"
// Unit 0 is the scene depth here, which pushes the normal map to 1, foam to 2, reflection to 3 and
// refraction to 4. It needs sets 6 and 7, so it goes with kVertexOceanDepth and not with
// kVertexOcean.
const char kFragmentOceanDepth[] = FP_OCEAN_HEAD("1") FP_OCEAN_DEPTH FP_OCEAN_REFLECT("3") FP_OCEAN_REFRACT_COORD
    "TEX rRefract, rCoord, texture[4], 2D;\n" FP_OCEAN_FRESNEL FP_OCEAN_SHORE;
// The refraction read from the frame copy (a rectangle, at the depth texture's mapping) and fogged towards the
// underwater colour over the depth below the surface.
const char kFragmentOceanFrame[] = FP_OCEAN_HEAD("1") FP_OCEAN_DEPTH FP_OCEAN_REFLECT("3") FP_OCEAN_REFRACT_COORD
    "MAD rCoord, rCoord, uFPCustom6, uFPCustom5;\n"
    "TEX rRefract, rCoord, texture[4], RECT;\n"
    "MUL rTmp.x, uFPCustom7.w, rFade.y;\n"
    "EX2 rTmp.x, -rTmp.x;\n"
    "LRP rRefract.rgb, rTmp.x, rRefract, uFPCustom7;\n" FP_OCEAN_FRESNEL FP_OCEAN_SHORE;

// What a fragment key needs of the device before its text is handed out.
enum SpecialNeeds : uint8_t {
    // The values are bits that are combined with OR, and 0 passes through HasSpecialFragmentNeeds
    // without a test. New needs take the next free bit, as the table stores the set in eight bits.
    kNeedsNothing       = 0,
    kNeedsRectangle     = 1,
    // Tested as more than 127 arithmetic and more than 15 texture instructions on top of the GL
    // version.
    kNeedsLimits        = 2,   // fragment program limits of a full shader-model-2 part
    // For the colour tables, whose lookups use the 3D target.
    kNeedsVolume        = 4,
    kNeedsAntialiasing  = 8,   // rectangle textures and more than 8 texture instructions
    // The instruction count depends on the entry: one depth fetch per sample and three fixed ones
    // for depth, normal and noise, so 8 samples need 11 and 32 need 35.
    kNeedsOcclusion     = 16,  // rectangle textures, limits and enough texture instructions for the samples
};

// Variants of a program: bit 0 the plain key, bit 1 bit 16 set, bit 2 bit 17 set, bit 3 both.
constexpr uint8_t k2D = 1, kR = 2, kR1 = 4, kR01 = 8;

// How a program's text is made.
enum SpecialTextKind : uint8_t {
    // GetSpecialFragmentProgramText handles this kind in its default branch, so a new kind without
    // a case of its own would be treated as constant text and read the `text` pointer.
    kTextConstant  = 0,  // text, with its variant tokens
    kTextOcclusion = 1,  // ambient occlusion with `parameter` samples
    kTextShadow    = 2,  // shadow receiver with the description `parameter`
};

// Shadow receiver descriptions: cascades (bits 0-2), PCF taps (bits 3-6), normal term (bit 7), fade (bit 8),
// projective map with a range attenuation (bit 9), writes its colour alone (bit 10).
constexpr uint16_t kShadowNormal = 1u << 7, kShadowFade = 1u << 8, kShadowProjective = 1u << 9,
                   kShadowColorOnly = 1u << 10;
// Packs a description that WriteShadowText takes apart again. Shadow(4, 8, kShadowFade) is 4 | 64
// | 256 = 324: the low three bits give 4, and 324 >> 3 = 40 masked with 15 gives 8. Stay at 4
// cascades or fewer, since each result takes one component of rShadow, and use 0, 4 or 8 taps, the
// counts the averaging has weights for.
constexpr uint16_t Shadow(uint16_t cascades, uint16_t taps, uint16_t flags) {
    return static_cast<uint16_t>(cascades | taps << 3 | flags);
}

// One row per program number, with its variants folded into a bit mask. The two need sets are
// tested at different times, which decides whether a key answers null or the empty text.
struct SpecialFragmentEntry {
    // The low 16 bits of a key are compared with this, so programs must fit in eight bits here
    // even though a key could carry larger numbers; those are simply not found.
    uint8_t program;
    // Bit v stands for the variant v = (key >> 16) & 3, so key 0x20008 has the variant 2 and tests
    // bit 1 << 2 = kR1 of program 8.
    uint8_t variants;
    uint8_t needsAlways;     // tested for every variant, present or not
    uint8_t needsRectangle;  // tested for the variants with bit 16 or 17
    // Picks the writer in GetSpecialFragmentProgramText and with it the meaning of the next two
    // fields.
    uint8_t kind;
    // A sample count for occlusion, a packed description for shadows, 0 for constant texts. It is
    // 16 bits wide because the description's flags reach bit 10.
    uint16_t parameter;
    // Null for the assembled kinds, which do not read it; a constant entry must have one, as
    // WriteVariantText dereferences it at once.
    const char* text;
};

// Sorted by program number. Keys not found here, and variants a program does not have, give the empty text.
const SpecialFragmentEntry kSpecialFragments[] = {
    {0, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentLuminance},
    {1, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentTintedLuminance},
    {2, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentContrast},
    {3, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentBlur},
    {4, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentEdgeMaskA},
    {5, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentEdgeMaskB},
    {6, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentTexture},
    {7, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentBrightPass},
    {8, k2D | kR | kR1 | kR01, 0, kNeedsRectangle, kTextConstant, 0, kFragmentBloomCombine},
    {9, k2D | kR | kR1 | kR01, 0, kNeedsRectangle, kTextConstant, 0, kFragmentDepthOfField},
    {10, kR01, kNeedsRectangle | kNeedsLimits, 0, kTextConstant, 0, kFragmentVelocityBlur},
    {11, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentDistortion},
    {12, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentDistortionMap},
    {13, k2D, 0, 0, kTextShadow, Shadow(1, 0, kShadowFade), nullptr},
    {14, k2D, 0, 0, kTextShadow, Shadow(1, 0, kShadowFade | kShadowProjective), nullptr},
    {15, k2D, 0, 0, kTextShadow, Shadow(2, 0, kShadowFade), nullptr},
    {18, k2D, 0, 0, kTextShadow, Shadow(3, 0, kShadowFade), nullptr},
    {21, k2D, 0, 0, kTextShadow, Shadow(4, 0, kShadowFade), nullptr},
    {22, k2D, kNeedsLimits, 0, kTextShadow, Shadow(4, 4, kShadowFade), nullptr},
    {23, k2D, kNeedsLimits, 0, kTextShadow, Shadow(4, 8, kShadowFade), nullptr},
    {24, k2D, 0, 0, kTextShadow, Shadow(1, 0, kShadowFade | kShadowNormal), nullptr},
    {25, k2D, 0, 0, kTextShadow, Shadow(1, 0, kShadowFade | kShadowNormal | kShadowProjective), nullptr},
    {26, k2D, 0, 0, kTextShadow, Shadow(2, 0, kShadowFade | kShadowNormal), nullptr},
    {29, k2D, 0, 0, kTextShadow, Shadow(3, 0, kShadowFade | kShadowNormal), nullptr},
    {32, k2D, 0, 0, kTextShadow, Shadow(4, 0, kShadowFade | kShadowNormal), nullptr},
    {33, k2D, kNeedsLimits, 0, kTextShadow, Shadow(4, 4, kShadowFade | kShadowNormal), nullptr},
    {34, k2D, kNeedsLimits, 0, kTextShadow, Shadow(4, 8, kShadowFade | kShadowNormal), nullptr},
    {35, kR, kNeedsOcclusion, 0, kTextOcclusion, 8, nullptr},
    {37, kR, kNeedsRectangle | kNeedsLimits, 0, kTextConstant, 0, kFragmentDepthOutline},
    {38, k2D, 0, 0, kTextConstant, 0, kFragmentOcean},
    {39, k2D, 0, 0, kTextConstant, 0, kFragmentOceanDepth},
    {40, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentTexturedDouble},
    {41, k2D, 0, 0, kTextConstant, 0, kFragmentVertexColor},
    {42, k2D, 0, 0, kTextConstant, 0, kFragmentVertexColorDouble},
    {43, k2D, 0, 0, kTextConstant, 0, kFragmentBlack},
    {44, k2D, 0, 0, kTextConstant, 0, kFragmentModulate},
    {45, k2D | kR, 0, 0, kTextConstant, 0, kFragmentSoftParticle},
    {47, k2D, 0, 0, kTextShadow, Shadow(1, 4, kShadowFade), nullptr},
    {48, k2D, 0, 0, kTextShadow, Shadow(1, 8, kShadowFade), nullptr},
    {49, k2D, 0, 0, kTextShadow, Shadow(1, 4, kShadowFade | kShadowNormal), nullptr},
    {50, k2D, 0, 0, kTextShadow, Shadow(1, 8, kShadowFade | kShadowNormal), nullptr},
    {55, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentTexturedModulateBlend},
    {56, k2D, 0, 0, kTextConstant, 0, kFragmentOceanFrame},
    {57, k2D | kR, 0, 0, kTextConstant, 0, kFragmentAlphaToColor},
    {58, k2D | kR, 0, 0, kTextConstant, 0, kFragmentShadowMask},
    {59, k2D | kR, kNeedsLimits, kNeedsRectangle, kTextConstant, 0, kFragmentDepthAwareBlur},
    {60, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentCopy},
    {61, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentGamma},
    {62, kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentSquareRoot},
    {63, kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentLumaToAlpha},
    {64, kR, 0, kNeedsAntialiasing, kTextConstant, 0, kFragmentAntialiasing},
    {65, k2D, 0, 0, kTextConstant, 0, kFragmentModulate},
    {66, k2D | kR, 0, 0, kTextConstant, 0, kFragmentTintedLuminanceMix},
    {73, kR, kNeedsOcclusion, 0, kTextOcclusion, 16, nullptr},
    {74, kR, kNeedsOcclusion, 0, kTextOcclusion, 24, nullptr},
    {75, kR, kNeedsOcclusion, 0, kTextOcclusion, 32, nullptr},
    {76, k2D | kR, 0, 0, kTextConstant, 0, kFragmentPackedDepth},
    {77, k2D | kR, kNeedsVolume, kNeedsRectangle, kTextConstant, 0, kFragmentColorGrading},
    {78, k2D | kR, kNeedsVolume, kNeedsRectangle, kTextConstant, 0, kFragmentColorGradingMix},
    {80, k2D | kR, 0, 0, kTextConstant, 0, kFragmentBrightPassTrail},
    {81, k2D, 0, 0, kTextShadow, Shadow(1, 0, kShadowColorOnly), nullptr},
    {82, k2D, 0, 0, kTextShadow, Shadow(1, 0, kShadowNormal), nullptr},
    {83, k2D, 0, 0, kTextShadow, Shadow(1, 4, 0), nullptr},
    {84, k2D, 0, 0, kTextShadow, Shadow(1, 8, 0), nullptr},
    {85, k2D, 0, 0, kTextShadow, Shadow(1, 4, kShadowNormal), nullptr},
    {86, k2D, 0, 0, kTextShadow, Shadow(1, 8, kShadowNormal), nullptr},
    {93, k2D | kR, 0, 0, kTextConstant, 0, kFragmentCrossfade},
    {94, k2D | kR, 0, 0, kTextConstant, 0, kFragmentWeightedSum},
    {95, k2D | kR, 0, 0, kTextConstant, 0, kFragmentDownsample},
    {96, k2D | kR, 0, 0, kTextConstant, 0, kFragmentBrightPassDownsampledTrail},
    {97, k2D | kR, 0, 0, kTextConstant, 0, kFragmentBrightPassDownsampled},
    {98, k2D, 0, 0, kTextConstant, 0, kFragmentModulate},
    {99, k2D | kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentTextDouble},
    {101, kR, 0, kNeedsRectangle, kTextConstant, 0, kFragmentLensDistortion},
};

// The text of the plain key of program 101: a lone "END", which does not compile.
const char kFragmentEndOnly[] = "END";

// A binary search for the first entry whose number is not below the wanted one, followed by a test
// for equality. It relies on the table's order: an entry added out of place could make itself or
// its neighbours unreachable without an error. Null for a number the table skips; 16, for example,
// ends at the entry of 18 and is rejected.
const SpecialFragmentEntry* FindSpecialFragment(uint32_t program) {
    uint32_t low = 0;
    uint32_t high = sizeof(kSpecialFragments) / sizeof(kSpecialFragments[0]);
    // Entries before low are smaller than the program, entries from high on are not. The range
    // shrinks every round, so the loop ends with low == high.
    while (low < high) {
        const uint32_t middle = (low + high) / 2;
        if (kSpecialFragments[middle].program < program) {
            low = middle + 1;
        } else {
            // Not middle - 1: the entry at middle may be the match and has to stay within reach.
            high = middle;
        }
    }
    // For a number above the last entry low equals the entry count, so the bound must be tested
    // before the entry is read.
    return low < sizeof(kSpecialFragments) / sizeof(kSpecialFragments[0]) && kSpecialFragments[low].program == program
               ? &kSpecialFragments[low]
               : nullptr;
}

// Copies a constant text, resolving its variant tokens, one line at a time.
void WriteVariantText(GFXProgramText::Writer& out, const char* text, bool rectangle0, bool rectangle1) {
    // Holds one resolved line, marker removed and tokens replaced, with its terminator.
    char line[160];
    // Stops early once the writer has failed; the caller then discards the text, so there is no
    // use in finishing it.
    while (*text != '\0' && !out.HasFailed()) {
        // The last line of these texts, usually END, has no newline, so the search can come back
        // null and the end is then the terminator itself.
        const char* end = std::strchr(text, '\n');
        if (end == nullptr) end = text + std::strlen(text);
        bool keep = true;
        // The && chain reads no further than the terminator on a short line, since a mismatch ends
        // it. With bit 16 clear, "?0 MUL rCoord.xy, ..." is dropped whole; with it set, the three
        // marker characters are skipped and the rest is copied.
        if (text[0] == '?' && (text[1] == '0' || text[1] == '1') && text[2] == ' ') {
            keep = text[1] == '0' ? rectangle0 : rectangle1;
            text += 3;
        }
        uint32_t length = 0;
        // A dropped line copies nothing, but `end` is already known, so the walk still moves on to
        // the next line.
        for (const char* c = text; c < end && keep; ++c) {
            const char* insert = nullptr;
            // "$0" and "$1" are replaced by a target name, and the extra ++c steps over the digit.
            // A '$' before any other character is copied as it stands.
            if (c[0] == '$' && (c[1] == '0' || c[1] == '1')) {
                insert = (c[1] == '0' ? rectangle0 : rectangle1) ? "RECT" : "2D";
                ++c;
            }
            const uint32_t count = insert ? static_cast<uint32_t>(std::strlen(insert)) : 1;
            // The >= keeps one byte free for the terminator written after the loop. A longer line
            // would be cut here, not reported, so keep new lines well under the buffer's size.
            if (length + count >= sizeof(line)) break;  // no line of the tables comes near this
            std::memcpy(line + length, insert ? insert : c, count);
            length += count;
        }
        line[length] = '\0';
        if (keep && *end == '\n') out.Line(line);
        // The piece without a newline is the end of the text. END goes through the writer's own
        // End so that constant texts finish the same way as the assembled ones; anything else is
        // written as an ordinary line.
        if (keep && *end == '\0') {
            if (std::strcmp(line, "END") == 0) {
                out.End();
            } else {
                out.Line(line);
            }
        }
        // At the terminator the pointer stays on it, which ends the loop; stepping past it would
        // read beyond the string.
        text = *end == '\n' ? end + 1 : end;
    }
}

// One kernel vector's contribution to the occlusion: the sample point around the origin, projected to the depth
// texture, occluding when the depth there lies in front of it, weighted by the depth difference.
const char* const kOcclusionSampleBlock[] = {
    "MUL    rSample, rTangent,  uFPKernel[{}].x;",
    "MAD    rSample, rBitangent, uFPKernel[{}].y, rSample;",
    "MAD    rSample.xyz, rNormal, uFPKernel[{}].z, rSample;",
    "MAD    rSample.xyz, rSample, uFPCustom0.w, rOrigin;",
    "MOV    rSample.w, uFPCustom2.x;",
    "DP4    rOffset.x, rSample, uFPCustom3;",
    "DP4    rOffset.y, rSample, uFPCustom4;",
    "DP4    rOffset.w, rSample, uFPCustom5;",
    "RCP    rOffset.w, rOffset.w;",
    "MUL    rOffset.xy, rOffset, rOffset.w;",
    "MAD    rOffset.xy, rOffset, uFPCustom1.z, uFPCustom1.z;",
    "MUL    rOffset.xy, rOffset, uFPCustom0;",
    "TEX    rValue, rOffset, texture[0], RECT;",
    "DP4    rValue.x, rValue, uFPCustom7;",
    "MAD    rValue.x, rValue.x, uFPCustom1.x, uFPCustom2.y;",
    "SLT    rValue.y, rValue.x, -rSample.z;",
    "SUB    rValue.z, rValue.x, rDepth.x;",
    "ABS    rValue.z, rValue.z;",
    "MUL_SAT rValue.z, rValue.z, uFPCustom1.y;",
    "SUB    rValue.z, uFPCustom2.x, rValue.z;",
};

// Assembles the ambient occlusion program with its sample loop unrolled. It reads the packed depth
// of the pixel, rebuilds its position from the interpolated ray, makes a randomly turned frame
// around the surface normal, and sums the contributions of the kernel vectors in that frame. Units
// 0, 1 and 2 are depth, normals and noise, matching the three fixed fetches
// HasSpecialFragmentNeeds counts.
void WriteOcclusionText(GFXProgramText::Writer& out, uint32_t samples) {
    out.Line(FP_HEAD);
    for (uint32_t i = 0; i <= 8; ++i) out.Line("PARAM uFPCustom{} = program.local[{}];", i, i);
    // Locals 9 to 40 are 32 vectors, exactly the largest sample count in the table (program 75).
    // More samples would index past the array, so the range has to grow with them.
    out.Line("PARAM  uFPKernel[] = { program.local[9..40] };");
    out.Line("TEMP rDepth, rAttenuation, rOrigin, rNormal, rNoise, rTangent, rBitangent;");
    out.Line("TEMP rSample, rOffset, rValue, rOcclusion;");
    out.Line("TEX rValue, fragment.texcoord[0], texture[0], RECT;");
    // The depth is spread over the four channels and put together by the weights of local 7, then
    // scaled by local 1's x. The sample block unpacks its depths with the same two values, so both
    // sides of its comparison agree.
    out.Line("DP4 rDepth.x, rValue, uFPCustom7;");
    out.Line("MUL rDepth.x, rDepth.x, uFPCustom1.x;");
    // Fades the effect out with distance: nothing is taken off up to the depth in local 6's x,
    // then linearly by its y. With a start of 50 and a factor of 0.1, a depth of 55 leaves one
    // half when local 2's x is 1.
    out.Line("SUB rValue.x, rDepth.x, uFPCustom6.x;");
    out.Line("MUL_SAT rValue.x, rValue.x, uFPCustom6.y;");
    out.Line("SUB rAttenuation.x, uFPCustom2.x, rValue.x;");
    // The ray is scaled by the depth without a division, so it has to be built for a depth of 1.
    out.Line("MUL rOrigin, fragment.texcoord[1], rDepth.x;");
    out.Line("TEX rValue, fragment.texcoord[3], texture[1], RECT;");
    // With 2 and 1 in local 2's z and x this maps stored values 0..1 back to -1..1. The following
    // normalization removes the error of the texture's limited precision and filtering.
    out.Line("MAD rValue, rValue, uFPCustom2.z, -uFPCustom2.x;");
    out.Line("DP3 rValue.w, rValue, rValue;");
    out.Line("RSQ rValue.w, rValue.w;");
    out.Line("MUL rNormal, rValue, rValue.w;");
    out.Line("TEX rValue, fragment.texcoord[2], texture[2], 2D;");
    out.Line("MAD rNoise, rValue, uFPCustom2.z, -uFPCustom2.x;");
    // Takes the part along the normal out of the noise vector, which leaves a tangent at right
    // angles to the normal; the cross product then completes the frame. The noise turns the kernel
    // differently from pixel to pixel, trading banding for fine grain that a blur can remove. A
    // noise vector parallel to the normal would leave nothing to normalize.
    out.Line("DP3 rValue.x, rNormal, rNoise;");
    out.Line("MAD rValue, -rNormal, rValue.x, rNoise;");
    out.Line("DP3 rValue.w, rValue, rValue;");
    out.Line("RSQ rValue.w, rValue.w;");
    out.Line("MUL rTangent, rValue, rValue.w;");
    out.Line("XPD rBitangent, rTangent, rNormal;");
    // ARB fragment programs have no loops, so the block is repeated per sample and the program
    // grows with the count; the sample count is part of the capability test for that reason.
    for (uint32_t i = 0; i < samples; ++i) {
        for (const char* line : kOcclusionSampleBlock) {
            // Just the three kernel lines of the block carry a placeholder and get the index, for
            // example uFPKernel[5].x for the sixth sample. The rest are written without an
            // argument.
            if (std::strstr(line, "{}") != nullptr) {
                out.Line(line, i);
            } else {
                out.Line(line);
            }
        }
        // The first sample sets rOcclusion and the later ones add to it, because a temporary has
        // no defined value before its first write. The product is the "in front" test, 0 or 1,
        // times the closeness in depth, which keeps a distant foreground object from darkening
        // what lies far behind it.
        out.Line(i == 0 ? "MUL    rOcclusion.x, rValue.y, rValue.z;"
                        : "MAD    rOcclusion.x, rValue.y, rValue.z, rOcclusion.x;");
    }
    // Local 1's w turns the sum into a share; 1 over the sample count would make full occlusion 1.
    // The saturation lets larger strengths be used without overshooting.
    out.Line("MUL_SAT rOcclusion.x, rOcclusion.x, uFPCustom1.w;");
    out.Line("MUL rOcclusion.x, rOcclusion.x, rAttenuation.x;");
    // Blends from local 2's x, unoccluded, to the colour in local 8, fully occluded, so the result
    // can be multiplied onto the frame.
    out.Line("LRP result.color.rgb, rOcclusion.x, uFPCustom8, uFPCustom2.x;");
    out.Line("MOV result.color.a, uFPCustom2.x;");
    out.End();
}

// The shadow of one map into rShadow.<component>: the packed depth of the map against the coordinate's depth,
// averaged over the PCF taps.
void WriteShadowMapTest(GFXProgramText::Writer& out, uint32_t map, uint32_t taps, bool projective, uint32_t filter,
                        const char* component) {
    // The map number picks both the coordinate set and the texture unit. It has to stay below 4,
    // since set 4 holds the normal and set 7 the position in the programs that call for them.
    out.Line("MOV rCoord, fragment.texcoord[{}];", map);
    // Dividing before the comparison brings z as well as x and y into the map's range. The filter
    // offsets are then added to divided coordinates and keep their size in the map.
    if (projective) {
        out.Line("RCP rCoord.w, rCoord.w;");
        out.Line("MUL rCoord.xyz, rCoord, rCoord.w;");
    }
    // A single lookup writes 1 where the stored depth is less than the fragment's, that is, where
    // something nearer to the light covers it, and 0 where it is lit.
    if (taps == 0) {
        out.Line("TEX rValue, rCoord, texture[{}], 2D;", map);
        out.Line("DP4 rValue.x, rValue, cUnpack;");
        out.Line("SLT rShadow.{}, rValue.x, rCoord.z;", component);
        return;
    }
    out.Line("MOV rShadow.{}, 0.0;", component);
    for (uint32_t tap = 0; tap < taps; ++tap) {
        // Two taps share an offset, one adding and one subtracting it, so n taps need n / 2 slots
        // after the filter slot. With the filter in slot 3 and 4 taps, the offsets are read from
        // slots 4, 4, 5 and 5. The filter slot's x scales them all and so sets the width of the
        // blur.
        out.Line("MUL rValue, uFPCustom{}, uFPCustom{}.x;", filter + 1 + tap / 2, filter);
        out.Line(tap % 2 == 0 ? "ADD rTap, rCoord, rValue;" : "SUB rTap, rCoord, rValue;");
        out.Line("TEX rValue, rTap, texture[{}], 2D;", map);
        out.Line("DP4 rValue.x, rValue, cUnpack;");
        out.Line("SLT rValue.x, rValue.x, rCoord.z;");
        // The weights are 1/4 and 1/8, so the sum over the taps lies in 0..1: three of four
        // covered taps give 0.75. A count other than 4 gets 1/8, which is right for 8 alone. The
        // component is passed twice for the two placeholders.
        out.Line(taps == 4 ? "MAD rShadow.{}, rValue.x, 0.25, rShadow.{};"
                           : "MAD rShadow.{}, rValue.x, 0.125, rShadow.{};",
                 component, component);
    }
}

// A shadow-receiving program: the shadow of the fragment's map (the cascade chosen by eye depth against the splits
// of l1), faded with distance and scaled by the light facing where asked; unshadowed fragments are discarded.
void WriteShadowText(GFXProgramText::Writer& out, uint16_t description) {
    // The bit layout is that of Shadow(). Everything after this depends on these flags alone, so
    // one description always gives the same text and the same slots.
    const uint32_t cascades = description & 7u;
    const uint32_t taps = (description >> 3) & 15u;
    const bool normalTerm = (description & kShadowNormal) != 0;
    const bool fade = (description & kShadowFade) != 0;
    const bool projective = (description & kShadowProjective) != 0;
    // Parameter slots: colour, the splits with cascades, the fade, the filter and its offsets, the direction.
    const uint32_t fadeSlot = cascades > 1 ? 2 : 1;
    // The filter follows the fade, whose slot stays reserved in programs without a fade. Shadow(4,
    // 4, kShadowFade | kShadowNormal) gives: 0 colour, 1 splits, 2 fade, 3 filter, 4 and 5
    // offsets, 6 direction. Whoever sets the parameters has to follow the same layout.
    const uint32_t filterSlot = fadeSlot + 1;
    // Without taps the filter slot is still left free, so a single-map program with the normal
    // term has its direction in slot 3: colour 0, fade 1, filter 2, direction 3.
    const uint32_t directionSlot = filterSlot + (taps == 0 ? 1 : 1 + taps / 2);
    // The last slot that gets declared. A projective program derives its direction from the
    // light's position and needs no direction slot, so it ends at slot 2.
    const uint32_t lastSlot = normalTerm && !projective ? directionSlot : filterSlot + (taps == 0 ? 0 : taps / 2);
    out.Line("!!ARBfp1.0");
    out.Line("OPTION ARB_precision_hint_fastest;");
    // Lets the fixed exponential fog act on the program's output, which is why these texts contain
    // no fog instructions of their own. Options must stand before the first statement of a
    // program.
    out.Line("OPTION ARB_fog_exp;");
    for (uint32_t i = 0; i <= lastSlot; ++i) out.Line("PARAM uFPCustom{} = program.local[{}];", i, i);
    // A second name for a slot the loop above has already declared; both refer to the same
    // parameter.
    if (normalTerm && !projective) out.Line("PARAM uFPLight0Dir = program.local[{}];", directionSlot);
    // The weights are successive powers of 1/255, the inverse of a packing by 1, 255, 255 squared
    // and 255 cubed. Channels of 127/255 and 0.5 give 0.49804 + 0.00196 = 0.5.
    out.Line("PARAM cUnpack = {1, 0.00392156862, 0.0000153787, 0.0000000603};");
    out.Line("TEMP rCoord, rTap, rValue, rShadow, rEye, rSelect;");
    // With two or three cascades the remaining components are not written by the map tests, yet
    // the DP4 below reads all four, so they must be 0.
    out.Line("MOV rShadow, 0.0;");
    static const char* const kComponents[4] = {"x", "y", "z", "w"};
    // Every cascade is tested for every fragment and the right one is picked afterwards by
    // weights, as these programs have no branches. The cost therefore grows with cascades times
    // taps.
    for (uint32_t map = 0; map < cascades; ++map) {
        WriteShadowMapTest(out, map, taps, projective, filterSlot, kComponents[map]);
    }
    // View-space z points backwards in OpenGL, so the sign is turned to get a depth that grows
    // away from the eye, comparable with the splits and the fade start.
    out.Line("MOV rEye, -fragment.texcoord[7].z;");
    if (cascades > 1) {
        // Weights 1 for the first cascade whose split lies beyond the eye depth, 0 for the others.
        out.Line("SLT rSelect, rEye.x, uFPCustom1;");
        // Subtracts each component's left neighbour. With splits (10, 25, 60, 200) and a depth of
        // 30 the comparison gives (0, 0, 1, 1) and the difference (0, 0, 1, 0), the third cascade.
        // Beyond the last split the weights are all 0 and the fragment counts as unshadowed. The
        // splits must ascend, or a weight of -1 would appear.
        out.Line("SUB rSelect.yzw, rSelect, rSelect.xxyz;");
        out.Line("DP4 rShadow.x, rShadow, rSelect;");
    }
    // Slot 2 is fixed here as the light's position and range, which is free because the projective
    // descriptions have one map and no taps. With cascades it would collide with the fade slot,
    // and with taps with the filter slot.
    if (projective) {
        // The map's reach: the distance to the light against its range (w of the position).
        out.Line("SUB rValue, uFPCustom2, fragment.texcoord[7];");
        // The length is taken as the reciprocal of a reciprocal square root. The shadow then
        // weakens linearly with distance: 5 units from a light with a range of 20 leave 1 - 0.25 =
        // 0.75, and at the range or beyond nothing is left.
        out.Line("DP3 rValue.w, rValue, rValue;");
        out.Line("RSQ rValue.w, rValue.w;");
        out.Line("RCP rValue.w, rValue.w;");
        out.Line("RCP rValue.z, uFPCustom2.w;");
        out.Line("MUL_SAT rValue.w, rValue.w, rValue.z;");
        out.Line("SUB rValue.w, 1.0, rValue.w;");
        out.Line("MUL rShadow.x, rShadow.x, rValue.w;");
    }
    if (fade) {
        // Full strength up to the fade slot's x, then down by its y per unit of depth: with a
        // start of 80 and a factor of 0.05, a depth of 90 leaves 0.5 and 100 leaves none. The
        // factor is thus one over the length of the fade.
        out.Line("SUB rValue.x, rEye.x, uFPCustom{}.x;", fadeSlot);
        out.Line("MUL_SAT rValue.x, rValue.x, uFPCustom{}.y;", fadeSlot);
        out.Line("SUB rValue.x, 1.0, rValue.x;");
        out.Line("MUL rShadow.x, rShadow.x, rValue.x;");
    }
    if (normalTerm) {
        // Interpolation between vertices shortens the normal, so it is brought back to length 1
        // before the dot product.
        out.Line("DP3 rValue.w, fragment.texcoord[4], fragment.texcoord[4];");
        out.Line("RSQ rValue.w, rValue.w;");
        out.Line("MUL rValue.xyz, fragment.texcoord[4], rValue.w;");
        // A projective light has a position, so its direction is worked out per fragment;
        // otherwise one direction from the parameters holds for the whole draw and is used as
        // given, so it must already have length 1. The saturation makes surfaces turned away from
        // the light receive no shadow, which they would otherwise show on top of being unlit.
        if (projective) {
            out.Line("SUB rTap, uFPCustom2, fragment.texcoord[7];");
            out.Line("DP3 rTap.w, rTap, rTap;");
            out.Line("RSQ rTap.w, rTap.w;");
            out.Line("MUL rTap.xyz, rTap, rTap.w;");
            out.Line("DP3_SAT rValue.x, rValue, rTap;");
        } else {
            out.Line("DP3_SAT rValue.x, rValue, uFPLight0Dir;");
        }
        out.Line("MUL rShadow.x, rShadow.x, rValue.x;");
    }
    // KIL discards a fragment when its operand is negative, so the small bias drops a shadow of
    // exactly 0 and anything under 0.0001. The .x matters: KIL looks at four components, and the
    // others hold leftovers of earlier steps.
    out.Line("SUB rValue.x, rShadow.x, 0.0001;");
    out.Line("KIL rValue.x;");
    // The colour-only form ignores how strong the shadow is, so every fragment that survives KIL
    // gets the same value. The other form runs from (1, 1, 1, 0), which changes nothing under a
    // multiplying blend, to the shadow colour: half a shadow of black with alpha 1 gives 0.5 in
    // every channel.
    if (description & kShadowColorOnly) {
        out.Line("MOV result.color, uFPCustom0;");
    } else {
        out.Line("LRP result.color, rShadow.x, uFPCustom0, {1, 1, 1, 0};");
    }
    out.End();
}

}  // namespace

// The ARB text of a special vertex program: ids 0 to 61 of the table (the empty text for those without a
// program, for larger ids and for any high word). A constant string.
const char* GFXDevice::GetSpecialVertexProgramText(uint32_t idLow, uint32_t idHigh) const {
    // The range test also guards the table access below. The answer is the empty string and not
    // null, so a caller tells an id without a program by its first character.
    if (idHigh != 0 || idLow >= kSpecialVertexProgramCount) return "";
    return kSpecialVertexTexts[idLow];
}

// Whether the device has what a special fragment text needs (GFXDevice_SpecialProgramText.cpp).
bool GFXDevice::Detail::HasSpecialFragmentNeeds(const GFXDevice& device, uint32_t needs, uint32_t occlusionSamples) {
    // All three conditions have to hold; the occlusion test below repeats the arithmetic and
    // version parts but replaces the fixed texture count by one that depends on the samples.
    const bool limits = device.m_caps.maxFragmentProgramAluInstructions > 127 &&
                        device.m_caps.maxFragmentProgramTexInstructions > 15 && device.m_caps.glVersion > 13;
    if ((needs & kNeedsRectangle) && !device.m_caps.hasRectangleTextures) return false;
    if ((needs & kNeedsLimits) && !limits) return false;
    if ((needs & kNeedsVolume) && !device.m_caps.hasVolumeTextures) return false;
    // The antialiasing text makes nine fetches, four corners, the centre and two pairs along the
    // edge, so a limit of 8 is one too few.
    if ((needs & kNeedsAntialiasing) &&
        (!device.m_caps.hasRectangleTextures || device.m_caps.maxFragmentProgramTexInstructions <= 8)) {
        return false;
    }
    // Returns directly, so this must stay the last test: a need checked after it would be skipped
    // for occlusion programs. The 3 stands for the depth, normal and noise fetches made before the
    // sample loop.
    if (needs & kNeedsOcclusion) {
        return device.m_caps.hasRectangleTextures && device.m_caps.maxFragmentProgramAluInstructions > 127 &&
               device.m_caps.maxFragmentProgramTexInstructions >= occlusionSamples + 3 && device.m_caps.glVersion > 13;
    }
    return true;
}

// The ARB text of a special fragment program key (bits 0-15 the program, bit 16 the rectangle variant of unit
// 0 and the units read alike, bit 17 that of unit 1), written into the program text buffer: null when the
// device lacks a capability the key needs (or the text does not fit), the empty text for a key without text.
const char* GFXDevice::GetSpecialFragmentProgramText(uint32_t keyLow, uint32_t keyHigh) {
    // A key with a nonzero high word is not looked up at all and ends as unknown. The low 16 bits
    // choose the entry and bits 16 and 17 the variant; any bit above those gives the empty text as
    // well.
    const SpecialFragmentEntry* entry = keyHigh == 0 ? FindSpecialFragment(keyLow & 0xFFFFu) : nullptr;
    if (entry == nullptr || (keyLow >> 18) != 0) return "";
    // 0 is the plain key, 1 has bit 16, 2 has bit 17 and 3 has both. The same number is later used
    // as a bit index into the entry's variants.
    const uint32_t variant = (keyLow >> 16) & 3u;
    // Only the two-unit programs carry keys with bit 17.
    if (variant >= 2 && !(entry->variants & (kR1 | kR01))) return "";
    // Stays 0 for the other kinds, whose parameter is no sample count; a shadow description taken
    // for one would demand hundreds of texture instructions.
    const uint32_t samples = entry->kind == kTextOcclusion ? entry->parameter : 0;
    uint32_t needs = entry->needsAlways;
    if (variant != 0) needs |= entry->needsRectangle;
    // Comes before the test for the variant, so the plain key of program 35 answers null on a
    // device without rectangle textures and the empty text on one that has what it needs. Swapping
    // the two tests would change that answer.
    if (!Detail::HasSpecialFragmentNeeds(*this, needs, samples)) return nullptr;
    if (!(entry->variants & (1u << variant))) return entry->program == 101 && variant == 0 ? kFragmentEndOnly : "";

    // The text is built in the shared buffer that is also returned, so it holds until the next
    // fragment text is made and must be used or copied before then. The capacity bounds the
    // writer, which records a failure when the text does not fit.
    GFXProgramText::Writer out(m_shared.programText, Detail::GetProgramTextCapacity(*this));
    switch (entry->kind) {
        case kTextOcclusion:
            WriteOcclusionText(out, samples);
            break;
        case kTextShadow:
            WriteShadowText(out, entry->parameter);
            break;
        default:
            // Bit 0 of the variant resolves "$0" and "?0", bit 1 resolves "$1" and "?1". A text
            // without "$1" and "?1" comes out the same whatever the second flag is.
            WriteVariantText(out, entry->text, (variant & 1u) != 0, (variant & 2u) != 0);
            break;
    }
    // A cut-off program would be rejected or misread by the driver, so an overflow answers null,
    // which a caller cannot tell from a lacking capability.
    return out.HasFailed() ? nullptr : m_shared.programText;
}

}  // namespace EngineCore
}  // namespace Nalvora
