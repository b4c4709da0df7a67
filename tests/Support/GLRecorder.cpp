// The recording OpenGL library: one recording function per entry point of the engine's table (made from the
// table's own lists), the few that answer from the script, and the text of their calls.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "Support/GLTestSupport.h"

namespace GLTestSupport {

using Nalvora::EngineCore::GFXDevice;
using Nalvora::EngineCore::GFXGLEntryPoints;
using Nalvora::EngineCore::GFXGLProc;
using Nalvora::EngineCore::g_gl;

// --- Call text ---

namespace detail {

// Recorded calls and the expected text built by GLCall both end here for their integers, so a
// change of format keeps the two in step. Four hex digits are a minimum width, not a limit: 255
// gives "255", 256 gives "0x0100" and 65536 gives "0x10000".
void AppendUnsigned(std::string& text, unsigned long long value) {
    if (value < 0x100) {
        text += std::to_string(value);
        return;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%04llX", value);
    text += buffer;
}

// A value of zero or more takes the unsigned path, so a signed 0x0BE2 and an unsigned one give the
// same text. A negative value has to be caught first: -1 cast to unsigned would print as a row of
// F digits instead of "-1".
void AppendSigned(std::string& text, long long value) {
    if (value < 0) {
        text += std::to_string(value);
    } else {
        AppendUnsigned(text, static_cast<unsigned long long>(value));
    }
}

// "%g" keeps six significant digits and drops trailing zeros, so 1.0f reads "1", just like the
// integer 1, and two floats that differ only beyond the sixth digit give the same text.
void AppendFloat(std::string& text, double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    text += buffer;
}

// An empty list prints "[]", which is also what CallText makes of a null float array.
void Append(std::string& text, const GLFloats& value) {
    text += '[';
    for (size_t i = 0; i < value.values.size(); ++i) {
        if (i > 0) text += ", ";
        AppendFloat(text, value.values[i]);
    }
    text += ']';
}

void Append(std::string& text, const GLInts& value) {
    text += '[';
    for (size_t i = 0; i < value.values.size(); ++i) {
        if (i > 0) text += ", ";
        AppendSigned(text, value.values[i]);
    }
    text += ']';
}

void Append(std::string& text, GLOut) { text += "out"; }

void Append(std::string& text, GLPtr value) { text += value.isNull ? "null" : "ptr"; }

void Append(std::string& text, const GLText& value) { text += value.text; }

// The offset stays decimal at any size: 256 is "@256" here, while a plain integer argument of 256
// is "0x0100".
void Append(std::string& text, GLAt value) {
    text += '@';
    text += std::to_string(value.offset);
}

}  // namespace detail

namespace {

// The recording functions are plain function pointers with no room for an object, so they find
// their recorder here. The constructor sets it and the destructor clears it; it owns nothing.
GLRecorder* s_active = nullptr;

// Turns the arguments of one call into its text; pointer arguments become the kinds GLCall knows.
class CallText {
public:
    // The name is kept as a pointer as well as copied into the text, so it must outlive this
    // object; the tags' kName and the string literals passed in this file do.
    explicit CallText(const char* function) : m_function(function), m_text(function) { m_text += '('; }

    // Arguments have to be added in the order of the call, because an array of names takes its
    // length from the integer added before it. Pointers are first turned into an argument kind or
    // finished text by the Pointer overloads; numbers and ready-made kinds go straight to
    // detail::Append.
    template <typename T>
    void Add(T value) {
        if (!m_first) m_text += ", ";
        m_first = false;
        if constexpr (std::is_pointer<T>::value) {
            Append(Pointer(value));
        } else {
            if constexpr (std::is_integral<T>::value) m_lastInteger = static_cast<long long>(value);
            detail::Append(m_text, value);
        }
    }

