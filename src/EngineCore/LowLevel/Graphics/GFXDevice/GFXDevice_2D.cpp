// The 2D pass: its set-up on the current context, the steps every flat shape shares (texel addressing, the turned
// world matrix, texture stage 0, blending, the colour path, the stream batch), and the quad and line draws.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "EngineCore/LowLevel/Core/Math/MathUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Vertices the pass makes room for up front.
constexpr uint32_t kStreamVertices2D = 4096;
// Built-in programs of the program path: the emissive-coloured vertex program, the doubled-texture fragment program
// and its text sibling, the modulate-blend fragment program; the rectangle-texture variant bit of a fragment key.
constexpr uint32_t kVertexProgram2D = 7;
constexpr uint32_t kFragmentProgram2D = 40;
constexpr uint32_t kFragmentProgramText2D = 99;
constexpr uint32_t kFragmentProgramModulate2D = 55;
constexpr uint32_t kRectangleVariant = 0x10000;
// Program parameter registers of the texture-coordinate offset and scale of vertex program 7.
constexpr uint8_t kRegisterTexCoordOffset = 64;
constexpr uint8_t kRegisterTexCoordScale = 65;

bool IsNegligible(float value) { return std::fabs(value) < 1e-6f; }

// A quad's corners cropped by its insets (fractions of its size), and the texture coordinates cropped with them,
// in texels when asked.
struct CroppedQuad {
    float xL, xR, yB, yT;
    float uL, uR, vB, vT;
};

CroppedQuad CropQuad(const Vector2& p0, const Vector2& p1, const GFXTexture* texture, bool texels, float insetLeft,
                     float insetRight, float insetTop, float insetBottom, float uStart, float vStart, float uSpan,
                     float vSpan) {
    const float width = p1.x - p0.x;
    const float height = p1.y - p0.y;
    CroppedQuad quad = {p0.x + insetLeft * width,
                        p1.x - insetRight * width,
                        p0.y + insetBottom * height,
                        p1.y - insetTop * height,
                        uStart + insetLeft * uSpan,
                        uStart + (1.0f - insetRight) * uSpan,
                        vStart + insetBottom * vSpan,
                        vStart + (1.0f - insetTop) * vSpan};
    if (texels) {
        quad.uL *= texture->GetWidth();
        quad.uR *= texture->GetWidth();
        quad.vB *= texture->GetHeight();
        quad.vT *= texture->GetHeight();
    }
    return quad;
}

}  // namespace

// --- Stream vertices ---

void GFXDevice::StreamWriter::Position(uint32_t vertex, float x, float y) const {
    const float position[3] = {x, y, 0.0f};
    std::memcpy(data + size_t(vertex) * stride + positionOffset, position, sizeof(position));
}

void GFXDevice::StreamWriter::TexCoord(uint32_t vertex, float u, float v) const {
    if (texCoordOffset == GFXVertexBuffer::kAbsentComponent) return;
    const float uv[2] = {u, v};
    std::memcpy(data + size_t(vertex) * stride + texCoordOffset, uv, sizeof(uv));
}

// Locks n stream vertices behind the last batch (or from 0, discarding, when they do not fit or appending is
// not allowed: appendNeedsCap asks the device's canAppendStreamVertices) and records the batch start; a writer
// without data when there is no stream buffer or the lock fails.
GFXDevice::StreamWriter GFXDevice::Detail::Lock2DVertices(GFXDevice& device, uint32_t n, bool appendNeedsCap) {
    UtilityVertexBuffer& stream = device.m_shared.streamVertexBuffer;
    StreamWriter writer = {nullptr, 0, 0, 0};
    if (stream.buffer == nullptr) return writer;
    const bool fits = uint64_t(stream.nextVertex) + n < stream.buffer->GetVertexCount();
    const bool append = fits && (!appendNeedsCap || device.m_caps.canAppendStreamVertices);
    stream.batchStart = append ? stream.nextVertex : 0;
    if (!stream.buffer->Lock(kLockModeWrite, stream.batchStart, n,
                             append ? kLockFlagNoOverwrite : kLockFlagDiscard)) {
        return writer;
    }
    writer.data = stream.buffer->GetLockPointer();
    writer.stride = stream.buffer->GetStride();
    writer.positionOffset = stream.buffer->GetComponentOffset(kGFXVertexPosition);
    writer.texCoordOffset = stream.buffer->GetComponentOffset(kGFXVertexTexCoord0);
    return writer;
}

