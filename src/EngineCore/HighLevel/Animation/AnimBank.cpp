// Anim banks: the clip table, its references, the bank file and the clip dependencies.
#include "EngineCore/HighLevel/Animation/AnimBank.h"

#include <new>

#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Smallest entry: a name length (a version-2 entry also has its key, which only lowers the bound further).
constexpr uint32_t kLeastEntryBytes = 4;

}  // namespace

bool AnimBank::Create(Resource** out) {
    return CreateResourceOf<AnimBank>(out, kMemoryTagAnimations, "Not enough memory to allocate anim Bank");
}

// The saveable flag is set here, so a bank built in memory carries it just as a loaded one does.
AnimBank::AnimBank() : Resource(kResourceTypeAnimBank) { SetFlag(kResourceFlagSaveable, true); }

// Gives up the bank's references only; a clip that another user still holds lives on.
AnimBank::~AnimBank() {
    SetLocked(true);
    RemoveAllClips();
    SetLocked(false);
}

// The pointer is borrowed: a caller that keeps it past the next SetClip, RemoveAllClips or Load
// must take its own reference.
AnimClip* AnimBank::FindClip(uint32_t key) const {
    uint32_t index;
    return m_clips.Find(key, index) ? m_clips.GetValueAt(index) : nullptr;
}

// References are counted per entry, so one clip stored under two keys is retained twice.
bool AnimBank::SetClip(uint32_t key, AnimClip* clip) {
    uint32_t index;
    if (m_clips.Find(key, index)) {
        AnimClip* stored = m_clips.GetValueAt(index);
        // Storing the same clip again returns before the reference count or the modified flag is
        // touched.
        if (stored == clip) return true;
        if (clip == nullptr) {
            m_clips.RemoveAt(index);
        } else {
            clip->AddRef();
            m_clips.GetValueAt(index) = clip;
        }
        // Released last, once the table no longer points at it, because this may be the final
        // reference and destroy the clip.
        stored->Release();
        SetModified(true);
        return true;
    }
    // A null clip under an absent key has nothing to remove, so neither the table nor the modified
    // flag changes.
    if (clip == nullptr || !m_clips.InsertEmpty(key, index)) return true;
    clip->AddRef();
    m_clips.GetValueAt(index) = clip;
    SetModified(true);
    return true;
}

void AnimBank::RemoveAllClips() {
    // Clear knows nothing of references, so each entry's is given back first.
    for (uint32_t i = 0; i < m_clips.GetCount(); ++i) m_clips.GetValueAt(i)->Release();
    m_clips.Clear(true);
    SetModified(true);
}

// --- Resource operations ---

bool AnimBank::CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool /*passOn*/) {
    if ((typeFilter != kResourceTypeAnimClip && typeFilter != kResourceTypeAll) || m_clips.GetCount() == 0) {
        return false;
    }
    bool added = false;
    for (uint32_t i = 0; i < m_clips.GetCount(); ++i) {
        const AnimClip* clip = m_clips.GetValueAt(i);
        if (modifiedOnly && !clip->IsModified()) continue;
        // Clips are listed by resource name, so one stored under two keys adds a single reference.
        if (list.AddUnique(ResourceRef(kResourceTypeAnimClip, clip->GetName()))) added = true;
    }
    return added;
}

// The old clips go before the file is opened, so a failed open leaves the bank empty.
bool AnimBank::Load() {
    SetLocked(true);
    RemoveAllClips();
    SetLocked(false);
    File file;
    uint8_t version = 0;
    if (!LockAndOpenForLoad(file, version, kFileVersion)) return false;
    uint32_t count = 0;
    file.ReadUInt32(count);
    // A count that the bytes left cannot hold names no more entries than they can.
    const uint32_t left = file.GetRemainingSize();
    // With 40 bytes left, a count of 1000 becomes 10.
    if (count > left / kLeastEntryBytes) count = left / kLeastEntryBytes;
    ResourceFactory* factory = GetResourceFactory();
    const String& loadFolder = Kernel::GetInstance()->GetCurrentLoadFolder();
    for (uint32_t i = 0; i < count; ++i) {
        // Version-1 entries have no key and use their position: the third gets key 2 even when the
        // second was skipped.
        uint32_t key = i;
        if (version >= 2) file.ReadUInt32(key);
        String name;
        file.ReadString(name);
        // A failed read ends the loop, but the clips stored so far stay and the load still returns
        // true.
        if (file.HasReadFailed()) break;
        if (name.IsEmpty()) continue;
        String fullName = loadFolder;
        fullName += name;
        // The factory refuses names that would leave the data root, with its own log line.
        Resource* clip = factory != nullptr ? factory->GetResource(kResourceTypeAnimClip, fullName) : nullptr;
        if (clip == nullptr) continue;
        SetClip(key, static_cast<AnimClip*>(clip));
        // SetClip took its own reference, so the one that came from the factory is given back.
        clip->Release();
    }
    file.Close();
    SetLocked(false);
    // Cleared after the loop, because RemoveAllClips and SetClip both raise the flag.
    SetModified(false);
    return true;
}

bool AnimBank::LoadAndNotify() { return Load() && OnLoaded(); }

bool AnimBank::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    file.WriteUInt32(m_clips.GetCount());
    for (uint32_t i = 0; i < m_clips.GetCount(); ++i) {
        file.WriteUInt32(m_clips.GetKeyAt(i));
        file.WriteString(m_clips.GetValueAt(i)->GetName());
    }
    return EndSave(file);
}

}  // namespace EngineCore
}  // namespace Nalvora
