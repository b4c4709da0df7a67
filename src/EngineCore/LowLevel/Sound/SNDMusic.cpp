// The music resource: creation, loading its file whole and reading its duration.
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include <new>

#include "EngineCore/External/ogg/OGGMemoryWrapper.h"
#include "EngineCore/Kernel/Kernel.h"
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

SNDMusic::~SNDMusic() { m_data.Clear(true); }

bool SNDMusic::Load() {
    const SNDDevice* device = Kernel::GetInstance()->GetSoundDevice();
    if (device == nullptr || !device->IsInitialized()) return false;
    SetLocked(true);
    File file;
    bool isLoaded = OpenFile(file, true);
    if (isLoaded) {
        const Buffer& content = file.GetConstBuffer();
        m_data.Clear(false);
        isLoaded = m_data.AddData(content.GetSize(), content.GetData());
        file.Close();
    }
    m_duration = 0.0f;
    if (isLoaded) {
        OGGMemoryStream stream;
        if (stream.Open(m_data.GetData(), m_data.GetSize())) m_duration = stream.GetDuration();
        stream.Close();
        SetModified(false);
    } else {
        m_data.Clear(true);
    }
    SetLocked(false);
    return isLoaded;
}

bool SNDMusic::LoadAndNotify() {
    m_data.Clear(true);
    m_duration = 0.0f;
    if (!Load()) return false;
    return OnLoaded();
}

bool SNDMusic::Save(const String& /*targetPath*/) { return false; }

}  // namespace EngineCore
}  // namespace Nalvora
