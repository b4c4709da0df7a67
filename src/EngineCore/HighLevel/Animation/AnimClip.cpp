// Anim clips: the channel table, the key-frame range, the clip file and the editing operations.
#include "EngineCore/HighLevel/Animation/AnimClip.h"

#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Base/CRC32.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Smallest entry of any version: a key or a name length, and the channel section's size.
constexpr uint32_t kLeastClipEntryBytes = 8;

}  // namespace

bool AnimClip::Create(Resource** out) {
    return CreateResourceOf<AnimClip>(out, kMemoryTagAnimations, "Not enough memory to allocate anim clip");
}

// The checksum starts from 0 and covers the name's bytes, so a name gives the same key each time.
// Two names with the same checksum would share a key, and InsertChannel refuses the second.
uint32_t AnimClip::GetChannelKey(const String& name) {
    return CRC32::Compute(name.GetLength(), name.GetBuffer(), 0);
}

AnimClip::AnimClip() : Resource(kResourceTypeAnimClip), m_firstKeyFrame(0), m_lastKeyFrame(0) {
    SetFlag(kResourceFlagSaveable, true);
}

AnimClip::~AnimClip() {
    SetLocked(true);
    SetLocked(false);
    // The table holds plain pointers, so clearing it destroys no channel; each must go first.
    for (uint32_t i = 0; i < m_channels.GetCount(); ++i) DestroyChannel(m_channels.GetValueAt(i));
    m_channels.Clear(true);
}

// Counterpart of the Memory::New in InsertChannel, under the same tag.
void AnimClip::DestroyChannel(AnimChannel* channel) {
    Memory::Delete(kMemoryTagAnimations, channel);
}

// Adding, renaming and loading all create their channels here. Null means that the key is taken or
// memory ran out, and no channel is added; index is meant to be read only after success.
AnimChannel* AnimClip::InsertChannel(uint32_t key, uint32_t& index) {
    uint32_t found;
    if (m_channels.Find(key, found)) return nullptr;
    AnimChannel* channel = Memory::New<AnimChannel>(kMemoryTagAnimations);
    if (channel == nullptr) return nullptr;
    // The channel is made before its slot, so a failed allocation cannot leave a null entry, which
    // the loops over the table would dereference.
    if (!m_channels.InsertEmpty(key, index)) {
        DestroyChannel(channel);
        return nullptr;
    }
    m_channels.GetValueAt(index) = channel;
    return channel;
}

// The pointer is borrowed: renaming that channel, removing all channels or loading the clip
// destroys what it points to.
AnimChannel* AnimClip::FindChannel(uint32_t key) const {
    uint32_t index;
    return m_channels.Find(key, index) ? m_channels.GetValueAt(index) : nullptr;
}

// --- Editing ---

bool AnimClip::AddChannel(const String& name) { return AddChannel(GetChannelKey(name), name); }

// The key is taken as given and is not checked against the name's checksum.
bool AnimClip::AddChannel(uint32_t key, const String& name) {
    uint32_t index;
    AnimChannel* channel = InsertChannel(key, index);
    if (channel == nullptr) return false;
    channel->SetName(name);
    SetModified(true);
    return true;
}

// The channel is rebuilt under the new key, since the key decides its place in the table. When
// that key is already present, the channel's own included, the result is false and the clip is
// unchanged.
bool AnimClip::RenameChannel(uint32_t index, const String& name) {
    if (index >= m_channels.GetCount()) return false;
    // Taken before the insertion, which can move it in the table.
    AnimChannel* old = m_channels.GetValueAt(index);
    const uint32_t oldKey = m_channels.GetKeyAt(index);
    uint32_t newIndex;
    AnimChannel* channel = InsertChannel(GetChannelKey(name), newIndex);
    if (channel == nullptr) return false;
    channel->CopyFrom(*old);
    // Must follow CopyFrom, which brings the old name along.
    channel->SetName(name);
    // Removed by key, as the index may be out of date: if the new key sorts before an old channel
    // at index 2, that channel now sits at 3.
    m_channels.Remove(oldKey);
    DestroyChannel(old);
    SetModified(true);
    return true;
}

// The key-frame range is left as it was; UpdateKeyFrameRange has to run to bring it back to 0.
void AnimClip::RemoveAllChannels() {
    for (uint32_t i = 0; i < m_channels.GetCount(); ++i) DestroyChannel(m_channels.GetValueAt(i));
    m_channels.Clear(true);
    SetModified(true);
}

