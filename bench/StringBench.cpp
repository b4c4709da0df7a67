// Engine strings and sorted tables beside std::string and std::unordered_map doing the same work: string
// creation, appends, searches, comparison and copies; escaping for a log line beside a bare loop; table look-ups
// of integer and name keys from 16 to 4096 keys (integer keys in an order no branch predictor learns, absent ones
// too), and 10k inserts.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "PairedBench.h"

using namespace Nalvora::EngineCore;
using PairedBench::Goal;
using PairedBench::MakeSides;
using PairedBench::Sides;
using PairedBench::Comparison;

namespace {

const char kShortText[] = "mesh_01";
const char kLongText[] = "textures/environment/stone_wall_diffuse.dds";

// --- Strings ---

void AddStrings() {
    // Without a goal: std::string keeps a short text inside itself, while the engine's String owns a pool buffer
    // (which its layout, the script variables and the pool's accounting rely on).
    PairedBench::Add(Comparison("string create", "7 chars", "std::string"), [] {
        return MakeSides(
            [] {
                String s(kShortText);
                benchmark::DoNotOptimize(s.GetBuffer());
            },
            [] {
                std::string s(kShortText);
                benchmark::DoNotOptimize(s.data());
            });
    });
    PairedBench::Add(Comparison("string create", "43 chars", "std::string"), [] {
        return MakeSides(
            [] {
                String s(kLongText);
                benchmark::DoNotOptimize(s.GetBuffer());
            },
            [] {
                std::string s(kLongText);
                benchmark::DoNotOptimize(s.data());
            });
    });
    // 32 appends of 4 bytes to a new string.
    PairedBench::Add(Comparison("string append", "32 x 4 chars", "std::string", Goal::kAtMost, 1.3), [] {
        return MakeSides(
            [] {
                String s;
                for (int i = 0; i < 32; ++i) s += "abcd";
                benchmark::DoNotOptimize(s.GetBuffer());
            },
            [] {
                std::string s;
                for (int i = 0; i < 32; ++i) s += "abcd";
                benchmark::DoNotOptimize(s.data());
            });
    });
    // 64 KiB byte by byte: past the pooled sizes the buffer grows geometrically, as std::string's does.
    PairedBench::Add(Comparison("string append", "64 KiB x 1 char", "std::string", Goal::kAtMost, 1.5), [] {
        return MakeSides(
            [] {
                String s;
                for (int i = 0; i < 65536; ++i) s += static_cast<char>('a' + (i & 15));
                benchmark::DoNotOptimize(s.GetBuffer());
            },
            [] {
                std::string s;
                for (int i = 0; i < 65536; ++i) s += static_cast<char>('a' + (i & 15));
                benchmark::DoNotOptimize(s.data());
            });
    });
    PairedBench::Add(Comparison("string find", "1 KiB", "std::string"), [] {
        const std::string text = std::string(1000, 'a') + "needle" + std::string(20, 'b');
        auto engine = std::make_shared<String>(text.c_str());
        auto reference = std::make_shared<std::string>(text);
        return MakeSides([engine] { benchmark::DoNotOptimize(engine->Find("needle")); },
                         [reference] { benchmark::DoNotOptimize(reference->find("needle")); });
    });
    PairedBench::Add(Comparison("string compare", "43 chars", "std::string"), [] {
        auto engine = std::make_shared<std::pair<String, String>>(String(kLongText), String(kLongText));
        auto reference = std::make_shared<std::pair<std::string, std::string>>(kLongText, kLongText);
        return MakeSides([engine] { benchmark::DoNotOptimize(engine->first.Compare(engine->second)); },
                         [reference] { benchmark::DoNotOptimize(reference->first.compare(reference->second)); });
    });
    PairedBench::Add(Comparison("string copy", "43 chars", "std::string"), [] {
        auto engine = std::make_shared<String>(kLongText);
        auto reference = std::make_shared<std::string>(kLongText);
        return MakeSides(
            [engine] {
                String copy(*engine);
                benchmark::DoNotOptimize(copy.GetBuffer());
            },
            [reference] {
                std::string copy(*reference);
                benchmark::DoNotOptimize(copy.data());
            });
    });
}

// --- Escaping outside text ---

void AddPrintableText() {
    // 64 KiB of a name with a control byte after every 7 printable ones, escaped for a log line, beside a bare loop
    // that escapes the same bytes into a std::string reserved for the worst case (it knows no UTF-8).
    PairedBench::Add(Comparison("printable text", "64 KiB, 1 control in 8", "bare loop", Goal::kAtMost, 2.0), [] {
        std::string text;
        while (text.size() < 65536) text += "objects\x1b";
        auto input = std::make_shared<std::string>(text);
        return MakeSides([input] { benchmark::DoNotOptimize(PrintableText(input->c_str()).GetBuffer()); },
                         [input] {
                             static const char kDigits[] = "0123456789abcdef";
                             std::string out;
                             out.reserve(4 * input->size());
                             for (const char c : *input) {
                                 const unsigned char byte = static_cast<unsigned char>(c);
                                 if (byte >= 0x20 && byte < 0x7F) {
                                     out += c;
                                 } else {
                                     const char escaped[4] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
                                     out.append(escaped, 4);
                                 }
                             }
                             benchmark::DoNotOptimize(out.data());
                         });
    });
}

// --- Tables ---

std::vector<uint32_t> RandomKeys(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> keys;
    while (keys.size() < count) {
        while (keys.size() < count) keys.push_back(random());
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    }
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

// Resource-like paths of one length with a long common prefix, the hard case for a sorted search.
std::vector<std::string> NameKeys(size_t count) {
    std::vector<std::string> names;
    char name[64];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof(name), "scene/objects/object_%05u", static_cast<unsigned>(i * 7919 % 100000));
        names.push_back(name);
    }
    return names;
}

