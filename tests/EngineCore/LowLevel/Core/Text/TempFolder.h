// Test fixture helpers: a temporary folder removed with everything in it, files written into it, a catcher of log
// warnings, and the text written to a temporary stream (the file-size limit comes with them).
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Base/FileSizeLimit.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace TestFixtures {

// The names in a folder ("." and ".." left out), sorted; none when it cannot be read.
inline std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* folder = opendir(path.c_str())) {
        while (dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder under /tmp; the destructor removes it without following links.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/q3v-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_root = made != nullptr ? made : "";
    }
    ~TempFolder() {
        if (!m_root.empty()) nftw(m_root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool IsValid() const { return !m_root.empty(); }
    const std::string& Root() const { return m_root; }
    std::string Path(const std::string& relative) const { return m_root + "/" + relative; }

    bool Write(const std::string& relative, const std::string& bytes) const {
        FILE* file = std::fopen(Path(relative).c_str(), "wb");
        if (file == nullptr) return false;
        const bool complete = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && complete;
    }
    std::string Read(const std::string& relative) const {
        std::string bytes;
        FILE* file = std::fopen(Path(relative).c_str(), "rb");
        if (file == nullptr) return "<missing>";
        char chunk[4096];
        size_t read;
        while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, read);
        std::fclose(file);
        return bytes;
    }
    std::vector<std::string> List(const std::string& relative) const { return ListFolder(Path(relative)); }
    bool MakeFolder(const std::string& relative) const { return mkdir(Path(relative).c_str(), 0755) == 0; }
    bool Link(const std::string& target, const std::string& relative) const {
        return symlink(target.c_str(), Path(relative).c_str()) == 0;
    }

private:
    static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

    std::string m_root;
};

// Collects the warnings logged while it exists.
class WarningCatcher {
public:
    WarningCatcher() {
        Warnings().clear();
        Nalvora::EngineCore::Log::SetWarningCallback(&Catch);
    }
    ~WarningCatcher() { Nalvora::EngineCore::Log::SetWarningCallback(nullptr); }
    WarningCatcher(const WarningCatcher&) = delete;
    WarningCatcher& operator=(const WarningCatcher&) = delete;

    const std::vector<std::string>& Get() const { return Warnings(); }

private:
    static std::vector<std::string>& Warnings() {
        static std::vector<std::string> warnings;
        return warnings;
    }
    static void Catch(int, const char* text) { Warnings().push_back(text); }
};

inline std::string Text(const Nalvora::EngineCore::String& text) {
    return std::string(text.GetBuffer(), text.GetLength());
}

// An engine string of the test's text.
inline Nalvora::EngineCore::String S(const std::string& text) { return Nalvora::EngineCore::String(text.c_str()); }

// What was written to a temporary stream (std::tmpfile), which is closed.
inline std::string ReadBack(FILE* stream) {
    std::rewind(stream);
    std::string text;
    int c;
    while ((c = std::fgetc(stream)) != EOF) text += static_cast<char>(c);
    std::fclose(stream);
    return text;
}

}  // namespace TestFixtures
