// Byte buffers: exact or geometric growth, in-place edits, file loads in bounded chunks, and the cursor reads.
#include "EngineCore/LowLevel/Core/Base/Buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Largest storage a block with its header can describe to Memory::Alloc.
constexpr uint64_t kMaxCapacity = 0xFFFFFFFFull - kContainerHeaderSize;

void WarnOutOfMemory(uint64_t requested) {
    Log::WarningF(kLogCategoryNone, "Not enough memory to allocate buffer (%llu bytes requested)",
                  static_cast<unsigned long long>(requested));
}

}  // namespace

// --- Storage ---

Buffer::~Buffer() { FreeStorage(); }

bool Buffer::AllocateStorage(uint8_t*& out, uint32_t n) {
    if (n > kMaxCapacity) {
        out = nullptr;
        return false;
    }
    return AllocateTaggedStorage(out, n, kMemoryTagBuffers);
}

bool Buffer::AllocateTaggedStorage(uint8_t*& out, uint32_t n, MemoryTag tag) {
    out = nullptr;
    if (n == 0) return true;
    uint8_t* block = static_cast<uint8_t*>(Memory::Alloc(n + kContainerHeaderSize, tag,
                                                         "src/EngineCore/LowLevel/Core/Base/Buffer", __LINE__));
    if (block == nullptr) return false;
    *reinterpret_cast<uint32_t*>(block) = n;
    block[sizeof(uint32_t)] = tag;
    out = block + kContainerHeaderSize;
    return true;
}

void Buffer::FreeStorage() {
    if (m_data != nullptr) {
        uint8_t* block = m_data - kContainerHeaderSize;
        const uint32_t capacity = *reinterpret_cast<const uint32_t*>(block);
        Memory::Free(block, capacity + kContainerHeaderSize, block[sizeof(uint32_t)]);
    }
    m_data = nullptr;
    m_capacity = 0;
    m_size = 0;
}

// Moves the content to a new block of exactly `capacity` bytes (> 0); the buffer is unchanged on failure.
bool Buffer::Reallocate(uint32_t capacity, bool isQuiet) {
    uint8_t* data = nullptr;
    if (!AllocateStorage(data, capacity) || data == nullptr) {
        if (!isQuiet) WarnOutOfMemory(capacity);
        return false;
    }
    const uint32_t size = m_size < capacity ? m_size : capacity;
    MemoryCopy(data, m_data, size);
    FreeStorage();
    m_data = data;
    m_capacity = capacity;
    m_size = size;
    return true;
}

// Grows to exactly `needed` bytes when the capacity is smaller.
static bool EnsureCapacity(Buffer& buffer, uint64_t needed) {
    if (needed <= buffer.GetCapacity()) return true;
    if (needed > kMaxCapacity) {
        WarnOutOfMemory(needed);
        return false;
    }
    return buffer.Reserve(static_cast<uint32_t>(needed));
}

bool Buffer::SetDataSize(uint32_t n) {
    if (n > m_capacity) return false;
    m_size = n;
    return true;
}

bool Buffer::Reserve(uint32_t n) {
    if (n == 0 || m_capacity >= n) return true;
    return Reallocate(n);
}

bool Buffer::ReserveAhead(uint32_t n) {
    if (n == 0 || m_capacity >= n) return true;
    const uint64_t ahead = uint64_t(m_capacity) + m_capacity / 2;
    if (ahead > n && ahead <= kMaxCapacity && Reallocate(static_cast<uint32_t>(ahead), true)) return true;
    return Reallocate(n);
}

bool Buffer::SetCapacity(uint32_t n) {
    if (n == m_capacity) return true;
    if (n == 0) {
        FreeStorage();
        return true;
    }
    return Reallocate(n);
}

void Buffer::Compact() {
    if (m_capacity == 0 || m_capacity == m_size) return;
    if (m_size == 0) {
        FreeStorage();
        return;
    }
    Reallocate(m_size);
}

void Buffer::Clear(bool freeStorage) {
    m_size = 0;
    if (freeStorage) FreeStorage();
}

void Buffer::Swap(Buffer& other) {
    uint8_t* const data = m_data;
    const uint32_t capacity = m_capacity;
    const uint32_t size = m_size;
    m_data = other.m_data;
    m_capacity = other.m_capacity;
    m_size = other.m_size;
    other.m_data = data;
    other.m_capacity = capacity;
    other.m_size = size;
}