// Unlocks, advances the next free vertex and draws the batch as the primitive kind.
void GFXDevice::Detail::Draw2DBatch(GFXDevice& device, uint32_t n, uint32_t primitiveType) {
    UtilityVertexBuffer& stream = device.m_shared.streamVertexBuffer;
    stream.buffer->Unlock();  // false without a GPU buffer: the draw then reads the processor copy
    stream.nextVertex = stream.batchStart + n;
    device.m_frame.primitiveType = primitiveType;
    device.DrawPrimitives();
}

// Draws a cached unit shape stretched over the box, then binds the stream buffer again.
void GFXDevice::Detail::DrawCached2DShape(GFXDevice& device, GFXVertexBuffer* shape, const Vector2& p0,
                                          const Vector2& p1, uint32_t primitiveType) {
    device.SetCurrentVertexBuffer(shape);
    device.SetupVertexStreams();
    // The unit square of the cached shape stretched over the box.
    Matrix44& world = device.m_frame.worldMatrix;
    const float width = p1.x - p0.x;
    const float height = p1.y - p0.y;
    for (int i = 0; i < 3; ++i) {
        world[i] *= width;
        world[4 + i] *= height;
    }
    world[12] = p0.x;
    world[13] = p0.y;
    world[14] = 0.0f;
    device.ApplyTransforms();
    device.m_frame.primitiveType = primitiveType;
    device.DrawPrimitives();
    device.SetCurrentVertexBuffer(device.m_shared.streamVertexBuffer.buffer);
    device.SetupVertexStreams();
}

// --- The pass ---

