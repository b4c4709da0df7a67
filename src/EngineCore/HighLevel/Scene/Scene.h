// One world that users look at: its objects found by scene identifier, by tag and by kind, the users present,
// named activation zones, the active camera, the rendering settings of the world, the ocean settings, an
// optional terrain and five managers (sound, navigation, physics world, lightmaps, sectors) made and destroyed
// with the scene.
//
// Scene identifiers: 0 is invalid; the scene hands out 1, 2, 3 ... (nextObjectID); identifiers with the top bit
// set are runtime identifiers of the Game, kept as they are and never raising nextObjectID.
//
// Memory contract: reference counted; made with Memory::New<Scene> under the general tag by the
// SceneFactory; the last Release destroys it, takes it off the factory's lists and frees it
// (Memory::Delete). The object tables, tag tables and kind sets grow by the Array rule under kMemoryTagObjects,
// the users, sensor contacts, the preload's names, resources and the loaded models under kMemoryTagMisc, the
// preload's reference lists under kMemoryTagCache, the zones under the general tag; Clear and the destructor
// free their storage (the preload's by ReleasePreloadedResources). Managers are allocated under their own tags
// (sound kMemoryTagSounds, navigation kMemoryTagNavigation, dynamics kMemoryTagDynamics, lightmaps
// kMemoryTagTextures, sectors kMemoryTagSectoring), the terrain under kMemoryTagTerrain. References held: the
// active camera (one), each tagged object (one per tag), each object's scene link (Object::SetScene), every
// retained texture and pixel map, each resource a preload created and each model a load loaded (until
// ReleasePreloadedResources). The kind sets, work lists and terrain viewers hold none. Main thread only.
#pragma once

#include <atomic>
#include <cstdint>

#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/RefCounter.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
class GFXMeshInstance;
class GFXPixelMap;
class GFXTexture;
class Object;
class ObjectModel;
class Resource;
class ResourceRefArray;
class SceneDynamicsManager;
class SceneFactory;
class SceneLightmapManager;
class SceneNavigationManager;
class SceneSectorManager;
class SceneSoundManager;
class Terrain;
struct Frustum;

class Scene : public RefCounter {
public:
    // Bits of the state word.
    enum StateFlag : uint32_t {
        kStateLoaded = 0x2,
        kStateNamed = 0x4,          // named by the SceneFactory
        kStatePaused = 0x10,
        kStateHeldMessages = 0x20,  // held AI messages still to take out
    };
    static constexpr uint32_t kRuntimeIDBit = 0x80000000u;
    // The walk mask that selects every object.
    static constexpr uint32_t kAllObjects = 0x7FFFFFFFu;
    // Kind sets: the ten type bits (0x001 .. 0x200) by index, then objects with an AI, animation, dynamics,
    // navigation and sound controller.
    static constexpr uint32_t kKindSetCount = 15;
    static constexpr uint32_t kKindSetAIController = 10;
    static constexpr uint32_t kKindSetAnimController = 11;
    static constexpr uint32_t kKindSetDYNController = 12;
    static constexpr uint32_t kKindSetNAVController = 13;
    static constexpr uint32_t kKindSetSoundController = 14;
    static constexpr uint32_t kSkyBoxFaceCount = 6;

    typedef IntegerHashTable<Object*, kMemoryTagObjects> ObjectTable;
    typedef PointerHashTable<Object*, kMemoryTagObjects> KindSet;

    // A named box; flag 0x1: enabled.
    struct ActivationZone {
        static constexpr uint32_t kEnabled = 0x1;
        uint32_t flags = 0;
        Vector3 min;
        Vector3 max;
    };

    // Walk over the scene's objects by type mask: a mask of exactly one type bit walks that kind's set by
    // address; any other mask walks the objects by identifier (kAllObjects: all; 0: objects without type bits;
    // else objects sharing a bit with the mask). Objects must not be added or removed during a walk.
    class ObjectIterator {
    public:
        explicit ObjectIterator(const Scene* scene) : m_scene(scene), m_next(0), m_mask(0), m_set(nullptr) {}
        Object* First(uint32_t typeMask);
        Object* Next();

    private:
        const Scene* m_scene;
        uint32_t m_next;
        uint32_t m_mask;
        const KindSet* m_set;
    };

