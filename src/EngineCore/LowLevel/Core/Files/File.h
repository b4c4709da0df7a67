// The in-memory image of one file through which resources, scenes, games and settings are read and written:
// whole-content loads from the first source that has the file, saves written in one piece at close, and the
// binary and text encodings, strings, compressed blocks and nested sections that every format is built of.
//
// Memory contract: the content is a Buffer (kMemoryTagBuffers) filled whole by an open for loading, or grown by the
// writes of an open for saving (reserve the expected size in OpenForSave: past it, a write grows the Buffer by half its
// capacity at least, to exactly what the write needs when that much cannot be had). The section stack is an Array under
// kMemoryTagCache, grown by the Array rule and freed at close. WriteCompressed borrows one scratch block (general tag)
// for the duration of the call. Close frees the content.
//
// Threads: a File belongs to the thread that opened it. The one exception is a streamed file, which the
// FileManager's worker extends while holding the File's lock (it only tries it); the owner holds the lock
// (Lock(true)) while it reads the content of a streamed file. The hook slots and the source provider are
// process-wide and set by the main thread at start-up and shut-down only.
#pragma once

#include <atomic>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
struct Waveform;
// Value records written field by field. Their headers lay each out as consecutive fields with nothing
// between them (the vectors and the quaternion as 32-bit floats x, y, z, w; DateTime as eight 16-bit
// fields), which is all the encodings below rely on; the File never needs their definitions.
struct Vector2;
struct Vector3;
struct Vector4;
struct Quaternion;
struct DateTime;

// The sources the FileManager serves to File: its loaded files, the mounted packs and the streamed-file
// service. The FileManager implements this; FileManager::Install registers it with File::SetSourceProvider
// (and the Kernel removes it with null before it is destroyed). While none is registered, opens skip the loaded-file
// and pack sources and a streamed open loads the whole file.
class FileSourceProvider {
public:
    virtual ~FileSourceProvider() {}

    // Fills the file's content with `length` bytes (0: all) from `offset` of a loaded copy of the path.
    virtual bool OpenLoadedFile(const String& path, File& file, uint32_t offset, uint32_t length) = 0;
    // The same from the mounted packs, the last mounted first; path becomes the name as the pack knows it
    // and totalSize the entry's whole size.
    virtual bool OpenFileFromPack(String& path, File& file, uint32_t& totalSize, uint32_t offset,
                                  uint32_t length) = 0;
    virtual bool IsFileInPack(const String& path) = 0;
    // Streamed files: the worker appends chunks of GetStreamChunkSize bytes to a registered file.
    virtual uint32_t GetStreamChunkSize() const = 0;
    virtual void AddStreamingFile(File& file) = 0;
    virtual void RemoveStreamingFile(File& file) = 0;
    // Drops a loaded copy of the path (its file is about to be rewritten); true when there was one.
    virtual bool UnloadFile(const String& path) = 0;
    // Whether whole files read from disk are offered back for keeping: a memory budget for kept files
    // and the player's client kind.
    virtual bool KeepsDiskFiles() const = 0;
    // Offers the whole content of a file read from disk; true when it is kept.
    virtual bool SetFileData(const String& path, uint32_t size, const uint8_t* bytes, bool evictable) = 0;
};

class File {
public:
    // Source flags: where the content came from and where a streamed file's further data comes from.
    enum SourceFlag : uint8_t {
        kSourceStreamed = 0x01,  // registered with the FileManager as a streamed file
        kSourcePack     = 0x02,  // further data comes from a pack
        kSourceDisk     = 0x04,  // further data comes from a file on disk
        kSourceHook     = 0x08,  // the data comes through the open hook
    };

