// The sound device's microphone: capture rate and switch, the per-frame measure of captured blocks (activity
// level and spectrum bands), music recordings and the diffusion's voice stream.
#include <new>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Sound/SNDConverterThread.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDVoiceStream.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Magnitude of the lowest 16-bit sample, -32768, so an activity level of peak / 32768 stays
// between 0 and 1.
constexpr uint32_t kFullScale = 32768;
// Blocks shorter than this update the activity level only.
constexpr uint32_t kSmallestAnalysedBlock = 128;
// The largest analysed block, in bytes (1024 samples).
constexpr uint32_t kLargestAnalysedBytes = 2048;
constexpr float kBandLevelScale = 255.0f;
// Channel selector of the analyser's input: any value but 1 reads the first channel.
constexpr int32_t kFirstChannel = 2;
// Used only when no resource factory is there to give the music type's extension.
const char kMusicExtension[] = "mus";

bool IsPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Returns n itself when it is a power of two, and 1 for 0. n must not exceed 2^31, or the shift
// would fall to 0 and the loop would never end; a sample count, being half of a 32-bit byte count,
// stays below that.
uint32_t NextPowerOfTwo(uint32_t n) {
    uint32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Joins the low byte and the high byte by hand, so the data needs no alignment and the host's byte
// order does not matter.
int16_t ReadSample(const uint8_t* bytes) { return static_cast<int16_t>(uint16_t(bytes[0]) | uint16_t(bytes[1]) << 8); }

// Widens before negating, because the magnitude of -32768 does not fit 16 bits.
uint32_t Magnitude(int16_t sample) { return sample < 0 ? uint32_t(-int32_t(sample)) : uint32_t(sample); }

}  // namespace

// Grows to at least twice the capacity, so that many small blocks do not each cause a
// reallocation. With capacity 1000, size 900 and 300 new bytes, 1200 are needed and 2000 are
// reserved. The sum is taken in 64 bits, and a total beyond 32 bits is refused before the buffer
// is touched.
bool SNDDevice::AppendGrowing(Buffer& buffer, uint32_t byteCount, const void* data) {
    const uint64_t needed = uint64_t(buffer.GetSize()) + byteCount;
    if (needed > UINT32_MAX) return false;
    if (needed > buffer.GetCapacity()) {
        const uint64_t doubled = uint64_t(buffer.GetCapacity()) * 2;
        const uint64_t wanted = needed > doubled ? needed : doubled;
        // Exactly what is needed when twice the storage cannot be had.
        if (!buffer.Reserve(static_cast<uint32_t>(wanted < UINT32_MAX ? wanted : UINT32_MAX)) &&
            !buffer.Reserve(static_cast<uint32_t>(needed))) {
            return false;
        }
    }
    return buffer.AddData(byteCount, data);
}

// --- Rate and switch ---

void SNDDevice::SetMicrophoneRate(uint32_t rate) {
    if (!m_enabled || m_suspended) return;
    static const uint32_t kRates[] = {44100, 22050, 11025, 8000};
    // Stays in force when the request is below 8000. Otherwise the loop takes the first rate not
    // above the request, which needs the table in descending order: 16000 gives 11025.
    m_microphoneRate = 5000;
    for (uint32_t supported : kRates) {
        if (rate >= supported) {
            m_microphoneRate = supported;
            break;
        }
    }
}

bool SNDDevice::EnableMicrophone(bool on) {
    if (!m_enabled || m_suspended) return false;
    // The recording is finished while the device still counts as recording, so a music take is
    // encoded and written before capture goes off.
    if (!on && m_recording) StopRecording();
    return m_backend != nullptr && m_backend->EnableCapture(on, &m_microphoneRate);
}

void SNDDevice::SetRecordingQuality(float quality) {
    // StartDiffusion hands this value to its stream once, at the start.
    m_recordingQuality = quality < 0.0f ? 0.0f : (quality > 1.0f ? 1.0f : quality);
}

// --- Recording and diffusion ---

