// Edition data: typed entries with their value storage, the sorted store, and the edition file.
#include "EngineCore/EditionLevel/Object/EditionData.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Array codes are the scalar codes plus this.
constexpr uint8_t kArrayCodeOffset = 15;
// Smallest entry section: its size, an empty name's count and the kind byte.
constexpr uint32_t kMinimumSectionSize = 4 + 4 + 1;

// What each scalar kind is in memory and in the file.
template <typename T>
struct EditionKind;

// String is specialised by hand because its size in memory says nothing about its size in the
// file, where it takes a 32-bit count and then its bytes. It also travels by const reference,
// while the numbers below go by value.
template <>
struct EditionKind<String> {
    static constexpr uint8_t kCode = kEditionEntryString;
    static constexpr uint32_t kMinimumSize = 4;  // an empty String: its count
    static void Write(File& file, const String& value) { file.WriteString(value); }
    static void Read(File& file, String& value) { file.ReadString(value); }
};

// Makes the traits of one fixed-width number, whose bytes in the file equal sizeof(Type). Name is
// pasted onto Write and Read, so a new kind needs File methods spelt that way, a case in VisitKind
// and a place in the ranges of IsKind.
#define Q3V_EDITION_SCALAR_KIND(Type, Code, Name)                               \
    template <>                                                                   \
    struct EditionKind<Type> {                                                    \
        static constexpr uint8_t kCode = Code;                                    \
        static constexpr uint32_t kMinimumSize = sizeof(Type);                    \
        static void Write(File& file, Type value) { file.Write##Name(value); }   \
        static void Read(File& file, Type& value) { file.Read##Name(value); }    \
    };
Q3V_EDITION_SCALAR_KIND(uint8_t, kEditionEntryUInt8, UInt8)
Q3V_EDITION_SCALAR_KIND(uint16_t, kEditionEntryUInt16, UInt16)
Q3V_EDITION_SCALAR_KIND(uint32_t, kEditionEntryUInt32, UInt32)
Q3V_EDITION_SCALAR_KIND(int8_t, kEditionEntryInt8, Int8)
Q3V_EDITION_SCALAR_KIND(int16_t, kEditionEntryInt16, Int16)
Q3V_EDITION_SCALAR_KIND(int32_t, kEditionEntryInt32, Int32)
Q3V_EDITION_SCALAR_KIND(float, kEditionEntryFloat, Float)
#undef Q3V_EDITION_SCALAR_KIND

template <typename T>
struct KindTag {
    // Carries a type as an empty object: a generic lambda gets T back through decltype(tag)::Type
    // without a T ever being built.
    typedef T Type;
};

// Calls visit(KindTag<T>(), isArray) with the element type of the code; false for a code that is no kind
// (0 included).
template <typename Visitor>
bool VisitKind(uint8_t code, Visitor&& visit) {
    // Code 20 is above 15, so it is an array of scalar code 20 - 15 = 5, int8_t. Code 8 is not
    // above 15 and stays the scalar float.
    const bool isArray = code > kArrayCodeOffset;
    // Codes 9 to 15 are not above the offset and reach default unchanged; 24 becomes 9 and ends
    // there too. In these cases visit is not called, which lets callers pass any byte, kind 0
    // included.
    switch (isArray ? code - kArrayCodeOffset : code) {
        // isArray is a run-time argument, so a visitor is compiled for each of the eight element
        // types with both its scalar and its array branch, and both must be valid for every type.
        case kEditionEntryString: visit(KindTag<String>(), isArray); return true;
        case kEditionEntryUInt8: visit(KindTag<uint8_t>(), isArray); return true;
        case kEditionEntryUInt16: visit(KindTag<uint16_t>(), isArray); return true;
        case kEditionEntryUInt32: visit(KindTag<uint32_t>(), isArray); return true;
        case kEditionEntryInt8: visit(KindTag<int8_t>(), isArray); return true;
        case kEditionEntryInt16: visit(KindTag<int16_t>(), isArray); return true;
        case kEditionEntryInt32: visit(KindTag<int32_t>(), isArray); return true;
        case kEditionEntryFloat: visit(KindTag<float>(), isArray); return true;
        default: return false;
    }
}

// Codes 9 to 15 lie between the scalar and the array codes and are no kind.
bool IsKind(uint8_t code) {
    // Relies on the enum values running without gaps, 1 to 8 and 16 to 23. It must accept the same
    // codes as VisitKind, since LoadEntry tests a code here and then visits it.
    return (code >= kEditionEntryString && code <= kEditionEntryFloat) ||
           (code >= kEditionEntryStringArray && code <= kEditionEntryFloatArray);
}

}  // namespace

// The value area of an entry seen as a T (scalar kinds) or an Array<T> (array kinds).
template <typename T>
struct EditionValueAccess {
    typedef EditionData::Entry Entry;
    // For float this gives 8 + 15 = 23, which is kEditionEntryFloatArray.
    static constexpr uint8_t kScalarCode = EditionKind<T>::kCode;
    static constexpr uint8_t kArrayCode = kScalarCode + kArrayCodeOffset;

    // The area is raw bytes in which placement new has built the object, so launder is needed to
    // reach the object living there now. Nothing is checked here: the caller must know that m_type
    // is this T's scalar code, or its array code for List.
    static T& Scalar(Entry& entry) { return *std::launder(reinterpret_cast<T*>(entry.m_value)); }
    static const T& Scalar(const Entry& entry) { return *std::launder(reinterpret_cast<const T*>(entry.m_value)); }
    static Array<T>& List(Entry& entry) { return *std::launder(reinterpret_cast<Array<T>*>(entry.m_value)); }
    static const Array<T>& List(const Entry& entry) {
        return *std::launder(reinterpret_cast<const Array<T>*>(entry.m_value));
    }

    // Expects an area with no live object in it, as SetType leaves it after Destroy. T()
    // value-initialises, so a number starts at 0 and a String empty.
    static void Construct(Entry& entry, bool isArray) {
        if (isArray) {
            new (static_cast<void*>(entry.m_value)) Array<T>();
        } else {
            new (static_cast<void*>(entry.m_value)) T();
        }
    }
    // Must get the same type and isArray the value was constructed with, which is why SetType
    // calls it while m_type still holds the old code. For the numbers the destructor call does
    // nothing.
    static void Destroy(Entry& entry, bool isArray) {
        if (isArray) {
            List(entry).~Array<T>();
        } else {
            Scalar(entry).~T();
        }
    }

    // SetType comes first so that a live T exists to assign to; assigning a String into an area
    // that held another kind would work on an object never constructed.
    static void SetScalar(Entry& entry, const T& value) {
        entry.SetType(kScalarCode);
        Scalar(entry) = value;
    }
    static const T& GetScalar(const Entry& entry) {
        // One static per element type, so that a reference can be returned for an entry of another
        // kind and stay valid after the call.
        static const T empty{};
        return entry.m_type == kScalarCode ? Scalar(entry) : empty;
    }
    static void SetList(Entry& entry, const Array<T>& value) {
        // The entry's own array handed back to it: nothing to do (emptying it would lose the source).
        if (entry.m_type == kArrayCode && &value == &List(entry)) return;
        // With the code unchanged this returns at once and the array keeps its storage for
        // CopyList to reuse; from another kind the array starts newly constructed and empty.
        entry.SetType(kArrayCode);
        CopyList(List(entry), value);
    }
    static const Array<T>& GetList(const Entry& entry) {
        static const Array<T> empty;
        return entry.m_type == kArrayCode ? List(entry) : empty;
    }
    // Empties the target (storage kept), reserves room for every element, appends them in order.
    static void CopyList(Array<T>& target, const Array<T>& source) {
        target.RemoveAll(false, true);
        // Grow is given the shortfall, not the total: with a capacity of 4 and 10 source elements
        // it is asked for 6. The test before it also keeps the unsigned subtraction from wrapping
        // when the target is already large enough.
        if (target.GetCapacity() < source.GetCount()) target.Grow(source.GetCount() - target.GetCapacity());
        for (const T& element : source) target.Add(element);
    }
};

// --- Entry ---

EditionData::Entry::Entry() : m_type(kEditionEntryNone) { std::memset(m_value, 0, sizeof(m_value)); }

// Delegating to the default constructor sets m_type to 0 first. CopyFrom starts with SetType,
// which would otherwise read an unset code and destroy a value that was never built.
EditionData::Entry::Entry(const Entry& other) : Entry() { CopyFrom(other); }

// The self test matters for arrays: CopyList empties its target before reading the source, so
// assigning an entry to itself would lose its elements.
EditionData::Entry& EditionData::Entry::operator=(const Entry& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

// Going to kind 0 destroys the value by its present code, and the second visit in SetType then
// finds no kind to construct.
EditionData::Entry::~Entry() { SetType(kEditionEntryNone); }

// The one place where a value's lifetime begins or ends, keeping the rule that the area holds
// exactly the object m_type names. From 1 to 18, for example, the String is destroyed, the area
// zeroed, 18 stored and an empty Array<uint16_t> built.
void EditionData::Entry::SetType(uint8_t code) {
    if (code == m_type) return;
    VisitKind(m_type, [this](auto tag, bool isArray) {
        EditionValueAccess<typename decltype(tag)::Type>::Destroy(*this, isArray);
    });
    // Has to follow the destructor: zeroing a live String or Array would wipe the members it needs
    // to free its storage.
    std::memset(m_value, 0, sizeof(m_value));
    m_type = code;
    VisitKind(m_type, [this](auto tag, bool isArray) {
        EditionValueAccess<typename decltype(tag)::Type>::Construct(*this, isArray);
    });
}

// After SetType both entries have the same code, so a single visit describes both value areas. An
// entry whose code is no kind passes on its code alone.
void EditionData::Entry::CopyFrom(const Entry& other) {
    SetType(other.m_type);
    VisitKind(m_type, [this, &other](auto tag, bool isArray) {
        typedef EditionValueAccess<typename decltype(tag)::Type> Access;
        if (isArray) {
            Access::CopyList(Access::List(*this), Access::List(other));
        } else {
            Access::Scalar(*this) = Access::Scalar(other);
        }
    });
}

// The variant for types passed by reference. The reference a getter returns points into the entry,
// or to the shared empty value, so one into the entry must not be used after the entry changes
// kind or dies.
#define Q3V_EDITION_ENTRY_ACCESSORS(Name, Type)                                                              \
    void EditionData::Entry::Set##Name(const Type& value) { EditionValueAccess<Type>::SetScalar(*this, value); } \
    const Type& EditionData::Entry::Get##Name() const { return EditionValueAccess<Type>::GetScalar(*this); }     \
    void EditionData::Entry::Set##Name##Array(const Array<Type>& value) {                                    \
        EditionValueAccess<Type>::SetList(*this, value);                                                     \
    }                                                                                                        \
    const Array<Type>& EditionData::Entry::Get##Name##Array() const {                                        \
        return EditionValueAccess<Type>::GetList(*this);                                                     \
    }
