// Shared libraries through the system's dynamic loader.
#include "EngineCore/LowLevel/Core/System/SharedLibrary.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Descriptor numbers tried for one library in memory before giving up.
constexpr uint32_t kMaxPathRetries = 16;

void WarnLoaderError() {
    const char* error = dlerror();
    if (error != nullptr) Log::Warning(kLogCategoryNone, error);
}

}  // namespace

bool SharedLibrary::Open(const String& path) {
    Close();
    if (path.GetSize() < 2) {
        m_handle = dlopen(nullptr, RTLD_LAZY);
    } else {
        String file(path);
        FileUtils::NormalizePath(file);
        m_handle = dlopen(file.GetBuffer(), RTLD_LAZY);
    }
    if (m_handle == nullptr) WarnLoaderError();
    return m_handle != nullptr;
}

bool SharedLibrary::OpenFromMemory(const Buffer& image, const char* name) {
    Close();
    const int file = memfd_create(name != nullptr ? name : "library", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (file < 0) {
        Log::WarningF(kLogCategoryNone, "Could not create a memory file for a library: %s", std::strerror(errno));
        return false;
    }
    const uint8_t* bytes = image.GetData();
    size_t left = image.GetSize();
    while (left > 0) {
        const ssize_t written = write(file, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        bytes += written;
        left -= static_cast<size_t>(written);
    }
    const int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    if (left != 0 || fcntl(file, F_ADD_SEALS, seals) != 0) {
        Log::WarningF(kLogCategoryNone, "Could not write a memory file for a library: %s", std::strerror(errno));
        close(file);
        return false;
    }
    // The loader knows libraries by the path they were opened with, and a library opened from an earlier
    // memory file whose descriptor number was reused would answer for this one: a number whose path the
    // loader already knows is passed over for a duplicate of the file under a free number.
    int duplicates[kMaxPathRetries];
    uint32_t duplicateCount = 0;
    int current = file;
    char path[32];
    for (;;) {
        std::snprintf(path, sizeof(path), "/proc/self/fd/%d", current);
        void* known = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
        if (known == nullptr) break;
        dlclose(known);
        current = duplicateCount < kMaxPathRetries ? fcntl(file, F_DUPFD_CLOEXEC, 0) : -1;
        if (current < 0) break;
        duplicates[duplicateCount++] = current;
    }
    dlerror();
    if (current >= 0) {
        m_handle = dlopen(path, RTLD_LAZY);
        if (m_handle == nullptr) WarnLoaderError();
    } else {
        Log::Warning(kLogCategoryNone, "Could not find a free path for a library in memory");
    }
    // The loader keeps its own mapping of the file.
    for (uint32_t i = 0; i < duplicateCount; ++i) close(duplicates[i]);
    close(file);
    return m_handle != nullptr;
}

void* SharedLibrary::GetSymbol(const String& name) const {
    if (m_handle == nullptr) return nullptr;
    dlerror();  // a symbol may legitimately be null: only a fresh error text tells a failure
    void* address = dlsym(m_handle, name.GetBuffer());
    if (address == nullptr) WarnLoaderError();
    return address;
}

void SharedLibrary::Close() {
    if (m_handle == nullptr) return;
    dlclose(m_handle);
    m_handle = nullptr;
}

}  // namespace EngineCore
}  // namespace Nalvora
