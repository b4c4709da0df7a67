// The download cache's requests, look-ups, stores, sends and removals.
#include <cstring>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheFileEntry.h"
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientConfigFile.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::FileManager;
using EngineCore::FileUtils;
using EngineCore::Log;

namespace {

// Callers test the result for null, so without a FileManager they still do their disk work and
// skip only the in-memory copy.
FileManager* GetFileManager() { return EngineCore::Kernel::GetInstance()->GetFileManager(); }

}  // namespace

// The entry's address identifies its transfers: Request hands the same pointer to the HTTP client
// as callback context. Without a network manager or HTTP client this does nothing.
void CacheManager::CancelTransfers(CacheEntry& entry) {
    if (m_networkManager != nullptr && m_networkManager->GetHTTPConnectionManager() != nullptr) {
        m_networkManager->GetHTTPConnectionManager()->Cancel(&entry);
    }
}

// Returns nothing: the outcome is left in the entry's flags and receive status, which GetProgress
// turns into a number. The checks run in order: already complete, unsupported scheme, local file,
// then HTTP.
void CacheManager::Request(const String& name, const String& url, const String& headerText, const String& postData,
                           bool stream, bool isPack) {
    // An empty URL or a missing current entry leaves everything as it was, including a transfer
    // already running under that name.
    if (url.IsEmpty() || m_currentEntry == nullptr) return;
    // A request without a name is filed under its URL and is treated as pack data further down.
    const String& key = name.IsEmpty() ? url : name;
    CacheEntry* entry = m_currentEntry->FindFileEntry(key);
    if (entry != nullptr) {
        // An entry that StripEntry marked cancelled becomes usable again here. The old transfer is
        // cancelled before its buffers are destroyed, so it cannot deliver into buffers that are
        // gone.
        entry->ClearFlags(CacheEntry::kFlagCancelled | CacheEntry::kFlagClosed);
        CancelTransfers(*entry);
        entry->DestroyDataBuffers();
    } else {
        entry = CreateEntry(key);
        if (entry == nullptr) return;
    }
    // Read before any flag is cleared below. A new entry can already be complete, because
    // CreateEntry takes its state from the file on disk.
    const bool isComplete = entry->HasFlags(CacheEntry::kFlagComplete);
    // A complete pack or unnamed item is kept and not fetched again, while any other complete
    // item, such as a named image, is fetched anew on each request.
    if (isPack) {
        entry->SetKind(CacheEntry::kKindInstallablePack);
        if (isComplete) return;
    } else if (isComplete && (entry->GetKind() == CacheEntry::kKindPack ||
                              entry->GetKind() == CacheEntry::kKindInstallablePack || name.IsEmpty())) {
        return;
    }

    const bool isNetwork = url.BeginsWith(String::Wrap("http://")) || url.BeginsWith(String::Wrap("https://"));
    const String scheme = GetURLScheme(url);
    const bool isKnownScheme = scheme.Compare(String::Wrap("http"), false) == 0 ||
                               scheme.Compare(String::Wrap("https"), false) == 0 ||
                               scheme.Compare(String::Wrap("file"), false) == 0;
    if (!scheme.IsEmpty() && !isKnownScheme && url.Find("://") == scheme.GetLength()) {
        // The HTTP client speaks no other protocol: sending the request as HTTP would reach the wrong service.
        Log::WarningF(EngineCore::kLogCategoryNetwork, "Cache : unsupported URL scheme '%s'",
                      PrintableText(url).GetBuffer());
        String reason;
        reason.Format("the scheme %s is not supported (only http and https are)", scheme.GetBuffer());
        entry->SetFailure(reason);
        // A failure is recorded as complete with a failed receive status: the item is settled, not
        // waiting. SendFile therefore has to test the status as well as the flag.
        entry->ClearFlags(CacheEntry::kFlagTransferEnded);
        entry->SetFlags(CacheEntry::kFlagComplete);
        entry->SetReceiveStatus(CacheEntry::kReceivedFailed, 0, true);
        return;
    }
    if (!isNetwork) {
        String path = FileUtils::StripFileURI(url);
        // A URL that is nothing but the file prefix names no file, so the item is left absent
        // rather than failed.
        if (path.IsEmpty()) {
            Refuse(key);
            return;
        }
        // The path is tried as given, then under the home folder, then under the user data folder,
        // and the first hit wins. If none exists, the path stays as given and the item ends up
        // missing.
        if (!FileUtils::FileExists(path)) {
            const String candidates[2] = {GetHomePath(), GetUserDataFolder()};
            for (const String& folder : candidates) {
                if (folder.IsEmpty()) continue;
                String candidate = folder;
                // Reading the last character needs a non-empty folder, which the check above
                // ensures. Home "/app" and path "a.png" give "/app/a.png".
                if (candidate.GetBuffer()[candidate.GetLength() - 1] != '/') candidate += '/';
                candidate += path;
                if (FileUtils::FileExists(candidate)) {
                    path = candidate;
                    break;
                }
            }
        }
        // A local file carries no cache header, so its content starts at byte 0; SendFile skips
        // this many bytes when it reads the file.
        entry->SetHeaderSize(0);
        if (FileUtils::FileExists(path)) {
            entry->ClearFlags(CacheEntry::kFlagHeaderPending);
            // The external flag keeps StripEntry from deleting a file that belongs to the user and
            // not to the cache.
            entry->SetFlags(CacheEntry::kFlagExternal | CacheEntry::kFlagComplete | CacheEntry::kFlagTransferEnded);
            entry->SetPath(path);
            // One of one stands for "all of it" here; it is not the size of the file.
            entry->SetReceiveStatus(1, 1, true);
            if (entry->GetKind() == CacheEntry::kKindMemory) {
                Buffer* buffer = entry->GetDataBufferCount() > 0
                                     ? entry->GetDataBuffer(entry->GetDataBufferCount() - 1)
                                     : entry->AddDataBuffer();
                if (buffer != nullptr) {
                    // Cleared first so that the file replaces earlier content instead of being
                    // added behind it.
                    buffer->Clear(false);
                    buffer->LoadFromFile(path.GetBuffer(), 0, 0);
                }
            }
            // Ready is set only when Install succeeds, and an entry that is already ready is not
            // installed twice.
            if (!entry->HasFlags(CacheEntry::kFlagReady) && entry->Install()) entry->SetFlags(CacheEntry::kFlagReady);
        } else {
            // A missing local file is unknown, not failed, and not complete, so a later request
            // for the same name looks for it again.
            entry->SetReceiveStatus(CacheEntry::kReceivedUnknown, 0, false);
            entry->ClearFlags(CacheEntry::kFlagComplete | CacheEntry::kFlagTransferEnded |
                              CacheEntry::kFlagHeaderPending);
            entry->SetFlags(CacheEntry::kFlagExternal);
        }
        return;
    }

    HTTPConnectionManager* http =
        m_networkManager != nullptr ? m_networkManager->GetHTTPConnectionManager() : nullptr;
    // The copy in memory belongs to the previous download; left loaded, it could be served in
    // place of the new bytes.
    if (FileManager* fileManager = GetFileManager()) fileManager->UnloadFile(entry->GetPath());
    // Settles a failed write of the previous transfer now. Otherwise the next GetProgress would
    // find the old flag and report the new transfer as failed.
    DropPartialFile(*entry);
    entry->ClearFlags(CacheEntry::kFlagReady | CacheEntry::kFlagPreloadQueued | CacheEntry::kFlagTransferEnded |
                      CacheEntry::kFlagComplete | CacheEntry::kFlagHeadersChecked | CacheEntry::kFlagExternal |
                      CacheEntry::kFlagPackCheckQueued | CacheEntry::kFlagLengthPending);
    // The transfer's first bytes on disk always follow a header of their own.
    entry->SetFlags(CacheEntry::kFlagHeaderPending);
    entry->SetReceiveStatus(0, 0, false);
    entry->SetFailure(String());
    // Must come before the callback is chosen: a named pack requested as a stream becomes a stream
    // and so gets OnFileData.
    if (stream) entry->SetKind(CacheEntry::kKindStream);
    if (http == nullptr) {
        entry->SetFlags(CacheEntry::kFlagComplete);
        entry->SetReceiveStatus(CacheEntry::kReceivedFailed, 0, true);
        return;
    }
    HTTPRequestCallbacks callbacks;
    const bool isPackData = entry->GetKind() == CacheEntry::kKindPack ||
                            entry->GetKind() == CacheEntry::kKindInstallablePack || name.IsEmpty();
    callbacks.data = isPackData ? &CacheManager::OnPackData : &CacheManager::OnFileData;
    // The HTTP client holds bare pointers to the entry and the manager, so transfers have to be
    // cancelled before an entry is destroyed, as RemoveEntry and StripEntry do.
    callbacks.dataContext1 = entry;
    callbacks.dataContext2 = this;
    callbacks.failure = &CacheManager::OnTransferFailure;
    callbacks.restart = &CacheManager::OnTransferRestart;
    callbacks.suspendQuery = &CacheManager::IsEntryPaused;
    callbacks.suspendContext1 = entry;
    callbacks.suspendContext2 = this;
    callbacks.cancelQuery = &CacheManager::IsEntryCancelled;
    callbacks.cancelContext1 = entry;
    callbacks.cancelContext2 = this;
    bool isStarted;
    if (postData.IsEmpty()) {
        isStarted = http->Get(url, headerText, callbacks);
    } else {
        // The HTTP client collects the body across calls, so what an earlier request left must be
        // cleared before this text is appended.
        http->ClearPostBody();
        http->AppendPostText(postData);
        isStarted = http->Post(url, headerText, callbacks);
    }
    // Recorded here so that an item whose request never started does not stay at zero progress.
    if (!isStarted) {
        entry->SetFlags(CacheEntry::kFlagComplete);
        entry->SetReceiveStatus(CacheEntry::kReceivedFailed, 0, true);
    }
}

