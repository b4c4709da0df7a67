// PakFile lifecycle: opening a pack from a file or an image, the header and entry-table checks, the
// table's parse into the key-sorted entry table, closing, the process-wide switches and the pack check.
#include "EngineCore/LowLevel/Core/Files/PakFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/CRC32.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Files/PakFileFormat.h"
#include "EngineCore/LowLevel/Core/System/CoreHost.h"

namespace Nalvora {
namespace EngineCore {

using namespace PakFileFormat;

namespace {

bool g_extractPlugins = true;
bool g_externalPlugins = false;
bool g_lenientPluginChecks = false;

// Why an open fails, as GetOpenFailure tells it.
constexpr const char* kFailureNotFound = "not found";
constexpr const char* kFailureNotReadable = "not readable";
constexpr const char* kFailureFolder = "a folder";
constexpr const char* kFailureNotRegular = "not a regular file";
constexpr const char* kFailureEmpty = "not a pack (the file is empty)";
constexpr const char* kFailureShort = "not a pack (shorter than a pack header)";
constexpr const char* kFailureNoSignature = "not a pack (no pack signature)";
constexpr const char* kFailureTableBeforeHeaderEnd = "damaged: its header places its entry table inside the header";
constexpr const char* kFailureTablePastEnd = "damaged: its entry table runs past the end of the file";
constexpr const char* kFailureTableCheck = "damaged: its entry table fails its check";
constexpr const char* kFailureTableShort = "damaged: its entry table holds less than its header counts";
constexpr const char* kFailureEntryPastEnd = "damaged: an entry's data runs past the end of the file";
constexpr const char* kFailureTooLarge = "too large to load";

uint32_t ReadU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

uint16_t ReadU16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// A record of the table while it is parsed: its key (the path key, or its CRC), its index among the records
// (ties of the key sort by it) and where it starts in the table bytes, which hold everything else about it
// (for the CRC sort: its place in key order).
struct KeyedRecord {
    uint32_t key;
    uint32_t index;
    uint32_t position;
};

bool operator<(const KeyedRecord& a, const KeyedRecord& b) {
    return a.key != b.key ? a.key < b.key : a.index < b.index;
}

constexpr uint32_t kNoRecord = 0xFFFFFFFFu;

// String::BeginsWith (atEnd false) or EndsWith of the String that a record's path bytes make (AppendBytes:
// empty when they are none or start with a zero) against an affix of affixSize bytes (a String's size, its
// terminating zero included), without making the String.
bool PathHasAffix(const uint8_t* path, uint32_t pathLength, const char* affix, uint32_t affixSize, bool atEnd) {
    const uint32_t size = pathLength == 0 || path[0] == 0 ? 0 : pathLength + 1;
    if (size == affixSize) return size == 0 || std::memcmp(path, affix, size - 1) == 0;
    if (size < affixSize) return false;
    if (affixSize <= 1) return true;
    const uint32_t affixLength = affixSize - 1;
    return std::memcmp(path + (atEnd ? pathLength - affixLength : 0), affix, affixLength) == 0;
}

// Sorts records listed in record order by key, then record order. Large lists take a stable radix sort on
// the key bytes (linear, sequential memory), small ones std::sort; both give the same order.
bool SortByKey(Array<KeyedRecord>& records) {
    const uint32_t count = records.GetCount();
    if (count < 1024) {
        std::sort(records.begin(), records.end());
        return true;
    }
    Array<KeyedRecord> scratch;
    if (!scratch.Grow(count) || scratch.AddEmpty(count, false) == Array<KeyedRecord>::kInvalidIndex) return false;
    KeyedRecord* from = records.GetItems();
    KeyedRecord* to = scratch.GetItems();
    // Three digits of 11, 11 and 10 bits: their histograms in one pass, then one stable scatter per digit,
    // lowest first.
    constexpr uint32_t kDigitBits = 11;
    constexpr uint32_t kDigitMask = (1u << kDigitBits) - 1;
    constexpr uint32_t kPasses = 3;
    uint32_t starts[kPasses][1u << kDigitBits] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t key = from[i].key;
        ++starts[0][key & kDigitMask];
        ++starts[1][(key >> kDigitBits) & kDigitMask];
        ++starts[2][key >> (2 * kDigitBits)];
    }
    for (uint32_t pass = 0; pass < kPasses; ++pass) {
        uint32_t position = 0;
        for (uint32_t& start : starts[pass]) {
            const uint32_t bucket = start;
            start = position;
            position += bucket;
        }
        const uint32_t shift = kDigitBits * pass;
        for (uint32_t i = 0; i < count; ++i) to[starts[pass][(from[i].key >> shift) & kDigitMask]++] = from[i];
        KeyedRecord* swap = from;
        from = to;
        to = swap;
    }
    // An odd number of passes leaves the sorted list in the scratch list.
    std::memcpy(records.GetItems(), from, count * sizeof(KeyedRecord));
    return true;
}

}  // namespace

PakFile::PakFile()
    : m_file(nullptr),
      m_version(kLatestVersion),
      m_packFlags(0),
      m_keyField(0),
      m_startOffset(0),
      m_dataStart(0),
      m_dataOffsetField(0),
      m_fileSize(0),
      m_isAlternateCheck(false),
      m_enabled(false),
      m_hasPlugins(false),
      m_isValidationProbe(false),
      m_readAheadStart(0),
      m_nextReadOffset(~uint64_t(0)) {}

PakFile::~PakFile() {
    Close();
    m_image.Clear(true);
    m_path.Empty();
    m_rootFolder.Empty();
}

void PakFile::Close() {
    if (!m_isValidationProbe) {
        FileManager* fileManager = FileManager::GetInstalled();
        if (fileManager != nullptr) fileManager->UnmountPack(this);
    }
    m_entries.Clear(true);
    m_readAhead.Clear(true);
    m_readAheadStart = 0;
    m_nextReadOffset = ~uint64_t(0);
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
        if (!m_isValidationProbe) Log::MessageF(kLogCategoryNone, "Closed PAK '%s'", PrintableText(m_path).GetBuffer());
    }
}

