// The engine's background file service: a worker thread ("FileManagerThread") that preloads files into
// memory within a memory budget, checks downloaded pack files, writes files asynchronously and keeps
// streamed files fed; the list of mounted packs through which every file look-up can be answered; and the
// main thread's per-frame hand-over of finished work (Update). It is the File serializer's source of loaded
// files, pack entries and streams (FileSourceProvider).
//
// Memory contract: the three request queues (capacity 128) are allocated by the constructor under
// kMemoryTagCache. Every request and loaded file is one FileEntry record (Memory::Alloc, kMemoryTagCache)
// holding its content in a Buffer; the loaded, validated and missing-file tables and the pack and stream
// lists grow by the Array rule under kMemoryTagCache. Preloaded contents are bounded by the memory limit
// (one file may pass it) and evicted least-used first; a file of the size limit or more is never kept.
// The worker reads disk files through one 256 KiB block allocated at its first read. Mounted packs are not
// owned, except that UnmountAllPacks(true) and the destructor destroy the packs still mounted.
//
// Threads: every public operation belongs to the main thread, except the worker's steps (Run and the Serve,
// Validate and Write steps). The lock order is: load queue, then write queue, then pack list; current load,
// then worker pack list; streamed files, then current write, then a File's lock, then pack list. The worker
// only tries the current-load and current-validation locks and a File's lock, so it never waits for the
// main thread there.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Queue.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class PakFile;

class FileManager : public Thread, public FileSourceProvider {
public:
    // One record serves as load request, loaded file, validation request and write request. The client
    // cache builds caller-owned write requests of this layout.
    struct FileEntry {
        enum Flag : uint32_t {
            kFlagFailed = 0x01,       // not found, too large, check refused, or the write failed
            kFlagDone = 0x02,         // all bytes in data (loads), checked (validations), written (caller-owned writes)
            kFlagCallerOwned = 0x04,  // the FileManager only drops its pointers to the record
            kFlagReadyToWrite = 0x08, // the write request's data is complete
            kFlagCancelled = 0x10,    // destroyed when it reaches the head of its queue
            kFlagReserved = 0x20,     // a queued load whose data buffer is reserved (counted as outstanding)
            kFlagWriteInPlace = 0x40, // writes: the data goes over the file's first bytes, the rest is kept
        };
        String path;
        uint32_t flags;
        Buffer data;        // the content
        Buffer work;        // the stored bytes of a pack entry while the worker reads it
        uint32_t argument;  // writes: append when not 0; validations: where the pack starts in the file
        int32_t error;      // writes: the errno of a failed write, else 0
        FILE* file;         // the stream the worker opened for a load, else null
        uint32_t size;      // 0 not looked up, kSizeNotFound found nowhere, else the content size
        uint32_t storedSize;  // 0 for a disk file, the pack entry's stored size otherwise
        uint32_t useCount;    // opens since it was loaded, 0 to 255 (eviction order)
    };

    static constexpr uint32_t kSizeNotFound = 0xFFFFFFFFu;
    static constexpr uint32_t kQueueCapacity = 128;
    static constexpr uint32_t kDefaultMemoryLimit = 33554432;    // 32 MiB; 0 would mean no limit
    static constexpr uint32_t kDefaultSizeLimit = 25165824;      // 24 MiB: only smaller files are kept
    static constexpr uint32_t kDefaultStreamChunkSize = 4194304; // 4 MiB
    static constexpr uint32_t kReservationLimit = 8;
    static constexpr uint32_t kReadChunkSize = 262144;           // the worker's disk reads
    static constexpr float kIdlePauseSeconds = 10.0f;

    // Names the thread, sets its priority (-0.5) and group (1); does not start it.
    FileManager();
    // Stops the worker and waits for it, destroys the packs still mounted and every record it owns.
    ~FileManager() override;

    // Test seam: other limits, set before the worker starts (memory limit 0: no limit).
    void SetLimitsForTests(uint32_t memoryLimit, uint32_t sizeLimit, uint32_t streamChunkSize);

    // --- The installed FileManager (main thread) ---
    // Installs the FileManager that File and PakFile use and makes it File's source of loaded files, packs
    // and streams (null removes it); it stays the caller's. The Kernel installs its own.
    static void Install(FileManager* fileManager);
    // The installed FileManager, or null.
    static FileManager* GetInstalled();

