// The resource factory's kind table: each kind's folder, extensions, preload rank and whether it names
// other resources; extensions and file names mapped to kinds.
#include "EngineCore/Kernel/ResourceFactory.h"

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Images/TextureFileFormats.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Sorts after every rank in the table when ranks are compared as unsigned numbers; it is the
// answer for code 0 and for codes past the table.
const uint32_t kNoPreloadOrder = 0xFFFFFFFFu;

// A row that gives one extension leaves the second pointer null, which InitKindTable takes as the
// end of the list; a row that gives two ends at the array's bound.
struct KindInfo {
    const char* folder;
    const char* extensions[2];
    bool canReferenceResources;
    // Ranks 0 to 22 are each used once. The kinds with a folder that can reference others hold 0
    // to 10 and those that cannot hold 11 to 22, so a new kind needs a free rank on the matching
    // side.
    uint32_t preloadOrder;
};

// Codes 0..24 in order; the first extension is the kind's default. The textures' extensions are the rows of the
// texture file format table.
const KindInfo kKinds[kResourceTypeCount] = {
    {nullptr, {nullptr}, false, kNoPreloadOrder},
    {"Textures/", {nullptr}, false, 22},
    {"Meshes/", {"msh"}, true, 4},
    {"Materials/", {"mat"}, true, 1},
    {"Fonts/", {"fnt"}, true, 5},
    {"Scripts/", {"lua", "lub"}, false, 11},
    {"XML/", {"xml"}, false, 12},
    {nullptr, {nullptr}, true, 255},
    {"AIModels/", {"aim"}, true, 8},
    {"AnimClips/", {"ani"}, false, 13},
    {"AnimBanks/", {"anb"}, true, 9},
    {"Skeletons/", {"ske"}, false, 14},
    {"Sounds/", {"snd"}, false, 20},
    {"Musics/", {"mus"}, false, 21},
    {"Particles/", {"par"}, true, 6},
    {"Cursors/", {"cur"}, false, 15},
    {"Movies/", {"ogg"}, false, 16},
    {"TextureClips/", {"txc"}, true, 7},
    {"SoundBanks/", {"snb"}, true, 10},
    {"HUD/", {"hud"}, true, 0},
    {"Trails/", {"tra"}, true, 2},
    {"TextureCubes/", {"tcm"}, true, 3},
    {"RenderMaps/", {"rmp"}, false, 17},
    {"HeightMaps/", {"hmp"}, false, 18},
    {"PixelMaps/", {"pmp"}, false, 19},
};

// The extensions that name a kind other than the texture, in the order they are tried after the texture file
// formats.
struct ExtensionKind {
    const char* extension;
    uint32_t type;
};

// Kept by hand beside kKinds: an extension added there is not recognised by GetTypeFromExtension
// until it has a row here. Several extensions may share a kind, as "lua" and "lub" do.
const ExtensionKind kExtensionKinds[] = {
    {"msh", kResourceTypeMesh},        {"mat", kResourceTypeMaterial},    {"fnt", kResourceTypeFont},
    {"lua", kResourceTypeScript},      {"lub", kResourceTypeScript},      {"ske", kResourceTypeSkeleton},
    {"aim", kResourceTypeAIModel},     {"ani", kResourceTypeAnimClip},    {"anb", kResourceTypeAnimBank},
    {"snd", kResourceTypeSound},       {"mus", kResourceTypeMusic},       {"par", kResourceTypeParticle},
    {"cur", kResourceTypeCursor},      {"ogg", kResourceTypeMovie},       {"txc", kResourceTypeTextureClip},
    {"snb", kResourceTypeSoundBank},   {"hud", kResourceTypeHUD},         {"xml", kResourceTypeXML},
    {"tra", kResourceTypeTrail},       {"tcm", kResourceTypeTextureCube}, {"rmp", kResourceTypeRenderMap},
    {"hmp", kResourceTypeHeightMap},   {"pmp", kResourceTypePixelMap},
};

// InitKindTable appends a row per format with no bounds check, so a longer format table would
// write past the texture's extension slots.
static_assert(kTextureFileFormatCount <= kResourceMaxExtensions,
              "every texture file format is an extension of the texture kind");

// A plain range test that lets code 7 through; a caller that must refuse it tests for it as well,
// as SetTypeFolder does.
bool HasKind(uint32_t type) { return type >= 1 && type <= kResourceTypeLast; }

}  // namespace

