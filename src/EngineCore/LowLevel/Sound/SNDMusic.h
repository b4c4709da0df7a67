// A music: the resource of kind 13, an Ogg Vorbis file from the "Musics/" folder of the resources, kept whole
// in memory for the sound device's music channels, with its duration and its playback position.
//
// Load keeps the file and opens the backend's music stream over it (SNDDevice::OpenMusicStream); the backend
// decodes from the kept bytes while it plays, so a music is never decoded whole. The stream is closed by a
// reload and by the destructor. A music whose stream does not open keeps no bytes.
//
// Memory contract: made by Create with Memory::New<SNDMusic> under kMemoryTagSounds, given back by the last Release
// with Memory::Delete under the same tag. The file's bytes are a Buffer (kMemoryTagBuffers) replaced by each load and
// freed by the destructor. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"

namespace Nalvora {
namespace EngineCore {

class SNDMusic : public Resource {
public:
    // The creator the factory calls for kResourceTypeMusic: a new music in out and true; on failure out is
    // null, "Not enough memory to allocate music" is logged and the answer is false.
    static bool Create(Resource** out);

    // Kind 13, no data, duration 0.
    SNDMusic();
    ~SNDMusic() override;
    uint32_t Release() override { return ReleaseObject(this, kMemoryTagSounds); }

    // --- Resource operations ---
    // False while the Kernel's sound device is not initialized. Otherwise reads the resource's own file
    // ("Musics/" + name + ".mus" under the resources) whole and opens the music stream over it; false when
    // the file cannot be opened or is empty, or the stream does not open (the bytes are then freed). The
    // duration is the stream's.
    bool Load() override;
    // Closes the stream, then Load; OnLoaded when that worked.
    bool LoadAndNotify() override;
    // A music has no saved form: false, nothing written.
    bool Save(const String& targetPath) override;
    // The object and the kept file.
    uint32_t GetMemorySize() const override { return Resource::GetMemorySize() + m_data.GetSize(); }

    // --- Playback facts ---
    // Seconds; 0 until loaded.
    float GetDuration() const { return m_duration; }
    // Seconds played of the open stream; 0 when none is open.
    float GetPlaybackPosition() const;
    const Buffer& GetData() const { return m_data; }
    // The backend's music stream over the kept bytes; 0 while none is open. Tests may attach one of their
    // own (which they close).
    void SetStreamHandle(uint32_t handle) { m_streamHandle = handle; }
    uint32_t GetStreamHandle() const { return m_streamHandle; }

private:
    void CloseStream();

    Buffer m_data;
    float m_duration;
    uint32_t m_streamHandle = 0;
};

}  // namespace EngineCore
}  // namespace Nalvora
