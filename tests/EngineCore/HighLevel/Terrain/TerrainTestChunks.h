// Chunks for terrain fixtures: a chunk appended with its box and a flat grid of samples.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Terrain/Terrain.h"

namespace TerrainTestChunks {

using namespace Nalvora::EngineCore;

// Appends a chunk of the box with samplesPerSide x samplesPerSide samples at height 0 facing up; null when it
// cannot be made.
inline TerrainChunk* AddChunk(Terrain& terrain, const Box& box, uint8_t samplesPerSide) {
    uint32_t index = 0;
    if (!terrain.AddChunk(index)) return nullptr;
    TerrainChunk* chunk = terrain.GetChunk(index);
    chunk->SetBoundingBox(box);
    if (!chunk->GetGeometry().Resize(samplesPerSide)) return nullptr;
    chunk->GetGeometry().Fill(0.0f, Vector3(0.0f, 1.0f, 0.0f));
    return chunk;
}

}  // namespace TerrainTestChunks
