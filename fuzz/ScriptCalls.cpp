// Takes arbitrary bytes as a script's calls of the script packages' registered entries in a running game, inside
// one outermost AI call per input: each call picks an entry and up to ten arguments of every Lua type: nil,
// booleans, numbers (NaN, infinities, +-1e30, -1, 2.9, -0.5, 2^31, 2^32, 1e10, small integers), strings (empty,
// short texts from the input, a joint name, a text of 64 KiB), Lua tables, a full userdata made through the C
// interface, and light userdata: handles on the objects of a fresh scene (a group with children, a shape showing a
// mesh of two subsets, a light), on the scene and on the user (other kinds), 0, the count itself, one past it and
// far past it. Handles a call gives back become arguments of later calls (so the hud package's entries work on the
// components, lists and actions that earlier calls made in the user's HUD, emptied after each input). No call may
// raise a Lua error. The light carries sfx attributes too: two emitters with live particles and a trail, and is a
// projector as well. The shape's mesh is skinned by a skeleton of three joints (Root, Arm, Hand); it is a fresh copy
// each input, its mesh handle in h8, so that the mesh package's calls (locks and unlocks in any order) and the
// shape's vertex colour calls edit it without reaching later inputs. The scene has a navigation mesh of nine
// nodes, and the first child a sound controller over a bank of two sounds. The string
// package's own entries are called (format with format texts from the input); the interpreter's string functions
// that it carries, which raise errors by design, are not. The graphic device runs the NULL driver, so that each
// input's pixel map "Canvas" (16 x 16, fresh each input, its handle in h7 until a call's handle takes the slot)
// has a texture and can be locked and drawn on; the sound device is not opened, so the microphone refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Math.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Mesh.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Navigation.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Network.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sensor.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Server.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Session.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sfx.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sound.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_System.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"
#include "EngineCore/HighLevel/AI/AIMessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "FuzzGame.h"

using namespace Nalvora::EngineCore;

// The harness's names, its entry points too, in a namespace of its own: the test build compiles it in one unit
// with other harnesses.
namespace ScriptCallsHarness {

// The packages whose entries the input calls.
ScriptAPIPackage* const kPackages[] = {&AIScriptAPI_Object::GetInstance(), &AIScriptAPI_Scene::GetInstance(),
                                       &AIScriptAPI_User::GetInstance(), &AIScriptAPI_Sfx::GetInstance(),
                                       &AIScriptAPI_Network::GetInstance(), &AIScriptAPI_Table::GetInstance(),
                                       &AIScriptAPI_XML::GetInstance(), &AIScriptAPI_Shape::GetInstance(),
                                       &AIScriptAPI_HUD::GetInstance(), &AIScriptAPI_Navigation::GetInstance(),
                                       &AIScriptAPI_Sensor::GetInstance(), &AIScriptAPI_Sound::GetInstance(),
                                       &AIScriptAPI_Music::GetInstance(), &AIScriptAPI_Projector::GetInstance(),
                                       &AIScriptAPI_Log::GetInstance(), &AIScriptAPI_Math::GetInstance(),
                                       &AIScriptAPI_String::GetInstance(), &AIScriptAPI_Server::GetInstance(),
                                       &AIScriptAPI_Session::GetInstance(), &AIScriptAPI_System::GetInstance(),
                                       &AIScriptAPI_PixelMap::GetInstance(), &AIScriptAPI_Microphone::GetInstance(),
                                       &AIScriptAPI_Video::GetInstance(), &AIScriptAPI_Mesh::GetInstance()};
constexpr uint32_t kPackageCount = sizeof(kPackages) / sizeof(kPackages[0]);
constexpr uint32_t kMaxArguments = 10;
// Lua globals h0 .. h15 hold the handles a run has: the scene's objects first, then what calls gave back.
constexpr uint32_t kHandleSlots = 16;

Game* game = nullptr;
GamePlayer* user = nullptr;
// The mesh the scene's shape shows is a fresh copy of this one each input (the mesh package's calls edit it): an
// indexed subset of 6 vertices and an unindexed one of 7.
GFXMesh* shapeMesh = nullptr;
std::string longText;
GFXParticleSystem* sparks = nullptr;
GFXPolygonTrail* ribbon = nullptr;
SoundBank* noises = nullptr;

void Release() {
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    game->Release();
    sparks->Release();
    ribbon->Release();
    shapeMesh->Release();
    noises->Release();
}

// A bank of two sounds without samples (no device plays them).
void MakeNoises() {
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    noises = static_cast<SoundBank*>(factory->CreateResource(kResourceTypeSoundBank, String("Noises")));
    if (noises == nullptr) std::abort();
    for (uint32_t i = 0; i < 2; ++i) {
        Resource* sound = factory->CreateResource(kResourceTypeSound, String(i == 0 ? "Beep" : "Buzz"));
        if (sound == nullptr || !noises->SetSound(i, static_cast<SNDSound*>(sound))) std::abort();
        sound->Release();
    }
}

// A 3 x 3 grid of nodes one apart.
void AddNavigationMesh(Scene* scene) {
    SceneNavigationManager* mesh = scene->GetNavigationManager();
    if (mesh == nullptr) std::abort();
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) mesh->AddNode(Vector3(float(c), 0.0f, float(r)));
    }
    mesh->Build();
}