// The variant for numbers, which go in and come out by value; the array accessors are the same as
// above.
#define Q3V_EDITION_ENTRY_SCALAR_ACCESSORS(Name, Type)                                                       \
    void EditionData::Entry::Set##Name(Type value) { EditionValueAccess<Type>::SetScalar(*this, value); }    \
    Type EditionData::Entry::Get##Name() const { return EditionValueAccess<Type>::GetScalar(*this); }        \
    void EditionData::Entry::Set##Name##Array(const Array<Type>& value) {                                    \
        EditionValueAccess<Type>::SetList(*this, value);                                                     \
    }                                                                                                        \
    const Array<Type>& EditionData::Entry::Get##Name##Array() const {                                        \
        return EditionValueAccess<Type>::GetList(*this);                                                     \
    }
Q3V_EDITION_ENTRY_ACCESSORS(String, String)
Q3V_EDITION_ENTRY_SCALAR_ACCESSORS(UInt8, uint8_t)
Q3V_EDITION_ENTRY_SCALAR_ACCESSORS(UInt16, uint16_t)
Q3V_EDITION_ENTRY_SCALAR_ACCESSORS(UInt32, uint32_t)
Q3V_EDITION_ENTRY_SCALAR_ACCESSORS(Int8, int8_t)
Q3V_EDITION_ENTRY_SCALAR_ACCESSORS(Int16, int16_t)
Q3V_EDITION_ENTRY_SCALAR_ACCESSORS(Int32, int32_t)
Q3V_EDITION_ENTRY_SCALAR_ACCESSORS(Float, float)
#undef Q3V_EDITION_ENTRY_ACCESSORS
#undef Q3V_EDITION_ENTRY_SCALAR_ACCESSORS

