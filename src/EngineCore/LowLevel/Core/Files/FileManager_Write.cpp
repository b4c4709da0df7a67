// FileManager asynchronous writes and pack-file checks: queueing, cancelling and looking up both request
// kinds, the worker's write and check steps, and their hand-over in Update.
#include "EngineCore/LowLevel/Core/Files/FileManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kWriteStateFlags = FileManager::FileEntry::kFlagDone | FileManager::FileEntry::kFlagCallerOwned |
                                      FileManager::FileEntry::kFlagReadyToWrite |
                                      FileManager::FileEntry::kFlagFailed;

// Writes the bytes to the descriptor, at its position or (positional) from the file's start, in pieces of
// `piece` bytes: the kernel takes those much faster than one huge write. 0, or the errno of the failure.
int WriteAll(int descriptor, const uint8_t* bytes, uint32_t size, bool positional, uint32_t piece) {
    off_t offset = 0;
    for (uint32_t left = size; left > 0;) {
        const size_t count = left < piece ? left : piece;
        const ssize_t written = positional ? pwrite(descriptor, bytes, count, offset) : write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        // A device that takes nothing and gives no reason is full.
        if (written == 0) return ENOSPC;
        bytes += written;
        offset += written;
        left -= static_cast<uint32_t>(written);
    }
    return 0;
}

}  // namespace

