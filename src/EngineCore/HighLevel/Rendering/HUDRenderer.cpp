// The HUD renderer's frame: its lists, the aspect of the view, the overlay texts and the trees over the scene, the
// offscreen outputs into their render maps, and the opaque full-screen test that spares the scene pass.
#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"

#include <cmath>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Near zero the result is 0 instead of a huge or infinite value, so a target without height yields
// an aspect of 0.
float Reciprocal(float v) { return std::fabs(v) < 1e-6f ? 0.0f : 1.0f / v; }

// Texture formats whose pixels carry alpha: a background in one of them may let the scene show through.
bool IsAlphaFormat(uint32_t format) {
    // A format not listed counts as opaque. A new format with alpha has to be added here, or
    // HasOpaqueFullScreenComponent would report a cover through which the scene should be seen.
    switch (format) {
        case 3: case 5: case 7: case 9: case 12: case 13: case 20: case 21:
        case 26: case 27: case 28: case 30: case 31: case 33: case 36: case 37:
            return true;
        default:
            return false;
    }
}

bool IsDrawn(const HUDElement* component) {
    // Render uses this both to decide whether a pass is needed and to pick the roots to draw, so
    // the two cannot disagree.
    return (component->flags & kHUDElementVisible) != 0 && component->opacity != 0;
}

}  // namespace

HUDRenderer::HUDRenderer() { m_cursorClock.Reset(); }

HUDRenderer::~HUDRenderer() {
    // The references must be released while the lists still hold their pointers; only then is the
    // storage given up too, which ClearFrame by itself keeps.
    ClearFrame();
    m_trees.RemoveAll(true);
    m_texts.RemoveAll(true);
}

GFXDevice* HUDRenderer::GetDevice() const {
    return m_renderer != nullptr ? m_renderer->GetGraphicDevice() : nullptr;
}

// --- The frame's lists ---

void HUDRenderer::AddTree(HUDTree* tree) {
    if (tree == nullptr) return;
    for (const HUDTree* listed : m_trees) {
        if (listed == tree) return;
    }
    // The reference is taken only once the tree is in the list, so the single Release in
    // ClearFrame balances it.
    if (m_trees.Add(tree) != Array<HUDTree*, kMemoryTagHUD>::kInvalidIndex) tree->AddRef();
}

void HUDRenderer::AddOverlayText(const Vector2& minCorner, const Vector2& maxCorner, const String& text,
                                 GFXFont* font, uint8_t alignment) {
    // The array grows only when every constructed record is in use. After a frame with three texts
    // the count returns to 0 while three records remain: the next three texts reuse them and a
    // fourth adds one. If growing fails, the text is dropped before its font is retained.
    if (m_textCount == m_texts.GetCount() &&
        m_texts.Add(TextRecord()) == Array<TextRecord, kMemoryTagHUD>::kInvalidIndex) {
        return;
    }
    TextRecord& record = m_texts[m_textCount++];
    // Nothing is lost by overwriting the pointer: a reused record had its font released and set to
    // null by ReleaseTexts.
    record.font = font;
    if (font != nullptr) font->AddRef();
    record.text = text;
    record.minX = minCorner.x;
    record.minY = minCorner.y;
    record.maxX = maxCorner.x;
    record.maxY = maxCorner.y;
    record.alignment = alignment;
}

void HUDRenderer::ReleaseTexts() {
    // Stops at m_textCount, since the records beyond it hold no font. Setting the font to null
    // keeps a later reuse from seeing a stale pointer.
    for (uint32_t i = 0; i < m_textCount; ++i) {
        TextRecord& record = m_texts[i];
        if (record.font != nullptr) record.font->Release();
        record.font = nullptr;
        record.text.Empty();
    }
    m_textCount = 0;
}

void HUDRenderer::ClearFrame() {
    ReleaseTexts();
    for (HUDTree* tree : m_trees) tree->Release();
    m_trees.RemoveAll(false);
}

// --- The opaque full-screen test ---

bool HUDRenderer::HasOpaqueFullScreenComponent() const {
    // Looks for one root that covers the view alone; two halves side by side do not count. Each
    // condition that fails moves on to the next root, so a false result only means that the scene
    // has to be drawn.
    for (const HUDTree* tree : m_trees) {
        for (uint32_t i = 0; i < tree->GetRootComponentCount(); ++i) {
            const HUDElement* c = tree->GetRootComponentAt(i);
            if ((c->flags & kHUDElementVisible) == 0 || c->shapeType != kShapeTypeRectangle || c->opacity != 255 ||
                c->backgroundColor != 0xFFFFFFFFu) {
                continue;
            }
            const GFXTexture* texture = c->GetBackgroundImage();
            if (texture != nullptr && IsAlphaFormat(texture->GetFormat())) continue;
            // With an opacity wave or an aspect-invariant size, the stored opacity or size does
            // not tell what will be on screen.
            if (c->GetOpacityWave() != nullptr || (c->flags & kHUDElementAspectInvariant) != 0) continue;
            // The view spans -1 to 1, so full coverage needs a size of 2; the small margin absorbs
            // rounding.
            if (c->size.x < 1.999f || c->size.y < 1.999f) continue;
            // The position is taken as the centre whatever the origin; the rotation is not considered.
            const float halfW = c->size.x * 0.5f, halfH = c->size.y * 0.5f;
            // Size 2 at position 0 reaches from -1 to 1 and passes. Moved to 0.1 it starts at -0.9
            // and fails, while size 2.2 at 0.1 reaches from -1 to 1.2 and passes again.
            if (c->position.x - halfW <= -0.999f && c->position.x + halfW >= 0.999f &&
                c->position.y - halfH <= -0.999f && c->position.y + halfH >= 0.999f) {
                return true;
            }
        }
    }
    return false;
}