// --- Opening ---

bool PakFile::Open(const String& path, bool alternateMode, String* gameName, const String& gameExtension,
                   uint32_t startOffset, String* pluginFolder, bool inMemory) {
    m_openFailure = "";
    if (path.IsEmpty()) return FailOpen(kFailureNotFound);
    if (m_file != nullptr) Close();
    m_entries.Clear(true);
    m_image.Clear(true);
    m_hasPlugins = false;
    m_path = path;
    m_file = OpenFileForReading(path.GetBuffer());
    if (m_file == nullptr) {
        if (errno == EINVAL) return FailOpen(kFailureNotRegular);  // a FIFO, a device or a socket
        return FailOpen(errno == ENOENT || errno == ENOTDIR ? kFailureNotFound : kFailureNotReadable);
    }
    // A folder opens for reading too, and reads as nothing.
    struct stat info;
    if (fstat(fileno(m_file), &info) == 0 && S_ISDIR(info.st_mode)) return FailOpen(kFailureFolder);
    m_startOffset = startOffset;
    m_fileSize = GetStreamSize(m_file);
    if (static_cast<uint64_t>(startOffset) + kHeaderSize > m_fileSize) {
        return FailOpen(m_fileSize == 0 ? kFailureEmpty : kFailureShort);
    }

    uint8_t header[kHeaderSize];
    if (ReadFileAt(header, 1, kHeaderSize, m_file, startOffset) != kHeaderSize) return FailOpen(kFailureNotReadable);
    uint32_t entryCount = 0;
    if (!ReadHeader(header, entryCount)) return false;
    if (static_cast<uint64_t>(startOffset) + m_dataOffsetField > m_fileSize) return FailOpen(kFailureTablePastEnd);
    // The table lies between the header and the data section.
    m_dataStart = startOffset + m_dataOffsetField;
    const uint32_t tableSize = m_dataOffsetField - kHeaderSize;
    Buffer table;
    if (tableSize > 0) {
        if (!table.AddData(tableSize, nullptr)) return FailOpen(kFailureTooLarge);
        if (ReadFileAt(table.GetData(), 1, tableSize, m_file, startOffset + kHeaderSize) != tableSize) {
            return FailOpen(kFailureNotReadable);
        }
    }

    const String gamesFolder = gameName != nullptr ? *gameName : String();
    Array<uint32_t> manifests;
    if (!AcceptTable(table, alternateMode)) return FailOpen(kFailureTableCheck);
    if (!ParseTable(table, entryCount, gameName, gameExtension, manifests)) return false;
    if (inMemory) {
        // The image holds exactly the data section from here on.
        for (uint32_t i = 0; i < m_entries.GetCount(); ++i) m_entries.GetValueAt(i).flags |= kEntryFlagInMemory;
        if (m_dataStart < m_fileSize && !m_image.LoadFromStream(m_file, m_dataStart, 0)) {
            return FailOpen(kFailureNotReadable);
        }
        std::fclose(m_file);
        m_file = nullptr;
    }
    FinishOpen(alternateMode, gamesFolder, gameName, gameExtension, pluginFolder, manifests);
    return true;
}

