// The table of texture file formats and its look-up by extension.
#include "EngineCore/LowLevel/Core/Images/TextureFileFormats.h"

namespace Nalvora {
namespace EngineCore {

// Constant rows searched linearly, either by extension or by place in one of two orders. Load
// ranks run 0 to 8 and brush ranks 0 to 3 without gaps or repeats, so counting positions up from 0
// until null meets each ranked row once.
const TextureFileFormatRow kTextureFileFormats[kTextureFileFormatCount] = {
    {kTextureFileTGA, "tga", true, 8, 3},
    {kTextureFileJPG, "jpg", true, 7, 2},
    {kTextureFileDDS, "dds", true, 6, 0},
    {kTextureFileDDZ, "ddz", true, 5, kNotABrush},
    {kTextureFilePVR, "pvr", true, 2, 1},
    {kTextureFileETC, "etc", true, 3, kNotABrush},
    {kTextureFileATC, "atc", true, 4, kNotABrush},
    {kTextureFileTPL, "tpl", true, 1, kNotABrush},
    {kTextureFileGXT, "gxt", false, 0, kNotABrush},
};

const TextureFileFormatRow* FindTextureFileFormat(const char* extension) {
    if (extension == nullptr) return nullptr;
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const TextureFileFormatRow& row : kTextureFileFormats) {
        uint32_t i = 0;
        while (i < 3 && extension[i] != '\0' && lower(extension[i]) == row.extension[i]) ++i;
        // Testing i first keeps a shorter string from being read past its terminator; "ddsx"
        // matches three letters but fails on the fourth.
        if (i == 3 && extension[3] == '\0') return &row;
    }
    return nullptr;
}

const TextureFileFormatRow* GetTextureFileFormatAt(uint8_t TextureFileFormatRow::*rank, uint32_t position) {
    for (const TextureFileFormatRow& row : kTextureFileFormats) {
        // Position 255 with brushRank equals kNotABrush and would answer the ddz row.
        if (row.*rank == position) return &row;
    }
    return nullptr;
}

}  // namespace EngineCore
}  // namespace Nalvora
