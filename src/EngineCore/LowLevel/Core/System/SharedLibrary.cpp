// Shared libraries through the system's dynamic loader.
#include "EngineCore/LowLevel/Core/System/SharedLibrary.h"

#include <dlfcn.h>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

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
