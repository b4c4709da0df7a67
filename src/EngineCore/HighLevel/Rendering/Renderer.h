// The renderer: draws each user's view of a scene into the graphic device's current render target. A frame
// draws first what other views read (the cameras' render maps, the HUD outputs, the reflection maps), then,
// between the device's BeginScene and EndScene, the scene from its active camera, the HUD and the screen
// overlay. One scene pass (RenderScene) draws the main view, every camera render map and every reflection map,
// always in the same order of passes.
//
// Only the four entry points the Kernel calls are virtual, so that a host or a test can watch or replace what a
// view draws; every other operation is plain.
//
// Memory contract: the Kernel creates the renderer on first need and destroys it at shut-down. The renderer owns
// its screen overlay, shadow, HUD, occlusion and reflector renderers (Memory::New, kMemoryTagNone), its seven
// default resources (temporary resources of the factory, one reference each), its batch buffers, and its per-frame
// lists, which are emptied at the start of each view and keep their storage between frames. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/Frustum.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"

namespace Nalvora {
namespace EngineCore {

class GFXCurve;
class GFXIndexBuffer;
class GFXMaterial;
class GFXMesh;
class GFXMeshInstance;
class GFXMeshSubset;
class GFXPixelBuffer;
class GFXTexture;
class GFXVertexBuffer;
class HUDRenderer;
class MOVMovie;
class Object;
class ObjectCameraAttributes;
class OcclusionQueryManager;
class ReflectorRenderer;
class Scene;
class ShadowRenderer;
class Transform;

// The stereoscopic settings a game's options give, passed on as the game stores them.
struct StereoscopicSettings {
    float separation;
    float convergence;
    float centerOffset[2];
    float distortion[4];
    float scale[2];
    uint8_t mode;
};

class Renderer {
public:
    class ScreenOverlay;

    // One drawn unit of a view: a subset of a shape's mesh, a particle emitter, a trail or a curve.
    struct RenderItem {
        uint8_t flags;  // 0x2 may be batched; 0x4 the instance gives the subset its own vertex colours
        uint8_t vertexFormat;
        uint16_t key;  // ordering key
        Object* object;
        GFXMaterial* material;
        union {
            GFXMeshInstance* meshInstance;
            GFXCurve* curve;  // curve items
            void* drawable;   // particle emitter and trail items
        };
        uint32_t subset;
        float distance;  // squared distance from the camera to the object's bounding sphere centre
        float size;      // size factor in [0, 1]
        float fade;      // fade factor
    };
    // One visible light of a view, as the device takes it.
    typedef GFXDevice::LightRecord LightRecord;

    // Room the opaque, transparent, particle and trail lists are given ahead.
    static constexpr uint32_t kListReserve = 128;
    static constexpr uint32_t kBatchVertexBufferCount = 5;
    static constexpr uint32_t kMissingMaterialColor = 0xFF00FFFFu;

    // Takes the Kernel's graphic device; makes the default resources, the screen overlay and the shadow, HUD,
    // occlusion and reflector renderers, in that order (one that cannot be allocated stays null).
    Renderer();
    // Releases the default resources, destroys the owned renderers that exist, then frees the lists.
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    GFXDevice* GetGraphicDevice() const { return m_device; }
    Scene* GetCurrentScene() const { return m_currentScene; }
    // Each null when it could not be allocated.
    ScreenOverlay* GetScreenOverlay() const { return m_screenOverlay; }
    ShadowRenderer* GetShadowRenderer() const { return m_shadowRenderer; }
    ReflectorRenderer* GetReflectorRenderer() const { return m_reflectorRenderer; }
    HUDRenderer* GetHUDRenderer() const { return m_hudRenderer; }
    OcclusionQueryManager* GetOcclusionQueryManager() const { return m_occlusionQueryManager; }

