// The Kernel's host services: the host's callbacks and the forwarding of cache, pack, URL and network
// requests with their fall-backs, cache file names, client options and functions, and the paths.
#include "EngineCore/Kernel/Kernel.h"

#include <cctype>

#include "EngineCore/Kernel/PackFolders.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Images/ImageUtils.h"
#include "EngineCore/LowLevel/Core/Images/TextureFileFormats.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Names of entries the cache keeps in memory rather than in files.
const char* const kCacheTemporaryPrefix = "Nalvora@@Cache@@Temp";

const char* const kPackInstallUnavailable = "Pack install system not available...";
const char* const kCacheUnavailable = "Cache system not available...";
const char* const kNetworkUnavailable = "Networking system not available...";

// "filename.ext": at least 5 characters, the fourth from the end a '.'. Otherwise the warning, false.
bool HasFileNameForm(const String& name) {
    // The length test has to come first: length is unsigned, so for a shorter name length - 4
    // would wrap to a huge start position. "a.ogg" passes with the '.' at 1 of 5. "scene.jpeg"
    // fails, because the search starts at 6, behind its '.' at 5.
    const uint32_t length = name.GetLength();
    if (length >= 5 && name.Find(".", length - 4) == length - 4) return true;
    Log::WarningF(kLogCategoryDebug, "Cache : invalid file name ( '%s' ) : format must be 'filename.ext'",
                  PrintableText(name).GetBuffer());
    return false;
}

// The three characters after the '.' of a name of the "filename.ext" form, lower-cased.
String LowerExtension(const String& name) {
    // Reads the last three characters without a check, so the name must hold at least three.
    // Callers see to it by passing HasFileNameForm or by holding a non-empty result of
    // MakeCacheFileName, which a name gets by that same form or by starting with the 20-character
    // temporary prefix.
    const char* end = name.GetBuffer() + name.GetLength();
    char extension[4] = {0, 0, 0, 0};
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char gives for bytes above 127. The fourth element stays 0 and ends the
    // string.
    for (int i = 0; i < 3; ++i) extension[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(end[i - 3])));
    return String(extension);
}

}  // namespace

// --- Cache file names ---

String Kernel::MakeCacheFileName(const String& fileName) const {
    // The name becomes a path below the cache folder (or the name of a cache entry the host may write out).
    if (!FileUtils::IsSafeRelativePath(fileName, "Cache")) return String();
    // Temporary entries keep their name and need no extension, so this test stands before the form
    // check. It stands after the path check, so the prefix does not get a name past that one.
    if (fileName.BeginsWith(String::Wrap(kCacheTemporaryPrefix))) return fileName;
    if (!HasFileNameForm(fileName)) return String();

    // From here the extension picks the folder, and the result is relative: m_homePath is not part
    // of it. "Level.scn" becomes kSceneFolder + "Level.scn", while a vxk name stays bare.
    const String extension = LowerExtension(fileName);
    if (extension.EqualsText("vxk")) return fileName;
    if (extension.EqualsText("scn")) {
        // Without the scene factory the bare name is the answer, not an empty one, so callers
        // still go on with it. The object model and resource branches fall back the same way.
        return m_sceneFactory ? String::Wrap(kSceneFolder) + fileName : fileName;
    }
    if (extension.EqualsText("mdo")) {
        return m_objectModelFactory ? String::Wrap(kObjectModelFolder) + fileName : fileName;
    }
    // An extension that maps to no resource type is no error: the name is returned without a
    // folder. An empty result therefore means that the path check or the form check refused the
    // name.
    const uint32_t type = ResourceFactory::GetTypeFromExtension(extension);
    if (type == kResourceTypeNone || m_resourceFactory == nullptr) return fileName;
    // GetTypeFolder answers the unknown folder, with its warning, for a code outside 1..24.
    return m_resourceFactory->GetRootFolder() + m_resourceFactory->GetTypeFolder(type) + fileName;
}

// --- Packs and URLs ---