// Creates the entry when there is none, so the refusal has a place to be recorded. Clearing the
// flags matters even for a new entry, since CreateEntry may have found an older file on disk and
// marked it complete.
void CacheManager::Refuse(const String& name) {
    if (m_currentEntry == nullptr) return;
    CacheEntry* entry = m_currentEntry->FindFileEntry(name);
    if (entry == nullptr) entry = CreateEntry(name);
    if (entry == nullptr) return;
    CancelTransfers(*entry);
    entry->DestroyDataBuffers();
    entry->ClearFlags(CacheEntry::kFlagComplete | CacheEntry::kFlagTransferEnded | CacheEntry::kFlagReady);
    entry->SetReceiveStatus(CacheEntry::kReceivedUnknown, 0, false);
}

// Does one step per call and never waits: GetProgress calls it on each poll and shows 0.99 for as
// long as it returns true.
bool CacheManager::FinishUnsizedTransfer(CacheEntry& entry) {
    // Local files, memory items and streams have no cache header to complete, and an item with a
    // negative receive status has failed or is unknown.
    if (!entry.HasFlags(CacheEntry::kFlagComplete | CacheEntry::kFlagHeaderPending | CacheEntry::kFlagTransferEnded) ||
        entry.HasFlags(CacheEntry::kFlagExternal) || entry.GetKind() == CacheEntry::kKindMemory ||
        entry.GetKind() == CacheEntry::kKindStream || entry.GetReceived() < 0) {
        return false;
    }
    // The count goes over the blanks that the header on disk kept for it, once every byte is behind that header.
    if (entry.HasFlags(CacheEntry::kFlagLengthPending) && entry.Flush()) return true;
    // A write that failed meanwhile leaves nothing to finish.
    if (entry.GetReceived() < 0) return false;
    // Flush runs only once the header write is accepted. A refused header also counts as pending,
    // so the next poll tries it again.
    return !entry.WriteCacheHeader(static_cast<uint32_t>(m_day)) || entry.Flush();
}

