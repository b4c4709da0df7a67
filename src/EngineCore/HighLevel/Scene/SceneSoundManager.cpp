// The scene's music: play requests, the per-frame crossfade and volume fade, reverb, the music table and its
// section of the scene file.
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"

#include <cmath>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Plays music through two slots, current and incoming, and keeps a table of musics by index. A
// play request only fills the incoming slot; Update, called once per frame, moves the volumes and
// at the end of the fade makes the incoming music the current one. It stays in the incoming slot
// too, so equal slots mean that no fade is running. Each slot and each table entry holds its own
// reference, so a music can be removed from the table while it plays. A channel of -1 means that
// there is none.
constexpr float kSmallest = 0.000001f;
constexpr float kInitialFadeTime = 0.5f;
constexpr float kMusicPriority = 1.0f;
// A device plays several music streams at once from this capability value up.
constexpr uint32_t kSeveralMusicStreams = 2;
// The smallest bytes a name of the section takes: its length.
constexpr uint32_t kSmallestNameSize = 4;

SNDDevice* Device() { return Kernel::GetInstance()->GetSoundDevice(); }

void StopChannel(int32_t channel) {
    if (channel == -1) return;
    if (SNDDevice* device = Device()) device->StopSound(channel);
}

void SetChannelVolume(int32_t channel, float volume) {
    if (channel == -1) return;
    if (SNDDevice* device = Device()) device->SetMusicChannelVolume(channel, volume);
}

// Returns -1 without a device, the same value that marks a slot without a channel, so callers can
// store the result as it is.
int32_t StartMusic(SNDMusic* music, float volume, float initialProgress) {
    SNDDevice* device = Device();
    return device != nullptr ? device->PlayMusic(music, volume, true, kMusicPriority, initialProgress) : -1;
}

// Backends whose channels report their own progress.
bool ReportsChannelProgress(int32_t backend) {
    // For other backends GetMusicPlaybackProgress divides the music's position by its duration.
    return backend == 1 || (backend >= 9 && backend <= 12) || backend == 14;
}

// NaN fails the first comparison and gives 0.
float ClampUnit(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }

}  // namespace

SceneSoundManager::SceneSoundManager()
    : m_scene(nullptr),
      m_currentMusic(nullptr),
      m_currentChannel(-1),
      m_incomingMusic(nullptr),
      m_incomingChannel(-1),
      m_crossfadeDuration(kInitialFadeTime),
      m_crossfadeElapsed(0.0f),
      m_musicVolume(0.0f),
      m_targetMusicVolume(1.0f),
      m_volumeFadeTime(kInitialFadeTime),
      m_reverbLevel(0.0f),
      m_reverbPreset(0) {}

SceneSoundManager::~SceneSoundManager() { Clear(); }

// --- The frame ---

void SceneSoundManager::Update(float frameTime) {
    SNDDevice* device = Device();
    if (device != nullptr) device->SetReverbLevel(m_reverbLevel);

    // The step is the remaining difference times frameTime over the remaining time, and both
    // shrink together, which makes the fade linear. From 0 to 1 in 0.5 with frames of 0.1, the
    // first step is 1 x 0.1 / 0.5 = 0.2 and the second 0.8 x 0.1 / 0.4 = 0.2. Once the time is
    // used up, the volume is set to the target exactly.
    if (std::fabs(m_musicVolume - m_targetMusicVolume) >= kSmallest) {
        if (m_volumeFadeTime > kSmallest) {
            const float step = (m_targetMusicVolume - m_musicVolume) * frameTime / m_volumeFadeTime;
            m_musicVolume = ClampUnit(m_musicVolume + step);
            m_volumeFadeTime = std::fmax(m_volumeFadeTime - frameTime, 0.0f);
        } else {
            m_musicVolume = m_targetMusicVolume;
        }
    }

    // Also true when both slots are empty; the channel is then -1 and the volume call does
    // nothing.
    if (m_incomingMusic == m_currentMusic) {
        SetChannelVolume(m_currentChannel, m_musicVolume);
        return;
    }

    // A fade time of 0 gets here on the first Update after the request, so the switch is
    // immediate.
    if (m_crossfadeElapsed >= m_crossfadeDuration) {
        // The switch: the incoming music becomes the current one.
        StopChannel(m_currentChannel);
        if (m_incomingMusic != nullptr) {
            // This reference is for the current slot; the incoming slot keeps the one it took in
            // StartCrossfade.
            m_incomingMusic->AddRef();
            // Without a channel from StartCrossfade, as on a device with a single music stream,
            // the music starts only now, after the old channel has stopped, and at the full music
            // volume.
            if (m_incomingChannel == -1) m_incomingChannel = StartMusic(m_incomingMusic, m_musicVolume, 0.0f);
        }
        if (m_currentMusic != nullptr) m_currentMusic->Release();
        m_currentChannel = m_incomingChannel;
        // The channel now belongs to the current slot. If it stayed here as well, pausing and
        // progress would go on treating it as a fade's incoming channel.
        m_incomingChannel = -1;
        m_crossfadeDuration = 0.0f;
        m_currentMusic = m_incomingMusic;
        m_crossfadeElapsed = frameTime;
        return;
    }

    // Elapsed time is below the duration here, so t stays under 1. With a duration of 2, an
    // elapsed time of 0.5 and a music volume of 0.8, t is 0.25: the current channel gets 0.6 and
    // the incoming one 0.2.
    const float t = std::fabs(m_crossfadeDuration) < kSmallest ? 0.0f : m_crossfadeElapsed / m_crossfadeDuration;
    SetChannelVolume(m_currentChannel, m_musicVolume * (1.0f - t));
    SetChannelVolume(m_incomingChannel, m_musicVolume * t);
    m_crossfadeElapsed += frameTime;
}

