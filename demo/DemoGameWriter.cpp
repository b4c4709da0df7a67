// Writes the demo pack's game file, scene file, AI model files and user main camera model with the engine's own
// writers (Game::Save, Scene::Save, AIModel::Save, ObjectModel::Save) into a staging folder that the pack rule
// packs: the game "Demo" with its one scene "Main" (a camera, its active camera, an object tagged "Hero", a lit
// checkered box turned by its AI model DemoSpin and the directional light on it, rising sparks at the upper left,
// a small terrain in the lower left whose hill the light shades), its options, its user main camera
// model and its user AI models, each declared with its handlers. The box's mesh, material and checker texture are
// written too, the HUD template DemoHUD with its font DemoFont, and the chime DemoChime with its sound bank
// DemoSounds. The handlers'
// chunks are the "lub" source
// files the staging folder already holds. Each "--plugin FOLDER" adds a native plug-in folder the game
// references (the player tests' plug-in pack). A handler entry NAME=TYPE (xml, table or hashtable) declares a
// model variable of that type instead. "--color-levels R,G,B,AMOUNT" and "--color-contrast VALUE" set the
// scene's colour levels and contrast (the player tests' levels packs). Each "--scene NAME" adds an empty scene of
// that name to the game, beside "Main" (the player tests' scene change pack).
//
//   DemoGameWriter STAGE [--plugin FOLDER]... [--scene NAME]... [--color-levels R,G,B,AMOUNT]
//                  [--color-contrast VALUE] MODEL:HANDLER[,HANDLER...]...
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "DemoTerrain.h"
#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

using namespace Nalvora::EngineCore;

namespace {

// One model of the command line: its name and its handlers' names.
struct ModelEntry {
    std::string name;
    std::vector<std::string> handlers;
    // Variables as name and type ("xml", "table" or "hashtable"), each holding the empty value of its type.
    std::vector<std::pair<std::string, uint8_t>> variables;
};

// The scene's colour adjustments of the command line; colour levels stay off unless given.
struct SceneLook {
    float levels[4] = {1.0f, 1.0f, 1.0f, 0.0f};  // R, G, B, amount
    float contrast = 0.0f;
};

// Exactly `count` numbers separated by commas.
bool ParseNumbers(const char* argument, float* values, int count) {
    const char* at = argument;
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        values[i] = std::strtof(at, &end);
        if (end == at || *end != (i + 1 < count ? ',' : '\0')) return false;
        at = end + 1;
    }
    return true;
}

bool ParseModel(const char* argument, ModelEntry& parsed) {
    const char* colon = std::strchr(argument, ':');
    if (colon == nullptr || colon == argument || colon[1] == '\0') return false;
    parsed.name.assign(argument, colon);
    std::string handlers(colon + 1);
    size_t start = 0;
    while (start <= handlers.size()) {
        const size_t comma = handlers.find(',', start);
        const size_t end = comma == std::string::npos ? handlers.size() : comma;
        if (end == start) return false;
        const std::string entry = handlers.substr(start, end - start);
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            parsed.handlers.push_back(entry);
        } else {
            const std::string type = entry.substr(equals + 1);
            const uint8_t variableType = type == "xml"         ? kAIVariableTypeXML
                                         : type == "table"     ? kAIVariableTypeTable
                                         : type == "hashtable" ? kAIVariableTypeHashTable
                                                               : kAIVariableTypeNil;
            if (equals == 0 || variableType == kAIVariableTypeNil) return false;
            parsed.variables.emplace_back(entry.substr(0, equals), variableType);
        }
        start = end + 1;
    }
    return true;
}

// The model file of the entry under the data root, the model added to the game's user models.
bool WriteModel(const ModelEntry& entry, Game& game) {
    Resource* resource = GetResourceFactory()->CreateResource(kResourceTypeAIModel, String(entry.name.c_str()));
    if (resource == nullptr) return false;
    AIModel* model = static_cast<AIModel*>(resource);
    uint32_t index;
    for (const std::string& handler : entry.handlers) {
        const String name(handler.c_str());
        if (model->GetHandlers().InsertEmpty(name, index) && AIModel::IsUserHandlerName(name)) {
            model->GetHandlers().GetValueAt(index).flags = kAIHandlerFlagUser;
        }
    }
    for (const auto& variable : entry.variables) {
        if (model->GetVariables().InsertEmpty(String(variable.first.c_str()), index)) {
            model->SetVariableType(index, variable.second);
        }
    }
    const bool isSaved = model->Save(String()) && game.AddUserAIModel(model);
    model->Release();
    return isSaved;
}

// The box's AI model DemoSpin (its handlers onInit and onEnterFrame), saved under the data root and run by the box.
bool AddSpinModel(Object& box) {
    Resource* resource = GetResourceFactory()->CreateResource(kResourceTypeAIModel, String("DemoSpin"));
    if (resource == nullptr) return false;
    AIModel* model = static_cast<AIModel*>(resource);
    uint32_t index;
    bool isAdded = true;
    for (const char* handler : {"onInit", "onEnterFrame"}) {
        isAdded = model->GetHandlers().InsertEmpty(String(handler), index) && isAdded;
    }
    isAdded = isAdded && model->Save(String()) && box.CreateAIController() &&
              box.GetAIController()->AddModel(model) != nullptr;
    model->Release();
    return isAdded;
}

