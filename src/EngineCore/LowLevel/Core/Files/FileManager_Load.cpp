// FileManager preloading: queueing and cancelling loads, the memory budget with its reservations and
// eviction, the loaded files that File opens, the worker's size look-up and read, and the hand-over of
// finished loads into the loaded table.
#include "EngineCore/LowLevel/Core/Files/FileManager.h"

#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/System/CoreHost.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kHighestUseCount = 255;

}  // namespace

// --- Queueing and looking up (main thread) ---

bool FileManager::PreloadFile(const String& path) {
    EnsureStarted();
    const String relative = MakeRelative(path);
    // A preload always reads the file again.
    if (IsFileLoaded(relative)) {
        UnloadFile(relative);
        m_missing.Remove(relative);
    }
    if (!IsFileQueued(relative)) {
        if (m_loadQueue.IsFull()) return false;
        FileEntry* entry = CreateFileEntry(relative);
        if (entry == nullptr) return false;
        m_loadQueueLock.Lock();
        m_loadQueue.Push(entry);
        m_loadQueueLock.Unlock();
    }
    WakeWorker();
    return true;
}

// The main thread is the only one that changes the queue, so its own searches need no lock.
FileManager::FileEntry* FileManager::FindQueuedRequest(const String& path) const {
    return FindInQueue(m_loadQueue, path);
}

FileManager::FileEntry* FileManager::FindFileEntry(const String& path) const {
    return FindFinished(m_loaded, m_currentLoad, path);
}

bool FileManager::IsFileLoaded(const String& path) const { return FindFileEntry(path) != nullptr; }

bool FileManager::IsFileQueued(const String& path) const {
    return IsPending(m_loadQueue, m_loaded, m_currentLoad, path);
}

bool FileManager::CancelPreload(const String& path) {
    const String relative = MakeRelative(path);
    if (m_currentLoad != nullptr && IsSamePath(m_currentLoad, relative)) {
        SetCurrentLoad(nullptr);
        return false;
    }
    m_loadQueueLock.Lock();
    FileEntry* found = nullptr;
    for (uint32_t i = 0; i < m_loadQueue.GetCount() && found == nullptr; ++i) {
        FileEntry* entry = *m_loadQueue.GetAt(i);
        if (!(entry->flags & FileEntry::kFlagCancelled) && IsSamePath(entry, relative)) found = entry;
    }
    if (found != nullptr) {
        if (!(found->flags & FileEntry::kFlagCallerOwned)) ReleaseReservation(found);
        found->flags |= FileEntry::kFlagCancelled;
    }
    m_loadQueueLock.Unlock();
    return found != nullptr;
}

bool FileManager::UnloadFile(const String& path) {
    if (path.IsEmpty()) {
        // Eviction: the opened entry with the lowest use count; never one never opened or caller-owned.
        if (m_memoryLimit == 0 || m_loaded.GetCount() == 0) return false;
        FileEntry* winner = nullptr;
        uint32_t lowest = kHighestUseCount;
        for (uint32_t i = 0; i < m_loaded.GetCount(); ++i) {
            FileEntry* entry = m_loaded.GetValueAt(i);
            if (entry == m_currentLoad || !(entry->flags & FileEntry::kFlagDone) ||
                (entry->flags & FileEntry::kFlagCallerOwned) || entry->useCount < 1 || entry->useCount > lowest) {
                continue;
            }
            winner = entry;
            lowest = entry->useCount;
            if (lowest == 1) break;
        }
        if (winner == nullptr) return false;
        const String winnerPath = winner->path;
        return UnloadFile(winnerPath);
    }

    const String relative = MakeRelative(path);
    if (m_currentLoad != nullptr && IsSamePath(m_currentLoad, relative)) SetCurrentLoad(nullptr);
    uint32_t index;
    if (!m_loaded.Find(relative, index)) return false;
    FileEntry* entry = m_loaded.GetValueAt(index);
    m_loaded.RemoveAt(index);
    if (entry->flags & FileEntry::kFlagCallerOwned) return true;
    const uint32_t capacity = entry->data.GetCapacity();
    if (m_reservedTotal >= capacity) m_reservedTotal -= capacity;
    DestroyFileEntry(entry);
    return true;
}

