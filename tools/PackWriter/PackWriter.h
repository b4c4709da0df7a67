// The project's pack writer: builds a .vxk pack from named contents, in a chosen format version, with
// entries compressed by zlib, LZMA or UCL NRV2B or stored raw. The layout, the scrambling key and the
// check constants come from the reader's own PakFileFormat.h. Used by the PackWriter tool, by tests that
// need packs and by the build of the demo pack.
//
// Memory: standard containers; a built pack is held whole in memory. One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace Nalvora {
namespace Tools {

// How compressed entries are encoded. Versions 0-2 take kUCL only, version 3 kZLIB or kLZMA, versions 4
// and later kZLIB, kLZMA or kRaw (every entry stored as it is).
enum class PackCompression : uint8_t { kZLIB, kLZMA, kUCL, kRaw };

// Per entry: kAuto compresses unless that saves nothing (then, from version 4, the entry is stored raw);
// kRaw stores the content as it is (version 4 and later); kCompressed always compresses, except where the
// result would be exactly the content's size, which a reader takes for a raw entry.
enum class PackEntryStorage : uint8_t { kAuto, kCompressed, kRaw };

class PackWriter {
public:
    PackWriter(uint8_t version, PackCompression compression);

    // False (error set) for a path that is empty, absolute, holds a backslash, an empty or ".." component,
    // or was added already, and for a storage the version cannot hold.
    bool AddEntry(const std::string& path, const void* bytes, size_t size,
                  PackEntryStorage storage = PackEntryStorage::kAuto);
    bool AddEntry(const std::string& path, const std::string& content,
                  PackEntryStorage storage = PackEntryStorage::kAuto) {
        return AddEntry(path, content.data(), content.size(), storage);
    }
    // Every regular file below the folder, under its path relative to the folder; files whose name ends
    // with one of rawSuffixes (such as ".ogg") are stored raw.
    bool AddFolder(const std::string& folder, const std::vector<std::string>& rawSuffixes);

    // With true, the key field is the table's CRC plus the secondary check addend (readers accept both).
    void SetSecondaryCheck(bool secondary) { m_isSecondaryCheck = secondary; }

    // The whole pack; false (error set) when an entry cannot be encoded.
    bool Build(std::vector<uint8_t>& pack);
    bool WriteFile(const std::string& path);

    size_t GetEntryCount() const { return m_entries.size(); }
    const std::string& GetError() const { return m_error; }

private:
    struct Entry {
        std::string path;
        std::vector<uint8_t> content;
        PackEntryStorage storage;
    };

    bool Fail(const std::string& message);
    // The entry's stored bytes (not scrambled yet); isRaw tells how they are stored.
    bool Encode(const Entry& entry, std::vector<uint8_t>& stored, bool& isRaw);
    bool Compress(const std::vector<uint8_t>& content, std::vector<uint8_t>& out);

    uint8_t m_version;
    PackCompression m_compression;
    bool m_isSecondaryCheck;
    std::vector<Entry> m_entries;
    std::unordered_set<std::string> m_paths;  // of m_entries, for the check of paths added twice
    std::string m_error;
};

}  // namespace Tools
}  // namespace Nalvora
