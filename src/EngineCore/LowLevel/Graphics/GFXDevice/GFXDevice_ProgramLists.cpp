// The device's bulk operations on GPU programs: the lists that name programs (compiled, failed, and the estimated
// variations of a list), compiling what a list names, destroying and re-creating every cached program within a
// time budget, and handing a pack's precompiled programs to the creators.
//
// A list is one text of 21-character names "<G|S><key high><key low>.<vps|fps>" separated by single blanks. The
// lists the device builds test "is this name already in the list" with an index of the list's text instead of a
// search through it, which keeps a list of 200,000 names linear in its length.
#include <cstdio>
#include <cstring>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kNameLength = 21;

// A list under construction. Contains answers exactly what a search of the whole text would: every 21-byte
// window of the text that starts with 'G' or 'S' is indexed (in an open-addressed table of text offsets, tag 0),
// and other lengths fall back to the search. When the index cannot grow, every test searches.
class ProgramNameList {
public:
    ProgramNameList() = default;
    ~ProgramNameList() { FreeSlots(); }
    ProgramNameList(const ProgramNameList&) = delete;
    ProgramNameList& operator=(const ProgramNameList&) = delete;

    // Appends the entry, after a blank unless it is the first. False when memory runs out.
    bool Append(const char* entry, uint32_t length) {
        const uint32_t extra = length + (m_text.IsEmpty() ? 0 : 1);
        if (m_text.GetSize() + extra > m_text.GetCapacity()) {
            uint32_t capacity = m_text.GetCapacity() < 256 ? 256 : m_text.GetCapacity() * 2;
            if (capacity < m_text.GetSize() + extra) capacity = m_text.GetSize() + extra;
            if (!m_text.Reserve(capacity)) return false;
        }
        if (!m_text.IsEmpty() && !m_text.AddData(1, " ")) return false;
        if (!m_text.AddData(length, entry)) return false;
        IndexNewWindows();
        return true;
    }
    bool AppendName(char letter, uint64_t key, const char* extension) {
        char name[32];
        std::snprintf(name, sizeof(name), "%c%08x%08x.%s", letter, static_cast<uint32_t>(key >> 32),
                      static_cast<uint32_t>(key), extension);
        return Append(name, kNameLength);
    }
    bool Contains(const char* entry, uint32_t length) const {
        if (length == 0) return true;
        if (length != kNameLength || (entry[0] != 'G' && entry[0] != 'S') || m_slots == nullptr) {
            return m_text.FindData(length, entry, 0) != Buffer::kNotFound;
        }
        for (uint32_t slot = Hash(entry) & (m_capacity - 1);; slot = (slot + 1) & (m_capacity - 1)) {
            if (m_slots[slot] == 0) return false;
            if (std::memcmp(m_text.GetData() + m_slots[slot] - 1, entry, kNameLength) == 0) return true;
        }
    }
    bool ContainsName(char letter, uint64_t key, const char* extension) const {
        char name[32];
        std::snprintf(name, sizeof(name), "%c%08x%08x.%s", letter, static_cast<uint32_t>(key >> 32),
                      static_cast<uint32_t>(key), extension);
        return Contains(name, kNameLength);
    }
    String ToString() const {
        String list;
        list.AppendBytes(m_text.GetSize(), m_text.GetData());
        return list;
    }

private:
    static uint32_t Hash(const char* name) {
        uint32_t hash = 2166136261u;
        for (uint32_t i = 0; i < kNameLength; ++i) hash = (hash ^ static_cast<uint8_t>(name[i])) * 16777619u;
        return hash;
    }
    // Indexes the windows that the last append completed.
    void IndexNewWindows() {
        const uint8_t* text = m_text.GetData();
        for (; m_nextWindow + kNameLength <= m_text.GetSize(); ++m_nextWindow) {
            if (text[m_nextWindow] != 'G' && text[m_nextWindow] != 'S') continue;
            if (m_indexFailed) continue;
            if ((m_count + 1) * 2 > m_capacity && !GrowSlots()) {
                FreeSlots();
                m_indexFailed = true;
                continue;
            }
            Insert(m_nextWindow);
        }
    }
    void Insert(uint32_t offset) {
        const char* window = reinterpret_cast<const char*>(m_text.GetData()) + offset;
        uint32_t slot = Hash(window) & (m_capacity - 1);
        while (m_slots[slot] != 0) {
            // A window equal to an indexed one adds nothing.
            if (std::memcmp(m_text.GetData() + m_slots[slot] - 1, window, kNameLength) == 0) return;
            slot = (slot + 1) & (m_capacity - 1);
        }
        m_slots[slot] = offset + 1;
        ++m_count;
    }
    bool GrowSlots() {
        const uint32_t oldCapacity = m_capacity;
        uint32_t* oldSlots = m_slots;
        const uint32_t capacity = oldCapacity == 0 ? 1024 : oldCapacity * 2;
        if (capacity > 0x10000000u) return false;
        m_slots = static_cast<uint32_t*>(Memory::Alloc(capacity * 4, kMemoryTagNone, __FILE__, __LINE__));
        if (m_slots == nullptr) {
            m_slots = oldSlots;
            return false;
        }
        std::memset(m_slots, 0, capacity * 4);
        m_capacity = capacity;
        m_count = 0;
        for (uint32_t i = 0; i < oldCapacity; ++i) {
            if (oldSlots[i] != 0) Insert(oldSlots[i] - 1);
        }
        if (oldSlots != nullptr) Memory::Free(oldSlots, oldCapacity * 4, kMemoryTagNone);
        return true;
    }
    void FreeSlots() {
        if (m_slots != nullptr) Memory::Free(m_slots, m_capacity * 4, kMemoryTagNone);
        m_slots = nullptr;
        m_capacity = 0;
        m_count = 0;
    }

