// GPU program keys, the program and frame buffer caches of the device, and the reset of the program binding.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceProgramsTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::OpenNULLDevice;

// A device that can use both program kinds.
std::unique_ptr<GFXDevice> ProgramDevice() {
    // GetCaps is copied into a local, so the two flags reach the device only through
    // SetCapsForTests. Both key makers return 0 while their flag is off, so a test of key bits
    // needs this device. No driver is opened here; a test that needs one opens it itself.
    auto device = std::make_unique<GFXDevice>();
    GFXDeviceCaps caps = device->GetCaps();
    caps.hasVertexPrograms = 1;
    caps.hasFragmentPrograms = 1;
    device->SetCapsForTests(caps);
    return device;
}

// The printed form of log lines: high word first.
std::string Printed(uint64_t key) {
    // Eighteen characters, "0x" and two groups of eight digits, plus the terminating zero.
    char text[19];
    // The second cast drops the upper half, so each half is printed as 32 bits with its leading
    // zeros.
    std::snprintf(text, sizeof(text), "0x%08x%08x", static_cast<unsigned>(key >> 32), static_cast<unsigned>(key));
    return text;
}

// Builds the expected key from its bit numbers, so that Bits({0, 8, 32}) is 0x100000101. Bit
// numbers must lie in 0 to 63; an empty list gives 0 and a repeated bit is harmless because the
// bits are ORed.
uint64_t Bits(std::initializer_list<int> bits) {
    uint64_t key = 0;
    // The 64-bit one matters: the bits from 32 up hold light counts, and shifting a plain int that
    // far is undefined.
    for (int bit : bits) key |= 1ull << bit;
    return key;
}

TEST(GFXProgramKeys, VertexKeys) {
    auto device = ProgramDevice();
    GFXDevice::VertexProgramDesc desc{};
    EXPECT_EQ(device->MakeVertexProgramKey(desc), 0u);

    // The range light count starts at bit 32, the lowest bit of the high word, which is why the
    // first printed group ends in 1.
    desc.rangeLightCount = 1;
    EXPECT_EQ(Printed(device->MakeVertexProgramKey(desc)), "0x0000000100000000");

    // A byte is not masked: 9 influences spill into the directional light count.
    GFXDevice::VertexProgramDesc spilled{};
    // 9 is binary 1001: bit 0 reads as one influence and bit 3 as one directional light. Whoever
    // fills a description must keep each count within its field, or two different descriptions
    // share one key and so one cached program.
    spilled.skinInfluences = 9;
    GFXDevice::VertexProgramDesc two{};
    two.skinInfluences = 1;
    two.directionalLightCount = 1;
    EXPECT_EQ(device->MakeVertexProgramKey(spilled), device->MakeVertexProgramKey(two));

    // The 20th byte and the stage 4 to 7 bytes do not enter the key.
    GFXDevice::VertexProgramDesc outside{};
    // Only ignored bytes are set here, so the key must equal that of an all-zero description.
    // Descriptions that differ in nothing else share a program.
    outside.reserved = 0xFF;
    for (int stage = 4; stage < 8; ++stage) {
        outside.texGen[stage] = 3;
        outside.texMatrix[stage] = 1;
    }
    EXPECT_EQ(device->MakeVertexProgramKey(outside), 0u);

    // Each field at its own bit; the texture generation and matrix bytes of stages 0 to 3 interleave.
    struct Case {
        // A pointer to member lets one loop write a different field for each row.
        uint8_t GFXDevice::VertexProgramDesc::*field;
        int bit;
    };
    const Case cases[] = {
        {&GFXDevice::VertexProgramDesc::pointLightCount, 5},
        {&GFXDevice::VertexProgramDesc::pointLightsFrontCount, 34},
        {&GFXDevice::VertexProgramDesc::rangeLightsFrontCount, 36},
        {&GFXDevice::VertexProgramDesc::vertexColorEmissive, 7},
        {&GFXDevice::VertexProgramDesc::vertexColorAlpha, 23},
        {&GFXDevice::VertexProgramDesc::perPixelLighting, 8},
        {&GFXDevice::VertexProgramDesc::tangentSpace, 21},
        {&GFXDevice::VertexProgramDesc::lightmap, 22},
        {&GFXDevice::VertexProgramDesc::distanceFog, 24},
        {&GFXDevice::VertexProgramDesc::heightFog, 25},
        {&GFXDevice::VertexProgramDesc::fogCombineMin, 30},
        {&GFXDevice::VertexProgramDesc::secondTexCoords, 26},
        {&GFXDevice::VertexProgramDesc::eyePositionOutput, 28},
        {&GFXDevice::VertexProgramDesc::normalOutput, 29},
        {&GFXDevice::VertexProgramDesc::vertexSpecular, 27},
        {&GFXDevice::VertexProgramDesc::clipPositionOutput, 31},
    };
    // Each row starts from a zeroed description, so the key may hold one bit and nothing else. The
    // streamed bit number tells which row failed.
    for (const Case& c : cases) {
        GFXDevice::VertexProgramDesc one{};
        // A value of 1 lights the lowest bit of the field, so for the counts wider than one bit
        // the table gives where the field starts.
        one.*c.field = 1;
        EXPECT_EQ(device->MakeVertexProgramKey(one), Bits({c.bit})) << c.bit;
    }
    // Each stage takes three bits: two of texture generation from bit 9 + 3 * stage, then one
    // matrix bit at 11 + 3 * stage. For stage 3 that is bits 18 and 20, and bit 19 stays clear
    // because its texGen is 1.
    GFXDevice::VertexProgramDesc stages{};
    stages.texGen[0] = 3;    // bits 9, 10
    stages.texMatrix[0] = 1;  // bit 11
    stages.texGen[3] = 1;    // bit 18
    stages.texMatrix[3] = 1;  // bit 20
    EXPECT_EQ(device->MakeVertexProgramKey(stages), Bits({9, 10, 11, 18, 20}));

    // Without vertex programs every description gives 0.
    GFXDevice plain;
    // The same description gives bits 0 and 3 on the other device, so the 0 comes from the missing
    // capability and not from an empty description.
    EXPECT_EQ(plain.MakeVertexProgramKey(two), 0u);
}

