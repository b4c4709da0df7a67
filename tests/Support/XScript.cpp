// The scripted window-system layer: a stand-in for each function of the device's X table, answering from the
// script and counting what is made and released.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceX11.h"
#include "Support/GLTestSupport.h"

#include <X11/Xatom.h>

namespace GLTestSupport {

using Nalvora::EngineCore::GFXXFunctions;

namespace {

XScript* s_active = nullptr;
// What stands for the connection: only its address is used.
char s_display[64];
// Set through SetErrorHandler and called only from Sync. It outlives a script, so the constructor
// resets it.
XErrorHandler s_errorHandler = nullptr;
// ChooseVisual hands out the address of this static, which is not in s_blocks, so passing it to
// Free does nothing.
XVisualInfo s_visual;
// Mode line arrays handed out, freed by XFree.
std::vector<void*> s_blocks;

// Lies outside the ids given to made windows, which lets GetGeometry tell the root from them by
// value.
constexpr unsigned long kRootWindow = 0x100;
// The first window gets this id and the next ones count up from it: 0x200001, 0x200002 and so on.
constexpr unsigned long kFirstWindow = 0x200001;
// Past the predefined atoms.
constexpr Atom kFirstAtom = 0x400;

Display* FakeDisplay() { return reinterpret_cast<Display*>(s_display); }

}  // namespace

// The stand-ins, with access to the script.
struct XScriptFunctions {
    // Needs a live XScript: Active dereferences s_active without a check.
    static XScript& S() { return XScript::Active(); }
    // Logs the call first, so calls that the script then fails still count in CountCalls.
    static void Call(const char* name) {
        XScript& s = S();
        s.m_calls.push_back(name);
        const auto error = std::find(s.m_errorCalls.begin(), s.m_errorCalls.end(), name);
        if (error != s.m_errorCalls.end()) {
            // Takes out one entry only: a name queued twice by RaiseErrorOn gives errors on two
            // calls.
            s.m_errorCalls.erase(error);
            // Only a flag, as X errors arrive later than the call that caused them; Sync delivers
            // it. Two errors raised before one Sync become a single event.
            s.m_errorPending = true;
        }
        if (!s.m_losingCall.empty() && s.m_losingCall == name) {
            // Cleared before the loss is reported, so the same name does not report a second loss.
            s.m_losingCall.clear();
            // Remembered for the destructor, which has to undo the process-wide loss state for the
            // next test.
            s.m_lostConnection = true;
            Nalvora::EngineCore::OnDisplayLost();
        }
    }
    // A call of the GL library's window-system functions.
    static void CallGLX(const char* name) {
        // Notes GLX calls made while the device has not marked a window-system call as under way,
        // so that a test can check the list is empty.
        if (!Nalvora::EngineCore::IsWindowSystemCallUnderWay()) S().m_unmarkedGLXCalls.push_back(name);
        Call(name);
    }

