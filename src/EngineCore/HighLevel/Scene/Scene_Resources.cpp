// The resources and object models a scene refers to, and the list of them at the head of its file.
#include "EngineCore/HighLevel/Scene/Scene.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectAttributeSupport.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The smallest entry of the list: a kind byte and an empty name's length.
constexpr uint32_t kMinimumReferenceSize = 5;

}  // namespace

// Adds to the caller's list without clearing it, so earlier entries stay. The type mask narrows
// only the object walk; the sound manager, background, sky box, terrain and ocean foam are asked
// whatever the mask is. The result is true as soon as one of these sources reports an addition.
bool Scene::SearchReferencedResources(uint32_t typeMask, uint32_t kind, ResourceRefArray& list, bool onlyModified,
                                      bool excludeModelContent, bool excludeTerrain) {
    bool added = false;
    ObjectIterator walk(this);
    for (Object* object = walk.First(typeMask); object != nullptr; object = walk.Next()) {
        // The call stands left of the `||` here and in the steps below. With `added` on the left,
        // the first true would short-circuit the rest, and later sources would never be searched.
        added = object->SearchReferencedResources(kind, list, onlyModified, excludeModelContent) || added;
    }
    if (m_soundManager != nullptr) added = m_soundManager->SearchReferencedResources(kind, list, onlyModified) || added;
    added = ListResource(m_backgroundPixelMap, kResourceTypePixelMap, kind, list, onlyModified) || added;
    const GFXTexture* textures[] = {m_backgroundTexture,          m_skyBoxMaps[kSkyBoxLeft],
                                    m_skyBoxMaps[kSkyBoxRight],   m_skyBoxMaps[kSkyBoxBottom],
                                    m_skyBoxMaps[kSkyBoxTop],     m_skyBoxMaps[kSkyBoxFront],
                                    m_skyBoxMaps[kSkyBoxBack],    m_auxiliaryTexture};
    for (const GFXTexture* texture : textures) {
        added = ListResource(texture, kResourceTypeTexture, kind, list, onlyModified) || added;
    }
    // The flag leaves out the terrain as a whole, while excludeModelContent is only handed on to
    // the objects and the terrain.
    if (!excludeTerrain && m_terrain != nullptr) {
        added = m_terrain->SearchReferencedResources(kind, list, onlyModified, excludeModelContent) || added;
    }
    // The foam map counts as referenced only while the scene has an ocean mesh.
    if (m_oceanMesh != nullptr) {
        added = ListResource(m_oceanFoamMap, kResourceTypeTexture, kind, list, onlyModified) || added;
    }
    return added;
}

bool Scene::SearchReferencedResourcesContaining(uint32_t typeMask, uint32_t kind, const String& filter,
                                                ResourceRefArray& list, bool caseSensitive) {
    return SearchReferencedResourcesFiltered(typeMask, kind, filter, list, caseSensitive, false);
}

bool Scene::SearchReferencedResourcesStartingWith(uint32_t typeMask, uint32_t kind, const String& filter,
                                                  ResourceRefArray& list, bool caseSensitive) {
    return SearchReferencedResourcesFiltered(typeMask, kind, filter, list, caseSensitive, true);
}

// Fills the list first and then thins it in place from index 0, so entries the caller already had
// are filtered too. An empty filter returns false and leaves the list as the search filled it.
// True means the search added something, even if the filter then removed it.
bool Scene::SearchReferencedResourcesFiltered(uint32_t typeMask, uint32_t kind, const String& filter,
                                              ResourceRefArray& list, bool caseSensitive, bool prefixOnly) {
    if (!SearchReferencedResources(typeMask, kind, list, false, false, false) || filter.IsEmpty()) return false;
    const uint32_t filterLength = filter.GetLength();
    uint32_t i = 0;
    while (i < list.GetCount()) {
        const String& name = list[i].name;
        // Entries without a name pass whatever the filter is.
        bool keep = name.IsEmpty();
        if (!keep && name.GetLength() >= filterLength) {
            // With the filter "tex", "tex/a" gives 0 and stays in both searches, while "old/tex"
            // gives 4 and stays only in the containing one.
            const uint32_t at = name.Find(filter.GetBuffer(), 0, String::kEnd, caseSensitive);
            keep = prefixOnly ? at == 0 : at != String::kNotFound;
        }
        if (keep) {
            ++i;
        } else {
            list.RemoveAt(i);  // the next entry moves into this place and is examined too
        }
    }
    return true;
}

