// Anim channels: the track tables and their direct references, the bake, copies and the channel section.
#include "EngineCore/HighLevel/Animation/AnimChannel.h"

#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The result points into the table's own storage, so it holds only until the table next changes.
AnimTrack* FindInTable(AnimChannel::TrackTable& table, uint32_t kind) {
    uint32_t index;
    return table.Find(kind, index) ? &table.GetValueAt(index) : nullptr;
}

// Bytes of a track entry without its curve: the kind and the curve section's size.
constexpr uint32_t kTrackEntryMinSize = 8;

}  // namespace

AnimChannel::AnimChannel()
    : m_trackMask(0),
      m_bakedTrackMask(0),
      m_translationTrack(nullptr),
      m_rotationTrack(nullptr),
      m_scaleTrack(nullptr),
      m_bakedTranslationTrack(nullptr),
      m_bakedRotationTrack(nullptr),
      m_bakedScaleTrack(nullptr) {}

// All six are looked up again, not just the kind that changed, because an insertion or removal can
// move the entries of other kinds. A kind that is absent gives null.
void AnimChannel::UpdateTrackReferences() {
    m_translationTrack = FindInTable(m_tracks, kAnimTrackTranslation);
    m_rotationTrack = FindInTable(m_tracks, kAnimTrackRotation);
    m_scaleTrack = FindInTable(m_tracks, kAnimTrackScale);
    m_bakedTranslationTrack = FindInTable(m_bakedTracks, kAnimTrackTranslation);
    m_bakedRotationTrack = FindInTable(m_bakedTracks, kAnimTrackRotation);
    m_bakedScaleTrack = FindInTable(m_bakedTracks, kAnimTrackScale);
}

// Kinds 0 and 3 give 1 | 8 = 9; a kind above kMaxTrackKind adds no bit.
uint16_t AnimChannel::ComputeMask(const TrackTable& table) {
    uint16_t mask = 0;
    for (uint32_t i = 0; i < table.GetCount(); ++i) mask |= GetKindBit(table.GetKeyAt(i));
    return mask;
}

AnimTrack* AnimChannel::FindTrack(uint32_t kind) { return FindInTable(m_tracks, kind); }

// --- Tracks ---

bool AnimChannel::AddTrack(uint32_t kind) {
    // The range is tested first, so kind 16 is refused before the table is touched and each stored
    // track has a bit in the mask.
    if (kind > kMaxTrackKind || !m_tracks.AddEmpty(kind)) return false;
    m_trackMask |= GetKindBit(kind);
    UpdateTrackReferences();
    return true;
}

void AnimChannel::RemoveTrack(uint32_t kind) {
    m_tracks.Remove(kind);
    m_bakedTracks.Remove(kind);
    // Removing kind 3 from mask 0x000B keeps 0x000B & 0xFFF7 = 0x0003. A kind above kMaxTrackKind
    // has bit 0, whose inverse clears nothing.
    m_trackMask &= static_cast<uint16_t>(~GetKindBit(kind));
    m_bakedTrackMask &= static_cast<uint16_t>(~GetKindBit(kind));
    UpdateTrackReferences();
}

void AnimChannel::RemoveTrackAt(uint32_t index) {
    if (index >= m_tracks.GetCount()) return;
    // Goes by kind because the baked table can hold fewer tracks, so the same index there may
    // belong to another kind.
    RemoveTrack(m_tracks.GetKeyAt(index));
}

void AnimChannel::RemoveAllTracks() {
    m_tracks.Clear(true);
    m_bakedTracks.Clear(true);
    m_trackMask = 0;
    m_bakedTrackMask = 0;
    UpdateTrackReferences();
}

void AnimChannel::RemoveBakedTracks() {
    m_bakedTracks.Clear(true);
    m_bakedTrackMask = 0;
    UpdateTrackReferences();
}

// Reads the sparse tracks and leaves them as they are. A later edit to one of them does not reach
// its baked copy until the next bake.
void AnimChannel::Bake() {
    m_bakedTracks.Clear(false);
    m_bakedTrackMask = 0;
    for (uint32_t i = 0; i < m_tracks.GetCount(); ++i) {
        const uint32_t kind = m_tracks.GetKeyAt(i);
        const AnimCurve& source = m_tracks.GetValueAt(i).GetCurve();
        if (kind != kAnimTrackTranslation && kind != kAnimTrackRotation && kind != kAnimTrackScale) continue;
        // A track skipped here or below gets no baked entry, so its bit in the baked mask stays 0
        // and its baked reference null.
        if (source.GetKeyCount() <= 2 || source.IsConstant() || source.IsDense()) continue;
        // Frames are counted in 64 bits; a range too long to hold a key per frame stays sparse.
        const uint32_t firstFrame = source.GetKeyFrame(0);
        const uint32_t lastFrame = source.GetKeyFrame(source.GetKeyCount() - 1);
        // The order test comes first so that the subtraction cannot wrap. Frames 0 to 65535 differ
        // by 65535 and are baked; frames 0 to 65536 are not.
        if (lastFrame < firstFrame || uint64_t(lastFrame) - firstFrame >= kMaxBakedFrames) continue;
        uint32_t index;
        // The insertion goes into the baked table, so the source reference into m_tracks stays
        // valid.
        if (!m_bakedTracks.InsertEmpty(kind, index)) continue;
        AnimCurve& baked = m_bakedTracks.GetValueAt(index).GetCurve();
        baked.SetKind(source.GetKind());
        // Both ends count: frames 10 to 40 need 31 keys.
        baked.ReserveKeys(lastFrame - firstFrame + 1);
        // A 32-bit counter would wrap to 0 after a last frame of 4294967295 and the loop would not
        // end.
        for (uint64_t frame = firstFrame; frame <= lastFrame; ++frame) {
            const uint32_t f = static_cast<uint32_t>(frame);
            if (kind == kAnimTrackRotation) {
                Quaternion value;
                if (source.SampleQuaternion(static_cast<float>(f), value)) baked.AddKey(f, value);
            } else {
                Vector3 value;
                if (source.SampleVector3(static_cast<float>(f), value)) baked.AddKey(f, value);
            }
        }
        baked.SetDense(firstFrame, lastFrame);
        m_bakedTrackMask |= GetKindBit(kind);
    }
    // Done after the last insertion, since each one can move the baked tracks inserted before it.
    UpdateTrackReferences();
}

