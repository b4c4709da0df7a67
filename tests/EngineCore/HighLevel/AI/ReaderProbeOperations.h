// Every operation of a loaded Script or AI model, run by the tests and the fuzz harnesses of the AI engine's
// readers over whatever the bytes gave (ReaderProbes.h serves the bytes).
#pragma once

#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/ReaderProbes.h"
#include "EngineCore/HighLevel/AI/Script.h"
#include "EngineCore/Kernel/Kernel.h"

namespace TestFixtures {

// Runs every scan and text operation of a script on whatever it holds.
inline void RunEveryScriptOperation(const Nalvora::EngineCore::Script& script) {
    using namespace Nalvora::EngineCore;
    ScriptWordTable words;
    script.CollectCompiledWords(3, 64, words);
    script.FindInCompiledCode(String("Hero"), 0, -1);
    for (int mode = 0; mode < 4; ++mode) script.GetCompactSource((mode & 1) != 0, (mode & 2) != 0);
    ScriptNameArray names;
    String name;
    int32_t count = 0;
    bool isEmpty = false;
    script.GetTableName(name);
    script.GetFunctionName(name);
    script.GetParameterNames(names);
    script.GetLocalNames(names);
    script.GetReturnValueCount(count);
    script.IsFunctionBodyEmpty(isEmpty);
}

// Runs every operation of a loaded model that reads its tables and scripts, the API lookup over the
// Kernel's script API.
inline void RunEveryModelOperation(Nalvora::EngineCore::AIModel& model) {
    using namespace Nalvora::EngineCore;
    model.UpdateEmptyCallbackFlags();
    ScriptPointerArray scripts;
    model.CollectScripts(scripts);
    model.BuildAPIDependencies(Kernel::GetInstance()->GetScriptAPI());
    ResourceRefArray list;
    model.CollectDependencies(kResourceTypeAll, list, false, false);
    model.IsModified();
    model.ReleaseScriptData();
}

// Registers the model in the Lua state of an AI engine of its own (the engine's script API), so that the names
// the model's file gave its variables and states meet the generated Lua text, and calls one of its handlers.
inline void RegisterModelInLua(Nalvora::EngineCore::AIModel& model) {
    using namespace Nalvora::EngineCore;
    static AIScriptAPI api;
    AIEngine engine;
    engine.RegisterScriptAPI(&api);
    engine.RegisterAIModel(&model);
    if (model.GetHandlers().GetCount() > 0) {
        engine.CallScriptFunction(model.GetFolders(), model.GetShortName(), model.GetHandlers().GetKeyAt(0).GetBuffer(),
                                  0, nullptr);
    }
    engine.EndCall();
}

}  // namespace TestFixtures