// A burst of sparks that starts by itself, and a trail.
void MakeEffects() {
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    sparks = static_cast<GFXParticleSystem*>(factory->CreateResource(kResourceTypeParticle, String("Sparks")));
    ribbon = static_cast<GFXPolygonTrail*>(factory->CreateResource(kResourceTypeTrail, String("Ribbon")));
    if (sparks == nullptr || ribbon == nullptr) std::abort();
    sparks->SetSystemFlag(GFXParticleSystem::kFlagStartAutomatically, true);
    sparks->SetMaxParticleCount(16);
    sparks->SetInitialBurst(0.5f);
    sparks->SetEmissionRate(0.5f);
    sparks->SetLifeTime(0.5f);
    ribbon->SetTrailFlag(GFXPolygonTrail::kFlagStartAutomatically, true);
}

// The object's sfx attributes: two emitters stepped here until they hold particles, and a trail.
void AddEffects(Object* object, Scene* scene) {
    if (!object->AddTypeFlags(kTypeSfx, false)) std::abort();
    ObjectSfxAttributes* sfx = object->GetSfxAttributes();
    for (int i = 0; i < 2; ++i) {
        GFXParticleSystemInstance* emitter = sfx->AddParticleSystem(sparks);
        if (emitter == nullptr) std::abort();
        for (int step = 0; step < 3; ++step) emitter->Update(0.1f, true, scene);
    }
    if (sfx->AddPolygonTrail(ribbon) == nullptr) std::abort();
}

GFXMesh* MakeShapeMesh() {
    GFXMesh* mesh = GFXMesh::Create();
    for (uint32_t vertexCount : {6u, 7u}) {
        GFXMeshSubset* subset = mesh != nullptr ? mesh->AddSubset() : nullptr;
        GFXVertexBuffer* vertices = nullptr;
        if (subset == nullptr || !GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord,
                                                          kGFXBufferUsageCPUOnly, 0, vertexCount, &vertices)) {
            std::abort();
        }
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        if (vertexCount == 6) {
            GFXIndexBuffer* indices = nullptr;
            if (!GFXIndexBuffer::Create(2, kGFXBufferUsageCPUOnly, 0, 6, &indices)) std::abort();
            subset->SetIndexBuffer(indices);
            indices->Release();
        }
    }
    // Root, Arm under Root, Hand under Arm.
    Nalvora::EngineCore::Resource* resource = nullptr;
    if (!GFXSkeleton::Create(&resource)) std::abort();
    GFXSkeleton* skeleton = static_cast<GFXSkeleton*>(resource);
    uint32_t parentKey = 0;
    for (const char* name : {"Root", "Arm", "Hand"}) {
        uint32_t index = 0;
        const uint32_t key = Nalvora::EngineCore::CRC32::Compute(static_cast<uint32_t>(std::strlen(name)), name);
        if (!skeleton->AddJoint(String(name)) || !skeleton->FindJoint(key, index)) std::abort();
        skeleton->GetJoint(index).bindTranslation = Vector3(0.0f, 1.0f, 0.0f);
        skeleton->GetJoint(index).parentKey = parentKey;
        parentKey = key;
    }
    skeleton->ComputeModelSpaceBindPose();
    mesh->SetSkeleton(skeleton);
    skeleton->Release();
    return mesh;
}

