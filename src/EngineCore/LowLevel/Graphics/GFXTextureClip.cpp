// The texture clip: its frames, the looping frame choice, and its file.
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"

#include <cmath>
#include <new>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Keeps an ordered list of textures, one reference per entry, and picks the one to show from a
// looping time. Every path that adds an entry gains a reference and every path that removes one
// releases it, so the same texture may fill several frames. Saving writes the frame count, the
// texture names and the duration, and loading reads them back in that order. Loading appends to
// the list, so a reload goes through LoadAndNotify, which empties it first.
constexpr float kLeastDuration = 0.000001f;
// A frame name takes at least its 32-bit length in the file.
constexpr uint32_t kLeastNameBytes = 4;

}  // namespace

bool GFXTextureClip::Create(Resource** out) {
    return CreateResourceOf<GFXTextureClip>(out, kMemoryTagTextures, "Not enough memory to allocate texture clip.");
}

GFXTextureClip::GFXTextureClip() : Resource(kResourceTypeTextureClip), m_duration(1.0f) {
    SetFlag(kResourceFlagSaveable, true);
}

GFXTextureClip::~GFXTextureClip() {
    SetLocked(true);
    RemoveAllFrames();
    SetLocked(false);
}

// --- Playing ---

GFXTexture* GFXTextureClip::GetFrameAt(float time) const {
    const uint32_t count = m_frames.GetCount();
    if (count == 0) return nullptr;
    const float rate = std::fabs(m_duration) < kLeastDuration ? 0.0f : 1.0f / m_duration;
    const float cycles = time * rate;
    // Only the fraction of the cycle count matters. With 4 frames and duration 2, time 2.5 gives
    // 1.25 cycles, position 1 and frame 1; time -0.5 gives -0.25, whose fraction above its floor
    // is 0.75, so frame 3. A tiny negative time can round the fraction up to 1, which puts the
    // position at the count itself.
    const float position = (cycles - std::floor(cycles)) * static_cast<float>(count);
    // A time that is not a number (or infinite) shows frame 0 like any position outside the clip.
    const bool inside = position >= 0.0f && position < static_cast<float>(count);
    return m_frames[inside ? static_cast<uint32_t>(position) : 0];
}

// --- Frames ---

bool GFXTextureClip::AddFrame(GFXTexture* texture) {
    uint32_t index = 0;
    return AddFrame(texture, index);
}

bool GFXTextureClip::AddFrame(GFXTexture* texture, uint32_t& index) {
    if (texture == nullptr) return false;
    const uint32_t added = m_frames.Add(texture);
    // The reference is taken only after the array accepted the entry, so a failed add leaves both
    // the texture and the caller's index untouched.
    if (added == Array<GFXTexture*>::kInvalidIndex) return false;
    texture->AddRef();
    index = added;
    return true;
}

bool GFXTextureClip::SetFrameAt(uint32_t index, GFXTexture* texture) {
    if (texture == nullptr || index >= m_frames.GetCount()) return false;
    if (m_frames[index] == texture) return true;
    texture->AddRef();
    m_frames[index]->Release();
    m_frames[index] = texture;
    return true;
}

uint32_t GFXTextureClip::RemoveFrameAt(uint32_t index) {
    if (index < m_frames.GetCount()) {
        GFXTexture* texture = m_frames[index];
        // The entry leaves the array before its reference is dropped, since that release may
        // destroy the texture.
        m_frames.RemoveAt(index);
        texture->Release();
    }
    return m_frames.GetCount();
}

void GFXTextureClip::RemoveFrame(GFXTexture* texture) {
    if (texture == nullptr) return;
    uint32_t index = 0;
    while (index < m_frames.GetCount()) {
        if (m_frames[index] == texture) {
            // The next frame slides into this index, so the index stays put: removing A from A, A,
            // B removes at 0 twice, then steps past B. The texture is only compared here, never
            // read, as its last reference may already be gone.
            RemoveFrameAt(index);
        } else {
            ++index;
        }
    }
}

void GFXTextureClip::RemoveAllFrames() {
    for (GFXTexture* texture : m_frames) texture->Release();
    m_frames.RemoveAll();
}

// --- Resource operations ---

bool GFXTextureClip::CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly,
                                         bool /*passOn*/) {
    if ((typeFilter != kResourceTypeTexture && typeFilter != kResourceTypeAll) || m_frames.IsEmpty()) return false;
    bool added = false;
    for (GFXTexture* texture : m_frames) {
        if (modifiedOnly && !texture->IsModified()) continue;
        if (list.AddUnique(ResourceRef(kResourceTypeTexture, texture->GetName()))) added = true;
    }
    return added;
}

bool GFXTextureClip::Load() {
    File file;
    uint8_t version = 0;
    if (!LockAndOpenForLoad(file, version, kFileVersion)) return false;
    uint32_t count = 0;
    file.ReadUInt32(count);
    // A count that the bytes left cannot hold names no more than they can.
    const uint32_t size = file.GetConstBuffer().GetSize();
    // A position past the end would wrap the unsigned subtraction, so it counts as nothing left.
    const uint32_t left = size > file.GetPosition() ? size - file.GetPosition() : 0;
    if (count > left / kLeastNameBytes) count = left / kLeastNameBytes;
    ResourceFactory* factory = GetResourceFactory();
    const String& loadFolder = Kernel::GetInstance()->GetCurrentLoadFolder();
    for (uint32_t i = 0; i < count; ++i) {
        String name;
        file.ReadString(name);
        // Frames read before the failure stay in the clip, and the duration below is skipped.
        if (file.HasReadFailed()) break;
        String fullName = loadFolder;
        fullName += name;
        Resource* texture = factory != nullptr ? factory->GetResource(kResourceTypeTexture, fullName) : nullptr;
        if (texture == nullptr) {
            Log::Warning(kLogCategoryLoadSave, "Could not load texture");
            // A skipped name leaves no gap: later frames move up and the duration is shared among
            // fewer frames.
            continue;
        }
        // The factory's reference becomes the frame's.
        if (m_frames.Add(static_cast<GFXTexture*>(texture)) == Array<GFXTexture*>::kInvalidIndex) texture->Release();
    }
    // A version 1 file leaves the clip's current duration in place.
    if (version > 1 && !file.HasReadFailed()) {
        float duration = m_duration;
        file.ReadFloat(duration);
        if (!file.HasReadFailed()) m_duration = duration;
    }
    file.Close();
    SetLocked(false);
    SetModified(false);
    return true;
}

bool GFXTextureClip::LoadAndNotify() {
    SetLocked(true);
    RemoveAllFrames();
    SetLocked(false);
    // The old frames are already gone here, so a file that fails to open leaves the clip empty.
    return Load() && OnLoaded();
}

bool GFXTextureClip::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    file.WriteUInt32(m_frames.GetCount());
    for (GFXTexture* texture : m_frames) file.WriteString(texture->GetName());
    file.WriteFloat(m_duration);
    return EndSave(file);
}

}  // namespace EngineCore
}  // namespace Nalvora