// --- Writing ---

bool Buffer::AddData(uint32_t n, const void* bytes) {
    if (n == 0) return true;
    // The bytes may lie in this buffer's own storage, which the growth moves.
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    const bool own = source != nullptr && m_data != nullptr && source >= m_data && source < m_data + m_capacity;
    const uint32_t ownOffset = own ? static_cast<uint32_t>(source - m_data) : 0;
    if (!EnsureCapacity(*this, uint64_t(m_size) + n)) return false;
    if (own) source = m_data + ownOffset;
    if (source != nullptr) MemoryMove(m_data + m_size, source, n);
    m_size += n;
    return true;
}

bool Buffer::WriteData(uint32_t n, const void* bytes, uint32_t offset) {
    if (bytes == nullptr) return n == 0;
    if (offset == m_size) return AddData(n, bytes);
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    const bool own = m_data != nullptr && source >= m_data && source < m_data + m_capacity;
    const uint32_t ownOffset = own ? static_cast<uint32_t>(source - m_data) : 0;
    const uint64_t end = uint64_t(offset) + n;
    if (!EnsureCapacity(*this, end)) return false;
    if (own) source = m_data + ownOffset;
    // Never leave stale heap bytes between the old end and a write that starts past it.
    if (offset > m_size) std::memset(m_data + m_size, 0, offset - m_size);
    MemoryMove(m_data + offset, source, n);
    if (end > m_size) m_size = static_cast<uint32_t>(end);
    return true;
}

bool Buffer::InsertData(uint32_t n, const void* bytes, uint32_t offset) {
    if (bytes == nullptr) return n == 0;
    if (offset == m_size) return AddData(n, bytes);
    if (offset > m_size) return false;
    if (n == 0) return true;
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    if (m_data != nullptr && source >= m_data && source < m_data + m_capacity) {
        // Inserting a piece of this buffer into itself: the move below shifts it, so copy it first.
        Buffer copy;
        return copy.AddData(n, source) && InsertData(n, copy.GetData(), offset);
    }
    if (!EnsureCapacity(*this, uint64_t(m_size) + n)) return false;
    MemoryMove(m_data + offset + n, m_data + offset, m_size - offset);
    MemoryCopy(m_data + offset, source, n);
    m_size += n;
    return true;
}

bool Buffer::InsertEmptyData(uint32_t n, uint32_t offset) {
    if (n == 0) return true;
    if (m_size > 0 && offset > m_size) return false;
    if (!EnsureCapacity(*this, uint64_t(m_size) + n)) return false;
    if (m_size > 0 && offset != m_size) MemoryMove(m_data + offset + n, m_data + offset, m_size - offset);
    m_size += n;
    return true;
}

bool Buffer::AppendBuffer(const Buffer& other) { return AddData(other.m_size, other.m_data); }

Buffer& Buffer::operator=(const Buffer& other) {
    if (this == &other) return *this;
    if (m_size != other.m_size) FreeStorage();
    m_size = 0;
    if (other.m_size == 0) return *this;
    if (!EnsureCapacity(*this, other.m_size)) return *this;
    MemoryCopy(m_data, other.m_data, other.m_size);
    m_size = other.m_size;
    return *this;
}

// --- Removing, moving, searching ---

void Buffer::RemoveLeadingData(uint32_t n) {
    const uint32_t removed = n < m_size ? n : m_size;
    if (removed == 0) return;
    MemoryMove(m_data, m_data + removed, m_size - removed);
    m_size -= removed;
}

bool Buffer::MoveData(uint32_t destination, uint32_t source) {
    if (source > m_size) return false;
    const uint64_t newSize = uint64_t(m_size) - source + destination;
    if (!EnsureCapacity(*this, newSize)) return false;
    if (m_size > source) MemoryMove(m_data + destination, m_data + source, m_size - source);
    m_size = static_cast<uint32_t>(newSize);
    return true;
}

uint32_t Buffer::FindData(uint32_t n, const void* bytes, uint32_t start) const {
    if (start >= m_size || m_size < n || bytes == nullptr || m_size - n < start) return kNotFound;
    const uint32_t last = m_size - n;
    for (uint32_t offset = start; offset <= last; ++offset) {
        if (std::memcmp(m_data + offset, bytes, n) == 0) return offset;
    }
    return kNotFound;
}