    static Display* OpenDisplay(const char*) {
        Call("XOpenDisplay");
        // Leaves before the count is raised, so m_openDisplays holds successful opens only.
        if (S().m_failOpen) return nullptr;
        ++S().m_openDisplays;
        return FakeDisplay();
    }
    static int CloseDisplay(Display*) {
        Call("XCloseDisplay");
        // Back at zero once each open has had its close; a surplus close makes it negative.
        --S().m_openDisplays;
        return 0;
    }
    static char* DisplayName(const char*) {
        Call("XDisplayName");
        // The cast only fits Xlib's signature. The text belongs to the script, so the caller must
        // neither change nor free it.
        return const_cast<char*>(S().m_failedDisplayName.c_str());
    }
    static int ScreenOf(Display*) { return 0; }
    static Window RootOf(Display*, int) { return kRootWindow; }
    // Read from the script at each call, so a later SetScreenSize shows at once.
    static int WidthOf(Display*, int) { return S().m_screenWidth; }
    static int HeightOf(Display*, int) { return S().m_screenHeight; }
    // The one place where a queued error reaches the handler, as XSync waits for the server's
    // replies. Without a handler the error stays pending until a later Sync finds one.
    static int Sync(Display* display, Bool) {
        Call("XSync");
        if (S().m_errorPending && s_errorHandler != nullptr) {
            // Cleared before the handler runs, so one error is delivered once even if the handler
            // syncs again.
            S().m_errorPending = false;
            XErrorEvent event = {};
            event.type = 0;
            event.display = display;
            // The same code whichever call was scripted to fail; the event does not name that
            // call.
            event.error_code = BadMatch;
            s_errorHandler(display, &event);
        }
        return 0;
    }
    // Returns the handler it replaces, as XSetErrorHandler does, so the caller can put it back.
    // The first one in a script gets null.
    static XErrorHandler SetErrorHandler(XErrorHandler handler) {
        const XErrorHandler previous = s_errorHandler;
        s_errorHandler = handler;
        return previous;
    }
    static Colormap CreateColormap(Display*, Window, Visual*, int) {
        Call("XCreateColormap");
        ++S().m_liveColormaps;
        // Each colormap has this same id; only the live count tells how many exist.
        return 0x300001;
    }
    static int FreeColormap(Display*, Colormap) {
        Call("XFreeColormap");
        --S().m_liveColormaps;
        return 0;
    }
    static Window CreateWindow(Display*, Window parent, int, int, unsigned int width, unsigned int height,
                               unsigned int, int, unsigned int, Visual*, unsigned long mask,
                               XSetWindowAttributes* attributes) {
        Call("XCreateWindow");
        XScript& s = S();
        // The id comes from the list's length, which works because destroyed windows stay in the
        // list. After two windows, one of them destroyed, the next is still 0x200003.
        const unsigned long id = kFirstWindow + s.m_windows.size();
        // X reads an attribute only when its mask bit is set. Testing the mask first also keeps
        // attributes from being touched when the caller passed none.
        const bool overrideRedirect = (mask & CWOverrideRedirect) != 0 && attributes->override_redirect;
        s.m_windows.push_back(XScript::Window{id, parent, static_cast<int>(width), static_cast<int>(height),
                                              overrideRedirect, "", false, false});
        return id;
    }
    static int DestroyWindow(Display*, Window window) {
        Call("XDestroyWindow");
        for (XScript::Window& made : S().m_windows) {
            // Marked, not removed: ids stay unique and tests can still look at the window
            // afterwards.
            if (made.id == window) made.destroyed = true;
        }
        return 0;
    }
    static void SetWMNormalHints(Display*, Window, XSizeHints*) { Call("XSetWMNormalHints"); }
    // The atoms of names, in the order they were first asked for.
    static Atom InternAtom(Display*, const char* name, Bool) {
        // A name's index gives its atom: the first name asked for is 0x400, the second 0x401. The
        // only-if-exists argument is ignored, so unknown names are always added.
        std::vector<std::string>& names = S().m_atomNames;
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end()) names.push_back(name);
        // Searches again because push_back may have moved the vector's storage and made the first
        // iterator invalid.
        return kFirstAtom + static_cast<Atom>(std::find(names.begin(), names.end(), name) - names.begin());
    }
    static bool IsAtom(Atom atom, const char* name) {
        const std::vector<std::string>& names = S().m_atomNames;
        // The lower bound is tested first, since subtracting from a smaller unsigned atom would
        // wrap. Predefined atoms therefore never match a name.
        return atom >= kFirstAtom && atom - kFirstAtom < names.size() && names[atom - kFirstAtom] == name;
    }
    // A window the device made takes its _NET_WM_NAME as its name.
    static int ChangeProperty(Display*, Window window, Atom property, Atom, int, int, const unsigned char* data,
                              int count) {
        Call("XChangeProperty");
        // Other properties are logged as calls and dropped, with the same return value as a stored
        // one.
        if (!IsAtom(property, "_NET_WM_NAME")) return 1;
        for (XScript::Window& made : S().m_windows) {
            // Takes the length from count, as property data need not end in a zero byte. The new
            // text replaces the old one whatever mode was passed.
            if (made.id == window) made.name.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
        }
        return 1;
    }
    // The _NET_WM_NAME of a window the device made or of a foreign one the test named, in a block XFree takes
    // back; no other property exists.
    static int GetWindowProperty(Display* display, Window window, Atom property, long, long, Bool, Atom,
                                 Atom* type, int* format, unsigned long* count, unsigned long* after,
                                 unsigned char** data) {
        XScript& s = S();
        *type = None;
        *format = 0;
        *count = 0;
        *after = 0;
        *data = nullptr;
        // Success with type None is how Xlib reports a property that does not exist, so callers
        // must look at the type and not only at the result.
        if (!IsAtom(property, "_NET_WM_NAME")) return Success;
        const std::string* found = nullptr;
        for (const XScript::Window& made : s.m_windows) {
            // A made window that was never named still answers here, with an empty string of type
            // UTF8_STRING and not with None.
            if (made.id == window) found = &made.name;
        }
        for (const auto& foreign : s.m_foreignNames) {
            // Searched after the made windows and without stopping, so a foreign name wins over a
            // made one of the same id and the last of several names counts.
            if (foreign.first == window) found = &foreign.second;
        }
        if (found == nullptr) return Success;
        *data = reinterpret_cast<unsigned char*>(strdup(found->c_str()));
        // Registering the block is what lets Free recognise it, and lets the destructor release it
        // if the device never does.
        s_blocks.push_back(*data);
        *type = InternAtom(display, "UTF8_STRING", False);
        *format = 8;
        *count = found->size();
        return Success;
    }
    // Zero is Xlib's failure status, so a caller gets no name by this way.
    static Status GetWMName(Display*, Window, XTextProperty*) { return 0; }
    // The text as it is, as Latin-1 text, in a block XFree takes back.
    static int TextListToTextProperty(Display*, char** list, int, XICCEncodingStyle, XTextProperty* property) {
        // Only the first string of the list is converted; the count and the encoding style are not
        // looked at.
        property->value = reinterpret_cast<unsigned char*>(strdup(list[0]));
        s_blocks.push_back(property->value);
        property->encoding = XA_STRING;
        property->format = 8;
        property->nitems = std::strlen(list[0]);
        return Success;
    }
    // Fails with Xlib's error code and leaves the outputs unwritten. No list is ever handed out,
    // which is why FreeStringList has nothing to do.
    static int TextPropertyToTextList(Display*, const XTextProperty*, char***, int*) { return XNoMemory; }
    static void FreeStringList(char**) {}
    // The root window has the screen's size, a window the device made its own.
    static Status GetGeometry(Display*, Drawable drawable, Window* root, int* x, int* y, unsigned int* width,
                              unsigned int* height, unsigned int* border, unsigned int* depth) {
        XScript& s = S();
        *root = kRootWindow;
        *x = *y = 0;
        *border = 0;
        *depth = 24;
        if (drawable == kRootWindow) {
            *width = static_cast<unsigned int>(s.m_screenWidth);
            *height = static_cast<unsigned int>(s.m_screenHeight);
            return 1;
        }
        // Destroyed windows are still in the list, so they keep answering with their last size.
        const XScript::Window* made = s.FindWindow(drawable);
        // Zero tells the caller that the drawable is unknown; width and height are then not
        // written.
        if (made == nullptr) return 0;
        *width = static_cast<unsigned int>(made->width);
        *height = static_cast<unsigned int>(made->height);
        return 1;
    }
    // The new size, reported as the server would in a configure event.
    static int MoveResizeWindow(Display*, Window window, int, int, unsigned int width, unsigned int height) {
        Call("XMoveResizeWindow");
        // Stores the size and queues the configure event in one step. The position is dropped, and
        // an unknown window queues nothing.
        S().ResizeWindow(window, static_cast<int>(width), static_cast<int>(height));
        return 1;
    }
    // Always zero: scripted events can be fetched only through CheckTypedWindowEvent.
    static int EventsQueued(Display*, int) { return 0; }
    // The oldest configure event of the window not read yet.
    static Bool CheckTypedWindowEvent(Display* display, Window window, int type, XEvent* event) {
        std::vector<XScript::Resize>& resizes = S().m_resizes;
        if (type != ConfigureNotify) return False;
        // Resizes are queued in order, so the first match is the oldest. With A, B, A queued,
        // asking for B takes the middle one and leaves both of A's in order.
        for (auto resize = resizes.begin(); resize != resizes.end(); ++resize) {
            if (resize->window != window) continue;
            *event = XEvent();
            event->xconfigure.type = ConfigureNotify;
            event->xconfigure.display = display;
            event->xconfigure.window = window;
            event->xconfigure.width = resize->width;
            event->xconfigure.height = resize->height;
            // Comes after the fields are copied, since erasing makes the iterator invalid; the
            // return right after keeps the loop from using it again.
            resizes.erase(resize);
            return True;
        }
        return False;
    }
    static int Free(void* block) {
        const auto found = std::find(s_blocks.begin(), s_blocks.end(), block);
        // Pointers that were not handed out as blocks, such as the static visual, are ignored, so
        // the device may pass either kind.
        if (found != s_blocks.end()) {
            std::free(block);
            s_blocks.erase(found);
        }
        return 0;
    }
    static Bool QueryVideoModeExtension(Display*, int*, int*) {
        Call("XF86VidModeQueryExtension");
        // Present only after SetVideoModes or FailModeLine. The two integer outputs are left
        // unwritten.
        return S().m_videoModeExtension ? True : False;
    }
    static Bool GetModeLine(Display*, int, int* dotClock, XF86VidModeModeLine* line) {
        Call("XF86VidModeGetModeLine");
        XScript& s = S();
        // An empty mode list fails the same way as a scripted failure.
        if (s.m_failModeLine || s.m_modes.empty()) return False;
        // The front of the list is the current mode; SwitchToMode and SetCurrentMode keep it so.
        const XScript::Mode& mode = s.m_modes.front();
        *line = XF86VidModeModeLine();
        *dotClock = mode.dotClock;
        line->hdisplay = static_cast<unsigned short>(mode.width);
        line->vdisplay = static_cast<unsigned short>(mode.height);
        line->htotal = static_cast<unsigned short>(mode.htotal);
        line->vtotal = static_cast<unsigned short>(mode.vtotal);
        return True;
    }
    static Bool GetAllModeLines(Display*, int, int* count, XF86VidModeModeInfo*** lines) {
        Call("XF86VidModeGetAllModeLines");
        const std::vector<XScript::Mode>& modes = S().m_modes;
        // One block: the pointer array, then the records, as the library hands them out.
        const size_t pointers = sizeof(XF86VidModeModeInfo*) * modes.size();
        // The extra byte keeps the request above zero for an empty list, where calloc could return
        // null. With three modes and 8-byte pointers, the records start 24 bytes into the block.
        char* block = static_cast<char*>(std::calloc(1, pointers + sizeof(XF86VidModeModeInfo) * modes.size() + 1));
        // One entry for array and records together: a single Free of the array releases both.
        s_blocks.push_back(block);
        XF86VidModeModeInfo** list = reinterpret_cast<XF86VidModeModeInfo**>(block);
        XF86VidModeModeInfo* records = reinterpret_cast<XF86VidModeModeInfo*>(block + pointers);
        for (size_t i = 0; i < modes.size(); ++i) {
            // Only size and dot clock are filled in; the totals stay zero here and are reported by
            // GetModeLine alone.
            records[i].hdisplay = static_cast<unsigned short>(modes[i].width);
            records[i].vdisplay = static_cast<unsigned short>(modes[i].height);
            records[i].dotclock = static_cast<unsigned int>(modes[i].dotClock);
            list[i] = &records[i];
        }
        *count = static_cast<int>(modes.size());
        *lines = list;
        return True;
    }
    static XVisualInfo* ChooseVisual(Display*, int, int*) {
        CallGLX("glXChooseVisual");
        // The requested attributes are not examined: the script alone decides between failure and
        // the 24-bit TrueColor visual.
        if (S().m_failVisual) return nullptr;
        s_visual = XVisualInfo();
        s_visual.depth = 24;
        s_visual.c_class = TrueColor;
        return &s_visual;
    }
    static GLXContext CreateContext(Display*, XVisualInfo*, GLXContext shareList, Bool) {
        CallGLX("glXCreateContext");
        XScript& s = S();
        // Counts attempts, failed ones included, so that FailContext(2) fails the second creation
        // and lets the third succeed.
        ++s.m_contextCalls;
        s.m_lastShareList = shareList;
        if (s.m_contextCalls == s.m_failContextCall) return nullptr;
        ++s.m_liveContexts;
        // A distinct non-null token for each attempt: 0x5010 for the first, 0x5020 for the second.
        // It must never be dereferenced.
        return reinterpret_cast<GLXContext>(static_cast<uintptr_t>(0x5000 + s.m_contextCalls * 16));
    }
    static void DestroyContext(Display*, GLXContext) {
        Call("glXDestroyContext");
        --S().m_liveContexts;
    }
    static const char* QueryExtensionsString(Display*, int) {
        CallGLX("glXQueryExtensionsString");
        // Points into the script's own string, so it holds only until SetGLXExtensions changes the
        // list.
        return S().m_glxExtensions.c_str();
    }