int32_t Kernel::LaunchPack(const String& packURI, const String& configURI) {
    if (m_launchPack.callback == nullptr) {
        Log::Warning(kLogCategoryNone, kPackInstallUnavailable);
        return 0;
    }
    // The callback's number is handed on as it is, and the 0 above stands for "no callback".
    return m_launchPack.callback(packURI, configURI, m_launchPack.userData);
}

// Installing has no slot of its own: it goes through the add-file callback with an empty file
// name, the pack's URI as the URL, an empty header and no streaming. CacheAddFile stops on an
// empty name, so it never sends this form.
void Kernel::InstallPack(const String& packURI) {
    if (m_cacheAddFile.callback == nullptr) {
        Log::Warning(kLogCategoryNone, kPackInstallUnavailable);
        return;
    }
    m_cacheAddFile.callback(String(), packURI, String(), false, m_cacheAddFile.userData);
}

// Asks the same callback as CacheGetFileStatus, but with the raw URI, since a pack's URI must not
// go through MakeCacheFileName. With no callback the answer is 0, where the file query gives -1.
float Kernel::GetPackInstallationStatus(const String& packURI) {
    if (m_cacheFileStatus.callback == nullptr) {
        Log::Warning(kLogCategoryNone, kPackInstallUnavailable);
        return 0.0f;
    }
    return m_cacheFileStatus.callback(packURI, m_cacheFileStatus.userData);
}

bool Kernel::IsPackInstalled(const String& packURI) {
    if (m_cacheFileStatus.callback == nullptr) {
        Log::Warning(kLogCategoryNone, kPackInstallUnavailable);
        return false;
    }
    // Only a status of 1 or more counts as installed: 0.99 is still false.
    return m_cacheFileStatus.callback(packURI, m_cacheFileStatus.userData) >= 1.0f;
}

// The host's callback takes precedence, and once it is set the system's opener is not tried, not
// even for a refused URL.
void Kernel::OpenURL(const String& url, const String& target) {
    if (m_openURL.callback) {
        // A host's opener gets web URLs only, as the system's does: a script's file: or javascript: URL stops here.
        const char* text = url.GetBuffer() != nullptr ? url.GetBuffer() : "";
        if (!System::IsWebURL(text)) {
            Log::WarningF(kLogCategoryNone, "OpenURL: refused '%s': only http:// and https:// URLs are opened",
                          PrintableText(text).GetBuffer());
            return;
        }
        m_openURL.callback(url, target, m_openURL.userData);
        return;
    }
    // The system's opener takes the URL alone, so target has no effect on this path.
    if (!System::OpenURL(url)) Log::Warning(kLogCategoryNone, "OpenURL system not available or did fail...");
}

// --- Network ---

void Kernel::CreateServer(uint16_t port) {
    if (m_createServer.callback == nullptr) {
        Log::Warning(kLogCategoryNone, kNetworkUnavailable);
        return;
    }
    // The status is set before the callback runs, so that a result the host reports during the
    // call is not overwritten with pending. Authenticate and DisconnectFromServer keep the same
    // order.
    if (m_networkState) m_networkState->status = kNetworkStatusPending;
    m_createServer.callback(port, m_createServer.userData);
}

// This slot counts as present only when its user data is set too, and a search leaves the network
// status as it was.
void Kernel::SearchForServers(uint16_t port) {
    if (m_searchForServers.callback == nullptr || m_searchForServers.userData == nullptr) {
        Log::Warning(kLogCategoryNone, kNetworkUnavailable);
        return;
    }
    m_searchForServers.callback(port, m_searchForServers.userData);
}

void Kernel::Authenticate(const String& url, const String& login, const String& password) {
    if (m_authenticate.callback == nullptr) {
        Log::Warning(kLogCategoryNone, kNetworkUnavailable);
        return;
    }
    // Shares the one status with CreateServer, so pending alone does not tell which of the two
    // requests is under way.
    if (m_networkState) m_networkState->status = kNetworkStatusPending;
    m_authenticate.callback(url, login, password, m_authenticate.userData);
}