    // --- Preloading (main thread) ---
    // Paths of loads, checks and missing files are made relative to the host's alternative or data root.
    // Queues a load (a loaded copy is dropped and read again); false only when the queue is full.
    bool PreloadFile(const String& path);
    // True when a queued request was marked cancelled; false when the path is the current load (then only
    // forgotten: its unfinished entry stays until UnloadFile) or is not queued.
    bool CancelPreload(const String& path);
    // Drops the path's loaded entry; an empty path evicts the least-used opened entry.
    bool UnloadFile(const String& path) override;
    bool IsFileLoaded(const String& path) const;
    bool IsFileQueued(const String& path) const;
    bool IsFileMissing(const String& path) const;
    bool ForgetMissingFile(const String& path);
    // The finished entry of the path (never the current load), or null.
    FileEntry* FindFileEntry(const String& path) const;
    // The newest queued load request of the path, or null.
    FileEntry* FindQueuedRequest(const String& path) const;
    // Copies `length` bytes (0: to the end) from `offset` of a loaded entry into the File's content.
    bool OpenLoadedFile(const String& path, File& file, uint32_t offset, uint32_t length) override;
    // Fills (bytes) or reserves (null) the entry of a queued or loaded path within the memory limit.
    bool SetFileData(const String& path, uint32_t size, const uint8_t* bytes, bool evictable) override;
    // Forgets every request and entry not owned by a caller (missing files and packs stay).
    void ClearAll();
    // The per-frame hand-over: reservations, finished loads, checks and writes. May run several times.
    void Update();
    // Logs the queues and tables (category 0).
    void Dump();
    // Bytes reserved by the data of queued and loaded entries (the memory limit's measure).
    uint32_t GetReservedTotal() const { return m_reservedTotal; }

    // --- Asynchronous writes (main thread; paths taken as they are) ---
    // Queues an empty, not yet ready request (true when one for the path is queued or current already).
    bool QueueWrite(const String& path);
    // Queues a ready request with a copy of the bytes; bytes for a path already queued replace the queued
    // ones, and a path being written gets a new request so that these bytes land last.
    bool QueueWriteData(const String& path, const Buffer& data);
    // Queues a caller-owned record (done and ready cleared, owned and ready set); false when the queue is
    // full. After the write it has done set, or failed (with its error) when the file could not be written.
    // With WriteInPlace the file must exist: its first bytes are written over, its size kept where it was larger.
    bool QueueWriteRequest(FileEntry* request);
    // Why a write failed, in words a user reads: the system's text of the errno, first letter lower-case
    // ("no space left on device").
    static String DescribeWriteError(int32_t error);
    FileEntry* FindQueuedWrite(const String& path) const;
    bool IsWriteQueued(const String& path) const;
    // The current write of the path is dropped (destroyed unless caller-owned; a write in progress ends
    // first), then the oldest queued request of the path is removed. True when a queued one was.
    bool CancelWrite(const String& path);

    // --- Pack-file checks (main thread) ---
    bool QueueValidation(const String& path, uint16_t argument);
    bool IsFileValidated(const String& path) const;
    bool IsFileValidating(const String& path) const;
    bool CancelValidation(const String& path);
    bool UnloadValidatedFile(const String& path);
    FileEntry* FindValidatedEntry(const String& path) const;
    FileEntry* FindQueuedValidation(const String& path) const;

    // --- Mounted packs (main thread) ---
    // What OpenAndMountPack did.
    enum PackMountResult { kPackMounted, kPackNotOpened, kPackHoldsGame };
    // Makes a pack (kMemoryTagCache), opens the file at path from byte headerSize on (gameName, gameExtension
    // and pluginFolder go to PakFile::Open as it takes them) and mounts it enabled, standing for rootFolder
    // unless that is empty; this file manager owns it from then on. A pack that does not open, or that names a
    // game while refuseGame is set, is destroyed unmounted. *mounted (may be null) receives the mounted pack
    // or null; *failure (may be null) why a pack did not open, as PakFile::GetOpenFailure tells it ("too large to
    // load" when it could not be made). Nothing is logged: the caller words the outcome.
    PackMountResult OpenAndMountPack(const String& path, uint32_t headerSize, String* gameName,
                                     const String& gameExtension, String* pluginFolder, const String& rootFolder,
                                     bool refuseGame, PakFile** mounted = nullptr, const char** failure = nullptr);
    // Appends the pack (look-ups ask the last mounted first) and drops every preloaded file.
    void MountPack(PakFile* pack);
    // Removes the pack from the list, keeping the order (PakFile's destructor calls it).
    void UnmountPack(PakFile* pack);
    void UnmountPackAt(uint32_t index);
    // With true, destroys every mounted pack (as OpenAndMountPack made it), the first mounted first.
    void UnmountAllPacks(bool destroy);
    PakFile* GetPack(uint32_t index) const { return index < m_packs.GetCount() ? m_packs[index] : nullptr; }
    uint32_t GetPackCount() const { return m_packs.GetCount(); }
    // Any thread: look-ups through the pack list. A pack with a root folder answers only for paths
    // holding "root/", with the path cut after it; the cut path is what the later packs see too.
    bool IsFileInPack(const String& path) override;
    // The CRC-32 of the path's stored bytes as the last mounted pack holding it records it (each pack maps the
    // path from its own root folder); 0 when none does, or when the pack stores the content under another entry.
    uint32_t GetPackFileCRC(const String& path);
    bool OpenFileFromPack(String& path, Buffer& out, uint32_t& totalSize, uint32_t offset, uint32_t length);
    bool OpenFileFromPack(String& path, File& file, uint32_t& totalSize, uint32_t offset, uint32_t length) override;
    uint32_t GetFileSizeInPack(const String& path);
    // Holds the pack list still while a pack's root folder changes.
    void LockPackList();
    void UnlockPackList();

