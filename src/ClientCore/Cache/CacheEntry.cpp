// Cache entry lifecycle, data buffers, status and progress, flushing to the FileManager, installation of
// complete items and the current entry's table of item entries.
#include "ClientCore/Cache/CacheEntry.h"

#include <new>

#include "ClientCore/Cache/CacheFileEntry.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::FileManager;
using EngineCore::Log;
using EngineCore::Memory;
using EngineCore::PakFile;

namespace {

constexpr float kProgressBusyCap = 0.99f;

}  // namespace

CacheEntry::CacheEntry()
    : m_flags(kFlagHeaderPending),
      m_kind(kKindFile),
      m_headerSize(0),
      m_dayStamp(0),
      m_writeRequest(nullptr),
      m_received(kReceivedUnknown),
      m_total(0),
      m_sent(kReceivedUnknown),
      m_sendTotal(0) {}

CacheEntry::~CacheEntry() {
    DestroyWriteRequest();
    DestroyDataBuffers();
    ClearFileEntries();
}

FileManager* CacheEntry::GetFileManager() { return EngineCore::Kernel::GetInstance()->GetFileManager(); }

void CacheEntry::DestroyWriteRequest() {
    if (m_writeRequest == nullptr) return;
    FileManager* fileManager = GetFileManager();
    if (fileManager != nullptr && (m_writeRequest->flags & FileManager::FileEntry::kFlagReadyToWrite)) {
        // The request is queued or being written: the FileManager must drop it before it is freed. Other
        // writes of the path (a header write) may sit ahead of it, so every one of them goes.
        while (fileManager->CancelWrite(m_path)) {
        }
    }
    FileManager::DestroyFileEntry(m_writeRequest);
    m_writeRequest = nullptr;
}

// --- Data buffers ---

Buffer* CacheEntry::AddDataBuffer() {
    void* block = Q3V_ALLOC(sizeof(Buffer), EngineCore::kMemoryTagCache);
    if (block == nullptr) return nullptr;
    Buffer* buffer = new (block) Buffer();
    bool isAdded = buffer->Reserve(FileManager::kDefaultStreamChunkSize);
    if (isAdded) {
        m_mutex.Lock();
        isAdded = m_data.Add(buffer) != EngineCore::Array<Buffer*>::kInvalidIndex;
        m_mutex.Unlock();
    }
    if (!isAdded) {
        buffer->~Buffer();
        Memory::Free(buffer, sizeof(Buffer));
        return nullptr;
    }
    return buffer;
}

void CacheEntry::DestroyDataBuffers() {
    m_mutex.Lock();
    for (uint32_t i = m_data.GetCount(); i-- > 0;) {
        Buffer* buffer = m_data[i];
        if (buffer == nullptr) continue;
        buffer->~Buffer();
        Memory::Free(buffer, sizeof(Buffer));
    }
    m_data.RemoveAll();
    m_mutex.Unlock();
}

// --- Status ---

void CacheEntry::SetReceiveStatus(int32_t received, uint32_t total, bool ended) {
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
    if (HasFlags(kFlagSent)) return 1.0f;
    const int32_t sent = GetSent();
    if (sent == kReceivedFailed) return -2.0f;
    if (sent == kReceivedUnknown) return -1.0f;
    const uint32_t total = GetSendTotal();
    if (total == 0) return 0.0f;
    const float ratio = static_cast<float>(static_cast<uint32_t>(sent)) / static_cast<float>(total);
    return ratio < kProgressBusyCap ? ratio : kProgressBusyCap;
}

float CacheEntry::GetTransferRatio() const {
    const int32_t received = GetReceived();
    if (received == kReceivedUnknown) return -1.0f;
    const uint32_t total = GetTotal();
    if (total == 0) return 0.0f;
    const float ratio = static_cast<float>(static_cast<uint32_t>(received)) / static_cast<float>(total);
    return ratio < kProgressBusyCap ? ratio : kProgressBusyCap;
}

float CacheEntry::GetReceiveProgress(bool install) {
    if (HasFlags(kFlagCancelled)) return -1.0f;
    if (!HasFlags(kFlagComplete)) return GetTransferRatio();
    if (Flush()) return GetTransferRatio();
    if (GetReceived() == kReceivedFailed) return -2.0f;
    if (!install || HasFlags(kFlagReady)) return 1.0f;
    if (Install()) {
        SetFlags(kFlagReady);
        return 1.0f;
    }
    ClearFlags(kFlagReady);
    // Install may have refused the pack meanwhile.
    return GetReceived() == kReceivedFailed ? -2.0f : kProgressBusyCap;
}

// --- Flushing ---

bool CacheEntry::Flush() {
    FileManager* fileManager = GetFileManager();
    if (HasFlags(kFlagWritePending) && (fileManager == nullptr || !fileManager->IsWriteQueued(m_path))) {
        ClearFlags(kFlagWritePending);
    }
    m_mutex.Lock();
    const bool isBusy = FlushLocked(fileManager);
    m_mutex.Unlock();
    return isBusy;
}