void AnimChannel::CopyFrom(const AnimChannel& other) {
    // Without this test each table would be source and target of the same copy.
    if (&other == this) return;
    // Each curve copy owns its keys; a copy that runs out of memory leaves its table empty, and the masks
    // follow the tables.
    m_tracks.Copy(other.m_tracks);
    m_bakedTracks.Copy(other.m_bakedTracks);
    m_trackMask = ComputeMask(m_tracks);
    m_bakedTrackMask = ComputeMask(m_bakedTracks);
    m_name = other.m_name;
    // Looked up in this channel's own tables; pointers taken from the other channel would lead
    // into its storage.
    UpdateTrackReferences();
}

// --- Whole-channel operations ---

uint32_t AnimChannel::GetMemorySize() const {
    uint32_t size = 0;
    for (uint32_t i = 0; i < m_tracks.GetCount(); ++i) size += m_tracks.GetValueAt(i).GetCurve().GetKeyDataSize();
    return size;
}

// Only the sparse track is scaled; a baked copy keeps its old values until Bake runs again.
bool AnimChannel::ScaleTranslation(float factor) {
    AnimTrack* track = FindInTable(m_tracks, kAnimTrackTranslation);
    return track == nullptr || track->GetCurve().Scale(factor);
}

bool AnimChannel::RemoveRedundantKeys() {
    bool done = true;
    for (uint32_t i = 0; i < m_tracks.GetCount(); ++i) {
        // The call stands left of the && so that it runs for every track, even after one has
        // failed.
        done = m_tracks.GetValueAt(i).GetCurve().RemoveRedundantKeys() && done;
    }
    return done;
}

// --- Channel section ---

bool AnimChannel::Read(File& file, uint8_t version) {
    if (!file.BeginReadSection()) return true;
    // Held in 64 bits so that position plus size cannot wrap.
    const uint64_t sectionEnd = uint64_t(file.GetPosition()) + file.GetCurrentSectionSize();
    uint32_t count = 0;
    file.ReadUInt32(count);
    // Every entry takes at least its kind and its curve section's size.
    const uint32_t most = GetAnimSectionBytesLeft(file, sectionEnd) / kTrackEntryMinSize;
    // With 20 bytes left, at most 20 / 8 = 2 entries are tried.
    if (count > most) count = most;
    // The bytes left are tested again for each entry, because the curves read so far have used up
    // some of what the count was checked against.
    for (uint32_t i = 0; i < count && GetAnimSectionBytesLeft(file, sectionEnd) >= kTrackEntryMinSize; ++i) {
        uint32_t kind = 0;
        file.ReadUInt32(kind);
        // Set by whichever of Find and InsertEmpty succeeds below. A kind listed twice finds its
        // existing track and reads into that one again.
        uint32_t index;
        // A kind the masks cannot name, or a table that cannot grow: the curve section is passed over.
        if (kind > kMaxTrackKind || (!m_tracks.Find(kind, index) && !m_tracks.InsertEmpty(kind, index))) {
            file.BeginReadSection();
            file.EndReadSection();
            continue;
        }
        m_trackMask |= GetKindBit(kind);
        m_tracks.GetValueAt(index).Read(file, version);
    }
    // Set once after the loop, as any insertion in it may have moved the tracks.
    UpdateTrackReferences();
    file.EndReadSection();
    return true;
}

bool AnimChannel::Write(File& file, bool pack) const {
    if (!file.BeginWriteSection()) return true;
    file.WriteUInt32(m_tracks.GetCount());
    for (uint32_t i = 0; i < m_tracks.GetCount(); ++i) {
        // The kind goes before the curve section because Read needs it to choose the track that
        // the curve is read into.
        file.WriteUInt32(m_tracks.GetKeyAt(i));
        m_tracks.GetValueAt(i).Write(file, pack);
    }
    file.EndWriteSection();
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
