// What every script package is made of: the static records of its function and constant tables, the
// abstract package that hands them out (and the package over static tables that every script package is),
// and ScriptAPI, a list of packages (the engine's is AIScriptAPI).
//
// Memory contract: the records are static tables in read-only data and the packages are singletons; the list
// holds pointers it does not own, in one Array (general tag) that grows by the Array rule from its first Add
// and is freed by the destructor. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/Q3VX/Q3VXAIEngineAPI.h"
#include "EngineCore/Q3VX/Q3VXAIFunctionIdentifiers.h"
#include "EngineCore/Q3VX/Q3VXAIVariable.h"

struct lua_State;

namespace Nalvora {
namespace EngineCore {

// One entry of a package's function table. Only name and function are read by the engine; the texts
// describe the results and arguments ("bYes", "hObject, kType": a type letter in front of each name) and
// carry a remark such as "Deprecated"; they may be empty, never null.
struct ScriptAPIFunction {
    const char* name;
    int (*function)(lua_State* state);
    const char* results;
    const char* arguments;
    const char* note;
    uint32_t flag;
};

// One entry of a package's constant table: a number (tag 1) in every package; a string (tag 2) is accepted
// too. The flag is not read.
struct ScriptAPIConstant {
    const char* name;
    Q3VX::AIVariable value;
    uint32_t flag;
};

// The slots of the engine function table by name (Q3VXAIFunctionIdentifiers.h), the only place their numbers are
// written.
namespace AISlot = Q3VX::AISlot;

// One entry of a package's native function table: the slot of the engine function table that the native fills,
// by name. A native filling several slots has one entry per slot.
struct ScriptAPINative {
    AISlot::Slot slot;
    Q3VX::AINativeFunction function;
};

// The entries that end each table (not counted): every pointer null, tag 0, flag 1.
constexpr ScriptAPIFunction kScriptAPIFunctionEnd = {nullptr, nullptr, nullptr, nullptr, nullptr, 1};
constexpr ScriptAPIConstant kScriptAPIConstantEnd = {nullptr, Q3VX::AIVariable(), 1};
// The tables of a package without functions or without constants: the end entry alone.
inline constexpr ScriptAPIFunction kScriptAPINoFunctions[] = {kScriptAPIFunctionEnd};
inline constexpr ScriptAPIConstant kScriptAPINoConstants[] = {kScriptAPIConstantEnd};
// The end of a native table (no slot, no function), and the table of a package without natives.
constexpr ScriptAPINative kScriptAPINativeEnd = {AISlot::kNone, nullptr};
inline constexpr ScriptAPINative kScriptAPINoNatives[] = {kScriptAPINativeEnd};

// A script package: its name (also its global table's name in Lua) and its two tables.
class ScriptAPIPackage {
public:
    ScriptAPIPackage() {}
    virtual ~ScriptAPIPackage() {}
    ScriptAPIPackage(const ScriptAPIPackage&) = delete;
    ScriptAPIPackage& operator=(const ScriptAPIPackage&) = delete;

    virtual const char* GetName() const = 0;
    // The empty string: no package describes itself.
    virtual const char* GetDescription() const { return ""; }
    virtual uint32_t GetFunctionCount() const = 0;
    virtual uint32_t GetConstantCount() const = 0;
    // The entries at an index below the count.
    virtual const ScriptAPIFunction* GetFunctionAt(uint32_t index) const = 0;
    virtual const ScriptAPIConstant* GetConstantAt(uint32_t index) const = 0;
    // The natives the package hands to the engine function table, by slot; none unless the package has them.
    virtual uint32_t GetNativeCount() const { return 0; }
    virtual const ScriptAPINative* GetNativeAt(uint32_t) const { return nullptr; }
};

// A package that answers from static tables (the counts leave out each table's end entry): every script
// package is one, made once over its own tables.
class StaticScriptAPIPackage : public ScriptAPIPackage {
public:
    // Over two tables that each end with their end entry.
    template <uint32_t FunctionEntries, uint32_t ConstantEntries>
    StaticScriptAPIPackage(const char* name, const ScriptAPIFunction (&functions)[FunctionEntries],
                           const ScriptAPIConstant (&constants)[ConstantEntries])
        : m_name(name),
          m_functions(functions),
          m_functionCount(FunctionEntries - 1),
          m_constants(constants),
          m_constantCount(ConstantEntries - 1) {
        static_assert(FunctionEntries >= 1 && ConstantEntries >= 1, "each table holds at least its end entry");
    }
    // The same with a third table: the package's natives by slot, ending with kScriptAPINativeEnd.
    template <uint32_t FunctionEntries, uint32_t ConstantEntries, uint32_t NativeEntries>
    StaticScriptAPIPackage(const char* name, const ScriptAPIFunction (&functions)[FunctionEntries],
                           const ScriptAPIConstant (&constants)[ConstantEntries],
                           const ScriptAPINative (&natives)[NativeEntries])
        : StaticScriptAPIPackage(name, functions, constants) {
        static_assert(NativeEntries >= 1, "the native table holds at least its end entry");
        m_natives = natives;
        m_nativeCount = NativeEntries - 1;
    }

    const char* GetName() const override { return m_name; }
    uint32_t GetFunctionCount() const override { return m_functionCount; }
    uint32_t GetConstantCount() const override { return m_constantCount; }
    const ScriptAPIFunction* GetFunctionAt(uint32_t index) const override { return &m_functions[index]; }
    const ScriptAPIConstant* GetConstantAt(uint32_t index) const override { return &m_constants[index]; }
    uint32_t GetNativeCount() const override { return m_nativeCount; }
    const ScriptAPINative* GetNativeAt(uint32_t index) const override { return &m_natives[index]; }

private:
    const char* m_name;
    const ScriptAPIFunction* m_functions;
    uint32_t m_functionCount;
    const ScriptAPIConstant* m_constants;
    uint32_t m_constantCount;
    const ScriptAPINative* m_natives = kScriptAPINoNatives;
    uint32_t m_nativeCount = 0;
};

// A list of packages, in the order they were added.
class ScriptAPI {
public:
    ScriptAPI() {}
    // Frees the list, not the packages.
    virtual ~ScriptAPI() { m_packages.Clear(); }
    ScriptAPI(const ScriptAPI&) = delete;
    ScriptAPI& operator=(const ScriptAPI&) = delete;

    // Appends the package; false for null, for a package already listed (compared by address) and when the
    // list cannot grow.
    bool AddPackage(ScriptAPIPackage* package);

    uint32_t GetPackageCount() const { return m_packages.GetCount(); }
    ScriptAPIPackage* GetPackageAt(uint32_t index) const { return m_packages[index]; }

private:
    Array<ScriptAPIPackage*, kMemoryTagNone> m_packages;
};

}  // namespace EngineCore
}  // namespace Nalvora