// Flat drawing in the screen's normalized frame (x and y from -1 at the left and bottom to 1), between Begin2D
// and EndDraw. Colours are packed 0xRRGGBBAA with half-scale red, green and blue (0x7F shows a texture's own
// colour; every path doubles them) and plain alpha. Every shape writes its vertices into the stream buffer
// behind the previous batch and draws once (unless collected, see Collect2DDraws); plain quads and full discs
// come from the cached unit shapes. Each draw leaves its render states behind.
//
// Opens the pass on the current context: no lights, view identity, the orthographic projection of the box
// (turned by the viewport rotation unless ignoreViewportRotation), the viewport with the aspect multiplier, the
// stream buffer bound and grown to 4096 vertices, 2D render states and texture stages. False when the stream
// buffer cannot be grown or, without the fixed-function pipeline, when a special program cannot be made.
bool GFXDevice::Begin2D(bool ignoreViewportRotation, float aspectMultiplier) {
    Detail::Flush2DBatch(*this);
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context != nullptr) context->ResetState();
    if (!ReserveStreamVertices(kStreamVertices2D)) return false;
    ClearLightLists();

    m_frame.viewMatrix = Matrix44();
    m_frame.projectionMatrix.SetOrthographic(Vector2(-1.0f, -1.0f), Vector2(1.0f, 1.0f), -1.0f, 1.0f, false);
    if (!ignoreViewportRotation) {
        float angle = 0.0f;
        switch (m_frame.viewportRotation) {
            case 90: angle = 1.5707964f; break;
            case 180: angle = 3.1415927f; break;
            case -90: angle = -1.5707964f; break;
            default: break;  // other values leave the projection unturned
        }
        if (angle != 0.0f) {
            Quaternion turn;
            turn.SetEulerAngles(0.0f, 0.0f, angle);
            m_frame.projectionMatrix.Rotate(turn);
        }
    }

    SetCurrentIndexBuffer(nullptr);
    SetCurrentVertexBuffer(m_shared.streamVertexBuffer.buffer);
    SetCurrentVertexColorBuffer(nullptr);
    SetCurrentTangentBuffer(nullptr);
    SetupViewport(aspectMultiplier, nullptr);
    ApplyTransformsAndLights();
    SetupVertexStreams();

    if (context != nullptr) {
        context->SetState(kGFXStateFillMode, kGFXFillSolid);
        context->SetState(kGFXStateShadeMode, kGFXShadeSmooth);
        context->SetState(kGFXStateAlphaTestEnable, 0);
        context->SetStateFloat(kGFXStateAlphaRef, 0.0f);
        context->SetState(kGFXStateColorWriteMask, 15);
        context->SetState(kGFXStateDepthTestEnable, 0);
        context->SetState(kGFXStateDepthWriteEnable, 0);
        context->SetState(kGFXStateDepthFunc, kGFXCompareLessEqual);
        context->SetState(kGFXStateLightingEnable, 0);
        context->SetState(kGFXStateBlendEnable, 1);
        context->SetState(kGFXStateBlendSource, kGFXBlendSourceAlpha);
        context->SetState(kGFXStateBlendDestination, kGFXBlendInvSourceAlpha);
        context->SetState(kGFXStateCullEnable, 0);
        context->SetState(kGFXStateFogEnable, 0);
        context->SetState(kGFXStateColorMaterialEnable, 0);
        context->SetState(kGFXStateNormalizeEnable, 0);
        context->SetState(kGFXStatePolygonOffsetEnable, 0);
        context->SetState(kGFXStateLineSmoothEnable, 1);
        context->SetStateFloat(kGFXStateLineWidth, 1.0f);
    }

    if (m_caps.hasFixedFunctionPipeline) {
        if (context != nullptr && m_caps.hasTextureEnvCombine) {
            // Stage 0 doubles texture x colour (the texture factor); later stages are switched off.
            context->SetStageState(0, kGFXStageColorOp, kGFXTextureOpModulate2X);
            context->SetStageState(0, kGFXStageColorArg1, kGFXTextureArgTexture);
            context->SetStageState(0, kGFXStageColorArg2, kGFXTextureArgFactor);
            context->SetStageState(0, kGFXStageAlphaOp, kGFXTextureOpModulate);
            context->SetStageState(0, kGFXStageAlphaArg1, kGFXTextureArgTexture);
            context->SetStageState(0, kGFXStageAlphaArg2, kGFXTextureArgFactor);
            Detail::UnbindStagesFrom(*this, context, 1);
        } else if (context != nullptr && m_caps.hasModulate2X) {
            context->SetStageState(0, kGFXStageColorOp, kGFXTextureOpModulate2X);
        }
    } else {
        if (!CreateSpecialVertexProgram(kVertexProgram2D, 0)) return false;
        for (uint32_t key : {kFragmentProgram2D, kFragmentProgramText2D, kFragmentProgramModulate2D}) {
            if (!CreateSpecialFragmentProgram(key, 0)) return false;
        }
    }

    if (context != nullptr) {
        context->SetStageState(0, kGFXStageAddressU, kGFXAddressClamp);
        context->SetStageState(0, kGFXStageAddressV, kGFXAddressClamp);
        context->SetStageState(0, kGFXStageMinFilter, kGFXFilterMinLinear);
        context->SetStageState(0, kGFXStageMagFilter, kGFXFilterMagLinear);
        context->SetStageState(0, kGFXStageTextureMatrixEnable, 0);
        context->SetStageState(0, kGFXStageTexGenMode, kGFXTexGenNone);
    }
    m_drawFlags.drawingStream = 1;
    return true;
}

// --- Shared steps of the 2D draws ---

// Whether the texture is addressed in texels (a rectangle texture on a device without free texture sizes).
bool GFXDevice::Detail::Is2DTexelAddressing(const GFXDevice& device, const GFXTexture* texture) {
    return texture != nullptr && (texture->GetStateFlags() & kGFXTextureStateNonPowerOfTwo) != 0 &&
           !device.m_caps.hasNonPowerOfTwoTextures;
}

// The world matrix of a shape turned by angle about its centre without shearing by the viewport's aspect.
void GFXDevice::Detail::Set2DWorldMatrix(GFXDevice& device, const Vector2& p0, const Vector2& p1, float angle) {
    // Every flat shape starts here: what was collected is drawn before its state changes.
    Flush2DBatch(device);
    device.m_frame.worldMatrix = Make2DWorldMatrix(device, p0, p1, angle);
}