// The two colours of the box's checker: brick red and pale yellow.
constexpr uint8_t kCheckerA[3] = {200, 40, 30};
constexpr uint8_t kCheckerB[3] = {240, 220, 120};

// Resources/Textures/DemoChecker.tga under the stage: 64 x 64, 8 x 8 squares, uncompressed 24-bit.
bool WriteCheckerTexture(const std::string& stage) {
    std::error_code error;
    std::filesystem::create_directories(stage + "Resources/Textures", error);
    std::ofstream out(stage + "Resources/Textures/DemoChecker.tga", std::ios::binary);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 24, 0};
    out.write(reinterpret_cast<const char*>(header), sizeof(header));
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint8_t* c = ((x / 8 + y / 8) % 2) == 0 ? kCheckerA : kCheckerB;
            const char bgr[3] = {static_cast<char>(c[2]), static_cast<char>(c[1]), static_cast<char>(c[0])};
            out.write(bgr, 3);
        }
    }
    return static_cast<bool>(out);
}

// The material DemoChecker (the checker on effect map 0, lit by dynamic lights) and the mesh DemoBox (the
// generator's box of side 2), saved under Resources/ of the stage; both handed back with a reference.
bool WriteBoxResources(GFXMaterial*& material, GFXMesh*& mesh) {
    ResourceFactory* factory = GetResourceFactory();
    Resource* texture = factory->CreateResource(kResourceTypeTexture, String("DemoChecker"));
    material = static_cast<GFXMaterial*>(factory->CreateResource(kResourceTypeMaterial, String("DemoChecker")));
    mesh = static_cast<GFXMesh*>(factory->CreateResource(kResourceTypeMesh, String("DemoBox")));
    bool isWritten = texture != nullptr && material != nullptr && mesh != nullptr;
    if (isWritten) {
        material->SetEffectMap0Texture(static_cast<GFXTexture*>(texture));
        material->SetReceivesDynamicLights(true);
        material->SetDiffuseColor(0xFFFFFFFFu);
        material->SetAmbientColor(0x606060FFu);
        material->SetCastsShadows(true);
        GFXMeshSubset* subset = mesh->AddSubset();
        isWritten = subset != nullptr &&
                    GFXMeshGenerator::GetInstance()->BuildBox(subset, Vector3(2.0f, 2.0f, 2.0f), Vector3(0.0f, 0.0f, 0.0f));
        mesh->UpdateBoundingVolumes();
        isWritten = isWritten && material->Save(String()) && mesh->Save(String());
    }
    if (texture != nullptr) texture->Release();
    return isWritten;
}

// The lit box's scale: the box of side 2 shows 0.8 wide, its diagonal (1.39) within the 1.45 units between the title
// and the button 5 units ahead.
constexpr float kLitBoxScale = 0.4f;

// The box 5 units in front of the eye, turned so that its top, front and right faces show, each subset in
// the checker material; a directional light (dynamic and active) from the upper right lights those faces
// each at its own strength.
bool AddLitBox(Scene& scene, const Vector3& eye) {
    GFXMaterial* material = nullptr;
    GFXMesh* mesh = nullptr;
    bool isAdded = WriteBoxResources(material, mesh);
    Object* box = isAdded ? scene.CreateObject(kTypeShape) : nullptr;
    Object* light = isAdded ? scene.CreateObject(kTypeLight) : nullptr;
    isAdded = box != nullptr && light != nullptr && box->GetShapeAttributes()->SetMesh(mesh) && AddSpinModel(*box);
    if (isAdded) {
        box->SetFlags(box->GetFlags() | kObjectVisible);
        light->SetFlags(light->GetFlags() | kObjectVisible);
        GFXMeshInstance* instance = box->GetShapeAttributes()->GetMeshInstance();
        for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) instance->SetSubsetMaterial(i, material);
        const float pi = 3.14159265f;
        Quaternion turn;
        turn.SetEulerAngles(pi / 6.0f, -pi / 4.0f, 0.0f);
        box->GetTransform().SetRotation(turn, kGlobalSpace);
        box->GetTransform().SetTranslation(eye + Vector3(0.0f, 0.0f, -5.0f), kGlobalSpace);
        // Small enough that, whichever way it turns, it stays between the HUD's title and its button.
        box->GetTransform().scale = Vector3(kLitBoxScale, kLitBoxScale, kLitBoxScale);
        box->GetTransform().flags |= kTransformFlagScale;
        ObjectLightAttributes* attributes = light->GetLightAttributes();
        attributes->SetKind(kLightKindDirectional);
        attributes->SetFlags(kLightDynamic | kLightDynamicOption | kLightActive);  // casts shadows
        attributes->SetColor(0xFFFFFFFFu);
        light->GetTransform().SetTranslation(eye + Vector3(4.0f, 6.0f, -1.0f), kGlobalSpace);
        light->GetTransform().LookAt(eye + Vector3(0.0f, 0.0f, -5.0f), Vector3(0.0f, 1.0f, 0.0f), 1.0f, kGlobalSpace);
    }
    if (material != nullptr) material->Release();
    if (mesh != nullptr) mesh->Release();
    return isAdded;
}