    Buffer m_text;
    uint32_t* m_slots = nullptr;  // text offset + 1 of an indexed window; 0 empty
    uint32_t m_capacity = 0;      // a power of two, or 0
    uint32_t m_count = 0;
    uint32_t m_nextWindow = 0;    // the first text offset not examined yet
    bool m_indexFailed = false;
};

// One entry of a list that the device reads.
struct ListEntry {
    char letter;
    uint64_t key;
    int type;  // 0 vertex (".vps"), 1 fragment (".fps"), -1 another ending
    const char* text;
    uint32_t length;
};

// Calls visit(entry) for every readable entry of the list, in order: an entry starts at the next 'G' or 'S',
// runs to the end when exactly 21 characters remain, else to the next blank (none: the parse ends), and is read
// as letter, high word and low word.
template <typename Visit>
void ParseList(const String& list, Visit visit) {
    const uint32_t size = list.GetLength();
    if (size < 2) return;
    const char* text = list.GetBuffer();
    uint32_t position = 0;
    for (;;) {
        const uint32_t start = list.FindFirstOf("GS", position);
        if (start == String::kNotFound) return;
        uint32_t end = size;
        if (size - start != kNameLength) {
            end = list.FindFirstOf(" ", start);
            if (end == String::kNotFound) return;
        }
        const uint32_t length = end - start;
        char entry[64];
        const uint32_t copied = length < sizeof(entry) - 1 ? length : sizeof(entry) - 1;
        std::memcpy(entry, text + start, copied);
        entry[copied] = '\0';
        char letter = 0;
        unsigned int high = 0;
        unsigned int low = 0;
        if (std::sscanf(entry, "%c%08x%08x.", &letter, &high, &low) == 3) {
            int type = -1;
            if (length >= 4 && std::memcmp(text + end - 4, ".vps", 4) == 0) type = 0;
            if (length >= 4 && std::memcmp(text + end - 4, ".fps", 4) == 0) type = 1;
            visit(ListEntry{letter, GFXDevice::MakeProgramKey(low, high), type, text + start, length});
        }
        position = end;
    }
}

// The light-count fields (first bit, width) of a generic key, vertex then fragment.
struct KeyField {
    uint32_t firstBit;
    uint32_t width;
};
constexpr KeyField kLightFields[2][5] = {
    {{3, 2}, {5, 2}, {32, 2}, {34, 2}, {36, 2}},
    {{32, 3}, {35, 4}, {39, 4}, {43, 4}, {47, 4}},
};
uint32_t GetField(uint64_t key, const KeyField& field) {
    return static_cast<uint32_t>(key >> field.firstBit) & ((1u << field.width) - 1u);
}
uint64_t SetField(uint64_t key, const KeyField& field, uint32_t value) {
    const uint64_t mask = static_cast<uint64_t>((1u << field.width) - 1u) << field.firstBit;
    return (key & ~mask) | (static_cast<uint64_t>(value) << field.firstBit & mask);
}

