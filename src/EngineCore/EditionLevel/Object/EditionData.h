// A store of named, typed edition values (strings, 8/16/32-bit integers, floats, and arrays of each) kept
// sorted by name, with its own small edition file.
//
// Edition file (binary, little-endian): the magic as a File string (32-bit length 3, then "NcP", "NcI" or
// "NcX" by the flavour, "NcX" for any other flavour), a version byte (1 written, any read), a 32-bit entry
// count, then one File section per entry in name order: the name as a File string, the kind byte, and the
// value (a File string; a scalar in its width; an array as a 32-bit element count, then the elements).
//
// Memory contract: the table (names and entries in two parallel Arrays, general tag) grows by the Array rule
// and is freed by Clear and the destructor. An entry owns its String or array storage (general tag), freed
// whenever its kind changes and when it dies. Save reserves 1 MiB for the file image at once. Loading checks
// every count and length against the bytes left before anything is reserved.
//
// Threads: none inside; one store on one thread at a time.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;

// Kind codes of an entry; the array codes are the scalar codes plus 15. Other codes are not kinds.
enum EditionEntryType : uint8_t {
    kEditionEntryNone = 0,
    kEditionEntryString = 1,
    kEditionEntryUInt8 = 2,
    kEditionEntryUInt16 = 3,
    kEditionEntryUInt32 = 4,
    kEditionEntryInt8 = 5,
    kEditionEntryInt16 = 6,
    kEditionEntryInt32 = 7,
    kEditionEntryFloat = 8,
    kEditionEntryStringArray = 16,
    kEditionEntryUInt8Array = 17,
    kEditionEntryUInt16Array = 18,
    kEditionEntryUInt32Array = 19,
    kEditionEntryInt8Array = 20,
    kEditionEntryInt16Array = 21,
    kEditionEntryInt32Array = 22,
    kEditionEntryFloatArray = 23,
};

class EditionData {
public:
    // Bytes a save reserves for the file image.
    static constexpr uint32_t kSaveReserveSize = 1048576;
    // Format version written in the header.
    static constexpr uint8_t kFileVersion = 1;

    // One value: a kind code and a value area holding a scalar, a String or an Array of the kind's element
    // type. A new entry has kind 0 and no value. Copies duplicate the String or array storage.
    class Entry {
    public:
        Entry();
        Entry(const Entry& other);
        Entry& operator=(const Entry& other);
        // SetType(0), which frees the value.
        ~Entry();

        uint8_t GetType() const { return m_type; }
        // Same code: nothing changes (the value stays). Another code: the old value is freed, the area
        // zeroed, and the code stored (a code that is no kind holds no value).
        void SetType(uint8_t code);

        // Each setter gives the entry the kind, then the value; an array setter empties the array (keeping
        // its storage when the entry already had this kind), reserves room for every element and copies
        // them in order.
        void SetString(const String& value);
        void SetUInt8(uint8_t value);
        void SetUInt16(uint16_t value);
        void SetUInt32(uint32_t value);
        void SetInt8(int8_t value);
        void SetInt16(int16_t value);
        void SetInt32(int32_t value);
        void SetFloat(float value);
        void SetStringArray(const Array<String>& value);
        void SetUInt8Array(const Array<uint8_t>& value);
        void SetUInt16Array(const Array<uint16_t>& value);
        void SetUInt32Array(const Array<uint32_t>& value);
        void SetInt8Array(const Array<int8_t>& value);
        void SetInt16Array(const Array<int16_t>& value);
        void SetInt32Array(const Array<int32_t>& value);
        void SetFloatArray(const Array<float>& value);

        // The value when the entry holds this kind; otherwise 0, or an empty String or Array (the area of
        // another kind is never read as this one).
        const String& GetString() const;
        uint8_t GetUInt8() const;
        uint16_t GetUInt16() const;
        uint32_t GetUInt32() const;
        int8_t GetInt8() const;
        int16_t GetInt16() const;
        int32_t GetInt32() const;
        float GetFloat() const;
        const Array<String>& GetStringArray() const;
        const Array<uint8_t>& GetUInt8Array() const;
        const Array<uint16_t>& GetUInt16Array() const;
        const Array<uint32_t>& GetUInt32Array() const;
        const Array<int8_t>& GetInt8Array() const;
        const Array<int16_t>& GetInt16Array() const;
        const Array<int32_t>& GetInt32Array() const;
        const Array<float>& GetFloatArray() const;

        // Value area: large enough for a String or any Array, aligned for both.
        static constexpr uint32_t kValueSize = sizeof(Array<String>);

    private:
        template <typename T>
        friend struct EditionValueAccess;

        void CopyFrom(const Entry& other);

        uint8_t m_type;
        alignas(Array<String>) unsigned char m_value[kValueSize];
    };

    typedef StringHashTable<Entry> EntryTable;

    // No entry, modified flag clear, the Kernel's default file flavour.
    EditionData();
    // Clear, then the table's storage is released.
    virtual ~EditionData();
    EditionData(const EditionData&) = delete;
    EditionData& operator=(const EditionData&) = delete;

