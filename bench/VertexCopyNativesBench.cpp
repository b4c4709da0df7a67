// The vertex run copies that plug-ins make through the engine function table, on Mesa (llvmpipe under the
// benchmark's own Xvfb), each beside a strided memcpy loop of the same bytes into a plain array laid out as the
// vertex buffer and one glBufferSubData of that array into a GL buffer of the same size:
// - 10,000 positions: lockSubsetVertexBuffer (write), setSubsetVertexPositions from a packed array of the plug-in,
//   unlockSubsetVertexBuffer, which uploads the vertices of a mesh subset (position, normal and texture
//   coordinates, 32 bytes each);
// - 10,000 colours: lockMeshSubsetVertexColorBuffer (write), setMeshSubsetVertexColors from an array of host-order
//   integers, unlockMeshSubsetVertexColorBuffer, which uploads the shape's colour buffer of that subset.
// Every batch ends with glFinish, so that a side's time holds the driver's work it queued.
#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "AIBenchGame.h"
#include "GLBenchWorld.h"

using namespace Nalvora::EngineCore;

namespace {

// Times a plug-in style copy of 10,000 vertex values into an engine vertex buffer, called through
// the native function table, against a plain copy loop with one GL upload. Host holds what both
// sides need: the game, the mesh and shape with their handles, and the reference's array and GL
// buffer. AddPositions and AddColours each register a set-up that makes its own Host, fills a
// source array and checks the buffers before returning the two sides. The engine side calls lock,
// set and unlock in that order. Both sides need the GL world, which main stops after the run.
constexpr const char* kProgram = "VertexCopyNativesBench";
constexpr uint32_t kVertexCount = 10000;

// These are one-based positions in the native function table; Call subtracts one, so 748 reads
// entry 747.
enum Slot : uint32_t {
    kLockSubsetVertexBuffer = 748, kUnlockSubsetVertexBuffer = 749, kSetSubsetVertexPositions = 773,
    kCreateMeshSubsetVertexColorBuffer = 1348, kLockMeshSubsetVertexColorBuffer = 1350,
    kUnlockMeshSubsetVertexColorBuffer = 1351, kSetMeshSubsetVertexColors = 1354,
};

// Native arguments of this kind travel as floats. Whole numbers up to 16,777,216 are exact in a
// float, so the count of 10,000 passes unchanged.
Q3VX::AIVariable Number(float value) { return Q3VX::AIVariable::Number(value); }

// A game with a current AI engine and the graphic device of the benchmark's world as the Kernel's, a mesh of one
// subset of 10,000 vertices with its GPU buffer, shown by a shape, and the reference's array and GL buffer.
struct Host : AIBenchGame {
    // The Kernel's own device is kept before the world's device replaces it, so that the
    // destructor can put it back. The swap comes before the mesh, the vertex buffer and the shape
    // are made. Failures are not reported from here: vertices stays null if the mesh, the subset
    // or the buffer could not be made, and the set-ups test for that.
    explicit Host(GLBenchWorld::World& world) : AIBenchGame("function Bench.onTick ( ) end") {
        kernelDevice = kernel->GetGraphicDevice();
        kernel->SetGraphicDeviceForTests(world.device.get());
        engine = game->GetAIEngine();
        table = kernel->GetNativeAPI();
        mesh = GFXMesh::Create();
        GFXMeshSubset* subset = mesh != nullptr ? mesh->AddSubset() : nullptr;
        if (subset != nullptr && GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord,
                                                         kGFXBufferUsageDynamic, 0, kVertexCount, &vertices)) {
            subset->SetVertexBuffer(vertices);
        }
        shape = kernel->GetObjectFactory()->CreateObject(kTypeShape, 0);
        if (shape != nullptr && mesh != nullptr) shape->GetShapeAttributes()->SetMesh(mesh);
        meshHandle = Handle(kAIHandleKindMesh, mesh);
        shapeHandle = Handle(kAIHandleKindObject, shape);
    }
    // The Kernel's former device is put back last, after the GL buffer and the engine objects are
    // released. This body runs before the base class destructor, so AIBenchGame is torn down with
    // the Kernel's own device in place again.
    ~Host() {
        engine->EndCall();
        if (reference != 0) g_gl.glDeleteBuffersARB(1, &reference);
        if (shape != nullptr) shape->Release();
        if (vertices != nullptr) vertices->Release();
        if (mesh != nullptr) mesh->Release();
        kernel->SetGraphicDeviceForTests(kernelDevice);
    }

