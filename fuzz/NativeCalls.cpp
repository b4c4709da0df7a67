// Takes arbitrary bytes as a plug-in's calls of the engine function table in a running game, inside one
// outermost AI call per input: each call picks a slot, an argument count and the arguments (nil, numbers,
// strings with null or embedded texts, booleans, handles on the game's objects, scene, user and a table,
// stale handles past the table, handles on an entry without object, handles of a foreign kind, raw numbers
// under the handle tag and tags no value has). Every native must return a count from 0 to 9 and leave the
// result slots past it untouched. The local user's HUD holds, at the start of every input, a container with a
// label in it, a check, an action and a timer, which the hud natives enumerate into handles 7 and up. The object
// has an animation controller and is a camera, a light and a projector; the dynamics natives can give it a body.
// It has sfx attributes with an emitter and a trail (the sensor natives can give it sensors), and the scene a
// navigation mesh of four nodes. Each input has a mesh of its own for the mesh natives: a subset of four vertices
// locked for writing, with six indices on its base and three on a level of detail, and a subset without buffers.
// The cache's memory natives and the vertex colour and vertex array copies get a block of the harness's own for any
// handle they are given as their address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModelInstance.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "FuzzSupport.h"

using namespace Nalvora::EngineCore;

// The harness's names, its entry points too, in a namespace of its own: the test build compiles it in one unit
// with other harnesses.
namespace NativeCallsHarness {

// Arguments a call passes at most, and the result slots it offers (a native writes at most 9).
constexpr uint32_t kMaxArguments = 12;
constexpr int kResultSlots = 12;
constexpr unsigned char kGuardByte = 0x5A;
constexpr uint32_t kGetRangeAtSlot = 1470;

Game* game = nullptr;
Scene* scene = nullptr;
Object* object = nullptr;
AIModelInstance* instance = nullptr;
int foreign = 0;

void Release() {
    delete instance;
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    if (scene != nullptr) scene->Release();
    game->Release();
    Kernel::GetInstance()->Shutdown();
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Next() { return at < size ? data[at++] : 0; }
    uint32_t Next32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Next()) << (8 * i);
        return value;
    }
    bool IsDone() const { return at >= size; }
};

// The handles one input makes in its call: on the object, the scene, the user, an owned table, an entry
// without object, a foreign kind and the input's mesh.
struct Handles {
    uint32_t numbers[7];
};

// The input's mesh (see the top); null when it cannot be made.
GFXMesh* NewMesh() {
    GFXMesh* mesh = GFXMesh::Create();
    GFXMeshSubset* subset = mesh != nullptr ? mesh->AddSubset() : nullptr;
    if (subset == nullptr || mesh->AddSubset() == nullptr) return mesh;
    GFXVertexBuffer* vertices = nullptr;
    if (GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly, 0, 4, &vertices)) {
        subset->SetVertexBuffer(vertices);
        vertices->Lock(kLockModeWrite, 0, 0, 0);
        vertices->Release();
    }
    for (uint32_t count : {6u, 3u}) {
        GFXIndexBuffer* indices = nullptr;
        if (!GFXIndexBuffer::Create(count == 6 ? 2 : 4, kGFXBufferUsageCPUOnly, 0, count, &indices)) continue;
        if (count == 6) {
            subset->SetIndexBuffer(indices);
        } else {
            subset->AddLODIndexBuffer(indices, 0.5f);
        }
        indices->Release();
    }
    return mesh;
}

// Bytes of an argument's text, its terminator included: room for format directives past their longest.
constexpr uint32_t kTextSize = 64;

void ReadArgument(Reader& reader, const Handles& handles, char (&text)[kTextSize], Q3VX::AIVariable& argument) {
    const uint8_t kind = reader.Next();
    switch (kind % 10) {
        case 0:
            argument.SetNil();
            break;
        case 1: {
            const uint32_t bits = reader.Next32();
            float number;
            std::memcpy(&number, &bits, sizeof(number));
            argument.SetNumberValue(number);
            break;
        }
        case 2: {
            // Bytes that may hold zeros: a text is what comes before the first one. A length byte below 128 gives
            // up to 15 bytes, one of 128 or more up to 63 (long format directives and patterns).
            const uint8_t code = reader.Next();
            const uint8_t length = code < 0x80 ? code % 16 : (code - 0x80) % kTextSize;
            for (uint8_t i = 0; i < length; ++i) text[i] = static_cast<char>(reader.Next());
            text[length] = '\0';
            argument.SetStringValue(text);
            break;
        }
        case 3:
            argument.SetStringValue(nullptr);
            break;
        case 4:
            argument.SetBooleanValue(reader.Next() & 1);
            break;
        case 5:
        case 6:
            argument.SetHandleValue(handles.numbers[reader.Next() % 7]);
            break;
        case 7:
            // Stale: past the table, or 0.
            argument.SetHandleValue(reader.Next() == 0 ? 0 : game->GetAIEngine()->GetHandleCount() + reader.Next());
            break;
        case 8:
            argument.SetHandleValue(reader.Next32());
            break;
        default: {
            // A tag no value has, over any value. Never the string tag: its pointer would be the input's bytes,
            // which no plug-in can pass (a plug-in's text lies in its own memory).
            uint8_t tag = reader.Next();
            if (tag == Q3VX::AIVariable::kTypeString) tag = 0x42;
            const uint32_t bits = reader.Next32();
            std::memcpy(reinterpret_cast<unsigned char*>(&argument), &tag, 1);
            std::memcpy(reinterpret_cast<unsigned char*>(&argument) + 8, &bits, 4);
            break;
        }
    }
}

