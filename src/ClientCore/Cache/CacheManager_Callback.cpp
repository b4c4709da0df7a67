// The download cache's callbacks: the Kernel's cache operations, the File open and close hooks, and the HTTP
// client's data and query callbacks that carry downloads into cache files.
#include <cstring>

#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheFileEntry.h"
#include "ClientCore/Cache/CacheManager.h"
#include "ClientCore/Engine/ClientSession.h"
#include "ClientCore/Network/HTTP/HTTPConnectionManager.h"
#include "ClientCore/Network/HTTP/HTTPFormat.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::FileManager;
using EngineCore::FileUtils;
using EngineCore::Log;

namespace {

CacheManager* Self(void* manager) { return static_cast<CacheManager*>(manager); }

bool IsNetworkURI(const String& uri) {
    return uri.BeginsWith(String::Wrap("http://")) || uri.BeginsWith(String::Wrap("https://")) ||
           uri.BeginsWith(String::Wrap("ftp://"));
}

// The size a File is told: its sizes are 32-bit, so a larger item reads as the largest.
uint32_t FileSizeOf(uint64_t total) { return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total); }

String WithSlash(const String& folder) {
    String result = folder;
    FileUtils::NormalizePath(result);
    if (!result.IsEmpty() && result.GetBuffer()[result.GetLength() - 1] != '/') result += '/';
    return result;
}

}  // namespace

// --- Kernel callbacks ---

void CacheManager::OnCacheAddFile(const String& name, const String& uri, const String& postData, bool stream,
                                  void* manager) {
    CacheManager* self = Self(manager);
    if (self == nullptr || uri.IsEmpty()) return;
    String url;
    if (IsNetworkURI(uri)) {
        url = self->m_networkManager != nullptr ? self->m_networkManager->MakeAbsoluteURL(uri, String()) : uri;
    } else {
        // Names from scripts and packs stay in the running game's folders: a relative name that passes the
        // path check, found in the game's saves folder or else in the cache folder.
        const String relative = FileUtils::StripFileURI(uri);
        if (!FileUtils::IsSafeRelativePath(relative, "Cache")) {
            Log::WarningF(EngineCore::kLogCategoryScripting, "Cache : refused local URI '%s'",
                          PrintableText(uri).GetBuffer());
            self->Refuse(name.IsEmpty() ? uri : name);
            return;
        }
        ClientSession* session =
            self->m_networkManager != nullptr ? self->m_networkManager->GetClientSession() : nullptr;
        String path = session != nullptr ? WithSlash(session->GetSavesFolder()) : String();
        const bool inSaves = !path.IsEmpty() && FileUtils::FileExists(path + relative);
        if (!inSaves) path = self->m_folder;
        path += relative;
        url = FileUtils::MakeFileURI(path);
    }
    self->Request(name.IsEmpty() ? url : name, url, String(), postData, stream, name.IsEmpty());
}

float CacheManager::GetPackProgress(const String& name, void* manager) {
    CacheManager* self = Self(manager);
    if (self == nullptr || name.IsEmpty()) return kProgressMissing;
    return self->GetProgress(name, true);
}

void CacheManager::OnCachePause(const String& name, void* manager) {
    if (Self(manager) != nullptr && !name.IsEmpty()) Self(manager)->PauseReceiving(name);
}

void CacheManager::OnCacheResume(const String& name, void* manager) {
    if (Self(manager) != nullptr && !name.IsEmpty()) Self(manager)->ResumeReceiving(name);
}

float CacheManager::OnCacheGetSendStatus(const String& name, void* manager) {
    if (Self(manager) == nullptr || name.IsEmpty()) return kProgressMissing;
    return Self(manager)->GetSendProgress(name);
}

bool CacheManager::OnCacheWriteFile(const String& name, const Buffer& data, void* manager) {
    return Self(manager) != nullptr && Self(manager)->WriteFile(name, data);
}

bool CacheManager::OnCacheSendFile(const String& name, const String& target, void* manager) {
    CacheManager* self = Self(manager);
    if (self == nullptr) return false;
    if (!FileUtils::IsFileURI(target)) return self->SendFile(name, target);
    // A local target is a relative name written in the game's saves folder, nowhere else.
    CacheEntry* entry = self->FindEntry(name);
    const String relative = FileUtils::StripFileURI(target);
    ClientSession* session = self->m_networkManager != nullptr ? self->m_networkManager->GetClientSession() : nullptr;
    const String saves = session != nullptr ? WithSlash(session->GetSavesFolder()) : String();
    if (saves.IsEmpty() || !FileUtils::IsSafeRelativePath(relative, "Cache")) {
        Log::WarningF(EngineCore::kLogCategoryScripting, "Cache : refused send target '%s'",
                      PrintableText(target).GetBuffer());
        if (entry != nullptr) {
            entry->SetSendTotal(static_cast<uint32_t>(CacheEntry::kReceivedFailed));
            entry->SetSendStatus(CacheEntry::kReceivedFailed, false);
        }
        return false;
    }
    return self->SendFile(name, FileUtils::MakeFileURI(saves + relative));
}