// Runs from the constructor, before which the extension counts hold no defined value; each is set
// to 0 before anything is appended.
void ResourceFactory::InitKindTable() {
    m_rootFolder = kResourceRootFolder;
    m_unknownFolder = "Unknown/";
    m_unknownExtension = "xxx";
    for (uint32_t type = 0; type < kResourceTypeCount; ++type) {
        const KindInfo& kind = kKinds[type];
        // Null for codes 0 and 7, so the String assignment has to accept a null pointer.
        m_folders[type] = kind.folder;
        m_extensionCounts[type] = 0;
        if (type == kResourceTypeTexture) {
            // The first row of the format table becomes slot 0, hence the default extension
            // GetDefaultFilePath gives a texture; reordering that table changes the path.
            for (const TextureFileFormatRow& row : kTextureFileFormats) {
                m_extensions[type][m_extensionCounts[type]++] = row.extension;
            }
            continue;
        }
        for (const char* extension : kind.extensions) {
            if (extension == nullptr) break;
            // The count serves as the next free slot and ends as the total: 1 for a mesh, 2 for a
            // script.
            m_extensions[type][m_extensionCounts[type]++] = extension;
        }
    }
}

// The reference is to the factory's own String, so a later SetTypeFolder shows through it.
const String& ResourceFactory::GetTypeFolder(uint32_t type) const {
    if (HasKind(type)) return m_folders[type];
    Log::Warning(kLogCategoryNone, "Unknown resource type");
    return m_unknownFolder;
}

const String& ResourceFactory::GetTypeDefaultExtension(uint32_t type) const {
    if (HasKind(type)) return m_extensions[type][0];
    Log::Warning(kLogCategoryNone, "Unknown resource type");
    return m_unknownExtension;
}

uint32_t ResourceFactory::GetTypeExtensionCount(uint32_t type) const {
    return type < kResourceTypeCount ? m_extensionCounts[type] : 0;
}

// The count is 0 for a code past the table, so one comparison guards both subscripts. For a
// script, index 1 gives "lub" and index 2 the empty name, which is static so that the reference
// outlives the call.
const String& ResourceFactory::GetTypeExtension(uint32_t type, uint32_t index) const {
    static const String kNoExtension;
    return index < GetTypeExtensionCount(type) ? m_extensions[type][index] : kNoExtension;
}

void ResourceFactory::SetTypeFolder(uint32_t type, const String& folder) {
    // Code 7 has no kind, though it lies inside 1..24.
    if (!HasKind(type) || type == 7) {
        Log::Warning(kLogCategoryNone, "Unknown resource type");
        return;
    }
    // Stored as given: GetDefaultFilePath appends the name with no separator, so the folder must
    // end in '/'. Files already on disk are not moved.
    m_folders[type] = folder;
}

uint32_t ResourceFactory::GetTypeFromExtension(const String& extension) {
    if (extension.GetLength() != 3) {
        Log::WarningF(kLogCategoryLoadSave, "Invalid file extension ( '%s' )", PrintableText(extension).GetBuffer());
        return kResourceTypeNone;
    }
    // Extensions are matched as written (lower case), the texture formats' as the others'.
    const TextureFileFormatRow* texture = FindTextureFileFormat(extension.GetBuffer());
    // A format row that does not name the texture kind falls through to the table below, as does
    // an extension whose spelling differs from the row's.
    if (texture != nullptr && texture->namesTextureKind && extension.EqualsText(texture->extension)) {
        return kResourceTypeTexture;
    }
    for (const ExtensionKind& entry : kExtensionKinds) {
        if (extension.EqualsText(entry.extension)) return entry.type;
    }
    return kResourceTypeNone;
}

uint32_t ResourceFactory::GetTypeFromFileName(const String& fileName) {
    const uint32_t length = fileName.GetLength();
    const char* text = fileName.GetBuffer();
    // The length is tested first, since length - 4 would wrap around for a shorter name. The
    // shortest name accepted is like "a.msh": length 5, with the '.' at index 1.
    if (length < 5 || text[length - 4] != '.') {
        Log::WarningF(kLogCategoryLoadSave, "Invalid file name ( '%s' ) : format must be 'filename.ext'",
                      PrintableText(text).GetBuffer());
        return kResourceTypeNone;
    }
    char extension[4];
    // "Tree.MSH" has length 8, so indexes 5 to 7 are read and give "msh". Only A to Z are changed,
    // whatever the locale.
    for (uint32_t i = 0; i < 3; ++i) {
        const char c = text[length - 3 + i];
        extension[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    extension[3] = '\0';
    return GetTypeFromExtension(String::Wrap(extension));
}

bool ResourceFactory::CanTypeReferenceResources(uint32_t type) {
    // A code past the table is answered as if it might reference others, while code 0 has a row
    // and answers false.
    return type < kResourceTypeCount ? kKinds[type].canReferenceResources : true;
}

uint32_t ResourceFactory::GetTypePreloadOrder(uint32_t type) {
    return type < kResourceTypeCount ? kKinds[type].preloadOrder : kNoPreloadOrder;
}

}  // namespace EngineCore
}  // namespace Nalvora
