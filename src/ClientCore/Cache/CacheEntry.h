// The in-memory record of one cached item: where it lives on disk, its kind and state flags, received bytes
// not yet on disk, the HTTP validators of its last response, its receive and send status, and the KXC2 /
// KEC2 cache-file headers it reads and writes. The cache manager's current entry also holds the table of
// the application's item entries (CacheFileEntry).
//
// KXC2 file: "KXC2", day stamp (u32), H (u16, the whole header with its final line feed), then the name,
// Last-Modified, ETag and Content-Length texts, each behind a length byte, then 0x0A at H - 1 and the
// item's bytes. KEC2 file: "KEC2" and the item's bytes. Numbers little-endian. A transfer that announces no
// length writes its header first with blanks for the Content-Length text (LengthPending); the count is
// written over them, right-aligned, once every byte is on disk (readers skip leading blanks), so that H
// never changes and the content is never read back.
//
// Memory contract: entries, their data buffers and write requests and the pack readers they open are
// made with Memory::New under kMemoryTagCache. Each data buffer is reserved at the FileManager's
// streaming block size when made and never grows past it: a larger chunk fills several. The two write
// requests (headers and appends alike) are made on the first writes and reused until the item is complete,
// a write failed, or the entry is destroyed.
// Fresh pages are slow to fault in, so emptied data buffers and finished write requests are kept for later
// transfers in a process-wide spare store, at most kSpareBufferLimit buffers and kWriteRequestCount
// requests (each holding at most kWriteBatchLimit bytes), until ReleaseSpareStorage. The file table
// (tag 0) grows by the Array rule and is freed with the entry.
//
// Threads: every operation belongs to the main thread. The flag and status words are atomic, so that the
// File hooks may read them from the thread that opens a file; the data array is guarded by the entry's
// mutex (LockData / UnlockData) whenever buffers are added, removed or drained.
#pragma once

#include <atomic>
#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::Buffer;
using EngineCore::String;

class CacheFileEntry;

class CacheEntry {
public:
    enum Kind : uint16_t {
        kKindFile = 0,             // plain file
        kKindPack = 1,             // pack that must not hold a game (".vxk")
        kKindMemory = 2,           // kept in memory only, never written to disk
        kKindStream = 3,           // handed to the reader as it arrives, never kept on disk
        kKindInstallablePack = 4,  // pack that may hold a game
    };

    enum Flag : uint32_t {
        kFlagReady = 0x0001,           // installed (or needs no installing): progress may read 1.0
        kFlagPreloadQueued = 0x0002,   // the FileManager was asked to preload the cache file
        kFlagWritePending = 0x0004,    // a write of the cache file waits in the FileManager
        kFlagClosed = 0x0008,          // the File that read the item through the open hook was closed
        kFlagPaused = 0x0010,          // receiving is paused
        kFlagCancelled = 0x0020,       // removed: progress reads -1
        kFlagTransferEnded = 0x0040,   // the HTTP client reported the end of the transfer
        kFlagSent = 0x0080,            // the last send completed
        kFlagComplete = 0x0100,        // all bytes are there
        kFlagHeadersChecked = 0x0200,  // the response headers were compared once this transfer
        kFlagHeaderPending = 0x0400,   // the KXC2 header must be (re)written
        kFlagExternal = 0x0800,        // a local file without cache header
        kFlagPackCheckQueued = 0x1000, // the cached pack waits for its check in the FileManager
        kFlagWriteFailed = 0x2000,     // a write of the cache file failed: the file holds part of the item at most
        kFlagLengthPending = 0x4000,   // the header on disk keeps blanks for a Content-Length not known yet
    };

    // The answer of the check of a cached pack.
    enum PackCheck : uint8_t {
        kPackCheckWaiting = 0,  // queued in the FileManager, not answered yet
        kPackCheckIntact = 1,   // every entry of the pack reads back with its CRC
        kPackCheckDamaged = 2,  // the pack does not read whole (the FileManager no longer marks it missing)
    };

    // Received count values.
    static constexpr int32_t kReceivedUnknown = -1;
    static constexpr int32_t kReceivedFailed = -2;

