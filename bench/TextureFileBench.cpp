// A 1024 x 1024 run-length TGA read into a created texture on Mesa (llvmpipe under the benchmark's own Xvfb):
// GFXTexture::LoadTGA (the file's bytes taken through File, decoded, turned bottom row first, its mip chain built and
// handed to the driver) beside stbi_load_from_memory of the same bytes plus glTexImage2D of its pixels, alone and
// with the driver's glGenerateMipmapEXT for the chain the engine builds. Both read the file from memory; the
// driver's own DXT compression is off so that both upload the same plain pixels. After the runs it prints the time
// ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <stb_image.h>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "RatioReporter.h"
#include "Support/GLTestSupport.h"

// Last: the X headers' macros (None, Bool, Status) must not reach the headers above.
#include <GL/glx.h>
#include <GL/glext.h>

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kSide = 1024;
const char kPath[] = "Bench/Picture.tga";

std::vector<uint8_t> g_file;
// The frame buffer object extension's mipmap generation, from the driver.
PFNGLGENERATEMIPMAPEXTPROC g_generateMipmap = nullptr;

// Runs of eight equal pixels, as painted textures have, so that the run-length packets are of both kinds.
std::vector<uint8_t> MakeTGA() {
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const size_t pixel = i / 4;
        pixels[i] = static_cast<uint8_t>(((pixel / 8) * 37 + (i % 4) * 71) ^ (pixel >> 13));
    }
    std::vector<uint8_t> file(ImageUtils::GetTGAEncodeBound(kSide, kSide, 4));
    uint32_t size = 0;
    if (!ImageUtils::EncodeTGA(kSide, kSide, 4, pixels.data(), file.data(), size, true, false)) return {};
    file.resize(size);
    return file;
}

// Serves the TGA's bytes to File::OpenForLoad, as a mounted pack would.
bool ServeFile(String& path, File& file, float&, uint32_t&, uint32_t& totalSize, void*) {
    if (!path.EqualsText(kPath)) return false;
    Buffer& content = file.GetBuffer();
    content.Clear(false);
    if (!content.AddData(static_cast<uint32_t>(g_file.size()), g_file.data())) return false;
    totalSize = static_cast<uint32_t>(g_file.size());
    return true;
}

void EngineLoadTGA(benchmark::State& state) {
    Resource* resource = nullptr;
    GFXTexture::Create(&resource);
    GFXTexture* texture = static_cast<GFXTexture*>(resource);
    for (auto _ : state) {
        if (!texture->LoadTGA(String(kPath)) || texture->GetWidth() != kSide) {
            state.SkipWithError("the TGA was not loaded");
            break;
        }
        glFinish();
    }
    texture->Release();
}

// Each run makes its texture, as the engine's load does; with `mipmaps` the driver generates its chain.
void StbLoadAndUpload(benchmark::State& state, bool mipmaps) {
    for (auto _ : state) {
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(g_file.data(), static_cast<int>(g_file.size()), &width, &height,
                                                &channels, 4);
        if (pixels == nullptr) {
            state.SkipWithError("stbi_load_from_memory failed");
            break;
        }
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        if (mipmaps) g_generateMipmap(GL_TEXTURE_2D);
        glFinish();
        glDeleteTextures(1, &name);
        stbi_image_free(pixels);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    GLTestSupport::XvfbDisplay display;
    if (!display.Start()) {
        std::fprintf(stderr, "TextureFileBench: Xvfb could not start\n");
        return 1;
    }
    g_file = MakeTGA();
    if (g_file.empty()) return 1;
    // The device's start-up report says nothing about the timings.
    Log::Enable(false);
    auto device = std::make_unique<GFXDevice>();
    if (!device->Initialize(0, 0, 64, 48, 0, 1, 0, 0, 0, 0, 0, 0, 0)) {
        std::fprintf(stderr, "TextureFileBench: no OpenGL device\n");
        return 1;
    }
    GFXDeviceCaps caps = device->GetCaps();
    caps.hasDXTCompression = 0;
    device->SetCapsForTests(caps);
    Kernel::GetInstance()->SetGraphicDeviceForTests(device.get());
    File::SetOpenFileCallback(&ServeFile, nullptr);
    g_generateMipmap = reinterpret_cast<PFNGLGENERATEMIPMAPEXTPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGenerateMipmapEXT")));

    // Names are "<work>/<implementation>"; the engine's implementation is called "Engine".
    benchmark::RegisterBenchmark("LoadTGA1024RLE/Engine", EngineLoadTGA)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LoadTGA1024RLE/StbAndGL", StbLoadAndUpload, false)->Unit(benchmark::kMillisecond);
    if (g_generateMipmap != nullptr) {
        benchmark::RegisterBenchmark("LoadTGA1024RLE/StbAndGLMipmaps", StbLoadAndUpload, true)
            ->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintEngineRatios();
    File::SetOpenFileCallback(nullptr, nullptr);
    device->Shutdown();
    Kernel::GetInstance()->SetGraphicDeviceForTests(nullptr);
    return 0;
}