    // --- Frame (the Kernel's entry points) ---
    // One view of the scene (or of nothing) into the current render target. False while the Kernel is stopping
    // or when the render target has no size; true otherwise, also when the device cannot begin the scene.
    virtual bool Render(Scene* scene, bool clear);
    // The scene once per eye, each through Render.
    virtual bool RenderStereoscopic(Scene* scene, const StereoscopicSettings& settings, bool clear);
    // The movie's current picture over the cleared target, letterboxed.
    virtual bool RenderFullScreenMovie(MOVMovie* movie);
    // The texture over the cleared target.
    virtual bool RenderFullScreenTexture(GFXTexture* texture);
    // Where a full-screen picture goes: its quad corners in the screen's [-1, 1] frame, centred with its own
    // aspect ratio (bars above and below or at the sides), and the share of its texture it samples.
    struct FullScreenPicture {
        Vector2 low;
        Vector2 high;
        Vector2 uvScale;
    };
    // A picture of pictureWidth x pictureHeight pixels held from (0, 0) of a textureWidth x textureHeight texture,
    // shown in a targetWidth x targetHeight target with the device's pixel aspect ratio.
    static FullScreenPicture PlaceFullScreenPicture(float pictureWidth, float pictureHeight, float textureWidth,
                                                    float textureHeight, float targetWidth, float targetHeight,
                                                    float pixelAspect);
    // 0 outside RenderStereoscopic; its mode while it runs (the scene pass reads it for the interleave stencil).
    int32_t GetStereoscopicMode() const { return m_stereoscopicMode; }

    // --- Special renders (each restores the camera values and the viewport it changes) ---
    // The part (x0, y0) to (x1, y1) of the view, in fractions of the target, drawn over the whole target.
    bool RenderRegion(Scene* scene, float x0, float y0, float x1, float y1, bool clear);
    // Face 0 to 5 of a cube map around the camera, with a quarter-turn field of view.
    bool RenderCubeFace(Scene* scene, uint32_t face, bool clear);
    // Four strips side by side, a quarter turn apart about the camera's own yaw; true when one drew.
    bool RenderPanoramaStrips(Scene* scene);
    // A width x height picture into the buffer, tiled when larger than the target. False when the buffer cannot
    // hold it, a temporary tile buffer cannot be made or a copy fails.
    bool RenderToPixelBuffer(Scene* scene, uint16_t width, uint16_t height, GFXPixelBuffer* buffer);
    // Every camera of the current scene that draws into a render map, in the scene's camera order. True.
    bool RenderCameraRenderMaps();
    // The black bars of the overlay's bar mode (1 top and bottom, 2 left and right). True.
    bool DrawScreenBars();
    // The overlay's colour over the whole frame at its opacity (clamped to [0, 1]). True.
    bool DrawScreenFade();

    // --- Scene pass ---
    // The current scene seen from the camera into whatever the device draws into; the clip plane cuts the scene
    // (mirrors), the extra plane replaces frustum plane 4. False, nothing drawn, when the camera cannot be set up.
    bool RenderScene(Object* camera, const Plane* clipPlane, const Plane* extraPlane);
    // Interleaved stereo: the current context draws only where the stencil pattern holds the eye's value.
    void ApplyStereoStencil();
    // The scene's fog into the device and the renderer, unless the caller of the pass set the fog itself.
    void ApplySceneFog(Object* camera);
    // The scene's background texture and pixel map over the whole main view; false when there is none to draw.
    bool DrawBackground(Object* camera, bool mainView);
    // The faces of the scene's sky box that have a texture, around the camera; false when none has.
    bool DrawSkyBox(Object* camera);
    // The curves of the view, each with its object's world matrix; true when any was drawn.
    bool DrawCurveList();
    // The render target's opaque-stage post effects and post-processing, and the dynamic shadows: main view only
    // (the first two also only when the pass mode allows it and there is a render target). True.
    bool ApplyOpaquePostEffects(Object* camera, bool mainView);
    bool ApplyPostProcessing(Object* camera, bool mainView);
    bool DrawShadows(Object* camera, bool mainView);