// The terrain is asked in both modes; terrainOnly merely skips the walk over the objects. The list
// is appended to, not cleared.
bool Scene::SearchReferencedModels(uint32_t typeMask, Array<ObjectModel*>& list, bool terrainOnly) {
    bool added = false;
    if (!terrainOnly) {
        ObjectIterator walk(this);
        for (Object* object = walk.First(typeMask); object != nullptr; object = walk.Next()) {
            added = object->SearchReferencedModels(typeMask, list) || added;
        }
    }
    if (m_terrain != nullptr) added = m_terrain->SearchReferencedModels(typeMask, list) || added;
    return added;
}

// --- The file's list ---

bool Scene::WriteResourceReferences(File& file) {
    ResourceRefArray list;
    // The result can be ignored: with nothing found the section still gets written, holding a
    // count of zero.
    SearchReferencedResources(kAllObjects, kResourceTypeAll, list, false, true, true);
    if (!file.BeginWriteSection()) return false;
    // ReadResourceReferences expects this layout: a 32-bit count, then a kind byte and a name for
    // each entry. Change both methods together, along with the minimum entry size.
    file.WriteUInt32(list.GetCount());
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        file.WriteUInt8(list[i].type);
        file.WriteString(ObjectModel::WithoutImportMarker(list[i].name));
    }
    file.EndWriteSection();
    return true;
}

// Looks ahead only: the position and the failure flag are put back at the end, so the caller can
// go on as if nothing had been read. False means the list was broken or its section could not be
// opened.
bool Scene::ReadResourceReferences(File& file, uint8_t version, ResourceRefArray& list) {
    // Files before version 24 carry no list: nothing to preload ahead.
    if (version < 24) return true;
    const uint32_t position = file.GetPosition();
    const bool hadFailed = file.HasReadFailed();
    bool isWhole = false;
    if (file.BeginReadSection()) {
        // The size bounds the count as well as each entry. A section of 24 bytes can hold at most
        // (24 - 4) / 5 = 4 entries; a size below 4 is refused before the unsigned subtraction
        // could wrap.
        const uint32_t size = file.GetCurrentSectionSize();
        const uint32_t start = file.GetPosition();
        uint32_t count = 0;
        file.ReadUInt32(count);
        // A count that promises more entries than the section holds marks a broken list.
        isWhole = !file.HasReadFailed() && size >= 4 && count <= (size - 4) / kMinimumReferenceSize;
        // Entries collect here first, so a list that breaks halfway leaves the caller's list
        // untouched.
        ResourceRefArray read;
        for (uint32_t i = 0; isWhole && i < count; ++i) {
            ResourceRef ref;
            file.ReadUInt8(ref.type).ReadString(ref.name);
            // A name may still be readable from the file and yet run past this section. Ending
            // exactly at start + size is allowed.
            if (file.HasReadFailed() || file.GetPosition() > start + size) {
                isWhole = false;
            } else {
                read.AddUnique(ref);
            }
        }
        if (isWhole) {
            for (uint32_t i = 0; i < read.GetCount(); ++i) list.AddUnique(read[i]);
        }
        // Closes the section after a broken list too, to match the successful begin.
        file.EndReadSection();
    }
    file.SetPosition(position);
    file.SetReadFailed(hadFailed);
    return isWhole;
}

}  // namespace EngineCore
}  // namespace Nalvora
