// The scene file: its path, its header, the body's sections in every version read, the current version
// written, and the ocean's section.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PackFolders.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// GetFilePath appends this, so m_name itself is held without an extension.
const char kExtension[] = ".scn";
const char kPathContext[] = "Scene";
// The content a save reserves for its file.
constexpr uint32_t kSaveReserveSize = 0x4000000;
// Stands in the file's camera field when the scene has no active camera. ReadBody also starts from
// it, so a field that could not be read names no object.
constexpr uint32_t kNoCamera = 0xFFFFFFFFu;
// Files before version 7 hold this many object lists in a row, each with its own count. From
// version 7 on there is a single one.
constexpr uint32_t kOldObjectListCount = 7;
// The smallest object entry is an empty section (its size word); the smallest tag pair an empty tag's length
// and an identifier.
constexpr uint32_t kMinimumObjectEntrySize = 4;
constexpr uint32_t kMinimumTagSize = 8;

// The first file version holding each part of the body (the fog, the object lists and the end are in all).
enum SectionVersion : uint8_t {
    // The values are compared with >= against the file's version, so a part stays in the layout of
    // later versions. They say when a part came in, not where it stands: the order in the file is
    // the order of the calls in ReadBody and WriteContent.
    kVersionAmbientColor = 2,
    kVersionBackground = 3,
    kVersionShadowAmbient = 4,
    kVersionActiveCamera = 6,
    kVersionObjectSections = 7,
    kVersionNavigation = 8,
    kVersionMusic = 9,
    kVersionThresholds = 10,
    kVersionBackgroundTexture = 11,
    kVersionTags = 12,
    kVersionBloom = 13,
    kVersionMoreThresholds = 14,
    kVersionBloomColoring = 15,
    kVersionLightmaps = 16,
    kVersionColorLevels = 17,
    kVersionTerrain = 18,
    kVersionSkyBox = 19,
    kVersionMonochrome = 20,
    kVersionFogFlags = 21,
    kVersionSectors = 22,
    kVersionBackgroundPlacement = 23,
    kVersionResourceReferences = 24,
    kVersionBloomMotionBlur = 25,
    kVersionScreenSizes = 26,
    kVersionNormalMappingFade = 27,
    kVersionShadowDistances = 28,
    kVersionPostEffects = 29,  // ambient occlusion (present, read from 41) and the further effect
    kVersionOcean = 31,
    kVersionContrast = 32,
    kVersionOceanReflectorBias = 33,
    kVersionShadowOption = 34,
    kVersionOceanDepthAttenuation = 36,
    kVersionAuxParameters = 37,
    kVersionFogDistances = 38,
    kVersionOceanFlags = 40,
    kVersionAmbientOcclusion = 41,
    kVersionGamma = 42,
};

// The sky box faces in the order the file lists them.
const Scene::SkyBoxFace kSkyBoxFileOrder[Scene::kSkyBoxFaceCount] = {
    Scene::kSkyBoxLeft, Scene::kSkyBoxBottom, Scene::kSkyBoxFront,
    Scene::kSkyBoxRight, Scene::kSkyBoxTop, Scene::kSkyBoxBack,
};

// Turns the three letters at the start of the file into the flavour the scene remembers. 0 means
// not a scene file, and ReadFile refuses it.
uint8_t FlavourOfMagic(const String& magic) {
    if (magic.EqualsText("NcX")) return 3;
    if (magic.EqualsText("NcI")) return 2;
    if (magic.EqualsText("NcP")) return 1;
    return 0;
}

// The reverse of FlavourOfMagic for 1, 2 and 3. Any other flavour, such as 0, is written as "NcX",
// so a save carries letters that ReadFile accepts.
const char* MagicOfFlavour(uint8_t flavour) {
    if (flavour == 1) return "NcP";
    if (flavour == 2) return "NcI";
    return "NcX";
}

// Gives 0 instead of wrapping round when the position stands at or beyond the end of the content.
uint32_t ContentBytesLeft(const File& file) {
    const uint32_t size = file.GetConstBuffer().GetSize();
    return file.GetPosition() < size ? size - file.GetPosition() : 0;
}

// One section being read: the fields it holds are read, a field beyond its end keeps its value, and the file
// moves to the section's end when the reader goes. A section that claims more than the content marks the file
// as failed (File::EndReadSection).
class SectionReader {
public:
    // The position is taken before the section opens, because the end is counted from the size
    // word: a section at 100 with 20 bytes ends at 100 + 4 + 20 = 124.
    explicit SectionReader(File& file) : m_file(file), m_end(0), m_size(0) {
        const uint64_t start = file.GetPosition();
        m_isOpen = file.BeginReadSection();
        m_size = m_isOpen ? file.GetCurrentSectionSize() : 0;
        // Summed in 64 bits, since a claimed size of 0xFFFFFFFF would wrap in 32 bits and put the
        // end near the start. The result is then cut to the content's size, so the field readers
        // stay inside the buffer whatever the size word claims.
        const uint64_t end = start + 4 + m_size;
        const uint32_t contentSize = file.GetConstBuffer().GetSize();
        m_end = end < contentSize ? static_cast<uint32_t>(end) : contentSize;
    }
    // Leaving the scope is what moves the file on, so an early return in a reader still leaves the
    // next section in place. Code that needs the outcome of the closing has to let the reader go
    // first, as ReadObjectEntries does.
    ~SectionReader() {
        if (m_isOpen) m_file.EndReadSection();
    }
    // A copy would end the same section a second time.
    SectionReader(const SectionReader&) = delete;
    SectionReader& operator=(const SectionReader&) = delete;

