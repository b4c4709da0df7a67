// Coherent gradient noise in one, two and three dimensions and its fractal sums over octaves.
//
// Memory contract: four static tables (about 224 KiB), zero at load, filled once by InitNoiseTables; nothing
// is allocated. Before InitNoiseTables every noise function returns 0.
// Threads: InitNoiseTables runs once on the main thread before any worker exists (it reseeds the C library
// generator with srand(0)); afterwards the tables are read-only and every noise function may run on any
// thread.
#pragma once

namespace Nalvora {
namespace EngineCore {

// Builds the permutation and gradient tables from the C library generator after srand(0), so every run of
// the program builds the same tables. Returns true.
bool InitNoiseTables();

// --- Noise (0 at integer coordinates; repeats every 256 units along each axis) ---
float Noise1D(float x);
float Noise2D(float x, float y);
float Noise3D(float x, float y, float z);

// --- Fractal sums: Noise(p * f) / f for f = frequency, frequency / 2, ... while f >= 1 (the first octave is
// always taken). A frequency of 0 or a non-finite one gives 0. ---
float FractalNoise1D(float x, float frequency);
float FractalNoise2D(float x, float y, float frequency);
float FractalNoise3D(float x, float y, float z, float frequency);

}  // namespace EngineCore
}  // namespace Nalvora
