// Reads arbitrary bytes as a mesh file: the mesh's fields, its subset records with their vertex and index buffer
// records, levels of detail and joints, and the skeleton name (asked of the resource factory, which finds none);
// then the geometry operations, morphing and face reduction run on whatever subsets were read, indices naming no
// vertex included, and the vertex buffers' layout changes. The joint limit that loads apply follows the input's
// size, so every limit is reached.
#include <cstddef>
#include <cstdint>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    Resource* mesh = FuzzSupport::NewServedResource<Resource>(kResourceTypeMesh,
                                                              "Resources/Meshes/Fuzz.msh", data, size);
    if (mesh == nullptr) return 0;
    GFXVertexBuffer::SetDefaultMaxJointsPerVertex(static_cast<uint8_t>(1 + size % 4));
    mesh->LoadAndNotify();
    GFXMesh* loaded = static_cast<GFXMesh*>(mesh);
    for (uint32_t i = 0; i < loaded->GetSubsetCount(); ++i) {
        GFXMeshSubset* subset = loaded->GetSubset(i);
        subset->ComputeVertexTangents();
        subset->SelectLODIndexBuffer(0.25f);
        subset->SmoothNormalsByAngle(1.0f);
        subset->MorphVertices(loaded->GetSubset(0), subset, 0.5f, true, true, true, 0.0f);
        subset->MorphVertices(subset, loaded->GetSubset(0), 0.0f, true, false, false, 0.25f);
        subset->ReduceFaces(0.5f, 0.5f);
    }
    loaded->ComputeSmoothNormals();
    loaded->ComputeBoxMappingTexCoords(0.5f);
    loaded->ComputeFaceNormals();
    loaded->Optimize();
    for (uint32_t i = 0; i < loaded->GetSubsetCount(); ++i) {
        GFXVertexBuffer* vertices = loaded->GetSubset(i)->GetVertexBuffer();
        if (vertices == nullptr) continue;
        vertices->LimitJointsPerVertex(2);
        vertices->SetFixedPoint(true);
        vertices->FlipTexCoords(true, true);
        vertices->SetFixedPoint(false);
        vertices->ConvertFormat(kGFXVertexFormatPositionNormalTexCoord);
        vertices->ConvertFormat(kGFXVertexFormatTexCoordNormalPosition);
        vertices->ConvertFormat(kGFXVertexFormatTexCoordColorPosition);
    }
    mesh->Release();
    GFXVertexBuffer::SetDefaultMaxJointsPerVertex(4);
    return 0;
}