    // Also true when the section could not be opened, because the size is then 0.
    bool IsEmpty() const { return m_size == 0; }
    uint32_t GetBytesLeft() const { return m_file.GetPosition() < m_end ? m_end - m_file.GetPosition() : 0; }
    uint32_t GetEnd() const { return m_end; }

    // The field readers return the reader so that calls chain in file order. The caller sets the
    // default beforehand: a value the section does not hold is left untouched, which is how
    // shorter sections load.
    SectionReader& Byte(uint8_t& value) {
        if (Holds(1)) m_file.ReadUInt8(value);
        return *this;
    }
    SectionReader& UInt32(uint32_t& value) {
        if (Holds(4)) m_file.ReadUInt32(value);
        return *this;
    }
    SectionReader& UInt16(uint16_t& value) {
        if (Holds(2)) m_file.ReadUInt16(value);
        return *this;
    }
    SectionReader& Float(float& value) {
        if (Holds(4)) m_file.ReadFloat(value);
        return *this;
    }
    SectionReader& Floats(float* values, uint32_t count) {
        // Each float is checked on its own: with 8 bytes left and a count of 4, the first two are
        // read and the last two keep their values.
        for (uint32_t i = 0; i < count; ++i) Float(values[i]);
        return *this;
    }
    SectionReader& Color(uint32_t& value) {
        if (Holds(4)) m_file.ReadColor(value);
        return *this;
    }
    SectionReader& Vector(Vector2& value) { return Float(value.x).Float(value.y); }
    SectionReader& Vector(Vector3& value) { return Float(value.x).Float(value.y).Float(value.z); }
    // A string that claims more than the section holds reads as empty.
    SectionReader& Text(String& value) {
        // Unlike the number fields, a missing string does not keep the old value. The callers take
        // an empty name as no texture or no tag.
        value.Empty();
        if (Holds(4)) m_file.ReadStringWithin(value, m_end);
        return *this;
    }

private:
    // Measured against the section's end, not the content's, so a field cannot take its bytes from
    // the section that follows.
    bool Holds(uint32_t size) const { return GetBytesLeft() >= size; }

    File& m_file;
    bool m_isOpen;
    uint32_t m_end;
    uint32_t m_size;
};

// One section being written, closed when the writer goes.
class SectionWriter {
public:
    // Opening can fail. WriteObjects, WriteTags and SaveOcean ask IsOpen and give up; the settings
    // writers do not ask.
    explicit SectionWriter(File& file) : m_file(file), m_isOpen(file.BeginWriteSection()) {}
    ~SectionWriter() {
        if (m_isOpen) m_file.EndWriteSection();
    }
    SectionWriter(const SectionWriter&) = delete;
    SectionWriter& operator=(const SectionWriter&) = delete;
    bool IsOpen() const { return m_isOpen; }

private:
    File& m_file;
    bool m_isOpen;
};

void WriteFloats(File& file, const float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) file.WriteFloat(values[i]);
}

// The writer opens the section and closes it again at the end of the same line, which leaves a
// section without content.
void WriteEmptySection(File& file) { SectionWriter section(file); }

// Opening and closing without reading a field moves the file past the section, whatever it holds.
void SkipSection(File& file) { SectionReader section(file); }

// An empty name stands for no texture, and the readers skip such a name without a warning.
String TextureName(const GFXTexture* texture) { return texture != nullptr ? texture->GetName() : String(); }

// The texture of that name relative to the current load folder (the caller releases it); null when missing.
GFXTexture* LoadTexture(const String& name) {
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* resources = kernel->GetResourceFactory();
    if (resources == nullptr) return nullptr;
    // The folder is the one ReadContent pushed for this scene, so textures are found only while
    // the body is being read under that push.
    String path = kernel->GetCurrentLoadFolder();
    path += name;
    Resource* resource = resources->GetResource(kResourceTypeTexture, path);
    // The type is checked before the cast below. A resource of another type gives back its
    // reference here and counts as missing.
    if (resource != nullptr && resource->GetType() != kResourceTypeTexture) {
        resource->Release();
        return nullptr;
    }
    return static_cast<GFXTexture*>(resource);
}

// The children of a partly added group that are not in the scene yet, with a reference each; a child group
// in the scene is searched the same way.
void SetAsideChildrenNotAdded(const Object* group, const Scene* scene, Array<Object*>& aside) {
    // Gives null for an object that is not a group, which ends the recursion at the leaves.
    const ObjectGroupAttributes* attributes = group->GetGroupAttributes();
    if (attributes == nullptr) return;
    for (uint32_t i = 0; i < attributes->GetChildCount(); ++i) {
        Object* child = attributes->GetChildAt(i);
        if (child == nullptr) continue;
        // A child without a scene is taken whole, and its own children are not searched. The extra
        // reference matches the Release that AddReadObjects makes for each entry of its aside
        // list. A child that belongs to another scene is left alone.
        if (child->GetScene() == nullptr) {
            child->AddRef();
            aside.Add(child);
        } else if (child->GetScene() == scene) {
            SetAsideChildrenNotAdded(child, scene, aside);
        }
    }
}