TEST(GFXProgramKeys, FragmentKeys) {
    auto device = ProgramDevice();
    GFXDevice::FragmentProgramDesc desc{};
    EXPECT_EQ(device->MakeFragmentProgramKey(desc), 0u);

    // Blend mode 3 fills bits 0 and 1. Bit 31 is the top of the low word: a sign-extended shift
    // would also set bits 32 to 63, and the comparison of the whole key would show it.
    desc.blendMode = 3;
    desc.effectMap1Projective = 1;
    EXPECT_EQ(device->MakeFragmentProgramKey(desc), Bits({0, 1, 31}));

    // Blend mode 1 gives bit 0, the vertex colour bit 8 and one directional light bit 32, hence
    // 00000001 and 00000101.
    GFXDevice::FragmentProgramDesc lit{};
    lit.blendMode = 1;
    lit.vertexColor = 1;
    lit.directionalLightCount = 1;
    EXPECT_EQ(Printed(device->MakeFragmentProgramKey(lit)), "0x0000000100000101");
    // The two floats stay out of the key.
    lit.effectMap1IntensityValue = 0.5f;
    lit.normalMapIntensityValue = 0.25f;
    EXPECT_EQ(device->MakeFragmentProgramKey(lit), Bits({0, 8, 32}));

    // Every byte at its own bit: one per byte, in record order.
    const int bits[32] = {32, 35, 39, 43, 47, 0,  8,  6,  9,  30, 14, 15, 22, 21, 16, 17,
                          18, 19, 23, 24, 25, 26, 27, 28, 29, 20, 31, 7,  10, 13, 11, 12};
    // The index is the byte's offset in the record and the entry is its bit: byte 0, the
    // directional light count, goes to bit 32 and byte 5, the blend mode, to bit 0. Moving or
    // inserting a field within the first 32 bytes of the description breaks this table as well as
    // the byte loop of the sampling test.
    for (int i = 0; i < 32; ++i) {
        GFXDevice::FragmentProgramDesc one{};
        reinterpret_cast<uint8_t*>(&one)[i] = 1;
        EXPECT_EQ(device->MakeFragmentProgramKey(one), Bits({bits[i]})) << "byte " << i;
    }

    // Default capabilities again: the description that gave 0x100000101 above must now give 0.
    GFXDevice plain;
    EXPECT_EQ(plain.MakeFragmentProgramKey(lit), 0u);

    // A pair's key: the vertex key in the low half, the fragment key in the high half.
    GFXDevice::VertexProgramDesc vertex{};
    // One range light is bit 32 and two influences are bit 1, so the vertex key is 0x100000002.
    vertex.rangeLightCount = 1;
    vertex.skinInfluences = 2;
    const uint128 pair = GFXDevice::MakeLinkedProgramKey(device->MakeVertexProgramKey(vertex),
                                                         device->MakeFragmentProgramKey(lit));
    // w0 and w1 are the low and high words of the vertex key, w2 and w3 those of the fragment key.
    // The cast comes before the shift because w1 and w3 would otherwise be shifted out of a 32-bit
    // value.
    EXPECT_EQ((static_cast<uint64_t>(pair.w1) << 32 | pair.w0), 0x100000002ull);
    EXPECT_EQ((static_cast<uint64_t>(pair.w3) << 32 | pair.w2), 0x100000101ull);
}

