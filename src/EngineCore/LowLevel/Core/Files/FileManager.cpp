// FileManager lifecycle: construction and destruction, request records, the worker loop with its idle
// pause, the per-frame hand-over, forgetting everything, and the log dump.
#include "EngineCore/LowLevel/Core/Files/FileManager.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/System/CoreHost.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The worker sleeps this long at the end of each turn of Run, so it makes at most about 1000 turns
// a second; the destructor passes the same step to its wait for the worker.
constexpr useconds_t kTurnSleepMicroseconds = 1000;

void DumpRule() { Log::Message(kLogCategoryNone, "========================================"); }

void DumpTitle(const char* title) {
    DumpRule();
    Log::Message(kLogCategoryNone, title);
    DumpRule();
}

// The size logged is what both buffers have reserved, not the length of the content, so a load
// whose buffer is reserved but not yet filled already shows its full reservation.
void DumpEntry(const FileManager::FileEntry* entry) {
    Log::MessageF(kLogCategoryNone, "%s\t\t\tAlloc size : %d", PrintableText(entry->path).GetBuffer(),
                  static_cast<int>(entry->data.GetCapacity() + entry->work.GetCapacity()));
}

// The installed FileManager: set on the main thread, read by PakFile wherever a pack closes.
std::atomic<FileManager*> g_installed{nullptr};

}  // namespace

FileManager::FileManager()
    : m_loadQueue(kQueueCapacity),
      m_validationQueue(kQueueCapacity),
      m_writeQueue(kQueueCapacity),
      m_currentLoad(nullptr),
      m_currentValidation(nullptr),
      m_currentWrite(nullptr),
      m_isWriteDone(false),
      m_isWriteFailed(false),
      m_writeError(0),
      m_reservedTotal(0),
      m_outstandingReservations(0),
      m_memoryLimit(kDefaultMemoryLimit),
      m_sizeLimit(kDefaultSizeLimit),
      m_streamChunkSize(kDefaultStreamChunkSize),
      m_isIdleResetRequested(false),
      m_readBlock(nullptr) {
    SetName("FileManagerThread");
    SetPriority(-0.5f);
    SetGroup(1);
}

FileManager::~FileManager() {
    // The worker must have stopped before anything below is torn down: its steps use the same
    // records, tables and read block, and several of the loops here walk them without a lock.
    StopAndWaitUntilIdle(kTurnSleepMicroseconds);

    UnmountAllPacks(true);

    SetCurrentValidation(nullptr);
    for (uint32_t i = 0; i < m_validated.GetCount(); ++i) DestroyFileEntry(m_validated.GetValueAt(i));
    m_validated.Clear(true);
    for (uint32_t i = 0; i < m_validationQueue.GetCount(); ++i) DestroyFileEntry(*m_validationQueue.GetAt(i));
    m_validationQueue.Clear();

    // Only the pointer is dropped here. The current load's record can also be in the loaded table,
    // so the loop below is what destroys it.
    SetCurrentLoad(nullptr);
    m_loadQueueLock.Lock();
    for (uint32_t i = 0; i < m_loaded.GetCount(); ++i) {
        FileEntry* entry = m_loaded.GetValueAt(i);
        if (!(entry->flags & FileEntry::kFlagCallerOwned)) DestroyFileEntry(entry);
    }
    m_loaded.Clear(true);
    for (uint32_t i = 0; i < m_loadQueue.GetCount(); ++i) {
        FileEntry* entry = *m_loadQueue.GetAt(i);
        if (!(entry->flags & FileEntry::kFlagCallerOwned)) DestroyFileEntry(entry);
    }
    m_loadQueue.Clear();
    m_missing.Clear(true);
    m_loadQueueLock.Unlock();

    m_currentWriteLock.Lock();
    // No table holds the current write, so its pointer is saved before it is cleared; otherwise a
    // record owned by this object would leak.
    FileEntry* current = m_currentWrite;
    SetCurrentWrite(nullptr);
    if (current != nullptr && !(current->flags & FileEntry::kFlagCallerOwned)) DestroyFileEntry(current);
    m_writeQueueLock.Lock();
    for (uint32_t i = 0; i < m_writeQueue.GetCount(); ++i) {
        FileEntry* entry = *m_writeQueue.GetAt(i);
        if (entry != nullptr && !(entry->flags & FileEntry::kFlagCallerOwned)) DestroyFileEntry(entry);
    }
    m_writeQueue.Clear();
    m_writeQueueLock.Unlock();
    m_currentWriteLock.Unlock();

    ClearStreamingFiles(true);
    if (m_readBlock != nullptr) Memory::Free(m_readBlock, kReadChunkSize, kMemoryTagCache);
}