bool Buffer::CopyRange(uint32_t from, uint32_t to, Buffer& destination) const {
    if (from > to || to > m_size) return false;
    const uint32_t count = to - from;
    if (!EnsureCapacity(destination, count)) return false;
    // The destination may be this buffer: its storage does not move, since count <= size <= capacity.
    MemoryMove(destination.m_data, m_data + from, count);
    destination.m_size = count;
    return true;
}

void Buffer::XorWithKey(uint32_t keyLength, const uint8_t* key, uint32_t offset, uint32_t count,
                        uint32_t keyPosition) {
    if (key == nullptr || keyLength == 0 || offset >= m_size) return;
    const uint32_t n = count < m_size - offset ? count : m_size - offset;
    uint32_t k = keyPosition % keyLength;
    uint8_t* bytes = m_data + offset;
    uint32_t i = 0;
    if (8 % keyLength == 0 && n >= 8) {
        // A key whose length divides 8 repeats within eight bytes: XOR a word of the key, started at its
        // position, eight bytes at a time; the position is the same again after every word.
        uint8_t pattern[8];
        for (uint32_t j = 0; j < 8; ++j) pattern[j] = key[(k + j) % keyLength];
        uint64_t word;
        std::memcpy(&word, pattern, 8);
        for (; i + 8 <= n; i += 8) {
            uint64_t chunk;
            std::memcpy(&chunk, bytes + i, 8);
            chunk ^= word;
            std::memcpy(bytes + i, &chunk, 8);
        }
    }
    for (; i < n; ++i) {
        bytes[i] ^= key[k];
        if (++k == keyLength) k = 0;
    }
}

// --- Files ---

bool Buffer::LoadFromFile(const char* path, uint32_t offset, uint32_t size) {
    if (path == nullptr) return false;
    FILE* file = OpenFileForReading(path);
    if (file == nullptr) return false;
    const bool loaded = LoadFromStream(file, offset, size);
    std::fclose(file);
    return loaded;
}

bool Buffer::LoadFromStream(FILE* stream, uint32_t offset, uint32_t size) {
    if (stream == nullptr) return false;
    m_size = 0;
    const uint32_t length = GetStreamSize(stream);
    if (length == 0) return LoadUnknownLength(stream, offset, size);
    if (offset >= length) return false;

    // Never size the storage past the bytes the file holds.
    uint32_t count = length - offset;
    if (size != 0 && size < count) count = size;
    if (!Reserve(count)) return false;

    uint32_t done = 0;
    while (done < count) {
        const uint32_t chunk = count - done < kFileChunkSize ? count - done : kFileChunkSize;
        const uint32_t read = ReadFileAt(m_data + done, 1, chunk, stream, offset + done);
        if (read == 0) break;
        done += read;
    }
    // A load to the end that comes up short has lost bytes; a requested size keeps what exists.
    if (done == 0 || (size == 0 && done < count)) {
        FreeStorage();
        return false;
    }
    m_size = done;
    return true;
}

// Reads a stream whose length is unknown up to its end (or `limit` bytes when not 0), growing the storage
// by one chunk before the first byte and after every further chunk. An empty file read from its start is
// loaded with no bytes; a read error, or nothing read from an offset (which lies at or past the end), fails.
bool Buffer::LoadUnknownLength(FILE* stream, uint32_t offset, uint32_t limit) {
    if (offset != 0 && std::fseek(stream, static_cast<long>(offset), SEEK_SET) != 0) return false;
    uint32_t room = 0;
    for (;;) {
        if (limit != 0 && m_size == limit) break;
        if (room == 0) {
            if (!EnsureCapacity(*this, uint64_t(m_capacity) + kFileChunkSize)) {
                m_size = 0;
                return false;
            }
            room = kFileChunkSize;
        }
        uint32_t want = room;
        if (limit != 0 && limit - m_size < want) want = limit - m_size;
        const uint32_t read = static_cast<uint32_t>(std::fread(m_data + m_size, 1, want, stream));
        m_size += read;
        room -= read;
        if (read < want) break;
    }
    if (std::ferror(stream) || (m_size == 0 && offset != 0)) {
        FreeStorage();
        return false;
    }
    if (m_size == 0) FreeStorage();
    return true;
}