// Called by Request before a new transfer and by GetProgress after each poll. A local file outside
// the cache folder is unloaded but never deleted.
bool CacheManager::DropPartialFile(CacheEntry& entry) {
    if (!entry.HasFlags(CacheEntry::kFlagWriteFailed)) return false;
    // Clearing the failure flag makes the clean-up happen once per failure; later calls return
    // false until another write fails.
    entry.ClearFlags(CacheEntry::kFlagWriteFailed | CacheEntry::kFlagLengthPending | CacheEntry::kFlagReady);
    const String& path = entry.GetPath();
    if (FileManager* fileManager = GetFileManager()) fileManager->UnloadFile(path);
    if (IsInCacheFolder(path)) {
        FileUtils::DeleteFile(path);
        // The size of the partial file is not known here, so the folder total is marked for a
        // recount.
        m_folderBytes = -1;
    }
    return true;
}

// Asking has effects: an unknown name gets an entry built from the disk, a finished transfer may
// have its header written, and a failed write is cleaned up.
float CacheManager::GetProgress(const String& name, bool install) {
    if (m_currentEntry == nullptr) return kProgressMissing;
    CacheEntry* entry = m_currentEntry->FindFileEntry(name);
    if (entry == nullptr) entry = CreateEntry(name);
    if (entry == nullptr) return kProgressMissing;
    // The finishing step comes first because it can move the pending write along. The failure test
    // below comes last and overrides its result, so 0.99 turns into -2 when that write has failed.
    const float progress =
        FinishUnsizedTransfer(*entry) ? 0.99f : entry->GetReceiveProgress(install && m_installOnStatus);
    // A write that failed fails the item: what it left on disk goes.
    return DropPartialFile(*entry) ? -2.0f : progress;
}

