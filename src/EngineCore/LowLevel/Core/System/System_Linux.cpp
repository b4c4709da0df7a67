// Platform queries on Linux: environment, uname, the network card's address, the clock and fonts.
#include "EngineCore/LowLevel/Core/System/System.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

#include "EngineCore/LowLevel/Core/Crypto/Crypto.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A text buffer filled once; `known` tells a lookup that found nothing from one never made.
template <uint32_t N>
struct CachedText {
    // N counts the terminating zero, so at most N - 1 bytes of text fit. The globals of this type
    // start zeroed, which reads as an empty text that is not known yet.
    char text[N];
    bool known;
};

bool g_started = false;
// kLanguageUnknown also means "not determined yet": GetLanguage consults LANG again for as long as
// it is stored here.
Language g_language = kLanguageUnknown;
// Only remembered for SetWakeLock and GetWakeLock; nothing is asked of the desktop.
bool g_wakeLock = true;
void* g_hostHandle1 = nullptr;
void* g_hostHandle2 = nullptr;

// The getters of host texts return pointers into these buffers, so a later setter or
// ResetCachedTexts changes the text that a caller still holds.
CachedText<System::kHostTextSize> g_deviceModel;
CachedText<System::kHostTextSize> g_deviceName;
CachedText<System::kHostTextSize> g_deviceIdentifier;
CachedText<System::kHostTextSize> g_osName;
CachedText<System::kHostTextSize> g_osRelease;
CachedText<System::kFolderTextSize> g_homeDirectory;
CachedText<System::kFolderTextSize> g_tempDirectory;
CachedText<System::kFolderTextSize> g_fontsDirectory;
// Holds "yyyymmdd.hhmmss": 8 + 1 + 6 = 15 characters and the terminator.
char g_buildStamp[16];

// Null selects ReadSystemHardwareAddress.
System::HardwareAddressSource g_addressSource = nullptr;
// The identifier salt setting; empty means the built-in salt.
char g_identifierSalt[System::kIdentifierSaltSize];
// Whether the device identifier came from a host's source (kept when the salt changes).
bool g_identifierFromHost = false;

// Copies a host text, cut to the buffer.
void CopyCut(char* out, uint32_t size, const char* text) {
    // snprintf terminates the result even when it cuts, and a null text is stored as an empty one.
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

// Copies a text that must not be cut (a path); false, out unchanged, when it does not fit.
bool CopyWhole(char* out, uint32_t size, const char* text) {
    const size_t length = std::strlen(text);
    // Equal is already too long, because the terminator needs a byte: a buffer of 4 takes "abc"
    // but not "abcd".
    if (length >= size) return false;
    std::memcpy(out, text, length + 1);
    return true;
}

// Reads an environment variable that names a folder into its cache, once.
bool GetFolderFromEnvironment(CachedText<System::kFolderTextSize>& cache, const char* variable, String& out) {
    if (!cache.known) {
        // Set before the lookup, so that a missing or overlong variable is remembered too and the
        // warning is logged once. A later change of the environment goes unseen until
        // ResetCachedTexts.
        cache.known = true;
        cache.text[0] = '\0';
        const char* value = std::getenv(variable);
        if (value != nullptr && !CopyWhole(cache.text, sizeof(cache.text), value)) {
            Log::WarningF(kLogCategoryNone, "System: the environment variable %s is longer than %u bytes, ignored",
                          variable, System::kFolderTextSize - 1);
        }
    }
    // An unset, an empty and an overlong variable all end here, with out left as it was.
    if (cache.text[0] == '\0') return false;
    out = cache.text;
    return true;
}

// One uname call serves three caches. Each is filled only while it is not known, so a text given
// through SetOSVersionText or SetDeviceName is not overwritten by the system's.
void ReadUname() {
    if (g_osName.known && g_osRelease.known && g_deviceName.known) return;
    struct utsname names;
    const bool ok = uname(&names) == 0;
    if (!g_osName.known) {
        CopyCut(g_osName.text, sizeof(g_osName.text), ok ? names.sysname : "Linux");
        g_osName.known = true;
    }
    if (!g_osRelease.known) {
        CopyCut(g_osRelease.text, System::kHostTextSize - 1, ok ? names.release : "");
        g_osRelease.known = true;
    }
    if (!g_deviceName.known) {
        CopyCut(g_deviceName.text, System::kHostTextSize - 1, ok ? names.nodename : "");
        g_deviceName.known = true;
    }
}

// The address of "eth0", asked of an IPv4 datagram socket.
bool ReadInterfaceAddress(const char* name, uint8_t address[6]) {
    // The socket carries no traffic; it is only the handle that the interface ioctl needs.
    // SOCK_CLOEXEC keeps it from leaking into a program started meanwhile by another thread.
    const int socketHandle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socketHandle < 0) return false;
    struct ifreq request;
    std::memset(&request, 0, sizeof(request));
    std::snprintf(request.ifr_name, sizeof(request.ifr_name), "%s", name);
    const bool ok = ioctl(socketHandle, SIOCGIFHWADDR, &request) == 0;
    // Closed before the result is examined, so that both outcomes release the descriptor.
    close(socketHandle);
    if (!ok) return false;
    // The address is written only on success; callers may rely on it being unchanged after false.
    std::memcpy(address, request.ifr_hwaddr.sa_data, 6);
    return true;
}