// The world matrix Set2DWorldMatrix sets.
Matrix44 GFXDevice::Detail::Make2DWorldMatrix(const GFXDevice& device, const Vector2& p0, const Vector2& p1,
                                              float angle) {
    Matrix44 world;
    if (IsNegligible(angle)) return world;
    Quaternion turn;
    turn.SetEulerAngles(0.0f, 0.0f, angle);
    const Vector2 centre((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f);
    // x is divided by the aspect before the turn and multiplied again after it, so that the shape turns in pixels.
    const float aspect = device.m_frame.viewportAspect;
    world[12] = centre.x;
    world[13] = centre.y;
    Matrix44 stretch;
    stretch[0] = aspect;
    world = Matrix44::Multiply(world, stretch);
    world.Rotate(turn);
    const float inverse = 1.0f / aspect;
    world[0] *= inverse;
    world[1] *= inverse;
    world[2] *= inverse;
    const Vector3 back = world.TransformVector(Vector3(-centre.x, -centre.y, -0.0f));
    world[12] += back.x;
    world[13] += back.y;
    world[14] += back.z;
    return world;
}

// Stage 1 of a blended 2D draw on the combiners: for the multiplying blend (1) it pulls the colour towards
// white where alpha is low, so that the blend leaves the destination as it is there; otherwise it loses its
// texture.
void GFXDevice::Detail::Setup2DWhiteningStage(GFXDevice& device, GFXDeviceContext* context, uint8_t blend) {
    if (blend == 1) {
        const GFXTexture* white = device.m_shared.defaultTexture;
        context->SetStageTexture(1, white != nullptr ? white->GetGPUName() : 0,
                                 white != nullptr ? white->GetStateFlags() : 0);
        context->SetStageState(1, kGFXStageColorOp, kGFXTextureOpInterpolate);
        context->SetStageState(1, kGFXStageColorArg1, kGFXTextureArgCurrent);
        context->SetStageState(1, kGFXStageColorArg2, kGFXTextureArgTexture);
        context->SetStageState(1, kGFXStageColorArg3, kGFXTextureArgCurrent);
        context->SetStageState(1, kGFXStageAlphaOp, kGFXTextureOpSelectArg1);
        context->SetStageState(1, kGFXStageAlphaArg1, kGFXTextureArgCurrent);
    } else if (context->GetStage(1).texture != 0) {
        context->SetStageTexture(1, 0, 0);
    }
}

// The blend factors of a blend kind (0, 1, 2; others keep them).
void GFXDevice::Detail::Set2DBlendFactors(GFXDeviceContext* context, uint8_t blend) {
    switch (blend) {
        case 0:
            context->SetState(kGFXStateBlendSource, kGFXBlendSourceAlpha);
            context->SetState(kGFXStateBlendDestination, kGFXBlendInvSourceAlpha);
            break;
        case 1:
            context->SetState(kGFXStateBlendSource, kGFXBlendZero);
            context->SetState(kGFXStateBlendDestination, kGFXBlendSourceColor);
            break;
        case 2:
            context->SetState(kGFXStateBlendSource, kGFXBlendSourceAlpha);
            context->SetState(kGFXStateBlendDestination, kGFXBlendOne);
            break;
        default:
            break;  // the factors already set stay
    }
}

// The colour with red, green and blue doubled (saturated) when no path of the device doubles them.
uint32_t GFXDevice::Detail::Double2DColor(const GFXDevice& device, uint32_t color) {
    if (device.m_caps.hasTextureEnvCombine || device.m_caps.hasFragmentPrograms || device.m_caps.hasModulate2X)
        return color;
    uint32_t result = color & 0xFFu;
    for (uint32_t shift = 8; shift < 32; shift += 8) {
        const uint32_t value = (color >> shift) & 0xFFu;
        result |= (value < 128 ? value * 2 : 255u) << shift;
    }
    return result;
}

// Texture stage 0, filtering, blending, the colour path and the colour states of a 2D draw; false when the
// special programs cannot be bound.
// rectangleProgram selects the rectangle-texture variant of the fragment program.
bool GFXDevice::Detail::Setup2DDrawState(GFXDevice& device, bool filled, uint32_t color, uint8_t blend,
                                         GFXTexture* texture, bool clampU, bool clampV, uint8_t filtering,
                                         bool rectangleProgram) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context != nullptr) {
        const GFXTexture* bound = texture != nullptr ? texture : device.m_shared.defaultTexture;
        if (bound != nullptr) {
            context->SetStageTexture(0, bound->GetGPUName(), bound->GetStateFlags());
            context->SetStageState(0, kGFXStageAddressU, clampU ? kGFXAddressClamp : kGFXAddressWrap);
            context->SetStageState(0, kGFXStageAddressV, clampV ? kGFXAddressClamp : kGFXAddressWrap);
            const bool nearest = filtering == 3;
            context->SetStageState(0, kGFXStageMinFilter, nearest ? kGFXFilterMinPoint : kGFXFilterMinLinear);
            context->SetStageState(0, kGFXStageMagFilter, nearest ? kGFXFilterMagPoint : kGFXFilterMagLinear);
        }

        const bool blending = blend != 0 || !filled || (color & 0xFFu) != 0xFFu ||
                              (texture != nullptr && texture->HasAlpha());
        if (blending) {
            context->SetState(kGFXStateBlendEnable, 1);
            Set2DBlendFactors(context, blend);
            if (device.m_caps.hasTextureEnvCombine) Setup2DWhiteningStage(device, context, blend);
        } else {
            context->SetState(kGFXStateBlendEnable, 0);
            context->SetState(kGFXStateAlphaTestEnable, 0);
        }
    }

    if (device.m_caps.hasFixedFunctionPipeline) {
        color = Double2DColor(device, color);
    } else {
        const uint32_t key = (blend == 1 ? kFragmentProgramModulate2D : kFragmentProgram2D) |
                             (rectangleProgram ? kRectangleVariant : 0);
        if (!device.UseSpecialPrograms(kVertexProgram2D, 0, key, 0)) return false;
        context->SetProgramConstant(0, kRegisterTexCoordOffset, 0.0f, 0.0f, 0.0f, 0.0f);
        context->SetProgramConstant(1, kRegisterTexCoordScale, 1.0f, 1.0f, 1.0f, 1.0f);
    }

    if (context != nullptr) {
        context->SetState(kGFXStateCurrentColor, color);
        context->SetState(kGFXStateMaterialEmissive, color);
        context->SetState(kGFXStateTextureFactor, color);
    }
    return true;
}