// The plug-in memory that cache.readFileIntoMemory (slot 133) and writeFileFromMemory (slot 134) take as their
// second argument, and the block size their third argument gives: an address under the handle tag becomes the
// block's, and the size is held inside the block (a read without size gets the block's, so no file longer than the
// block is copied). The count of arguments, grown to 3 where the size had to be added.
constexpr uint32_t kMemoryBlockSize = 4096;
alignas(16) unsigned char memoryBlock[kMemoryBlockSize];

// The vertex run copies: the slot and the position of the memory argument, which the count and the stride precede.
constexpr struct {
    uint32_t slot;
    uint32_t memory;
} kVertexRunCopies[] = {{1354, 6}, {773, 6}, {774, 6}, {776, 7}};

uint32_t GiveMemoryBlock(uint32_t slot, uint32_t count, Q3VX::AIVariable* arguments) {
    // The vertex colour and vertex array copies read up to 16 elements (colours, vectors or coordinate pairs) from
    // the block's middle, at most 64 bytes apart either way.
    for (const auto& copy : kVertexRunCopies) {
        if (slot != copy.slot || count < copy.memory ||
            arguments[copy.memory - 1].GetType() != Q3VX::AIVariable::kTypeHandle) {
            continue;
        }
        arguments[copy.memory - 1].SetAddressValue(memoryBlock + kMemoryBlockSize / 2);
        const auto clamp = [](Q3VX::AIVariable& argument, float low, float high) {
            const float value = argument.GetType() == Q3VX::AIVariable::kTypeNumber ? argument.GetNumberValue() : 0.0f;
            argument.SetNumberValue(value >= low && value <= high ? value : low);
        };
        clamp(arguments[copy.memory - 3], 0.0f, 16.0f);
        clamp(arguments[copy.memory - 2], -64.0f, 64.0f);
        return count;
    }
    if ((slot != 133 && slot != 134) || count < 2 || arguments[1].GetType() != Q3VX::AIVariable::kTypeHandle) {
        return count;
    }
    arguments[1].SetAddressValue(memoryBlock);
    if (count < 3) arguments[2].SetNil();
    const Q3VX::AIVariable& size = arguments[2];
    if (size.GetType() == Q3VX::AIVariable::kTypeNumber ? !(size.GetNumberValue() <= kMemoryBlockSize)
                                                         : slot == 133 && size.GetType() == Q3VX::AIVariable::kTypeNil) {
        arguments[2].SetNumberValue(static_cast<float>(kMemoryBlockSize));
    }
    return count < 3 ? 3 : count;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzSupport::StartKernel();
    Kernel* kernel = Kernel::GetInstance();
    game = kernel->GetGameFactory()->CreateGame();
    if (game == nullptr || game->GetAIEngine() == nullptr || kernel->GetNativeAPI() == nullptr) std::abort();
    kernel->SetCurrentGame(game);
    scene = kernel->GetSceneFactory()->LoadScene(String("Level"), String());
    object = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectFlag);
    instance = new AIModelInstance();
    if (scene == nullptr || object == nullptr) std::abort();
    // The animation natives reach the layers of a controller.
    object->CreateAnimController();
    // The camera, light and projector natives act on an object of those types.
    if (!object->AddTypeFlags(kTypeCamera | kTypeLight | kTypeProjector, true)) std::abort();
    // The sfx natives reach an emitter, a trail and the fields they add; the navigation natives a mesh.
    ResourceFactory* factory = kernel->GetResourceFactory();
    Resource* particles = factory->CreateResource(kResourceTypeParticle, String("Sparks"));
    Resource* trail = factory->CreateResource(kResourceTypeTrail, String("Ribbon"));
    if (particles == nullptr || trail == nullptr || !object->AddTypeFlags(kTypeSfx, true) ||
        object->GetSfxAttributes()->AddParticleSystem(static_cast<GFXParticleSystem*>(particles)) == nullptr ||
        object->GetSfxAttributes()->AddPolygonTrail(static_cast<GFXPolygonTrail*>(trail)) == nullptr) {
        std::abort();
    }
    particles->Release();
    trail->Release();
    SceneNavigationManager* mesh = scene->GetNavigationManager();
    for (int i = 0; i < 4; ++i) mesh->AddNode(Vector3(float(i & 1), 0.0f, float(i >> 1)));
    if (!mesh->Build()) std::abort();
    if (game->GetLocalPlayer() == nullptr && game->CreatePlayer(0, 0x80000000u, 0x80000000u) == nullptr) std::abort();
    // openURL starts no desktop program from a fuzzed web URL.
    System::SetURLOpenerProgram("true");
    std::atexit(Release);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFF) return 0;
    AIEngine* engine = game->GetAIEngine();
    const AINativeAPI* table = Kernel::GetInstance()->GetNativeAPI();
    if (!AIModelInstance::PushRunning(instance)) std::abort();
    // The same HUD for every input, whatever the last one destroyed.
    HUDTree* hud = game->GetLocalPlayer()->GetHUDTree();
    hud->Clear();
    HUDElement* box = hud->NewComponent(kComponentTypeContainer, "box");
    HUDElement* label = hud->NewComponent(kComponentTypeLabel, "label");
    if (box != nullptr && label != nullptr) box->AddChild(label);
    hud->NewComponent(kComponentTypeCheck, "");
    hud->NewAction("act");
    hud->NewTimer(nullptr);
    // No field or sensor that the last input added.
    if (ObjectSfxAttributes* sfx = object->GetSfxAttributes()) {
        sfx->RemoveAllParticleAttractorFields();
        sfx->RemoveAllParticleVortexFields();
        sfx->RemoveAllParticleTurbulenceFields();
    }
    object->RemoveTypeFlags(kTypeSensor, true);
    Handles handles;
    void* block = Memory::Alloc(sizeof(AIVariableArray), kMemoryTagAI, __FILE__, __LINE__);
    handles.numbers[0] = static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindObject, object, false));
    handles.numbers[1] = static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindScene, scene, false));
    handles.numbers[2] = static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindUser, game->GetLocalPlayer(), false));
    handles.numbers[3] = block != nullptr
                             ? static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindTable, new (block) AIVariableArray(), true))
                             : 0;
    handles.numbers[4] = static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindObject, nullptr, false));
    handles.numbers[5] = static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindHUDTimer, &foreign, false));
    GFXMesh* mesh = NewMesh();
    handles.numbers[6] = static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindMesh, mesh, false));

    Reader reader{data, size};
    while (!reader.IsDone()) {
        const uint32_t slot = (static_cast<uint32_t>(reader.Next()) | static_cast<uint32_t>(reader.Next()) << 8) %
                              AINativeAPI::kFunctionCount;
        uint32_t count = reader.Next() % (kMaxArguments + 1);
        Q3VX::AIVariable arguments[kMaxArguments];
        char texts[kMaxArguments][kTextSize];
        for (uint32_t i = 0; i < count; ++i) ReadArgument(reader, handles, texts[i], arguments[i]);
        // table.getRangeAt writes as many results as its count asks for: its caller offers that many slots,
        // so the harness asks for no more than 9.
        if (slot == kGetRangeAtSlot - 1 && count >= 3 && !(arguments[2].GetNumberValue() <= 9.0f)) {
            arguments[2].SetNumberValue(9.0f);
        }
        // The memory natives (cache files, vertex colours) read and write a plug-in's own block at the address it
        // passes: here the harness's block, given under every handle tag at that position, with sizes inside it.
        count = GiveMemoryBlock(slot + 1, count, arguments);
        Q3VX::AIVariable results[kResultSlots];
        std::memset(static_cast<void*>(results), kGuardByte, sizeof(results));
        const int written = table->GetFunctionAt(slot)(static_cast<int>(count), arguments, results);
        if (written < 0 || written > 9) std::abort();
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&results[written]);
        for (size_t i = 0; i < sizeof(Q3VX::AIVariable) * static_cast<size_t>(kResultSlots - written); ++i) {
            if (bytes[i] != kGuardByte) std::abort();
        }
    }
    AIModelInstance::PopRunning();
    if (mesh != nullptr) mesh->Release();
    return 0;
}

}  // namespace NativeCallsHarness
