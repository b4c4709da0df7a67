// Cache entry lifecycle, data buffers, status and progress, flushing to the FileManager, installation of
// complete items and the current entry's table of item entries.
#include "ClientCore/Cache/CacheEntry.h"

#include <cerrno>
#include <new>

#include "ClientCore/Cache/CacheFileEntry.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::FileManager;
using EngineCore::Log;
using EngineCore::Memory;
using EngineCore::PakFile;

namespace {

// Both ratio functions stop here, so 1.0 is returned just where the code states completion
// outright: a transfer with 500 of 500 bytes counted still reads 0.99 while its last write is
// pending.
constexpr float kProgressBusyCap = 0.99f;

// Storage kept between transfers (see the memory contract in the header).
struct SpareStore {
    // Taken inside an entry's own mutex by TakeChunk, DestroyDataBuffers and FlushLocked, so the
    // order is entry mutex first, then this one. Code holding this mutex must not go on to lock an
    // entry.
    EngineCore::Mutex mutex;
    // Used as a stack: the slots below bufferCount hold buffers owned by the store, and those at
    // or above it may hold stale pointers, since a pop lowers the count without clearing the slot.
    // The requests array works the same way.
    Buffer* buffers[CacheEntry::kSpareBufferLimit] = {};
    uint32_t bufferCount = 0;
    FileManager::FileEntry* requests[CacheEntry::kWriteRequestCount] = {};
    uint32_t requestCount = 0;
};

// Never destroyed: entries may outlive the statics of this file at exit.
SpareStore& Spares() {
    static SpareStore* store = new SpareStore();
    return *store;
}

void DestroyBuffer(Buffer* buffer) {
    Memory::Delete(EngineCore::kMemoryTagCache, buffer);
}

}  // namespace

CacheEntry::CacheEntry()
    : m_flags(kFlagHeaderPending),
      m_kind(kKindFile),
      m_headerSize(0),
      m_dayStamp(0),
      m_writeRequests(),
      m_received(kReceivedUnknown),
      m_total(0),
      m_sent(kReceivedUnknown),
      m_sendTotal(0) {}

// The write requests go first, so that no queued write of the path is left in the FileManager when
// the rest of the entry is torn down.
CacheEntry::~CacheEntry() {
    DestroyWriteRequests();
    DestroyDataBuffers();
    ClearFileEntries();
}

FileManager* CacheEntry::GetFileManager() { return EngineCore::Kernel::GetInstance()->GetFileManager(); }

void CacheEntry::DestroyWriteRequests() {
    FileManager* fileManager = GetFileManager();
    bool isQueued = false;
    for (FileManager::FileEntry* request : m_writeRequests) {
        if (request != nullptr && (request->flags & FileManager::FileEntry::kFlagReadyToWrite)) isQueued = true;
    }
    if (fileManager != nullptr && isQueued) {
        // A request is queued or being written: the FileManager must drop it before it is reused. Other
        // writes of the path (a header write) may sit ahead of it, so every one of them goes.
        while (fileManager->CancelWrite(m_path)) {
        }
    }
    // After recycling, the request belongs to the spare store and may soon serve another entry, so
    // the slot must be nulled. FindIdleWriteRequest fills an empty slot again when it needs one.
    for (FileManager::FileEntry*& request : m_writeRequests) {
        RecycleWriteRequest(request);
        request = nullptr;
    }
}

// --- Spare storage ---

Buffer* CacheEntry::AcquireBuffer() {
    SpareStore& spares = Spares();
    spares.mutex.Lock();
    // Popped under the lock, while a new buffer is made after it is released, so an allocation
    // never holds up other users of the store. A popped buffer needs no check, because
    // RecycleBuffer keeps only emptied ones of the block size.
    Buffer* buffer = spares.bufferCount > 0 ? spares.buffers[--spares.bufferCount] : nullptr;
    spares.mutex.Unlock();
    if (buffer != nullptr) return buffer;
    buffer = Memory::New<Buffer>(EngineCore::kMemoryTagCache);
    if (buffer == nullptr) return nullptr;
    if (!buffer->Reserve(FileManager::kDefaultStreamChunkSize)) {
        DestroyBuffer(buffer);
        return nullptr;
    }
    return buffer;
}

