// The JPEG texture reader: the file checked and sized on the main thread, decoded to RGB by the installed image
// decoder pool (the Kernel's), and the texture created from the decoded pixels when the resource factory's
// pending list (or a reset) finds the decode ended.
#include <cstring>
#include <new>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Images/ImageDecoderPool.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureReaders.h"

namespace Nalvora {
namespace EngineCore {

using namespace GFXTextureReaders;

bool GFXTexture::LoadJPG(const String& path) {
    // A decode still running for this texture is waited for: the decoder slot takes the new one.
    if (m_jpgDecompressor != nullptr) Reset();
    File file;
    if (!OpenTextureFile(file, path)) return false;
    const uint32_t size = file.GetConstBuffer().GetSize();
    uint8_t* source = ImageUtils::AllocateBlock(size);
    ImageUtils::JPGDecompressor* decompressor =
        source != nullptr ? Memory::New<ImageUtils::JPGDecompressor>(kMemoryTagTextures) : nullptr;
    if (decompressor == nullptr) {
        ImageUtils::FreeBlock(source);
        file.Close();
        return false;
    }
    m_jpgDecompressor = decompressor;
    std::memcpy(source, file.GetConstBuffer().GetData(), size);
    m_jpgDecompressor->SetSource(source, size);
    file.Close();

    // Only colour JPEGs are taken; anything else fails without a message.
    uint32_t width = 0;
    uint32_t height = 0;
    if ((source[0] != 0xFF && source[0] != 0xD8) || !ImageUtils::GetJPGInfo(source, size, width, height)) {
        DeleteJPGDecompressor(&m_jpgDecompressor, true);
        return false;
    }
    // Sized as a TGA is: a power of two within the device's limit, so that the creation never refuses it.
    const GFXDevice* device = KernelServices::GetGraphicDevice();
    const uint32_t limit = device != nullptr ? device->GetCaps().maxTextureSize : 0;
    width = TextureSideFor(width, limit);
    height = TextureSideFor(height, limit);
    const uint64_t outputBytes = static_cast<uint64_t>(width) * height * 3;
    uint8_t* output = outputBytes <= 0xFFFFFFFFu ? ImageUtils::AllocateBlock(static_cast<uint32_t>(outputBytes))
                                                 : nullptr;
    if (output == nullptr) {
        DeleteJPGDecompressor(&m_jpgDecompressor, true);
        return false;
    }
    m_jpgDecompressor->SetDestination(output, width, height);

    // The factory's pending list holds the texture until FinishBackgroundLoad answers true; without a factory or
    // a pool that takes the decode, it runs here.
    ResourceFactory* factory = GetResourceFactory();
    ImageUtils::DecoderPool* pool = ImageUtils::DecoderPool::GetInstalled();
    if (factory != nullptr && pool != nullptr && pool->Submit(m_jpgDecompressor)) {
        factory->AddPendingResource(this);
        return true;
    }
    m_jpgDecompressor->Run();
    return FinishBackgroundLoad() && m_format != 0;
}

bool GFXTexture::FinishBackgroundLoad() {
    if (m_jpgDecompressor == nullptr) return true;
    if (m_jpgDecompressor->IsDecoding()) return false;
    // Taken out of the slot first: the creation below must not wait for it.
    ImageUtils::JPGDecompressor* decoder = m_jpgDecompressor;
    m_jpgDecompressor = nullptr;
    // A failed decode leaves its block unfilled: the texture stays empty.
    if (decoder->HasSucceeded()) {
        CreateWithFormat(kGFXTextureFormatRGB8, kGFXTextureUsageStatic, kGFXTextureCreationCompress,
                         static_cast<uint16_t>(decoder->GetWidth()), static_cast<uint16_t>(decoder->GetHeight()), 1,
                         decoder->GetDestination(), 0, 0);
    }
    DeleteJPGDecompressor(&decoder, true);
    return true;
}

void GFXTexture::WithdrawJPGDecode() {
    ImageUtils::DecoderPool* pool = ImageUtils::DecoderPool::GetInstalled();
    if (m_jpgDecompressor != nullptr && pool != nullptr) pool->Withdraw(m_jpgDecompressor);
}

void GFXTexture::DeleteJPGDecompressor(ImageUtils::JPGDecompressor** slot, bool destroy) {
    if (*slot == nullptr) return;
    if (destroy) {
        Memory::Delete(kMemoryTagTextures, *slot);
    } else {
        Memory::Free(*slot, sizeof(ImageUtils::JPGDecompressor), kMemoryTagTextures);
    }
    *slot = nullptr;
}

}  // namespace EngineCore
}  // namespace Nalvora
