// The script package "cache": downloads into the client's cache, their progress, reading them back, sending
// and removing them. Every function hands its arguments to one of the Kernel's cache operations, which check
// the name and reach the client's cache; without a cache they answer their unavailable values. Plug-ins reach every
// function through a native that shares its body, and move a file's bytes from and to their own memory through two
// natives of their own.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Cache.h"

#include <cstring>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The string at the position as a String of its length plus one bytes; the empty String when missing.
template <class Call>
String StringArgument(const Call& call, int index) {
    const char* text = call.Text(index);
    return text != nullptr ? String(text) : String();
}

Kernel& TheKernel() { return *Kernel::GetInstance(); }

// cache.addFile ( sFileName, sFileURI, sOptionalHeader ): the header text goes with the request as the HTTP
// client's request data; two arguments, "" and nil all send the empty text.
template <class Call>
int AddFile(Call& call) {
    const char* header = call.GetArgumentCount() >= 3 ? call.Text(3) : nullptr;
    TheKernel().CacheAddFile(StringArgument(call, 1), StringArgument(call, 2), String(header != nullptr ? header : ""),
                             false);
    return call.ReturnNothing();
}

// cache.addStreamFile ( sFileName, sFileURI ).
template <class Call>
int AddStreamFile(Call& call) {
    TheKernel().CacheAddFile(StringArgument(call, 1), StringArgument(call, 2), String(), true);
    return call.ReturnNothing();
}

// cache.getFileStatus ( sFileName ): 0 to 1 while it arrives, negative on failure or without a cache.
template <class Call>
int GetFileStatus(Call& call) {
    return call.ReturnNumber(TheKernel().CacheGetFileStatus(StringArgument(call, 1)));
}

template <class Call>
int PauseFileReceiving(Call& call) {
    TheKernel().CachePauseFileReceiving(StringArgument(call, 1));
    return call.ReturnNothing();
}

template <class Call>
int ResumeFileReceiving(Call& call) {
    TheKernel().CacheResumeFileReceiving(StringArgument(call, 1));
    return call.ReturnNothing();
}

// A file not yet complete is removed; a complete one stays.
template <class Call>
int CancelFileReceiving(Call& call) {
    TheKernel().CacheCancelFileReceiving(StringArgument(call, 1));
    return call.ReturnNothing();
}

// cache.sendFile ( sFileName, sFileURI ): true when the send was started or done.
template <class Call>
int SendFile(Call& call) {
    return call.ReturnBoolean(TheKernel().CacheSendFile(StringArgument(call, 1), StringArgument(call, 2)));
}

template <class Call>
int GetFileSendStatus(Call& call) {
    return call.ReturnNumber(TheKernel().CacheGetFileSendStatus(StringArgument(call, 1)));
}

template <class Call>
int RemoveFile(Call& call) {
    TheKernel().CacheRemoveFile(StringArgument(call, 1));
    return call.ReturnNothing();
}

// cache.empty ( ): nothing happens while the client has installed no cache.
template <class Call>
int Empty(Call& call) {
    TheKernel().CacheEmpty();
    return call.ReturnNothing();
}

// cache.getFileProperty ( sFileName, kProperty ): the number, or nil.
template <class Call>
int GetFileProperty(Call& call) {
    float value = 0.0f;
    const uint32_t property = static_cast<uint32_t>(call.Integer(2));
    if (TheKernel().CacheGetFileProperty(StringArgument(call, 1), property, value)) return call.ReturnNumber(value);
    return call.ReturnNil();
}

// Opens a file of the game's own for reading: the name as the cache maps it first, then the name as written,
// which must pass the path check. A name outside the game's files (absolute, with "..") opens nothing.
bool OpenGameFile(File& file, const String& name, bool binary) {
    const String cacheName = TheKernel().MakeCacheFileName(name);
    if (!cacheName.IsEmpty() && file.OpenForLoad(cacheName.GetBuffer(), binary, "")) return true;
    return !name.IsEmpty() && FileUtils::IsSafeRelativePath(name, "Cache") &&
           file.OpenForLoad(name.GetBuffer(), binary, "");
}

// cache.getFileContentAsString ( sFileName ): the whole content, "" when nothing could be opened.
template <class Call>
int GetFileContentAsString(Call& call) {
    File file;
    String content;
    if (OpenGameFile(file, StringArgument(call, 1), false)) {
        file.ReadString(content);
        file.Close();
    }
    return call.ReturnString(content);
}

// --- A file's bytes from and to the plug-in's own memory (natives only) ---

// The file name of a plug-in argument: a string only (a number is refused); false for any other tag.
bool FileNameArgument(const NativeCall& call, String& name) {
    if (call.Get(1).GetType() != Q3VX::AIVariable::kTypeString) return false;
    name = String(call.Text(1));
    return true;
}

