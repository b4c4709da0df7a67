// Replaces the position prefix of script runtime errors with the model and member named by the chunk.
#include "EngineCore/External/ScriptErrorPosition.h"

#include <cstdio>
#include <cstring>

namespace Nalvora {
namespace EngineCore {

namespace {

// The chunk identifier is formatted into this many bytes (terminating zero included), far more than the
// interpreter's own short identifier, so that long model and member names survive.
constexpr size_t kChunkIdSize = 255;
// Opening of the identifier of a chunk named by plain text: `[string "`.
constexpr char kStringChunkOpening[] = "[string \"";
constexpr size_t kStringChunkOpeningLength = sizeof(kStringChunkOpening) - 1;

// The interpreter's identifier of a source name: "=name" shows the name, "@file" the file name (its
// tail when too long), any other text `[string "text"]`, cut at its first line feed and shortened with
// "..." to fit.
void FormatChunkId(char* out, const char* source, size_t size) {
    if (source[0] == '=') {
        std::snprintf(out, size, "%s", source + 1);
        return;
    }
    if (source[0] == '@') {
        ++source;
        const size_t budget = size - sizeof(" '...' ");
        const size_t length = std::strlen(source);
        if (length > budget) {
            std::snprintf(out, size, "...%s", source + (length - budget));
        } else {
            std::snprintf(out, size, "%s", source);
        }
        return;
    }
    const size_t budget = size - sizeof(" [string \"...\"] ");
    size_t length = std::strcspn(source, "\n");
    if (length > budget) length = budget;
    const bool cut = source[length] != '\0';
    std::snprintf(out, size, "%s%.*s%s\"]", kStringChunkOpening, static_cast<int>(length), source, cut ? "..." : "");
}

// Copies at most `length` bytes of text into a buffer of kChunkIdSize bytes, terminated.
void CopyPart(char* out, const char* text, size_t length) {
    if (length >= kChunkIdSize) length = kChunkIdSize - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// Pushes the prefix for a Lua function whose source is `source` and current line `line`, then the message
// bytes (kept whole, embedded zeros included), as one string.
void PushPrefixedMessage(lua_State* state, const char* source, int line, const char* message, size_t length) {
    char chunkId[kChunkIdSize];
    FormatChunkId(chunkId, source, sizeof(chunkId));
    // Only the `[string "` opening is dropped; the identifiers of "=" and "@" sources have none to drop.
    const char* name = chunkId;
    if (std::strncmp(chunkId, kStringChunkOpening, kStringChunkOpeningLength) == 0) {
        name += kStringChunkOpeningLength;
    }

    struct Marker {
        const char* text;
        const char* format;
    };
    static const Marker kMarkers[] = {
        {"_Function", "[Function] %s.%s (line %d): "},
        {"_Handler", "[Handler] %s.%s (line %d): "},
        {"_State", "[State] %s.%s (line %d): "},
    };
    const Marker* marker = nullptr;
    const char* markerAt = nullptr;
    for (const Marker& candidate : kMarkers) {
        const char* found = std::strstr(name, candidate.text);
        if (found != nullptr && (markerAt == nullptr || found < markerAt)) {
            marker = &candidate;
            markerAt = found;
        }
    }

    if (marker == nullptr) {
        lua_pushfstring(state, "%s (Line %d): ", name, line);
    } else {
        char model[kChunkIdSize];
        char member[kChunkIdSize];
        CopyPart(model, name, static_cast<size_t>(markerAt - name));
        // The member starts after the marker and its one separator character and ends before the closing
        // quote of the identifier.
        const size_t nameLength = std::strlen(name);
        size_t start = static_cast<size_t>(markerAt - name) + std::strlen(marker->text) + 1;
        if (start > nameLength) start = nameLength;
        const char* quote = std::strchr(name + start, '"');
        const size_t end = quote != nullptr ? static_cast<size_t>(quote - name) : nameLength;
        CopyPart(member, name + start, end - start);
        lua_pushfstring(state, marker->format, model, member, line);
    }
    lua_pushlstring(state, message, length);
    lua_concat(state, 2);
}

}  // namespace

bool FormatScriptErrorPosition(lua_State* state, int level, const char* message) {
    lua_Debug record;
    if (state == nullptr || message == nullptr) return false;
    if (lua_getstack(state, level, &record) == 0 || lua_getinfo(state, "Sl", &record) == 0) return false;
    if (std::strcmp(record.what, "C") == 0) return false;
    PushPrefixedMessage(state, record.source, record.currentline, message, std::strlen(message));
    return true;
}

int ScriptErrorHandler(lua_State* state) {
    lua_settop(state, 1);
    if (lua_type(state, 1) != LUA_TSTRING) return 1;

    // Level 0 is this handler; level 1 is the function that raised the error.
    lua_Debug record;
    if (lua_getstack(state, 1, &record) == 0 || lua_getinfo(state, "Sl", &record) == 0) return 1;
    if (std::strcmp(record.what, "C") == 0) return 1;

    size_t length = 0;
    const char* message = lua_tolstring(state, 1, &length);
    // The interpreter has already put "short id:line: " in front of a runtime error of a Lua function.
    char interpreterPrefix[LUA_IDSIZE + 32];
    const int prefixLength =
        std::snprintf(interpreterPrefix, sizeof(interpreterPrefix), "%s:%d: ", record.short_src, record.currentline);
    if (prefixLength > 0 && static_cast<size_t>(prefixLength) < sizeof(interpreterPrefix) &&
        length >= static_cast<size_t>(prefixLength) &&
        std::memcmp(message, interpreterPrefix, static_cast<size_t>(prefixLength)) == 0) {
        message += prefixLength;
        length -= static_cast<size_t>(prefixLength);
    }
    PushPrefixedMessage(state, record.source, record.currentline, message, length);
    return 1;
}

}  // namespace EngineCore
}  // namespace Nalvora
