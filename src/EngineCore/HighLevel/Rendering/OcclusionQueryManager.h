// The occlusion query manager: hides from a camera the objects that its hardware occlusion queries found hidden
// behind others. After a view's opaque draws it draws each candidate's world box into the depth buffer inside a
// query of its own, all in one device call; one or more frames later it reads the sample counts back into the
// camera's table of consecutive occluded batches, which the renderer consults to skip objects.
//
// Memory contract: owned by the renderer. At construction it makes a temporary box mesh and volume material (one
// reference each, released by the destructor). Its two batch arrays (kMemoryTagNone) grow to the largest batch
// and keep their storage; a view's own state (candidates, tables, query pool) lives in its camera's attributes.
// Once warm, issuing and reading a batch allocates nothing. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"

namespace Nalvora {
namespace EngineCore {

class GFXMaterial;
class GFXMesh;
class Object;
class ObjectCameraAttributes;
class Renderer;

class OcclusionQueryManager {
public:
    // Makes the unit box mesh and the volume material; a resource that cannot be made stays null and the manager
    // then never issues queries.
    OcclusionQueryManager();
    // Releases the box mesh and the volume material.
    ~OcclusionQueryManager();
    OcclusionQueryManager(const OcclusionQueryManager&) = delete;
    OcclusionQueryManager& operator=(const OcclusionQueryManager&) = delete;

    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    Renderer* GetRenderer() const { return m_renderer; }

    // --- Settings ---
    // Occlusion culling on or off (the game's hardware occlusion option); on at first. Turned off, each camera's
    // occluded table is emptied at its next IssueQueries.
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    // Whether the query volumes are drawn visibly (colour and depth written); off at first. A change sets the
    // volume material's depth-write flag with it.
    void SetShowVolumes(bool show);
    bool GetShowVolumes() const { return m_showVolumes; }
    // The renderer skips an object found occluded in more consecutive batches than this; 1 at first.
    void SetOccludedBatchThreshold(uint32_t threshold) { m_occludedBatchThreshold = threshold; }
    uint32_t GetOccludedBatchThreshold() const { return m_occludedBatchThreshold; }
    // Objects whose bounding-sphere radius is above half of this are never queried; 9999 at first.
    void SetPotentiallyOccludedObjectMaxSize(float size) { m_potentiallyOccludedObjectMaxSize = size; }
    float GetPotentiallyOccludedObjectMaxSize() const { return m_potentiallyOccludedObjectMaxSize; }

    // --- Batches ---
    // Reads the camera's pending results in batch order without waiting: a box that drew a sample clears its
    // object's occluded count, one that drew none adds 1 to it. A result not yet available leaves the batch
    // pending, to be resumed at the same entry next frame; once all are read the batch is closed.
    void ReadResults(ObjectCameraAttributes* camera);
    // Draws the camera's candidates' boxes in one query each (once per object, only objects small enough) and
    // forgets the occluded counts of objects left out of the batch; empties the candidates. Nothing while the
    // camera's last batch is pending. The caller sets the colour and depth writes around it.
    void IssueQueries(ObjectCameraAttributes* camera);
    // Draws one object's box with the volume material, outside any query.
    void DrawVolume(Object* object);

    GFXMesh* GetBoxMesh() const { return m_boxMesh; }
    GFXMaterial* GetVolumeMaterial() const { return m_volumeMaterial; }

private:
    // The world matrix that turns the unit box into the object's world box.
    static Matrix44 MakeVolumeMatrix(const Object* object);
    // Makes the box subset and volume material the device's current draw inputs.
    bool BindVolumeDraw();
    // Empties the camera's occluded table, or removes from it every object the last batch did not query.
    static void ForgetUnqueriedObjects(ObjectCameraAttributes* camera);

    Renderer* m_renderer = nullptr;
    bool m_enabled = true;
    bool m_showVolumes = false;
    uint32_t m_occludedBatchThreshold = 1;
    float m_potentiallyOccludedObjectMaxSize = 9999.0f;
    GFXMesh* m_boxMesh = nullptr;
    GFXMaterial* m_volumeMaterial = nullptr;
    Array<uint32_t> m_batchQueryIds;
    Array<Matrix44> m_batchVolumeMatrices;
};

}  // namespace EngineCore
}  // namespace Nalvora