String FileManager::DescribeWriteError(int32_t error) {
    char text[128];
    std::snprintf(text, sizeof(text), "%s", std::strerror(error));
    if (text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return String(text);
}

// --- Writes (main thread) ---

FileManager::FileEntry* FileManager::FindQueuedWrite(const String& path) const {
    for (uint32_t i = m_writeQueue.GetCount(); i-- > 0;) {
        FileEntry* entry = *m_writeQueue.GetAt(i);
        if (entry != nullptr && IsSamePath(entry, path)) return entry;
    }
    return nullptr;
}

bool FileManager::IsWriteQueued(const String& path) const {
    return FindQueuedWrite(path) != nullptr || IsSamePath(m_currentWrite, path);
}

bool FileManager::QueueWrite(const String& path) {
    EnsureStarted();
    if (FindQueuedWrite(path) == nullptr && !IsSamePath(m_currentWrite, path)) {
        if (m_writeQueue.IsFull()) return false;
        FileEntry* entry = CreateFileEntry(path);
        if (entry == nullptr) return false;
        m_writeQueueLock.Lock();
        m_writeQueue.Push(entry);
        m_writeQueueLock.Unlock();
    }
    WakeWorker();
    return true;
}

bool FileManager::QueueWriteData(const String& path, const Buffer& data) {
    EnsureStarted();
    FileEntry* queued = FindQueuedWrite(path);
    if (queued != nullptr && !(queued->flags & FileEntry::kFlagCallerOwned)) {
        // The worker only touches a request once it is the current write: the queued bytes are replaced.
        Buffer copy;
        if (!copy.AppendBuffer(data)) return false;
        queued->data.Clear(true);
        queued->data.AppendBuffer(copy);
        queued->flags |= FileEntry::kFlagReadyToWrite;
    } else {
        // None queued (or only the caller's record, or the write in progress): these bytes are written
        // after what is ahead of them.
        if (m_writeQueue.IsFull()) return false;
        FileEntry* entry = CreateFileEntry(path);
        if (entry == nullptr) return false;
        if (!entry->data.AppendBuffer(data)) {
            DestroyFileEntry(entry);
            return false;
        }
        entry->flags |= FileEntry::kFlagReadyToWrite;
        m_writeQueueLock.Lock();
        m_writeQueue.Push(entry);
        m_writeQueueLock.Unlock();
    }
    WakeWorker();
    return true;
}

bool FileManager::QueueWriteRequest(FileEntry* request) {
    EnsureStarted();
    if (request == nullptr || m_writeQueue.IsFull()) return false;
    request->flags = (request->flags & ~kWriteStateFlags) | FileEntry::kFlagCallerOwned | FileEntry::kFlagReadyToWrite;
    request->error = 0;
    m_writeQueueLock.Lock();
    m_writeQueue.Push(request);
    m_writeQueueLock.Unlock();
    WakeWorker();
    return true;
}

bool FileManager::CancelWrite(const String& path) {
    if (IsSamePath(m_currentWrite, path)) {
        // Waits for a write in progress; the request goes, and so does its done state.
        m_currentWriteLock.Lock();
        FileEntry* current = m_currentWrite;
        SetCurrentWrite(nullptr);
        m_isWriteDone.store(false);
        m_isWriteFailed.store(false);
        m_currentWriteLock.Unlock();
        if (current != nullptr && !(current->flags & FileEntry::kFlagCallerOwned)) DestroyFileEntry(current);
    }
    for (uint32_t i = 0; i < m_writeQueue.GetCount(); ++i) {
        FileEntry** slot = m_writeQueue.GetAt(i);
        if (*slot == nullptr || !IsSamePath(*slot, path)) continue;
        FileEntry* entry = *slot;
        m_writeQueueLock.Lock();
        *slot = nullptr;
        m_writeQueueLock.Unlock();
        if (!(entry->flags & FileEntry::kFlagCallerOwned)) DestroyFileEntry(entry);
        return true;
    }
    return false;
}

void FileManager::SetCurrentWrite(FileEntry* entry) {
    m_writeQueueLock.Lock();
    m_currentWrite = entry;
    m_writeQueueLock.Unlock();
}

// Worker: whether a write of the path is queued or in progress (its load waits).
bool FileManager::IsBeingWritten(const String& path) {
    m_writeQueueLock.Lock();
    bool isWritten = IsSamePath(m_currentWrite, path);
    for (uint32_t i = 0; i < m_writeQueue.GetCount() && !isWritten; ++i) {
        isWritten = IsSamePath(*m_writeQueue.GetAt(i), path);
    }
    m_writeQueueLock.Unlock();
    return isWritten;
}

// --- The worker's write step ---

// The request's flags belong to the main thread (a caller-owned record is watched by its owner): the
// worker reports the outcome through the write-done and write-failed states, which the hand-over applies.
bool FileManager::WriteCurrentRequest() {
    m_currentWriteLock.Lock();
    FileEntry* entry = m_currentWrite;
    bool didWork = false;
    if (entry != nullptr && !m_isWriteDone.load() && (entry->flags & FileEntry::kFlagReadyToWrite) &&
        !entry->path.IsEmpty()) {
        // Appended, written over from the start (the file must be there), or made anew.
        const bool isInPlace = (entry->flags & FileEntry::kFlagWriteInPlace) != 0;
        int mode = O_WRONLY | O_CLOEXEC;
        if (!isInPlace) mode |= O_CREAT | (entry->argument != 0 ? O_APPEND : O_TRUNC);
        const int descriptor = open(entry->path.GetBuffer(), mode, 0666);
        int error = descriptor < 0 ? errno : 0;
        if (descriptor >= 0) {
            error = WriteAll(descriptor, entry->data.GetData(), entry->data.GetSize(), isInPlace, kReadChunkSize);
            if (close(descriptor) != 0 && error == 0 && errno != EINTR) error = errno;
        }
        if (error != 0) {
            Log::WarningF(kLogCategoryLoadSave, "FileManager: could not write file '%s': %s",
                          PrintableText(entry->path).GetBuffer(), DescribeWriteError(error).GetBuffer());
        }
        m_writeError.store(error);
        m_isWriteFailed.store(error != 0);
        m_isWriteDone.store(true);
        didWork = true;
    }
    m_currentWriteLock.Unlock();
    return didWork;
}

// --- Write hand-over (Update) ---

void FileManager::HandOverWrites() {
    if (m_currentWrite != nullptr) {
        if (!m_isWriteDone.load()) return;
        m_currentWriteLock.Lock();
        FileEntry* entry = m_currentWrite;
        SetCurrentWrite(nullptr);
        entry->flags &= ~FileEntry::kFlagReadyToWrite;
        if (m_isWriteFailed.load()) entry->flags |= FileEntry::kFlagFailed;
        entry->error = m_writeError.load();
        m_isWriteDone.store(false);
        m_isWriteFailed.store(false);
        m_writeError.store(0);
        if (entry->flags & FileEntry::kFlagCallerOwned) {
            // The caller watches its record: done when written, failed otherwise.
            if (!(entry->flags & FileEntry::kFlagFailed)) entry->flags |= FileEntry::kFlagDone;
        }
        m_currentWriteLock.Unlock();
        if (!(entry->flags & FileEntry::kFlagCallerOwned)) DestroyFileEntry(entry);
    }
    while (!m_writeQueue.IsEmpty()) {
        FileEntry* head = m_writeQueue.Peek();
        if (head != nullptr && !(head->flags & FileEntry::kFlagReadyToWrite)) return;
        m_currentWriteLock.Lock();
        m_writeQueueLock.Lock();
        m_writeQueue.Pop();
        m_writeQueueLock.Unlock();
        if (head != nullptr) SetCurrentWrite(head);
        m_currentWriteLock.Unlock();
        if (head == nullptr) continue;
        // The worker may have paused while the request waited to be ready: it is woken for it.
        WakeWorker();
        return;
    }
}

// --- Pack-file checks (main thread; paths made relative) ---

FileManager::FileEntry* FileManager::FindQueuedValidation(const String& path) const {
    return FindInQueue(m_validationQueue, path);
}

FileManager::FileEntry* FileManager::FindValidatedEntry(const String& path) const {
    return FindFinished(m_validated, m_currentValidation, path);
}

bool FileManager::IsFileValidated(const String& path) const { return FindValidatedEntry(path) != nullptr; }

bool FileManager::IsFileValidating(const String& path) const {
    return IsPending(m_validationQueue, m_validated, m_currentValidation, path);
}

void FileManager::SetCurrentValidation(FileEntry* entry) {
    m_currentValidationLock.Lock();
    m_currentValidation = entry;
    m_currentValidationLock.Unlock();
}

bool FileManager::QueueValidation(const String& path, uint16_t argument) {
    EnsureStarted();
    const String relative = MakeRelative(path);
    // A new check always runs again.
    if (IsFileValidated(relative)) {
        UnloadValidatedFile(relative);
        m_missing.Remove(relative);
    }
    if (!IsFileValidating(relative)) {
        if (m_validationQueue.IsFull()) return false;
        FileEntry* entry = CreateFileEntry(relative);
        if (entry == nullptr) return false;
        entry->argument = argument;
        m_validationQueue.Push(entry);
    }
    WakeWorker();
    return true;
}

bool FileManager::CancelValidation(const String& path) {
    if (path.IsEmpty()) return false;
    const String relative = MakeRelative(path);
    if (IsSamePath(m_currentValidation, relative)) {
        SetCurrentValidation(nullptr);
        return false;
    }
    for (uint32_t i = 0; i < m_validationQueue.GetCount(); ++i) {
        FileEntry* entry = *m_validationQueue.GetAt(i);
        if (!(entry->flags & FileEntry::kFlagCancelled) && IsSamePath(entry, relative)) {
            entry->flags |= FileEntry::kFlagCancelled;
            return true;
        }
    }
    return false;
}

bool FileManager::UnloadValidatedFile(const String& path) {
    if (path.IsEmpty()) return false;
    const String relative = MakeRelative(path);
    if (IsSamePath(m_currentValidation, relative)) SetCurrentValidation(nullptr);
    uint32_t index;
    if (!m_validated.Find(relative, index)) return false;
    FileEntry* entry = m_validated.GetValueAt(index);
    m_validated.RemoveAt(index);
    DestroyFileEntry(entry);
    return true;
}

// --- The worker's check step ---

bool FileManager::ValidateCurrentRequest() {
    if (!m_currentValidationLock.TryLock()) return false;
    FileEntry* entry = m_currentValidation;
    bool didWork = false;
    if (entry != nullptr && !(entry->flags & FileEntry::kFlagDone)) {
        if (PakFile::ValidateFile(entry->path, 0, entry->argument, 1)) {
            entry->flags &= ~FileEntry::kFlagFailed;
        } else {
            entry->flags |= FileEntry::kFlagFailed;
        }
        entry->flags |= FileEntry::kFlagDone;
        didWork = true;
    }
    m_currentValidationLock.Unlock();
    return didWork;
}

// --- Check hand-over (Update) ---

void FileManager::HandOverValidations() {
    if (m_currentValidation != nullptr) {
        FileEntry* entry = m_currentValidation;
        bool isDone = false;
        bool isFailed = false;
        if (m_currentValidationLock.TryLock()) {
            isDone = (entry->flags & FileEntry::kFlagDone) != 0;
            isFailed = (entry->flags & FileEntry::kFlagFailed) != 0;
            if (isDone) m_currentValidation = nullptr;
            m_currentValidationLock.Unlock();
        }
        if (!isDone) return;
        if (isFailed) {
            const String entryPath = entry->path;
            MarkMissing(entryPath);
            UnloadValidatedFile(entryPath);
        }
    }
    while (!m_validationQueue.IsEmpty()) {
        FileEntry* head = m_validationQueue.Peek();
        m_validationQueue.Pop();
        if (head->flags & (FileEntry::kFlagCancelled | FileEntry::kFlagFailed)) {
            if (!(head->flags & FileEntry::kFlagCancelled)) MarkMissing(head->path);
            DestroyFileEntry(head);
            continue;
        }
        uint32_t index;
        if (m_validated.Find(head->path, index)) {
            const String headPath = head->path;
            UnloadValidatedFile(headPath);
        }
        m_validated.Add(head->path, head);
        SetCurrentValidation(head);
        return;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
