// Cache entry headers: the KXC2 writer and readers, the KEC2 reader, the day-stamp age rule and the
// comparison of a response's validators with the entry's. Every read stays inside the bytes read.
#include <strings.h>

#include <cstring>

#include "ClientCore/Cache/CacheEntry.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

namespace Nalvora {
namespace ClientCore {

using EngineCore::FileManager;
using EngineCore::Log;
using EngineCore::PrintableText;

const char CacheEntry::kFullMagic[4] = {'K', 'X', 'C', '2'};
const char CacheEntry::kShortMagic[4] = {'K', 'E', 'C', '2'};

namespace {

constexpr uint32_t kStampOffset = 4;
constexpr uint32_t kHeaderSizeOffset = 8;
constexpr uint32_t kNameLengthOffset = 10;

uint16_t ReadUInt16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }

void AppendUInt(Buffer& out, uint32_t value, uint32_t byteCount) {
    uint8_t bytes[4];
    for (uint32_t i = 0; i < byteCount; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    out.AddData(byteCount, bytes);
}

// A length byte and the text's first (length & 0xFF) bytes.
void AppendText(Buffer& out, const String& text) {
    const uint8_t length = static_cast<uint8_t>(text.GetLength());
    out.AddData(1, &length);
    out.AddData(length, text.GetBuffer());
}

// The text of one length-prefixed field at *cursor whose bytes must end before `limit`; the cursor moves
// past it. False when the field runs past the limit.
bool ReadText(const uint8_t* bytes, uint32_t limit, uint32_t& cursor, String& text) {
    if (cursor >= limit) return false;
    const uint32_t length = bytes[cursor];
    if (length > limit - cursor - 1) return false;
    text.Empty();
    text.AppendBytes(length, bytes + cursor + 1);
    cursor += 1 + length;
    return true;
}

// An unsigned decimal number after leading blanks; false without a digit or past 63 bits.
bool ParseDecimal(const String& text, uint64_t& value) {
    const char* cursor = text.GetBuffer();
    while (*cursor == ' ' || *cursor == '\t') ++cursor;
    uint64_t number = 0;
    const char* digits = cursor;
    while (*cursor >= '0' && *cursor <= '9') {
        const uint64_t digit = static_cast<uint64_t>(*cursor - '0');
        if (number > (static_cast<uint64_t>(INT64_MAX) - digit) / 10) return false;
        number = number * 10 + digit;
        ++cursor;
    }
    value = number;
    return cursor != digits;
}

bool HasMagic(const Buffer& bytes, const char* magic) {
    return bytes.GetSize() >= 4 && std::memcmp(bytes.GetData(), magic, 4) == 0;
}

// The value of the field `name` in a response header text: the first line after the status line whose name is
// `name` (in any case, unless exact case is asked for) followed by ':', from after the ':' to the end of its line
// (its CR LF, or its LF), blanks and quotes kept as the server sent them: the validators are stored and compared
// byte for byte. False when no complete line names the field.
bool FindHeaderValue(const String& text, const char* name, bool isExactCase, String& value) {
    const char* bytes = text.GetBuffer();
    const uint32_t length = text.GetLength();
    const uint32_t nameLength = static_cast<uint32_t>(std::strlen(name));
    const void* statusEnd = std::memchr(bytes, '\n', length);
    if (statusEnd == nullptr) return false;
    uint32_t line = static_cast<uint32_t>(static_cast<const char*>(statusEnd) - bytes) + 1;
    while (line < length) {
        const void* found = std::memchr(bytes + line, '\n', length - line);
        if (found == nullptr) return false;
        const uint32_t end = static_cast<uint32_t>(static_cast<const char*>(found) - bytes);
        const bool isNamed = end - line > nameLength &&
                             (isExactCase ? std::strncmp(bytes + line, name, nameLength)
                                          : strncasecmp(bytes + line, name, nameLength)) == 0 &&
                             bytes[line + nameLength] == ':';
        if (isNamed) {
            const uint32_t start = line + nameLength + 1;
            const uint32_t stop = end > start && bytes[end - 1] == '\r' ? end - 1 : end;
            value = text.Mid(start, stop - start);
            return true;
        }
        line = end + 1;
    }
    return false;
}

}  // namespace

// --- Age ---

int32_t CacheEntry::GetAgeInDays(int32_t stamp, int32_t today) {
    // A damaged file's stamp may be any 32-bit value: one that names no day of the year is older than any.
    if (stamp < 0 || stamp > kDaysPerYear) return kNoDayAge;
    return stamp <= today ? today - stamp : today + kDaysPerYear - stamp;
}

// --- KXC2 writer ---

uint32_t CacheEntry::GetLengthWidth() const {
    const uint32_t fixed = kFixedHeaderSize + (m_name.GetLength() & 0xFF) + (m_lastModified.GetLength() & 0xFF) +
                           (m_etag.GetLength() & 0xFF);
    // A header that passes the size without any length is never taken: the width does not matter then.
    if (fixed >= kMaxHeaderSize) return kLengthDigits;
    const uint32_t room = kMaxHeaderSize - fixed;
    return room < kLengthDigits ? room : kLengthDigits;
}

bool CacheEntry::BuildCacheHeader(uint32_t day, Buffer& out, bool keepsLengthBlanks) const {
    const uint32_t start = out.GetSize();
    out.AddData(4, kFullMagic);
    AppendUInt(out, day, 4);
    AppendUInt(out, 0, 2);
    AppendText(out, m_name);
    AppendText(out, m_lastModified);
    AppendText(out, m_etag);
    if (keepsLengthBlanks) {
        const uint32_t width = GetLengthWidth();
        const uint32_t length = m_contentLength.GetLength();
        const uint32_t digits = length <= width ? length : 0;
        char field[1 + kLengthDigits];
        field[0] = static_cast<char>(width);
        std::memset(field + 1, ' ', width - digits);
        std::memcpy(field + 1 + width - digits, m_contentLength.GetBuffer(), digits);
        out.AddData(1 + width, field);
    } else {
        AppendText(out, m_contentLength);
    }
    const uint8_t lineFeed = 0x0A;
    out.AddData(1, &lineFeed);
    const uint32_t size = out.GetSize() - start;
    if (size < kFixedHeaderSize) return false;  // a growth failed
    const uint8_t sizeBytes[2] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8)};
    return out.WriteData(2, sizeBytes, start + kHeaderSizeOffset);
}

