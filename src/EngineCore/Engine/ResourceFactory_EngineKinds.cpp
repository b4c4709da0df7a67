// The creators of the engine's kinds, registered by the Kernel on the resource factory it creates. In the engine
// library: the kinds' classes live in the libraries above the resource base.
#include "EngineCore/Kernel/ResourceFactory.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/HUD/HUDCursor.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace Nalvora {
namespace EngineCore {

// The creators of the engine's kinds, one line per kind, added as their subsystems provide them (each kind's
// Create, adapted to ResourceCreator). A kind without a line has no creator and NewResource refuses it. A kind
// that has a creator already (a test's own) keeps it.
void ResourceFactory::RegisterEngineKinds() {
    static const struct {
        uint32_t type;
        ResourceCreator creator;
    } kEngineKinds[] = {
        {kResourceTypeTexture, &GFXTexture::Create},
        {kResourceTypeMesh, &GFXMesh::Create},
        {kResourceTypeMaterial, &GFXMaterial::Create},
        {kResourceTypeFont, &GFXFont::Create},
        {kResourceTypeScript, &Script::Create},
        {kResourceTypeXML, &XMLTemplate::Create},
        {kResourceTypeAIModel, &AIModel::Create},
        {kResourceTypeSkeleton, &GFXSkeleton::Create},
        {kResourceTypeMovie, &MOVMovie::Create},
        {kResourceTypeTextureClip, &GFXTextureClip::Create},
        {kResourceTypeTextureCube, &GFXTextureCube::Create},
        {kResourceTypePixelMap, &GFXPixelMap::Create},
        {kResourceTypeRenderMap, &GFXRenderMap::Create},
        {kResourceTypeMusic, &SNDMusic::Create},
        {kResourceTypeHeightMap, &TerrainHeightMap::Create},
        {kResourceTypeAnimClip, &AnimClip::Create},
        {kResourceTypeAnimBank, &AnimBank::Create},
        {kResourceTypeParticle, &GFXParticleSystem::Create},
        {kResourceTypeHUD, &HUDTemplate::Create},
        {kResourceTypeCursor, &HUDCursor::Create},
        {kResourceTypeTrail, &GFXPolygonTrail::Create},
        {kResourceTypeSound, &SNDSound::Create},
        {kResourceTypeSoundBank, &SoundBank::Create},
    };
    for (const auto& kind : kEngineKinds) {
        if (m_creators[kind.type] == nullptr) SetResourceCreator(kind.type, kind.creator);
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
