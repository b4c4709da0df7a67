// Test support for the graphics code: an X server of the test's own with OpenGL (Xvfb and Mesa's llvmpipe), a
// recording OpenGL library behind the engine's entry-point table, and a scripted window-system layer behind the
// graphic device's X11, GLX-window and video-mode calls.
//
// Each of the three stands in for the real thing while it lives and gives it back when destroyed; one of each at a
// time, on the main thread. No header of the X libraries is included here (their macros break GoogleTest), so test
// files may include this one in any order.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

struct _XDisplay;

namespace GLTestSupport {

// ---------------------------------------------------------------------------------------------------------------
// An X server with OpenGL
// ---------------------------------------------------------------------------------------------------------------

// Xvfb on a free display number (1280 x 1024, 24 bits, no video-mode extension, never reset), made the process's
// DISPLAY until destruction, with llvmpipe rendering on the calling thread (LP_NUM_THREADS=0) and Mesa's driver
// kept loaded until the process ends. It keeps one connection of its own, through which the tests make windows
// and read what the screen shows.
class XvfbDisplay {
public:
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 1024;

    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Starts the server, connects to it and sets DISPLAY; false when any of it fails.
    bool Start();
    const std::string& GetName() const { return m_name; }
    _XDisplay* GetConnection() const { return m_connection; }

    // The windows whose parent is the root window, in stacking order.
    std::vector<unsigned long> ListTopWindows() const;
    // Width and height of a window; false when it does not exist.
    bool GetWindowSize(unsigned long window, int& width, int& height) const;
    // Makes a window of the root window's visual (the way the player makes its own), maps it and waits until it
    // is viewable; 0 on failure. DestroyWindow takes it away.
    unsigned long CreateWindow(int width, int height) const;
    void DestroyWindow(unsigned long window) const;
    // Maps a window made elsewhere and waits until it is viewable.
    bool MapWindow(unsigned long window) const;
    // The colour 0xRRGGBB of one pixel of a viewable window, read with XGetImage.
    bool ReadPixel(unsigned long window, int x, int y, uint32_t& rgb) const;

private:
    struct Server;
    std::unique_ptr<Server> m_server;
    std::string m_name;
    _XDisplay* m_connection = nullptr;
    std::string m_savedDisplay;
    bool m_hadDisplay = false;
    std::string m_savedThreads;
    bool m_hadThreads = false;
};

// ---------------------------------------------------------------------------------------------------------------
// The text of recorded OpenGL calls
// ---------------------------------------------------------------------------------------------------------------

// Argument kinds of a call's text besides plain numbers.
struct GLFloats {  // a float array argument, "[1, 0.5, 0, 1]"
    std::vector<float> values;
};
struct GLInts {  // an integer array argument, "[1, 2]"
    std::vector<long long> values;
};
struct GLOut {};  // an output pointer the driver writes, "out"
struct GLPtr {    // any other pointer, "ptr" or "null"
    bool isNull;
};
struct GLText {  // a name passed as text (glXGetProcAddressARB), "glActiveTextureARB"
    std::string text;
};
struct GLAt {  // a pointer into the block the recorder watches (GLRecorder::WatchBlock), "@offset"
    size_t offset;
};

namespace detail {
void AppendSigned(std::string& text, long long value);
void AppendUnsigned(std::string& text, unsigned long long value);
void AppendFloat(std::string& text, double value);
void Append(std::string& text, const GLFloats& value);
void Append(std::string& text, const GLInts& value);
void Append(std::string& text, GLOut);
void Append(std::string& text, GLPtr value);
void Append(std::string& text, const GLText& value);
void Append(std::string& text, GLAt value);
template <typename T>
void Append(std::string& text, T value) {
    if constexpr (std::is_floating_point<T>::value) {
        AppendFloat(text, value);
    } else if constexpr (std::is_integral<T>::value && std::is_signed<T>::value) {
        AppendSigned(text, value);
    } else {
        static_assert(std::is_integral<T>::value || std::is_enum<T>::value, "a number, or a GL argument kind");
        AppendUnsigned(text, static_cast<unsigned long long>(value));
    }
}
}  // namespace detail

// The text a call is recorded as: the name, then the arguments in parentheses separated by ", ". Integers print
// in decimal below 0x100 (and when negative) and as 0x%04X from there on, whatever their C++ type, so that an
// enumerant reads as one and GLCall needs no casts (GL's constants are plain int literals while its parameters
// are unsigned); floats print with "%g". So GLCall("glEnable", GL_BLEND) is "glEnable(0x0BE2)" and
// GLCall("glViewport", 0, 0, 64, 480) is "glViewport(0, 0, 64, 0x01E0)".
template <typename... Args>
std::string GLCall(const char* name, const Args&... args) {
    std::string text = name;
    text += '(';
    bool first = true;
    auto add = [&](const auto& argument) {
        if (!first) text += ", ";
        first = false;
        detail::Append(text, argument);
    };
    (add(args), ...);
    (void)add;  // unused for a call without arguments
    text += ')';
    return text;
}

// ---------------------------------------------------------------------------------------------------------------
// A recording OpenGL library
// ---------------------------------------------------------------------------------------------------------------

// The library the engine's entry-point table is loaded from while it lives (the linked one comes back at
// destruction, and the table is cleared). Every call of every function is logged as GLCall would write it; pointer
// arguments print as arrays where their size is known (4 floats, 16 for glLoadMatrixf and glMultMatrixf, 4
// integers, n names after a count n), "out" where the driver writes, "@offset" where they point into the watched
// block, else "ptr"/"null".
//
// Its answers are scripted. Out of the box it is a hardware driver: vendor "Recording Vendor", renderer "GL
// Recorder", version "2.1 Recording", every extension the device tests, 4 texture units and modest limits (see
// the constructor), and every program text compiles within the native limits; each setter changes one answer,
// an integer the script does not know reads 0. GL names (textures, buffers, programs, queries, frame buffers,
// render buffers) come from HandOutNames first, then count up from 1 past the largest handed out so far.
class GLRecorder {
public:
    // Also loads the engine's table, as the window creation does.
    GLRecorder();
    ~GLRecorder();
    GLRecorder(const GLRecorder&) = delete;
    GLRecorder& operator=(const GLRecorder&) = delete;

