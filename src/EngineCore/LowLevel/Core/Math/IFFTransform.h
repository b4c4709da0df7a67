// Two-dimensional inverse FFT of a square complex grid with a checkerboard sign flip of the real result,
// and the mapping of that result into [0, 1].
//
// Memory contract: Init allocates the real and imaginary grids of N x N floats as Arrays of MemoryTag 0
// (replacing earlier grids); Compute and Normalize allocate nothing; the destructor frees the grids. The
// input grid belongs to the caller and must hold N x N values while Compute runs.
// Threads: no lock; one thread at a time per object (the owner may size it on one thread and compute on
// another, as long as it waits for the computing thread before it re-sizes or destroys the object).
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"

namespace Nalvora {
namespace EngineCore {

class IFFTransform {
public:
    // One complex value of the input grid.
    struct Complex {
        float real;
        float imaginary;
    };

    IFFTransform();
    ~IFFTransform();
    IFFTransform(const IFFTransform&) = delete;
    IFFTransform& operator=(const IFFTransform&) = delete;

    // False, with nothing changed, unless n is a power of two (1, 2, 4, ...) whose grid fits in memory;
    // otherwise frees the grids, sets the size and allocates both grids. False when an allocation fails,
    // leaving no grid and the size -1.
    bool Init(int32_t n);
    // False for null; otherwise keeps the pointer (cells row by row, row * N + column).
    bool SetInput(const Complex* grid);

    // Unscaled inverse transform v(r, c) = sum X(k, l) e^(+2 pi i (kr + lc) / N) into the grids, then the
    // real value of every cell whose row + column is even is negated. False without grids or input.
    bool Compute();
    // Maps every real value v to (v + a) / (2a) clamped to [0, 1]. A range of 0 means automatic: a is the
    // largest magnitude met so far by automatic normalisation (the peak, which never decreases) plus 1e-6;
    // any other range is used as it is. False without grids.
    bool Normalize(float range);

    // Real value of a cell; 0 outside the grid or without grids.
    float GetValue(int32_t row, int32_t column) const;
    float GetPeak() const { return m_peak; }
    int32_t GetSize() const { return m_size; }
    // Grids read directly by the caller (null before a successful Init).
    const float* GetReal() const { return m_real.GetItems(); }
    const float* GetImaginary() const { return m_imaginary.GetItems(); }

private:
    void FreeGrids();

    const Complex* m_input;
    Array<float, kMemoryTagNone> m_real;
    Array<float, kMemoryTagNone> m_imaginary;
    int32_t m_size;
    float m_peak;
};

}  // namespace EngineCore
}  // namespace Nalvora
