// The light passes of a lit draw: the lights of a list are split into passes by per-class and total budgets (per
// vertex or per pixel); the first pass carries emissive and ambient light, the others add onto it, per-pixel passes
// of point lights only inside the lights' screen rectangle. Each pass sets up its lights, vertex side, material and
// vertex program in that order, draws when all four succeed and forgets its programs, so that the next pass binds
// its own. A set-up that fails (a program for that many lights the driver cannot take) lowers the budget for good.
#include <cmath>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Emissive and ambient light are counted in the first pass only: black at full strength in the others.
constexpr uint32_t kBlackOverride = 0x000000FFu;

// Red, green and blue all zero; the low byte does not count.
bool IsDark(uint32_t color) { return (color & 0xFFFFFF00u) == 0; }

// A budget of 0 (the game options accept it) lets one light through.
uint32_t AtLeastOne(uint32_t budget) { return budget == 0 ? 1 : budget; }

// Screen boxes of a pass's lights held on the stack.
constexpr uint32_t kScissorBoxesOnStack = 32;

const GFXRenderState kScissor[4] = {kGFXStateScissorX, kGFXStateScissorY, kGFXStateScissorWidth,
                                    kGFXStateScissorHeight};

}  // namespace

// The scissor rectangle of the current context: the screen rectangle of boxes (centre and half size each) as
// seen by the projection and view matrices, the whole viewport when a corner reaches z >= 1.
void GFXDevice::SetScissorToScreenBoxes(GFXDeviceContext* context, uint32_t count, const Vector3* centres,
                                        const Vector3* halfSizes) {
    if (context == nullptr || count == 0) return;
    // The projection as the pass loads it (mirrored while the image is drawn upside down).
    Matrix44 projection = m_frame.projectionMatrix;
    if (m_frame.flipRenderY) {
        for (int i = 4; i < 7; ++i) projection[i] = -projection[i];
    }
    const Matrix44 m = Matrix44::Multiply(projection, m_frame.viewMatrix);
    float xmin = 999999.0f, ymin = 999999.0f, xmax = -999999.0f, ymax = -999999.0f;
    for (uint32_t b = 0; b < count; ++b) {
        float bxmin = 999999.0f, bymin = 999999.0f, bxmax = -999999.0f, bymax = -999999.0f;
        bool wholeScreen = false;
        for (uint32_t corner = 0; corner < 8 && !wholeScreen; ++corner) {
            const Vector3 point(centres[b].x + ((corner & 1) ? halfSizes[b].x : -halfSizes[b].x),
                                centres[b].y + ((corner & 2) ? halfSizes[b].y : -halfSizes[b].y),
                                centres[b].z + ((corner & 4) ? halfSizes[b].z : -halfSizes[b].z));
            const Vector3 projected = m.ProjectPoint(point);
            if (projected.z >= 1.0f) {
                wholeScreen = true;
                break;
            }
            bxmin = std::fminf(bxmin, projected.x);
            bxmax = std::fmaxf(bxmax, projected.x);
            bymin = std::fminf(bymin, projected.y);
            bymax = std::fmaxf(bymax, projected.y);
        }
        if (wholeScreen) {
            bxmin = bymin = -1.0f;
            bxmax = bymax = 1.0f;
        }
        xmin = std::fminf(xmin, bxmin);
        ymin = std::fminf(ymin, bymin);
        xmax = std::fmaxf(xmax, bxmax);
        ymax = std::fmaxf(ymax, bymax);
    }
    auto clamp = [](float v) { return std::fminf(std::fmaxf(v, -1.0f), 1.0f); };
    xmin = clamp(xmin);
    ymin = clamp(ymin);
    xmax = clamp(xmax);
    ymax = clamp(ymax);
    const uint16_t* vp = m_frame.viewportPixels;
    auto px = [vp](float v) { return float(vp[0]) + float(vp[2]) * (1.0f + v) * 0.5f; };
    auto py = [vp](float v) { return float(vp[1]) + float(vp[3]) * (1.0f + v) * 0.5f; };
    const int32_t x = int32_t(px(xmin));
    const int32_t width = int32_t(px(xmax) - px(xmin));
    const int32_t height = int32_t(py(ymax) - py(ymin));
    // Rows running top to bottom count from the top of the frame being drawn.
    const int32_t y = m_caps.flipViewportY ? int32_t(float(m_frame.frameSize[1]) - py(ymax)) : int32_t(py(ymin));
    const int32_t values[4] = {x, y, width, height};
    for (uint32_t i = 0; i < 4; ++i) context->SetState(kScissor[i], static_cast<uint32_t>(values[i]));
}

