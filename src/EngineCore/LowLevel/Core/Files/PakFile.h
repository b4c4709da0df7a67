// One opened application pack (.vxk): its header, its entry table keyed by the CRC-32 of each entry path,
// and reads of single entries, descrambled, checked against their CRC and decompressed. Opening also runs
// the native plug-in step, which checks and extracts the plug-ins the pack carries. The layout is in
// PakFileFormat.h.
//
// Memory contract: the file manager makes the object with Memory::New under tag 32 and destroys it with
// Memory::Delete under the same tag; FileManager::UnmountAllPacks does so for the packs still mounted.
// The entry table (tag 0) is reserved to the entry count while the table is parsed and is
// freed by Close and the destructor. An in-memory pack keeps its data section in one Buffer. A pack read
// from its file keeps a read-ahead window of 64 KiB (tag 35, from the first small read that follows
// another, until Close). Each whole read borrows one Buffer of the stored size and fills the caller's
// Buffer with the unpacked size + 1. An entry that fails its check leaves its path key (tag 0) in a list
// that only such entries grow, so that the user is told of it once.
//
// Threads: Open, OpenFromMemory, the plug-in step, SetEnabled, SetRootFolder and the static switches belong
// to the main thread and run before the pack is mounted (the switches before any pack opens). Once open,
// the entry table never changes, so OpenFile, GetFileSize, GetFileCRC and ReadEntryForWorker may run on the
// main thread and the FileManager's worker at once: every read of the pack's FILE handle or image is made
// under the pack's read lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/ProgressData.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class PakFile : public ProgressData {
public:
    // One entry of the table, as its record gave it (flags adjusted by the reader).
    struct PakFileEntry {
        String path;            // exactly as stored, '/'-separated
        uint32_t dataOffset;    // from the start of the data section
        uint32_t storedSize;    // bytes in the data section
        uint32_t unpackedSize;  // bytes after decompression
        uint32_t crc;           // CRC-32 of the stored bytes after descrambling
        uint16_t flags;         // PakFileFormat::kEntryFlag...
    };
    typedef IntegerHashTable<PakFileEntry, kMemoryTagNone> EntryTable;

    // Empty table, version 6, not enabled, no file.
    PakFile();
    // Unmounts the pack from the installed FileManager, frees the table and closes the file ("Closed PAK '%s'").
    ~PakFile() override;

    // --- Opening ---
    // Opens the pack that starts startOffset bytes into the file at path and reads its header and table.
    // gameName (may be null) comes in as the games folder and goes out as the name of the first entry with
    // the extension gameExtension, without the folder and the extension. pluginFolder (may be null) comes
    // in as the folder that receives the pack's native plug-ins and goes out as the folder where they are
    // found ("Plugins/" appended), or empty when the pack carries none. inMemory loads the data section
    // into memory and closes the file. False, with nothing logged, for a damaged header or table (GetOpenFailure
    // says why); what was read stays until the object is destroyed.
    bool Open(const String& path, bool alternateMode, String* gameName, const String& gameExtension,
              uint32_t startOffset, String* pluginFolder, bool inMemory);
    // The same on an image that holds the pack from startOffset on; every entry becomes an in-memory entry.
    bool OpenFromMemory(const Buffer& image, bool alternateMode, String* gameName, const String& gameExtension,
                        uint32_t startOffset, String* pluginFolder);
    // The destructor's first steps: unmount, free the table, close the file. The image and paths stay.
    void Close();
    // Why the last Open or OpenFromMemory failed, for a user to read: "not found", "not readable", "a folder",
    // "not a regular file", "not a pack (...)", "damaged: ..." or "too large to load"; "" after a success or before any open.
    const char* GetOpenFailure() const { return m_openFailure; }

    // --- Entries (answer false / 0 while the pack is not enabled) ---
    // A path under the host's data root is looked up relative to it; backslashes and one trailing '/' are
    // forgiven. offset and length 0 read the whole entry into out (its content replaced) and set *outSize
    // to the unpacked size. Otherwise a window of the content: from offset 0 it replaces out's content,
    // from a later offset it is appended; *outSize is the whole unpacked size. A damaged entry logs
    // "PakFile::OpenFile : Open file CRC Check failed (%#08x != %#08x)" or "PakFile::OpenFile :
    // decompression failed, file has been corrupted" and answers false; the first failed check of each entry
    // is also the notice "The pack PATH is damaged: ENTRY failed its check".
    bool OpenFile(const String& path, Buffer* out, uint32_t* outSize, uint32_t offset = 0, uint32_t length = 0);
    bool GetFileSize(const String& path, uint32_t& storedSize, uint32_t& unpackedSize) const;
    // The entry's CRC when it carries the unique-content flag, else 0.
    uint32_t GetFileCRC(const String& path) const;
    // The entry with that path key (CRC-32 of the path), or null. Valid until the entry table changes.
    const PakFileEntry* GetEntry(uint32_t key) const;
    // The table in key order, for readers that walk every entry.
    const EntryTable& GetEntries() const { return m_entries; }

    // The FileManager worker's read: the entry's stored bytes go to `stored` and its content to `data`
    // (both replaced; data keeps the capacity the FileManager reserved when it suffices). True when this
    // pack delivered the entry whole and intact. The two values are unused (0).
    bool ReadEntryForWorker(const String& path, Buffer& stored, Buffer& data, uint32_t value0, uint32_t value1);

    // --- State ---
    void SetEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_release); }
    bool IsEnabled() const { return m_enabled.load(std::memory_order_acquire); }
    bool HasKey(uint32_t value) const { return m_keyField == value; }
    uint8_t GetVersion() const { return m_version; }
    uint8_t GetPackFlags() const { return m_packFlags; }
    bool IsAlternateCheck() const { return m_isAlternateCheck; }
    bool HasPlugins() const { return m_hasPlugins; }
    const String& GetPath() const { return m_path; }
    // The folder name a sub-pack stands for; the FileManager maps paths "...root/x" onto "x" in this pack.
    // Set by the owner right after mounting, before the pack answers look-ups.
    const String& GetRootFolder() const { return m_rootFolder; }
    void SetRootFolder(const String& folder);

    // --- Process-wide switches, set from the client's configuration before any pack opens ---
    // "ExtractPlugins" (default true): accepted plug-in files are written to the plug-in folder.
    static void SetExtractPlugins(bool extract);
    static bool GetExtractPlugins();
    // "ExternalPlugins" (default false): plug-ins lie beside the pack; nothing is written.
    static void SetExternalPlugins(bool external);
    static bool GetExternalPlugins();
    // "LenientPluginChecks" (default false, for local development only): a plug-in whose certificate does
    // not chain to a trusted authority, or that carries no signature, is still extracted. Off, a plug-in is
    // extracted only when its certificate chains to a trusted authority and verified signatures cover every
    // file that is written.
    static void SetLenientPluginChecks(bool lenient);
    static bool GetLenientPluginChecks();
    // The SHA-1 (lower-case hexadecimal) of the content that a verified signature covered, under strict
    // checks, for the plug-in file written to (or expected at) the path when its pack opened; false when no
    // such file is known. The loader of native plug-ins checks a library against it and loads only those
    // bytes. The record (process-wide, never shrinking, one entry per path) may be read on any thread.
    static bool FindVerifiedPluginFile(const String& path, String& hash);

    // The check of a downloaded pack file: opens the path (or the host's data root followed by it) and
    // tests the header and the table; mode 1 also reads every entry and tests its CRC. True when intact.
    // value is unused (0).
    static bool ValidateFile(const String& path, uint32_t value, uint32_t startOffset, uint32_t mode);