// --- Store ---

EditionData::EditionData()
    : m_flags(0), m_flavour(static_cast<uint8_t>(Kernel::GetInstance()->GetDefaultResourceFileFlavour())) {}

EditionData::~EditionData() {
    Clear();
    // Clear does nothing when there are no entries, so the table is also told directly to release
    // any storage it may still hold.
    m_entries.Clear(true);
}

void EditionData::Clear() {
    // Emptying an empty store is no change, so the modified flag keeps its state.
    if (m_entries.GetCount() == 0) return;
    m_flags |= kFlagModified;
    m_entries.Clear(true);
}

void EditionData::SetModified(bool modified) {
    // Touches the one bit and leaves the rest of m_flags as it was.
    m_flags = modified ? (m_flags | kFlagModified) : (m_flags & ~kFlagModified);
}

// The pointer leads into the table's own value array, so it holds only until entries are added or
// removed. index is read only when Find has answered true and filled it.
const EditionData::Entry* EditionData::FindEntry(const String& name) const {
    uint32_t index;
    return m_entries.Find(name, index) ? &m_entries.GetValueAt(index) : nullptr;
}

// Does not set the modified flag; whoever changes the entry through this pointer has to do so.
EditionData::Entry* EditionData::FindMutableEntry(const String& name) {
    uint32_t index;
    return m_entries.Find(name, index) ? &m_entries.GetValueAt(index) : nullptr;
}