// The tables work on a device that was never opened. Each is kept sorted by key, so the tests add
// keys out of order and read the order back through the ids.
TEST(GFXDeviceCaches, ProgramAndFrameBufferTables) {
    auto device = std::make_unique<GFXDevice>();

    // Pairs sort by fragment key first, whatever their vertex keys.
    IntegerHashTable128<GFXDevice::LinkedProgram>& pairs = device->GetLinkedPrograms(kGFXProgramsGeneric);
    GFXDevice::LinkedProgram record{};
    record.id = 1;
    // The larger key goes in first, so insertion order and sorted order differ.
    ASSERT_TRUE(pairs.Add(GFXDevice::MakeLinkedProgramKey(0x1, 0x200000000ull), record));
    record.id = 2;
    // This vertex key is far larger than the 0x1 above, but the fragment key 0x100000000 is below
    // 0x200000000, so the record lands at index 0.
    ASSERT_TRUE(pairs.Add(GFXDevice::MakeLinkedProgramKey(0xFFFFFFFFFFull, 0x100000000ull), record));
    EXPECT_EQ(pairs.GetValueAt(0).id, 2u);
    EXPECT_EQ(pairs.GetValueAt(1).id, 1u);
    uint32_t index;
    // The found index is the current position, not a lasting handle: this record was at 0 until
    // the second Add moved it to 1.
    ASSERT_TRUE(pairs.Find(GFXDevice::MakeLinkedProgramKey(0x1, 0x200000000ull), index));
    EXPECT_EQ(index, 1u);

    // A high word of 1 sorts after every key whose high word is 0.
    IntegerHashTable64<GFXDevice::VertexProgram>& programs = device->GetVertexPrograms(kGFXProgramsGeneric);
    GFXDevice::VertexProgram program{};
    program.id = 10;
    // The low word of this key is 0 and that of the next is 0xFFFFFFFF, so a comparison that
    // started with the low words would put the two the wrong way round.
    ASSERT_TRUE(programs.Add(0x100000000ull, program));
    program.id = 11;
    ASSERT_TRUE(programs.Add(0xFFFFFFFFull, program));
    EXPECT_EQ(programs.GetValueAt(0).id, 11u);
    // A key that is present changes nothing.
    program.id = 12;
    // Add answers false for a duplicate and drops the new value: the stored id stays 11, not 12.
    EXPECT_FALSE(programs.Add(0xFFFFFFFFull, program));
    ASSERT_EQ(programs.GetCount(), 2u);
    EXPECT_EQ(programs.GetKeyAt(0), 0xFFFFFFFFull);
    EXPECT_EQ(programs.GetValueAt(0).id, 11u);
    EXPECT_EQ(programs.GetKeyAt(1), 0x100000000ull);
    EXPECT_EQ(programs.GetValueAt(1).id, 10u);
    // Made-up records: no graphic memory was counted for them.
    programs.Clear(true);

    // An empty frame buffer table answers absent without reading a key (AddressSanitizer watches).
    PointerHashTable<GFXDevice::FBOData>& fbos = device->GetFBOs();
    EXPECT_FALSE(fbos.Find(GFXDevice::FBOKey(1), index));
    EXPECT_FALSE(device->GetOffscreenFBOs().Find(GFXDevice::FBOKey(0), index));
    // Sorted, the names are 3, 9 and 0x80000000, which puts 9 at index 1. The last one has its top
    // bit set, so a signed 32-bit comparison would move it to the front.
    uint32_t names[3] = {9, 3, 0x80000000u};
    // The loop must run by reference: the address of each array element is stored as nameSlot, and
    // a copy would give the address of the loop variable instead.
    for (uint32_t& name : names) {
        ASSERT_TRUE(fbos.Add(GFXDevice::FBOKey(name), GFXDevice::FBOData{nullptr, nullptr, nullptr, &name}));
    }
    ASSERT_TRUE(fbos.Find(GFXDevice::FBOKey(9), index));
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(fbos.GetValueAt(index).nameSlot, &names[0]);
    EXPECT_EQ(fbos.GetKeyAt(2), GFXDevice::FBOKey(0x80000000u));
}