// Reads `count` object entries (a section each; an empty one holds no object) into the list, each object
// with its creation reference. False when the data ends inside them (the object being read is dropped).
bool ReadObjectEntries(File& file, uint32_t count, Array<Object*>& objects) {
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    // Every entry takes at least its size word: a larger count cannot be in the file.
    const uint32_t possible = ContentBytesLeft(file) / kMinimumObjectEntrySize;
    // Keeps a damaged count from driving the loop: with 40 bytes left at most 10 entries are
    // tried, whatever the count says.
    if (count > possible) count = possible;
    for (uint32_t i = 0; i < count; ++i) {
        Object* object = nullptr;
        // Stays true for an empty entry, which is a valid one without an object. It turns false
        // when no object could be made or its header could not be read.
        bool isRead = true;
        {
            // The reader lives in its own block so that the section is closed before the check
            // below; closing can itself mark the file as failed.
            SectionReader section(file);
            if (!section.IsEmpty() && !file.HasReadFailed()) {
                object = factory != nullptr ? factory->CreateObject(0, 0) : nullptr;
                isRead = object != nullptr && object->ReadHeader(file);
            }
        }
        // A failed file ends the list, and the objects already collected stay with the caller. An
        // entry that merely could not be read as an object is dropped further down, and the loop
        // goes on, since the file already stands at the next entry.
        if (file.HasReadFailed()) {
            if (object != nullptr) object->Release();
            return false;
        }
        if (object == nullptr) continue;
        if (!isRead) {
            object->Release();
            continue;
        }
        objects.Add(object);
    }
    return true;
}

// --- Settings sections ---

void ReadThresholds(Scene::Settings& s, File& file, uint8_t v) {
    SectionReader r(file);
    // The file lists the thresholds from index 3 down to 0, and the last two came with version 14.
    // The later fields were added at the end, so an older section is simply shorter.
    // WriteThresholds has to keep the same order.
    r.Float(s.renderingThresholds[3]).Float(s.renderingThresholds[2]);
    if (v >= kVersionMoreThresholds) r.Float(s.renderingThresholds[1]).Float(s.renderingThresholds[0]);
    if (v >= kVersionScreenSizes) {
        r.Float(s.perPixelLightingMinScreenSize).Float(s.specularLightingMinScreenSize);
        r.Float(s.specularLightingFadeScreenSize).Float(s.normalMappingMinScreenSize);
    }
    if (v >= kVersionNormalMappingFade) r.Float(s.normalMappingFadeScreenSize);
    if (v >= kVersionShadowDistances) r.Float(s.dynamicShadowsFadeDistance).Float(s.dynamicShadowsMaxDistance);
}

void WriteThresholds(const Scene::Settings& s, File& file) {
    SectionWriter w(file);
    file.WriteFloat(s.renderingThresholds[3]).WriteFloat(s.renderingThresholds[2]);
    file.WriteFloat(s.renderingThresholds[1]).WriteFloat(s.renderingThresholds[0]);
    file.WriteFloat(s.perPixelLightingMinScreenSize).WriteFloat(s.specularLightingMinScreenSize);
    file.WriteFloat(s.specularLightingFadeScreenSize).WriteFloat(s.normalMappingMinScreenSize);
    file.WriteFloat(s.normalMappingFadeScreenSize);
    file.WriteFloat(s.dynamicShadowsFadeDistance).WriteFloat(s.dynamicShadowsMaxDistance);
}

void ReadFog(Scene::Settings& s, File& file, uint8_t v) {
    SectionReader r(file);
    if (r.IsEmpty()) return;
    // Files before version 21 hold the density and the colour only. The flags, the height level
    // and the distances then keep the values the settings already have.
    r.Float(s.fogDensity).Color(s.fogColor);
    if (v >= kVersionFogFlags) r.Byte(s.fogFlags).Float(s.heightFogLevel);
    if (v >= kVersionFogDistances) r.Float(s.heightFogDensityFactor).Float(s.distanceFogStart);
}

void WriteFog(const Scene::Settings& s, File& file) {
    SectionWriter w(file);
    file.WriteFloat(s.fogDensity).WriteColor(s.fogColor).WriteUInt8(s.fogFlags).WriteFloat(s.heightFogLevel);
    file.WriteFloat(s.heightFogDensityFactor).WriteFloat(s.distanceFogStart);
}

// Colour levels, colour saturation and the monochrome filter: four floats A, R, G, B when not empty.
void ReadFourFloats(float* values, File& file) {
    SectionReader r(file);
    if (!r.IsEmpty()) r.Floats(values, 4);
}

void WriteFourFloats(const float* values, File& file) {
    SectionWriter w(file);
    WriteFloats(file, values, 4);
}

void ReadContrast(Scene::Settings& s, File& file) {
    SectionReader r(file);
    r.Float(s.colorContrast);  // two more floats follow, unused
}

void WriteContrast(const Scene::Settings& s, File& file) {
    SectionWriter w(file);
    // The two constants fill the places of the floats that ReadContrast leaves unread.
    file.WriteFloat(s.colorContrast).WriteFloat(1.0f).WriteFloat(1.0f);
}

void ReadGamma(Scene::Settings& s, File& file) {
    SectionReader r(file);
    r.Float(s.gammaCorrection);
}

void WriteGamma(const Scene::Settings& s, File& file) {
    SectionWriter w(file);
    file.WriteFloat(s.gammaCorrection);
}

void ReadBloom(Scene& scene, File& file, uint8_t v) {
    Scene::Settings& s = scene.GetSettings();
    {
        // The section is closed before the setter runs. The setter is called even when the section
        // is empty or older than version 25, and then gets the factor the settings already hold.
        SectionReader r(file);
        if (!r.IsEmpty()) {
            r.Float(s.bloomIntensity).Float(s.bloomThreshold).Float(s.bloomScale);
            if (v >= kVersionBloomColoring) r.Float(s.bloomColoring);
            if (v >= kVersionBloomMotionBlur) r.Float(s.bloomMotionBlurFactor);
        }
    }
    scene.SetBloomMotionBlurFactor(s.bloomMotionBlurFactor);
}