// --- Playing ---

void SceneSoundManager::PlayMusic(int32_t index, float fadeTime, float initialProgress) {
    // An index without a music gives null, which fades the current music out to silence.
    StartCrossfade(GetMusic(index), fadeTime, initialProgress);
}

// Plays a music that need not be in the table. The slot takes its own reference, so the caller's
// stays the caller's.
void SceneSoundManager::PlayAdditionalMusic(SNDMusic* music, float fadeTime, float initialProgress) {
    StartCrossfade(music, fadeTime, initialProgress);
}

void SceneSoundManager::StartCrossfade(SNDMusic* music, float fadeTime, float initialProgress) {
    // Asking again for the music already coming in or playing changes nothing, not even the fade
    // time.
    if (music == m_incomingMusic) return;
    // A request during a fade cuts off the music that was coming in; the current one stays and
    // fades against the new request from the start.
    if (m_incomingChannel != -1 && m_incomingChannel != m_currentChannel) StopChannel(m_incomingChannel);
    if (m_incomingMusic != nullptr) m_incomingMusic->Release();
    m_incomingMusic = music;
    m_crossfadeElapsed = 0.0f;
    m_crossfadeDuration = fadeTime;
    m_incomingChannel = -1;
    if (music == nullptr) return;  // the current music fades out
    music->AddRef();
    const SNDDevice* device = Device();
    // With several streams the music starts silent now and both play during the fade. Otherwise
    // the channel stays -1 and Update starts the music at the switch.
    if (device != nullptr && device->GetCapabilities()->maxMusicStreams >= kSeveralMusicStreams) {
        m_incomingChannel = StartMusic(music, 0.0f, initialProgress);
    }
}

void SceneSoundManager::SetMusicPaused(bool paused) {
    // During a fade the incoming channel, if there is one, is the one paused; after the switch it
    // is -1 and the current channel is used.
    const int32_t channel = m_incomingChannel != -1 ? m_incomingChannel : m_currentChannel;
    if (channel == -1) return;
    if (SNDDevice* device = Device()) device->PauseSound(channel, paused);
}

// Only records the goal; Update does the change. A fadeTime of 0 makes the next Update jump to the
// volume.
void SceneSoundManager::SetMusicVolume(float volume, float fadeTime) {
    m_targetMusicVolume = volume;
    m_volumeFadeTime = fadeTime;
}

float SceneSoundManager::GetMusicPlaybackProgress() const {
    SNDDevice* device = Device();
    if (device == nullptr) return 0.0f;
    if (ReportsChannelProgress(device->GetSelectedBackend())) {
        const int32_t channel = m_incomingChannel != -1 ? m_incomingChannel : m_currentChannel;
        return channel == -1 ? 0.0f : ClampUnit(device->GetSoundPlaybackProgress(channel));
    }
    // The incoming slot still holds the music after the switch, so this covers normal playback
    // too. Position 30 of a duration of 120 gives 0.25; a duration of 0 gives 0.
    if (m_incomingMusic == nullptr) return 0.0f;
    const float duration = m_incomingMusic->GetDuration();
    return std::fabs(duration) < kSmallest ? 0.0f : ClampUnit(m_incomingMusic->GetPlaybackPosition() / duration);
}