    // The rendering settings of the world (colours are 0xRRGGBBAA). CopyFrom clamps to the ranges noted.
    struct Settings {
        float fogDensity = 0.0f;
        uint32_t fogColor = 0x7F7F7FFFu;
        uint8_t fogFlags = 1;
        float heightFogLevel = 0.0f;
        float heightFogDensityFactor = 1.0f;
        float distanceFogStart = 0.0f;
        float bloomIntensity = 0.0f;          // 0..3
        float bloomThreshold = 0.7f;          // 0..1
        float bloomScale = 1.0f;              // 0..3
        float bloomColoring = 0.5f;           // 0..1
        float bloomMotionBlurFactor = 0.25f;  // 0..1
        float colorLevels[4] = {0.0f, 1.0f, 1.0f, 1.0f};      // A 0..1, R G B 0..2
        float colorSaturation[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // 0..1
        float colorGradingIntensity = 0.0f;                   // 0..1
        float colorGradingFadeTime = 1.0f;                    // 0..8 seconds
        float colorGradingFadeProgress = 0.0f;
        uint8_t colorGradingFilteringMode = 1;
        float colorContrast = 0.0f;                              // -1..100
        float gammaCorrection = 1.0f;                            // 0..100
        float monochromeFilter[4] = {0.0f, 1.0f, 1.0f, 1.0f};    // 0..1
        float ambientOcclusionIntensity = 0.0f;                  // 0..8
        float ambientOcclusionDistance = 0.75f;                  // 0..100
        float ambientOcclusionSampleCount = 16.0f;               // 8, 16, 24 or 32
        float ambientOcclusionDepthBias = 0.01f;                 // 0..1
        float ambientOcclusionColor[3] = {0.0f, 0.0f, 0.0f};     // 0..1
        float ambientOcclusionRangeStart = 900.0f;               // 0..9999
        float ambientOcclusionRangeEnd = 1000.0f;                // 0..9999
        float auxEffectIntensity = 0.0f;                         // 0..1
        float auxEffectParameters[7] = {0.0f, 0.0f, 0.0f, 0.1f, 1.0f, 900.0f, 1000.0f};
        uint32_t skyBoxColor = 0x7F7F7FFFu;
        uint32_t ambientColor = 0x808080FFu;
        uint32_t shadowAmbientColor = 0x7F7F7FFFu;
        uint32_t backgroundColor = 0x303030FFu;  // its alpha is the background opacity
        Vector2 backgroundTextureUVOffset = Vector2(0.0f, 0.0f);
        Vector2 backgroundTextureUVScale = Vector2(1.0f, 1.0f);
        uint8_t backgroundTextureAddressingModeU = 1;
        uint8_t backgroundTextureAddressingModeV = 1;
        uint8_t backgroundTextureFilteringMode = 1;
        uint8_t shadowOption = 0;
        float renderingThresholds[4] = {0.2f, 0.05f, 0.05f, 0.025f};
        float perPixelLightingMinScreenSize = 0.03f;
        float specularLightingFadeScreenSize = 0.05f;
        float specularLightingMinScreenSize = 0.02f;
        float normalMappingFadeScreenSize = 0.05f;
        float normalMappingMinScreenSize = 0.03f;
        float dynamicShadowsFadeDistance = 900.0f;
        float dynamicShadowsMaxDistance = 1000.0f;
        float potentiallyOccludedObjectMaxSize = 9999.0f;
        float dynamicsFrameTimeFactor = 1.0f;
        float animationsFrameTimeFactor = 1.0f;
        float particlesFrameTimeFactor = 1.0f;
        float trailsFrameTimeFactor = 1.0f;
    };

    // The ocean's settings; the wave grid, its buffers and its reflector come with the ocean itself.
    struct OceanSettings {
        Vector3 position;
        float wavesAmplitude = 2.0f;
        float wavesTiling = 4.0f;
        float unitSize = 1.0f;
        uint16_t gridSize = 128;
        uint16_t flags = 0;
        Vector2 wind = Vector2(0.70710677f, 0.70710677f);  // speed 1 along the diagonal
        float wavesFrequency = 0.2f;
        float time = 0.7853982f;
        float reflectorBias = 0.0f;
        uint32_t surfaceColor = 0xFFFFFF7Fu;
        uint32_t underwaterFogColor = 0x405060FFu;
        float underwaterFogDensity = 0.05f;
        float normalMapTiling = 0.05f;
        Vector2 normalMapScrollingSpeed;
        float foamMapTiling = 0.25f;
        Vector2 foamMapScrollingSpeed;
        float fresnelPower = 8.0f;
        float fresnelBias = 0.1f;
        float reflectionNoiseScale = 0.1f;
        float refractionNoiseScale = 0.1f;
        float surfaceColorMaxDistance = 1000.0f;
        float depthAttenuationFactor = 0.0f;
        float reflectedObjectsMaxSurfaceDistance = 9999.0f;
    };