// The plain boxes' colours: green for the falling box, grey for its floor, and the floor's lighting.
constexpr uint8_t kFallingBoxColour[3] = {40, 210, 70};
constexpr uint8_t kFloorColour[3] = {150, 150, 150};
constexpr uint32_t kFloorDiffuse = 0x5A5A5AFFu;
constexpr uint32_t kFloorAmbient = 0x888888FFu;

// Resources/Textures/<name>.tga under the stage: 8 x 8 of one colour, uncompressed 24-bit.
bool WriteSolidTexture(const std::string& stage, const char* name, const uint8_t* colour) {
    std::error_code error;
    std::filesystem::create_directories(stage + "Resources/Textures", error);
    std::ofstream out(stage + "Resources/Textures/" + name + ".tga", std::ios::binary);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0};
    out.write(reinterpret_cast<const char*>(header), sizeof(header));
    const char bgr[3] = {static_cast<char>(colour[2]), static_cast<char>(colour[1]), static_cast<char>(colour[0])};
    for (int i = 0; i < 64; ++i) out.write(bgr, 3);
    return static_cast<bool>(out);
}

// The textures of the plain boxes.
bool WritePlainBoxTextures(const std::string& stage) {
    return WriteSolidTexture(stage, "DemoFallingBox", kFallingBoxColour) &&
           WriteSolidTexture(stage, "DemoFloor", kFloorColour);
}

// A mesh of one box of the sides (centred on its object) in a material lit like the lit box's, with the
// texture of the same name on effect map 0; both saved under Resources/ of the stage and handed back with a
// reference.
bool WritePlainBoxResources(const char* name, const Vector3& sides, GFXMaterial*& material, GFXMesh*& mesh) {
    ResourceFactory* factory = GetResourceFactory();
    Resource* texture = factory->CreateResource(kResourceTypeTexture, String(name));
    material = static_cast<GFXMaterial*>(factory->CreateResource(kResourceTypeMaterial, String(name)));
    mesh = static_cast<GFXMesh*>(factory->CreateResource(kResourceTypeMesh, String(name)));
    bool isWritten = texture != nullptr && material != nullptr && mesh != nullptr;
    if (isWritten) {
        material->SetEffectMap0Texture(static_cast<GFXTexture*>(texture));
        material->SetReceivesDynamicLights(true);
        // The boxes cast shadows; the floor receives them, and is lit more softly so that it shows grey.
        const bool isFloor = std::strcmp(name, "DemoFloor") == 0;
        material->SetDiffuseColor(isFloor ? kFloorDiffuse : 0xFFFFFFFFu);
        material->SetAmbientColor(isFloor ? kFloorAmbient : 0xA0A0A0FFu);
        material->SetCastsShadows(!isFloor);
        material->SetReceivesShadows(isFloor);
        GFXMeshSubset* subset = mesh->AddSubset();
        isWritten = subset != nullptr &&
                    GFXMeshGenerator::GetInstance()->BuildBox(subset, sides, Vector3(0.0f, 0.0f, 0.0f));
        mesh->UpdateBoundingVolumes();
        isWritten = isWritten && material->Save(String()) && mesh->Save(String());
    }
    if (texture != nullptr) texture->Release();
    return isWritten;
}

// A visible shape object of a plain box at the position; null when it cannot be made.
Object* AddPlainBox(Scene& scene, uint32_t types, const char* name, const Vector3& sides, const Vector3& position) {
    GFXMaterial* material = nullptr;
    GFXMesh* mesh = nullptr;
    bool isAdded = WritePlainBoxResources(name, sides, material, mesh);
    Object* box = isAdded ? scene.CreateObject(kTypeShape | types) : nullptr;
    isAdded = box != nullptr && box->GetShapeAttributes()->SetMesh(mesh);
    if (isAdded) {
        box->SetFlags(box->GetFlags() | kObjectVisible);
        GFXMeshInstance* instance = box->GetShapeAttributes()->GetMeshInstance();
        for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) instance->SetSubsetMaterial(i, material);
        box->GetTransform().SetTranslation(position, kGlobalSpace);
    }
    if (material != nullptr) material->Release();
    if (mesh != nullptr) mesh->Release();
    return isAdded ? box : nullptr;
}