void Kernel::DisconnectFromServer() {
    if (m_disconnect.callback == nullptr) {
        Log::Warning(kLogCategoryNone, kNetworkUnavailable);
        return;
    }
    // The status drops to none at once, without waiting for the host. With no callback the
    // function has already returned and the old status stays.
    if (m_networkState) m_networkState->status = kNetworkStatusNone;
    m_disconnect.callback(m_disconnect.userData);
}

// --- The download cache ---

void Kernel::CacheAddFile(const String& fileName, const String& url, const String& header, bool stream) {
    // A missing callback is passed over in silence here, unlike in the status, pause and resume
    // calls, which warn.
    if (m_cacheAddFile.callback == nullptr) return;
    const String cacheName = MakeCacheFileName(fileName);
    if (cacheName.IsEmpty()) return;
    // Only movies are streamed.
    const bool streamed =
        stream && ResourceFactory::IsStreamedType(ResourceFactory::GetTypeFromExtension(LowerExtension(fileName)));
    // The host gets the name with its folder, while the streaming choice above reads the extension
    // from the caller's name. A stream request for a type that is not streamed still goes out, as
    // a plain download.
    m_cacheAddFile.callback(cacheName, url, header, streamed, m_cacheAddFile.userData);
}

// Answers -1 when there is no callback or the name is refused, otherwise the host's value
// unchanged. CacheCancelFileReceiving and IsPackInstalled take 1 or more as complete.
float Kernel::CacheGetFileStatus(const String& fileName) {
    if (m_cacheFileStatus.callback == nullptr) {
        Log::Warning(kLogCategoryNone, kCacheUnavailable);
        return -1.0f;
    }
    const String cacheName = MakeCacheFileName(fileName);
    if (cacheName.IsEmpty()) return -1.0f;
    return m_cacheFileStatus.callback(cacheName, m_cacheFileStatus.userData);
}

// The counterpart for files being sent, with a callback of its own. It gives -1 in the same two
// cases.
float Kernel::CacheGetFileSendStatus(const String& fileName) {
    if (m_cacheSendStatus.callback == nullptr) {
        Log::Warning(kLogCategoryNone, kCacheUnavailable);
        return -1.0f;
    }
    const String cacheName = MakeCacheFileName(fileName);
    if (cacheName.IsEmpty()) return -1.0f;
    return m_cacheSendStatus.callback(cacheName, m_cacheSendStatus.userData);
}

void Kernel::CachePauseFileReceiving(const String& fileName) {
    if (m_cachePause.callback == nullptr) {
        Log::Warning(kLogCategoryNone, kCacheUnavailable);
        return;
    }
    // The host has to be given the same name that CacheAddFile gave it, so the name goes through
    // MakeCacheFileName again. A refused name ends the call without reaching the host.
    const String cacheName = MakeCacheFileName(fileName);
    if (!cacheName.IsEmpty()) m_cachePause.callback(cacheName, m_cachePause.userData);
}

void Kernel::CacheResumeFileReceiving(const String& fileName) {
    if (m_cacheResume.callback == nullptr) {
        Log::Warning(kLogCategoryNone, kCacheUnavailable);
        return;
    }
    const String cacheName = MakeCacheFileName(fileName);
    if (!cacheName.IsEmpty()) m_cacheResume.callback(cacheName, m_cacheResume.userData);
}

// Cancelling means removing what has arrived so far. A status of 0.4 removes the file, 1.0 keeps
// it as complete, and a negative status from the host removes it as well. Without a status
// callback completeness can't be known, so the file is removed in any case.
void Kernel::CacheCancelFileReceiving(const String& fileName) {
    if (m_cacheFileStatus.callback == nullptr) {
        Log::Warning(kLogCategoryNone, kCacheUnavailable);
        CacheRemoveFile(fileName);
        return;
    }
    const String cacheName = MakeCacheFileName(fileName);
    if (cacheName.IsEmpty() || m_cacheFileStatus.callback(cacheName, m_cacheFileStatus.userData) < 1.0f) {
        // Takes the caller's name, not cacheName: CacheRemoveFile builds the cache name itself,
        // and the folder would be added twice. A refused name is refused there again, so nothing
        // is removed.
        CacheRemoveFile(fileName);
    }
}