    // --- Cache-file layout ---
    static constexpr uint32_t kHeaderReadSize = 255;  // readers judge a file from at most these bytes
    static constexpr uint16_t kMaxHeaderSize = 254;   // largest accepted H
    static constexpr uint16_t kFixedHeaderSize = 15;  // H without the four texts
    static constexpr uint16_t kShortHeaderSize = 4;   // a KEC2 file's header
    static const char kFullMagic[4];                  // "KXC2"
    static const char kShortMagic[4];                 // "KEC2"
    static constexpr int32_t kDaysPerYear = 365;
    static constexpr int32_t kMaxAgeDays = 30;        // older stamps are expired
    static constexpr int32_t kNoDayAge = 0x7FFFFFFF;  // the age of a stamp outside 0 to kDaysPerYear
    // Log category of transfer results and pack installation.
    static constexpr int kLogCategoryTransfer = EngineCore::kLogCategoryTransfer;
    // Writes in flight at once: one is written while the next is queued.
    static constexpr uint32_t kWriteRequestCount = 2;
    // Digits of the largest count a Content-Length text may give (63 bits): the blanks kept for a length not
    // known yet, unless fewer keep H within kMaxHeaderSize.
    static constexpr uint32_t kLengthDigits = 19;
    // Most bytes one append takes (four data buffers).
    static constexpr uint32_t kWriteBatchLimit = 4 * EngineCore::FileManager::kDefaultStreamChunkSize;
    // Emptied data buffers kept for later chunks and transfers.
    static constexpr uint32_t kSpareBufferLimit = 8;

    // Empty texts, kind 0, HeaderPending only, nothing received (-1), nothing sent (-1).
    CacheEntry();
    // Drops the entry's queued write, frees its request and data buffers, then its file table.
    virtual ~CacheEntry();
    CacheEntry(const CacheEntry&) = delete;
    CacheEntry& operator=(const CacheEntry&) = delete;

    // --- Fields ---
    const String& GetPath() const { return m_path; }
    void SetPath(const String& path) { m_path = path; }
    const String& GetName() const { return m_name; }
    void SetName(const String& name) { m_name = name; }
    uint16_t GetKind() const { return m_kind; }
    void SetKind(uint16_t kind) { m_kind = kind; }
    uint32_t GetFlags() const { return m_flags.load(std::memory_order_acquire); }
    bool HasFlags(uint32_t mask) const { return (GetFlags() & mask) == mask; }
    void SetFlags(uint32_t mask) { m_flags.fetch_or(mask, std::memory_order_acq_rel); }
    void ClearFlags(uint32_t mask) { m_flags.fetch_and(~mask, std::memory_order_acq_rel); }
    uint32_t GetDayStamp() const { return m_dayStamp; }
    uint16_t GetHeaderSize() const { return m_headerSize; }
    void SetHeaderSize(uint16_t size) { m_headerSize = size; }
    const String& GetLastModified() const { return m_lastModified; }
    void SetLastModified(const String& text) { m_lastModified = text; }
    const String& GetETag() const { return m_etag; }
    void SetETag(const String& text) { m_etag = text; }
    const String& GetContentLength() const { return m_contentLength; }
    void SetContentLength(const String& text) { m_contentLength = text; }
    // Bytes received so far, counted in 64 bits (a file may pass 2 GiB), or one of the values below.
    int64_t GetReceived() const { return m_received.load(std::memory_order_acquire); }
    // The item's length as the transfer announced it (0 unknown), 64-bit like the count.
    uint64_t GetTotal() const { return m_total.load(std::memory_order_acquire); }
    int32_t GetSent() const { return m_sent.load(std::memory_order_acquire); }
    uint32_t GetSendTotal() const { return m_sendTotal.load(std::memory_order_acquire); }
    void SetSendTotal(uint32_t total) { m_sendTotal.store(total, std::memory_order_release); }
    // The append request made by the first flush, or null.
    const EngineCore::FileManager::FileEntry* GetWriteRequest() const { return m_writeRequests[0]; }

