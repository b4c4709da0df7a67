// Helpers of the File tests: a temporary folder removed with everything in it, whole-file reads and
// writes on disk, and Files opened over given bytes.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"

namespace FileTestSupport {

class TemporaryFolder {
public:
    TemporaryFolder() {
        char pattern[] = "/tmp/q3v-file-XXXXXX";
        if (mkdtemp(pattern) != nullptr) m_path = pattern;
    }
    ~TemporaryFolder() {
        if (!m_path.empty()) nftw(m_path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Get() const { return m_path; }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    // Names in the folder itself (or in its folder `sub`), sorted.
    std::vector<std::string> List(const std::string& sub = std::string()) const {
        return TestFixtures::ListFolder(sub.empty() ? m_path : Path(sub));
    }

private:
    static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    std::string m_path;
};

inline void WriteDiskFile(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    ASSERT_EQ(written, bytes.size()) << path;
}

// The file's bytes, or "<missing>" when it cannot be opened.
inline std::string ReadDiskFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "<missing>";
    std::string bytes;
    char chunk[4096];
    size_t count;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, count);
    std::fclose(file);
    return bytes;
}

inline std::string Bytes(const Nalvora::EngineCore::Buffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

}  // namespace FileTestSupport
