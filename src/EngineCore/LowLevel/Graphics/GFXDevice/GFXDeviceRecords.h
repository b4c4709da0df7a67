// The records that callers of the graphic device fill or read: lights, projectors, texture-coordinate
// transforms, sprites, the ocean draw's parameters, and the entries of the program caches and frame buffer
// tables.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

namespace Nalvora {
namespace EngineCore {

// Value of a vertex program cache entry. The driver data is an owned block with its byte count in a
// header in front of it (null on the OpenGL driver); the GL name and the two words after it go to the
// context when the program is bound.
struct GFXDevice::VertexProgram {
    uint32_t id;
    uint8_t* driverData;
    uint32_t reserved;
    uint16_t instructions;
    uint16_t parameters;
    uint16_t attributes;
    uint16_t temporaries;
    uint16_t matrices;
    uint16_t length;  // text length in bytes
};

// Value of a fragment program cache entry; the GL name and the driver data go to the context.
struct GFXDevice::FragmentProgram {
    uint32_t id;
    uint8_t* driverData;
    uint16_t textureInstructions;
    uint16_t aluInstructions;
    uint16_t textureIndirections;
    uint16_t parameters;
    uint16_t attributes;
    uint16_t temporaries;
    uint16_t length;
};

// Value of a linked pair cache entry: only a driver that links program pairs fills one (the OpenGL driver
// never does); the name, the count and the three tables go to the context when a pair is used.
struct GFXDevice::LinkedProgram {
    uint32_t id;
    uint16_t count;
    uint32_t tableA[96];
    uint32_t tableB[192];
    uint32_t tableC[8];
};

// A frame buffer object: its attachments (not retained: the owner keeps them alive) and the owner's
// variable holding its GL name.
struct GFXDevice::FBOData {
    GFXTexture* colorTexture;
    GFXTexture* depthTarget;  // a depth texture or a depth render buffer
    GFXTexture* secondColorTexture;
    uint32_t* nameSlot;
};

// A light as the renderer records it: kind 2 is a class of its own (directional); flags 0x100 flagged
// (range) class, 0x200 insert at the front of its list, 0x400 second list of the class; a colour below
// 256 (no red, green or blue) is never added.
struct GFXDevice::LightRecord {
    uint16_t kind;
    uint16_t flags;
    float position[3];  // direction for kind 2
    float inverseRange;
    uint32_t color;
};

// The per-draw transform of an effect map's texture coordinates (defaults: offset 0, scale 1, rotation 0).
struct GFXDevice::TexCoordTransform {
    float offset[2];
    float scale[2];
    float rotation[3];  // centre u, centre v, angle in radians
};

// A projector touching the current draw.
struct GFXDevice::ProjectorRecord {
    float box[6];  // minimum x, y, z, maximum x, y, z
    Matrix44 viewMatrix;
    Matrix44 projectionMatrix;
    float nearClip;
    float farClip;
    uint32_t color;  // alpha scaled by the projector's opacity
    uint8_t kind;
    uint8_t mapKind;
    RefCounter* map;  // not retained
};

// The ocean's inputs for one subset draw (the renderer has set the world matrix, fog switches, ocean
// material and the subset's buffers). Textures are not retained; a null normal, reflection or refraction map
// is replaced by the default texture on its own stage, a null foam map too.
struct GFXDevice::OceanDrawParameters {
    GFXTexture* sceneDepthTexture = nullptr;  // the render target's depth texture, or null
    float depthAttenuation = 0.0f;
    float nearClip = 1.0f;
    float farClip = 1000.0f;
    bool refractionFromFrameCopy = false;
    uint32_t underwaterFogColor = 0;
    float underwaterFogDensity = 0.0f;
    uint32_t surfaceColor = 0;  // 0xRRGGBBAA, alpha the surface colour factor
    GFXTexture* reflectionMap = nullptr;
    GFXTexture* refractionMap = nullptr;
    GFXTexture* normalMap = nullptr;
    float normalMapOffset[2] = {0.0f, 0.0f};
    float normalMapTiling = 1.0f;
    GFXTexture* foamMap = nullptr;
    float foamMapOffset[2] = {0.0f, 0.0f};
    float foamMapTiling = 1.0f;
    float waveAmplitude = 0.0f;
    float reflectionNoiseScale = 0.0f;
    float refractionNoiseScale = 0.0f;
    float fresnelPower = 1.0f;
    float fresnelBias = 0.0f;
    float surfaceColorMaxDistance = 1.0f;
    bool wireframe = false;
};

// One sprite: the matrix that maps the unit quad (x -0.5..0.5, y 0..1, z 0) into world space, and its packed
// colour.
struct GFXDevice::SpriteRecord {
    Matrix44 matrix;
    uint32_t color;
};

}  // namespace EngineCore
}  // namespace Nalvora