// All zeros is what an interface without a hardware address, such as loopback, reports.
bool IsZeroAddress(const uint8_t address[6]) {
    for (int i = 0; i < 6; ++i) {
        if (address[i] != 0) return false;
    }
    return true;
}

// The first card in name order that is backed by a device (virtual interfaces have no "device" entry)
// and has a non-zero address.
bool ReadFirstPhysicalAddress(uint8_t address[6]) {
    const String folder("/sys/class/net");
    Array<String> names;
    if (!FileUtils::ListSubDirectories(folder, names)) return false;
    // The test comes before the decrement, so the unsigned index never wraps inside the body:
    // three names give 2, 1, 0, and an empty list gives no pass.
    for (uint32_t i = names.GetCount(); i-- > 0;) {  // the listing is in descending order
        const String card = folder + String("/") + names[i];
        if (!FileUtils::FileExists(card + String("/device"))) continue;
        // Read into a local first, so that a rejected card leaves nothing in the caller's address.
        uint8_t candidate[6];
        if (ReadInterfaceAddress(names[i].GetBuffer(), candidate) && !IsZeroAddress(candidate)) {
            std::memcpy(address, candidate, 6);
            return true;
        }
    }
    return false;
}

// The other cards are looked at only when the request for eth0 fails, so adding a card does not
// change the identifier of a machine that has an eth0.
bool ReadSystemHardwareAddress(uint8_t address[6]) {
    return ReadInterfaceAddress("eth0", address) || ReadFirstPhysicalAddress(address);
}

// Stores the lower-case hexadecimal MD5 of the salt followed by the text as the device identifier.
void StoreIdentifierOf(const char* text) {
    // The order, salt before text, is part of the result: swapping them would change every
    // identifier. MD5 gives 32 digits, so the buffer must hold at least 33 bytes for the
    // identifier to stay whole.
    String source(System::GetIdentifierSalt());
    source += text;
    const String digest = Crypto::MD5Hex(source);
    CopyCut(g_deviceIdentifier.text, sizeof(g_deviceIdentifier.text), digest.GetBuffer());
    g_deviceIdentifier.known = true;
}

// Two letters and a terminator; SetLanguageFromCode compares just the two letters.
struct LanguageCode {
    char code[3];
    Language language;
};