// --- Collected draws ---

bool GFXDevice::Batch2DKey::operator==(const Batch2DKey& other) const {
    return texture == other.texture && color == other.color && lines == other.lines && blend == other.blend &&
           clampU == other.clampU && clampV == other.clampV && filtering == other.filtering;
}

// Collecting, switched on inside a 2D pass (EndDraw switches it off): consecutive filled quads, and
// consecutive lines, that share texture, colour, blending, addressing and filtering go into one stream batch
// drawn as one list of triangles or lines, their corners turned and placed on the processor. The batch is
// drawn when a draw of other state comes, before any other 2D shape, text, sprite or stereo mask, at EndDraw
// and when collecting is switched off; draws keep their order, so overlapping translucent shapes blend as
// before. While collecting, callers change the device's state only through these draws. Off, every shape
// draws at once.
void GFXDevice::Collect2DDraws(bool collect) {
    Detail::Flush2DBatch(*this);
    m_batch2D.collecting = collect ? 1 : 0;
}

// Draws the collected batch, if any.
void GFXDevice::Detail::Flush2DBatch(GFXDevice& device) {
    Batch2D& batch = device.m_batch2D;
    if (!batch.open) return;
    batch.open = 0;
    UtilityVertexBuffer& stream = device.m_shared.streamVertexBuffer;
    const uint32_t n = batch.end - batch.start;
    if (stream.buffer == nullptr || n == 0) return;
    if (batch.singleQuad) {
        // A lone quad (a picture between texts, say) costs an upload and a stream draw when collected; the cached
        // unit quad draws it without either, as DrawQuad does when not collecting. Its collected vertices are
        // left undrawn: the lock Collect2DVertices left is ended without an upload.
        batch.singleQuad = 0;
        const float* window = batch.quadTexture;
        GFXVertexBuffer* cached = device.GetQuadVertexBuffer(window[0], window[1], window[2], window[3]);
        if (cached != nullptr) {
            stream.buffer->Lock(kLockModeRead, batch.start, n, 0);
            stream.buffer->Unlock();
            DrawCached2DShape(device, cached, batch.quadP0, batch.quadP1, 2);
            return;
        }
    }
    // One lock of the whole batch: its unlock uploads every collected vertex at once.
    stream.batchStart = batch.start;
    if (!stream.buffer->Lock(kLockModeWrite, batch.start, n, batch.lockFlags)) return;
    Draw2DBatch(device, n, batch.primitive);
}

