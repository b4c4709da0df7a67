// A handle on a dynamically loaded library (native plug-ins), or on the program itself.
// Symbols resolve lazily. Failures are logged as warnings with the loader's error text. One thread at a
// time per handle; allocates nothing beyond a temporary String.
#pragma once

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
    // The address of the symbol, or null (logged, unless no library is open).
    void* GetSymbol(const String& name) const;
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

private:
    void* m_handle;
};

}  // namespace EngineCore
}  // namespace Nalvora
