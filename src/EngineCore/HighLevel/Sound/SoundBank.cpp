// Sound banks: the sound table, its references, the bank file and the sound dependencies.
#include "EngineCore/HighLevel/Sound/SoundBank.h"

#include <new>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace Nalvora {
namespace EngineCore {

// Holds sounds in a table ordered by sound number, with one reference per entry, and moves that
// table to and from the bank file. SetSound is the way in for callers and for Load alike, so the
// number limit and the reference counting are handled in one place. The sound count is a cached
// value derived from the last key, so it has to be refreshed after every change to the table. Load
// empties the bank before it opens the file, which is why a failed open leaves no sounds behind.
bool SoundBank::Create(Resource** out) {
    return CreateResourceOf<SoundBank>(out, kMemoryTagSounds, "Not enough memory to allocate sound bank");
}

SoundBank::SoundBank() : Resource(kResourceTypeSoundBank) { SetFlag(kResourceFlagSaveable, true); }

SoundBank::~SoundBank() {
    SetLocked(true);
    RemoveAllSounds();
    SetLocked(false);
}

SNDSound* SoundBank::GetSound(uint32_t number) const {
    uint32_t index;
    // The count rejects numbers past the end without a search; Find rejects the gaps. With sounds
    // 0 and 5 the count is 6, and number 3 passes the first test but is not found.
    if (number >= m_soundCount || !m_sounds.Find(number, index)) return nullptr;
    return m_sounds.GetValueAt(index);
}

void SoundBank::UpdateSoundCount() {
    const uint32_t count = m_sounds.GetCount();
    // Keys ascend, so the last one is the largest. Keys 2 and 7 give 8; once 7 is removed the
    // count is 3.
    m_soundCount = count != 0 ? m_sounds.GetKeyAt(count - 1) + 1 : 0;
}

bool SoundBank::SetSound(uint32_t number, SNDSound* sound) {
    if (number >= kSoundNumberLimit) return false;
    uint32_t index;
    if (m_sounds.Find(number, index)) {
        SNDSound* stored = m_sounds.GetValueAt(index);
        // Storing the same sound again adds no reference and does not mark the bank as modified.
        if (stored != sound) {
            if (sound == nullptr) {
                m_sounds.RemoveAt(index);
            } else {
                sound->AddRef();
                m_sounds.GetValueAt(index) = sound;
            }
            // Released last, when the table no longer points to the old sound and the new one has
            // been retained.
            stored->Release();
            SetModified(true);
        }
    } else if (sound != nullptr && m_sounds.InsertEmpty(number, index)) {
        // Reached only when the slot exists, so a failed insertion takes no reference.
        sound->AddRef();
        m_sounds.GetValueAt(index) = sound;
        SetModified(true);
    }
    UpdateSoundCount();
    return true;
}

void SoundBank::RemoveAllSounds() {
    for (uint32_t i = 0; i < m_sounds.GetCount(); ++i) m_sounds.GetValueAt(i)->Release();
    m_sounds.Clear(true);
    m_soundCount = 0;
    // Load empties the table itself instead of calling this method, and ends with the bank
    // unmodified.
    SetModified(true);
}

// --- Resource operations ---

bool SoundBank::CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool /*passOn*/) {
    if ((typeFilter != kResourceTypeSound && typeFilter != kResourceTypeAll) || m_sounds.GetCount() == 0) return false;
    bool added = false;
    for (uint32_t i = 0; i < m_sounds.GetCount(); ++i) {
        const SNDSound* sound = m_sounds.GetValueAt(i);
        if (modifiedOnly && !sound->IsModified()) continue;
        // AddUnique reports whether the list grew, so a sound already listed does not count as
        // added.
        if (list.AddUnique(ResourceRef(kResourceTypeSound, sound->GetName()))) added = true;
    }
    return added;
}

bool SoundBank::Load() {
    SetLocked(true);
    for (uint32_t i = 0; i < m_sounds.GetCount(); ++i) m_sounds.GetValueAt(i)->Release();
    m_sounds.Clear(true);
    m_soundCount = 0;
    // Given up before LockAndOpenForLoad; once that has succeeded, each way out has to close the
    // file and unlock.
    SetLocked(false);
    File file;
    uint8_t version = 0;
    if (!LockAndOpenForLoad(file, version, kFileVersion)) return false;
    uint32_t count = 0;
    file.ReadUInt32(count);
    // Every entry holds at least a name length, and its number from version 2 on.
    const uint32_t leastEntryBytes = version >= 2 ? 8 : 4;
    // Dividing the remaining size avoids the overflow that multiplying a huge count could cause.
    // With 100 bytes left, version 2 allows 12 entries and a count of 13 is refused.
    if (file.HasReadFailed() || count > file.GetRemainingSize() / leastEntryBytes) {
        Log::WarningF(kLogCategoryLoadSave, "Sound bank '%s' is truncated", PrintableText(GetName()).GetBuffer());
        file.Close();
        SetLocked(false);
        return false;
    }
    ResourceFactory* factory = GetResourceFactory();
    const String& loadFolder = Kernel::GetInstance()->GetCurrentLoadFolder();
    for (uint32_t i = 0; i < count; ++i) {
        // In older files the position is the number, so an entry with an empty name still uses one
        // up: the entry after it keeps its own position.
        uint32_t number = i;
        if (version >= 2) file.ReadUInt32(number);
        String name;
        file.ReadString(name);
        if (file.HasReadFailed()) break;
        // Tested only after number and name are read, so the file already stands at the next
        // entry.
        if (name.IsEmpty()) continue;
        if (number >= kSoundNumberLimit) {
            Log::WarningF(kLogCategoryLoadSave, "Sound bank '%s': sound number %u is out of range",
                          PrintableText(GetName()).GetBuffer(), number);
            continue;
        }
        String fullName = loadFolder;
        fullName += name;
        // The factory refuses names that would leave the data root, with its own log line.
        Resource* sound = factory != nullptr ? factory->GetResource(kResourceTypeSound, fullName) : nullptr;
        // A null sound clears the number, so if a number occurs twice the later entry decides,
        // even when its sound could not be loaded.
        SetSound(number, static_cast<SNDSound*>(sound));
        // SetSound has taken its own reference; the one from the factory is given back.
        if (sound != nullptr) sound->Release();
    }
    UpdateSoundCount();
    file.Close();
    SetLocked(false);
    // SetSound marked the bank as modified for each sound, although it now matches its file.
    SetModified(false);
    return true;
}

bool SoundBank::LoadAndNotify() { return Load() && OnLoaded(); }

bool SoundBank::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    file.WriteUInt32(m_sounds.GetCount());
    for (uint32_t i = 0; i < m_sounds.GetCount(); ++i) {
        // Number first, then name: the order in which Load reads a version 2 entry.
        file.WriteUInt32(m_sounds.GetKeyAt(i));
        file.WriteString(m_sounds.GetValueAt(i)->GetName());
    }
    return EndSave(file);
}

}  // namespace EngineCore
}  // namespace Nalvora