    // Count 1, no name, no objects, nextObjectID 1, the default settings; the five managers are made (one
    // whose allocation fails stays null).
    Scene();
    // Drops the preloaded resources, clears, destroys the managers, logs "Closed Scene '%s'" for a named
    // scene and leaves the SceneFactory's lists.
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagNone); }

    // --- Name and identifier (the CRC-32 of the name) ---
    // Sets the name and its hash (the SceneFactory names scenes).
    void SetName(const String& name);
    const String& GetName() const { return m_name; }
    uint32_t GetID() const { return m_nameHash; }
    // The source the scene was asked for with: the Kernel's game source path now (not stored).
    String GetSourcePath() const;
    uint32_t GetStateFlags() const { return m_stateFlags; }
    void SetStateFlags(uint32_t flags) { m_stateFlags = flags; }
    uint8_t GetFileFlavour() const { return m_fileFlavour; }
    uint8_t GetFileVersion() const { return m_fileVersion; }
    uint32_t GetPreloadBudget() const { return m_preloadBudget; }
    // The model names the last preload was given (kept for Load).
    const Array<String, kMemoryTagMisc>& GetModelNamesToLoad() const { return m_modelNamesToLoad; }
    bool IsPreloadSorted() const { return m_preloadSorted != 0; }

    // --- Content ---
    // Loads the scene's content (Scene_Load.cpp): reads the file, sectorizes a scene without usable sectors,
    // loads the named models, logs its statistics, reinitializes and marks the scene loaded. A loaded scene
    // answers true ("Scene already loaded..."); a shutting-down engine or an unreadable file false. Only the
    // editor client writes an old-version file back.
    bool Load(bool isReload = false);
    // Clears the loaded bit and loads again.
    bool Reload();
    bool IsLoaded() const { return (m_stateFlags & kStateLoaded) != 0; }
    // Empties the scene (objects, tags, users, zones, terrain, ocean, the managers' content) and resets the
    // settings, keeping the name, the managers and the file state; a loaded scene notifies the SceneFactory.
    void Clear();
    // --- Preloading (Scene_Preload.cpp): the scene file, the named models' files and the resources both list
    // fetched by the FileManager and created a budget a frame, so that Load finds them ready ---
    // Starts a preload: asks the FileManager for the scene file (read at once when it refuses); the models
    // (empty names skipped, names refused by the path check dropped) are scanned for their resources and
    // loaded by Load. budget resources at most are created per step (0 counts as 1). False for a loaded scene,
    // a scene file still being fetched, an empty or unsafe name, or a file read at once that failed.
    bool Preload(const Array<String, kMemoryTagMisc>& modelNames, uint8_t budget);
    // One step: the scene file, else one model file, else a budget of resources (one heavy one at most: a
    // texture, sound or music ends the step). -1 when the scene file is missing or unreadable (everything is
    // released then), else the progress.
    float UpdatePreloading();
    // 1 when loaded; 0 while the scene file or model files are pending; else created / (listed + created)
    // kept within 0.01 .. 0.99, and 1 once both reference lists are empty.
    float GetLoadingProgress() const;
    // Whether the reference can be created now (loaded already, its file at hand, not needed or known to be
    // missing); otherwise makes sure its file is requested and answers false.
    bool PreloadReference(const ResourceRef& reference);
    // Ends a preload: releases the resources it created, empties its lists, closes the preload file; with
    // releaseModels also releases the models a load loaded.
    void ReleasePreloadedResources(bool releaseModels);
    uint32_t GetPreloadedResourceCount() const { return m_preloadedResources.GetCount(); }
    uint32_t GetLoadedModelCount() const { return m_loadedModels.GetCount(); }
    // Puts the objects' controllers and sectors back to their start; logs "Scene '%s' reinitialized".
    void Reinitialize();
    // Makes this scene a copy of the source: objects under their identifiers, camera, tags, terrain, the
    // managers' content, the settings clamped to their ranges. True.
    bool CopyFrom(const Scene& source);

    // --- Objects (the scene link of each holds one reference to it) ---
    // Adds the object and its group children, each taking a new identifier unless it carries a runtime one.
    bool AddObject(Object* object);
    // The one insertion routine: a new identifier when asked, else the object's own. False, changing
    // nothing, for an identifier in use, an object already in a scene or a null object; identifier 0 logs
    // "Skipping object with invalid ID"; a group child that fails logs "Could not add group object sub
    // objects" (what was added stays).
    bool AddObjectWithID(Object* object, bool takeNewID);
    bool AddObjectKeepID(Object* object) { return AddObjectWithID(object, false); }
    bool AddGroupChildren(Object* group, bool takeNewID);
    // A new object made by the ObjectFactory and added; the scene's link keeps it alive once added. The
    // object, or null when the factory failed.
    Object* CreateObject(uint32_t typeFlags);
    Object* CreateObjectFromModel(ObjectModel* model);
    Object* CreateObjectCopy(Object* source);
    // Takes the object out of the tables, its tag and the kind sets, and out of the scene (which drops the
    // scene's reference). A group's children leave with it (withChildren) or stay in the scene detached.
    // False, with "Trying to remove an object which is not in the scene (ID:%x)", when the scene does not
    // hold it; null gives false.
    bool RemoveObject(Object* object, bool withChildren);
    // Takes every object out; the active camera is released; nextObjectID is 1 again.
    void RemoveAllObjects();
    // The object of that identifier, or null.
    Object* FindObject(uint32_t id) const;
    uint32_t GetObjectCount() const { return m_objectsByID.GetCount(); }
    const ObjectTable& GetObjects() const { return m_objectsByID; }
    uint32_t GetNextObjectID() const { return m_nextObjectID; }
    // Files the object in the 15 kind sets after its type flags or controllers changed.
    void UpdateObjectTypeLists(Object* object);
    const KindSet& GetKindSet(uint32_t index) const { return m_objectsByType[index]; }

    // --- Tags (each tag holds one reference to its object) ---
    // Tags the object of the identifier; an object has one tag at most (a new one replaces the old). False
    // when no object has the identifier or another holds the tag ("Tag '%s' already in use").
    bool SetObjectTag(const String& tag, uint32_t objectID);
    // Removes the tag and releases its object's reference; false when no object holds it.
    bool RemoveObjectTag(const String& tag);
    // Gives `copy`, in this scene, the tag `source` has in its scene, recursively for their children pairwise.
    void CopyObjectTags(const Object* source, Object* copy);
    // The object holding the tag, or null; the tag of the object, or null.
    Object* GetTaggedObject(const String& tag) const;
    const String* GetObjectTag(const Object* object) const;
    uint32_t GetTagCount() const { return m_objectsByTag.GetCount(); }
    // The tag and the object of the entry at the index (below GetTagCount): shortest tags first, then by bytes.
    const String& GetTagAt(uint32_t index) const { return m_objectsByTag.GetKeyAt(index); }
    Object* GetTaggedObjectAt(uint32_t index) const { return m_objectsByTag.GetValueAt(index); }

    // --- Users present (sorted by identifier) ---
    void AddUser(uint32_t userID);
    void RemoveUser(uint32_t userID);
    void RemoveAllUsers();
    bool HasUser(uint32_t userID) const;
    // Clears the active bit of every active object and runs its deactivation (Scene_Preload.cpp).
    void DeactivateAllObjects();
    uint32_t GetUserCount() const { return m_usersPresent.GetCount(); }
    uint32_t GetUserAt(uint32_t index) const { return m_usersPresent.GetKeyAt(index); }

    // --- Activation zones ---
    // False when a zone of that name exists (its box stays); else adds it enabled.
    bool CreateActivationZone(const String& name, const Vector3& min, const Vector3& max);
    void DestroyActivationZone(const String& name);
    const ActivationZone* FindActivationZone(const String& name) const;
    uint32_t GetActivationZoneCount() const { return m_activationZones.GetCount(); }
    // The name of the zone at the index (below GetActivationZoneCount): shortest names first, then by bytes; the
    // zone of a name without text reads as "".
    const String& GetActivationZoneNameAt(uint32_t index) const;

    // --- Cameras ---
    // Makes the camera (or null) active: the new one is retained, the old one released; objects with distance
    // clipping of the kinds group, light, sfx, shape, reflector and projector get their distance factor.
    void SetActiveCamera(Object* camera);
    Object* GetActiveCamera() const { return m_activeCamera; }
    // Objects whose positions drive the terrain's level of detail; not retained. The Kernel's render empties
    // and refills it with the viewing users' cameras before each user's view.
    Array<Object*>& GetTerrainViewers() { return m_terrainViewers; }

    // --- Queries ---
    // False when the object's bounding sphere lies wholly behind one plane; else the frustum's box test.
    static bool IsObjectInFrustum(const Object* object, const Frustum& frustum);
    // Collects the models of the objects of the mask and of the terrain, then keeps those whose name contains
    // (or begins with) the filter; false when nothing was collected or the filter is empty.
    bool SearchReferencedModelsContaining(uint32_t typeMask, const String& filter, Array<ObjectModel*>& list,
                                          bool caseSensitive);
    bool SearchReferencedModelsStartingWith(uint32_t typeMask, const String& filter, Array<ObjectModel*>& list,
                                            bool caseSensitive);

    // --- Resource references (Scene_Resources.cpp) ---
    // Adds {kind, name} of every resource the objects of the mask, the music, the background, the sky box,
    // the terrain and the ocean's foam map hold (kind kResourceTypeAll: every kind); true when something was
    // added. onlyModified lists only resources that report themselves modified.
    bool SearchReferencedResources(uint32_t typeMask, uint32_t kind, ResourceRefArray& list, bool onlyModified,
                                   bool excludeModelContent, bool excludeTerrain);
    // The full search, then only entries whose name contains (begins with) the filter stay, every entry being
    // examined; false when nothing was added or the filter is empty (the list then keeps what was added).
    bool SearchReferencedResourcesContaining(uint32_t typeMask, uint32_t kind, const String& filter,
                                             ResourceRefArray& list, bool caseSensitive);
    bool SearchReferencedResourcesStartingWith(uint32_t typeMask, uint32_t kind, const String& filter,
                                               ResourceRefArray& list, bool caseSensitive);
    // The models of the objects of the mask (unless terrainOnly), then the terrain's vegetation models.
    bool SearchReferencedModels(uint32_t typeMask, Array<ObjectModel*>& list, bool terrainOnly);

    // --- Settings and retained maps ---
    Settings& GetSettings() { return m_settings; }
    const Settings& GetSettings() const { return m_settings; }
    OceanSettings& GetOceanSettings() { return m_ocean; }
    const OceanSettings& GetOceanSettings() const { return m_ocean; }
    // Each setter retains the new one and releases the old (unchanged: nothing happens).
    void SetBackgroundTexture(GFXTexture* texture);
    void SetBackgroundPixelMap(GFXPixelMap* pixelMap);
    void SetSkyBoxMap(uint32_t face, GFXTexture* texture);
    void SetAuxiliaryTexture(GFXTexture* texture);
    void SetOceanFoamMap(GFXTexture* texture);
    // A texture that is not a volume texture is refused ("Volume texture required for color grading LUT,
    // ignoring this one: %s"); otherwise the current one becomes the previous one and the fade restarts.
    void SetColorGradingTexture(GFXTexture* texture);
    GFXTexture* GetBackgroundTexture() const { return m_backgroundTexture; }
    GFXPixelMap* GetBackgroundPixelMap() const { return m_backgroundPixelMap; }
    GFXTexture* GetSkyBoxMap(uint32_t face) const { return face < kSkyBoxFaceCount ? m_skyBoxMaps[face] : nullptr; }
    GFXTexture* GetAuxiliaryTexture() const { return m_auxiliaryTexture; }
    GFXTexture* GetOceanFoamMap() const { return m_oceanFoamMap; }
    GFXTexture* GetColorGradingTexture() const { return m_colorGradingTexture; }
    GFXTexture* GetPreviousColorGradingTexture() const { return m_previousColorGradingTexture; }

    // --- Ocean (Scene_Ocean.cpp; the wave job runs on the Kernel's SceneOceanUpdater) ---
    // (Re)creates the ocean: grid of gridSize vertices a side (a power of two from 2), unitSize apart, waves
    // tiling the given length. The ocean there was goes first (the foam map stays): false, with no ocean, for a
    // refused size, unit size or tiling and for a grid that cannot be allocated.
    bool CreateOcean(uint16_t gridSize, float unitSize, float wavesTiling);
    // Waits for the scene's wave job, then frees the ocean (the foam map too unless kept); settings stay.
    void DestroyOcean(bool keepFoamMap = false);
    bool HasOcean() const { return m_oceanMesh != nullptr; }
    // Per frame: follows the active camera, refreshes the mesh from the finished wave grid, queues the next job.
    void UpdateOcean(float frameTime);
    // The wave job: the spectrum at the wave time turned into heights (and the normal map). Clears the pending
    // flag at its end. Updater thread, or the main thread inside CreateOcean.
    void ComputeOceanWaves();
    // Water height and normal of the displayed surface at a world point (mean height / (0, 1, 0) outside).
    float GetOceanHeight(float x, float z);
    Vector3 GetOceanNormal(float x, float z);
    void SetOceanWavesAmplitude(float amplitude);  // 0 flattens the mesh at once
    void SetOceanUseFramebufferAsRefractionMap(bool use);
    void SetOceanSurfaceColor(uint32_t color);
    void SetOceanUnderwaterFogColor(uint32_t color);
    void SetOceanUnderwaterFogDensity(float density);
    bool FlattenOcean();
    bool IsOceanUpdatePending() const { return m_oceanUpdatePending.load(std::memory_order_acquire) != 0; }
    GFXMeshInstance* GetOceanMesh() const { return m_oceanMesh; }
    Object* GetOceanReflector() const { return m_oceanReflector; }
    GFXTexture* GetOceanNormalMapTexture() const;
    // The grids of a present ocean, row by row (complex values as real, imaginary), or null. Main thread, while
    // no job is pending.
    const float* GetOceanInitialSpectrum() const;
    const float* GetOceanSpectrum() const;
    const float* GetOceanHeights() const;  // 0..1
    const uint8_t* GetOceanNormalMapPixels() const;

    // --- Sensors, ray picks and spatial queries (Scene_Sensors.cpp) ---
    // Tests the sensors of activeSensorObjects against each other and queues "onSensorCollisionBegin",
    // "onSensorCollision" and "onSensorCollisionEnd" to the AI models of the objects of each touching (or no
    // longer touching) sensor pair. Nothing without a current game's message manager.
    void UpdateSensors();
    // The nearest active sensor of an active sensor object that the segment meets: object, squared distance
    // from the start (0 from inside), sensor ID. False, leaving null, the largest float and 0, when none is hit.
    bool GetFirstHitSensor(const Ray& ray, Object*& hitObject, float& hitDistance, uint8_t& hitSensorID);
    // Only sensors with first <= ID <= last (first > last accepts none), or with that ID.
    bool GetFirstHitSensorWithIDInRange(const Ray& ray, Object*& hitObject, float& hitDistance,
                                        uint8_t& hitSensorID, uint8_t firstID, uint8_t lastID);
    bool GetFirstHitSensorWithID(const Ray& ray, Object*& hitObject, float& hitDistance, uint8_t sensorID);
    // The nearest shape triangle the segment meets among the objects of the mask whose bounding sphere it
    // meets (objects without shape attributes are skipped); the point on request, the normal always (0, 1, 0).
    bool PickObject(uint32_t typeMask, const Ray& ray, Object*& hitObject, Vector3* hitPoint, Vector3* hitNormal);
    // The queries append matches to the list (not emptied first) and answer whether one was appended.
    // Spheres that only touch do not match.
    bool GetObjectsInSphere(uint32_t typeMask, const Sphere& sphere, Array<Object*>& list);
    bool GetObjectsTouchingObject(uint32_t typeMask, const Object* object, Array<Object*>& list);
    bool GetObjectsOfType(uint32_t typeMask, Array<Object*>& list);
    bool GetObjectsOnRay(uint32_t typeMask, const Ray& ray, Array<Object*>& list);
    // True when the mask matched an object, whether or not one was in the frustum.
    bool GetObjectsInFrustum(uint32_t typeMask, const Frustum& frustum, Array<Object*>& list);

    // --- Object management (Scene_Objects.cpp) ---
    // Every tag goes, each releasing the reference its tag held.
    void RemoveAllTags();
    // Removes, with their children, the root objects that are runtime or user objects (every root object).
    // False when a removal failed (the others still happen).
    bool RemoveRuntimeObjects();
    bool RemoveEachObject();
    // Counts over the objects of the mask: all, runtime or user objects, children, saved roots.
    bool HasObjectsOfType(uint32_t typeMask) const;
    uint32_t CountObjectsOfType(uint32_t typeMask) const;
    uint32_t CountRuntimeObjects(uint32_t typeMask) const;
    uint32_t CountChildObjects(uint32_t typeMask) const;
    uint32_t CountSavedRootObjects(uint32_t typeMask) const;
    // nextObjectID, then one more.
    uint32_t TakeNextObjectID() { return m_nextObjectID++; }
    // nextObjectID becomes one more than the largest scene identifier (1 when there is none); runtime
    // identifiers belong to the Game and are passed over.
    void RecomputeNextObjectID();
    // Objects whose identifier differs from the key they are held under take the key (correct, "Found bad
    // object SceneID, problem corrected") or are only reported ("... problem not corrected", false).
    bool CheckObjectIDs(bool correct);
    // The target and its group children, pairwise to any depth (up to the smaller child count), take the
    // source's identifiers.
    static void CopyObjectIDs(const Object* source, Object* target);
    // The source's lightmap (from its scene) and lightmap coordinate buffers go to the target, pairwise
    // through their group children.
    static void CopyBakedLighting(const Object* source, Object* target);
    // A new model (retained) of the saved root objects: a group of them for two or more, the object's own for
    // one; null with a warning when there is none, the one has a model already or the model cannot be made.
    ObjectModel* CreateObjectModel();
    // The name without its trailing " (n)" part; "New Object" for the empty name.
    String MakeUniqueObjectName(const String& name);
    // Objects keep no names at run time: nothing matches. False.
    bool FindObjectsByName(uint32_t typeMask, const String& name, Array<Object*>& list, bool caseSensitive);
    // A sphere holding the bounding spheres of the objects of the mask (the active camera left out when
    // asked); all zeros without one.
    Sphere ComputeBoundingSphere(uint32_t typeMask, bool excludeActiveCamera);
    // The Kernel's SceneFactory.
    static SceneFactory* GetSceneFactory();

    // --- Terrain ---
    // Replaces the terrain by a new empty one (kMemoryTagTerrain) given this scene; false when memory runs out.
    bool CreateTerrain();
    void DestroyTerrain();
    Terrain* GetTerrain() const { return m_terrain; }

    // --- Scene file (Scene_File.cpp) and rendering-setting setters (Scene_Settings.cpp) ---
    // The file version written; newer files are read as far as this one goes, after a warning.
    static constexpr uint8_t kFileVersion = 42;
    // The sky box faces in the slot order of GetSkyBoxMap (the file and the scripts list them otherwise).
    enum SkyBoxFace : uint32_t {
        kSkyBoxRight, kSkyBoxLeft, kSkyBoxTop, kSkyBoxBottom, kSkyBoxBack, kSkyBoxFront
    };
    // Data root + the name's folder (up to its last '/') + the factory's folder + the rest of the name + ".scn".
    String GetFilePath() const;
    // Opens the scene's file and reads its magic (giving the flavour) and version; the file stays open at the
    // body. False for an empty or unsafe name, a missing file, a bad magic or a cut header.
    bool ReadFile(File& file, uint8_t& version);
    // Reads the body of a file of that version into a cleared scene, resources relative to the name's folder.
    // A read past the content ends the body ("Scene file '%s' is cut short") and keeps what was read. True.
    bool ReadContent(File& file, uint8_t version);
    // The object sections (count, then one section per root object) and the seven lists of old files; an
    // identifier taken or 0 gets a new one ("Changed ID of object '%s' to %#.8x"). Tags: tag and identifier
    // pairs, a pair naming no object dropped. False when the data ends inside them.
    bool ReadObjects(File& file);
    bool ReadObjectList(File& file);
    bool ReadTags(File& file);
    // Adds objects read from a file (taking over their creation references) under their own identifiers,
    // then gives those that clashed new ones, nextObjectID following the largest scene identifier. A group
    // whose child clashed keeps its identifier and the children already added; only the rest of its children
    // take new identifiers. The lists of old files log the change without the new identifier.
    void AddReadObjects(const Array<Object*>& objects, bool isOldList = false);
    // Writes the file (an empty path: GetFilePath) in the scene's flavour and the current version; logs "Saved
    // scene '%s' ( %d objects )". False for an empty or unsafe name or a file that could not be written.
    bool Save(const String& path);
    bool WriteContent(File& file);
    // The first section: every resource the objects and the scene's own fields name (model content, terrain
    // left out), a name's import marker dropped. ReadResourceReferences appends the section of a file open at
    // its body and leaves the file where it was; false when the section is broken (nothing is appended then).
    bool WriteResourceReferences(File& file);
    bool ReadResourceReferences(File& file, uint8_t version, ResourceRefArray& list);
    // Root objects that are neither runtime nor transient, each in its own section; tags with identifiers.
    bool WriteObjects(File& file);
    bool WriteTags(File& file);
    // Objects held minus runtime and transient ones: what a save writes, children included.
    uint32_t GetSavedObjectCount() const;
    // The ocean section: 22 fields written; read by the file's version, the foam map loaded by name.
    bool SaveOcean(File& file);
    bool LoadOcean(File& file, uint8_t version);
    // Clamped setters keep each value in its range (NaN gives the low bound; the sample count steps to 8,
    // 16, 24 or 32, NaN giving 32); the other setters store the value.
    void SetBackgroundTextureUVOffset(const Vector2& offset) { m_settings.backgroundTextureUVOffset = offset; }
    void SetBackgroundTextureUVScale(const Vector2& scale) { m_settings.backgroundTextureUVScale = scale; }
    void SetBackgroundTextureAddressingModeU(uint8_t mode) { m_settings.backgroundTextureAddressingModeU = mode; }
    void SetBackgroundTextureAddressingModeV(uint8_t mode) { m_settings.backgroundTextureAddressingModeV = mode; }
    void SetBackgroundTextureFilteringMode(uint8_t mode) { m_settings.backgroundTextureFilteringMode = mode; }
    void SetSkyBoxColor(uint32_t color) { m_settings.skyBoxColor = color; }
    void SetColorGradingFilteringMode(uint8_t mode) { m_settings.colorGradingFilteringMode = mode; }
    void SetAmbientOcclusionSampleCount(float count);
    void SetAmbientOcclusionColorR(float value);
    void SetAmbientOcclusionColorG(float value);
    void SetAmbientOcclusionColorB(float value);
    void SetAmbientOcclusionDepthBias(float value);
    void SetAmbientOcclusionDistance(float value);
    void SetAmbientOcclusionIntensity(float value);
    void SetAmbientOcclusionRangeStart(float value);
    void SetAmbientOcclusionRangeEnd(float value);
    void SetMonochromeFilterR(float value);
    void SetMonochromeFilterG(float value);
    void SetMonochromeFilterB(float value);
    void SetMonochromeFilterA(float value);
    void SetGammaCorrection(float value);
    void SetColorContrast(float value);
    void SetColorGradingFadeTime(float value);
    void SetColorGradingIntensity(float value);
    void SetColorSaturationR(float value);
    void SetColorSaturationG(float value);
    void SetColorSaturationB(float value);
    void SetColorSaturationA(float value);
    void SetColorLevelsR(float value);
    void SetColorLevelsG(float value);
    void SetColorLevelsB(float value);
    void SetColorLevelsA(float value);
    void SetBloomMotionBlurFactor(float value);
    void SetBloomColoring(float value);
    void SetBloomScale(float value);
    void SetBloomThreshold(float value);
    void SetBloomIntensity(float value);
    void SetAuxEffectIntensity(float value);
    // Index 0 to 6; other indices change nothing.
    void SetAuxEffectParameter(uint32_t index, float value);
    void SetSkyBoxFrontMap(GFXTexture* texture) { SetSkyBoxMap(kSkyBoxFront, texture); }
    void SetSkyBoxRightMap(GFXTexture* texture) { SetSkyBoxMap(kSkyBoxRight, texture); }
    void SetSkyBoxBackMap(GFXTexture* texture) { SetSkyBoxMap(kSkyBoxBack, texture); }
    void SetSkyBoxLeftMap(GFXTexture* texture) { SetSkyBoxMap(kSkyBoxLeft, texture); }
    void SetSkyBoxTopMap(GFXTexture* texture) { SetSkyBoxMap(kSkyBoxTop, texture); }
    void SetSkyBoxBottomMap(GFXTexture* texture) { SetSkyBoxMap(kSkyBoxBottom, texture); }
    GFXTexture* GetSkyBoxFrontMap() const { return m_skyBoxMaps[kSkyBoxFront]; }
    GFXTexture* GetSkyBoxRightMap() const { return m_skyBoxMaps[kSkyBoxRight]; }
    GFXTexture* GetSkyBoxBackMap() const { return m_skyBoxMaps[kSkyBoxBack]; }
    GFXTexture* GetSkyBoxLeftMap() const { return m_skyBoxMaps[kSkyBoxLeft]; }
    GFXTexture* GetSkyBoxTopMap() const { return m_skyBoxMaps[kSkyBoxTop]; }
    GFXTexture* GetSkyBoxBottomMap() const { return m_skyBoxMaps[kSkyBoxBottom]; }

    // --- Managers (null when their allocation failed) ---
    SceneSoundManager* GetSoundManager() const { return m_soundManager; }
    SceneNavigationManager* GetNavigationManager() const { return m_navigationManager; }
    SceneDynamicsManager* GetDynamicsManager() const { return m_dynamicsManager; }
    SceneLightmapManager* GetLightmapManager() const { return m_lightmapManager; }
    SceneSectorManager* GetSectorManager() const { return m_sectorManager; }

    // --- Work lists of the queries, the sensors and the update ---
    Array<Object*, kMemoryTagObjects>& GetScratchObjects() { return m_scratchObjects; }
    Array<Object*, kMemoryTagObjects>& GetActiveSensorObjects() { return m_activeSensorObjects; }
    IntegerHashTable64<int8_t, kMemoryTagMisc>& GetSensorContacts() { return m_sensorContacts; }

    // --- The frame ---
    // --- The frame (Scene_Update.cpp) ---
    // Once per frame number (-1 always runs): a paused scene holds its objects' AI messages; a running one
    // activates, deactivates and updates its objects (distance to the active camera, frustum, zones, forced
    // inactivity) and advances the colour grading fade.
    void Update(float frameTime, int32_t frameNumber);
    // Pausing holds this scene's objects' messages at the next update; resuming re-queues them.
    void SetPaused(bool paused);
    bool IsPaused() const { return (m_stateFlags & kStatePaused) != 0; }
    // The transforms of every object without a parent, after moves and before drawing.
    void UpdateTransforms();
    void UpdateObjectSectors();
    // True when an enabled zone overlaps the object's world box (touching counts).
    bool IsInEnabledActivationZone(const Object* object) const;
    void DestroyAllActivationZones();
    void EnableActivationZone(const String& name, bool enable);
    bool IsActivationZoneEnabled(const String& name) const;
    void SetActivationZoneMin(const String& name, const Vector3& min);
    void SetActivationZoneMax(const String& name, const Vector3& max);
    const Buffer& GetHeldMessages() const { return m_heldMessages; }
    uint32_t GetUpdateCount() const { return m_updateCount; }
    int32_t GetLastUpdateFrame() const { return m_lastUpdateFrame; }

