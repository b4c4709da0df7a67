// The scene package's looks: the background colour, opacity and picture, the sky box colour and faces, the
// ambient colours and the fog; with the colour and resource-name readers the scene's settings functions share.
#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneSettings.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXColor.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace ScenePackage {

uint32_t ColorArguments(lua_State* state, int first, float alpha) {
    return PackColorRGBA(ReadScriptNumber(state, first), ReadScriptNumber(state, first + 1),
                         ReadScriptNumber(state, first + 2), alpha);
}

int PushColor(lua_State* state, uint32_t color) {
    return PushScriptNumbers(state, UnpackColorComponent(color, 24), UnpackColorComponent(color, 16),
                             UnpackColorComponent(color, 8));
}

Resource* NamedResourceArgument(lua_State* state, int index, uint32_t type, bool& named) {
    const WrappedString name(ReadScriptString(state, index));
    named = !name.Get().IsEmpty();
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (!named || factory == nullptr) return nullptr;
    const AIModelInstance* running = AIModelInstance::GetCurrent();
    const String qualified = QualifyResourceName(name, running != nullptr ? running->GetModel() : nullptr);
    Resource* resource = factory->GetResource(type, qualified);
    // The texture loader answers a texture without a picture for a file it cannot find: that name gave no
    // texture, so it keeps or clears a setting as a missing one does.
    if (resource != nullptr && type == kResourceTypeTexture) {
        GFXTexture* texture = static_cast<GFXTexture*>(resource);
        if (texture->GetWidth() == 0 && !texture->IsLoadingInBackground()) {
            resource->Release();
            return nullptr;
        }
    }
    return resource;
}

namespace {

// Hands the looked-up resource to the setter, which retains it, then gives back the look-up's reference.
template <typename T, typename Setter>
void SetResource(Resource* resource, Setter set) {
    set(static_cast<T*>(resource));
    if (resource != nullptr) resource->Release();
}

}  // namespace

int SetSettingNumber(lua_State* state, float Scene::Settings::*field) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->GetSettings().*field = ReadScriptNumber(state, 2);
    return 0;
}

int GetSettingNumber(lua_State* state, float Scene::Settings::*field, float fallback) {
    const Scene* scene = SceneArgument(state);
    lua_pushnumber(state, scene != nullptr ? scene->GetSettings().*field : fallback);
    return 1;
}

int SetOceanNumber(lua_State* state, float Scene::OceanSettings::*field) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->GetOceanSettings().*field = ReadScriptNumber(state, 2);
    return 0;
}

int GetOceanNumber(lua_State* state, float Scene::OceanSettings::*field, float fallback) {
    const Scene* scene = SceneArgument(state);
    lua_pushnumber(state, scene != nullptr ? scene->GetOceanSettings().*field : fallback);
    return 1;
}

// --- Background ---

// The colour's three upper bytes change; the low byte, the opacity, stays.
int SetBackgroundColor(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr) return 0;
    uint32_t& color = scene->GetSettings().backgroundColor;
    color = (ColorArguments(state, 2, 0.0f) & 0xFFFFFF00u) | (color & 0xFFu);
    return 0;
}

int GetBackgroundColor(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    return PushColor(state, scene != nullptr ? scene->GetSettings().backgroundColor : 0u);
}

int SetBackgroundOpacity(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr) return 0;
    uint32_t& color = scene->GetSettings().backgroundColor;
    color = (color & 0xFFFFFF00u) | (PackColorRGBA(0.0f, 0.0f, 0.0f, ReadScriptNumber(state, 2)) & 0xFFu);
    return 0;
}

int GetBackgroundOpacity(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    lua_pushnumber(state, scene != nullptr ? UnpackColorComponent(scene->GetSettings().backgroundColor, 0) : 1.0f);
    return 1;
}

// A missing or empty name removes the texture; a name that gives no texture keeps the one held.
int SetBackgroundTexture(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr) return 0;
    bool named = false;
    Resource* texture = NamedResourceArgument(state, 2, kResourceTypeTexture, named);
    if (named && texture == nullptr) return 0;
    SetResource<GFXTexture>(texture, [scene](GFXTexture* t) { scene->SetBackgroundTexture(t); });
    return 0;
}

int SetBackgroundTextureUVOffset(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) {
        scene->SetBackgroundTextureUVOffset(Vector2(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3)));
    }
    return 0;
}

