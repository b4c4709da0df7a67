// Takes arbitrary bytes as a script's calls of the dynamics package, of the scene's dynamics settings and casts
// and of the object package's transform entries, between frames of a scene whose physics world steps, with the
// numbers that break a physics library: NaN, infinities, the largest floats, +-1e38, the world's reach and
// beyond, 0, -0, negative masses and sizes, denormals, zero and tiny axes, lengths about the casts' least. No
// call may raise a Lua error, and no value may reach the library in a form it aborts on.
//
// Each input gets a fresh scene: three bodies close enough to touch (a sphere, a box, a capsule), a fourth object
// without a dynamics controller, and a floor collider (a triangle mesh) under them; handles h0 .. h4 on the
// objects (the floor last), h5 on the scene. The input is a sequence of operations, each led by one byte: a
// frame of the scene (its frame time from a table) or a call. A frame whose steps, weighed by their iterations,
// would take the input past a budget is skipped: a step of a hundredth of a millisecond with a hundred
// iterations each is legal, and a few such frames would pass the fuzzer's time limit. A call picks an entry of
// one of the three packages; its arguments follow the entry's own argument names: a handle (h...) from the
// slots or none, a joint name (s...) of three, a switch (b...), a constant (k...) from 0 to 3, and for every
// other name a number from the table (or the float of the next four bytes).
#include <cfloat>
#include <cstdarg>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <lua.hpp>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/Dynamics/DYNController.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

// The harness's names, its entry points too, in a namespace of its own: the test build compiles it in one unit
// with other harnesses.
namespace DynamicsCallsHarness {

// The object package's entries that move, turn or scale an object (and so its body), or parent it.
const char* const kObjectEntries[] = {"setParent", "setTranslation", "translate", "translateTo", "resetTranslation",
                                      "matchTranslation", "setRotation", "setRotationYPR", "setRotationAxisAngle",
                                      "setRotationQuaternion", "rotate", "rotateAxisAngle", "rotateQuaternion",
                                      "rotateTo", "rotateAround", "lookAt", "lookAtWithUp", "setUniformScale",
                                      "setScale", "resetRotation", "matchRotation"};
// The scene package's dynamics settings and casts.
const char* const kSceneEntries[] = {"setDynamicsTimeStep", "setDynamicsIterationsPerStep", "setDynamicsGravity",
                                     "setDynamicsFrameTimeFactor", "getFirstHitCollider", "getFirstHitColliderEx",
                                     "getFirstHitColliderWithID", "getFirstHitTerrainChunk"};
// Arguments of the dynamics entries kept for old scripts that name none (the force and torque aliases).
constexpr const char* kAliasArguments = "hObject, x, y, z, kSpace";

struct Entry {
    const char* package;
    const char* name;
    std::vector<char> arguments;  // the first letter of each argument name
};
std::vector<Entry> entries;

constexpr uint32_t kHandleSlots = 6;
const double kNumbers[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           FLT_MAX, -FLT_MAX, 1e38, -1e38, 1e30, -1e30, 1e20, 1e10, -1e10,
                           1e9, 1e8, -1e8, 1e7, 1e6, -1e6, 1e5, 1e4, -1e4, 1000, 100, -100, 90, 180, -180, 360,
                           10, 3, 2, 1, 0.5, 0.1, 0.01, 1e-3, 1e-5, 5e-6, 2e-6, 1e-6, 1e-10, 1e-20, 1e-38, 1e-45,
                           0, -0.0,
                           -1e-10, -0.5, -1, -2, -10, 0, 1, 0, 1};
constexpr uint32_t kNumberCount = sizeof(kNumbers) / sizeof(kNumbers[0]);
const float kFrameTimes[] = {1.0f / 60.0f, 1.0f / 30.0f, 0.25f, 1.0f, 0.0f, 1e-6f};
const char* const kJointNames[] = {"J0", "J1", "J2"};
// Step iterations an input may run: a frame that would pass it is skipped.
constexpr double kIterationBudget = 20000.0;

Game* game = nullptr;
GFXMesh* floorMesh = nullptr;

void AddEntries(const ScriptAPIPackage& package, const char* const* names, size_t count) {
    for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
        const ScriptAPIFunction* function = package.GetFunctionAt(i);
        bool wanted = names == nullptr;
        for (size_t k = 0; k < count && !wanted; ++k) wanted = std::strcmp(names[k], function->name) == 0;
        if (!wanted) continue;
        Entry entry{package.GetName(), function->name, {}};
        const char* arguments = function->arguments[0] != '\0' ? function->arguments : kAliasArguments;
        // The first letter of each comma-separated name.
        bool atStart = true;
        for (const char* c = arguments; *c != '\0'; ++c) {
            if (*c == ',' || *c == ' ') {
                atStart = atStart || *c == ',';
                continue;
            }
            if (atStart) entry.arguments.push_back(*c);
            atStart = false;
        }
        entries.push_back(entry);
    }
}

