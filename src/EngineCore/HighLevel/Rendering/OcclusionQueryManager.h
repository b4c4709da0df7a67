// The occlusion query manager: hides from a camera the objects that its hardware occlusion queries found hidden
// behind others, with the settings the game and the scene give it.
//
// This version holds the settings and closes each view's batch of candidates; the query volumes and their
// results come with the hardware queries. Memory contract: owned by the renderer; holds nothing (a view's state
// lives in its camera's attributes). Main thread only.
#pragma once

namespace Nalvora {
namespace EngineCore {

class ObjectCameraAttributes;
class Renderer;

class OcclusionQueryManager {
public:
    OcclusionQueryManager() = default;
    OcclusionQueryManager(const OcclusionQueryManager&) = delete;
    OcclusionQueryManager& operator=(const OcclusionQueryManager&) = delete;

    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    Renderer* GetRenderer() const { return m_renderer; }

    // Hardware occlusion queries on or off (the game's hardware occlusion option); on at first.
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    // Whether the query volumes are drawn for inspection; off at first.
    void SetShowVolumes(bool show) { m_showVolumes = show; }
    bool GetShowVolumes() const { return m_showVolumes; }
    // Hidden results in a row before an object is hidden; 1 at first.
    void SetThreshold(unsigned threshold) { m_threshold = threshold; }
    unsigned GetThreshold() const { return m_threshold; }
    // Objects larger than this are never queried; 9999 at first.
    void SetPotentiallyOccludedObjectMaxSize(float size) { m_maxObjectSize = size; }
    float GetPotentiallyOccludedObjectMaxSize() const { return m_maxObjectSize; }

    // Reads the results of the camera's pending queries into its occluded-object table, in issue order. No query
    // is issued yet, so nothing is ever pending.
    void ReadResults(ObjectCameraAttributes* camera);
    // Issues the queries of the camera's candidates. Until the volumes are drawn, the candidates are dropped and
    // the batch is closed.
    void IssueQueries(ObjectCameraAttributes* camera);

private:
    Renderer* m_renderer = nullptr;
    bool m_enabled = true;
    bool m_showVolumes = false;
    unsigned m_threshold = 1;
    float m_maxObjectSize = 9999.0f;
};

}  // namespace EngineCore
}  // namespace Nalvora
