// The animation of one node (the object itself or one joint): at most one track per kind, and the dense
// baked copies of its translation, rotation and scale tracks, reached through direct references and masks.
//
// Memory contract: a new channel allocates nothing. Both track tables are IntegerHashTables under
// kMemoryTagAnimations (growth by the Array rule, storage freed by RemoveAllTracks, RemoveBakedTracks and the
// destructor); each track's keys are its curve's. A bake reserves each baked curve whole, one key per frame
// of at most kMaxBakedFrames. The direct references point into the tables: every operation that changes a
// table sets them again. Main thread only.
#pragma once

#include <cstdint>

#include "EngineCore/HighLevel/Animation/AnimTrack.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;

class AnimChannel {
public:
    typedef IntegerHashTable<AnimTrack, kMemoryTagAnimations> TrackTable;

    // Tracks covering this many frames or more stay sparse when baked.
    static constexpr uint64_t kMaxBakedFrames = 65536;
    // Highest track kind the masks can name; sections of higher kinds are read and dropped.
    static constexpr uint32_t kMaxTrackKind = 15;

    AnimChannel();
    AnimChannel(const AnimChannel&) = delete;
    AnimChannel& operator=(const AnimChannel&) = delete;

    // --- Name (the clip files the channel under the CRC-32 of it) ---
    void SetName(const String& name) { m_name = name; }
    const String& GetName() const { return m_name; }

    // --- Tracks ---
    // Inserts an empty track of the kind at its sorted place; false when one exists or memory runs out.
    bool AddTrack(uint32_t kind);
    // Removes the track of the kind and its baked track, each when present.
    void RemoveTrack(uint32_t kind);
    // Removes the track at index of the table (ignored past the end) and the baked track of its kind.
    void RemoveTrackAt(uint32_t index);
    void RemoveAllTracks();
    void RemoveBakedTracks();
    // Rebuilds the baked tracks: a dense copy of every translation, rotation and scale track of more than
    // two keys that is neither constant nor dense and covers fewer than kMaxBakedFrames frames.
    void Bake();
    // Makes this channel an independent copy of other (masks, tracks, baked tracks, name).
    void CopyFrom(const AnimChannel& other);

    // --- Access (read each frame by the controller) ---
    uint16_t GetTrackMask() const { return m_trackMask; }
    uint16_t GetBakedTrackMask() const { return m_bakedTrackMask; }
    const TrackTable& GetTracks() const { return m_tracks; }
    const TrackTable& GetBakedTracks() const { return m_bakedTracks; }
    // The track of the kind, or null.
    AnimTrack* FindTrack(uint32_t kind);
    AnimTrack* GetTranslationTrack() const { return m_translationTrack; }
    AnimTrack* GetRotationTrack() const { return m_rotationTrack; }
    AnimTrack* GetScaleTrack() const { return m_scaleTrack; }
    AnimTrack* GetBakedTranslationTrack() const { return m_bakedTranslationTrack; }
    AnimTrack* GetBakedRotationTrack() const { return m_bakedRotationTrack; }
    AnimTrack* GetBakedScaleTrack() const { return m_bakedScaleTrack; }

    // --- Whole-channel operations ---
    // Key bytes of the tracks (baked tracks not counted).
    uint32_t GetMemorySize() const;
    // Scales the translation track's values; true when it succeeded or there is none.
    bool ScaleTranslation(float factor);
    bool RemoveRedundantKeys();

    // --- Channel section of anim clip files ---
    // Reads the section's tracks into this channel. Always true: a section that cannot be opened reads
    // nothing, a track whose table cannot grow is skipped.
    bool Read(File& file, uint8_t version);
    // Writes the tracks (never the baked ones) in ascending kind; pack is passed to every curve. Always true.
    bool Write(File& file, bool pack) const;

private:
    // Sets the six direct references from the tables.
    void UpdateTrackReferences();
    // Bit of the kind in a mask (0 for kinds the masks cannot name).
    static uint16_t GetKindBit(uint32_t kind) {
        return kind <= kMaxTrackKind ? static_cast<uint16_t>(1u << kind) : static_cast<uint16_t>(0);
    }
    static uint16_t ComputeMask(const TrackTable& table);

    uint16_t m_trackMask;
    uint16_t m_bakedTrackMask;
    TrackTable m_tracks;
    TrackTable m_bakedTracks;
    AnimTrack* m_translationTrack;
    AnimTrack* m_rotationTrack;
    AnimTrack* m_scaleTrack;
    AnimTrack* m_bakedTranslationTrack;
    AnimTrack* m_bakedRotationTrack;
    AnimTrack* m_bakedScaleTrack;
    String m_name;
};

}  // namespace EngineCore
}  // namespace Nalvora
