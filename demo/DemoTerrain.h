// The demo's small terrain, shared by the demo writer and the player tests' terrain pack writer: a one-colour DDS
// texture under Resources/Textures of the stage, and a terrain of 4 x 4 square chunks with a hill in its middle,
// each chunk and every node of its tree naming that texture. Unlit, it shows by its emissive colour alone: half of
// white, which the device's doubling of the colours it computes brings to the texture's own colour. Lit, the
// scene's lights shade its slopes over a dim emissive floor.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"

namespace DemoTerrain {

using namespace Nalvora::EngineCore;

// Resources/Textures/NAME.dds under the stage: 16 x 16 uncompressed 24-bit pixels of the colour (r, g, b).
inline bool WriteTexture(const std::string& stage, const char* name, const uint8_t rgb[3]) {
    std::error_code error;
    std::filesystem::create_directories(stage + "Resources/Textures", error);
    std::ofstream out(stage + "Resources/Textures/" + name + ".dds", std::ios::binary);
    const uint32_t side = 16;
    uint32_t header[32] = {};
    header[0] = 0x20534444u;              // "DDS "
    header[1] = 124;                      // header size
    header[2] = 0x1007u | 0x8u;           // caps, height, width, pixel format, pitch
    header[3] = side;                     // height
    header[4] = side;                     // width
    header[5] = side * 3;                 // pitch
    header[7] = 1;                        // levels
    header[19] = 32;                      // pixel format size
    header[20] = 0x40u;                   // RGB
    header[22] = 24;                      // bits per pixel
    header[23] = 0xFF0000u;
    header[24] = 0x00FF00u;
    header[25] = 0x0000FFu;
    header[27] = 0x1000u;                 // texture
    out.write(reinterpret_cast<const char*>(header), sizeof(header));
    for (uint32_t i = 0; i < side * side; ++i) {
        const char bgr[3] = {static_cast<char>(rgb[2]), static_cast<char>(rgb[1]), static_cast<char>(rgb[0])};
        out.write(bgr, 3);
    }
    return static_cast<bool>(out);
}

// The scene's new terrain: 4 x 4 chunks of `size` units from (minX, minZ) on the plane y = base, 9 x 9 samples
// each, rising smoothly by `hill` towards the middle; every chunk and node names the texture. `lit`: the scene's
// dynamic lights shade it.
inline bool AddTerrain(Scene& scene, float minX, float minZ, float size, float base, float hill, const char* texture,
                       bool lit = false) {
    if (!scene.CreateTerrain()) return false;
    Terrain* terrain = scene.GetTerrain();
    terrain->SetNodeMeshResolution(8);
    // Emissive, ambient, diffuse and specular colours.
    terrain->SetColour0(lit ? 0x202020FFu : 0x808080FFu);
    terrain->SetColour1(0x000000FFu);
    terrain->SetColour2(lit ? 0x909090FFu : 0x000000FFu);
    terrain->SetColour3(0x000000FFu);
    if (lit) terrain->SetFlags(terrain->GetFlags() | Terrain::kFlagChunksDynamicallyLit);
    const uint8_t n = 9;
    const float centreX = minX + 2.0f * size;
    const float centreZ = minZ + 2.0f * size;
    const float reach = 2.0f * size;
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t column = 0; column < 4; ++column) {
            const float x0 = minX + column * size;
            const float z0 = minZ + row * size;
            uint32_t index = 0;
            if (!terrain->AddChunk(index)) return false;
            TerrainChunk* chunk = terrain->GetChunk(index);
            chunk->SetBoundingBox(Box(Vector3(x0, base, z0), Vector3(x0 + size, base, z0 + size)));
            if (!chunk->GetGeometry().Resize(n)) return false;
            chunk->GetGeometry().Fill(base, Vector3(0.0f, 1.0f, 0.0f));
            chunk->GetObject()->GetTransform().SetTranslation(Vector3(x0 + 0.5f * size, 0.0f, z0 + 0.5f * size),
                                                              kGlobalSpace);
            chunk->SetFileName0(String(texture));
            // Sample (i, j): i along z, j along x.
            TerrainChunkHeightGrid& grid = chunk->GetGeometry();
            for (uint8_t j = 0; j < n; ++j) {
                for (uint8_t i = 0; i < n; ++i) {
                    const float dx = (x0 + size * j / (n - 1) - centreX) / reach;
                    const float dz = (z0 + size * i / (n - 1) - centreZ) / reach;
                    const float d2 = dx * dx + dz * dz;
                    const float fall = d2 < 1.0f ? 1.0f - d2 : 0.0f;
                    grid.SetSampleHeight(i, j, base + hill * fall * fall);
                    // The slope of the hill at the sample: the grid's own recomputation would take its samples a
                    // whole unit apart, where these lie size / 8 apart.
                    const float slope = -4.0f * hill * fall / reach;
                    Vector3 normal(-slope * dx, 1.0f, -slope * dz);
                    normal.Normalize();
                    grid.SetSampleNormal(i, j, normal);
                }
            }
        }
    }
    for (uint32_t c = 0; c < terrain->GetChunkCount(); ++c) terrain->UpdateChunkHeightRange(c);
    terrain->RebuildTree();
    TerrainChunkTree& tree = terrain->GetChunkTree();
    for (uint32_t i = 0; i < tree.GetNodeCount(); ++i) tree.GetNode(i).TextureNames[0] = String(texture);
    return tree.GetNodeCount() > 0;
}

}  // namespace DemoTerrain