bool EditionData::AddEntry(const String& name) {
    if (!m_entries.Add(name, Entry())) return false;
    m_flags |= kFlagModified;
    return true;
}

void EditionData::RemoveEntry(const String& name) {
    m_entries.Remove(name);
    m_flags |= kFlagModified;
}

// The accessors name T and let V be deduced: SetFloatArray calls SetValue<float> with an
// Array<float>, which selects the array branch. An absent name is not created, so AddEntry must
// come before the first set.
template <typename T, typename V>
bool EditionData::SetValue(const String& name, const V& value) {
    Entry* entry = FindMutableEntry(name);
    if (entry == nullptr) return false;
    // The choice is made at compile time because SetScalar cannot take an Array, nor SetList a
    // single value; the branch not chosen is dropped.
    if constexpr (std::is_same<V, Array<T>>::value) {
        EditionValueAccess<T>::SetList(*entry, value);
    } else {
        EditionValueAccess<T>::SetScalar(*entry, value);
    }
    // Set without comparing values, so storing an equal value also marks the store as modified.
    m_flags |= kFlagModified;
    return true;
}

// Kinds must match exactly and nothing is converted: an entry of code 2 (UInt8) asked for through
// GetUInt16 (code 3) answers false. This lets a caller tell a stored 0 from a missing value, which
// the getters of Entry do not.
template <typename T, typename V>
bool EditionData::GetValue(const String& name, V& out) const {
    const Entry* entry = FindEntry(name);
    if (entry == nullptr) return false;
    typedef EditionValueAccess<T> Access;
    if constexpr (std::is_same<V, Array<T>>::value) {
        if (entry->GetType() != Access::kArrayCode) return false;
        Access::CopyList(out, Access::List(*entry));
    } else {
        if (entry->GetType() != Access::kScalarCode) return false;
        out = Access::Scalar(*entry);
    }
    return true;
}

