// The OpenGL side of the device context: the dirty state turned into fixed-function calls, the clear, the
// buffer swap, the make-current through GLX, the command-stream flush, and the release of the window-system
// objects a context owns. Every call goes through the entry-point table; GL errors are not queried.
#include <cstring>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Input/INPDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// OpenGL guarantees at least eight fixed-function lights, so GL_LIGHT0 to GL_LIGHT0 + 7 are valid
// names on any driver. The light loops in Flush_GL stop at this count and switch off the slots
// left over.
constexpr uint32_t kMaxLights = 8;
constexpr float kByteToFloat = 0.003921569f;  // 1 / 255

// The four components of a packed colour 0xRRGGBBAA.
struct Color4 {
    // An array rather than four named floats, so that it can go straight to the GL calls that take
    // a pointer to four values.
    GLfloat v[4];
};
Color4 Unpack(uint32_t color) {
    // Red sits in the top byte and alpha in the lowest. For example 0xFF8000FF gives about 1.0,
    // 0.502, 0.0 and 1.0, since 0x80 is 128 and 128 / 255 is 0.502.
    return Color4{{static_cast<GLfloat>(color >> 24) * kByteToFloat,
                   static_cast<GLfloat>((color >> 16) & 0xFF) * kByteToFloat,
                   static_cast<GLfloat>((color >> 8) & 0xFF) * kByteToFloat,
                   static_cast<GLfloat>(color & 0xFF) * kByteToFloat}};
}
// The same with the fourth component replaced.
Color4 UnpackWith(uint32_t color, GLfloat fourth) {
    // Used where the packed alpha must not reach the driver: the fog colour gets 1, the ambient
    // and specular material colours get 0.
    Color4 c = Unpack(color);
    c.v[3] = fourth;
    return c;
}

GLenum BlendSource(uint32_t code) {
    switch (code) {
        case kGFXBlendZero: return GL_ZERO;
        case kGFXBlendDestinationColor: return GL_DST_COLOR;
        case kGFXBlendSourceAlpha: return GL_SRC_ALPHA;
        case kGFXBlendInvSourceAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        // One is the answer for every code not listed, kGFXBlendOne included. Together with the
        // zero default of BlendDestination, two unlisted codes give source * 1 + destination * 0,
        // a plain overwrite, which is also the initial blend function of OpenGL.
        default: return GL_ONE;
    }
}

GLenum BlendDestination(uint32_t code) {
    switch (code) {
        case kGFXBlendOne: return GL_ONE;
        case kGFXBlendSourceColor: return GL_SRC_COLOR;
        case kGFXBlendSourceAlpha: return GL_SRC_ALPHA;
        case kGFXBlendInvSourceAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case kGFXBlendInvSourceColor: return GL_ONE_MINUS_SRC_COLOR;
        default: return GL_ZERO;
    }
}

// The functions below answer 0 for a code that sends no call.
GLenum AlphaFunc(uint32_t code) {
    // The caller tests for 0 and then leaves the alpha function and reference in the driver as
    // they were, so an unlisted code also holds back a new reference value.
    switch (code) {
        case kGFXCompareLessEqual: return GL_LEQUAL;
        case kGFXCompareGreater: return GL_GREATER;
        default: return 0;
    }
}

GLenum DepthFunc(uint32_t code) {
    switch (code) {
        case kGFXCompareLessEqual: return GL_LEQUAL;
        case kGFXCompareGreater: return GL_GREATER;
        case kGFXCompareNever: return GL_NEVER;
        case kGFXCompareAlways: return GL_ALWAYS;
        default: return 0;
    }
}

GLenum StencilFunc(uint32_t code) {
    // Unlike its neighbours this one has a GL function for every code, because glStencilFunc takes
    // the function, reference and read mask in one call and Flush_GL makes that call without
    // testing the result.
    switch (code) {
        case kGFXCompareLess: return GL_LESS;
        case kGFXCompareLessEqual: return GL_LEQUAL;
        case kGFXCompareGreater: return GL_GREATER;
        case kGFXCompareGreaterEqual: return GL_GEQUAL;
        case kGFXCompareNever: return GL_NEVER;
        case kGFXCompareAlways: return GL_ALWAYS;
        case kGFXCompareEqual: return GL_EQUAL;
        case kGFXCompareNotEqual: return GL_NOTEQUAL;
        default: return code < kGFXCompareGreaterEqual ? GL_LEQUAL : (code < kGFXCompareAlways ? GL_ALWAYS : GL_EQUAL);
    }
}

GLenum StencilOp(uint32_t code) {
    switch (code) {
        case kGFXStencilKeep: return GL_KEEP;
        // GL_ZERO has the numeric value 0 but is a real operation here, so the result of this
        // function must not be tested against 0 as those of AlphaFunc or DepthFunc are. Flush_GL
        // passes it on untested.
        case kGFXStencilZero: return GL_ZERO;
        case kGFXStencilReplace: return GL_REPLACE;
        case kGFXStencilIncrement: return GL_INCR;
        case kGFXStencilDecrement: return GL_DECR;
        case kGFXStencilInvert: return GL_INVERT;
        default: return code < kGFXStencilReplace ? GL_KEEP : GL_DECR;
    }
}

GLenum CullSide(uint32_t code) {
    // The code names the side that is thrown away, as glCullFace expects, not the side that stays
    // visible.
    switch (code) {
        case kGFXCullFront: return GL_FRONT;
        case kGFXCullBack: return GL_BACK;
        default: return 0;
    }
}

