// The font file ("fnt", format version 4; versions 1 to 4 read): kind and code page, flags, then per kind the
// glyph texture's name with the cell widths, or the embedded font file (or the system font names), and the
// width scale.
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Gives 0 when the read position is at or past the end, so the unsigned subtraction cannot wrap.
// With a buffer of 100 bytes and the position at 60 it gives 40.
uint32_t RemainingBytes(const File& file) {
    const uint32_t size = file.GetConstBuffer().GetSize();
    return file.GetPosition() < size ? size - file.GetPosition() : 0;
}

}  // namespace

bool GFXFont::Load() {
    File file;
    if (!OpenFile(file, true)) return false;
    return ReadFromFile(file);
}

// The old texture, face and pages go before the file is read, so a load that fails leaves the font
// without them.
bool GFXFont::LoadAndNotify() {
    SetTexture(nullptr);
    CloseFace();
    DestroyPages();
    if (!Load()) return false;
    return OnLoaded();
}

// Reads the fields in the order Save writes them, so both must change together. Some fields depend
// on the version: cell widths from 2, the page size from 3, the width scale from 4; a field that
// an older file lacks keeps the value the font already has. Once the header is accepted the result
// is true, even when the texture or the font data had to be dropped.
bool GFXFont::ReadFromFile(File& file) {
    uint8_t version = 0;
    if (!ReadHeader(file, version, kFileVersion)) {
        file.Close();
        return false;
    }
    // The low byte is the kind, the next one the charset: 0x0601 is kind 1 with charset 6, which
    // Save writes as 1 + 256 x 6 = 1537.
    uint32_t kindWord = 0;
    file.ReadUInt32(kindWord);
    m_kind = static_cast<uint8_t>(kindWord & 0xFF);
    const uint8_t charset = static_cast<uint8_t>((kindWord >> 8) & 0xFF);
    if (charset == kCharsetNone) {
        m_charset = kCharsetNone;
    } else {
        m_charset = charset;
        // Needs m_kind and m_charset already set, as it fills the map only for a texture font with
        // a known code page.
        BuildCharacterMap();
    }
    file.ReadUInt32(m_fontFlags);

    const uint32_t fileEnd = file.GetConstBuffer().GetSize();
    if (m_kind == kKindTexture || m_kind == kKindTable) {
        String textureName;
        file.ReadStringWithin(textureName, fileEnd);
        GFXTexture* texture = nullptr;
        if (textureName.IsEmpty()) {
            Log::Warning(kLogCategoryLoadSave, "Null Texture name, discarding it.");
        } else {
            ResourceFactory* factory = GetResourceFactory();
            // The factory refuses a name that could leave the data folders.
            const String path = Kernel::GetInstance()->GetCurrentLoadFolder() + textureName;
            if (factory != nullptr) {
                texture = static_cast<GFXTexture*>(factory->GetResource(kResourceTypeTexture, path, String()));
            }
            if (texture == nullptr) {
                Log::WarningF(kLogCategoryLoadSave, "Invalid Texture '%s', discarding it.",
                              PrintableText(textureName).GetBuffer());
            }
        }
        SetTexture(texture);
        // SetTexture keeps the font's own reference, so the one obtained from the factory is given
        // back here.
        if (texture != nullptr) texture->Release();
        if (version >= 2) file.Read(m_glyphWidths, 1, sizeof(m_glyphWidths));
    } else if (m_kind == kKindDynamic) {
        // The face reads the font data in place: close it before the data changes.
        CloseFace();
        DestroyPages();
        if (version >= 3) file.ReadUInt16(m_requestedPageSize);
        if ((m_fontFlags & kFlagUseSystemFont) != 0) {
            file.ReadStringWithin(m_systemFontNames, fileEnd);
            LoadSystemFont();
        } else {
            uint32_t dataSize = 0;
            file.ReadUInt32(dataSize);
            m_fontData.Clear(false);
            m_fontDataPath.Empty();
            if (dataSize > RemainingBytes(file)) {
                // A size past the end of the file: nothing is allocated, and the font loads without a face.
                Log::WarningF(kLogCategoryLoadSave,
                              "Font '%s': the embedded font file claims %u bytes, only %u remain; it is discarded",
                              PrintableText(GetName()).GetBuffer(), dataSize, RemainingBytes(file));
                // The place of the width scale depends on the refused size, so reading stops here
                // and m_widthScale keeps its value.
                file.Close();
                SetModified(false);
                return true;
            }
            if (dataSize > 0 && m_fontData.Reserve(dataSize) && m_fontData.SetDataSize(dataSize)) file.Read(m_fontData.GetData(), 1, dataSize);
        }
        OpenFace();
    }
    if (version >= 4) file.ReadFloat(m_widthScale);
    file.Close();
    SetModified(false);
    return true;
}

bool GFXFont::Save(const String& targetPath) {
    File file;
    if (!BeginSave(file, kFileVersion, targetPath)) return false;
    file.WriteUInt32(static_cast<uint32_t>(m_kind) + 256u * m_charset);
    file.WriteUInt32(m_fontFlags);
    if (m_kind == kKindTexture || m_kind == kKindTable) {
        file.WriteString(m_texture != nullptr ? m_texture->GetName() : String());
        file.Write(m_glyphWidths, 1, sizeof(m_glyphWidths));
    } else if (m_kind == kKindDynamic) {
        file.WriteUInt16(m_requestedPageSize);
        if ((m_fontFlags & kFlagUseSystemFont) != 0) {
            // Only the names are stored, not the font bytes, so the next load searches the system
            // for the font again.
            file.WriteString(m_systemFontNames);
        } else {
            // The size is written even when it is 0, because ReadFromFile expects it before the
            // data.
            file.WriteUInt32(m_fontData.GetSize());
            if (!m_fontData.IsEmpty()) file.Write(m_fontData.GetData(), 1, m_fontData.GetSize());
        }
    }
    file.WriteFloat(m_widthScale);
    return EndSave(file);
}

}  // namespace EngineCore
}  // namespace Nalvora
