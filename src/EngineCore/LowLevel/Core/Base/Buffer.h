// Growable byte buffers (Buffer) with file loads and saves, a read cursor for record streams
// (CommandBuffer), and the small text, stream and byte utilities that go with them.
//
// Memory contract: a new buffer holds nothing. Storage is one Memory::Alloc of kContainerHeaderSize + capacity bytes
// under kMemoryTagBuffers, made by AllocateStorage (a subclass may allocate under its own tag through
// AllocateTaggedStorage); the header holds the capacity in its first 4 bytes and the tag in the next one, which the
// free reads back, so storage swapped between buffers is still freed under its tag. The editing operations grow to
// exactly the bytes they need (no rounding), so owners that append many small pieces call Reserve first, or
// ReserveAhead (which grows by half the capacity at least) before each piece. Storage shrinks only through SetCapacity,
// Compact or Clear(true). A failed growth logs the warning "Not enough memory to allocate buffer (N bytes requested)"
// and leaves the buffer unchanged. No lock: a buffer shared between threads is guarded by its owner's Mutex.
#pragma once

#include <cstdint>
#include <cstdio>

#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace Nalvora {
namespace EngineCore {

class Buffer {
public:
    // Result of FindData when the bytes are absent.
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;
    // Files are read at most this many bytes per read call; a load of unknown length grows by it.
    static constexpr uint32_t kFileChunkSize = 0x80000;

    Buffer() : m_capacity(0), m_size(0), m_data(nullptr) {}
    Buffer(const Buffer& other) : Buffer() { *this = other; }
    virtual ~Buffer();

    // --- Access ---
    uint8_t* GetData() { return m_data; }
    const uint8_t* GetData() const { return m_data; }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_size == 0; }

    // --- Storage and size ---
    // n = 0: out = null, true. Else one block of n bytes behind the capacity and tag header; false (out =
    // null) when the heap refuses.
    virtual bool AllocateStorage(uint8_t*& out, uint32_t n);
    // Size = n; false (size unchanged) when n exceeds the capacity: Reserve first.
    bool SetDataSize(uint32_t n);
    // Makes room for n bytes in all (exactly n); nothing when the capacity already suffices.
    bool Reserve(uint32_t n);
    // Makes room for n bytes in all as Reserve does, but growing by half the capacity at least, so that an owner
    // that appends many small pieces, calling it before each, copies its bytes a bounded number of times. When that
    // much cannot be had it grows to exactly n, and fails (with Reserve's warning) only when that fails too.
    bool ReserveAhead(uint32_t n);
    // Reallocates to exactly n bytes (0 frees the storage); the size is cut to n when larger.
    bool SetCapacity(uint32_t n);
    // Shrinks the storage to the size (frees it when the size is 0).
    void Compact();
    // Size 0; with freeStorage also releases the storage.
    void Clear(bool freeStorage = false);
    // Exchanges bytes, size and storage with the other buffer, without copying or allocating. Both must
    // allocate alike (the same class): the storage keeps the memory tag of the class that made it.
    void Swap(Buffer& other);

    // --- Writing ---
    // Appends n bytes; a null pointer only reserves them at the end (their content is undefined).
    bool AddData(uint32_t n, const void* bytes);
    // Copies n bytes to offset, growing as needed; size = max(size, offset + n). Bytes between the old
    // end and an offset past it are zeroed. Null bytes: true only when n is 0.
    bool WriteData(uint32_t n, const void* bytes, uint32_t offset);
    // Inserts n bytes before offset (offset = size appends); false when offset is past the end. Null bytes:
    // true only when n is 0.
    bool InsertData(uint32_t n, const void* bytes, uint32_t offset);
    // Opens a gap of n bytes at offset (content undefined); in an empty buffer the offset is ignored.
    // False when offset is past the end of a non-empty buffer.
    bool InsertEmptyData(uint32_t n, uint32_t offset);
    // Appends the other buffer's bytes.
    bool AppendBuffer(const Buffer& other);
    // This buffer's bytes become a copy of the other's (on a failed growth this buffer is left empty).
    Buffer& operator=(const Buffer& other);

    // --- Removing, moving, searching ---
    // Drops the first min(n, size) bytes; the rest moves to the start.
    void RemoveLeadingData(uint32_t n);
    // Moves the bytes from source to the end so that they start at destination; size += destination -
    // source. Grows when the bytes move up past the capacity. False, with nothing changed, when source is
    // past the end or the growth fails.
    bool MoveData(uint32_t destination, uint32_t source);
    // Offset of the first occurrence of the n bytes at or after start, or kNotFound.
    uint32_t FindData(uint32_t n, const void* bytes, uint32_t start) const;
    // Replaces the destination's bytes with the range [from, to) of this buffer; false when the range does
    // not lie inside this buffer or the destination cannot grow.
    bool CopyRange(uint32_t from, uint32_t to, Buffer& destination) const;
    // XORs count bytes from offset (stopping at the end) with the key repeated from keyPosition. Applying
    // it twice with the same key and position restores the bytes.
    void XorWithKey(uint32_t keyLength, const uint8_t* key, uint32_t offset, uint32_t count, uint32_t keyPosition);