    // --- What the driver answers ---
    void SetString(GLenum name, const std::string& text);  // glGetString; GL_EXTENSIONS is the extension list
    void SetInteger(GLenum name, std::vector<GLint> values);  // glGetIntegerv (and GL_BUMP_* of the ATI queries)
    void SetFloat(GLenum name, std::vector<GLfloat> values);  // glGetFloatv
    void SetProgramLimit(GLenum target, GLenum name, GLint value);  // glGetProgramivARB
    void SetQueryCounterBits(GLint bits);  // glGetQueryivARB(GL_SAMPLES_PASSED_ARB, GL_QUERY_COUNTER_BITS_ARB)
    // glGetQueryObjectuivARB of the query: GL_QUERY_RESULT_AVAILABLE_ARB and GL_QUERY_RESULT_ARB answer these
    // (a query without an answer: not available, 0 samples).
    void SetQueryResult(GLuint query, bool available, GLuint samples) { m_queryResults[query] = {available, samples}; }
    // glXGetProcAddressARB answers null for the name (the next Load shows it); RestoreEntryPoint undoes it.
    void RemoveEntryPoint(const std::string& name);
    void RestoreEntryPoint(const std::string& name);
    void HandOutNames(std::vector<GLuint> names);
    // glCheckFramebufferStatusEXT answers this (GL_FRAMEBUFFER_COMPLETE_EXT out of the box).
    void SetFramebufferStatus(GLenum status) { m_framebufferStatus = status; }
    GLenum GetFramebufferStatus() const { return m_framebufferStatus; }
    // glXMakeCurrent answers False while set.
    void FailMakeCurrent(bool fail) { m_failMakeCurrent = fail; }
    // glMapBufferARB answers a scratch block of the bound buffer's size (and glUnmapBufferARB GL_TRUE) while set;
    // otherwise it answers null, as a driver that cannot map. The bytes written there are kept (MappedBytes).
    void AnswerMappings(bool answer) { m_answerMappings = answer; }
    const std::vector<uint8_t>& MappedBytes() const { return m_mapped; }
    // Pointer arguments from base up to base + size (included) print as "@offset" from base.
    void WatchBlock(const void* base, size_t size) {
        m_watchedBase = static_cast<const uint8_t*>(base);
        m_watchedSize = size;
    }
    // Loads the engine's table again (after a change of entry points).
    void Load();