bool PakFile::OpenFromMemory(const Buffer& image, bool alternateMode, String* gameName,
                             const String& gameExtension, uint32_t startOffset, String* pluginFolder) {
    m_openFailure = "";
    if (image.IsEmpty() || startOffset >= image.GetSize()) return FailOpen(kFailureEmpty);
    if (m_file != nullptr) Close();
    m_entries.Clear(true);
    m_image.Clear(true);
    m_hasPlugins = false;
    m_startOffset = startOffset;
    m_fileSize = image.GetSize() - startOffset;
    if (m_fileSize < kHeaderSize) return FailOpen(kFailureShort);
    if (!m_image.AddData(m_fileSize, image.GetData() + startOffset)) return FailOpen(kFailureTooLarge);

    uint32_t entryCount = 0;
    if (!ReadHeader(m_image.GetData(), entryCount)) return false;
    if (m_dataOffsetField > m_fileSize) return FailOpen(kFailureTablePastEnd);
    m_dataStart = m_dataOffsetField;
    Buffer table;
    if (!m_image.CopyRange(kHeaderSize, m_dataOffsetField, table)) return FailOpen(kFailureTooLarge);

    const String gamesFolder = gameName != nullptr ? *gameName : String();
    Array<uint32_t> manifests;
    if (!AcceptTable(table, alternateMode)) return FailOpen(kFailureTableCheck);
    if (!ParseTable(table, entryCount, gameName, gameExtension, manifests)) return false;
    for (uint32_t i = 0; i < m_entries.GetCount(); ++i) m_entries.GetValueAt(i).flags |= kEntryFlagInMemory;
    m_image.RemoveLeadingData(m_dataOffsetField);
    FinishOpen(alternateMode, gamesFolder, gameName, gameExtension, pluginFolder, manifests);
    return true;
}

bool PakFile::ReadHeader(const uint8_t* header, uint32_t& entryCount) {
    m_version = header[0] & kVersionMask;
    m_packFlags = header[0] & kPackFlagsMask;
    if (ReadU32(header + kHeaderMagicOffset) != kHeaderMagic) return FailOpen(kFailureNoSignature);
    m_keyField = ReadU32(header + kHeaderKeyFieldOffset);
    entryCount = ReadU32(header + kHeaderEntryCountOffset);
    m_dataOffsetField = ReadU32(header + kHeaderDataOffsetOffset);
    // The table cannot start before the header ends.
    return m_dataOffsetField >= kHeaderSize || FailOpen(kFailureTableBeforeHeaderEnd);
}

bool PakFile::AcceptTable(Buffer& table, bool alternateMode) {
    uint8_t key[4];
    MakeScrambleKey(m_keyField, key);
    m_isAlternateCheck = false;
    const uint32_t size = table.GetSize();
    const bool isChecked = m_version >= kFirstCheckedTableVersion;
    // Descrambled and checked a chunk at a time, so that each chunk is still in the cache for its CRC.
    constexpr uint32_t kChunk = 64u << 10;
    uint32_t check = 0;
    for (uint32_t offset = 0; offset < size; offset += kChunk) {
        const uint32_t count = size - offset < kChunk ? size - offset : kChunk;
        table.XorWithKey(4, key, offset, count, offset);
        if (isChecked) check = CRC32::Compute(count, table.GetData() + offset, check);
    }
    if (!isChecked) return true;
    if (alternateMode) check += kCheckAddendAlternateMode;
    if (m_keyField == check) return true;
    if (m_keyField == check + kCheckAddendSecondary) {
        m_isAlternateCheck = true;
        return true;
    }
    return false;
}