// The physics show, 10 units in front of the eye and to the right, below the lit box: a thin grey floor (a flat
// collider box: its mesh is its collision geometry) and a green box of side 0.7 with a box body, dynamics,
// collisions and gravity, starting above the view, that falls onto the floor and rests on it. Its linear damping
// slows the fall to about two seconds, so that it shows even when the first frames after loading are long; once
// at rest it goes idle. Both stay clear of the window's centre and edges, and the falling box passes the top edge
// between the points the player tests read there.
bool AddFallingBoxOnFloor(Scene& scene, const Vector3& eye) {
    const Vector3 column = eye + Vector3(3.16f, 0.0f, -10.0f);
    Object* floor = AddPlainBox(scene, kTypeCollider, "DemoFloor", Vector3(1.6f, 0.1f, 1.2f),
                                column + Vector3(0.0f, -3.45f, 0.0f));
    Object* box = AddPlainBox(scene, 0, "DemoFallingBox", Vector3(0.7f, 0.7f, 0.7f),
                              column + Vector3(0.0f, 4.6f, 0.0f));
    if (floor == nullptr || box == nullptr || !box->CreateDYNController()) return false;
    DYNController* body = box->GetDYNController();
    body->CreateBoxBody(Vector3(0.7f, 0.7f, 0.7f));
    body->SetMass(10.0f);
    body->SetLinearDamping(2.5f, 2.5f, 2.5f);
    body->EnableDynamics(true);
    body->EnableCollisions(true);
    body->EnableGravity(true);
    // At rest it goes idle, and its body is left out of the steps.
    body->EnableAutoIdle(true);
    return true;
}

// The terrain: 4 x 4 chunks kTerrainChunk wide from (kTerrainMinX, kTerrainMinZ), kTerrainBase below the eye, its
// hill kTerrainHill high; in the lower left of the view, clear of the button, of the lit box and of the window's
// edges, which keep the background.
constexpr float kTerrainMinX = -6.25f;
constexpr float kTerrainMinZ = -18.0f;
constexpr float kTerrainChunk = 1.0f;
constexpr float kTerrainBase = -5.0f;
constexpr float kTerrainHill = 1.5f;

// The sliding box's colour, magenta, shown nowhere else in the view.
constexpr uint8_t kSlidingBoxColour[3] = {220, 40, 220};
// The terrain's colour, olive brown: lit, it stays clear of the colours the player tests look for.
constexpr uint8_t kGroundColour[3] = {120, 96, 48};
// Where the sliding box slides, in front of the eye and below the lit box: from x = -2 to +2 and back.
constexpr float kSlideHeight = -3.75f;
constexpr float kSlideDepth = -11.5f;

// The anim clip DemoSlide, whose channel "DemoSlideRoot" moves its object from x = -2 to +2 and back over 120
// key frames (two seconds at the default speed), and the anim bank DemoSlide holding it under index 0; both saved
// under Resources/ of the stage and the bank handed back with a reference.
AnimBank* WriteSlideAnimation(const Vector3& eye) {
    ResourceFactory* factory = GetResourceFactory();
    AnimClip* clip = static_cast<AnimClip*>(factory->CreateResource(kResourceTypeAnimClip, String("DemoSlide")));
    AnimBank* bank = static_cast<AnimBank*>(factory->CreateResource(kResourceTypeAnimBank, String("DemoSlide")));
    const String channelName("DemoSlideRoot");
    bool isWritten = clip != nullptr && bank != nullptr && clip->AddChannel(channelName);
    AnimChannel* channel = isWritten ? clip->FindChannel(AnimClip::GetChannelKey(channelName)) : nullptr;
    isWritten = channel != nullptr && channel->AddTrack(kAnimTrackTranslation);
    if (isWritten) {
        AnimCurve& curve = channel->GetTranslationTrack()->GetCurve();
        curve.SetKind(kAnimCurveVector3);
        const Vector3 centre = eye + Vector3(0.0f, kSlideHeight, kSlideDepth);
        isWritten = curve.AddKey(0, centre + Vector3(-2.0f, 0.0f, 0.0f)) &&
                    curve.AddKey(60, centre + Vector3(2.0f, 0.0f, 0.0f)) &&
                    curve.AddKey(120, centre + Vector3(-2.0f, 0.0f, 0.0f));
        clip->UpdateKeyFrameRange();
        isWritten = isWritten && bank->SetClip(0, clip) && clip->Save(String()) && bank->Save(String());
    }
    if (clip != nullptr) clip->Release();
    if (!isWritten && bank != nullptr) bank->Release();
    return isWritten ? bank : nullptr;
}