bool CacheManager::OnCacheRemoveFile(const String& name, void* manager) {
    CacheManager* self = Self(manager);
    if (self == nullptr) return false;
    CacheEntry* entry = self->FindEntry(name);
    if (entry == nullptr) return false;
    self->StripEntry(*entry, true);
    return true;
}

void CacheManager::OnCacheEmpty(void* manager) {
    if (Self(manager) != nullptr) Self(manager)->Empty(true);
}

// --- File hooks ---

bool CacheManager::OnFileOpen(String& path, EngineCore::File& file, float& progress, uint32_t& offset,
                              uint32_t& size, void* manager) {
    CacheManager* self = Self(manager);
    if (self == nullptr) return false;
    self->m_mutex.Lock();
    CacheEntry* entry = nullptr;
    if (self->m_currentEntry != nullptr && self->m_currentEntry->GetFileEntryCount() > 0) {
        String name = path;
        entry = self->FindEntry(name);
        while (entry == nullptr) {
            const uint32_t slash = name.FindFirstOf("/");
            if (slash == String::kNotFound) break;
            name = name.Mid(slash + 1, name.GetLength() - slash - 1);
            entry = self->FindEntry(name);
        }
    }
    bool isServed = false;
    if (entry != nullptr && !entry->HasFlags(CacheEntry::kFlagCancelled) &&
        entry->GetReceived() != CacheEntry::kReceivedFailed) {
        entry->ClearFlags(CacheEntry::kFlagClosed);
        const float available = entry->GetReceiveProgress(true);
        // The progress may have found a write that failed: part of an item is never served.
        const bool isFailed = entry->GetReceived() == CacheEntry::kReceivedFailed;
        if (!isFailed && (entry->HasFlags(CacheEntry::kFlagComplete) || available >= progress)) {
            progress = available;
            isServed = true;
            Buffer& content = file.GetBuffer();
            if (entry->GetKind() == CacheEntry::kKindStream) {
                if (entry->GetDataBufferCount() > 0) {
                    content.Reserve(FileManager::kDefaultStreamChunkSize);
                    const uint32_t room = content.GetCapacity() - content.GetSize();
                    entry->LockData();
                    // The buffers' bytes in order, as far as the room goes: emptied buffers the transfer has not
                    // dropped yet (it may have ended, or wait for this reader) are passed over.
                    for (uint32_t i = 0, left = room > kStreamMinimumRoom ? room : 0; left > 0; ++i) {
                        Buffer* buffer = entry->GetDataBuffer(i);
                        if (buffer == nullptr) break;
                        const uint32_t moved = buffer->GetSize() < left ? buffer->GetSize() : left;
                        if (moved == 0) continue;
                        content.AddData(moved, buffer->GetData());
                        buffer->RemoveLeadingData(moved);
                        left -= moved;
                    }
                    entry->UnlockData();
                }
                size = FileSizeOf(entry->GetTotal());
            } else if (entry->GetKind() == CacheEntry::kKindMemory) {
                content.SetDataSize(0);
                entry->LockData();
                for (uint32_t i = 0; i < entry->GetDataBufferCount(); ++i) content.AppendBuffer(*entry->GetDataBuffer(i));
                entry->UnlockData();
                offset = entry->GetHeaderSize();
                size = FileSizeOf(entry->GetTotal());
            } else {
                size = FileSizeOf(entry->GetTotal());
                if (offset == 0) {
                    offset = entry->GetHeaderSize();
                    path = entry->GetPath();
                }
            }
        }
    }
    self->m_mutex.Unlock();
    return isServed;
}

void CacheManager::OnFileClose(const String& path, void* manager) {
    CacheManager* self = Self(manager);
    if (self == nullptr) return;
    self->m_mutex.Lock();
    if (CacheEntry* entry = self->FindEntry(path)) entry->SetFlags(CacheEntry::kFlagClosed);
    self->m_mutex.Unlock();
}

// --- HTTP callbacks ---

bool CacheManager::IsEntryPaused(void* entry, void*) {
    return entry != nullptr && static_cast<CacheEntry*>(entry)->HasFlags(CacheEntry::kFlagPaused);
}