    // --- Visible-object collection (Renderer_Collect.cpp) ---
    // Main view only: empties the shadow renderer's lists, copies the scene's shadow distances into it and
    // registers the terrain's placed objects (when the terrain lists them). Nothing while shadows are off.
    void CollectTerrainShadowObjects(Object* camera);
    // Fills the visible shapes, sfx objects, lights (with their records) and projectors (with their fades) of the
    // view; in the main view also the camera's occlusion candidates and the shadow renderer's casters,
    // receivers and lights. Ends with the subset render lists and the particle and trail lists.
    void CollectVisibleObjects(Object* camera, bool mainView);
    // The distance fade factor of the nearest object up the parent chain that fades with distance; 1 when none.
    static float GetFadeFactor(const Object* object);
    // How large the box looks from the eye: min(1, max(0, diagonal / distance x projection factor)); 0 for a
    // zero-size box; 1 for an eye within 1e-6 of the box's centre (an object around the eye fills the view).
    static float ComputeSizeFactor(const Box& box, const Vector3& eye, float projectionFactor);
    // The camera's projection factor 1 / (2 tan(fov)); 0 when that tangent is below 1e-6.
    static float GetProjectionFactor(const Object* camera);
    const Array<Object*>& GetVisibleShapeObjects() const { return m_visibleShapeObjects; }
    const Array<Object*>& GetVisibleSfxObjects() const { return m_visibleSfxObjects; }
    // Test seam: the visible sfx objects the next BuildSfxLists reads.
    Array<Object*>& GetVisibleSfxObjectsForTests() { return m_visibleSfxObjects; }
    const Array<Object*>& GetVisibleLights() const { return m_visibleLights; }
    const Array<LightRecord>& GetLightRecords() const { return m_lightRecords; }
    const Array<Object*>& GetVisibleProjectors() const { return m_visibleProjectors; }
    const Array<float>& GetProjectorFades() const { return m_projectorFactors; }

    // --- Subset render lists (Renderer_SubsetLists.cpp) ---
    // One item per drawn subset of every visible shape into the opaque or the transparent list, one per curve
    // into the curve list; the opaque list sorted front to back, the transparent one back to front.
    void BuildSubsetRenderLists(Object* camera);
    // Item orders (negative: a first); total, so no two items compare equal.
    static int CompareOpaqueItemsByMaterial(const RenderItem& a, const RenderItem& b);
    static int CompareOpaqueItems(const RenderItem& a, const RenderItem& b);
    static int CompareTransparentItems(const RenderItem& a, const RenderItem& b);
    // Whether the texture format carries alpha.
    static bool IsAlphaTextureFormat(uint32_t format);
    void SetBatchVertexMargin(uint32_t vertices) { m_batchVertexMargin = vertices; }
    // The open batch's buffers (null when no batch is open; the index buffer also for a batch without indices).
    GFXVertexBuffer* GetCurrentBatchVertexBuffer() const { return m_currentBatchVertexBuffer; }
    GFXIndexBuffer* GetCurrentBatchIndexBuffer() const { return m_currentBatchIndexBuffer; }
    // What the last ocean surface draw handed the device (Renderer_Ocean.cpp).
    const GFXDevice::OceanDrawParameters& GetOceanDrawParameters() const { return m_oceanParameters; }

    // --- Per-draw set-up (Renderer_PerDraw.cpp) ---
    // The visible lights reaching the object (scope, layer mask, range against its sphere and oriented box) into
    // the device's light lists. True.
    bool SelectObjectLights(Object* object, const Box& localBox, uint16_t layerMask);
    // The visible lights reaching a world box. True.
    bool SelectLightsForBox(const Box& box);
    // The visible projectors touching the world box, into the device; true when one was added.
    bool ApplyProjectors(const Box& box);
    // The same for an object, by its projector scope and layer mask.
    bool ApplyProjectorsToObject(Object* object, uint16_t layerMask);
    // The joint matrices of a skinned subset into the device's palette (emptied first).
    void BindSkinningMatrices(GFXMesh* mesh, GFXMeshInstance* instance, GFXMeshSubset* subset);
    // Empties the device's light and projector lists (storage kept).
    void ClearDeviceDrawLists();
    // Every per-draw material override of the device back to none.
    void ResetDeviceMaterialOverrides();
    // The colour moved towards the target by t, per byte in integer steps of trunc(t x 255) / 255.
    static uint32_t LerpColor(uint32_t color, uint32_t target, float t);
    // Draws an object's mesh once with the override material in the colour (not used by the passes).
    void DrawWithOverrideMaterial(Object* camera, Object* object, uint32_t color, bool colorStream, bool swap,
                                  bool halve, bool depthWrite, GFXVertexBuffer* colorBuffer);
    // Runtime batching (Renderer_Batching.cpp). Appends the source's vertices, moved into world space by the
    // device's world matrix (texture coordinates by the offset and scale), and its indices re-based onto them to
    // the open batch, opening one of the source's layout (formats 1, 15, 17 and 18; the colour stream picks the
    // coloured layout) when none is open. An indexed source in a batch without indices is expanded along its
    // indices; a source without indices gets sequential ones. True while another item fits (the batch stays
    // below 32,768 vertices); false when the batch must be drawn now, or when nothing was appended (another
    // format, a source larger than the grown batch, a lock that failed: the batch then keeps its counts).
    bool AppendToBatch(GFXVertexBuffer* vertices, GFXIndexBuffer* indices, GFXVertexBuffer* colors,
                       const Vector2& uvOffset, const Vector2& uvScale);