bool SNDDevice::StartRecordingAsMusic(const String& name) {
    if (!m_enabled || m_recording || m_suspended) return false;
    // The name comes from a script and becomes a file in the cache.
    if (!FileUtils::IsSafeRelativePath(name, "SNDDevice")) {
        Log::WarningF(kLogCategorySound, "SNDDevice::StartRecordingAsMusic refused the name '%s'",
                      PrintableText(name).GetBuffer());
        return false;
    }
    const ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    // A name that is not empty is what later tells StopRecording to encode and write a file;
    // StartDiffusion leaves it empty.
    m_recordingName = name;
    m_recordingName += ".";
    if (factory != nullptr) {
        m_recordingName += factory->GetTypeDefaultExtension(kResourceTypeMusic);
    } else {
        m_recordingName += kMusicExtension;
    }
    m_captureMutex.Lock();
    m_captureBuffer.Clear(false);
    m_encodedOutput.Clear(false);
    m_captureMutex.Unlock();
    // Set last, so that CollectCapturedSamples starts adding to buffers that have already been
    // emptied.
    m_recording = true;
    return true;
}

bool SNDDevice::StartDiffusion() {
    if (!m_enabled || m_recording || m_suspended) return false;
    // Allocated before the old stream is destroyed, so a failed allocation leaves the present
    // state as it was.
    SNDVoiceStream* stream = Memory::New<SNDVoiceStream>(kMemoryTagSounds);
    if (stream == nullptr) return false;
    DestroyVoiceStream();
    m_recordingName = String();
    m_captureMutex.Lock();
    m_captureBuffer.Clear(false);
    m_encodedOutput.Clear(false);
    m_captureMutex.Unlock();

    // The stream is fully set up before AddVoiceStream hands it to the converter.
    stream->SetDirection(SNDVoiceStream::kDirectionEncode);
    stream->SetChannelCount(static_cast<uint8_t>(GetMicrophoneChannelCount()));
    // The rates SetMicrophoneRate picks go up to 44100 and so fit 16 bits.
    stream->SetSampleRate(static_cast<uint16_t>(m_microphoneRate));
    stream->SetQuality(m_recordingQuality);
    // Stored before it is added, because DestroyVoiceStream finds the stream through this member
    // when adding fails.
    m_voiceStream = stream;
    if (!AddVoiceStream(stream)) {
        // A recording quality of 0 leaves the encoder without a setup: nothing is diffused.
        DestroyVoiceStream();
        return false;
    }
    m_recording = true;
    return true;
}

void SNDDevice::StopRecording() {
    if (!m_enabled || m_suspended || !m_recording) return;
    // Cleared first, so CollectCapturedSamples feeds neither the stream nor the capture buffer
    // from here on.
    m_recording = false;
    if (m_voiceStream != nullptr) {
        // A later music recording must find the capture buffer again, not this stream.
        DestroyVoiceStream();
    } else if (!m_recordingName.IsEmpty()) {
        m_captureMutex.Lock();
        // A recording that caught no samples writes no file. The mutex is held through
        // normalising, encoding and writing, since all of them use the shared buffers.
        if (!m_captureBuffer.IsEmpty()) {
            NormalizeCaptureBuffer();
            // When encoding fails, nothing is written and the take is dropped by the clearing
            // below.
            if (EncodeRecording()) {
                m_captureBuffer.Clear(true);
                Kernel::GetInstance()->CacheWriteFile(m_recordingName, m_encodedOutput);
            }
        }
        m_captureMutex.Unlock();
    }
    m_recordingName = String();
    m_captureMutex.Lock();
    m_captureBuffer.Clear(true);
    m_encodedOutput.Clear(true);
    m_captureMutex.Unlock();
}

bool SNDDevice::AddVoiceStream(SNDVoiceStream* stream) {
    if (!IsReady() || stream == nullptr) return false;
    // The converter is made for the first stream and then shared by later ones until
    // DestroyConverterThread.
    if (m_converter == nullptr) {
        m_converter = Memory::New<SNDConverterThread>(kMemoryTagSounds, *this);
        if (m_converter == nullptr) return false;
    }
    return m_converter->AddStream(stream);
}

void SNDDevice::RemoveVoiceStream(SNDVoiceStream* stream) {
    if (m_converter != nullptr && stream != nullptr) m_converter->RemoveStream(stream);
}

void SNDDevice::DestroyConverterThread() {
    SNDConverterThread* converter = m_converter;
    if (converter == nullptr) return;
    // Detached before deletion, so a RemoveVoiceStream call during the teardown finds no
    // converter.
    m_converter = nullptr;
    Memory::Delete(kMemoryTagSounds, converter);
}