    static int UnmapWindow(Display*, Window window) {
        Call("XUnmapWindow");
        for (XScript::Window& made : S().m_windows) {
            if (made.id == window) made.mapped = false;
        }
        return 0;
    }
    static int MapRaised(Display*, Window window) {
        Call("XMapRaised");
        for (XScript::Window& made : S().m_windows) {
            // Only the mapped flag is kept; stacking order is not modelled.
            if (made.id == window) made.mapped = true;
        }
        return 0;
    }
    // The mode switched to becomes the current one (the first line).
    static Bool SwitchToMode(Display*, int, XF86VidModeModeInfo* line) {
        Call("XF86VidModeSwitchToMode");
        XScript& s = S();
        // Logged before the search, so a switch to a mode outside the list is recorded too, though
        // the current mode then stays.
        s.m_switchedModes.push_back(XScript::Mode{line->hdisplay, line->vdisplay, 0, 0, 0});
        for (size_t i = 0; i < s.m_modes.size(); ++i) {
            // Matches by size alone, so among modes of equal size the earliest in the list is
            // chosen.
            if (s.m_modes[i].width == line->hdisplay && s.m_modes[i].height == line->vdisplay) {
                // Swapping reorders the list: switching from 1024x768, 800x600, 640x480 to the
                // last gives 640x480, 800x600, 1024x768.
                std::swap(s.m_modes[0], s.m_modes[i]);
                break;
            }
        }
        return True;
    }
    static Bool SetViewPort(Display*, int, int, int) {
        Call("XF86VidModeSetViewPort");
        return True;
    }