bool FileManager::OpenLoadedFile(const String& path, File& file, uint32_t offset, uint32_t length) {
    FileEntry* entry = FindFileEntry(path);
    if (entry == nullptr || (entry->flags & FileEntry::kFlagFailed)) return false;
    const uint32_t size = entry->data.GetSize();
    if (offset > size) return false;
    uint32_t count = size - offset;
    if (length != 0 && length < count) count = length;
    Buffer& content = file.GetBuffer();
    content.Clear(false);
    if (!content.AddData(count, entry->data.GetData() + offset)) return false;
    if (m_memoryLimit != 0) {
        if (entry->useCount < kHighestUseCount) ++entry->useCount;
    } else {
        // Without a budget a preloaded file serves one open.
        const String entryPath = entry->path;
        UnloadFile(entryPath);
    }
    return true;
}

bool FileManager::KeepsDiskFiles() const {
    return m_memoryLimit != 0 && CoreHost::Get().GetClientKind() == 1;
}

// --- The memory budget ---

bool FileManager::SetFileData(const String& path, uint32_t size, const uint8_t* bytes, bool evictable) {
    if (evictable && m_memoryLimit == 0) return false;
    // A queued request is also read by the worker's size look-up.
    m_loadQueueLock.Lock();
    FileEntry* entry = FindQueuedRequest(path);
    if (entry == nullptr) entry = FindFileEntry(path);
    const bool isFilled = entry != nullptr && FillEntry(entry, size, bytes, evictable);
    m_loadQueueLock.Unlock();
    return isFilled;
}

bool FileManager::FillEntry(FileEntry* entry, uint32_t size, const uint8_t* bytes, bool evictable) {
    if (size == 0 || size >= m_sizeLimit) {
        entry->flags |= FileEntry::kFlagFailed;
        return false;
    }
    // Count 0 also keeps this entry out of the eviction below.
    entry->useCount = 0;
    while (m_memoryLimit != 0 && static_cast<uint64_t>(m_reservedTotal) + size > m_memoryLimit) {
        if (!UnloadFile(String())) break;
    }
    // The total before this file is compared, so one file may pass the limit.
    if (m_memoryLimit != 0 && m_reservedTotal >= m_memoryLimit) {
        entry->flags &= ~FileEntry::kFlagFailed;
        return false;
    }
    const uint32_t oldCapacity = entry->data.GetCapacity();
    entry->data.Clear(false);
    // Exactly the size: the worker reads a reserved entry when its capacity equals its size.
    if (!entry->data.SetCapacity(size)) return false;
    m_reservedTotal = m_reservedTotal - (m_reservedTotal >= oldCapacity ? oldCapacity : m_reservedTotal) + size;
    entry->useCount = evictable ? 1 : 0;
    if (bytes != nullptr) {
        entry->flags |= FileEntry::kFlagDone;
        entry->data.AddData(size, bytes);
    } else {
        entry->flags &= ~FileEntry::kFlagDone;
    }
    entry->flags &= ~FileEntry::kFlagFailed;
    return true;
}

void FileManager::ReleaseReservation(FileEntry* entry) {
    const uint32_t capacity = entry->data.GetCapacity();
    if (capacity != 0) {
        if (m_reservedTotal >= capacity) m_reservedTotal -= capacity;
        entry->data.Clear(true);
    }
    if (entry->flags & FileEntry::kFlagReserved) {
        entry->flags &= ~FileEntry::kFlagReserved;
        if (m_outstandingReservations > 0) --m_outstandingReservations;
    }
}

void FileManager::SetCurrentLoad(FileEntry* entry) {
    m_currentLoadLock.Lock();
    m_currentLoad = entry;
    m_currentLoadLock.Unlock();
}

// --- Hand-over (main thread, Update) ---

