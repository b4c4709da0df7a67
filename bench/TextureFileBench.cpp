// A 1024 x 1024 run-length TGA read into a created texture on Mesa (llvmpipe under the benchmark's own Xvfb):
// GFXTexture::LoadTGA (the file's bytes taken through File, decoded, turned bottom row first, its mip chain built and
// handed to the driver) beside stbi_load_from_memory of the same bytes plus glTexImage2D of its pixels, alone and
// with the driver's glGenerateMipmapEXT for the chain the engine builds. Both read the file from memory; the
// driver's own DXT compression is off so that both upload the same plain pixels. Each pair is measured alternating
// in one run.
#include <memory>
#include <vector>

#include <stb_image.h>

#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "GLBenchWorld.h"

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

constexpr const char* kProgram = "TextureFileBench";

// The engine's texture, loaded again by every call.
struct EngineTexture {
    GFXTexture* texture = nullptr;
    EngineTexture() {
        Resource* resource = nullptr;
        GFXTexture::Create(&resource);
        texture = static_cast<GFXTexture*>(resource);
    }
    ~EngineTexture() {
        if (texture) texture->Release();
    }
};

// Each call makes its texture, as the engine's load does; with `mipmaps` the driver generates its chain.
bool StbLoadAndUpload(bool mipmaps) {
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(g_file.data(), static_cast<int>(g_file.size()), &width, &height,
                                            &channels, 4);
    if (pixels == nullptr) return false;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (mipmaps) g_generateMipmap(GL_TEXTURE_2D);
    glFinish();
    glDeleteTextures(1, &name);
    stbi_image_free(pixels);
    return true;
}

// A batch of loads, finished with glFinish; a failed load fails the batch.
template <typename Load>
PairedBench::Batch Loads(Load load) {
    return [load](uint64_t calls) mutable {
        const double start = PairedBench::ThreadSeconds();
        for (uint64_t i = 0; i < calls; ++i) {
            if (!load()) return -1.0;
        }
        glFinish();
        return PairedBench::ThreadSeconds() - start;
    };
}

void AddPair(const char* reference, bool mipmaps) {
    PairedBench::Comparison comparison("TGA load", "1024 x 1024 run-length", reference);
    comparison.batchSeconds = 0.05;
    PairedBench::Add(comparison, [mipmaps]() -> PairedBench::Sides {
        GLBenchWorld::World* world = GLBenchWorld::Get(kProgram);
        if (world == nullptr) return PairedBench::Sides();
        if (g_file.empty()) g_file = MakeTGA();
        if (g_file.empty()) return PairedBench::Sides();
        GFXDeviceCaps caps = world->device->GetCaps();
        caps.hasDXTCompression = 0;
        world->device->SetCapsForTests(caps);
        File::SetOpenFileCallback(&ServeFile, nullptr);
        g_generateMipmap = reinterpret_cast<PFNGLGENERATEMIPMAPEXTPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGenerateMipmapEXT")));
        if (mipmaps && g_generateMipmap == nullptr) return PairedBench::Sides();
        auto engine = std::make_shared<EngineTexture>();
        PairedBench::Sides sides;
        sides.engine = Loads([engine] {
            return engine->texture->LoadTGA(String(kPath)) && engine->texture->GetWidth() == kSide;
        });
        sides.reference = Loads([mipmaps] { return StbLoadAndUpload(mipmaps); });
        return sides;
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddPair("stb_image and glTexImage2D", false);
    AddPair("stb_image, glTexImage2D and glGenerateMipmapEXT", true);
    const int status = PairedBench::PairedMain(argc, argv);
    File::SetOpenFileCallback(nullptr, nullptr);
    GLBenchWorld::Stop();
    return status;
}
