// FileManager packs and streamed files: mounting and unmounting packs, look-ups through the mounted packs
// with their root-folder rule, and the worker's streaming of files from a pack, the disk or the open hook.
#include "EngineCore/LowLevel/Core/Files/FileManager.h"

#include "EngineCore/LowLevel/Core/Files/PakFile.h"

namespace Nalvora {
namespace EngineCore {

namespace {

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

// --- Mounting (main thread) ---

FileManager::PackMountResult FileManager::OpenAndMountPack(const String& path, uint32_t headerSize,
                                                           String* gameName, const String& gameExtension,
                                                           String* pluginFolder, const String& rootFolder,
                                                           bool refuseGame, PakFile** mounted, const char** failure) {
    if (mounted != nullptr) *mounted = nullptr;
    if (failure != nullptr) *failure = "";
    PakFile* pack = Memory::New<PakFile>(kMemoryTagCache);
    if (pack == nullptr) {
        if (failure != nullptr) *failure = "too large to load";
        return kPackNotOpened;
    }
    if (!pack->Open(path, false, gameName, gameExtension, headerSize, pluginFolder, false)) {
        if (failure != nullptr) *failure = pack->GetOpenFailure();
        Memory::Delete(kMemoryTagCache, pack);
        return kPackNotOpened;
    }
    if (refuseGame && gameName != nullptr && !gameName->IsEmpty()) {
        Memory::Delete(kMemoryTagCache, pack);
        return kPackHoldsGame;
    }
    MountPack(pack);
    if (!rootFolder.IsEmpty()) pack->SetRootFolder(rootFolder);
    pack->SetEnabled(true);
    if (mounted != nullptr) *mounted = pack;
    return kPackMounted;
}

void FileManager::MountPack(PakFile* pack) {
    if (pack == nullptr) return;
    LockPackList();
    m_packs.Add(pack);
    UnlockPackList();

    // A new pack can change what a path resolves to: every preloaded file is read again when next asked.
    SetCurrentLoad(nullptr);
    for (uint32_t i = 0; i < m_loaded.GetCount(); ++i) {
        FileEntry* entry = m_loaded.GetValueAt(i);
        if (entry->flags & FileEntry::kFlagCallerOwned) continue;
        // Only what is freed here leaves the total: queued requests keep their reservations.
        const uint32_t capacity = entry->data.GetCapacity();
        m_reservedTotal = m_reservedTotal >= capacity ? m_reservedTotal - capacity : 0;
        DestroyFileEntry(entry);
    }
    m_loaded.Clear(false);
}

void FileManager::UnmountPack(PakFile* pack) {
    LockPackList();
    for (uint32_t i = 0; i < m_packs.GetCount(); ++i) {
        if (m_packs[i] == pack) {
            m_packs.RemoveAt(i);
            break;
        }
    }
    UnlockPackList();
}

void FileManager::UnmountPackAt(uint32_t index) {
    LockPackList();
    if (index < m_packs.GetCount()) m_packs.RemoveAt(index);
    UnlockPackList();
}

void FileManager::UnmountAllPacks(bool destroy) {
    if (!destroy) return;
    for (;;) {
        // Each pack leaves the list before it is destroyed, with no lock held: its destructor unmounts
        // itself from the installed FileManager, which may be this one.
        LockPackList();
        PakFile* pack = m_packs.IsEmpty() ? nullptr : m_packs[0];
        if (pack != nullptr) m_packs.RemoveAt(0);
        UnlockPackList();
        if (pack == nullptr) break;
        Memory::Delete(kMemoryTagCache, pack);
    }
    LockPackList();
    m_packs.Clear();
    UnlockPackList();
}

void FileManager::LockPackList() {
    m_packLookupLock.Lock();
    m_workerPackLock.Lock();
}

void FileManager::UnlockPackList() {
    m_workerPackLock.Unlock();
    m_packLookupLock.Unlock();
}

// --- Look-ups (any thread) ---

bool FileManager::MapToPack(const PakFile* pack, String& path) {
    const String& root = pack->GetRootFolder();
    if (root.IsEmpty()) return true;
    String marker = root;
    marker += '/';
    const uint32_t found = path.Find(marker.GetBuffer());
    if (found == String::kNotFound) return false;
    path = path.Mid(found + marker.GetLength(), String::kEnd);
    return true;
}

bool FileManager::IsFileInPack(const String& path) {
    m_packLookupLock.Lock();
    String working = path;
    bool isFound = false;
    for (uint32_t p = m_packs.GetCount(); p-- > 0 && !isFound;) {
        if (MapToPack(m_packs[p], working)) isFound = m_packs[p]->GetFileCRC(working) != 0;
    }
    m_packLookupLock.Unlock();
    return isFound;
}

uint32_t FileManager::GetPackFileCRC(const String& path) {
    m_packLookupLock.Lock();
    uint32_t crc = 0;
    for (uint32_t p = m_packs.GetCount(); p-- > 0 && crc == 0;) {
        String working = path;
        if (MapToPack(m_packs[p], working)) crc = m_packs[p]->GetFileCRC(working);
    }
    m_packLookupLock.Unlock();
    return crc;
}

bool FileManager::OpenFileFromPack(String& path, Buffer& out, uint32_t& totalSize, uint32_t offset, uint32_t length) {
    m_packLookupLock.Lock();
    String working = path;
    bool isOpened = false;
    for (uint32_t p = m_packs.GetCount(); p-- > 0 && !isOpened;) {
        if (MapToPack(m_packs[p], working)) isOpened = m_packs[p]->OpenFile(working, &out, &totalSize, offset, length);
    }
    m_packLookupLock.Unlock();
    if (isOpened) path = working;
    return isOpened;
}

bool FileManager::OpenFileFromPack(String& path, File& file, uint32_t& totalSize, uint32_t offset, uint32_t length) {
    return OpenFileFromPack(path, file.GetBuffer(), totalSize, offset, length);
}

uint32_t FileManager::GetFileSizeInPack(const String& path) {
    m_packLookupLock.Lock();
    String working = path;
    uint32_t size = 0;
    for (uint32_t p = m_packs.GetCount(); p-- > 0;) {
        uint32_t storedSize = 0;
        uint32_t unpackedSize = 0;
        if (MapToPack(m_packs[p], working) && m_packs[p]->GetFileSize(working, storedSize, unpackedSize)) {
            size = unpackedSize;
            break;
        }
    }
    m_packLookupLock.Unlock();
    return size;
}

// --- Streamed files ---

void FileManager::AddStreamingFile(File& file) {
    m_streamedFilesLock.Lock();
    file.GetBuffer().Reserve(m_streamChunkSize);
    bool isListed = false;
    for (uint32_t i = 0; i < m_streamedFiles.GetCount() && !isListed; ++i) isListed = m_streamedFiles[i] == &file;
    if (!isListed) m_streamedFiles.Add(&file);
    m_streamedFilesLock.Unlock();
    WakeWorker();
}

void FileManager::RemoveStreamingFile(File& file) {
    m_streamedFilesLock.Lock();
    for (uint32_t i = 0; i < m_streamedFiles.GetCount(); ++i) {
        if (m_streamedFiles[i] == &file) {
            m_streamedFiles.RemoveAt(i);
            break;
        }
    }
    m_streamedFilesLock.Unlock();
}

void FileManager::RemoveStreamingFileAt(uint32_t index) {
    m_streamedFilesLock.Lock();
    if (index < m_streamedFiles.GetCount()) m_streamedFiles.RemoveAt(index);
    m_streamedFilesLock.Unlock();
}

void FileManager::ClearStreamingFiles(bool freeStorage) {
    m_streamedFilesLock.Lock();
    m_streamedFiles.RemoveAll(freeStorage);
    m_streamedFilesLock.Unlock();
}

uint32_t FileManager::GetStreamingFileCount() {
    m_streamedFilesLock.Lock();
    const uint32_t count = m_streamedFiles.GetCount();
    m_streamedFilesLock.Unlock();
    return count;
}

// The worker's streaming step: fills the room left in each listed file's content. A file whose lock its
// owner holds is passed over for this turn.
void FileManager::ServeStreamingFiles() {
    m_streamedFilesLock.Lock();
    for (uint32_t i = 0; i < m_streamedFiles.GetCount();) {
        File* file = m_streamedFiles[i];
        if (file == nullptr || !file->IsOpen()) {
            m_streamedFiles.RemoveAt(i);
            continue;
        }
        StreamOneFile(*file);
        if (!(file->GetSourceFlags() & File::kSourceStreamed)) {
            m_streamedFiles.RemoveAt(i);
            continue;
        }
        ++i;
    }
    m_streamedFilesLock.Unlock();
}

void FileManager::StreamOneFile(File& file) {
    const uint8_t flags = file.GetSourceFlags();
    Buffer& content = file.GetBuffer();
    const bool isDisk = (flags & File::kSourceDisk) != 0;
    const bool isHook = (flags & File::kSourceHook) != 0;

    if (flags & File::kSourcePack) {
        if (!file.TryLock()) return;
        const uint32_t room = content.GetCapacity() - content.GetSize();
        if (room != 0) {
            String path = file.GetCurrentPath();
            uint32_t totalSize = file.GetTotalSize();
            const uint32_t before = content.GetSize();
            const uint32_t offset = file.GetSourceOffset();
            if (OpenFileFromPack(path, content, totalSize, offset, room)) {
                file.SetTotalSize(totalSize);
                file.SetSourceOffset(offset + (content.GetSize() - before));
            } else {
                // Past the end, or a read that failed: the owner keeps what arrived.
                file.ClearSourceFlags(File::kSourceStreamed);
            }
        }
        file.Lock(false);
    } else if (isDisk && !isHook) {
        if (!file.TryLock()) return;
        uint32_t room = content.GetCapacity() - content.GetSize();
        if (room != 0) {
            const String path = file.GetCurrentPath();
            if (StreamFromDisk(file, path, room)) file.ClearSourceFlags(File::kSourceStreamed);
        }
        file.Lock(false);
    } else if (isHook && !isDisk) {
        if (!file.TryLock()) return;
        void* userData = nullptr;
        File::OpenFileCallback hook = File::GetOpenFileCallback(userData);
        if (hook != nullptr && content.GetCapacity() != content.GetSize()) {
            // The hook appends what it has to the content.
            String path = file.GetCurrentPath();
            float availability = 0.0f;
            uint32_t sourceOffset = 1;
            uint32_t totalSize = file.GetTotalSize();
            hook(path, file, availability, sourceOffset, totalSize, userData);
            file.SetTotalSize(totalSize);
        }
        file.Lock(false);
    } else {
        // The hook says how much of the file the client holds in a local file, read like a disk source.
        m_currentWriteLock.Lock();
        void* userData = nullptr;
        File::OpenFileCallback hook = File::GetOpenFileCallback(userData);
        // The File's lock is held around the hook too: it may touch the File.
        if (hook != nullptr && file.TryLock()) {
            String path = file.GetRequestedPath();
            float availability = 0.0f;
            uint32_t sourceOffset = 1;
            uint32_t totalSize = file.GetTotalSize();
            const bool isHeld = hook(path, file, availability, sourceOffset, totalSize, userData);
            file.SetTotalSize(totalSize);
            uint32_t room = content.GetCapacity() - content.GetSize();
            if (isHeld && availability > 0.0f && (file.GetSourceFlags() & File::kSourceDisk) && room != 0) {
                const String current = file.GetCurrentPath();
                // The end of the file ends the stream only when the client holds all of it.
                if (StreamFromDisk(file, current, room) && availability == 1.0f) {
                    file.ClearSourceFlags(File::kSourceStreamed);
                }
            }
            file.Lock(false);
        }
        m_currentWriteLock.Unlock();
    }
}

// Reads from the file's source offset into the room left in its content (the caller holds the File's
// lock). True when the end of the file was reached with room left; a file that does not open answers false
// and is tried again next turn.
bool FileManager::StreamFromDisk(File& file, const String& path, uint32_t& room) {
    FILE* stream = OpenFileForReading(path.GetBuffer());
    if (stream == nullptr) return false;
    const uint32_t length = GetStreamSize(stream);
    if (length > file.GetTotalSize() || !(file.GetSourceFlags() & File::kSourceHook)) file.SetTotalSize(length);
    Buffer& content = file.GetBuffer();
    uint32_t offset = file.GetSourceOffset();
    bool isAtEnd = false;
    while (room != 0) {
        const uint32_t want = Min(room, kReadChunkSize);
        const uint32_t start = content.GetSize();
        if (!content.AddData(want, nullptr)) break;
        const uint32_t read = ReadFileAt(content.GetData() + start, 1, want, stream, offset);
        content.SetDataSize(start + read);
        if (read == 0) {
            isAtEnd = true;
            break;
        }
        offset += read;
        room -= read;
    }
    std::fclose(stream);
    file.SetSourceOffset(offset);
    return isAtEnd;
}

}  // namespace EngineCore
}  // namespace Nalvora