void CacheEntry::RecycleBuffer(Buffer* buffer) {
    if (buffer == nullptr) return;
    buffer->Clear(false);
    // A buffer whose capacity is no longer exactly one block is not kept. TakeChunk relies on
    // this: it copies up to a whole block into an acquired buffer without looking at its capacity.
    if (buffer->GetCapacity() == FileManager::kDefaultStreamChunkSize) {
        SpareStore& spares = Spares();
        spares.mutex.Lock();
        const bool isKept = spares.bufferCount < kSpareBufferLimit;
        if (isKept) spares.buffers[spares.bufferCount++] = buffer;
        spares.mutex.Unlock();
        if (isKept) return;
    }
    DestroyBuffer(buffer);
}

FileManager::FileEntry* CacheEntry::AcquireWriteRequest(const String& path) {
    SpareStore& spares = Spares();
    spares.mutex.Lock();
    FileManager::FileEntry* request = spares.requestCount > 0 ? spares.requests[--spares.requestCount] : nullptr;
    spares.mutex.Unlock();
    if (request == nullptr) {
        request = FileManager::CreateFileEntry(path);
        if (request == nullptr) return nullptr;
    } else {
        request->path = path;
    }
    // A request from the spare store may still carry the failed flag of its last user. Left in
    // place, it would make FlushLocked fail an item that has written nothing, so the flags are
    // replaced as a whole and the request starts out idle.
    request->flags = FileManager::FileEntry::kFlagDone;
    request->argument = 0;
    return request;
}

void CacheEntry::RecycleWriteRequest(FileManager::FileEntry* request) {
    if (request == nullptr) return;
    // Storage is given up only when it grew past the batch limit, which bounds what the spare
    // store can hold; a smaller one keeps its memory for the next append.
    request->data.Clear(request->data.GetCapacity() > kWriteBatchLimit);
    SpareStore& spares = Spares();
    spares.mutex.Lock();
    const bool isKept = spares.requestCount < kWriteRequestCount;
    if (isKept) spares.requests[spares.requestCount++] = request;
    spares.mutex.Unlock();
    if (!isKept) FileManager::DestroyFileEntry(request);
}

void CacheEntry::ReleaseSpareStorage() {
    SpareStore& spares = Spares();
    // The store stays usable afterwards: with both counts at zero, the acquire functions simply
    // allocate again.
    spares.mutex.Lock();
    while (spares.bufferCount > 0) DestroyBuffer(spares.buffers[--spares.bufferCount]);
    while (spares.requestCount > 0) FileManager::DestroyFileEntry(spares.requests[--spares.requestCount]);
    spares.mutex.Unlock();
}

// --- Data buffers ---

Buffer* CacheEntry::AddDataBuffer() {
    Buffer* buffer = AcquireBuffer();
    if (buffer == nullptr) return nullptr;
    m_mutex.Lock();
    const bool isAdded = m_data.Add(buffer) != EngineCore::Array<Buffer*>::kInvalidIndex;
    m_mutex.Unlock();
    if (!isAdded) {
        RecycleBuffer(buffer);
        return nullptr;
    }
    return buffer;
}

void CacheEntry::DestroyDataBuffers() {
    m_mutex.Lock();
    for (uint32_t i = m_data.GetCount(); i-- > 0;) RecycleBuffer(m_data[i]);
    m_data.RemoveAll();
    m_mutex.Unlock();
}

