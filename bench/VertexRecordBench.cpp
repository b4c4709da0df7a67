// Loading the record of 100,000 vertices of format 9 (position, normal, two texture coordinate sets) stored
// quantized, beside memcpy of the same vertices' raw block (the limit of any load) and meshoptimizer's vertex
// buffer decoder on the same vertices. Each engine call loads the record from the start of the file into the same
// buffer, which frees and makes its copy again as every load does.
#include <meshoptimizer.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "PairedBench.h"

using Nalvora::EngineCore::File;
using Nalvora::EngineCore::GFXVertexBuffer;
using Nalvora::EngineCore::String;

namespace {

// Measures how fast the engine loads a quantized vertex record, once against a bare memcpy and
// once against meshoptimizer's decoder. GridVertices makes the vertices, and QuantizedRecord has
// the engine save them and keeps the bytes in g_record. ServeRecord later hands these bytes to
// each File opened for loading, so the timed loads read from memory. The record must be ready
// before the pairs are run, since their set-ups open it. Failures abort the program, so a load
// that did not work cannot pass for a fast one.
constexpr uint32_t kVertexCount = 100000;

struct Vertex {
    float position[3];
    float normal[3];
    float texCoord0[2];
    float texCoord1[2];
};
// The vertices are copied as one raw block into the engine's buffer, so the struct must have no
// padding: 12 + 12 + 8 + 8 = 40 bytes.
static_assert(sizeof(Vertex) == 40, "format 9 stride");

// A 250 x 400 grid over a gentle wave, texture coordinates on a 1/64 grid (quantized exactly enough).
std::vector<Vertex> GridVertices() {
    // The loops make 400 * 250 = 100,000 vertices. This has to equal kVertexCount, which sizes the
    // engine buffer and the destination arrays.
    std::vector<Vertex> vertices;
    vertices.reserve(kVertexCount);
    for (uint32_t y = 0; y < 400; ++y) {
        for (uint32_t x = 0; x < 250; ++x) {
            const float h = std::sin(x * 0.05f) * std::cos(y * 0.05f);
            // nx and nz are minus the change of the height per grid step in x and y. With 1 as the
            // upward part the length is at least 1, so the division below is always defined. At x
            // = 0, y = 0 nx is -0.05 and nz is 0, giving a length of about 1.00125.
            const float nx = -0.05f * std::cos(x * 0.05f) * std::cos(y * 0.05f);
            const float nz = 0.05f * std::sin(x * 0.05f) * std::sin(y * 0.05f);
            const float length = std::sqrt(nx * nx + 1.0f + nz * nz);
            // The first set runs from 0 to 1 and starts again: x = 64 gives 1.0 and x = 65 gives
            // 0. The second set stays within 0 to 0.5 and 0 to 0.25.
            vertices.push_back({{x * 0.5f, h, y * 0.5f},
                                {nx / length, 1.0f / length, nz / length},
                                {(x % 65) / 64.0f, (y % 65) / 64.0f},
                                {(x % 33) / 64.0f, (y % 17) / 64.0f}});
        }
    }
    return vertices;
}

// The record as the engine's writer stores it.
std::string QuantizedRecord(const std::vector<Vertex>& vertices) {
    GFXVertexBuffer* buffer = nullptr;
    if (!GFXVertexBuffer::Create(9, Nalvora::EngineCore::kGFXBufferUsageCPUOnly, 0, kVertexCount, &buffer) ||
        !buffer->Lock(Nalvora::EngineCore::kLockModeWrite, 0, 0, 0)) {
        std::abort();
    }
    // The pointer is used only between Lock and Unlock, and the block fills the buffer exactly:
    // 100,000 * 40 = 4,000,000 bytes.
    std::memcpy(buffer->GetLockPointer(), vertices.data(), vertices.size() * sizeof(Vertex));
    buffer->Unlock();
    File file;
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/VertexRecordBench.bin";
    if (!file.OpenForSave(path.c_str(), true, 0) || !buffer->Save(file)) std::abort();
    // The record is taken from the File's memory buffer, and it is copied out before the file is
    // closed. The path only serves to open the File, which is then closed without saving.
    const std::string bytes(reinterpret_cast<const char*>(file.GetBuffer().GetData()), file.GetBuffer().GetSize());
    file.CloseWithoutSaving();
    buffer->Release();
    // Flag 1 after the 11 header bytes: the quantized form.
    if (bytes.size() < 12 || bytes[11] != 1) std::abort();
    return bytes;
}

// Filled once at the start of main and only read afterwards.
std::string g_record;
// The path is ignored, so any name opens the record. A failed AddData is passed on as a failed
// open.
bool ServeRecord(String&, File& file, float&, uint32_t&, uint32_t& totalSize, void*) {
    totalSize = static_cast<uint32_t>(g_record.size());
    return file.GetBuffer().AddData(totalSize, g_record.data());
}

}  // namespace