// False covers three cases that the caller can't tell apart: no callback, a refused name, or a
// failure the host reports. CacheRemoveFile and CacheSendFile answer likewise.
bool Kernel::CacheWriteFile(const String& fileName, const Buffer& content) {
    if (m_cacheWriteFile.callback == nullptr) return false;
    const String cacheName = MakeCacheFileName(fileName);
    if (cacheName.IsEmpty()) return false;
    return m_cacheWriteFile.callback(cacheName, content, m_cacheWriteFile.userData);
}

bool Kernel::CacheRemoveFile(const String& fileName) {
    if (m_cacheRemoveFile.callback == nullptr) return false;
    const String cacheName = MakeCacheFileName(fileName);
    if (cacheName.IsEmpty()) return false;
    return m_cacheRemoveFile.callback(cacheName, m_cacheRemoveFile.userData);
}

bool Kernel::CacheSendFile(const String& fileName, const String& target) {
    if (m_cacheSendFile.callback == nullptr) return false;
    const String cacheName = MakeCacheFileName(fileName);
    if (cacheName.IsEmpty()) return false;
    // Only the file name is mapped to a cache name. The target goes to the host as given.
    return m_cacheSendFile.callback(cacheName, target, m_cacheSendFile.userData);
}

void Kernel::CacheEmpty() {
    if (m_cacheEmpty.callback) m_cacheEmpty.callback(m_cacheEmpty.userData);
}

// Width and height are read from the image itself, first from the texture folder on disk and then
// from the cache, while the size is the byte count of the cache entry. out is written only when
// the answer is true.
bool Kernel::CacheGetFileProperty(const String& fileName, uint32_t property, float& out) {
    // Stricter than MakeCacheFileName: a temporary entry also needs the "filename.ext" form here,
    // because the extension decides how it is read.
    if (!HasFileNameForm(fileName)) return false;
    if (property == kPropertyWidth || property == kPropertyHeight) {
        const String extension = LowerExtension(fileName);
        const TextureFileFormatRow* row = FindTextureFileFormat(extension.GetBuffer());
        // An extension without a row gets the count value, which equals none of the four formats
        // tested below, so the query ends in false.
        const TextureFileFormat format = row != nullptr ? row->format : kTextureFileFormatCount;
        const bool tga = format == kTextureFileTGA;
        const bool jpg = format == kTextureFileJPG;
        if (!tga && !jpg && format != kTextureFileDDS && format != kTextureFileDDZ) return false;
        // The path below is put together here and not by MakeCacheFileName, so it needs its own
        // path check before any file is opened.
        if (m_resourceFactory == nullptr || !FileUtils::IsSafeRelativePath(fileName, "Cache")) return false;
        const String path = m_homePath + m_resourceFactory->GetRootFolder() +
                            m_resourceFactory->GetTypeFolder(kResourceTypeTexture) + fileName;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t bytesPerPixel = 0;
        // DDS and DDZ sizes come with the compressed-texture readers, which this build does not have.
        bool read = tga ? ImageUtils::GetTGAFileInfo(path.GetBuffer(), width, height, bytesPerPixel)
                        : (jpg && ImageUtils::GetJPGFileInfo(path.GetBuffer(), width, height));
        // DDS and DDZ skip this second try, as neither reader here could parse their bytes, and
        // end in false.
        if (!read && (tga || jpg)) {
            // Not among the game's textures: the bytes the cache holds under the name, through the open hook.
            const String cacheName = MakeCacheFileName(fileName);
            File file;
            if (!cacheName.IsEmpty() && file.OpenForLoad(cacheName.GetBuffer(), true)) {
                // bytes refers to the buffer held by file, so the size has to be read out of it
                // before Close.
                const Buffer& bytes = file.GetConstBuffer();
                read = tga ? ImageUtils::GetTGAInfo(bytes.GetData(), bytes.GetSize(), width, height, bytesPerPixel)
                           : ImageUtils::GetJPGInfo(bytes.GetData(), bytes.GetSize(), width, height);
                file.Close();
            }
        }
        if (!read) return false;
        out = static_cast<float>(property == kPropertyWidth ? width : height);
        return true;
    }
    const String cacheName = MakeCacheFileName(fileName);
    // Size is the one property left at this point, and any other code gives false.
    if (property != kPropertySize || cacheName.IsEmpty()) return false;
    File file;
    if (!file.OpenForLoad(cacheName.GetBuffer(), true)) return false;
    // A float holds whole numbers exactly up to 16,777,216, so the byte count of a larger file may
    // come back rounded.
    out = static_cast<float>(file.GetConstBuffer().GetSize());
    file.Close();
    return true;
}

