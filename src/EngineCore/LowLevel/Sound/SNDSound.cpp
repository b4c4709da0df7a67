// The sound resource: creation, loading its file (Ogg Vorbis decoded in the background), reloading and
// destruction.
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include <unistd.h>

#include <new>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr useconds_t kPollMicroseconds = 1000;
// Room left after the decoded size in the output block.
constexpr uint32_t kOutputSlack = 128;

SNDDevice* GetDevice() { return KernelServices::GetSoundDevice(); }

}  // namespace

bool SNDSound::Create(Resource** out) {
    return CreateResourceOf<SNDSound>(out, kMemoryTagSounds, "Not enough memory to allocate sound");
}

SNDSound::SNDSound() : Resource(kResourceTypeSound), m_sampleBuffer(0), m_duration(0.0f) {}

// A decode still running is waited for and finished first. That may create a sample buffer, which
// the code below then destroys along with any earlier one.
SNDSound::~SNDSound() {
    if (m_decompressor != nullptr) {
        while (m_decompressor->IsRunning()) usleep(kPollMicroseconds);
        FinishBackgroundLoad();
    }
    SetLocked(true);
    SNDDevice* device = GetDevice();
    if (m_sampleBuffer != 0 && device != nullptr) device->DestroySampleBuffer(m_sampleBuffer);
    m_sampleBuffer = 0;
    SetLocked(false);
}

void SNDSound::DestroyDecompressor() {
    Memory::Delete(kMemoryTagSounds, m_decompressor);
    m_decompressor = nullptr;
}

// True means that the decode is queued or already done. In the queued case the sample buffer does
// not exist until FinishBackgroundLoad is called after the worker has ended.
bool SNDSound::StartDecode(const void* data, uint32_t size, uint32_t channelCount, uint32_t rate,
                           uint32_t decodedBytes) {
    m_decompressor = Memory::New<SNDDevice::OGGDecompressor>(kMemoryTagSounds);
    if (m_decompressor == nullptr) return false;
    m_decompressor->SetFormat(channelCount, rate);
    // The decoded size comes from a positive 32-bit signed count, so adding the slack cannot wrap.
    // Either allocation failing discards the whole decompressor.
    if (!m_decompressor->SetInput(data, size) || !m_decompressor->AllocateOutput(decodedBytes + kOutputSlack)) {
        DestroyDecompressor();
        return false;
    }
    ResourceFactory* factory = GetResourceFactory();
    if (m_decompressor->EnsureStarted() && factory != nullptr) {
        // Puts the sound on the factory's list of pending resources, so that its background load
        // can be completed later.
        factory->AddPendingResource(this);
        return true;
    }
    // No worker (or no factory to poll it): decode here.
    while (m_decompressor->IsRunning()) usleep(kPollMicroseconds);
    // The worker may have started with no factory to follow it, hence the wait above: two runs
    // must not write the same output at once. Run resets its results, so repeating it does no
    // harm.
    m_decompressor->Run();
    return FinishBackgroundLoad();
}

bool SNDSound::Load() {
    SNDDevice* device = GetDevice();
    if (device == nullptr || !device->IsInitialized()) return false;
    SetLocked(true);
    // A load replaces what an earlier one left: its decode (waited for) and its sample buffer.
    if (m_decompressor != nullptr) {
        while (m_decompressor->IsRunning()) usleep(kPollMicroseconds);
        // The old decode is thrown away without becoming a sample buffer, since the file is about
        // to be read again.
        DestroyDecompressor();
    }
    if (m_sampleBuffer != 0) device->DestroySampleBuffer(m_sampleBuffer);
    m_sampleBuffer = 0;
    m_duration = 0.0f;
    File file;
    if (!OpenFile(file, true)) {
        SetLocked(false);
        return false;
    }
    // These bytes belong to the file, so it stays open until the decompressor has copied them or
    // the device has taken them.
    const Buffer& content = file.GetConstBuffer();
    const uint32_t size = content.GetSize();
    const void* data = content.GetData();
    if (size > kBigFileSize) {
        Log::WarningF(kLogCategoryLoadSave, "Loading a big sound file : '%s' (%d bytes)",
                      PrintableText(GetName()).GetBuffer(), static_cast<int>(size));
    }
    bool isLoaded = false;
    uint32_t channelCount = 0;
    uint32_t rate = 0;
    float duration = 0.0f;
    uint32_t decodedBytes = 0;
    const bool isOgg = SNDDevice::GetOggInfo(data, size, channelCount, rate, duration, decodedBytes);
    // Ogg data is decoded here only for a device that cannot take it compressed. Anything else,
    // Ogg or not, is handed over as the file's raw bytes.
    if (isOgg && !device->GetCapabilities()->decodesCompressedSamples) {
        // Taken from the file's header, so the duration is known while the samples are still being
        // decoded.
        m_duration = duration;
        if (decodedBytes != 0) isLoaded = StartDecode(data, size, channelCount, rate, decodedBytes);
    } else {
        isLoaded = device->CreateSampleBuffer(m_sampleBuffer, GetName().GetBuffer(), data, size, false, 0, 0);
        if (isLoaded) {
            m_duration = device->GetSampleDuration(m_sampleBuffer);
            // A device that reports no duration for compressed data gets the one read from the Ogg
            // header.
            if (m_duration == 0.0f && isOgg) m_duration = duration;
        }
    }
    file.Close();
    SetLocked(false);
    SetModified(false);
    return isLoaded;
}

// Does not block: false means the worker is still busy and the caller should ask again. True means
// that no decode is pending any more, also when there was none to begin with.
bool SNDSound::FinishBackgroundLoad() {
    if (m_decompressor == nullptr) return true;
    if (m_decompressor->IsRunning()) return false;
    SNDDevice* device = GetDevice();
    if (device != nullptr) {
        device->CreateSampleBuffer(m_sampleBuffer, GetName().GetBuffer(), m_decompressor->GetOutput(),
                                   m_decompressor->GetOutputLength(), true, m_decompressor->GetChannelCount(),
                                   m_decompressor->GetRate());
    }
    // Comes after the sample buffer is made, because the decoded bytes belong to the decompressor
    // and go with it.
    DestroyDecompressor();
    return true;
}

// A decode in progress is completed first, so its worker is gone before the reload. The sample
// buffer is destroyed here too, since Load returns early without doing so when the device is not
// initialized.
bool SNDSound::LoadAndNotify() {
    while (!FinishBackgroundLoad()) usleep(kPollMicroseconds);
    SetLocked(true);
    SNDDevice* device = GetDevice();
    if (m_sampleBuffer != 0 && device != nullptr) device->DestroySampleBuffer(m_sampleBuffer);
    m_sampleBuffer = 0;
    SetLocked(false);
    if (!Load()) return false;
    return OnLoaded();
}

}  // namespace EngineCore
}  // namespace Nalvora