    // Asked by OpenForLoad with the path (which it may rewrite to a file on disk holding the data, with
    // the offset at which the data begins there), the file (whose content it may fill), the availability
    // (in: the least accepted, 1 for an ordinary open and 0 for a streamed one; out: what the client
    // holds) and the whole size (out). True when the client holds the file.
    typedef bool (*OpenFileCallback)(String& path, File& file, float& availability, uint32_t& sourceOffset,
                                     uint32_t& totalSize, void* userData);
    // Told that a file obtained through the open hook was closed.
    typedef void (*CloseFileCallback)(const String& path, void* userData);

    File();
    // Closes as Close does: a file opened for saving is written.
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // --- Opening and closing ---
    // Takes the whole content from the first source that has the path: the FileManager's loaded files, the
    // mounted packs, the open hook, the disk, then the data folder. False (and nothing logged) when none
    // has it; a null or empty path changes nothing. An existing empty file opens with no content. On an open
    // streamed file answers true and goes on streaming that file, whatever the path. Otherwise an open file
    // is closed first.
    bool OpenForLoad(const char* path, bool binary, const char* separators = " ",
                     bool skipLeadingSeparators = true, bool streamed = false);
    // Starts an empty image that Close writes to the path. The old file stays untouched until Close
    // replaces it whole; false when the file cannot be written (neither a new file in its folder nor the
    // file where it is). A path that is a symbolic link is followed to the end of its chain (40 links at
    // most): the links stay, and the file they lead to gets the bytes. reserveSize is the expected size
    // (halved down to 1/128 of it while memory is short).
    bool OpenForSave(const char* path, bool binary, uint32_t reserveSize);
    // Ends the open state. A file opened for saving is written to a temporary file of its own beside the
    // target, given the target's mode and renamed over it, so a failed save ("Could not write file '%s'")
    // leaves the old file as it was, and saves of one file at the same time (other processes' too) each
    // land whole, the last one staying. Where the target's folder takes no new file but the target may be
    // written, the target is written in place instead (under a lock, one such save after the other).
    // False only for a failed save.
    bool Close();
    // Closes a file opened for saving without writing it: the file on disk stays as it was. Answers false.
    bool CloseWithoutSaving();
    // Why the last open for saving, or the close that wrote it, failed: an errno value (EACCES, ENOSPC,
    // ELOOP for too many links...); 0 while nothing failed since the last open.
    int GetSaveError() const { return m_saveError; }

    bool IsOpen() const { return m_isOpen; }
    bool IsBinary() const { return m_isBinary; }
    bool IsForLoad() const { return m_isForLoad; }

    // --- Content and paths ---
    Buffer& GetBuffer() { return m_content; }
    const Buffer& GetConstBuffer() const { return m_content; }
    // The path actually opened (rewritten by a pack, the open hook or the data-folder search).
    const String& GetCurrentPath() const { return m_currentPath; }
    // The path as the caller gave it to OpenForLoad.
    const String& GetRequestedPath() const { return m_requestedPath; }
    uint32_t GetPosition() const { return m_position; }
    // Moves the read position; a read past the end fails as any read does. With the failure state, a reader
    // that looks ahead can leave the file exactly as it found it.
    void SetPosition(uint32_t position) { m_position = position; }
    void SetReadFailed(bool hasFailed) { m_hasReadFailed = hasFailed; }
    // The last single byte read (text mode: 0xFF at the end of the content).
    uint8_t GetLastCharacter() const { return m_lastCharacter; }
    // True once a binary read ran past the end of the content since the file was opened: such a read
    // gives zeros, and a string, compressed block or section that claims more bytes than remain is
    // refused. Loaders test it after reading a record.
    bool HasReadFailed() const { return m_hasReadFailed; }
    // Marks a save as failed, as a write that cannot grow the content does, so that Close keeps the old file and
    // answers false: for a writer whose value could not be written whole though every write went through.
    void SetWriteFailed() { m_hasWriteFailed = true; }
    // Bytes of the content after the position (0 at or past the end); readers check counts from files
    // against it before they allocate.
    uint32_t GetRemainingSize() const;

