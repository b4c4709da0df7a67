// The script package "cache": downloads into the client's cache, their progress, reading them back, sending
// and removing them. Every function hands its arguments to one of the Kernel's cache operations, which check
// the name and reach the client's cache; without a cache they answer their unavailable values. Plug-ins empty the
// cache through a native that shares the script function's body.
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Cache.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The string at the position as a String of its length plus one bytes; the empty String when missing.
String StringArgument(lua_State* state, int index) {
    const char* text = ReadScriptString(state, index);
    return text != nullptr ? String(text) : String();
}

Kernel& TheKernel() { return *Kernel::GetInstance(); }

// cache.addFile ( sFileName, sFileURI, sOptionalHeader ): the post data is the third argument when there is one.
int AddFile(lua_State* state) {
    String post;
    if (lua_gettop(state) >= 3) {
        post = StringArgument(state, 3);
        // nil is the empty post data of byte count 0; a given text keeps its own.
    } else {
        post = "";
    }
    TheKernel().CacheAddFile(StringArgument(state, 1), StringArgument(state, 2), post, false);
    return 0;
}

// cache.addStreamFile ( sFileName, sFileURI ).
int AddStreamFile(lua_State* state) {
    TheKernel().CacheAddFile(StringArgument(state, 1), StringArgument(state, 2), String(), true);
    return 0;
}

// cache.getFileStatus ( sFileName ): 0 to 1 while it arrives, negative on failure or without a cache.
int GetFileStatus(lua_State* state) {
    lua_pushnumber(state, TheKernel().CacheGetFileStatus(StringArgument(state, 1)));
    return 1;
}

int PauseFileReceiving(lua_State* state) {
    TheKernel().CachePauseFileReceiving(StringArgument(state, 1));
    return 0;
}

int ResumeFileReceiving(lua_State* state) {
    TheKernel().CacheResumeFileReceiving(StringArgument(state, 1));
    return 0;
}

int CancelFileReceiving(lua_State* state) {
    TheKernel().CacheCancelFileReceiving(StringArgument(state, 1));
    return 0;
}

// cache.sendFile ( sFileName, sFileURI ): true when the send was started or done.
int SendFile(lua_State* state) {
    lua_pushboolean(state, TheKernel().CacheSendFile(StringArgument(state, 1), StringArgument(state, 2)));
    return 1;
}

int GetFileSendStatus(lua_State* state) {
    lua_pushnumber(state, TheKernel().CacheGetFileSendStatus(StringArgument(state, 1)));
    return 1;
}

int RemoveFile(lua_State* state) {
    TheKernel().CacheRemoveFile(StringArgument(state, 1));
    return 0;
}

// cache.empty ( ): nothing happens while the client has installed no cache.
template <class Call>
int Empty(Call& call) {
    TheKernel().CacheEmpty();
    return call.ReturnNothing();
}

// cache.getFileProperty ( sFileName, kProperty ): the number, or nil.
int GetFileProperty(lua_State* state) {
    float value = 0.0f;
    const uint32_t property = static_cast<uint32_t>(ReadScriptInteger(state, 2));
    if (TheKernel().CacheGetFileProperty(StringArgument(state, 1), property, value)) {
        lua_pushnumber(state, value);
    } else {
        lua_pushnil(state);
    }
    return 1;
}

// cache.getFileContentAsString ( sFileName ): the whole content, "" when nothing could be opened. The name as
// the cache maps it is tried first, then the name as written, which must pass the path check: a script reads
// nothing outside the game's own files.
int GetFileContentAsString(lua_State* state) {
    const String name = StringArgument(state, 1);
    File file;
    const String cacheName = TheKernel().MakeCacheFileName(name);
    bool isOpen = !cacheName.IsEmpty() && file.OpenForLoad(cacheName.GetBuffer(), false, "");
    if (!isOpen && !name.IsEmpty() && FileUtils::IsSafeRelativePath(name, "Cache")) {
        isOpen = file.OpenForLoad(name.GetBuffer(), false, "");
    }
    String content;
    if (isOpen) {
        file.ReadString(content);
        file.Close();
    }
    const uint32_t length = content.GetLength();
    lua_pushlstring(state, length > 0 ? content.GetBuffer() : "", length);
    return 1;
}

const ScriptAPIFunction kFunctions[] = {
    {"addFile", GuardedScriptFunction<AddFile>, "", "sFileName, sFileURI, sOptionalHeader", "", 0},
    {"addStreamFile", GuardedScriptFunction<AddStreamFile>, "", "sFileName, sFileURI", "", 0},
    {"getFileStatus", GuardedScriptFunction<GetFileStatus>, "nStatus", "sFileName", "", 0},
    {"pauseFileReceiving", GuardedScriptFunction<PauseFileReceiving>, "", "sFileName", "", 0},
    {"resumeFileReceiving", GuardedScriptFunction<ResumeFileReceiving>, "", "sFileName", "", 0},
    {"cancelFileReceiving", GuardedScriptFunction<CancelFileReceiving>, "", "sFileName", "", 0},
    {"sendFile", GuardedScriptFunction<SendFile>, "bOK", "sFileName, sFileURI", "", 0},
    {"getFileSendStatus", GuardedScriptFunction<GetFileSendStatus>, "nStatus", "sFileName", "", 0},
    {"removeFile", GuardedScriptFunction<RemoveFile>, "", "sFileName", "", 0},
    {"empty", GuardedScriptFunction<ScriptEntry<Empty<ObjectPackage::ScriptCall>>>, "", "", "", 0},
    {"getFileProperty", GuardedScriptFunction<GetFileProperty>, "...", "sFileName, kProperty", "", 0},
    {"getFileContentAsString", GuardedScriptFunction<GetFileContentAsString>, "sContent", "sFileName", "", 0},
    kScriptAPIFunctionEnd,
};

const ScriptAPIConstant kConstants[] = {
    {"kPropertyWidth", Q3VX::AIVariable::Number(1.0f), 0},
    {"kPropertyHeight", Q3VX::AIVariable::Number(2.0f), 0},
    {"kPropertySize", Q3VX::AIVariable::Number(6.0f), 0},
    kScriptAPIConstantEnd,
};

// The package's natives by slot of the engine function table.
const ScriptAPINative kNatives[] = {
    {135, NativeEntry<Empty<ObjectPackage::NativeCall>>},
    kScriptAPINativeEnd,
};

}  // namespace

AIScriptAPI_Cache::AIScriptAPI_Cache() : StaticScriptAPIPackage("cache", kFunctions, kConstants, kNatives) {}

AIScriptAPI_Cache& AIScriptAPI_Cache::GetInstance() {
    static AIScriptAPI_Cache instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