namespace {

// One record's fields, read from the table bytes at its position (checked by ParseTable's first pass).
struct RecordFields {
    explicit RecordFields(const uint8_t* record)
        : pathLength(ReadU32(record)), path(record + kRecordLengthSize) {
        const uint8_t* fields = path + pathLength;
        dataOffset = ReadU32(fields);
        storedSize = ReadU32(fields + 4);
        unpackedSize = ReadU32(fields + 8);
        crc = ReadU32(fields + 12);
        flags = ReadU16(fields + 16);
    }
    uint32_t pathLength;
    const uint8_t* path;
    uint32_t dataOffset;
    uint32_t storedSize;
    uint32_t unpackedSize;
    uint32_t crc;
    uint16_t flags;
};

}  // namespace

// Every count, length and offset of the table is checked against the bytes that remain before it is used:
// the table itself, and for the stored bytes the file (or the image) the data section lies in. The table is
// read once in record order (checks, keys, manifests and the game entry); the records, each a key and its
// place in the table, are then sorted by key, and the entry table is filled in one pass in its own order.
bool PakFile::ParseTable(const Buffer& table, uint32_t entryCount, String* gameName, const String& gameExtension,
                         Array<uint32_t>& manifests) {
    if (entryCount == 0) return true;
    const uint32_t tableSize = table.GetSize();
    // Each record takes at least kRecordMinimumSize bytes: a larger count cannot be true.
    if (tableSize < kRecordLengthSize || entryCount > tableSize / kRecordMinimumSize) {
        return FailOpen(kFailureTableShort);
    }

    Array<KeyedRecord> byKey;
    if (!byKey.Grow(entryCount)) return FailOpen(kFailureTooLarge);
    const uint8_t* bytes = table.GetData();
    uint32_t gameRecord = kNoRecord;  // the first record whose path ends with the game extension
    uint32_t gamePosition = 0;
    uint64_t position = 0;
    for (uint32_t i = 0; i < entryCount; ++i) {
        if (position + kRecordLengthSize > tableSize) return FailOpen(kFailureTableShort);
        const uint32_t pathLength = ReadU32(bytes + position);
        const uint64_t fields = position + kRecordLengthSize + pathLength;
        if (fields + kRecordFieldsSize > tableSize) return FailOpen(kFailureTableShort);
        const RecordFields record(bytes + position);
        if (static_cast<uint64_t>(m_dataStart) + record.dataOffset + record.storedSize > m_fileSize) {
            return FailOpen(kFailureEntryPastEnd);
        }
        // The key of the path as a String would hold it: its bytes up to the first zero.
        const void* zero = std::memchr(record.path, 0, pathLength);
        const uint32_t keyLength =
            zero != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - record.path) : pathLength;
        const uint32_t key = CRC32::Compute(keyLength, record.path, 0);
        byKey.Add(KeyedRecord{key, i, static_cast<uint32_t>(position)});
        if (PathHasAffix(record.path, pathLength, "Plugins", sizeof("Plugins"), false) &&
            PathHasAffix(record.path, pathLength, "Manifest.xml", sizeof("Manifest.xml"), true)) {
            if (manifests.Add(key) == Array<uint32_t>::kInvalidIndex) return FailOpen(kFailureTooLarge);
        }
        if (gameName != nullptr && gameRecord == kNoRecord &&
            PathHasAffix(record.path, pathLength, gameExtension.GetBuffer(), gameExtension.GetSize(), true)) {
            gameRecord = i;
            gamePosition = static_cast<uint32_t>(position);
        }
        position = fields + kRecordFieldsSize;
    }

    // In key order (then record order), the first record of each key is the one kept; the table is filled in
    // that order, so that every add appends.
    if (!SortByKey(byKey)) return FailOpen(kFailureTooLarge);
    auto isKept = [&byKey](uint32_t i) { return i == 0 || byKey[i].key != byKey[i - 1].key; };
    uint32_t keptCount = 0;
    for (uint32_t i = 0; i < entryCount; ++i) keptCount += isKept(i) ? 1 : 0;

    // Up to version 5 the unique-content flag is computed: a kept entry loses it when an earlier kept entry
    // has the same CRC at another data offset. The verdict of each record, by its place in key order.
    Array<uint8_t> isUnique;
    if (m_version < kFirstStoredFlagsVersion) {
        // Each record's place in key order, by its index in the table; the kept ones in table order, each with
        // its CRC and its place, then sorted by CRC (and table order).
        Array<uint32_t> placeOf;
        Array<KeyedRecord> byCRC;
        if (!placeOf.Grow(entryCount) || placeOf.AddEmpty(entryCount, false) == Array<uint32_t>::kInvalidIndex ||
            !byCRC.Grow(keptCount) || !isUnique.Grow(entryCount) ||
            isUnique.AddEmpty(entryCount, false) == Array<uint8_t>::kInvalidIndex) {
            return FailOpen(kFailureTooLarge);
        }
        for (uint32_t i = 0; i < entryCount; ++i) placeOf[byKey[i].index] = i;
        for (uint32_t index = 0; index < entryCount; ++index) {
            const uint32_t place = placeOf[index];
            if (isKept(place)) byCRC.Add(KeyedRecord{RecordFields(bytes + byKey[place].position).crc, index, place});
        }
        if (!SortByKey(byCRC)) return FailOpen(kFailureTooLarge);
        uint32_t groupOffset = 0;
        bool groupHasSeveralOffsets = false;
        for (uint32_t i = 0; i < byCRC.GetCount(); ++i) {
            const uint32_t dataOffset = RecordFields(bytes + byKey[byCRC[i].position].position).dataOffset;
            bool unique = true;
            if (i == 0 || byCRC[i].key != byCRC[i - 1].key) {
                groupOffset = dataOffset;
                groupHasSeveralOffsets = false;
            } else {
                unique = !groupHasSeveralOffsets && dataOffset == groupOffset;
                if (dataOffset != groupOffset) groupHasSeveralOffsets = true;
            }
            isUnique[byCRC[i].position] = unique ? 1 : 0;
        }
    }

    // Filled into storage reserved for every kept record: each add appends, nothing is moved as the table
    // grows, and each entry is written in place. The records are read in key order, that is scattered: they
    // are fetched a few entries ahead.
    if (!m_entries.Reserve(keptCount)) return FailOpen(kFailureTooLarge);
    constexpr uint32_t kAhead = 16;
    for (uint32_t i = 0; i < entryCount; ++i) {
        if (i + kAhead < entryCount) {
            // Both lines of a record of a usual path length.
            const uint8_t* ahead = bytes + byKey[i + kAhead].position;
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        if (!isKept(i)) continue;
        const RecordFields record(bytes + byKey[i].position);
        if (!m_entries.AddEmpty(byKey[i].key)) return FailOpen(kFailureTooLarge);
        PakFileEntry& entry = m_entries.GetValueAt(m_entries.GetCount() - 1);
        entry.path.AppendBytes(record.pathLength, record.path);
        entry.dataOffset = record.dataOffset;
        entry.storedSize = record.storedSize;
        entry.unpackedSize = record.unpackedSize;
        entry.crc = record.crc;
        entry.flags = record.flags;
        if (!isUnique.IsEmpty()) {
            entry.flags = static_cast<uint16_t>(isUnique[i] ? entry.flags | kEntryFlagUniqueContent
                                                            : entry.flags & ~kEntryFlagUniqueContent);
        }
    }

    m_hasPlugins = !manifests.IsEmpty();
    if (gameRecord != kNoRecord) {
        const RecordFields record(bytes + gamePosition);
        String path;
        path.AppendBytes(record.pathLength, record.path);
        const uint32_t folderLength = gameName->GetLength();
        const uint32_t length = path.GetLength();
        const uint32_t cut = folderLength + gameExtension.GetLength() + 1;
        *gameName = length > cut ? path.Mid(folderLength, length - cut) : String();
        Log::MessageF(kLogCategoryDebug, "Found entry for : %s", PrintableText(*gameName).GetBuffer());
    }
    return true;
}