GLenum ShadeMode(uint32_t code) {
    switch (code) {
        case kGFXShadeFlat: return GL_FLAT;
        case kGFXShadeSmooth: return GL_SMOOTH;
        default: return 0;
    }
}

GLenum FillMode(uint32_t code) {
    switch (code) {
        case kGFXFillSolid: return GL_FILL;
        case kGFXFillWireframe: return GL_LINE;
        case kGFXFillPoints: return GL_POINT;
        default: return 0;
    }
}

GLenum TextureTarget(uint8_t targetFlags) {
    // The bits are tested in this order and the first match wins, so flags of 0x5 give a rectangle
    // texture, not a cube map. With none of the three bits set the texture is an ordinary 2D one.
    if (targetFlags & 0x1) return GL_TEXTURE_RECTANGLE_ARB;
    if (targetFlags & 0x2) return GL_TEXTURE_3D;
    if (targetFlags & 0x4) return GL_TEXTURE_CUBE_MAP;
    return GL_TEXTURE_2D;
}

GLenum TextureArg(uint32_t code) {
    switch (code) {
        case kGFXTextureArgDiffuse: return GL_PRIMARY_COLOR;
        case kGFXTextureArgCurrent: return GL_PREVIOUS;
        case kGFXTextureArgFactor: return GL_CONSTANT;
        // GL_TEXTURE means the texture of the unit being set up, while the two stage codes below
        // name the texture of unit 0 or 1 whichever unit is reading it.
        case kGFXTextureArgTexture: return GL_TEXTURE;
        case kGFXTextureArgStage0Texture: return GL_TEXTURE0;
        case kGFXTextureArgStage1Texture: return GL_TEXTURE1;
        default: return 0;
    }
}

GLenum AlphaOp(uint32_t code) {
    switch (code) {
        case kGFXTextureOpModulate: return GL_MODULATE;
        case kGFXTextureOpAdd: return GL_ADD;
        // GL_REPLACE passes source 0 through unchanged, and source 0 is where ApplyCombiner puts
        // the first argument.
        case kGFXTextureOpSelectArg1: return GL_REPLACE;
        default: return 0;
    }
}

// The device features a flush reads, once per flush.
struct StageFeatures {
    bool multitexture;
    bool combine;
    bool rectangle;
    bool volume;
    bool cube;
    bool mirroredRepeat;
    bool edgeClamp;
    bool borderClamp;
    bool mipmaps;
    bool lodBias;
    bool anisotropy;
    bool shadowCompare;
    bool bump;
};

GLenum Address(uint32_t code, const StageFeatures& f) {
    switch (code) {
        case kGFXAddressWrap: return GL_REPEAT;
        // The three extended modes fall back to a core mode when the driver lacks them, because an
        // unknown enum would only raise a GL error and leave the texture's previous wrap mode in
        // place. Mirroring falls back to plain repeat, edge and border clamping to GL_CLAMP.
        case kGFXAddressMirror: return f.mirroredRepeat ? GL_MIRRORED_REPEAT : GL_REPEAT;
        case kGFXAddressClamp: return f.edgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
        case kGFXAddressBorder: return f.borderClamp ? GL_CLAMP_TO_BORDER : GL_CLAMP;
        default: return 0;
    }
}

GLenum MinFilter(uint32_t code, const StageFeatures& f) {
    switch (code) {
        case kGFXFilterMinPoint: return GL_NEAREST;
        // Without mipmap support the mipmap codes turn into filters that read the base level
        // alone. A mipmap filter on a texture that has no full chain of levels makes the texture
        // incomplete, and GL then treats its unit as if texturing were off.
        case kGFXFilterMinPointMipPoint: return f.mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
        case kGFXFilterMinPointMipLinear: return f.mipmaps ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR;
        case kGFXFilterMinLinear: return GL_LINEAR;
        case kGFXFilterMinLinearMipPoint: return f.mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
        case kGFXFilterMinLinearMipLinear: return f.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
        default: return 0;
    }
}

GLenum MagFilter(uint32_t code) {
    // There are no mipmap variants here, since magnification reads only the base level.
    switch (code) {
        case kGFXFilterMagPoint: return GL_NEAREST;
        case kGFXFilterMagLinear: return GL_LINEAR;
        default: return 0;
    }
}

void EnableIf(GLenum capability, uint32_t on) {
    // Any nonzero value counts as on, so the state words can be passed in as they are.
    if (on) {
        g_gl.glEnable(capability);
    } else {
        g_gl.glDisable(capability);
    }
}

// Texture units are selected only where the driver has the entry point (a software profile may claim
// multitexturing without it).
void SelectUnit(const StageFeatures& f, uint32_t unit) {
    if (f.multitexture) g_gl.glActiveTextureARB(GL_TEXTURE0 + unit);
}