// The chunk is never split between the last buffer and new ones. With a block of B bytes and B -
// 10 already in the last buffer, a chunk of 30 goes whole into a new buffer; a chunk of 2.5 B
// fills three new ones with B, B and B / 2. A count of 0 succeeds and stores nothing.
bool CacheEntry::TakeChunk(const void* data, uint32_t count) {
    const uint32_t blockSize = FileManager::kDefaultStreamChunkSize;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_mutex.Lock();
    const uint32_t oldCount = m_data.GetCount();
    Buffer* last = oldCount > 0 ? m_data[oldCount - 1] : nullptr;
    bool isTaken = true;
    // Testing count against the block size first keeps the 32-bit sum from wrapping: a count of
    // 0xFFFFFFFF added to a size of 2 would give 1 and seem to fit.
    if (last != nullptr && count <= blockSize && last->GetSize() + count <= blockSize) {
        isTaken = last->AddData(count, bytes);
    } else {
        // Every buffer is had before any byte is copied, so that a failure keeps nothing.
        for (uint32_t left = count; left > 0 && isTaken;) {
            Buffer* buffer = AcquireBuffer();
            isTaken = buffer != nullptr && m_data.Add(buffer) != EngineCore::Array<Buffer*>::kInvalidIndex;
            if (!isTaken && buffer != nullptr) RecycleBuffer(buffer);
            // Counts down one block per buffer, the last step taking the remainder, so the loop
            // adds count / blockSize buffers rounded up.
            left -= left < blockSize ? left : blockSize;
        }
        // Removing from the end down to oldCount takes out just the buffers this call added, and
        // the earlier data stays as it was.
        if (!isTaken) {
            while (m_data.GetCount() > oldCount) {
                RecycleBuffer(m_data[m_data.GetCount() - 1]);
                m_data.RemoveAt(m_data.GetCount() - 1);
            }
        }
        for (uint32_t i = oldCount, left = count; isTaken && left > 0; ++i) {
            const uint32_t piece = left < blockSize ? left : blockSize;
            // The piece is at most one block and the buffer was reserved at that size, so this
            // copy needs no further memory.
            m_data[i]->AddData(piece, bytes);
            bytes += piece;
            left -= piece;
        }
    }
    // This has to follow the copying, because removing buffers from the front shifts the positions
    // that the loop above counts from oldCount.
    if (isTaken) DropEmptiedBuffers();
    m_mutex.Unlock();
    return isTaken;
}

void CacheEntry::DropEmptiedBuffers() {
    // The last remaining buffer stays even when empty, so the next chunk that fits can go into it
    // without a trip to the spare store.
    while (m_data.GetCount() > 1 && m_data[0]->IsEmpty()) {
        RecycleBuffer(m_data[0]);
        m_data.RemoveAt(0);
    }
}

uint64_t CacheEntry::GetBufferedSize() {
    m_mutex.Lock();
    // A reader takes from the first buffers only: those it emptied go, so that it finds the next bytes.
    DropEmptiedBuffers();
    uint64_t size = 0;
    for (const Buffer* buffer : m_data) size += buffer->GetSize();
    // The FileManager reports a written append by its flags, on this thread; one it dropped unwritten (a cancel)
    // stays unsettled until the next flush, so only a path with a write still queued counts its appends.
    const uint32_t settled = FileManager::FileEntry::kFlagDone | FileManager::FileEntry::kFlagFailed;
    // The FileManager is asked at most once per call, and only when some request is neither done
    // nor failed. For example, 10000 bytes in the buffers and an unsettled request of 40000 give
    // 50000 while the path is queued, and 10000 once that request is done.
    bool isQueued = false;
    bool isLookedUp = false;
    for (const FileManager::FileEntry* request : m_writeRequests) {
        if (request == nullptr || (request->flags & settled)) continue;
        if (!isLookedUp) {
            FileManager* fileManager = GetFileManager();
            isQueued = fileManager != nullptr && fileManager->IsWriteQueued(m_path);
            isLookedUp = true;
        }
        if (isQueued) size += request->data.GetSize();
    }
    m_mutex.Unlock();
    return size;
}

// --- Status ---

void CacheEntry::DropReceived() {
    // A queued append would land on the file the new header replaces, or on the new file itself.
    DestroyWriteRequests();
    DestroyDataBuffers();
    m_lastModified.Empty();
    m_etag.Empty();
    m_contentLength.Empty();
    // WritePending is not among these flags; SettleWriteRequests clears it on the next flush, once
    // the FileManager has no write of the path left.
    ClearFlags(kFlagComplete | kFlagTransferEnded | kFlagHeadersChecked | kFlagLengthPending);
    SetFlags(kFlagHeaderPending);
    // A count of 0 rather than kReceivedUnknown makes the restarted transfer read as 0 progress
    // instead of -1.
    SetReceiveStatus(0, 0, false);
}

