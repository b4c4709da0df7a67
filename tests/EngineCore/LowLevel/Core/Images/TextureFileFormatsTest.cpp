// The table of texture file formats: row i is format i, the orders its rank fields give, and the look-up by
// extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineCore/LowLevel/Core/Images/TextureFileFormats.h"

using namespace Nalvora::EngineCore;

namespace {

// Checks the format table from three sides: each row's position against its format value, the
// sequences that two of its rank fields produce, and the search by extension. InOrder turns a rank
// field into a list by asking GetTextureFileFormatAt for every position below the table size and
// skipping null answers, so a ranking that covers fewer formats gives a shorter list.
std::vector<std::string> InOrder(uint8_t TextureFileFormatRow::*rank) {
    std::vector<std::string> extensions;
    for (uint32_t position = 0; position < kTextureFileFormatCount; ++position) {
        const TextureFileFormatRow* row = GetTextureFileFormatAt(rank, position);
        if (row != nullptr) extensions.push_back(row->extension);
    }
    return extensions;
}

TEST(TextureFileFormats, RowsAndOrders) {
    std::vector<std::string> kindOrder;
    for (uint32_t i = 0; i < kTextureFileFormatCount; ++i) {
        EXPECT_EQ(kTextureFileFormats[i].format, i);
        kindOrder.push_back(kTextureFileFormats[i].extension);
        // The flag must be set on every row except gxt.
        EXPECT_EQ(kTextureFileFormats[i].namesTextureKind, kindOrder.back() != "gxt");
    }
    EXPECT_EQ(kindOrder, (std::vector<std::string>{"tga", "jpg", "dds", "ddz", "pvr", "etc", "atc", "tpl", "gxt"}));
    EXPECT_EQ(InOrder(&TextureFileFormatRow::loadRank),
              (std::vector<std::string>{"gxt", "tpl", "pvr", "etc", "atc", "ddz", "dds", "jpg", "tga"}));
    // Four of the nine formats appear here, so five positions must return null.
    EXPECT_EQ(InOrder(&TextureFileFormatRow::brushRank), (std::vector<std::string>{"dds", "pvr", "jpg", "tga"}));
    EXPECT_EQ(GetTextureFileFormatAt(&TextureFileFormatRow::loadRank, kTextureFileFormatCount), nullptr);
}

TEST(TextureFileFormats, FindsAnExtensionInAnyCase) {
    for (const char* text : {"tga", "TGA", "tGa"}) {
        const TextureFileFormatRow* row = FindTextureFileFormat(text);
        ASSERT_NE(row, nullptr) << text;
        EXPECT_EQ(row->format, kTextureFileTGA) << text;
    }
    EXPECT_EQ(FindTextureFileFormat("DDZ")->format, kTextureFileDDZ);
    EXPECT_EQ(FindTextureFileFormat("gxt")->format, kTextureFileGXT);
    // A prefix, a longer word and an empty text must all miss: the whole extension has to match.
    for (const char* text : {"tg", "tgax", "", "bmp", "msh"}) EXPECT_EQ(FindTextureFileFormat(text), nullptr) << text;
    EXPECT_EQ(FindTextureFileFormat(nullptr), nullptr);
}

}  // namespace