// The sliding box: the demo's box mesh at half size in a magenta material lit like the plain boxes', whose
// animation controller loops the clip DemoSlide on layer 0 through the object channel "DemoSlideRoot".
bool AddSlidingBox(Scene& scene, const Vector3& eye) {
    ResourceFactory* factory = GetResourceFactory();
    AnimBank* bank = WriteSlideAnimation(eye);
    Resource* texture = factory->CreateResource(kResourceTypeTexture, String("DemoSlidingBox"));
    GFXMaterial* material =
        static_cast<GFXMaterial*>(factory->CreateResource(kResourceTypeMaterial, String("DemoSlidingBox")));
    GFXMesh* mesh = static_cast<GFXMesh*>(factory->GetResource(kResourceTypeMesh, String("DemoBox")));
    Object* box = bank != nullptr && texture != nullptr && material != nullptr && mesh != nullptr
                      ? scene.CreateObject(kTypeShape)
                      : nullptr;
    bool isAdded = box != nullptr && box->GetShapeAttributes()->SetMesh(mesh) && box->CreateAnimController();
    if (isAdded) {
        material->SetEffectMap0Texture(static_cast<GFXTexture*>(texture));
        material->SetReceivesDynamicLights(true);
        material->SetDiffuseColor(0xFFFFFFFFu);
        material->SetAmbientColor(0xA0A0A0FFu);
        isAdded = material->Save(String());
        box->SetFlags(box->GetFlags() | kObjectVisible);
        GFXMeshInstance* instance = box->GetShapeAttributes()->GetMeshInstance();
        for (uint32_t i = 0; i < mesh->GetSubsetCount(); ++i) instance->SetSubsetMaterial(i, material);
        box->GetTransform().scale = Vector3(0.5f, 0.5f, 0.5f);
        box->GetTransform().flags |= kTransformFlagScale;
        box->GetTransform().SetTranslation(eye + Vector3(-2.0f, kSlideHeight, kSlideDepth), kGlobalSpace);
        AnimController* controller = box->GetAnimController();
        controller->SetAnimBank(bank);
        controller->SetObjectChannel(String("DemoSlideRoot"));
    }
    for (Resource* resource : {static_cast<Resource*>(bank), texture, static_cast<Resource*>(material),
                               static_cast<Resource*>(mesh)}) {
        if (resource != nullptr) resource->Release();
    }
    return isAdded;
}

// Where the sparks start (from the eye: up and to the left of the box, left of the title, clear of the box, of the
// falling box on the right and of the window's corners), the half width of their line, their speed (units per second), life
// (seconds), count and size.
const Vector3 kSparksPlace(-1.6f, 1.05f, -5.0f);
constexpr float kSparksHalfWidth = 0.3f;
constexpr float kSparksSpeed = 0.4f;
constexpr float kSparksLifeTime = 1.5f;
constexpr uint16_t kSparksCount = 32;
constexpr float kSparksSize = 0.12f;

// The particle system DemoSparks, saved under Resources/Particles/ of the stage: additive orange sparks that
// rise from a short horizontal line, fading to transparent over about two seconds; no texture.
bool WriteSparksSystem(GFXParticleSystem*& system) {
    system = static_cast<GFXParticleSystem*>(
        GetResourceFactory()->CreateResource(kResourceTypeParticle, String("DemoSparks")));
    if (system == nullptr) return false;
    system->SetSystemFlag(GFXParticleSystem::kFlagAdditive, true);
    system->SetSystemFlag(GFXParticleSystem::kFlagStartAutomatically, true);
    system->SetEmitterShape(5);                   // a line along x, emitting along (0, sin p0, -cos p0)
    system->SetShapeParameter(0, 1.5707964f);     // straight up
    system->SetShapeParameter(1, kSparksHalfWidth);
    system->SetMaxParticleCount(kSparksCount);
    system->SetInitialBurst(1.0f);
    system->SetEmissionRate(0.5f);
    system->SetInitialSpeed(kSparksSpeed / 8.0f);  // the emitter's speed factor is 8
    system->SetInitialSpeedVariance(0.3f);
    system->SetLifeTime(kSparksLifeTime * 8.0f / 255.0f);
    system->SetLifeTimeVariance(0.3f);
    system->SetColorKey(0, 0xFFA040C0u);
    system->SetColorKey(1, 0xFF8030A0u);
    system->SetColorKey(2, 0xFF602060u);
    system->SetColorKey(3, 0xFF401000u);
    for (uint32_t key = 0; key < 4; ++key) system->SetSizeKey(key, kSparksSize);
    system->SetSizeVariance(0.0f);
    return system->Save(String());
}

// The sparks: an object up and to the left of the lit box whose sfx attributes hold an emitter of DemoSparks,
// so that the sparks rise into the upper quarter of the window.
bool AddSparks(Scene& scene, const Vector3& eye) {
    GFXParticleSystem* system = nullptr;
    bool isAdded = WriteSparksSystem(system);
    Object* sparks = isAdded ? scene.CreateObject(kTypeSfx) : nullptr;
    isAdded = sparks != nullptr && sparks->GetSfxAttributes()->AddParticleSystem(system) != nullptr;
    if (isAdded) {
        sparks->SetFlags(sparks->GetFlags() | kObjectVisible);
        sparks->GetTransform().SetTranslation(eye + kSparksPlace, kGlobalSpace);
    }
    if (system != nullptr) system->Release();
    return isAdded;
}