// Codes must be lower case, because the text is lowered before the comparison, and distinct,
// because the first match wins. The entries for "en", "pt" and "zh" give the plain variant, which
// SetLanguageFromCode may then refine by region or script.
const LanguageCode kLanguageCodes[] = {
    {"al", kLanguageAlbanian},  {"ar", kLanguageArabic},       {"bg", kLanguageBulgarian},
    {"ca", kLanguageCatalan},   {"zh", kLanguageSimplifiedChinese}, {"cs", kLanguageCzech},
    {"da", kLanguageDanish},    {"nl", kLanguageDutch},        {"en", kLanguageEnglish},
    {"fi", kLanguageFinnish},   {"fr", kLanguageFrench},       {"de", kLanguageGerman},
    {"el", kLanguageGreek},     {"he", kLanguageHebrew},       {"hu", kLanguageHungarian},
    {"is", kLanguageIcelandic}, {"it", kLanguageItalian},      {"ja", kLanguageJapanese},
    {"ko", kLanguageKorean},    {"no", kLanguageNorwegian},    {"pl", kLanguagePolish},
    {"pt", kLanguagePortuguese}, {"ro", kLanguageRomanian},    {"ru", kLanguageRussian},
    {"sh", kLanguageSerboCroatian}, {"sk", kLanguageSlovak},   {"es", kLanguageSpanish},
    {"sv", kLanguageSwedish},   {"th", kLanguageThai},         {"tr", kLanguageTurkish},
    {"ur", kLanguageUrdu},
};

// A file name equal to name + extension, ASCII case ignored.
bool FileNameMatches(const String& path, const String& name, const char* extension) {
    // The whole file name has to match: "Sans" finds "sans.ttf" but not "Sans-Bold.ttf".
    const String fileName = path.GetFileName();
    String wanted(name);
    wanted += extension;
    return fileName.Compare(wanted, false) == 0;
}

// The pointers handed to native plug-ins (main thread).
void* g_platformPointer1 = nullptr;
void* g_platformPointer2 = nullptr;

}  // namespace

// --- Start and stop ---

void System::Initialize() {
    if (!g_started) g_started = true;  // nothing to start on this platform
}

// Cached texts, language and host settings survive a stop; ResetCachedTexts is what drops the
// texts and the language.
void System::Shutdown() {
    if (g_started) g_started = false;
}

// --- Language ---

Language System::GetLanguage() {
    // A LANG such as "C" maps to no language, so the result stays unknown and the variable is read
    // again on the next call.
    if (g_language == kLanguageUnknown) SetLanguageFromCode(std::getenv("LANG"));
    return g_language;
}

void System::SetLanguageFromCode(const char* text) {
    // Reset first, so a text that matches nothing leaves the language unknown, and the next
    // GetLanguage falls back to LANG instead of keeping the earlier choice.
    g_language = kLanguageUnknown;
    // The checks run left to right, so the second byte is read only when the first is not the
    // terminator.
    if (text == nullptr || text[0] == '\0' || text[1] == '\0') return;
    // Only the lower-cased first letters and the refinement searches matter: work on a bounded copy.
    char lower[kHostTextSize];
    CopyCut(lower, sizeof(lower), text);
    for (char* c = lower; *c != '\0'; ++c) {
        // Plain ASCII arithmetic, so the outcome does not depend on the process locale.
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    }
    for (const LanguageCode& entry : kLanguageCodes) {
        if (lower[0] != entry.code[0] || lower[1] != entry.code[1]) continue;
        Language language = entry.language;
        // The refinements search the whole lowered text, so separators do not matter:
        // "pt_BR.UTF-8" becomes "pt_br.utf-8", matches "pt", and "br" makes it Brazilian.
        // "zh-Hant" becomes traditional Chinese through "hant".
        if (language == kLanguageEnglish && std::strstr(lower, "gb") != nullptr) {
            language = kLanguageBritishEnglish;
        } else if (language == kLanguagePortuguese && std::strstr(lower, "br") != nullptr) {
            language = kLanguageBrazilianPortuguese;
        } else if (language == kLanguageSimplifiedChinese &&
                   (std::strstr(lower, "tw") != nullptr || std::strstr(lower, "hant") != nullptr)) {
            language = kLanguageTraditionalChinese;
        }
        g_language = language;
        return;
    }
}