void FileManager::SetLimitsForTests(uint32_t memoryLimit, uint32_t sizeLimit, uint32_t streamChunkSize) {
    m_memoryLimit = memoryLimit;
    m_sizeLimit = sizeLimit;
    m_streamChunkSize = streamChunkSize;
}

void FileManager::Install(FileManager* fileManager) {
    g_installed.store(fileManager);
    File::SetSourceProvider(fileManager);
}

FileManager* FileManager::GetInstalled() { return g_installed.load(); }

// --- Records ---

FileManager::FileEntry* FileManager::CreateFileEntry(const String& path) {
    FileEntry* entry = Memory::New<FileEntry>(kMemoryTagCache);
    if (entry == nullptr) return nullptr;
    entry->path = path;
    // FileEntry gives its scalar fields no initial values, so each one is set by hand here; a
    // scalar added to the struct needs its own line too.
    entry->flags = 0;
    entry->argument = 0;
    entry->error = 0;
    entry->file = nullptr;
    entry->size = 0;
    entry->storedSize = 0;
    entry->useCount = 0;
    return entry;
}

void FileManager::DestroyFileEntry(FileEntry* entry) {
    if (entry == nullptr) return;
    // A load destroyed before its read has finished can still have its stream open, and the record
    // holds the pointer needed to close it.
    if (entry->file != nullptr) std::fclose(entry->file);
    Memory::Delete(kMemoryTagCache, entry);
}

// --- Helpers ---

String FileManager::MakeRelative(const String& path) {
    const CoreHost& host = CoreHost::Get();
    const String& alternative = host.GetAlternativeRoot();
    // The alternative root is tried first, which matters when it lies inside the home path: with
    // home "/d/" and alternative "/d/x/", "/d/x/a" becomes "a" and not "x/a". A path under neither
    // root comes back unchanged.
    if (!alternative.IsEmpty() && path.BeginsWith(alternative)) return path.Mid(alternative.GetLength(), String::kEnd);
    const String& root = host.GetHomePath();
    if (!root.IsEmpty() && path.BeginsWith(root)) return path.Mid(root.GetLength(), String::kEnd);
    return path;
}

bool FileManager::IsSamePath(const FileEntry* entry, const String& path) {
    // The lengths are compared first, so memcmp never reads past the shorter path. The match is
    // byte for byte, hence case-sensitive, and a null entry matches nothing.
    return entry != nullptr && entry->path.GetLength() == path.GetLength() &&
           std::memcmp(entry->path.GetBuffer(), path.GetBuffer(), path.GetLength()) == 0;
}

FileManager::FileEntry* FileManager::FindInQueue(const EntryQueue& queue, const String& path) {
    const String relative = MakeRelative(path);
    // Counting down finds the newest request first. The test comes before the decrement, so a
    // count of 3 visits 2, 1 and 0, and an empty queue ends at once without using a wrapped index.
    for (uint32_t i = queue.GetCount(); i-- > 0;) {
        FileEntry* entry = *queue.GetAt(i);
        // The flags are read before IsSamePath tests for null, so the queue passed in must have no
        // null slots; the write queue can have them and does not qualify.
        if (!(entry->flags & FileEntry::kFlagCancelled) && IsSamePath(entry, relative)) return entry;
    }
    return nullptr;
}

FileManager::FileEntry* FileManager::FindFinished(const EntryTable& table, const FileEntry* current,
                                                  const String& path) {
    uint32_t index;
    if (!table.Find(MakeRelative(path), index)) return nullptr;
    FileEntry* entry = table.GetValueAt(index);
    // The pointer comparison comes first so that the flags of the entry the worker is busy with
    // are not even read.
    if (entry == current || !(entry->flags & FileEntry::kFlagDone)) return nullptr;
    return entry;
}

