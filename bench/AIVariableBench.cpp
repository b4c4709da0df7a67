// Script values: the deep copy of a 10,000-element table of numbers and short strings through
// AIVariable::CopyTable, beside copying a std::vector of std::variant<float, std::string, bool> holding the same
// values. Tables freed while a script holds handles, time per table at 100,000 live handles beside 10,000 (and
// beside a std::unordered_multimap of handles by object that delete erases from); a table of numbers written
// through AIVariable::Write into a file opened without a reservation, time per byte at 10,000 to 1,000,000 elements
// beside 1,000 (and beside the same bytes appended to a std::vector<uint8_t>). Handles made, indexed and forgotten in
// one call, time per handle at 1,000,000 beside 100,000 (and beside a std::vector of handles with a
// std::unordered_map of them by object doing the same).
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "AIBenchGame.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr uint32_t kElementCount = 10000;

// Element i: a number for even i, a short string ("item" and the index) for odd i.
std::string ShortText(uint32_t i) { return "item" + std::to_string(i); }

// Made by the pair's set-up and gone with it: a static value would be released after the Kernel that its release
// asks for the current game.
std::shared_ptr<AIVariable> MakeSourceTable() {
    auto made = std::make_shared<AIVariable>();
    made->SetType(kAIVariableTypeTable);
    made->GetTableValue()->Grow(kElementCount);
    AIVariable element;
    for (uint32_t i = 0; i < kElementCount; ++i) {
        if (i % 2 == 0) {
            element.SetNumberValue(static_cast<float>(i));
        } else {
            element.SetStringValue(String(ShortText(i).c_str()));
        }
        made->GetTableValue()->Add(element);
    }
    return made;
}

typedef std::variant<float, std::string, bool> StdValue;

const std::vector<StdValue>& SourceVector() {
    static const std::vector<StdValue> values = [] {
        std::vector<StdValue> made;
        made.reserve(kElementCount);
        for (uint32_t i = 0; i < kElementCount; ++i) {
            if (i % 2 == 0) {
                made.emplace_back(static_cast<float>(i));
            } else {
                made.emplace_back(ShortText(i));
            }
        }
        return made;
    }();
    return values;
}

// --- Tables freed while handles are held ---

// A table of `count` empty tables.
void MakeTableOfTables(AIVariable& holder, uint64_t count) {
    holder.SetType(kAIVariableTypeTable);
    AIVariableArray& tables = *holder.GetTableValue();
    tables.Grow(static_cast<uint32_t>(count));
    tables.AddEmpty(static_cast<uint32_t>(count));
    for (AIVariable& table : tables) table.SetType(kAIVariableTypeTable);
}

// The current game's engine and 100,000 live tables, on which a script takes handles as table.getAt makes them.
struct HandleHost : AIBenchGame {
    HandleHost() : AIBenchGame("function Bench.onTick ( ) end") {
        engine = game->GetAIEngine();
        MakeTableOfTables(live, kMostLiveHandles);
    }
    ~HandleHost() { engine->EndCall(); }

    // The seconds to free `calls` tables, each with a handle on it, by releasing the table that holds them, while
    // handles on `liveCount` live tables are held. Made afresh each time, the handles and the tables are not timed;
    // nor is the engine's first look at the handles, made once per call however many tables it frees (a forget of a
    // value nothing names).
    double Free(uint64_t calls, uint32_t liveCount) {
        engine->EndCall();
        for (uint32_t i = 0; i < liveCount; ++i) {
            engine->CreateHandle(kAIHandleKindTable, (*live.GetTableValue())[i].GetTableValue(), false);
        }
        AIVariable doomed;
        MakeTableOfTables(doomed, calls);
        for (AIVariable& table : *doomed.GetTableValue()) {
            if (engine->CreateHandle(kAIHandleKindTable, table.GetTableValue(), false) < 0) return -1.0;
        }
        engine->ForgetHandleObject(&doomed);
        const uint32_t last = engine->GetHandleCount();
        const double start = PairedBench::ThreadSeconds();
        doomed.SetType(kAIVariableTypeNil);
        const double seconds = PairedBench::ThreadSeconds() - start;
        // The last table freed leaves its handle empty, the live ones keep theirs.
        return engine->GetHandleObject(last) == nullptr && engine->GetHandleObject(1) != nullptr ? seconds : -1.0;
    }