TEST(GFXDeviceCaches, ReleasingProgramsEmptiesBothTablesOfEachKind) {
    auto device = std::make_unique<GFXDevice>();
    GFXDevice::VertexProgram vertex{};
    GFXDevice::FragmentProgram fragment{};
    // Every cache gets one vertex, one fragment and one linked record, so a release that skipped a
    // cache or a kind would leave a count of 1 behind. The records are zeroed, with length 0, so
    // no graphic memory has to be counted for them.
    for (uint32_t cache = 0; cache < kGFXProgramCacheCount; ++cache) {
        device->GetVertexPrograms(static_cast<GFXProgramCache>(cache)).Add(cache + 1, vertex);
        device->GetFragmentPrograms(static_cast<GFXProgramCache>(cache)).Add(cache + 1, fragment);
        device->GetLinkedPrograms(static_cast<GFXProgramCache>(cache)).AddEmpty(uint128{cache, 0, 0, 0});
    }
    // One call has to empty all the tables, and it does so here without an opened driver.
    device->ReloadShaders(3.0f);
    for (uint32_t cache = 0; cache < kGFXProgramCacheCount; ++cache) {
        EXPECT_EQ(device->GetVertexPrograms(static_cast<GFXProgramCache>(cache)).GetCount(), 0u);
        EXPECT_EQ(device->GetFragmentPrograms(static_cast<GFXProgramCache>(cache)).GetCount(), 0u);
        EXPECT_EQ(device->GetLinkedPrograms(static_cast<GFXProgramCache>(cache)).GetCount(), 0u);
    }
}