// --- The further hooks ---

void Kernel::CallHostValueHook(uint32_t value) {
    // This hook is a bare function without user data.
    if (m_hostValueHook) m_hostValueHook(value);
}

// Both pair hooks get the same user data, set together in SetHostPairHooks.
void Kernel::CallHostPairHookA(uint32_t first, uint32_t second) {
    if (m_hostPairHookA) m_hostPairHookA(first, second, m_hostPairHookUserData);
}

void Kernel::CallHostPairHookB(uint32_t first, uint32_t second) {
    if (m_hostPairHookB) m_hostPairHookB(first, second, m_hostPairHookUserData);
}

void Kernel::CallHostCallHook(uint32_t first, uint32_t second) {
    if (m_hostCallHook.callback) m_hostCallHook.callback(first, second, m_hostCallHook.userData);
}

void Kernel::CallStepCallback() {
    // The callback gets the Kernel itself in place of user data.
    if (m_stepCallback) m_stepCallback(this);
}

void Kernel::CallLongTaskCallback() {
    if (m_longTaskCallback) m_longTaskCallback(this);
}

// --- Callback setters ---

#define Q3V_KERNEL_SLOT_SETTER(Setter, Type, member)      \
    void Kernel::Setter(Type callback, void* userData) { \
        member.callback = callback;                       \
        member.userData = callback ? userData : nullptr;  \
    }

// Each use defines one whole setter, hence no semicolon. Setting a null callback also clears the
// user data, so an emptied slot keeps no pointer into the host. Callback and user data are stored
// together without taking ownership, and the host must keep the data valid while the callback is
// set.
Q3V_KERNEL_SLOT_SETTER(SetCacheAddFileCallback, CacheAddFileCallback, m_cacheAddFile)
Q3V_KERNEL_SLOT_SETTER(SetCacheFileStatusCallback, CacheFileStatusCallback, m_cacheFileStatus)
Q3V_KERNEL_SLOT_SETTER(SetCacheResumeCallback, CacheFileCallback, m_cacheResume)
Q3V_KERNEL_SLOT_SETTER(SetCachePauseCallback, CacheFileCallback, m_cachePause)
Q3V_KERNEL_SLOT_SETTER(SetCacheSendStatusCallback, CacheFileStatusCallback, m_cacheSendStatus)
Q3V_KERNEL_SLOT_SETTER(SetCacheWriteFileCallback, CacheWriteFileCallback, m_cacheWriteFile)
Q3V_KERNEL_SLOT_SETTER(SetCacheRemoveFileCallback, CacheRemoveFileCallback, m_cacheRemoveFile)
Q3V_KERNEL_SLOT_SETTER(SetCacheSendFileCallback, CacheSendFileCallback, m_cacheSendFile)
Q3V_KERNEL_SLOT_SETTER(SetCacheEmptyCallback, CacheEmptyCallback, m_cacheEmpty)
Q3V_KERNEL_SLOT_SETTER(SetLaunchPackCallback, LaunchPackCallback, m_launchPack)
Q3V_KERNEL_SLOT_SETTER(SetOpenURLCallback, OpenURLCallback, m_openURL)
Q3V_KERNEL_SLOT_SETTER(SetCreateServerCallback, ServerCallback, m_createServer)
Q3V_KERNEL_SLOT_SETTER(SetSearchForServersCallback, ServerCallback, m_searchForServers)
Q3V_KERNEL_SLOT_SETTER(SetAuthenticateCallback, AuthenticateCallback, m_authenticate)
Q3V_KERNEL_SLOT_SETTER(SetDisconnectCallback, DisconnectCallback, m_disconnect)
Q3V_KERNEL_SLOT_SETTER(SetRenderUserCallback, RenderUserCallback, m_renderUser)
Q3V_KERNEL_SLOT_SETTER(SetHostCallHook, HostPairHook, m_hostCallHook)