    static constexpr uint32_t kMostLiveHandles = 100000;
    AIEngine* engine;
    AIVariable live;
};

// The same with standard containers: tables as vectors of variants, handles as a vector of pointers, and a
// multimap from each table to its handles, from which a table's delete erases them after emptying their slots.
struct StdHandles {
    typedef std::vector<StdValue> Table;
    StdHandles() : live(HandleHost::kMostLiveHandles) {}

    double Free(uint64_t calls) {
        handles.clear();
        byTable.clear();
        for (Table& table : live) Add(&table);
        std::vector<Table*> doomed(calls);
        for (Table*& table : doomed) {
            table = new Table;
            Add(table);
        }
        const size_t last = handles.size() - 1;
        const double start = PairedBench::ThreadSeconds();
        for (Table* table : doomed) {
            const auto range = byTable.equal_range(table);
            for (auto at = range.first; at != range.second; ++at) handles[at->second] = nullptr;
            byTable.erase(range.first, range.second);
            delete table;
        }
        const double seconds = PairedBench::ThreadSeconds() - start;
        return handles[last] == nullptr && handles[0] != nullptr ? seconds : -1.0;
    }
    void Add(Table* table) {
        byTable.emplace(table, handles.size());
        handles.push_back(table);
    }

    std::vector<Table> live;
    std::vector<Table*> handles;
    std::unordered_multimap<const Table*, size_t> byTable;
};

PairedBench::Comparison FreeComparison(const std::string& reference, double limit) {
    PairedBench::Comparison comparison =
        PairedBench::AtMost("script tables freed with handles held, time per table", "100k live handles", reference,
                            limit);
    comparison.batchSeconds = 0.002;
    comparison.maxRounds = 51;
    return comparison;
}

// --- Handles made, indexed and forgotten in one call ---

constexpr uint32_t kFewHandles = 100000;
constexpr uint32_t kManyHandles = 1000000;

// From the handle pairs' set-up on (they run last), the C library keeps in its heap every block given back, however
// large. Without this a million handles' blocks (the index takes 20 MB), at or above its mapping threshold, are
// mapped afresh at every call and faulted in page by page, while a hundred thousand's come from the heap in one run
// and from new mappings in the next: the page faults, several microseconds each on a loaded machine, outweighed the
// work and moved the figure from 1.0 to 4.0 between runs. An engine keeps its tables' storage after its first large
// call.
void KeepFreedMemory() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// Tables of both sizes, made once for the pair's set-up (with the current game, which their release asks for).
struct HandleTables : AIBenchGame {
    HandleTables() : AIBenchGame("function Bench.onTick ( ) end") {
        KeepFreedMemory();
        MakeTableOfTables(few, kFewHandles);
        MakeTableOfTables(many, kManyHandles);
    }
    AIVariableArray& Get(uint32_t count) { return *(count == kManyHandles ? many : few).GetTableValue(); }

    AIVariable few;
    AIVariable many;
};

// The seconds of `calls` calls, each a fresh engine's first (made and destroyed outside the time: a call that makes
// more handles than any before it grows the table): a handle on every table, each table forgotten (the first forget
// takes every handle into the index), then the call's end, which empties the table and the index. Negative when a
// handle cannot be made or a forget misses.
double MakeIndexAndForgetHandles(AIVariableArray& tables, uint64_t calls) {
    double seconds = 0.0;
    for (uint64_t i = 0; i < calls; ++i) {
        auto engine = std::make_unique<AIEngine>();
        const double start = PairedBench::ThreadSeconds();
        for (AIVariable& table : tables) {
            if (engine->CreateHandle(kAIHandleKindTable, table.GetTableValue(), false) < 0) return -1.0;
        }
        for (AIVariable& table : tables) engine->ForgetHandleObject(table.GetTableValue());
        const bool isForgotten =
            engine->GetHandleObject(1) == nullptr && engine->GetHandleObject(tables.GetCount()) == nullptr;
        engine->EndCall();
        seconds += PairedBench::ThreadSeconds() - start;
        if (!isForgotten) return -1.0;
    }
    return seconds;
}