// The preset is stored only once the device has accepted it, so a refused one can be tried again.
// Asking for the stored preset succeeds even without a device.
bool SceneSoundManager::SetReverbPreset(int32_t preset) {
    if (preset == m_reverbPreset) return true;
    SNDDevice* device = Device();
    if (device == nullptr || !device->SetReverbPreset(preset)) return false;
    m_reverbPreset = preset;
    return true;
}

float SceneSoundManager::GetIncomingMusicDuration() const {
    return m_incomingMusic != nullptr ? m_incomingMusic->GetDuration() : 0.0f;
}

// --- Life ---

void SceneSoundManager::ResetPlayback() {
    m_currentMusic = nullptr;
    m_incomingMusic = nullptr;
    m_currentChannel = -1;
    m_incomingChannel = -1;
    m_crossfadeDuration = kInitialFadeTime;
    m_crossfadeElapsed = 0.0f;
    m_musicVolume = 0.0f;
    m_targetMusicVolume = 1.0f;
    m_volumeFadeTime = kInitialFadeTime;
}

// Channels stop before the references go, so a music that loses its last reference here is no
// longer playing. If both slots hold the same music it is released twice, once for each slot's
// reference.
void SceneSoundManager::Reset() {
    if (m_currentChannel >= 0) StopChannel(m_currentChannel);
    if (m_incomingChannel >= 0 && m_incomingChannel != m_currentChannel) StopChannel(m_incomingChannel);
    if (m_currentMusic != nullptr) m_currentMusic->Release();
    if (m_incomingMusic != nullptr) m_incomingMusic->Release();
    ResetPlayback();
}

void SceneSoundManager::Clear() {
    Reset();
    for (uint32_t i = 0; i < m_musics.GetCount(); ++i) m_musics.GetValueAt(i)->Release();
    m_musics.Clear(true);
}

// Copies the table only; playback starts from the reset state. Both managers then share the same
// music objects, each with its own references. The self check matters because Clear would empty
// the source.
void SceneSoundManager::CopyFrom(const SceneSoundManager& other) {
    if (&other == this) return;
    Clear();
    for (uint32_t i = 0; i < other.m_musics.GetCount(); ++i) {
        SetMusic(static_cast<int32_t>(other.m_musics.GetKeyAt(i)), other.m_musics.GetValueAt(i));
    }
}

bool SceneSoundManager::SearchReferencedResources(uint32_t type, ResourceRefArray& list, bool onlyModified) const {
    bool added = false;
    for (uint32_t i = 0; i < m_musics.GetCount(); ++i) {
        SNDMusic* music = m_musics.GetValueAt(i);
        if ((type == kResourceTypeMusic || type == kResourceTypeAll) && (!onlyModified || music->IsModified())) {
            // The call stands left of the || so that it runs for each music; with added first, the
            // search would stop collecting after the first hit.
            added = list.AddUnique(ResourceRef(kResourceTypeMusic, music->GetName())) || added;
        }
        added = music->CollectDependencies(type, list, onlyModified, false) || added;
    }
    return added;
}

// --- The scene file's section ---

bool SceneSoundManager::Save(File& file) const {
    // Keys are sorted: the last one is the highest index.
    const uint32_t count = m_musics.GetCount() == 0 ? 0 : m_musics.GetKeyAt(m_musics.GetCount() - 1) + 1;
    // Gaps in the table are written as empty names, so a name's place in the section is its index.
    // Keys 0 and 3 give a count of 4: a name, two empty ones, a name.
    file.WriteUInt8(kSectionVersion).WriteUInt32(count);
    uint32_t position = 0;
    for (uint32_t index = 0; index < count; ++index) {
        if (position < m_musics.GetCount() && m_musics.GetKeyAt(position) == index) {
            file.WriteString(m_musics.GetValueAt(position)->GetName());
            ++position;
        } else {
            file.WriteString(String());
        }
    }
    return true;
}