TEST(GFXDevicePrograms, ResetProgramsForgetsTheBindingsInUse) {
    auto device = std::make_unique<GFXDevice>();
    ASSERT_TRUE(OpenNULLDevice(*device));
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    ASSERT_NE(context, nullptr);
    // Sends whatever opening the device left pending, so the dirty flag checked later comes from
    // this test's own calls.
    context->Flush();
    int data = 0;

    // Only the kinds in use are forgotten.
    device->SetUseVertexPrograms(false);
    device->SetUseFragmentPrograms(true);
    context->SetVertexProgram(5, &data, 1);
    context->SetFragmentProgram(6, &data);
    context->SetState(kGFXStateColorMaterialEnable, 1);
    // Without this flush the driver would never have received the 1, and going back to 0 would
    // leave nothing to send, so the state would not be dirty.
    context->Flush();
    device->ResetPrograms();
    EXPECT_EQ(context->GetVertexProgram(), 5u);
    EXPECT_EQ(context->GetFragmentProgram(), 0u);
    // Colour material goes off by the setter rule: dirty since the driver has it on.
    EXPECT_EQ(context->GetDesiredState(kGFXStateColorMaterialEnable), 0u);
    EXPECT_TRUE(context->IsStateDirty(kGFXStateColorMaterialEnable));

    // Binding 5 outlived the first reset; with its kind switched on, the same call now clears it.
    device->SetUseVertexPrograms(true);
    device->ResetPrograms();
    EXPECT_EQ(context->GetVertexProgram(), 0u);
    EXPECT_TRUE(device->Shutdown());
}

TEST(GFXDevicePrograms, FirstDrawSetUpBindsCachedProgramsOnly) {
    auto device = ProgramDevice();
    ASSERT_TRUE(OpenNULLDevice(*device));
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    ASSERT_NE(context, nullptr);
    device->SetUseVertexPrograms(true);
    device->SetUseFragmentPrograms(true);

    // Nothing cached, nothing can be made under the NULL driver.
    EXPECT_FALSE(device->ApplyVertexProgram());
    EXPECT_FALSE(device->SetupMaterial());
    EXPECT_FALSE(device->UseSpecialPrograms(0, 0, 40, 0));

    GFXDevice::VertexProgram vertex{};
    vertex.id = 21;
    vertex.length = 40;
    // The key is made from the device's own current description, the one ApplyVertexProgram looks
    // up. Changing that description between this Add and the call would make the lookup miss.
    device->GetVertexPrograms(kGFXProgramsGeneric).Add(device->MakeVertexProgramKey(device->GetVertexProgramDesc()),
                                                       vertex);
    Memory::AddGraphicMemory(kMemoryTagShaders, vertex.length);  // as its creation would
    GFXDevice::FragmentProgram fragment{};
    fragment.id = GFXDevice::kFailedProgram;  // a failed compilation is never bound
    device->GetFragmentPrograms(kGFXProgramsGeneric)
        .Add(device->MakeFragmentProgramKey(device->GetFragmentProgramDesc()), fragment);
    EXPECT_TRUE(device->ApplyVertexProgram());
    EXPECT_EQ(context->GetVertexProgram(), 21u);
    // The lookup finds a record this time, yet the result is still false: a cached failure is
    // treated as having no program, and the binding stays 0.
    EXPECT_FALSE(device->SetupMaterial());
    EXPECT_EQ(context->GetFragmentProgram(), 0u);
    EXPECT_TRUE(device->Shutdown());
}