#define Q3V_EDITION_DATA_ACCESSORS(Name, Type)                                                                 \
    bool EditionData::Set##Name(const String& name, const Type& value) { return SetValue<Type>(name, value); } \
    bool EditionData::Get##Name(const String& name, Type& out) const { return GetValue<Type>(name, out); }     \
    bool EditionData::Set##Name##Array(const String& name, const Array<Type>& value) {                        \
        return SetValue<Type>(name, value);                                                                    \
    }                                                                                                          \
    bool EditionData::Get##Name##Array(const String& name, Array<Type>& out) const {                          \
        return GetValue<Type>(name, out);                                                                      \
    }
#define Q3V_EDITION_DATA_SCALAR_ACCESSORS(Name, Type)                                                   \
    bool EditionData::Set##Name(const String& name, Type value) { return SetValue<Type>(name, value); } \
    bool EditionData::Get##Name(const String& name, Type& out) const { return GetValue<Type>(name, out); } \
    bool EditionData::Set##Name##Array(const String& name, const Array<Type>& value) {                 \
        return SetValue<Type>(name, value);                                                             \
    }                                                                                                   \
    bool EditionData::Get##Name##Array(const String& name, Array<Type>& out) const {                   \
        return GetValue<Type>(name, out);                                                               \
    }
Q3V_EDITION_DATA_ACCESSORS(String, String)
Q3V_EDITION_DATA_SCALAR_ACCESSORS(UInt8, uint8_t)
Q3V_EDITION_DATA_SCALAR_ACCESSORS(UInt16, uint16_t)
Q3V_EDITION_DATA_SCALAR_ACCESSORS(UInt32, uint32_t)
Q3V_EDITION_DATA_SCALAR_ACCESSORS(Int8, int8_t)
Q3V_EDITION_DATA_SCALAR_ACCESSORS(Int16, int16_t)
Q3V_EDITION_DATA_SCALAR_ACCESSORS(Int32, int32_t)
Q3V_EDITION_DATA_SCALAR_ACCESSORS(Float, float)
#undef Q3V_EDITION_DATA_ACCESSORS
#undef Q3V_EDITION_DATA_SCALAR_ACCESSORS

// --- Files ---

bool EditionData::OpenFileForSave(const String& path, File& file, bool binary) {
    if (path.IsEmpty()) {
        Log::Warning(kLogCategoryLoadSave, "Trying to save an edition file with no file name");
        return false;
    }
    return file.OpenForSave(path.GetBuffer(), binary, kSaveReserveSize);
}

bool EditionData::OpenFileForLoad(const String& path, File& file, bool binary) {
    if (path.IsEmpty()) {
        Log::Warning(kLogCategoryLoadSave, "Trying to load a edition file with an empty name");
        return false;
    }
    if (!file.OpenForLoad(path.GetBuffer(), binary, " ", true, false)) return false;
    // The file is open by now, so it is closed before refusing; a caller that gets false has
    // nothing to close.
    if (file.GetConstBuffer().IsEmpty()) {
        file.Close();
        return false;
    }
    return true;
}

