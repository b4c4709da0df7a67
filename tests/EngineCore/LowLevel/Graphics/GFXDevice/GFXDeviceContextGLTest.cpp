// The device context's OpenGL side over the recording GL library: what a flush sends for the dirty state, the
// lights and the texture stages, the clear, and the make-current rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceContextGLTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::RecordedGLDevice;
using GLTestSupport::GLCall;
using GLTestSupport::GLFloats;
using GLTestSupport::GLRecorder;

// The identity equals its own transpose, so a match against it proves that a matrix was sent but
// says nothing of row or column order.
const GLFloats kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Compares the whole recorded text, name and arguments together, so one differing argument is a
// miss. Position and repeats are ignored: a hit proves neither the order of calls nor which
// texture unit was active at the time. Cases that depend on those compare whole lists or counts
// instead.
bool Contains(const std::vector<std::string>& calls, const std::string& call) {
    for (const std::string& made : calls) {
        if (made == call) return true;
    }
    return false;
}

// One flush: the state a case sets after the context became current, and what the recorder must then hold.
struct FlushCase {
    const char* name;
    // Runs before the recording is cleared, so only the state it leaves in the context or the
    // device can influence what the check sees.
    std::function<void(GFXDeviceContext&, GFXDevice&)> set;
    // Runs after the flush and sees only the calls that flush made.
    std::function<void(const GLRecorder&)> check;
};

