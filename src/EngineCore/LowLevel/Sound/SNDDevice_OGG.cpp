// Ogg Vorbis sound files: their header facts, their decoding into 16-bit PCM, and the decompressor thread that
// decodes a loading sound in the background.
#include <unistd.h>

#include <cstring>

#include "EngineCore/External/ogg/OGGMemoryWrapper.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A Vorbis packet yields at most half of the largest block, 8192 samples, for each channel, which
// is 4096. The size limit below rests on this figure.
constexpr uint64_t kMostSamplesPerPacket = 4096;
constexpr useconds_t kThreadPollMicroseconds = 1000;

bool BeginsLikeOgg(const void* data, uint32_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The checks run left to right, so the bytes are read only once the pointer is known to be
    // non-null and at least four bytes are present.
    return data != nullptr && size > 3 && bytes[0] == 'O' && std::memcmp(bytes + 1, "ggS", 3) == 0;
}

// The decoded size of an open stream, 0 when unknown, empty or beyond what the file can hold.
uint32_t DecodedSize(const OGGMemoryStream& stream, uint32_t fileSize) {
    const int32_t total = stream.GetPCMByteSize();
    if (total <= 0) return 0;
    // The total comes from the file's own data, so it is held against what so many bytes could
    // encode before anyone allocates that much. Both sides are 64 bits wide to keep the product
    // from wrapping.
    if (uint64_t(total) > SNDDevice::GetOggDecodedSizeLimit(fileSize, stream.GetChannelCount())) return 0;
    return static_cast<uint32_t>(total);
}

}  // namespace

uint64_t SNDDevice::GetOggDecodedSizeLimit(uint32_t size, uint32_t channelCount) {
    // Treats each byte of the file as a whole packet of 16-bit samples: 100 bytes of mono allow
    // 100 * 4096 * 2 * 1 = 819200 bytes.
    return uint64_t(size) * kMostSamplesPerPacket * 2 * uint64_t(channelCount);
}

bool SNDDevice::GetOggInfo(const void* data, uint32_t size, uint32_t& channelCount, uint32_t& rate, float& duration,
                           uint32_t& decodedBytes) {
    if (!BeginsLikeOgg(data, size)) return false;
    OGGMemoryStream stream;
    if (!stream.Open(data, size)) return false;
    channelCount = stream.GetChannelCount();
    rate = stream.GetSampleRate();
    duration = stream.GetDuration();
    // May be 0 although the function answers true. SNDSound::Load then has nothing to allocate for
    // and reports the sound as not loaded.
    decodedBytes = DecodedSize(stream, size);
    stream.Close();
    return true;
}

bool SNDDevice::DecodeOgg(const void* data, uint32_t size, void* output, uint32_t capacity, uint32_t& length,
                          bool& tooSmall) {
    length = 0;
    tooSmall = false;
    if (!BeginsLikeOgg(data, size)) return false;
    OGGMemoryStream stream;
    if (!stream.Open(data, size)) return false;
    const uint32_t total = DecodedSize(stream, size);
    bool isDecoded = false;
    // An unknown total and a total that does not fit part ways here: only the second sets
    // tooSmall, and a null output counts as no room.
    if (total != 0 && total <= capacity && output != nullptr) {
        const int32_t got = stream.Read(output, static_cast<int32_t>(total));
        if (got > 0) {
            length = static_cast<uint32_t>(got);
            isDecoded = true;
        }
    } else if (total != 0) {
        tooSmall = true;
    }
    stream.Close();
    return isDecoded;
}

// --- The decompressor ---

SNDDevice::OGGDecompressor::OGGDecompressor() {
    SetName("OGGDecompressorThread");
    SetGroup(4);
    SetPriority(-0.5f);
}

// Waits for the worker first, because Run reads m_input and writes m_output until it ends.
SNDDevice::OGGDecompressor::~OGGDecompressor() {
    while (IsRunning()) usleep(kThreadPollMicroseconds);
    if (m_input != nullptr) Memory::Free(m_input, m_inputSize, kMemoryTagSounds);
    if (m_output != nullptr) Memory::Free(m_output, m_outputCapacity, kMemoryTagSounds);
}

bool SNDDevice::OGGDecompressor::SetInput(const void* data, uint32_t size) {
    if (m_input != nullptr) Memory::Free(m_input, m_inputSize, kMemoryTagSounds);
    m_input = nullptr;
    // Pointer and size are reset before the early returns, so a failed call leaves an empty input
    // and the destructor does not free the old block twice.
    m_inputSize = 0;
    if (size == 0) return false;
    m_input = static_cast<uint8_t*>(Q3V_ALLOC(size, kMemoryTagSounds));
    if (m_input == nullptr) return false;
    // The worker gets a copy of its own, which lets the caller close the file while decoding goes
    // on.
    std::memcpy(m_input, data, size);
    m_inputSize = size;
    return true;
}

bool SNDDevice::OGGDecompressor::AllocateOutput(uint32_t capacity) {
    if (m_output != nullptr) Memory::Free(m_output, m_outputCapacity, kMemoryTagSounds);
    m_output = nullptr;
    m_outputCapacity = 0;
    if (capacity == 0) return false;
    m_output = static_cast<uint8_t*>(Q3V_ALLOC(capacity, kMemoryTagSounds));
    if (m_output == nullptr) return false;
    // Recorded only once the block exists, since Memory::Free is later given this size along with
    // the pointer.
    m_outputCapacity = capacity;
    return true;
}

int SNDDevice::OGGDecompressor::Run() {
    m_outputLength = 0;
    m_outputTooSmall = false;
    uint32_t length = 0;
    bool tooSmall = false;
    // The answer is dropped because a failed decode leaves length at 0, and that is what the owner
    // passes on.
    DecodeOgg(m_input, m_inputSize, m_output, m_outputCapacity, length, tooSmall);
    m_outputLength = length;
    m_outputTooSmall = tooSmall;
    return 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
