// The particle system file: every version from 0 to 16 read, version 16 written, and the texture named in it.
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Files/FileFieldReader.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Shape parameters that files older than version 3 imply for their shape.
constexpr float kHalfPi = 1.5707964f;

using FileFields::Read;

}  // namespace

// The name is taken relative to the kernel's current load folder, so a particle file finds the
// texture stored beside it. An empty name changes nothing, while a name that yields no texture
// sets the texture to null.
void GFXParticleSystem::SetTextureFromFileName(const String& name) {
    if (name.IsEmpty()) return;  // an empty name keeps the current texture
    String path = Kernel::GetInstance()->GetCurrentLoadFolder();
    path += name;
    ResourceFactory* factory = GetResourceFactory();
    // The factory refuses names that would leave the data folders.
    Resource* texture = factory != nullptr ? factory->GetResource(kResourceTypeTexture, path) : nullptr;
    // The factory was asked for the texture type, which is what makes this downcast valid.
    // SetTexture runs before the Release below, so the system holds its own reference before the
    // factory's is given up.
    SetTexture(static_cast<GFXTexture*>(texture));
    if (texture != nullptr) texture->Release();  // the factory's reference; ours is the system's
}

// The fields are stored without tags, so their order is the format: each group must be read in the
// place where Save writes it. A field that the file's version lacks is not touched and keeps the
// value the object already has.
bool GFXParticleSystem::Load() {
    File file;
    uint8_t version = 0;
    if (!LockAndOpenForLoad(file, version, kFileVersion)) return false;
    // A higher version number is read with the version 16 layout, the newest one known here.
    if (version > kFileVersion) version = kFileVersion;

    Read(file, m_systemFlags, m_emitterShape);
    // From version 3 the three parameters are in the file. Before that nothing is stored for them,
    // so they are filled in by shape and no bytes may be consumed here. A parameter not assigned
    // below keeps its present value.
    if (version >= 3) {
        Read(file, m_shapeParameters[0], m_shapeParameters[1], m_shapeParameters[2]);
    } else if (m_emitterShape == 1) {
        m_shapeParameters[0] = 0.39269909f;
    } else if (m_emitterShape == 2) {
        m_shapeParameters[0] = -kHalfPi;
        m_shapeParameters[1] = 50.0f;
    } else if (m_emitterShape == 3) {
        m_shapeParameters[0] = -kHalfPi;
        m_shapeParameters[1] = 7.0f;
    } else if (m_emitterShape == 4) {
        m_shapeParameters[0] = -1.0f;
        m_shapeParameters[1] = 10.0f;
    }
    // This block, the colours, the sizes and the texture name are read for every version. The byte
    // width of each field follows from the member's type, so changing a member's type also changes
    // the file layout.
    Read(file, m_maxParticleCount, m_initialBurst, m_emissionRate, m_initialSpeed, m_initialSpeedVariance,
         m_lifeTime, m_lifeTimeVariance, m_gravity, m_gravityVariance, m_drag, m_keyTime1, m_keyTime2);
    // Colours are four single bytes, the packed value's little-endian order (opacity first).
    Read(file, m_colorKeys[0], m_colorKeys[1], m_colorKeys[2], m_colorKeys[3]);
    Read(file, m_sizeKeys[0], m_sizeKeys[1], m_sizeKeys[2], m_sizeKeys[3]);
    // The string reader bounds the name by the bytes left.
    String textureName;
    if (!file.HasReadFailed()) file.ReadString(textureName);
    // After a failed read the name cannot be relied on, so the texture is left as it was.
    if (!file.HasReadFailed()) SetTextureFromFileName(textureName);
    // Later versions only appended fields, so the tests run in ascending order. A version 7 file,
    // for example, supplies everything down to the size variance and stops before the soft
    // distance. Version 14 added no field; it matters only to the flag conversion below.
    if (version >= 4) Read(file, m_sizeScale);
    if (version >= 5) Read(file, m_spareByte, m_rotationSpeed, m_rotationSpeedVariance);
    if (version >= 6) Read(file, m_drawPriority);
    if (version >= 7) Read(file, m_sizeVariance);
    if (version >= 8) Read(file, m_softDistance);
    if (version >= 9) Read(file, m_initialSpeedFactor);
    if (version >= 10) Read(file, m_atlasRows, m_atlasColumns);
    if (version >= 11) Read(file, m_customForceVariance);
    if (version >= 12) Read(file, m_atlasFrameRate, m_startDelay, m_emissionDuration);
    if (version >= 13) Read(file, m_aspectRatio);
    if (version >= 15) Read(file, m_axis);
    if (version >= 16) Read(file, m_maxStretch);
    // Older files did not store these behaviours as flags, so they are derived from the version
    // and the rotation speed. A version 6 file with rotation speed 12 gains the random angle flag;
    // a version 14 file keeps its flags exactly as stored.
    if (version <= 13) {
        if (version <= 1) m_systemFlags |= kFlagStartAutomatically;
        if (m_rotationSpeed != 0) m_systemFlags |= kFlagRandomInitialAngle;
    }
    file.Close();
    SetLocked(false);
    SetModified(false);
    return true;
}