std::string KeyCount(size_t count) { return std::to_string(count) + " keys"; }

// Look-ups in an order no branch predictor learns: a precomputed random sequence of the table's keys, far
// longer than the table (at least 64k look-ups), of which each call walks the next stretch of `count`. Both
// sides walk the same sequence, each with its own place in it; nothing random is drawn while timing.
class LookupSequence {
public:
    LookupSequence(const std::vector<uint32_t>& keys, uint32_t seed) : m_stretch(keys.size()) {
        const size_t stretches = std::max<size_t>(16, 65536 / keys.size());
        std::mt19937 random(seed);
        std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
        m_keys.resize(stretches * m_stretch);
        for (uint32_t& key : m_keys) key = keys[pick(random)];
    }
    // The stretch at `place`, which moves on to the next one (back to the first after the last).
    const uint32_t* Next(size_t& place) const {
        const uint32_t* stretch = m_keys.data() + place;
        place = place + m_stretch == m_keys.size() ? 0 : place + m_stretch;
        return stretch;
    }
    size_t GetStretch() const { return m_stretch; }

private:
    size_t m_stretch;
    std::vector<uint32_t> m_keys;
};

// Keys not in a table of `keys`, drawn from the same range.
std::vector<uint32_t> AbsentKeys(const std::vector<uint32_t>& keys, size_t count, uint32_t seed) {
    std::vector<uint32_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::mt19937 random(seed);
    std::vector<uint32_t> absent;
    while (absent.size() < count) {
        const uint32_t key = random();
        if (!std::binary_search(sorted.begin(), sorted.end(), key)) absent.push_back(key);
    }
    return absent;
}

