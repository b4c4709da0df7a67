// The engine's platform queries: language, operating system and device, build stamp, folders and fonts,
// clock, and the hooks through which a host could change the engine's behaviour, with the storage hooks
// that answer fixed values on this platform.
//
// State: process-wide fixed-size text buffers, filled on first use and then returned as they are (the
// returned pointers stay valid until the process ends). Texts from the environment that do not fit their
// buffer are refused with a warning, never cut; texts from a host setter are cut to fit. Nothing here
// allocates except the Strings handed back. The queries are made from the main thread; the caches take no
// lock.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/System/DateTime.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

// User-interface languages; the values of the script constants of the same names (3 and 24 are unused).
enum Language : uint32_t {
    kLanguageUnknown = 0,
    kLanguageAlbanian = 1,
    kLanguageArabic = 2,
    kLanguageBulgarian = 4,
    kLanguageCatalan = 5,
    kLanguageSimplifiedChinese = 6,
    kLanguageCzech = 7,
    kLanguageDanish = 8,
    kLanguageDutch = 9,
    kLanguageEnglish = 10,
    kLanguageFinnish = 11,
    kLanguageFrench = 12,
    kLanguageGerman = 13,
    kLanguageGreek = 14,
    kLanguageHebrew = 15,
    kLanguageHungarian = 16,
    kLanguageIcelandic = 17,
    kLanguageItalian = 18,
    kLanguageJapanese = 19,
    kLanguageKorean = 20,
    kLanguageNorwegian = 21,
    kLanguagePolish = 22,
    kLanguagePortuguese = 23,
    kLanguageRomanian = 25,
    kLanguageRussian = 26,
    kLanguageSerboCroatian = 27,
    kLanguageSlovak = 28,
    kLanguageSpanish = 29,
    kLanguageSwedish = 30,
    kLanguageThai = 31,
    kLanguageTurkish = 32,
    kLanguageUrdu = 33,
    kLanguageTraditionalChinese = 34,
    kLanguageBrazilianPortuguese = 35,
    kLanguageBritishEnglish = 36,
};

// The operating-system type this build reports.
constexpr int32_t kOSTypeLinux = 4;

class System {
public:
    // Bytes of the buffers of host texts (device model, name and identifier, system name and release) and
    // of folder paths (home, temporary, fonts), terminating zero included.
    static constexpr uint32_t kHostTextSize = 256;
    static constexpr uint32_t kFolderTextSize = 512;
    // Prefix of the texts hashed into device and user identifiers until SetIdentifierSalt changes it.
    static constexpr const char* kIdentifierSalt = "^Lw4~";
    // Bytes of the salt setting's buffer, terminating zero included.
    static constexpr uint32_t kIdentifierSaltSize = 64;
    // Folder searched for fonts until SetSystemFontsDirectory changes it.
    static constexpr const char* kDefaultFontsDirectory = "/usr/share/fonts";

    // Fills the six bytes of a network card's hardware address; false when there is none.
    typedef bool (*HardwareAddressSource)(uint8_t address[6]);

    // --- Start and stop (the Kernel's) ---
    static void Initialize();
    static void Shutdown();

    // --- Language ---
    // The cached language; while it is unknown, LANG is looked up again at every call.
    static Language GetLanguage();
    // From a locale text such as "de_DE.UTF-8" (ASCII case ignored): its first two letters choose the
    // language; "en" with "gb", "pt" with "br" and "zh" with "tw" or "hant" anywhere choose the regional
    // variants. Null, empty or unknown texts give kLanguageUnknown.
    static void SetLanguageFromCode(const char* text);
    static void SetLanguage(Language language);

    // --- Build, operating system and device ---
    // The compile time as the 15 characters yyyymmdd.hhmmss.
    static const char* GetEngineBuildString();
    static int32_t GetOSType() { return kOSTypeLinux; }
    // The system name from uname, "Linux" when uname fails.
    static const char* GetOSVersionString();
    // Numbers of the release text ("5.15.0-91-generic" gives 5, 15, 0); false, outputs untouched, when
    // no release text is known.
    static bool GetOSVersion(uint32_t& major, uint32_t& minor, uint32_t& patch);
    static void SetOSVersionText(const char* text);
    // The node name from uname; empty when uname fails.
    static const char* GetDeviceName();
    static void SetDeviceName(const char* text);
    // Empty unless a host sets it.
    static const char* GetDeviceModel();
    static void SetDeviceModel(const char* text);
    // 32 lower-case hexadecimal characters: the MD5 of the salt and the text of the hardware address of
    // "eth0" ("%.2x" six times and a line feed). Without "eth0", the address of the first physical network
    // card in name order stands in; without any, six zero bytes. Computed once.
    static const char* GetDeviceUniqueIdentifier();
    // A host's own source: a non-empty text sets the identifier to the MD5 of the salt and the text.
    static void SetDeviceUniqueIdentifierSource(const String& text);
    // The salt of the identifiers: kIdentifierSalt until a setting gives another. Setting it (cut to its
    // buffer; null or empty restores the built-in one) forgets the device identifier made from the address.
    static const char* GetIdentifierSalt();
    static void SetIdentifierSalt(const char* salt);
    static uint32_t GetDisplayAdapterMemorySize() { return 0; }
    static const char* GetDisplayAdapterDriverInfo() { return ""; }
    static const char* GetDefaultFontName() { return "Arial"; }
    // How much of the platform's memory is in use, from 0 to 1: this platform reports none (0).
    static float GetMemoryPressure() { return 0.0f; }

