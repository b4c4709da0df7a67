// The OpenGL entry-point table: the linked library's functions, the extension and swap-control functions fetched
// by name, and the whole-word test of extension lists.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"

#include <GL/glx.h>

#include <cstring>
#include <type_traits>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"

namespace Nalvora {
namespace EngineCore {

// The opaque GLX types of the table are the X library's own.
static_assert(std::is_same<decltype(&::glXMakeCurrent), GFXGLXMakeCurrent>::value, "glXMakeCurrent type");
static_assert(std::is_same<decltype(&::glXSwapBuffers), GFXGLXSwapBuffers>::value, "glXSwapBuffers type");
static_assert(std::is_same<decltype(&::glXGetProcAddressARB), GFXGLXGetProcAddress>::value,
              "glXGetProcAddressARB type");

namespace {

constexpr int kCount = 1;
#define Q3V_GL_COUNT_CORE(name) +kCount
#define Q3V_GL_COUNT_TYPED(type, name) +kCount
static_assert(0 Q3V_GL_CORE_FUNCTIONS(Q3V_GL_COUNT_CORE) == 84, "84 core functions");
static_assert(0 Q3V_GL_EXTENSION_FUNCTIONS(Q3V_GL_COUNT_TYPED) == 50, "50 extension functions");
static_assert(0 Q3V_GLX_FUNCTIONS(Q3V_GL_COUNT_TYPED) == 3, "3 GLX functions");
#undef Q3V_GL_COUNT_CORE
#undef Q3V_GL_COUNT_TYPED

GFXGLEntryPoints LinkedLibrary() {
    GFXGLEntryPoints library = {};
#define Q3V_GL_LINKED_CORE(name) library.name = &::name;
#define Q3V_GL_LINKED_TYPED(type, name) library.name = &::name;
    Q3V_GL_CORE_FUNCTIONS(Q3V_GL_LINKED_CORE)
    Q3V_GLX_FUNCTIONS(Q3V_GL_LINKED_TYPED)
#undef Q3V_GL_LINKED_CORE
#undef Q3V_GL_LINKED_TYPED
    return library;
}

const GFXGLEntryPoints* s_testLibrary = nullptr;

// Fetched through the table's glXGetProcAddressARB; null when the driver does not know the name.
template <typename Function>
Function Fetch(const char* name) {
    if (g_gl.glXGetProcAddressARB == nullptr) return nullptr;
    return reinterpret_cast<Function>(g_gl.glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// The inert table's functions: each does nothing and answers zero.
template <typename Function>
struct Inert;
template <typename Result, typename... Arguments>
struct Inert<Result (*)(Arguments...)> {
    static Result Call(Arguments...) { return Result(); }
};

// The inert name generators: callers take a 0 name for a failure, and may hand over a slot that holds an old one.
void GenerateNoNames(GLsizei count, GLuint* names) {
    for (GLsizei i = 0; names != nullptr && i < count; ++i) names[i] = 0;
}

}  // namespace

GFXGLEntryPoints g_gl = {};

void SetGLLibraryForTests(const GFXGLEntryPoints* library) { s_testLibrary = library; }

// Fill the OpenGL entry-point table (GL/GFXDeviceGL_EntryPoints.h): the linked library's core and GLX
// functions, then every extension and swap-control function by name (each slot cleared first). The
// argument is not read. True.
bool GFXDevice::LoadGLEntryPoints(uint32_t /*unused*/) {
    static const GFXGLEntryPoints kLinked = LinkedLibrary();
    const GFXGLEntryPoints& library = s_testLibrary != nullptr ? *s_testLibrary : kLinked;
#define Q3V_GL_COPY_CORE(name) g_gl.name = library.name;
#define Q3V_GL_COPY_TYPED(type, name) g_gl.name = library.name;
    Q3V_GL_CORE_FUNCTIONS(Q3V_GL_COPY_CORE)
    Q3V_GLX_FUNCTIONS(Q3V_GL_COPY_TYPED)
#undef Q3V_GL_COPY_CORE
#undef Q3V_GL_COPY_TYPED
    return true;
}

bool GFXDevice::LoadGLExtensionEntryPoints(uint32_t /*unused*/) {
    // Every slot is cleared first, so that a slot never keeps the address of an earlier driver.
#define Q3V_GL_CLEAR(type, name) g_gl.name = nullptr;
    Q3V_GL_EXTENSION_FUNCTIONS(Q3V_GL_CLEAR)
    Q3V_GLX_SWAP_FUNCTIONS(Q3V_GL_CLEAR)
#undef Q3V_GL_CLEAR
    g_gl.reserved = nullptr;
#define Q3V_GL_FETCH(type, name) g_gl.name = Fetch<type>(#name);
    Q3V_GL_EXTENSION_FUNCTIONS(Q3V_GL_FETCH)
    Q3V_GLX_SWAP_FUNCTIONS(Q3V_GL_FETCH)
#undef Q3V_GL_FETCH
    return true;
}

void MakeGLEntryPointsInert() {
#define Q3V_GL_INERT_CORE(name) \
    if (g_gl.name != nullptr) g_gl.name = &Inert<decltype(g_gl.name)>::Call;
#define Q3V_GL_INERT_TYPED(type, name) \
    if (g_gl.name != nullptr) g_gl.name = &Inert<type>::Call;
    Q3V_GL_CORE_FUNCTIONS(Q3V_GL_INERT_CORE)
    Q3V_GL_EXTENSION_FUNCTIONS(Q3V_GL_INERT_TYPED)
    Q3V_GLX_FUNCTIONS(Q3V_GL_INERT_TYPED)
    Q3V_GLX_SWAP_FUNCTIONS(Q3V_GL_INERT_TYPED)
#undef Q3V_GL_INERT_CORE
#undef Q3V_GL_INERT_TYPED
#define Q3V_GL_INERT_GENERATOR(name) \
    if (g_gl.name != nullptr) g_gl.name = &GenerateNoNames;
    Q3V_GL_INERT_GENERATOR(glGenTextures)
    Q3V_GL_INERT_GENERATOR(glGenBuffersARB)
    Q3V_GL_INERT_GENERATOR(glGenProgramsARB)
    Q3V_GL_INERT_GENERATOR(glGenQueriesARB)
    Q3V_GL_INERT_GENERATOR(glGenFramebuffersEXT)
    Q3V_GL_INERT_GENERATOR(glGenRenderbuffersEXT)
#undef Q3V_GL_INERT_GENERATOR
}

bool ExtensionListHas(const char* list, const char* name) {
    if (list == nullptr || name == nullptr || name[0] == '\0') return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name)) {
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == ' ' || at[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

}  // namespace EngineCore
}  // namespace Nalvora