    // --- State ---
    // With at least one entry: every entry removed and the modified flag set; nothing otherwise.
    void Clear();
    bool IsModified() const { return (m_flags & kFlagModified) != 0; }
    void SetModified(bool modified);
    // 1 "NcP", 2 "NcI", 3 "NcX" (other values save as "NcX").
    uint8_t GetFlavour() const { return m_flavour; }
    uint32_t GetEntryCount() const { return m_entries.GetCount(); }
    // Entries in name order (by length, then bytes).
    const EntryTable& GetEntries() const { return m_entries; }
    // The entry of the name, or null.
    const Entry* FindEntry(const String& name) const;

    // --- Entries ---
    // Inserts the name with a kind-0 entry and sets the modified flag; false, changing nothing, when the
    // name is present.
    bool AddEntry(const String& name);
    // Removes the name when present; sets the modified flag in every case.
    void RemoveEntry(const String& name);

    // --- Values: false, changing nothing, when the name is absent. A setter gives the entry its kind and
    // sets the modified flag; a getter answers false as well, leaving out untouched, when the entry holds
    // another kind (an array getter empties out, keeping its storage, then appends the elements). ---
    bool SetString(const String& name, const String& value);
    bool SetUInt8(const String& name, uint8_t value);
    bool SetUInt16(const String& name, uint16_t value);
    bool SetUInt32(const String& name, uint32_t value);
    bool SetInt8(const String& name, int8_t value);
    bool SetInt16(const String& name, int16_t value);
    bool SetInt32(const String& name, int32_t value);
    bool SetFloat(const String& name, float value);
    bool SetStringArray(const String& name, const Array<String>& value);
    bool SetUInt8Array(const String& name, const Array<uint8_t>& value);
    bool SetUInt16Array(const String& name, const Array<uint16_t>& value);
    bool SetUInt32Array(const String& name, const Array<uint32_t>& value);
    bool SetInt8Array(const String& name, const Array<int8_t>& value);
    bool SetInt16Array(const String& name, const Array<int16_t>& value);
    bool SetInt32Array(const String& name, const Array<int32_t>& value);
    bool SetFloatArray(const String& name, const Array<float>& value);

    bool GetString(const String& name, String& out) const;
    bool GetUInt8(const String& name, uint8_t& out) const;
    bool GetUInt16(const String& name, uint16_t& out) const;
    bool GetUInt32(const String& name, uint32_t& out) const;
    bool GetInt8(const String& name, int8_t& out) const;
    bool GetInt16(const String& name, int16_t& out) const;
    bool GetInt32(const String& name, int32_t& out) const;
    bool GetFloat(const String& name, float& out) const;
    bool GetStringArray(const String& name, Array<String>& out) const;
    bool GetUInt8Array(const String& name, Array<uint8_t>& out) const;
    bool GetUInt16Array(const String& name, Array<uint16_t>& out) const;
    bool GetUInt32Array(const String& name, Array<uint32_t>& out) const;
    bool GetInt8Array(const String& name, Array<int8_t>& out) const;
    bool GetInt16Array(const String& name, Array<int16_t>& out) const;
    bool GetInt32Array(const String& name, Array<int32_t>& out) const;
    bool GetFloatArray(const String& name, Array<float>& out) const;

    // --- Files ---
    // Writes the store to the path. False, with the modified flag kept, for an empty path ("Trying to save
    // an edition file with no file name"), a file that cannot be opened or one that cannot be written;
    // otherwise the flag is cleared.
    bool Save(const String& path);
    // Clears the store, then reads the file at the path. False, with the store empty, for an empty path
    // ("Trying to load a edition file with an empty name"), a missing or empty file, an unknown magic, and
    // a damaged file (counts or lengths beyond the bytes left, a value running out of its section). A
    // name's first section wins; a kind code that is no kind gives the name with kind 0. The flavour
    // follows a recognised magic.
    bool Load(const String& path);
    // Opens the path for saving (binary) and writes the magic of the flavour and the version.
    bool WriteFileHeader(const String& path, File& file, uint8_t version);
    // Opens the path for loading (binary) and reads the magic, which sets the flavour, and the version.
    bool ReadFileHeader(const String& path, File& file, uint8_t& version);
    // Opens without a header: an empty path is warned about and refused; OpenFileForLoad also refuses an
    // empty file.
    bool OpenFileForSave(const String& path, File& file, bool binary);
    bool OpenFileForLoad(const String& path, File& file, bool binary);

private:
    static constexpr uint32_t kFlagModified = 0x1;

    Entry* FindMutableEntry(const String& name);
    // The typed setters and getters: V is the element type T for a scalar kind, Array<T> for an array kind.
    template <typename T, typename V>
    bool SetValue(const String& name, const V& value);
    template <typename T, typename V>
    bool GetValue(const String& name, V& out) const;
    // One entry section of a load; false when the file is damaged.
    bool LoadEntry(File& file);

    uint32_t m_flags;
    uint8_t m_flavour;
    EntryTable m_entries;
};

}  // namespace EngineCore
}  // namespace Nalvora
