// The occlusion query manager's batches: each view's candidates are taken and the batch is closed.
#include "EngineCore/HighLevel/Rendering/OcclusionQueryManager.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"

namespace Nalvora {
namespace EngineCore {

void OcclusionQueryManager::ReadResults(ObjectCameraAttributes* /*camera*/) {}

void OcclusionQueryManager::IssueQueries(ObjectCameraAttributes* camera) {
    if (camera == nullptr || camera->AreOcclusionResultsPending()) return;
    camera->GetOcclusionCandidates().RemoveAll(false);
    camera->SetOcclusionBatchRequested(false);
}

}  // namespace EngineCore
}  // namespace Nalvora