// A floor of 40 x 40 under the bodies: two triangles at y = -1.
GFXMesh* MakeFloorMesh() {
    const Vector3 corners[6] = {{-20, -1, -20}, {20, -1, 20},  {20, -1, -20},
                                {-20, -1, -20}, {-20, -1, 20}, {20, -1, 20}};
    GFXMesh* mesh = GFXMesh::Create();
    GFXMeshSubset* subset = mesh != nullptr ? mesh->AddSubset() : nullptr;
    GFXVertexBuffer* vertices = nullptr;
    if (subset == nullptr ||
        !GFXVertexBuffer::Create(kGFXVertexFormatPositionColor, kGFXBufferUsageCPUOnly, 0, 6, &vertices) ||
        !vertices->Lock(kLockModeWrite, 0, 0, 0)) {
        std::abort();
    }
    for (uint32_t i = 0; i < 6; ++i) {
        std::memcpy(vertices->GetLockPointer() + i * vertices->GetStride(), &corners[i], sizeof(Vector3));
    }
    vertices->Unlock();
    subset->SetVertexBuffer(vertices);
    vertices->Release();
    subset->SetPrimitiveType(kGFXPrimitiveTriangleList);
    return mesh;
}

void PushHandleSlot(lua_State* lua, uint8_t byte) {
    const uint32_t slot = byte % (kHandleSlots + 1);
    if (slot == kHandleSlots) {
        lua_pushnil(lua);
    } else {
        lua_getglobal(lua, ("h" + std::to_string(slot)).c_str());
    }
}

void PushNumber(lua_State* lua, FuzzSupport::ByteReader& reader) {
    const uint8_t byte = reader.Next();
    if (byte < 0xF0) {
        lua_pushnumber(lua, kNumbers[byte % kNumberCount]);
        return;
    }
    // The float of the next four bytes.
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(reader.Next()) << (8 * i);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    lua_pushnumber(lua, value);
}

void PushArgument(lua_State* lua, FuzzSupport::ByteReader& reader, char kind) {
    switch (kind) {
        case 'h':
            PushHandleSlot(lua, reader.Next());
            break;
        case 's':
            lua_pushstring(lua, kJointNames[reader.Next() % 3]);
            break;
        case 'b':
            lua_pushboolean(lua, reader.Next() & 1);
            break;
        case 'k':
            lua_pushnumber(lua, reader.Next() % 4);
            break;
        default:
            PushNumber(lua, reader);
            break;
    }
}

