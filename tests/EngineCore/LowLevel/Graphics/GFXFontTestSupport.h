// Helpers of the font tests: a Kernel with the engine's resource kinds and a data root in a temporary folder
// (with a fonts folder of its own), fonts made as the factory makes them, glyph strings from text, and the
// installed font the dynamic fonts read.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/System/System.h"
#include "EngineCore/LowLevel/Core/Text/TempFolder.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

namespace GFXFontTestSupport {

using namespace Nalvora::EngineCore;

// Installed by fonts-dejavu-core.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(folder.MakeFolder("Resources"));
        ASSERT_TRUE(folder.MakeFolder("Resources/Fonts"));
        ASSERT_TRUE(folder.MakeFolder("SystemFonts"));
        Kernel* kernel = Kernel::GetInstance();
        m_previousFactory = kernel->GetResourceFactory();
        kernel->SetResourceFactoryForTests(&factory);
        kernel->SetHomePath(String(folder.Root().c_str()));
        ASSERT_TRUE(System::SetSystemFontsDirectory(String(folder.Path("SystemFonts").c_str())));
    }
    void TearDown() override {
        System::SetSystemFontsDirectory(String(System::kDefaultFontsDirectory));
        Kernel* kernel = Kernel::GetInstance();
        kernel->SetResourceFactoryForTests(m_previousFactory);
        kernel->SetHomePath(String());
    }

    static GFXFont* NewFont(uint8_t kind) {
        Resource* resource = nullptr;
        EXPECT_TRUE(GFXFont::Create(kind, &resource));
        return static_cast<GFXFont*>(resource);
    }

    // The glyphs of a text (count glyphs; the terminator is checked here).
    static std::vector<uint16_t> Glyphs(GFXFont& font, const std::string& text, bool utf8 = true) {
        std::vector<uint16_t> glyphs(text.size() + 1, 0xEEEE);
        uint32_t count = 0;
        uint16_t cursor = 0xFFFF;
        EXPECT_TRUE(font.TextToGlyphs(glyphs.data(), static_cast<uint32_t>(glyphs.size()), count, text.data(),
                                      static_cast<uint32_t>(text.size()), cursor, utf8));
        EXPECT_EQ(glyphs[count], 0) << "terminator";
        glyphs.resize(count);
        return glyphs;
    }

    TestFixtures::TempFolder folder;
    ResourceFactory factory;

private:
    ResourceFactory* m_previousFactory = nullptr;
};

}  // namespace GFXFontTestSupport
