// The Ogg allocation hooks over Memory, and the vorbisfile decoder over a memory block.
#include "EngineCore/External/ogg/OGGMemoryWrapper.h"

#include <cstdio>
#include <cstring>
#include <limits>

// The header's stdio callback tables are unused here.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "EngineCore/External/LibraryMemoryBlock.h"

namespace Nalvora {
namespace EngineCore {

void* OGGMemoryWrapper::Alloc(size_t size) {
    return LibraryMemoryBlock::Alloc(size, kMemoryTagSounds, __FILE__, __LINE__);
}

void* OGGMemoryWrapper::Calloc(size_t count, size_t size) {
    // The product is taken in 32 bits: one that does not fit is refused rather than wrapped to a small block.
    if (count == 0 || size == 0 || size > UINT32_MAX / count) return nullptr;
    const size_t total = count * size;
    void* block = LibraryMemoryBlock::Alloc(total, kMemoryTagSounds, __FILE__, __LINE__);
    if (block != nullptr) std::memset(block, 0, total);
    return block;
}

void* OGGMemoryWrapper::Realloc(void* block, size_t size) {
    if (size == 0) {
        LibraryMemoryBlock::Free(block);
        return nullptr;
    }
    void* resized = LibraryMemoryBlock::Alloc(size, kMemoryTagSounds, __FILE__, __LINE__);
    if (resized == nullptr) return nullptr;
    if (block != nullptr) {
        const size_t oldSize = LibraryMemoryBlock::GetSize(block);
        MemoryCopy(resized, block, size < oldSize ? size : oldSize);
        LibraryMemoryBlock::Free(block);
    }
    return resized;
}

void* OGGMemoryWrapper::Free(void* block) {
    LibraryMemoryBlock::Free(block);
    return nullptr;
}

OGGMemoryStream::OGGMemoryStream()
    : m_data(nullptr), m_size(0), m_position(0), m_decoder(nullptr), m_info(nullptr), m_comment(nullptr) {}

OGGMemoryStream::~OGGMemoryStream() { Close(); }

bool OGGMemoryStream::Open(const void* data, uint32_t size) {
    Close();
    if (data == nullptr && size != 0) return false;
    m_decoder = static_cast<OggVorbis_File*>(Q3V_ALLOC(sizeof(OggVorbis_File), kMemoryTagSounds));
    if (m_decoder == nullptr) return false;
    std::memset(m_decoder, 0, sizeof(OggVorbis_File));  // Close may clear it even if the open fails early
    m_data = static_cast<const uint8_t*>(data);
    m_size = size;
    m_position = 0;
    const ov_callbacks callbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};
    if (ov_open_callbacks(this, m_decoder, nullptr, 0, callbacks) != 0) return false;
    m_info = ov_info(m_decoder, -1);
    m_comment = ov_comment(m_decoder, -1);
    return m_info != nullptr;
}

void OGGMemoryStream::Close() {
    if (m_decoder != nullptr) {
        ov_clear(m_decoder);  // also safe on the cleared record of a failed open
        Memory::Free(m_decoder, sizeof(OggVorbis_File));
    }
    m_data = nullptr;
    m_size = 0;
    m_position = 0;
    m_decoder = nullptr;
    m_info = nullptr;
    m_comment = nullptr;
}

int32_t OGGMemoryStream::Read(void* buffer, int32_t length) {
    if (length <= 0) return 0;
    if (!IsOpen() || buffer == nullptr) return -1;
    char* bytes = static_cast<char*>(buffer);
    int32_t delivered = 0;
    while (delivered < length) {
        // The decoder refuses a buffer smaller than one sample frame as an error: stop before that instead,
        // so that a length which is not a whole number of frames does not lose what was decoded.
        const vorbis_info* current = ov_info(m_decoder, -1);
        if (current == nullptr || length - delivered < current->channels * 2) break;
        int bitstream = 0;
        // Little-endian, 16-bit words, signed samples.
        const long got = ov_read(m_decoder, bytes + delivered, length - delivered, 0, 2, 1, &bitstream);
        if (got == 0) break;
        if (got < 0) return -1;
        delivered += static_cast<int32_t>(got);
    }
    return delivered;
}

bool OGGMemoryStream::SeekPCMByte(uint32_t byteOffset) {
    if (!IsSeekable() || m_info->channels <= 0) return false;
    const uint32_t sample = (byteOffset / static_cast<uint32_t>(m_info->channels)) / 2;
    return ov_pcm_seek(m_decoder, sample) == 0;
}

bool OGGMemoryStream::Rewind() {
    if (m_decoder == nullptr) return true;
    return ov_seekable(m_decoder) != 0 && ov_pcm_seek(m_decoder, 0) == 0;
}

int32_t OGGMemoryStream::GetPCMByteSize() const {
    if (!IsSeekable()) return -1;
    const ogg_int64_t samples = ov_pcm_total(m_decoder, -1);
    if (samples < 0) return -1;
    // A stream's claimed length comes from its last page; one too long for the callers' 32-bit sizes is
    // answered as unknown rather than wrapped.
    const ogg_int64_t bytes = samples * m_info->channels * 2;
    if (samples > std::numeric_limits<int32_t>::max() || bytes > std::numeric_limits<int32_t>::max()) return -1;
    return static_cast<int32_t>(bytes);
}

uint32_t OGGMemoryStream::GetPCMBytePosition() const {
    if (!IsSeekable()) return 0;
    const ogg_int64_t samples = ov_pcm_tell(m_decoder);
    if (samples < 0) return 0;
    const ogg_int64_t bytes = samples * m_info->channels * 2;
    if (samples > std::numeric_limits<uint32_t>::max() || bytes > std::numeric_limits<uint32_t>::max()) {
        return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(bytes);
}

float OGGMemoryStream::GetTimePosition() const {
    if (!IsSeekable()) return 0.0f;
    const double seconds = ov_time_tell(m_decoder);
    return seconds > 0.0 ? static_cast<float>(seconds) : 0.0f;
}

float OGGMemoryStream::GetDuration() const {
    if (!IsSeekable()) return 0.0f;
    const double seconds = ov_time_total(m_decoder, -1);
    return seconds > 0.0 ? static_cast<float>(seconds) : 0.0f;
}

uint32_t OGGMemoryStream::GetChannelCount() const { return IsOpen() ? static_cast<uint32_t>(m_info->channels) : 0; }
uint32_t OGGMemoryStream::GetSampleRate() const { return IsOpen() ? static_cast<uint32_t>(m_info->rate) : 0; }
int32_t OGGMemoryStream::GetUpperBitrate() const { return IsOpen() ? static_cast<int32_t>(m_info->bitrate_upper) : 0; }
int32_t OGGMemoryStream::GetNominalBitrate() const {
    return IsOpen() ? static_cast<int32_t>(m_info->bitrate_nominal) : 0;
}
int32_t OGGMemoryStream::GetLowerBitrate() const { return IsOpen() ? static_cast<int32_t>(m_info->bitrate_lower) : 0; }

bool OGGMemoryStream::IsSeekable() const { return IsOpen() && ov_seekable(m_decoder) != 0; }

size_t OGGMemoryStream::ReadCallback(void* destination, size_t size, size_t count, void* stream) {
    OGGMemoryStream* self = static_cast<OGGMemoryStream*>(stream);
    const size_t remaining = self->m_size - self->m_position;
    const size_t wanted = (count != 0 && size > SIZE_MAX / count) ? SIZE_MAX : size * count;
    const size_t copied = wanted < remaining ? wanted : remaining;
    MemoryCopy(destination, self->m_data + self->m_position, copied);
    self->m_position += static_cast<uint32_t>(copied);
    return copied;
}

int OGGMemoryStream::SeekCallback(void* stream, int64_t offset, int whence) {
    OGGMemoryStream* self = static_cast<OGGMemoryStream*>(stream);
    int64_t target;
    switch (whence) {
        case SEEK_SET: target = offset; break;
        case SEEK_CUR: target = static_cast<int64_t>(self->m_position) + offset; break;
        case SEEK_END: target = static_cast<int64_t>(self->m_size) + offset; break;
        default: return 0;
    }
    // Kept within the block: vorbisfile never asks for a place outside it, so a clamp only guards.
    if (target < 0) target = 0;
    if (target > static_cast<int64_t>(self->m_size)) target = self->m_size;
    self->m_position = static_cast<uint32_t>(target);
    return 0;
}

int OGGMemoryStream::CloseCallback(void*) { return 1; }

long OGGMemoryStream::TellCallback(void* stream) { return static_cast<OGGMemoryStream*>(stream)->m_position; }

}  // namespace EngineCore
}  // namespace Nalvora