    static Cursor CreateFontCursor(Display*, unsigned int shape) {
        Call("XCreateFontCursor");
        ++S().m_liveCursors;
        // The shape can be read back from the id, so a test can tell from m_definedCursors which
        // font cursor was set.
        return XScript::kFontCursorBase + shape;
    }
    static Pixmap CreateBitmapFromData(Display*, Drawable, const char*, unsigned int, unsigned int) {
        Call("XCreateBitmapFromData");
        return S().m_nextPixmap++;
    }
    static Cursor CreatePixmapCursor(Display*, Pixmap, Pixmap, XColor*, XColor*, unsigned int, unsigned int) {
        Call("XCreatePixmapCursor");
        ++S().m_liveCursors;
        return S().m_nextPixmapCursor++;
    }
    static int FreePixmap(Display*, Pixmap) {
        // Pixmaps have no live count; a test compares the logged creations and releases.
        Call("XFreePixmap");
        return 0;
    }
    static int FreeCursor(Display*, Cursor) {
        Call("XFreeCursor");
        --S().m_liveCursors;
        return 0;
    }
    static int DefineCursor(Display*, ::Window, Cursor cursor) {
        Call("XDefineCursor");
        // Keeps the whole sequence, repeats included, and does not record which window it was for.
        S().m_definedCursors.push_back(cursor);
        return 0;
    }

