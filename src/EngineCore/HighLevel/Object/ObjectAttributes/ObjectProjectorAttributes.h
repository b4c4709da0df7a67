// The projector attributes of an object: a map (texture, texture clip, render map, movie or pixel map) thrown
// from the owner along its view volume onto the scene, tinted and faded by a colour; the projection matrix and
// world-space frustum built from the settings and the owner's placement, and the box around that frustum.
//
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects); holds one
// reference on its map. Main thread only.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"

namespace Nalvora {
namespace EngineCore {

class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class GFXTextureClip;
class MOVMovie;
class Resource;

// Projector flag bits. Bits without a name here are kept and saved as they are.
enum : uint32_t {
    kProjectorOrthographic    = 0x1,
    kProjectorOnParentOnly    = 0x2,
    kProjectorOnDescendants   = 0x4,
    kProjectorOff             = 0x8,
};

class ObjectProjectorAttributes : public ObjectAttributes {
public:
    static constexpr float kMinFieldOfView = 0.001f;
    static constexpr float kMaxFieldOfView = 6.2831855f;
    static constexpr float kMinClipDistance = 0.001f;

    ObjectProjectorAttributes();
    // Releases the map.
    ~ObjectProjectorAttributes() override;

    // --- Record, copy, search, hooks, box ---
    bool Load(File& file, uint8_t version) override;
    bool Save(File& file) const override;
    bool CopyFrom(const Object& source) override;
    // Lists the map and what it names.
    bool SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified,
                                   bool skipModel) override;
    // The frustum follows the owner (the projection stays).
    void OnTransformChanged() override;
    void OnAttached() override { UpdateProjection(); }
    // The box around the frustum's eight corners; true.
    bool GetBoundingBox(Box& box) override;

    // --- Map (the same map again changes nothing; null clears it) ---
    void SetMapTexture(GFXTexture* texture);
    void SetMapTextureClip(GFXTextureClip* clip);
    void SetMapRenderMap(GFXRenderMap* map);
    void SetMapMovie(MOVMovie* movie);
    void SetMapPixelMap(GFXPixelMap* pixelMap);
    void ClearMap();
    Resource* GetMap() const { return m_map; }
    uint8_t GetMapKind() const { return m_mapKind; }

    // --- Settings: the clamped and geometric setters rebuild the projection and mark the owner's bounds ---
    void SetFieldOfView(float radians);
    void SetMinClipDistance(float distance);
    void SetMaxClipDistance(float distance);
    void SetAspectRatio(float ratio);
    void SetOrthographicSize(float size);
    void SetOrthographic(bool orthographic);
    void SetColor(uint32_t color) { m_color = color; }
    void SetBlendMode(uint8_t mode) { m_blendMode = mode; }
    void SetClipMask(uint16_t mask) { m_clipMask = mask; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    // Rebuilds the projection matrix and the world frustum.
    void UpdateProjection();

    uint32_t GetFlags() const { return m_flags; }
    uint16_t GetClipMask() const { return m_clipMask; }
    uint8_t GetBlendMode() const { return m_blendMode; }
    float GetMinClipDistance() const { return m_near; }
    float GetMaxClipDistance() const { return m_far; }
    float GetAspectRatio() const { return m_aspectRatio; }
    float GetFieldOfView() const { return m_fieldOfView; }
    float GetOrthographicSize() const { return m_orthographicSize; }
    uint32_t GetColor() const { return m_color; }
    const Matrix44& GetProjection() const { return m_projection; }
    const Frustum& GetFrustum() const { return m_frustum; }

private:
    void SetMap(uint8_t kind, Resource* map);
    void RebuildFrustum();
    // Rebuilds and has the owner and its ancestors recompute their boxes.
    void OnGeometryChanged();

    uint32_t m_flags;
    uint16_t m_clipMask;
    uint8_t m_blendMode;
    uint8_t m_mapKind;
    float m_near;
    float m_far;
    float m_aspectRatio;
    float m_fieldOfView;
    float m_orthographicSize;
    uint32_t m_color;
    Resource* m_map;
    Matrix44 m_projection;
    Frustum m_frustum;
};

}  // namespace EngineCore
}  // namespace Nalvora
