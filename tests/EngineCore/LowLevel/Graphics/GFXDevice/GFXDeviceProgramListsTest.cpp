// The program lists over hand-filled caches (failed, compiled and reduced, the estimate of variations and the list
// parse), and the packed programs: refused on the drivers of this platform, and walked through a test pack for a
// driver kind that has them.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Files/FileManager.h"
#include "EngineCore/LowLevel/Core/Files/PakFile.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceRecords.h"
#include "GFXDeviceTestSupport.h"
#include "EngineCore/LowLevel/Core/Files/PakTestSupport.h"

namespace GFXDeviceProgramListsTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::OpenNULLDevice;
using GFXDeviceTestSupport::Texts;
using ResourceTestSupport::LogRecorder;

std::vector<std::string> Names(const String& list) {
    std::vector<std::string> names;
    std::istringstream words(list.GetBuffer());
    for (std::string word; words >> word;) names.push_back(word);
    return names;
}

uint64_t VertexLights(uint64_t key, uint32_t directional, uint32_t point) { return key | directional << 3 | point << 5; }

void AddVertex(GFXDevice& device, GFXProgramCache cache, uint64_t key, uint32_t id) {
    GFXDevice::VertexProgram program{};
    program.id = id;
    ASSERT_TRUE(device.GetVertexPrograms(cache).Add(key, program));
}
void AddFragment(GFXDevice& device, GFXProgramCache cache, uint64_t key, uint32_t id) {
    GFXDevice::FragmentProgram program{};
    program.id = id;
    ASSERT_TRUE(device.GetFragmentPrograms(cache).Add(key, program));
}

TEST(GFXDeviceProgramLists, CompiledAndFailedListsWalkTheCachesInOrder) {
    auto device = std::make_unique<GFXDevice>();
    EXPECT_STREQ(device->GetFailedToCompileShaderList().GetBuffer(), "");
    EXPECT_STREQ(device->GetCompiledShaderList(false).GetBuffer(), "");

    const uint32_t failed = GFXDevice::kFailedProgram;
    AddFragment(*device, kGFXProgramsSpecial, 0x10003, failed);
    AddFragment(*device, kGFXProgramsSpecial, 41, 7);
    AddFragment(*device, kGFXProgramsGeneric, 0x500000001ull, 6);
    AddVertex(*device, kGFXProgramsSpecial, 58, 5);
    // Two generic vertex keys that differ only in their (non-zero) light counts, and one without lights.
    AddVertex(*device, kGFXProgramsGeneric, VertexLights(0x100, 2, 3), 3);
    AddVertex(*device, kGFXProgramsGeneric, VertexLights(0x100, 1, 1), 2);
    AddVertex(*device, kGFXProgramsGeneric, 0x100, 1);

    EXPECT_STREQ(device->GetFailedToCompileShaderList().GetBuffer(), "S0000000000010003.fps");
    EXPECT_EQ(Names(device->GetCompiledShaderList(false)),
              (std::vector<std::string>{"G0000000000000100.vps", "G0000000000000128.vps", "G0000000000000170.vps",
                                        "S000000000000003a.vps", "G0000000500000001.fps", "S0000000000000029.fps"}));
    // Reduced: both lit keys become the key with one light of each kind, listed once; fragment light fields too.
    EXPECT_STREQ(device->GetCompiledShaderList(true).GetBuffer(),
                 "G0000000000000100.vps G0000000000000128.vps S000000000000003a.vps G0000000100000001.fps "
                 "S0000000000000029.fps");
    device->GetVertexPrograms(kGFXProgramsGeneric).Clear();
    device->GetVertexPrograms(kGFXProgramsSpecial).Clear();
    device->GetFragmentPrograms(kGFXProgramsGeneric).Clear();
    device->GetFragmentPrograms(kGFXProgramsSpecial).Clear();
}