private:
    struct PluginCoverage;
    enum class ReadResult { kDelivered, kCRCFailed, kDecompressionFailed };

    // --- Opening (PakFile.cpp) ---
    // Version, flags, key field and data offset from the 25 header bytes; false when malformed.
    bool ReadHeader(const uint8_t* header, uint32_t& entryCount);
    // Descrambles the table and tests it against the key field.
    bool AcceptTable(Buffer& table, bool alternateMode);
    bool ParseTable(const Buffer& table, uint32_t entryCount, String* gameName, const String& gameExtension,
                    Array<uint32_t>& manifests);
    // Records why the open fails (a static text); false.
    bool FailOpen(const char* reason) {
        m_openFailure = reason;
        return false;
    }
    void FinishOpen(bool alternateMode, const String& gamesFolder, String* gameName, const String& gameExtension,
                    String* pluginFolder, const Array<uint32_t>& manifests);

    // --- Reading (PakFile_Read.cpp) ---
    const PakFileEntry* FindEntry(const String& path) const;
    // Appends count stored bytes of the entry from `from` to out (under the read lock); the bytes read.
    uint32_t ReadStoredBytes(const PakFileEntry& entry, uint32_t from, uint32_t count, Buffer& out);
    // count bytes at the file offset, through the read-ahead window when they are few (read lock held).
    uint32_t ReadFromFile(uint64_t offset, uint8_t* destination, uint32_t count);
    // The whole entry: stored bytes into `stored`, content into `out` (reserved to the content size +
    // extraRoom); lastCRC is the last CRC computed.
    ReadResult ReadWholeEntry(const PakFileEntry& entry, Buffer& stored, Buffer& out, uint32_t extraRoom,
                              uint32_t& lastCRC);
    bool Decompress(const PakFileEntry& entry, const Buffer& stored, Buffer& out, uint32_t extraRoom) const;
    bool ReadWindow(const PakFileEntry& entry, Buffer& out, uint32_t* outSize, uint32_t offset, uint32_t length);
    // Logs a damaged entry's warning; the first failed check of each entry is also a notice for the user.
    void ReportFailure(ReadResult result, uint32_t lastCRC, const PakFileEntry& entry);

    // --- Native plug-ins (PakFile_Plugins.cpp) ---
    void ExtractPlugins(const Array<uint32_t>& manifests, bool alternateMode, const String& gamesFolder,
                        const String& gameName, const String& gameExtension, String& pluginFolder);
    void AppendGameIdentifierFolder(const String& gamesFolder, const String& gameName,
                                    const String& gameExtension, String& pluginFolder);
    bool CheckPlugin(const String& manifestPath, bool alternateMode, bool isStrict, PluginCoverage& coverage);
    void WritePlugin(uint32_t manifestKey, const String& folder, bool isStrict, const PluginCoverage& coverage,
                     String& pluginFolder);
    bool RemoveEntry(uint32_t key);

    FILE* m_file;
    uint8_t m_version;
    uint8_t m_packFlags;
    uint32_t m_keyField;
    uint32_t m_startOffset;
    uint32_t m_dataStart;
    uint32_t m_dataOffsetField;  // the header's data offset
    uint32_t m_fileSize;
    bool m_isAlternateCheck;
    std::atomic<bool> m_enabled;
    bool m_hasPlugins;
    bool m_isValidationProbe;  // a pack check's private object: never mounted, closes silently
    const char* m_openFailure = "";
    EntryTable m_entries;
    String m_path;
    String m_rootFolder;
    Buffer m_image;
    // Serialises the reads of the FILE handle (positioned reads of its descriptor) and the read-ahead
    // window between the two threads.
    Mutex m_readLock;
    Buffer m_readAhead;         // bytes of the file from m_readAheadStart on
    uint64_t m_readAheadStart;
    uint64_t m_nextReadOffset;  // file offset just past the last read; none before the first
    // Path keys of the entries whose failed check the user was told of (under the read lock).
    Array<uint32_t> m_reportedDamage;

};

}  // namespace EngineCore
}  // namespace Nalvora