    // --- What the engine called ---
    const std::vector<std::string>& Calls() const { return m_calls; }
    std::vector<std::string> CallsNamed(const std::string& name) const;
    size_t CountCalls(const std::string& name) const;
    void ClearCalls() { m_calls.clear(); }

    // --- For the recording functions ---
    static GLRecorder& Active();
    void Record(std::string call) { m_calls.push_back(std::move(call)); }
    const char* GetString(GLenum name) const;
    // Copies the scripted values (at least one, 0 when unknown) to the output.
    void GetIntegers(GLenum name, GLint* out) const;
    void GetFloats(GLenum name, GLfloat* out) const;
    GLint GetProgramLimit(GLenum target, GLenum name) const;
    GLint GetQueryCounterBits() const { return m_queryCounterBits; }
    GLuint GetQueryObject(GLuint query, GLenum name) const {
        const auto found = m_queryResults.find(query);
        if (found == m_queryResults.end()) return 0;
        return name == GL_QUERY_RESULT_AVAILABLE_ARB ? (found->second.first ? 1u : 0u) : found->second.second;
    }
    bool IsEntryPointRemoved(const std::string& name) const;
    GLuint NextName();
    bool IsMakeCurrentFailing() const { return m_failMakeCurrent; }
    // The offset of a pointer into the watched block, or false.
    bool FindInWatchedBlock(const void* pointer, size_t& offset) const;
    // glBufferDataARB's size of the buffer bound to a target is what a mapping of that target holds.
    void SetBoundBufferSize(GLenum target, size_t size) { m_boundBufferSizes[target] = size; }
    void* Map(GLenum target);
    bool Unmap() const { return m_answerMappings; }

private:
    std::vector<std::string> m_calls;
    std::map<GLenum, std::string> m_strings;
    std::map<GLenum, std::vector<GLint>> m_integers;
    std::map<GLenum, std::vector<GLfloat>> m_floats;
    std::map<std::pair<GLenum, GLenum>, GLint> m_programLimits;
    GLint m_queryCounterBits = 32;
    std::map<GLuint, std::pair<bool, GLuint>> m_queryResults;
    std::vector<std::string> m_removedEntryPoints;
    std::vector<GLuint> m_namesToHandOut;
    GLuint m_largestName = 0;
    bool m_failMakeCurrent = false;
    GLenum m_framebufferStatus = GL_FRAMEBUFFER_COMPLETE_EXT;
    bool m_answerMappings = false;
    std::vector<uint8_t> m_mapped;
    std::map<GLenum, size_t> m_boundBufferSizes;
    const uint8_t* m_watchedBase = nullptr;
    size_t m_watchedSize = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// A scripted window-system layer
// ---------------------------------------------------------------------------------------------------------------

// The graphic device's X11, GLX-window and video-mode table while it lives (the X libraries come back at
// destruction). Out of the box: display ":9" opens, the screen is 1280 x 1024 without the video-mode extension, a
// 24-bit visual is found, windows, colormaps and contexts are made, and no GLX extension is offered. Each setter
// changes one answer; the objects made and released are counted so that a test can see nothing is left behind.
class XScript {
public:
    struct Window {
        unsigned long id;
        unsigned long parent;
        int width;
        int height;
        bool overrideRedirect;
        std::string name;
        bool destroyed;
        bool mapped;  // by XMapRaised, until XUnmapWindow
    };
    struct Mode {
        int width;
        int height;
        int dotClock;  // kHz
        int htotal;
        int vtotal;
    };

    XScript();
    ~XScript();
    XScript(const XScript&) = delete;
    XScript& operator=(const XScript&) = delete;