// Each call looks up `count` keys of the sequence: present keys of the table, or keys it does not hold.
void AddIntegerFind(size_t count, bool present) {
    const Goal goal = present && count <= 256 ? Goal::kAtMost : Goal::kNone;
    const char* path = present ? "table find, integer keys" : "table find, absent integer keys";
    PairedBench::Add(Comparison(path, KeyCount(count), "std::unordered_map", goal, 1.2), [count, present] {
        const std::vector<uint32_t> keys = RandomKeys(count, 1);
        auto engine = std::make_shared<IntegerHashTable<uint32_t>>();
        auto reference = std::make_shared<std::unordered_map<uint32_t, uint32_t>>();
        for (uint32_t key : keys) {
            engine->Add(key, key);
            reference->emplace(key, key);
        }
        auto sequence = std::make_shared<LookupSequence>(present ? keys : AbsentKeys(keys, count, 4), 7);
        return MakeSides(
            [engine, sequence, place = size_t(0)]() mutable {
                const IntegerHashTable<uint32_t>& table = *engine;
                const uint32_t* stretch = sequence->Next(place);
                for (size_t i = 0; i < sequence->GetStretch(); ++i) {
                    uint32_t index = 0;
                    benchmark::DoNotOptimize(table.Find(stretch[i], index));
                    benchmark::DoNotOptimize(index);
                }
            },
            [reference, sequence, place = size_t(0)]() mutable {
                const uint32_t* stretch = sequence->Next(place);
                for (size_t i = 0; i < sequence->GetStretch(); ++i) {
                    benchmark::DoNotOptimize(reference->find(stretch[i]));
                }
            });
    });
}

void AddNameFind(size_t count) {
    const Goal goal = count == 256 ? Goal::kAtMost : Goal::kNone;
    PairedBench::Add(Comparison("table find, name keys", KeyCount(count), "std::unordered_map", goal, 2.0), [count] {
        std::vector<std::string> names = NameKeys(count);
        auto engine = std::make_shared<StringHashTable<uint32_t>>();
        auto reference = std::make_shared<std::unordered_map<std::string, uint32_t>>();
        for (const std::string& name : names) {
            engine->Add(String(name.c_str()), 1);
            reference->emplace(name, 1);
        }
        std::shuffle(names.begin(), names.end(), std::mt19937(5));
        auto engineKeys = std::make_shared<std::vector<String>>();
        for (const std::string& name : names) engineKeys->push_back(String(name.c_str()));
        return MakeSides(
            [engine, engineKeys] {
                const StringHashTable<uint32_t>& table = *engine;
                for (const String& key : *engineKeys) {
                    uint32_t index = 0;
                    benchmark::DoNotOptimize(table.Find(key, index));
                    benchmark::DoNotOptimize(index);
                }
            },
            [reference, names] {
                for (const std::string& key : names) benchmark::DoNotOptimize(reference->find(key));
            });
    });
}

// 10,000 keys in random order into a fresh table, which is then destroyed.
void AddInserts() {
    PairedBench::Add(Comparison("table insert, integer keys", "10k keys", "std::unordered_map"), [] {
        const std::vector<uint32_t> keys = RandomKeys(10000, 2);
        return MakeSides(
            [keys] {
                IntegerHashTable<uint32_t> table;
                for (uint32_t key : keys) table.Add(key, key);
                benchmark::DoNotOptimize(table.GetCount());
            },
            [keys] {
                std::unordered_map<uint32_t, uint32_t> table;
                for (uint32_t key : keys) table.emplace(key, key);
                benchmark::DoNotOptimize(table.size());
            });
    });
    PairedBench::Add(Comparison("table insert, name keys", "10k keys", "std::unordered_map"), [] {
        std::vector<std::string> names = NameKeys(10000);
        std::shuffle(names.begin(), names.end(), std::mt19937(3));
        auto keys = std::make_shared<std::vector<String>>();
        for (const std::string& name : names) keys->push_back(String(name.c_str()));
        return MakeSides(
            [keys] {
                StringHashTable<uint32_t> table;
                for (const String& key : *keys) table.Add(key, 1);
                benchmark::DoNotOptimize(table.GetCount());
            },
            [names] {
                std::unordered_map<std::string, uint32_t> table;
                for (const std::string& key : names) table.emplace(key, 1);
                benchmark::DoNotOptimize(table.size());
            });
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddStrings();
    AddPrintableText();
    for (size_t count : {16, 64, 256, 1024, 4096}) AddIntegerFind(count, true);
    AddIntegerFind(256, false);
    for (size_t count : {16, 64, 256, 1024, 4096}) AddNameFind(count);
    AddInserts();
    return PairedBench::PairedMain(argc, argv);
}
