// The script package "mesh": scripts read and build the geometry of meshes through mesh handles: subsets, their
// vertex and index buffers with levels of detail, raw vertex and index access between a lock and an unlock,
// generated normals and tangents, morphs between meshes, and bounding volumes.
//
// A stateless singleton over static tables, made by InitScriptAPIPackages. Main thread only (inside AI calls).
#pragma once

#include "EngineCore/HighLevel/AI/API/ScriptAPI.h"

namespace Nalvora {
namespace EngineCore {

class AIScriptAPI_Mesh : public StaticScriptAPIPackage {
public:
    static AIScriptAPI_Mesh& GetInstance();

private:
    AIScriptAPI_Mesh();
};

}  // namespace EngineCore
}  // namespace Nalvora