    // --- Geometry passes (Renderer_Passes.cpp) ---
    // The opaque list front to back, issuing the view's occlusion queries after the dynamic occluders (main
    // view). True.
    bool DrawOpaqueSubsets(Object* camera, bool mainView);
    // The transparent list back to front, depth writes only for materials that ask for them. True.
    bool DrawTransparentSubsets(Object* camera);

    // --- Passes that later work fills (each draws nothing yet) ---
    void BuildSfxLists(Object* camera);
    void SetupPostEffects(Object* camera);
    // The terrain's listed chunks (Renderer_Terrain.cpp): culled by sector row and frustum, each at its level of
    // detail with its textures, lights, projectors and fog; a full pass lights them per pixel where the terrain
    // asks. Nothing without a terrain. True.
    bool DrawTerrain(Object* camera, bool fullPass);
    // Identity world matrix, colour writes on, the fog switches of the following passes.
    void EndTerrain();
    bool DrawOcean(Object* camera);
    bool DrawVegetation(Object* camera);
    // --- Particle and trail lists (Renderer_LaterPasses.cpp) ---
    // BuildSfxLists (above) empties the four lists and fills them from the view's visible sfx objects: emitters
    // with live particles and trails with live points, of objects not faded out, on the far side of the ocean's
    // mean height when the ocean refracts the frame buffer, else on the near side; then sorts them. Emitters and
    // trails left out still have their time stamp refreshed.
    // The trails in list order through the device's trail run. True.
    bool DrawTrailList(Array<RenderItem>& list);
    // The emitters in list order through the device's particle runs (nothing while particles are off): in the
    // main view with soft particles the depth copy fades them, and with low-resolution particles too, runs of
    // emitters without kFlagFullResolution go to the render target's low-resolution buffer, which is blended
    // back over the screen rectangle they cover at each change of resolution or blend. True.
    bool DrawParticleList(Array<RenderItem>& list, Object* camera, bool mainView);
    // The texture blended over the frame inside the rectangle (-1..1: x min, y min, x max, y max), additively
    // with `blend`; the device's camera and projection kept. True.
    bool CompositeLowResolutionParticles(GFXTexture* texture, bool blend, const float rectangle[4]);
    // The far (near) trail list, then the far (near) particle list; the particle list's answer.
    bool DrawFarEffects(Object* camera, bool mainView);
    bool DrawNearEffects(Object* camera, bool mainView);
    // Three-way orders (negative: a is drawn first). Particles: higher key, then farther, then the lower object
    // address first; trails: higher key, then the lower object address first.
    static int CompareParticleItems(const RenderItem& a, const RenderItem& b);
    static int CompareTrailItems(const RenderItem& a, const RenderItem& b);
    // Creates the missing batch buffers: 1024 16-bit indices and the plain and coloured 512-vertex buffers of the
    // device's vertex layout (texture coordinates first or last), when the first batch opens. They keep the
    // capacity they grow to. True.
    bool CreateBatchBuffers();