void System::SetLanguage(Language language) { g_language = language; }

// --- Build, operating system and device ---

const char* System::GetEngineBuildString() {
    static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // These macros are expanded when this source file is compiled, so the stamp moves only when
    // this file is rebuilt.
    const char* date = __DATE__;  // "Mmm dd yyyy", single-digit days padded with a blank
    const char* time = __TIME__;  // "hh:mm:ss"
    std::memcpy(g_buildStamp, date + 7, 4);
    // The month stays "00" if no name matches.
    g_buildStamp[4] = '0';
    g_buildStamp[5] = '0';
    for (int month = 0; month < 12; ++month) {
        if (std::memcmp(date, kMonths[month], 3) == 0) {
            // "Oct" is at index 9, so month + 1 is 10 and the digits are '1' and '0'; "Mar" at
            // index 2 gives '0' and '3'.
            g_buildStamp[4] = static_cast<char>('0' + (month + 1) / 10);
            g_buildStamp[5] = static_cast<char>('0' + (month + 1) % 10);
            break;
        }
    }
    g_buildStamp[6] = date[4];
    g_buildStamp[7] = date[5];
    g_buildStamp[8] = '.';
    std::memcpy(g_buildStamp + 9, time, 2);
    std::memcpy(g_buildStamp + 11, time + 3, 2);
    std::memcpy(g_buildStamp + 13, time + 6, 2);
    g_buildStamp[15] = '\0';
    for (int i = 0; i < 15; ++i) {
        // A single-digit day arrives as " 7" and becomes "07", which keeps the stamps sortable as
        // text.
        if (g_buildStamp[i] == ' ') g_buildStamp[i] = '0';
    }
    return g_buildStamp;
}

const char* System::GetOSVersionString() {
    ReadUname();
    // This is the system's name from uname, such as "Linux"; the numbers come from GetOSVersion.
    return g_osName.text;
}

bool System::GetOSVersion(uint32_t& major, uint32_t& minor, uint32_t& patch) {
    if (!g_osRelease.known || g_osRelease.text[0] == '\0') {
        // An empty release counts as unset: ReadUname skips a text marked as known, so the mark
        // has to be cleared for it to try again.
        g_osRelease.known = false;
        ReadUname();
    }
    if (g_osRelease.text[0] == '\0') return false;
    // Parts that sscanf cannot read stay zero: "1.2.3-x" gives 1, 2, 3, since reading stops at the
    // dash, and "1.2" gives 1, 2, 0.
    int numbers[3] = {0, 0, 0};
    if (std::strlen(g_osRelease.text) == 3) {
        std::sscanf(g_osRelease.text, "%d.%d", &numbers[0], &numbers[1]);
    } else {
        std::sscanf(g_osRelease.text, "%d.%d.%d", &numbers[0], &numbers[1], &numbers[2]);
    }
    major = static_cast<uint32_t>(numbers[0]);
    minor = static_cast<uint32_t>(numbers[1]);
    patch = static_cast<uint32_t>(numbers[2]);
    return true;
}

void System::SetOSVersionText(const char* text) {
    CopyCut(g_osRelease.text, sizeof(g_osRelease.text), text);
    // Marks the text as the one to keep. Null or empty text does not stick, because GetOSVersion
    // then asks uname again.
    g_osRelease.known = true;
}

const char* System::GetDeviceName() {
    ReadUname();
    return g_deviceName.text;
}

void System::SetDeviceName(const char* text) {
    CopyCut(g_deviceName.text, sizeof(g_deviceName.text), text);
    // Unlike the release text, an empty name given here stays in force: GetDeviceName tests only
    // the mark.
    g_deviceName.known = true;
}

// No system lookup stands behind the model: it is empty until the host calls SetDeviceModel.
const char* System::GetDeviceModel() { return g_deviceModel.text; }

void* System::GetPlatformPointer1() { return g_platformPointer1; }
void* System::GetPlatformPointer2() { return g_platformPointer2; }
// The pointers are only stored and handed back, so their owner must keep them valid.
void System::SetPlatformPointer1(void* pointer) { g_platformPointer1 = pointer; }
void System::SetPlatformPointer2(void* pointer) { g_platformPointer2 = pointer; }