void SNDDevice::DestroyVoiceStream() {
    SNDVoiceStream* stream = m_voiceStream;
    if (stream == nullptr) return;
    m_voiceStream = nullptr;
    // The converter was given this pointer, so the stream must leave it before being closed and
    // deleted.
    RemoveVoiceStream(stream);
    stream->Close(*this);
    Memory::Delete(kMemoryTagSounds, stream);
}

// --- Capture buffer ---

void SNDDevice::LockCaptureBuffer() {
    // The lock depends on whether a voice stream exists. The stream must not be created or
    // destroyed before the matching UnlockCaptureBuffer, or that call would release the other
    // lock.
    if (m_voiceStream != nullptr) {
        m_voiceStream->LockOutput();
    } else {
        m_captureMutex.Lock();
    }
}

void SNDDevice::UnlockCaptureBuffer() {
    if (m_voiceStream != nullptr) {
        m_voiceStream->UnlockOutput();
    } else {
        m_captureMutex.Unlock();
    }
}

// Gives the stream's output during diffusion and the raw captured samples otherwise. Callers
// should hold LockCaptureBuffer while they use the result.
Buffer* SNDDevice::GetCaptureBuffer() {
    return m_voiceStream != nullptr ? &m_voiceStream->GetOutput() : &m_captureBuffer;
}

void SNDDevice::ClearCaptureBuffer() {
    if (m_voiceStream != nullptr) {
        m_voiceStream->ConsumeOutput(m_voiceStream->GetOutput().GetSize());
    } else {
        // No lock is taken here, so the caller must already hold it.
        m_captureBuffer.Clear(false);
    }
}

// Scales the take so that its loudest sample reaches 32767; the caller holds m_captureMutex. With
// a peak of 16384 the gain is about 1.99994, and a sample of 8192 becomes 16383. An odd last byte
// is left alone.
void SNDDevice::NormalizeCaptureBuffer() {
    uint8_t* bytes = m_captureBuffer.GetData();
    const uint32_t count = m_captureBuffer.GetSize() / 2;
    uint32_t peak = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t magnitude = Magnitude(ReadSample(bytes + 2 * i));
        if (magnitude > peak) peak = magnitude;
    }
    // Silence has no peak to divide by, and a peak of 32767 or 32768 is already at full scale.
    if (peak < 1 || peak > 32766) return;
    const float gain = 32767.0f / static_cast<float>(peak);
    for (uint32_t i = 0; i < count; ++i) {
        float scaled = static_cast<float>(ReadSample(bytes + 2 * i)) * gain;
        // Rounding could push a product just past the limit, and converting an out-of-range float
        // to int16_t is undefined.
        scaled = scaled < -32767.0f ? -32767.0f : (scaled > 32767.0f ? 32767.0f : scaled);
        const uint16_t value = static_cast<uint16_t>(static_cast<int16_t>(scaled));
        bytes[2 * i] = static_cast<uint8_t>(value & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
}

// --- Per-frame capture ---

void SNDDevice::CollectCapturedSamples() {
    uint32_t byteCount = 0;
    const uint8_t* data = nullptr;
    if (!m_backend->GetCapturedSamples(byteCount, data)) return;
    if (byteCount != 0 && data != nullptr) {
        // Diffusion feeds the stream's input under the stream's own lock, while a music recording
        // feeds the capture buffer under m_captureMutex. Without a recording the block is only
        // measured.
        if (m_recording && m_voiceStream != nullptr) {
            m_voiceStream->Lock();
            m_voiceStream->CompactInput();
            AppendGrowing(m_voiceStream->GetInput(), byteCount, data);
            m_voiceStream->Unlock();
        } else if (m_recording) {
            m_captureMutex.Lock();
            AppendGrowing(m_captureBuffer, byteCount, data);
            m_captureMutex.Unlock();
        }
    }
    // An answered block is measured even when it is empty: the microphone was silent this frame.
    AnalyseCapturedSamples(data, byteCount);
    // Only now, since the analysis still reads through the backend's pointer.
    m_backend->ClearCapturedSamples();
}

void SNDDevice::AnalyseCapturedSamples(const uint8_t* data, uint32_t byteCount) {
    const uint32_t count = data != nullptr ? byteCount / 2 : 0;
    if (count == 0) {
        // The spectrum bands keep their previous values here, as they do for short blocks.
        m_activityLevel = 0.0f;
        return;
    }
    uint32_t peak = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t magnitude = Magnitude(ReadSample(data + 2 * i));
        if (magnitude > peak) peak = magnitude;
    }
    m_activityLevel = static_cast<float>(peak) / static_cast<float>(kFullScale);
    if (count < kSmallestAnalysedBlock || m_analyser == nullptr) return;

    // A power of two up to 1023 samples is taken whole; other blocks take the largest power of two whose
    // bytes stay below the next one up, and never more than 1024 samples.
    uint32_t analysedBytes;
    if (IsPowerOfTwo(count)) {
        analysedBytes = count <= 1023 ? 2 * count : kLargestAnalysedBytes;
    } else {
        const uint32_t p = NextPowerOfTwo(count);
        // 600 samples give p = 1024, so 1024 bytes or 512 samples are analysed; 1500 samples give
        // the full 2048 bytes.
        analysedBytes = p <= 1024 ? p : kLargestAnalysedBytes;
    }
    FFTransform::SampleBlock& input = *m_analyserInput;
    input.channel = kFirstChannel;
    input.data = data;
    input.byteLength = static_cast<int32_t>(analysedBytes);
    input.bytesPerSample = 2;
    input.stereo = 0;
    input.cursor = 0;
    const bool computed = m_analyser->Compute(input, true);
    // The samples are only lent for the call, so no pointer to them is kept.
    input.data = nullptr;
    if (!computed || m_spectrumBandCount == 0) return;

    // Bins in groups of w + 1; the first group (the lowest frequencies) is left out, group g gives band
    // g - 1 and an incomplete last group gives the band after the complete ones.
    const float* bins = m_analyser->GetOutput();
    const uint32_t binCount = (analysedBytes / 2) / 2;
    // Adding 1 keeps the size above zero when bands outnumber bins. For 512 bins and 16 bands it
    // is 512 / 17 + 1 = 31: band 0 covers bins 31 to 61, and band 15 the shorter rest, 496 to 511.
    const uint32_t groupSize = binCount / (m_spectrumBandCount + 1) + 1;
    uint32_t band = 0;
    for (uint32_t start = groupSize; start < binCount && band < m_spectrumBandCount; start += groupSize, ++band) {
        const uint32_t end = start + groupSize < binCount ? start + groupSize : binCount;
        float largest = 0.0f;
        for (uint32_t bin = start; bin < end; ++bin) {
            if (bins[bin] > largest) largest = bins[bin];
        }
        // The fraction is cut off first, so levels move in steps of 1/255: a bin of 127.9 gives
        // 127 / 255.
        m_spectrumLevels[band] = static_cast<float>(static_cast<int32_t>(largest)) / kBandLevelScale;
    }
    // Short blocks can run out of bins: 64 bins and 16 bands make groups of 4, which fill 15
    // bands, and the last is set to 0.
    for (; band < m_spectrumBandCount; ++band) m_spectrumLevels[band] = 0.0f;
}

