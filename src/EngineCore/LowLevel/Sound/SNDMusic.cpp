// The music resource: creation, loading its file whole and opening its stream.
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include <new>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Nalvora {
namespace EngineCore {

bool SNDMusic::Create(Resource** out) {
    return CreateResourceOf<SNDMusic>(out, kMemoryTagSounds, "Not enough memory to allocate music");
}

SNDMusic::SNDMusic() : Resource(kResourceTypeMusic), m_duration(0.0f) {}

// The stream is closed before the bytes are cleared, because the backend may still be decoding
// from them.
SNDMusic::~SNDMusic() {
    SetLocked(true);
    CloseStream();
    SetLocked(false);
    m_data.Clear(true);
}

// The handle is forgotten even when the device is already gone, and a second call finds 0 and does
// nothing.
void SNDMusic::CloseStream() {
    SNDDevice* device = KernelServices::GetSoundDevice();
    if (m_streamHandle != 0 && device != nullptr) device->CloseMusicStream(m_streamHandle);
    m_streamHandle = 0;
}

float SNDMusic::GetPlaybackPosition() const {
    SNDDevice* device = KernelServices::GetSoundDevice();
    return m_streamHandle != 0 && device != nullptr ? device->GetMusicPosition(m_streamHandle) : 0.0f;
}

bool SNDMusic::Load() {
    SNDDevice* device = KernelServices::GetSoundDevice();
    // Leaves before anything is touched, so a music that was already open keeps its stream and
    // bytes.
    if (device == nullptr || !device->IsInitialized()) return false;
    SetLocked(true);
    // The stream reads the kept bytes: it goes before they are replaced.
    CloseStream();
    m_duration = 0.0f;
    bool isOpen = false;
    if (device->GetCapabilities()->isMusicFromMemory) {
        File file;
        if (!OpenFile(file, true)) {
            SetLocked(false);
            return false;
        }
        const Buffer& content = file.GetConstBuffer();
        m_data.Clear(false);
        // The stream is opened over m_data and not over the file's buffer, which does not have to
        // outlive the Close below.
        const bool isKept = m_data.AddData(content.GetSize(), content.GetData());
        file.Close();
        isOpen = isKept && device->OpenMusicStream(m_streamHandle, GetName().GetBuffer(), m_data.GetData(),
                                                   m_data.GetSize());
        if (!isOpen) m_data.Clear(true);
    } else {
        // A backend that streams from files receives the name as its data.
        isOpen = device->OpenMusicStream(m_streamHandle, GetName().GetBuffer(), GetName().GetBuffer(),
                                         GetName().GetLength());
    }
    // Asked only of an open stream; after a failure the duration stays at the 0 set above.
    if (isOpen) m_duration = device->GetMusicDuration(m_streamHandle);
    SetLocked(false);
    SetModified(false);
    return isOpen;
}

bool SNDMusic::LoadAndNotify() {
    SetLocked(true);
    // Closed here as well, because Load returns before its own close when the device is not
    // initialized. The lock is released again because Load takes it itself.
    CloseStream();
    SetLocked(false);
    if (!Load()) return false;
    return OnLoaded();
}

bool SNDMusic::Save(const String& /*targetPath*/) { return false; }

}  // namespace EngineCore
}  // namespace Nalvora