void FileManager::UpdateReservations() {
    if (m_loadQueue.IsEmpty() || m_outstandingReservations >= kReservationLimit) return;
    m_loadQueueLock.Lock();
    for (uint32_t i = 0; i < m_loadQueue.GetCount() && m_outstandingReservations < kReservationLimit; ++i) {
        FileEntry* entry = *m_loadQueue.GetAt(i);
        const uint32_t blocking = FileEntry::kFlagCancelled | FileEntry::kFlagFailed | FileEntry::kFlagReserved;
        if (entry->size == 0 || (entry->flags & blocking) || entry->size == entry->data.GetCapacity()) continue;
        if (entry->size == kSizeNotFound) {
            entry->flags |= FileEntry::kFlagFailed;
            continue;
        }
        // A refusal for memory is tried again at the next Update; one for size has set failed.
        if (FillEntry(entry, entry->size, nullptr, false)) {
            if (entry->storedSize != 0) entry->work.Reserve(entry->storedSize);
            entry->flags |= FileEntry::kFlagReserved;
            ++m_outstandingReservations;
        }
    }
    m_loadQueueLock.Unlock();
}

void FileManager::HandOverLoads() {
    if (m_currentLoad != nullptr) {
        FileEntry* entry = m_currentLoad;
        bool isDone = false;
        // The worker holds the lock for the whole read: a busy lock means not done yet.
        if (m_currentLoadLock.TryLock()) {
            isDone = (entry->flags & FileEntry::kFlagDone) != 0;
            if (isDone) {
                entry->work.Clear(true);
                m_currentLoad = nullptr;
            }
            m_currentLoadLock.Unlock();
        }
        if (!isDone) return;
        if (entry->flags & FileEntry::kFlagFailed) {
            // Not delivered whole (a pack refused the entry, the file changed): missing, never an empty file.
            const String entryPath = entry->path;
            UnloadFile(entryPath);
            MarkMissing(entryPath);
        }
    }
    if (m_loadQueue.IsEmpty()) return;

    m_loadQueueLock.Lock();
    while (!m_loadQueue.IsEmpty()) {
        FileEntry* head = m_loadQueue.Peek();
        const bool isOwned = !(head->flags & FileEntry::kFlagCallerOwned);
        if (head->flags & (FileEntry::kFlagCancelled | FileEntry::kFlagFailed)) {
            if (!(head->flags & FileEntry::kFlagCancelled)) MarkMissing(head->path);
            ReleaseReservation(head);
            m_loadQueue.Pop();
            if (isOwned) DestroyFileEntry(head);
            continue;
        }
        // Not looked up or not reserved yet: it and everything behind it wait.
        if (head->size == 0 || head->size != head->data.GetCapacity()) break;
        uint32_t index;
        if (m_loaded.Find(head->path, index)) {
            const String headPath = head->path;
            UnloadFile(headPath);
        }
        m_loaded.Add(head->path, head);
        if (head->flags & FileEntry::kFlagReserved) {
            head->flags &= ~FileEntry::kFlagReserved;
            if (m_outstandingReservations > 0) --m_outstandingReservations;
        }
        m_loadQueue.Pop();
        SetCurrentLoad(head);
        break;
    }
    m_loadQueueLock.Unlock();
}

// --- The worker's load steps ---

bool FileManager::ServeLoadRequests() {
    LookUpQueuedSizes();
    if (!m_currentLoadLock.TryLock()) return true;
    FileEntry* entry = m_currentLoad;
    bool didWork = false;
    if (entry != nullptr && !(entry->flags & FileEntry::kFlagDone) && entry->size == entry->data.GetCapacity()) {
        ReadCurrentLoad(entry);
        didWork = true;
    }
    m_currentLoadLock.Unlock();
    return didWork;
}

