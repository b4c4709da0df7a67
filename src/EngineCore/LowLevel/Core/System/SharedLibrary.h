// A handle on a dynamically loaded library (native plug-ins), or on the program itself.
// Symbols resolve lazily. Failures are logged as warnings with the loader's error text. One thread at a
// time per handle; allocates nothing beyond a temporary String (and, for an image, a sealed memory file
// that lives until the loader has mapped it).
#pragma once

#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class SharedLibrary {
public:
    SharedLibrary() : m_handle(nullptr) {}
    // Closes the library when one is open.
    ~SharedLibrary() { Close(); }
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Closes what is open, then opens the file at the path (a leading "file://" and a trailing '/'
    // dropped), or the program itself for an empty path. Whether a library is open.
    bool Open(const String& path);
    // Closes what is open, then loads the library from the bytes of the image: they are copied into an
    // anonymous memory file (named after `name` for the process's maps), sealed against every change, and
    // the loader maps that file, so what runs is exactly these bytes whatever happens on the disk. Whether
    // a library is open.
    bool OpenFromMemory(const Buffer& image, const char* name);
    // The address of the symbol, or null (logged, unless no library is open).
    void* GetSymbol(const String& name) const;
    void Close();
    // Exchanges the libraries of the two handles.
    void Swap(SharedLibrary& other) {
        void* handle = m_handle;
        m_handle = other.m_handle;
        other.m_handle = handle;
    }
    // Forgets the library without closing it: it stays loaded until the process ends.
    void Abandon() { m_handle = nullptr; }
    bool IsOpen() const { return m_handle != nullptr; }

private:
    void* m_handle;
};

}  // namespace EngineCore
}  // namespace Nalvora