TEST(GFXDeviceContextGL, AFlushSendsWhatChangedAndWhatIsAlwaysSent) {
    const FlushCase cases[] = {
        {"clean flush", [](GFXDeviceContext&, GFXDevice&) {},
         [](const GLRecorder& gl) {
             // With nothing changed, the flush still sends the matrices, current colour, material
             // and active unit. The whole list is compared, so one more or one fewer call, or
             // another order, fails here. The modelview matrix is built in two steps, a load and
             // then a multiply, which must follow the switch to GL_MODELVIEW.
             EXPECT_EQ(gl.Calls(), (std::vector<std::string>{
                                       GLCall("glMatrixMode", GL_PROJECTION),
                                       GLCall("glLoadMatrixf", kIdentity),
                                       GLCall("glMatrixMode", GL_MODELVIEW),
                                       GLCall("glLoadMatrixf", kIdentity),
                                       GLCall("glMultMatrixf", kIdentity),
                                       GLCall("glColor4ub", 0, 0, 0, 0),
                                       GLCall("glMaterialfv", GL_FRONT_AND_BACK, GL_AMBIENT, GLFloats{{0, 0, 0, 0}}),
                                       GLCall("glMaterialfv", GL_FRONT_AND_BACK, GL_DIFFUSE, GLFloats{{1, 1, 1, 1}}),
                                       GLCall("glActiveTextureARB", GL_TEXTURE0),
                                   }));
         }},
        {"states that changed",
         [](GFXDeviceContext& c, GFXDevice&) {
             // These setters only mark state as changed; the GL calls wait for the flush.
             c.SetState(kGFXStateBlendEnable, 1);
             c.SetState(kGFXStateBlendDestination, kGFXBlendOne);
             // Packed colours hold red in the top byte and alpha in the lowest, so 0xFF8000C0
             // reaches glColor4ub as FF, 80, 00, C0, and the fog colour 0x00FF00FF becomes 0, 1,
             // 0, 1 as floats.
             c.SetState(kGFXStateCurrentColor, 0xFF8000C0u);
             c.SetState(kGFXStateStencilFailOp, kGFXStencilReplace);
             c.SetState(kGFXStateDepthFunc, kGFXCompareAlways);
             c.SetState(kGFXStateFogColor, 0x00FF00FFu);
             c.SetStateFloat(kGFXStateDepthBias, 2.0f);
         },
         [](const GLRecorder& gl) {
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glEnable", GL_BLEND)));
             // Only the destination was set. Both factors travel in one call, so the source goes
             // along with its reset value, source alpha.
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glBlendFunc", GL_SRC_ALPHA, GL_ONE)));
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glColor4ub", 0xFF, 0x80, 0, 0xC0)));
             // fail, depth fail, pass
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glStencilOp", GL_REPLACE, GL_KEEP, GL_KEEP)));
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glDepthFunc", GL_ALWAYS)));
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glFogfv", GL_FOG_COLOR, GLFloats{{0, 1, 0, 1}})));
             // The one bias value of 2 is expected in both arguments of the call.
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glPolygonOffset", 2.0f, 2.0f)));
             // Only groups with a changed member are sent: the new stencil fail operation brings
             // glStencilOp but not glStencilFunc, and culling was not touched.
             EXPECT_EQ(gl.CountCalls("glStencilFunc"), 0u);
             EXPECT_EQ(gl.CountCalls("glCullFace"), 0u);
         }},
        {"three directional and two point lights",
         [](GFXDeviceContext& c, GFXDevice&) {
             c.SetState(kGFXStateLightingEnable, 1);
             c.SetState(kGFXStateMaterialDiffuse, 0xFFFFFFFFu);
             // Directional lights take the first GL lights and point lights follow directly after
             // them: three and two give GL_LIGHT0 to GL_LIGHT2 and GL_LIGHT3 to GL_LIGHT4.
             for (int i = 0; i < 3; ++i) c.GetDirectionalLights().Add({0xFF0000FFu, {0.0f, 0.0f, 1.0f}});
             for (int i = 0; i < 2; ++i) c.GetPointLights().Add({0x00FF00FFu, {1.0f, 2.0f, 3.0f}, 0.5f});
         },
         [](const GLRecorder& gl) {
             for (GLenum light = GL_LIGHT0; light <= GL_LIGHT4; ++light) {
                 EXPECT_TRUE(Contains(gl.Calls(), GLCall("glEnable", light))) << light;
             }
             // The remaining lights are switched off explicitly, since a light enabled by an
             // earlier flush would otherwise go on shining.
             for (GLenum light = GL_LIGHT5; light <= GL_LIGHT7; ++light) {
                 EXPECT_TRUE(Contains(gl.Calls(), GLCall("glDisable", light))) << light;
             }
             // GL_LIGHT2 is the last directional light. Its diffuse alpha is 0 although the packed
             // colour ends in FF, so the colour's own alpha byte is not what gets sent.
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glLightfv", GL_LIGHT2, GL_DIFFUSE, GLFloats{{1, 0, 0, 0}})));
             // In OpenGL a position with w = 0 is a direction and one with w = 1 is a point, which
             // is how the two kinds differ here and for GL_LIGHT4 below.
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glLightfv", GL_LIGHT2, GL_POSITION, GLFloats{{0, 0, 1, 0}})));
             // The point light's last field, 0.5, is expected twice: as the alpha of its diffuse
             // colour and as its quadratic attenuation.
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glLightfv", GL_LIGHT3, GL_DIFFUSE, GLFloats{{0, 1, 0, 0.5f}})));
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glLightfv", GL_LIGHT4, GL_POSITION, GLFloats{{1, 2, 3, 1}})));
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glLightf", GL_LIGHT4, GL_QUADRATIC_ATTENUATION, 0.5f)));
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glLightf", GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.0f)));
             EXPECT_TRUE(
                 Contains(gl.Calls(), GLCall("glLightModelfv", GL_LIGHT_MODEL_AMBIENT, GLFloats{{1, 1, 1, 0}})));
         }},
        {"alpha function 'less' sends nothing",
         [](GFXDeviceContext& c, GFXDevice&) { c.SetState(kGFXStateAlphaFunc, kGFXCompareLess); },
         [](const GLRecorder& gl) { EXPECT_EQ(gl.CountCalls("glAlphaFunc"), 0u); }},
        {"alpha function 'less or equal'",
         [](GFXDeviceContext& c, GFXDevice&) { c.SetState(kGFXStateAlphaFunc, kGFXCompareLessEqual); },
         [](const GLRecorder& gl) {
             // The function and the reference value share one call, so the reference goes along as
             // 0 although the case sets only the function. Comparing the full list also proves
             // that the call is made once.
             EXPECT_EQ(gl.CallsNamed("glAlphaFunc"),
                       (std::vector<std::string>{GLCall("glAlphaFunc", GL_LEQUAL, 0.0f)}));
         }},
        {"mipmap filters without mipmaps",
         [](GFXDeviceContext& c, GFXDevice& device) {
             // The capabilities are copied, changed and put back before the flush, because the
             // choice of filter depends on them.
             GFXDeviceCaps caps = device.GetCaps();
             caps.hasMipmaps = 0;
             device.SetCapsForTests(caps);
             c.SetStageTexture(0, 5, 0);
             c.SetStageState(0, kGFXStageMinFilter, kGFXFilterMinLinearMipLinear);
             c.SetStageTexture(1, 6, 0);
             c.SetStageState(1, kGFXStageMinFilter, kGFXFilterMinPointMipPoint);
         },
         [](const GLRecorder& gl) {
             // Without mipmaps only the part of the filter that works within a level survives:
             // linear with linear mips becomes GL_LINEAR, point with point mips becomes
             // GL_NEAREST. OpenGL treats a texture with a mipmap filter but no full mip chain as
             // incomplete.
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                                                     static_cast<GLint>(GL_LINEAR))));
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                                                     static_cast<GLint>(GL_NEAREST))));
             EXPECT_EQ(gl.CountCalls("glBindTexture"), 2u);
         }},
        {"a textured stage",
         [](GFXDeviceContext& c, GFXDevice&) {
             // The flag 0x4 selects the cube map target, so the bind, the enable and the wrap mode
             // must all name GL_TEXTURE_CUBE_MAP rather than GL_TEXTURE_2D.
             c.SetStageTexture(1, 9, 0x4);
             // Doubling is not a combine mode in OpenGL, so this operation is split into
             // GL_MODULATE and an RGB scale of 2.
             c.SetStageState(1, kGFXStageColorOp, kGFXTextureOpModulate2X);
             c.SetStageState(1, kGFXStageAddressU, kGFXAddressClamp);
         },
         [](const GLRecorder& gl) {
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glActiveTextureARB", GL_TEXTURE1)));
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glBindTexture", GL_TEXTURE_CUBE_MAP, 9u)));
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glEnable", GL_TEXTURE_CUBE_MAP)));
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glTexEnvi", GL_TEXTURE_ENV, GL_COMBINE_RGB,
                                                     static_cast<GLint>(GL_MODULATE))));
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glTexEnvi", GL_TEXTURE_ENV, GL_RGB_SCALE, 2)));
             EXPECT_TRUE(Contains(gl.Calls(), GLCall("glTexParameteri", GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S,
                                                     static_cast<GLint>(GL_CLAMP_TO_EDGE))));
             // Unit 0 must be active again at the end, as later binds and texture parameters apply
             // to whichever unit was selected last.
             EXPECT_EQ(gl.Calls().back(), GLCall("glActiveTextureARB", GL_TEXTURE0));
         }},
        {"a changed texture factor redoes every unit",
         [](GFXDeviceContext& c, GFXDevice&) { c.SetState(kGFXStateTextureFactor, 0x80808080u); },
         [](const GLRecorder& gl) {
             // The environment colour belongs to each texture unit in OpenGL, so one changed
             // factor visits all four units, even though the case puts no texture on any stage,
             // and then returns to unit 0.
             EXPECT_EQ(gl.CallsNamed("glActiveTextureARB"),
                       (std::vector<std::string>{GLCall("glActiveTextureARB", GL_TEXTURE0),
                                                 GLCall("glActiveTextureARB", GL_TEXTURE1),
                                                 GLCall("glActiveTextureARB", GL_TEXTURE2),
                                                 GLCall("glActiveTextureARB", GL_TEXTURE3),
                                                 GLCall("glActiveTextureARB", GL_TEXTURE0)}));
             EXPECT_EQ(gl.CountCalls("glBindTexture"), 4u);
         }},
    };
    for (const FlushCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each case keeps state and altered capabilities from leaking into the
        // next one.
        RecordedGLDevice r;
        ASSERT_TRUE(r.Open());
        GFXDeviceContext* context = r.Context();
        ASSERT_NE(context, nullptr);
        c.set(*context, *r.device);
        // Drops the calls made while opening the device and setting the state, leaving the flush
        // alone in the recording.
        r.gl.ClearCalls();
        context->Flush();
        c.check(r.gl);
        // A flush ends with no stages counted as in use, also after the cases whose setters on
        // stage 1 had raised the count.
        EXPECT_EQ(context->GetStageCount(), 0u);
    }
}