// Pass 1: finds where each new request's file lies and how large it is. The stream of a disk file stays
// open in the entry until the read.
void FileManager::LookUpQueuedSizes() {
    m_loadQueueLock.Lock();
    const CoreHost& host = CoreHost::Get();
    const String& alternative = host.GetAlternativeRoot();
    const String& root = host.GetHomePath();
    const bool isAlternativeTried = host.GetClientKind() == 0 && !alternative.IsEmpty();
    for (uint32_t i = 0; i < m_loadQueue.GetCount() && !IsStopRequested(); ++i) {
        FileEntry* entry = *m_loadQueue.GetAt(i);
        if (entry->size != 0 || (entry->flags & FileEntry::kFlagCancelled)) continue;
        // A file being written is looked at again once the write is over.
        if (IsBeingWritten(entry->path)) continue;

        const String& path = entry->path;
        const uint32_t slash = path.Find("/");
        const String tail = slash != String::kNotFound ? path.Mid(slash + 1, String::kEnd) : String();
        String candidates[5];
        uint32_t candidateCount = 0;
        if (isAlternativeTried) candidates[candidateCount++] = alternative + path;
        candidates[candidateCount++] = root + path;
        if (slash != String::kNotFound) {
            if (isAlternativeTried) candidates[candidateCount++] = alternative + tail;
            candidates[candidateCount++] = root + tail;
        }
        candidates[candidateCount++] = path;
        for (uint32_t c = 0; c < candidateCount && entry->file == nullptr; ++c) {
            entry->file = OpenFileForReading(candidates[c].GetBuffer());
        }
        if (entry->file != nullptr) {
            entry->size = GetStreamSize(entry->file);
            if (entry->size == 0) {
                std::fclose(entry->file);
                entry->file = nullptr;
            }
        }
        if (entry->size == 0) {
            // Mounting and unmounting take this lock: the packs cannot leave while they are asked.
            m_packLookupLock.Lock();
            String working = path;
            for (uint32_t p = m_packs.GetCount(); p-- > 0 && !IsStopRequested();) {
                PakFile* pack = m_packs[p];
                if (!MapToPack(pack, working)) continue;
                if (pack->GetFileSize(working, entry->storedSize, entry->size)) break;
            }
            m_packLookupLock.Unlock();
        }
        if (entry->size == 0) entry->size = kSizeNotFound;
    }
    m_loadQueueLock.Unlock();
}

// Pass 2: reads the whole current load, from the packs when it lies in one, else from its stream. Anything
// short of exactly the size looked up fails the entry.
bool FileManager::ReadCurrentLoad(FileEntry* entry) {
    bool isDelivered = false;
    if (entry->storedSize != 0) {
        m_workerPackLock.Lock();
        String working = entry->path;
        for (uint32_t p = m_packs.GetCount(); p-- > 0 && !IsStopRequested();) {
            PakFile* pack = m_packs[p];
            if (!MapToPack(pack, working)) continue;
            if (pack->ReadEntryForWorker(working, entry->work, entry->data, 0, 0)) {
                isDelivered = true;
                break;
            }
        }
        m_workerPackLock.Unlock();
    } else if (entry->file != nullptr) {
        if (m_readBlock == nullptr) {
            m_readBlock = static_cast<uint8_t*>(Memory::Alloc(
                kReadChunkSize, kMemoryTagCache, "src/EngineCore/LowLevel/Core/Files/FileManager", __LINE__));
        }
        uint32_t offset = entry->data.GetSize();
        while (m_readBlock != nullptr && offset < entry->size) {
            const uint32_t want = entry->size - offset < kReadChunkSize ? entry->size - offset : kReadChunkSize;
            const uint32_t read = ReadFileAt(m_readBlock, 1, want, entry->file, offset);
            if (read == 0 || !entry->data.AddData(read, m_readBlock)) break;
            offset += read;
        }
        isDelivered = true;
    }
    if (entry->file != nullptr) {
        std::fclose(entry->file);
        entry->file = nullptr;
    }
    if (!isDelivered || entry->data.GetSize() != entry->size) entry->flags |= FileEntry::kFlagFailed;
    entry->flags |= FileEntry::kFlagDone;
    return isDelivered;
}

}  // namespace EngineCore
}  // namespace Nalvora
