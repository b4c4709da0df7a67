// The font resource's life: creation, destruction, its texture and dependencies, and the setters that rebuild
// the character map or the dynamic font.
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include <cstring>
#include <new>

#include "EngineCore/Kernel/KernelServices.h"
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Pages take one alpha byte per pixel where the device offers such textures, else luminance and alpha, else RGBA.
uint8_t ChoosePageBytesPerPixel() {
    const GFXDevice* device = KernelServices::GetGraphicDevice();
    // With no device there are no capabilities to ask, so the widest format is taken. The
    // constructor calls this, so a font built before the device exists starts with 4 bytes per
    // pixel.
    if (device == nullptr) return 4;
    const GFXDeviceCaps& caps = device->GetCaps();
    if (caps.hasOneByteGlyphTextures) return 1;
    if (caps.hasTwoByteGlyphTextures) return 2;
    return 4;
}


}  // namespace

// Writes the result to out even on failure, when it is null. The kind is stored directly and not
// through SetKind, so a dynamic font leaves here with no system font loaded and no face opened.
bool GFXFont::Create(uint8_t kind, Resource** out) {
    GFXFont* font = NewResourceOf<GFXFont>(kMemoryTagTextures, "Not enough memory to allocate font");
    *out = font;
    if (font == nullptr) return false;
    font->m_kind = kind;
    // The constructor built the map while the kind was still kKindNone, so it is built again for
    // the real one.
    font->BuildCharacterMap();
    return true;
}

GFXFont::GFXFont()
    : Resource(kResourceTypeFont),
      m_fontFlags(0),
      m_widthScale(1.0f),
      m_kind(kKindNone),
      m_charset(0),
      m_pageBytesPerPixel(ChoosePageBytesPerPixel()),
      m_texture(nullptr),
      m_requestedPageSize(kDefaultPageSize),
      m_pageSize(kDefaultPageSize),
      m_face(nullptr),
      m_faceLibraryGeneration(0),
      m_isPageDirty(false),
      m_nextSlot(1) {
    SetFlag(kResourceFlagSaveable, true);
    // Widths are bytes in which 255 stands for 1.0 (see SetGlyphWidth), so each glyph starts at
    // full width.
    std::memset(m_glyphWidths, 255, sizeof(m_glyphWidths));
    BuildCharacterMap();
}

GFXFont::~GFXFont() {
    SetTexture(nullptr);
    DestroyPages();
    CloseFace();
}

// The filter and the modified test decide only whether the texture itself is listed. Its own
// dependencies are collected either way, so an unmodified texture can still contribute some.
bool GFXFont::CollectDependencies(uint32_t typeFilter, ResourceRefArray& list, bool modifiedOnly, bool passOn) {
    if (m_texture == nullptr) return false;
    bool added = false;
    if (typeFilter == kResourceTypeAll || typeFilter == kResourceTypeTexture) {
        if (!modifiedOnly || m_texture->IsModified()) {
            added = list.AddUnique(ResourceRef(kResourceTypeTexture, m_texture->GetName()));
        }
    }
    // The call stands on the left of the || on purpose: with added first, a true value would skip
    // it and lose the texture's dependencies.
    return m_texture->CollectDependencies(typeFilter, list, modifiedOnly, passOn) || added;
}

void GFXFont::SetTexture(GFXTexture* texture) {
    // Without this test, setting the same texture again could release its last reference before
    // AddRef takes a new one.
    if (texture == m_texture) return;
    if (m_texture != nullptr) m_texture->Release();
    m_texture = texture;
    if (m_texture != nullptr) m_texture->AddRef();
}

// Leaving the dynamic kind drops its pages and face while m_kind still holds the old value. The
// new kind is stored before the map is built or the face opened. Entering the dynamic kind does
// not rebuild the character map here.
void GFXFont::SetKind(uint8_t kind) {
    if (kind == m_kind) return;
    if (m_kind == kKindDynamic) {
        DestroyPages();
        CloseFace();
    }
    m_kind = kind;
    if (kind != kKindDynamic) {
        BuildCharacterMap();
        return;
    }
    LoadSystemFont();
    OpenFace();
}

void GFXFont::SetCharset(uint8_t charset) {
    if (charset == m_charset) return;
    m_charset = charset;
    BuildCharacterMap();
}

void GFXFont::SetGlyphWidth(uint8_t cell, float value) {
    // Clamping to 0..1 keeps the product within a byte. The cast then truncates: 0.5 gives 127.5,
    // stored as 127, and 1.0 gives 255.
    const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    m_glyphWidths[cell] = static_cast<uint8_t>(clamped * 255.0f);
}

// There is no test for an unchanged value, so each call on a dynamic font rebuilds it.
void GFXFont::SetUseSystemFont(bool use) {
    m_fontFlags = use ? (m_fontFlags | kFlagUseSystemFont) : (m_fontFlags & ~kFlagUseSystemFont);
    if (m_kind == kKindDynamic) RebuildDynamicFont();
}

void GFXFont::SetSystemFontNames(const String& names) {
    if (m_systemFontNames.Compare(names) == 0) return;
    m_systemFontNames = names;
    // The names are kept even when nothing is rebuilt now; a later SetKind(kKindDynamic) or
    // SetUseSystemFont(true) on a dynamic font runs the loading step.
    if (m_kind == kKindDynamic && (m_fontFlags & kFlagUseSystemFont) != 0) RebuildDynamicFont();
}

// Runs the steps SetKind takes on leaving and then entering the dynamic kind, with the old pages
// and face gone before the new face is opened. It does not check m_kind, so callers must.
void GFXFont::RebuildDynamicFont() {
    DestroyPages();
    CloseFace();
    LoadSystemFont();
    OpenFace();
}

}  // namespace EngineCore
}  // namespace Nalvora