    // --- What the server answers ---
    // XOpenDisplay answers null; XDisplayName answers the name.
    void FailOpenDisplay(const std::string& displayName);
    void FailVisual();  // glXChooseVisual answers null
    void SetScreenSize(int width, int height);
    // The video-mode extension with these mode lines, the current one first.
    void SetVideoModes(std::vector<Mode> modes);
    void FailModeLine();  // the extension is there but its current mode line cannot be read
    // The video mode of that size becomes the current one (added first when the server lists none such), as if
    // another program had switched it.
    void SetCurrentMode(int width, int height);
    // glXCreateContext answers null for its n-th call (1: the main context, 2: the shared one, made at the first
    // switch to full screen).
    void FailContext(int call);
    // The server reports an X error for the next call of that name (it reaches the error handler at the next
    // XSync).
    void RaiseErrorOn(const std::string& call);
    // The connection to the server is lost within the next call of that name: the engine hears of it there
    // (OnDisplayLost), as the application's X I/O error handler tells it. The destructor forgets the loss.
    void LoseConnectionIn(const std::string& call);
    void SetGLXExtensions(const std::string& list);
    // The window (one the device did not make, such as a host's) has the name as its _NET_WM_NAME.
    void NameForeignWindow(unsigned long id, const std::string& name);
    // Another client resizes a window the device made: the window takes the size and reports it in a configure
    // event, which XCheckTypedWindowEvent hands out (as it does the device's own resizes).
    void ResizeWindow(unsigned long id, int width, int height);

    // --- What the device made and released ---
    const std::vector<std::string>& Calls() const { return m_calls; }
    size_t CountCalls(const std::string& name) const;
    const std::vector<Window>& Windows() const { return m_windows; }
    const Window* FindWindow(unsigned long id) const;
    // The sizes XF86VidModeSwitchToMode switched to, in order (each also becomes the current mode).
    const std::vector<Mode>& SwitchedModes() const { return m_switchedModes; }
    // Displays, contexts and colormaps made and not yet released, and windows not destroyed.
    int OpenDisplays() const { return m_openDisplays; }
    int LiveContexts() const { return m_liveContexts; }
    // The context the last glXCreateContext shared objects with (null: none).
    const void* LastShareList() const { return m_lastShareList; }
    // The calls of the GL library's window-system functions made while no window-system call was marked under way
    // (RunWindowSystemCall), by name.
    const std::vector<std::string>& UnmarkedGLXCalls() const { return m_unmarkedGLXCalls; }
    int LiveColormaps() const { return m_liveColormaps; }
    int LiveWindows() const;
    _XDisplay* GetDisplay() const;
    // Pointer cursors: a font cursor's id is kFontCursorBase + its shape, the pixmap cursors' ids start at
    // kPixmapCursorBase; the cursors defined on windows, in order, and those made and not yet freed.
    static constexpr unsigned long kFontCursorBase = 0x300000;
    static constexpr unsigned long kPixmapCursorBase = 0x380000;
    const std::vector<unsigned long>& DefinedCursors() const { return m_definedCursors; }
    int LiveCursors() const { return m_liveCursors; }

    // --- For the scripted functions ---
    static XScript& Active();

private:
    friend struct XScriptFunctions;
    std::vector<std::string> m_calls;
    std::string m_failedDisplayName;
    bool m_failOpen = false;
    bool m_failVisual = false;
    int m_screenWidth = 1280;
    int m_screenHeight = 1024;
    bool m_videoModeExtension = false;
    bool m_failModeLine = false;
    std::vector<Mode> m_modes;
    int m_failContextCall = 0;
    int m_contextCalls = 0;
    const void* m_lastShareList = nullptr;
    std::vector<std::string> m_errorCalls;
    bool m_errorPending = false;
    std::string m_losingCall;
    bool m_lostConnection = false;
    std::vector<std::string> m_unmarkedGLXCalls;
    std::string m_glxExtensions;
    std::vector<std::pair<unsigned long, std::string>> m_foreignNames;
    std::vector<std::string> m_atomNames;
    struct Resize {
        unsigned long window;
        int width;
        int height;
    };
    std::vector<Resize> m_resizes;  // configure events not read yet
    std::vector<Window> m_windows;
    std::vector<Mode> m_switchedModes;
    int m_openDisplays = 0;
    int m_liveContexts = 0;
    int m_liveColormaps = 0;
    std::vector<unsigned long> m_definedCursors;
    int m_liveCursors = 0;
    unsigned long m_nextPixmap = 0x390000;
    unsigned long m_nextPixmapCursor = kPixmapCursorBase;
};

}  // namespace GLTestSupport
