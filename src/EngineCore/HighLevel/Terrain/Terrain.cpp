// The terrain's copy and model search.
#include "EngineCore/HighLevel/Terrain/Terrain.h"

namespace Nalvora {
namespace EngineCore {

bool Terrain::CopyFrom(const Terrain& source) {
    m_flags = source.m_flags;
    m_boundingBox = source.m_boundingBox;
    return true;
}

bool Terrain::SearchReferencedModels(uint32_t /*typeMask*/, Array<ObjectModel*>& /*list*/) const {
    // No vegetation layer exists yet, so no model is referenced.
    return false;
}

}  // namespace EngineCore
}  // namespace Nalvora