void WriteBloom(const Scene::Settings& s, File& file) {
    SectionWriter w(file);
    file.WriteFloat(s.bloomIntensity).WriteFloat(s.bloomThreshold).WriteFloat(s.bloomScale);
    file.WriteFloat(s.bloomColoring).WriteFloat(s.bloomMotionBlurFactor);
}

// Each value passes through its setter's rule.
void ReadAmbientOcclusion(Scene& scene, File& file, uint8_t v) {
    // The reader is made before the version test, so the section of a version 29 to 40 file is
    // passed over even though none of it is used.
    SectionReader r(file);
    if (v < kVersionAmbientOcclusion || r.IsEmpty()) return;
    const Scene::Settings& s = scene.GetSettings();
    // Starts from the present settings, so a short section hands the setters the old values for
    // the fields it lacks. The order of the array is the order in the file and in
    // WriteAmbientOcclusion.
    float values[9] = {s.ambientOcclusionIntensity, s.ambientOcclusionDistance, s.ambientOcclusionSampleCount,
                       s.ambientOcclusionDepthBias, s.ambientOcclusionColor[0], s.ambientOcclusionColor[1],
                       s.ambientOcclusionColor[2], s.ambientOcclusionRangeStart, s.ambientOcclusionRangeEnd};
    r.Floats(values, 9);
    scene.SetAmbientOcclusionIntensity(values[0]);
    scene.SetAmbientOcclusionDistance(values[1]);
    scene.SetAmbientOcclusionSampleCount(values[2]);
    scene.SetAmbientOcclusionDepthBias(values[3]);
    scene.SetAmbientOcclusionColorR(values[4]);
    scene.SetAmbientOcclusionColorG(values[5]);
    scene.SetAmbientOcclusionColorB(values[6]);
    scene.SetAmbientOcclusionRangeStart(values[7]);
    scene.SetAmbientOcclusionRangeEnd(values[8]);
}

void WriteAmbientOcclusion(const Scene::Settings& s, File& file) {
    SectionWriter w(file);
    file.WriteFloat(s.ambientOcclusionIntensity).WriteFloat(s.ambientOcclusionDistance);
    file.WriteFloat(s.ambientOcclusionSampleCount).WriteFloat(s.ambientOcclusionDepthBias);
    WriteFloats(file, s.ambientOcclusionColor, 3);
    file.WriteFloat(s.ambientOcclusionRangeStart).WriteFloat(s.ambientOcclusionRangeEnd);
}

void ReadAuxEffect(Scene::Settings& s, File& file, uint8_t v) {
    SectionReader r(file);
    if (r.IsEmpty()) return;
    r.Float(s.auxEffectIntensity).Floats(s.auxEffectParameters, 4);
    // Four parameters are in every version that has this section, and three more follow from
    // version 37. The writer puts out all 7 in one run, which matches this split read.
    if (v >= kVersionAuxParameters) r.Floats(s.auxEffectParameters + 4, 3);
}

void WriteAuxEffect(const Scene::Settings& s, File& file) {
    SectionWriter w(file);
    file.WriteFloat(s.auxEffectIntensity);
    WriteFloats(file, s.auxEffectParameters, 7);
}

// The ambient colour and the shadow ambient colour (with the shadow option from version 34).
void ReadColorSection(uint32_t& color, uint8_t* option, File& file) {
    SectionReader r(file);
    if (r.IsEmpty()) return;
    r.Color(color);
    // A null option means the file has no such byte: for the ambient colour in any version, and
    // for the shadow ambient colour before version 34.
    if (option != nullptr) r.Byte(*option);
}

void ReadBackground(Scene& scene, File& file, uint8_t v) {
    Scene::Settings& s = scene.GetSettings();
    SectionReader r(file);
    if (r.IsEmpty()) return;
    r.Color(s.backgroundColor);
    if (v >= kVersionBackgroundTexture) {
        String name;
        r.Text(name);
        if (!name.IsEmpty()) {
            GFXTexture* texture = LoadTexture(name);
            if (texture != nullptr) {
                // The Release below gives back the reference from LoadTexture, so it has to come
                // after the scene has been handed the texture. When the texture is missing the
                // scene's background texture is not touched.
                scene.SetBackgroundTexture(texture);
                texture->Release();
            } else {
                Log::Warning(kLogCategoryLoadSave, "Could not load texture");
            }
        }
    }
    if (v >= kVersionBackgroundPlacement) r.Vector(s.backgroundTextureUVOffset).Vector(s.backgroundTextureUVScale);
}

void WriteBackground(const Scene& scene, File& file) {
    const Scene::Settings& s = scene.GetSettings();
    SectionWriter w(file);
    file.WriteColor(s.backgroundColor).WriteString(TextureName(scene.GetBackgroundTexture()));
    file.WriteVector2(s.backgroundTextureUVOffset).WriteVector2(s.backgroundTextureUVScale);
}

void ReadSkyBox(Scene& scene, File& file) {
    SectionReader r(file);
    r.Color(scene.GetSettings().skyBoxColor);
    for (Scene::SkyBoxFace face : kSkyBoxFileOrder) {
        String name;
        // The name is read before any test, so a face without a texture, or with one that cannot
        // be loaded, still uses up its string and the next name goes to the right face. Such a
        // face keeps the map it has.
        r.Text(name);
        if (name.IsEmpty()) continue;
        GFXTexture* texture = LoadTexture(name);
        if (texture == nullptr) {
            Log::Warning(kLogCategoryLoadSave, "Could not load skybox texture");
            continue;
        }
        scene.SetSkyBoxMap(face, texture);
        texture->Release();
    }
}

void WriteSkyBox(const Scene& scene, File& file) {
    SectionWriter w(file);
    file.WriteColor(scene.GetSettings().skyBoxColor);
    for (Scene::SkyBoxFace face : kSkyBoxFileOrder) file.WriteString(TextureName(scene.GetSkyBoxMap(face)));
}

