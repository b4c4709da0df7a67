// The game's native plug-ins: the statically linked ones and the plug-in folders the game references, with
// their manifests, certificates and libraries; what each plug-in is handed; their engine events; unloading.
//
// Strict checks are the default: a folder's manifest needs a certificate that chains to a trusted
// authority, and its library is loaded only from the very bytes whose signature the pack reader verified
// when the pack opened (copied once, compared with the verified SHA-1, then mapped from a sealed memory
// file, so nothing on the disk can change them in between). Lenient checks ("LenientPluginChecks", for
// local development) let a manifest without a valid certificate pass, as the embedded-client flag allows,
// and open the library file itself.
#include <cstring>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Crypto/Certificate.h"
#include "EngineCore/LowLevel/Core/Crypto/Crypto.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/Q3VX/NativePlugin.h"
#include "EngineCore/Q3VX/StaticNativePlugins.h"

namespace Nalvora {
namespace EngineCore {

namespace {

const char* const kPathCheckContext = "Game: native plugin";
// Used twice: to match the "type" of a manifest's platform node, and as the folder under Contents
// that holds the library. Changing it therefore moves the place where libraries are looked for.
const char* const kPlatformName = "Linux";
// Matched against the "arch" nodes but not part of the library path, so the file name in the
// manifest has to tell architectures apart.
const char* const kArchitectureName = "x86_64";
const char* const kPEMHeader = "-----BEGIN CERTIFICATE-----";
const char* const kPEMFooter = "-----END CERTIFICATE-----";

// The type of the library's exported "GetPlugin" symbol. The symbol is cast to it without a check
// of its real signature, so a plug-in must export exactly this form.
typedef NativePlugin* (*GetPluginFunction)();

// The codes SendPluginEvent lets through; a new engine event has to be added here or it will not
// reach the plug-ins.
bool IsEngineEvent(uint32_t code) {
    switch (code) {
        case kPluginEventGameStarted:
        case kPluginEventGameStopped:
        case kPluginEventGamePaused:
        case kPluginEventGameResumed:
        case kPluginEventFrameBegin:
        case kPluginEventFrameEnd:
        case kPluginEventRenderBegin:
        case kPluginEventRenderEnd:
            return true;
        default:
            return false;
    }
}

// The first child `name` of the node whose attribute "type" is exactly `type`; with `withoutToolset`,
// children carrying a "toolset" attribute are passed over.
XMLNode* FindTyped(const XMLNode* node, const char* name, const char* type, bool withoutToolset) {
    for (XMLNode* child = node->GetChildByName(name); child != nullptr; child = child->GetNextSibling(name)) {
        const char* value = child->GetAttributeValue("type");
        // The comparison is case-sensitive, so "linux" does not match "Linux". A child without a
        // "type" is passed over instead of ending the search.
        if (value == nullptr || std::strcmp(value, type) != 0) continue;
        if (withoutToolset && child->FindAttribute("toolset") != nullptr) continue;
        return child;
    }
    return nullptr;
}

// The certificate's text as a PEM certificate: spaces dropped, line breaks kept, header and footer lines
// around it.
String ToPEMCertificate(const String& body) {
    String pem(kPEMHeader);
    pem += '\n';
    const char* text = body.GetBuffer();
    for (uint32_t i = 0; i < body.GetLength(); ++i) {
        // Drops the space character alone: "AB CD" becomes "ABCD", while line breaks and tabs
        // inside the text stay.
        if (text[i] != ' ') pem += text[i];
    }
    pem += '\n';
    pem += kPEMFooter;
    return pem;
}

}  // namespace

// --- Registration ---

bool Game::RegisterNativePlugins() {
    // Static plug-ins go first, then the referenced folders. A folder with the same name as a
    // registered static plug-in is found in the table by LoadNativePluginFolder and counts as
    // loaded. One failure makes the result false but does not stop the others.
    const uint32_t count = GetStaticNativePluginCount();
    Log::MessageF(kLogCategoryLoadSave, "Found %d statically linked native plugin", static_cast<int>(count));
    bool result = true;
    // The call stands left of the &&, so it runs even after an earlier failure; the other way
    // round, the first failure would skip the remaining plug-ins.
    for (uint32_t i = 0; i < count; ++i) result = RegisterStaticallyLinkedNativePlugin(i) && result;
    // The count is read again at each turn, because the list may change while a plug-in registers.
    for (uint32_t i = 0; i < m_referencedNativePlugins.GetCount(); ++i) {
        // Copied: a script may change the references while the plug-in registers.
        const String name = m_referencedNativePlugins[i];
        result = LoadNativePluginFolder(name) && result;
    }
    return result;
}

bool Game::RegisterStaticallyLinkedNativePlugin(uint32_t index) {
    NativePlugin* plugin = GetStaticNativePluginAt(index);
    const char* name = GetStaticNativePluginNameAt(index);
    const int number = static_cast<int>(index);
    // The name is checked before the instance, since the message about a missing instance prints
    // it.
    if (name == nullptr) {
        Log::WarningF(kLogCategoryLoadSave,
                      "Failed to register statically linked native plugin %d : no identifier found.", number);
        return false;
    }
    if (plugin == nullptr) {
        Log::WarningF(kLogCategoryLoadSave,
                      "Failed to register statically linked native plugin %d (%s) : no instance found.", number, name);
        return false;
    }
    // A newer SDK gives a warning, not a refusal; registration goes on.
    if (plugin->GetSDKVersion() > kNativePluginSDKNewest) {
        Log::WarningF(kLogCategoryLoadSave,
                      "Statically linked native plugin file %d (%s) has been compiled with a more recent SDK version",
                      number, name);
    }
    // The name is appended without a separator, so m_pluginsFolder has to end with one: "Plugins/"
    // and "Foo" give "Plugins/Foo/Contents".
    String contents = m_pluginsFolder;
    contents += name;
    contents += "/Contents";
    plugin->SetContentsDirectory(contents.GetBuffer());
    // Done before AddNativePlugin, so the plug-in already has its pointers and device handles when
    // the AI engine takes it.
    HandOverToNativePlugin(plugin);
    bool isRegistered = false;
    try {
        uint32_t entry = 0;
        // The order matters: when the AI engine is missing or refuses the plug-in, the && stops
        // before InsertEmpty and no table entry is left behind.
        isRegistered = m_aiEngine != nullptr && m_aiEngine->AddNativePlugin(plugin) &&
                       m_nativePlugins.InsertEmpty(String(name), entry);
        if (isRegistered) {
            m_nativePlugins.GetValueAt(entry).plugin = plugin;
            m_nativePlugins.GetValueAt(entry).name = name;
        }
    } catch (...) {
        // An exception thrown during registration becomes an ordinary failure, so the loop in
        // RegisterNativePlugins goes on to the next plug-in.
        isRegistered = false;
    }
    if (!isRegistered) {
        Log::WarningF(kLogCategoryLoadSave, "Could not register statically linked native plugin %d (%s)", number, name);
        return false;
    }
    Log::MessageF(kLogCategoryLoadSave, "Registered statically linked native plugin %d (%s)", number, name);
    return true;
}

bool Game::LoadNativePluginFolder(const String& name) {
    uint32_t index = 0;
    // A name already in the table counts as success, so a folder referenced twice is loaded once.
    // This includes an entry still being loaded, since it is inserted before the plug-in's code
    // runs.
    if (m_nativePlugins.Find(name, index)) return true;
    // The name becomes part of the paths built below, so it is checked before one is made from it.
    if (!FileUtils::IsSafeRelativePath(name, kPathCheckContext)) return false;
    // The entry comes first because it owns the library opened later. From here on, a failure has
    // to leave through RefuseNativePluginFolder, or a half-filled entry would stay and make the
    // next call report success.
    if (!m_nativePlugins.InsertEmpty(name, index)) return false;

    // For a folder "Foo", this gives Foo/Manifest.xml, Foo/Contents and, once the manifest has
    // named the file, Foo/Contents/Linux/ followed by that name.
    String folder = m_pluginsFolder;
    folder += name;
    folder += '/';
    const String contents = folder + "Contents";
    const String manifest = folder + "Manifest.xml";
    String pluginName;
    String libraryFile;
    // No retiring here: the library is not open yet, so nothing can refer to its code.
    if (!ReadNativePluginManifest(manifest, pluginName, libraryFile)) return RefuseNativePluginFolder(name, false);
    String libraryPath = contents;
    libraryPath += '/';
    libraryPath += kPlatformName;
    libraryPath += '/';
    libraryPath += libraryFile;
    if (!OpenNativePluginLibrary(m_nativePlugins.GetValueAt(index), libraryPath)) {
        return RefuseNativePluginFolder(name, false);
    }
    PluginInfo& entry = m_nativePlugins.GetValueAt(index);
    GetPluginFunction getPlugin = reinterpret_cast<GetPluginFunction>(entry.library.GetSymbol(String("GetPlugin")));
    NativePlugin* plugin = getPlugin != nullptr ? getPlugin() : nullptr;
    // Covers both a missing "GetPlugin" symbol and one that returns null. The plug-in has not been
    // handed to a service yet, so its library can close with the entry.
    if (plugin == nullptr) {
        Log::WarningF(kLogCategoryLoadSave, "Could not find valid entry point in native plugin file : %s",
                      PrintableText(libraryPath).GetBuffer());
        return RefuseNativePluginFolder(name, false);
    }
    // From here SendPluginEvent can reach the plug-in, as it passes over entries whose plugin is
    // null.
    entry.plugin = plugin;
    // The manifest's name serves the log messages; the table key stays the folder name, which is
    // what IsNativePluginRegistered looks up.
    entry.name = pluginName;
    if (plugin->GetSDKVersion() > kNativePluginSDKNewest) {
        Log::WarningF(kLogCategoryLoadSave, "Native plugin file has been compiled with a more recent SDK version : %s",
                      PrintableText(libraryPath).GetBuffer());
    }
    plugin->SetContentsDirectory(contents.GetBuffer());
    HandOverToNativePlugin(plugin);

    bool isAccepted = false;
    bool isRegistered = false;
    try {
        // A refusal here does not skip the audio backends below, so the sound device may hold
        // objects of a plug-in the AI engine refused. Both results are tested together after the
        // try block.
        isAccepted = m_aiEngine != nullptr && m_aiEngine->AddNativePlugin(plugin);
        SNDDevice* sound = Kernel::GetInstance()->GetSoundDevice();
        // Plug-ins built with an SDK up to this version are not asked for backends, as they may
        // not know these methods.
        if (plugin->GetSDKVersion() > kNativePluginSDKAudioBackends && sound != nullptr) {
            // Each backend into the sound device's table, the count asked again at each turn.
            for (uint32_t i = 0; i < plugin->GetAudioBackendCount(); ++i) {
                sound->RegisterPluginBackend(plugin->GetAudioBackendAt(i));
            }
        }
        isRegistered = true;
    } catch (...) {
        isRegistered = false;
    }
    if (!isAccepted || !isRegistered) {
        Log::WarningF(kLogCategoryLoadSave, "Could not register native plugin : %s",
                      PrintableText(pluginName).GetBuffer());
        // The AI engine or the sound device may hold the object: its library stays open until they forget it.
        return RefuseNativePluginFolder(name, true);
    }
    Log::MessageF(kLogCategoryLoadSave, "Registered native plugin : %s", PrintableText(pluginName).GetBuffer());
    return true;
}

// Walks manifest, plugin, files, platform and arch to the library's file name, then judges the
// certificate. Both output strings are written before the certificate is checked, so the caller
// must not use them when the result is false.
bool Game::ReadNativePluginManifest(const String& manifestPath, String& pluginName, String& libraryFileName) {
    const char* path = manifestPath.GetBuffer();
    const String shown = PrintableText(manifestPath);  // the folder names come from the pack
    XMLObject document;
    if (!document.Load(path)) {
        Log::WarningF(kLogCategoryLoadSave, "Could not open or parse native plugin manifest file : %s",
                      shown.GetBuffer());
        return false;
    }
    const XMLNode* manifest = document.GetChildByName("manifest");
    const XMLNode* plugin = manifest != nullptr ? manifest->GetChildByName("plugin") : nullptr;
    const char* name = plugin != nullptr ? plugin->GetAttributeValue("name") : nullptr;
    const XMLNode* files = plugin != nullptr ? plugin->GetChildByName("files") : nullptr;
    // Each lookup above passes a null on, so this one test covers a missing manifest, plugin, name
    // or files node.
    if (name == nullptr || files == nullptr) {
        Log::WarningF(kLogCategoryLoadSave, "Malformed native plugin manifest file : %s", shown.GetBuffer());
        return false;
    }
    // Platform nodes with a "toolset" attribute are passed over; the arch nodes below are not
    // filtered that way.
    const XMLNode* platform = FindTyped(files, "platform", kPlatformName, true);
    if (platform == nullptr) {
        Log::WarningF(kLogCategoryLoadSave,
                      "No native library file found for this platform in native plugin manifest file : %s",
                      shown.GetBuffer());
        return false;
    }
    const XMLNode* architecture = FindTyped(platform, "arch", kArchitectureName, false);
    if (architecture == nullptr) {
        Log::WarningF(kLogCategoryLoadSave,
                      "No native library file found for this architecture in native plugin manifest file : %s",
                      shown.GetBuffer());
        return false;
    }
    // Refers to text inside the document, which is destroyed on return; the copy into
    // libraryFileName is what the caller keeps.
    const String& library = architecture->GetValue();
    if (library.IsEmpty()) {
        Log::WarningF(kLogCategoryLoadSave,
                      "Empty library file name for this platform/architecture in native plugin manifest file : %s",
                      shown.GetBuffer());
        return false;
    }
    // LoadNativePluginFolder appends this name to the platform folder, so it is checked like the
    // folder name before it is passed on.
    if (!FileUtils::IsSafeRelativePath(library, kPathCheckContext)) return false;
    libraryFileName = library;
    pluginName = name;

    // A missing, empty or invalid certificate refuses the manifest, unless lenient checks are on; then
    // only the embedded client still needs one.
    const bool isStrict = !PakFile::GetLenientPluginChecks() || Kernel::GetInstance()->GetEmbeddedHostFlag() == 1;
    const XMLNode* certificate = plugin->GetChildByName("certificate");
    // A missing certificate is logged even when lenient checks let the manifest pass; an empty or
    // invalid one is logged in strict mode alone.
    if (certificate == nullptr) {
        Log::WarningF(kLogCategoryLoadSave, "No certificate found in native plugin manifest file : %s",
                      shown.GetBuffer());
        return !isStrict;
    }
    if (certificate->GetValue().IsEmpty()) {
        if (isStrict) {
            Log::WarningF(kLogCategoryLoadSave, "Empty certificate found in native plugin manifest file : %s",
                          shown.GetBuffer());
        }
        return !isStrict;
    }
    // The manifest holds the bare text, so the header and footer are put around it before the
    // check.
    if (VerifyCertificate(ToPEMCertificate(certificate->GetValue()), true, false)) {
        Log::MessageF(kLogCategoryLoadSave, "Valid certificate found in native plugin manifest file : %s",
                      shown.GetBuffer());
        return true;
    }
    if (isStrict) {
        Log::WarningF(kLogCategoryLoadSave, "Invalid certificate found in native plugin manifest file : %s",
                      shown.GetBuffer());
    }
    return !isStrict;
}

// Opens the library into the table's entry, so it stays mapped as long as the entry or the place
// it is swapped to. Lenient checks open the path directly; strict checks read the file and go
// through its hash. A failure is logged here, and the caller removes the entry.
bool Game::OpenNativePluginLibrary(PluginInfo& entry, const String& libraryPath) {
    const char* path = libraryPath.GetBuffer();
    const String shown = PrintableText(libraryPath);
    if (PakFile::GetLenientPluginChecks()) {
        if (entry.library.Open(libraryPath)) return true;
        Log::WarningF(kLogCategoryLoadSave, "Could not open native plugin file : %s", shown.GetBuffer());
        return false;
    }
    // The bytes checked are the bytes loaded: read once, compared with what the signature covered, then
    // mapped from a sealed copy.
    String verifiedHash;
    Buffer image;
    if (!image.LoadFromFile(path)) {
        Log::WarningF(kLogCategoryLoadSave, "Could not open native plugin file : %s", shown.GetBuffer());
        return false;
    }
    // Computed over the buffer that is mapped further down. Hashing the file by its path instead
    // would leave room for a difference between the bytes checked and the bytes loaded.
    const String hash = Crypto::SHA1HexOfData(static_cast<int32_t>(image.GetSize()), image.GetData());
    // The lookup runs first because it fills verifiedHash for the comparison. A file with no
    // verified record and a file whose hash differs are refused alike.
    if (!PakFile::FindVerifiedPluginFile(libraryPath, verifiedHash) || !verifiedHash.EqualsText(hash.GetBuffer())) {
        Log::WarningF(kLogCategoryLoadSave, "Native plugin file is not the one its signature covers : %s",
                      shown.GetBuffer());
        return false;
    }
    // The path's last part goes along as a name; the contents come from the buffer, not from a
    // second read of the file.
    if (entry.library.OpenFromMemory(image, libraryPath.GetFileName().GetBuffer())) return true;
    Log::WarningF(kLogCategoryLoadSave, "Could not open native plugin file : %s", shown.GetBuffer());
    return false;
}

void Game::HandOverToNativePlugin(NativePlugin* plugin) {
    // The version tests in this method are strict: a plug-in whose SDK equals the constant does
    // not get the call. The constants thus mark the last SDK without the setter, and lowering one
    // would call a method on plug-ins that may not have it.
    if (plugin->GetSDKVersion() > kNativePluginSDKPlatformPointer1) {
        plugin->SetPlatformPointer1(System::GetPlatformPointer1());
    }
    Kernel* kernel = Kernel::GetInstance();
    if (plugin->GetSDKVersion() > kNativePluginSDKDeviceHandlesAndEvents) {
        GFXDevice* graphics = kernel->GetGraphicDevice();
        // Without a graphic device the plug-in is handed null, and likewise for sound below, so a
        // plug-in has to expect it.
        plugin->SetGraphicDeviceHandle(graphics != nullptr ? graphics->GetNativeHandle() : nullptr);
    }
    if (plugin->GetSDKVersion() > kNativePluginSDKDeviceHandlesAndEvents) {
        SNDDevice* sound = kernel->GetSoundDevice();
        plugin->SetSoundDeviceHandle(sound != nullptr ? sound->GetNativeHandle() : nullptr);
    }
    if (plugin->GetSDKVersion() > kNativePluginSDKPlatformPointer2) {
        plugin->SetPlatformPointer2(System::GetPlatformPointer2());
    }
}

// Returns false on each path, so callers can return its result directly as their own failure. With
// retire, the library is kept open beyond its entry; without it, the library goes away with the
// entry.
bool Game::RefuseNativePluginFolder(const String& name, bool retire) {
    uint32_t index = 0;
    if (!m_nativePlugins.Find(name, index)) return false;
    if (retire) {
        const uint32_t slot = m_retiredPluginLibraries.AddEmpty(1);
        if (slot != Array<SharedLibrary, kMemoryTagMisc>::kInvalidIndex) {
            // The swap leaves the entry with the new slot's empty library, so RemoveAt below
            // destroys that one and the plug-in's code stays mapped until DropNativePlugins.
            m_retiredPluginLibraries[slot].Swap(m_nativePlugins.GetValueAt(index).library);
        } else {
            // Nowhere to keep it: the library stays mapped for the rest of the process rather than close
            // under an object that may still be called.
            m_nativePlugins.GetValueAt(index).library.Abandon();
        }
    }
    m_nativePlugins.RemoveAt(index);
    return false;
}

// --- Unregistration ---

void Game::UnregisterNativePlugins() {
    // Does nothing while the plug-ins are meant to be registered. It completes a switch-off made
    // during a running or paused game, where SetNativePluginsRegistered clears the flag but leaves
    // the plug-ins loaded.
    if (m_nativePluginsRegistered) return;
    DropNativePlugins();
}

// The order is the point: the sound device and the AI engine forget the plug-ins first, then the
// libraries close. Closing first would leave both with pointers into unmapped code.
void Game::DropNativePlugins() {
    SNDDevice* sound = Kernel::GetInstance()->GetSoundDevice();
    if (sound != nullptr) sound->UnregisterAllPluginBackends();
    if (m_aiEngine != nullptr) m_aiEngine->ClearNativePluginFunctions();
    for (uint32_t i = 0; i < m_nativePlugins.GetCount(); ++i) {
        PluginInfo& entry = m_nativePlugins.GetValueAt(i);
        entry.library.Close();
        Log::MessageF(kLogCategoryLoadSave, "Unregistered native plugin file : %s", entry.name.GetBuffer());
    }
    m_nativePlugins.Clear();
    // These belong to refused plug-ins that the AI engine or the sound device might still have
    // held; after the two calls at the top they can close as well.
    m_retiredPluginLibraries.Clear();
}

// Returns the state now in force, not success: switching off gives false. Switching on also gives
// false when one plug-in failed, although those that did register stay in the table until they are
// dropped.
bool Game::SetNativePluginsRegistered(bool registered) {
    if (registered == m_nativePluginsRegistered) return registered;
    if (registered) {
        m_nativePluginsRegistered = RegisterNativePlugins();
        return m_nativePluginsRegistered;
    }
    m_nativePluginsRegistered = false;
    // A started or paused game may still call into the plug-ins, so their removal is left to a
    // later UnregisterNativePlugins.
    if (!m_started && !m_paused) DropNativePlugins();
    return false;
}

bool Game::IsNativePluginRegistered(const String& name) const {
    // The key is the folder name or the static plug-in's identifier, not the name from the
    // manifest. The index is required by Find and not used.
    uint32_t index = 0;
    return m_nativePlugins.Find(name, index);
}

// --- Events ---

void Game::SendPluginEvent(uint32_t code) {
    // Codes outside the engine's own events are dropped without a message.
    if (!IsEngineEvent(code)) return;
    for (uint32_t i = 0; i < m_nativePlugins.GetCount(); ++i) {
        NativePlugin* plugin = m_nativePlugins.GetValueAt(i).plugin;
        // The same version limit as for the device handles: older plug-ins stay registered but
        // receive no events. The null test passes over an entry whose library is still being
        // loaded.
        if (plugin != nullptr && plugin->GetSDKVersion() > kNativePluginSDKDeviceHandlesAndEvents) {
            plugin->OnEngineEvent(code, 0, 0);
        }
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