void PushHandle(lua_State* lua, uintptr_t handle) { lua_pushlightuserdata(lua, reinterpret_cast<void*>(handle)); }

void SetSlot(lua_State* lua, uint32_t slot) { lua_setglobal(lua, ("h" + std::to_string(slot % kHandleSlots)).c_str()); }

void PushArgument(lua_State* lua, FuzzSupport::ByteReader& reader, uint32_t handleCount) {
    const uint8_t kind = reader.Next();
    const uint8_t byte = reader.Next();
    static const double kNumbers[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      1e30, -1e30, -1, 2.9, -0.5, 4294967296.0, 0, 1, 2, 3, 7, 0.5,
                                      2147483648.0, 1e10};
    switch (kind % 12) {
        case 0:
            lua_pushnil(lua);
            break;
        case 1:
            lua_pushboolean(lua, byte & 1);
            break;
        case 2:
            lua_pushnumber(lua, kNumbers[byte % (sizeof(kNumbers) / sizeof(kNumbers[0]))]);
            break;
        case 3:
            lua_pushnumber(lua, static_cast<double>(static_cast<int8_t>(byte)) / 4.0);
            break;
        case 4: {
            // A short text of the input's own bytes, zeros included.
            const uint8_t length = byte % 12;
            std::string text;
            for (uint8_t i = 0; i < length; ++i) text += static_cast<char>(reader.Next());
            lua_pushlstring(lua, text.data(), text.size());
            break;
        }
        case 5: {
            static const char* const kTexts[] = {"", "Hand", "Walks", "../x", "a/b", "1e3"};
            lua_pushstring(lua, kTexts[byte % 6]);
            break;
        }
        case 6:
            lua_pushlstring(lua, longText.data(), longText.size());
            break;
        case 7:
            lua_newtable(lua);
            break;
        case 8:
            lua_newuserdata(lua, 8);
            break;
        case 9:
        case 10:
            lua_getglobal(lua, ("h" + std::to_string(byte % kHandleSlots)).c_str());
            break;
        default: {
            // Stale handles: 0, the count, one past it, far past it, and values no table reaches.
            const uintptr_t values[] = {0, handleCount, handleCount + 1u, 0xFFFFFFFFu, static_cast<uintptr_t>(1) << 40};
            PushHandle(lua, values[byte % 5]);
            break;
        }
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    game = FuzzSupport::StartGame();
    Kernel* kernel = Kernel::GetInstance();
    // The NULL driver with a 320 x 200 window: textures are made (pixel maps lock) and nothing is drawn.
    GFXDevice* device = kernel->GetGraphicDevice();
    if (device == nullptr || !device->Initialize(0, 0, 320, 200, 0, 1, 0, 0, 0, 0, 0, 0, 1)) std::abort();
    user = game->CreatePlayer(0, 0x80000000u, 0x80000000u);
    if (user == nullptr) std::abort();
    for (ScriptAPIPackage* package : kPackages) {
        if (!game->GetAIEngine()->RegisterPackage(package)) std::abort();
    }
    // A web URL an input spells opens nothing: the opener is a program that does nothing.
    System::SetURLOpenerProgram("true");
    longText.assign(65536, 'x');
    MakeEffects();
    MakeNoises();
    shapeMesh = MakeShapeMesh();
    std::atexit(Release);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFF) return 0;
    AIEngine* engine = game->GetAIEngine();
    lua_State* lua = engine->GetLuaState();
    lua_settop(lua, 0);
    // log.enable ( false ) of the input before switches the whole log off: each input starts with it on.
    Log::Enable(true);
    // A fresh scene each input: a group with two children, a shape and a light.
    GFXMesh* shown = GFXMesh::Create();
    if (shown == nullptr || !shown->CopyFrom(shapeMesh)) std::abort();
    Scene* scene = Kernel::GetInstance()->GetSceneFactory()->CreateScene(String("Calls"), String());
    if (scene == nullptr) std::abort();
    AddNavigationMesh(scene);
    user->SetScene(scene);
    Object* objects[] = {scene->CreateObject(kTypeGroup), scene->CreateObject(kTypeDummy),
                         scene->CreateObject(kTypeDummy), scene->CreateObject(kTypeShape),
                         scene->CreateObject(kTypeLight)};
    for (uint32_t i = 0; i < 5; ++i) {
        if (objects[i] == nullptr) std::abort();
        if (i == 4) AddEffects(objects[i], scene);
        if (i == 4 && !objects[i]->AddTypeFlags(kTypeProjector, false)) std::abort();
        if (i == 3 && !objects[i]->GetShapeAttributes()->SetMesh(shown)) std::abort();
        if (i == 1) {
            if (!objects[i]->CreateSoundController()) std::abort();
            objects[i]->GetSoundController()->SetSoundBank(noises);
        }
        PushHandle(lua, static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindObject, objects[i], false)));
        SetSlot(lua, i);
    }
    PushHandle(lua, static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindScene, scene, false)));
    SetSlot(lua, 5);
    PushHandle(lua, static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindUser, user, false)));
    SetSlot(lua, 6);
    GFXPixelMap* canvas = static_cast<GFXPixelMap*>(
        Kernel::GetInstance()->GetResourceFactory()->CreateResource(kResourceTypePixelMap, String("Canvas")));
    if (canvas == nullptr || !canvas->SetSize(16, 16)) std::abort();
    PushHandle(lua, static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindPixelMap, canvas, false)));
    SetSlot(lua, 7);
    PushHandle(lua, static_cast<uint32_t>(engine->CreateMeshHandle(shown)));
    SetSlot(lua, 8);
    for (uint32_t slot = 9; slot < kHandleSlots; ++slot) {
        lua_pushnil(lua);
        SetSlot(lua, slot);
    }
    lua_getglobal(lua, "object");
    lua_getfield(lua, -1, "setParent");
    lua_getglobal(lua, "h1");
    lua_getglobal(lua, "h0");
    lua_pushboolean(lua, 1);
    lua_call(lua, 3, 0);
    lua_settop(lua, 0);

    FuzzSupport::ByteReader reader{data, size};
    uint32_t returned = 7;
    while (!reader.IsDone()) {
        const ScriptAPIPackage* package = kPackages[reader.Next() % kPackageCount];
        const uint32_t index = (static_cast<uint32_t>(reader.Next()) | static_cast<uint32_t>(reader.Next()) << 8) %
                               package->GetFunctionCount();
        const uint32_t count = reader.Next() % (kMaxArguments + 1);
        // The interpreter's own string functions raise their library's errors by design: left out.
        if (package == &AIScriptAPI_String::GetInstance() && package->GetFunctionAt(index)->flag == 1) continue;
        lua_getglobal(lua, package->GetName());
        lua_getfield(lua, -1, package->GetFunctionAt(index)->name);
        for (uint32_t i = 0; i < count; ++i) PushArgument(lua, reader, engine->GetHandleCount());
        if (lua_pcall(lua, static_cast<int>(count), LUA_MULTRET, 0) != 0) std::abort();
        // A handle a call gives back takes one of the later slots.
        for (int i = 2; i <= lua_gettop(lua); ++i) {
            if (lua_type(lua, i) != LUA_TLIGHTUSERDATA) continue;
            lua_pushvalue(lua, i);
            SetSlot(lua, 7 + returned++ % (kHandleSlots - 7));
        }
        lua_settop(lua, 0);
    }
    engine->EndCall();
    // Each input starts without the events and runtime objects of the one before.
    game->GetMessageManager()->Clear();
    game->DestroyAllRuntimeObjects();
    user->GetHUDTree()->Clear();
    user->SetScene(nullptr);
    scene->Release();
    // The video device lets go of a map it was given; the map and its brushes go with its last reference.
    Kernel::GetInstance()->GetVideoDevice()->StopCapture();
    canvas->Release();
    shown->Release();
    Kernel::GetInstance()->GetNetworkState()->ClearServers();
    Kernel::GetInstance()->GetNetworkState()->ResetWords();
    return 0;
}

}  // namespace ScriptCallsHarness