void CacheEntry::SetReceiveStatus(int64_t received, uint64_t total, bool ended) {
    // The counts are stored before the flag changes, so a thread that sees TransferEnded set by
    // this call also sees the final counts. Keep this order.
    m_received.store(received, std::memory_order_release);
    m_total.store(total, std::memory_order_release);
    if (ended) {
        SetFlags(kFlagTransferEnded);
    } else {
        ClearFlags(kFlagTransferEnded);
    }
}

void CacheEntry::SetSendStatus(int32_t sent, bool done) {
    m_sent.store(sent, std::memory_order_release);
    if (done) {
        SetFlags(kFlagSent);
    } else {
        ClearFlags(kFlagSent);
    }
}

float CacheEntry::GetProgress() const {
    // The flag is tested before the count, so a completed send reads 1 even when its total is 0 or
    // was never set.
    if (HasFlags(kFlagSent)) return 1.0f;
    const int32_t sent = GetSent();
    if (sent == kReceivedFailed) return -2.0f;
    if (sent == kReceivedUnknown) return -1.0f;
    const uint32_t total = GetSendTotal();
    if (total == 0) return 0.0f;
    // The marks -1 and -2 are handled above; other negative values are read as counts past 2^31 -
    // 1. A count of 2500000000 is held as -1794967296, and the cast turns it back, so a total of
    // 3000000000 gives about 0.83.
    const float ratio = static_cast<float>(static_cast<uint32_t>(sent)) / static_cast<float>(total);
    return ratio < kProgressBusyCap ? ratio : kProgressBusyCap;
}

float CacheEntry::GetTransferRatio() const {
    const int64_t received = GetReceived();
    if (received == kReceivedUnknown) return -1.0f;
    const uint64_t total = GetTotal();
    if (total == 0) return 0.0f;
    // A failed count (-2) is taken as zero bytes here; reporting the failure as -2 is left to
    // GetReceiveProgress.
    const float ratio = static_cast<float>(received < 0 ? 0 : received) / static_cast<float>(total);
    return ratio < kProgressBusyCap ? ratio : kProgressBusyCap;
}

float CacheEntry::GetReceiveProgress(bool install) {
    if (HasFlags(kFlagCancelled)) return -1.0f;
    if (!HasFlags(kFlagComplete)) return GetTransferRatio();
    // Asking for progress also drives the work: each call on a complete item may queue the next
    // append. The failure test must come after it, because Flush is what discovers a refused
    // write, returning false with the count set to kReceivedFailed.
    if (Flush()) return GetTransferRatio();
    if (GetReceived() == kReceivedFailed) return -2.0f;
    if (!install || HasFlags(kFlagReady)) return 1.0f;
    if (Install()) {
        SetFlags(kFlagReady);
        return 1.0f;
    }
    // Install also returns false when it merely has to wait, for a preload or a pack check, so the
    // caller reads 0.99 and asks again.
    ClearFlags(kFlagReady);
    // Install may have refused the pack meanwhile.
    return GetReceived() == kReceivedFailed ? -2.0f : kProgressBusyCap;
}

// --- Flushing ---

void CacheEntry::SettleWriteRequests(FileManager* fileManager) {
    bool isUnsettled = false;
    for (const FileManager::FileEntry* request : m_writeRequests) {
        const uint32_t settled = FileManager::FileEntry::kFlagDone | FileManager::FileEntry::kFlagFailed;
        if (request != nullptr && !(request->flags & settled)) isUnsettled = true;
    }
    // The FileManager is asked only when there is something to settle. Requests may be marked idle
    // only after it holds no write of the path, or the next append would overwrite data still
    // waiting to be written.
    if ((HasFlags(kFlagWritePending) || isUnsettled) &&
        (fileManager == nullptr || !fileManager->IsWriteQueued(m_path))) {
        ClearFlags(kFlagWritePending);
        // No write of the path is left: a request the FileManager dropped unwritten (a cancel) is idle again.
        for (FileManager::FileEntry* request : m_writeRequests) {
            // A failed request keeps its flag, since that is how FlushLocked learns of the
            // failure.
            if (request != nullptr && !(request->flags & FileManager::FileEntry::kFlagFailed)) {
                request->flags = FileManager::FileEntry::kFlagDone;
            }
        }
    }
}

