// Shared set-up of the harnesses: a private temporary folder removed at exit, the log sent to /dev/null (so
// that every line is still formatted), the Kernel for readers that need its services, and one in-memory
// file served to File::OpenForLoad through the open hook, so that readers that take a path read the
// fuzzer's bytes without touching the disk.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace FuzzSupport {

// The input's bytes one at a time, 0 past its end.
struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Next() { return at < size ? data[at++] : 0; }
    bool IsDone() const { return at >= size; }
};

// The input split at its first newline: the bytes before it into `first`, those after it into `rest` (empty
// without a newline).
inline void SplitAtFirstNewline(const uint8_t* data, size_t size, Nalvora::EngineCore::String& first,
                                Nalvora::EngineCore::String& rest) {
    const char* text = reinterpret_cast<const char*>(data);
    const char* newline = static_cast<const char*>(std::memchr(text, '\n', size));
    const size_t firstLength = newline != nullptr ? static_cast<size_t>(newline - text) : size;
    first.AppendBytes(static_cast<uint32_t>(firstLength), text);
    if (newline != nullptr) rest.AppendBytes(static_cast<uint32_t>(size - firstLength - 1), newline + 1);
}

// The harness's own folder under the system's temporary folder, ending with '/'; made on the first call.
inline const std::string& TemporaryFolder() {
    // Never destroyed: the exit handler that removes the folder still reads it.
    static const std::string* folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "q3v-fuzz-XXXXXX").string();
        if (mkdtemp(&pattern[0]) == nullptr) std::abort();
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(TemporaryFolder(), error);
        });
        return new std::string(pattern + "/");
    }();
    return *folder;
}

// Log lines are formatted and written to /dev/null.
inline void QuietLog() {
    static FILE* sink = std::fopen("/dev/null", "we");
    Nalvora::EngineCore::Log::SetFile(sink);
}

// QuietLog, then the Kernel started once for the whole run, its home path the temporary folder (so that
// the names a reader looks up find nothing on disk). Defined in FuzzSupport.cpp, so that the harnesses that do
// not start the Kernel need not see it.
void StartKernel();

// One in-memory file: OpenForLoad of any path ending with the name gets these bytes (until the next call;
// the bytes must stay alive until then). Other paths fall through to the usual sources.
struct ServedFile {
    std::string name;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

inline ServedFile& Served() {
    static ServedFile served;
    return served;
}

inline bool OpenServedFile(Nalvora::EngineCore::String& path, Nalvora::EngineCore::File& file, float&, uint32_t&,
                           uint32_t& totalSize, void*) {
    const ServedFile& served = Served();
    const size_t length = path.GetLength();
    if (served.name.empty() || length < served.name.size() ||
        std::memcmp(path.GetBuffer() + length - served.name.size(), served.name.data(), served.name.size()) != 0) {
        return false;
    }
    Nalvora::EngineCore::Buffer& content = file.GetBuffer();
    content.Clear(false);
    if (!content.AddData(static_cast<uint32_t>(served.size), served.data)) return false;
    totalSize = static_cast<uint32_t>(served.size);
    return true;
}

inline void ServeFile(const char* name, const uint8_t* data, size_t size) {
    Served() = ServedFile{name, data, size};
    Nalvora::EngineCore::File::SetOpenFileCallback(&OpenServedFile, nullptr);
}

// Serves the bytes under the path and answers a new resource of the kind named "Fuzz", whose load reads them
// (null when the factory has none); the caller releases it.
template <typename Kind>
Kind* NewServedResource(Nalvora::EngineCore::ResourceType kind, const char* path, const uint8_t* data, size_t size) {
    ServeFile(path, data, size);
    Nalvora::EngineCore::ResourceFactory* factory = Nalvora::EngineCore::GetResourceFactory();
    Kind* resource = factory != nullptr ? static_cast<Kind*>(factory->NewResource(kind)) : nullptr;
    if (resource == nullptr) return nullptr;
    resource->SetName(Nalvora::EngineCore::String("Fuzz"));
    return resource;
}

// The bytes save(file) writes into a file opened for saving under the temporary folder, closed without
// touching the disk.
template <typename Save>
std::string SavedBytes(const char* name, Save save) {
    Nalvora::EngineCore::File file;
    if (!file.OpenForSave((TemporaryFolder() + name).c_str(), true, 0)) std::abort();
    save(file);
    const Nalvora::EngineCore::Buffer& content = file.GetConstBuffer();
    std::string bytes(reinterpret_cast<const char*>(content.GetData()), content.GetSize());
    file.CloseWithoutSaving();
    return bytes;
}

}  // namespace FuzzSupport
