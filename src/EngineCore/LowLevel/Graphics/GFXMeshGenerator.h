// Procedural geometry: each builder fills one mesh subset (or adds subsets to a mesh) with a vertex buffer of a
// fixed layout and its primitive type and, for triangle shapes, has the subset compute face normals, an index
// buffer and merged vertices. Shapes of fixed layout (axes, line, box corners, box, sky box, the built-in model,
// the warped grid) are in GFXMeshGenerator.cpp, shapes of revolution in GFXMeshGenerator_Revolution.cpp, planes
// and height maps (the one build that reports progress) in GFXMeshGenerator_Planes.cpp.
//
// Memory contract: the generator keeps nothing between builds; every vertex count is fixed before its buffer is
// created (one allocation and one upload per shape), and the subset owns the buffer once it is attached. A build
// that cannot create its buffer returns false and leaves the subset as it was; subsets it already added to a mesh
// stay there. Builds run on the calling thread (in practice the main thread); the progress callbacks of
// BuildHeightMap run synchronously inside the build.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Text/ProgressData.h"

namespace Nalvora {
namespace EngineCore {

class GFXMesh;
class GFXMeshSubset;
class GFXVertexBuffer;

class GFXMeshGenerator : public ProgressData {
public:
    // The one generator, made on first use and destroyed at exit.
    static GFXMeshGenerator* GetInstance();

    // --- Fixed shapes ---
    // Three segments of length 2 through the origin along x, y and z (format 20, line list).
    bool BuildAxes(GFXMeshSubset* subset);
    // The segment (0, 0, 0)-(1, 1, 1) (format 20, line list).
    bool BuildLine(GFXMeshSubset* subset);
    // Three segments a quarter of the edge long at each corner of the box centre +- size / 2 (format 1, line
    // list).
    bool BuildBoxCorners(GFXMeshSubset* subset, const Vector3& size, const Vector3& centre);
    // The box centre +- size / 2 facing outward, 12 triangles (format 1, triangle list).
    bool BuildBox(GFXMeshSubset* subset, const Vector3& size, const Vector3& centre);
    // Six new subsets of the mesh, the faces of the box +- size / 2 seen from inside: front (z -), right, back,
    // left, top, bottom.
    bool BuildSkyBox(GFXMesh* mesh, const Vector3& size);
    // One new subset holding the built-in model, 370 triangles with their own normals.
    bool BuildBuiltinModel(GFXMesh* mesh);
    // One new subset holding a 16 x 16 grid in the plane z = 0 whose lines are warped by a sine.
    bool BuildWarpedGrid(GFXMesh* mesh);

    // --- Shapes of revolution (counts are 0 to 255; a count of 0 gives an empty buffer) ---
    // A torus about the z axis, majorSegments around it and minorSegments around its tube.
    bool BuildTorus(GFXMeshSubset* subset, float majorRadius, float minorRadius, uint8_t majorSegments,
                    uint8_t minorSegments);
    // A disc of 32 triangles in the plane z = 0 facing +z.
    bool BuildDisc(GFXMeshSubset* subset, float radius);
    // A closed line strip of 33 vertices in the plane z = 0 (format 5).
    bool BuildCircle(GFXMeshSubset* subset, float radius);
    // A sphere of segments x segments latitude-longitude quads, normals smoothed at shared positions.
    bool BuildSphere(GFXMeshSubset* subset, const Vector3& centre, float radius, uint8_t segments);
    // The half z >= centre.z of the sphere; an odd count makes (segments + 1) / 2 strips, and the buffer holds
    // them all.
    bool BuildHalfSphere(GFXMeshSubset* subset, const Vector3& centre, float radius, uint8_t segments);
    // A cylinder from the base centre along the axis, with optional caps at the base and the top.
    bool BuildCylinder(GFXMeshSubset* subset, float radius, float height, const Vector3& axis, const Vector3& base,
                       uint8_t slices, uint8_t stacks, uint8_t baseCap, uint8_t topCap);
    // A cone from the base centre to the apex at height along the axis, normals smoothed below 45 degrees.
    // False, the subset untouched, for 0 stacks without cap.
    bool BuildCone(GFXMeshSubset* subset, float radius, float height, const Vector3& axis, const Vector3& base,
                   uint8_t slices, uint8_t stacks, uint8_t baseCap);

    // --- Planes and height maps ---
    // A plane of sizeU x sizeV around the centre, in cells of four triangles around their centres facing
    // U x V; the last row and column may be narrower. False for a size or cell size of 0 or below, or not
    // finite, and for more vertices than a buffer can hold.
    bool BuildPlane(GFXMeshSubset* subset, const Vector3& centre, const Vector3& directionU,
                    const Vector3& directionV, float sizeU, float sizeV, float cellSize);
    // A new subset holding the unit plane in z = 0 facing +z.
    bool BuildUnitPlane(GFXMesh* mesh);
    // New subsets holding the height map of width x height byte samples (row-major), chunkSize x chunkSize cells
    // each, scaled by scale (cell size x, sample height y, cell size z), facing +y; reports its progress. False
    // for a missing or zero argument (nothing notified) and when a buffer cannot be created.
    bool BuildHeightMap(GFXMesh* mesh, const Vector3& scale, uint32_t width, uint32_t height, const uint8_t* samples,
                        uint32_t chunkSize);
    // The current step of the progress, then a notification.
    void SetProgress(uint32_t step) { SetCurrent(step); }
    // The stage of the progress: 0 while the height map's cells are written, 1 for its normal and index passes.
    uint32_t GetStage() const { return m_value; }
    void SetStage(uint32_t stage) {
        m_value = stage;
        CallCallbacks();
    }

    // Test seam: called with every buffer a builder has filled, before it is attached and before the steps after
    // filling change it (null stops the calls).
    using FillObserver = void (*)(const GFXVertexBuffer* buffer, void* data);
    static void SetFillObserverForTests(FillObserver observer, void* data);
    static void NotifyFilled(const GFXVertexBuffer* buffer);
};

}  // namespace EngineCore
}  // namespace Nalvora
