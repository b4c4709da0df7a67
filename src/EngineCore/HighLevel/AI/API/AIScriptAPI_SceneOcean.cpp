// The scene package's ocean: creating and destroying it, its waves, colours, fog, maps and reflection
// settings, and the water height and normal at a point.
//
// createOcean and destroyOcean wait (1 ms sleeps) for the scene's wave job on the ocean updater thread, whose
// pending flag the updater clears even for jobs it drops when it stops, so no call can hang the frame. The
// other setters write plain settings that the frame and the renderer read on the main thread.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SceneSettings.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXColor.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {
namespace ScenePackage {

namespace {

using Ocean = Scene::OceanSettings;
// The ocean flag of the frame buffer used as the refraction map.
constexpr uint32_t kFramebufferRefraction = 0x2;

}  // namespace

// --- Life ---

// The grid size's low 16 bits count; a size that is 0 or not a power of two leaves the scene without ocean.
template <class Call>
int CreateOcean(Call& call) {
    Scene* scene = call.GetScene();
    // Without a scene the answer is false, the same as when the scene refuses the grid size, so
    // false means "no ocean was made" and not why.
    if (scene == nullptr) return call.ReturnBoolean(false);
    // The cast to unsigned comes before the mask, so a negative size also wraps instead of being
    // rejected here: -1 becomes 65535, which is no power of two. 65600 (0x10040) acts as 64, and
    // 65536 becomes 0.
    const uint16_t gridSize = static_cast<uint16_t>(static_cast<uint32_t>(call.Integer(2)) & 0xFFFFu);
    // The two numbers go to the scene as passed. What the caller gets back is the scene's own
    // answer.
    return call.ReturnBoolean(scene->CreateOcean(gridSize, call.Number(3), call.Number(4)));
}

// The foam map goes with the ocean: a later createOcean starts without one.
template <class Call>
int DestroyOcean(Call& call) {
    Scene* scene = call.GetScene();
    // Nothing is returned, so the caller isn't told whether there was an ocean to destroy.
    // GetOceanSurfaceColorMaxDistance, GetOceanHeight and GetOceanNormal fall back to fixed
    // results once HasOcean is false.
    if (scene != nullptr) scene->DestroyOcean(false);
    return call.ReturnNothing();
}

// --- Waves ---

template <class Call>
int SetOceanWavesAmplitude(Call& call) {
    Scene* scene = call.GetScene();
    // The amplitude goes through a method of the scene, unlike the frequency below, which goes
    // through the plain settings helper. Keep that path when changing this; a direct write to the
    // field would bypass whatever the scene does with a new amplitude.
    if (scene != nullptr) scene->SetOceanWavesAmplitude(call.Number(2));
    return call.ReturnNothing();
}

// The field is a template argument, a pointer to a member of the ocean settings, so the getter is
// bound to it at compile time. It reads the settings directly, although the matching setter goes
// through the scene.
template <class Call>
int GetOceanWavesAmplitude(Call& call) { return GetOceanNumber<&Ocean::wavesAmplitude>(call); }

// The mean height is the height of the grid's origin.
template <class Call>
int SetOceanWavesMeanHeight(Call& call) {
    Scene* scene = call.GetScene();
    // Just y is written, so the grid origin keeps its x and z. There is no test for an ocean: the
    // height is stored in the settings whenever there is a scene.
    if (scene != nullptr) scene->GetOceanSettings().position.y = call.Number(2);
    return call.ReturnNothing();
}

template <class Call>
int GetOceanWavesMeanHeight(Call& call) {
    const Scene* scene = call.GetScene();
    // Reads the same y that the setter writes. The 0 for a missing scene looks the same as a mean
    // height of 0.
    return call.ReturnNumber(scene != nullptr ? scene->GetOceanSettings().position.y : 0.0f);
}

// Setter and getter pairs built on these helpers are tied together just by naming the same field.
// If one of the two named another number of the settings, it would still compile and the value set
// would not read back.
template <class Call>
int SetOceanWavesFrequency(Call& call) { return SetOceanNumber<&Ocean::wavesFrequency>(call); }
template <class Call>
int GetOceanWavesFrequency(Call& call) { return GetOceanNumber<&Ocean::wavesFrequency>(call); }

// --- Underwater fog (copied into the reflector when there is one) ---

template <class Call>
int SetOceanUnderwaterFogDensity(Call& call) {
    Scene* scene = call.GetScene();
    // Uses the scene's setter and not the settings field, because the density has a second home in
    // the reflector. Writing the field alone would leave a reflector that already exists with the
    // old fog.
    if (scene != nullptr) scene->SetOceanUnderwaterFogDensity(call.Number(2));
    return call.ReturnNothing();
}

// Reads the settings' value and not the reflector's copy, so it doesn't depend on a reflector
// being there.
template <class Call>
int GetOceanUnderwaterFogDensity(Call& call) { return GetOceanNumber<&Ocean::underwaterFogDensity>(call); }

template <class Call>
int SetOceanUnderwaterFogColor(Call& call) {
    Scene* scene = call.GetScene();
    // The packed colour is passed whole, low byte included. SetOceanSurfaceColor differs: it
    // throws the low byte of its arguments away, because there that byte belongs to the factor.
    if (scene != nullptr) scene->SetOceanUnderwaterFogColor(ColorArguments(call, 2, 1.0f));
    return call.ReturnNothing();
}

template <class Call>
int GetOceanUnderwaterFogColor(Call& call) {
    const Scene* scene = call.GetScene();
    // A missing scene gives the packed value 0, which goes through the same ReturnColor as a real
    // colour, so both cases return their results in the same form.
    return ReturnColor(call, scene != nullptr ? scene->GetOceanSettings().underwaterFogColor : 0u);
}

// --- Surface colour: its low byte is the colour factor; both need the ocean's reflector ---

template <class Call>
int SetOceanSurfaceColor(Call& call) {
    Scene* scene = call.GetScene();
    // The null test must come first, since the reflector is asked of the scene. Without a
    // reflector the call changes nothing, so a colour set before there is one is not remembered.
    if (scene == nullptr || scene->GetOceanReflector() == nullptr) return call.ReturnNothing();
    // The old factor is saved before the write, because the setter below replaces the whole packed
    // value. Without this step, setting a colour would also reset the factor.
    const uint32_t factor = scene->GetOceanSettings().surfaceColor & 0xFFu;
    // The upper three bytes come from the arguments and the low byte from the old value. With
    // 0x20406080 stored and arguments that pack to 0xFF000000, the result is 0xFF000080: new
    // colour, same factor.
    scene->SetOceanSurfaceColor((ColorArguments(call, 2, 0.0f) & 0xFFFFFF00u) | factor);
    return call.ReturnNothing();
}

template <class Call>
int GetOceanSurfaceColor(Call& call) {
    const Scene* scene = call.GetScene();
    // Same condition as the setter. Without a reflector the answer is 0, whatever the settings
    // still hold.
    const bool present = scene != nullptr && scene->GetOceanReflector() != nullptr;
    // The packed value is not masked, so the factor byte goes to ReturnColor together with the
    // colour.
    return ReturnColor(call, present ? scene->GetOceanSettings().surfaceColor : 0u);
}

// The factor held inside 0..1 (NaN gives 0) becomes the low byte.
template <class Call>
int SetOceanSurfaceColorFactor(Call& call) {
    Scene* scene = call.GetScene();
    if (scene == nullptr || scene->GetOceanReflector() == nullptr) return call.ReturnNothing();
    // The factor is kept in eight bits, so what the getter returns can differ slightly from what
    // was set. The value must fit in one byte, or the OR below would spill into the neighbouring
    // colour component.
    const uint32_t byte = PackColorComponent(call.Number(2));
    // The mirror of SetOceanSurfaceColor: here the colour bytes are kept and the low byte is
    // replaced. 0x20406080 with a byte of 0xFF becomes 0x204060FF.
    scene->SetOceanSurfaceColor((scene->GetOceanSettings().surfaceColor & 0xFFFFFF00u) | byte);
    return call.ReturnNothing();
}

template <class Call>
int GetOceanSurfaceColorFactor(Call& call) {
    const Scene* scene = call.GetScene();
    const bool present = scene != nullptr && scene->GetOceanReflector() != nullptr;
    // Component 0 is the low byte, the one SetOceanSurfaceColorFactor writes. It is turned back
    // into a number, or 0 without a reflector.
    return call.ReturnNumber(present ? UnpackColorComponent(scene->GetOceanSettings().surfaceColor, 0) : 0.0f);
}

// Only while the scene has an ocean.
template <class Call>
int SetOceanSurfaceColorMaxDistance(Call& call) {
    Scene* scene = call.GetScene();
    // The test here is for an ocean, not for a reflector as with the colour. The value is dropped
    // when there is no ocean, so scripts have to call createOcean first.
    if (scene != nullptr && scene->HasOcean()) scene->GetOceanSettings().surfaceColorMaxDistance = call.Number(2);
    return call.ReturnNothing();
}

template <class Call>
int GetOceanSurfaceColorMaxDistance(Call& call) {
    const Scene* scene = call.GetScene();
    // After destroyOcean this gives 0 even if the settings still hold a distance, since the field
    // is read just while there is an ocean.
    const bool present = scene != nullptr && scene->HasOcean();
    return call.ReturnNumber(present ? scene->GetOceanSettings().surfaceColorMaxDistance : 0.0f);
}

// --- The water at a point ---

template <class Call>
int GetOceanHeight(Call& call) {
    Scene* scene = call.GetScene();
    // Without an ocean the height is 0, not the mean height in the settings. A caller that must
    // tell "no water" from water at height 0 can't do so from this result.
    const bool present = scene != nullptr && scene->HasOcean();
    return call.ReturnNumber(present ? scene->GetOceanHeight(call.Number(2), call.Number(3)) : 0.0f);
}

template <class Call>
int GetOceanNormal(Call& call) {
    Scene* scene = call.GetScene();
    // The fallback is the normal of flat water, straight up and of unit length, so a caller that
    // aligns an object to it still gets a usable direction where a zero vector would give none.
    if (scene == nullptr || !scene->HasOcean()) return call.ReturnNumbers(0.0f, 1.0f, 0.0f);
    return call.ReturnVector(scene->GetOceanNormal(call.Number(2), call.Number(3)));
}

// --- Maps ---

// A missing or empty name, and a name that gives no texture, clear the foam map.
template <class Call>
int SetOceanFoamMap(Call& call) {
    Scene* scene = call.GetScene();
    if (scene == nullptr) return call.ReturnNothing();
    bool named = false;
    // The flag that tells "no name" from "name without texture" is ignored here, because both
    // cases give null and null clears the map. SetColorGradingTexture uses the flag to treat the
    // two differently.
    Resource* texture = NamedResource(call.Text(2), kResourceTypeTexture, named);
    // The cast relies on the request for kResourceTypeTexture above; asking for another resource
    // type would make it wrong.
    scene->SetOceanFoamMap(static_cast<GFXTexture*>(texture));
    // NamedResource hands over a reference that this function has to give back. The release comes
    // after the scene has been given the texture, since releasing first could destroy it before
    // the scene gets hold of it.
    if (texture != nullptr) texture->Release();
    return call.ReturnNothing();
}

template <class Call>
int SetOceanFoamMapTiling(Call& call) { return SetOceanNumber<&Ocean::foamMapTiling>(call); }
template <class Call>
int GetOceanFoamMapTiling(Call& call) { return GetOceanNumber<&Ocean::foamMapTiling>(call); }
template <class Call>
int SetOceanNormalMapTiling(Call& call) { return SetOceanNumber<&Ocean::normalMapTiling>(call); }
template <class Call>
int GetOceanNormalMapTiling(Call& call) { return GetOceanNumber<&Ocean::normalMapTiling>(call); }

template <class Call>
int SetOceanFoamMapScrollingSpeed(Call& call) {
    Scene* scene = call.GetScene();
    // Both components are replaced together, so a script that wants to change one has to pass the
    // other again.
    if (scene != nullptr) scene->GetOceanSettings().foamMapScrollingSpeed = Vector2(call.Number(2), call.Number(3));
    return call.ReturnNothing();
}

template <class Call>
int GetOceanFoamMapScrollingSpeed(Call& call) {
    const Scene* scene = call.GetScene();
    // The speed is copied into a local with a zero pair as the fallback, so two numbers come back
    // with or without a scene.
    const Vector2 speed = scene != nullptr ? scene->GetOceanSettings().foamMapScrollingSpeed : Vector2(0.0f, 0.0f);
    return call.ReturnNumbers(speed.x, speed.y);
}

template <class Call>
int SetOceanNormalMapScrollingSpeed(Call& call) {
    Scene* scene = call.GetScene();
    // A field of its own, so the normal map can scroll independently of the foam map.
    if (scene != nullptr) scene->GetOceanSettings().normalMapScrollingSpeed = Vector2(call.Number(2), call.Number(3));
    return call.ReturnNothing();
}

template <class Call>
int GetOceanNormalMapScrollingSpeed(Call& call) {
    const Scene* scene = call.GetScene();
    const Vector2 speed = scene != nullptr ? scene->GetOceanSettings().normalMapScrollingSpeed : Vector2(0.0f, 0.0f);
    return call.ReturnNumbers(speed.x, speed.y);
}

// --- Reflection and refraction ---

template <class Call>
int SetOceanReflectionNoiseScale(Call& call) { return SetOceanNumber<&Ocean::reflectionNoiseScale>(call); }
template <class Call>
int GetOceanReflectionNoiseScale(Call& call) { return GetOceanNumber<&Ocean::reflectionNoiseScale>(call); }
template <class Call>
int SetOceanRefractionNoiseScale(Call& call) { return SetOceanNumber<&Ocean::refractionNoiseScale>(call); }
template <class Call>
int GetOceanRefractionNoiseScale(Call& call) { return GetOceanNumber<&Ocean::refractionNoiseScale>(call); }
template <class Call>
int SetOceanFresnelPower(Call& call) { return SetOceanNumber<&Ocean::fresnelPower>(call); }
template <class Call>
int GetOceanFresnelPower(Call& call) { return GetOceanNumber<&Ocean::fresnelPower>(call); }
template <class Call>
int SetOceanFresnelBias(Call& call) { return SetOceanNumber<&Ocean::fresnelBias>(call); }
template <class Call>
int GetOceanFresnelBias(Call& call) { return GetOceanNumber<&Ocean::fresnelBias>(call); }
// The frame places the reflector at the mean height plus the bias.
template <class Call>
int SetOceanReflectorBias(Call& call) { return SetOceanNumber<&Ocean::reflectorBias>(call); }
template <class Call>
int GetOceanReflectorBias(Call& call) { return GetOceanNumber<&Ocean::reflectorBias>(call); }

// Held inside 0..32 (NaN gives 0).
template <class Call>
int SetOceanDepthAttenuationFactor(Call& call) {
    Scene* scene = call.GetScene();
    if (scene == nullptr) return call.ReturnNothing();
    const float factor = call.Number(2);
    // The comparisons are written so that NaN fails the first one and lands on 0; testing "below
    // 0" and "above 32" instead would let NaN through. -3 gives 0, 12.5 stays 12.5 and 40 gives
    // 32.
    scene->GetOceanSettings().depthAttenuationFactor = factor > 0.0f ? (factor < 32.0f ? factor : 32.0f) : 0.0f;
    return call.ReturnNothing();
}

// Returns the value after the clamp: a script that sets 40 reads back 32.
template <class Call>
int GetOceanDepthAttenuationFactor(Call& call) { return GetOceanNumber<&Ocean::depthAttenuationFactor>(call); }

template <class Call>
int SetOceanReflectedObjectsMaxSurfaceDistance(Call& call) {
    return SetOceanNumber<&Ocean::reflectedObjectsMaxSurfaceDistance>(call);
}

template <class Call>
int GetOceanReflectedObjectsMaxSurfaceDistance(Call& call) {
    // Passes 9999 as an extra argument, which the other number getters of the ocean don't.
    return GetOceanNumber<&Ocean::reflectedObjectsMaxSurfaceDistance>(call, 9999.0f);
}

template <class Call>
int SetOceanUseFramebufferAsRefractionMap(Call& call) {
    Scene* scene = call.GetScene();
    // The flag is changed through the scene, while the getter below tests the bit in the settings
    // itself.
    if (scene != nullptr) scene->SetOceanUseFramebufferAsRefractionMap(call.Boolean(2));
    return call.ReturnNothing();
}

template <class Call>
int GetOceanUseFramebufferAsRefractionMap(Call& call) {
    const Scene* scene = call.GetScene();
    // Tests one bit and ignores the others: flags of 0x3 give true, 0x5 gives false.
    return call.ReturnBoolean(scene != nullptr && (scene->GetOceanSettings().flags & kFramebufferRefraction) != 0);
}

// Made here for the package's tables (AIScriptAPI_Scene.cpp).
template int SetOceanSurfaceColorFactor(ScriptCall&);
template int SetOceanSurfaceColorFactor(NativeCall&);
// The template bodies live in this .cpp, so other files can link just to the versions instantiated
// here, and these lines must stay below the definitions. A new function needs a line for each call
// type that a table uses, or the link fails.
template int SetOceanFoamMap(ScriptCall&);
template int SetOceanFoamMap(NativeCall&);
// From here the list is alphabetical. The foam map and colour factor setters stand above it and
// must not be repeated, since an explicit instantiation may be defined just once in a program.
template int CreateOcean(ScriptCall&);
template int CreateOcean(NativeCall&);
template int DestroyOcean(ScriptCall&);
template int DestroyOcean(NativeCall&);
template int GetOceanDepthAttenuationFactor(ScriptCall&);
template int GetOceanDepthAttenuationFactor(NativeCall&);
template int GetOceanFoamMapScrollingSpeed(ScriptCall&);
template int GetOceanFoamMapScrollingSpeed(NativeCall&);
template int GetOceanFoamMapTiling(ScriptCall&);
template int GetOceanFoamMapTiling(NativeCall&);
template int GetOceanFresnelBias(ScriptCall&);
template int GetOceanFresnelBias(NativeCall&);
template int GetOceanFresnelPower(ScriptCall&);
template int GetOceanFresnelPower(NativeCall&);
template int GetOceanHeight(ScriptCall&);
template int GetOceanHeight(NativeCall&);
template int GetOceanNormal(ScriptCall&);
template int GetOceanNormal(NativeCall&);
template int GetOceanNormalMapScrollingSpeed(ScriptCall&);
template int GetOceanNormalMapScrollingSpeed(NativeCall&);
template int GetOceanNormalMapTiling(ScriptCall&);
template int GetOceanNormalMapTiling(NativeCall&);
template int GetOceanReflectedObjectsMaxSurfaceDistance(ScriptCall&);
template int GetOceanReflectedObjectsMaxSurfaceDistance(NativeCall&);
template int GetOceanReflectionNoiseScale(ScriptCall&);
template int GetOceanReflectionNoiseScale(NativeCall&);
template int GetOceanReflectorBias(ScriptCall&);
template int GetOceanReflectorBias(NativeCall&);
template int GetOceanRefractionNoiseScale(ScriptCall&);
template int GetOceanRefractionNoiseScale(NativeCall&);
template int GetOceanSurfaceColor(ScriptCall&);
template int GetOceanSurfaceColor(NativeCall&);
template int GetOceanSurfaceColorFactor(ScriptCall&);
template int GetOceanSurfaceColorFactor(NativeCall&);
template int GetOceanSurfaceColorMaxDistance(ScriptCall&);
template int GetOceanSurfaceColorMaxDistance(NativeCall&);
template int GetOceanUnderwaterFogColor(ScriptCall&);
template int GetOceanUnderwaterFogColor(NativeCall&);
template int GetOceanUnderwaterFogDensity(ScriptCall&);
template int GetOceanUnderwaterFogDensity(NativeCall&);
template int GetOceanUseFramebufferAsRefractionMap(ScriptCall&);
template int GetOceanUseFramebufferAsRefractionMap(NativeCall&);
template int GetOceanWavesAmplitude(ScriptCall&);
template int GetOceanWavesAmplitude(NativeCall&);
template int GetOceanWavesFrequency(ScriptCall&);
template int GetOceanWavesFrequency(NativeCall&);
template int GetOceanWavesMeanHeight(ScriptCall&);
template int GetOceanWavesMeanHeight(NativeCall&);
template int SetOceanDepthAttenuationFactor(ScriptCall&);
template int SetOceanDepthAttenuationFactor(NativeCall&);
template int SetOceanFoamMapScrollingSpeed(ScriptCall&);
template int SetOceanFoamMapScrollingSpeed(NativeCall&);
template int SetOceanFoamMapTiling(ScriptCall&);
template int SetOceanFoamMapTiling(NativeCall&);
template int SetOceanFresnelBias(ScriptCall&);
template int SetOceanFresnelBias(NativeCall&);
template int SetOceanFresnelPower(ScriptCall&);
template int SetOceanFresnelPower(NativeCall&);
template int SetOceanNormalMapScrollingSpeed(ScriptCall&);
template int SetOceanNormalMapScrollingSpeed(NativeCall&);
template int SetOceanNormalMapTiling(ScriptCall&);
template int SetOceanNormalMapTiling(NativeCall&);
template int SetOceanReflectedObjectsMaxSurfaceDistance(ScriptCall&);
template int SetOceanReflectedObjectsMaxSurfaceDistance(NativeCall&);
template int SetOceanReflectionNoiseScale(ScriptCall&);
template int SetOceanReflectionNoiseScale(NativeCall&);
template int SetOceanReflectorBias(ScriptCall&);
template int SetOceanReflectorBias(NativeCall&);
template int SetOceanRefractionNoiseScale(ScriptCall&);
template int SetOceanRefractionNoiseScale(NativeCall&);
template int SetOceanSurfaceColor(ScriptCall&);
template int SetOceanSurfaceColor(NativeCall&);
template int SetOceanSurfaceColorMaxDistance(ScriptCall&);
template int SetOceanSurfaceColorMaxDistance(NativeCall&);
template int SetOceanUnderwaterFogColor(ScriptCall&);
template int SetOceanUnderwaterFogColor(NativeCall&);
template int SetOceanUnderwaterFogDensity(ScriptCall&);
template int SetOceanUnderwaterFogDensity(NativeCall&);
template int SetOceanUseFramebufferAsRefractionMap(ScriptCall&);
template int SetOceanUseFramebufferAsRefractionMap(NativeCall&);
template int SetOceanWavesAmplitude(ScriptCall&);
template int SetOceanWavesAmplitude(NativeCall&);
template int SetOceanWavesFrequency(ScriptCall&);
template int SetOceanWavesFrequency(NativeCall&);
template int SetOceanWavesMeanHeight(ScriptCall&);
template int SetOceanWavesMeanHeight(NativeCall&);

}  // namespace ScenePackage
}  // namespace EngineCore
}  // namespace Nalvora
