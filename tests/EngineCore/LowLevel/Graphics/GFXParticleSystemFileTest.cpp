// Particle system files: hand-written files of older versions with the values they imply, the version the writer
// produces byte for byte and read back, the blend flags that exclude each other, and the texture dependency.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceTestBasics.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace GFXParticleSystemFileTestFile {

namespace {

using namespace Nalvora::EngineCore;
using ResourceTestSupport::Header;
using TestFixtures::TempFolder;

std::string U8(uint8_t value) { return std::string(1, static_cast<char>(value)); }
// Low byte first whatever the machine's own byte order: 300 is 0x012C and becomes 2C 01. U32
// builds on this in the same way, low half first.
std::string U16(uint16_t value) { return U8(value & 0xFF) + U8(value >> 8); }
std::string U32(uint32_t value) { return U16(value & 0xFFFF) + U16(value >> 16); }
std::string Float(float value) {
    // The bit pattern is copied rather than the value converted, so 0.5f is written as the four
    // bytes of 0x3F000000 and not as the integer 0.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return U32(bits);
}
// A 32-bit length followed by the characters, with no terminator. An empty name is therefore just
// four zero bytes.
std::string Name(const std::string& name) { return U32(static_cast<uint32_t>(name.size())) + name; }

// The values a hand-written file carries, in the order of the layout.
struct FileValues {
    // The tests below rely on these defaults for what they do not set themselves, for instance the
    // count of 300 or the stretch of 9. A changed default has to be followed up in their
    // expectations.
    uint32_t flags = 0x4;
    uint8_t shape = 0;
    float p[3] = {0.25f, 2.0f, 3.0f};
    uint16_t count = 300;
    uint8_t burst = 10, rate = 20, speed = 30, speedVariance = 40, life = 50, lifeVariance = 60;
    // Gravity and drag are the signed bytes of the layout. FileBytes casts them to uint8_t, which
    // keeps the bit pattern: -5 is written as 0xFB.
    int8_t gravity = -5;
    uint8_t gravityVariance = 70;
    int8_t drag = 7;
    uint8_t key1 = 80, key2 = 160;
    uint32_t colors[4] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
    float sizes[4] = {0.5f, 1.5f, 2.5f, 3.5f};
    std::string texture;
    float sizeScale = 2.0f;
    uint8_t spare = 9, rotation = 10, rotationVariance = 11, priority = 12, sizeVariance = 13;
    float softDistance = 4.0f, speedFactor = 5.0f;
    uint8_t rows = 2, columns = 3, forceVariance = 14;
    float animation = 6.0f, delay = 0.5f, duration = 7.0f, aspect = 1.5f;
    float axis[3] = {1.0f, 0.0f, 0.0f};
    float stretch = 9.0f;
};

// A file of the version from the layout, written here and not by the engine's writer.
std::string FileBytes(uint8_t version, const FileValues& v) {
    // Fields are appended strictly in file order, and every version keeps those of the versions
    // before it, so a new field belongs at the end under its own version check. Version 14 adds no
    // bytes over version 13. Shape parameters are the exception to appending at the end: from
    // version 3 on they sit between the shape and the count.
    std::string bytes = Header("NcX", version) + U32(v.flags) + U8(v.shape);
    if (version >= 3) bytes += Float(v.p[0]) + Float(v.p[1]) + Float(v.p[2]);
    bytes += U16(v.count) + U8(v.burst) + U8(v.rate) + U8(v.speed) + U8(v.speedVariance) + U8(v.life) +
             U8(v.lifeVariance) + U8(static_cast<uint8_t>(v.gravity)) + U8(v.gravityVariance) +
             U8(static_cast<uint8_t>(v.drag)) + U8(v.key1) + U8(v.key2);
    for (uint32_t color : v.colors) bytes += U32(color);  // opacity byte first
    for (float size : v.sizes) bytes += Float(size);
    bytes += Name(v.texture);
    if (version >= 4) bytes += Float(v.sizeScale);
    if (version >= 5) bytes += U8(v.spare) + U8(v.rotation) + U8(v.rotationVariance);
    if (version >= 6) bytes += U8(v.priority);
    if (version >= 7) bytes += U8(v.sizeVariance);
    if (version >= 8) bytes += Float(v.softDistance);
    if (version >= 9) bytes += Float(v.speedFactor);
    if (version >= 10) bytes += U8(v.rows) + U8(v.columns);
    if (version >= 11) bytes += U8(v.forceVariance);
    if (version >= 12) bytes += Float(v.animation) + Float(v.delay) + Float(v.duration);
    if (version >= 13) bytes += Float(v.aspect);
    if (version >= 15) bytes += Float(v.axis[0]) + Float(v.axis[1]) + Float(v.axis[2]);
    if (version >= 16) bytes += Float(v.stretch);
    return bytes;
}

class ParticleSystemFiles : public ::testing::Test {
protected:
    // The kernel is a singleton, so the test's factory and home folder are plugged into shared
    // state. The folders come first, parent before child, because Load writes into them.
    void SetUp() override {
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/Particles"));
        Kernel::GetInstance()->SetResourceFactoryForTests(&factory);
        Kernel::GetInstance()->SetHomePath(String(folder.Root().c_str()));
    }
    // The factory is a member of the fixture and dies with it, while the kernel lives on. Without
    // this reset the kernel would keep a pointer to a destroyed factory.
    void TearDown() override {
        Kernel::GetInstance()->SetResourceFactoryForTests(nullptr);
        Kernel::GetInstance()->SetHomePath(String());
    }
    // Writes the bytes where the factory looks for a particle system of that name, then asks for
    // it by the bare name, without folder or extension. The caller owns a reference to the result
    // and must release it; a file that fails to load gives null.
    GFXParticleSystem* Load(const char* name, const std::string& bytes) {
        EXPECT_TRUE(folder.Write(std::string("Resources/Particles/") + name + ".par", bytes));
        return static_cast<GFXParticleSystem*>(factory.GetResource(kResourceTypeParticle, String(name)));
    }

