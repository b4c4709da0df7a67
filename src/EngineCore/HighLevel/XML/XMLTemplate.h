// The XML resource: a resource whose content is the bare XML text of its file (no resource header),
// loaded and saved through the resource machinery and parsed into an XMLObject on demand.
//
// Memory contract: made by Create with Memory::New<XMLTemplate>(kMemoryTagAI),
// given back by the last Release. The text is one String holding the whole file.
//
// Threads: main thread only, as every resource.
#pragma once

#include <cstdint>

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Text/String.h"

namespace Nalvora {
namespace EngineCore {

class XMLTemplate : public Resource {
public:
    // The creator the factory calls for kResourceTypeXML: a new empty template in out and true; on
    // failure out is null, "Not enough memory to allocate XMLTemplate" is logged and the answer is false.
    static bool Create(Resource** out);

    // A saveable resource of kind XML with an empty text.
    XMLTemplate();
    ~XMLTemplate() override;

    uint32_t Release() override { return ReleaseObject(this, kMemoryTagAI); }

    // Reads the whole file at GetFilePath (text mode) into the text. False, with the text unchanged, when
    // the name is refused by the path check or the file cannot be opened.
    bool Load() override;
    // Empties the text, then Load; OnLoaded when that worked.
    bool LoadAndNotify() override;
    // Writes the text alone to the target (empty: the default path). False, with "Could not save
    // XMLTemplate '%s'", when the file cannot be opened; false as well when it cannot be written.
    bool Save(const String& targetPath) override;

    const String& GetText() const { return m_text; }
    // Replaces the text and marks the resource modified; true.
    bool SetText(const String& text);

private:
    String m_text;
};

}  // namespace EngineCore
}  // namespace Nalvora