    // --- Camera and visibility ---
    // Hands the device the camera's view and projection for the current render target (aspect, screen rotation,
    // the clip plane) and copies the camera's frustum into the renderer. False, the device unchanged, without
    // camera attributes, a sized render target or a viewport of at least 0.001 of its width.
    bool SetupCamera(Object* camera, const Plane* clipPlane, const Plane* extraPlane);
    // Its bounding sphere not wholly behind a plane, in a sector the current pass reached and its box in the
    // frustum. The sphere goes first, as it rejects most objects at the least cost; it is inline (below the
    // class) so that the loops over many objects, here and in the callers, pay no call for it.
    bool IsObjectVisible(const Object* object) const;
    // A local box under the transform: visible at once when its centre lies inside all six planes, else by the
    // box around its eight corners.
    bool IsSubsetInFrustum(const Box& box, const Transform& transform) const;
    // The world matrix of a mesh instance's draw: facing the camera for the billboard options, else the
    // object's own.
    void SetupObjectTransform(Object* camera, Object* object, const GFXMeshInstance* instance);
    const Frustum& GetViewFrustum() const { return m_viewFrustum; }
    // The culling frustum of the next visibility tests (the reflector pass culls with its camera's).
    void SetViewFrustum(const Frustum& frustum) { m_viewFrustum = frustum; }

    // --- Default resources and batching ---
    // Makes the seven temporary resources (a slot the factory cannot fill stays null and the passes needing it
    // skip their draw), the batch buffers, and room for kListReserve more items in the six lists.
    void CreateDefaultResources();
    // Releases the seven resources and the batch buffers and frees the six lists' storage.
    void ReleaseDefaultResources();
    void ReleaseBatchBuffers();
    // Empties the current batch buffers and forgets them.
    void FlushBatch();
    GFXMaterial* GetMissingMaterial() const { return m_missingMaterial; }
    GFXMaterial* GetBlackMaterial() const { return m_blackMaterial; }
    GFXMaterial* GetOverrideMaterial() const { return m_overrideMaterial; }
    GFXMaterial* GetTerrainMaterial() const { return m_terrainMaterial; }
    GFXMaterial* GetSkyBoxMaterial() const { return m_skyBoxMaterial; }
    GFXMaterial* GetOceanMaterial() const { return m_oceanMaterial; }
    GFXMesh* GetSkyBoxMesh() const { return m_skyBoxMesh; }

    // --- Per-frame lists ---
    Array<RenderItem>& GetOpaqueList() { return m_opaqueList; }
    Array<RenderItem>& GetTransparentList() { return m_transparentList; }
    Array<RenderItem>& GetFarParticleList() { return m_farParticleList; }
    Array<RenderItem>& GetNearParticleList() { return m_nearParticleList; }
    Array<RenderItem>& GetFarTrailList() { return m_farTrailList; }
    Array<RenderItem>& GetNearTrailList() { return m_nearTrailList; }
    Array<RenderItem>& GetCurveList() { return m_curveList; }

    // Drops the shadow buffers; they are made again when next needed.
    void ReleaseShadowBuffers();

    // --- Options ---
    // The colour a view without a scene is cleared to: packed red, green, blue, alpha from the high byte down.
    void SetDefaultClearColor(uint32_t color) { m_defaultClearColor = color; }
    uint32_t GetDefaultClearColor() const { return m_defaultClearColor; }
    void SetUseSoftParticles(bool use) { m_useSoftParticles = use; }
    bool GetUseSoftParticles() const { return m_useSoftParticles; }
    void SetUseLowResolutionParticles(bool use) { m_useLowResolutionParticles = use; }
    bool GetUseLowResolutionParticles() const { return m_useLowResolutionParticles; }
    void SetUseAutomaticRuntimeBatching(bool use) { m_useAutomaticRuntimeBatching = use; }
    bool GetUseAutomaticRuntimeBatching() const { return m_useAutomaticRuntimeBatching; }
    // 0 and 3 run the main view's post-effect set-up, opaque-stage post effects and post-processing; other
    // values skip them.
    void SetPassMode(int32_t mode) { m_passMode = mode; }
    int32_t GetPassMode() const { return m_passMode; }