const char* Extension(bool fragment) { return fragment ? "fps" : "vps"; }

// Appends the name of every cache entry whose record is (or is not) the failed marker, generic vertex, special
// vertex, generic fragment then special fragment caches, each in key order.
template <typename Record, typename Append>
void WalkCache(const IntegerHashTable64<Record>& cache, bool failed, Append append) {
    for (uint32_t i = 0; i < cache.GetCount(); ++i) {
        if ((cache.GetValueAt(i).id == GFXDevice::kFailedProgram) == failed) append(cache.GetKeyAt(i));
    }
}

}  // namespace

// --- Lists ---

// Names are "<G|S><key high><key low>.<vps|fps>" (hexadecimal, 8 digits each), separated by single blanks.
// The special fragment programs that failed to compile (the only programs whose failures stay cached).
String GFXDevice::GetFailedToCompileShaderList() const {
    ProgramNameList list;
    for (uint32_t cache = 0; cache < kGFXProgramCacheCount; ++cache) {
        const char letter = cache == kGFXProgramsSpecial ? 'S' : 'G';
        WalkCache(m_shared.vertexPrograms[cache], true, [&](uint64_t key) { list.AppendName(letter, key, "vps"); });
    }
    for (uint32_t cache = 0; cache < kGFXProgramCacheCount; ++cache) {
        const char letter = cache == kGFXProgramsSpecial ? 'S' : 'G';
        WalkCache(m_shared.fragmentPrograms[cache], true, [&](uint64_t key) { list.AppendName(letter, key, "fps"); });
    }
    return list.ToString();
}

// Every cached program that compiled; with reduce, each generic key's non-zero light counts set to 1 and
// the names that results in listed once.
String GFXDevice::GetCompiledShaderList(bool reduce) const {
    ProgramNameList list;
    auto append = [&](bool special, bool fragment, uint64_t key) {
        if (special || !reduce) {
            list.AppendName(special ? 'S' : 'G', key, Extension(fragment));
            return;
        }
        for (const KeyField& field : kLightFields[fragment ? 1 : 0]) {
            if (GetField(key, field) != 0) key = SetField(key, field, 1);
        }
        if (!list.ContainsName('G', key, Extension(fragment))) list.AppendName('G', key, Extension(fragment));
    };
    for (uint32_t cache = 0; cache < kGFXProgramCacheCount; ++cache) {
        WalkCache(m_shared.vertexPrograms[cache], false, [&](uint64_t key) { append(cache != 0, false, key); });
    }
    for (uint32_t cache = 0; cache < kGFXProgramCacheCount; ++cache) {
        WalkCache(m_shared.fragmentPrograms[cache], false, [&](uint64_t key) { append(cache != 0, true, key); });
    }
    return list.ToString();
}

// The list's programs with every generic variant that has fewer lights of a kind (each name once for the
// generic ones; special names are copied as they come).
String GFXDevice::GetEstimatedShaderVariations(const String& input) const {
    ProgramNameList list;
    ParseList(input, [&](const ListEntry& entry) {
        if (entry.letter == 'S') {
            list.Append(entry.text, entry.length);
            return;
        }
        if (entry.letter != 'G') return;
        if (!list.Contains(entry.text, entry.length)) list.Append(entry.text, entry.length);
        if (entry.type < 0) return;
        const KeyField* fields = kLightFields[entry.type];
        uint32_t limits[5];
        for (uint32_t f = 0; f < 5; ++f) limits[f] = GetField(entry.key, fields[f]);
        // Every combination of values up to the entry's own, the first field outermost.
        uint32_t values[5] = {};
        for (;;) {
            uint64_t key = entry.key;
            for (uint32_t f = 0; f < 5; ++f) key = SetField(key, fields[f], values[f]);
            const char* extension = Extension(entry.type == 1);
            if (!list.ContainsName('G', key, extension)) list.AppendName('G', key, extension);
            int f = 4;
            while (f >= 0 && values[f] == limits[f]) values[f--] = 0;
            if (f < 0) break;
            ++values[f];
        }
    });
    return list.ToString();
}

