// The native plug-in calling convention shared with separately built plug-ins: the native function shape,
// the function descriptor a plug-in package or the host hands out, and the abstract engine function table.
#pragma once

#include <cstdint>

namespace Q3VX {

// The plug-in value exchanged by every native function (defined with its string pool).
class AIVariable;

// Every native function: argument count, the arguments, the caller's result slots; returns the number of
// results written from the first slot on.
typedef int (*AINativeFunction)(int argumentCount, const AIVariable* arguments, AIVariable* results);

// A named native function, as plug-in packages list them and as the host registers its client functions.
struct AIFunction {
    const char* name;
    AINativeFunction function;
};

// Base of every table of engine functions: the engine fills a table by calling SetFunction once per
// function with its fixed 32-bit identifier. It holds nothing but its virtual table.
class AIEngineAPI {
public:
    virtual ~AIEngineAPI() {}
    // Stores the function in the slot the identifier selects; unknown identifiers are ignored.
    virtual void SetFunction(uint32_t identifier, AINativeFunction function) = 0;
};

}  // namespace Q3VX