bool CacheManager::IsEntryCancelled(void* entry, void*) {
    return entry == nullptr || static_cast<CacheEntry*>(entry)->HasFlags(CacheEntry::kFlagCancelled);
}

int32_t CacheManager::OnPackData(const void* data, int32_t count, int64_t contentLength, bool ended,
                                 const char* headerText, void* entry, void* manager) {
    if (entry == nullptr || manager == nullptr) return kHTTPDataRefused;
    return Self(manager)->OnData(*static_cast<CacheEntry*>(entry), data, count, contentLength, ended, headerText,
                                 true);
}

int32_t CacheManager::OnFileData(const void* data, int32_t count, int64_t contentLength, bool ended,
                                 const char* headerText, void* entry, void* manager) {
    if (entry == nullptr || manager == nullptr) return kHTTPDataRefused;
    return Self(manager)->OnData(*static_cast<CacheEntry*>(entry), data, count, contentLength, ended, headerText,
                                 false);
}

void CacheManager::OnTransferFailure(const char* reason, void* entry, void* manager) {
    if (entry == nullptr || manager == nullptr || reason == nullptr) return;
    static_cast<CacheEntry*>(entry)->SetFailure(String(reason));
}

bool CacheManager::OnTransferRestart(void* entry, void* manager) {
    if (entry == nullptr || manager == nullptr) return false;
    CacheEntry& self = *static_cast<CacheEntry*>(entry);
    if (self.GetKind() == CacheEntry::kKindStream) return false;
    Log::MessageF(CacheEntry::kLogCategoryTransfer, "Cache : '%s' is received again from its first byte",
                  PrintableText(self.GetName()).GetBuffer());
    self.DropReceived();
    // The cache file is written anew: the folder is counted again.
    Self(manager)->m_folderBytes = -1;
    return true;
}