bool FileManager::IsPending(const EntryQueue& queue, const EntryTable& table, const FileEntry* current,
                            const String& path) {
    // A queued request decides the answer alone, even if a finished copy is still in the table.
    // Without one, a path found in the table is pending exactly when FindFinished would return
    // null for it.
    if (FindInQueue(queue, path) != nullptr) return true;
    uint32_t index;
    if (!table.Find(MakeRelative(path), index)) return false;
    const FileEntry* entry = table.GetValueAt(index);
    return entry == current || !(entry->flags & FileEntry::kFlagDone);
}

void FileManager::WakeWorker() {
    EnsureStarted();
    // The worker restarts its idle time and withdraws a pause it may be about to take (see Run).
    m_isIdleResetRequested.store(true);
    // The flag has to be set before this call. In the other order the worker could ask for its
    // pause after Resume, still find the flag clear in Run, and stay paused with a request
    // waiting.
    Resume();
}

void FileManager::MarkMissing(const String& path) {
    uint32_t index;
    // The path is stored as given, while IsFileMissing and ForgetMissingFile look up the relative
    // form, so callers must pass a path that is already relative. The look-up first keeps a path
    // from being added twice.
    if (!m_missing.Find(path, index)) m_missing.Add(path, true);
}

bool FileManager::IsFileMissing(const String& path) const {
    uint32_t index;
    return m_missing.Find(MakeRelative(path), index);
}

bool FileManager::ForgetMissingFile(const String& path) { return m_missing.Remove(MakeRelative(path)); }

// --- The worker ---

int FileManager::Run() {
    m_idleTimer.Reset();
    while (!IsStopRequested()) {
        bool didWork = false;
        // The stop request is tested again before each step, so a stop that arrives during a long
        // read takes effect before the next step begins, not only at the next turn.
        if (!IsStopRequested() && ServeLoadRequests()) didWork = true;
        if (!IsStopRequested() && ValidateCurrentRequest()) didWork = true;
        if (!IsStopRequested() && WriteCurrentRequest()) didWork = true;
        // Streaming never counts as work: an engine that only streams still pauses the idle worker, and
        // every AddStreamingFile wakes it again.
        if (!IsStopRequested()) ServeStreamingFiles();
        usleep(kTurnSleepMicroseconds);

        // The exchange stands on the left so that the flag is consumed even in a turn that did
        // work; after didWork it would be skipped, stay set and restart the idle time once more in
        // a later turn.
        if (m_isIdleResetRequested.exchange(false) || didWork) {
            m_idleTimer.Reset();
        } else {
            m_idleTimer.Update();
            if (m_idleTimer.GetElapsed() > kIdlePauseSeconds) {
                RequestPause();
                // A request queued after the idle test above: its wake-up came before this pause request
                // could be withdrawn, so withdraw it here.
                if (m_isIdleResetRequested.load()) Resume();
            }
        }
        // The pause is taken here, between turns, when no step is halfway through a request.
        CheckPause();
    }
    return 0;
}

// --- The per-frame hand-over ---

void FileManager::Update() {
    UpdateReservations();
    HandOverLoads();
    HandOverValidations();
    HandOverWrites();
}