    // --- Files ---
    // Replaces the content with `size` bytes of the file from offset (0: to the end). An offset at or past
    // the file's length, a failed growth, or a load that yields no bytes gives false with the buffer empty;
    // the exception is an empty file read from its start, which gives true with no bytes. A file of unknown
    // length (reported as 0, such as a pipe) is read to its end, and a read error there fails. When a
    // requested size runs past the end the bytes that exist are kept; when a load to the end comes up short
    // it fails.
    bool LoadFromFile(const char* path, uint32_t offset = 0, uint32_t size = 0);
    // The same on a stream opened by the caller, which stays open.
    bool LoadFromStream(FILE* stream, uint32_t offset = 0, uint32_t size = 0);
    // Writes every byte to the file, created or truncated; true when all were written.
    bool SaveToFile(const char* path) const;
    // Writes every byte at the end of the file; true when all were written.
    bool AppendToFile(const char* path) const;

protected:
    // What AllocateStorage does under the given tag, without its capacity limit: the one writer of the header.
    static bool AllocateTaggedStorage(uint8_t*& out, uint32_t n, MemoryTag tag);

private:
    // isQuiet: a failure logs nothing (the caller tries a smaller block).
    bool Reallocate(uint32_t capacity, bool isQuiet = false);
    void FreeStorage();
    bool LoadUnknownLength(FILE* stream, uint32_t offset, uint32_t limit);

    uint32_t m_capacity;
    uint32_t m_size;
    uint8_t* m_data;
};

// A Buffer read back in order through a cursor. Writers append fields with AddData; readers take a field
// at the cursor and advance it. A read that would pass the end fails and leaves the cursor where it was.
// Owners may set the cursor anywhere (0 rewinds); reads from a cursor at or past the end fail.
class CommandBuffer : public Buffer {
public:
    CommandBuffer() : m_cursor(0) {}
    CommandBuffer(const CommandBuffer& other) : Buffer(other), m_cursor(other.m_cursor) {}
    CommandBuffer& operator=(const CommandBuffer& other);
    ~CommandBuffer() override;

    uint32_t GetCursor() const { return m_cursor; }
    void SetCursor(uint32_t cursor) { m_cursor = cursor; }
    // Bytes between the cursor and the end (0 when the cursor is at or past it).
    uint32_t GetRemainingSize() const { return m_cursor < GetSize() ? GetSize() - m_cursor : 0; }

    // --- Reading (little-endian fields; false, cursor kept, when the field would pass the end) ---
    bool ReadData(uint32_t n, void* destination);
    bool ReadUInt8(uint8_t& value) { return ReadData(sizeof(value), &value); }
    bool ReadInt8(int8_t& value) { return ReadData(sizeof(value), &value); }
    bool ReadUInt16(uint16_t& value) { return ReadData(sizeof(value), &value); }
    bool ReadInt16(int16_t& value) { return ReadData(sizeof(value), &value); }
    bool ReadUInt32(uint32_t& value) { return ReadData(sizeof(value), &value); }
    bool ReadInt32(int32_t& value) { return ReadData(sizeof(value), &value); }
    bool ReadFloat(float& value) { return ReadData(sizeof(value), &value); }
    // Moves the cursor over n bytes; false, cursor kept, when that would pass the end.
    bool Skip(uint32_t n);

private:
    uint32_t m_cursor;
};

// --- Utilities ---

// Writes the value in the radix (2 to 16, lower-case digits) to out and returns out; another radix writes
// the empty text. Only radix 10 shows a '-' sign; other radices write the magnitude. 33 bytes always suffice.
char* IntToText(int32_t value, char* out, uint32_t radix);
// The same for an unsigned value, never with a sign.
char* UIntToText(uint32_t value, char* out, uint32_t radix);
// Opens the file for reading (binary, closed on exec) without waiting on it: a FIFO, a device or a socket is
// refused (null, errno EINVAL), as opening a FIFO would wait for a writer and a device could act on being
// opened. A folder opens, as fopen opens one, and reads as nothing.
FILE* OpenFileForReading(const char* path);
// Length of the stream (capped at 0xFFFFFFFF) with its read position restored; 0 for a null stream, a
// folder, or one that cannot seek (a pipe).
uint32_t GetStreamSize(FILE* stream);
// Positions the stream at offset from its start and reads count elements of elementSize bytes; the number
// of elements read (0 when the stream cannot be positioned).
uint32_t ReadFileAt(void* destination, uint32_t elementSize, uint32_t count, FILE* stream, uint32_t offset);
// Reverses the bytes from first to last, both included, in place.
void ReverseBytes(uint8_t* first, uint8_t* last);

}  // namespace EngineCore
}  // namespace Nalvora
