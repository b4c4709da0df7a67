// Screenshots: the local user's frame read back from the main render target, scaled and turned as the views
// are, encoded as TGA, BMP or JPEG, and handed to the host or written into the cache where it replaces a
// texture of the same name.
#include <algorithm>
#include <cstring>
#include <utility>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint8_t kJPGQuality = 90;

// The lower-case type a name's three-letter extension gives ("name.JPG": "jpg"); false without one.
bool GetScreenshotType(const String& name, char type[4]) {
    const uint32_t length = name.GetLength();
    if (length < 4 || name.GetBuffer()[length - 4] != '.') return false;
    for (uint32_t i = 0; i < 3; ++i) {
        const char c = name.GetBuffer()[length - 3 + i];
        type[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    type[3] = '\0';
    return true;
}

bool IsScreenshotType(const char* type) {
    return std::strcmp(type, "tga") == 0 || std::strcmp(type, "bmp") == 0 || std::strcmp(type, "jpg") == 0;
}

// Appends an encoder's output: a sized block of `capacity` bytes that the encoder fills and the bytes it wrote.
template <typename Encode>
bool AppendEncoded(uint64_t capacity, Buffer& out, Encode encode) {
    if (capacity > UINT32_MAX - ImageUtils::kBlockHeaderSize) return false;
    uint8_t* block = nullptr;
    if (!AllocateSizedBlock(&block, static_cast<uint32_t>(capacity), false, __FILE__, __LINE__, kMemoryTagTextures) ||
        block == nullptr) {
        return false;
    }
    uint32_t byteCount = static_cast<uint32_t>(capacity);
    const bool encoded = encode(block, byteCount) && out.AddData(byteCount, block);
    FreeSizedBlock(&block, false);
    return encoded;
}

// Turns the pixels as the views are turned on the screen (degrees 90, -90 or 180); the sizes follow.
bool TurnScreenshot(int16_t rotation, uint32_t& width, uint32_t& height, uint8_t* pixels) {
    switch (rotation) {
        case 90:
        case -90:
            if (!ImageUtils::RotateImage(width, height, 3, pixels, rotation == -90)) return false;
            std::swap(width, height);
            return true;
        case 180: {
            // Pixel (x, y) takes pixel (width - 1 - x, height - 1 - y): the pixel order reversed.
            uint8_t* first = pixels;
            uint8_t* last = pixels + (static_cast<size_t>(width) * height - 1) * 3;
            for (; first < last; first += 3, last -= 3) {
                for (uint32_t k = 0; k < 3; ++k) std::swap(first[k], last[k]);
            }
            return true;
        }
        default: return true;
    }
}

}  // namespace

bool Game::EncodeScreenshot(const char* type, uint32_t width, uint32_t height, const uint8_t* pixels, Buffer& out) {
    if (type == nullptr || pixels == nullptr || width == 0 || height == 0) return false;
    const uint64_t pixelBytes = static_cast<uint64_t>(width) * height * 3;
    if (std::strcmp(type, "tga") == 0) {
        const uint64_t capacity = std::max(pixelBytes * 2 + 128, ImageUtils::GetTGAEncodeBound(width, height, 3));
        return AppendEncoded(capacity, out, [&](uint8_t* block, uint32_t& byteCount) {
            return ImageUtils::EncodeTGA(width, height, 3, pixels, block, byteCount, true, false);
        });
    }
    if (std::strcmp(type, "jpg") == 0) {
        // The encoder's worst case: a tiny picture's headers alone outgrow its pixel bytes.
        const uint64_t capacity = std::max(pixelBytes, ImageUtils::GetJPGEncodeBound(width, height));
        return AppendEncoded(capacity, out, [&](uint8_t* block, uint32_t& byteCount) {
            return ImageUtils::EncodeJPG(width, height, 3, pixels, block, byteCount, kJPGQuality);
        });
    }
    if (std::strcmp(type, "bmp") == 0) {
        const uint64_t fileSize = ImageUtils::GetBMPFileSize(width, height);
        const uint32_t start = out.GetSize();
        if (fileSize > UINT32_MAX - start || !out.AddData(static_cast<uint32_t>(fileSize), nullptr)) return false;
        if (ImageUtils::EncodeBMP(width, height, 3, pixels, out.GetData() + start)) return true;
        out.SetDataSize(start);
        return false;
    }
    return false;
}

bool Game::SaveScreenshot(const String& name, bool toTexture, uint16_t width, uint16_t height) {
    GamePlayer* user = GetLocalPlayer();
    if (user == nullptr || m_writeUserFile == nullptr) return false;
    // The name comes from a script: it becomes a path in the host's folder or in the cache.
    if (!FileUtils::IsSafeRelativePath(name, "Screenshot")) return false;
    char type[4] = "tga";
    const bool hasType = GetScreenshotType(name, type);
    if ((!hasType && !toTexture) || !IsScreenshotType(type)) return false;

    Kernel* kernel = Kernel::GetInstance();
    GFXRenderTarget* target = kernel->GetMainRenderTarget();
    GFXDevice* device = kernel->GetGraphicDevice();
    if (target == nullptr || device == nullptr) return false;
    const uint16_t frameWidth = target->GetWidth();
    const uint16_t frameHeight = target->GetHeight();
    GFXPixelBuffer* frame = nullptr;
    if (!GFXPixelBuffer::Create(static_cast<uint32_t>(frameWidth) * frameHeight, kGFXPixelBufferFormatRGB, &frame)) {
        return false;
    }
    if (!target->CopyToPixelBuffer(frame, 0, 0, frameWidth, frameHeight)) {
        frame->Release();
        return false;
    }

    // A request that matches the frame in one dimension keeps the frame size.
    GFXPixelBuffer* output = frame;
    uint32_t outputWidth = frameWidth;
    uint32_t outputHeight = frameHeight;
    if (width != 0 && height != 0 && width != frameWidth && height != frameHeight) {
        GFXPixelBuffer* scaled = nullptr;
        if (GFXPixelBuffer::Create(static_cast<uint32_t>(width) * height, kGFXPixelBufferFormatRGB, &scaled)) {
            const uint8_t* source = frame->Lock(1, 0, 0);
            uint8_t* destination = scaled->Lock(2, 0, 0);
            if (source != nullptr && destination != nullptr) {
                ImageUtils::ScaleImage(frameWidth, frameHeight, 3, source, width, height, destination, frameWidth);
                output = scaled;
                outputWidth = width;
                outputHeight = height;
            }
            frame->Unlock();
            scaled->Unlock();
            if (output != scaled) scaled->Release();
        }
    }

    bool encoded = false;
    Buffer file;
    uint8_t* pixels = output->Lock(3, 0, 0);
    if (pixels != nullptr && TurnScreenshot(device->GetViewportRotation(), outputWidth, outputHeight, pixels)) {
        encoded = EncodeScreenshot(type, outputWidth, outputHeight, pixels, file);
    }
    output->Unlock();
    if (output != frame) output->Release();
    frame->Release();
    if (!encoded) return false;

    if (!toTexture) return m_writeUserFile(user, name, &file, m_writeUserFileData);

    const String fileName = hasType ? name : name + String(".tga");
    const String textureName = hasType ? name.Left(name.GetLength() - 4) : name;
    const bool written = kernel->CacheWriteFile(fileName, file);
    ResourceFactory* factory = kernel->GetResourceFactory();
    if (written && factory != nullptr && factory->IsResourceLoaded(kResourceTypeTexture, textureName)) {
        Resource* texture = factory->GetResource(kResourceTypeTexture, textureName);
        if (texture != nullptr) {
            texture->LoadAndNotify();
            texture->Release();
        }
    }
    return written;
}

}  // namespace EngineCore
}  // namespace Nalvora
