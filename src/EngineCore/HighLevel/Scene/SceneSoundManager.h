// The music and sound environment of a scene: its musics by index, the one music that plays, the crossfade
// to the next one, the music volume with its fade, and the reverb level and preset given to the sound
// device.
//
// A crossfade runs exactly while the incoming music differs from the current one: the current channel fades
// out and the incoming one fades in over the fade time, then the incoming music becomes the current one. On a
// device that plays one music stream at a time the incoming music starts at that switch instead.
//
// Memory contract: its scene allocates it under kMemoryTagSounds, gives it the scene and destroys it. The
// music table (kMemoryTagNone) grows by the Array rule and is freed by Clear and the destructor; it holds one
// reference to each music, and the current and incoming musics one each of their own. Update allocates
// nothing. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Text/HashTable.h"

namespace Nalvora {
namespace EngineCore {

class File;
class ResourceRefArray;
class Scene;
class SNDMusic;

class SceneSoundManager {
public:
    // Idle, volume 0 rising to 1 over the first 0.5 s of updates.
    SceneSoundManager();
    // As Clear.
    ~SceneSoundManager();
    SceneSoundManager(const SceneSoundManager&) = delete;
    SceneSoundManager& operator=(const SceneSoundManager&) = delete;

    // The scene the sound environment belongs to (a back link, no reference).
    void SetScene(Scene* scene) { m_scene = scene; }
    Scene* GetScene() const { return m_scene; }

    // --- The frame ---
    // Gives the reverb level to the device, moves the volume along its fade and the crossfade along.
    void Update(float frameTime);

    // --- Playing ---
    // Crossfades over fadeTime to the music under the index (-1 or an index without music: to silence).
    // Asking for the music that is already incoming changes nothing.
    void PlayMusic(int32_t index, float fadeTime, float initialProgress);
    // The same with a music that need not be in the table.
    void PlayAdditionalMusic(SNDMusic* music, float fadeTime, float initialProgress);
    // Pauses or resumes the incoming channel, or the current one when none fades in.
    void SetMusicPaused(bool paused);
    // The volume moves to volume over fadeTime seconds of updates.
    void SetMusicVolume(float volume, float fadeTime);
    float GetMusicVolume() const { return m_musicVolume; }
    // 0..1 of the music that plays (the incoming one during a crossfade).
    float GetMusicPlaybackProgress() const;
    void SetReverbLevel(float level) { m_reverbLevel = level; }
    float GetReverbLevel() const { return m_reverbLevel; }
    // True when the preset is the stored one or the device accepts it; false, keeping the stored one,
    // when the device refuses it.
    bool SetReverbPreset(int32_t preset);
    int32_t GetReverbPreset() const { return m_reverbPreset; }
    // No spectrum analyser on this platform: nothing, and 0 for every frequency.
    void EnableSpectrumAnalyzer(bool /*enable*/) {}
    float GetSpectrumLevel(float /*frequency*/) const { return 0.0f; }

    // --- Life ---
    // Stops both channels and forgets both musics; back to idle with the initial fades. The table, the
    // reverb level and the preset stay.
    void Reset();
    // Reset, then releases every music of the table and frees it.
    void Clear();
    // Clear, then takes the other's musics under the same indices.
    void CopyFrom(const SceneSoundManager& other);
    // Adds {kResourceTypeMusic, name} for each music (only the modified ones when asked) and the musics'
    // own dependencies; true when something was added.
    bool SearchReferencedResources(uint32_t type, ResourceRefArray& list, bool onlyModified) const;

    // --- The scene file's section (the scene opens and closes it) ---
    // Version 1, the count, then the names of indices 0 to the highest: an index without music is an empty
    // name, so indices keep their numbers through a save and a load. True.
    bool Save(File& file) const;
    // Name p becomes index p when the music can be had from the resource factory (relative to the current
    // load folder); an empty name or a music that cannot be had leaves a hole. The table is not emptied
    // first. True.
    bool Load(File& file);

    // --- The table ---
    // Puts the music under the index (a different music there is released); false for a negative index or
    // a null music.
    bool SetMusic(int32_t index, SNDMusic* music);
    SNDMusic* GetMusic(int32_t index) const;
    void RemoveMusic(int32_t index);
    // Removes the pair at the position in index order.
    void RemoveMusicAt(uint32_t position);
    // Gives the musics the indices 0, 1, 2 ... in their order; the count.
    uint32_t RenumberMusics();
    // Releases both musics and the table without stopping the channels.
    void ReleaseMusics();
    uint32_t GetMusicCount() const { return m_musics.GetCount(); }
    // The index at a position (-1 beyond the count) and the music (null beyond it).
    int32_t GetMusicIndexAt(uint32_t position) const;
    SNDMusic* GetMusicAt(uint32_t position) const;

    // --- State (tests and scripts) ---
    SNDMusic* GetCurrentMusic() const { return m_currentMusic; }
    SNDMusic* GetIncomingMusic() const { return m_incomingMusic; }
    // Seconds of the incoming music; 0 without one.
    float GetIncomingMusicDuration() const;
    int32_t GetCurrentChannel() const { return m_currentChannel; }
    int32_t GetIncomingChannel() const { return m_incomingChannel; }
    bool IsCrossfading() const { return m_incomingMusic != m_currentMusic; }

private:
    static constexpr uint8_t kSectionVersion = 1;

    // What PlayMusic and PlayAdditionalMusic share: the new incoming music and the start of its crossfade.
    void StartCrossfade(SNDMusic* music, float fadeTime, float initialProgress);
    void ResetPlayback();

    Scene* m_scene;
    IntegerHashTable<SNDMusic*, kMemoryTagNone> m_musics;
    SNDMusic* m_currentMusic;
    int32_t m_currentChannel;
    SNDMusic* m_incomingMusic;
    int32_t m_incomingChannel;
    float m_crossfadeDuration;
    float m_crossfadeElapsed;
    float m_musicVolume;
    float m_targetMusicVolume;
    float m_volumeFadeTime;
    float m_reverbLevel;
    int32_t m_reverbPreset;
};

}  // namespace EngineCore
}  // namespace Nalvora