// Draws the geometry lit by the active lights of a list (0 or 1) in as many passes as the per-class and total
// budgets need (per pixel or per vertex; a total budget of 0 counts as 1), until every light is selected; the
// passes after the first add onto it without emissive and ambient light, additive per-pixel passes of point
// lights are scissored to their screen rectangle. A pass whose set-up fails lowers the total budget of its kind
// by one, warns and draws again (false at budget 1). False also for an unlit list after drawn passes.
bool GFXDevice::DrawLightPasses(GFXDeviceContext* context, float depthOffset, uint32_t list,
                                bool previousPassesDrawn) {
    if (context == nullptr || list > 1) return false;
    const Array<const LightRecord*>* classes[3] = {&m_frame.activeLights[list], &m_frame.activeLights[2 + list],
                                                   &m_frame.activeLights[4 + list]};
    const uint32_t counts[3] = {classes[0]->GetCount(), classes[1]->GetCount(), classes[2]->GetCount()};
    const uint32_t total = counts[0] + counts[1] + counts[2];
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
    uint32_t savedScissor[4];
    for (uint32_t i = 0; i < 4; ++i) savedScissor[i] = context->GetDesiredState(kScissor[i]);
    if (savedPerPixel) m_frame.perPixelLightingAllowed = list == 0 ? 1 : 0;
    // The material set-up lights per pixel only where the renderer allows it for this list.
    m_drawFlags.lightingEnabled = m_frame.perPixelLightingAllowed;

    // Budgets: per pixel with fragment programs for a per-pixel material of list 0, else per vertex.
    const bool perPixel = lit && m_frame.useFragmentPrograms && material->HasFlag1(kMaterialFlagPerPixelLighting) &&
                          savedPerPixel && list == 0;
    uint32_t* limits = m_shared.lightLimits;
    const GFXLightLimit totalLimit = perPixel ? kGFXLightLimitPixelTotal : kGFXLightLimitVertexTotal;
    const uint32_t budget = AtLeastOne(limits[totalLimit]);
    static const GFXLightLimit kClassLimits[2][3] = {
        {kGFXLightLimitVertexDirectional, kGFXLightLimitVertexPoint, kGFXLightLimitVertexRange},
        {kGFXLightLimitPixelDirectional, kGFXLightLimitPixelPoint, kGFXLightLimitPixelRange}};
    uint32_t classBudgets[3];
    uint32_t passes = 1;
    for (uint32_t k = 0; k < 3; ++k) {
        classBudgets[k] = AtLeastOne(limits[kClassLimits[perPixel ? 1 : 0][k]]);
        if (classBudgets[k] > budget) classBudgets[k] = budget;
        if (lit && counts[k] > 0 && (counts[k] - 1) / classBudgets[k] + 1 > passes) {
            passes = (counts[k] - 1) / classBudgets[k] + 1;
        }
    }
    if (lit && (total - 1) / budget + 1 > passes) passes = (total - 1) / budget + 1;
    // Baked vertex colours drawn first without light, when the fixed-function path can show them.
    const GFXVertexBuffer* colors = m_frame.currentVertexColorBuffer;
    const bool basePass = lit && !previousPassesDrawn && colors != nullptr && colors->HasComponent(kGFXVertexColor) &&
                          material->HasFlag1(kMaterialFlagBakedLighting) &&
                          !material->HasFlag1(kMaterialFlagBakedLightingFromLightmap) && !m_frame.useVertexPrograms;
    if (basePass) ++passes;

    uint32_t cursors[3] = {0, 0, 0};
    bool failed = false;
    // The planned passes, and more while lights are left: the greedy selection can fall behind the plan when a
    // class fills a pass's total budget early.
    for (uint32_t pass = 0; pass < passes || (lit && cursors[0] + cursors[1] + cursors[2] < total); ++pass) {
        const bool additive = pass > 0 || previousPassesDrawn;
        m_frame.additivePass = additive ? 1 : 0;
        m_frame.depthBiasUnits = additive ? -depthOffset - 1.0f : -depthOffset;
        if (additive) {
            m_frame.colorOverrides[0] = kBlackOverride;
            m_frame.colorOverrides[1] = kBlackOverride;
        }
        // The whole description is rebuilt by the pass: texture-coordinate bytes of stages an earlier pass used
        // must not reach this pass's key.
        m_drawFlags.vertexProgramDescription = VertexProgramDesc();
        for (Array<const LightRecord*>& selected : m_frame.selectedLights) selected.RemoveAll(false);
        if (lit && !(basePass && pass == 0)) {
            uint32_t selectedCount = 0;
            for (uint32_t k = 0; k < 3 && selectedCount < budget; ++k) {
                const uint32_t end =
                    cursors[k] + classBudgets[k] < counts[k] ? cursors[k] + classBudgets[k] : counts[k];
                while (cursors[k] < end && selectedCount < budget) {
                    m_frame.selectedLights[k].Add((*classes[k])[cursors[k]]);
                    ++cursors[k];
                    ++selectedCount;
                }
            }
        }
        // Per-pixel point lights only reach their screen rectangle.
        if (additive && perPixel && m_frame.selectedLights[0].GetCount() == 0) {
            // The boxes go on the stack for the usual budgets; only a budget past that allocates.
            const uint32_t lights = m_frame.selectedLights[1].GetCount() + m_frame.selectedLights[2].GetCount();
            Vector3 boxesOnStack[2][kScissorBoxesOnStack];
            Array<Vector3> centresArray, halfSizesArray;
            Vector3* centres = boxesOnStack[0];
            Vector3* halfSizes = boxesOnStack[1];
            if (lights > kScissorBoxesOnStack) {
                if (centresArray.AddEmpty(lights) == Array<Vector3>::kInvalidIndex ||
                    halfSizesArray.AddEmpty(lights) == Array<Vector3>::kInvalidIndex) {
                    centres = halfSizes = nullptr;
                } else {
                    centres = &centresArray[0];
                    halfSizes = &halfSizesArray[0];
                }
            }
            uint32_t boxes = 0;
            for (uint32_t k = 1; k < 3 && centres != nullptr; ++k) {
                for (uint32_t i = 0; i < m_frame.selectedLights[k].GetCount(); ++i) {
                    const LightRecord* light = m_frame.selectedLights[k][i];
                    if (light == nullptr) continue;
                    const float r = std::fabs(light->inverseRange) < 1e-6f ? 0.0f : 1.0f / light->inverseRange;
                    centres[boxes] = Vector3(light->position[0], light->position[1], light->position[2]);
                    halfSizes[boxes] = Vector3(r, r, r);
                    ++boxes;
                }
            }
            if (boxes > 0) SetScissorToScreenBoxes(context, boxes, centres, halfSizes);
        }

        const bool ready = ApplyTransformsAndLights() && ComputeVertexProgramDesc() && SetupMaterial() &&
                           ApplyVertexProgram();
        if (ready) {
            ObservePassForTests();
            DrawPrimitives();
        }

        // Forget the pass's programs (also after a failed set-up, so that nothing half-bound reaches the next draw).
        ResetPrograms();
        if (m_frame.useVertexPrograms) m_drawFlags.vertexProgramDescription = VertexProgramDesc();
        if (m_frame.useFragmentPrograms) m_drawFlags.fragmentProgramDescription = FragmentProgramDesc();
        if (!ready) {
            failed = true;
            break;
        }
    }

    m_frame.additivePass = 0;
    m_frame.colorOverrides[0] = savedEmissive;
    m_frame.colorOverrides[1] = savedAmbient;
    m_frame.perPixelLightingAllowed = savedPerPixel;
    for (uint32_t i = 0; i < 4; ++i) context->SetState(kScissor[i], savedScissor[i]);
    if (!failed) return true;
    if (!lit || limits[totalLimit] < 2) return false;

    // The budget the driver could not take is lowered for the rest of the run, and the draw done again.
    --limits[totalLimit];
    if (perPixel) {
        Log::WarningF(kLogCategoryRendering, "Falling back to max %d pixel light(s) per pass",
                      int(limits[totalLimit]));
    } else {
        Log::WarningF(kLogCategoryRendering, "Falling back to max %d vertex light(s) per pass",
                      int(limits[totalLimit]));
    }
    return DrawLightPasses(context, depthOffset, list, previousPassesDrawn);
}

}  // namespace EngineCore
}  // namespace Nalvora