    // The initialisers are positional, so their order must follow the fields of GFXXFunctions.
    // Several entries share a signature, such as DestroyWindow, UnmapWindow and MapRaised, and
    // swapping those would still compile. Being static, the table outlives each script.
    static const GFXXFunctions& Table() {
        static const GFXXFunctions table = {
            &OpenDisplay,      &CloseDisplay,       &DisplayName,           &ScreenOf,     &RootOf,
            &WidthOf,          &HeightOf,           &Sync,                  &SetErrorHandler,
            &CreateColormap,   &FreeColormap,       &CreateWindow,          &DestroyWindow,
            &SetWMNormalHints, &Free,
            &QueryVideoModeExtension, &GetModeLine, &GetAllModeLines,       &ChooseVisual,
            &CreateContext,    &DestroyContext,     &QueryExtensionsString, &UnmapWindow,
            &MapRaised,        &SwitchToMode,       &SetViewPort,
            &CreateFontCursor, &CreateBitmapFromData, &CreatePixmapCursor, &FreePixmap,
            &FreeCursor,       &DefineCursor,       &InternAtom,            &ChangeProperty,
            &GetWindowProperty, &GetWMName,         &TextListToTextProperty, &TextPropertyToTextList,
            &FreeStringList,   &GetGeometry,        &MoveResizeWindow,      &CheckTypedWindowEvent,
            &EventsQueued,
        };
        return table;
    }
};

