// Shadow receiver draws on Mesa (llvmpipe under the benchmark's own Xvfb): a pass of 1,000 draws of a 100-triangle
// subset over four packed-depth cascades with the filtered receiver program, beside a bare OpenGL loop that sets the
// same four units with their texture generation planes, the same program parameters and programs (compiled by the
// engine's first draw) and the same buffers for the same 1,000 glDrawElements. CPU time per pass; each pass is
// finished.
#include <cstring>
#include <memory>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GLBenchWorld.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr const char* kProgram = "ShadowPassBench";
constexpr int kDrawsPerPass = 1000;
constexpr uint32_t kColumns = 10;  // 10 x 5 quads: 100 triangles
constexpr uint32_t kRows = 5;
constexpr uint32_t kIndexCount = kColumns * kRows * 6;

// A grid of 100 triangles (position, normal, texture coordinates) in GPU buffers and four 64 x 64 packed-depth maps.
struct Scene {
    GFXVertexBuffer* vertices = nullptr;
    GFXIndexBuffer* indices = nullptr;
    GFXTexture* maps[4] = {};
    Matrix44 planes[4];

    bool Make() {
        const uint32_t vertexCount = (kColumns + 1) * (kRows + 1);
        if (!GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalTexCoord, kGFXBufferUsageStatic, 0, vertexCount,
                                     &vertices) ||
            !GFXIndexBuffer::Create(2, kGFXBufferUsageStatic, 0, kIndexCount, &indices) ||
            !vertices->Lock(kLockModeWrite, 0, 0, 0)) {
            return false;
        }
        uint8_t* v = vertices->GetLockPointer();
        for (uint32_t y = 0; y <= kRows; ++y) {
            for (uint32_t x = 0; x <= kColumns; ++x) {
                const float u = static_cast<float>(x) / kColumns;
                const float w = static_cast<float>(y) / kRows;
                const float vertex[8] = {u * 1.8f - 0.9f, w * 1.8f - 0.9f, 0, 0, 0, 1, u, w};
                std::memcpy(v, vertex, sizeof(vertex));
                v += sizeof(vertex);
            }
        }
        vertices->Unlock();
        if (!indices->Lock(kLockModeWrite, 0, 0, 0)) return false;
        uint8_t* i = indices->GetLockPointer();
        for (uint32_t y = 0; y < kRows; ++y) {
            for (uint32_t x = 0; x < kColumns; ++x) {
                const uint16_t a = static_cast<uint16_t>(y * (kColumns + 1) + x);
                const uint16_t b = static_cast<uint16_t>(a + kColumns + 1);
                const uint16_t quad[6] = {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(b + 1),
                                          a, static_cast<uint16_t>(b + 1), b};
                std::memcpy(i, quad, sizeof(quad));
                i += sizeof(quad);
            }
        }
        indices->Unlock();
        std::vector<uint8_t> texels(64 * 64 * 4, 0x80);
        for (uint32_t c = 0; c < 4; ++c) {
            Resource* resource = nullptr;
            if (!GFXTexture::Create(&resource)) return false;
            maps[c] = static_cast<GFXTexture*>(resource);
            if (!maps[c]->Create(64, 64, 1, kGFXTextureUsageStatic, 0, 0, texels.data(), kGFXTextureFormatRGBA8, 1)) {
                return false;
            }
            planes[c][0] = 0.5f;
            planes[c][5] = 0.5f;
            planes[c][12] = 0.5f + 0.01f * c;
            planes[c][13] = 0.5f;
        }
        return vertices->GetGPUBuffer() != 0 && indices->GetGPUBuffer() != 0;
    }
    ~Scene() {
        for (GFXTexture* map : maps) {
            if (map) map->Release();
        }
        if (vertices) vertices->Release();
        if (indices) indices->Release();
    }
};

void Load(GFXDevice* device, Scene& scene) {
    device->SetUseVertexPrograms(true);
    device->SetUseFragmentPrograms(true);
    device->SetCurrentVertexBuffer(scene.vertices);
    device->SetCurrentIndexBuffer(scene.indices);
    device->SetPrimitiveType(0);
    device->SetWorldMatrix(Matrix44(), nullptr);
    const float splits[4] = {10.0f, 20.0f, 40.0f, 80.0f};
    device->SetShadowCascadeSplits(splits);
    device->SetShadowFade(700.0f, 1000.0f);
    device->SetShadowFilterRadius(0.5f);
    device->SetShadowPCFSampleCount(8);
    device->SetShadowPassNeedsNormals(false);
    for (uint32_t c = 0; c < 4; ++c) {
        device->SetShadowPackedDepthTexture(c, scene.maps[c]);
        device->SetShadowCascadePlanes(c, scene.planes[c]);
    }
}
void Unload(GFXDevice* device) {
    device->SetCurrentVertexBuffer(nullptr);
    device->SetCurrentIndexBuffer(nullptr);
    for (uint32_t c = 0; c < 4; ++c) device->SetShadowPackedDepthTexture(c, nullptr);
}

const Vector3 kDirection(0.0f, -1.0f, 0.0f);