bool EditionData::WriteFileHeader(const String& path, File& file, uint8_t version) {
    if (!OpenFileForSave(path, file, true)) return false;
    // A flavour outside 1 and 2 is written as "NcX" and so comes back as 3 after a load, whatever
    // it was before.
    const char* magic = m_flavour == 1 ? "NcP" : (m_flavour == 2 ? "NcI" : "NcX");
    file.WriteString(String::Wrap(magic));
    file.WriteUInt8(version);
    return true;
}

bool EditionData::ReadFileHeader(const String& path, File& file, uint8_t& version) {
    if (!OpenFileForLoad(path, file, true)) return false;
    String magic;
    file.ReadString(magic);
    uint8_t flavour = 0;
    if (magic.GetLength() == 3) {
        if (magic.EqualsText("NcX")) {
            flavour = 3;
        } else if (magic.EqualsText("NcI")) {
            flavour = 2;
        } else if (magic.EqualsText("NcP")) {
            flavour = 1;
        }
    }
    // 0 marks a magic that matched none of the three. The store's flavour is left alone in that
    // case.
    if (flavour == 0) {
        file.Close();
        return false;
    }
    // Set before the version is read, so a file that ends right after its magic changes the
    // flavour although the call answers false.
    m_flavour = flavour;
    file.ReadUInt8(version);
    if (file.HasReadFailed()) {
        file.Close();
        return false;
    }
    return true;
}

bool EditionData::Save(const String& path) {
    File file;
    if (!WriteFileHeader(path, file, kFileVersion)) return false;
    const uint32_t count = m_entries.GetCount();
    file.WriteUInt32(count);
    // The table is sorted and keys and values share an index, so walking it by index writes the
    // names in order, each with its own value.
    for (uint32_t i = 0; i < count; ++i) {
        const Entry& entry = m_entries.GetValueAt(i);
        // The section records its size, which lets LoadEntry find the end of an entry without
        // understanding its value. An Int32 named "abc" takes 4 bytes of size, 4 + 3 of name, 1 of
        // kind and 4 of value: 16 in all, with 12 as the recorded size.
        file.BeginWriteSection();
        file.WriteString(m_entries.GetKeyAt(i));
        file.WriteUInt8(entry.GetType());
        // An entry of kind 0 gets no visit, so its section ends after the kind byte.
        VisitKind(entry.GetType(), [&file, &entry](auto tag, bool isArray) {
            typedef typename decltype(tag)::Type T;
            typedef EditionValueAccess<T> Access;
            if (isArray) {
                const Array<T>& list = Access::List(entry);
                file.WriteUInt32(list.GetCount());
                for (const T& element : list) EditionKind<T>::Write(file, element);
            } else {
                EditionKind<T>::Write(file, Access::Scalar(entry));
            }
        });
        file.EndWriteSection();
    }
    // A file that could not be written leaves the store marked as modified.
    if (!file.Close()) return false;
    SetModified(false);
    return true;
}

bool EditionData::Load(const String& path) {
    // This marks a store that had entries as modified. Only a load that succeeds clears the flag,
    // so a failed one leaves such a store empty and modified.
    Clear();
    File file;
    uint8_t version = 0;
    if (!ReadFileHeader(path, file, version)) return false;
    uint32_t count = 0;
    file.ReadUInt32(count);
    const uint32_t size = file.GetConstBuffer().GetSize();
    // Guards the unsigned subtraction against a position past the end. With 100 bytes left the
    // check below accepts at most 100 / 9 = 11 entries, so a damaged count is refused before the
    // loop starts.
    const uint32_t remaining = file.GetPosition() < size ? size - file.GetPosition() : 0;
    // Every entry takes a section of at least kMinimumSectionSize bytes.
    bool isLoaded = !file.HasReadFailed() && count <= remaining / kMinimumSectionSize;
    for (uint32_t i = 0; i < count && isLoaded; ++i) isLoaded = LoadEntry(file);
    // Closed before the result is looked at, so that both outcomes release the file.
    file.Close();
    if (!isLoaded) {
        // A damaged file leaves nothing half-loaded.
        m_entries.Clear(true);
        return false;
    }
    // Has to come last, because LoadEntry sets the flag for every entry it adds.
    SetModified(false);
    return true;
}

