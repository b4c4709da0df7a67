// The benchmarks' reference reader of Ogg Vorbis bytes held in memory: vorbisfile's callbacks over a byte range
// with a read position, as a program written straight on vorbisfile would give them.
#pragma once

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace VorbisMemoryFile {

struct MemoryFile {
    const uint8_t* data;
    size_t size;
    size_t position;
};

inline size_t ReadMemory(void* out, size_t size, size_t count, void* source) {
    MemoryFile& file = *static_cast<MemoryFile*>(source);
    const size_t bytes = std::min(size * count, file.size - file.position);
    std::memcpy(out, file.data + file.position, bytes);
    file.position += bytes;
    return size != 0 ? bytes / size : 0;
}

inline int SeekMemory(void* source, ogg_int64_t offset, int whence) {
    MemoryFile& file = *static_cast<MemoryFile*>(source);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(file.position) : ogg_int64_t(file.size);
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > ogg_int64_t(file.size)) return -1;
    file.position = size_t(target);
    return 0;
}

inline long TellMemory(void* source) { return long(static_cast<MemoryFile*>(source)->position); }

// The callbacks for ov_open_callbacks with a MemoryFile as the source.
inline ov_callbacks Callbacks() { return ov_callbacks{ReadMemory, SeekMemory, nullptr, TellMemory}; }

}  // namespace VorbisMemoryFile