int SetBackgroundTextureUVScale(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) {
        scene->SetBackgroundTextureUVScale(Vector2(ReadScriptNumber(state, 2), ReadScriptNumber(state, 3)));
    }
    return 0;
}

int SetBackgroundTextureAddressingMode(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr) return 0;
    scene->SetBackgroundTextureAddressingModeU(ModeArgument(state, 2));
    scene->SetBackgroundTextureAddressingModeV(ModeArgument(state, 3));
    return 0;
}

int SetBackgroundTextureFilteringMode(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->SetBackgroundTextureFilteringMode(ModeArgument(state, 2));
    return 0;
}

// As the texture: "" removes the pixel map, a name that gives none keeps it.
int SetBackgroundPixelMap(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr) return 0;
    bool named = false;
    Resource* pixelMap = NamedResourceArgument(state, 2, kResourceTypePixelMap, named);
    if (named && pixelMap == nullptr) return 0;
    SetResource<GFXPixelMap>(pixelMap, [scene](GFXPixelMap* p) { scene->SetBackgroundPixelMap(p); });
    return 0;
}

// --- Sky box ---

int SetSkyBoxColor(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->SetSkyBoxColor(ColorArguments(state, 2, 1.0f));
    return 0;
}

int GetSkyBoxColor(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    return PushColor(state, scene != nullptr ? scene->GetSettings().skyBoxColor : 0u);
}

// The face in the scripts' order (front, right, back, left, top, bottom); any other face sets nothing. A name
// that gives no texture clears the face as "" does.
int SetSkyBoxFaceMap(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene == nullptr) return 0;
    const uint8_t face = ModeArgument(state, 2);
    bool named = false;
    Resource* texture = NamedResourceArgument(state, 3, kResourceTypeTexture, named);
    SetResource<GFXTexture>(texture, [scene, face](GFXTexture* t) {
        switch (face) {
            case 0: scene->SetSkyBoxFrontMap(t); break;
            case 1: scene->SetSkyBoxRightMap(t); break;
            case 2: scene->SetSkyBoxBackMap(t); break;
            case 3: scene->SetSkyBoxLeftMap(t); break;
            case 4: scene->SetSkyBoxTopMap(t); break;
            case 5: scene->SetSkyBoxBottomMap(t); break;
            default: break;
        }
    });
    return 0;
}

// --- Ambient colours ---

int SetAmbientColor(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->GetSettings().ambientColor = ColorArguments(state, 2, 1.0f);
    return 0;
}

int GetAmbientColor(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    return PushColor(state, scene != nullptr ? scene->GetSettings().ambientColor : 0u);
}

int SetShadowAmbientColor(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->GetSettings().shadowAmbientColor = ColorArguments(state, 2, 1.0f);
    return 0;
}

int GetShadowAmbientColor(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    return PushColor(state, scene != nullptr ? scene->GetSettings().shadowAmbientColor : 0u);
}

// --- Fog (values stored as given, without a clamp) ---

int SetFogDensity(lua_State* state) { return SetSettingNumber(state, &Scene::Settings::fogDensity); }
int GetFogDensity(lua_State* state) { return GetSettingNumber(state, &Scene::Settings::fogDensity); }

int SetFogColor(lua_State* state) {
    Scene* scene = SceneArgument(state);
    if (scene != nullptr) scene->GetSettings().fogColor = ColorArguments(state, 2, 1.0f);
    return 0;
}

int GetFogColor(lua_State* state) {
    const Scene* scene = SceneArgument(state);
    return PushColor(state, scene != nullptr ? scene->GetSettings().fogColor : 0u);
}

int SetDistanceFogStart(lua_State* state) { return SetSettingNumber(state, &Scene::Settings::distanceFogStart); }
int GetDistanceFogStart(lua_State* state) { return GetSettingNumber(state, &Scene::Settings::distanceFogStart); }
int SetHeightFogLevel(lua_State* state) { return SetSettingNumber(state, &Scene::Settings::heightFogLevel); }
int GetHeightFogLevel(lua_State* state) { return GetSettingNumber(state, &Scene::Settings::heightFogLevel); }
int SetHeightFogDensityFactor(lua_State* state) {
    return SetSettingNumber(state, &Scene::Settings::heightFogDensityFactor);
}
int GetHeightFogDensityFactor(lua_State* state) {
    return GetSettingNumber(state, &Scene::Settings::heightFogDensityFactor);
}

}  // namespace ScenePackage
}  // namespace EngineCore
}  // namespace Nalvora