// The body in table order, each part only when the version has it. A read past the content ends the body
// (false), keeping what was read: the parts after it, the managers' sections among them, are not read.
bool ReadBody(Scene& scene, File& file, uint8_t v) {
    // The calls follow the file's layout, which is not the order of the version numbers. A version
    // 12 file, for example, holds thresholds, fog, ambient colour, background, shadow ambient
    // colour, objects, camera, tags, navigation, music and the end. WriteContent has to put out
    // the parts in this same order.
    Scene::Settings& settings = scene.GetSettings();
    if (v >= kVersionResourceReferences) SkipSection(file);  // read by preloading
    if (v >= kVersionThresholds) ReadThresholds(settings, file, v);
    ReadFog(settings, file, v);
    // The checks stand after groups of sections, not after each one. The last of them, just before
    // the objects, keeps a file that has already failed from being read for objects.
    if (file.HasReadFailed()) return false;
    if (v >= kVersionColorLevels) {
        ReadFourFloats(settings.colorLevels, file);
        ReadFourFloats(settings.colorSaturation, file);
    }
    if (v >= kVersionContrast) ReadContrast(settings, file);
    if (v >= kVersionGamma) ReadGamma(settings, file);
    if (file.HasReadFailed()) return false;
    if (v >= kVersionBloom) ReadBloom(scene, file, v);
    if (v >= kVersionMonochrome) ReadFourFloats(settings.monochromeFilter, file);
    if (v >= kVersionPostEffects) {
        ReadAmbientOcclusion(scene, file, v);
        ReadAuxEffect(settings, file, v);
    }
    if (file.HasReadFailed()) return false;
    // The ambient colour has no option byte, hence the null.
    if (v >= kVersionAmbientColor) ReadColorSection(settings.ambientColor, nullptr, file);
    if (v >= kVersionBackground) ReadBackground(scene, file, v);
    if (file.HasReadFailed()) return false;
    if (v >= kVersionSkyBox) ReadSkyBox(scene, file);
    if (v >= kVersionOcean) scene.LoadOcean(file, v);
    if (v >= kVersionShadowAmbient) {
        ReadColorSection(settings.shadowAmbientColor, v >= kVersionShadowOption ? &settings.shadowOption : nullptr,
                         file);
    }
    if (file.HasReadFailed()) return false;

    // Objects come before the camera and the tags, because both of these name objects by
    // identifier and need them in the scene. Versions 2 to 6 and older go through the seven lists
    // instead.
    if (!(v >= kVersionObjectSections ? scene.ReadObjects(file) : scene.ReadObjectList(file))) return false;
    if (v >= kVersionActiveCamera) {
        // Cleared first, so an identifier that is absent, unknown or belongs to an object that is
        // not a camera leaves the scene without an active camera instead of with the one from
        // before.
        scene.SetActiveCamera(nullptr);
        uint32_t cameraID = kNoCamera;
        // A bare word, not a section, so there is no size to skip by and it has to be read exactly
        // here.
        file.ReadUInt32(cameraID);
        if (file.HasReadFailed()) return false;
        Object* camera = cameraID != kNoCamera ? scene.FindObject(cameraID) : nullptr;
        if (camera != nullptr && camera->HasType(kTypeCamera)) scene.SetActiveCamera(camera);
    }
    if (v >= kVersionTags && !scene.ReadTags(file)) return false;

    // The managers' sections: each reader reads inside its section, which is then left at its end; an empty
    // section leaves its manager as it is.
    if (v >= kVersionNavigation) {
        SectionReader section(file);
        SceneNavigationManager* navigation = scene.GetNavigationManager();
        if (!file.HasReadFailed() && !section.IsEmpty() && navigation != nullptr) navigation->Load(file);
    }
    if (v >= kVersionMusic) {
        SectionReader section(file);
        SceneSoundManager* sound = scene.GetSoundManager();
        if (!file.HasReadFailed() && !section.IsEmpty() && sound != nullptr) sound->Load(file);
    }
    if (v >= kVersionLightmaps) {
        SectionReader section(file);
        SceneLightmapManager* lightmaps = scene.GetLightmapManager();
        if (!file.HasReadFailed() && !section.IsEmpty() && lightmaps != nullptr) lightmaps->Load(file);
    }
    if (file.HasReadFailed()) return false;
    if (v >= kVersionTerrain) {
        SectionReader section(file);
        // The terrain is created only when the section holds something, so a scene saved without
        // terrain does not gain one. When the creation fails, the section is still left at its
        // end.
        if (!file.HasReadFailed() && !section.IsEmpty() && scene.CreateTerrain()) scene.GetTerrain()->Load(file);
    }
    if (v >= kVersionSectors) {
        SectionReader section(file);
        SceneSectorManager* sectors = scene.GetSectorManager();
        if (!file.HasReadFailed() && !section.IsEmpty() && sectors != nullptr) sectors->Load(file, v);
    }
    SkipSection(file);  // the end
    // Catches a failure in the last sections, the sectors and the end among them, which no earlier
    // check has seen.
    return !file.HasReadFailed();
}

}  // namespace

// --- Paths and header ---

String Scene::GetFilePath() const {
    // The load folder is taken as the front part of the name, and the scene folder goes between it
    // and the rest. If the folder of "Pack/Town" is "Pack/", the path is home path, "Pack/", scene
    // folder, "Town", ".scn". With an empty folder the whole name follows the scene folder.
    const String folder = ObjectModel::GetLoadFolder(m_name);
    const SceneFactory* factory = Kernel::GetInstance()->GetSceneFactory();
    String path = Kernel::GetInstance()->GetHomePath();
    path += folder;
    path += factory != nullptr ? factory->GetFolder() : String(kSceneFolder);
    path += m_name.Mid(folder.GetLength(), m_name.GetLength() - folder.GetLength());
    path += kExtension;
    return path;
}

