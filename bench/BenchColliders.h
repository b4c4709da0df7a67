// Box colliders for the physics benchmarks: the triangles of a box, an engine mesh of them (engine side) and
// the library's triangle mesh of the same triangles placed in a space (reference side).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <ode/ode.h>

#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace BenchColliders {

using Nalvora::EngineCore::GFXMesh;
using Nalvora::EngineCore::GFXMeshSubset;
using Nalvora::EngineCore::GFXVertexBuffer;
using Nalvora::EngineCore::Vector3;

// The twelve triangles of a box of the half sizes around the origin, facing out.
inline std::vector<Vector3> BoxCorners(const Vector3& h) {
    const Vector3 p[8] = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z},
                          {-h.x, -h.y, h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z},  {-h.x, h.y, h.z}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {3, 6, 2}, {3, 7, 6}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    std::vector<Vector3> corners;
    for (const auto& face : faces) {
        for (int k : face) corners.push_back(p[k]);
    }
    return corners;
}

inline GFXMesh* BoxMesh(const Vector3& half) {
    const std::vector<Vector3> corners = BoxCorners(half);
    GFXMesh* mesh = GFXMesh::Create();
    GFXMeshSubset* subset = mesh != nullptr ? mesh->AddSubset() : nullptr;
    GFXVertexBuffer* vertices = nullptr;
    if (subset == nullptr || !GFXVertexBuffer::Create(Nalvora::EngineCore::kGFXVertexFormatPositionColor, Nalvora::EngineCore::kGFXBufferUsageCPUOnly, 0,
                                                      static_cast<uint32_t>(corners.size()), &vertices) ||
        !vertices->Lock(Nalvora::EngineCore::kLockModeWrite, 0, 0, 0)) {
        std::abort();
    }
    for (size_t i = 0; i < corners.size(); ++i) {
        std::memcpy(vertices->GetLockPointer() + i * vertices->GetStride(), &corners[i], sizeof(Vector3));
    }
    vertices->Unlock();
    subset->SetVertexBuffer(vertices);
    vertices->Release();
    subset->SetPrimitiveType(Nalvora::EngineCore::kGFXPrimitiveTriangleList);
    return mesh;
}

// A triangle mesh of the library built from the same corners, placed at the position (reference side).
struct BareMesh {
    BareMesh(dSpaceID space, const Vector3& half, const Vector3& at) : corners(BoxCorners(half)) {
        for (uint32_t i = 0; i < corners.size(); ++i) indices.push_back(i);
        data = dGeomTriMeshDataCreate();
        dGeomTriMeshDataBuildSingle(data, corners.data(), sizeof(Vector3), static_cast<int>(corners.size()),
                                    indices.data(), static_cast<int>(indices.size()), 3 * sizeof(uint32_t));
        geom = dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
        dGeomSetPosition(geom, at.x, at.y, at.z);
    }
    ~BareMesh() {
        dGeomDestroy(geom);
        dGeomTriMeshDataDestroy(data);
    }
    std::vector<Vector3> corners;
    std::vector<uint32_t> indices;
    dTriMeshDataID data;
    dGeomID geom;
};

// The nearest contact of a ray among the geometries dSpaceCollide2 hands over: start `depth` at the ray's length.
struct NearestContact {
    dReal depth;
    static void Near(void* data, dGeomID a, dGeomID b) {
        NearestContact* nearest = static_cast<NearestContact*>(data);
        dContactGeom contact;
        if (dCollide(a, b, 1, &contact, sizeof(dContactGeom)) > 0 && contact.depth < nearest->depth) {
            nearest->depth = contact.depth;
        }
    }
};

}  // namespace BenchColliders