bool CacheEntry::Flush() {
    FileManager* fileManager = GetFileManager();
    // Settling comes first so that requests dropped by a cancel are idle again when FlushLocked
    // looks for one.
    SettleWriteRequests(fileManager);
    bool isFailed = false;
    m_mutex.Lock();
    const bool isBusy = FlushLocked(fileManager, isFailed);
    m_mutex.Unlock();
    // DestroyWriteRequests is called here, after the data lock is released, and not in
    // FlushLocked, which only reports the failure through isFailed.
    if (isFailed) {
        // Nothing more of the item is written: the writes still queued go, and the requests are idle again.
        DestroyWriteRequests();
        ClearFlags(kFlagWritePending);
        return false;
    }
    if (!isBusy && HasFlags(kFlagComplete) && m_data.IsEmpty()) {
        // All is on disk: the requests' storage goes back for later transfers.
        for (FileManager::FileEntry*& request : m_writeRequests) {
            if (request == nullptr || (request->flags & FileManager::FileEntry::kFlagFailed)) continue;
            RecycleWriteRequest(request);
            request = nullptr;
        }
    }
    return isBusy;
}

FileManager::FileEntry* CacheEntry::FindIdleWriteRequest() {
    FileManager::FileEntry* idle = nullptr;
    for (FileManager::FileEntry*& request : m_writeRequests) {
        // The loop does not stop at the first idle request, because a failed one in a later slot
        // must still block new appends: bytes written after a refused write would leave a gap in
        // the file.
        if (request == nullptr) request = AcquireWriteRequest(m_path);
        if (request == nullptr) continue;
        if (request->flags & FileManager::FileEntry::kFlagFailed) return nullptr;
        if (idle == nullptr && (request->flags & FileManager::FileEntry::kFlagDone)) idle = request;
    }
    return idle;
}

bool CacheEntry::FlushLocked(FileManager* fileManager, bool& isFailed) {
    const bool isWritePending = HasFlags(kFlagWritePending);
    // The result means "still busy", not success. These kinds have no cache file to write, so
    // their buffers are left for the reader.
    if (m_kind == kKindMemory || m_kind == kKindStream) return isWritePending;
    // A write the disk refused (full, the file too large, the folder gone) leaves less than the whole item on disk,
    // whether bytes still wait here or the refused write was the last one.
    for (const FileManager::FileEntry* request : m_writeRequests) {
        if (request == nullptr || !(request->flags & FileManager::FileEntry::kFlagFailed)) continue;
        // EIO stands in when the request failed without an error code, so the user still gets a
        // reason.
        m_failure = FileManager::DescribeWriteError(request->error != 0 ? request->error : EIO);
        Log::WarningF(kLogCategoryTransfer, "Cache : could not write file '%s': %s", PrintableText(m_path).GetBuffer(),
                      m_failure.GetBuffer());
        m_received.store(kReceivedFailed, std::memory_order_release);
        // Complete is set on failure too, so that GetReceiveProgress gets past its transfer ratio
        // and reaches the test that returns -2.
        SetFlags(kFlagComplete | kFlagTransferEnded | kFlagWriteFailed);
        for (uint32_t i = m_data.GetCount(); i-- > 0;) RecycleBuffer(m_data[i]);
        m_data.RemoveAll();
        isFailed = true;
        return false;
    }
    if (m_data.IsEmpty() || m_data[0] == nullptr) return isWritePending;
    while (!m_data.IsEmpty() && m_data[0] != nullptr && m_data[0]->IsEmpty()) {
        RecycleBuffer(m_data[0]);
        m_data.RemoveAt(0);
    }
    if (m_data.IsEmpty() || m_data[0] == nullptr) return isWritePending;
    // Without a FileManager nothing can be written yet.
    if (fileManager == nullptr) return true;

    FileManager::FileEntry* idle = FindIdleWriteRequest();
    if (idle == nullptr) return true;

    // Everything buffered, up to the batch limit, goes in one append behind the writes already queued.
    uint32_t taken = 0;
    uint32_t total = 0;
    // The first buffer is taken whatever its size, so a flush always makes headway. With five full
    // buffers, four reach the batch limit and the fifth waits for the next append.
    while (taken < m_data.GetCount() && m_data[taken] != nullptr &&
           (taken == 0 || total + m_data[taken]->GetSize() <= kWriteBatchLimit)) {
        total += m_data[taken]->GetSize();
        ++taken;
    }
    idle->data.Clear();
    if (total > idle->data.GetCapacity()) {
        const uint32_t doubled = 2 * idle->data.GetCapacity();
        // Doubling up to the batch limit saves repeated growth: with a capacity of one block and
        // 1.5 blocks to write, two are reserved. If memory runs out, the bytes stay in the data
        // buffers and a later flush tries again.
        const uint32_t grown = doubled < kWriteBatchLimit ? doubled : kWriteBatchLimit;
        if (!idle->data.Reserve(total > grown ? total : grown)) return true;
    }
    for (uint32_t i = 0; i < taken; ++i) idle->data.AppendBuffer(*m_data[i]);
    // Any non-zero position appends.
    const int64_t received = GetReceived();
    // A count that does not fit 32 bits must not be truncated: exactly 4 GiB would become 0, which
    // does not append. Such counts, and those of 0 or less, are passed as 1.
    idle->argument = received > 0 && received <= 0xFFFFFFFF ? static_cast<uint32_t>(received) : 1u;
    // Header writes share these requests and may leave this flag set, which would turn the append
    // into a write over existing bytes.
    idle->flags &= ~FileManager::FileEntry::kFlagWriteInPlace;
    if (!fileManager->QueueWriteRequest(idle)) {
        // A refused request is marked done again so that the next flush finds it idle. The data
        // buffers have not been touched yet, so nothing is lost.
        idle->flags |= FileManager::FileEntry::kFlagDone;
        return true;
    }
    SetFlags(kFlagWritePending);
    // The first buffer stays to receive the next chunk when all was taken; the others go back.
    const uint32_t kept = taken == m_data.GetCount() ? 1 : 0;
    for (uint32_t i = taken; i-- > kept;) {
        RecycleBuffer(m_data[i]);
        m_data.RemoveAt(i);
    }
    if (kept == 1) m_data[0]->Clear(false);
    return true;
}