void ApplyTexGen(const GFXDeviceContext::TextureStageState& stage) {
    static const GLenum kCoordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
    static const GLenum kGenEnables[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    // A mode and a plane of 0 mean there is nothing to send for them. Sphere mapping sets a mode
    // but no plane, because GL derives its coordinates from the normal and the view direction
    // alone.
    GLenum mode = 0;
    GLenum plane = 0;
    uint32_t generated = 0;  // coordinates generated, from S on
    switch (stage.texGenMode) {
        case kGFXTexGenNone: break;
        case kGFXTexGenSphereMap: mode = GL_SPHERE_MAP; generated = 2; break;
        case kGFXTexGenObjectLinear: mode = GL_OBJECT_LINEAR; plane = GL_OBJECT_PLANE; generated = 2; break;
        // GL multiplies an eye plane by the inverse of the modelview matrix current at the time of
        // the call, so Flush_GL has to load the view and world matrices before it gets here.
        case kGFXTexGenEyeLinear: mode = GL_EYE_LINEAR; plane = GL_EYE_PLANE; generated = 4; break;
        // An unlisted code leaves the generation state of the unit untouched, unlike
        // kGFXTexGenNone, which goes on to the loop and switches all four coordinates off.
        default: return;
    }
    // Coordinates below the count are generated and the rest are switched off, so nothing is left
    // over from an earlier mode. Going from eye-linear to object-linear, for example, sets S and T
    // and disables R and Q.
    for (uint32_t i = 0; i < 4; ++i) {
        if (i < generated) {
            g_gl.glTexGeni(kCoordinates[i], GL_TEXTURE_GEN_MODE, static_cast<GLint>(mode));
            if (plane != 0) g_gl.glTexGenfv(kCoordinates[i], plane, stage.texGenPlanes[i]);
            g_gl.glEnable(kGenEnables[i]);
        } else {
            g_gl.glDisable(kGenEnables[i]);
        }
    }
}

// The combiner of one stage: the dirty operations and arguments, each bit cleared as it is consumed.
void ApplyCombiner(GFXDeviceContext::TextureStageState& stage, uint32_t unit, const StageFeatures& f,
                   uint32_t textureFactor) {
    // Without the combine extension the unit can only multiply its texture by the incoming colour.
    // The stage's dirty bits are left set on this path, as nothing was consumed.
    if (!f.combine) {
        g_gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        return;
    }
    // The combine operations and sources sent below take effect only while the unit is in this
    // mode. The mode and the constant colour go out on every call, the rest only when its dirty
    // bit is set.
    g_gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // The array belongs to a temporary that lives until the end of this statement. That is long
    // enough, because GL copies the four values before the call returns.
    g_gl.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, Unpack(textureFactor).v);
    if (stage.dirty & kGFXStageColorOp) {
        stage.dirty &= ~kGFXStageColorOp;
        GLenum op = 0;
        GLint scale = 1;
        switch (stage.colorOp) {
            case kGFXTextureOpModulate: op = GL_MODULATE; break;
            // Doubling is done with the output scale: 0.5 * 0.5 * 2 gives 0.5 where plain
            // modulation gives 0.25.
            case kGFXTextureOpModulate2X: op = GL_MODULATE; scale = 2; break;
            case kGFXTextureOpAdd: op = GL_ADD; break;
            // GL computes source 0 * source 2 + source 1 * (1 - source 2), so the third argument
            // is the weight of the first.
            case kGFXTextureOpInterpolate: op = GL_INTERPOLATE; break;
            case kGFXTextureOpSelectArg1: op = GL_REPLACE; break;
            case kGFXTextureOpBumpEnvMap: op = GL_BUMP_ENVMAP_ATI; break;
            default: break;
        }
        // An unlisted operation sends nothing and the unit keeps its last one. Its dirty bit is
        // already cleared, so it is not tried again until the bit is set anew. The scale is sent
        // with every operation, so that a stage going from the doubled modulation to another
        // operation returns to 1.
        if (op != 0) {
            g_gl.glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, static_cast<GLint>(op));
            g_gl.glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, scale);
        }
        // The bump operation perturbs the previous unit's coordinates by this unit's texture.
        if (op == GL_BUMP_ENVMAP_ATI && f.bump) {
            g_gl.glTexEnvi(GL_TEXTURE_ENV, GL_BUMP_TARGET_ATI, static_cast<GLint>(GL_TEXTURE0 + unit - 1));
            g_gl.glTexBumpParameterfvATI(GL_BUMP_ROT_MATRIX_ATI, stage.bumpMatrix);
        }
    }
    // One row for each remaining combiner setting: its dirty bit, where its code is kept in the
    // stage, and the GL parameter it goes to. The last field picks the table that translates the
    // code. A new row needs only these four values. The rows hold addresses inside this stage,
    // which is why the table is built on each call and is not static.
    const struct {
        GFXStageState bit;
        const uint32_t* code;
        GLenum parameter;
        bool isOperation;
    } kSteps[] = {
        {kGFXStageColorArg1, &stage.colorArg1, GL_SOURCE0_RGB, false},
        {kGFXStageColorArg2, &stage.colorArg2, GL_SOURCE1_RGB, false},
        {kGFXStageColorArg3, &stage.colorArg3, GL_SOURCE2_RGB, false},
        {kGFXStageAlphaOp, &stage.alphaOp, GL_COMBINE_ALPHA, true},
        {kGFXStageAlphaArg1, &stage.alphaArg1, GL_SOURCE0_ALPHA, false},
        {kGFXStageAlphaArg2, &stage.alphaArg2, GL_SOURCE1_ALPHA, false},
        {kGFXStageAlphaArg3, &stage.alphaArg3, GL_SOURCE2_ALPHA, false},
    };
    for (const auto& step : kSteps) {
        if (!(stage.dirty & step.bit)) continue;
        // The bit is consumed before the code is translated, so an unlisted code is dropped once
        // rather than tried at every flush. As an example, a dirty alphaArg1 holding
        // kGFXTextureArgCurrent ends up as GL_SOURCE0_ALPHA set to GL_PREVIOUS.
        stage.dirty &= ~static_cast<uint32_t>(step.bit);
        const GLenum value = step.isOperation ? AlphaOp(*step.code) : TextureArg(*step.code);
        if (value != 0) g_gl.glTexEnvi(GL_TEXTURE_ENV, step.parameter, static_cast<GLint>(value));
    }
}

