// The light attributes of an object: its kind, which objects it lights, colour, range, shadow clip rectangle
// and attenuation. The renderer lights with the dynamic lights, the scene's static lighting bakes the others;
// the light itself gives its scaled range and its box.
//
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects); holds
// nothing else. Main thread only.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

namespace Nalvora {
namespace EngineCore {

enum LightKind : uint16_t {
    kLightKindNone        = 0,
    kLightKindPoint       = 1,
    kLightKindDirectional = 2,
};

// Light flag bits. Bits without a name here are kept and saved as they are.
enum : uint32_t {
    kLightDynamic          = 0x001,
    kLightDynamicOption    = 0x002,  // dropped when a static light is saved
    kLightActive           = 0x004,
    kLightScopeParent      = 0x008,  // with kLightScopeDescendants: the two-bit scope of the lit objects
    kLightScopeDescendants = 0x010,
    kLightAttenuation      = 0x020,  // attenuation parameters in use (static lights)
    kLightSkipped          = 0x040,
    kLightShadowOption     = 0x080,
    kLightSquaredFalloff   = 0x200,
};

class ObjectLightAttributes : public ObjectAttributes {
public:
    ObjectLightAttributes();

    // --- Record, copy, box ---
    bool Load(File& file, uint8_t version) override;
    // Normalises the light's own flags first: a dynamic light loses kLightAttenuation, a static one
    // kLightDynamicOption.
    bool Save(File& file) const override;
    bool CopyFrom(const Object& source) override;
    // A point light: the box of half-size the scaled range around the owner's world position; true. Other kinds:
    // a zero box, false.
    bool GetBoundingBox(Box& box) override;

    // The range times, for the owner and each ancestor it is linked to, the mean of that object's local scale.
    float GetScaledRange() const;

    // --- Settings ---
    uint16_t GetKind() const { return m_kind; }
    void SetKind(uint16_t kind) { m_kind = kind; }
    uint16_t GetClipMask() const { return m_clipMask; }
    void SetClipMask(uint16_t mask) { m_clipMask = mask; }
    float GetRange() const { return m_range; }
    void SetRange(float range) { m_range = range; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    // Red in the top byte, then green, blue and opacity.
    uint32_t GetColor() const { return m_color; }
    void SetColor(uint32_t color) { m_color = color; }
    // View-space rectangle the dynamic shadows are clipped to: x0, y0, x1, y1. Not saved.
    const float* GetShadowClipRectangle() const { return m_shadowClip; }
    void SetShadowClipRectangle(float x0, float y0, float x1, float y1);
    float GetAttenuationLinear() const { return m_attenuationLinear; }
    float GetAttenuationQuadratic() const { return m_attenuationQuadratic; }
    float GetAttenuationCutOff() const { return m_attenuationCutOff; }
    void SetAttenuation(float linear, float quadratic, float cutOff);

private:
    uint16_t m_kind;
    uint16_t m_clipMask;
    float m_range;
    // Save normalises it in place.
    mutable uint32_t m_flags;
    uint32_t m_color;
    float m_shadowClip[4];
    float m_attenuationLinear;
    float m_attenuationQuadratic;
    float m_attenuationCutOff;
};

}  // namespace EngineCore
}  // namespace Nalvora