TEST(GFXDeviceContextGL, MakeCurrentResetsAndFlushesOnceAndNoMore) {
    RecordedGLDevice r;
    ASSERT_TRUE(r.Open());
    GFXDeviceContext* context = r.Context();
    ASSERT_NE(context, nullptr);

    // The same context again: no call at all.
    r.gl.ClearCalls();
    EXPECT_TRUE(GFXDeviceContext::SetCurrent(context));
    EXPECT_TRUE(r.gl.Calls().empty());

    // Nothing current, then the context again: every state reaches the driver once.
    context->SetState(kGFXStateCullEnable, 1);
    // Releasing the context first is what gets past the shortcut tested above; setting the same
    // context again would send nothing.
    ASSERT_TRUE(GFXDeviceContext::SetCurrent(nullptr));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), nullptr);
    // Forgets the release, so that the first recorded call below belongs to the new make-current.
    r.gl.ClearCalls();
    ASSERT_TRUE(GFXDeviceContext::SetCurrent(context));
    // Making the context current has to come first, because GL calls act on the current context.
    EXPECT_EQ(r.gl.Calls().front(), GLCall("glXMakeCurrent", GLTestSupport::GLPtr{false},
                                           context->GetWindowBinding().drawable, GLTestSupport::GLPtr{false}));
    // Culling was enabled before the release, yet a disable is sent: the reset returns the state
    // to its default before the flush.
    EXPECT_TRUE(Contains(r.gl.Calls(), GLCall("glDisable", GL_CULL_FACE)));
    // The reset marks unchanged states as dirty too, so the cull side is sent here although a
    // clean flush leaves it out. A count of one also shows that the states sharing glStencilOp do
    // not repeat it.
    EXPECT_EQ(r.gl.CountCalls("glCullFace"), 1u);
    EXPECT_EQ(r.gl.CountCalls("glStencilOp"), 1u);
    EXPECT_EQ(context->GetDirtyWord(0), 0u);

    // A refused make-current keeps the old context registered.
    r.gl.FailMakeCurrent(true);
    EXPECT_FALSE(GFXDeviceContext::SetCurrent(nullptr));
    EXPECT_EQ(GFXDeviceContext::GetCurrent(), context);
    r.gl.FailMakeCurrent(false);
}