// Returns true even when the section is cut short or a music cannot be found; such entries are
// just missing from the table. Entries already present stay unless the section replaces them.
bool SceneSoundManager::Load(File& file) {
    uint8_t version = 0;
    uint32_t count = 0;
    file.ReadUInt8(version).ReadUInt32(count);
    if (file.HasReadFailed()) return true;
    // Each name takes at least its length: a count beyond the bytes left reads the names that are there.
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    for (uint32_t index = 0; index < count && file.GetRemainingSize() >= kSmallestNameSize; ++index) {
        String name;
        file.ReadString(name);
        if (file.HasReadFailed()) break;
        // Skips only after the name has been read, so the file position still advances and later
        // names keep their index.
        if (name.IsEmpty() || factory == nullptr) continue;
        String path = kernel->GetCurrentLoadFolder();
        path += name;
        Resource* resource = factory->GetResource(kResourceTypeMusic, path);
        if (resource == nullptr) continue;
        SetMusic(static_cast<int32_t>(index), static_cast<SNDMusic*>(resource));
        // SetMusic has taken a reference for the table, so the one from GetResource is given back,
        // also when SetMusic failed.
        resource->Release();
    }
    return true;
}

// --- The table ---

bool SceneSoundManager::SetMusic(int32_t index, SNDMusic* music) {
    if (index < 0 || music == nullptr) return false;
    const uint32_t key = static_cast<uint32_t>(index);
    uint32_t position;
    if (m_musics.Find(key, position)) {
        SNDMusic*& held = m_musics.GetValueAt(position);
        if (held == music) return true;
        // The new music gains its reference before the old one loses its own, so the entry never
        // points to a music it holds no reference to.
        music->AddRef();
        held->Release();
        held = music;
        return true;
    }
    // The reference is taken only after the pair is in the table, so a failed Add leaves the
    // music's count unchanged.
    if (!m_musics.Add(key, music)) return false;
    music->AddRef();
    return true;
}

// The pointer is lent without a new reference; a caller that keeps it beyond the entry's life
// needs its own.
SNDMusic* SceneSoundManager::GetMusic(int32_t index) const {
    uint32_t position;
    if (index < 0 || !m_musics.Find(static_cast<uint32_t>(index), position)) return nullptr;
    return m_musics.GetValueAt(position);
}

void SceneSoundManager::RemoveMusic(int32_t index) {
    uint32_t position;
    if (index < 0 || !m_musics.Find(static_cast<uint32_t>(index), position)) return;
    RemoveMusicAt(position);
}

// Takes a position in the sorted table, not a music index. The entries behind it move down by one,
// so a loop that removes must not step past the one that moved up.
void SceneSoundManager::RemoveMusicAt(uint32_t position) {
    if (position >= m_musics.GetCount()) return;
    m_musics.GetValueAt(position)->Release();
    m_musics.RemoveAt(position);
}

// Closes gaps while keeping the order: keys 2, 5 and 9 become 0, 1 and 2. Indices kept elsewhere
// no longer match afterwards. The table's reference moves along with the pointer, so no count
// changes.
uint32_t SceneSoundManager::RenumberMusics() {
    // Position i gets key i. The keys after it are all above its old key, so the re-added pair lands at the
    // same position, in the slot the removal freed (no growth, nothing to fail).
    for (uint32_t i = 0; i < m_musics.GetCount(); ++i) {
        if (m_musics.GetKeyAt(i) == i) continue;
        SNDMusic* music = m_musics.GetValueAt(i);
        m_musics.RemoveAt(i);
        m_musics.Add(i, music);
    }
    return m_musics.GetCount();
}

// Drops the references of both slots and of the table, but unlike Clear it neither stops channels
// nor resets the channel numbers and volumes.
void SceneSoundManager::ReleaseMusics() {
    if (m_currentMusic != nullptr) m_currentMusic->Release();
    if (m_incomingMusic != nullptr) m_incomingMusic->Release();
    m_currentMusic = nullptr;
    m_incomingMusic = nullptr;
    for (uint32_t i = 0; i < m_musics.GetCount(); ++i) m_musics.GetValueAt(i)->Release();
    m_musics.Clear(true);
}

// Together with GetMusicAt this walks the table without gaps, position by position: with keys 0
// and 3, position 1 gives index 3 and position 2 gives -1.
int32_t SceneSoundManager::GetMusicIndexAt(uint32_t position) const {
    return position < m_musics.GetCount() ? static_cast<int32_t>(m_musics.GetKeyAt(position)) : -1;
}

SNDMusic* SceneSoundManager::GetMusicAt(uint32_t position) const {
    return position < m_musics.GetCount() ? m_musics.GetValueAt(position) : nullptr;
}

}  // namespace EngineCore
}  // namespace Nalvora