    // Wraps an engine object the way a plug-in refers to it: natives get a 32-bit handle value,
    // not the pointer.
    Q3VX::AIVariable Handle(AIHandleKind kind, void* object) {
        Q3VX::AIVariable value;
        value.SetHandleValue(static_cast<uint32_t>(engine->CreateHandle(kind, object, false)));
        return value;
    }
    // Calls one native directly through the table, without any script running. The argument array
    // lasts only until the call returns. There is room for two results, which are dropped, so a
    // native called through here must write no more than two.
    int Call(uint32_t slot, std::initializer_list<Q3VX::AIVariable> arguments) {
        Q3VX::AIVariable results[2];
        return table->GetFunctionAt(slot - 1)(static_cast<int>(arguments.size()), arguments.begin(), results);
    }

    // The reference's GL buffer of that many bytes, made like the engine's.
    bool MakeReference(uint32_t bytes) {
        // The zero fill matters for positions: the reference loop writes 12 bytes of each vertex,
        // and the remaining bytes are uploaded as zeros.
        copy.assign(bytes, 0);
        g_gl.glGenBuffersARB(1, &reference);
        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, reference);
        // A null data pointer only reserves storage; the contents arrive with each
        // UploadReference.
        g_gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, nullptr, GL_STREAM_DRAW_ARB);
        // Unbinding keeps later buffer calls from reaching the reference buffer by accident.
        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        return reference != 0;
    }
    void UploadReference() {
        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, reference);
        // The whole array goes up in one call. Its size is the one the storage was made with, so
        // the upload fits exactly.
        g_gl.glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB>(copy.size()), copy.data());
        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    }

    // The device the Kernel had before this Host, restored by the destructor.
    GFXDevice* kernelDevice = nullptr;
    AIEngine* engine = nullptr;
    const AINativeAPI* table = nullptr;
    GFXMesh* mesh = nullptr;
    GFXVertexBuffer* vertices = nullptr;
    Object* shape = nullptr;
    Q3VX::AIVariable meshHandle, shapeHandle;
    // The reference's vertices in main memory, laid out with the engine buffer's stride.
    std::vector<uint8_t> copy;
    // Zero until MakeReference has run; the destructor deletes the buffer only if there is one.
    GLuint reference = 0;
};

void AddPositions() {
    PairedBench::Add(
        PairedBench::AtMost("mesh natives: vertex positions copied from a plug-in", "10,000 vertices, lock to unlock",
                            "strided memcpy loop and one glBufferSubData", 1.2),
        []() -> PairedBench::Sides {
            GLBenchWorld::World* world = GLBenchWorld::Get(kProgram);
            if (world == nullptr) return PairedBench::Sides();
            // The set-up makes its own Host, and both sides capture it, so it lives as long as
            // either of them.
            auto host = std::make_shared<Host>(*world);
            auto source = std::make_shared<std::vector<float>>(3 * kVertexCount);
            // Three floats per vertex make 30,000 values, repeating after 977. Quarter steps are
            // exact in a float: i = 978 gives 0.25.
            for (uint32_t i = 0; i < 3 * kVertexCount; ++i) (*source)[i] = static_cast<float>(i % 977) * 0.25f;
            // The order of the tests matters: the stride may be read only once vertices is known
            // not to be null. With 32 bytes a vertex, the reference buffer takes 320,000 bytes.
            if (host->vertices == nullptr || host->vertices->GetGPUBuffer() == 0 ||
                !host->MakeReference(kVertexCount * host->vertices->GetStride())) {
                return PairedBench::Sides();
            }
            Q3VX::AIVariable memory;
            // This is a bare address that keeps nothing alive. The engine side therefore captures
            // source as well, although its body does not use it.
            memory.SetAddressValue(source->data());
            const uint32_t stride = host->vertices->GetStride();
            const uint32_t offset = host->vertices->GetComponentOffset(kGFXVertexPosition);
            PairedBench::Sides sides;
            sides.engine = GLBenchWorld::Finished([host, source, memory] {
                const Q3VX::AIVariable& mesh = host->meshHandle;
                host->Call(kLockSubsetVertexBuffer, {mesh, Number(0), Number(kLockModeWrite)});
                // The 12 is the byte distance between positions in the source, three packed
                // floats. The copy has to fall between lock and unlock, as the unlock does the
                // upload.
                host->Call(kSetSubsetVertexPositions,
                           {mesh, Number(0), Number(0), Number(kVertexCount), Number(12), memory});
                host->Call(kUnlockSubsetVertexBuffer, {mesh, Number(0)});
            });
            sides.reference = GLBenchWorld::Finished([host, source, stride, offset] {
                uint8_t* target = host->copy.data() + offset;
                const float* from = source->data();
                // Vertex 2 at stride 32 is read from float 6 and written 64 bytes past the
                // position offset.
                for (uint32_t i = 0; i < kVertexCount; ++i) std::memcpy(target + i * stride, from + 3 * i, 12);
                host->UploadReference();
            });
            return sides;
        });
}