    // --- Data buffers (oldest first; the caller holds LockData while another thread may drain them) ---
    void LockData() { m_mutex.Lock(); }
    void UnlockData() { m_mutex.Unlock(); }
    uint32_t GetDataBufferCount() const { return m_data.GetCount(); }
    Buffer* GetDataBuffer(uint32_t index) const { return index < m_data.GetCount() ? m_data[index] : nullptr; }
    // Appends a new buffer reserved at the FileManager's block size; null when memory runs out.
    Buffer* AddDataBuffer();
    // Destroys every data buffer, the last first.
    void DestroyDataBuffers();
    // Bytes received and not yet handed on: those the data buffers hold (emptied buffers at the front go first,
    // under the data lock) and those of the entry's appends that are not yet written.
    uint64_t GetBufferedSize();
    // Keeps a received chunk: appended to the last buffer when it fits there, else spread over new buffers
    // filled to the block size. Emptied buffers at the front that did not take bytes go afterwards. False,
    // with nothing kept, when memory runs out.
    bool TakeChunk(const void* data, uint32_t count);
    // Frees the spare buffers and write requests kept for later transfers.
    static void ReleaseSpareStorage();

    // --- Status ---
    // Stores received and total; sets TransferEnded when ended, else clears it.
    void SetReceiveStatus(int64_t received, uint64_t total, bool ended);
    // For a transfer that starts over from its first byte: the bytes received (buffered, or queued for the cache
    // file) and the validators of the answer they came with are dropped, and the next bytes start the cache file
    // anew behind a header of their own, as a transfer's first bytes do. Nothing received is counted.
    void DropReceived();
    // Why the last transfer failed, in words a user reads (empty when it did not, or before it ends); main thread.
    void SetFailure(const String& reason) { m_failure = reason; }
    const String& GetFailure() const { return m_failure; }
    // Stores sent; sets Sent when done, else clears it.
    void SetSendStatus(int32_t sent, bool done);
    // Send progress: 1 when Sent, -2 failed, -1 none, 0 with no send total, else sent / total (at most 0.99).
    float GetProgress() const;
    // Receive progress: -1 cancelled or unknown, 0 with no total, received / total up to 0.99 while bytes
    // arrive or are still being written (or a pack checked), -2 failed, 1 complete (and, with install,
    // installed).
    float GetReceiveProgress(bool install);

    // --- Response validators ---
    // Compares the validators of a response's header text with the entry's and records the new ones; true
    // when the cache file is the server's current version and holds all its bytes. The header names are
    // searched case-sensitively ("Etag" does not find "ETag").
    bool CheckCacheHeader(const String& headerText);

    // --- Cache-file headers ---
    // Validates the KXC2 header of the file at path and loads the validators, header size and day stamp;
    // true when the file is accepted: a whole header within the bytes read, a Content-Length text, and
    // exactly that many content bytes. External and memory entries are accepted without a read.
    bool ReadCacheHeader(const String& path);
    // True when the file starts with "KEC2"; the header size becomes 4 either way.
    bool ReadShortCacheHeader(const String& path);
    // Builds the KXC2 header stamped with the day and queues it on one of the entry's write requests, behind
    // the writes already queued; true when it was queued (or the entry has no cache file).
    // - Bytes in the first data buffer: the file is written anew, the header followed by those bytes, and the
    //   buffer is emptied. Without a Content-Length text the header keeps blanks for it (LengthPending).
    // - No bytes and nothing received: the file becomes the header alone (an empty item).
    // - Otherwise the content is on disk behind the current header: the new one is written over it in place
    //   (LengthPending cleared) when it has the same size; one of another size would have to move the content,
    //   so the file keeps its header (true, nothing written).
    // False, with HeaderPending and the header size kept, when no request of the entry is idle, one failed, or
    // the FileManager cannot take the write yet.
    bool WriteCacheHeader(uint32_t day);
    // Appends the header of this entry's name and validators to out (H = out's growth). With keepsLengthBlanks
    // the Content-Length text is as many bytes as GetLengthWidth: the text right-aligned behind blanks, or
    // blanks alone when it is empty or longer.
    bool BuildCacheHeader(uint32_t day, Buffer& out, bool keepsLengthBlanks = false) const;
    // The bytes kept for a Content-Length not known yet: kLengthDigits, or fewer when H would pass
    // kMaxHeaderSize (a count longer than that leaves the blanks, and the file is not taken by a later run,
    // as one whose header passes the size is not).
    uint32_t GetLengthWidth() const;