void TexParameter(GLenum target, GLenum name, GLenum value) {
    // Lets the callers pass the result of Address, MinFilter and MagFilter directly: a 0 from them
    // keeps the texture's present setting.
    if (value != 0) g_gl.glTexParameteri(target, name, static_cast<GLint>(value));
}

}  // namespace

// --- Flush ---

void GFXDeviceContext::Flush_GL() {
    // The order from here is matrices, render states, colour and material, lights, then texture
    // stages. Lights and eye planes depend on the matrices loaded first. The device is needed
    // further down for its capabilities.
    if (m_device == nullptr) return;
    const StateBlock& d = m_desired;
    // The dirty words in locals: the calls through the table would make the compiler read them again each time.
    const uint32_t dirty0 = m_dirty0;
    const uint32_t dirty1 = m_dirty1;
    // State numbers below 32 are bits of the first word and the others bits of the second, so
    // state 35 is bit 3 of dirty1. Both words are only read in this function, not cleared, while
    // the dirty bits of the texture stages are cleared here as they are used.
    auto dirty = [dirty0, dirty1](GFXRenderState state) {
        return ((state < 32 ? dirty0 >> state : dirty1 >> (state - 32)) & 1u) != 0;
    };

    // The matrices carry no dirty test and go out at every flush. GL multiplies on the right, so
    // the modelview matrix becomes view * world and a vertex passes through the world matrix
    // first.
    g_gl.glMatrixMode(GL_PROJECTION);
    g_gl.glLoadMatrixf(m_projectionMatrix.m);
    g_gl.glMatrixMode(GL_MODELVIEW);
    g_gl.glLoadMatrixf(m_viewMatrix.m);
    g_gl.glMultMatrixf(m_worldMatrix.m);

    // The render states, each sent only when its bit is set; nothing to test on a clean flush.
    if ((dirty0 | dirty1) != 0) {
        // A width or height of zero holds back the scissor rectangle as well as the viewport, even
        // when their bits are set.
        if (d.viewportWidth != 0 && d.viewportHeight != 0) {
            // One changed member resends the whole rectangle, since GL has no call for a single
            // edge. The same holds for the other groups below that test several bits before one
            // call.
            if (dirty(kGFXStateViewportX) || dirty(kGFXStateViewportY) || dirty(kGFXStateViewportWidth) ||
                dirty(kGFXStateViewportHeight)) {
                g_gl.glViewport(static_cast<GLint>(d.viewportX), static_cast<GLint>(d.viewportY),
                                static_cast<GLsizei>(d.viewportWidth), static_cast<GLsizei>(d.viewportHeight));
            }
            if (dirty(kGFXStateScissorX) || dirty(kGFXStateScissorY) || dirty(kGFXStateScissorWidth) ||
                dirty(kGFXStateScissorHeight)) {
                g_gl.glScissor(static_cast<GLint>(d.scissorX), static_cast<GLint>(d.scissorY),
                               static_cast<GLsizei>(d.scissorWidth), static_cast<GLsizei>(d.scissorHeight));
                // The test is switched on with the rectangle and nothing in this file switches it
                // off, so drawing stays clipped to the last scissor rectangle sent.
                g_gl.glEnable(GL_SCISSOR_TEST);
            }
        }

        if (dirty(kGFXStateBlendEnable)) EnableIf(GL_BLEND, d.blendEnable);
        // The enable bit of separate alpha is in this group because glBlendFunc sets the colour
        // and the alpha factors alike. Turning the separate mode off must therefore resend the
        // function, or the old alpha factors would stay in force.
        if (dirty(kGFXStateBlendSource) || dirty(kGFXStateBlendDestination) ||
            dirty(kGFXStateSeparateAlphaBlendEnable) || dirty(kGFXStateAlphaBlendSource) ||
            dirty(kGFXStateAlphaBlendDestination)) {
            // Whoever turns separate alpha blending on checks hasSeparateBlend; a missing entry point still must not
            // be called.
            if (d.separateAlphaBlendEnable && g_gl.glBlendFuncSeparateEXT != nullptr) {
                g_gl.glBlendFuncSeparateEXT(BlendSource(d.blendSource), BlendDestination(d.blendDestination),
                                            BlendSource(d.alphaBlendSource), BlendDestination(d.alphaBlendDestination));
            } else {
                g_gl.glBlendFunc(BlendSource(d.blendSource), BlendDestination(d.blendDestination));
            }
        }
        if (dirty(kGFXStateAlphaTestEnable)) EnableIf(GL_ALPHA_TEST, d.alphaTestEnable);
        if (dirty(kGFXStateAlphaFunc) || dirty(kGFXStateAlphaRef)) {
            const GLenum function = AlphaFunc(d.alphaFunc);
            if (function != 0) g_gl.glAlphaFunc(function, d.alphaRef);
        }
        if (dirty(kGFXStateColorMaterialEnable)) EnableIf(GL_COLOR_MATERIAL, d.colorMaterialEnable);
        if (dirty(kGFXStateColorWriteMask)) {
            const uint32_t mask = d.colorWriteMask;
            // Bit 0 is red, bit 1 green, bit 2 blue and bit 3 alpha. A mask of 7 writes the colour
            // and leaves the alpha in the buffer alone.
            g_gl.glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
        }
        if (dirty(kGFXStateCullEnable)) EnableIf(GL_CULL_FACE, d.cullEnable);
        if (dirty(kGFXStateCullSide)) {
            const GLenum side = CullSide(d.cullSide);
            if (side != 0) g_gl.glCullFace(side);
        }
        if (dirty(kGFXStateDepthTestEnable)) EnableIf(GL_DEPTH_TEST, d.depthTestEnable);
        if (dirty(kGFXStateDepthFunc)) {
            const GLenum function = DepthFunc(d.depthFunc);
            if (function != 0) g_gl.glDepthFunc(function);
        }
        if (dirty(kGFXStateDepthWriteEnable)) g_gl.glDepthMask(d.depthWriteEnable ? GL_TRUE : GL_FALSE);
        if (dirty(kGFXStateFogEnable)) EnableIf(GL_FOG, d.fogEnable);
        if (dirty(kGFXStateFogDensity)) g_gl.glFogf(GL_FOG_DENSITY, d.fogDensity);
        if (dirty(kGFXStateFogColor)) g_gl.glFogfv(GL_FOG_COLOR, UnpackWith(d.fogColor, 1.0f).v);
        if (dirty(kGFXStateLightingEnable)) EnableIf(GL_LIGHTING, d.lightingEnable);
        if (dirty(kGFXStateNormalizeEnable)) EnableIf(GL_NORMALIZE, d.normalizeEnable);
        if (dirty(kGFXStateStencilTestEnable)) EnableIf(GL_STENCIL_TEST, d.stencilTestEnable);
        if (dirty(kGFXStateStencilWriteMask)) g_gl.glStencilMask(d.stencilWriteMask);
        if (dirty(kGFXStateStencilFunc) || dirty(kGFXStateStencilRef) || dirty(kGFXStateStencilReadMask)) {
            g_gl.glStencilFunc(StencilFunc(d.stencilFunc), static_cast<GLint>(d.stencilRef), d.stencilReadMask);
        }
        if (dirty(kGFXStateStencilFailOp) || dirty(kGFXStateStencilPassOp) || dirty(kGFXStateStencilDepthFailOp)) {
            // GL wants the operations in the order stencil fail, depth fail, pass, which is not
            // the order in which the bits are tested above.
            g_gl.glStencilOp(StencilOp(d.stencilFailOp), StencilOp(d.stencilDepthFailOp), StencilOp(d.stencilPassOp));
        }
        if (dirty(kGFXStatePolygonOffsetEnable)) {
            // GL looks at the enable that matches the current polygon mode, so all three are
            // switched together and the offset holds whichever fill mode is set.
            EnableIf(GL_POLYGON_OFFSET_LINE, d.polygonOffsetEnable);
            EnableIf(GL_POLYGON_OFFSET_FILL, d.polygonOffsetEnable);
            EnableIf(GL_POLYGON_OFFSET_POINT, d.polygonOffsetEnable);
        }
        if (dirty(kGFXStateDepthBias) || dirty(kGFXStateDepthBiasSlope)) {
            g_gl.glPolygonOffset(d.depthBiasSlope ? d.depthBias : 0.0f, d.depthBias);
        }
        if (dirty(kGFXStateLineWidth)) g_gl.glLineWidth(d.lineWidth);
        if (dirty(kGFXStateLineSmoothEnable)) EnableIf(GL_LINE_SMOOTH, d.lineSmoothEnable);
        if (dirty(kGFXStateShadeMode)) {
            const GLenum mode = ShadeMode(d.shadeMode);
            if (mode != 0) g_gl.glShadeModel(mode);
        }
        if (dirty(kGFXStateFillMode)) {
            const GLenum mode = FillMode(d.fillMode);
            if (mode != 0) g_gl.glPolygonMode(GL_FRONT_AND_BACK, mode);
        }
    }

    // Each cast keeps the low eight bits of the shifted value, so 0x11223344 is sent as 0x11,
    // 0x22, 0x33, 0x44. The colour goes out at every flush, and GL leaves the current colour
    // undefined after a draw that used a colour array.
    g_gl.glColor4ub(static_cast<GLubyte>(d.currentColor >> 24), static_cast<GLubyte>(d.currentColor >> 16),
                    static_cast<GLubyte>(d.currentColor >> 8), static_cast<GLubyte>(d.currentColor));

    if (dirty(kGFXStateMaterialEmissive)) {
        g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, Unpack(d.materialEmissive).v);
    }
    g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, UnpackWith(d.materialAmbient, 0.0f).v);
    static const GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Fixed-function lighting multiplies the light's diffuse colour by the material's. The
    // material's real diffuse colour is already multiplied into each light below, so white here
    // keeps it from being applied twice.
    g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kWhite);
    if (dirty(kGFXStateMaterialSpecular)) {
        g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, UnpackWith(d.materialSpecular, 0.0f).v);
    }
    if (dirty(kGFXStateMaterialShininess)) {
        g_gl.glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<GLint>(d.materialShininess));
    }

    if (d.lightingEnable) {
        // With a full scene ambient here and black ambient on each fixed-function light, the
        // ambient term comes to just the material's ambient colour, however many lights are on.
        static const GLfloat kLightModelAmbient[4] = {1.0f, 1.0f, 1.0f, 0.0f};
        static const GLfloat kBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        static const GLfloat kSpecular[4] = {1.0f, 1.0f, 1.0f, 0.0f};
        // With the local viewer off, GL uses one constant view direction for specular highlights
        // instead of working one out for each vertex.
        g_gl.glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
        g_gl.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kLightModelAmbient);
        const Color4 material = Unpack(d.materialDiffuse);
        const bool fixedFunction = m_vertexProgram == 0;
        uint32_t light = 0;
        // One light: its diffuse (the light colour times the material's), its position, and the fixed-function
        // terms when no vertex program replaces them.
        auto setUp = [&](uint32_t color, const float* position, GLfloat w, GLfloat attenuation, bool isPoint) {
            const GLenum id = GL_LIGHT0 + light;
            const Color4 c = Unpack(color);
            // Component by component, a light of 0xFF8000FF on a material of 0x80808000 gives
            // about 0.502, 0.252 and 0. The fourth component does not carry alpha: it holds the
            // attenuation of a point light and 0 for a directional one.
            const GLfloat diffuse[4] = {c.v[0] * material.v[0], c.v[1] * material.v[1], c.v[2] * material.v[2],
                                        isPoint ? attenuation : 0.0f};
            const GLfloat where[4] = {position[0], position[1], position[2], w};
            g_gl.glEnable(id);
            g_gl.glLightfv(id, GL_DIFFUSE, diffuse);
            // GL transforms this position by the modelview matrix at the time of the call, which
            // is view * world from the top of the flush. A w of 0 marks a direction, which is not
            // moved by translation, and a w of 1 a point.
            g_gl.glLightfv(id, GL_POSITION, where);
            if (fixedFunction) {
                g_gl.glLightfv(id, GL_AMBIENT, kBlack);
                g_gl.glLightfv(id, GL_SPECULAR, kSpecular);
                // GL divides a point light by constant + linear * distance + quadratic * distance
                // squared. The constant 1 keeps the divisor from falling to zero at the light
                // itself. A directional light is not attenuated by GL at all.
                g_gl.glLightf(id, GL_CONSTANT_ATTENUATION, 1.0f);
                g_gl.glLightf(id, GL_LINEAR_ATTENUATION, isPoint ? attenuation : 0.0f);
                g_gl.glLightf(id, GL_QUADRATIC_ATTENUATION, isPoint ? attenuation : 0.0f);
            }
            ++light;
        };
        // Directional lights take the slots first and point lights share what remains. With 3
        // directional and 7 point lights, the first 5 point lights fill slots 3 to 7 and the last
        // 2 are left out.
        for (const DirectionalLight& l : m_directionalLights) {
            if (light == kMaxLights) break;
            setUp(l.color, l.direction, 0.0f, 0.0f, false);
        }
        for (const PointLight& l : m_pointLights) {
            if (light == kMaxLights) break;
            setUp(l.color, l.position, 1.0f, l.attenuation, true);
        }
        // The slots above the last light used may still be on from an earlier flush with more
        // lights, so they are switched off explicitly.
        for (uint32_t k = light; k < kMaxLights; ++k) g_gl.glDisable(GL_LIGHT0 + k);
    }

    const GFXDeviceCaps& caps = m_device->GetCaps();
    // The values are matched to the members by position, and all of them are bools, so a swapped
    // pair would compile without complaint. Keep this list in the order of StageFeatures. Two of
    // them also need their entry point to have been found, because the driver is called through
    // it.
    const StageFeatures f = {caps.hasMultitexture && g_gl.glActiveTextureARB != nullptr,
                             caps.hasTextureEnvCombine != 0,
                             caps.hasRectangleTextures != 0,
                             caps.hasVolumeTextures != 0,
                             caps.hasCubeTextures != 0,
                             caps.hasMirroredRepeat != 0,
                             caps.hasEdgeClamp != 0,
                             caps.hasBorderClamp != 0,
                             caps.hasMipmaps != 0,
                             caps.hasLodBias != 0,
                             caps.hasAnisotropicFiltering != 0,
                             caps.hasShadowCompare != 0,
                             caps.hasEnvBumpMapping && g_gl.glTexBumpParameterfvATI != nullptr};
    // The texture factor is a setting of every unit, so a new factor redoes all of them.
    if (dirty(kGFXStateTextureFactor) && f.combine && m_fragmentProgram == 0) {
        // Raises the count so that the loop below reaches every unit the device has, up to
        // kMaxStages. It is skipped when a fragment program is set, since ApplyCombiner, which
        // sends the factor, is not called then.
        m_stageCount = caps.maxTextureUnits < kMaxStages ? caps.maxTextureUnits : kMaxStages;
    }
    const uint32_t stageCount = m_stageCount < kMaxStages ? m_stageCount : kMaxStages;
    for (uint32_t i = 0; i < stageCount; ++i) {
        TextureStageState& stage = m_stages[i];
        const GLenum target = TextureTarget(stage.targetFlags);
        SelectUnit(f, i);
        // The binding is done even for texture 0, which takes the previous texture off this target
        // of the unit.
        g_gl.glBindTexture(target, stage.texture);
        // A unit shows one target at most.
        g_gl.glDisable(GL_TEXTURE_2D);
        if (f.rectangle) g_gl.glDisable(GL_TEXTURE_RECTANGLE_ARB);
        if (f.volume) g_gl.glDisable(GL_TEXTURE_3D);
        if (f.cube) g_gl.glDisable(GL_TEXTURE_CUBE_MAP);
        // The stage's dirty bits stay set while it has no texture, so its settings are still sent
        // by the flush that first finds one here.
        if (stage.texture == 0) continue;
        g_gl.glEnable(target);
        if (stage.dirty & kGFXStageTextureMatrixEnable) {
            stage.dirty &= ~static_cast<uint32_t>(kGFXStageTextureMatrixEnable);
            // The matrix mode is left on GL_TEXTURE afterwards. Flush_GL selects the projection
            // and modelview modes itself at its start, so the next flush does not depend on it.
            g_gl.glMatrixMode(GL_TEXTURE);
            if (stage.textureMatrixEnable) {
                g_gl.glLoadMatrixf(stage.textureMatrix);
            } else {
                g_gl.glLoadIdentity();
            }
        }
        // While a fragment program is set, the combiner bits wait in the stage and are applied by
        // a later flush that visits it without one.
        if (m_fragmentProgram == 0) ApplyCombiner(stage, i, f, d.textureFactor);
        if (stage.dirty & kGFXStageTexGenMode) {
            stage.dirty &= ~static_cast<uint32_t>(kGFXStageTexGenMode);
            ApplyTexGen(stage);
        }
        // Wrap modes, filters, anisotropy and depth comparison belong to the texture object, not
        // to the unit. A stage's dirty bits cannot tell what the texture just bound was last
        // given, so these are sent on every visit. The matrix, coordinate generation, combiner and
        // level-of-detail bias are unit state and can rely on the bits.
        TexParameter(target, GL_TEXTURE_WRAP_S, Address(stage.addressU, f));
        TexParameter(target, GL_TEXTURE_WRAP_T, Address(stage.addressV, f));
        TexParameter(target, GL_TEXTURE_MIN_FILTER, MinFilter(stage.minFilter, f));
        TexParameter(target, GL_TEXTURE_MAG_FILTER, MagFilter(stage.magFilter));
        if (f.anisotropy) {
            g_gl.glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<GLint>(stage.maxAnisotropy));
        }
        if (f.lodBias && (stage.dirty & kGFXStageLodBias)) {
            stage.dirty &= ~static_cast<uint32_t>(kGFXStageLodBias);
            g_gl.glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, stage.lodBias);
        }
        if (f.shadowCompare) {
            if (stage.depthCompareEnable) {
                // Each lookup compares the third texture coordinate with the stored depth and
                // gives 1 where it is less or equal, otherwise 0. The intensity mode copies that
                // result into all four components, so colour and alpha operations can both use it.
                g_gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
                g_gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
                g_gl.glTexParameteri(target, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY);
            } else {
                // The comparison function is not reset, as GL ignores it while the compare mode is
                // off.
                g_gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
            }
        }
    }
    // Leaves unit 0 active, so that later texture calls that select no unit act on the first one.
    SelectUnit(f, 0);
    // The count covers one flush. Unless it is raised again, or the texture factor changes, the
    // next flush visits no stage.
    m_stageCount = 0;
}