TEST(GFXDeviceProgramLists, TheEstimateAddsEveryVariantWithFewerLightsOnce) {
    auto device = std::make_unique<GFXDevice>();
    // 2 in the field at bit 3, 1 in the field at bit 5: 3 x 2 names, the entry itself first.
    EXPECT_EQ(Names(device->GetEstimatedShaderVariations(String("G0000000000000030.vps"))),
              (std::vector<std::string>{"G0000000000000030.vps", "G0000000000000000.vps", "G0000000000000020.vps",
                                        "G0000000000000008.vps", "G0000000000000028.vps", "G0000000000000010.vps"}));

    struct Case {
        const char* list;
        const char* estimate;
    };
    const Case cases[] = {
        {"", ""},
        {"S", ""},
        // A trailing blank ends the last entry; a last entry of 22 characters without one is dropped.
        {"S0000000000000005.vps ", "S0000000000000005.vps"},
        {"S0000000000000005.vps S0000000000000006.fpsX", "S0000000000000005.vps"},
        // Special names are copied as they come, repeats included; other letters and endings.
        {"S0000000000000005.vps S0000000000000005.vps", "S0000000000000005.vps S0000000000000005.vps"},
        {"x G0000000000000000.abc g0000000000000000.vps", "G0000000000000000.abc"},
        {"G0000000000000000.vps G0000000000000000.vps", "G0000000000000000.vps"},
        // An entry that does not read as letter and two words is skipped.
        {"Gxyz S0000000000000001.fps", "S0000000000000001.fps"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(device->GetEstimatedShaderVariations(String(c.list)).GetBuffer(), c.estimate) << c.list;
    }
}

TEST(GFXDeviceProgramLists, TheEstimateOfAFullFragmentKeyHoldsEveryCombinationOnce) {
    auto device = std::make_unique<GFXDevice>();
    // Fields (6, 12, 12, 12, 12): 7 x 13^4 names.
    const uint64_t key = 6ull << 32 | 12ull << 35 | 12ull << 39 | 12ull << 43 | 12ull << 47 | 0x123;
    char entry[32];
    std::snprintf(entry, sizeof(entry), "G%08x%08x.fps", static_cast<uint32_t>(key >> 32),
                  static_cast<uint32_t>(key));
    const String list = device->GetEstimatedShaderVariations(String(entry));
    const std::vector<std::string> names = Names(list);
    ASSERT_EQ(names.size(), 199927u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(names[0], entry);
    EXPECT_EQ(names[1], "G0000000000000123.fps");
    EXPECT_EQ(list.GetLength(), 199927u * 22 - 1);
}

// A pack with entries for folder 2 (two readable, one of a wrong name), folder 3 and elsewhere, mounted in the
// Kernel's file manager for the test.
class GFXDevicePackedPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace PakTestSupport;
        const Bytes image = BuildHandPack(
            0x06, {RawRecord("Resources/Shaders/2/G0000000100000002V", ToBytes("vertex")),
                   RawRecord("Resources/Shaders/2/S0000000000000029F", ToBytes("fragment")),
                   RawRecord("Resources/Shaders/2/Sbad", ToBytes("x")),
                   RawRecord("Resources/Shaders/3/G0000000000000001F", ToBytes("other kind")),
                   RawRecord("Textures/a.dds", ToBytes("texture"))});
        Buffer buffer;
        ASSERT_TRUE(buffer.AddData(static_cast<uint32_t>(image.size()), image.data()));
        m_pack = NewPakFile();
        ASSERT_TRUE(m_pack->OpenFromMemory(buffer, false, nullptr, String("gam"), 0, nullptr));
        m_pack->SetEnabled(true);
        m_savedManager = Kernel::GetInstance()->GetFileManager();
        m_manager = new FileManager();
        Kernel::GetInstance()->SetFileManager(m_manager);
        m_manager->MountPack(m_pack);
    }
    void TearDown() override {
        if (m_manager != nullptr) m_manager->UnmountPack(m_pack);
        PakTestSupport::DeletePakFile(m_pack);
        Kernel::GetInstance()->SetFileManager(m_savedManager);
        delete m_manager;
    }

    PakFile* m_pack = nullptr;
    FileManager* m_manager = nullptr;
    FileManager* m_savedManager = nullptr;
};

