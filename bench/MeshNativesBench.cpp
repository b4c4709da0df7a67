// The positions of 100,000 vertices written and read back through the engine function table (the table a plug-in
// receives): setSubsetVertexPosition then getSubsetVertexPosition on every vertex of a mesh subset's vertex buffer,
// locked once for reading and writing, each call checking the mesh handle's kind, the subset, the lock and the
// vertex; beside memcpy of the same bytes (the 100,000 positions copied in and copied back out of a plain array).
// One measured call is the whole pass, so the figure is the per-vertex ratio. A second pair writes the positions with
// one call of the run copy setSubsetVertexPositions from the packed array instead, and reads them back as before:
// the table has no run read, so the reads stay one call per vertex.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AINativeAPI.h"
#include "EngineCore/LowLevel/Graphics/GFXBufferData.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kVertexCount = 100000;
constexpr uint32_t kSetPositionSlot = 752;
constexpr uint32_t kGetPositionSlot = 753;
constexpr uint32_t kSetPositionsSlot = 773;

// A game whose AI engine holds a mesh of one subset of 100,000 vertices locked for reading and writing behind a
// handle, the positions to write, and the plain arrays of the reference.
struct Host : AIBenchGame {
    Host() : AIBenchGame("function Bench.onTick ( ) end"), source(3 * kVertexCount), copy(3 * kVertexCount),
             back(3 * kVertexCount) {
        engine = game->GetAIEngine();
        const AINativeAPI* table = GetNativeAPI();
        setPosition = table->GetFunctionAt(kSetPositionSlot - 1);
        getPosition = table->GetFunctionAt(kGetPositionSlot - 1);
        setPositions = table->GetFunctionAt(kSetPositionsSlot - 1);
        for (uint32_t i = 0; i < 3 * kVertexCount; ++i) source[i] = static_cast<float>(i % 1000) * 0.5f;
        mesh = GFXMesh::Create();
        GFXMeshSubset* subset = mesh != nullptr ? mesh->AddSubset() : nullptr;
        if (subset != nullptr && GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageCPUOnly,
                                                         0, kVertexCount, &vertices)) {
            subset->SetVertexBuffer(vertices);
            vertices->Lock(kLockModeReadWrite, 0, 0, 0);
        }
        handle = static_cast<uint32_t>(engine->CreateHandle(kAIHandleKindMesh, mesh, false));
    }
    ~Host() {
        engine->EndCall();
        if (vertices != nullptr) vertices->Release();
        if (mesh != nullptr) mesh->Release();
    }

    // The seconds of `calls` passes over every vertex, written one call per vertex or, `isRun`, by one run copy;
    // negative when a position does not read back.
    double RunNative(uint64_t calls, bool isRun) {
        Q3VX::AIVariable arguments[6], results[3];
        arguments[0].SetHandleValue(handle);
        arguments[1].SetNumberValue(0.0f);
        bool isRight = true;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            if (isRun) {
                arguments[2].SetNumberValue(0.0f);
                arguments[3].SetNumberValue(static_cast<float>(kVertexCount));
                arguments[4].SetNumberValue(12.0f);
                arguments[5].SetAddressValue(source.data());
                setPositions(6, arguments, results);
            }
            for (uint32_t v = 0; !isRun && v < kVertexCount; ++v) {
                arguments[2].SetNumberValue(static_cast<float>(v));
                arguments[3].SetNumberValue(source[3 * v]);
                arguments[4].SetNumberValue(source[3 * v + 1]);
                arguments[5].SetNumberValue(source[3 * v + 2]);
                setPosition(6, arguments, results);
            }
            for (uint32_t v = 0; v < kVertexCount; ++v) {
                arguments[2].SetNumberValue(static_cast<float>(v));
                getPosition(3, arguments, results);
                back[3 * v] = results[0].GetNumberValue();
                back[3 * v + 1] = results[1].GetNumberValue();
                back[3 * v + 2] = results[2].GetNumberValue();
            }
            benchmark::ClobberMemory();
            isRight = isRight && back[3 * (kVertexCount - 1) + 2] == source[3 * (kVertexCount - 1) + 2];
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return isRight ? seconds : -1.0;
    }

    // The same bytes copied in and back out with memcpy.
    double RunMemcpy(uint64_t calls) {
        const size_t bytes = sizeof(float) * 3 * kVertexCount;
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t n = 0; n < calls; ++n) {
            std::memcpy(copy.data(), source.data(), bytes);
            benchmark::ClobberMemory();
            std::memcpy(back.data(), copy.data(), bytes);
            benchmark::ClobberMemory();
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return back[3 * kVertexCount - 1] == source[3 * kVertexCount - 1] ? seconds : -1.0;
    }

    AIEngine* engine;
    Q3VX::AINativeFunction setPosition = nullptr;
    Q3VX::AINativeFunction getPosition = nullptr;
    Q3VX::AINativeFunction setPositions = nullptr;
    GFXMesh* mesh = nullptr;
    GFXVertexBuffer* vertices = nullptr;
    uint32_t handle = 0;
    std::vector<float> source, copy, back;
};

void AddPair(const char* path, bool isRun) {
    PairedBench::Add(PairedBench::AtMost(path, "100,000 vertices, one lock", "memcpy of the same bytes in and out", 5.0),
                     [isRun] {
                         auto host = std::make_shared<Host>();
                         PairedBench::Sides sides;
                         sides.engine = [host, isRun](uint64_t calls) { return host->RunNative(calls, isRun); };
                         sides.reference = [host](uint64_t calls) { return host->RunMemcpy(calls); };
                         return sides;
                     });
}

}  // namespace

int main(int argc, char** argv) {
    AddPair("mesh natives: positions written and read back", false);
    AddPair("mesh natives: positions written in one run and read back", true);
    return PairedBench::PairedMain(argc, argv);
}
