// HUD cursors: created empty, never loaded, saved as an empty file.
#include "EngineCore/HighLevel/HUD/HUDCursor.h"

#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Core/Files/File.h"
#include "EngineCore/LowLevel/Core/System/FileUtils.h"
#include "EngineCore/LowLevel/Core/Text/PrintableText.h"

namespace Nalvora {
namespace EngineCore {

bool HUDCursor::Create(Resource** out) {
    return CreateResourceOf<HUDCursor>(out, kMemoryTagHUD, "Not enough memory to allocate HUDCursor");
}

bool HUDCursor::Load() {
    // The path is asked for and dropped: nothing is opened.
    (void)GetFilePath();
    return false;
}

bool HUDCursor::LoadAndNotify() { return Load() && OnLoaded(); }

bool HUDCursor::Save(const String& targetPath) {
    OnSaveBegin();
    String path = targetPath;
    // The default path is built from the name, which must stay inside the data folder.
    const bool isPathSafe = !path.IsEmpty() || FileUtils::IsSafeRelativePath(GetName(), "HUDCursor");
    if (path.IsEmpty() && isPathSafe) path = GetDefaultFilePath();
    File file;
    if (!isPathSafe || !file.OpenForSave(path.GetBuffer(), false, kSaveBufferSize)) {
        Log::WarningF(kLogCategoryLoadSave, "Counld not save HUDCursor '%s'", PrintableText(path).GetBuffer());
        OnSaveEnd();
        return false;
    }
    return EndSave(file);
}

}  // namespace EngineCore
}  // namespace Nalvora