void Pass(GFXDevice* device) {
    device->BeginShadowReceiverPass(false, nullptr);
    device->SetColorWriteMask(1, 1, 1, 1);
    device->SetDepthTest(1, 0);
    for (int i = 0; i < kDrawsPerPass; ++i) device->DrawShadowReceiver(false, &kDirection, nullptr, -1.0f, 0.0f, false);
    device->EndShadowReceiverPass();
}

template <typename Cache>
uint32_t OnlyProgram(Cache& cache) {
    return cache.GetCount() == 1 ? cache.GetValueAt(0).id : 0;
}

void AddShadowPasses() {
    PairedBench::Comparison comparison("shadow receiver draws", "1000 x 100 triangles, 4 cascades",
                                       "bare GL receiver loop");
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        GLBenchWorld::World* world = GLBenchWorld::Get(kProgram);
        if (world == nullptr) return PairedBench::Sides();
        GFXDevice* device = world->device.get();
        auto scene = std::make_shared<Scene>();
        if (!scene->Make()) return PairedBench::Sides();
        // One pass compiles the programs both sides bind.
        Load(device, *scene);
        Pass(device);
        Unload(device);
        const uint32_t vertexProgram = OnlyProgram(device->GetVertexPrograms(kGFXProgramsGeneric));
        uint32_t index;
        IntegerHashTable64<GFXDevice::FragmentProgram>& special = device->GetFragmentPrograms(kGFXProgramsSpecial);
        if (vertexProgram == 0 || !special.Find(23, index) ||
            !GFXDevice::IsUsableProgramName(special.GetValueAt(index).id)) {
            return PairedBench::Sides();
        }
        const uint32_t fragmentProgram = special.GetValueAt(index).id;

        PairedBench::Sides sides;
        sides.engine = [device, scene](uint64_t passes) {
            Load(device, *scene);
            const double seconds = GLBenchWorld::TimeFrames(passes, [&] {
                Pass(device);
            });
            Unload(device);
            return seconds;
        };
        sides.reference = [scene, vertexProgram, fragmentProgram](uint64_t passes) {
            static const GLenum kCoordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
            const float parameters[8][4] = {{0.53f, 0.53f, 0.53f, 1}, {10, 20, 40, 80}, {700, 1 / 300.0f, 0, 0},
                                            {0.5f / 64, 2, -1, 1 / 64.0f}, {1, 1, 0, 0}, {-1, 1, 0, 0},
                                            {2, 0, 0, 0}, {0, 2, 0, 0}};
            const double seconds = GLBenchWorld::TimeFrames(passes, [&] {
                g_gl.glEnable(GL_BLEND);
                g_gl.glBlendFunc(GL_ZERO, GL_SRC_COLOR);
                g_gl.glDepthMask(GL_FALSE);
                for (int i = 0; i < kDrawsPerPass; ++i) {
                    for (uint32_t c = 0; c < 4; ++c) {
                        g_gl.glActiveTextureARB(GL_TEXTURE0 + c);
                        g_gl.glEnable(GL_TEXTURE_2D);
                        g_gl.glBindTexture(GL_TEXTURE_2D, scene->maps[c]->GetGPUName());
                        for (uint32_t r = 0; r < 4; ++r) {
                            const Matrix44& m = scene->planes[c];
                            const float plane[4] = {m[r], m[r + 4], m[r + 8], m[r + 12]};
                            g_gl.glTexGeni(kCoordinates[r], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
                            g_gl.glTexGenfv(kCoordinates[r], GL_EYE_PLANE, plane);
                        }
                    }
                    g_gl.glEnable(GL_VERTEX_PROGRAM_ARB);
                    g_gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, vertexProgram);
                    g_gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
                    g_gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fragmentProgram);
                    for (uint32_t p = 0; p < 8; ++p) {
                        g_gl.glProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, p, parameters[p]);
                    }
                    g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, scene->vertices->GetGPUBuffer());
                    g_gl.glVertexPointer(3, GL_FLOAT, 32, nullptr);
                    g_gl.glNormalPointer(GL_FLOAT, 32, reinterpret_cast<const void*>(12));
                    g_gl.glEnableClientState(GL_VERTEX_ARRAY);
                    g_gl.glEnableClientState(GL_NORMAL_ARRAY);
                    g_gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, scene->indices->GetGPUBuffer());
                    g_gl.glDrawElements(GL_TRIANGLES, kIndexCount, GL_UNSIGNED_SHORT, nullptr);
                }
            });
            GLBenchWorld::ResetDirectDrawState();
            for (uint32_t c = 0; c < 4; ++c) {
                g_gl.glActiveTextureARB(GL_TEXTURE0 + c);
                g_gl.glBindTexture(GL_TEXTURE_2D, 0);
                g_gl.glDisable(GL_TEXTURE_2D);
            }
            g_gl.glActiveTextureARB(GL_TEXTURE0);
            g_gl.glDisable(GL_BLEND);
            g_gl.glDepthMask(GL_TRUE);
            return seconds;
        };
        return sides;
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddShadowPasses();
    const int status = PairedBench::PairedMain(argc, argv);
    GLBenchWorld::Stop();
    return status;
}