// Takes the first and last key of each curve as its ends, which relies on keys being in frame
// order. Curves over frames 10 to 40 and 25 to 90 give 10 to 90; a clip without keys gives 0 to 0.
bool AnimClip::UpdateKeyFrameRange() {
    m_firstKeyFrame = 0;
    m_lastKeyFrame = 0;
    bool any = false;
    for (uint32_t i = 0; i < m_channels.GetCount(); ++i) {
        const AnimChannel::TrackTable& tracks = m_channels.GetValueAt(i)->GetTracks();
        for (uint32_t t = 0; t < tracks.GetCount(); ++t) {
            const AnimCurve& curve = tracks.GetValueAt(t).GetCurve();
            const uint32_t count = curve.GetKeyCount();
            // For an empty curve count - 1 would wrap to 4294967295.
            if (count == 0) continue;
            const uint32_t first = curve.GetKeyFrame(0);
            const uint32_t last = curve.GetKeyFrame(count - 1);
            // Until a curve has been seen, the 0 in the member is no real frame; without this flag
            // a clip starting at frame 10 would keep 0.
            if (!any || first < m_firstKeyFrame) m_firstKeyFrame = first;
            if (!any || last > m_lastKeyFrame) m_lastKeyFrame = last;
            any = true;
        }
    }
    return true;
}

void AnimClip::BakeChannels() {
    for (uint32_t i = 0; i < m_channels.GetCount(); ++i) m_channels.GetValueAt(i)->Bake();
}

void AnimClip::RemoveBakedTracks() {
    for (uint32_t i = 0; i < m_channels.GetCount(); ++i) m_channels.GetValueAt(i)->RemoveBakedTracks();
}

bool AnimClip::ScaleTranslations(float factor) {
    bool all = true;
    for (uint32_t i = 0; i < m_channels.GetCount(); ++i) {
        // A failure does not stop the loop, so after a false result other channels may already be
        // scaled.
        if (!m_channels.GetValueAt(i)->ScaleTranslation(factor)) all = false;
    }
    return all;
}

bool AnimClip::RemoveRedundantKeys() {
    bool all = true;
    for (uint32_t i = 0; i < m_channels.GetCount(); ++i) {
        if (!m_channels.GetValueAt(i)->RemoveRedundantKeys()) all = false;
    }
    return all;
}

// --- Resource operations ---

uint32_t AnimClip::GetMemorySize() const {
    uint32_t size = Resource::GetMemorySize();
    for (uint32_t i = 0; i < m_channels.GetCount(); ++i) size += m_channels.GetValueAt(i)->GetMemorySize();
    return size;
}

// The old channels and range are dropped before the file is opened, so a failed open leaves an
// empty clip.
bool AnimClip::Load() {
    SetLocked(true);
    for (uint32_t i = 0; i < m_channels.GetCount(); ++i) DestroyChannel(m_channels.GetValueAt(i));
    m_channels.Clear(true);
    m_firstKeyFrame = 0;
    m_lastKeyFrame = 0;
    SetModified(true);
    SetLocked(false);

    File file;
    uint8_t version = 0;
    if (!LockAndOpenForLoad(file, version, kFileVersion)) return false;
    uint32_t count = 0;
    file.ReadUInt32(count);
    // A count that the bytes left cannot hold names no more entries than they can.
    const uint32_t left = file.GetRemainingSize();
    // With 100 bytes left, at most 100 / 8 = 12 entries are tried.
    if (count > left / kLeastClipEntryBytes) count = left / kLeastClipEntryBytes;
    for (uint32_t i = 0; i < count; ++i) {
        String name;
        uint32_t key = 0;
        // Before version 2 an entry has only a name, from which the key is computed; version 2 has
        // only the key, so its channels get an empty name; later versions have both.
        if (version < 2) {
            file.ReadString(name);
            key = GetChannelKey(name);
        } else {
            file.ReadUInt32(key);
            if (version != 2) file.ReadString(name);
        }
        // Tested before the insertion so that a half-read entry makes no channel.
        if (file.HasReadFailed()) break;
        uint32_t index;
        AnimChannel* channel = InsertChannel(key, index);
        // A key that occurs twice in the file ends the load here too, not just lack of memory. The
        // channels read so far stay, but the range is not computed and no notification is sent.
        if (channel == nullptr) {
            SetLocked(false);
            file.Close();
            return false;
        }
        channel->SetName(name);
        channel->Read(file, version);
    }
    SetLocked(false);
    // Has to come before the version test below, which raises the flag again for older files.
    SetModified(false);
    file.Close();

    // Taken from the keys as read, before those of older files are thinned out.
    UpdateKeyFrameRange();
    if (version < 5) RemoveRedundantKeys();
    if (version <= 5) SetModified(true);
    // Baked after the redundant keys are gone, so the dense copies are sampled from the final
    // curves.
    if (s_bakeAnimations) BakeChannels();
    // Sent last, when the range and any baked tracks are in place.
    NotifyResourceLoaded(this);
    return true;
}

bool AnimClip::LoadAndNotify() { return Load() && OnLoaded(); }

bool AnimClip::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    file.WriteUInt32(m_channels.GetCount());
    for (uint32_t i = 0; i < m_channels.GetCount(); ++i) {
        const AnimChannel* channel = m_channels.GetValueAt(i);
        // The table's key is written instead of one computed from the name, so a nameless channel
        // from a version-2 file keeps its key.
        file.WriteUInt32(m_channels.GetKeyAt(i));
        file.WriteString(channel->GetName());
        channel->Write(file, true);
    }
    return EndSave(file);
}

}  // namespace EngineCore
}  // namespace Nalvora