// The same with standard containers, fresh for each call: entries appended to a vector, an unordered map from each
// object to its handle (as the first forget builds the index), each forget emptying its object's entry, then both
// emptied. The map's hash of a pointer, its address, keeps the tables made one after another in neighbouring buckets,
// as the engine's index keeps them.
double MakeIndexAndForgetStdHandles(const std::vector<StdHandles::Table>& tables, uint64_t calls) {
    struct Entry {
        uint32_t kind;
        const void* object;
    };
    double seconds = 0.0;
    for (uint64_t i = 0; i < calls; ++i) {
        std::vector<Entry> handles;
        std::unordered_map<const void*, size_t> byObject;
        const double start = PairedBench::ThreadSeconds();
        for (const StdHandles::Table& table : tables) handles.push_back(Entry{kAIHandleKindTable, &table});
        for (size_t handle = 0; handle < handles.size(); ++handle) byObject.emplace(handles[handle].object, handle);
        for (const StdHandles::Table& table : tables) {
            const auto found = byObject.find(&table);
            if (found != byObject.end()) handles[found->second].object = nullptr;
        }
        const bool isForgotten = handles.front().object == nullptr && handles.back().object == nullptr;
        handles.clear();
        byObject.clear();
        seconds += PairedBench::ThreadSeconds() - start;
        if (!isForgotten) return -1.0;
    }
    return seconds;
}

// A pair of handle calls, whose batches take one call of a million handles.
PairedBench::Comparison HandleComparison(const std::string& path, const std::string& size,
                                         const std::string& reference, double scale, double limit) {
    PairedBench::Comparison comparison = PairedBench::AtMost(path, size, reference, limit);
    comparison.scale = scale;
    comparison.batchSeconds = 0.05;
    comparison.budgetSeconds = 6.0;
    comparison.minRounds = 5;
    return comparison;
}

// --- Values written into a file ---

// A table of `count` numbers, and the bytes its stream takes: the type and count, then per element its section's
// length, its type and its value.
void MakeNumberTable(AIVariable& holder, uint32_t count) {
    holder.SetType(kAIVariableTypeTable);
    AIVariableArray& numbers = *holder.GetTableValue();
    numbers.Grow(count);
    AIVariable number;
    for (uint32_t i = 0; i < count; ++i) {
        number.SetNumberValue(static_cast<float>(i));
        numbers.Add(number);
    }
}
uint64_t StreamBytes(uint32_t count) { return 5 + 9ull * count; }

// Writes the table of numbers into a file of a folder of its own, opened for saving without a reservation and
// closed without saving.
struct ValueWriter {
    explicit ValueWriter(uint32_t elementCount) : count(elementCount) {
        MakeNumberTable(value, count);
        char pattern[] = "/tmp/q3v-value-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) folder = pattern;
    }
    ~ValueWriter() {
        if (!folder.empty()) rmdir(folder.c_str());
    }

    // The seconds of `calls` writes of the value, each into a fresh file (opened and closed outside the time);
    // negative when a write is not whole.
    double Write(uint64_t calls) {
        const std::string path = folder + "/value.bin";
        double seconds = 0.0;
        for (uint64_t i = 0; i < calls; ++i) {
            File file;
            if (folder.empty() || !file.OpenForSave(path.c_str(), true, 0)) return -1.0;
            const double start = PairedBench::ThreadSeconds();
            value.Write(file);
            seconds += PairedBench::ThreadSeconds() - start;
            const bool isWhole = file.GetConstBuffer().GetSize() == StreamBytes(count);
            file.CloseWithoutSaving();
            if (!isWhole) return -1.0;
        }
        return seconds;
    }