    // --- Streaming state (read and advanced by the FileManager) ---
    uint32_t GetSourceOffset() const { return m_sourceOffset; }
    void SetSourceOffset(uint32_t offset) { m_sourceOffset = offset; }
    uint32_t GetTotalSize() const { return m_totalSize; }
    void SetTotalSize(uint32_t size) { m_totalSize = size; }
    uint8_t GetSourceFlags() const { return m_sourceFlags.load(std::memory_order_acquire); }
    void SetSourceFlags(uint8_t flags) { m_sourceFlags.store(flags, std::memory_order_release); }
    // Clears the given source flags (the worker clears kSourceStreamed when the source is exhausted).
    void ClearSourceFlags(uint8_t flags) { m_sourceFlags.fetch_and(static_cast<uint8_t>(~flags)); }
    // Takes (true) or releases (false) the content lock; answers true.
    bool Lock(bool lock);
    // Takes the content lock when it is free; false, without waiting, when another thread holds it.
    bool TryLock() { return m_lock.TryLock(); }

    // --- Process-wide hooks and sources ---
    // Whether a mounted pack holds the path (false while no FileManager is registered).
    static bool ExistsInPack(const String& path);
    static void SetOpenFileCallback(OpenFileCallback callback, void* userData);
    // The installed open hook (null when none) and its user data.
    static OpenFileCallback GetOpenFileCallback(void*& userData);
    static void SetCloseFileCallback(CloseFileCallback callback, void* userData);
    // Where the FileManager plugs in: see FileSourceProvider. Null removes it.
    static void SetSourceProvider(FileSourceProvider* provider);
    // Test seam: the data root to use instead of the host's (null or "" restores the host's).
    static void SetDataRootForTests(const char* root);

    // --- Binary and text encodings (each acts at the position, advances it and returns the File) ---
    // Binary: little-endian, no alignment, no tags. Text: "%d", "%.3f" and single characters, with one
    // blank between the components of a vector and nothing between other values.
    File& ReadInt8(int8_t& value);
    File& ReadUInt8(uint8_t& value);
    File& ReadInt16(int16_t& value);
    File& ReadUInt16(uint16_t& value);
    File& ReadInt32(int32_t& value);
    File& ReadUInt32(uint32_t& value);
    File& ReadFloat(float& value);
    File& ReadVector2(Vector2& value);
    File& ReadVector3(Vector3& value);
    File& ReadVector4(Vector4& value);
    File& ReadQuaternion(Quaternion& value);
    // A packed colour's four bytes in memory order.
    File& ReadColor(uint32_t& value);
    File& ReadWaveform(Waveform& value);
    File& ReadDateTime(DateTime& value);

    File& WriteInt8(int8_t value);
    File& WriteUInt8(uint8_t value);
    File& WriteInt16(int16_t value);
    File& WriteUInt16(uint16_t value);
    File& WriteInt32(int32_t value);
    File& WriteUInt32(uint32_t value);
    File& WriteFloat(float value);
    File& WriteVector2(const Vector2& value);
    File& WriteVector3(const Vector3& value);
    File& WriteVector4(const Vector4& value);
    File& WriteQuaternion(const Quaternion& value);
    File& WriteColor(const uint32_t& value);
    File& WriteWaveform(const Waveform& value);
    File& WriteDateTime(const DateTime& value);

    // Binary: a 32-bit character count, then the characters. Text: the characters up to the next
    // separator (reads) or the characters alone (writes).
    File& ReadString(String& value);
    // As ReadString, but a binary string of 0 or more than maxLength characters reads as empty, with its
    // characters skipped (never past the end of the content).
    File& ReadLimitedString(String& value, uint32_t maxLength);
    // As ReadLimitedString, the string bound to end by the offset end (the end of the record or section it
    // belongs to): one that claims more reads as empty and is skipped, never copied.
    File& ReadStringWithin(String& value, uint32_t end);
    File& WriteString(const String& value);