bool Scene::ReadFile(File& file, uint8_t& version) {
    // On true the file is left open just behind the version byte, ready for ReadContent, and
    // closing it is up to the caller. On false there is nothing to close.
    if (m_name.IsEmpty()) return false;
    // The name becomes a path below the data root only when it stays there.
    if (!FileUtils::IsSafeRelativePath(m_name, kPathContext)) return false;
    const String path = GetFilePath();
    if (!file.OpenForLoad(path.GetBuffer(), true)) return false;
    String magic;
    file.ReadString(magic);
    // A file too short for its magic gets flavour 0, so it takes the same way out as one with the
    // wrong letters.
    const uint8_t flavour = file.HasReadFailed() ? 0 : FlavourOfMagic(magic);
    if (flavour == 0) {
        Log::WarningF(kLogCategoryLoadSave, "Trying to load scene file '%s' with a bad magic number",
                      PrintableText(path).GetBuffer());
        file.Close();
        return false;
    }
    file.ReadUInt8(version);
    if (file.HasReadFailed()) {
        Log::WarningF(kLogCategoryLoadSave, "Scene file '%s' ends in its header", PrintableText(path).GetBuffer());
        file.Close();
        return false;
    }
    // Stored only once the whole header has been read, so a refused file does not change the
    // letters the next Save writes.
    m_fileFlavour = flavour;
    // Only a warning: a newer file is still read with the layout known here. Fields added at the
    // end of a section are passed over when its reader goes.
    if (version > kFileVersion) {
        Log::WarningF(kLogCategoryLoadSave, "Trying to load file '%s' which has been saved in a more recent format...",
                      PrintableText(path).GetBuffer());
    }
    return true;
}

// --- Reading the body ---

bool Scene::ReadContent(File& file, uint8_t version) {
    Kernel* kernel = Kernel::GetInstance();
    // Pushed before the body, because LoadTexture builds its paths from the current load folder.
    // The pop depends on the push having worked, else it would take away a folder that belongs to
    // someone else.
    const bool isPushed = kernel->PushLoadFolder(ObjectModel::GetLoadFolder(m_name));
    const bool isWhole = ReadBody(*this, file, version);
    if (isPushed) kernel->PopLoadFolder();
    if (!isWhole)
        Log::WarningF(kLogCategoryLoadSave, "Scene file '%s' is cut short", PrintableText(m_name).GetBuffer());
    // True even for a body cut short: what was read stays in the scene and the warning is the only
    // sign.
    return true;
}

bool Scene::ReadObjects(File& file) {
    uint32_t count = 0;
    file.ReadUInt32(count);
    if (file.HasReadFailed()) return false;
    Array<Object*> objects;
    const bool isWhole = ReadObjectEntries(file, count, objects);
    // Runs before the result is returned, so the objects read ahead of a break are still added. It
    // also takes over their creation references, which would otherwise be left without an owner.
    AddReadObjects(objects);
    return isWhole;
}

bool Scene::ReadObjectList(File& file) {
    for (uint32_t list = 0; list < kOldObjectListCount; ++list) {
        uint32_t count = 0;
        file.ReadUInt32(count);
        if (file.HasReadFailed()) return false;
        Array<Object*> objects;
        const bool isWhole = ReadObjectEntries(file, count, objects);
        // Each list is added before the next is read, so an identifier in a later list can clash
        // with one from an earlier list and is then renumbered.
        AddReadObjects(objects, true);
        if (!isWhole) return false;
    }
    return true;
}

// Takes over one reference for each object in the list. It works in two passes: first every object
// tries the identifier from the file, then those that clashed get another. With 5, 5 and 9 the
// first pass adds one 5 and the 9, the next identifier becomes 10, and the second 5 is numbered
// after that. Renumbering at once could hand out an identifier that a later object in the list
// brings with it.
void Scene::AddReadObjects(const Array<Object*>& objects, bool isOldList) {
    Array<Object*> aside;
    for (Object* object : objects) {
        if (object == nullptr) continue;
        // False asks for the object's own identifier. Once it is in the scene, the creation
        // reference is given back.
        if (AddObjectWithID(object, false)) {
            object->Release();
        } else if (object->GetScene() == this) {
            // A group added before one of its children clashed: it stays, with the children added so far;
            // the others take new identifiers below.
            SetAsideChildrenNotAdded(object, this, aside);
            object->UpdateHierarchyTransforms(true);
            object->Release();
        } else {
            aside.Add(object);
        }
    }

    // The next identifier follows the largest scene identifier: runtime identifiers belong to the Game.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < m_objectsByID.GetCount(); ++i) {
        const uint32_t id = m_objectsByID.GetKeyAt(i);
        // Identifiers with the runtime bit are passed over, as one of them would push the counter
        // into the runtime range. With no scene identifier in the table, largest stays 0 and
        // numbering starts at 1.
        if ((id & kRuntimeIDBit) == 0 && id > largest) largest = id;
    }
    m_nextObjectID = largest + 1;

    for (Object* object : aside) {
        // The second argument allows a new identifier, and only for objects whose own one lacks
        // the runtime bit.
        const bool isAdded = AddObjectWithID(object, (object->GetID() & kRuntimeIDBit) == 0);
        // A group can be refused as a whole and yet be in the scene with part of its children, so
        // being in this scene counts as added too.
        if (isAdded || object->GetScene() == this) {
            if (isOldList) {
                Log::WarningF(kLogCategoryLoadSave, "Changed ID of object '%s'", "");
            } else {
                Log::WarningF(kLogCategoryLoadSave, "Changed ID of object '%s' to %#.8x", "", object->GetID());
            }
        } else {
            // Only a runtime identifier that is taken comes here: such an object cannot be numbered anew.
            Log::WarningF(kLogCategoryLoadSave, "Scene '%s': skipped an object whose runtime ID %#.8x is taken",
                          PrintableText(m_name).GetBuffer(), object->GetID());
        }
        // Gives back the reference the aside list held: the creation reference for an object from
        // the file, or the one added by SetAsideChildrenNotAdded for a child.
        object->Release();
    }
}