// --- Installation ---

bool CacheEntry::Install() {
    if (!HasFlags(kFlagComplete)) return false;
    // Nothing is mounted or preloaded while bytes are still on their way to disk, since a reader
    // would find a shorter file.
    if (Flush()) return false;
    if (m_kind == kKindMemory || m_kind == kKindStream) return true;
    FileManager* fileManager = GetFileManager();
    if (m_kind == kKindPack || m_kind == kKindInstallablePack) return InstallPack(fileManager);

    if (fileManager == nullptr) return true;
    // The flag makes the preload request happen once, and later calls only poll whether the file
    // is still queued. When the FileManager declines the preload, the file counts as usable
    // without it.
    if (HasFlags(kFlagPreloadQueued) || fileManager->PreloadFile(m_path)) {
        SetFlags(kFlagPreloadQueued);
        return !fileManager->IsFileQueued(m_path);
    }
    ClearFlags(kFlagPreloadQueued);
    return true;
}

CacheEntry::PackCheck CacheEntry::StartPackCheck() {
    FileManager* fileManager = GetFileManager();
    // The mark an earlier failed check left would read as this check's answer.
    if (fileManager != nullptr) fileManager->ForgetMissingFile(m_path);
    // The fallback reads the whole pack within this call and answers at once, so the caller must
    // be ready for a final result as well as kPackCheckWaiting.
    if (fileManager == nullptr || !fileManager->QueueValidation(m_path, m_headerSize)) {
        return PakFile::ValidateFile(m_path, 0, m_headerSize, 1) ? kPackCheckIntact : kPackCheckDamaged;
    }
    SetFlags(kFlagPackCheckQueued);
    return kPackCheckWaiting;
}

