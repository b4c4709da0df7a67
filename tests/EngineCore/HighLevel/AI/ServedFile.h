// A File open hook that serves the same bytes for every path opened while it exists, and keeps the last
// path asked for: readers of files run over bytes in memory, without a disk or a Kernel.
#pragma once

#include <cstdint>
#include <string>

#include "EngineCore/LowLevel/Core/Files/File.h"

namespace TestFixtures {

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
    const std::string& GetLastPath() const { return m_lastPath; }

private:
    static bool Open(Nalvora::EngineCore::String& path, Nalvora::EngineCore::File& file, float& /*availability*/,
                     uint32_t& /*sourceOffset*/, uint32_t& totalSize, void* userData) {
        ServedFile& self = *static_cast<ServedFile*>(userData);
        self.m_lastPath = path.GetBuffer();
        totalSize = static_cast<uint32_t>(self.m_bytes.size());
        return file.GetBuffer().AddData(totalSize, self.m_bytes.data());
    }

    std::string m_bytes;
    std::string m_lastPath;
};

}  // namespace TestFixtures
