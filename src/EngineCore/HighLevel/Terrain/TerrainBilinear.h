// Bilinear lookup shared by the terrain's grids (chunk heights, mask maps, height maps): the cell that holds a
// position and the weights inside it, without half-cell offset.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {
namespace TerrainBilinear {

// Indices along one axis and the weight of the second one. A position at or past the last index takes the
// last sample with weight 1; one below 0 (or NaN) takes the first, so no index leaves [0, last].
struct Axis {
    uint32_t first;
    uint32_t second;
    float weight;
};

inline Axis Locate(float x, uint32_t last) {
    if (!(x > 0.0f)) x = 0.0f;
    Axis axis;
    axis.first = x >= static_cast<float>(last) ? last : static_cast<uint32_t>(x);
    axis.second = axis.first < last ? axis.first + 1 : last;
    axis.weight = axis.second == axis.first ? 1.0f : x - static_cast<float>(axis.first);
    return axis;
}

// The cell of a position: (i0, i1) along the first axis, (j0, j1) along the second.
struct Cell {
    uint32_t i0, i1, j0, j1;
    float ti, tj;

    // a at (i0, j0), b at (i1, j0), c at (i0, j1), d at (i1, j1).
    float Mix(float a, float b, float c, float d) const {
        return tj * (ti * d + (1.0f - ti) * c) + (1.0f - tj) * (ti * b + (1.0f - ti) * a);
    }
};

// x and y are positions in samples (a fraction times the axis's scale).
inline Cell Locate(float x, uint32_t lastI, float y, uint32_t lastJ) {
    const Axis i = Locate(x, lastI);
    const Axis j = Locate(y, lastJ);
    return Cell{i.first, i.second, j.first, j.second, i.weight, j.weight};
}

// A square grid of last + 1 samples per side addressed by fractions in [0, 1].
inline Cell Locate(uint32_t last, float fi, float fj) {
    return Locate(static_cast<float>(last) * fi, last, static_cast<float>(last) * fj, last);
}

// The four entries of a cell of a row-major grid n entries wide: a at (i0, j0), b at (i1, j0), c at (i0, j1),
// d at (i1, j1).
template <typename T>
struct Corners {
    Corners(const T* items, const Cell& cell, uint32_t n)
        : a(items[cell.j0 * n + cell.i0]),
          b(items[cell.j0 * n + cell.i1]),
          c(items[cell.j1 * n + cell.i0]),
          d(items[cell.j1 * n + cell.i1]) {}
    const T& a;
    const T& b;
    const T& c;
    const T& d;
};

}  // namespace TerrainBilinear
}  // namespace EngineCore
}  // namespace Nalvora