// --- Offscreen outputs ---

bool HUDRenderer::RenderOutputs() {
    // Has to run before Render with clear set, which empties the tree list.
    for (HUDTree* tree : m_trees) RenderTreeOutputs(tree);
    return true;
}

// Each output is drawn either straight into its map's frame buffer object or, if that cannot be
// used, into the back buffer and copied from there. The target's viewport is changed for the
// drawing and put back after each output.
bool HUDRenderer::RenderTreeOutputs(HUDTree* tree) {
    GFXDevice* device = GetDevice();
    if (tree == nullptr || device == nullptr) return true;
    for (uint32_t i = 0; i < tree->GetOffscreenOutputCount(); ++i) {
        const HUDOutput* output = tree->GetOffscreenOutputAt(i);
        if (output == nullptr || (output->flags & HUDOutput::kEnabled) == 0) continue;
        GFXRenderMap* map = output->GetRenderMap();
        if (map == nullptr || map->GetColorTexture() == nullptr) continue;
        GFXRenderTarget* target = device->GetRenderTarget();
        if (target == nullptr) continue;

        // The order matters: the map is resized before its frame buffer and texture are asked for,
        // and binding comes last. So throughFBO is true only if the frame buffer is really bound
        // and has to be unbound later.
        const bool throughFBO = device->GetCaps().hasFramebufferObjects && map->ResizeToDesired() &&
                                map->GetFBO() != 0 && map->GetColorTexture() != nullptr &&
                                device->BindFBO(map->GetFBO());
        if (!throughFBO) map->Resize(target->GetWidth(), target->GetHeight());
        // Fetched again because either resize may have replaced the texture tested above.
        GFXTexture* color = map->GetColorTexture();
        float savedViewport[4];
        // The four values are copied, since the SetViewport calls below change what the target
        // reports.
        for (int k = 0; k < 4; ++k) savedViewport[k] = target->GetViewport()[k];
        if (throughFBO) {
            target->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
        } else if (color != nullptr) {
            // Drawn into the lower-left corner of the back buffer, then copied.
            target->SetViewport(0.0f, 0.0f, std::fmin(1.0f, color->GetWidth() * Reciprocal(target->GetWidth())),
                                std::fmin(1.0f, color->GetHeight() * Reciprocal(target->GetHeight())));
        }

        // Each end call sits inside the success branch of its begin call, so a failed scene or 2D
        // pass is never closed.
        if (color != nullptr && device->BeginScene(0, 0, 0)) {
            if (device->Begin2D(true, 1.0f)) {
                // The clear colour is device state shared with other drawing: it is set to 0 for
                // the map and restored before the pass ends.
                const uint32_t savedClearColor = device->GetClearColor();
                device->SetColorWriteMask(1, 1, 1, 1);
                device->SetDepthTest(0, 0);
                device->SetClearColor(0);
                device->SetFlipRenderY(false);  // OpenGL reads frame buffer textures the way it reads the window
                device->Clear(1, 0, 0, 1, 0, 1, 1, 1, 1);
                device->Collect2DDraws(true);
                for (HUDElement* component : output->components) {
                    if (IsDrawn(component)) {
                        // A root has no parent, so it is placed in the whole view: centre 0, half
                        // size 1, full opacity and no clip rectangle.
                        DrawComponent(component, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f), 1.0f, nullptr, 0.0f,
                                      0.0f, 0.0f, 0.0f);
                    }
                }
                device->SetFlipRenderY(false);
                device->SetClearColor(savedClearColor);
                device->EndDraw();
            }
            device->EndScene();
        }
        // The copy has to wait until the scene has ended and must precede the next output, which
        // may draw over the same corner.
        if (throughFBO) {
            device->UnbindFBO();
        } else if (color != nullptr) {
            target->CopyFrameToTexture(color);
        }
        target->SetViewport(savedViewport);
    }
    return true;
}

// --- The HUD over the view ---

void HUDRenderer::UpdateAspect(const GFXDevice& device) {
    const GFXRenderTarget* main = Kernel::GetInstance()->GetMainRenderTarget();
    // Without a main target the aspect of the previous frame stays in force.
    if (main == nullptr) return;
    const float* viewport = main->GetViewport();
    // Elements 2 and 3 of the viewport are its width and height as fractions of the target.
    float width = static_cast<float>(main->GetWidth()) * viewport[2];
    float height = static_cast<float>(main->GetHeight()) * viewport[3];
    const int16_t rotation = device.GetViewportRotation();
    // A quarter turn swaps the sides; other rotations leave them. With square pixels, 1920 by 1080
    // gives an aspect of about 1.78 upright and 0.5625 when turned.
    if (rotation == 90 || rotation == -90) {
        const float swap = width;
        width = height;
        height = swap;
    }
    m_aspect = width * Reciprocal(height) * device.GetPixelAspectRatio();
    m_inverseAspect = Reciprocal(m_aspect);
}

