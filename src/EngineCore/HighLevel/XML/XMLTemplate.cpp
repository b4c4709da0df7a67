// The XML resource: creation, loading of the bare text and saving it back.
#include "EngineCore/HighLevel/XML/XMLTemplate.h"

#include <new>

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

bool XMLTemplate::Create(Resource** out) {
    return CreateResourceOf<XMLTemplate>(out, kMemoryTagAI, "Not enough memory to allocate XMLTemplate");
}

XMLTemplate::XMLTemplate() : Resource(kResourceTypeXML) { SetFlag(kResourceFlagSaveable, true); }

XMLTemplate::~XMLTemplate() {
    SetLocked(true);
    SetLocked(false);
    m_text.Empty();
}

bool XMLTemplate::Load() {
    SetLocked(true);
    bool isOpened = false;
    // The name becomes part of a path: it must not leave the data folders.
    if (FileUtils::IsSafeRelativePath(GetName(), "XMLTemplate")) {
        const String path = GetFilePath();
        File file;
        // No separator: the text read runs to the end of the content.
        if (file.OpenForLoad(path.GetBuffer(), false, "", false)) {
            isOpened = true;
            file.ReadString(m_text);
            file.Close();
        }
    }
    SetLocked(false);
    SetModified(false);
    NotifyResourceLoaded(this);
    return isOpened;
}

bool XMLTemplate::LoadAndNotify() {
    SetLocked(true);
    m_text.Empty();
    SetLocked(false);
    if (!Load()) return false;
    return OnLoaded();
}

bool XMLTemplate::Save(const String& targetPath) {
    OnSaveBegin();
    File file;
    if (!OpenFileForSave(file, false, targetPath)) {
        Log::WarningF(kLogCategoryLoadSave, "Could not save XMLTemplate '%s'", PrintableText(GetName()).GetBuffer());
        OnSaveEnd();
        return false;
    }
    file.WriteString(m_text);
    return EndSave(file);
}

bool XMLTemplate::SetText(const String& text) {
    m_text = text;
    SetModified(true);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