    // Declared before the factory, so it is destroyed after it: the folder outlasts the resources
    // the factory deals with.
    TempFolder folder;
    ResourceFactory factory;
};

TEST_F(ParticleSystemFiles, OldVersionsTakeTheValuesTheirShapeAndVersionImply) {
    FileValues values;
    values.flags = 0x1;  // no start-automatically bit
    values.shape = 2;
    values.rotation = 10;
    // Expected results for each pair of version and shape. The file carries 0.25 and 2.0 as its
    // first two parameters, but from version 3 on only; below that the loader has to supply values
    // that depend on the shape, such as -pi/2 and 50 for shape 2 or pi/8 and 0 for shape 1.
    const struct {
        uint8_t version;
        uint8_t shape;
        float p0, p1;
        bool startsAutomatically;
        bool randomAngle;
    } cases[] = {
        {2, 2, -1.5707964f, 50.0f, false, false},  // no shape parameters stored before version 3
        {1, 3, -1.5707964f, 7.0f, true, false},    // versions 0 and 1 start automatically
        {0, 1, 0.39269909f, 0.0f, true, false},
        {2, 4, -1.0f, 10.0f, false, false},
        {13, 2, 0.25f, 2.0f, false, true},  // a rotation speed gives random initial angles up to version 13
        {16, 2, 0.25f, 2.0f, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        values.shape = c.shape;
        // Version 2 occurs twice in the table, so the shape goes into the name as well, giving
        // V2S2 and V2S4 as separate files.
        GFXParticleSystem* system = Load(("V" + std::to_string(c.version) + "S" + std::to_string(c.shape)).c_str(),
                                         FileBytes(c.version, values));
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->GetEmitterShape(), c.shape);
        EXPECT_FLOAT_EQ(system->GetShapeParameter(0), c.p0);
        EXPECT_FLOAT_EQ(system->GetShapeParameter(1), c.p1);
        // The flags word in the file is 0x1 in all cases, so a true here comes from the version
        // and not from a stored bit.
        EXPECT_EQ(system->HasSystemFlag(GFXParticleSystem::kFlagStartAutomatically), c.startsAutomatically);
        // The rotation byte exists from version 5 on. Versions 0 to 2 therefore have no speed that
        // could turn the flag on, while versions 13 and 16 both read a speed of 10 and differ by
        // version alone.
        EXPECT_EQ(system->HasSystemFlag(GFXParticleSystem::kFlagRandomInitialAngle), c.randomAngle);
        EXPECT_EQ(system->GetMaxParticleCount(), 300);
        EXPECT_EQ(system->GetColorKey(1), 0x55667788u);
        // Fields of later versions keep their defaults.
        EXPECT_EQ(system->GetRotationSpeed(), c.version >= 5 ? 10 : 0);
        // The file's 9 must replace the default of 8 at version 16, and the default must survive
        // for older files. The two values differ so that the check can tell them apart.
        EXPECT_FLOAT_EQ(system->GetMaxStretch(), c.version >= 16 ? 9.0f : 8.0f);
        EXPECT_FLOAT_EQ(system->GetStartDelay(), c.version >= 12 ? 0.5f : 0.0f);
        system->Release();
    }
}

TEST_F(ParticleSystemFiles, TheWriterProducesVersion16AndEveryFieldButTheTimeoutComesBack) {
    FileValues v;
    v.texture = "Smoke";
    v.flags = 0x2000F;
    v.axis[0] = 0.0f;
    v.axis[2] = 1.0f;
    GFXParticleSystem* loaded = Load("Full", FileBytes(16, v));
    ASSERT_NE(loaded, nullptr);
    // The test writes no file for this texture, yet the system still gets a texture object
    // carrying the name.
    ASSERT_NE(loaded->GetTexture(), nullptr);
    EXPECT_STREQ(loaded->GetTexture()->GetName().GetBuffer(), "Smoke");
    EXPECT_EQ(loaded->GetDrag(), 7);
    EXPECT_EQ(loaded->GetGravity(), -5);
    EXPECT_EQ(loaded->GetAtlasRows(), 2);
    EXPECT_EQ(loaded->GetAtlasColumns(), 3);
    EXPECT_EQ(loaded->GetSystemFlags(), 0x2000Fu);

    // Saved again, the bytes are those of the hand-written version-16 file (in the writer's flavour).
    loaded->SetUnseenTimeout(3.0f);
    ASSERT_TRUE(loaded->Save(String()));
    const std::string saved = folder.Read("Resources/Particles/Full.par");
    // Guards the substr below, which would throw if the file were shorter than four bytes. Eight
    // is the size of the header: a 32-bit length, three letters and the version byte.
    ASSERT_GE(saved.size(), 8u);
    // Only the three letters at offsets 4 to 6 are taken over from the saved file. Everything
    // else, including the version byte at offset 7, has to match.
    EXPECT_EQ(saved, FileBytes(16, v).replace(4, 3, saved.substr(4, 3)));

    // A new object is named and loaded by hand, so what is checked below was read from the file
    // and not carried over from the system still in memory. The name has to be set before Load().
    GFXParticleSystem* copy = static_cast<GFXParticleSystem*>(factory.NewResource(kResourceTypeParticle));
    ASSERT_NE(copy, nullptr);
    copy->SetName(String("Full"));
    ASSERT_TRUE(copy->Load());
    EXPECT_FLOAT_EQ(copy->GetUnseenTimeout(), 0.5f);  // not stored
    // Both systems name the same texture and must share one object instead of each holding its
    // own.
    EXPECT_EQ(copy->GetTexture(), loaded->GetTexture());
    EXPECT_FLOAT_EQ(copy->GetAxis().z, 1.0f);
    EXPECT_EQ(copy->GetSizeVariance(), 13);
    copy->Release();
    loaded->Release();
}

TEST_F(ParticleSystemFiles, OutsideNamesAndCountsStayInsideTheirBounds) {
    // A texture name leaving the data folders is refused: the system loads without a texture.
    FileValues v;
    v.texture = "../../Secret";
    GFXParticleSystem* system = Load("Escape", FileBytes(16, v));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetTexture(), nullptr);
    system->Release();

