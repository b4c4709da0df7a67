// The renderer's HUD pass: the HUD trees listed for the frame and the overlay texts, drawn in 2D over the scene
// (their roots) and into render maps (their offscreen outputs), each component with its children, clipped by its
// containers and scaled to the view.
//
// Memory contract: the tree and text lists grow by the Array rule under kMemoryTagHUD and keep their storage
// between frames; the tree list holds one reference per listed tree, each text one reference to its font. A frame
// of an unchanged HUD allocates nothing once the lists have grown. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class GFXDevice;
class GFXFont;
class GFXTexture;
class HUDElement;
class HUDTree;
class Renderer;

class HUDRenderer {
public:
    // An overlay text: drawn over the HUD in white with a shadow.
    struct TextRecord {
        GFXFont* font = nullptr;  // one reference held
        String text;
        float minX = 0.0f, minY = 0.0f;  // lower-left corner in the view's [-1, 1] frame
        float maxX = 0.0f, maxY = 0.0f;  // upper-right corner
        uint8_t alignment = 0;
    };

    // Empty lists, aspect and inverse aspect 1, shadow offsets 0, cursor clock started, no renderer.
    HUDRenderer();
    // Releases the listed trees and the texts' fonts.
    ~HUDRenderer();
    HUDRenderer(const HUDRenderer&) = delete;
    HUDRenderer& operator=(const HUDRenderer&) = delete;

    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    Renderer* GetRenderer() const { return m_renderer; }

    // --- The frame's lists ---
    // Lists the tree for this frame's HUD drawing and retains it; null and a tree listed already are ignored, and
    // a tree the list cannot take is neither listed nor retained.
    void AddTree(HUDTree* tree);
    uint32_t GetTreeCount() const { return m_trees.GetCount(); }
    HUDTree* GetTreeAt(uint32_t index) const { return m_trees[index]; }
    // Lists a text drawn over the HUD in the rectangle (the view's [-1, 1] frame) and retains its font.
    void AddOverlayText(const Vector2& minCorner, const Vector2& maxCorner, const String& text, GFXFont* font,
                        uint8_t alignment);
    uint32_t GetOverlayTextCount() const { return m_textCount; }
    // Releases every tree and text font and empties both lists (storage kept).
    void ClearFrame();
    // The factor the 2D pass's aspect multiplier takes (a split stereo view narrows the HUD with its eyes).
    void SetScale2D(float scale) { m_scale2D = scale; }
    float GetScale2D() const { return m_scale2D; }

    // --- Drawing ---
    // Draws the enabled offscreen outputs of every listed tree into their render maps. Always true.
    bool RenderOutputs();
    // The same for one tree. Always true.
    bool RenderTreeOutputs(HUDTree* tree);
    // Whether a root component of a listed tree is an opaque white rectangle covering the whole view (opaque
    // texture or none, no wave, not aspect-invariant); the scene need not be drawn then.
    bool HasOpaqueFullScreenComponent() const;
    // Draws the overlay texts, then the listed trees' visible roots in list order, in 2D over the view; with clear
    // set releases and empties both lists afterwards (a stereo frame keeps them for its second eye). Always true.
    bool Render(bool clear);

    // Draws one component (visible, opacity byte not 0) and its children: offset and scale are the parent's
    // centre and half size on screen, clip the parent rectangle (left, bottom, right, top) that cuts it or null,
    // and the four fractions those cut off the clip rectangle (without one, this component's own fractions).
    void DrawComponent(HUDElement* component, const Vector2& offset, const Vector2& scale, float parentOpacity,
                       const float* clip, float clipLeft, float clipRight, float clipTop, float clipBottom);

    // --- Values of the last Render ---
    float GetAspect() const { return m_aspect; }
    float GetInverseAspect() const { return m_inverseAspect; }
    float GetTextShadowOffsetX() const { return m_textShadowOffset[0]; }
    float GetTextShadowOffsetY() const { return m_textShadowOffset[1]; }