// --- Script ---

XScript::XScript() {
    s_active = this;
    s_errorHandler = nullptr;
    Nalvora::EngineCore::SetXFunctionsForTests(&XScriptFunctions::Table());
}

XScript::~XScript() {
    // Done only after a scripted loss, because the loss is remembered outside the script and would
    // reach the next test.
    if (m_lostConnection) Nalvora::EngineCore::ForgetDisplayLossForTests();
    Nalvora::EngineCore::SetXFunctionsForTests(nullptr);
    // Frees what the device did not pass to Free, so a block left over does not show as a leak.
    for (void* block : s_blocks) std::free(block);
    s_blocks.clear();
    s_active = nullptr;
}

XScript& XScript::Active() { return *s_active; }

void XScript::FailOpenDisplay(const std::string& displayName) {
    m_failOpen = true;
    m_failedDisplayName = displayName;
}

void XScript::FailVisual() { m_failVisual = true; }

// Holds one call name at a time: a second request replaces the first, and an empty one cancels it.
void XScript::LoseConnectionIn(const std::string& call) { m_losingCall = call; }

void XScript::SetScreenSize(int width, int height) {
    m_screenWidth = width;
    m_screenHeight = height;
}

// The first mode given is the current one. Giving modes also makes the extension present.
void XScript::SetVideoModes(std::vector<Mode> modes) {
    m_videoModeExtension = true;
    m_modes = std::move(modes);
}

// Gives an extension that is present but whose mode line query fails, a different case from having
// no extension.
void XScript::FailModeLine() {
    m_videoModeExtension = true;
    m_failModeLine = true;
}

// Changes the mode as if from outside the device: nothing is added to the call log or to
// m_switchedModes. Call it after SetVideoModes, which replaces the whole list.
void XScript::SetCurrentMode(int width, int height) {
    for (size_t i = 0; i < m_modes.size(); ++i) {
        if (m_modes[i].width == width && m_modes[i].height == height) {
            std::swap(m_modes[0], m_modes[i]);
            return;
        }
    }
    // A size not in the list is put in front with zero clock and totals, which GetModeLine then
    // reports.
    m_modes.insert(m_modes.begin(), Mode{width, height, 0, 0, 0});
}

// Finds destroyed windows as well. The pointer goes stale when another window is created, since
// the vector may move.
const XScript::Window* XScript::FindWindow(unsigned long id) const {
    for (const Window& window : m_windows) {
        if (window.id == id) return &window;
    }
    return nullptr;
}

// Attempts are counted from one over the script's life, and only that one attempt fails.
void XScript::FailContext(int call) { m_failContextCall = call; }

void XScript::RaiseErrorOn(const std::string& call) { m_errorCalls.push_back(call); }

void XScript::SetGLXExtensions(const std::string& list) { m_glxExtensions = list; }

void XScript::NameForeignWindow(unsigned long id, const std::string& name) { m_foreignNames.emplace_back(id, name); }

// Serves both tests, as a resize from outside, and MoveResizeWindow. An event is queued even when
// the size stays the same.
void XScript::ResizeWindow(unsigned long id, int width, int height) {
    for (Window& window : m_windows) {
        if (window.id != id) continue;
        window.width = width;
        window.height = height;
        m_resizes.push_back(Resize{id, width, height});
    }
}

size_t XScript::CountCalls(const std::string& name) const {
    return static_cast<size_t>(std::count(m_calls.begin(), m_calls.end(), name));
}

int XScript::LiveWindows() const {
    // Counts windows not destroyed, whether mapped or not.
    return static_cast<int>(std::count_if(m_windows.begin(), m_windows.end(),
                                          [](const Window& window) { return !window.destroyed; }));
}

_XDisplay* XScript::GetDisplay() const { return FakeDisplay(); }

}  // namespace GLTestSupport