// The scene "Main": a camera looking on from behind, made the active camera, an object tagged "Hero" in front of
// it and the lit box, over a slate-blue background (32, 48, 64), with the colour adjustments given, saved as
// Scenes/Main.scn under the data root.
bool WriteMainScene(Game& game, const SceneLook& look) {
    const String name("Main");
    Scene* scene = game.FindScene(CRC32::Compute(name.GetLength(), name.GetBuffer(), 0));
    if (scene == nullptr) return false;
    Object* camera = scene->CreateObject(kTypeCamera);
    Object* hero = scene->CreateObject(kTypeDummy);
    bool isWritten = camera != nullptr && hero != nullptr;
    if (isWritten) {
        camera->GetTransform().SetTranslation(Vector3(0.0f, 2.0f, 10.0f), kGlobalSpace);
        scene->GetSettings().backgroundColor = 0x203040FFu;
        scene->SetColorLevelsR(look.levels[0]);
        scene->SetColorLevelsG(look.levels[1]);
        scene->SetColorLevelsB(look.levels[2]);
        scene->SetColorLevelsA(look.levels[3]);
        scene->SetColorContrast(look.contrast);
        scene->SetActiveCamera(camera);
        // The player shows the scene through the user's main camera (DemoEye, at the origin looking down -Z).
        isWritten = scene->SetObjectTag(String("Hero"), hero->GetID()) && AddLitBox(*scene, Vector3(0.0f, 0.0f, 0.0f)) &&
                    AddFallingBoxOnFloor(*scene, Vector3(0.0f, 0.0f, 0.0f)) &&
                    AddSlidingBox(*scene, Vector3(0.0f, 0.0f, 0.0f)) &&
                    AddSparks(*scene, Vector3(0.0f, 0.0f, 0.0f)) &&
                    DemoTerrain::AddTerrain(*scene, kTerrainMinX, kTerrainMinZ, kTerrainChunk, kTerrainBase,
                                            kTerrainHill, "DemoGround", true) &&
                    scene->Save(String());
    }
    return isWritten;
}

// The user main camera model DemoEye: a camera saved with ObjectModel::Save into Models/ of the stage.
bool WriteCameraModel(const std::string& stage, Game& game) {
    std::error_code error;
    std::filesystem::create_directories(stage + "Models", error);
    ObjectModel* model = Memory::New<ObjectModel>(kMemoryTagObjects);
    if (model == nullptr) return false;
    model->SetName(String("DemoEye"));
    const bool isSaved = model->CreateDefaultObject(kTypeCamera) &&
                         model->Save(String((stage + "Models/DemoEye.mdo").c_str()));
    if (isSaved) game.SetUserMainCameraModel(model);
    model->Release();
    return isSaved;
}

// The dynamic font DemoFont (the system's DejaVuSans.ttf, embedded) and the HUD template DemoHUD: the label
// "Title" (centred at (0, 0.5), size (1, 0.3), white text "Demo" in DemoFont over the blue 0x2050A0) and the initial
// action "Greet", which plays HUD sound 0 (the chime of the bank DemoSounds). Both saved under Resources/
// of the stage.
// The button "Chime" of the template DemoHUD, under the title: the pointer over it turns the title orange
// (0xA05020 on screen, stored at half scale) and back to blue when it leaves; a click plays the chime and sends
// DemoLog's user handler onChimeClicked.
bool WriteDemoChimeButton(HUDTemplate& hud, GFXFont* font) {
    HUDTemplate::ElementDesc* chime = hud.AddElement(String("Chime"), kComponentTypeButton);
    if (chime == nullptr) return false;
    chime->flags = HUDTemplate::kFlagVisible | HUDTemplate::kFlagActive;
    chime->origin = kOriginCenter;
    chime->position = Vector2(0.0f, -0.5f);
    chime->size = Vector2(0.6f, 0.3f);
    chime->opacity = 255;
    chime->cornerRadius = 0.05f;
    chime->uvScale = Vector2(1.0f, 1.0f);
    chime->addressingModeU = 1;
    chime->addressingModeV = 1;
    // A dark green face (0x186030 on screen, stored at half scale) under the white text: a contrast of about 7:1.
    chime->backgroundColor = 0x0C3018FFu;
    chime->foregroundColor = 0xFFFFFFFFu;
    chime->borderColor = 0x000000FFu;
    chime->zOrder = 127;
    chime->text = "Chime";
    chime->textHeight = 0.5f;
    chime->letterSpacing = 0.05f;
    chime->lineSpacing = 0.05f;
    font->AddRef();
    chime->font = font;
    chime->onMouseEnter = "ChimeIn";
    chime->onMouseLeave = "ChimeOut";
    chime->onClicked = "Chime";
    const struct {
        const char* name;
        const char* command;
    } actions[] = {
        {"ChimeIn", "<26><4,5>Title<1,2>80<1,2>40<1,2>16<1,3>255"},
        {"ChimeOut", "<26><4,5>Title<1,2>16<1,2>40<1,2>80<1,3>255"},
        {"Chime", "<23><8,2>13<2,7>DemoLog<2,14>onChimeClicked"},
    };
    for (const auto& entry : actions) {
        HUDTemplate::ActionDesc* action = hud.AddAction(String(entry.name));
        if (action == nullptr) return false;
        // A click plays the chime (HUD sound 0 at full volume) before it tells DemoLog.
        if (std::strcmp(entry.name, "Chime") == 0 &&
            action->commands.Add(String("<25><1,1>0<1,3>255")) == Array<String, kMemoryTagHUD>::kInvalidIndex) {
            return false;
        }
        if (action->commands.Add(String(entry.command)) == Array<String, kMemoryTagHUD>::kInvalidIndex) return false;
    }
    return true;
}