    // --- Folders and fonts ---
    // HOME, read once; false when it is unset, empty or too long for its buffer (out unchanged).
    static bool GetHomeDirectory(String& out);
    // TEMP, read once, with the same rules.
    static bool GetTempDirectory(String& out);
    static bool GetDocumentsDirectory(String&) { return false; }
    static bool GetPicturesDirectory(String&) { return false; }
    // The fonts folder (a setting, kDefaultFontsDirectory at start); always true.
    static bool GetSystemFontsDirectory(String& out);
    // False, changing nothing, for an empty path or one too long for its buffer.
    static bool SetSystemFontsDirectory(const String& path);
    // HOME (read at each call) followed by "/.fonts"; false when HOME is unset.
    static bool GetUserFontsDirectory(String& out);
    // Full path of the font file named name + ".ttf", else name + ".ttc" (case ignored), searched through
    // the fonts folder and all its subfolders; false, path unchanged, when there is none.
    static bool FindFontFile(const String& name, String& path);
    // Moving a file: this platform offers no move of its own, so it moves nothing and answers false.
    static bool MoveFile(const String&, const String&, bool) { return false; }

    // --- Native plug-ins ---
    // Two pointers handed to native plug-ins; nothing on this platform sets them, so both stay null.
    static void* GetPlatformPointer1();
    static void* GetPlatformPointer2();
    static void SetPlatformPointer1(void* pointer);
    static void SetPlatformPointer2(void* pointer);

    // --- Clock ---
    // The local time now; the year counts from 1900 (callers add 1900), milliseconds 0.
    static bool GetLocalTime(DateTime& out);
    // Seconds since 1970-01-01 UTC.
    static int64_t GetUnixTime();

    // --- Host services (fixed answers on this platform) ---
    static void SetWakeLock(bool enabled);
    static bool GetWakeLock();
    static void SetClipboardText(const String&) {}
    static bool GetClipboardText(String&) { return false; }
    // Opens an http:// or https:// URL (scheme case ignored) with the desktop's opener, run with the URL as
    // its one argument (no shell); true when the opener could be started. Other URLs are refused with a
    // warning.
    static bool OpenURL(const String& url);
    // Whether the URL starts with http:// or https:// (scheme case ignored); false for null.
    static bool IsWebURL(const char* url);
    // Test seam: the program OpenURL runs (null restores "xdg-open"); the text must outlive its use.
    static void SetURLOpenerProgram(const char* program);
    static void* GetHostHandle1();
    static void SetHostHandle1(void* handle);
    static void* GetHostHandle2();
    static void SetHostHandle2(void* handle);
    static bool IsGameUpdateSuspended();
    static void OnGameUpdateSuspended() {}
    static void OnViewportRotationChanged() {}

    // --- Storage hooks (fixed answers on this platform) ---
    static uint64_t GetDirectoryFreeSpace(const String&) { return 0; }
    static bool HasPersistentStorageManager() { return false; }
    static bool OpenPersistentStorageManager(bool) { return false; }
    // Keep the two numbers given to the script's openPersistentStorageManager; true.
    static bool SetPersistentStorageParameter1(float value);
    static bool SetPersistentStorageParameter2(float value);
    static void CloseLocalStorageDevice();
    static bool CheckLocalStorageDevice() { return true; }
    static bool CheckLocalStorageSpace() { return true; }
    static bool CheckLocalStorageWriteAccess() { return true; }
    static bool CheckLocalStorageExistence() { return true; }
    static bool CheckLocalStorageValidity() { return true; }
    static bool IsStorageOperationPending();
    // False while an operation is pending; else the result code becomes 0 and the answer is true.
    static bool BeginStorageOperation();
    static int32_t GetStorageOperationResult();
    static void UpdateStorageOperation() {}

    // --- Test seams ---
    // Replaces the reader of the network card's address (null restores the system's) and forgets the
    // cached device identifier.
    static void SetHardwareAddressSource(HardwareAddressSource source);
    // Replaces the clock that GetLocalTime and GetUnixTime read (seconds since 1970; null restores the system's).
    typedef int64_t (*ClockSource)();
    static void SetClockSource(ClockSource source);
    // Forgets every text read from the system or the environment, so that the next queries read again.
    static void ResetCachedTexts();
};

}  // namespace EngineCore
}  // namespace Nalvora