CacheEntry::PackCheck CacheEntry::GetPackCheck() {
    FileManager* fileManager = GetFileManager();
    // The flag is cleared as soon as an answer is given, so a further call starts a new check.
    // Callers should stop asking once the result is no longer kPackCheckWaiting.
    if (!HasFlags(kFlagPackCheckQueued) || fileManager == nullptr) return StartPackCheck();
    if (fileManager->IsFileValidating(m_path)) return kPackCheckWaiting;
    ClearFlags(kFlagPackCheckQueued);
    if (fileManager->IsFileValidated(m_path)) return kPackCheckIntact;
    // InstallPack does not open a path marked as missing, so the mark must not outlive this
    // answer.
    fileManager->ForgetMissingFile(m_path);
    return kPackCheckDamaged;
}

bool CacheEntry::InstallPack(FileManager* fileManager) {
    EngineCore::Kernel* kernel = EngineCore::Kernel::GetInstance();
    EngineCore::GameFactory* factory = kernel->GetGameFactory();
    EngineCore::Game* game = factory != nullptr && factory->GetGameCount() > 0 ? factory->GetGameAt(0) : nullptr;
    if (game != nullptr && fileManager != nullptr &&
        game->GetOption(EngineCore::kOptionCheckCachedPackFilesIntegrity) != 0 &&
        !fileManager->IsFileValidated(m_path) && !fileManager->IsFileMissing(m_path)) {
        // No reader is opened until the FileManager's check of the whole pack is done.
        if (!fileManager->IsFileValidating(m_path)) fileManager->QueueValidation(m_path, m_headerSize);
        return false;
    }

    FileManager::PackMountResult result = FileManager::kPackNotOpened;
    // A path marked missing skips the mount and keeps kPackNotOpened, so it ends in the failure
    // branch below.
    if (fileManager != nullptr && !fileManager->IsFileMissing(m_path)) {
        // The games folder is empty, so any entry with the game extension names a game.
        String gameName;
        // The pack is mounted under its name without the last four characters: "level.vxk" gives
        // "level". A name of four characters or fewer gives an empty string.
        const uint32_t length = m_name.GetLength();
        result = fileManager->OpenAndMountPack(m_path, m_headerSize, &gameName,
                                               String(EngineCore::Game::kFileExtension), nullptr,
                                               length > 4 ? m_name.Left(length - 4) : String(), m_kind == kKindPack);
    }
    if (result == FileManager::kPackMounted) {
        Log::MessageF(kLogCategoryTransfer, "Packfile : %s loaded from cache", PrintableText(m_name).GetBuffer());
        return true;
    }
    // This is what separates a final refusal from waiting: GetReceiveProgress reads the count
    // after Install returns false and reports -2.
    m_received.store(kReceivedFailed, std::memory_order_release);
    if (result == FileManager::kPackHoldsGame) {
        Log::MessageF(kLogCategoryTransfer, "Packfile failed : %s contains a Game.", PrintableText(m_name).GetBuffer());
    } else {
        Log::MessageF(kLogCategoryTransfer, "Packfile : %s failed to load from cache",
                      PrintableText(m_name).GetBuffer());
    }
    return false;
}

// --- The current entry's table ---

CacheFileEntry* CacheEntry::GetFileEntryAt(uint32_t index) const {
    return index < m_files.GetCount() ? m_files.GetValueAt(index) : nullptr;
}

CacheFileEntry* CacheEntry::FindFileEntry(const String& name) const {
    uint32_t index;
    return m_files.Find(name, index) ? m_files.GetValueAt(index) : nullptr;
}

bool CacheEntry::AddFileEntry(CacheFileEntry* entry) {
    // Ownership passes to the table only when this returns true; after false the caller still has
    // to dispose of the entry.
    return entry != nullptr && m_files.Add(entry->GetName(), entry);
}

bool CacheEntry::RemoveFileEntry(const String& name) {
    uint32_t index;
    if (!m_files.Find(name, index)) return false;
    // The pointer is fetched before RemoveAt, which invalidates the index. The name may be the
    // entry's own text, so it must not be used after Destroy.
    CacheFileEntry* entry = m_files.GetValueAt(index);
    m_files.RemoveAt(index);
    CacheFileEntry::Destroy(entry);
    return true;
}

void CacheEntry::ClearFileEntries() {
    for (uint32_t i = 0; i < m_files.GetCount(); ++i) CacheFileEntry::Destroy(m_files.GetValueAt(i));
    m_files.Clear();
}

}  // namespace ClientCore
}  // namespace Nalvora
