// The light attributes: record, copy, scaled range and box.
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

// Holds a light's settings and turns them into a record, a copy, a world range and a box. The
// flags decide the record's layout: the attenuation values are present only when kLightAttenuation
// is set, so Save settles the flags before writing and Load settles them before reading further.
// The range and the shadow rectangle are copied but are not part of the record. GetBoundingBox
// relies on GetScaledRange, which follows the owner's parents.
ObjectLightAttributes::ObjectLightAttributes()
    : m_kind(kLightKindNone),
      m_clipMask(1),
      m_range(1.0f),
      m_flags(0),
      m_color(0xFFFFFFFFu),
      m_shadowClip{-1.0f, -1.0f, 1.0f, 1.0f},
      m_attenuationLinear(1.0f),
      m_attenuationQuadratic(0.3f),
      m_attenuationCutOff(0.01f) {}

void ObjectLightAttributes::SetShadowClipRectangle(float x0, float y0, float x1, float y1) {
    m_shadowClip[0] = x0;
    m_shadowClip[1] = y0;
    m_shadowClip[2] = x1;
    m_shadowClip[3] = y1;
}

void ObjectLightAttributes::SetAttenuation(float linear, float quadratic, float cutOff) {
    m_attenuationLinear = linear;
    m_attenuationQuadratic = quadratic;
    m_attenuationCutOff = cutOff;
}

bool ObjectLightAttributes::Load(File& file, uint8_t version) {
    if (!file.BeginReadSection()) return false;
    if (version >= 45) {
        file.ReadUInt16(m_kind).ReadUInt16(m_clipMask).ReadColor(m_color).ReadUInt32(m_flags);
    } else {
        // Older records store the kind in 32 bits and no clip mask, which keeps its current value.
        uint32_t kind = m_kind;
        file.ReadUInt32(kind).ReadColor(m_color).ReadUInt32(m_flags);
        m_kind = static_cast<uint16_t>(kind);
        // Clearing the bit here also makes the test below skip the attenuation values. Version 20
        // only loses this bit; version 17 loses it and is set active as well.
        if (version <= 23) m_flags &= ~static_cast<uint32_t>(kLightAttenuation);
        if (version <= 17) m_flags |= kLightActive;
    }
    if (m_flags & kLightAttenuation) {
        file.ReadFloat(m_attenuationLinear).ReadFloat(m_attenuationQuadratic);
        // Records up to version 51 end after two values, so the cut-off stays as it was, 0.01 on a
        // new light.
        if (version > 51) file.ReadFloat(m_attenuationCutOff);
    }
    file.EndReadSection();
    return true;
}

bool ObjectLightAttributes::Save(File& file) const {
    // A dynamic light loses the attenuation bit, any other light loses the dynamic option. This
    // changes the light itself, not just the record, and must precede the write so that the stored
    // flags match the values that follow.
    m_flags &= (m_flags & kLightDynamic) ? ~static_cast<uint32_t>(kLightAttenuation)
                                         : ~static_cast<uint32_t>(kLightDynamicOption);
    if (!file.BeginWriteSection()) return false;
    file.WriteUInt16(m_kind).WriteUInt16(m_clipMask).WriteColor(m_color).WriteUInt32(m_flags);
    if (m_flags & kLightAttenuation) {
        file.WriteFloat(m_attenuationLinear).WriteFloat(m_attenuationQuadratic).WriteFloat(m_attenuationCutOff);
    }
    file.EndWriteSection();
    return true;
}

bool ObjectLightAttributes::CopyFrom(const Object& source) {
    const ObjectLightAttributes* other = source.GetLightAttributes();
    if (other == nullptr || other == this) return true;
    m_kind = other->m_kind;
    m_clipMask = other->m_clipMask;
    m_range = other->m_range;
    m_flags = other->m_flags;
    m_color = other->m_color;
    for (int i = 0; i < 4; ++i) m_shadowClip[i] = other->m_shadowClip[i];
    m_attenuationLinear = other->m_attenuationLinear;
    m_attenuationQuadratic = other->m_attenuationQuadratic;
    m_attenuationCutOff = other->m_attenuationCutOff;
    return true;
}

float ObjectLightAttributes::GetScaledRange() const {
    float range = m_range;
    for (const Object* object = GetOwner(); object != nullptr; object = object->GetParent()) {
        const Vector3& scale = object->GetTransform().scale;
        // Each level contributes the mean of its three scale factors. A range of 10 under an own
        // scale of (1, 2, 3) and a parent scale of 0.5 on each axis gives 10 * 2 * 0.5 = 10.
        range *= (scale.x + scale.y + scale.z) / 3.0f;
        // The walk ends at the first object without the parent flag, even if GetParent would
        // return one.
        if ((object->GetFlags() & kObjectHasParent) == 0) break;
    }
    return range;
}

bool ObjectLightAttributes::GetBoundingBox(Box& box) {
    const Object* owner = GetOwner();
    if (m_kind != kLightKindPoint || owner == nullptr) {
        box = Box();
        return false;
    }
    // The box is the cube around the light's sphere: a center of (5, 0, 0) and a scaled range of 2
    // give (3, -2, -2) to (7, 2, 2).
    const Vector3 center = owner->GetTransform().GetTranslation(kGlobalSpace);
    const float r = GetScaledRange();
    const Vector3 half(r, r, r);
    box = Box(center - half, center + half);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