// readFileIntoMemory ( sFileName, pBuffer [, nBufferSize] ): the whole file, read as getFileContentAsString
// reads it, copied to the block; false for an empty or missing file. With a size, a larger file answers false and
// writes nothing (as does a size that is no number).
int ReadFileIntoMemory(NativeCall& call) {
    String name;
    void* block = call.PluginMemory(2);
    if (!FileNameArgument(call, name) || block == nullptr) return call.ReturnBoolean(false);
    const bool isSized = call.GetArgumentCount() >= 3 && call.Get(3).GetType() != Q3VX::AIVariable::kTypeNil;
    if (isSized && call.Get(3).GetType() != Q3VX::AIVariable::kTypeNumber) return call.ReturnBoolean(false);
    File file;
    if (!OpenGameFile(file, name, true)) return call.ReturnBoolean(false);
    const Buffer& content = file.GetConstBuffer();
    const bool fits = !content.IsEmpty() && (!isSized || static_cast<double>(content.GetSize()) <=
                                                             static_cast<double>(call.Number(3)));
    if (fits) std::memcpy(block, content.GetData(), content.GetSize());
    file.Close();
    return call.ReturnBoolean(fits);
}

// writeFileFromMemory ( sFileName, pBuffer, nBufferSize ): the first nBufferSize bytes of the block (truncated
// toward zero; a number only, at least 1) stored as the cache file; true when the cache then holds it.
int WriteFileFromMemory(NativeCall& call) {
    String name;
    const void* block = call.PluginMemory(2);
    const Q3VX::AIVariable& size = call.Get(3);
    if (!FileNameArgument(call, name) || block == nullptr || size.GetType() != Q3VX::AIVariable::kTypeNumber ||
        !(size.GetNumberValue() >= 1.0f && size.GetNumberValue() < 4294967296.0f)) {
        return call.ReturnBoolean(false);
    }
    Buffer content;
    if (!content.AddData(static_cast<uint32_t>(size.GetNumberValue()), block)) return call.ReturnBoolean(false);
    return call.ReturnBoolean(TheKernel().CacheWriteFile(name, content) && TheKernel().CacheGetFileStatus(name) > 0.0f);
}

const ScriptAPIFunction kCacheFunctions[] = {
    {"addFile", Shared<AddFile<ScriptCall>>, "", "sFileName, sFileURI, sOptionalHeader", "", 0},
    {"addStreamFile", Shared<AddStreamFile<ScriptCall>>, "", "sFileName, sFileURI", "", 0},
    {"getFileStatus", Shared<GetFileStatus<ScriptCall>>, "nStatus", "sFileName", "", 0},
    {"pauseFileReceiving", Shared<PauseFileReceiving<ScriptCall>>, "", "sFileName", "", 0},
    {"resumeFileReceiving", Shared<ResumeFileReceiving<ScriptCall>>, "", "sFileName", "", 0},
    {"cancelFileReceiving", Shared<CancelFileReceiving<ScriptCall>>, "", "sFileName", "", 0},
    {"sendFile", Shared<SendFile<ScriptCall>>, "bOK", "sFileName, sFileURI", "", 0},
    {"getFileSendStatus", Shared<GetFileSendStatus<ScriptCall>>, "nStatus", "sFileName", "", 0},
    {"removeFile", Shared<RemoveFile<ScriptCall>>, "", "sFileName", "", 0},
    {"empty", Shared<Empty<ScriptCall>>, "", "", "", 0},
    {"getFileProperty", Shared<GetFileProperty<ScriptCall>>, "...", "sFileName, kProperty", "", 0},
    {"getFileContentAsString", Shared<GetFileContentAsString<ScriptCall>>, "sContent", "sFileName", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kCacheConstants[] = {
    {"kPropertyWidth", Q3VX::AIVariable::Number(1.0f), 0},
    {"kPropertyHeight", Q3VX::AIVariable::Number(2.0f), 0},
    {"kPropertySize", Q3VX::AIVariable::Number(6.0f), 0},
    kScriptAPIConstantEnd,
};

// The package's natives by slot of the engine function table.
const ScriptAPINative kCacheNatives[] = {
    {AISlot::kCacheAddFile, Native<AddFile<NativeCall>>},
    {AISlot::kCacheAddStreamFile, Native<AddStreamFile<NativeCall>>},
    {AISlot::kCacheGetFileStatus, Native<GetFileStatus<NativeCall>>},
    {AISlot::kCachePauseFileReceiving, Native<PauseFileReceiving<NativeCall>>},
    {AISlot::kCacheResumeFileReceiving, Native<ResumeFileReceiving<NativeCall>>},
    {AISlot::kCacheCancelFileReceiving, Native<CancelFileReceiving<NativeCall>>},
    {AISlot::kCacheSendFile, Native<SendFile<NativeCall>>},
    {AISlot::kCacheGetFileSendStatus, Native<GetFileSendStatus<NativeCall>>},
    {AISlot::kCacheRemoveFile, Native<RemoveFile<NativeCall>>},
    {AISlot::kCacheGetFileProperty, Native<GetFileProperty<NativeCall>>},
    {AISlot::kCacheGetFileContentAsString, Native<GetFileContentAsString<NativeCall>>},
    {AISlot::kCacheReadFileIntoMemory, Native<ReadFileIntoMemory>},
    {AISlot::kCacheWriteFileFromMemory, Native<WriteFileFromMemory>},
    {AISlot::kCacheEmpty, Native<Empty<NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Cache::AIScriptAPI_Cache()
    : StaticScriptAPIPackage("cache", kCacheFunctions, kCacheConstants, kCacheNatives) {}

AIScriptAPI_Cache& AIScriptAPI_Cache::GetInstance() {
    static AIScriptAPI_Cache instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
