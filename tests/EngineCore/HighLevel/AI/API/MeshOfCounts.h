// A mesh built in memory for the shape tests: one subset per (vertex count, index count) pair, each with its
// vertex buffer (position, normal, texture coordinates) and, for an index count above 0, its 2-byte index buffer;
// the buffers live in memory only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

// The new mesh, whose one reference the caller releases.
inline Nalvora::EngineCore::GFXMesh* MakeMeshOfCounts(const std::vector<std::pair<uint32_t, uint32_t>>& subsets) {
    using namespace Nalvora::EngineCore;
    GFXMesh* mesh = GFXMesh::Create();
    for (const auto& counts : subsets) {
        GFXMeshSubset* subset = mesh->AddSubset();
        GFXVertexBuffer* vertices = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0,
                                            counts.first, &vertices));
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        if (counts.second > 0) {
            GFXIndexBuffer* indices = nullptr;
            EXPECT_TRUE(GFXIndexBuffer::Create(2, kGFXBufferUsageCPUOnly, 0, counts.second, &indices));
            subset->SetIndexBuffer(indices);
            indices->Release();
        }
    }
    return mesh;
}