// Unlike GetProgress, this only looks the name up and creates no entry.
String CacheManager::GetFailure(const String& name) const {
    const CacheEntry* entry = m_currentEntry != nullptr ? m_currentEntry->FindFileEntry(name) : nullptr;
    return entry != nullptr ? entry->GetFailure() : String();
}

float CacheManager::GetSendProgress(const String& name) const {
    const CacheEntry* entry = m_currentEntry != nullptr ? m_currentEntry->FindFileEntry(name) : nullptr;
    return entry != nullptr ? entry->GetProgress() : kProgressMissing;
}

uint16_t CacheManager::GetCacheHeaderSize(const String& name) const {
    const CacheEntry* entry = m_currentEntry != nullptr ? m_currentEntry->FindFileEntry(name) : nullptr;
    return entry != nullptr ? entry->GetHeaderSize() : 0;
}

// The path is computed from the name alone. It does not consult the entry, so it is also returned
// for items that are unknown or not yet on disk, and it can differ from the path of an entry that
// points to a local file.
String CacheManager::GetCacheFilePath(const String& name) const {
    if (FileUtils::IsFileURI(name)) return FileUtils::StripFileURI(name);
    String path = m_folder;
    path += MakeStringKey(name);
    return path;
}

// Stores data the application supplies instead of downloading it. Memory items keep it in their
// last buffer; all others are written to disk behind the short header.
bool CacheManager::WriteFile(const String& name, const Buffer& data) {
    if (m_currentEntry == nullptr) return false;
    CacheFileEntry* entry = m_currentEntry->FindFileEntry(name);
    if (entry == nullptr) {
        entry = CacheFileEntry::Create(name);
        if (entry == nullptr) return false;
        // The new entry belongs to this method until the current entry accepts it, so a refusal
        // has to destroy it here.
        if (!m_currentEntry->AddFileEntry(entry)) {
            CacheFileEntry::Destroy(entry);
            return false;
        }
    }
    const int32_t kind = KindOfName(name);
    // A name that matches no rule gives -1, and the entry then keeps the kind it has.
    if (kind >= 0) entry->SetKind(static_cast<uint16_t>(kind));
    entry->SetPath(PathOfName(name));
    // The header is written together with the data below, so none stays pending, and an item
    // stripped earlier counts as live again.
    entry->ClearFlags(CacheEntry::kFlagHeaderPending | CacheEntry::kFlagCancelled);
    entry->SetFlags(CacheEntry::kFlagComplete);
    Buffer* last = entry->GetDataBufferCount() > 0 ? entry->GetDataBuffer(entry->GetDataBufferCount() - 1)
                                                   : entry->AddDataBuffer();
    if (last == nullptr) return false;
    const int32_t size = static_cast<int32_t>(data.GetSize());
    if (entry->GetKind() == CacheEntry::kKindMemory) {
        entry->SetReceiveStatus(size, static_cast<uint64_t>(size), true);
        last->Clear(false);
        last->AppendBuffer(data);
        return true;
    }
    // The header counts towards the folder limit too. The sum is made in 64 bits so that a size
    // near 4 GiB cannot wrap to a small number and pass the check.
    if (!MakeFolderRoom(uint64_t(data.GetSize()) + CacheEntry::kShortHeaderSize)) {
        FailOverLimit(*entry, 1);
        return false;
    }
    EnsureFolder();
    entry->SetHeaderSize(CacheEntry::kShortHeaderSize);
    entry->SetReceiveStatus(size, static_cast<uint64_t>(size), true);
    last->Clear(false);
    // Room for header and data is reserved in one go, then the header goes in first, because
    // readers skip exactly that many bytes.
    last->Reserve(data.GetSize() + CacheEntry::kShortHeaderSize);
    last->AddData(CacheEntry::kShortHeaderSize, CacheEntry::kShortMagic);
    last->AppendBuffer(data);
    const bool isWritten = FileUtils::WriteFile(1, entry->GetPath(), *last);
    if (FileManager* fileManager = GetFileManager()) {
        // The FileManager gets the same bytes as the disk, header included, so the entry's header
        // size fits both copies.
        fileManager->SetFileData(entry->GetPath(), last->GetSize(), last->GetData(), false);
    }
    // Emptied last, because the disk write and the FileManager both read from this buffer.
    last->Clear(false);
    entry->SetFlags(CacheEntry::kFlagReady);
    // A file written over an older one: counted again when next needed.
    m_folderBytes = -1;
    return isWritten;
}