#undef Q3V_KERNEL_SLOT_SETTER

void Kernel::SetHostPairHooks(HostPairHook first, HostPairHook second, void* userData) {
    // All three values are replaced at once, so changing one hook means passing the other again.
    // The user data is stored as given, even when both hooks are null.
    m_hostPairHookA = first;
    m_hostPairHookB = second;
    m_hostPairHookUserData = userData;
}

// --- Client options and functions ---

const String* Kernel::FindClientOption(const String& name) const {
    uint32_t index;
    // index has a value only after a successful Find, so it is read in that branch alone. The
    // pointer leads into the table's own storage: use it before the options change, and don't keep
    // it.
    return m_clientOptions.Find(name, index) ? &m_clientOptions.GetValueAt(index) : nullptr;
}

// The table stores the pointer and not a copy of the function, so the function must outlive its
// registration.
bool Kernel::RegisterClientFunction(const String& name, const Q3VX::AIFunction* function) {
    uint32_t index;
    // The first registration wins. To replace a function, unregister its name first, or this
    // returns false and the old one stays.
    if (m_clientFunctions.Find(name, index)) return false;
    // The table grows its key and value arrays before inserting either, so a failed growth changes nothing.
    if (!m_clientFunctions.Add(name, function)) {
        Log::WarningF(kLogCategoryNone, "Could not register client function '%s': out of memory", name.GetBuffer());
        return false;
    }
    Log::MessageF(kLogCategorySystemReport, "Registered client function '%s'", name.GetBuffer());
    return true;
}

void Kernel::UnregisterClientFunction(const String& name) { m_clientFunctions.Remove(name); }

const Q3VX::AIFunction* Kernel::FindClientFunction(const String& name) const {
    uint32_t index;
    // Null means that the name is unknown, or that it was registered with a null function.
    return m_clientFunctions.Find(name, index) ? m_clientFunctions.GetValueAt(index) : nullptr;
}

// --- Paths ---

void Kernel::SetHomePath(const String& path) {
    // Keeps the rule that a non-empty home path ends in a separator, because file paths are made
    // by plain concatenation, as in CacheGetFileProperty. "data" becomes "data/", and "data/" or
    // "data\" stays as it is.
    m_homePath = path;
    const uint32_t length = m_homePath.GetLength();
    // An empty path must stay empty: with a '/' added, relative paths would turn into paths from
    // the root. The return also keeps length - 1 from wrapping.
    if (length == 0) return;
    const char last = m_homePath.GetBuffer()[length - 1];
    if (last != '/' && last != '\\') m_homePath += '/';
}

String Kernel::GetPrimarySourcePath() const {
    // The callback is given the stored path and its answer is used instead. It runs on every call
    // and nothing is stored, so the result can differ between calls.
    return m_sourcePathCallback ? m_sourcePathCallback(m_primarySourcePath) : m_primarySourcePath;
}

String Kernel::GetGameSourcePath() const {
    // The same callback serves both source paths, and it can tell them apart only by the path it
    // is given.
    return m_sourcePathCallback ? m_sourcePathCallback(m_gameSourcePath) : m_gameSourcePath;
}

}  // namespace EngineCore
}  // namespace Nalvora
