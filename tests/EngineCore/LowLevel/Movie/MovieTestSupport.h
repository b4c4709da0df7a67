// Helpers of the movie tests: Ogg pages laid out by hand, and a movie kind whose playback progress the test
// drives (the movies decode nothing yet).
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace MovieTestSupport {

using namespace Nalvora::EngineCore;

// One Ogg page: "OggS", version, header type, granule position, serial number, sequence number, checksum
// (left 0: nothing checks it yet), the segment count and table, then the body (below 255 bytes).
inline std::string OggPage(uint8_t headerType, const std::string& body, uint8_t version = 0) {
    std::string page("OggS", 4);
    page += static_cast<char>(version);
    page += static_cast<char>(headerType);
    page += std::string(8, '\0');                 // granule position
    page += std::string("\x34\x12\x00\x00", 4);  // serial number
    page += std::string(4, '\0');                 // sequence number
    page += std::string(4, '\0');                 // checksum
    page += '\x01';
    page += static_cast<char>(body.size());
    return page + body;
}

// The start of a movie file: a page that begins a stream, holding the opening of a video header.
inline std::string MovieFile() { return OggPage(0x02, std::string("\x80theora\x03\x02\x00", 10)); }

// A movie whose progress the test sets; counts the live ones.
class ScriptedMovie : public MOVMovie {
public:
    ScriptedMovie() { ++LiveCount(); }
    ~ScriptedMovie() override { --LiveCount(); }
    uint32_t Release() override { return ReleaseObject(this); }

    static bool Create(Resource** out) {
        void* block = Memory::Alloc(sizeof(ScriptedMovie), kMemoryTagMovies, __FILE__, __LINE__);
        *out = block != nullptr ? new (block) ScriptedMovie() : nullptr;
        return *out != nullptr;
    }
    static int& LiveCount() {
        static int count = 0;
        return count;
    }

    using MOVMovie::SetPlaybackProgress;
};

}  // namespace MovieTestSupport