void System::SetDeviceModel(const char* text) {
    CopyCut(g_deviceModel.text, sizeof(g_deviceModel.text), text);
    g_deviceModel.known = true;
}

const char* System::GetDeviceUniqueIdentifier() {
    // Computed once; later calls return the stored text until the salt or the address source
    // changes or the caches are reset.
    if (g_deviceIdentifier.known) return g_deviceIdentifier.text;
    uint8_t address[6] = {0, 0, 0, 0, 0, 0};
    const HardwareAddressSource source = g_addressSource != nullptr ? g_addressSource : ReadSystemHardwareAddress;
    // A source that fails may have written some bytes already; zeroing them makes every failure
    // hash the same twelve zeros.
    if (!source(address)) std::memset(address, 0, sizeof(address));
    char text[16];
    // Two digits per byte, so 0x0a prints as "0a": 12 digits, the newline and the terminator take
    // 14 of the 16 bytes. The newline is hashed too, so dropping it would change every identifier.
    std::snprintf(text, sizeof(text), "%.2x%.2x%.2x%.2x%.2x%.2x\n", address[0], address[1], address[2],
                  address[3], address[4], address[5]);
    StoreIdentifierOf(text);
    return g_deviceIdentifier.text;
}

void System::SetDeviceUniqueIdentifierSource(const String& text) {
    // An empty text leaves the current identifier, and where it came from, untouched.
    if (text.IsEmpty()) return;
    StoreIdentifierOf(text.GetBuffer());
    g_identifierFromHost = true;
}

const char* System::GetIdentifierSalt() { return g_identifierSalt[0] != '\0' ? g_identifierSalt : kIdentifierSalt; }

void System::SetIdentifierSalt(const char* salt) {
    CopyCut(g_identifierSalt, sizeof(g_identifierSalt), salt);
    // The host's source text is not kept, so its identifier cannot be hashed again with the new
    // salt. One made from the hardware address can, and is dropped below for the next query to
    // rebuild.
    if (g_identifierFromHost) return;
    g_deviceIdentifier.known = false;
    g_deviceIdentifier.text[0] = '\0';
}

// --- Folders and fonts ---

bool System::GetHomeDirectory(String& out) { return GetFolderFromEnvironment(g_homeDirectory, "HOME", out); }

// TEMP is the only variable consulted and there is no default folder, so callers must handle
// false.
bool System::GetTempDirectory(String& out) { return GetFolderFromEnvironment(g_tempDirectory, "TEMP", out); }

bool System::GetSystemFontsDirectory(String& out) {
    // The default is filled in on first use, unless SetSystemFontsDirectory has already supplied a
    // folder.
    if (!g_fontsDirectory.known) {
        CopyCut(g_fontsDirectory.text, sizeof(g_fontsDirectory.text), kDefaultFontsDirectory);
        g_fontsDirectory.known = true;
    }
    out = g_fontsDirectory.text;
    return true;
}

bool System::SetSystemFontsDirectory(const String& path) {
    // CopyWhole writes nothing when the path is too long, so a refused path leaves the previous
    // folder in effect.
    if (path.IsEmpty() || !CopyWhole(g_fontsDirectory.text, sizeof(g_fontsDirectory.text), path.GetBuffer())) {
        return false;
    }
    g_fontsDirectory.known = true;
    return true;
}

bool System::GetUserFontsDirectory(String& out) {
    // Read afresh on each call, without the cache and length limit of GetHomeDirectory. The folder
    // is not checked for existence.
    const char* home = std::getenv("HOME");
    if (home == nullptr) return false;
    out = home;
    out += "/.fonts";
    return true;
}

