// The camera attributes of an object: its projection settings, the matrices and view frustum kept up to date as
// the owner moves, the render map it draws into, its post-processing settings and the renderer's occlusion
// state for this camera.
//
// Update cycle: a settings change sets both dirty bits (kCameraProjectionDirty | kCameraViewProjectionDirty);
// UpdateProjection consumes the first and sets the second, OnTransformChanged consumes the second.
// Memory contract: made and destroyed by ObjectAttributes::Create and Destroy (kMemoryTagObjects). Holds one
// reference on its render map and distortion map. The occlusion state's tables and arrays grow under
// kMemoryTagObjects as the occlusion query manager fills them; clearing frees them and destroys every query
// handle through the Kernel's graphic device. Main thread only.
#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

namespace Nalvora {
namespace EngineCore {

class GFXMesh;
class GFXPixelMap;
class Object;
class GFXRenderMap;
class GFXTexture;
class Resource;

enum : uint32_t {
    kCameraProjectionDirty     = 0x1,
    kCameraViewProjectionDirty = 0x2,
};

class ObjectCameraAttributes : public ObjectAttributes {
public:
    // Depth blur focus maximum, also the largest a record may set.
    static constexpr float kMaxDepthBlurFocus = 9999.0f;

    ObjectCameraAttributes();
    // Releases the maps and clears the occlusion state.
    ~ObjectCameraAttributes() override;

    // --- Record, copy, search, hooks ---
    bool Load(File& file, uint8_t version) override;
    bool Save(File& file) const override;
    // Settings, render map, post-processing values and addressing modes of the source's camera; true.
    bool CopyFrom(const Object& source) override;
    // Lists the render map.
    bool SearchReferencedResources(uint32_t kind, ResourceRefArray& list, bool onlyModified,
                                   bool skipModel) override;
    // A camera entering a scene starts without occlusion state.
    void OnSceneEnter() override { ClearOcclusionState(); }
    // Rebuilds the view when the owner moved by 1e-6 or more, then the view-projection when it is dirty.
    void OnTransformChanged() override;
    // Both corners at the origin; true (objects do not consult cameras for their box).
    bool GetBoundingBox(Box& box) override;

    // --- Projection ---
    // aspect: the view's height over its width; rotation: the screen's, in degrees (0, 90, 180, -90).
    void UpdateProjection(float aspect, int16_t rotation);
    // Distances by which the side planes move outwards at the next view-projection update.
    void SetFrustumMargins(float left, float right, float top, float bottom);
    // Sets both dirty bits (for whoever changed a setting directly).
    void MarkDirty() { m_flags |= kCameraProjectionDirty | kCameraViewProjectionDirty; }

    // --- Maps ---
    void SetRenderMap(GFXRenderMap* map);
    GFXRenderMap* GetRenderMap() const;
    // Each replaces any distortion map; null removes it.
    void SetDistortionMapTexture(GFXTexture* texture);
    void SetDistortionMapPixelMap(GFXPixelMap* pixelMap);
    Resource* GetDistortionMap() const { return m_distortionMap; }
    uint8_t GetDistortionMapKind() const { return m_distortionMapKind; }
    // The mesh the image is drawn through (held: the old one released, the new one retained); null removes it.
    void SetDistortionMesh(GFXMesh* mesh);
    GFXMesh* GetDistortionMesh() const;

    // --- Occlusion state (filled by the renderer's occlusion query manager) ---
    // Destroys every query handle, frees the tables and arrays and zeroes the rest.
    void ClearOcclusionState();
    // Every query handle made for this camera so far; reused batch after batch.
    Array<uint32_t, kMemoryTagObjects>& GetOcclusionQueryPool() { return m_occlusionQueryPool; }
    // The renderer offered candidates (or drew a dynamic occluder) for a new batch of queries.
    bool IsOcclusionBatchRequested() const { return m_occlusionBatchRequested != 0; }
    void SetOcclusionBatchRequested(bool on) { m_occlusionBatchRequested = on ? 1 : 0; }
    // The results of the last batch are not all read yet.
    bool AreOcclusionResultsPending() const { return m_occlusionResultsPending != 0; }
    void SetOcclusionResultsPending(bool on) { m_occlusionResultsPending = on ? 1 : 0; }
    // Index (in the queried objects) of the next result to read.
    uint32_t GetOcclusionNextResult() const { return m_occlusionNextResult; }
    void SetOcclusionNextResult(uint32_t index) { m_occlusionNextResult = index; }
    // Object -> consecutive batches in which it was found hidden; sorted by object address.
    PointerHashTable<uint32_t, kMemoryTagObjects>& GetOccludedObjects() { return m_occludedObjects; }
    // Object -> query handle, for the objects of the last batch; sorted by object address.
    PointerHashTable<uint32_t, kMemoryTagObjects>& GetQueriedObjects() { return m_queriedObjects; }
    // The objects offered for the next batch.
    Array<Object*, kMemoryTagObjects>& GetOcclusionCandidates() { return m_occlusionCandidates; }