bool CacheEntry::WriteCacheHeader(uint32_t day) {
    if (HasFlags(kFlagExternal) || m_kind == kKindMemory) return true;
    FileManager* fileManager = GetFileManager();
    if (fileManager == nullptr) return false;
    SettleWriteRequests(fileManager);
    m_mutex.Lock();
    // The first buffer that holds bytes, when any does.
    DropEmptiedBuffers();
    Buffer* first = m_data.IsEmpty() ? nullptr : m_data[0];
    const bool hasBytes = first != nullptr && !first->IsEmpty();
    const bool isInPlace = !hasBytes && GetReceived() != 0;
    // A new file whose length is not known yet keeps blanks for it; the header written over them keeps them too.
    const bool keepsLengthBlanks = hasBytes ? m_contentLength.IsEmpty() : isInPlace && HasFlags(kFlagLengthPending);
    Buffer header;
    bool isQueued = BuildCacheHeader(day, header, keepsLengthBlanks);
    if (isQueued && isInPlace && header.GetSize() != m_headerSize) {
        // Only a header of the same size can replace the old one without moving the content.
        m_mutex.Unlock();
        ClearFlags(kFlagHeaderPending | kFlagLengthPending);
        return true;
    }
    FileManager::FileEntry* request = isQueued ? FindIdleWriteRequest() : nullptr;
    isQueued = request != nullptr;
    if (isQueued) {
        request->data.Clear();
        isQueued = request->data.AppendBuffer(header) && (!hasBytes || request->data.AppendBuffer(*first));
        request->argument = 0;
        if (isInPlace) {
            request->flags |= FileManager::FileEntry::kFlagWriteInPlace;
        } else {
            request->flags &= ~FileManager::FileEntry::kFlagWriteInPlace;
        }
        // Behind the path's queued writes: a new file replaces what they wrote, a header in place lands on theirs.
        isQueued = isQueued && fileManager->QueueWriteRequest(request);
        if (!isQueued) request->flags = FileManager::FileEntry::kFlagDone;
    }
    if (isQueued) {
        m_headerSize = static_cast<uint16_t>(header.GetSize());
        if (hasBytes) first->Clear(false);
    }
    m_mutex.Unlock();
    if (!isQueued) return false;
    SetFlags(kFlagWritePending);
    ClearFlags(kFlagHeaderPending);
    if (keepsLengthBlanks && hasBytes) {
        SetFlags(kFlagLengthPending);
    } else {
        ClearFlags(kFlagLengthPending);
    }
    return true;
}

// --- Readers ---