static bool WriteWhole(const char* path, const char* mode, const uint8_t* data, uint32_t size) {
    if (path == nullptr) return false;
    FILE* file = std::fopen(path, mode);
    if (file == nullptr) return false;
    const size_t written = size > 0 ? std::fwrite(data, 1, size, file) : 0;
    const bool closed = std::fclose(file) == 0;
    return written == size && closed;
}

bool Buffer::SaveToFile(const char* path) const { return WriteWhole(path, "wbe", m_data, m_size); }

bool Buffer::AppendToFile(const char* path) const { return WriteWhole(path, "abe", m_data, m_size); }

// --- CommandBuffer ---

CommandBuffer::~CommandBuffer() {}

CommandBuffer& CommandBuffer::operator=(const CommandBuffer& other) {
    Buffer::operator=(other);
    m_cursor = other.m_cursor;
    return *this;
}

bool CommandBuffer::ReadData(uint32_t n, void* destination) {
    if (uint64_t(m_cursor) + n > GetSize()) return false;
    if (n == 0) return true;
    if (destination == nullptr) return false;
    MemoryCopy(destination, GetData() + m_cursor, n);
    m_cursor += n;
    return true;
}

bool CommandBuffer::Skip(uint32_t n) {
    if (uint64_t(m_cursor) + n > GetSize()) return false;
    m_cursor += n;
    return true;
}

// --- Utilities ---

static const char kDigits[] = "0123456789abcdef";

char* IntToText(int32_t value, char* out, uint32_t radix) {
    if (out == nullptr) return nullptr;
    if (radix < 2 || radix > 16) {
        out[0] = '\0';
        return out;
    }
    // Digits from the magnitude taken as unsigned, so that the most negative value needs no negation.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char* p = out;
    do {
        *p++ = kDigits[magnitude % radix];
        magnitude /= radix;
    } while (magnitude != 0);
    if (value < 0 && radix == 10) *p++ = '-';
    *p = '\0';
    ReverseBytes(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(p - 1));
    return out;
}

char* UIntToText(uint32_t value, char* out, uint32_t radix) {
    if (out == nullptr) return nullptr;
    if (radix < 2 || radix > 16) {
        out[0] = '\0';
        return out;
    }
    char* p = out;
    do {
        *p++ = kDigits[value % radix];
        value /= radix;
    } while (value != 0);
    *p = '\0';
    ReverseBytes(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(p - 1));
    return out;
}

FILE* OpenFileForReading(const char* path) {
    struct stat info;
    const auto isFileOrFolder = [&info] { return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode); };
    if (path == nullptr || (stat(path, &info) == 0 && !isFileOrFolder())) {
        errno = EINVAL;
        return nullptr;
    }
    // Looked at again once open: the path may have been replaced since.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    if (fstat(descriptor, &info) != 0 || !isFileOrFolder()) {
        close(descriptor);
        errno = EINVAL;
        return nullptr;
    }
    // Reads of a file never wait: the flag only kept the open from waiting.
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) close(descriptor);
    return file;
}

uint32_t GetStreamSize(FILE* stream) {
    if (stream == nullptr) return 0;
    // A folder opens as a stream and seeks to a meaningless end (LLONG_MAX here): it has no length.
    struct stat status;
    if (fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode)) return 0;
    const long position = std::ftell(stream);
    if (position < 0) return 0;
    if (std::fseek(stream, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(stream);
    std::fseek(stream, position, SEEK_SET);
    if (end < 0) return 0;
    return static_cast<unsigned long>(end) > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(end);
}

uint32_t ReadFileAt(void* destination, uint32_t elementSize, uint32_t count, FILE* stream, uint32_t offset) {
    if (destination == nullptr || stream == nullptr) return 0;
    if (std::fseek(stream, static_cast<long>(offset), SEEK_SET) != 0) return 0;
    return static_cast<uint32_t>(std::fread(destination, elementSize, count, stream));
}

void ReverseBytes(uint8_t* first, uint8_t* last) {
    if (first == nullptr || last == nullptr) return;
    while (first < last) {
        const uint8_t byte = *first;
        *first++ = *last;
        *last-- = byte;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
