// The renderer's dynamic shadows: the options a game sets and the quality the device allows, the shadow buffers
// and soft-shadow mask targets, and each frame's light records with their casters, receiver subsets and fitted
// light-space projections.
//
// Memory contract: owned by the renderer; holds one reference on its caster material, on every shadow buffer's
// textures and on the soft-shadow targets. The frame lists, the RenderInfo table, the light records (with their
// two lists each) and the clip polygons grow by the Array rule under kMemoryTagNone and keep their storage from
// frame to frame, so a warm frame allocates nothing; the destructor frees them. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"

namespace Nalvora {
namespace EngineCore {

class GFXDevice;
class GFXMaterial;
class GFXMeshInstance;
class GFXTexture;
class Object;
class Renderer;

// The meeting point of the line through (x1, y1) and (x2, y2) with the line through (x3, y3) and (x4, y4), by
// their slopes (1e10 for a vertical line); parallel lines give (0, 0).
void IntersectLines2D(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float& x,
                      float& y);
// The meeting point of the line through a and b with the line through c and d (x and y; z 0), by determinants;
// lines that do not meet give (0, 0) with the warning "prout" (debug category).
void IntersectLines2DByDeterminant(Vector3& point, const Vector3& a, const Vector3& b, const Vector3& c,
                                   const Vector3& d);

// A receiver subset drawn by the receiver passes; keyed (receiver index << 16) | subset index.
struct RenderInfo {
    Object* object;
    GFXMeshInstance* instance;
    uint32_t subsetIndex;
    float sizeFactor;
};

class ShadowRenderer {
public:
    // A candidate caster of the frame.
    struct CasterEntry {
        Object* object;
        float sizeFactor;         // for the frame's camera
        uint16_t clipMask;        // the caster's mesh-instance clip mask, ANDed with the light's
        uint8_t lightFlagSelect;  // 0: the light's flag 0x40 must be clear; 1: its flag 0x80
    };

    // A depth map rendered from a light, with the frame buffer object that renders into it.
    struct ShadowBuffer {
        GFXTexture* colourTexture;  // none in depth-texture mode on devices with colourless frame buffers
        GFXTexture* depthTexture;
        uint32_t fbo;
    };

    // One shadowed directional light, or one cube face of a shadowed point light, for the current frame.
    struct LightRecord {
        Object* light;
        uint8_t kind;          // kRecordPointFace or kRecordDirectional
        uint8_t cascadeCount;  // 1 for a point face; set by the fitting for a directional light
        float range;
        Vector3 position;
        Vector3 viewPosition;
        Quaternion rotation;
        Vector3 direction;  // the direction the record looks along: its rotation's negated Z axis
        Vector3 viewDirection;
        float clipRectangle[4];  // x0, y0, x1, y1, turned with the display
        Matrix44 viewMatrices[4];
        Matrix44 projectionMatrices[4];
        Matrix44 textureMatrices[4];
        Matrix44 trapezoidMatrices[4];
        Frustum lightFrustums[4];
        Frustum sliceFrustums[4];
        Vector3 sliceCorners[4][8];
        Box sliceBoxes[4];
        uint32_t bufferIndices[4];
        float splitDistances[4];
        float rangeStart;
        float rangeEnd;
        Frustum rangeFrustum;
        Array<uint32_t> renderInfoKeys;
        Array<Object*> casters;
    };

    static constexpr uint8_t kRecordPointFace = 1;
    static constexpr uint8_t kRecordDirectional = 2;
    static constexpr uint32_t kMaxCascadeCount = 4;
    static constexpr uint32_t kNoBuffer = 0xFFFFFFFFu;

    // The options' starting requests (3 cascades of 1024, PCF 4, blurred), nothing active, no buffers.
    ShadowRenderer();
    // Releases the caster material, every shadow buffer and the soft-shadow targets, and frees the lists.
    ~ShadowRenderer();
    ShadowRenderer(const ShadowRenderer&) = delete;
    ShadowRenderer& operator=(const ShadowRenderer&) = delete;

