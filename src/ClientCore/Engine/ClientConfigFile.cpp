// Reading, editing and rewriting the client's configuration file; the per-user folders; string keys.
#include "ClientCore/Engine/ClientConfigFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/LogNotice.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Core/Text/TextBytes.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {

constexpr FileLocation kConfigLocation = 1;
constexpr const char* kTrimSet = " \t\n\r";

// Raised once a failed save has been told: the user reads it once a run.
bool g_isSaveFailureTold = false;

String HomeFolderFollowedBy(const char* suffix) {
    String folder(std::getenv("HOME"));
    folder += suffix;
    return folder;
}

// The text as a signed 32-bit decimal number: an optional sign, then digits and nothing else (values come
// trimmed). False, out unchanged, for anything else ("", "abc", "12abc", "0x10") or a number past 32 bits.
bool ReadWholeInteger(const char* text, int32_t& out) {
    const char* digits = text + (text[0] == '-' || text[0] == '+' ? 1 : 0);
    // strtol alone would take leading blanks and stop at the first other byte; only digits are read here.
    if (!TextIsDigit(digits[0])) return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    return true;
}

}  // namespace

ClientConfigFile::ClientConfigFile(bool load, const String& path) : m_path(path), m_count(0) {
    if (m_path.IsEmpty()) m_path = GetDefaultConfigFilePath();
    if (!load || m_path.IsEmpty()) return;
    Buffer contents;
    if (!FileUtils::ReadFile(kConfigLocation, m_path, contents)) return;
    Parse(reinterpret_cast<const char*>(contents.GetData()), contents.GetSize());
}

ClientConfigFile::~ClientConfigFile() {
    for (uint32_t i = 0; i < kMaxEntries; ++i) {
        m_entries[i].key.Empty();
        m_entries[i].value.Empty();
    }
    m_path.Empty();
}

void ClientConfigFile::Parse(const char* bytes, uint32_t size) {
    // The line being collected is the bytes [start, start + length), preceded by one '\n' when a blank line
    // came right before it (a newline met while the line is empty becomes its first character).
    uint32_t start = 0;
    uint32_t length = 0;
    bool leadingNewline = false;
    for (uint32_t i = 0; i < size; ++i) {
        if (bytes[i] != '\n') {
            if (length == 0) start = i;
            ++length;
        } else if (length == 0 && !leadingNewline) {
            leadingNewline = true;
        } else {
            ProcessLine(bytes + start, length, leadingNewline);
            length = 0;
            leadingNewline = false;
        }
    }
    if (length > 0) ProcessLine(bytes + start, length, leadingNewline);
}

void ClientConfigFile::ProcessLine(const char* line, uint32_t length, bool leadingNewline) {
    if (length == 0) return;
    if (!leadingNewline && line[0] == '[') return;
    const void* equals = std::memchr(line, '=', length);
    if (equals == nullptr) return;
    if (m_count >= kMaxEntries) return;
    const uint32_t keyLength = static_cast<uint32_t>(static_cast<const char*>(equals) - line);
    Entry& entry = m_entries[m_count];
    entry.key.Empty();
    entry.value.Empty();
    entry.key.AppendBytes(keyLength, line);
    entry.value.AppendBytes(length - keyLength - 1, line + keyLength + 1);
    entry.key.TrimRight(kTrimSet).TrimLeft(kTrimSet);
    entry.value.TrimRight(kTrimSet).TrimLeft(kTrimSet);
    ++m_count;
}

uint32_t ClientConfigFile::Find(const String& key) const {
    const uint32_t length = key.GetLength();
    for (uint32_t i = 0; i < m_count; ++i) {
        const String& candidate = m_entries[i].key;
        if (candidate.GetLength() == length &&
            (length == 0 || std::memcmp(candidate.GetBuffer(), key.GetBuffer(), length) == 0)) {
            return i;
        }
    }
    return kMaxEntries;
}

bool ClientConfigFile::GetInt(const String& key, int32_t& out) const {
    const uint32_t index = Find(key);
    if (index == kMaxEntries) return false;
    return ReadWholeInteger(m_entries[index].value.GetBuffer(), out);
}

bool ClientConfigFile::GetString(const String& key, String& out) const {
    const uint32_t index = Find(key);
    if (index == kMaxEntries) return false;
    out = m_entries[index].value;
    return true;
}

bool ClientConfigFile::SetString(const String& key, const String& value) {
    const uint32_t index = Find(key);
    if (index != kMaxEntries) {
        m_entries[index].value = value;
        return true;
    }
    if (m_count >= kMaxEntries) return false;
    m_entries[m_count].key = key;
    m_entries[m_count].value = value;
    ++m_count;
    return true;
}

bool ClientConfigFile::SetInt(const String& key, int32_t value) { return SetString(key, String(value)); }

bool ClientConfigFile::Save() {
    if (m_path.IsEmpty()) return false;
    const uint32_t separator = m_path.FindLastOf("/\\");
    if (separator != String::kNotFound && separator > 0) {
        FileUtils::CreateDirectory(kConfigLocation, m_path.Left(separator));
    }
    uint32_t size = 0;
    for (uint32_t i = 0; i < m_count; ++i) size += m_entries[i].key.GetLength() + m_entries[i].value.GetLength() + 2;
    // File's save: a write that fails (a full disk, a file-size limit) leaves the settings that were there whole, and
    // the file stays as the user keeps it (its links, its mode, in place in a folder that takes no new file).
    File file;
    bool isWritten = file.OpenForSave(m_path.GetBuffer(), false, size);
    if (isWritten) {
        // Key and value are written as they are (no formatting area), so a long value is never cut.
        for (uint32_t i = 0; i < m_count; ++i) {
            file.WriteString(m_entries[i].key).Write("=", 1, 1).WriteString(m_entries[i].value).Write("\n", 1, 1);
        }
        isWritten = file.Close();
    }
    if (isWritten) return true;
    if (!g_isSaveFailureTold) {
        g_isSaveFailureTold = true;
        const int error = file.GetSaveError();
        LogNoticeF(kLogCategoryNone, "Cannot write the settings file %s (%s): the settings are not kept",
                   PrintableText(m_path).GetBuffer(), std::strerror(error != 0 ? error : EIO));
    }
    return false;
}

String GetUserDataFolder() { return HomeFolderFollowedBy("/.Quelbrook/"); }

String GetPlayerDataFolder() { return HomeFolderFollowedBy("/.Quelbrook/Player/"); }

String GetDefaultConfigFilePath() {
    const String& home = Kernel::GetInstance()->GetHomePath();
    if (home.IsEmpty()) return String();
    String path(home);
    path += "Q3VClient.cfg";
    return path;
}

String MakeStringKey(const String& text) {
    const uint32_t length = text.GetLength();
    const uint32_t half = length / 2;
    uint32_t first = 0;
    uint32_t second = 0;
    if (length == 1) {
        first = CRC32::Compute(1, text.GetBuffer());
    } else if (length >= 2) {
        first = CRC32::Compute(half, text.GetBuffer());
        second = CRC32::Compute(length - half, text.GetBuffer() + half);
    }
    String key;
    key.Format("%.8x%.8x1", first, second);
    return key;
}

}  // namespace ClientCore
}  // namespace Nalvora