bool CacheEntry::FlushLocked(FileManager* fileManager) {
    const bool isWritePending = HasFlags(kFlagWritePending);
    if (m_kind == kKindMemory || m_kind == kKindStream || m_data.IsEmpty() || m_data[0] == nullptr) {
        return isWritePending;
    }
    while (!m_data.IsEmpty() && m_data[0] != nullptr && m_data[0]->IsEmpty()) {
        Buffer* buffer = m_data[0];
        buffer->~Buffer();
        Memory::Free(buffer, sizeof(Buffer));
        m_data.RemoveAt(0);
    }
    if (isWritePending) return true;
    if (m_data.IsEmpty() || m_data[0] == nullptr || m_data[0]->IsEmpty()) return false;

    if (m_writeRequest == nullptr && fileManager != nullptr) {
        m_writeRequest = FileManager::CreateFileEntry(m_path);
        if (m_writeRequest != nullptr) m_writeRequest->flags = FileManager::FileEntry::kFlagDone;
    }
    // Without a FileManager (or a request) nothing can be written yet.
    if (m_writeRequest == nullptr || fileManager == nullptr) return true;

    if (m_writeRequest->flags & FileManager::FileEntry::kFlagFailed) {
        // The disk refused an earlier part of the file: what is left cannot make a whole copy.
        Log::WarningF(kLogCategoryTransfer, "Cache : could not write file '%s'", m_path.GetBuffer());
        m_received.store(kReceivedFailed, std::memory_order_release);
        for (uint32_t i = m_data.GetCount(); i-- > 0;) {
            if (m_data[i] == nullptr) continue;
            m_data[i]->~Buffer();
            Memory::Free(m_data[i], sizeof(Buffer));
        }
        m_data.RemoveAll();
        return false;
    }
    if (m_writeRequest->flags & FileManager::FileEntry::kFlagDone) {
        m_writeRequest->data.Clear();
        if (!m_writeRequest->data.AppendBuffer(*m_data[0])) return true;
        // Any non-zero position appends.
        const int32_t received = GetReceived();
        m_writeRequest->argument = received > 0 ? static_cast<uint32_t>(received) : 1u;
        if (fileManager->QueueWriteRequest(m_writeRequest)) {
            m_data[0]->Clear(true);
            SetFlags(kFlagWritePending);
        }
    }
    return true;
}

// --- Installation ---

bool CacheEntry::Install() {
    if (!HasFlags(kFlagComplete)) return false;
    if (Flush()) return false;
    if (m_kind == kKindMemory || m_kind == kKindStream) return true;
    FileManager* fileManager = GetFileManager();
    if (m_kind == kKindPack || m_kind == kKindInstallablePack) return InstallPack(fileManager);

    if (fileManager == nullptr) return true;
    if (HasFlags(kFlagPreloadQueued) || fileManager->PreloadFile(m_path)) {
        SetFlags(kFlagPreloadQueued);
        return !fileManager->IsFileQueued(m_path);
    }
    ClearFlags(kFlagPreloadQueued);
    return true;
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

    PakFile* pack = nullptr;
    bool isOpen = false;
    // The games folder is empty, so any entry with the game extension names a game.
    String gameName;
    if (fileManager != nullptr && !fileManager->IsFileMissing(m_path)) {
        void* block = Q3V_ALLOC(sizeof(PakFile), EngineCore::kMemoryTagCache);
        if (block != nullptr) {
            pack = new (block) PakFile();
            isOpen = pack->Open(m_path, false, &gameName, String(EngineCore::Game::kFileExtension), m_headerSize,
                                nullptr, false);
        }
    }
    if (isOpen && !gameName.IsEmpty() && m_kind == kKindPack) {
        m_received.store(kReceivedFailed, std::memory_order_release);
        Log::MessageF(kLogCategoryTransfer, "Packfile failed : %s contains a Game.", m_name.GetBuffer());
    } else if (isOpen) {
        Log::MessageF(kLogCategoryTransfer, "Packfile : %s loaded from cache", m_name.GetBuffer());
        fileManager->MountPack(pack);
        const uint32_t length = m_name.GetLength();
        pack->SetRootFolder(length > 4 ? m_name.Left(length - 4) : String());
        pack->SetEnabled(true);
        return true;
    } else {
        m_received.store(kReceivedFailed, std::memory_order_release);
        Log::MessageF(kLogCategoryTransfer, "Packfile : %s failed to load from cache", m_name.GetBuffer());
    }
    if (pack != nullptr) {
        pack->~PakFile();
        Memory::Free(pack, sizeof(PakFile));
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
    return entry != nullptr && m_files.Add(entry->GetName(), entry);
}

bool CacheEntry::RemoveFileEntry(const String& name) {
    uint32_t index;
    if (!m_files.Find(name, index)) return false;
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