    // --- Completion ---
    // Hands the buffered bytes (up to kWriteBatchLimit) to an idle append request of the entry; true while
    // a write is pending, was just queued or cannot be made yet, false when nothing is left to write. A
    // write that failed fails the item (received -2, complete, WriteFailed, the failure's reason, a warning):
    // the buffered bytes are dropped and the path's queued writes cancelled.
    bool Flush();
    // Makes a complete item usable: flushed, then a pack mounted (kinds 1 and 4) or a file preloaded; true
    // when it is.
    bool Install();
    // Checks the whole pack of the cache file (every entry read and compared with its CRC) on the
    // FileManager's check queue, or at once without a FileManager or room in its queue; a finished check of
    // the path is never taken for the answer. Then asked each frame until the answer comes.
    PackCheck StartPackCheck();
    PackCheck GetPackCheck();

    // --- The current entry's table of item entries (owned; kept sorted by name) ---
    uint32_t GetFileEntryCount() const { return m_files.GetCount(); }
    CacheFileEntry* GetFileEntryAt(uint32_t index) const;
    CacheFileEntry* FindFileEntry(const String& name) const;
    // Adds the entry under its name, the table taking it; false when the name is present or memory runs out.
    bool AddFileEntry(CacheFileEntry* entry);
    // Removes the entry of that name from the table and destroys it; false when the name is absent.
    bool RemoveFileEntry(const String& name);
    // Destroys every item entry and empties the table.
    void ClearFileEntries();

    // --- Age rule ---
    // Days between a stamp and today's day of the year; a stamp after today counts as last year's, and one
    // that is no day of the year (outside 0 to kDaysPerYear) is kNoDayAge old, so expired.
    static int32_t GetAgeInDays(int32_t stamp, int32_t today);
    static bool IsExpired(int32_t stamp, int32_t today) { return GetAgeInDays(stamp, today) > kMaxAgeDays; }

private:
    // The Kernel's FileManager, or null.
    static EngineCore::FileManager* GetFileManager();
    // Once no write of the path is queued, clears WritePending, and requests the FileManager dropped unwritten (a
    // cancel) are idle again.
    void SettleWriteRequests(EngineCore::FileManager* fileManager);
    // Flush with the data lock held; sets isFailed when it found a failed write.
    bool FlushLocked(EngineCore::FileManager* fileManager, bool& isFailed);
    // With the data lock held: an idle write request of the entry (made when missing), or null when none is
    // idle or one failed.
    EngineCore::FileManager::FileEntry* FindIdleWriteRequest();
    // With the data lock held: the emptied buffers at the front go back to the spare store (one always stays).
    void DropEmptiedBuffers();
    bool InstallPack(EngineCore::FileManager* fileManager);
    // received / total below completion: -1, 0, or the ratio capped at 0.99.
    float GetTransferRatio() const;
    // Cancels the entry's queued appends and gives its requests back to the spare store.
    void DestroyWriteRequests();
    // A buffer reserved at the block size, from the spare store when it has one; null when memory runs out.
    static Buffer* AcquireBuffer();
    // Empties the buffer and keeps it in the spare store, or destroys it when the store is full.
    static void RecycleBuffer(Buffer* buffer);
    // An idle append request (done) of the path, from the spare store when it has one.
    static EngineCore::FileManager::FileEntry* AcquireWriteRequest(const String& path);
    static void RecycleWriteRequest(EngineCore::FileManager::FileEntry* request);

    String m_path;
    String m_name;
    std::atomic<uint32_t> m_flags;
    uint16_t m_kind;
    uint16_t m_headerSize;
    uint32_t m_dayStamp;
    String m_lastModified;
    String m_etag;
    String m_contentLength;
    String m_failure;
    EngineCore::Array<Buffer*, EngineCore::kMemoryTagCache> m_data;
    EngineCore::FileManager::FileEntry* m_writeRequests[kWriteRequestCount];
    EngineCore::Mutex m_mutex;
    std::atomic<int64_t> m_received;
    std::atomic<uint64_t> m_total;
    std::atomic<int32_t> m_sent;
    std::atomic<uint32_t> m_sendTotal;
    EngineCore::StringHashTable<CacheFileEntry*> m_files;
};

}  // namespace ClientCore
}  // namespace Nalvora