// An object of the scene at the position, with a body of the shape (none: no dynamics controller).
Object* Place(Scene* scene, const Vector3& position, int shape) {
    Object* object = scene->CreateObject(kTypeDummy);
    if (object == nullptr) std::abort();
    object->GetTransform().SetTranslation(position, kGlobalSpace);
    object->UpdateHierarchyTransforms(true);
    if (shape == DYNController::kShapeNone) return object;
    if (!object->CreateDYNController()) std::abort();
    DYNController* body = object->GetDYNController();
    if (shape == DYNController::kShapeSphere) body->CreateSphereBody(0.5f);
    if (shape == DYNController::kShapeBox) body->CreateBoxBody(Vector3(1, 1, 1));
    if (shape == DYNController::kShapeCapsule) body->CreateCapsuleBody(0.3f, 1.0f, DYNController::kAxisY);
    body->EnableDynamics(true);
    body->EnableCollisions(true);
    return object;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::StartKernel();
    // The library's own notes (a universal joint's axes are parallel while the first is set) go nowhere; its
    // errors and failed checks still abort.
    dSetMessageHandler([](int, const char*, va_list) {});
    Kernel* kernel = Kernel::GetInstance();
    game = kernel->GetGameFactory()->CreateGame();
    if (game == nullptr || game->GetAIEngine() == nullptr) std::abort();
    kernel->SetCurrentGame(game);
    for (ScriptAPIPackage* package : {static_cast<ScriptAPIPackage*>(&AIScriptAPI_Dynamics::GetInstance()),
                                      static_cast<ScriptAPIPackage*>(&AIScriptAPI_Object::GetInstance()),
                                      static_cast<ScriptAPIPackage*>(&AIScriptAPI_Scene::GetInstance())}) {
        if (!game->GetAIEngine()->RegisterPackage(package)) std::abort();
    }
    AddEntries(AIScriptAPI_Dynamics::GetInstance(), nullptr, 0);
    AddEntries(AIScriptAPI_Object::GetInstance(), kObjectEntries, sizeof(kObjectEntries) / sizeof(kObjectEntries[0]));
    AddEntries(AIScriptAPI_Scene::GetInstance(), kSceneEntries, sizeof(kSceneEntries) / sizeof(kSceneEntries[0]));
    floorMesh = MakeFloorMesh();
    std::atexit([] {
        Kernel::GetInstance()->SetCurrentGame(nullptr);
        game->Release();
        floorMesh->Release();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    AIEngine* engine = game->GetAIEngine();
    lua_State* lua = engine->GetLuaState();
    lua_settop(lua, 0);
    Scene* scene = Kernel::GetInstance()->GetSceneFactory()->CreateScene(String("Bodies"), String());
    if (scene == nullptr) std::abort();
    Object* objects[] = {Place(scene, Vector3(0, 0, 0), DYNController::kShapeSphere),
                         Place(scene, Vector3(0, 0.9f, 0), DYNController::kShapeBox),
                         Place(scene, Vector3(0.7f, 0, 0), DYNController::kShapeCapsule),
                         Place(scene, Vector3(0, 3, 0), DYNController::kShapeNone),
                         scene->CreateObject(kTypeShape | kTypeCollider)};
    if (objects[4] == nullptr || !objects[4]->GetShapeAttributes()->SetMesh(floorMesh)) std::abort();
    objects[4]->GetColliderAttributes()->RebuildGeoms();
    const auto setHandle = [&](const char* name, uint32_t kind, void* target) {
        const uint32_t handle = static_cast<uint32_t>(engine->CreateHandle(kind, target, false));
        lua_pushlightuserdata(lua, reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
        lua_setglobal(lua, name);
    };
    for (uint32_t i = 0; i < 5; ++i) setHandle(("h" + std::to_string(i)).c_str(), kAIHandleKindObject, objects[i]);
    setHandle("h5", kAIHandleKindScene, scene);

    SceneDynamicsManager* world = scene->GetDynamicsManager();
    if (world == nullptr) std::abort();
    double iterations = 0.0;
    // A frame of the scene unless the input's budget is spent (the steps of the frame as the world bounds them).
    const auto frame = [&](float seconds) {
        const double time = std::fmin(double(seconds) * scene->GetSettings().dynamicsFrameTimeFactor, 1.0);
        const double most = SceneDynamicsManager::kMostStepsPerFrame;
        const double steps = std::fmax(std::fmin(time / world->GetTimeStep(), most), 0.0);
        const double cost = (steps + 1.0) * world->GetIterationsPerStep();
        if (!(iterations + cost <= kIterationBudget)) return;
        iterations += cost;
        scene->Update(seconds, -1);
    };
    FuzzSupport::ByteReader reader{data, size};
    while (!reader.IsDone()) {
        const uint8_t op = reader.Next();
        if (op < 0x20) {
            frame(kFrameTimes[op % (sizeof(kFrameTimes) / sizeof(kFrameTimes[0]))]);
            continue;
        }
        const uint32_t pick = (static_cast<uint32_t>(op) << 8) | reader.Next();
        const Entry& entry = entries[pick % entries.size()];
        lua_getglobal(lua, entry.package);
        lua_getfield(lua, -1, entry.name);
        for (char kind : entry.arguments) PushArgument(lua, reader, kind);
        if (lua_pcall(lua, static_cast<int>(entry.arguments.size()), 0, 0) != 0) std::abort();
        lua_settop(lua, 0);
    }
    // A last frame, so that what the calls changed reaches the library.
    frame(kFrameTimes[0]);
    engine->EndCall();
    scene->Release();
    return 0;
}

}  // namespace DynamicsCallsHarness
