// The light passes of a lit draw, in a first form: an unlit draw, or one pass with the lights of a list that fit
// the per-pass budgets. Each pass sets up its lights, vertex side, material and vertex program in that order, draws
// when all four succeed and forgets its programs, so that the next pass binds its own.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Emissive and ambient light are counted in the first pass only: black at full strength in the others.
constexpr uint32_t kBlackOverride = 0x000000FFu;

// Red, green and blue all zero; the low byte does not count.
bool IsDark(uint32_t color) { return (color & 0xFFFFFF00u) == 0; }

// A budget of 0 (the game options accept it) lets one light through.
uint32_t AtLeastOne(uint32_t budget) { return budget == 0 ? 1 : budget; }

}  // namespace

bool GFXDevice::DrawLightPasses(GFXDeviceContext* context, float depthOffset, uint32_t list,
                                bool previousPassesDrawn) {
    if (context == nullptr || list > 1) return false;
    const Array<const LightRecord*>* classes[3] = {&m_frame.activeLights[list], &m_frame.activeLights[2 + list],
                                                   &m_frame.activeLights[4 + list]};
    const uint32_t total = classes[0]->GetCount() + classes[1]->GetCount() + classes[2]->GetCount();
    if (total == 0 && previousPassesDrawn) return false;

    const GFXMaterial* material = m_frame.currentMaterial;
    bool lit = false;
    if (total > 0 && material != nullptr) {
        const uint32_t diffuse = ApplyColorOverride(material->GetDiffuseColor(), m_frame.colorOverrides[2]);
        const uint32_t specular = ApplyColorOverride(material->GetSpecularColor(), m_frame.colorOverrides[3]);
        lit = !(IsDark(diffuse) && IsDark(specular));
    }

    // Saved for the call, restored at its end.
    const uint32_t savedEmissive = m_frame.colorOverrides[0];
    const uint32_t savedAmbient = m_frame.colorOverrides[1];
    const uint8_t savedPerPixel = m_frame.perPixelLightingAllowed;
    static const GFXRenderState kScissor[4] = {kGFXStateScissorX, kGFXStateScissorY, kGFXStateScissorWidth,
                                               kGFXStateScissorHeight};
    uint32_t savedScissor[4];
    for (uint32_t i = 0; i < 4; ++i) savedScissor[i] = context->GetDesiredState(kScissor[i]);
    if (savedPerPixel) m_frame.perPixelLightingAllowed = list == 0 ? 1 : 0;
    // The material set-up lights per pixel only where the renderer allows it for this list.
    m_drawFlags.lightingEnabled = m_frame.perPixelLightingAllowed;

    // Budgets of the pass: per pixel with fragment programs for a per-pixel material of list 0, else per vertex.
    const bool perPixel = lit && m_frame.useFragmentPrograms && material->HasFlag1(kMaterialFlagPerPixelLighting) &&
                          savedPerPixel && list == 0;
    const uint32_t* limits = m_shared.lightLimits;
    const uint32_t budget = AtLeastOne(limits[perPixel ? kGFXLightLimitPixelTotal : kGFXLightLimitVertexTotal]);
    static const GFXLightLimit kClassLimits[2][3] = {
        {kGFXLightLimitVertexDirectional, kGFXLightLimitVertexPoint, kGFXLightLimitVertexRange},
        {kGFXLightLimitPixelDirectional, kGFXLightLimitPixelPoint, kGFXLightLimitPixelRange}};

    // The pass. A draw that needs more passes than this form makes draws its first.
    const bool additive = previousPassesDrawn;
    m_frame.additivePass = additive ? 1 : 0;
    m_frame.depthBiasUnits = additive ? -depthOffset - 1.0f : -depthOffset;
    if (additive) {
        m_frame.colorOverrides[0] = kBlackOverride;
        m_frame.colorOverrides[1] = kBlackOverride;
    }
    // The whole description is rebuilt by the pass: texture-coordinate bytes of stages an earlier pass used must
    // not reach this pass's key.
    m_drawFlags.vertexProgramDescription = VertexProgramDesc();
    for (Array<const LightRecord*>& selected : m_frame.selectedLights) selected.RemoveAll(false);
    if (lit) {
        uint32_t selectedCount = 0;
        for (uint32_t k = 0; k < 3 && selectedCount < budget; ++k) {
            uint32_t classBudget = AtLeastOne(limits[kClassLimits[perPixel ? 1 : 0][k]]);
            if (classBudget > budget) classBudget = budget;
            const Array<const LightRecord*>& lights = *classes[k];
            for (uint32_t i = 0; i < lights.GetCount() && i < classBudget && selectedCount < budget; ++i) {
                if (m_frame.selectedLights[k].Add(lights[i]) == Array<const LightRecord*>::kInvalidIndex) break;
                ++selectedCount;
            }
        }
    }

    const bool ready = ApplyTransformsAndLights() && ComputeVertexProgramDesc() && SetupMaterial() &&
                       ApplyVertexProgram();
    if (ready) DrawPrimitives();

    // Forget the pass's programs (also after a failed set-up, so that nothing half-bound reaches the next draw).
    ResetPrograms();
    if (m_frame.useVertexPrograms) m_drawFlags.vertexProgramDescription = VertexProgramDesc();
    if (m_frame.useFragmentPrograms) m_drawFlags.fragmentProgramDescription = FragmentProgramDesc();

    m_frame.additivePass = 0;
    m_frame.colorOverrides[0] = savedEmissive;
    m_frame.colorOverrides[1] = savedAmbient;
    m_frame.perPixelLightingAllowed = savedPerPixel;
    for (uint32_t i = 0; i < 4; ++i) context->SetState(kScissor[i], savedScissor[i]);
    return ready;
}

}  // namespace EngineCore
}  // namespace Nalvora
