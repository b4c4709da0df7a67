// A Script resource (kind 5, "Scripts/"): one Lua chunk of an AI model, the body of a function, a state
// callback or a handler. It keeps the chunk's source text and its compiled code, which is what the
// interpreter compiles from that source in this process (a "lub" file holds source text; a precompiled
// chunk is refused unless the client configuration allows it). It also carries the text operations on Lua
// function sources that an authoring tool uses: names, parameters, locals, return counts, empty bodies and
// the compaction of a source, each as a method and as a free function over a source text.
//
// Memory contract: made by Create with Memory::New<Script>(kMemoryTagAI), given
// back by the last Release. The source text is one String; the compiled code one Buffer, freed by each load
// and by the destructor. A load compiles in a private interpreter state opened on the script allocator and
// closed before the load returns. Main thread only, as every resource.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

// Words found in compiled code (each with the value 0).
typedef StringHashTable<uint32_t, kMemoryTagAI> ScriptWordTable;
typedef Array<String, kMemoryTagNone> ScriptNameArray;

class Script : public Resource {
public:
    // First byte of a precompiled chunk.
    static constexpr uint8_t kCompiledChunkSignature = 0x1B;

    // The creator the factory calls for kResourceTypeScript: a new empty script in out and true; on failure
    // out is null, "Not enough memory to allocate script" is logged and the answer is false.
    static bool Create(Resource** out);

    // "AllowCompiledScripts" of the client configuration (default false): a "lub" file that holds a
    // precompiled chunk loads as that chunk, for packs built locally. Off, such a file is refused.
    static void SetAllowCompiledScripts(bool allow);
    static bool GetAllowCompiledScripts();

    // A saveable resource of kind Script with no text and no code.
    Script();
    ~Script() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagAI); }

    // --- Resource side ---
    // Reads the "lub" file beside the "lua" path (GetFilePath with "lua", its last letter made 'b') as the
    // chunk's source text and compiles it under the chunk name "=" followed by the script's name. A source
    // that does not compile still loads, with empty compiled code. A precompiled chunk is refused with a
    // warning unless compiled scripts are allowed (it then becomes the compiled code, with no source).
    // False for a refused name, a missing file or a refused chunk; the factory reports the failed load.
    bool Load() override;
    // Empties the text and the code (storage freed), then Load; OnLoaded when that worked.
    bool LoadAndNotify() override;
    // Writes the source text alone to the target (empty: the default "lua" path), after giving every lone
    // carriage return of the text a line feed. False, with "Could not save script '%s'", when the file
    // cannot be opened; false as well when it cannot be written.
    bool Save(const String& targetPath) override;

    // --- Text and code ---
    const String& GetSourceText() const { return m_sourceText; }
    // Replaces the source text, compiles it again and marks the script modified.
    void SetSourceText(const String& text);
    const Buffer& GetCompiledCode() const { return m_compiledCode; }
    // Frees the compiled code once the interpreter holds the chunk (no data, capacity 0); the source stays.
    void ReleaseCompiledCode() { m_compiledCode.Clear(true); }
    // Takes the file at the path as a "lub" file is taken (source compiled, a precompiled chunk admitted
    // only when allowed) into the compiled code; the source text stays. False when the file cannot be
    // opened or is refused.
    bool LoadCompiledFile(const String& path);
    // The offset, from start, of the first occurrence of the text's bytes in the compiled code, searching
    // at most maxLength bytes from start (negative: to the end); -1 when start is at or past the end, the
    // window is shorter than the text, or there is none.
    int32_t FindInCompiledCode(const String& text, uint32_t start, int32_t maxLength) const;
    // Adds to the table every word of the compiled code (the ASCII letters and digits between two zero
    // bytes, at most maxLength of them kept) whose length lies in [minLength, maxLength]; the table's entry
    // count. The string constants of a chunk ("hud", "callAction") come out as words.
    int32_t CollectCompiledWords(uint32_t minLength, uint32_t maxLength, ScriptWordTable& words) const;
    // The same over the code the source compiles to when the compiled code was released (the source is
    // compiled again into scratch storage, freed before the answer).
    int32_t CollectWords(uint32_t minLength, uint32_t maxLength, ScriptWordTable& words) const;
    // The source text without comments and needless blanks (see CompactLuaSource).
    String GetCompactSource(bool dropStringContents, bool joinLines) const;

    // --- Source text operations (Script_Source.cpp; outputs are emptied first) ---
    // The text between the first "function " and the first "." after it; true when not empty.
    bool GetTableName(String& name) const;
    // Replaces that text; false when it is empty or a mark is missing.
    bool SetTableName(const String& name);
    // The text after that "." up to the first blank or "("; true when not empty, false when no "(" follows.
    bool GetFunctionName(String& name) const;
    // Replaces that name; false when a mark is missing.
    bool SetFunctionName(const String& name);
    bool GetParameterNames(ScriptNameArray& names) const;
    bool GetLocalNames(ScriptNameArray& names) const;
    bool GetReturnValueCount(int32_t& count) const;
    bool IsFunctionBodyEmpty(bool& isEmpty) const;

private:
    // Takes file bytes as a chunk: source text compiled into the compiled code (and kept as the source text
    // when asked), a precompiled chunk admitted as the compiled code or refused. False when refused.
    bool AdmitChunk(const Buffer& bytes, bool keepSource);
    // Replaces the compiled code with the source's; it stays empty when the source does not compile.
    void Compile(const String& source);

    String m_sourceText;
    Buffer m_compiledCode;
};

// --- The source text operations as free functions over a source (Script_Source.cpp) ---
bool GetLuaFunctionTableName(const String& source, String& name);
bool GetLuaFunctionName(const String& source, String& name);
// The names of the first function's parameter list; true when there is at least one.
bool GetLuaFunctionParameterNames(const String& source, ScriptNameArray& names);
// The distinct names declared by "local" statements (a local function's name included) and "for" loops;
// true when there is at least one.
bool GetLuaLocalNames(const String& source, ScriptNameArray& names);
// The largest number of values a "return" statement returns; true when it is not 0.
bool GetLuaReturnValueCount(const String& source, int32_t& count);
// Whether only blanks, comments and nothing else lie between the first ")" and the last "end"; true when
// both marks were found (isEmpty is false otherwise).
bool IsLuaFunctionBodyEmpty(const String& source, bool& isEmpty);
// The source without comments and without blanks, but one space between two word characters (letters,
// digits, '_' and '-', so that "- -" never becomes a comment mark). Quoted and long-bracket strings are kept
// (their contents dropped when asked, quotes and brackets kept). Unless lines are joined, every line of the
// source stays one line of the result, so the compiler reports the source's line numbers.
String CompactLuaSource(const String& source, bool dropStringContents, bool joinLines);

}  // namespace EngineCore
}  // namespace Nalvora