template <typename SetUp>
bool GFXDevice::Detail::Collect2DVertices(GFXDevice& device, const Batch2DKey& key, uint32_t n, const SetUp& setUp,
                                          StreamWriter& out) {
    Batch2D& batch = device.m_batch2D;
    UtilityVertexBuffer& stream = device.m_shared.streamVertexBuffer;
    out = StreamWriter{nullptr, 0, 0, 0};
    if (batch.open && !(batch.key == key)) Flush2DBatch(device);
    batch.singleQuad = 0;
    if (!batch.open) {
        // The batch's state, set once: corners are placed on the processor, so the world stays the identity.
        device.m_frame.worldMatrix = Matrix44();
        device.ApplyTransforms();
        if (!setUp()) return false;
        batch.key = key;
        batch.primitive = key.lines ? 3 : 0;
        batch.open = 1;
        batch.start = batch.end = stream.nextVertex;
        batch.lockFlags = kLockFlagNoOverwrite;
        if (!device.m_caps.canAppendStreamVertices) {
            batch.start = batch.end = 0;
            batch.lockFlags = kLockFlagDiscard;
        }
    }
    if (stream.buffer == nullptr) return true;
    if (uint64_t(batch.end) + n >= stream.buffer->GetVertexCount()) {
        // Full: drawn, and the next batch of the same state starts over at the front of the buffer.
        Flush2DBatch(device);
        batch.open = 1;
        batch.start = batch.end = 0;
        batch.lockFlags = kLockFlagDiscard;
        if (uint64_t(n) >= stream.buffer->GetVertexCount()) return true;
    }
    if (!stream.buffer->Lock(kLockModeWrite, batch.end, n, 0)) return true;
    out.data = stream.buffer->GetLockPointer();
    out.stride = stream.buffer->GetStride();
    out.positionOffset = stream.buffer->GetComponentOffset(kGFXVertexPosition);
    out.texCoordOffset = stream.buffer->GetComponentOffset(kGFXVertexTexCoord0);
    batch.end += n;
    return true;
}

// --- Quads and lines ---

