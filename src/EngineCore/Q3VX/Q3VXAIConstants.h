// The engine's copies of the script packages' named constants as the plug-in API hands them out: plug-in
// values with the packages' names and values, package after package in alphabetical order of the package
// names, each package's constants in its table's order, and a final nil value.
//
// Memory contract: a static table in read-only data, built at compile time; nothing is allocated. The engine
// never reads the values back. Packages add their rows as they are built.
#pragma once

#include <cstdint>

#include "EngineCore/Q3VX/Q3VXAIVariable.h"

namespace Q3VX {

struct AIConstant {
    const char* package;  // null on the final nil row
    const char* name;     // null on the final nil row
    AIVariable value;
};

// The table and its row count (the final nil row included).
const AIConstant* GetAIConstants(uint32_t& count);

}  // namespace Q3VX
