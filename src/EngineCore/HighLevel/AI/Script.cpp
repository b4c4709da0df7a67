// The Script resource: creation, the "lub" file taken as source text and compiled in this process, saving
// the source, and the scans of the compiled code.
#include "EngineCore/HighLevel/AI/Script.h"

#include <cstring>
#include <new>

#include "EngineCore/External/ScriptAllocator.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Off unless the client configuration admits precompiled chunks.
bool g_allowCompiledScripts = false;

// A word of compiled code holds at most this many characters, whatever the maximum asked for.
constexpr uint32_t kMaxWordLength = 510;

// lua_dump's writer: appends each piece to the code; a piece that does not fit stops the dump.
int AppendDumpedBytes(lua_State* /*state*/, const void* bytes, size_t size, void* target) {
    Buffer* code = static_cast<Buffer*>(target);
    if (size > 0xFFFFFFFFu - code->GetSize()) return 1;
    return code->AddData(static_cast<uint32_t>(size), bytes) ? 0 : 1;
}

bool IsAsciiLetterOrDigit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The text with a line feed after every carriage return that has none.
String WithLineFeedAfterCarriageReturns(const String& text) {
    const uint32_t length = text.GetLength();
    const char* bytes = text.GetBuffer();
    String result;
    uint32_t runStart = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (bytes[i] != '\r' || (i + 1 < length && bytes[i + 1] == '\n')) continue;
        result.AppendBytes(i + 1 - runStart, bytes + runStart);
        result.AppendBytes(1, "\n");
        runStart = i + 1;
    }
    if (runStart == 0) return text;
    result.AppendBytes(length - runStart, bytes + runStart);
    return result;
}

// Replaces the code with what the interpreter compiles from the source under the chunk name "=" + name;
// the code stays empty when the source does not compile.
void CompileChunk(const String& name, const String& source, Buffer& code) {
    code.Clear(true);
    // A text that begins like a precompiled chunk would be taken as one by the interpreter.
    if (source.GetLength() > 0 && static_cast<uint8_t>(source.GetBuffer()[0]) == Script::kCompiledChunkSignature)
        return;
    lua_State* state = OpenScriptState();
    if (state == nullptr) return;
    // Named "=" + the script's name, so that error positions name the model and the member.
    String chunkName("=");
    chunkName += name;
    if (luaL_loadbuffer(state, source.GetBuffer(), source.GetLength(), chunkName.GetBuffer()) == 0) {
        if (lua_dump(state, AppendDumpedBytes, &code) != 0) code.Clear(true);
    }
    lua_close(state);
}

// The words of compiled code: the ASCII letters and digits between two zero bytes.
int32_t CollectWordsOf(const Buffer& code, uint32_t minLength, uint32_t maxLength, ScriptWordTable& words) {
    const uint32_t limit = maxLength < kMaxWordLength ? maxLength : kMaxWordLength;
    char word[kMaxWordLength + 2];
    uint32_t count = 0;
    const uint8_t* bytes = code.GetData();
    const uint32_t size = code.GetSize();
    for (uint32_t i = 0; i < size; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == 0) {
            if (count >= minLength && count <= maxLength) {
                String key;
                key.AppendBytes(count, word);
                words.Add(key, 0);
            }
            count = 0;
        } else if (count < limit && IsAsciiLetterOrDigit(byte)) {
            word[count++] = static_cast<char>(byte);
        }
    }
    return static_cast<int32_t>(words.GetCount());
}

}  // namespace

bool Script::Create(Resource** out) {
    return CreateResourceOf<Script>(out, kMemoryTagAI, "Not enough memory to allocate script");
}

void Script::SetAllowCompiledScripts(bool allow) { g_allowCompiledScripts = allow; }
bool Script::GetAllowCompiledScripts() { return g_allowCompiledScripts; }

Script::Script() : Resource(kResourceTypeScript) { SetFlag(kResourceFlagSaveable, true); }

Script::~Script() {
    m_compiledCode.Clear(true);
    m_sourceText.Empty();
}

// --- Loading and saving ---