void FileManager::ClearAll() {
    // Unlike in the destructor, the worker may be running. The current pointers are therefore
    // taken from it first, before the records they point to are destroyed below.
    SetCurrentLoad(nullptr);
    m_currentValidationLock.Lock();
    m_currentValidation = nullptr;
    m_currentValidationLock.Unlock();
    m_currentWriteLock.Lock();
    FileEntry* write = m_currentWrite;
    SetCurrentWrite(nullptr);
    // Both flags describe the current write, so they are reset together with its pointer under the
    // same lock; a leftover value would be taken as the result of the next write.
    m_isWriteDone.store(false);
    m_isWriteFailed.store(false);
    m_currentWriteLock.Unlock();
    // With the pointer cleared under the lock, the worker can no longer reach this record, so it
    // can be destroyed after unlocking.
    if (write != nullptr && !(write->flags & FileEntry::kFlagCallerOwned)) DestroyFileEntry(write);

    ClearStreamingFiles(false);

    for (uint32_t i = 0; i < m_loaded.GetCount(); ++i) {
        FileEntry* entry = m_loaded.GetValueAt(i);
        if (!(entry->flags & FileEntry::kFlagCallerOwned)) DestroyFileEntry(entry);
    }
    m_loaded.Clear(false);
    // The worker's size look-up walks the load queue under its lock.
    m_loadQueueLock.Lock();
    for (uint32_t i = 0; i < m_loadQueue.GetCount(); ++i) {
        FileEntry* entry = *m_loadQueue.GetAt(i);
        if (!(entry->flags & FileEntry::kFlagCallerOwned)) DestroyFileEntry(entry);
    }
    m_loadQueue.Clear();
    m_loadQueueLock.Unlock();

    for (uint32_t i = 0; i < m_validated.GetCount(); ++i) {
        FileEntry* entry = m_validated.GetValueAt(i);
        if (!(entry->flags & FileEntry::kFlagCallerOwned)) DestroyFileEntry(entry);
    }
    m_validated.Clear(false);
    for (uint32_t i = 0; i < m_validationQueue.GetCount(); ++i) DestroyFileEntry(*m_validationQueue.GetAt(i));
    m_validationQueue.Clear();

    m_writeQueueLock.Lock();
    for (uint32_t i = 0; i < m_writeQueue.GetCount(); ++i) {
        FileEntry* entry = *m_writeQueue.GetAt(i);
        // Cancelled writes leave null slots in this queue, which is why this loop tests for null
        // and the load loop does not.
        if (entry != nullptr && !(entry->flags & FileEntry::kFlagCallerOwned)) DestroyFileEntry(entry);
    }
    m_writeQueue.Clear();
    m_writeQueueLock.Unlock();

    // The queue and table these totals measure are now empty. With the default 32 MiB limit, 20
    // MiB left counted here would leave new loads only 12 MiB.
    m_reservedTotal = 0;
    m_outstandingReservations = 0;
}

void FileManager::Dump() {
    DumpTitle("Waiting for Preload :");
    // Each lock in this method is released before the next one is taken, so the dump never holds
    // two of them and the lock order does not come into play.
    m_loadQueueLock.Lock();
    for (uint32_t i = 0; i < m_loadQueue.GetCount(); ++i) DumpEntry(*m_loadQueue.GetAt(i));
    m_loadQueueLock.Unlock();
    // The worker holds this lock while it reads, so the dump may wait here for a read to end; in
    // return the buffers do not change while they are logged.
    m_currentLoadLock.Lock();
    if (m_currentLoad != nullptr) {
        DumpTitle("Current :");
        DumpEntry(m_currentLoad);
    }
    m_currentLoadLock.Unlock();
    DumpTitle("Preloaded file :");
    // An unfinished current load can be listed a second time here, since its entry may already be
    // in the table.
    for (uint32_t i = 0; i < m_loaded.GetCount(); ++i) DumpEntry(m_loaded.GetValueAt(i));

    DumpTitle("Waiting for Validate :");
    for (uint32_t i = 0; i < m_validationQueue.GetCount(); ++i) {
        Log::Message(kLogCategoryNone, PrintableText((*m_validationQueue.GetAt(i))->path).GetBuffer());
    }
    m_currentValidationLock.Lock();
    if (m_currentValidation != nullptr) {
        DumpTitle("Current :");
        Log::Message(kLogCategoryNone, PrintableText(m_currentValidation->path).GetBuffer());
    }
    m_currentValidationLock.Unlock();
    DumpTitle("Validated file :");
    for (uint32_t i = 0; i < m_validated.GetCount(); ++i) {
        Log::Message(kLogCategoryNone, PrintableText(m_validated.GetValueAt(i)->path).GetBuffer());
    }
    // What is listed under this title is the table filled by MarkMissing. Only the keys matter, as
    // MarkMissing stores true for each path.
    DumpTitle("Rejected file :");
    for (uint32_t i = 0; i < m_missing.GetCount(); ++i) {
        Log::MessageF(kLogCategoryNone, "%s", PrintableText(m_missing.GetKeyAt(i)).GetBuffer());
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
