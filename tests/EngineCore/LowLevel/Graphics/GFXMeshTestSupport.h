// Meshes built in memory for tests: a subset of given corners, drawn as one primitive kind, with an optional
// 32-bit index buffer; the buffers hold their processor copy only, so no graphic device is needed.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace GFXMeshTestSupport {

using namespace Nalvora::EngineCore;

// Appends a subset holding the corners (position and colour vertices); indexed when indices are given. Null
// (with a test failure) when a buffer cannot be made.
inline GFXMeshSubset* AddMeshSubset(GFXMesh* mesh, const std::vector<Vector3>& corners,
                                    uint32_t primitive = kGFXPrimitiveTriangleList,
                                    const std::vector<uint32_t>& indices = {}) {
    GFXMeshSubset* subset = mesh->AddSubset();
    GFXVertexBuffer* vertices = nullptr;
    if (subset == nullptr || !GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageCPUOnly, 0,
                                                      static_cast<uint32_t>(corners.size()), &vertices)) {
        ADD_FAILURE() << "mesh subset not made";
        return nullptr;
    }
    EXPECT_TRUE(vertices->Lock(kLockModeWrite, 0, 0, 0));
    for (size_t i = 0; i < corners.size(); ++i) {
        std::memcpy(vertices->GetLockPointer() + i * vertices->GetStride(), &corners[i], sizeof(Vector3));
    }
    vertices->Unlock();
    subset->SetVertexBuffer(vertices);
    vertices->Release();
    subset->SetPrimitiveType(primitive);
    if (!indices.empty()) {
        GFXIndexBuffer* buffer = nullptr;
        if (!GFXIndexBuffer::Create(4, kGFXBufferUsageCPUOnly, 0, static_cast<uint32_t>(indices.size()), &buffer)) {
            ADD_FAILURE() << "index buffer not made";
            return subset;
        }
        EXPECT_TRUE(buffer->Lock(kLockModeWrite, 0, 0, 0));
        std::memcpy(buffer->GetLockPointer(), indices.data(), indices.size() * sizeof(uint32_t));
        buffer->Unlock();
        subset->SetIndexBuffer(buffer);
        buffer->Release();
    }
    return subset;
}

// The twelve triangles of an axis-aligned box of the half sizes, centred on the origin, facing out.
inline std::vector<Vector3> BoxCorners(const Vector3& half) {
    const Vector3 p[8] = {
        {-half.x, -half.y, -half.z}, {half.x, -half.y, -half.z}, {half.x, half.y, -half.z}, {-half.x, half.y, -half.z},
        {-half.x, -half.y, half.z},  {half.x, -half.y, half.z},  {half.x, half.y, half.z},  {-half.x, half.y, half.z},
    };
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {3, 6, 2}, {3, 7, 6}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    std::vector<Vector3> corners;
    for (const auto& face : faces) {
        for (int k : face) corners.push_back(p[k]);
    }
    return corners;
}

}  // namespace GFXMeshTestSupport