TEST(GFXDeviceContextGL, ClearSetsTheRectanglesAndMasksAroundItsClear) {
    RecordedGLDevice r;
    ASSERT_TRUE(r.Open());
    GFXDeviceContext* context = r.Context();
    // No flush follows these setters, so the rectangles are still pending and the clear has to
    // send them itself.
    context->SetState(kGFXStateViewportWidth, 64);
    context->SetState(kGFXStateViewportHeight, 48);
    context->SetState(kGFXStateScissorWidth, 32);
    context->SetState(kGFXStateScissorHeight, 16);
    r.gl.ClearCalls();
    // The first three flags choose colour, depth and stencil; the last four are the write mask for
    // red, green, blue and alpha. Here depth is left out and green is masked.
    context->Clear(true, false, true, 0xFF000080u, true, false, true, true);
    // glClear obeys the scissor and the write masks, so these must be set before it. The push and
    // pop bring back the colour and depth masks and their clear values, while the viewport and
    // scissor are set outside the pair and therefore stay. Depth writes are off because depth is
    // not cleared, and its clear value is sent all the same.
    EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{
                                GLCall("glViewport", 0, 0, 64, 48),
                                GLCall("glScissor", 0, 0, 32, 16),
                                GLCall("glEnable", GL_SCISSOR_TEST),
                                GLCall("glPushAttrib", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT),
                                GLCall("glColorMask", 1, 0, 1, 1),
                                GLCall("glDepthMask", 0),
                                GLCall("glStencilMask", 0xFFFFFFFFu),
                                GLCall("glClearColor", 1.0f, 0.0f, 0.0f, 128 / 255.0f),
                                GLCall("glClearDepth", 1.0),
                                GLCall("glClearStencil", 0),
                                GLCall("glClear", GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT),
                                GLCall("glPopAttrib"),
                            }));
    // The rectangles were sent: the next flush does not send them again.
    EXPECT_FALSE(context->IsStateDirty(kGFXStateViewportWidth));
    EXPECT_FALSE(context->IsStateDirty(kGFXStateScissorHeight));
    r.gl.ClearCalls();
    // True waits until the driver has finished (glFinish), false only hands the commands over
    // (glFlush); the expected list follows the order of the two calls.
    EXPECT_TRUE(context->FlushDriver(true));
    EXPECT_TRUE(context->FlushDriver(false));
    EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{GLCall("glFinish"), GLCall("glFlush")}));
}

}  // namespace

}  // namespace GFXDeviceContextGLTestFile