    std::string Done() { return m_text + ')'; }

private:
    template <typename Kind>
    void Append(const Kind& kind) {
        detail::Append(m_text, kind);
    }
    // Takes the finished text of the general Pointer overload; being no template, it is preferred
    // over the one above for a std::string.
    void Append(const std::string& text) { m_text += text; }
    // A C pointer carries no length, so the function's name decides: "glLoadMatrixf" contains
    // "Matrixf" and reads 16 floats, other names read 4. A function that passes a const GLfloat*
    // must therefore point to at least that many values. Null gives "[]".
    GLFloats Pointer(const GLfloat* values) const {
        const size_t count = std::strstr(m_function, "Matrixf") != nullptr ? 16 : 4;
        return values == nullptr ? GLFloats{} : GLFloats{std::vector<float>(values, values + count)};
    }
    // Reads four integers whatever the function is, so the caller's array must hold four; null
    // gives "[]".
    GLInts Pointer(const GLint* values) const {
        return values == nullptr ? GLInts{} : GLInts{std::vector<long long>(values, values + 4)};
    }
    // Names after their count (glDeleteTextures(n, names)); at most 64 of them.
    GLInts Pointer(const GLuint* names) const {
        GLInts list;
        // The count is the last integer added before the array. A count of 3 lists three names, -1
        // becomes 0 and lists none, and 100 is cut to 64.
        const long long count = std::min<long long>(std::max<long long>(m_lastInteger, 0), 64);
        for (long long i = 0; names != nullptr && i < count; ++i) list.values.push_back(names[i]);
        return list;
    }
    // Takes the pointers the overloads above do not. A writable GLfloat* or GLuint* also lands
    // here, since it matches P* exactly while the others would have to add const; that is how
    // glGetFloatv prints "out" and not four values not yet written. Constness is tested first, so
    // a writable pointer into the watched block still reads "out".
    template <typename P>
    std::string Pointer(P* value) const {
        std::string text;
        size_t offset = 0;
        if constexpr (!std::is_const<P>::value) {
            detail::Append(text, GLOut{});
        } else if (GLRecorder::Active().FindInWatchedBlock(value, offset)) {
            detail::Append(text, GLAt{offset});
        } else {
            detail::Append(text, GLPtr{value == nullptr});
        }
        return text;
    }