    // --- Test seam: every 2D primitive the HUD issues, reported before it reaches the device ---
    struct DrawRecord {
        enum Kind : uint8_t { kQuad, kRoundRectangle, kEllipse, kText };
        Kind kind;
        Vector2 p0, p1;  // lower-left and upper-right corners
        float angle;
        bool filled;
        uint32_t color;
        uint8_t blend;
        GFXTexture* texture;
        float clipLeft, clipRight, clipTop, clipBottom;
        Vector2 uvOffset, uvScale;
        // Text draws only.
        const char* text;
        uint16_t cursor;
        uint32_t cursorColor;
        uint16_t displayStart, displayEnd;
        uint16_t markers[2];
    };
    using DrawObserver = void (*)(const DrawRecord& draw, void* user);
    static void SetDrawObserverForTests(DrawObserver observer, void* user);
    // Test seam: the aspect values as Render would leave them.
    void SetAspectForTests(float aspect);

private:
    // One component's screen rectangle and state, as placed by DrawComponent.
    struct Placed {
        HUDElement* component;
        HUDTree* tree;
        float opacity;
        float cx, cy, w, h;
        float l, r, b, t;
        float clip[4];  // left, right, top, bottom fractions of this component
    };

    GFXDevice* GetDevice() const;
    void ReleaseTexts();
    // Computes the aspect from the main render target, the viewport and the device's rotation.
    void UpdateAspect(const GFXDevice& device);

    // HUDRenderer_Component.cpp: the shape primitives and the kinds' content.
    void DrawShape(uint8_t shape, const Placed& placed, float l, float b, float r, float t, float angle, bool filled,
                   uint32_t color, GFXTexture* texture, const float* clip, const Vector2& uvOffset,
                   const Vector2& uvScale, bool clampU, bool clampV, uint8_t filtering);
    void DrawQuad(float l, float b, float r, float t, float angle, bool filled, uint32_t color, uint8_t blend,
                  GFXTexture* texture, const float* clip, const Vector2& uvOffset, const Vector2& uvScale,
                  bool clampU, bool clampV, uint8_t filtering);
    void DrawTextRecord(float l, float b, float r, float t, float angle, const char* text, uint8_t utf8,
                        uint8_t rightToLeft, GFXFont* font, uint32_t color, uint8_t blend, float height,
                        uint8_t alignH, uint8_t alignV, uint8_t fixedCase, float letterSpacing, float lineSpacing,
                        uint16_t cursor, uint32_t cursorColor, uint16_t displayStart, uint16_t displayEnd,
                        uint16_t markerA, uint16_t markerB, const float* clip, uint8_t antialias);
    void DrawComponentText(const Placed& placed, float l, const char* text, uint16_t cursor, uint32_t cursorColor,
                           uint16_t displayStart, uint16_t displayEnd, uint16_t markerA, uint16_t markerB);
    void DrawEdit(const Placed& placed);
    void DrawCheck(const Placed& placed);
    void DrawSlider(const Placed& placed);
    void DrawMapShape(const Placed& placed, GFXTexture* texture, const Vector2& uvScale);
    // HUDRenderer_List.cpp.
    void DrawList(const Placed& placed);

    Renderer* m_renderer = nullptr;
    Array<HUDTree*, kMemoryTagHUD> m_trees;
    // The text records are kept constructed beyond the count, so their strings keep their storage.
    Array<TextRecord, kMemoryTagHUD> m_texts;
    uint32_t m_textCount = 0;
    float m_aspect = 1.0f;
    float m_inverseAspect = 1.0f;
    float m_scale2D = 1.0f;
    float m_textShadowOffset[2] = {0.0f, 0.0f};
    Timer m_cursorClock;
    // Scratch of the secure edit's stars with their terminator; grows as needed and keeps its storage.
    Array<char, kMemoryTagHUD> m_stars;
};

}  // namespace EngineCore
}  // namespace Nalvora
