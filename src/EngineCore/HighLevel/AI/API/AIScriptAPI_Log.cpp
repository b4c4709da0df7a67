// The log package: one line from any number of arguments of mixed types at the message, warning or error level,
// within the frame's line budget, for scripts and (through the same joiner) plug-ins, and the engine log's
// switch.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <locale.h>

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_DataCalls.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_EventArguments.h"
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
template <typename Arguments>
void AppendHandle(const Arguments& arguments, uint32_t position, LineBuilder& line) {
    uint32_t kind = 0;
    void* object = nullptr;
    if (!arguments.ReadHandle(position, kAnyScriptHandleKind, kind, object)) {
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

// log.message, log.warning and log.error ( ... ), for scripts and plug-ins alike: the arguments joined, with
// nothing between them, as one line of category 5 at the writer's level, within the frame's line budget of the
// engine (none: no budget). Nothing is read while the engine log is off.
template <LogWriter Writer, class Call>
int WriteLine(Call& call) {
    if (!Log::IsEnabled()) return call.ReturnNothing();
    // Past the frame's line budget the line is dropped; the frame's end reports how many were.
    AIEngine* engine = call.GetEngine();
    if (engine != nullptr && !engine->AdmitScriptLogLine()) return call.ReturnNothing();
    const auto& arguments = call.Arguments();
    const uint32_t count = arguments.GetCount();
    // One string goes out as it is, of any length.
    if (count == 1 && arguments.GetType(1) == kScriptArgumentString) {
        Writer(kLogCategoryScripting, arguments.ReadString(1));
        return call.ReturnNothing();
    }
    // A line of this call's own.
    LineBuilder line;
    for (uint32_t i = 1; i <= count; ++i) {
        switch (arguments.GetType(i)) {
            case kScriptArgumentNil:
                line.Append("nil", 3);
                break;
            case kScriptArgumentBoolean:
                if (arguments.ReadBoolean(i)) {
                    line.Append("true", 4);
                } else {
                    line.Append("false", 5);
                }
                break;
            case kScriptArgumentNumber: {
                const CNumericScope numbers;
                line.AppendFormatted("%g", static_cast<double>(arguments.ReadNumber(i)));
                break;
            }
            case kScriptArgumentString: {
                const char* text = arguments.ReadString(i);
                if (text != nullptr) line.Append(text, strnlen(text, kMaxStringPart));
                break;
            }
            case kScriptArgumentHandle:
                AppendHandle(arguments, i, line);
                break;
            default:
                // Tables, functions, full userdata, threads and unknown plug-in tags leave no trace.
                break;
        }
    }
    Writer(kLogCategoryScripting, line.GetText());
    return call.ReturnNothing();
}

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

const ScriptAPIFunction kLogFunctions[] = {
    {"message", Shared<WriteLine<Log::Message, ScriptCall>>, "", "...", "", 0},
    {"warning", Shared<WriteLine<Log::Warning, ScriptCall>>, "", "...", "", 0},
    {"error", Shared<WriteLine<Log::Error, ScriptCall>>, "", "...", "", 0},
    {"enable", Shared<Enable<ScriptCall>>, "", "bEnable", "", 0},
    {"isEnabled", Shared<IsEnabled<ScriptCall>>, "bEnabled", "", "", 0},
    kScriptAPIFunctionEnd,
};

// The package's natives by slot of the engine function table.
const ScriptAPINative kLogNatives[] = {
    // The line writers.
    {AISlot::kLogMessage, Native<WriteLine<Log::Message, NativeCall>>},
    {AISlot::kLogWarning, Native<WriteLine<Log::Warning, NativeCall>>},
    {AISlot::kLogError, Native<WriteLine<Log::Error, NativeCall>>},
    // The switch.
    {AISlot::kLogEnable, Native<Enable<NativeCall>>},
    {AISlot::kLogIsEnabled, Native<IsEnabled<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Log::AIScriptAPI_Log() : StaticScriptAPIPackage("log", kLogFunctions, kScriptAPINoConstants, kLogNatives) {}

AIScriptAPI_Log& AIScriptAPI_Log::GetInstance() {
    static AIScriptAPI_Log instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