int32_t CacheManager::OnData(CacheEntry& entry, const void* data, int32_t count, int64_t contentLength, bool ended,
                             const char* headerText, bool isPack) {
    if (count == kHTTPDataRefused) {
        entry.SetFlags(CacheEntry::kFlagComplete);
        entry.SetReceiveStatus(CacheEntry::kReceivedFailed, static_cast<uint32_t>(CacheEntry::kReceivedFailed), true);
        return kHTTPDataRefused;
    }
    if (entry.HasFlags(CacheEntry::kFlagCancelled)) {
        entry.LockData();
        if (Buffer* first = entry.GetDataBuffer(0)) first->Clear(true);
        entry.UnlockData();
        entry.SetReceiveStatus(0, 0, false);
        entry.ClearFlags(CacheEntry::kFlagComplete);
        return kHTTPDataFinished;
    }
    // The item failed since the last delivery (a write of its cache file, found by a flush): nothing more is kept.
    if (entry.GetReceived() == CacheEntry::kReceivedFailed) {
        DropPartialFile(entry);
        return kHTTPDataFinished;
    }
    const uint16_t kind = entry.GetKind();
    const bool hasFile = kind != CacheEntry::kKindMemory && kind != CacheEntry::kKindStream;
    // The headers are looked at once per transfer, and again each time while a check of the cached pack that
    // they called current is waited for.
    const bool isChecking = entry.HasFlags(CacheEntry::kFlagPackCheckQueued);
    if ((!entry.HasFlags(CacheEntry::kFlagHeadersChecked) || isChecking) && headerText != nullptr &&
        headerText[0] != '\0') {
        const String header(headerText);
        int64_t announced = 0;
        const bool hasLength = HTTPParseHeaderField(header, kHTTPFieldContentLength, &announced);
        bool isCurrent = false;
        CacheEntry::PackCheck check = CacheEntry::kPackCheckIntact;
        if (isChecking) {
            isCurrent = true;
            check = entry.GetPackCheck();
        } else {
            // A response without length must not inherit the cached copy's: the header written first stays
            // untrusted until the end of the transfer gives the real count.
            if (!hasLength) entry.SetContentLength(String());
            if (isPack || hasFile) {
                // Without revalidation the check only records the response's validators.
                const bool matches = entry.CheckCacheHeader(header);
                isCurrent = m_revalidate && matches;
                // A pack the headers call current is trusted only once its bytes on disk read back whole.
                if (isCurrent && isPack && hasFile) check = entry.StartPackCheck();
            }
        }
        // The response's body stays with the HTTP client until the check answers.
        if (check == CacheEntry::kPackCheckWaiting) return kHTTPDataIncomplete;
        if (isCurrent && check == CacheEntry::kPackCheckIntact) {
            entry.ClearFlags(CacheEntry::kFlagHeaderPending);
            entry.SetFlags(CacheEntry::kFlagComplete);
            entry.SetReceiveStatus(announced, static_cast<uint64_t>(announced), true);
            return kHTTPDataFinished;
        }
        if (isCurrent) {
            // A damaged copy is received again, from the first byte, out of this response.
            Log::WarningF(CacheEntry::kLogCategoryTransfer, "Cache : cached pack '%s' is damaged, received again",
                          PrintableText(entry.GetName()).GetBuffer());
            if (IsInCacheFolder(entry.GetPath())) FileUtils::DeleteFile(entry.GetPath());
        }
        if (isPack || hasFile) {
            if (m_revalidate) entry.SetFlags(CacheEntry::kFlagHeaderPending);
            entry.ClearFlags(CacheEntry::kFlagComplete);
        }
        entry.SetFlags(CacheEntry::kFlagHeadersChecked);
        // A length that the folder could not hold even emptied is refused before any byte is kept.
        const uint64_t folderLimit = GetFolderSizeLimit();
        if (hasFile && hasLength && folderLimit != 0 && announced > 0 &&
            static_cast<uint64_t>(announced) > folderLimit) {
            entry.SetReceiveStatus(0, static_cast<uint64_t>(announced), false);
            FailOverLimit(entry, 2);
            return kHTTPDataFinished;
        }
    }
    // A paused item takes nothing more: the HTTP client counts the bytes of a suspending answer as not taken and
    // asks for them again, from its first, when the transfer resumes. The delivery that ends a transfer is taken.
    if (!ended && entry.HasFlags(CacheEntry::kFlagPaused)) return kHTTPDataSuspend;
    int64_t received = entry.GetReceived() > 0 ? entry.GetReceived() : 0;
    if (count > 0 && data != nullptr) {
        // A stream whose reader has closed drops what arrives; anything else keeps every byte.
        const bool isDropped = entry.HasFlags(CacheEntry::kFlagClosed) && kind == CacheEntry::kKindStream &&
                               entry.GetDataBufferCount() > 0;
        const uint64_t memoryLimit = GetMemoryItemLimit();
        if (kind == CacheEntry::kKindMemory && memoryLimit != 0 && uint64_t(received) + uint64_t(count) > memoryLimit) {
            FailOverLimit(entry, 0);
            return kHTTPDataFinished;
        }
        // A stream holds what its reader has not taken, and a file what the FileManager has not written yet, up
        // to the limit (one delivery past it at most: an empty item takes whatever comes); the rest waits in the
        // transfer, which reads no more from the server meanwhile.
        if (kind != CacheEntry::kKindMemory && !isDropped && memoryLimit != 0) {
            const uint64_t buffered = entry.GetBufferedSize();
            if (buffered > 0 && buffered + uint64_t(count) > memoryLimit) {
                if (hasFile) WriteReceived(entry, true);
                return DropPartialFile(entry) ? kHTTPDataFinished : kHTTPDataIncomplete;
            }
        }
        if (hasFile && !MakeFolderRoom(uint64_t(count))) {
            FailOverLimit(entry, 1);
            return kHTTPDataFinished;
        }
        if (!isDropped && !entry.TakeChunk(data, static_cast<uint32_t>(count))) return kHTTPDataIncomplete;
        if (hasFile) WriteReceived(entry, ended);
        // The count read above must not cover a failure the flush just recorded.
        if (DropPartialFile(entry)) return kHTTPDataFinished;
        received += count;
    }
    entry.SetReceiveStatus(received, static_cast<uint64_t>(contentLength > 0 ? contentLength : 0), ended);
    if (entry.HasFlags(CacheEntry::kFlagTransferEnded)) {
        if (received >= contentLength && entry.GetContentLength().IsEmpty()) {
            // The answer whose headers were checked announced no length (a resumed answer may have given one since):
            // the bytes that came are the whole item, and the header must say so.
            String length;
            length.Format("%lld", static_cast<long long>(received));
            entry.SetContentLength(length);
            entry.SetReceiveStatus(received, static_cast<uint64_t>(received), true);
            if (hasFile) entry.SetFlags(CacheEntry::kFlagHeaderPending);
            entry.SetFlags(CacheEntry::kFlagComplete);
        } else if (received >= contentLength) {
            entry.SetFlags(CacheEntry::kFlagComplete);
        } else {
            // A transfer that ended short of its length is never a whole item.
            Log::WarningF(CacheEntry::kLogCategoryTransfer, "Cache : transfer of '%s' ended after %lld of %lld bytes",
                          PrintableText(entry.GetName()).GetBuffer(), static_cast<long long>(received),
                          static_cast<long long>(contentLength));
            entry.SetFlags(CacheEntry::kFlagComplete);
            entry.SetReceiveStatus(CacheEntry::kReceivedFailed, static_cast<uint64_t>(contentLength), true);
            return kHTTPDataRefused;
        }
    } else {
        entry.ClearFlags(CacheEntry::kFlagComplete);
    }
    if (entry.HasFlags(CacheEntry::kFlagComplete)) return kHTTPDataFinished;
    // Any answer above 2 that changes as bytes arrive keeps the transfer going; 32 bits hold it past 2 GiB too.
    return static_cast<int32_t>(received % 0x40000000) + 3;
}

