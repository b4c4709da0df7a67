// Sprites: unit quads mapped into world space by one matrix each on the processor, written into the sprite ring
// (whose texture coordinates are pre-filled) and drawn in batches, their top corners optionally swaying.
#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Vertices of the sprite ring.
constexpr uint32_t kSpriteVertices = 65536;
// Built-in programs: the sway vertex program and the texture x vertex colour fragment programs.
constexpr uint32_t kVertexProgramSway = 0;
constexpr uint32_t kFragmentProgramSprite = 44;
constexpr uint32_t kFragmentProgramSpriteAlternative = 98;
// Sway program parameters: phase and amplitude, the sine series, the cosine series.
constexpr uint8_t kRegisterSway = 64;
constexpr uint8_t kRegisterSine = 65;
constexpr uint8_t kRegisterCosine = 66;

// The unit quad's corners: bottom left, bottom right, top right, top left.
const Vector3 kCorners[4] = {Vector3(-0.5f, 0.0f, 0.0f), Vector3(0.5f, 0.0f, 0.0f), Vector3(0.5f, 1.0f, 0.0f),
                             Vector3(-0.5f, 1.0f, 0.0f)};

static_assert(sizeof(Vector3) == 12, "a vertex position is written as one Vector3");

// Minification and magnification filters of the filtering modes 0 to 4.
const uint32_t kSpriteFilters[5][2] = {
    {kGFXFilterMinPointMipPoint, kGFXFilterMagPoint}, {kGFXFilterMinLinearMipPoint, kGFXFilterMagLinear},
    {kGFXFilterMinLinearMipLinear, kGFXFilterMagLinear}, {kGFXFilterMinPoint, kGFXFilterMagPoint},
    {kGFXFilterMinLinear, kGFXFilterMagLinear},
};

// The minification filter that reads level 0 alone in place of one that reads mip levels: a texture of a single
// level sampled through a mip filter is incomplete, and the driver then draws without it (the vertex colour alone).
uint32_t SingleLevelFilter(uint32_t minFilter) {
    switch (minFilter) {
        case kGFXFilterMinPointMipPoint:
        case kGFXFilterMinPointMipLinear: return kGFXFilterMinPoint;
        case kGFXFilterMinLinearMipPoint:
        case kGFXFilterMinLinearMipLinear: return kGFXFilterMinLinear;
        default: return minFilter;
    }
}

}  // namespace

bool GFXDevice::BeginSpriteDraw() {
    Detail::Flush2DBatch(*this);
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context != nullptr) context->ResetState();
    if (!ReserveSpriteVertices(kSpriteVertices)) return false;

    GFXVertexBuffer* ring = m_shared.spriteQuadVertexBuffer.buffer;
    SetCurrentIndexBuffer(nullptr);
    SetCurrentVertexBuffer(ring);
    SetCurrentVertexColorBuffer(ring);
    SetCurrentTangentBuffer(nullptr);
    SetupViewport(1.0f, nullptr);
    ApplyTransformsAndLights();
    SetupVertexStreams();

    if (context != nullptr) {
        context->SetState(kGFXStateFillMode, kGFXFillSolid);
        context->SetState(kGFXStateDepthTestEnable, 1);
        context->SetState(kGFXStateDepthWriteEnable, 1);
        context->SetState(kGFXStateDepthFunc, kGFXCompareLessEqual);
        context->SetState(kGFXStateLightingEnable, 0);
        context->SetState(kGFXStateAlphaTestEnable, 1);
        context->SetState(kGFXStateBlendEnable, 1);
        context->SetState(kGFXStateBlendSource, kGFXBlendSourceAlpha);
        context->SetState(kGFXStateBlendDestination, kGFXBlendInvSourceAlpha);
        context->SetState(kGFXStateCullEnable, 0);
        context->SetState(kGFXStateShadeMode, kGFXShadeFlat);
        context->SetState(kGFXStateNormalizeEnable, 0);
        context->SetState(kGFXStatePolygonOffsetEnable, 0);
    }

    if (m_caps.hasFixedFunctionPipeline) {
        if (context != nullptr && m_caps.hasTextureEnvCombine) Detail::SetupModulateStage(*this, context);
    } else {
        const uint32_t fragment = m_caps.useSpriteProgram44 ? kFragmentProgramSprite : kFragmentProgramSpriteAlternative;
        if (!UseSpecialPrograms(kVertexProgramSway, 0, fragment, 0)) return false;
    }

    if (context != nullptr) {
        context->SetStageState(0, kGFXStageAddressU, kGFXAddressClamp);
        context->SetStageState(0, kGFXStageAddressV, kGFXAddressClamp);
        context->SetStageState(0, kGFXStageMinFilter, kGFXFilterMinLinearMipPoint);
        context->SetStageState(0, kGFXStageMagFilter, kGFXFilterMagLinear);
        context->SetStageState(0, kGFXStageTextureMatrixEnable, 0);
        context->SetStageState(0, kGFXStageTexGenMode, kGFXTexGenNone);
    }
    m_drawFlags.drawingSprites = 1;
    return true;
}