TEST_F(GFXDevicePackedPrograms, DriversWithoutPackedProgramsRefuseWithoutALine) {
    GFXDeviceTestSupport::RecordedGLDevice gl;
    ASSERT_TRUE(gl.Open());
    ASSERT_EQ(gl.device->GetDriverKind(), kGFXDriverOpenGL);
    auto nullDevice = std::make_unique<GFXDevice>();
    ASSERT_TRUE(OpenNULLDevice(*nullDevice));
    LogRecorder log;
    EXPECT_FALSE(gl.device->LoadPackedPrograms(m_pack));
    EXPECT_FALSE(gl.device->LoadPackedPrograms(nullptr));
    EXPECT_FALSE(nullDevice->LoadPackedPrograms(m_pack));
    EXPECT_TRUE(log.Get().empty());
    EXPECT_TRUE(nullDevice->Shutdown());
    EXPECT_TRUE(gl.device->Shutdown());
}

TEST_F(GFXDevicePackedPrograms, TheEntriesOfTheDriverKindsFolderReachTheCreators) {
    auto device = std::make_unique<GFXDevice>();
    ASSERT_TRUE(OpenNULLDevice(*device));
    device->SetPackedProgramDriverKindForTests(5);
    {
        LogRecorder log;
        EXPECT_TRUE(device->LoadPackedPrograms(m_pack));
        const std::vector<std::string> lines = Texts(log);
        ASSERT_EQ(lines.size(), 5u);
        const std::string dashes(44, '-');
        EXPECT_EQ(lines[0], dashes);
        EXPECT_EQ(lines[1].rfind("Loaded 2 packed programs from main pack in ", 0), 0u) << lines[1];
        EXPECT_EQ(lines[2], "Memory used for programs: 0Mo");
        EXPECT_EQ(lines[3].rfind("Time since engine startup: ", 0), 0u) << lines[3];
        EXPECT_EQ(lines[4], dashes);
        for (const auto& line : log.Get()) EXPECT_EQ(line.category, kLogCategoryRendering);
    }
    // The creators of this platform answer false for every kind but OpenGL: nothing is cached.
    EXPECT_EQ(device->GetVertexPrograms(kGFXProgramsGeneric).GetCount(), 0u);
    EXPECT_EQ(device->GetFragmentPrograms(kGFXProgramsSpecial).GetCount(), 0u);

    // Kind 10 reads folder 3; a sub-pack is named by its root folder. Other kinds have no folder.
    device->SetPackedProgramDriverKindForTests(10);
    {
        LogRecorder log;
        EXPECT_TRUE(device->LoadPackedPrograms(m_pack));
        ASSERT_EQ(log.Get().size(), 5u);
        EXPECT_EQ(log.Get()[1].text.rfind("Loaded 1 packed programs from main pack in ", 0), 0u) << log.Get()[1].text;
        m_pack->SetRootFolder(String("Extra"));
        EXPECT_TRUE(device->LoadPackedPrograms(m_pack));
        m_pack->SetRootFolder(String());
        ASSERT_EQ(log.Get().size(), 10u);
        EXPECT_NE(log.Get()[6].text.find(" from Extra in "), std::string::npos) << log.Get()[6].text;
    }
    for (uint8_t kind : {4, 6, 9}) {
        device->SetPackedProgramDriverKindForTests(kind);
        EXPECT_FALSE(device->LoadPackedPrograms(m_pack)) << static_cast<int>(kind);
    }
    EXPECT_TRUE(device->Shutdown());
}

}  // namespace

}  // namespace GFXDeviceProgramListsTestFile