// --- Spectrum analyser ---

bool SNDDevice::EnableSpectrumAnalyzer(bool on) {
    if (!on) {
        Memory::Delete(kMemoryTagSounds, m_analyser);
        m_analyser = nullptr;
        Memory::Delete(kMemoryTagSounds, m_analyserInput);
        m_analyserInput = nullptr;
        return true;
    }
    if (!m_capabilities.isCaptureSupported) return false;
    // An existing analyser keeps the rate it was initialised with; to follow a changed microphone
    // rate it has to be switched off and on again.
    if (m_analyser != nullptr) return true;

    FFTransform* analyser = Memory::New<FFTransform>(kMemoryTagSounds);
    FFTransform::SampleBlock* input = Memory::New<FFTransform::SampleBlock>(kMemoryTagSounds);
    if (analyser != nullptr) analyser->Init(static_cast<int32_t>(m_microphoneRate), kSpectrumTransformSize);
    if (analyser == nullptr || input == nullptr || analyser->GetOutput() == nullptr ||
        analyser->GetReal() == nullptr || analyser->GetImaginary() == nullptr) {
        Memory::Delete(kMemoryTagSounds, analyser);
        Memory::Delete(kMemoryTagSounds, input);
        return false;
    }
    // Both members are set only once everything has succeeded, so AnalyseCapturedSamples can test
    // m_analyser alone before using m_analyserInput.
    m_analyser = analyser;
    *input = FFTransform::SampleBlock{kFirstChannel, nullptr, 0, 2, 0, 0};
    m_analyserInput = input;
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