void AddColours() {
    PairedBench::Add(
        PairedBench::AtMost("shape natives: vertex colours copied from a plug-in", "10,000 vertices, lock to unlock",
                            "strided memcpy loop and one glBufferSubData", 1.2),
        []() -> PairedBench::Sides {
            GLBenchWorld::World* world = GLBenchWorld::Get(kProgram);
            if (world == nullptr) return PairedBench::Sides();
            auto host = std::make_shared<Host>(*world);
            auto source = std::make_shared<std::vector<uint32_t>>(kVertexCount);
            // The product wraps at 32 bits, the shift leaves its upper 24 bits, and the top byte
            // is set to 0xFF. For i = 1 the product is 0x9E3779B1 and the colour is 0xFF9E3779.
            for (uint32_t i = 0; i < kVertexCount; ++i) (*source)[i] = 0xFF000000u | i * 2654435761u >> 8;
            const Q3VX::AIVariable shape = host->shapeHandle;
            // The colour buffer is made through a native too, and has to exist before the mesh
            // instance is asked for it below.
            host->Call(kCreateMeshSubsetVertexColorBuffer, {shape, Number(0)});
            const GFXMeshInstance* instance =
                host->shape != nullptr ? host->shape->GetShapeAttributes()->GetMeshInstance() : nullptr;
            const GFXVertexBuffer* colors = instance != nullptr ? instance->GetSubsetVertexColorBuffer(0) : nullptr;
            // A buffer without a GL counterpart would leave the upload out of the engine's time,
            // so the set-up fails instead.
            if (colors == nullptr || colors->GetGPUBuffer() == 0 ||
                !host->MakeReference(kVertexCount * colors->GetStride())) {
                return PairedBench::Sides();
            }
            Q3VX::AIVariable memory;
            memory.SetAddressValue(source->data());
            const uint32_t stride = colors->GetStride();
            PairedBench::Sides sides;
            sides.engine = GLBenchWorld::Finished([host, source, memory, shape] {
                host->Call(kLockMeshSubsetVertexColorBuffer, {shape, Number(0), Number(kLockModeWrite)});
                // Colours are addressed through the shape's handle, not the mesh's. The 4 is the
                // byte distance between the source integers.
                host->Call(kSetMeshSubsetVertexColors,
                           {shape, Number(0), Number(0), Number(kVertexCount), Number(4), memory});
                host->Call(kUnlockMeshSubsetVertexColorBuffer, {shape, Number(0)});
            });
            sides.reference = GLBenchWorld::Finished([host, source, stride] {
                uint8_t* target = host->copy.data();
                const uint32_t* from = source->data();
                // Each colour goes to the start of its vertex, so no component offset is added
                // here.
                for (uint32_t i = 0; i < kVertexCount; ++i) std::memcpy(target + i * stride, from + i, 4);
                host->UploadReference();
            });
            return sides;
        });
}

}  // namespace

int main(int argc, char** argv) {
    AddPositions();
    AddColours();
    const int status = PairedBench::PairedMain(argc, argv);
    // Both sides draw on the world's GL context, so it is stopped only after PairedMain has run
    // them.
    GLBenchWorld::Stop();
    return status;
}
