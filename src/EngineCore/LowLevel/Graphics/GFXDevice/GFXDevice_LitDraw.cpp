// The lit draw of prepared geometry: the light passes of both light lists, then the projector passes that cast
// each projector's texture additively over the same geometry; the end of a draw, and instanced draws.
#include <cmath>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// How a projector of each kind blends: 0 decal, 1 multiply, 2 add, 3 multiply by twice the texture. The fog colour
// is the one that leaves the surface unchanged, so that a fogged-out projection fades away.
struct ProjectorKind {
    uint32_t source;
    uint32_t destination;
    uint8_t modeByte;
    bool fullStrength;  // the emissive override's strength byte 255, else the colour's opacity byte
    bool sceneFog;      // the scene's fog colour, else `fog`
    uint32_t fog;
    bool greyMask;
};
const ProjectorKind kProjectorKinds[4] = {
    {kGFXBlendSourceAlpha, kGFXBlendInvSourceAlpha, 8, true, true, 0, false},
    {kGFXBlendZero, kGFXBlendSourceColor, 9, false, false, 0xFFFFFFFFu, false},
    {kGFXBlendSourceAlpha, kGFXBlendOne, 2, true, false, 0x000000FFu, false},
    {kGFXBlendDestinationColor, kGFXBlendSourceColor, 9, false, false, 0x7F7F7FFFu, true},
};

// The four texture generation planes: the rows of the matrix (column-major storage).
void PlanesOf(const Matrix44& m, float planes[4][4]) {
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) planes[row][column] = m[row + 4 * column];
    }
}

// A driver kind, neither OpenGL nor NULL, that draws no wireframe.
constexpr uint8_t kDriverWithoutWireframe = 2;

GFXDevice::PassObserver sPassObserver = nullptr;
void* sPassObserverUser = nullptr;

}  // namespace

void GFXDevice::SetPassObserverForTests(PassObserver observer, void* user) {
    sPassObserver = observer;
    sPassObserverUser = user;
}

void GFXDevice::ObservePassForTests() {
    if (sPassObserver != nullptr) sPassObserver(*this, sPassObserverUser);
}

// Draws the loaded geometry: the light passes of list 0, then of list 1, then one pass per projector (not in
// wireframe). The line width is kept within the device's range. The channel mask is not read. True, also when
// nothing is drawn (no vertex buffer, no material, or an invisible draw); false for a wireframe draw on a driver
// that draws none, which stores nothing.
bool GFXDevice::DrawLitPrimitives(bool wireframe, bool reverseCulling, uint32_t /*channelMask*/, float opacity,
                                  float depthOffset, float lineWidth) {
    if (wireframe && m_driverKind == kDriverWithoutWireframe) return false;
    m_frame.reverseCulling = reverseCulling ? 1 : 0;
    m_frame.wireframe = wireframe ? 1 : 0;
    float width = lineWidth;
    if (width < m_caps.minLineWidth) width = m_caps.minLineWidth;
    if (width > m_caps.maxLineWidth) width = m_caps.maxLineWidth;
    m_frame.lineWidth = width;
    m_frame.drawOpacity = opacity;
    SetupViewport(1.0f, nullptr);
    const GFXMaterial* material = m_frame.currentMaterial;
    if (m_frame.currentVertexBuffer == nullptr || material == nullptr) return true;

    const float weight = m_frame.opacityOverrideWeight;
    const float visible = ((1.0f - weight) * float(material->GetOpacity()) * 0.003921569f +
                           weight * m_frame.opacityOverride) * m_frame.drawOpacity;
    if (!(visible > 1e-6f)) return true;

    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    const bool drawn = DrawLightPasses(context, depthOffset, 0, false);
    DrawLightPasses(context, depthOffset, 1, drawn);
    if (!wireframe) DrawProjectorPasses(context, depthOffset);
    return true;
}