    // --- Pass and fog flags (the reflector renderer sets them around its passes) ---
    void SetReflectionPass(bool on) { m_reflectionPass = on; }
    bool IsReflectionPass() const { return m_reflectionPass; }
    void SetRefractionPass(bool on) { m_refractionPass = on; }
    bool IsRefractionPass() const { return m_refractionPass; }
    void SetFogFromCaller(bool on) { m_fogFromCaller = on; }
    bool IsFogFromCaller() const { return m_fogFromCaller; }
    // The fog switches and values of a pass whose caller sets the fog (see SetFogFromCaller).
    void SetFogFlags(bool first, bool second, bool third) {
        m_fogFlags[0] = first;
        m_fogFlags[1] = second;
        m_fogFlags[2] = third;
    }
    void SetFogValues(float heightLevel, float heightDensityFactor, float distanceStart) {
        m_heightFogLevel = heightLevel;
        m_heightFogDensityFactor = heightDensityFactor;
        m_distanceFogStart = distanceStart;
    }
    bool GetFogFlag(uint32_t index) const { return index < 3 && m_fogFlags[index]; }
    float GetHeightFogLevel() const { return m_heightFogLevel; }
    float GetHeightFogDensityFactor() const { return m_heightFogDensityFactor; }
    float GetDistanceFogStart() const { return m_distanceFogStart; }

    // --- Test seam: the steps of a frame and of a scene pass, as they run ---
    enum Step : uint8_t {
        kStepUpdateTransforms,
        kStepRenderCameraRenderMaps,
        kStepRenderMapCamera,  // detail: the camera's index in the scene's camera set
        kStepRenderHUDOutputs,
        kStepReflectors,
        kStepBeginScene,
        kStepRenderHUD,
        kStepDrawScreenBar,  // detail: 0 top, 1 bottom, 2 left, 3 right
        kStepDrawFade,       // detail: the fade's opacity byte
        kStepEndScene,
        kStepSetupCamera,
        kStepComputeVisibleSectors,
        kStepCollectTerrainShadowObjects,
        kStepSetupPostEffects,
        kStepCollectVisibleObjects,
        kStepSceneFog,
        kStepDrawBackground,
        kStepDrawTerrain,
        kStepEndTerrain,
        kStepDrawOpaqueSubsets,
        kStepApplyOpaquePostEffects,
        kStepDrawSkyBox,
        kStepDrawSkyBoxFace,  // detail: the sky box mesh's subset
        kStepDrawShadows,
        kStepDrawCurveList,
        kStepDrawFarTrails,
        kStepDrawFarParticles,
        kStepDrawOcean,
        kStepDrawTransparentSubsets,
        kStepDrawVegetation,
        kStepDrawNearTrails,
        kStepDrawNearParticles,
        kStepApplyPostProcessing,
        kStepIssueOcclusionQueries,
        kStepDrawSubset,  // detail: the draw's index in the pass (0 the depth-only pre-draw, 1 the colour draw,
                          // 2 the outline draw), read with the device's state as it stands
    };
    using StepObserver = void (*)(Renderer& renderer, Step step, uint32_t detail, void* user);
    // Called with every step as it runs (null: none).
    static void SetStepObserverForTests(StepObserver observer, void* user);

private:
    // Resets the pass and fog flags and the fog values.
    void ResetPassState();
    // The device's clear colour: the scene's background colour, else the default clear colour.
    void SetFrameClearColor(const Scene* scene);
    // Draws one camera into its render map (the camera's index in the scene's set for the observer).
    void RenderCameraRenderMap(Object* camera, uint32_t index, bool flipRenderMaps);
    // Whether the pass mode lets the main view run its post steps.
    bool PassModeAllowsPostSteps() const { return m_passMode == 0 || m_passMode == 3; }
    void Observe(Step step, uint32_t detail = 0) {
        if (sStepObserver != nullptr) sStepObserver(*this, step, detail, sStepObserverUser);
    }
    void FreeLists();
    // Collection helpers (Renderer_Collect.cpp).
    bool IsObjectOccluded(const Object* object, ObjectCameraAttributes* camera) const;
    void RegisterCandidate(Object* object, ObjectCameraAttributes* camera, const Vector3& eye);
    bool IsInPotentiallyVisibleSet(const Object* object, int32_t cameraSector) const;
    // IsObjectVisible after the sphere: the sector's mark, then the box.
    bool IsInVisibleSectorAndBoxInView(const Object* object) const;
    bool AddLight(Object* light);
    // The geometry passes' shared loop (Renderer_Passes.cpp).
    void DrawSubsetList(Array<RenderItem>& list, Object* camera, bool mainView, bool transparent);
    // Sorts a particle list in the order of CompareParticleItems (Renderer_LaterPasses.cpp).
    void SortParticleList(Array<RenderItem>& list);
    void IssueOcclusionQueries(Object* camera);
    void DrawSubset(uint32_t which, bool wireframeOutline, float opacity, float depthOffset, float lineWidth);

