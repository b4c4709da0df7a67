// The texture file formats: one row per format (its id, its file extension, which readers take it), read by the
// texture's loader, the pixel map's brushes and the resource factory's texture kind. A new format is one row here
// and its reader.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

enum TextureFileFormat : uint8_t {
    kTextureFileTGA,
    kTextureFileJPG,
    kTextureFileDDS,
    kTextureFileDDZ,
    kTextureFilePVR,
    kTextureFileETC,
    kTextureFileATC,
    kTextureFileTPL,
    kTextureFileGXT,
    kTextureFileFormatCount
};

struct TextureFileFormatRow {
    TextureFileFormat format;
    // Three lower-case letters.
    const char* extension;
    // The extension names the texture kind when a file name is typed by its extension.
    bool namesTextureKind;
    // Where the texture's loader tries the extension among the others (0 first).
    uint8_t loadRank;
    // Where a pixel map brush tries it (0 first), kNotABrush when a brush is never read from such a file.
    uint8_t brushRank;
};

constexpr uint8_t kNotABrush = 0xFF;

// One row per format, row i for format i, in the resource factory's order: the first row gives a texture's
// default extension.
extern const TextureFileFormatRow kTextureFileFormats[kTextureFileFormatCount];

// The row whose extension is `extension` in any case (three letters, no dot), or null.
const TextureFileFormatRow* FindTextureFileFormat(const char* extension);
// The row that stands at `position` in the order one of the rank fields gives (&TextureFileFormatRow::loadRank
// or brushRank), or null when no row does.
const TextureFileFormatRow* GetTextureFileFormatAt(uint8_t TextureFileFormatRow::*rank, uint32_t position);

}  // namespace EngineCore
}  // namespace Nalvora
