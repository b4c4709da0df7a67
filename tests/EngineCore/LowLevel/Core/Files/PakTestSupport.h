// Helpers of the pack and file manager tests: packs built by hand from the byte layout (raw entries, any
// path), a re-sealer that edits the table of a built pack and keeps it readable, PakFile objects allocated
// as their owners allocate them, a FileManager installed in the Kernel, and a pump that runs Update until
// a condition holds.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Core/Files/PakFileFormat.h"
#include "PackWriter/PackWriter.h"
#include "Support/EventWait.h"

namespace PakTestSupport {

namespace Format = Nalvora::EngineCore::PakFileFormat;
using Nalvora::EngineCore::Buffer;
using Nalvora::EngineCore::FileManager;
using Nalvora::EngineCore::Memory;
using Nalvora::EngineCore::PakFile;
using Nalvora::EngineCore::String;

typedef std::vector<uint8_t> Bytes;

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
inline std::string ToString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline std::string ToString(const Buffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

inline void PutU32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
inline void PutU16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
inline uint32_t GetU32(const Bytes& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}
inline uint32_t ZlibCRC(const Bytes& bytes) {
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}
inline void XorKey(uint8_t* bytes, size_t count, uint32_t keyField, uint32_t keyPosition) {
    uint8_t key[4];
    Format::MakeScrambleKey(keyField, key);
    for (size_t i = 0; i < count; ++i) bytes[i] ^= key[(keyPosition + i) & 3];
}

inline Bytes Zlib(const Bytes& content) {
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    Bytes out(size);
    compress2(out.data(), &size, content.data(), static_cast<uLong>(content.size()), 9);
    out.resize(size);
    return out;
}

// Deterministic filler: text-like bytes (compressible) or noise (not).
inline Bytes MakeContent(size_t size, uint32_t seed, bool compressible) {
    Bytes bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    static const char kWords[] = "vertex normal texture scene object 0.125 ";
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = compressible ? static_cast<uint8_t>(kWords[(i + (state >> 28)) % (sizeof(kWords) - 1)])
                                : static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// --- Packs by hand ---

// One record of a pack's table, as the layout stores it; `stored` holds the bytes as they lie in the data
// section, before scrambling.
struct HandRecord {
    std::string path;
    Bytes stored;
    uint32_t unpackedSize;
    uint32_t crc;
    uint16_t flags;
    uint32_t dataOffset;  // set by BuildHandPack unless keepOffset
    bool keepOffset = false;
    bool omitData = false;  // the bytes are not placed (a record pointing outside the data section)
};

// A raw (version 4+) or compressed record over given stored bytes.
inline HandRecord RawRecord(const std::string& path, const Bytes& content) {
    return HandRecord{path, content, static_cast<uint32_t>(content.size()), ZlibCRC(content), Format::kEntryFlagUniqueContent, 0};
}

// A zlib record (for a pack whose header chooses zlib) of the content.
inline HandRecord ZlibRecord(const std::string& path, const Bytes& content) {
    const Bytes stored = Zlib(content);
    return HandRecord{path, stored, static_cast<uint32_t>(content.size()), ZlibCRC(stored), Format::kEntryFlagUniqueContent, 0};
}

// Header, table and data laid out byte by byte. Records keep their order; data offsets follow one another
// unless a record keeps its own. Key field: the table CRC (plus `addend`). Scrambling as the layout says
// for the version; `isRaw` tells each record's kind for versions 4 and later (stored size = unpacked size).
inline Bytes BuildHandPack(uint8_t firstByte, std::vector<HandRecord> records, uint32_t addend = 0) {
    const uint8_t version = firstByte & 0x0F;
    Bytes table;
    uint32_t dataSize = 0;
    for (HandRecord& record : records) {
        if (!record.keepOffset) record.dataOffset = dataSize;
        if (!record.omitData) {
            dataSize = std::max<uint32_t>(dataSize, record.dataOffset + static_cast<uint32_t>(record.stored.size()));
        }
        PutU32(table, static_cast<uint32_t>(record.path.size()));
        table.insert(table.end(), record.path.begin(), record.path.end());
        PutU32(table, record.dataOffset);
        PutU32(table, static_cast<uint32_t>(record.stored.size()));
        PutU32(table, record.unpackedSize);
        PutU32(table, record.crc);
        PutU16(table, record.flags);
    }
    const uint32_t keyField = ZlibCRC(table) + addend;
    const uint32_t dataOffsetField = 25 + static_cast<uint32_t>(table.size());
    Bytes pack = {firstByte, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutU32(pack, keyField);
    PutU32(pack, static_cast<uint32_t>(records.size()));
    PutU32(pack, dataOffsetField);
    XorKey(table.data(), table.size(), keyField, 0);
    pack.insert(pack.end(), table.begin(), table.end());
    Bytes data(dataSize, 0);
    for (const HandRecord& record : records) {
        if (record.omitData) continue;
        Bytes stored = record.stored;
        if (version < 4) {
            XorKey(stored.data(), stored.size(), keyField, (dataOffsetField + record.dataOffset - 25) & 3);
        } else {
            const bool isRaw = record.stored.size() == record.unpackedSize;
            XorKey(stored.data(), isRaw ? std::min<size_t>(stored.size(), 4096) : stored.size(), keyField, 0);
        }
        std::copy(stored.begin(), stored.end(), data.begin() + record.dataOffset);
    }
    pack.insert(pack.end(), data.begin(), data.end());
    return pack;
}

// Parses a version 4+ pack back into records (descrambled), lets `edit` change them, and builds it again
// with a fresh key field, so that a changed table still passes the table check and its entries still
// descramble. Record offsets are kept.
inline Bytes ResealPack(const Bytes& pack, const std::function<void(std::vector<HandRecord>&)>& edit) {
    const uint32_t keyField = GetU32(pack, 13);
    const uint32_t count = GetU32(pack, 17);
    const uint32_t dataOffsetField = GetU32(pack, 21);
    Bytes table(pack.begin() + 25, pack.begin() + dataOffsetField);
    XorKey(table.data(), table.size(), keyField, 0);
    std::vector<HandRecord> records;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        HandRecord record;
        const uint32_t length = GetU32(table, at);
        record.path.assign(table.begin() + at + 4, table.begin() + at + 4 + length);
        at += 4 + length;
        record.dataOffset = GetU32(table, at);
        const uint32_t storedSize = GetU32(table, at + 4);
        record.unpackedSize = GetU32(table, at + 8);
        record.crc = GetU32(table, at + 12);
        record.flags = static_cast<uint16_t>(table[at + 16] | (table[at + 17] << 8));
        at += 18;
        const size_t start = dataOffsetField + record.dataOffset;
        record.stored.assign(pack.begin() + start, pack.begin() + start + storedSize);
        const bool isRaw = storedSize == record.unpackedSize;
        XorKey(record.stored.data(), isRaw ? std::min<size_t>(storedSize, 4096) : storedSize, keyField, 0);
        record.keepOffset = true;
        records.push_back(record);
    }
    edit(records);
    return BuildHandPack(pack[0], records);
}

// --- The project's writer ---

struct WriterEntry {
    std::string path;
    Bytes content;
    Nalvora::Tools::PackEntryStorage storage = Nalvora::Tools::PackEntryStorage::kAuto;
};

inline Bytes WritePack(uint8_t version, Nalvora::Tools::PackCompression compression,
                       const std::vector<WriterEntry>& entries) {
    Nalvora::Tools::PackWriter writer(version, compression);
    for (const WriterEntry& entry : entries) {
        EXPECT_TRUE(writer.AddEntry(entry.path, entry.content.data(), entry.content.size(), entry.storage))
            << writer.GetError();
    }
    Bytes pack;
    EXPECT_TRUE(writer.Build(pack)) << writer.GetError();
    return pack;
}

inline bool WriteBytes(const std::string& path, const Bytes& bytes, size_t prefix = 0) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    Bytes whole(prefix, 0xC5);
    whole.insert(whole.end(), bytes.begin(), bytes.end());
    const bool isWritten = whole.empty() || std::fwrite(whole.data(), 1, whole.size(), file) == whole.size();
    return std::fclose(file) == 0 && isWritten;
}

// --- Objects as their owners make them ---

inline PakFile* NewPakFile() { return Memory::New<PakFile>(Nalvora::EngineCore::kMemoryTagCache); }

inline void DeletePakFile(PakFile* pack) { Memory::Delete(Nalvora::EngineCore::kMemoryTagCache, pack); }

// Opens a pack file (enabled, not mounted); null when it does not open.
inline PakFile* OpenPack(const std::string& path, uint32_t startOffset = 0) {
    PakFile* pack = NewPakFile();
    if (!pack->Open(String(path.c_str()), false, nullptr, String("gam"), startOffset, nullptr, false)) {
        DeletePakFile(pack);
        return nullptr;
    }
    pack->SetEnabled(true);
    return pack;
}

// A FileManager installed (and so File's source) for the scope.
class InstalledFileManager {
public:
    InstalledFileManager() {
        m_manager = new FileManager();
        FileManager::Install(m_manager);
    }
    ~InstalledFileManager() {
        FileManager::Install(nullptr);
        delete m_manager;
    }
    InstalledFileManager(const InstalledFileManager&) = delete;
    InstalledFileManager& operator=(const InstalledFileManager&) = delete;

    FileManager& operator*() { return *m_manager; }
    FileManager* operator->() { return m_manager; }
    FileManager* Get() { return m_manager; }

    // Runs Update every millisecond until the condition holds; false after the limit (a short one where a test checks
    // that something does not happen).
    bool PumpUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds limit = TestFixtures::kEventLimit) {
        return TestFixtures::WaitUntil(condition, [this] { m_manager->Update(); }, std::chrono::milliseconds(1), limit);
    }

private:
    FileManager* m_manager;
};

}  // namespace PakTestSupport