bool System::FindFontFile(const String& name, String& path) {
    String folder;
    GetSystemFontsDirectory(folder);
    Array<String> files;
    // Debian keeps its fonts in subfolders of the fonts folder: the search goes through all of them.
    FileUtils::FindFiles(0, folder, String::Wrap("*.ttf"), true, files);
    // Single fonts are tried before collections, so a matching .ttf in any subfolder wins over a
    // .ttc. The path is written only on a match.
    for (const String& file : files) {
        if (FileNameMatches(file, name, ".ttf")) {
            path = file;
            return true;
        }
    }
    // Both searches share one array; starting here relies on FindFiles appending, and skips the
    // .ttf results already tested.
    const uint32_t collectionsStart = files.GetCount();
    FileUtils::FindFiles(0, folder, String::Wrap("*.ttc"), true, files);
    for (uint32_t i = collectionsStart; i < files.GetCount(); ++i) {
        if (FileNameMatches(files[i], name, ".ttc")) {
            path = files[i];
            return true;
        }
    }
    return false;
}

// --- Clock ---

namespace {
// Null means the system clock.
System::ClockSource g_clockSource = nullptr;
}  // namespace

bool System::GetLocalTime(DateTime& out) {
    // Goes through GetUnixTime so that a clock set with SetClockSource governs local time as well.
    const time_t now = static_cast<time_t>(GetUnixTime());
    struct tm local;
    if (localtime_r(&now, &local) == nullptr) return false;
    // The fields keep the conventions of struct tm: years count from 1900 and months from 0, so
    // the year 2000 is stored as 100 and December as 11.
    out.year = static_cast<uint16_t>(local.tm_year);
    out.month = static_cast<uint16_t>(local.tm_mon);
    out.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    out.day = static_cast<uint16_t>(local.tm_mday);
    out.hour = static_cast<uint16_t>(local.tm_hour);
    out.minute = static_cast<uint16_t>(local.tm_min);
    out.second = static_cast<uint16_t>(local.tm_sec);
    // The clock delivers whole seconds only.
    out.milliseconds = 0;
    return true;
}

int64_t System::GetUnixTime() {
    return g_clockSource != nullptr ? g_clockSource() : static_cast<int64_t>(std::time(nullptr));
}

// --- Host services ---

void System::SetWakeLock(bool enabled) { g_wakeLock = enabled; }
bool System::GetWakeLock() { return g_wakeLock; }
void* System::GetHostHandle1() { return g_hostHandle1; }
void System::SetHostHandle1(void* handle) { g_hostHandle1 = handle; }
void* System::GetHostHandle2() { return g_hostHandle2; }
void System::SetHostHandle2(void* handle) { g_hostHandle2 = handle; }
bool System::IsGameUpdateSuspended() { return false; }

// --- Test seams ---

void System::SetHardwareAddressSource(HardwareAddressSource source) {
    g_addressSource = source;
    // A new source replaces even an identifier supplied by the host, which SetIdentifierSalt would
    // have kept.
    g_identifierFromHost = false;
    g_deviceIdentifier.known = false;
    g_deviceIdentifier.text[0] = '\0';
}

void System::SetClockSource(ClockSource source) { g_clockSource = source; }

void System::ResetCachedTexts() {
    // The two buffer sizes are separate template arguments, hence two lists. A new cache has to be
    // added to one of them to be reset; the salt, the sources and the host pointers are left
    // alone.
    CachedText<kHostTextSize>* hostTexts[] = {&g_deviceModel, &g_deviceName, &g_deviceIdentifier, &g_osName,
                                             &g_osRelease};
    for (CachedText<kHostTextSize>* cache : hostTexts) {
        cache->text[0] = '\0';
        cache->known = false;
    }
    CachedText<kFolderTextSize>* folderTexts[] = {&g_homeDirectory, &g_tempDirectory, &g_fontsDirectory};
    for (CachedText<kFolderTextSize>* cache : folderTexts) {
        cache->text[0] = '\0';
        cache->known = false;
    }
    // Makes the next GetLanguage read LANG again.
    g_language = kLanguageUnknown;
}

}  // namespace EngineCore
}  // namespace Nalvora