bool CacheEntry::ReadCacheHeader(const String& path) {
    if (HasFlags(kFlagExternal) || m_kind == kKindMemory) return true;
    Log::MessageF(kLogCategoryTransfer, "Load cache header from file : %s", path.GetBuffer());
    Buffer head;
    if (!head.LoadFromFile(path.GetBuffer(), 0, kHeaderReadSize)) return false;
    if (!HasMagic(head, kFullMagic) || head.GetSize() <= kNameLengthOffset) return false;
    const uint8_t* bytes = head.GetData();
    const uint32_t size = ReadUInt16(bytes + kHeaderSizeOffset);
    m_headerSize = static_cast<uint16_t>(size);
    // The header lies wholly within the bytes read and ends with its line feed.
    if (size > kMaxHeaderSize || size < kFixedHeaderSize || size > head.GetSize()) return false;
    if (bytes[size - 1] != 0x0A) return false;

    // Every text ends before the line feed.
    const uint32_t limit = size - 1;
    uint32_t cursor = kNameLengthOffset;
    String name;
    String lastModified;
    String etag;
    String contentLength;
    if (!ReadText(bytes, limit, cursor, name) || !ReadText(bytes, limit, cursor, lastModified)) return false;
    m_lastModified = lastModified;
    if (!ReadText(bytes, limit, cursor, etag)) return false;
    m_etag = etag;
    // A header without Content-Length was written before the transfer's size was known: a cut download
    // cannot be told from a whole one, so it is not trusted.
    if (cursor >= limit || bytes[cursor] == 0) return false;
    if (!ReadText(bytes, limit, cursor, contentLength)) return false;

    uint64_t fileSize = 0;
    if (!EngineCore::FileUtils::GetFileSize(path, fileSize)) return false;
    m_contentLength = contentLength;
    uint64_t announced = 0;
    if (!ParseDecimal(contentLength, announced) || fileSize < size || announced != fileSize - size) return false;
    m_dayStamp = bytes[kStampOffset] | (bytes[kStampOffset + 1] << 8);
    return true;
}

bool CacheEntry::ReadShortCacheHeader(const String& path) {
    if (HasFlags(kFlagExternal) || m_kind == kKindMemory) return true;
    m_headerSize = kShortHeaderSize;
    Buffer head;
    return head.LoadFromFile(path.GetBuffer(), 0, kShortHeaderSize) && HasMagic(head, kShortMagic);
}

// --- Response validators ---

bool CacheEntry::CheckCacheHeader(const String& headerText) {
    if (HasFlags(kFlagExternal) || m_kind == kKindMemory) return true;
    SetFlags(kFlagHeadersChecked);
    bool isMismatch = false;
    if (!headerText.IsEmpty()) {
        const bool isPartial = headerText.Contains(String::Wrap("Partial Content"));
        String value;
        // The values are the server's bytes: the log gets them printable.
        if (FindHeaderValue(headerText, "Last-Modified", false, value)) {
            if (value.Compare(m_lastModified) != 0) {
                Log::WarningF(kLogCategoryTransfer, "CheckCacheHeader failed due to LastModified field : %s - %s",
                              PrintableText(m_lastModified).GetBuffer(), PrintableText(value).GetBuffer());
                isMismatch = true;
            }
            m_lastModified = value;
        }
        // The entity tag keeps its exact name "Etag": the usual spelling "ETag" has never been recorded, and
        // recording it now would change what the stored files are compared with and push headers that fit today
        // past the bytes a header may hold.
        if (FindHeaderValue(headerText, "Etag", true, value)) {
            if (!isMismatch && !m_etag.IsEmpty() && value.Compare(m_etag) != 0) {
                Log::WarningF(kLogCategoryTransfer, "CheckCacheHeader failed due to ETag field : %s - %s",
                              PrintableText(m_etag).GetBuffer(), PrintableText(value).GetBuffer());
                isMismatch = true;
            }
            m_etag = value;
        }
        if (!isPartial) {
            if (!FindHeaderValue(headerText, "Content-Length", false, value)) {
                isMismatch = true;
            } else {
                const bool isEqual = !isMismatch && value.Compare(m_contentLength) == 0;
                if (!isEqual) isMismatch = true;
                m_contentLength = value;
                uint64_t fileSize = 0;
                uint64_t announced = 0;
                if (isEqual) {
                    if (!EngineCore::FileUtils::GetFileSize(m_path, fileSize) || fileSize < m_headerSize) {
                        isMismatch = true;
                    } else if (!ParseDecimal(value, announced) || announced != fileSize - m_headerSize) {
                        Log::WarningF(kLogCategoryTransfer,
                                      "CheckCacheHeader failed due to ContentLength field : %lld - %lld",
                                      static_cast<long long>(announced),
                                      static_cast<long long>(fileSize - m_headerSize));
                        isMismatch = true;
                    }
                }
            }
        }
    }
    if (m_lastModified.IsEmpty() && m_etag.IsEmpty()) return !isMismatch && !m_contentLength.IsEmpty();
    return !isMismatch;
}

}  // namespace ClientCore
}  // namespace Nalvora