    // --- Binding ---
    // Binds the renderer (nothing for the same one); the first binding makes the caster material, then the
    // texture bias matrix, the depth range and the device's depth bias and buffer-set rule are taken.
    void SetRenderer(Renderer* renderer);
    Renderer* GetRenderer() const { return m_renderer; }
    GFXMaterial* GetCasterMaterial() const { return m_casterMaterial; }
    // Makes the caster material when it is missing (true when it exists); releases it.
    bool CreateCasterMaterial();
    void ReleaseCasterMaterial();

    // --- Options (each stores its clamped value and returns it; the work happens at UpdateSettings) ---
    uint32_t SetBufferSize(uint32_t size);
    uint32_t GetBufferSize() const { return m_requestedBufferSize; }
    uint32_t SetBufferCount(uint32_t count);
    uint32_t GetBufferCount() const { return m_requestedBufferCount; }
    uint32_t SetPCFSampleCount(uint32_t count);
    uint32_t GetPCFSampleCount() const { return m_requestedPCFSampleCount; }
    bool EnableScreenSpaceBlur(bool enable) { return m_screenSpaceBlurRequested = enable; }
    bool IsScreenSpaceBlurEnabled() const { return m_screenSpaceBlurRequested; }
    float SetDepthBias(float bias) { return m_depthBias = bias; }
    float GetDepthBias() const { return m_depthBias; }
    uint32_t SetBlurPassCount(uint32_t count);
    uint32_t GetBlurPassCount() const { return m_blurPassCount; }
    uint32_t SetBlurBufferDownScaleU(uint32_t steps);
    uint32_t SetBlurBufferDownScaleV(uint32_t steps);
    uint32_t GetBlurBufferDownScaleU() const { return m_requestedBlurDownScaleU; }
    uint32_t GetBlurBufferDownScaleV() const { return m_requestedBlurDownScaleV; }
    bool EnableConstantSampling(bool enable) { return m_constantSampling = enable; }
    bool IsConstantSamplingEnabled() const { return m_constantSampling; }
    // Turns dynamic shadows on or off; off empties the frame lists and removes every shadow buffer (the
    // soft-shadow targets stay). False.
    bool SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }

    // --- Capabilities and reconciling ---
    // Turns the requests into the active settings the device allows, logging each switch, rebuilding the
    // buffers when their size, the cascade count or the down-scale changed and making or releasing the
    // soft-shadow targets with the soft mode. False without an initialized device or when the targets fail.
    bool UpdateSettings();
    // The capability half of UpdateSettings alone.
    bool UpdateCapabilities();
    bool IsSoftShadowsActive() const { return m_softShadowsActive; }
    bool IsSoftShadowsSupported() const { return m_softShadowsSupported; }
    uint32_t GetActiveBufferSize() const { return m_activeBufferSize; }
    uint32_t GetActiveCascadeCount() const { return m_activeCascadeCount; }
    uint32_t GetActivePCFSampleCount() const { return m_activePCFSampleCount; }
    uint32_t GetMaxCascadeCount() const { return m_maxCascadeCount; }
    uint32_t GetActiveBlurDownScaleU() const { return m_activeBlurDownScaleU; }
    uint32_t GetActiveBlurDownScaleV() const { return m_activeBlurDownScaleV; }
    bool UsesBuffersPerLight() const { return m_buffersPerLight; }
    bool IsZeroToOneDepth() const { return m_zeroToOneDepth; }
    const Matrix44& GetTextureBiasMatrix() const { return m_textureBiasMatrix; }