// Resources/Sounds/DemoChime.snd under the stage, a WAVE file of half a second of a 440 Hz tone at half of full
// scale (16-bit mono, 44100 Hz), and the sound bank DemoSounds that numbers it 0, saved with SoundBank::Save.
bool WriteDemoSounds(const std::string& stage) {
    constexpr uint32_t kRate = 44100;
    constexpr uint32_t kCount = kRate / 2;
    std::string bytes = "RIFF";
    auto u32 = [&bytes](uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    auto u16 = [&bytes](uint16_t value) {
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8);
    };
    u32(36 + kCount * 2);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    bytes += "data";
    u32(kCount * 2);
    for (uint32_t i = 0; i < kCount; ++i) {
        const double sample = 0.5 * 32767.0 * std::sin(2.0 * 3.14159265358979323846 * 440.0 * i / kRate);
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(sample))));
    }
    std::ofstream out(stage + "Resources/Sounds/DemoChime.snd", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return false;

    ResourceFactory* factory = GetResourceFactory();
    Resource* sound = factory->CreateResource(kResourceTypeSound, String("DemoChime"));
    SoundBank* bank = static_cast<SoundBank*>(factory->CreateResource(kResourceTypeSoundBank, String("DemoSounds")));
    const bool isSaved = sound != nullptr && bank != nullptr && bank->SetSound(0, static_cast<SNDSound*>(sound)) &&
                         bank->Save(String());
    if (bank != nullptr) bank->Release();
    if (sound != nullptr) sound->Release();
    return isSaved;
}

bool WriteDemoHUD() {
    String fontPath;
    if (!System::FindFontFile(String("DejaVuSans"), fontPath)) {
        std::fputs("DemoGameWriter: DejaVuSans.ttf is not under the fonts folder (package fonts-dejavu-core)\n", stderr);
        return false;
    }
    ResourceFactory* factory = GetResourceFactory();
    GFXFont* font = static_cast<GFXFont*>(factory->CreateResource(kResourceTypeFont, String("DemoFont")));
    HUDTemplate* hud = static_cast<HUDTemplate*>(factory->CreateResource(kResourceTypeHUD, String("DemoHUD")));
    bool isWritten = font != nullptr && hud != nullptr;
    if (isWritten) {
        font->SetKind(GFXFont::kKindDynamic);
        isWritten = font->LoadFontFile(fontPath) && font->Save(String());
    }
    HUDTemplate::ElementDesc* title = isWritten ? hud->AddElement(String("Title"), kComponentTypeLabel) : nullptr;
    HUDTemplate::ActionDesc* greet = isWritten ? hud->AddAction(String("Greet")) : nullptr;
    isWritten = title != nullptr && greet != nullptr;
    if (isWritten) {
        title->flags = HUDTemplate::kFlagVisible;
        title->origin = kOriginCenter;
        title->position = Vector2(0.0f, 0.5f);
        title->size = Vector2(1.0f, 0.3f);
        title->opacity = 255;
        title->cornerRadius = 0.05f;
        title->uvScale = Vector2(1.0f, 1.0f);
        title->addressingModeU = 1;
        title->addressingModeV = 1;
        // HUD colours are half-scale (the 2D draws double red, green and blue): 0x102850 shows as 0x2050A0.
        title->backgroundColor = 0x102850FFu;
        title->foregroundColor = 0xFFFFFFFFu;
        title->borderColor = 0x000000FFu;
        title->zOrder = 127;
        title->text = "Demo";
        title->textHeight = 0.5f;
        title->letterSpacing = 0.05f;
        title->lineSpacing = 0.05f;
        font->AddRef();
        title->font = font;
        isWritten = greet->commands.Add(String("<25><1,1>0<1,3>255")) != Array<String, kMemoryTagHUD>::kInvalidIndex;
        hud->SetInitialAction(String("Greet"));
        isWritten = isWritten && WriteDemoChimeButton(*hud, font);
        isWritten = isWritten && hud->Save(String());
    }
    if (hud != nullptr) hud->Release();
    if (font != nullptr) font->Release();
    return isWritten;
}

// An empty scene of that name in the game, saved under the data root.
bool WriteEmptyScene(Game& game, const std::string& name) {
    const String sceneName(name.c_str());
    game.LoadScene(sceneName, 0);
    Scene* scene = game.FindScene(CRC32::Compute(sceneName.GetLength(), sceneName.GetBuffer(), 0));
    return scene != nullptr && scene->Save(String());
}

}  // namespace

