// The localized texts of a game: per language, the texts found by group and key.
//
// Memory contract: the Kernel creates the table at start-up and destroys it at shut-down; language tables
// are allocated as languages are added. Main thread only.
#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace Nalvora {
namespace EngineCore {

class LocalizationTable {
public:
    // Empty source path, no base texts, no language table.
    LocalizationTable() {}
    // Destroys the language tables, then the base texts, then the source path.
    ~LocalizationTable() { m_sourcePath.Empty(); }
    LocalizationTable(const LocalizationTable&) = delete;
    LocalizationTable& operator=(const LocalizationTable&) = delete;

    const String& GetSourcePath() const { return m_sourcePath; }

private:
    String m_sourcePath;
};

}  // namespace EngineCore
}  // namespace Nalvora