void HUDRenderer::SetAspectForTests(float aspect) {
    m_aspect = aspect;
    m_inverseAspect = Reciprocal(aspect);
}

// On each path the lists are emptied if clear is set, even when nothing could be drawn; otherwise
// trees and texts would pile up from frame to frame.
bool HUDRenderer::Render(bool clear) {
    GFXDevice* device = GetDevice();
    if (device == nullptr) {
        // Nothing is drawn; the frame's lists still end with it.
        if (clear) ClearFrame();
        return true;
    }
    const GFXRenderTarget* target = device->GetRenderTarget();
    const float targetWidth = target != nullptr ? static_cast<float>(target->GetWidth()) : 0.0f;
    const float targetHeight = target != nullptr ? static_cast<float>(target->GetHeight()) : 0.0f;
    // The view is 2 units wide, so 3 / width is one and a half pixels: 0.0025 at a width of 1200.
    // The y offset is negative because y grows upwards, which puts the shadow to the lower right.
    m_textShadowOffset[0] = targetWidth > 0.0f ? 3.0f / targetWidth : 0.0f;
    m_textShadowOffset[1] = targetHeight > 0.0f ? -3.0f / targetHeight : 0.0f;

    // Comes before the early return below, so the aspect is current even in a frame that draws
    // nothing.
    UpdateAspect(*device);
    // A frame with nothing to draw opens no 2D pass and touches no device state: the HUD of a game without
    // components costs no device work.
    bool anything = m_textCount > 0;
    for (uint32_t i = 0; i < m_trees.GetCount() && !anything; ++i) {
        const HUDTree* tree = m_trees[i];
        for (uint32_t k = 0; k < tree->GetRootComponentCount() && !anything; ++k) {
            anything = IsDrawn(tree->GetRootComponentAt(k));
        }
    }
    if (!anything) {
        if (clear) ClearFrame();
        return true;
    }
    // Kept as copies because they are put back after the 2D pass; the caller finds the matrices it
    // had set.
    const Matrix44 projection = device->GetProjectionMatrix();
    const Matrix44 view = device->GetViewMatrix();
    const Matrix44 inverseView = device->GetInverseViewMatrix();
    const float pixelAspect = device->GetPixelAspectRatio();
    // The HUD scale is divided by the pixel aspect: 0.5 with a pixel aspect of 1.25 gives 0.4.
    if (device->Begin2D(false, m_scale2D * Reciprocal(pixelAspect))) {
        device->SetColorWriteMask(1, 1, 1, 1);
        device->SetDepthTest(0, 0);
        // Drops the bone matrices left by earlier drawing, so the HUD's draws carry none.
        device->GetSkinningMatrices().RemoveAll(false);
        device->Collect2DDraws(true);

        static const float kNoClip[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (uint32_t i = 0; i < m_textCount; ++i) {
            const TextRecord& record = m_texts[i];
            const char* text = record.text.IsEmpty() ? "" : record.text.GetBuffer();
            // Pass 0 draws the shifted shadow and pass 1 the white text at its own place, so the
            // text comes after its shadow. The clip fractions are all 0 and cut nothing off.
            for (int pass = 0; pass < 2; ++pass) {
                const float dx = pass == 0 ? m_textShadowOffset[0] : 0.0f;
                const float dy = pass == 0 ? m_textShadowOffset[1] : 0.0f;
                DrawTextRecord(record.minX + dx, record.minY + dy, record.maxX + dx, record.maxY + dy, 0.0f, text, 0,
                               0, record.font, pass == 0 ? 0x000000C0u : 0xFFFFFFFFu, 0, 1.0f, record.alignment, 0, 0,
                               0.0f, 0.05f, 0xFFFF, 0xFFFFFFFFu, 0, 0xFFFF, 0xFFFF, 0xFFFF, kNoClip, 1);
            }
        }
        for (HUDTree* tree : m_trees) {
            for (uint32_t i = 0; i < tree->GetRootComponentCount(); ++i) {
                HUDElement* component = tree->GetRootComponentAt(i);
                if (IsDrawn(component)) {
                    DrawComponent(component, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f), 1.0f, nullptr, 0.0f, 0.0f,
                                  0.0f, 0.0f);
                }
            }
        }
        device->EndDraw();
    }
    // Must follow EndDraw: the draws were given raw text and font pointers from these lists, which
    // clearing would invalidate.
    if (clear) ClearFrame();
    // Runs even if the 2D pass could not begin. The saved inverse is passed along so that it stays
    // paired with its view matrix.
    device->SetViewMatrix(view, &inverseView);
    device->SetProjectionMatrix(projection);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