bool Script::Load() {
    // The name becomes part of a path: it must not leave the data folders.
    if (!FileUtils::IsSafeRelativePath(GetName(), "Script")) return false;
    // The "lub" file lies beside the "lua" one (in the alternative root when the "lua" file is there).
    const String luaPath = GetFilePath("lua");
    String lubPath = luaPath.Left(luaPath.GetLength() - 1);
    lubPath += 'b';
    m_compiledCode.Clear(true);
    File file;
    if (!file.OpenForLoad(lubPath.GetBuffer(), true, "", false)) return false;
    const bool isAdmitted = AdmitChunk(file.GetConstBuffer(), true);
    file.Close();
    if (isAdmitted) NotifyResourceLoaded(this);
    return isAdmitted;
}

bool Script::LoadAndNotify() {
    m_sourceText.Empty();
    m_compiledCode.Clear(true);
    if (!Load()) return false;
    return OnLoaded();
}

bool Script::LoadCompiledFile(const String& path) {
    m_compiledCode.Clear(true);
    File file;
    if (!file.OpenForLoad(path.GetBuffer(), true, "", false)) return false;
    const bool isAdmitted = AdmitChunk(file.GetConstBuffer(), false);
    file.Close();
    return isAdmitted;
}

bool Script::AdmitChunk(const Buffer& bytes, bool keepSource) {
    const uint32_t size = bytes.GetSize();
    const char* data = reinterpret_cast<const char*>(bytes.GetData());
    if (size > 0 && static_cast<uint8_t>(data[0]) == kCompiledChunkSignature) {
        // The interpreter does not verify precompiled code: only locally built packs may carry it.
        if (!g_allowCompiledScripts) {
            Log::WarningF(kLogCategoryScripting,
                          "Script '%s' holds a precompiled chunk: refused (AllowCompiledScripts is off)",
                          PrintableText(GetName()).GetBuffer());
            return false;
        }
        if (keepSource) m_sourceText.Empty();
        if (!m_compiledCode.AddData(size, data)) {
            Log::ErrorF(kLogCategoryScripting, "Script '%s': not enough memory for its compiled code",
                        PrintableText(GetName()).GetBuffer());
            return false;
        }
        return true;
    }
    String source;
    if (size > 0) source.AppendBytes(size, data);
    Compile(source);
    if (keepSource) m_sourceText = source;
    return true;
}

void Script::Compile(const String& source) { CompileChunk(GetName(), source, m_compiledCode); }

void Script::SetSourceText(const String& text) {
    m_sourceText = text;
    Compile(m_sourceText);
    SetModified(true);
}

bool Script::Save(const String& targetPath) {
    OnSaveBegin();
    File file;
    if (!OpenFileForSave(file, false, targetPath)) {
        Log::WarningF(kLogCategoryLoadSave, "Could not save script '%s'", PrintableText(GetName()).GetBuffer());
        OnSaveEnd();
        return false;
    }
    m_sourceText = WithLineFeedAfterCarriageReturns(m_sourceText);
    file.WriteString(m_sourceText);
    return EndSave(file);
}

// --- Scans of the compiled code ---

int32_t Script::FindInCompiledCode(const String& text, uint32_t start, int32_t maxLength) const {
    const uint32_t size = m_compiledCode.GetSize();
    if (start >= size) return -1;
    uint32_t window = size - start;
    if (maxLength >= 0 && static_cast<uint32_t>(maxLength) < window) window = static_cast<uint32_t>(maxLength);
    const uint32_t length = text.GetLength();
    if (window < length) return -1;
    const uint8_t* base = m_compiledCode.GetData() + start;
    for (uint32_t offset = 0; offset + length <= window; ++offset) {
        if (std::memcmp(base + offset, text.GetBuffer(), length) == 0) return static_cast<int32_t>(offset);
    }
    return -1;
}

int32_t Script::CollectCompiledWords(uint32_t minLength, uint32_t maxLength, ScriptWordTable& words) const {
    return CollectWordsOf(m_compiledCode, minLength, maxLength, words);
}

int32_t Script::CollectWords(uint32_t minLength, uint32_t maxLength, ScriptWordTable& words) const {
    if (m_compiledCode.GetSize() > 0 || m_sourceText.IsEmpty())
        return CollectCompiledWords(minLength, maxLength, words);
    // The code was released once the interpreter held it: the source gives the same code again.
    Buffer code;
    CompileChunk(GetName(), m_sourceText, code);
    const int32_t count = CollectWordsOf(code, minLength, maxLength, words);
    code.Clear(true);
    return count;
}

String Script::GetCompactSource(bool dropStringContents, bool joinLines) const {
    return CompactLuaSource(m_sourceText, dropStringContents, joinLines);
}

}  // namespace EngineCore
}  // namespace Nalvora