    // elementSize x count raw bytes; a read past the end copies what remains and zeroes the rest.
    File& Read(void* destination, uint32_t elementSize, uint32_t count);
    File& Write(const void* source, uint32_t elementSize, uint32_t count);
    // A 32-bit compressed size, then a zlib stream of elementSize x count bytes. A block that cannot be
    // decompressed into the destination leaves it zeroed; a failed compression writes a size of 0 and fails the
    // save (Close answers false).
    File& ReadCompressed(void* destination, uint32_t elementSize, uint32_t count);
    File& WriteCompressed(const void* source, uint32_t elementSize, uint32_t count);

    // --- Sections (binary mode; in text mode they write and read nothing) ---
    // A section is a 32-bit payload size and the payload. Begin and End pair; in binary mode an End
    // without an open section does nothing and answers false.
    bool BeginWriteSection();
    bool EndWriteSection();
    bool BeginReadSection();
    // Moves to the end of the innermost read section, skipping what was not read (never past the end of
    // the content; a section that claims more bytes than remain counts as a failed read).
    bool EndReadSection();
    // Payload size of the innermost open read section; 0 when none is open.
    uint32_t GetCurrentSectionSize() const;

private:
    struct Section {
        uint32_t start;
        uint32_t size;
    };

    // --- Opening (File.cpp) ---
    void ResetForOpen(bool binary, bool forLoad);
    bool OpenFromHook(uint32_t length, bool streamed);
    bool OpenFromDisk(const String& path, uint32_t length, bool streamed);
    bool OpenFromDataFolder(uint32_t length, bool streamed);
    // Hands the open file to the FileManager's worker, which extends it until Close takes it back.
    void RegisterStream();
    bool WriteToDisk();
    // The data root (ends with '/'; empty when none is known): the host's home path (CoreHost), or the test seam's.
    static String GetDataRoot();

    // --- Encoding helpers (File_Encoding.cpp) ---
    void Advance(uint64_t count);
    bool ReadBinary(void* destination, uint32_t width);
    void WriteBytes(const void* bytes, uint32_t count);
    uint8_t ReadTextCharacter();
    bool ReadTextInteger(uint32_t& value);
    bool ReadTextFloat(float& value);
    void WriteTextInteger(int32_t value);
    void WriteTextFloat(float value);
    bool IsSeparator(uint8_t byte) const;
    File& ReadFloatFields(void* record, uint32_t count);
    File& WriteFloatFields(const void* record, uint32_t count);
    File& ReadUInt16Fields(void* record, uint32_t count);
    File& WriteUInt16Fields(const void* record, uint32_t count);

    Buffer m_content;
    String m_currentPath;
    String m_requestedPath;
    String m_targetPath;     // the file a save replaces: the path, or the end of its chain of links
    String m_temporaryPath;  // the file a save is written to before it replaces the target
    uint32_t m_position;
    uint32_t m_sourceOffset;
    uint32_t m_totalSize;
    bool m_isBinary;
    bool m_isOpen;
    bool m_isHooked;
    bool m_isForLoad;
    bool m_skipLeadingSeparators;
    bool m_hasReadFailed;
    bool m_isSaveDiscarded;  // CloseWithoutSaving: Close removes the temporary file and writes nothing
    bool m_hasWriteFailed;  // a write could not grow the content: Close keeps the old file
    bool m_isSavingInPlace;  // the target's folder takes no new file: Close writes the target itself
    int m_saveError;         // GetSaveError
    uint8_t m_lastCharacter;
    bool m_isStreamRegistered;  // the FileManager lists this file: Close must take it back first
    // Written by the worker (it clears kSourceStreamed) while the owner reads it.
    std::atomic<uint8_t> m_sourceFlags;
    String m_separators;
    Array<Section, kMemoryTagCache> m_sections;
    Mutex m_lock;
};

}  // namespace EngineCore
}  // namespace Nalvora
