// The terrain vegetation layer: defaults, copies and its record in the terrain section.
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Terrain/TerrainReference.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Files/File.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The first format versions that store each group of fields.
constexpr uint8_t kVersionRangeBFirstHalf = 2;
constexpr uint8_t kVersionRangeBSecondHalf = 21;
// Lower than the version of RangeB's second half: a version 20 record holds only two RangeB values
// and yet ParameterD and ParameterE.
constexpr uint8_t kVersionParametersDE = 20;
constexpr uint8_t kVegetationVersionMasks = 27;
constexpr uint8_t kVegetationVersionRangeA = 29;
constexpr uint8_t kVersionParameterA = 33;
constexpr uint8_t kVegetationVersionName = 36;
constexpr uint8_t kVersionParameterC = 37;
// Version 2 holds no sway nor anything after it before the resource name.
constexpr uint8_t kVersionWithoutSway = 2;

// Reads straight into the fields, so the array must have room for count values from the given
// pointer on.
void ReadFloats(File& file, float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) file.ReadFloat(values[i]);
}

void WriteFloats(File& file, const float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) file.WriteFloat(values[i]);
}

// The stored name after the Kernel's current load folder.
String LoadPath(const String& name) {
    // The name is joined on as it stands, with no separator added here, so the folder has to bring
    // its own.
    String path = Kernel::GetInstance()->GetCurrentLoadFolder();
    path += name;
    return path;
}

}  // namespace

// The texture and model slots start null, as HoldReference compares and releases what they hold.
// Load does not touch TextureFilteringMode or MaxVisibleInstances, so a loaded layer has the
// values given here.
TerrainVegetationLayer::TerrainVegetationLayer()
    : Kind(kKindSprites),
      Flags(0),
      TextureFilteringMode(1),
      Color(0x808080FFu),
      Size(1.0f, 1.0f),
      ParameterA(0.7f),
      VisibleDistance(0.0f),
      AlphaReference(0.0f),
      ParameterB(0.5f),
      RangeB{0.0f, 1.0f, 0.0f, 0.0f},
      ParameterC(1.0f),
      SwayAmplitude(0.2f),
      SwaySpeed(1.0f),
      ParameterD(0.0f),
      ParameterE(0.0f),
      RangeA{-10000.0f, 10000.0f, 0.0f, 0.0f},
      MaxVisibleInstances(1000000),
      m_texture(nullptr),
      m_model(nullptr) {}

// Both are dropped whatever Kind is, since a layer whose kind was changed may hold a texture and a
// model at once.
TerrainVegetationLayer::~TerrainVegetationLayer() {
    SetTexture(nullptr);
    SetModel(nullptr);
}

void TerrainVegetationLayer::SetTexture(Resource* texture) { HoldReference(m_texture, texture); }

void TerrainVegetationLayer::SetModel(ObjectModel* model) { HoldReference(m_model, model); }