bool GFXParticleSystem::LoadAndNotify() {
    // The old texture is dropped first because an empty name in the file keeps the current one;
    // without this a reload could end with a texture the file does not name.
    SetLocked(true);
    SetTexture(nullptr);
    SetLocked(false);
    return Load() && OnLoaded();
}

// Mirrors the order in Load for version 16. A new field belongs at the end, together with a higher
// kFileVersion and a matching version test in Load.
bool GFXParticleSystem::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    file.WriteUInt32(m_systemFlags).WriteUInt8(m_emitterShape);
    // From the flags to the size keys the fields take 62 bytes: 4 + 1 + 12 + 2 + 11 single bytes +
    // 16 for colours + 16 for sizes.
    file.WriteFloat(m_shapeParameters[0]).WriteFloat(m_shapeParameters[1]).WriteFloat(m_shapeParameters[2]);
    file.WriteUInt16(m_maxParticleCount);
    file.WriteUInt8(m_initialBurst).WriteUInt8(m_emissionRate).WriteUInt8(m_initialSpeed);
    file.WriteUInt8(m_initialSpeedVariance).WriteUInt8(m_lifeTime).WriteUInt8(m_lifeTimeVariance);
    // Gravity and drag are the two signed bytes in this block; the others are unsigned.
    file.WriteInt8(m_gravity).WriteUInt8(m_gravityVariance).WriteInt8(m_drag);
    file.WriteUInt8(m_keyTime1).WriteUInt8(m_keyTime2);
    for (const uint32_t& color : m_colorKeys) file.WriteColor(color);
    for (float size : m_sizeKeys) file.WriteFloat(size);
    // Without a texture an empty name is written, which still keeps the string's place in the
    // layout.
    file.WriteString(m_texture != nullptr ? m_texture->GetName() : String());
    file.WriteFloat(m_sizeScale);
    file.WriteUInt8(m_spareByte).WriteUInt8(m_rotationSpeed).WriteUInt8(m_rotationSpeedVariance);
    file.WriteUInt8(m_drawPriority).WriteUInt8(m_sizeVariance);
    file.WriteFloat(m_softDistance).WriteFloat(m_initialSpeedFactor);
    file.WriteUInt8(m_atlasRows).WriteUInt8(m_atlasColumns).WriteUInt8(m_customForceVariance);
    file.WriteFloat(m_atlasFrameRate).WriteFloat(m_startDelay).WriteFloat(m_emissionDuration);
    file.WriteFloat(m_aspectRatio).WriteVector3(m_axis).WriteFloat(m_maxStretch);
    return EndSave(file);
}

}  // namespace EngineCore
}  // namespace Nalvora