// Draws the sprites in batches that fit the ring (4 vertices each with quad primitives, else 6), textured by
// the texture (null: none) with the alpha reference (0..255), the top corners swaying by amplitude at the
// frequency (in a vertex program where vertex programs are in use, else on the processor); filtering 0 to 4
// picks the stage's filters, other values keep them. A batch that cannot be locked is skipped. True.
bool GFXDevice::DrawSprites(const SpriteRecord* sprites, uint32_t count, GFXTexture* texture, int32_t alphaRef,
                            float swayAmplitude, float swayFrequency, uint8_t filtering) {
    if (count == 0 || sprites == nullptr) return true;
    UtilityVertexBuffer& ring = m_shared.spriteQuadVertexBuffer;
    if (ring.buffer == nullptr) return true;

    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context != nullptr) {
        const uint32_t handle = texture != nullptr ? texture->GetGPUName() : 0;
        if (context->GetStage(0).texture != handle) context->SetStageTexture(0, handle, 0);
        // The reference is a byte value; the context keeps alpha in 0..1.
        const float reference = alphaRef <= 0 ? 0.0f : (alphaRef >= 255 ? 1.0f : float(alphaRef) / 255.0f);
        context->SetStateFloat(kGFXStateAlphaRef, reference);
        const bool singleLevel = texture != nullptr && texture->GetMipCount() < 2;
        if (filtering < 5) {
            const uint32_t minFilter = kSpriteFilters[filtering][0];
            context->SetStageState(0, kGFXStageMinFilter, singleLevel ? SingleLevelFilter(minFilter) : minFilter);
            context->SetStageState(0, kGFXStageMagFilter, kSpriteFilters[filtering][1]);
        } else if (singleLevel) {
            context->SetStageState(0, kGFXStageMinFilter, SingleLevelFilter(context->GetStage(0).minFilter));
        }
    }

    const bool quads = m_caps.hasQuadPrimitives != 0;
    const uint32_t per = quads ? 4 : 6;
    const uint32_t batchLimit = ring.buffer->GetVertexCount() / per;
    if (batchLimit == 0) return true;
    const float phase = swayFrequency * m_frameTimer.GetElapsed();
    const bool sway = swayAmplitude > 0.0f;
    const bool programSway = sway && m_frame.useVertexPrograms != 0;
    const bool processorSway = sway && !programSway;

    uint32_t remaining = count;
    while (remaining > 0) {
        const uint32_t batch = remaining < batchLimit ? remaining : batchLimit;
        const SpriteRecord* records = sprites;
        sprites += batch;
        remaining -= batch;

        const uint32_t n = batch * per;
        uint32_t start;
        if (!Detail::LockUtilityVertices(ring, n, &start)) continue;
        if (ring.buffer->IsFixedPoint()) {
            ring.buffer->Unlock();
            continue;
        }
        uint8_t* data = ring.buffer->GetLockPointer();
        const uint32_t stride = ring.buffer->GetStride();
        const uint8_t positionOffset = ring.buffer->GetComponentOffset(kGFXVertexPosition);
        const uint8_t colorOffset = ring.buffer->GetComponentOffset(kGFXVertexColor);
        const bool bgra = m_caps.vertexColorsBGRA != 0;
        // The ring's formats always carry a colour; a buffer without one is given the position only.
        const bool hasColor = colorOffset != GFXVertexBuffer::kAbsentComponent;
        static const int kOrder[6] = {0, 1, 2, 3, 0, 2};
        uint8_t* vertex = data;
        for (uint32_t k = 0; k < batch; ++k) {
            const SpriteRecord& sprite = records[k];
            Vector3 w[4];
            // Matrix44::TransformPoint, inlined: the 3 x 3 part, then the translation, in the same order of sums.
            const Matrix44& m = sprite.matrix;
            for (int c = 0; c < 4; ++c) {
                const Vector3 turned = m.TransformVector(kCorners[c]);
                w[c] = Vector3(turned.x + m[12], turned.y + m[13], turned.z + m[14]);
            }
            if (processorSway) {
                const float a = std::cos(phase + w[2].x) * std::sin(phase + w[2].z) * swayAmplitude;
                const float b = std::sin(phase + w[3].x) * std::cos(phase + w[3].z) * swayAmplitude;
                w[2] = Vector3(w[2].x + a, w[2].y + a, w[2].z + a);
                w[3] = Vector3(w[3].x + b, w[3].y + b, w[3].z + b);
            }
            const uint32_t color = sprite.color;
            const uint8_t bytes[4] = {uint8_t(color >> (bgra ? 8 : 24)), uint8_t(color >> 16),
                                      uint8_t(color >> (bgra ? 24 : 8)), uint8_t(color)};
            for (uint32_t v = 0; v < per; ++v, vertex += stride) {
                std::memcpy(vertex + positionOffset, &w[kOrder[v]], sizeof(Vector3));
                if (hasColor) std::memcpy(vertex + colorOffset, bytes, 4);
            }
        }
        ring.buffer->Unlock();  // false without a GPU buffer: the draw then reads the processor copy
        ring.nextVertex = start + n;

        bool swayProgram = programSway;
        if (swayProgram && m_caps.hasFixedFunctionPipeline && !CreateSpecialVertexProgram(kVertexProgramSway, 0)) {
            swayProgram = false;
        }
        if (context != nullptr) {
            if (swayProgram) {
                context->SetProgramConstant(0, kRegisterSway, phase, swayAmplitude, 0.0f, 1.0f);
                context->SetProgramConstant(1, kRegisterSine, 1.0f, -0.16666667f, 0.0083333f, -0.00019841f);
                context->SetProgramConstant(2, kRegisterCosine, -0.5f, 0.041666664f, -0.0013888889f, 0.000024801587f);
                uint32_t index;
                IntegerHashTable64<VertexProgram>& cache = m_shared.vertexPrograms[kGFXProgramsSpecial];
                if (cache.Find(MakeProgramKey(kVertexProgramSway, 0), index) &&
                    IsUsableProgramName(cache.GetValueAt(index).id)) {
                    const VertexProgram& program = cache.GetValueAt(index);
                    context->SetVertexProgram(program.id, program.driverData, program.reserved);
                }
            } else {
                // The sprites are in world space already.
                context->SetVertexProgram(0, nullptr, 0);
            }
        }
        m_frame.primitiveType = quads ? 5 : 0;
        DrawPrimitives();
    }
    return true;
}

bool GFXDevice::EndSpriteDraw() {
    SetCurrentVertexBuffer(nullptr);
    SetCurrentVertexColorBuffer(nullptr);
    m_drawFlags.drawingSprites = 0;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