    uint32_t count;
    AIVariable value;
    std::string folder;
};

// The same bytes appended field by field to a vector that grows as it must, each section's length written in
// once its element is.
double WriteVector(uint32_t count, uint64_t calls) {
    double seconds = 0.0;
    for (uint64_t i = 0; i < calls; ++i) {
        const double start = PairedBench::ThreadSeconds();
        std::vector<uint8_t> bytes;
        const auto append = [&bytes](const void* field, size_t size) {
            const uint8_t* first = static_cast<const uint8_t*>(field);
            bytes.insert(bytes.end(), first, first + size);
        };
        const uint8_t tableType = kAIVariableTypeTable;
        const uint8_t numberType = kAIVariableTypeNumber;
        append(&tableType, 1);
        append(&count, 4);
        for (uint32_t n = 0; n < count; ++n) {
            const size_t section = bytes.size();
            const uint32_t empty = 0;
            append(&empty, 4);
            append(&numberType, 1);
            const float number = static_cast<float>(n);
            append(&number, 4);
            const uint32_t size = static_cast<uint32_t>(bytes.size() - section - 4);
            std::memcpy(&bytes[section], &size, 4);
        }
        benchmark::DoNotOptimize(bytes.data());
        seconds += PairedBench::ThreadSeconds() - start;
        if (bytes.size() != StreamBytes(count)) return -1.0;
    }
    return seconds;
}

// Time per byte of the value of `count` numbers beside that of 1,000 numbers.
void AddWriteGrowth(uint32_t count, const char* size, double limit) {
    PairedBench::Comparison comparison =
        PairedBench::AtMost("script value written into a file, time per byte", size, "1k numbers", limit);
    comparison.scale = static_cast<double>(StreamBytes(1000)) / static_cast<double>(StreamBytes(count));
    comparison.batchSeconds = count >= 1000000 ? 0.05 : 0.005;
    comparison.budgetSeconds = count >= 1000000 ? 4.0 : 1.0;
    comparison.minRounds = 5;
    PairedBench::Add(comparison, [count] {
        auto large = std::make_shared<ValueWriter>(count);
        auto small = std::make_shared<ValueWriter>(1000);
        PairedBench::Sides sides;
        sides.engine = [large](uint64_t calls) { return large->Write(calls); };
        sides.reference = [small](uint64_t calls) { return small->Write(calls); };
        return sides;
    });
}

}  // namespace