int main(int argc, char** argv) {
    bool isUsable = argc >= 2;
    std::vector<ModelEntry> models;
    std::vector<std::string> plugins;
    std::vector<std::string> scenes;
    SceneLook look;
    for (int i = 2; i < argc && isUsable; ++i) {
        if (std::strcmp(argv[i], "--plugin") == 0) {
            isUsable = i + 1 < argc && argv[i + 1][0] != '\0';
            if (isUsable) plugins.push_back(argv[++i]);
            continue;
        }
        if (std::strcmp(argv[i], "--scene") == 0) {
            isUsable = i + 1 < argc && argv[i + 1][0] != '\0';
            if (isUsable) scenes.push_back(argv[++i]);
            continue;
        }
        if (std::strcmp(argv[i], "--color-levels") == 0) {
            isUsable = i + 1 < argc && ParseNumbers(argv[++i], look.levels, 4);
            continue;
        }
        if (std::strcmp(argv[i], "--color-contrast") == 0) {
            isUsable = i + 1 < argc && ParseNumbers(argv[++i], &look.contrast, 1);
            continue;
        }
        ModelEntry model;
        isUsable = ParseModel(argv[i], model);
        models.push_back(model);
    }
    if (!isUsable) {
        std::fputs("Usage: DemoGameWriter STAGE [--plugin FOLDER]... [--scene NAME]... [--color-levels R,G,B,AMOUNT] "
                   "[--color-contrast VALUE] MODEL:HANDLER[,HANDLER...]...\n",
                   stderr);
        return 2;
    }
    const std::string stage = std::string(argv[1]) + "/";
    std::error_code error;
    std::filesystem::create_directories(stage + "Games", error);
    std::filesystem::create_directories(stage + "Resources/AIModels", error);
    std::filesystem::create_directories(stage + "Resources/Materials", error);
    std::filesystem::create_directories(stage + "Resources/Meshes", error);
    std::filesystem::create_directories(stage + "Scenes", error);
    std::filesystem::create_directories(stage + "Resources/Fonts", error);
    std::filesystem::create_directories(stage + "Resources/Particles", error);
    std::filesystem::create_directories(stage + "Resources/HUD", error);
    std::filesystem::create_directories(stage + "Resources/AnimClips", error);
    std::filesystem::create_directories(stage + "Resources/AnimBanks", error);
    std::filesystem::create_directories(stage + "Resources/Sounds", error);
    std::filesystem::create_directories(stage + "Resources/SoundBanks", error);

    // The Kernel's start-up and shut-down lines say nothing about the files written.
    Log::Enable(false);
    Kernel* kernel = Kernel::GetInstance();
    kernel->Init(1);
    kernel->SetHomePath(String(stage.c_str()));
    Game* game = kernel->GetGameFactory()->CreateGame();
    bool isWritten = game != nullptr;
    if (game != nullptr) {
        game->SetName(String("Demo"));
        game->SetGameID(0x44656D6Fu, String("Demo"), 0);
        game->LoadScene(String("Main"), 0);
        game->SetOption(kOptionTexturesQuality, 2, false);
        game->SetOption(kOptionDynamicShadowsBufferCount, 2, false);
        // Small, hard shadow maps: the floor's shadow needs no more, and the frames stay quick on software drivers.
        game->SetOption(kOptionDynamicShadowsBufferSize, 256, false);
        game->SetOption(kOptionDynamicShadowsScreenSpaceBlur, 0, false);
        // One picture per screen refresh: an idle game sleeps between frames instead of spinning a core.
        game->SetOption(kOptionSwapInterval, 1, false);
        for (const ModelEntry& model : models) isWritten = WriteModel(model, *game) && isWritten;
        isWritten = WriteCameraModel(stage, *game) && isWritten;
        isWritten = WriteCheckerTexture(stage) && isWritten;
        isWritten = WriteDemoHUD() && isWritten;
        isWritten = WriteDemoSounds(stage) && isWritten;
        isWritten = WritePlainBoxTextures(stage) && isWritten;
        isWritten = WriteSolidTexture(stage, "DemoSlidingBox", kSlidingBoxColour) && isWritten;
        isWritten = DemoTerrain::WriteTexture(stage, "DemoGround", kGroundColour) && isWritten;
        for (const std::string& plugin : plugins) game->AddNativePluginReference(String(plugin.c_str()));
        for (const std::string& scene : scenes) isWritten = WriteEmptyScene(*game, scene) && isWritten;
        isWritten = game->Save(String((stage + "Games/Demo.gam").c_str())) && isWritten;
        isWritten = WriteMainScene(*game, look) && isWritten;
        game->Release();
    }
    kernel->Shutdown();
    Log::Enable(true);
    if (!isWritten) {
        std::fprintf(stderr, "DemoGameWriter: could not write the demo game into %s\n", stage.c_str());
        return 1;
    }
    std::printf("DemoGameWriter: the demo game written into %s\n", stage.c_str());
    return 0;
}
