// HUD action calls the host queues for the local user, run once per frame.
#include "ClientCore/Engine/ClientSession.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace ClientCore {

using namespace EngineCore;

namespace {


// Fills the action's next call argument from the text: a boolean, a number, else the text as a string. With
// quotedStrings a text opening with '"' is a string without its first and last characters; with
// emptyIsString an empty text is the empty string at once.
void AddArgument(HUDAction& action, const String& text, bool quotedStrings, bool emptyIsString) {
    // Quoting lets a caller force a string: "12" in quotes arrives as the text 12, not the number
    // 12. A lone quote has length 1 and becomes the empty string, because length - 2 would wrap
    // below zero.
    if (quotedStrings && text.GetLength() > 0 && text.GetBuffer()[0] == '"') {
        const uint32_t length = text.GetLength();
        action.AddStringCallArgument(length >= 2 ? text.Mid(1, length - 2) : String());
        return;
    }
    if (emptyIsString && text.IsEmpty()) {
        action.AddStringCallArgument(String());
        return;
    }
    // The order of the tests decides the type: a text that both conversions accept becomes a
    // boolean, and only a text that neither accepts falls through to the string at the end.
    bool boolean = false;
    if (text.ToBoolean(&boolean)) {
        action.AddBooleanCallArgument(boolean);
        return;
    }
    float number = 0.0f;
    if (text.ToFloat(&number)) {
        action.AddNumberCallArgument(number);
        return;
    }
    action.AddStringCallArgument(text);
}

}  // namespace

// Stores the argument texts as given; their types are chosen only when RunQueuedActionCalls hands
// them to AddArgument.
bool ClientSession::QueueActionCall(const char* name, uint16_t argumentCount, const char* const* arguments) {
    if (name == nullptr || name[0] == 0) return false;
    ActionCall call;
    call.name = name;
    call.argumentCount = argumentCount;
    // Texts past the fourth are not stored, while argumentCount keeps the caller's number: a count
    // of 6 stores arguments 0 to 3, and RunQueuedActionCalls later lowers the 6 to 4. A null array
    // gives a null text for each argument.
    for (uint32_t i = 0; i < kMaxActionArguments && i < argumentCount; ++i) {
        call.arguments[i] = arguments != nullptr ? arguments[i] : nullptr;
    }
    m_queuedActionCalls.Add(call);
    return true;
}

// Neither the count nor the text is checked here. RunQueuedActionCallsWithText splits the text and
// drops a call whose count is over the limit.
bool ClientSession::QueueActionCallWithText(const String& name, uint32_t argumentCount, const String& argumentText) {
    if (name.IsEmpty()) return false;
    ActionCallText call;
    call.name = name;
    call.argumentCount = argumentCount;
    call.argumentText = argumentText;
    m_queuedActionCallsWithText.Add(call);
    return true;
}

// The result tells the queue loops what to do with the call at the front. kRunDone means remove
// it, even when there was no HUD tree or no such action, so a call that cannot run does not hold
// up those behind it. Both callers check m_game first, since it is used here unchecked.
ClientSession::RunResult ClientSession::RunActionCall(const String& name, const String* arguments,
                                                      uint32_t argumentCount, bool quotedStrings, bool emptyIsString,
                                                      const String& logText) {
    GamePlayer* user = m_game->GetPlayer(m_game->GetLocalUserID());
    HUDTree* tree = user != nullptr ? user->GetHUDTree() : nullptr;
    if (tree == nullptr) {
        Log::MessageF(kLogCategoryNone, "Lua call : %s ", "");
        return kRunDone;
    }
    HUDAction* action = tree->GetAction(name.GetBuffer());
    if (action == nullptr) {
        Log::WarningF(kLogCategoryNone, "No Action found named %s", PrintableText(name).GetBuffer());
        return kRunDone;
    }
    // Tested before the arguments are touched, so the call arguments of a running action stay as
    // they are.
    if (action->IsRunning()) {
        Log::WarningF(kLogCategoryNone, "Action %s already running", PrintableText(name).GetBuffer());
        return kRunBlocked;
    }
    // AddArgument only appends, so arguments left from an earlier call have to go first.
    action->ClearCallArguments();
    for (uint32_t i = 0; i < argumentCount; ++i) AddArgument(*action, arguments[i], quotedStrings, emptyIsString);
    tree->CallAction(action);
    Log::MessageF(kLogCategoryNone, "Lua call : %s ", PrintableText(logText).GetBuffer());
    return kRunDone;
}

bool ClientSession::RunQueuedActionCallsWithText() {
    if (m_game == nullptr) return false;
    while (m_queuedActionCallsWithText.GetCount() > 0) {
        // This is a reference to the queue's first element, so each path reads what it needs from
        // it before RemoveAt(0).
        const ActionCallText& call = m_queuedActionCallsWithText[0];
        if (call.name.IsEmpty()) {
            m_queuedActionCallsWithText.RemoveAt(0);
            continue;
        }
        const int16_t count = static_cast<int16_t>(call.argumentCount);
        // A call over the limit is dropped whole and the loop goes on with the next one, unlike
        // RunQueuedActionCalls, which runs the call with its first four arguments.
        if (count > static_cast<int16_t>(kMaxActionArguments)) {
            Log::Warning(kLogCategoryNone, "too much LUA arguments (max = 4)");
            m_queuedActionCallsWithText.RemoveAt(0);
            continue;
        }
        String arguments[kMaxActionArguments];
        uint32_t found = 0;
        String logText = call.name;
        if (count > 0) logText += "(";
        String remaining = call.argumentText;
        // Cuts one argument per turn, and the text may hold fewer than the count says. With count
        // 3 and "1,true", the first turn takes "1", the second finds no comma, takes "true" and
        // stops, so found is 2. With count 1 and "a,b" only "a" is used. Spaces around a comma
        // stay in the argument.
        for (int16_t i = 0; i < count; ++i) {
            const uint32_t comma = remaining.Find(",");
            if (comma == String::kNotFound) {
                arguments[found++] = remaining;
                logText += remaining;
                break;
            }
            arguments[found] = remaining.Left(comma);
            logText += arguments[found++];
            logText += ", ";
            remaining = remaining.Mid(comma + 1, remaining.GetLength() - comma - 1);
        }
        if (count > 0) logText += ")";
        // Leaving the loop before RemoveAt keeps the blocked call at the front, so the order of
        // calls holds and the same call is tried again next time.
        if (RunActionCall(call.name, arguments, found, false, true, logText) == kRunBlocked) break;
        m_queuedActionCallsWithText.RemoveAt(0);
    }
    return true;
}

bool ClientSession::RunQueuedActionCalls() {
    if (m_game == nullptr) return false;
    while (m_queuedActionCalls.GetCount() > 0) {
        const ActionCall& call = m_queuedActionCalls[0];
        if (call.name.IsEmpty()) {
            m_queuedActionCalls.RemoveAt(0);
            continue;
        }
        const uint32_t count = call.argumentCount < kMaxActionArguments ? call.argumentCount : kMaxActionArguments;
        String logText = call.name;
        for (uint32_t i = 0; i < count; ++i) {
            logText += i == 0 ? " : " : ", ";
            logText += call.arguments[i];
        }
        // Unlike the comma-separated form, quotes are honoured here, and an empty text goes
        // through the boolean and number tests before it ends as a string.
        if (RunActionCall(call.name, call.arguments, count, true, false, logText) == kRunBlocked) break;
        m_queuedActionCalls.RemoveAt(0);
    }
    return true;
}

}  // namespace ClientCore
}  // namespace Nalvora
