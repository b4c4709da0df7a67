// The script package "sfx": its function and constant tables in the package's order, and the argument readers
// and space conversions that its functions share (the functions are in AIScriptAPI_SfxEmitters.cpp,
// AIScriptAPI_SfxFields.cpp and AIScriptAPI_SfxTrails.cpp).
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sfx.h"

#include <lua.hpp>

#include "EngineCore/External/ScriptGuard.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_SfxFunctions.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Math/Transform.h"

namespace Nalvora {
namespace EngineCore {

namespace SfxPackage {

// Backs the script package "sfx": it turns script arguments into engine values, converts vectors
// between an effect's local space and two outer spaces, and publishes the table of callable
// functions. Control starts at the singleton, whose construction hands the function and constant
// tables to the package base. A script call then enters through the guarded wrapper in its table
// row. The argument readers and space conversions keep no state, so their results depend only on
// the arguments and on the object or transform they are given. The tables are constant and are the
// only data shared here.
ObjectSfxAttributes* SfxArgument(lua_State* state, int index, const Transform** transform) {
    // The handle must resolve as one of kind kAIHandleKindObject. The object is borrowed from the
    // engine, so nothing here releases it.
    Object* object = GetScriptHandleObject<Object>(state, index, kAIHandleKindObject);
    // The null test has to come first, because HasType is called on the object. Both failures
    // return before the transform is written, so the caller's pointer keeps its earlier value. A
    // caller therefore has to test the returned attributes before using the transform.
    if (object == nullptr || !object->HasType(kTypeSfx)) return nullptr;
    // Passing null for the transform means the caller has no space conversion to do. Otherwise it
    // receives the address of the object's own transform, not a copy, so the pointer must not be
    // kept beyond the object's life.
    if (transform != nullptr) *transform = &object->GetTransform();
    return object->GetSfxAttributes();
}

// Maps a script number to a space without ever failing: 0 is global, 1 is parent, and every other
// integer is local. For example 2, 7 and -1 all give kSfxLocalSpace, so a script gets no error for
// an out-of-range value.
SfxSpace SpaceArgument(lua_State* state, int index) {
    switch (ReadScriptInteger(state, index)) {
        case 0:
            return kSfxGlobalSpace;
        case 1:
            return kSfxParentSpace;
        // Local is the catch-all because it is the choice for which the conversions below leave
        // the vector unchanged.
        default:
            return kSfxLocalSpace;
    }
}

// The point is taken by value, so the conversion works on a private copy and the caller's vector
// stays as it was. A space matches at most one of the two tests, and local matches neither, which
// returns the point untouched. For an object at (10, 0, 0) with no rotation and unit scale, the
// global point (12, 0, 0) becomes (2, 0, 0).
Vector3 PointToLocal(const Transform& transform, Vector3 point, SfxSpace space) {
    // The first flag applies the translation. It is true here because a point has a place, and
    // false in the direction version.
    if (space == kSfxGlobalSpace) transform.GlobalToLocal(point, true, true, true, true);
    // This undoes only the object's own placement under its parent, where the global case undoes
    // the whole placement in the world.
    if (space == kSfxParentSpace) transform.ParentToLocal(point, true, true, true);
    return point;
}

// Works as PointToLocal does, except that the translation is left out, so the object's position
// has no effect on the result. With the same object at (10, 0, 0), the global direction (12, 0, 0)
// stays (12, 0, 0). Using the point version for a force would add an offset that grows with the
// object's distance from the origin.
Vector3 DirectionToLocal(const Transform& transform, Vector3 direction, SfxSpace space) {
    // Only the first flag differs from the point conversion. The others stay on, so a direction
    // can still change length under a scaled object and is not normalized afterwards.
    if (space == kSfxGlobalSpace) transform.GlobalToLocal(direction, false, true, true, true);
    if (space == kSfxParentSpace) transform.ParentToLocal(direction, false, true, true);
    return direction;
}

// The reverse of PointToLocal, for handing a stored local point back in the space a script asks
// for. With the object at (10, 0, 0), the local point (2, 0, 0) comes out as (12, 0, 0) in global
// space. Reading in the same space as writing gives back the original point, up to rounding, as
// long as the object has not moved and its transform can be inverted.
Vector3 PointFromLocal(const Transform& transform, Vector3 point, SfxSpace space) {
    // The flags match those of PointToLocal, translation included. Changing them on one side only
    // would break the round trip.
    if (space == kSfxGlobalSpace) transform.LocalToGlobal(point, true, true, true, true);
    if (space == kSfxParentSpace) transform.LocalToParent(point, true, true, true, true);
    return point;
}

}  // namespace SfxPackage

namespace {

using namespace SfxPackage;

// Gives each script function its own wrapper with the plain signature that Lua calls. The wrapped
// function is a template argument, not a stored pointer, so a table row needs no extra data to
// reach it. A row that named the function directly would bypass the guard.
template <int (*Function)(lua_State*)>
constexpr lua_CFunction Guarded = GuardedScriptFunction<Function>;

// Each row ties a script name to its wrapper, followed by text naming the results and the
// arguments. The compiler does not check that text against the function, so both have to be
// changed together. Argument positions count from 1: in "hObject, nIndex, x, y, z, kSpace" the
// vector starts at 3 and the space is 6. No row count is passed along with the table, so new rows
// belong before the end marker. Two names may share one function, as startParticleEmitterAt and
// playParticleEmitterAt do.
const ScriptAPIFunction kFunctions[] = {
    // Emitters.
    {"getParticleEmitterCount", Guarded<GetParticleEmitterCount>, "nCount", "hObject", "", 0},
    {"startParticleEmitterAt", Guarded<StartParticleEmitterAt>, "", "hObject, nIndex", "", 0},
    {"startAllParticleEmitters", Guarded<StartAllParticleEmitters>, "", "hObject", "", 0},
    {"stopParticleEmitterAt", Guarded<StopParticleEmitterAt>, "", "hObject, nIndex", "", 0},
    {"stopAllParticleEmitters", Guarded<StopAllParticleEmitters>, "", "hObject", "", 0},
    {"pauseParticleEmitterAt", Guarded<PauseParticleEmitterAt>, "", "hObject, nIndex", "", 0},
    {"pauseAllParticleEmitters", Guarded<PauseAllParticleEmitters>, "", "hObject", "", 0},
    {"setParticleEmitterTranslationAt", Guarded<SetParticleEmitterTranslationAt>, "",
     "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"setParticleEmitterRotationAt", Guarded<SetParticleEmitterRotationAt>, "", "hObject, nIndex, x, y, z, kSpace",
     "", 0},
    {"setParticleEmitterUniformScaleAt", Guarded<SetParticleEmitterUniformScaleAt>, "", "hObject, nIndex, nScale",
     "", 0},
    {"setParticleEmitterGenerationRateAt", Guarded<SetParticleEmitterGenerationRateAt>, "",
     "hObject, nIndex, nRate", "", 0},
    {"setParticleEmitterLifeTimeFactorAt", Guarded<SetParticleEmitterLifeTimeFactorAt>, "",
     "hObject, nIndex, nFactor", "", 0},
    {"setParticleEmitterInitialSpeedFactorAt", Guarded<SetParticleEmitterInitialSpeedFactorAt>, "",
     "hObject, nIndex, nFactor", "", 0},
    {"setParticleEmitterInitialCountFactorAt", Guarded<SetParticleEmitterInitialCountFactorAt>, "",
     "hObject, nIndex, nFactor", "", 0},
    {"setParticleEmitterMaxCountLimitAt", Guarded<SetParticleEmitterMaxCountLimitAt>, "", "hObject, nIndex, nLimit",
     "", 0},
    {"getParticleEmitterUniformScaleAt", Guarded<GetParticleEmitterUniformScaleAt>, "nScale", "hObject, nIndex", "",
     0},
    {"getParticleEmitterGenerationRateAt", Guarded<GetParticleEmitterGenerationRateAt>, "nRate", "hObject, nIndex",
     "", 0},
    {"getParticleEmitterLifeTimeFactorAt", Guarded<GetParticleEmitterLifeTimeFactorAt>, "nFactor",
     "hObject, nIndex", "", 0},
    {"getParticleEmitterInitialSpeedFactorAt", Guarded<GetParticleEmitterInitialSpeedFactorAt>, "nFactor",
     "hObject, nIndex", "", 0},
    {"getParticleEmitterInitialCountFactorAt", Guarded<GetParticleEmitterInitialCountFactorAt>, "nFactor",
     "hObject, nIndex", "", 0},
    {"getParticleEmitterMaxCountLimitAt", Guarded<GetParticleEmitterMaxCountLimitAt>, "nLimit", "hObject, nIndex",
     "", 0},
    {"getParticleEmitterAliveParticleCountAt", Guarded<GetParticleEmitterAliveParticleCountAt>, "nCount",
     "hObject, nIndex", "", 0},
    {"getParticleEmitterAliveParticlePositionAt", Guarded<GetParticleEmitterAliveParticlePositionAt>, "x, y, z",
     "hObject, nIndex, nParticle", "", 0},
    {"getParticleEmitterAliveParticleSizeAt", Guarded<GetParticleEmitterAliveParticleSizeAt>, "nSize",
     "hObject, nIndex, nParticle", "", 0},
    {"setParticleEmitterOpacityAt", Guarded<SetParticleEmitterOpacityAt>, "", "hObject, nIndex, nOpacity", "", 0},
    {"getParticleEmitterOpacityAt", Guarded<GetParticleEmitterOpacityAt>, "nOpacity", "hObject, nIndex", "", 0},
    {"getParticleEmitterNameAt", Guarded<GetParticleEmitterNameAt>, "sName", "hObject, nIndex", "", 0},
    {"setParticleEmitterKillBoxAt", Guarded<SetParticleEmitterKillBoxAt>, "",
     "hObject, nIndex, xmin, ymin, zmin, xmax, ymax, zmax", "", 0},
    {"getParticleEmitterKillBoxAt", Guarded<GetParticleEmitterKillBoxAt>, "xmin, ymin, zmin, xmax, ymax, zmax",
     "hObject, nIndex", "", 0},
    {"setParticleEmitterUseKillBoxAt", Guarded<SetParticleEmitterUseKillBoxAt>, "", "hObject, nIndex, bUse", "", 0},
    {"getParticleEmitterUseKillBoxAt", Guarded<GetParticleEmitterUseKillBoxAt>, "bUse", "hObject, nIndex", "", 0},
    {"setParticleEmitterUseCustomForce", Guarded<SetParticleEmitterUseCustomForce>, "", "hObject, nIndex, bUse", "",
     0},
    {"getParticleEmitterUseCustomForce", Guarded<GetParticleEmitterUseCustomForce>, "bUse", "hObject, nIndex", "",
     0},
    {"setParticleEmitterCustomForce", Guarded<SetParticleEmitterCustomForce>, "",
     "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"getParticleEmitterCustomForce", Guarded<GetParticleEmitterCustomForce>, "x, y, z", "hObject, nIndex", "", 0},
    // Force fields.
    {"addParticleAttractorField", Guarded<AddParticleAttractorField>, "bOK", "hObject, kShapeType", "", 0},
    {"removeParticleAttractorField", Guarded<RemoveParticleAttractorField>, "", "hObject, nIndex", "", 0},
    {"removeAllParticleAttractorFields", Guarded<RemoveAllParticleAttractorFields>, "", "hObject", "", 0},
    {"getParticleAttractorFieldCount", Guarded<GetParticleAttractorFieldCount>, "nCount", "hObject", "", 0},
    {"getParticleAttractorFieldShapeType", Guarded<GetParticleAttractorFieldShapeType>, "kShapeType",
     "hObject, nIndex", "", 0},
    {"setParticleAttractorFieldStrength", Guarded<SetParticleAttractorFieldStrength>, "",
     "hObject, nIndex, nStrength", "", 0},
    {"getParticleAttractorFieldStrength", Guarded<GetParticleAttractorFieldStrength>, "nStrength",
     "hObject, nIndex", "", 0},
    {"setParticleAttractorFieldPointPosition", Guarded<SetParticleAttractorFieldPointPosition>, "",
     "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"getParticleAttractorFieldPointPosition", Guarded<GetParticleAttractorFieldPointPosition>, "x, y, z",
     "hObject, nIndex, kSpace", "", 0},
    {"addParticleVortexField", Guarded<AddParticleVortexField>, "bOK", "hObject", "", 0},
    {"removeParticleVortexField", Guarded<RemoveParticleVortexField>, "", "hObject, nIndex", "", 0},
    {"removeAllParticleVortexFields", Guarded<RemoveAllParticleVortexFields>, "", "hObject", "", 0},
    {"setParticleVortexFieldStrength", Guarded<SetParticleVortexFieldStrength>, "", "hObject, nIndex, nStrength",
     "", 0},
    {"getParticleVortexFieldStrength", Guarded<GetParticleVortexFieldStrength>, "nStrength", "hObject, nIndex", "",
     0},
    {"setParticleVortexFieldOrbitalSpeed", Guarded<SetParticleVortexFieldOrbitalSpeed>, "",
     "hObject, nIndex, nSpeed", "", 0},
    {"getParticleVortexFieldOrbitalSpeed", Guarded<GetParticleVortexFieldOrbitalSpeed>, "nSpeed",
     "hObject, nIndex", "", 0},
    {"setParticleVortexFieldOrbitalSpeedDamping", Guarded<SetParticleVortexFieldOrbitalSpeedDamping>, "",
     "hObject, nIndex, nValue", "", 0},
    {"getParticleVortexFieldOrbitalSpeedDamping", Guarded<GetParticleVortexFieldOrbitalSpeedDamping>, "nValue",
     "hObject, nIndex", "", 0},
    {"setParticleVortexFieldRadialPull", Guarded<SetParticleVortexFieldRadialPull>, "", "hObject, nIndex, nValue",
     "", 0},
    {"getParticleVortexFieldRadialPull", Guarded<GetParticleVortexFieldRadialPull>, "nValue", "hObject, nIndex", "",
     0},
    {"setParticleVortexFieldRadialPullDamping", Guarded<SetParticleVortexFieldRadialPullDamping>, "",
     "hObject, nIndex, nValue", "", 0},
    {"getParticleVortexFieldRadialPullDamping", Guarded<GetParticleVortexFieldRadialPullDamping>, "nValue",
     "hObject, nIndex", "", 0},
    {"setParticleVortexFieldAxialDrop", Guarded<SetParticleVortexFieldAxialDrop>, "", "hObject, nIndex, nValue", "",
     0},
    {"getParticleVortexFieldAxialDrop", Guarded<GetParticleVortexFieldAxialDrop>, "nValue", "hObject, nIndex", "",
     0},
    {"setParticleVortexFieldAxialDropDamping", Guarded<SetParticleVortexFieldAxialDropDamping>, "",
     "hObject, nIndex, nValue", "", 0},
    {"getParticleVortexFieldAxialDropDamping", Guarded<GetParticleVortexFieldAxialDropDamping>, "nValue",
     "hObject, nIndex", "", 0},
    {"setParticleVortexFieldPosition", Guarded<SetParticleVortexFieldPosition>, "",
     "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"addParticleTurbulenceField", Guarded<AddParticleTurbulenceField>, "bOK", "hObject", "", 0},
    {"removeParticleTurbulenceField", Guarded<RemoveParticleTurbulenceField>, "", "hObject, nIndex", "", 0},
    {"removeAllParticleTurbulenceFields", Guarded<RemoveAllParticleTurbulenceFields>, "", "hObject", "", 0},
    {"setParticleTurbulenceFieldStrength", Guarded<SetParticleTurbulenceFieldStrength>, "",
     "hObject, nIndex, nStrength", "", 0},
    {"getParticleTurbulenceFieldStrength", Guarded<GetParticleTurbulenceFieldStrength>, "nStrength",
     "hObject, nIndex", "", 0},
    {"setParticleTurbulenceFieldFrequency", Guarded<SetParticleTurbulenceFieldFrequency>, "",
     "hObject, nIndex, nFrequency", "", 0},
    {"getParticleTurbulenceFieldFrequency", Guarded<GetParticleTurbulenceFieldFrequency>, "nFrequency",
     "hObject, nIndex", "", 0},
    // Trails.
    {"getTrailCount", Guarded<GetTrailCount>, "nCount", "hObject", "", 0},
    {"setTrailAnchor0At", Guarded<SetTrailAnchor0At>, "", "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"setTrailAnchor1At", Guarded<SetTrailAnchor1At>, "", "hObject, nIndex, x, y, z, kSpace", "", 0},
    {"setTrailOpacityAt", Guarded<SetTrailOpacityAt>, "", "hObject, nIndex, nOpacity", "", 0},
    {"getTrailOpacityAt", Guarded<GetTrailOpacityAt>, "nOpacity", "hObject, nIndex", "", 0},
    {"startTrailAt", Guarded<StartTrailAt>, "", "hObject, nIndex", "", 0},
    {"pauseTrailAt", Guarded<PauseTrailAt>, "", "hObject, nIndex", "", 0},
    {"stopTrailAt", Guarded<StopTrailAt>, "", "hObject, nIndex", "", 0},
    {"startAllTrails", Guarded<StartAllTrails>, "", "hObject", "", 0},
    {"pauseAllTrails", Guarded<PauseAllTrails>, "", "hObject", "", 0},
    {"stopAllTrails", Guarded<StopAllTrails>, "", "hObject", "", 0},
    // The emitter placement without a space, and the start under a second name.
    {"setParticleEmitterPositionAt", Guarded<SetParticleEmitterPositionAt>, "", "hObject, nIndex, x, y, z", "", 1},
    {"setParticleEmitterOrientationAt", Guarded<SetParticleEmitterOrientationAt>, "", "hObject, nIndex, x, y, z",
     "", 1},
    {"playParticleEmitterAt", Guarded<StartParticleEmitterAt>, "", "hObject, nIndex", "", 1},
    kScriptAPIFunctionEnd,
};

// The value scripts pass as kShapeType to addParticleAttractorField. As with the functions, an end
// marker closes the list and has to stay last.
const ScriptAPIConstant kConstants[] = {
    {"kShapeTypePoint", Q3VX::AIVariable::Number(0), 0},
    kScriptAPIConstantEnd,
};

}  // namespace

// Both tables have static storage, so they remain valid for as long as the instance does, even if
// the base keeps only their addresses.
AIScriptAPI_Sfx::AIScriptAPI_Sfx() : StaticScriptAPIPackage("sfx", kFunctions, kConstants) {}

// The constructor is private, so this is the way to reach the package, and every call returns the
// same object. Callers get a reference and do not own it.
AIScriptAPI_Sfx& AIScriptAPI_Sfx::GetInstance() {
    // Built on the first call, not at program start, and only once, even if first calls were to
    // overlap. It then lives until the program exits.
    static AIScriptAPI_Sfx instance;
    return instance;
}

}  // namespace EngineCore
}  // namespace Nalvora