bool Scene::ReadTags(File& file) {
    SectionReader r(file);
    uint32_t count = 0;
    r.UInt32(count);
    // Bounds the count by what the section can hold: with 20 bytes left there is room for 20 / 8 =
    // 2 pairs.
    if (count > r.GetBytesLeft() / kMinimumTagSize) count = r.GetBytesLeft() / kMinimumTagSize;
    for (uint32_t i = 0; i < count && r.GetBytesLeft() >= kMinimumTagSize; ++i) {
        String tag;
        uint32_t id = 0;
        r.Text(tag);
        // A long tag can use up the bytes meant for the identifier. Without this stop the tag
        // would be set with identifier 0.
        if (r.GetBytesLeft() < 4) break;
        r.UInt32(id);
        if (!tag.IsEmpty()) SetObjectTag(tag, id);
    }
    return !file.HasReadFailed();
}

// --- Writing ---

uint32_t Scene::GetSavedObjectCount() const {
    // Counts objects that have a parent as well, while WriteObjects leaves them out of its list.
    // The number in the log can therefore be higher than the count in the file.
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_objectsByID.GetCount(); ++i) {
        const Object* object = m_objectsByID.GetValueAt(i);
        if ((object->GetID() & kRuntimeIDBit) == 0 && (object->GetFlags() & kObjectTransient) == 0) ++count;
    }
    return count;
}

bool Scene::Save(const String& path) {
    if (m_name.IsEmpty()) {
        Log::Warning(kLogCategoryLoadSave, "Trying to save a scene file an empty file name");
        return false;
    }
    // The name is tested only when the target path is built from it; a path given by the caller is
    // used as it stands.
    if (path.IsEmpty() && !FileUtils::IsSafeRelativePath(m_name, kPathContext)) return false;
    // Has to come before the writing: the table's key is taken as right, and the camera, the tags
    // and the choice of saved objects go by the object's own identifier.
    for (uint32_t i = 0; i < m_objectsByID.GetCount(); ++i) {
        Object* object = m_objectsByID.GetValueAt(i);
        if (object->GetID() != m_objectsByID.GetKeyAt(i)) {
            object->SetID(m_objectsByID.GetKeyAt(i));
            Log::Warning(kLogCategoryLoadSave, "Found bad object SceneID, problem corrected");
        }
    }
    SceneFactory* factory = Kernel::GetInstance()->GetSceneFactory();
    // Called before the file is opened, so the factory hears of saves that fail afterwards.
    // OnSceneSaved below follows only once the file has been closed with success.
    if (factory != nullptr) factory->OnSceneSaving(this);
    const String target = path.IsEmpty() ? GetFilePath() : path;
    File file;
    if (!file.OpenForSave(target.GetBuffer(), true, kSaveReserveSize)) return false;
    // The scene keeps the letters it was loaded with, but the version is the current one, so
    // saving an older file brings it to the present layout.
    file.WriteString(String(MagicOfFlavour(m_fileFlavour))).WriteUInt8(kFileVersion);
    // Content that could not be written in full is given up here, and the file is closed without
    // being saved.
    if (!WriteContent(file)) return file.CloseWithoutSaving();
    if (!file.Close()) return false;
    Log::MessageF(kLogCategoryLoadSave, "Saved scene '%s' ( %d objects )", PrintableText(m_name).GetBuffer(),
                  static_cast<int>(GetSavedObjectCount()));
    if (factory != nullptr) factory->OnSceneSaved(this);
    return true;
}

bool Scene::WriteContent(File& file) {
    // Every part is written, without version tests, in the order ReadBody reads them. A new part
    // needs a new version number, a test in ReadBody and the same place in both functions.
    WriteResourceReferences(file);
    WriteThresholds(m_settings, file);
    WriteFog(m_settings, file);
    WriteFourFloats(m_settings.colorLevels, file);
    WriteFourFloats(m_settings.colorSaturation, file);
    WriteContrast(m_settings, file);
    WriteGamma(m_settings, file);
    WriteBloom(m_settings, file);
    WriteFourFloats(m_settings.monochromeFilter, file);
    WriteAmbientOcclusion(m_settings, file);
    WriteAuxEffect(m_settings, file);
    {
        SectionWriter w(file);
        file.WriteColor(m_settings.ambientColor);
    }
    WriteBackground(*this, file);
    WriteSkyBox(*this, file);
    SaveOcean(file);
    {
        SectionWriter w(file);
        file.WriteColor(m_settings.shadowAmbientColor).WriteUInt8(m_settings.shadowOption);
    }
    if (!WriteObjects(file)) return false;
    // Written as a plain word behind the objects, to match the read in ReadBody.
    file.WriteUInt32(m_activeCamera != nullptr ? m_activeCamera->GetID() : kNoCamera);
    if (!WriteTags(file)) return false;
    {
        // The section is written even when there is no manager. ReadBody expects one in this place
        // and takes an empty one as nothing to load; without it the sections that follow would be
        // read by the wrong managers.
        SectionWriter w(file);
        if (m_navigationManager != nullptr) m_navigationManager->Save(file);
    }
    {
        SectionWriter w(file);
        if (m_soundManager != nullptr) m_soundManager->Save(file);
    }
    {
        SectionWriter w(file);
        if (m_lightmapManager != nullptr) m_lightmapManager->Save(file);
    }
    {
        SectionWriter w(file);
        if (m_terrain != nullptr) m_terrain->Save(file);
    }
    {
        SectionWriter w(file);
        if (m_sectorManager != nullptr) m_sectorManager->Save(file);
    }
    WriteEmptySection(file);  // the end
    return true;
}