// A quad from the low corner p0 to the high corner p1, turned by angle (radians, clockwise on the screen) about
// its centre; filled or a one-pixel outline; blend 0 alpha blending, 1 modulate, 2 add, other values keep the
// blend factors; texture null draws white; the insets cut fractions of the width and height off the left,
// right, top and bottom sides together with the texture; (uStart, vStart) is the texture coordinate at p0 and
// (uSpan, vSpan) the span to p1; clamp or repeat per axis; filtering 3 nearest, else bilinear. False only when
// the special programs cannot be bound (no fixed-function pipeline); true also when nothing could be drawn.
bool GFXDevice::DrawQuad(const Vector2& p0, const Vector2& p1, float angle, bool filled, uint32_t color,
                         uint8_t blend, GFXTexture* texture, float insetLeft, float insetRight, float insetTop,
                         float insetBottom, float uStart, float vStart, float uSpan, float vSpan, bool clampU,
                         bool clampV, uint8_t filtering) {
    const bool texels = Detail::Is2DTexelAddressing(*this, texture);
    if (m_batch2D.collecting && filled) {
        return Detail::CollectQuad(*this, p0, p1, angle, color, blend, texture, texels, insetLeft, insetRight, insetTop,
                                   insetBottom, uStart, vStart, uSpan, vSpan, clampU, clampV, filtering);
    }
    const bool lines = m_caps.hasLinePrimitives != 0;
    GFXVertexBuffer* cached = nullptr;
    if (IsNegligible(angle) && IsNegligible(insetLeft) && IsNegligible(insetRight) && IsNegligible(insetTop) &&
        IsNegligible(insetBottom) && !texels && (filled || lines)) {
        cached = GetQuadVertexBuffer(uStart, vStart, uSpan, vSpan);
    }
    Detail::Set2DWorldMatrix(*this, p0, p1, cached != nullptr ? 0.0f : angle);
    if (!Detail::Setup2DDrawState(*this, filled, color, blend, texture, clampU, clampV, filtering, texels))
        return false;
    if (cached != nullptr) {
        Detail::DrawCached2DShape(*this, cached, p0, p1, filled ? 2 : 4);
        return true;
    }

    ApplyTransforms();
    const uint32_t n = filled ? 4 : (lines ? 5 : 24);
    const StreamWriter out = Detail::Lock2DVertices(*this, n, true);
    if (out.data == nullptr) return true;

    const CroppedQuad q =
        CropQuad(p0, p1, texture, texels, insetLeft, insetRight, insetTop, insetBottom, uStart, vStart, uSpan, vSpan);
    const float xL = q.xL, xR = q.xR, yB = q.yB, yT = q.yT;

    uint32_t primitive;
    if (filled) {
        primitive = 2;
        const float corners[4][4] = {
            {xL, yB, q.uL, q.vB}, {xR, yB, q.uR, q.vB}, {xR, yT, q.uR, q.vT}, {xL, yT, q.uL, q.vT}};
        for (uint32_t i = 0; i < 4; ++i) {
            out.Position(i, corners[i][0], corners[i][1]);
            out.TexCoord(i, corners[i][2], corners[i][3]);
        }
    } else if (lines) {
        primitive = 4;
        const float corners[5][2] = {{xL, yB}, {xR, yB}, {xR, yT}, {xL, yT}, {xL, yB}};
        for (uint32_t i = 0; i < 5; ++i) out.Position(i, corners[i][0], corners[i][1]);
    } else {
        // A frame one pixel wide around the rectangle, as eight triangles.
        primitive = 0;
        const float tx = 2.0f * m_frame.viewportInvWidth;
        const float ty = 2.0f * m_frame.viewportInvHeight;
        const float frame[24][2] = {
            {xL, yB}, {xL - tx, yB - ty}, {xR + tx, yB - ty}, {xL, yB}, {xR + tx, yB - ty}, {xR, yB},
            {xR, yB}, {xR + tx, yB - ty}, {xR + tx, yT + ty}, {xR, yB}, {xR + tx, yT + ty}, {xR, yT},
            {xR, yT}, {xR + tx, yT + ty}, {xL - tx, yT + ty}, {xR, yT}, {xL - tx, yT + ty}, {xL, yT},
            {xL, yT}, {xL - tx, yT + ty}, {xL - tx, yB - ty}, {xL, yT}, {xL - tx, yB - ty}, {xL, yB},
        };
        for (uint32_t i = 0; i < 24; ++i) out.Position(i, frame[i][0], frame[i][1]);
    }
    Detail::Draw2DBatch(*this, n, primitive);
    return true;
}

