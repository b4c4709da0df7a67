// The resources a game refers to: a list of reference names, which is what the record saves and loads, and
// a table of implicit references rebuilt on demand from the game's object model files (every resource a
// model of the game names counts as implicitly referenced by the game).
//
// Name list format, written inline at the caller's File position (no section of its own): a version byte
// (1), a count byte (at most 255 names), then each name as a File string (32-bit byte count, then the
// bytes).
//
// Implicit table keys: the type as "%#.8x" (lower-case hexadecimal, 8 digits, "0x" in front except for
// type 0), then "##", then the name's bytes. One key per type and name; keys sorted as every StringHashTable.
//
// Memory contract: the names are an Array of Strings and the implicit table a StringHashTable of ResourceRef
// (general tag), both grown by the Array rule. A rebuild empties the table but keeps its storage; the
// destructor frees everything.
//
// Threads: the thread that runs the game (the main thread); no lock.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class File;
class Game;

class GameResourceReferences {
public:
    // Names a saved list may hold: the count is one byte.
    static constexpr uint32_t kMaxSavedNames = 255;
    // Where a game's object model names come from: the game module answers them for its game (null when it
    // has none). The record only passes the game pointer through.
    typedef const Array<String>* (*ModelNameSource)(const Game* game);

    // No game, no names, an empty implicit table.
    GameResourceReferences();
    ~GameResourceReferences();
    GameResourceReferences(const GameResourceReferences&) = delete;
    GameResourceReferences& operator=(const GameResourceReferences&) = delete;

    // --- Owner ---
    // The owning game (not owned); nothing else changes.
    void SetGame(Game* game) { m_game = game; }
    Game* GetGame() const { return m_game; }
    // Set by the game module, process-wide; null: games have no model names.
    static void SetModelNameSource(ModelNameSource source);

    // --- Reference names (duplicates allowed) ---
    // Appends a copy; true (a failed allocation skips the addition).
    bool AddName(const String& name);
    // Inserts a copy before the index, at most the count (the count appends); true.
    bool InsertNameAt(uint32_t index, const String& name);
    // Nothing when the index is not below the count.
    void RemoveNameAt(uint32_t index);
    // Destroys every name and frees the storage.
    void ClearNames() { m_names.Clear(); }
    uint32_t GetNameCount() const { return m_names.GetCount(); }
    const String& GetName(uint32_t index) const { return m_names[index]; }

    // --- Files ---
    // Writes the name list. More than kMaxSavedNames names cannot be read back: refused with a warning,
    // nothing written, false.
    bool Save(File& file) const;
    // Reads a name list and appends its names after the present ones. False when the list runs past the end
    // of the content (the names read whole stay).
    bool Load(File& file);

    // --- Implicit references ---
    // Empties the table; with a game, refills it from the resources named by each of the game's object model
    // files (data root + "Models/" + name + ".mdo"), skipping files that are missing, unreadable or too old,
    // and logs "Rebuilt implicit resources references (%d)" with the count.
    void RebuildImplicitReferences();
    // True when the last rebuild found a model naming this resource.
    bool IsImplicitlyReferenced(uint32_t type, const String& name) const;
    // The table itself, by key (read-only view).
    const StringHashTable<ResourceRef>& GetImplicitReferences() const { return m_implicitReferences; }

private:
    static String MakeKey(uint32_t type, const String& name);

    Game* m_game;
    Array<String> m_names;
    StringHashTable<ResourceRef> m_implicitReferences;
};

}  // namespace EngineCore
}  // namespace Nalvora
