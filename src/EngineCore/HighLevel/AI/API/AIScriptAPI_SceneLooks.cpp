// The scene package's looks: the background colour, opacity and picture, the sky box colour and faces, the
// ambient colours and the fog; with the colour and resource-name readers the scene's settings functions share.
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneSettings.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXColor.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace ScenePackage {

// The result and named are read together: a null result with named false means no name was given,
// while null with named true means the name led to nothing. SetBackgroundTexture and
// SetBackgroundPixelMap clear on the first and keep what is held on the second. A non-null result
// carries a reference that the caller must release, which SetResource does.
Resource* NamedResource(const char* text, uint32_t type, bool& named) {
    const WrappedString name(text);
    // Set before the early return below, so it holds a valid answer on every path. Without a
    // factory a given name still counts as named, and the background setters then keep what they
    // have.
    named = !name.Get().IsEmpty();
    ResourceFactory* factory = GetResourceFactory();
    if (!named || factory == nullptr) return nullptr;
    // There may be no AI running; the name is then qualified with a null model.
    const AIModelInstance* running = AIModelInstance::GetCurrent();
    const String qualified = QualifyResourceName(name, running != nullptr ? running->GetModel() : nullptr);
    Resource* resource = factory->GetResource(type, qualified);
    // The texture loader answers a texture without a picture for a file it cannot find: that name gave no
    // texture, so it keeps or clears a setting as a missing one does.
    if (resource != nullptr && type == kResourceTypeTexture) {
        // The cast relies on the type test above: only a look-up made with kResourceTypeTexture
        // gets here.
        GFXTexture* texture = static_cast<GFXTexture*>(resource);
        // Width 0 alone does not prove a missing picture, as a texture still loading in the
        // background may have no size yet. Such a texture is returned and can be set before its
        // picture arrives.
        if (texture->GetWidth() == 0 && !texture->IsLoadingInBackground()) {
            // The caller gets null and so could not give this reference back itself.
            resource->Release();
            return nullptr;
        }
    }
    // The look-up's reference passes to the caller together with the pointer.
    return resource;
}

namespace {

// Hands the looked-up resource to the setter, which retains it, then gives back the look-up's reference.
template <typename T, typename Setter>
void SetResource(Resource* resource, Setter set) {
    set(static_cast<T*>(resource));
    // This must follow the set: releasing first could destroy the resource before the setter has
    // retained it. Null is the clearing case and has no reference to give back.
    if (resource != nullptr) resource->Release();
}

}  // namespace

// --- Background ---

// The colour's three upper bytes change; the low byte, the opacity, stays.
template <class Call>
int SetBackgroundColor(Call& call) {
    Scene* scene = call.GetScene();
    if (scene == nullptr) return call.ReturnNothing();
    // A reference into the scene's settings, so the assignment below changes the scene directly.
    uint32_t& color = scene->GetSettings().backgroundColor;
    // The opacity that ColorArguments packs is masked off, so its last argument has no effect
    // here. For example, new colour 0x336699FF over a held 0x00000080 gives 0x33669980.
    color = (ColorArguments(call, 2, 0.0f) & 0xFFFFFF00u) | (color & 0xFFu);
    return call.ReturnNothing();
}

// Hands ReturnColor the whole packed value, opacity byte included. Without a scene the value is 0,
// so the opacity is 0 too, whereas GetBackgroundOpacity answers 1 in that case.
template <class Call>
int GetBackgroundColor(Call& call) {
    const Scene* scene = call.GetScene();
    return ReturnColor(call, scene != nullptr ? scene->GetSettings().backgroundColor : 0u);
}

template <class Call>
int SetBackgroundOpacity(Call& call) {
    Scene* scene = call.GetScene();
    if (scene == nullptr) return call.ReturnNothing();
    uint32_t& color = scene->GetSettings().backgroundColor;
    // The counterpart of SetBackgroundColor: the three upper bytes stay and only the low byte is
    // replaced. The zeros packed for the other components are masked off. If the argument packs to
    // 0xFF, a held 0x33669980 becomes 0x336699FF.
    color = (color & 0xFFFFFF00u) | (PackColorRGBA(0.0f, 0.0f, 0.0f, call.Number(2)) & 0xFFu);
    return call.ReturnNothing();
}

template <class Call>
int GetBackgroundOpacity(Call& call) {
    const Scene* scene = call.GetScene();
    // Component 0 is the low byte, the one SetBackgroundOpacity writes. Without a scene the answer
    // is 1.
    return call.ReturnNumber(scene != nullptr ? UnpackColorComponent(scene->GetSettings().backgroundColor, 0) : 1.0f);
}

// A missing or empty name removes the texture; a name that gives no texture keeps the one held.
template <class Call>
int SetBackgroundTexture(Call& call) {
    Scene* scene = call.GetScene();
    if (scene == nullptr) return call.ReturnNothing();
    bool named = false;
    Resource* texture = NamedResource(call.Text(2), kResourceTypeTexture, named);
    // Only a given name that led to nothing stops here. Without a name the texture is null as
    // well, but control goes on and the null removes the held texture.
    if (named && texture == nullptr) return call.ReturnNothing();
    // SetResource calls the lambda before it returns, so the captured scene pointer is not kept
    // beyond this call.
    SetResource<GFXTexture>(texture, [scene](GFXTexture* t) { scene->SetBackgroundTexture(t); });
    return call.ReturnNothing();
}

template <class Call>
int SetBackgroundTextureUVOffset(Call& call) {
    Scene* scene = call.GetScene();
    if (scene != nullptr) scene->SetBackgroundTextureUVOffset(Vector2(call.Number(2), call.Number(3)));
    return call.ReturnNothing();
}

template <class Call>
int SetBackgroundTextureUVScale(Call& call) {
    Scene* scene = call.GetScene();
    if (scene != nullptr) scene->SetBackgroundTextureUVScale(Vector2(call.Number(2), call.Number(3)));
    return call.ReturnNothing();
}

template <class Call>
int SetBackgroundTextureAddressingMode(Call& call) {
    Scene* scene = call.GetScene();
    if (scene == nullptr) return call.ReturnNothing();
    // The two axes are set separately, U from argument 2 and V from argument 3, so they may
    // differ.
    scene->SetBackgroundTextureAddressingModeU(call.Byte(2));
    scene->SetBackgroundTextureAddressingModeV(call.Byte(3));
    return call.ReturnNothing();
}

template <class Call>
int SetBackgroundTextureFilteringMode(Call& call) {
    Scene* scene = call.GetScene();
    if (scene != nullptr) scene->SetBackgroundTextureFilteringMode(call.Byte(2));
    return call.ReturnNothing();
}

// As the texture: "" removes the pixel map, a name that gives none keeps it.
template <class Call>
int SetBackgroundPixelMap(Call& call) {
    Scene* scene = call.GetScene();
    if (scene == nullptr) return call.ReturnNothing();
    bool named = false;
    // The zero-width test in NamedResource covers textures only; a pixel map comes back just as
    // the factory gave it.
    Resource* pixelMap = NamedResource(call.Text(2), kResourceTypePixelMap, named);
    if (named && pixelMap == nullptr) return call.ReturnNothing();
    SetResource<GFXPixelMap>(pixelMap, [scene](GFXPixelMap* p) { scene->SetBackgroundPixelMap(p); });
    return call.ReturnNothing();
}

// --- Sky box ---

template <class Call>
int SetSkyBoxColor(Call& call) {
    Scene* scene = call.GetScene();
    // Replaces the whole packed colour, low byte included, unlike SetBackgroundColor. It goes
    // through the scene's own setter, while GetSkyBoxColor reads the value straight from the
    // settings.
    if (scene != nullptr) scene->SetSkyBoxColor(ColorArguments(call, 2, 1.0f));
    return call.ReturnNothing();
}

template <class Call>
int GetSkyBoxColor(Call& call) {
    const Scene* scene = call.GetScene();
    return ReturnColor(call, scene != nullptr ? scene->GetSettings().skyBoxColor : 0u);
}

// The face in the scripts' order (front, right, back, left, top, bottom); any other face sets nothing. A name
// that gives no texture clears the face as "" does. A named texture is looked up (and loaded) whatever the
// face, then given back.
template <class Call>
int SetSkyBoxFaceMap(Call& call) {
    Scene* scene = call.GetScene();
    if (scene == nullptr) return call.ReturnNothing();
    const uint8_t face = call.Byte(2);
    // Filled in because NamedResource requires it, but not tested afterwards: here a null texture
    // goes to the face whatever the reason for it.
    bool named = false;
    Resource* texture = NamedResource(call.Text(3), kResourceTypeTexture, named);
    SetResource<GFXTexture>(texture, [scene, face](GFXTexture* t) {
        // The case numbers are the values scripts pass, so they must keep their meaning. Face 2
        // with a valid name, for example, changes the back map and leaves the other five alone.
        switch (face) {
            case 0: scene->SetSkyBoxFrontMap(t); break;
            case 1: scene->SetSkyBoxRightMap(t); break;
            case 2: scene->SetSkyBoxBackMap(t); break;
            case 3: scene->SetSkyBoxLeftMap(t); break;
            case 4: scene->SetSkyBoxTopMap(t); break;
            case 5: scene->SetSkyBoxBottomMap(t); break;
            // No setter runs and nothing retains the texture, so the release in SetResource drops
            // just the look-up's reference.
            default: break;
        }
    });
    return call.ReturnNothing();
}

// --- Ambient colours ---

template <class Call>
int SetAmbientColor(Call& call) {
    Scene* scene = call.GetScene();
    // Written straight into the settings, all four bytes at once; there is no separate opacity
    // function for this colour as there is for the background.
    if (scene != nullptr) scene->GetSettings().ambientColor = ColorArguments(call, 2, 1.0f);
    return call.ReturnNothing();
}

template <class Call>
int GetAmbientColor(Call& call) {
    const Scene* scene = call.GetScene();
    return ReturnColor(call, scene != nullptr ? scene->GetSettings().ambientColor : 0u);
}

// Kept in a field of its own, so changing the ambient colour leaves the shadow one as it was, and
// the other way round.
template <class Call>
int SetShadowAmbientColor(Call& call) {
    Scene* scene = call.GetScene();
    if (scene != nullptr) scene->GetSettings().shadowAmbientColor = ColorArguments(call, 2, 1.0f);
    return call.ReturnNothing();
}

template <class Call>
int GetShadowAmbientColor(Call& call) {
    const Scene* scene = call.GetScene();
    return ReturnColor(call, scene != nullptr ? scene->GetSettings().shadowAmbientColor : 0u);
}

// --- Fog (values stored as given, without a clamp) ---

template <class Call>
int SetFogDensity(Call& call) { return SetSettingNumber<&Scene::Settings::fogDensity>(call); }
// The field is a template argument, a pointer to a member of Scene::Settings, so one pair of
// helpers serves all the plain number settings below. Getter and setter of a pair must name the
// same field.
template <class Call>
int GetFogDensity(Call& call) { return GetSettingNumber<&Scene::Settings::fogDensity>(call); }

template <class Call>
int SetFogColor(Call& call) {
    Scene* scene = call.GetScene();
    if (scene != nullptr) scene->GetSettings().fogColor = ColorArguments(call, 2, 1.0f);
    return call.ReturnNothing();
}

template <class Call>
int GetFogColor(Call& call) {
    const Scene* scene = call.GetScene();
    return ReturnColor(call, scene != nullptr ? scene->GetSettings().fogColor : 0u);
}

template <class Call>
int SetDistanceFogStart(Call& call) { return SetSettingNumber<&Scene::Settings::distanceFogStart>(call); }
template <class Call>
int GetDistanceFogStart(Call& call) { return GetSettingNumber<&Scene::Settings::distanceFogStart>(call); }
template <class Call>
int SetHeightFogLevel(Call& call) { return SetSettingNumber<&Scene::Settings::heightFogLevel>(call); }
template <class Call>
int GetHeightFogLevel(Call& call) { return GetSettingNumber<&Scene::Settings::heightFogLevel>(call); }
template <class Call>
int SetHeightFogDensityFactor(Call& call) { return SetSettingNumber<&Scene::Settings::heightFogDensityFactor>(call); }
template <class Call>
int GetHeightFogDensityFactor(Call& call) { return GetSettingNumber<&Scene::Settings::heightFogDensityFactor>(call); }

// Made here for the package's tables (AIScriptAPI_Scene.cpp).
template int GetAmbientColor(ScriptCall&);
// Each function is made twice, for ScriptCall and for NativeCall. The template bodies are visible
// only in this source file, so a function used by the tables but left out of this list would fail
// at link time. A new function needs both lines.
template int GetAmbientColor(NativeCall&);
template int GetBackgroundColor(ScriptCall&);
template int GetBackgroundColor(NativeCall&);
template int GetBackgroundOpacity(ScriptCall&);
template int GetBackgroundOpacity(NativeCall&);
template int GetDistanceFogStart(ScriptCall&);
template int GetDistanceFogStart(NativeCall&);
template int GetFogColor(ScriptCall&);
template int GetFogColor(NativeCall&);
template int GetFogDensity(ScriptCall&);
template int GetFogDensity(NativeCall&);
template int GetHeightFogDensityFactor(ScriptCall&);
template int GetHeightFogDensityFactor(NativeCall&);
template int GetHeightFogLevel(ScriptCall&);
template int GetHeightFogLevel(NativeCall&);
template int GetShadowAmbientColor(ScriptCall&);
template int GetShadowAmbientColor(NativeCall&);
template int GetSkyBoxColor(ScriptCall&);
template int GetSkyBoxColor(NativeCall&);
template int SetAmbientColor(ScriptCall&);
template int SetAmbientColor(NativeCall&);
// SetResource and the lambdas are made along with the functions that use them, so they need no
// lines of their own here.
template int SetBackgroundPixelMap(ScriptCall&);
template int SetBackgroundPixelMap(NativeCall&);
template int SetBackgroundTexture(ScriptCall&);
template int SetBackgroundTexture(NativeCall&);
template int SetBackgroundColor(ScriptCall&);
template int SetBackgroundColor(NativeCall&);
template int SetBackgroundOpacity(ScriptCall&);
template int SetBackgroundOpacity(NativeCall&);
template int SetBackgroundTextureAddressingMode(ScriptCall&);
template int SetBackgroundTextureAddressingMode(NativeCall&);
template int SetBackgroundTextureFilteringMode(ScriptCall&);
template int SetBackgroundTextureFilteringMode(NativeCall&);
template int SetBackgroundTextureUVOffset(ScriptCall&);
template int SetBackgroundTextureUVOffset(NativeCall&);
template int SetBackgroundTextureUVScale(ScriptCall&);
template int SetBackgroundTextureUVScale(NativeCall&);
template int SetDistanceFogStart(ScriptCall&);
template int SetDistanceFogStart(NativeCall&);
template int SetFogColor(ScriptCall&);
template int SetFogColor(NativeCall&);
template int SetFogDensity(ScriptCall&);
template int SetFogDensity(NativeCall&);
template int SetHeightFogDensityFactor(ScriptCall&);
template int SetHeightFogDensityFactor(NativeCall&);
template int SetHeightFogLevel(ScriptCall&);
template int SetHeightFogLevel(NativeCall&);
template int SetShadowAmbientColor(ScriptCall&);
template int SetShadowAmbientColor(NativeCall&);
template int SetSkyBoxColor(ScriptCall&);
template int SetSkyBoxColor(NativeCall&);
template int SetSkyBoxFaceMap(ScriptCall&);
template int SetSkyBoxFaceMap(NativeCall&);

}  // namespace ScenePackage
}  // namespace EngineCore
}  // namespace Nalvora