// --- Frame buffer operations ---

void GFXDeviceContext::Clear_GL(bool clearColor, bool clearDepth, bool clearStencil, uint32_t color, bool writeRed,
                                bool writeGreen, bool writeBlue, bool writeAlpha) {
    const StateBlock& d = m_desired;
    if (d.viewportWidth != 0 && d.viewportHeight != 0) {
        // These eight states all have numbers of 32 and above and so live in the second dirty
        // word; moving one below 32 in the enum would make its shift negative.
        const uint32_t rectangleBits = (1u << (kGFXStateViewportX - 32)) | (1u << (kGFXStateViewportY - 32)) |
                                       (1u << (kGFXStateViewportWidth - 32)) |
                                       (1u << (kGFXStateViewportHeight - 32)) | (1u << (kGFXStateScissorX - 32)) |
                                       (1u << (kGFXStateScissorY - 32)) | (1u << (kGFXStateScissorWidth - 32)) |
                                       (1u << (kGFXStateScissorHeight - 32));
        // The rectangles are sent right here, so their bits need not trigger the same calls at the
        // next flush. They are recorded in m_changedStates instead, whose upper half mirrors the
        // second word: state 40 is bit 8 of the word and bit 40 there.
        m_dirty1 &= ~rectangleBits;
        m_changedStates |= uint64_t{rectangleBits} << 32;
        g_gl.glViewport(static_cast<GLint>(d.viewportX), static_cast<GLint>(d.viewportY),
                        static_cast<GLsizei>(d.viewportWidth), static_cast<GLsizei>(d.viewportHeight));
        // glClear is limited by the scissor rectangle and not by the viewport, so this is what
        // confines the clear to the wanted area.
        g_gl.glScissor(static_cast<GLint>(d.scissorX), static_cast<GLint>(d.scissorY),
                       static_cast<GLsizei>(d.scissorWidth), static_cast<GLsizei>(d.scissorHeight));
        g_gl.glEnable(GL_SCISSOR_TEST);
    }
    GLbitfield mask = 0;
    if (clearColor) mask |= GL_COLOR_BUFFER_BIT;
    if (clearDepth) mask |= GL_DEPTH_BUFFER_BIT;
    if (clearStencil) mask |= GL_STENCIL_BUFFER_BIT;
    // Saves the colour mask and clear colour, and the depth mask and clear depth. glPopAttrib
    // brings them back, so the masks set for the clear do not replace those the dirty state
    // believes the driver has.
    g_gl.glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g_gl.glColorMask(clearColor && writeRed, clearColor && writeGreen, clearColor && writeBlue,
                     clearColor && writeAlpha);
    // glClear obeys the write masks. If the scene had last turned depth writes off, a depth clear
    // would do nothing without this call.
    g_gl.glDepthMask(clearDepth ? GL_TRUE : GL_FALSE);
    g_gl.glStencilMask(clearStencil ? 0xFFFFFFFFu : 0u);
    const Color4 c = Unpack(color);
    g_gl.glClearColor(c.v[0], c.v[1], c.v[2], c.v[3]);
    g_gl.glClearDepth(1.0);
    g_gl.glClearStencil(0);
    g_gl.glClear(mask);
    g_gl.glPopAttrib();
}

