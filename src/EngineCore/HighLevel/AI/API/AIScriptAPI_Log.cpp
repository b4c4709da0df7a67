// The log package: one line from any number of arguments of mixed types at the message, warning or error level,
// within the frame's line budget, and the engine log's switch.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <locale.h>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// A joined line holds at most kLineSize - 1 characters (longer lines are cut there); each string argument
// gives at most kMaxStringPart of them.
constexpr size_t kLineSize = 2048;
constexpr size_t kMaxStringPart = 512;

// The "C" numeric rules (a '.' before the decimals) for the thread while it lives, whatever locale the process
// has set, so that a number reads the same in every log.
class CNumericScope {
public:
    CNumericScope() : m_previous(uselocale(GetCNumericLocale())) {}
    ~CNumericScope() { uselocale(m_previous); }
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    // Made once; (locale_t)0 when it cannot be made, and uselocale then changes nothing.
    static locale_t GetCNumericLocale() {
        static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
        return locale;
    }
    locale_t m_previous;
};

// A line that keeps its terminator and cuts whatever would pass its end.
class LineBuilder {
public:
    LineBuilder() { m_text[0] = '\0'; }
    void Append(const char* bytes, size_t length) {
        const size_t room = kLineSize - 1 - m_length;
        if (length > room) length = room;
        std::memcpy(m_text + m_length, bytes, length);
        m_length += length;
        m_text[m_length] = '\0';
    }
    void AppendFormatted(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char piece[kLineSize];
        va_list arguments;
        va_start(arguments, format);
        const int written = std::vsnprintf(piece, sizeof(piece), format, arguments);
        va_end(arguments);
        if (written <= 0) return;
        const size_t length = static_cast<size_t>(written);
        Append(piece, length < sizeof(piece) ? length : sizeof(piece) - 1);
    }
    const char* GetText() const { return m_text; }

private:
    char m_text[kLineSize];
    size_t m_length = 0;
};

// Appends one handle argument: an object's id, a scene's name, any other object's address; an invalid
// handle appends the null address.
void AppendHandle(lua_State* state, int index, LineBuilder& line) {
    uint32_t kind = 0;
    void* object = nullptr;
    if (!GetScriptHandleArgument(state, index, kAnyScriptHandleKind, kind, object)) {
        line.AppendFormatted("%p", static_cast<void*>(nullptr));
    } else if (kind == kAIHandleKindObject) {
        line.AppendFormatted("%#.8x", static_cast<Object*>(object)->GetID());
    } else if (kind == kAIHandleKindScene) {
        const String& name = static_cast<Scene*>(object)->GetName();
        line.Append(name.GetBuffer() != nullptr ? name.GetBuffer() : "", name.GetLength());
    } else {
        line.AppendFormatted("%p", object);
    }
}

// The level a joined line is written at.
using LogWriter = void (*)(int category, const char* text);

// log.message, log.warning and log.error ( ... ): the arguments joined, with nothing between them, as one line
// of category 5 at the writer's level. Nothing is read while the engine log is off.
int WriteLine(lua_State* state, LogWriter writer) {
    if (!Log::IsEnabled()) return 0;
    // Past the frame's line budget the line is dropped; the frame's end reports how many were.
    AIEngine* engine = AIEngine::FromLuaState(state);
    if (engine != nullptr && !engine->AdmitScriptLogLine()) return 0;
    const int count = lua_gettop(state);
    // One string goes out as it is, of any length.
    if (count == 1 && lua_type(state, 1) == LUA_TSTRING) {
        writer(kLogCategoryScripting, lua_tostring(state, 1));
        return 0;
    }
    LineBuilder line;
    for (int i = 1; i <= count; ++i) {
        switch (lua_type(state, i)) {
            case LUA_TNIL:
                line.Append("nil", 3);
                break;
            case LUA_TBOOLEAN:
                if (lua_toboolean(state, i)) {
                    line.Append("true", 4);
                } else {
                    line.Append("false", 5);
                }
                break;
            case LUA_TNUMBER: {
                const CNumericScope numbers;
                line.AppendFormatted("%g", static_cast<double>(static_cast<float>(lua_tonumber(state, i))));
                break;
            }
            case LUA_TSTRING: {
                size_t length = 0;
                const char* text = lua_tolstring(state, i, &length);
                line.Append(text, length < kMaxStringPart ? length : kMaxStringPart);
                break;
            }
            case LUA_TLIGHTUSERDATA:
                AppendHandle(state, i, line);
                break;
            default:
                // Tables, functions, full userdata and threads leave no trace.
                break;
        }
    }
    writer(kLogCategoryScripting, line.GetText());
    return 0;
}

int Message(lua_State* state) { return WriteLine(state, Log::Message); }
int Warning(lua_State* state) { return WriteLine(state, Log::Warning); }
int Error(lua_State* state) { return WriteLine(state, Log::Error); }

// --- The log switch, for scripts and plug-ins (one body each) ---

// log.enable ( bEnable ): the whole engine log on or off, every category and level, not only the scripts' lines.
// nil switches it off, any value but nil and false (the number 0 included) on.
template <class Call>
int Enable(Call& call) {
    Log::Enable(call.Boolean(1));
    return call.ReturnNothing();
}

// log.isEnabled ( ): whether the engine log is on.
template <class Call>
int IsEnabled(Call& call) {
    return call.ReturnBoolean(Log::IsEnabled());
}

template <int (*Body)(ObjectPackage::ScriptCall&)>
constexpr lua_CFunction SharedSwitch = GuardedScriptFunction<ScriptEntry<Body>>;
template <int (*Body)(ObjectPackage::NativeCall&)>
constexpr Q3VX::AINativeFunction SwitchNative = NativeEntry<Body>;

const ScriptAPIFunction kFunctions[] = {
    {"message", GuardedScriptFunction<Message>, "", "...", "", 0},
    {"warning", GuardedScriptFunction<Warning>, "", "...", "", 0},
    {"error", GuardedScriptFunction<Error>, "", "...", "", 0},
    {"enable", SharedSwitch<Enable<ObjectPackage::ScriptCall>>, "", "bEnable", "", 0},
    {"isEnabled", SharedSwitch<IsEnabled<ObjectPackage::ScriptCall>>, "bEnabled", "", "", 0},
    kScriptAPIFunctionEnd,
};

// The package's natives by slot of the engine function table.
const ScriptAPINative kNatives[] = {
    // The switch.
    {695, SwitchNative<Enable<ObjectPackage::NativeCall>>},
    {696, SwitchNative<IsEnabled<ObjectPackage::NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Log::AIScriptAPI_Log() : StaticScriptAPIPackage("log", kFunctions, kScriptAPINoConstants, kNatives) {}

AIScriptAPI_Log& AIScriptAPI_Log::GetInstance() {
    static AIScriptAPI_Log instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