bool Scene::WriteObjects(File& file) {
    // Collected first because the count stands in front of the entries. The entries have to match
    // it exactly, or the reader would take the camera word for an object section.
    Array<Object*> saved;
    for (uint32_t i = 0; i < m_objectsByID.GetCount(); ++i) {
        Object* object = m_objectsByID.GetValueAt(i);
        // Objects with a parent do not get an entry of their own. Transient objects and those with
        // a runtime identifier are left out as well.
        const bool isSaved = (object->GetFlags() & (kObjectHasParent | kObjectTransient)) == 0 &&
                             (object->GetID() & kRuntimeIDBit) == 0;
        if (isSaved) saved.Add(object);
    }
    file.WriteUInt32(saved.GetCount());
    for (Object* object : saved) {
        SectionWriter w(file);
        if (!w.IsOpen()) return false;
        object->Save(file);
    }
    return true;
}

bool Scene::WriteTags(File& file) {
    SectionWriter w(file);
    if (!w.IsOpen()) return false;
    file.WriteUInt32(m_objectsByTag.GetCount());
    for (uint32_t i = 0; i < m_objectsByTag.GetCount(); ++i) {
        // The tag comes first and the identifier second, as ReadTags expects. The identifier is
        // the object's own, which Save has already brought in line with the table.
        file.WriteString(m_objectsByTag.GetKeyAt(i)).WriteUInt32(m_objectsByTag.GetValueAt(i)->GetID());
    }
    return true;
}

// --- The ocean's section ---

bool Scene::SaveOcean(File& file) {
    SectionWriter w(file);
    if (!w.IsOpen()) return false;
    const OceanSettings& o = m_ocean;
    // The first byte tells whether the ocean exists. The settings follow either way, so they
    // survive a save and a load of a scene without an ocean.
    file.WriteUInt8(HasOcean() ? 1 : 0).WriteVector3(o.position).WriteUInt16(o.gridSize).WriteFloat(o.unitSize);
    file.WriteFloat(o.wavesAmplitude).WriteFloat(o.wavesTiling).WriteFloat(o.wavesFrequency).WriteVector2(o.wind);
    file.WriteColor(o.surfaceColor).WriteColor(o.underwaterFogColor).WriteFloat(o.underwaterFogDensity);
    file.WriteFloat(o.reflectionNoiseScale).WriteFloat(o.refractionNoiseScale).WriteFloat(o.surfaceColorMaxDistance);
    file.WriteFloat(o.normalMapTiling).WriteFloat(o.foamMapTiling).WriteFloat(o.fresnelPower).WriteFloat(o.fresnelBias);
    file.WriteString(TextureName(m_oceanFoamMap));
    // These three came after version 31 and therefore stand behind the foam map's name, where
    // LoadOcean can leave them out for older files.
    file.WriteFloat(o.reflectorBias).WriteFloat(o.depthAttenuationFactor).WriteUInt16(o.flags);
    return true;
}

bool Scene::LoadOcean(File& file, uint8_t version) {
    SectionReader r(file);
    // Tested before the scene's ocean settings are touched, so a file that has failed by now
    // leaves them as they are.
    if (file.HasReadFailed()) return false;
    OceanSettings& o = m_ocean;
    // Stays 0 when the section is empty. The settings then keep their values and no ocean is
    // created.
    uint8_t exists = 0;
    String foamName;
    r.Byte(exists).Vector(o.position).UInt16(o.gridSize).Float(o.unitSize);
    r.Float(o.wavesAmplitude).Float(o.wavesTiling).Float(o.wavesFrequency).Vector(o.wind);
    r.Color(o.surfaceColor).Color(o.underwaterFogColor).Float(o.underwaterFogDensity);
    r.Float(o.reflectionNoiseScale).Float(o.refractionNoiseScale).Float(o.surfaceColorMaxDistance);
    r.Float(o.normalMapTiling).Float(o.foamMapTiling).Float(o.fresnelPower).Float(o.fresnelBias);
    r.Text(foamName);
    // A version 31 section ends after the foam map's name. The bias, the attenuation and the flags
    // come with versions 33, 36 and 40, and until then keep the values the scene has.
    if (version >= kVersionOceanReflectorBias) r.Float(o.reflectorBias);
    if (version >= kVersionOceanDepthAttenuation) r.Float(o.depthAttenuationFactor);
    if (version >= kVersionOceanFlags) r.UInt16(o.flags);
    if (!foamName.IsEmpty()) {
        GFXTexture* texture = LoadTexture(foamName);
        if (texture != nullptr) {
            // The scene gets the map before the reference from LoadTexture is given back. A map
            // that cannot be loaded costs a warning, not the ocean.
            SetOceanFoamMap(texture);
            texture->Release();
        } else {
            Log::Warning(kLogCategoryLoadSave, "Could not load ocean foam texture");
        }
    }
    // The section's ocean replaces the standing one: a refused one leaves the scene without ocean.
    if (exists == 1) CreateOcean(o.gridSize, o.unitSize, o.wavesTiling);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