// Sends either to a local file, finished on return, or over HTTP, where true only means that the
// request was started and GetSendProgress tells the rest.
bool CacheManager::SendFile(const String& name, const String& target) {
    CacheEntry* entry = FindEntry(name);
    if (entry == nullptr || !entry->HasFlags(CacheEntry::kFlagComplete) || entry->HasFlags(CacheEntry::kFlagCancelled) ||
        entry->GetReceived() == CacheEntry::kReceivedFailed) {
        return false;
    }
    // The bytes: a memory item's buffer, else the FileManager's copy or the cache file, after the header.
    Buffer content;
    if (entry->GetKind() == CacheEntry::kKindMemory) {
        if (const Buffer* first = entry->GetDataBuffer(0)) content.AppendBuffer(*first);
    } else {
        FileManager* fileManager = GetFileManager();
        const FileManager::FileEntry* loaded = fileManager != nullptr ? fileManager->FindFileEntry(entry->GetPath())
                                                                      : nullptr;
        // The copy must be longer than the header, which also keeps the subtraction from wrapping.
        // With a header of 40 bytes and a copy of 1040, 1000 bytes are taken from offset 40; a
        // shorter copy is passed over for the file on disk.
        if (loaded != nullptr && loaded->data.GetSize() > entry->GetHeaderSize()) {
            content.AddData(loaded->data.GetSize() - entry->GetHeaderSize(), loaded->data.GetData() + entry->GetHeaderSize());
        } else {
            content.LoadFromFile(entry->GetPath().GetBuffer(), entry->GetHeaderSize());
        }
    }
    const uint32_t size = content.GetSize();
    if (FileUtils::IsFileURI(target)) {
        // Memory items and items with the short header, as WriteFile makes them, may always be
        // written out. Everything else, including local files with header size 0, needs cookies to
        // be enabled.
        const bool isAllowed = entry->GetKind() == CacheEntry::kKindMemory ||
                               entry->GetHeaderSize() == CacheEntry::kShortHeaderSize ||
                               (m_networkManager != nullptr && m_networkManager->AreCookiesEnabled());
        const String path = FileUtils::StripFileURI(target);
        bool isWritten = false;
        if (isAllowed) {
            uint32_t slash = path.FindLastOf("/\\");
            // For "/a.txt" the last slash is at 0 and there is no folder to create, hence the test
            // for a position above 0.
            if (slash != String::kNotFound && slash > 0) FileUtils::CreateDirectory(path.Left(slash));
            isWritten = FileUtils::WriteFile(1, path, content);
        }
        if (!isWritten) {
            entry->SetSendTotal(static_cast<uint32_t>(CacheEntry::kReceivedFailed));
            entry->SetSendStatus(CacheEntry::kReceivedFailed, false);
            return false;
        }
        entry->SetSendTotal(size);
        entry->SetSendStatus(static_cast<int32_t>(size), true);
        return true;
    }
    HTTPConnectionManager* http =
        m_networkManager != nullptr ? m_networkManager->GetHTTPConnectionManager() : nullptr;
    if (http == nullptr) return false;
    // Set before the request starts, so that a progress callback is measured against the right
    // total and is not overwritten afterwards.
    entry->SetSendTotal(size);
    entry->SetSendStatus(0, false);
    HTTPRequestCallbacks callbacks;
    callbacks.data = &CacheManager::OnUploadProgress;
    callbacks.dataContext1 = entry;
    callbacks.dataContext2 = this;
    if (entry->GetKind() == CacheEntry::kKindMemory) {
        http->AddPostData(String("KXContent"), content);
        return http->Post(target, String(), callbacks);
    }
    callbacks.cancelQuery = &CacheManager::IsEntryCancelled;
    callbacks.cancelContext1 = entry;
    callbacks.cancelContext2 = this;
    const uint32_t slash = name.FindLastOf("/");
    // For "images/a.png" the slash is at 6 and the length is 12, so 5 characters from position 7
    // give "a.png".
    const String fileName = slash == String::kNotFound ? name : name.Mid(slash + 1, name.GetLength() - slash - 1);
    return http->UploadFile(target, String(), content, fileName, callbacks);
}