bool EditionData::LoadEntry(File& file) {
    // Taken before the section is opened, as the end is counted from the size field itself: a
    // start of 12 and a size of 12 give 12 + 4 + 12 = 28.
    const uint32_t start = file.GetPosition();
    file.BeginReadSection();
    // Computed in 64 bits so that a damaged size cannot wrap: a start of 12 with a size of
    // 4294967295 would come to 15 in 32 bits and pass the test below.
    const uint64_t end = uint64_t(start) + 4 + file.GetCurrentSectionSize();
    if (file.HasReadFailed() || end > file.GetConstBuffer().GetSize()) {
        // Each way out after BeginReadSection ends the section, keeping the two calls paired.
        file.EndReadSection();
        return false;
    }
    String name;
    uint8_t code = 0;
    file.ReadString(name).ReadUInt8(code);
    // A damaged name length can carry the read past this section into the next one without running
    // out of file, so the position is tested as well as the read.
    bool isSound = !file.HasReadFailed() && file.GetPosition() <= end;
    // The first section of a name wins; a later one is skipped whole.
    if (isSound && FindEntry(name) == nullptr && m_entries.Add(name, Entry())) {
        m_flags |= kFlagModified;
        // The table holds its own copy of the Entry passed to Add, so the stored one is looked up
        // again to be filled. It cannot be null, since Add has just succeeded.
        Entry& entry = *FindMutableEntry(name);
        // A code that is no kind is not stored: the entry stays at kind 0 and its value bytes are
        // left unread.
        if (IsKind(code)) {
            // The returns inside the lambda leave only the visitor. Control still reaches the
            // check after it and EndReadSection, and isSound, captured by reference, carries a
            // refusal out.
            VisitKind(code, [&file, &entry, &isSound, end](auto tag, bool isArray) {
                typedef typename decltype(tag)::Type T;
                typedef EditionValueAccess<T> Access;
                if (!isArray) {
                    // A failed read is not tested here; the check after the visit catches it, and
                    // Load then empties the store.
                    T value{};
                    EditionKind<T>::Read(file, value);
                    Access::SetScalar(entry, value);
                    return;
                }
                uint32_t elementCount = 0;
                file.ReadUInt32(elementCount);
                // 0 when the count itself lay beyond the section, so that any element is refused.
                // With 22 bytes left, at most 22 / 4 = 5 floats are accepted, and likewise 5
                // Strings, since an empty one still takes its 4-byte count.
                const uint64_t left = end > file.GetPosition() ? end - file.GetPosition() : 0;
                // The count is checked against the section's bytes before anything is reserved.
                if (file.HasReadFailed() || elementCount > left / EditionKind<T>::kMinimumSize) {
                    isSound = false;
                    return;
                }
                Array<T> elements;
                if (elements.GetCapacity() < elementCount) elements.Grow(elementCount);
                // Stops at the first failed read, so a cut-off file does not fill the array with
                // default values up to the count.
                for (uint32_t e = 0; e < elementCount && !file.HasReadFailed(); ++e) {
                    T element{};
                    EditionKind<T>::Read(file, element);
                    elements.Add(element);
                }
                Access::SetList(entry, elements);
            });
        }
        // A value that ran out of the content or out of its section means a damaged file.
        isSound = isSound && !file.HasReadFailed() && file.GetPosition() <= end;
    }
    // Moves on past whatever was left unread, such as the value of a repeated name or of an
    // unknown kind, so that the next entry starts at its own section.
    file.EndReadSection();
    return isSound && !file.HasReadFailed();
}

}  // namespace EngineCore
}  // namespace Nalvora