    const char* m_function;
    std::string m_text;
    bool m_first = true;
    // Holds 0 until an integer argument is added, and pointers leave it alone, so a names array
    // with no integer before it prints "[]".
    long long m_lastInteger = 0;
};

template <typename... A>
void Record(const char* name, A... args) {
    // The fold over the comma operator adds the arguments strictly from left to right, which the
    // count kept for name arrays relies on.
    CallText text(name);
    (text.Add(args), ...);
    GLRecorder::Active().Record(text.Done());
}

// A function that records its call and answers the type's zero.
template <typename Tag, typename F>
struct Recording;
// Takes a table member's function pointer type apart into result and arguments, so that Call has
// exactly that signature. The tag keeps two functions of the same type apart: each gets its own
// instance with its own name to record.
template <typename Tag, typename R, typename... A>
struct Recording<Tag, R (*)(A...)> {
    static R Call(A... args) {
        Record(Tag::kName, args...);
        // R() is null for a pointer, 0 for a number, and also valid for void, so one body serves
        // every result type.
        return R();
    }
};

#define Q3V_RECORDING_TAG(name) \
    struct Tag_##name {         \
        static constexpr const char* kName = #name; \
    };
// The extension list passes a type along with the name; the tag needs only the name, so the type
// is dropped.
#define Q3V_RECORDING_TYPED_TAG(type, name) Q3V_RECORDING_TAG(name)
Q3V_GL_CORE_FUNCTIONS(Q3V_RECORDING_TAG)
Q3V_GL_EXTENSION_FUNCTIONS(Q3V_RECORDING_TYPED_TAG)
#undef Q3V_RECORDING_TAG
#undef Q3V_RECORDING_TYPED_TAG

// --- Functions that answer from the script ---

const GLubyte* GetString(GLenum name) {
    Record("glGetString", name);
    // The characters belong to the recorder's map, so the pointer holds until SetString replaces
    // that entry or the recorder is destroyed.
    return reinterpret_cast<const GLubyte*>(GLRecorder::Active().GetString(name));
}

void GetIntegerv(GLenum name, GLint* out) {
    Record("glGetIntegerv", name, out);
    GLRecorder::Active().GetIntegers(name, out);
}

void GetFloatv(GLenum name, GLfloat* out) {
    Record("glGetFloatv", name, out);
    GLRecorder::Active().GetFloats(name, out);
}

// Writes a single value, unlike glGetIntegerv here, which writes as many as the script holds.
void GetProgramivARB(GLenum target, GLenum name, GLint* out) {
    Record("glGetProgramivARB", target, name, out);
    *out = GLRecorder::Active().GetProgramLimit(target, name);
}

void GetQueryivARB(GLenum target, GLenum name, GLint* out) {
    Record("glGetQueryivARB", target, name, out);
    *out = target == GL_SAMPLES_PASSED_ARB && name == GL_QUERY_COUNTER_BITS_ARB
               ? GLRecorder::Active().GetQueryCounterBits()
               : 0;
}

// A query without a scripted result reads 0 for its availability too, so code that loops until the
// result is available needs SetQueryResult first.
void GetQueryObjectuivARB(GLuint query, GLenum name, GLuint* out) {
    Record("glGetQueryObjectuivARB", query, name, out);
    *out = GLRecorder::Active().GetQueryObject(query, name);
}

// Answers from the same map as glGetIntegerv, which is why SetInteger scripts the bump parameters
// as well.
void GetTexBumpParameterivATI(GLenum name, GLint* out) {
    Record("glGetTexBumpParameterivATI", name, out);
    GLRecorder::Active().GetIntegers(name, out);
}

// The generators of GL names, one per kind.
template <typename Tag>
void GenerateNames(GLsizei count, GLuint* names) {
    Record(Tag::kName, count, names);
    // All kinds of names draw on the recorder's one counter: a texture made first gets 1 and a
    // buffer made next gets 2. A count of zero or less writes nothing.
    for (GLsizei i = 0; i < count; ++i) names[i] = GLRecorder::Active().NextName();
}

// Buffer stores: the size of the store a target's mapping holds, and the mapping itself.
void BufferDataARB(GLenum target, GLsizeiptrARB size, const void* data, GLenum usage) {
    Record("glBufferDataARB", target, size, data, usage);
    // The size is kept per target, not per buffer name: binding another buffer to the target
    // leaves it as it is until the next glBufferDataARB. The data itself is not copied.
    GLRecorder::Active().SetBoundBufferSize(target, static_cast<size_t>(size));
}

void* MapBufferARB(GLenum target, GLenum access) {
    Record("glMapBufferARB", target, access);
    return GLRecorder::Active().Map(target);
}

GLboolean UnmapBufferARB(GLenum target) {
    Record("glUnmapBufferARB", target);
    // Unmapping does not clear the scratch block, so a test can still read the written bytes
    // through MappedBytes afterwards.
    return GLRecorder::Active().Unmap() ? GL_TRUE : GL_FALSE;
}

GLenum CheckFramebufferStatusEXT(GLenum target) {
    Record("glCheckFramebufferStatusEXT", target);
    return GLRecorder::Active().GetFramebufferStatus();
}

// GLX: the display and context are opaque here.
int MakeCurrent(_XDisplay* display, unsigned long drawable, __GLXcontextRec* context) {
    // The display and context are writable pointers and would print as "out"; wrapping them in
    // GLPtr makes them read "ptr" or "null".
    Record("glXMakeCurrent", GLPtr{display == nullptr}, drawable, GLPtr{context == nullptr});
    return GLRecorder::Active().IsMakeCurrentFailing() ? 0 : 1;
}

void SwapBuffers(_XDisplay* display, unsigned long drawable) {
    Record("glXSwapBuffers", GLPtr{display == nullptr}, drawable);
}

void SwapIntervalEXT(_XDisplay* display, unsigned long drawable, int interval) {
    Record("glXSwapIntervalEXT", GLPtr{display == nullptr}, drawable, interval);
}

int SwapIntervalMESA(unsigned int interval) {
    Record("glXSwapIntervalMESA", interval);
    // Zero is this function's success code, unlike glXMakeCurrent, where zero means failure.
    return 0;
}

// The functions glXGetProcAddressARB hands out, by name.
const std::map<std::string, GFXGLProc>& ExtensionFunctions() {
    // Built once at the first lookup and shared by all later recorders. The casts to GFXGLProc
    // erase the signatures, so each pointer must be cast back to its own type before it is called.
    static const std::map<std::string, GFXGLProc> functions = [] {
        std::map<std::string, GFXGLProc> table;
#define Q3V_RECORDING_EXTENSION(type, name) \
    table[#name] = reinterpret_cast<GFXGLProc>(&Recording<Tag_##name, type>::Call);
        // The plain recordings go in first and the functions below then replace some of them under
        // the same key. In the other order the plain ones would win, and glGenBuffersARB, for
        // instance, would write no names.
        Q3V_GL_EXTENSION_FUNCTIONS(Q3V_RECORDING_EXTENSION)
#undef Q3V_RECORDING_EXTENSION
        table["glGetProgramivARB"] = reinterpret_cast<GFXGLProc>(&GetProgramivARB);
        table["glGetQueryivARB"] = reinterpret_cast<GFXGLProc>(&GetQueryivARB);
        table["glGetQueryObjectuivARB"] = reinterpret_cast<GFXGLProc>(&GetQueryObjectuivARB);
        table["glGetTexBumpParameterivATI"] = reinterpret_cast<GFXGLProc>(&GetTexBumpParameterivATI);
        table["glGenBuffersARB"] = reinterpret_cast<GFXGLProc>(&GenerateNames<Tag_glGenBuffersARB>);
        table["glGenProgramsARB"] = reinterpret_cast<GFXGLProc>(&GenerateNames<Tag_glGenProgramsARB>);
        table["glGenQueriesARB"] = reinterpret_cast<GFXGLProc>(&GenerateNames<Tag_glGenQueriesARB>);
        table["glGenFramebuffersEXT"] = reinterpret_cast<GFXGLProc>(&GenerateNames<Tag_glGenFramebuffersEXT>);
        table["glGenRenderbuffersEXT"] = reinterpret_cast<GFXGLProc>(&GenerateNames<Tag_glGenRenderbuffersEXT>);
        table["glCheckFramebufferStatusEXT"] = reinterpret_cast<GFXGLProc>(&CheckFramebufferStatusEXT);
        table["glBufferDataARB"] = reinterpret_cast<GFXGLProc>(&BufferDataARB);
        table["glMapBufferARB"] = reinterpret_cast<GFXGLProc>(&MapBufferARB);
        table["glUnmapBufferARB"] = reinterpret_cast<GFXGLProc>(&UnmapBufferARB);
        table["glXSwapIntervalEXT"] = reinterpret_cast<GFXGLProc>(&SwapIntervalEXT);
        table["glXSwapIntervalMESA"] = reinterpret_cast<GFXGLProc>(&SwapIntervalMESA);
        return table;
    }();
    return functions;
}

GFXGLProc GetProcAddress(const GLubyte* name) {
    // A null name is treated as empty text, since a std::string cannot be built from null.
    const std::string text = name != nullptr ? reinterpret_cast<const char*>(name) : "";
    // The lookup is recorded before it is decided, so requests for removed or unknown names show
    // in the log too.
    Record("glXGetProcAddressARB", GLText{text});
    if (GLRecorder::Active().IsEntryPointRemoved(text)) return nullptr;
    const auto found = ExtensionFunctions().find(text);
    return found == ExtensionFunctions().end() ? nullptr : found->second;
}

// The library's core and GLX functions.
const GFXGLEntryPoints& RecordingLibrary() {
    static const GFXGLEntryPoints library = [] {
        GFXGLEntryPoints table = {};
// The member's own type picks the matching Recording, so the assignment needs no cast and a wrong
// signature would not compile.
#define Q3V_RECORDING_CORE(name) table.name = &Recording<Tag_##name, decltype(table.name)>::Call;
        // As with the extensions, the plain recordings come first and the scripted functions below
        // overwrite theirs.
        Q3V_GL_CORE_FUNCTIONS(Q3V_RECORDING_CORE)
#undef Q3V_RECORDING_CORE
        table.glGetString = &GetString;
        table.glGetIntegerv = &GetIntegerv;
        table.glGetFloatv = &GetFloatv;
        table.glGenTextures = &GenerateNames<Tag_glGenTextures>;
        table.glXGetProcAddressARB = &GetProcAddress;
        table.glXMakeCurrent = &MakeCurrent;
        table.glXSwapBuffers = &SwapBuffers;
        return table;
    }();
    return library;
}

// Every extension the device's detection tests, as the out-of-the-box extension list.
const char* const kExtensions =
    "GL_ARB_multitexture GL_ARB_texture_env_combine GL_ARB_texture_env_add GL_EXT_draw_range_elements "
    "GL_EXT_texture_edge_clamp GL_ARB_texture_border_clamp GL_ARB_texture_mirrored_repeat "
    "GL_ARB_texture_compression GL_EXT_texture_compression_s3tc GL_EXT_bgra GL_APPLE_packed_pixels "
    "GL_EXT_texture3D GL_ARB_texture_cube_map GL_ARB_texture_rectangle GL_EXT_texture_lod_bias "
    "GL_ARB_pixel_buffer_object GL_ARB_vertex_buffer_object GL_ARB_vertex_program GL_ARB_fragment_program "
    "GL_EXT_gpu_program_parameters GL_ARB_depth_texture GL_ARB_shadow GL_ARB_fragment_program_shadow "
    "GL_SGIS_generate_mipmap GL_EXT_framebuffer_object GL_EXT_framebuffer_blit GL_EXT_texture_filter_anisotropic "
    "GL_ARB_occlusion_query GL_ARB_draw_buffers GL_EXT_blend_func_separate GL_ARB_texture_float "
    "GL_ARB_texture_env_crossbar GL_ATI_envmap_bumpmap NVX_gpu_memory_info GL_ATI_meminfo "
    "GL_AMD_performance_monitor";

}  // namespace

// --- Recorder ---

GLRecorder::GLRecorder() {
    m_strings[GL_VENDOR] = "Recording Vendor";
    m_strings[GL_RENDERER] = "GL Recorder";
    m_strings[GL_VERSION] = "2.1 Recording";
    m_strings[GL_EXTENSIONS] = kExtensions;
    const std::pair<GLenum, GLint> integers[] = {
        {GL_RED_BITS, 8},
        {GL_GREEN_BITS, 8},
        {GL_BLUE_BITS, 8},
        {GL_ALPHA_BITS, 8},
        {GL_DEPTH_BITS, 24},
        {GL_STENCIL_BITS, 8},
        {GL_MAX_TEXTURE_UNITS_ARB, 4},
        {GL_MAX_DRAW_BUFFERS_ARB, 4},
        {GL_MAX_LIGHTS, 8},
        {GL_MAX_TEXTURE_SIZE, 4096},
        {GL_POINT_SIZE_MAX, 64},
        {GL_MAX_ELEMENTS_VERTICES, 65536},
        {GL_MAX_ELEMENTS_INDICES, 65536},
        {GL_MAX_3D_TEXTURE_SIZE, 256},
        {GL_MAX_CUBE_MAP_TEXTURE_SIZE, 2048},
        {GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, 4096},
        {GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, 16},
        {GL_MAX_TEXTURE_COORDS_ARB, 8},
        {GL_MAX_TEXTURE_IMAGE_UNITS_ARB, 16},
        {GL_BUMP_NUM_TEX_UNITS_ATI, 2},
    };
    for (const auto& entry : integers) m_integers[entry.first] = {entry.second};
    // Two values, to match the GL_BUMP_NUM_TEX_UNITS_ATI of 2 above; change the two together.
    m_integers[GL_BUMP_TEX_UNITS_ATI] = {static_cast<GLint>(GL_TEXTURE0), static_cast<GLint>(GL_TEXTURE1)};
    m_floats[GL_MAX_TEXTURE_LOD_BIAS] = {4.0f};
    m_floats[GL_LINE_WIDTH_RANGE] = {1.0f, 8.0f};
    const std::pair<GLenum, GLint> vertexLimits[] = {
        {GL_MAX_PROGRAM_INSTRUCTIONS_ARB, 256},      {GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB, 256},
        {GL_MAX_PROGRAM_TEMPORARIES_ARB, 32},        {GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB, 32},
        {GL_MAX_PROGRAM_PARAMETERS_ARB, 256},        {GL_MAX_PROGRAM_NATIVE_PARAMETERS_ARB, 256},
        {GL_MAX_PROGRAM_ADDRESS_REGISTERS_ARB, 1},   {GL_MAX_PROGRAM_NATIVE_ADDRESS_REGISTERS_ARB, 1},
        {GL_MAX_PROGRAM_ATTRIBS_ARB, 16},            {GL_MAX_PROGRAM_NATIVE_ATTRIBS_ARB, 16},
        {GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB, 256},  {GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, 256},
    };
    // These limits are the same for both program targets, so each entry is stored under two keys.
    for (const auto& entry : vertexLimits) {
        m_programLimits[{GL_VERTEX_PROGRAM_ARB, entry.first}] = entry.second;
        m_programLimits[{GL_FRAGMENT_PROGRAM_ARB, entry.first}] = entry.second;
    }
    // Stored for the fragment target alone; asked of the vertex target, these names are unknown
    // and read 0.
    const std::pair<GLenum, GLint> fragmentLimits[] = {
        {GL_MAX_PROGRAM_TEX_INSTRUCTIONS_ARB, 64},  {GL_MAX_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB, 64},
        {GL_MAX_PROGRAM_TEX_INDIRECTIONS_ARB, 4},   {GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB, 4},
        {GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB, 128}, {GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB, 128},
    };
    for (const auto& entry : fragmentLimits) m_programLimits[{GL_FRAGMENT_PROGRAM_ARB, entry.first}] = entry.second;
    // Every program text compiles, within the native limits.
    m_integers[GL_PROGRAM_ERROR_POSITION_ARB] = {-1};
    m_programLimits[{GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB}] = 1;
    m_programLimits[{GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB}] = 1;

    // The order matters: the load looks functions up through the recording library, and those
    // lookups are recorded through Active(), so both the active recorder and the library must be
    // set first. The lookups stay in the log, so a test that compares the whole log calls
    // ClearCalls before it starts.
    s_active = this;
    Nalvora::EngineCore::SetGLLibraryForTests(&RecordingLibrary());
    Load();
}

// The active pointer goes last, after the table has stopped pointing at functions that use it.
GLRecorder::~GLRecorder() {
    Nalvora::EngineCore::SetGLLibraryForTests(nullptr);
    // Nothing may call into a recorder that is gone.
    g_gl = GFXGLEntryPoints();
    s_active = nullptr;
}

// Valid only while a recorder lives; there is no check for null.
GLRecorder& GLRecorder::Active() { return *s_active; }

void GLRecorder::Load() {
    // The core functions come first because glXGetProcAddressARB, which hands out the extension
    // functions, is loaded with them.
    GFXDevice::LoadGLEntryPoints(0);
    GFXDevice::LoadGLExtensionEntryPoints(0);
}

// Replaces the whole text: for GL_EXTENSIONS, pass the complete list, not just the extension to
// add.
void GLRecorder::SetString(GLenum name, const std::string& text) { m_strings[name] = text; }

// A query copies all of these values to the caller, so give no more than the engine's variable for
// that name can hold. An empty list reads as a single 0.
void GLRecorder::SetInteger(GLenum name, std::vector<GLint> values) { m_integers[name] = std::move(values); }

void GLRecorder::SetFloat(GLenum name, std::vector<GLfloat> values) { m_floats[name] = std::move(values); }

void GLRecorder::SetProgramLimit(GLenum target, GLenum name, GLint value) { m_programLimits[{target, name}] = value; }

void GLRecorder::SetQueryCounterBits(GLint bits) { m_queryCounterBits = bits; }

void GLRecorder::RemoveEntryPoint(const std::string& name) { m_removedEntryPoints.push_back(name); }

// Erases every copy of the name, so one call undoes any number of RemoveEntryPoint calls for it.
void GLRecorder::RestoreEntryPoint(const std::string& name) {
    m_removedEntryPoints.erase(std::remove(m_removedEntryPoints.begin(), m_removedEntryPoints.end(), name),
                               m_removedEntryPoints.end());
}

// Adds to the names still waiting and keeps their order. Duplicates are not filtered, so a test
// can have the same name handed out twice.
void GLRecorder::HandOutNames(std::vector<GLuint> names) {
    m_namesToHandOut.insert(m_namesToHandOut.end(), names.begin(), names.end());
}

std::vector<std::string> GLRecorder::CallsNamed(const std::string& name) const {
    std::vector<std::string> calls;
    // The parenthesis makes the match exact: "glEnable(" does not find "glEnableClientState(...)".
    const std::string prefix = name + "(";
    for (const std::string& call : m_calls) {
        if (call.compare(0, prefix.size(), prefix) == 0) calls.push_back(call);
    }
    return calls;
}

size_t GLRecorder::CountCalls(const std::string& name) const { return CallsNamed(name).size(); }

const char* GLRecorder::GetString(GLenum name) const {
    const auto found = m_strings.find(name);
    return found == m_strings.end() ? nullptr : found->second.c_str();
}

// Writes every scripted value, so GL_BUMP_TEX_UNITS_ATI fills two integers out of the box; an
// unknown name writes exactly one 0, so the output never keeps an old value in its first place.
void GLRecorder::GetIntegers(GLenum name, GLint* out) const {
    const auto found = m_integers.find(name);
    if (found == m_integers.end() || found->second.empty()) {
        out[0] = 0;
        return;
    }
    std::copy(found->second.begin(), found->second.end(), out);
}

// Works like GetIntegers: GL_LINE_WIDTH_RANGE writes 1 and 8, an unknown name a single 0.
void GLRecorder::GetFloats(GLenum name, GLfloat* out) const {
    const auto found = m_floats.find(name);
    if (found == m_floats.end() || found->second.empty()) {
        out[0] = 0.0f;
        return;
    }
    std::copy(found->second.begin(), found->second.end(), out);
}

GLint GLRecorder::GetProgramLimit(GLenum target, GLenum name) const {
    const auto found = m_programLimits.find({target, name});
    return found == m_programLimits.end() ? 0 : found->second;
}

bool GLRecorder::IsEntryPointRemoved(const std::string& name) const {
    return std::find(m_removedEntryPoints.begin(), m_removedEntryPoints.end(), name) != m_removedEntryPoints.end();
}

bool GLRecorder::FindInWatchedBlock(const void* pointer, size_t& offset) const {
    const uint8_t* at = static_cast<const uint8_t*>(pointer);
    // The end counts as inside: in a block of 16 bytes, base + 16 gives offset 16 and base + 17
    // gives false. Without a watched block the base is null and nothing matches. The offset is
    // left untouched on false.
    if (m_watchedBase == nullptr || at == nullptr || at < m_watchedBase || at > m_watchedBase + m_watchedSize) {
        return false;
    }
    offset = static_cast<size_t>(at - m_watchedBase);
    return true;
}

void* GLRecorder::Map(GLenum target) {
    // Leaves the scratch block alone, so MappedBytes still shows the last mapping that was
    // answered.
    if (!m_answerMappings) return nullptr;
    const auto found = m_boundBufferSizes.find(target);
    // One scratch block serves all targets: each mapping zeroes and may move it, so an earlier
    // mapping's pointer must no longer be used. A target without a known size gets zero bytes, and
    // the address returned then is just a non-null mark that must not be written through.
    m_mapped.assign(found == m_boundBufferSizes.end() ? 0 : found->second, 0);
    // A mapping of no bytes is still an address.
    return m_mapped.empty() ? static_cast<void*>(&m_mapped) : m_mapped.data();
}

// After HandOutNames({7, 3}) the calls give 7, 3 and then 8. Deleted names are not reused, since
// the deleting functions only record their call.
GLuint GLRecorder::NextName() {
    GLuint name;
    if (!m_namesToHandOut.empty()) {
        name = m_namesToHandOut.front();
        m_namesToHandOut.erase(m_namesToHandOut.begin());
    } else {
        name = m_largestName + 1;
    }
    // Taking the maximum keeps a small scripted name from lowering the counter: in that example
    // the 3 leaves it at 7, so counting goes on at 8 and not at 4.
    m_largestName = std::max(m_largestName, name);
    return name;
}

}  // namespace GLTestSupport
