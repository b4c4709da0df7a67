// Helpers that drive the AI engine's readers with arbitrary bytes, shared by the tests and the fuzz
// harnesses: a File open hook serving bytes from memory and random edits of a seed (every operation of a
// loaded Script or AI model: ReaderProbeOperations.h).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace TestFixtures {

// The set-up of a harness of the AI readers: the log muted and the Kernel, not started, given a resource
// factory of the harness's own.
inline void UseOwnResourceFactory() {
    Nalvora::EngineCore::Log::Mute();
    static Nalvora::EngineCore::ResourceFactory factory;
    Nalvora::EngineCore::Kernel::GetInstance()->SetResourceFactoryForTests(&factory);
}

// Serves the same bytes for every path a File opens while it exists, and keeps the last path asked for:
// readers of files run over bytes in memory, without a disk or a Kernel.
class ServedFile {
public:
    explicit ServedFile(const std::string& bytes = std::string()) : m_bytes(bytes) {
        Nalvora::EngineCore::File::SetOpenFileCallback(&Open, this);
    }
    ~ServedFile() { Nalvora::EngineCore::File::SetOpenFileCallback(nullptr, nullptr); }
    ServedFile(const ServedFile&) = delete;
    ServedFile& operator=(const ServedFile&) = delete;

    void Serve(const std::string& bytes) { m_bytes = bytes; }
    void Serve(const uint8_t* bytes, size_t size) {
        if (size == 0) {
            m_bytes.clear();
        } else {
            m_bytes.assign(reinterpret_cast<const char*>(bytes), size);
        }
    }
    // Serves other bytes for the paths that end with the suffix (such as ".lub").
    void ServeFor(const std::string& suffix, const std::string& bytes) { m_bySuffix.emplace_back(suffix, bytes); }
    const std::string& GetLastPath() const { return m_lastPath; }

private:
    static bool Open(Nalvora::EngineCore::String& path, Nalvora::EngineCore::File& file, float& /*availability*/,
                     uint32_t& /*sourceOffset*/, uint32_t& totalSize, void* userData) {
        ServedFile& self = *static_cast<ServedFile*>(userData);
        self.m_lastPath = path.GetBuffer();
        const std::string* bytes = &self.m_bytes;
        for (const auto& rule : self.m_bySuffix) {
            const std::string& suffix = rule.first;
            const std::string& asked = self.m_lastPath;
            if (asked.size() >= suffix.size() && asked.compare(asked.size() - suffix.size(), suffix.size(), suffix) == 0) {
                bytes = &rule.second;
            }
        }
        totalSize = static_cast<uint32_t>(bytes->size());
        return file.GetBuffer().AddData(totalSize, bytes->data());
    }

    std::string m_bytes;
    std::string m_lastPath;
    std::vector<std::pair<std::string, std::string>> m_bySuffix;
};

// The seed after one to four random edits: a byte replaced (by any byte, or by one of the given special
// characters), a bit flipped, the end cut, a run erased, or a run of one byte inserted. Never empty.
inline std::string Mutate(const std::string& seed, std::mt19937& random, const std::string& specials) {
    std::string bytes = seed.empty() ? std::string(1, '\0') : seed;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
        const size_t at = random() % bytes.size();
        const char special = specials.empty() ? static_cast<char>(random()) : specials[random() % specials.size()];
        switch (random() % 6) {
            case 0: bytes[at] = static_cast<char>(random()); break;
            case 1: bytes[at] = special; break;
            case 2: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8))); break;
            case 3: bytes.resize(at + 1); break;
            case 4: bytes.erase(at, 1 + random() % 8); break;
            default: bytes.insert(at, 1 + random() % 6, special); break;
        }
        if (bytes.empty()) bytes.assign(1, special);
    }
    return bytes;
}

}  // namespace TestFixtures