    static StepObserver sStepObserver;
    static void* sStepObserverUser;

    GFXDevice* m_device;
    Scene* m_currentScene = nullptr;
    ScreenOverlay* m_screenOverlay = nullptr;
    ShadowRenderer* m_shadowRenderer = nullptr;
    ReflectorRenderer* m_reflectorRenderer = nullptr;
    HUDRenderer* m_hudRenderer = nullptr;
    OcclusionQueryManager* m_occlusionQueryManager = nullptr;
    Frustum m_viewFrustum;
    GFXMaterial* m_missingMaterial = nullptr;
    GFXMaterial* m_blackMaterial = nullptr;
    GFXMaterial* m_overrideMaterial = nullptr;
    GFXMaterial* m_terrainMaterial = nullptr;
    GFXMesh* m_skyBoxMesh = nullptr;
    GFXMaterial* m_skyBoxMaterial = nullptr;
    GFXMaterial* m_oceanMaterial = nullptr;
    Array<Object*> m_visibleShapeObjects;
    Array<Object*> m_visibleSfxObjects;
    Array<Object*> m_visibleLights;
    Array<LightRecord> m_lightRecords;
    // The terrain's light in the special passes (the device keeps a pointer to it while its lists hold it).
    LightRecord m_terrainLight = LightRecord();
    Array<uint32_t> m_collectionScratch;
    Array<Object*> m_visibleProjectors;
    Array<float> m_projectorFactors;
    Array<RenderItem> m_opaqueList;
    Array<RenderItem> m_transparentList;
    Array<RenderItem> m_farParticleList;
    Array<RenderItem> m_nearParticleList;
    Array<RenderItem> m_farTrailList;
    Array<RenderItem> m_nearTrailList;
    // The particle lists' sort: one record per item (its priority and distance as one ascending number, its
    // index) and the items in their sorted order; both keep their storage from frame to frame.
    struct ParticleSortRecord {
        uint64_t order;
        uint32_t index;
    };
    Array<ParticleSortRecord> m_particleSortRecords;
    Array<RenderItem> m_particleSortItems;
    Array<RenderItem> m_curveList;
    uint32_t m_batchVertexMargin = 32;
    uint32_t m_batchIndexMargin = 32;
    GFXIndexBuffer* m_batchIndexBuffer = nullptr;
    GFXVertexBuffer* m_batchVertexBuffers[kBatchVertexBufferCount] = {};
    GFXVertexBuffer* m_currentBatchVertexBuffer = nullptr;
    GFXIndexBuffer* m_currentBatchIndexBuffer = nullptr;
    GFXDevice::OceanDrawParameters m_oceanParameters;
    int32_t m_passMode = 0;
    int32_t m_stereoscopicMode = 0;
    uint32_t m_defaultClearColor = 0x000000FFu;  // opaque black
    bool m_useSoftParticles = false;
    bool m_useLowResolutionParticles = false;
    bool m_useAutomaticRuntimeBatching = true;
    bool m_passFlag = false;
    bool m_queriesIssued = false;
    bool m_reflectionPass = false;
    bool m_refractionPass = false;
    bool m_fogFromCaller = false;
    bool m_fogFlags[3] = {false, false, false};
    float m_heightFogLevel = 0.0f;
    float m_heightFogDensityFactor = 1.0f;
    float m_distanceFogStart = 0.0f;
};

inline bool Renderer::IsObjectVisible(const Object* object) const {
    const Sphere& sphere = object->GetBoundingSphere();
    for (const Plane& plane : m_viewFrustum.planes) {
        if (plane.GetDistance(sphere.center) <= -sphere.radius) return false;
    }
    return IsInVisibleSectorAndBoxInView(object);
}

}  // namespace EngineCore
}  // namespace Nalvora