    // --- Streamed files ---
    uint32_t GetStreamChunkSize() const override { return m_streamChunkSize; }
    bool KeepsDiskFiles() const override;
    void AddStreamingFile(File& file) override;
    void RemoveStreamingFile(File& file) override;
    void RemoveStreamingFileAt(uint32_t index);
    void ClearStreamingFiles(bool freeStorage);
    uint32_t GetStreamingFileCount();

    // --- Records ---
    // A new record with the path and every other field empty (kMemoryTagCache); null when out of memory.
    static FileEntry* CreateFileEntry(const String& path);
    // Closes its stream, frees both buffers and the path, and frees the record.
    static void DestroyFileEntry(FileEntry* entry);

protected:
    // --- Worker (FileManager.cpp and the step files) ---
    int Run() override;
    bool ServeLoadRequests();
    bool ValidateCurrentRequest();
    bool WriteCurrentRequest();
    void ServeStreamingFiles();

private:
    typedef Queue<FileEntry*, kMemoryTagCache> EntryQueue;
    typedef StringHashTable<FileEntry*, kMemoryTagCache> EntryTable;

    // --- Helpers ---
    // The path without the host's alternative root or, else, data root in front.
    static String MakeRelative(const String& path);
    static bool IsSamePath(const FileEntry* entry, const String& path);
    // The lookups shared by loads and checks, over one queue, its table and the worker's current entry
    // (paths made relative): the newest queued request not cancelled; the finished entry, never the
    // current one, which belongs to the worker until Update hands it over; whether the path is queued or
    // its entry is unfinished or current.
    static FileEntry* FindInQueue(const EntryQueue& queue, const String& path);
    static FileEntry* FindFinished(const EntryTable& table, const FileEntry* current, const String& path);
    static bool IsPending(const EntryQueue& queue, const EntryTable& table, const FileEntry* current,
                          const String& path);
    // Reserves or fills one entry (SetFileData without the look-up).
    bool FillEntry(FileEntry* entry, uint32_t size, const uint8_t* bytes, bool evictable);
    // Returns a queued load's reservation and forgets it (outstanding count and reserved total).
    void ReleaseReservation(FileEntry* entry);
    // Starts or wakes the worker and restarts its idle time.
    void WakeWorker();
    void MarkMissing(const String& path);
    void SetCurrentLoad(FileEntry* entry);
    void SetCurrentWrite(FileEntry* entry);
    void SetCurrentValidation(FileEntry* entry);
    // Worker: the first pass over the load queue and the read of the current load.
    void LookUpQueuedSizes();
    bool ReadCurrentLoad(FileEntry* entry);
    bool IsBeingWritten(const String& path);
    // Applies a pack's root-folder rule to the working path; false when the pack is not to be asked.
    static bool MapToPack(const PakFile* pack, String& path);
    // Streaming of one file; false when its source is exhausted.
    bool StreamFromDisk(File& file, const String& path, uint32_t& room);
    void StreamOneFile(File& file);
    void UpdateReservations();
    void HandOverLoads();
    void HandOverValidations();
    void HandOverWrites();

    // --- Tables and queues ---
    EntryTable m_loaded;
    EntryQueue m_loadQueue;
    EntryTable m_validated;
    EntryQueue m_validationQueue;
    EntryQueue m_writeQueue;  // may hold null slots (cancelled writes)
    Array<File*, kMemoryTagCache> m_streamedFiles;
    StringHashTable<bool, kMemoryTagCache> m_missing;
    Array<PakFile*, kMemoryTagCache> m_packs;

    // --- Locks (see the lock order above) ---
    Mutex m_packLookupLock;      // the pack list for look-ups and the worker's size look-up
    Mutex m_workerPackLock;      // the pack list while the worker reads an entry
    Mutex m_loadQueueLock;       // the load queue and its hand-over into the loaded table
    Mutex m_currentLoadLock;     // the current load and the worker's read of it
    Mutex m_currentValidationLock;
    Mutex m_currentWriteLock;    // the current write and the write itself; hook-fed streams
    Mutex m_writeQueueLock;      // the write queue and current-write pointer as the worker's look-up sees them
    Mutex m_streamedFilesLock;

    FileEntry* m_currentLoad;
    FileEntry* m_currentValidation;
    FileEntry* m_currentWrite;
    std::atomic<bool> m_isWriteDone;    // the worker finished the current write
    std::atomic<bool> m_isWriteFailed;  // ... and it could not open or write the file
    std::atomic<int32_t> m_writeError;  // ... the errno of that failure
    uint32_t m_reservedTotal;
    uint32_t m_outstandingReservations;
    uint32_t m_memoryLimit;
    uint32_t m_sizeLimit;
    uint32_t m_streamChunkSize;

    // Worker-only state.
    Timer m_idleTimer;
    std::atomic<bool> m_isIdleResetRequested;
    uint8_t* m_readBlock;
};

}  // namespace EngineCore
}  // namespace Nalvora
