// The ai package for native plug-ins linked into the program: the native plug-in function table has no
// entries for "ai", so such a plug-in calls these functions directly, from inside an AI call (a native
// function that a running AI model instance called). They reach the running instance's owner, send and post
// events and state changes to its AI model, call native plug-in functions by number and read or set the
// instance's variables; without a running instance they give nil or no result.
//
// Values are the 16-byte Q3VX::AIVariable (a tag byte and a pointer-sized value). Array forms take the native
// function shape (argument count, arguments, result slots) and return the number of results written; the
// fixed forms pass each argument on its own and do what the array form does. Strings and handles that come
// back live until the current outermost AI call ends (see Q3VX::AIVariable::StringPool). Main thread only.
#pragma once

#include <type_traits>

#include "EngineCore/Q3VX/Q3VXAIVariable.h"

namespace Nalvora {
namespace EngineCore {

// Event arguments a fixed form takes at most; arguments and results of a native call at most.
constexpr int kPluginAIMaxEventArguments = 16;
constexpr int kPluginAIMaxCallArguments = 32;
constexpr int kPluginAIMaxCallResults = 8;

// A handle (object kind) of the running instance's object, or (user kind) of its user; nil when there is
// no running instance or no such owner. The array forms write one result.
int PluginAIGetLinkedObject(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
Q3VX::AIVariable PluginAIGetLinkedObject();
int PluginAIGetLinkedUser(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
Q3VX::AIVariable PluginAIGetLinkedUser();

// A state change (state name) sent this frame, or posted after a delay (delay, state name), to the running
// instance's model on its object, else on its user. A name is a string, or a number printed with "%g"; a
// delay a number, or a string that is a number as a whole, else 0. The array forms return 0.
int PluginAISendStateChange(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
void PluginAISendStateChange(const Q3VX::AIVariable& state);
int PluginAIPostStateChange(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
void PluginAIPostStateChange(const Q3VX::AIVariable& delay, const Q3VX::AIVariable& state);

// An event (handler name, event arguments) sent, or posted after a delay (delay, handler name, event
// arguments), the same way. Event arguments go by their tag; a handle other than an object's arrives as no
// object, with the error "Unsupported handle argument type : only use object handles". The array forms
// return 0.
int PluginAISendEvent(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
int PluginAIPostEvent(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);

template <typename... Arguments>
void PluginAISendEvent(const Q3VX::AIVariable& handler, const Arguments&... eventArguments) {
    static_assert(sizeof...(Arguments) <= kPluginAIMaxEventArguments, "at most 16 event arguments");
    static_assert((std::is_same<Arguments, Q3VX::AIVariable>::value && ...), "event arguments are plug-in values");
    const Q3VX::AIVariable arguments[] = {handler, eventArguments...};
    PluginAISendEvent(static_cast<int>(1 + sizeof...(Arguments)), arguments, nullptr);
}

template <typename... Arguments>
void PluginAIPostEvent(const Q3VX::AIVariable& delay, const Q3VX::AIVariable& handler,
                       const Arguments&... eventArguments) {
    static_assert(sizeof...(Arguments) <= kPluginAIMaxEventArguments, "at most 16 event arguments");
    static_assert((std::is_same<Arguments, Q3VX::AIVariable>::value && ...), "event arguments are plug-in values");
    const Q3VX::AIVariable arguments[] = {delay, handler, eventArguments...};
    PluginAIPostEvent(static_cast<int>(2 + sizeof...(Arguments)), arguments, nullptr);
}

// Inside an AI call, calls the native function at the 0-based position the first argument gives (a number
// truncated toward zero, or a string that is a number as a whole) in the current game's native function
// list, with up to 32 further arguments; copies up to 8 of its results (strings into the pool), stopping at
// a result of an unknown tag. Returns the results copied: 0 when no function was called (outside an AI call
// too: the strings and handles it would hand back live only as long as the call).
int PluginAICallPluginFunction(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);

// The running instance's variable of that name (nil without an instance or such a variable), set first
// from the new value when one is given and it matches the variable's type (a number variable also takes a
// string that is a number as a whole, a string variable a number). The array form reads (name) or sets and
// reads (name, value) and writes one result.
int PluginAIAccessVariable(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results);
Q3VX::AIVariable PluginAIAccessVariable(const Q3VX::AIVariable& name, const Q3VX::AIVariable& value);
Q3VX::AIVariable PluginAIAccessVariable(const Q3VX::AIVariable& name);

}  // namespace EngineCore
}  // namespace Nalvora