bool GFXDeviceContext::FlushDriver_GL(bool wait) {
    // glFinish returns only when all earlier commands have been carried out, while glFlush just
    // makes sure they get under way and returns at once.
    if (wait) {
        g_gl.glFinish();
    } else {
        g_gl.glFlush();
    }
    return true;
}

void GFXDeviceContext::SwapBuffers_GL() {
    // Without a display or a drawable there is nothing to present, and the call does nothing.
    if (m_window.display != nullptr && m_window.drawable != 0) {
        // The frame pacing's wait comes just before: a server that went meanwhile is found here, not in the swap.
        CheckDisplayConnection(static_cast<Display*>(m_window.display));
        g_gl.glXSwapBuffers(static_cast<_XDisplay*>(m_window.display), m_window.drawable);
    }
}

bool GFXDeviceContext::BeginScene_GL() {
    // The scene's first draw into the window has the driver ask the server for the window's size: a server that
    // went since the last request is found here instead, before the driver would size its buffers from no reply.
    CheckDisplayConnection(static_cast<Display*>(m_window.display));
    return true;
}

// Nothing has to be closed at the end of a scene on this side, so it reports success.
bool GFXDeviceContext::EndScene_GL() { return true; }

// --- Current context ---

bool GFXDeviceContext::SetCurrent_GL(GFXDeviceContext* context) {
    // Returning early spares the reset and flush of both contexts when nothing changes. It also
    // covers a null argument while no context is current.
    if (context == sCurrent) return true;
    GFXDeviceContext* previous = sCurrent;
    if (previous != nullptr) {
        // What the old context leaves behind is its reset state.
        previous->ResetState();
        // This must happen before the switch below, because GL calls go to whichever context is
        // bound to the thread at that moment.
        previous->Flush();
        g_gl.glFlush();
    }
    if (context != nullptr) {
        const WindowBinding& window = context->m_window;
        if (!g_gl.glXMakeCurrent(static_cast<_XDisplay*>(window.display), window.drawable,
                                 static_cast<__GLXcontextRec*>(window.glxContext))) {
            // sCurrent has not been touched yet and still names the previous context. That context
            // has been through its reset, though, so its earlier state is gone even when the
            // switch fails.
            return false;
        }
        sCurrent = context;
        // Every state reaches the driver once.
        context->ResetState();
        // Comes after the successful bind, so that the calls land in the new context and not in
        // the old one.
        context->Flush();
        return true;
    }
    if (previous == nullptr) return true;
    // A null context with drawable 0 is how GLX unbinds. The display must come from the previous
    // context, since there is no new one to take it from. On failure sCurrent stays as it was.
    if (!g_gl.glXMakeCurrent(static_cast<_XDisplay*>(previous->m_window.display), 0, nullptr)) return false;
    sCurrent = nullptr;
    return true;
}