int main(int argc, char** argv) {
    PairedBench::Comparison comparison;
    comparison.path = "script table copy";
    comparison.size = "10k elements";
    comparison.reference = "std::vector of std::variant";
    PairedBench::Add(comparison, [] {
        const std::shared_ptr<AIVariable> source = MakeSourceTable();
        const std::vector<StdValue>* values = &SourceVector();
        return PairedBench::MakeSides(
            [source] {
                AIVariable copy;
                copy.CopyTable(*source->GetTableValue());
                benchmark::DoNotOptimize(copy.GetTableValue());
            },
            [values] {
                std::vector<StdValue> copy(*values);
                benchmark::DoNotOptimize(copy.data());
            });
    });
    // Flat: what a freed table costs does not grow with the handles held (measured 1.0; 1.3 while the index was hashed
    // all over its slots, a look-up in an index ten times larger missing the caches more often; a walk of every handle
    // gave 11).
    PairedBench::Add(FreeComparison("10k live handles", 2.0), [] {
        auto host = std::make_shared<HandleHost>();
        PairedBench::Sides sides;
        sides.engine = [host](uint64_t calls) { return host->Free(calls, HandleHost::kMostLiveHandles); };
        sides.reference = [host](uint64_t calls) { return host->Free(calls, 10000); };
        return sides;
    });
    PairedBench::Add(FreeComparison("std::unordered_multimap of handles by table", 0), [] {
        auto host = std::make_shared<HandleHost>();
        auto bare = std::make_shared<StdHandles>();
        PairedBench::Sides sides;
        sides.engine = [host](uint64_t calls) { return host->Free(calls, HandleHost::kMostLiveHandles); };
        sides.reference = [bare](uint64_t calls) { return bare->Free(calls); };
        return sides;
    });
    // Linear: a value's bytes cost the same each however many there are (1M numbers measured 1.1; growth to exactly
    // each write gave 6.2 already at 10k).
    AddWriteGrowth(10000, "10k numbers", 0);
    AddWriteGrowth(100000, "100k numbers", 0);
    AddWriteGrowth(1000000, "1M numbers", 2.0);
    PairedBench::Add(PairedBench::AtMost("script value written into a file", "100k numbers",
                                         "std::vector<uint8_t> appends", 0),
                     [] {
                         auto writer = std::make_shared<ValueWriter>(100000);
                         PairedBench::Sides sides;
                         sides.engine = [writer](uint64_t calls) { return writer->Write(calls); };
                         sides.reference = [](uint64_t calls) { return WriteVector(100000, calls); };
                         return sides;
                     });
    // Linear: a handle costs about the same however many one call makes. The table and the index growing by 1,024
    // entries past 1,024, each step copying them, gave 5.2 (9.3 with fresh pages at every call); doubling, 1.8 to 1.9,
    // of which making and emptying cost the same per handle at both sizes and the rest was the index's look-ups hashed
    // all over 32 MB of slots that the caches no longer held (per handle, indexing 58 ns against 33, forgetting 48
    // against 12.5). Kept in the order of the objects' addresses, the index is filled and searched in sequence: 1.07
    // to 1.15, about 24 ns a handle at both sizes (making 8, indexing 10, forgetting 6, emptying 0.1).
    const std::string handlesPath = "script handles made, indexed and forgotten in one call, time per handle";
    const double perHandle = static_cast<double>(kFewHandles) / kManyHandles;
    PairedBench::Add(HandleComparison(handlesPath, "1M handles", "100k handles", perHandle, 1.5), [] {
        auto host = std::make_shared<HandleTables>();
        PairedBench::Sides sides;
        sides.engine = [host](uint64_t calls) { return MakeIndexAndForgetHandles(host->Get(kManyHandles), calls); };
        sides.reference = [host](uint64_t calls) { return MakeIndexAndForgetHandles(host->Get(kFewHandles), calls); };
        return sides;
    });
    // The standard containers doing the same, the map's buckets also in the order of the addresses (1.1 to 1.2; hashed
    // all over the map as the index once was, 4.4).
    PairedBench::Add(HandleComparison("std::vector and std::unordered_map of handles made, indexed and emptied, time "
                                      "per handle",
                                      "1M handles", "100k handles", perHandle, 0),
                     [] {
                         KeepFreedMemory();
                         auto many = std::make_shared<std::vector<StdHandles::Table>>(kManyHandles);
                         auto few = std::make_shared<std::vector<StdHandles::Table>>(kFewHandles);
                         PairedBench::Sides sides;
                         sides.engine = [many](uint64_t calls) { return MakeIndexAndForgetStdHandles(*many, calls); };
                         sides.reference = [few](uint64_t calls) { return MakeIndexAndForgetStdHandles(*few, calls); };
                         return sides;
                     });
    PairedBench::Add(HandleComparison(handlesPath, "1M handles", "std::vector and std::unordered_map", 1.0, 0), [] {
        auto host = std::make_shared<HandleTables>();
        auto bare = std::make_shared<std::vector<StdHandles::Table>>(kManyHandles);
        PairedBench::Sides sides;
        sides.engine = [host](uint64_t calls) { return MakeIndexAndForgetHandles(host->Get(kManyHandles), calls); };
        sides.reference = [bare](uint64_t calls) { return MakeIndexAndForgetStdHandles(*bare, calls); };
        return sides;
    });
    return PairedBench::PairedMain(argc, argv);
}