// Fields come in stored order, and the version tests decide how many bytes are taken. Version 30,
// for example, yields four RangeB and four RangeA values, the sway pair, ParameterD and
// ParameterE, but no ParameterC, ParameterA or Name.
bool TerrainVegetationLayer::Load(File& file, uint8_t version) {
    file.ReadUInt8(Kind).ReadUInt8(Flags).ReadColor(Color).ReadVector2(Size);
    file.ReadFloat(VisibleDistance).ReadFloat(AlphaReference).ReadFloat(ParameterB);
    if (version >= kVersionRangeBFirstHalf) ReadFloats(file, RangeB, 2);
    if (version >= kVersionRangeBSecondHalf) {
        ReadFloats(file, RangeB + 2, 2);
        if (version >= kVegetationVersionRangeA) {
            // ParameterC lies before RangeA in the record although it needs a higher version, so
            // it is tested inside this branch.
            if (version >= kVersionParameterC) file.ReadFloat(ParameterC);
            ReadFloats(file, RangeA, 4);
        }
    }
    // Versions 0 and 1 do hold the two sway values; only version 2 skips them.
    if (version != kVersionWithoutSway) {
        file.ReadFloat(SwayAmplitude).ReadFloat(SwaySpeed);
        if (version >= kVersionParametersDE) file.ReadFloat(ParameterD).ReadFloat(ParameterE);
        if (version >= kVersionParameterA) file.ReadFloat(ParameterA);
    }

    // Kind, read above, decides whether a name follows. For another kind the record holds none,
    // and reading one would swallow the start of the chunk list.
    if (Kind == kKindSprites || Kind == kKindModels) {
        String name;
        file.ReadString(name);
        // After a failed read the name is not used to open anything.
        if (!name.IsEmpty() && !file.HasReadFailed()) {
            const String path = LoadPath(name);
            Kernel* kernel = Kernel::GetInstance();
            // The shared check of each factory, asked first so that a refused name costs one log line.
            if (Kind == kKindSprites) {
                ResourceFactory* factory = kernel->GetResourceFactory();
                if (factory != nullptr && ResourceFactory::IsSafeResourceName(path)) {
                    Resource* texture = factory->GetResource(kResourceTypeTexture, path);
                    SetTexture(texture);
                    // The layer took its own reference in SetTexture, so the one that came with
                    // GetResource is given back. Releasing before SetTexture could destroy the
                    // texture.
                    if (texture != nullptr) texture->Release();
                }
            } else {
                ObjectModelFactory* factory = kernel->GetObjectModelFactory();
                if (factory != nullptr && ObjectModel::IsSafeName(path)) {
                    ObjectModel* model = factory->LoadModel(path, String());
                    SetModel(model);
                    if (model != nullptr) model->Release();
                }
            }
        }
    }

    TerrainCoveredChunks::Load(file, version >= kVegetationVersionMasks, ChunkIndices, MaskMaps);
    if (version >= kVegetationVersionName) file.ReadString(Name);
    return true;
}

bool TerrainVegetationLayer::Save(File& file) {
    file.WriteUInt8(Kind).WriteUInt8(Flags).WriteColor(Color).WriteVector2(Size);
    file.WriteFloat(VisibleDistance).WriteFloat(AlphaReference).WriteFloat(ParameterB);
    WriteFloats(file, RangeB, 4);
    file.WriteFloat(ParameterC);
    WriteFloats(file, RangeA, 4);
    file.WriteFloat(SwayAmplitude).WriteFloat(SwaySpeed).WriteFloat(ParameterD).WriteFloat(ParameterE);
    file.WriteFloat(ParameterA);
    // Without a texture an empty name is still written, because Load expects a string for this
    // kind.
    if (Kind == kKindSprites) file.WriteString(m_texture != nullptr ? m_texture->GetName() : String());
    if (Kind == kKindModels) file.WriteString(m_model != nullptr ? m_model->GetName() : String());
    TerrainCoveredChunks::Save(file, ChunkIndices, MaskMaps);
    file.WriteString(Name);
    return true;
}

bool TerrainVegetationLayer::CopyFrom(const TerrainVegetationLayer& other) {
    if (&other == this) return true;
    Kind = other.Kind;
    Flags = other.Flags;
    Color = other.Color;
    Size = other.Size;
    VisibleDistance = other.VisibleDistance;
    AlphaReference = other.AlphaReference;
    ParameterB = other.ParameterB;
    for (uint32_t i = 0; i < 4; ++i) {
        RangeB[i] = other.RangeB[i];
        RangeA[i] = other.RangeA[i];
    }
    ParameterC = other.ParameterC;
    SwayAmplitude = other.SwayAmplitude;
    SwaySpeed = other.SwaySpeed;
    ParameterD = other.ParameterD;
    ParameterE = other.ParameterE;
    ParameterA = other.ParameterA;
    Name = other.Name;
    // Kind was already copied, so this tests the source's kind. Both layers then hold a reference
    // on the same texture; an object held for the other kind is left in place.
    if (Kind == kKindSprites) SetTexture(other.m_texture);
    if (Kind == kKindModels) SetModel(other.m_model);
    TerrainCoveredChunks::Copy(other.ChunkIndices, other.MaskMaps, ChunkIndices, MaskMaps);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