// --- Window-system objects ---

void GFXDeviceContext::ReleaseWindow_GL() {
    Display* display = static_cast<Display*>(m_window.display);
    // After the server went, the contexts, windows and connection went with it: destroying them would run the GL
    // library's clean-up through the dead connection. Only the process's own memory is given back.
    const bool isLost = IsDisplayLost();
    if (isLost) {
        if (sCurrent == this) sCurrent = nullptr;
        // The visual description is client memory handed out by Xlib, so freeing it sends nothing
        // to the server.
        if (m_window.visualInfo != nullptr) g_x->XFree(m_window.visualInfo);
    } else {
        // The trap covers the requests of this branch and ends with it, while the display is still
        // open; XCloseDisplay comes further down.
        GFXXErrorTrap trap(display);
        if (sCurrent == this) {
            // The context is unbound first because GLX puts off destroying a context that is still
            // current until it no longer is.
            if (g_gl.glXMakeCurrent != nullptr) g_gl.glXMakeCurrent(display, 0, nullptr);
            sCurrent = nullptr;
        }
        if (m_window.sharedContext != nullptr) {
            g_x->glXDestroyContext(display, static_cast<GLXContext>(m_window.sharedContext));
        }
        if (m_window.mainContext != nullptr) {
            g_x->glXDestroyContext(display, static_cast<GLXContext>(m_window.mainContext));
        }
        if (m_window.fullscreenWindow != 0) g_x->XDestroyWindow(display, m_window.fullscreenWindow);
        if (m_window.ownedWindow != 0) g_x->XDestroyWindow(display, m_window.ownedWindow);
        // Freed after the windows: freeing a colormap that a window still uses makes the server
        // reset that window's colormap and send out a notification.
        if (m_window.colormap != 0) g_x->XFreeColormap(display, m_window.colormap);
        if (m_window.visualInfo != nullptr) g_x->XFree(m_window.visualInfo);
    }
    // The input device stops polling through a connection that goes.
    INPDevice* input = KernelServices::GetInputDevice();
    // Has to come before XCloseDisplay, which frees the display structure the input device would
    // otherwise still point to. An input device on a different connection is left alone.
    if (input != nullptr && input->GetDisplay() == display) input->SetDisplay(nullptr);
    if (!isLost) g_x->XCloseDisplay(display);
    // Drops all the handles at once, so none of the destroyed objects can be reached through this
    // context any more.
    m_window = WindowBinding();
}

}  // namespace EngineCore
}  // namespace Nalvora