void PakFile::FinishOpen(bool alternateMode, const String& gamesFolder, String* gameName,
                         const String& gameExtension, String* pluginFolder, const Array<uint32_t>& manifests) {
    if (pluginFolder == nullptr) return;
    if (manifests.IsEmpty()) {
        pluginFolder->Empty();
        return;
    }
    ExtractPlugins(manifests, alternateMode, gamesFolder, gameName != nullptr ? *gameName : String(),
                   gameExtension, *pluginFolder);
}

// --- Process-wide switches ---

void PakFile::SetExtractPlugins(bool extract) { g_extractPlugins = extract; }
bool PakFile::GetExtractPlugins() { return g_extractPlugins; }
void PakFile::SetExternalPlugins(bool external) { g_externalPlugins = external; }
bool PakFile::GetExternalPlugins() { return g_externalPlugins; }
void PakFile::SetLenientPluginChecks(bool lenient) { g_lenientPluginChecks = lenient; }
bool PakFile::GetLenientPluginChecks() { return g_lenientPluginChecks; }

void PakFile::SetRootFolder(const String& folder) {
    // The FileManager's worker reads the root folder while it asks the mounted packs.
    FileManager* fileManager = FileManager::GetInstalled();
    if (fileManager != nullptr) fileManager->LockPackList();
    m_rootFolder = folder;
    if (fileManager != nullptr) fileManager->UnlockPackList();
}