void CacheManager::WriteReceived(CacheEntry& entry, bool force) {
    if (entry.HasFlags(CacheEntry::kFlagHeaderPending)) {
        entry.LockData();
        const Buffer* first = entry.GetDataBuffer(0);
        const bool hasBytes = first != nullptr && !first->IsEmpty();
        entry.UnlockData();
        // The bytes of the first buffer travel with the header.
        if (hasBytes) entry.WriteCacheHeader(static_cast<uint32_t>(m_day));
        return;
    }
    const Buffer* first = entry.GetDataBuffer(0);
    if (force || (first != nullptr && first->GetSize() > kFlushThreshold)) entry.Flush();
}

void CacheManager::FailOverLimit(CacheEntry& entry, uint32_t kind) {
    const unsigned long long announced = entry.GetTotal();
    const unsigned long long folderMB = GetFolderSizeLimit() >> 20;
    String reason;
    if (kind == 0) {
        reason.Format("it is larger than the %u KB an item kept in memory may hold (DownloadMemoryMaxKB)",
                      GetMemoryItemLimit() >> 10);
    } else if (kind == 1) {
        reason.Format("the cache folder is full at its limit of %llu MB (CacheFolderMaxMB)", folderMB);
    } else {
        reason.Format("it is larger than the cache's limit of %llu MB (CacheFolderMaxMB): %llu bytes announced",
                      folderMB, announced);
    }
    entry.SetFailure(reason);
    entry.DestroyDataBuffers();
    entry.SetFlags(CacheEntry::kFlagComplete);
    entry.SetReceiveStatus(CacheEntry::kReceivedFailed, entry.GetTotal(), true);
    HTTPConnectionManager* http = m_networkManager != nullptr ? m_networkManager->GetHTTPConnectionManager() : nullptr;
    const uint32_t update = http != nullptr ? http->GetUpdateCount() : 0;
    if (update != m_reportUpdate) {
        m_reportUpdate = update;
        m_reportedLimits = 0;
    }
    if ((m_reportedLimits & (1u << kind)) != 0) return;
    m_reportedLimits |= 1u << kind;
    if (kind == 0) {
        Log::WarningF(CacheEntry::kLogCategoryTransfer,
                      "Cache : '%s' failed: past the %u KB an item kept in memory may hold (DownloadMemoryMaxKB)",
                      PrintableText(entry.GetName()).GetBuffer(), GetMemoryItemLimit() >> 10);
    } else if (kind == 1) {
        Log::WarningF(CacheEntry::kLogCategoryTransfer,
                      "Cache : '%s' failed: the cache folder is full at its limit of %llu MB (CacheFolderMaxMB)",
                      PrintableText(entry.GetName()).GetBuffer(), folderMB);
    } else {
        Log::WarningF(CacheEntry::kLogCategoryTransfer,
                      "Cache : '%s' failed: its %llu bytes announced pass the cache folder's limit of %llu MB "
                      "(CacheFolderMaxMB)",
                      PrintableText(entry.GetName()).GetBuffer(), announced, folderMB);
    }
}

int32_t CacheManager::OnUploadProgress(const void*, int32_t count, int64_t, bool ended, const char*, void* entry,
                                       void* manager) {
    CacheEntry* self = static_cast<CacheEntry*>(entry);
    if (self == nullptr || manager == nullptr) return kHTTPDataRefused;
    if (count == kHTTPDataRefused) {
        self->SetSendStatus(CacheEntry::kReceivedFailed, false);
        return kHTTPDataRefused;
    }
    self->SetSendStatus(count, ended || static_cast<uint32_t>(count) >= self->GetSendTotal());
    return self->HasFlags(CacheEntry::kFlagSent) ? kHTTPDataFinished : count + 3;
}

}  // namespace ClientCore
}  // namespace Nalvora