TEST(GFXDevicePrograms, TheNULLDriverCreatesAndCompilesNothing) {
    auto device = std::make_unique<GFXDevice>();
    ASSERT_TRUE(OpenNULLDevice(*device));
    GFXDeviceCaps caps = device->GetCaps();
    // The capabilities are switched on so that the refusals below come from the NULL driver and
    // not from missing program support.
    caps.hasVertexPrograms = 1;
    caps.hasFragmentPrograms = 1;
    caps.useLinkedPrograms = 1;
    device->SetCapsForTests(caps);
    GFXDevice::VertexProgram vertex{};
    GFXDevice::FragmentProgram fragment{};
    // Taken after opening, so the comparison at the end covers only the attempts between.
    const uint32_t graphicBytes = Memory::GetGraphicBytes();
    EXPECT_FALSE(device->CreateGenericVertexProgram(0, 0));
    EXPECT_FALSE(device->CreateGenericFragmentProgram(0x101, 1));
    EXPECT_FALSE(device->CompileVertexProgram(&vertex, "!!ARBvp1.0\nEND"));
    EXPECT_FALSE(device->CompileFragmentProgram(&fragment, "!!ARBfp1.0\nEND"));
    EXPECT_FALSE(device->CreateSpecialVertexProgram(1, 0));
    EXPECT_FALSE(device->CreateSpecialFragmentProgram(1, 0));
    EXPECT_FALSE(device->GetLinkedProgram(0, uint128{1, 0, 0, 0}));
    EXPECT_FALSE(device->GetLinkedProgram(1, uint128{1, 0, 0, 0}));
    EXPECT_FALSE(device->DestroyVertexProgram(5));
    EXPECT_FALSE(device->DestroyFragmentProgram(5));
    // A refused creation leaves no record at all, not even one marked kFailedProgram, so the
    // caches stay empty.
    for (uint32_t cache = 0; cache < kGFXProgramCacheCount; ++cache) {
        EXPECT_EQ(device->GetVertexPrograms(static_cast<GFXProgramCache>(cache)).GetCount(), 0u);
        EXPECT_EQ(device->GetFragmentPrograms(static_cast<GFXProgramCache>(cache)).GetCount(), 0u);
        EXPECT_EQ(device->GetLinkedPrograms(static_cast<GFXProgramCache>(cache)).GetCount(), 0u);
    }
    EXPECT_EQ(Memory::GetGraphicBytes(), graphicBytes);
    // The count belongs to the last finished frame, so the frame with the attempts has to be
    // presented before it is read.
    ASSERT_TRUE(device->Present());
    EXPECT_EQ(device->GetLastFrameCompiledPrograms(), 0u);

    // The texts are the device's: its four of eight units and its parameter budget.
    uint16_t matrices = 0;
    // Text generation needs no driver. The arguments are the low and high words of the key, here
    // one skin influence, and the matrix count comes back through the pointer.
    const char* text = device->GenerateVertexProgramText(1, 0, &matrices);
    ASSERT_NE(text, nullptr);
    // Unit 3 is the last of the four, so its output line shows that the text uses the device's
    // full number of units.
    EXPECT_NE(std::string(text).find("OUTPUT vTexCoord3 = result.texcoord[3];"), std::string::npos);
    EXPECT_EQ(matrices, 64u);  // 4096 parameters
    EXPECT_TRUE(device->Shutdown());
}

TEST(GFXDevicePrograms, ViewportOfTheCurrentTarget) {
    auto device = std::make_unique<GFXDevice>();
    ASSERT_TRUE(OpenNULLDevice(*device));  // 320 x 200
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    ASSERT_NE(context, nullptr);
    // Without a rectangle the scissor is as wide as the target.
    device->SetupViewport(1.0f, nullptr);
    EXPECT_EQ(context->GetDesiredState(kGFXStateViewportWidth), 320u);
    EXPECT_EQ(context->GetDesiredState(kGFXStateViewportHeight), 200u);
    EXPECT_EQ(context->GetDesiredState(kGFXStateScissorWidth), 320u);

    // A rectangle of the whole view gives a scissor equal to the viewport; a left half halves its width.
    const float whole[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    device->SetupViewport(1.0f, whole);
    EXPECT_EQ(context->GetDesiredState(kGFXStateScissorWidth), 320u);
    EXPECT_EQ(context->GetDesiredState(kGFXStateScissorHeight), 200u);
    // The elements are left, bottom, right and top in the range -1 to 1. Left gives (-1 + 1) / 2 *
    // 320 = 0 and right gives (0 + 1) / 2 * 320 = 160, so the scissor starts at 0 and is 160 wide.
    const float left[4] = {-1.0f, -1.0f, 0.0f, 1.0f};
    device->SetupViewport(1.0f, left);
    EXPECT_EQ(context->GetDesiredState(kGFXStateScissorX), 0u);
    EXPECT_EQ(context->GetDesiredState(kGFXStateScissorWidth), 160u);
    EXPECT_TRUE(device->Shutdown());
}

}  // namespace

}  // namespace GFXDeviceProgramsTestFile