// The matrix that maps projector-space depth from near to far onto the mask's rows (first and last excluded).
Matrix44 GFXDevice::MakeProjectorDepthMatrix(float nearClip, float farClip, uint32_t maskWidth) {
    const float depth = farClip - nearClip;
    const float step = maskWidth != 0 ? depth / float(maskWidth) : 0.0f;
    const float range = depth + 2.0f * step;
    const float inverse = std::fabs(range) < 1e-6f ? 0.0f : 1.0f / range;
    Matrix44 m;
    for (float& element : m.m) element = 0.0f;
    m[0] = 1.0f;
    m[5] = -inverse;
    m[10] = 1.0f;
    m[13] = -(nearClip - step) * inverse;
    m[15] = 1.0f;
    return m;
}

// One additive pass per active projector with the projector material, its texture projected from the
// projector and cut to its depth range by the mask; records of an unknown kind are skipped. True.
bool GFXDevice::DrawProjectorPasses(GFXDeviceContext* context, float depthOffset) {
    if (!m_frame.projectorsEnabled || !m_caps.supportsProjectors || !EnsureProjectorResources() ||
        m_shared.projectorMaterial == nullptr || m_frame.activeProjectors.GetCount() == 0 || context == nullptr) {
        return true;
    }
    GFXMaterial* const drawMaterial = m_frame.currentMaterial;  // set aside, not released
    GFXMaterial* const material = m_shared.projectorMaterial;
    m_frame.additivePass = 1;
    m_frame.currentMaterial = material;
    for (Array<const LightRecord*>& selected : m_frame.selectedLights) selected.RemoveAll(false);
    m_frame.depthBiasUnits = -1.0f - depthOffset;
    ResetDeviceMaterialOverrides(this);

    Matrix44 projection = m_frame.projectionMatrix;
    if (m_frame.flipRenderY) {
        for (int i = 4; i < 7; ++i) projection[i] = -projection[i];
    }
    Matrix44 bias;
    for (float& element : bias.m) element = 0.0f;
    bias[0] = bias[5] = 0.5f;
    bias[10] = bias[15] = 1.0f;
    bias[12] = bias[13] = 0.5f;
    // The rotation of the mask's rows onto projector depth.
    Matrix44 rotation;
    for (float& element : rotation.m) element = 0.0f;
    rotation[0] = 1.0f;
    rotation[6] = -1.0f;
    rotation[9] = 1.0f;
    rotation[15] = 1.0f;
    const uint32_t maskWidth =
        m_shared.projectorMaskTexture != nullptr ? m_shared.projectorMaskTexture->GetWidth() : 0;

    for (uint32_t p = 0; p < m_frame.activeProjectors.GetCount(); ++p) {
        const ProjectorRecord& record = m_frame.activeProjectors[p];
        // An unknown kind has no blend of its own: drawing it would reuse the previous record's.
        if (record.kind > 3) continue;
        const ProjectorKind& kind = kProjectorKinds[record.kind];
        SetMapOverride(kGFXOverrideEffectMap0, record.map, static_cast<GFXMapKind>(record.mapKind));
        SetMapOverride(kGFXOverrideEffectMap1,
                       kind.greyMask ? m_shared.projectorMaskTextureGrey : m_shared.projectorMaskTexture,
                       kGFXMapTexture);
        material->SetEffectMapBlendMode(kind.modeByte);
        m_frame.colorOverrides[0] = kind.fullStrength ? (record.color | 0xFFu) : record.color;
        m_frame.opacityOverride = float(record.color & 0xFFu) * 0.003921569f;
        m_frame.opacityOverrideWeight = 1.0f;
        const uint32_t fog = kind.sceneFog ? m_frame.fogColor : kind.fog;

        m_drawFlags.vertexProgramDescription = VertexProgramDesc();
        const bool ready = ApplyTransformsAndLights() && ComputeVertexProgramDesc() && SetupMaterial() &&
                           ApplyVertexProgram();
        if (ready) {
            context->SetState(kGFXStateBlendEnable, 1);
            context->SetState(kGFXStateAlphaTestEnable, 1);
            context->SetStateFloat(kGFXStateAlphaRef, 0.0f);
            context->SetState(kGFXStateDepthWriteEnable, 0);
            context->SetState(kGFXStateFogColor, fog);
            context->SetState(kGFXStateBlendSource, kind.source);
            context->SetState(kGFXStateBlendDestination, kind.destination);

            const Vector3 centre((record.box[0] + record.box[3]) * 0.5f, (record.box[1] + record.box[4]) * 0.5f,
                                 (record.box[2] + record.box[5]) * 0.5f);
            const Vector3 half(std::fabs(record.box[3] - record.box[0]) * 0.5f,
                               std::fabs(record.box[4] - record.box[1]) * 0.5f,
                               std::fabs(record.box[5] - record.box[2]) * 0.5f);
            SetScissorToScreenBoxes(context, 1, &centre, &half);

            // Stage 0: the projected texture, from eye-linear coordinates through the projector's frustum.
            const Matrix44 viewWorld = Matrix44::Multiply(record.viewMatrix, m_frame.worldMatrix);
            float planes[4][4];
            PlanesOf(Matrix44::Multiply(Matrix44::Multiply(bias, record.projectionMatrix), viewWorld), planes);
            context->SetStageState(0, kGFXStageTexGenMode, kGFXTexGenEyeLinear);
            context->SetStageState(0, kGFXStageAddressU, kGFXAddressBorder);
            context->SetStageState(0, kGFXStageAddressV, kGFXAddressBorder);
            context->SetStageTexGenPlanes(0, planes);
            // Stage 1: the mask, its rows along projector depth from near to far.
            const Matrix44 depth = MakeProjectorDepthMatrix(record.nearClip, record.farClip, maskWidth);
            PlanesOf(Matrix44::Multiply(Matrix44::Multiply(depth, rotation), viewWorld), planes);
            context->SetStageState(1, kGFXStageTexGenMode, kGFXTexGenObjectLinear);
            context->SetStageState(1, kGFXStageMinFilter, kGFXFilterMinPoint);
            context->SetStageState(1, kGFXStageMagFilter, kGFXFilterMagPoint);
            context->SetStageTexGenPlanes(1, planes);

            ObservePassForTests();
            DrawPrimitives();
        }
        ResetPrograms();
        if (m_frame.useVertexPrograms) m_drawFlags.vertexProgramDescription = VertexProgramDesc();
        if (m_frame.useFragmentPrograms) m_drawFlags.fragmentProgramDescription = FragmentProgramDesc();
    }

    m_frame.currentMaterial = drawMaterial;
    ResetDeviceMaterialOverrides(this);
    m_frame.additivePass = 0;
    return true;
}

// Line smoothing off, the draw's buffers and material released, programs forgotten. True.
bool GFXDevice::EndDraw() {
    Collect2DDraws(false);
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context != nullptr) context->SetState(kGFXStateLineSmoothEnable, 0);
    SetCurrentIndexBuffer(nullptr);
    SetCurrentVertexBuffer(nullptr);
    SetCurrentVertexColorBuffer(nullptr);
    SetCurrentMaterial(nullptr);
    ResetPrograms();
    m_drawFlags.drawingStream = 0;
    return true;
}

// Draws the loaded geometry once per instance matrix (world matrix identity meanwhile); false for none.
bool GFXDevice::DrawInstances(uint32_t count, const Matrix44* matrices, const uint32_t* queries) {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr || !context->SetInstances(count, matrices, queries)) return false;
    // Each instance matrix carries its box's whole transformation.
    m_frame.worldMatrix = Matrix44();
    m_frame.inverseWorldMatrix = Matrix44();
    const bool drawn = DrawLitPrimitives(false, false, 15, 1.0f, 0.0f, 1.0f);
    context->ClearInstances();
    return drawn;
}

}  // namespace EngineCore
}  // namespace Nalvora