// A filled quad into the collected batch (DrawQuad while collecting).
bool GFXDevice::Detail::CollectQuad(GFXDevice& device, const Vector2& p0, const Vector2& p1, float angle,
                                    uint32_t color, uint8_t blend, GFXTexture* texture, bool texels, float insetLeft,
                                    float insetRight, float insetTop, float insetBottom, float uStart, float vStart,
                                    float uSpan, float vSpan, bool clampU, bool clampV, uint8_t filtering) {
    const Batch2DKey key = {texture, color, 0, blend, clampU, clampV, filtering};
    StreamWriter out;
    auto setUp = [&] {
        return Setup2DDrawState(device, true, color, blend, texture, clampU, clampV, filtering, texels);
    };
    const bool opens = !device.m_batch2D.open || !(device.m_batch2D.key == key);
    if (!Collect2DVertices(device, key, 6, setUp, out)) return false;
    if (out.data == nullptr) return true;
    if (opens && IsNegligible(angle) && IsNegligible(insetLeft) && IsNegligible(insetRight) &&
        IsNegligible(insetTop) && IsNegligible(insetBottom) && !texels) {
        Batch2D& batch = device.m_batch2D;
        batch.singleQuad = 1;
        batch.quadP0 = p0;
        batch.quadP1 = p1;
        const float window[4] = {uStart, vStart, uSpan, vSpan};
        std::memcpy(batch.quadTexture, window, sizeof(window));
    }

    // The corners as the quad's own draw gives them: cropped with the texture, then turned about the centre.
    const CroppedQuad q =
        CropQuad(p0, p1, texture, texels, insetLeft, insetRight, insetTop, insetBottom, uStart, vStart, uSpan, vSpan);
    float corners[4][4] = {
        {q.xL, q.yB, q.uL, q.vB}, {q.xR, q.yB, q.uR, q.vB}, {q.xR, q.yT, q.uR, q.vT}, {q.xL, q.yT, q.uL, q.vT}};
    if (!IsNegligible(angle)) {
        const Matrix44 world = Make2DWorldMatrix(device, p0, p1, angle);
        for (float* corner : corners) {
            const Vector3 p = world.TransformPoint(Vector3(corner[0], corner[1], 0.0f));
            corner[0] = p.x;
            corner[1] = p.y;
        }
    }
    // The fan (0, 1, 2, 3) as the two triangles it is made of.
    static const uint32_t kFan[6] = {0, 1, 2, 0, 2, 3};
    for (uint32_t i = 0; i < 6; ++i) {
        const float* corner = corners[kFan[i]];
        out.Position(i, corner[0], corner[1]);
        out.TexCoord(i, corner[2], corner[3]);
    }
    return true;
}

// A line from p0 to p1 in the colour; false, changing nothing, without line primitives.
bool GFXDevice::DrawLine(const Vector2& p0, const Vector2& p1, uint32_t color, uint8_t blend) {
    if (!m_caps.hasLinePrimitives) return false;
    if (m_batch2D.collecting) {
        const Batch2DKey key = {nullptr, color, 1, blend, 0, 0, 0};
        StreamWriter out;
        auto setUp = [&] {
            Detail::SetLineDrawState(*this, color, blend);
            return true;
        };
        Detail::Collect2DVertices(*this, key, 2, setUp, out);
        if (out.data != nullptr) {
            out.Position(0, p0.x, p0.y);
            out.TexCoord(0, 0.0f, 0.0f);
            out.Position(1, p1.x, p1.y);
            out.TexCoord(1, 0.0f, 0.0f);
        }
        return true;
    }
    Detail::Flush2DBatch(*this);
    m_frame.worldMatrix = Matrix44();
    ApplyTransforms();
    Detail::SetLineDrawState(*this, color, blend);
    const StreamWriter out = Detail::Lock2DVertices(*this, 2, false);
    if (out.data == nullptr) return true;
    out.Position(0, p0.x, p0.y);
    out.TexCoord(0, 0.0f, 0.0f);
    out.Position(1, p1.x, p1.y);
    out.TexCoord(1, 0.0f, 0.0f);
    Detail::Draw2DBatch(*this, 2, 3);
    return true;
}

// The white texture, blending and colour states of a line.
void GFXDevice::Detail::SetLineDrawState(GFXDevice& device, uint32_t color, uint8_t blend) {
    if (GFXDeviceContext* context = GFXDeviceContext::GetCurrent()) {
        const GFXTexture* white = device.m_shared.defaultTexture;
        if (white != nullptr) context->SetStageTexture(0, white->GetGPUName(), white->GetStateFlags());
        context->SetState(kGFXStateBlendEnable, 1);
        Set2DBlendFactors(context, blend);
        color = Double2DColor(device, color);
        context->SetState(kGFXStateCurrentColor, color);
        context->SetState(kGFXStateMaterialEmissive, color);
        context->SetState(kGFXStateTextureFactor, color);
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