int main(int argc, char** argv) {
    // Both set-ups hold this vector by reference, so it has to stay alive until PairedMain
    // returns.
    const std::vector<Vertex> vertices = GridVertices();
    g_record = QuantizedRecord(vertices);

    const PairedBench::Comparison memcpyPair =
        PairedBench::AtMost("quantized vertex record load", "100,000 vertices", "memcpy of the raw block", 2.0);
    PairedBench::Add(memcpyPair, [&vertices] {
        auto file = std::make_shared<File>();
        // The callback is set only around this one open and cleared right after it. The File then
        // holds the record's bytes itself.
        File::SetOpenFileCallback(ServeRecord, nullptr);
        if (!file->OpenForLoad("record.bin", true)) std::abort();
        File::SetOpenFileCallback(nullptr, nullptr);
        GFXVertexBuffer* buffer = nullptr;
        GFXVertexBuffer::CreateEmpty(&buffer);
        // The deleter calls Release, since the buffer is given up through its own method and not
        // with delete.
        const std::shared_ptr<GFXVertexBuffer> held(buffer, [](GFXVertexBuffer* b) { b->Release(); });
        // Allocated in the set-up, so that the timed side measures the copy alone.
        auto destination = std::make_shared<std::vector<Vertex>>(kVertexCount);
        return PairedBench::MakeSides(
            [file, held] {
                // A load leaves the position behind the record it read, so each call has to go
                // back to the start.
                file->SetPosition(0);
                if (!held->Load(*file)) std::abort();
                benchmark::DoNotOptimize(held->GetData());
            },
            [&vertices, destination] {
                std::memcpy(destination->data(), vertices.data(), vertices.size() * sizeof(Vertex));
                benchmark::DoNotOptimize(destination->data());
            });
    });

    // No limit is passed for this pair, unlike the 2.0 of the memcpy pair.
    const PairedBench::Comparison meshoptPair("quantized vertex record load", "100,000 vertices",
                                              "meshopt_decodeVertexBuffer");
    PairedBench::Add(meshoptPair, [&vertices] {
        auto file = std::make_shared<File>();
        File::SetOpenFileCallback(ServeRecord, nullptr);
        if (!file->OpenForLoad("record.bin", true)) std::abort();
        File::SetOpenFileCallback(nullptr, nullptr);
        GFXVertexBuffer* buffer = nullptr;
        GFXVertexBuffer::CreateEmpty(&buffer);
        const std::shared_ptr<GFXVertexBuffer> held(buffer, [](GFXVertexBuffer* b) { b->Release(); });
        // The bound is the largest size the encoder may need. The vector is then cut to the size
        // really written, because the decoder is given that exact length.
        auto encoded = std::make_shared<std::vector<unsigned char>>(
            meshopt_encodeVertexBufferBound(kVertexCount, sizeof(Vertex)));
        encoded->resize(meshopt_encodeVertexBuffer(encoded->data(), encoded->size(), vertices.data(), kVertexCount,
                                                   sizeof(Vertex)));
        auto destination = std::make_shared<std::vector<Vertex>>(kVertexCount);
        return PairedBench::MakeSides(
            [file, held] {
                file->SetPosition(0);
                if (!held->Load(*file)) std::abort();
                benchmark::DoNotOptimize(held->GetData());
            },
            [encoded, destination] {
                // The decoder returns 0 on success; any other value ends the program.
                if (meshopt_decodeVertexBuffer(destination->data(), kVertexCount, sizeof(Vertex), encoded->data(),
                                               encoded->size()) != 0) {
                    std::abort();
                }
                benchmark::DoNotOptimize(destination->data());
            });
    });
    return PairedBench::PairedMain(argc, argv);
}