    // --- Shadow buffers and soft-shadow targets (ShadowRenderer_Buffers.cpp) ---
    // Appends a buffer and makes its textures and frame buffer object at the active size; false when it
    // cannot be made (an empty record may stay until the buffers are removed).
    bool AddShadowBuffer();
    // Releases the buffer's textures and frame buffer object and removes it; index below the count.
    void RemoveShadowBuffer(uint32_t index);
    // Removes every buffer, last first (also after a lost graphic context).
    void ReleaseBuffers();
    // Gives every cascade of the records in use a buffer index, adding buffers as needed; false (every buffer
    // removed) when one cannot be made.
    bool AssignShadowBuffers();
    const Array<ShadowBuffer>& GetShadowBuffers() const { return m_shadowBuffers; }
    // Makes the two mask textures, their depth buffer and frame buffer objects at half the current target.
    bool CreateSoftShadowTextures();
    // Keeps the targets at the window size shifted by the active down-scale factors.
    bool AdjustSoftShadowTextures();
    void ReleaseSoftShadowTextures();
    // Makes or releases the targets as the soft mode asks.
    bool UpdateSoftShadowTextures();
    GFXTexture* GetSoftShadowTexture(uint32_t index) const { return m_softShadowTextures[index]; }
    GFXTexture* GetSoftShadowDepthTexture() const { return m_softShadowDepthTexture; }
    uint32_t GetSoftShadowFBO(uint32_t index) const { return m_softShadowFBOs[index]; }

    // --- The frame's lists, filled by the visible-object collection ---
    // The scene's shadow setting, stored right before each Render.
    void SetSceneShadowFlag(bool on) { m_sceneShadowFlag = on; }
    bool GetSceneShadowFlag() const { return m_sceneShadowFlag; }
    // Appends a candidate caster while shadows are enabled; false when it was not stored.
    bool AddCasterEntry(Object* object, uint16_t clipMask, uint8_t lightFlagSelect);
    Array<CasterEntry>& GetCasterEntries() { return m_casterEntries; }
    Array<Object*>& GetReceivers() { return m_receivers; }
    Array<Object*>& GetShadowLights() { return m_lights; }
    // The scene's shadow distances and minimum caster size, copied in each main view.
    void SetSceneValues(float maxDistance, float fadeDistance, float minCasterSize) {
        m_maxDistance = maxDistance;
        m_fadeDistance = fadeDistance;
        m_minCasterSize = minCasterSize;
    }
    float GetMaxDistance() const { return m_maxDistance; }
    float GetFadeDistance() const { return m_fadeDistance; }
    float GetMinCasterSize() const { return m_minCasterSize; }
    // Empties the casters, receivers, lights and the RenderInfo table (storage kept); no record in use.
    void ClearFrameLists();

    // --- The frame's set-up (ShadowRenderer_Records.cpp) ---
    // The camera state of the view: its frustum, position and view direction, and the shadow frustum whose far
    // plane stands at the shadow distance. False without camera attributes.
    bool SetCamera(Object* camera);
    // Test seam: replaces the camera frustum the fitting cuts into slices.
    void SetCameraFrustumForTests(const Frustum& frustum);
    // Everything the passes need before drawing: the checks, the camera, the reconciled settings, the bounds,
    // the size factors, the clipped lights and the records with their buffers, casters and receivers. False
    // when the frame draws no shadows.
    bool PrepareFrame(Object* camera);
    // The shadow pass of a main view, after its opaque draws: the frame's set-up, then per record its depth
    // pass and its receiver pass, then the soft-shadow blur and compose. The device's matrices, the target's
    // viewport, the fog, the program switches and the shadow texture slots come back as they were. False when
    // nothing was drawn or a pass failed.
    bool Render(Object* camera);
    // Removes the lights whose clip rectangle lies outside the view; true when any remains.
    bool RemoveClippedLights();
    // The records of the frame, their buffers and their receiver subsets; false when no record is usable.
    bool BuildLightRecords();
    uint32_t GetLightRecordCount() const { return m_lightRecordCount; }
    Array<LightRecord>& GetLightRecords() { return m_lightRecords; }
    const LightRecord& GetLightRecord(uint32_t index) const { return m_lightRecords[index]; }