    // --- Settings (fields the script and the renderer read and write; see MarkDirty) ---
    uint32_t GetFlags() const { return m_flags; }
    float GetFieldOfView() const { return m_fieldOfView; }
    void SetFieldOfView(float radians) { m_fieldOfView = radians; MarkDirty(); }
    float GetAspectRatioScale() const { return m_aspectRatioScale; }
    void SetAspectRatioScale(float scale) { m_aspectRatioScale = scale; MarkDirty(); }
    float GetNearDistance() const { return m_near; }
    float GetFarDistance() const { return m_far; }
    void SetDistances(float nearDistance, float farDistance) {
        m_near = nearDistance;
        m_far = farDistance;
        MarkDirty();
    }
    void SetViewRectangle(float x0, float y0, float x1, float y1);
    // x0, y0, x1, y1 in fractions of the view; (0, 0, 1, 1) is the whole view.
    const float* GetViewRectangle() const { return m_viewRect; }
    void SetStereo(float eyeShift, float convergence, float centerOffsetX, float centerOffsetY);
    float GetStereoEyeShift() const { return m_stereoEyeShift; }
    float GetStereoConvergence() const { return m_stereoConvergence; }
    float GetCenterOffsetX() const { return m_centerOffset[0]; }
    float GetCenterOffsetY() const { return m_centerOffset[1]; }
    void SetStereoEyeShift(float eyeShift) {
        m_stereoEyeShift = eyeShift;
        MarkDirty();
    }
    float GetAspectRatio() const { return m_aspectRatio; }
    int16_t GetScreenRotation() const { return m_screenRotation; }

    const Matrix44& GetProjection() const { return m_projection; }
    const Matrix44& GetExtendedProjection() const { return m_extendedProjection; }
    const Matrix44& GetView() const { return m_view; }
    const Matrix44& GetInverseView() const { return m_inverseView; }
    const Matrix44& GetViewProjection() const { return m_viewProjection; }
    const Matrix44& GetInverseViewProjection() const { return m_inverseViewProjection; }
    const Frustum& GetFrustum() const { return m_frustum; }
    float GetViewHeightFactor() const { return m_viewHeightFactor; }
    float GetInverseViewHeightFactor() const { return m_inverseViewHeightFactor; }

    // Post-processing, in record order.
    struct PostProcess {
        float velocityBlur = 0.0f;
        float motionBlur = 0.0f;
        float depthBlur = 0.0f;
        float depthBlurFocusMin = 0.0f;
        float depthBlurFocusMax = kMaxDepthBlurFocus;
        float distortion = 0.0f;
        float distortionAmplitude = 0.01f;
        float distortionFrequency = 0.15f;
        float distortionTiling = 1.0f;
        float distortionMapFactor = 0.0f;
        float distortionMapAmplitude = 0.01f;
        float distortionMapOffsetU = 0.0f;
        float distortionMapOffsetV = 0.0f;
        float distortionMapScaleU = 1.0f;
        float distortionMapScaleV = 1.0f;
        uint8_t distortionMapAddressingU = 0;
        uint8_t distortionMapAddressingV = 0;
        uint8_t distortionMeshEnabled = 1;
        uint8_t distortionMeshClear = 0;
        uint8_t distortionMeshClearColor[3] = {0, 0, 0};
    };
    PostProcess& GetPostProcess() { return m_post; }
    const PostProcess& GetPostProcess() const { return m_post; }
    // Written and read by the renderer's stereoscopic mode only.
    float* GetStereoBlock() { return m_stereoBlock; }

private:
    void BuildProjections(float aspect);
    void ReleaseDistortionMap();

    uint32_t m_flags;
    Frustum m_frustum;
    float m_fieldOfView;
    float m_aspectRatioScale;
    float m_near;
    float m_far;
    Matrix44 m_projection;
    Matrix44 m_view;
    Matrix44 m_inverseView;
    Matrix44 m_viewProjection;
    Matrix44 m_inverseViewProjection;
    Matrix44 m_extendedProjection;
    float m_viewHeightFactor;
    float m_inverseViewHeightFactor;
    Resource* m_renderMap;

    // Occlusion state.
    uint8_t m_occlusionBatchRequested;
    uint8_t m_occlusionResultsPending;
    uint32_t m_occlusionNextResult;
    PointerHashTable<uint32_t, kMemoryTagObjects> m_occludedObjects;
    PointerHashTable<uint32_t, kMemoryTagObjects> m_queriedObjects;
    Array<Object*, kMemoryTagObjects> m_occlusionCandidates;
    Array<uint32_t, kMemoryTagObjects> m_occlusionQueryPool;

    PostProcess m_post;
    uint8_t m_distortionMapKind;
    Resource* m_distortionMap;
    Resource* m_distortionMesh = nullptr;

    float m_viewRect[4];
    float m_stereoEyeShift;
    float m_stereoConvergence;
    float m_centerOffset[2];
    float m_margins[4];  // left, right, top, bottom
    float m_aspectRatio;
    int16_t m_screenRotation;
    Quaternion m_ownerRotation;
    Vector3 m_ownerTranslation;
    Vector3 m_ownerScale;
    float m_stereoBlock[12];
};

}  // namespace EngineCore
}  // namespace Nalvora
