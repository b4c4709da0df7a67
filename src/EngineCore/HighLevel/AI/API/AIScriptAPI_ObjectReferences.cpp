// The object natives plug-ins only have: references that keep an object across AI calls, recorded by the
// current game's AI engine. A reference travels as a handle-tagged value holding the object's registry handle,
// never its address, so a forged, stale or released value resolves to nothing.
#include "EngineCore/HighLevel/AI/AIEngine.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ObjectFunctions.h"
#include "EngineCore/HighLevel/Game/Game.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// The reference a value carries: a handle tag and a non-zero value; 0 otherwise.
uint32_t ReferenceValue(const Q3VX::AIVariable& value) {
    return value.GetType() == Q3VX::AIVariable::kTypeHandle ? value.GetHandleValue() : 0;
}

}  // namespace

int NativeCall::ReturnHandleEvenOfNone(AIHandleKind kind, void* object) {
    AIEngine* engine = AIEngine::GetCurrent();
    if (engine == nullptr) return ReturnNil();
    Q3VX::AIVariable handle;
    handle.SetHandleValue(static_cast<uint32_t>(engine->CreateHandle(kind, object, false)));
    return ReturnValue(handle);
}

// One object reference and one count more; no result for a handle that names no object.
int Native_object_acquireReference(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable* results) {
    NativeCall call(argumentCount, arguments, results);
    Object* object = call.GetObject(1);
    AIEngine* engine = AIEngine::GetCurrent();
    const uint32_t reference = object != nullptr && engine != nullptr ? engine->RetainObject(object) : 0;
    if (reference == 0) return call.ReturnNothing();
    Q3VX::AIVariable value;
    value.SetHandleValue(reference);
    return call.ReturnValue(value);
}

// A handle for this call on the object of a live reference; nil for any other value.
int Native_object_getHandleFromReference(int argumentCount, const Q3VX::AIVariable* arguments,
                                         Q3VX::AIVariable* results) {
    NativeCall call(argumentCount, arguments, results);
    const AIEngine* engine = AIEngine::GetCurrent();
    Object* object = engine != nullptr ? engine->GetRetainedObject(ReferenceValue(call.Get(1))) : nullptr;
    return call.ReturnHandle(kAIHandleKindObject, object);
}

// One count and its object reference back; nothing for a value that is no live reference.
int Native_object_releaseReference(int argumentCount, const Q3VX::AIVariable* arguments, Q3VX::AIVariable*) {
    const NativeArguments in(argumentCount, arguments);
    if (AIEngine* engine = AIEngine::GetCurrent()) engine->ReleaseRetainedObject(ReferenceValue(in.Get(1)));
    return 0;
}

}  // namespace EngineCore
}  // namespace Nalvora
