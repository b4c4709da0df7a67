// A polygon trail: the resource (kind 20) that describes a ribbon left behind a moving object, made of
// cross-sections recorded at a fixed interval, each living for a fixed time, coloured by a three-key gradient over
// its life. Running trails are GFXPolygonTrailInstance objects.
//
// Memory contract: made with Memory::New<GFXPolygonTrail>; the last Release destroys
// it and releases its texture. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXTexture;

class GFXPolygonTrail : public Resource {
public:
    // Flag bits.
    static constexpr uint32_t kFlagAdditive           = 0x1;
    static constexpr uint32_t kFlagRingTexCoords      = 0x2;  // texture follows the ring; the end width applies
    static constexpr uint32_t kFlagStartAutomatically = 0x4;

    // The file version written; newer files are read as this one.
    static constexpr uint8_t kFileVersion = 1;

    // Kind 20, saveable, with the defaults: no flags, no texture, colours 0x80808080, 0x80808040, 0x80808000,
    // width factor 0, point interval 0.1 s, 32 points, middle key 127, lifetime 1 s.
    GFXPolygonTrail();
    ~GFXPolygonTrail() override;
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagTrails); }
    // The creator registered for kind 20; logs "Not enough memory to allocate polygon trail" when the heap
    // refuses.
    static bool Create(Resource** out);

    // Appends {texture, its name} once, for the texture kind or all kinds (with modifiedOnly only a modified
    // texture); true only when it appended.
    bool CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool passOn) override;
    // Reads the file (a newer version as version 1); false, with the values kept, when it cannot be opened or its
    // header is wrong. A file that ends early keeps the fields it does not reach. A texture name the factory
    // refuses or cannot find logs "Could not load texture" and leaves the trail without a texture; an empty
    // name keeps the texture.
    bool Load() override;
    // Releases the texture, loads and notifies.
    bool LoadAndNotify() override;
    // Writes version 1.
    bool Save(const String& targetPath) override;

    // The texture's name as a string record (empty without a texture), and the texture of such a record,
    // resolved as Load resolves it.
    void WriteTextureName(File& file) const;
    void ReadTextureName(File& file);

    // The trail's own flag word (the kFlag bits), apart from the resource flags.
    uint32_t GetTrailFlags() const { return m_trailFlags; }
    bool HasTrailFlag(uint32_t flag) const { return (m_trailFlags & flag) != 0; }
    void SetTrailFlag(uint32_t flag, bool on) {
        m_trailFlags = on ? (m_trailFlags | flag) : (m_trailFlags & ~flag);
        SetModified(true);
    }
    // Retained; the previous one released.
    void SetTexture(GFXTexture* texture);
    GFXTexture* GetTexture() const { return m_texture; }
    // Colour keys 0 (new points), 1 (middle), 2 (end of life), 0xRRGGBBAA.
    uint32_t GetColor(uint32_t key) const { return m_colors[key < 3 ? key : 2]; }
    void SetColor(uint32_t key, uint32_t color) {
        if (key < 3) m_colors[key] = color;
        SetModified(true);
    }
    // The width reached at the end of a point's life (1 full width, 0 the centre line).
    float GetWidthFactor() const { return m_widthFactor; }
    void SetWidthFactor(float factor) {
        m_widthFactor = factor;
        SetModified(true);
    }
    float GetPointInterval() const { return m_pointInterval; }
    void SetPointInterval(float seconds) {
        m_pointInterval = seconds;
        SetModified(true);
    }
    uint16_t GetMaxPoints() const { return m_maxPoints; }
    void SetMaxPoints(uint16_t count) {
        m_maxPoints = count;
        SetModified(true);
    }
    // Byte fraction of the life at which colour 1 is reached; set from a fraction of the life, stored as
    // fraction x 255 truncated to its low byte (0.5 is 127).
    uint8_t GetMiddleKeyPosition() const { return m_middleKeyPosition; }
    void SetMiddleKeyPosition(float fraction);
    // Seconds a point lives.
    float GetLifeTime() const { return m_lifeTime; }
    void SetLifeTime(float seconds) {
        m_lifeTime = seconds;
        SetModified(true);
    }

private:
    uint32_t m_trailFlags = 0;
    GFXTexture* m_texture = nullptr;  // retained
    uint32_t m_colors[3] = {0x80808080u, 0x80808040u, 0x80808000u};
    float m_widthFactor = 0.0f;
    float m_pointInterval = 0.1f;
    uint16_t m_maxPoints = 32;
    uint8_t m_middleKeyPosition = 127;
    float m_lifeTime = 1.0f;
};

}  // namespace EngineCore
}  // namespace Nalvora