    // --- Casters and receivers (ShadowRenderer_Casters.cpp) ---
    // How large the object looks from the camera: its box diagonal over its distance times the size scale,
    // clamped to [0, 1]; 0 at the camera.
    float ComputeSizeFactor(const Object* object) const;
    bool ComputeCasterSizeFactors();
    bool ComputeReceiverBounds();
    bool CollectCasters(uint32_t record);
    bool IsCasterVolumeVisible(uint32_t record, const Object* object);
    // qsort order: instances flagged to sort first, then by mesh address (higher first).
    static int CompareCasters(const void* a, const void* b);
    bool ComputeCasterBounds(uint32_t record);
    void ComputeSliceBox(uint32_t record, uint32_t cascade);
    bool CollectReceiverSubsets();
    const IntegerHashTable<RenderInfo>& GetRenderInfos() const { return m_renderInfos; }
    const Box& GetCasterBounds() const { return m_casterBounds; }
    const Box& GetReceiverBounds() const { return m_receiverBounds; }

    // --- Projection fitting (ShadowRenderer_Fitting.cpp) ---
    // The nearest whole multiple of the texel, an exact half going to the lower one.
    static float SnapToTexel(float value, float texel);
    bool FitDirectionalLight(uint32_t record);
    bool FitCascade(uint32_t record, uint32_t cascade);
    bool FitPerspectiveLight(uint32_t record);
    bool FitPerspectiveProjection(uint32_t record);
    bool ComputeShadowRange(uint32_t record);
    bool ComputeSplitDistances(uint32_t record);
    bool ComputeSliceFrustum(uint32_t record, uint32_t cascade);
    bool ComputeSliceCorners(uint32_t record, uint32_t cascade);
    const Frustum& GetCameraFrustum() const { return m_cameraFrustum; }
    // Test seam: replaces the caster bounds the trapezoid reads.
    void SetCasterBoundsForTests(const Box& box) { m_casterBounds = box; }

    // --- Shadow map and receiver passes (ShadowRenderer_Passes.cpp) ---
    // The depth pass of one cascade: the record's casters drawn from the light into the cascade's buffer.
    bool RenderShadowMap(uint32_t record, uint32_t cascade);
    // Map 0 of a point-light face; every cascade of a directional record (true whatever they answer).
    bool RenderSingleShadowMap(uint32_t record);
    bool RenderCascadeShadowMaps(uint32_t record);
    // Map 0 as RenderSingleShadowMap; on a device that copies the frame around shadow passes, between taking
    // the frame's copy and drawing it back, with the view and projection matrices kept (the viewport is not
    // changed). The map's answer.
    bool RenderSingleShadowMapPreservingFrame(uint32_t record);
    // One caster's subsets that cast into the bound buffer (true also when it is culled or has nothing to draw).
    bool DrawCaster(uint32_t record, uint32_t cascade, Object* object);
    // The receiver pass of one record: its receiver subsets drawn over the frame with the lookup into its maps.
    bool RenderReceivers(uint32_t record);
    // One receiver subset of the RenderInfo table; false when the key is not in it. Plain draws it without the
    // lookup.
    bool DrawReceiverSubset(uint32_t record, uint32_t key, bool plain, bool option);
    // Soft shadows: the frame's alpha cleared for the receiver passes (the frame falls back to hard shadows when
    // the masks are missing); then the alpha extracted into mask 0, blurred and composed into the frame. True.
    bool ClearSoftShadowMask();
    bool BlurAndComposeSoftShadows();