// --- The pack check ---

bool PakFile::ValidateFile(const String& path, uint32_t, uint32_t startOffset, uint32_t mode) {
    if (path.IsEmpty()) return false;
    PakFile probe;
    probe.m_isValidationProbe = true;
    probe.m_path = path;
    probe.m_file = OpenFileForReading(path.GetBuffer());
    const String& root = CoreHost::Get().GetHomePath();
    if (probe.m_file == nullptr && !root.IsEmpty() && !path.BeginsWith(root)) {
        probe.m_path = root + path;
        probe.m_file = OpenFileForReading(probe.m_path.GetBuffer());
    }
    if (probe.m_file == nullptr) return false;

    probe.m_startOffset = startOffset;
    probe.m_fileSize = GetStreamSize(probe.m_file);
    bool isIntact = static_cast<uint64_t>(startOffset) + kHeaderSize <= probe.m_fileSize;
    uint8_t header[kHeaderSize];
    uint32_t entryCount = 0;
    isIntact = isIntact && ReadFileAt(header, 1, kHeaderSize, probe.m_file, startOffset) == kHeaderSize &&
               probe.ReadHeader(header, entryCount) &&
               static_cast<uint64_t>(startOffset) + probe.m_dataOffsetField <= probe.m_fileSize;
    Buffer table;
    if (isIntact) {
        probe.m_dataStart = startOffset + probe.m_dataOffsetField;
        const uint32_t tableSize = probe.m_dataOffsetField - kHeaderSize;
        isIntact = tableSize == 0 || (table.AddData(tableSize, nullptr) &&
                                      ReadFileAt(table.GetData(), 1, tableSize, probe.m_file,
                                                 startOffset + kHeaderSize) == tableSize);
    }
    Array<uint32_t> manifests;
    isIntact = isIntact && probe.AcceptTable(table, false) &&
               probe.ParseTable(table, entryCount, nullptr, String(), manifests);
    if (isIntact && mode == 1) {
        Buffer stored;
        Buffer content;
        for (uint32_t i = 0; i < probe.m_entries.GetCount() && isIntact; ++i) {
            uint32_t lastCRC = 0;
            const ReadResult result = probe.ReadWholeEntry(probe.m_entries.GetValueAt(i), stored, content, 1, lastCRC);
            isIntact = result == ReadResult::kDelivered;
        }
    }
    return isIntact;
}

}  // namespace EngineCore
}  // namespace Nalvora