// --- Bulk creation ---

// Creates every program of the list that is not cached yet; no feature test, nothing reported.
void GFXDevice::CompileShaderList(const String& list) {
    ParseList(list, [&](const ListEntry& entry) {
        if (entry.type < 0 || (entry.letter != 'G' && entry.letter != 'S')) return;
        const uint32_t cache = entry.letter == 'S' ? kGFXProgramsSpecial : kGFXProgramsGeneric;
        const uint32_t low = static_cast<uint32_t>(entry.key);
        const uint32_t high = static_cast<uint32_t>(entry.key >> 32);
        uint32_t index;
        if (entry.type == 0) {
            if (m_shared.vertexPrograms[cache].Find(entry.key, index)) return;
            if (cache == kGFXProgramsSpecial) {
                CreateSpecialVertexProgram(low, high);
            } else {
                CreateGenericVertexProgram(low, high);
            }
        } else {
            if (m_shared.fragmentPrograms[cache].Find(entry.key, index)) return;
            if (cache == kGFXProgramsSpecial) {
                CreateSpecialFragmentProgram(low, high);
            } else {
                CreateGenericFragmentProgram(low, high);
            }
        }
    });
}

// Logs "Reloading shaders...", destroys every cached program and pair and creates them again while the time
// budget (seconds) lasts, reading the clock before each creation; the rest is made on next use. True when the
// budget was not exceeded.
bool GFXDevice::ReloadShaders(float timeBudget) {
    Log::Message(kLogCategoryDebug, "Reloading shaders...");
    Timer timer;
    const double start = m_programClock ? m_programClock() : 0.0;
    auto elapsed = [&]() -> float {
        if (m_programClock) return static_cast<float>(m_programClock() - start);
        timer.Update();
        return timer.GetElapsed();
    };

    // The keys to make again, in cache order and key order.
    Array<uint64_t> vertexKeys[kGFXProgramCacheCount];
    Array<uint64_t> fragmentKeys[kGFXProgramCacheCount];
    Array<uint128> pairKeys[kGFXProgramCacheCount];
    for (uint32_t cache = 0; cache < kGFXProgramCacheCount; ++cache) {
        for (uint64_t key : m_shared.vertexPrograms[cache].GetKeys()) vertexKeys[cache].Add(key);
        for (uint64_t key : m_shared.fragmentPrograms[cache].GetKeys()) fragmentKeys[cache].Add(key);
        for (const uint128& key : m_shared.linkedPrograms[cache].GetKeys()) pairKeys[cache].Add(key);
    }
    ReleaseLinkedPrograms();
    ReleaseVertexPrograms();
    ReleaseFragmentPrograms();

    // Each creation waits for a clock reading below the budget; a list stops at its first reading that is not.
    float lastElapsed = 0.0f;
    auto withinBudget = [&]() {
        lastElapsed = elapsed();
        return timeBudget > lastElapsed;
    };
    const bool openGL = m_driverKind == kGFXDriverOpenGL;
    auto recreate = [&](const Array<uint64_t>& keys, bool (GFXDevice::*create)(uint32_t, uint32_t)) {
        for (uint64_t key : keys) {
            if (!withinBudget()) return;
            (this->*create)(static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
        }
    };
    auto recreatePairs = [&](const Array<uint128>& keys, bool (GFXDevice::*create)(const uint128&)) {
        for (const uint128& key : keys) {
            if (!withinBudget()) return;
            (this->*create)(key);
        }
    };
    recreate(vertexKeys[kGFXProgramsGeneric], &GFXDevice::CreateGenericVertexProgram);
    if (openGL) recreate(vertexKeys[kGFXProgramsSpecial], &GFXDevice::CreateSpecialVertexProgram);
    recreate(fragmentKeys[kGFXProgramsGeneric], &GFXDevice::CreateGenericFragmentProgram);
    if (openGL) recreate(fragmentKeys[kGFXProgramsSpecial], &GFXDevice::CreateSpecialFragmentProgram);
    recreatePairs(pairKeys[kGFXProgramsGeneric], &GFXDevice::CreateGenericLinkedProgram);
    if (openGL) recreatePairs(pairKeys[kGFXProgramsSpecial], &GFXDevice::CreateLinkedProgram);
    return timeBudget >= lastElapsed;
}

// --- Packed programs ---

// Hands the precompiled programs of a pack (entries "Resources/Shaders/<n>/<G|S><key><V|F>") to the
// creators, for the driver kinds that have such programs (5 and 10, none on this platform), and logs a
// report. False, touching neither the pack nor the log, on every other driver kind.
bool GFXDevice::LoadPackedPrograms(PakFile* pack) {
    const uint8_t kind =
        m_packedProgramDriverKind != 0 ? m_packedProgramDriverKind : static_cast<uint8_t>(m_driverKind);
    // Folder numbers of the driver kinds that have precompiled programs.
    uint32_t folderNumber;
    if (kind == 5) {
        folderNumber = 2;
    } else if (kind == 10) {
        folderNumber = 3;
    } else {
        return false;
    }
    if (pack == nullptr) return false;
    Timer timer;
    const uint32_t allocatedBefore = Memory::GetAllocatedBytes();
    char folder[32];
    std::snprintf(folder, sizeof(folder), "Resources/Shaders/%u/", folderNumber);
    // The folder followed by kind letter, high word, low word and type letter.
    char nameFormat[64];
    std::snprintf(nameFormat, sizeof(nameFormat), "%s%%c%%08x%%08x%%c", folder);
    FileManager* fileManager = Kernel::GetInstance()->GetFileManager();

    uint32_t loaded = 0;
    const PakFile::EntryTable& entries = pack->GetEntries();
    for (uint32_t i = 0; i < entries.GetCount(); ++i) {
        const String& path = entries.GetValueAt(i).path;
        if (path.Find(folder) == String::kNotFound) continue;
        char letter = 0;
        unsigned int high = 0;
        unsigned int low = 0;
        char type = 0;
        if (std::sscanf(path.GetBuffer(), nameFormat, &letter, &high, &low, &type) != 4) continue;
        if ((type != 'V' && type != 'F') || fileManager == nullptr) continue;
        String entryPath(path);
        Buffer bytes;
        uint32_t totalSize = 0;
        if (!fileManager->OpenFileFromPack(entryPath, bytes, totalSize, 0, 0)) continue;
        ++loaded;
        // The precompiled bytes belong to the driver kind's own creators; the creators of this platform compile
        // text only and are given the key alone.
        if (type == 'V') {
            if (letter == 'G') CreateGenericVertexProgram(low, high);
            if (letter == 'S') CreateSpecialVertexProgram(low, high);
        } else {
            if (letter == 'G') CreateGenericFragmentProgram(low, high);
            if (letter == 'S') CreateSpecialFragmentProgram(low, high);
        }
    }

    timer.Update();
    const String& name = pack->GetRootFolder();
    Log::MessageF(kLogCategoryRendering, "--------------------------------------------");
    Log::MessageF(kLogCategoryRendering, "Loaded %d packed programs from %s in %.2fs.", static_cast<int>(loaded),
                  name.IsEmpty() ? "main pack" : name.GetBuffer(), static_cast<double>(timer.GetElapsed()));
    const uint32_t allocatedAfter = Memory::GetAllocatedBytes();
    const uint32_t allocated = allocatedAfter > allocatedBefore ? allocatedAfter - allocatedBefore : 0;
    Log::MessageF(kLogCategoryRendering, "Memory used for programs: %dMo", static_cast<int>(allocated >> 20));
    float sinceStartup = 0.0f;
    if (Timer* engineTimer = Kernel::GetInstance()->GetTimer()) {
        engineTimer->Update();
        sinceStartup = engineTimer->GetElapsed();
    }
    Log::MessageF(kLogCategoryRendering, "Time since engine startup: %.2fs", static_cast<double>(sinceStartup));
    Log::MessageF(kLogCategoryRendering, "--------------------------------------------");
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