    // --- Trapezoidal projection of map 0 (ShadowRenderer_Trapezoid.cpp) ---
    // The trapezoid around slice 0 in the light's post-projective plane (z 0): p0, p1 the base at the far end,
    // p2, p3 the top at the camera's end.
    void ComputeTrapezoid(uint32_t record, uint32_t unused, Vector3& p0, Vector3& p1, Vector3& p2, Vector3& p3);
    // The projective map of the trapezoid onto the square into trapezoidMatrices[0]. True.
    bool FitTrapezoidMatrix(uint32_t record, uint32_t cascade);
    // The camera frustum's far plane moved onto the caster bounds, and slice 0's corners from it. True.
    bool ComputeCasterBoundedCorners(uint32_t record);
    const Frustum& GetShadowFrustum() const { return m_shadowFrustum; }
    const Vector3& GetCameraPosition() const { return m_cameraPosition; }
    const Vector3& GetCameraDirection() const { return m_cameraDirection; }

private:
    GFXDevice* GetDevice() const;
    uint8_t GetDriverKind() const;
    void RemoveAllShadowBuffers();
    // Makes the three soft-shadow textures at the size; true when both frame buffer objects exist.
    bool MakeSoftShadowTargets(uint32_t width, uint32_t height);
    // Grows the record array to at least `count` records; false when it cannot grow.
    bool ReserveLightRecords(uint32_t count);
    void FillRecord(LightRecord& record, Object* light, uint8_t kind);
    // The plane at view depth `depth`, facing along the camera direction (or against it).
    Plane DepthPlane(float depth, bool facingAway) const;
    // The camera with the near and far planes at the two depths.
    void CutFrustum(Frustum& frustum, float nearDepth, float farDepth) const;
    void FitView(LightRecord& record, uint32_t cascade, const Vector3& eye, float snap);
    // The same with the inverse light rotation already taken (as Matrix44::GetRotation gives it).
    void FitView(LightRecord& record, uint32_t cascade, const Vector3& eye, float snap, const float rotation[9]);
    static Quaternion InverseRotation(const LightRecord& record);
    // What every cascade of one directional fit shares, taken once per fit.
    struct CascadeFrame;
    void PrepareCascadeFrame(const LightRecord& record, CascadeFrame& frame) const;
    bool FitCascade(uint32_t record, uint32_t cascade, const CascadeFrame& frame);

    Renderer* m_renderer = nullptr;
    GFXMaterial* m_casterMaterial = nullptr;
    Array<ShadowBuffer> m_shadowBuffers;
    GFXTexture* m_softShadowTextures[2] = {nullptr, nullptr};
    GFXTexture* m_softShadowDepthTexture = nullptr;
    uint32_t m_softShadowFBOs[2] = {0, 0};
    Object* m_camera = nullptr;
    Vector3 m_cameraPosition;
    Vector3 m_cameraDirection;
    Frustum m_cameraFrustum;
    Frustum m_shadowFrustum;
    Array<CasterEntry> m_casterEntries;
    Array<Object*> m_receivers;
    IntegerHashTable<RenderInfo> m_renderInfos;
    Array<Object*> m_lights;
    Array<LightRecord> m_lightRecords;
    uint32_t m_lightRecordCount = 0;
    Matrix44 m_textureBiasMatrix;
    float m_maxDistance = 1000.0f;
    float m_fadeDistance = 700.0f;
    float m_depthBias = 0.0f;
    Box m_casterBounds;
    Box m_receiverBounds;
    float m_minCasterSize = 0.03f;
    Array<Vector3> m_clipPolygons[3];
    bool m_enabled = true;
    bool m_hardwareShadowCompare = false;
    bool m_softShadowsSupported = false;
    bool m_screenSpaceBlurRequested = true;
    bool m_shadowMapBoundAsFBO = false;
    bool m_softShadowsActive = true;
    bool m_constantSampling = false;
    bool m_sceneShadowFlag = false;
    uint8_t m_maxCascadeCount = 4;
    uint8_t m_maxPCFSampleCount = 8;
    uint8_t m_activeCascadeCount = 0;
    uint8_t m_activePCFSampleCount = 0;
    uint16_t m_activeBufferSize = 0;
    uint8_t m_requestedBufferCount = 3;
    uint8_t m_requestedPCFSampleCount = 4;
    uint16_t m_requestedBufferSize = 1024;
    uint8_t m_requestedBlurDownScaleU = 1;
    uint8_t m_requestedBlurDownScaleV = 1;
    uint8_t m_activeBlurDownScaleU = 0;
    uint8_t m_activeBlurDownScaleV = 0;
    uint8_t m_blurPassCount = 1;
    bool m_buffersPerLight = false;
    bool m_zeroToOneDepth = false;
};

}  // namespace EngineCore
}  // namespace Nalvora