    // A name length past the end reads nothing further; the load still answers.
    std::string truncated = FileBytes(16, FileValues());
    truncated = truncated.substr(0, truncated.find(Name(""))) + U32(0x7FFFFFFF) + "abc";
    system = Load("Cut", truncated);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetTexture(), nullptr);
    EXPECT_FLOAT_EQ(system->GetSizeScale(), 1.0f);
    system->Release();

    // A bad header fails the load.
    EXPECT_EQ(Load("Bad", std::string("\x03\x00\x00\x00XYZ\x10", 8) + U32(0)), nullptr);
}

TEST_F(ParticleSystemFiles, BlendFlagsExcludeEachOtherAndTheTextureIsNamedOnce) {
    GFXParticleSystem* system = static_cast<GFXParticleSystem*>(factory.NewResource(kResourceTypeParticle));
    ASSERT_NE(system, nullptr);
    // Setting either flag clears the other, so the one set last wins. Both directions are tried.
    system->SetSystemFlag(GFXParticleSystem::kFlagAdditive, true);
    system->SetSystemFlag(GFXParticleSystem::kFlagAlternateBlend, true);
    EXPECT_FALSE(system->HasSystemFlag(GFXParticleSystem::kFlagAdditive));
    system->SetSystemFlag(GFXParticleSystem::kFlagAdditive, true);
    EXPECT_FALSE(system->HasSystemFlag(GFXParticleSystem::kFlagAlternateBlend));

    ResourceRefArray list;
    EXPECT_FALSE(system->CollectDependencies(kResourceTypeAll, list, false, false));  // no texture yet
    GFXTexture* texture = static_cast<GFXTexture*>(factory.GetResource(kResourceTypeTexture, String("Spark")));
    ASSERT_NE(texture, nullptr);
    system->SetTexture(texture);
    // The system holds its own reference after SetTexture, so the test can give up the one it got
    // from the factory.
    texture->Release();
    // The result tells whether the list gained an entry. Asking for meshes filters the texture
    // out, asking for everything adds it, and the last call finds it already listed, which leaves
    // the count at 1.
    EXPECT_FALSE(system->CollectDependencies(kResourceTypeMesh, list, false, false));
    EXPECT_TRUE(system->CollectDependencies(kResourceTypeAll, list, false, false));
    EXPECT_FALSE(system->CollectDependencies(kResourceTypeTexture, list, false, false));
    EXPECT_EQ(list.GetCount(), 1u);
    system->Release();
}

TEST(GFXParticleSystem, ByteSettersClampTheirFractions) {
    const struct {
        float fraction;
        uint8_t unsignedByte;
        int8_t signedByte;
    } cases[] = {{-2.0f, 0, -127}, {0.5f, 127, 63}, {2.0f, 255, 127}, {std::nanf(""), 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(GFXParticleSystem::ToByteFraction(c.fraction), c.unsignedByte) << c.fraction;
        EXPECT_EQ(GFXParticleSystem::ToSignedFraction(c.fraction), c.signedByte) << c.fraction;
    }
}

}  // namespace

}  // namespace GFXParticleSystemFileTestFile