private:
    friend class SceneFactory;  // names temporary scenes without a name hash

    void SetAllSettingsFrom(const Scene& source);
    // One tag entry less: the tables' entries at the two indices go and the object's reference is released.
    void RemoveTagEntries(uint32_t tagIndex, uint32_t objectIndex);
    // Copies the source's objects without a parent under their identifiers, with tags, camera and lightmaps.
    void CopyObjectsFrom(const Scene& source);
    bool SearchReferencedResourcesFiltered(uint32_t typeMask, uint32_t kind, const String& filter,
                                           ResourceRefArray& list, bool caseSensitive, bool prefixOnly);
    bool SearchReferencedModelsFiltered(uint32_t typeMask, const String& filter, Array<ObjectModel*>& list,
                                        bool caseSensitive, bool prefixOnly);
    // The distance-clipping fade of an object seen from the active camera.
    void UpdateDistanceFactorFromCamera(Object* object) const;

    String m_name;
    uint32_t m_nameHash;
    uint32_t m_nextObjectID;
    Object* m_activeCamera;
    ObjectTable m_objectsByID;
    StringHashTable<Object*, kMemoryTagObjects> m_objectsByTag;
    PointerHashTable<String, kMemoryTagObjects> m_tagsByObject;
    Array<Object*, kMemoryTagObjects> m_scratchObjects;
    Array<Object*, kMemoryTagObjects> m_activeSensorObjects;
    IntegerHashTable64<int8_t, kMemoryTagMisc> m_sensorContacts;
    Array<float, kMemoryTagObjects> m_sensorSweepKeys;  // the sensor sweep's sorted keys, kept between frames
    IntegerHashTable<uint32_t, kMemoryTagMisc> m_usersPresent;
    Array<Object*> m_terrainViewers;
    // Zones by name. A name without text (byte count 0) is another name than "" (the sorted table's key order).
    StringHashTable<ActivationZone, kMemoryTagNone> m_activationZones;
    KindSet m_objectsByType[kKindSetCount];
    SceneNavigationManager* m_navigationManager;
    SceneSectorManager* m_sectorManager;
    SceneSoundManager* m_soundManager;
    SceneDynamicsManager* m_dynamicsManager;
    SceneLightmapManager* m_lightmapManager;
    Terrain* m_terrain;
    OceanSettings m_ocean;
    GFXMeshInstance* m_oceanMesh;
    Object* m_oceanReflector;
    GFXTexture* m_oceanFoamMap;
    // Set by the main thread before a wave job is queued, cleared (release) by the job as its last act.
    std::atomic<uint8_t> m_oceanUpdatePending;
    struct OceanGrids;  // the spectra, transforms and normal map of a present ocean (Scene_Ocean.cpp)
    OceanGrids* m_oceanGrids;
    friend class SceneOceanUpdater;
    void FreeOcean(bool keepFoamMap);
    void CreateOceanMesh(bool programs);
    void CreateOceanReflector(bool useRefractionMap);
    bool LocateOceanPoint(float x, float z, uint32_t cell[4], float weight[2]);
    Settings m_settings;
    GFXTexture* m_colorGradingTexture;
    GFXTexture* m_previousColorGradingTexture;
    GFXTexture* m_skyBoxMaps[kSkyBoxFaceCount];
    GFXTexture* m_auxiliaryTexture;
    GFXPixelMap* m_backgroundPixelMap;
    GFXTexture* m_backgroundTexture;
    Buffer m_heldMessages;
    int32_t m_lastUpdateFrame;
    uint32_t m_stateFlags;
    uint8_t m_fileFlavour;
    uint8_t m_preloadSorted;
    uint8_t m_fileVersion;
    uint32_t m_preloadBudget;
    // The preload (Scene_Preload.cpp): the scene file's path while the FileManager fetches it, then the file
    // open at its body until Load; per resource kind the count created and the seconds it took.
    String m_preloadPath;
    File m_preloadFile;
    float m_preloadSeconds[kResourceTypeCount] = {};
    uint32_t m_preloadCounts[kResourceTypeCount] = {};
    Array<ResourceRef, kMemoryTagCache> m_preloadReferences;  // still to fetch, consumed from the end
    Array<ResourceRef, kMemoryTagCache> m_preloadFetching;    // files requested, created from the front
    Array<Resource*, kMemoryTagMisc> m_preloadedResources;
    Array<String, kMemoryTagMisc> m_preloadModelNames;        // model files still to scan
    Array<String, kMemoryTagMisc> m_modelNamesToLoad;
    Array<ObjectModel*, kMemoryTagMisc> m_loadedModels;
    // Preload steps (Scene_Preload.cpp).
    float UpdatePreloadingSceneFile();
    float UpdatePreloadingModelFile();
    void UpdatePreloadingResources();
    // Appends the references not listed yet, dropping names the path check refuses.
    void AddPreloadReferences(const ResourceRefArray& references);
    // The "Preloading statistics:" lines of a preload that reached its resources.
    void LogPreloadStatistics() const;
    uint32_t m_updateCount;
};

}  // namespace EngineCore
}  // namespace Nalvora