// Only raises a flag; the transfer itself is held back when the HTTP client asks IsEntryPaused,
// which Request installed. Unknown names are ignored.
void CacheManager::PauseReceiving(const String& name) {
    if (CacheEntry* entry = FindEntry(name)) entry->SetFlags(CacheEntry::kFlagPaused);
}

void CacheManager::ResumeReceiving(const String& name) {
    if (CacheEntry* entry = FindEntry(name)) entry->ClearFlags(CacheEntry::kFlagPaused);
}

// The order matters: transfers stop first so that nothing writes to the file again, the file goes
// next, and the entry last, since its path and name are needed until then.
bool CacheManager::RemoveEntry(const String& name) {
    CacheEntry* entry = FindEntry(name);
    if (entry == nullptr) return false;
    CancelTransfers(*entry);
    if (entry->GetKind() != CacheEntry::kKindMemory) {
        if (FileManager* fileManager = GetFileManager()) fileManager->UnloadFile(entry->GetPath());
        if (IsInCacheFolder(entry->GetPath())) FileUtils::DeleteFile(entry->GetPath());
        m_folderBytes = -1;
    }
    // FindEntry may have matched a shortened form of the name, so the entry is removed under its
    // own name.
    return m_currentEntry->RemoveFileEntry(entry->GetName());
}

void CacheManager::StripEntry(CacheEntry& entry, bool deleteFile) {
    // The transfers are cancelled before the data lock is taken: the HTTP manager delivers data (which takes
    // that lock) while holding its channels' lock, so taking them in the other order could deadlock.
    CancelTransfers(entry);
    entry.LockData();
    entry.ClearFlags(CacheEntry::kFlagReady | CacheEntry::kFlagPreloadQueued);
    // The cancelled flag makes SendFile refuse the item until Request or WriteFile clears it.
    entry.SetFlags(CacheEntry::kFlagCancelled | CacheEntry::kFlagHeaderPending);
    const String& path = entry.GetPath();
    FileManager* fileManager = GetFileManager();
    if (fileManager != nullptr && !path.IsEmpty()) {
        fileManager->UnloadFile(path);
        fileManager->CancelPreload(path);
        fileManager->UnloadValidatedFile(path);
        fileManager->CancelValidation(path);
        // One file can have several writes queued, so this repeats until none is left; a write
        // left behind could bring the file back after it is deleted below.
        while (fileManager->CancelWrite(path)) {
        }
        fileManager->ForgetMissingFile(path);
    }
    entry.SetReceiveStatus(CacheEntry::kReceivedUnknown, 0, false);
    entry.SetSendTotal(0);
    entry.SetSendStatus(CacheEntry::kReceivedUnknown, false);
    entry.UnlockData();
    entry.DestroyDataBuffers();
    // Files are deleted only inside the cache folder: a local file the entry points to is not the cache's.
    if (deleteFile && entry.GetKind() != CacheEntry::kKindStream && !entry.HasFlags(CacheEntry::kFlagExternal) &&
        !path.IsEmpty() && IsInCacheFolder(path)) {
        FileUtils::DeleteFile(path);
        m_folderBytes = -1;
    }
}

// Entries are stripped before the folder is scanned, so that no transfer or queued write adds
// files behind the scan. The argument affects only the scan: the cache files of the current items
// are deleted either way.
void CacheManager::Empty(bool all) {
    if (m_currentEntry != nullptr) {
        for (uint32_t i = 0; i < m_currentEntry->GetFileEntryCount(); ++i) {
            StripEntry(*m_currentEntry->GetFileEntryAt(i), true);
        }
        // Done after the loop, since StripEntry keeps the entries in the table and the index stays
        // valid.
        m_currentEntry->ClearFileEntries();
    }
    ScanCacheFolder(all);
}

}  // namespace ClientCore
}  // namespace Nalvora
