// The table of the script packages' constants as plug-in values.
#include "EngineCore/Q3VX/Q3VXAIConstants.h"

#include <cfloat>

namespace Q3VX {

namespace {

// Keeps each named constant as a row of package, name and plug-in value, and hands the whole array
// out with its row count. The values pass through the constexpr AIVariable::Number, so each one is
// stored as a float under the number tag, integers such as 5354 included. Values repeat across
// rows, so only package and name together tell a constant. The object types from kTypeCamera on
// are single bits, 1 to 512, which can be combined, while the other groups are plain enumerations
// or quantities. kInfinity is the largest finite float, not an IEEE infinity.
constexpr AIConstant kConstants[] = {
    // animation
    {"animation", "kPlaybackModeOnce", AIVariable::Number(0)},
    {"animation", "kPlaybackModeOnceReversed", AIVariable::Number(1)},
    {"animation", "kPlaybackModeLoop", AIVariable::Number(2)},
    {"animation", "kPlaybackModeLoopReversed", AIVariable::Number(3)},
    {"animation", "kPlaybackModeLoopMirrored", AIVariable::Number(4)},
    {"animation", "kPlaybackBlendModeDefault", AIVariable::Number(0)},
    {"animation", "kPlaybackBlendModeAdditive", AIVariable::Number(1)},
    {"animation", "kTrackTypeTranslation", AIVariable::Number(1)},
    {"animation", "kTrackTypeRotation", AIVariable::Number(2)},
    {"animation", "kTrackTypeScale", AIVariable::Number(3)},
    // camera
    {"camera", "kMapTypeUnknown", AIVariable::Number(0)},
    {"camera", "kMapTypeTexture", AIVariable::Number(1)},
    {"camera", "kMapTypePixelMap", AIVariable::Number(5)},
    {"camera", "kAddressingModeClamp", AIVariable::Number(1)},
    {"camera", "kAddressingModeRepeat", AIVariable::Number(0)},
    // debug
    {"debug", "kDisplayFilterOcclusionVolumes", AIVariable::Number(1)},
    // dynamics
    {"dynamics", "kTypeSphere", AIVariable::Number(1)},
    {"dynamics", "kTypeBox", AIVariable::Number(2)},
    {"dynamics", "kTypeCapsule", AIVariable::Number(3)},
    {"dynamics", "kAxisX", AIVariable::Number(0)},
    {"dynamics", "kAxisY", AIVariable::Number(1)},
    {"dynamics", "kAxisZ", AIVariable::Number(2)},
    // light
    {"light", "kTypePoint", AIVariable::Number(1)},
    {"light", "kTypeDirectional", AIVariable::Number(2)},
    // math
    {"math", "kInfinity", AIVariable::Number(FLT_MAX)},
    {"math", "kEpsilon", AIVariable::Number(0.000001f)},
    {"math", "kPi", AIVariable::Number(3.14159265358979323846f)},
    // network
    {"network", "kStatusAuthenticated", AIVariable::Number(2)},
    {"network", "kStatusPending", AIVariable::Number(1)},
    {"network", "kStatusNone", AIVariable::Number(0)},
    {"network", "kStatusSearchFinished", AIVariable::Number(3)},
    {"network", "kDefaultServerPort", AIVariable::Number(5354)},
    {"network", "kBluetoothServerPort", AIVariable::Number(0)},
    // object
    {"object", "kGlobalSpace", AIVariable::Number(0)},
    {"object", "kParentSpace", AIVariable::Number(1)},
    {"object", "kLocalSpace", AIVariable::Number(2)},
    {"object", "kTypeDummy", AIVariable::Number(0)},
    {"object", "kTypeCamera", AIVariable::Number(1)},
    {"object", "kTypeGroup", AIVariable::Number(2)},
    {"object", "kTypeLight", AIVariable::Number(4)},
    {"object", "kTypeSfx", AIVariable::Number(8)},
    {"object", "kTypeShape", AIVariable::Number(16)},
    {"object", "kTypeSensor", AIVariable::Number(32)},
    {"object", "kTypeOccluder", AIVariable::Number(64)},
    {"object", "kTypeCollider", AIVariable::Number(128)},
    {"object", "kTypeReflector", AIVariable::Number(256)},
    {"object", "kTypeProjector", AIVariable::Number(512)},
    {"object", "kControllerTypeAny", AIVariable::Number(0)},
    {"object", "kControllerTypeAI", AIVariable::Number(1)},
    {"object", "kControllerTypeAnimation", AIVariable::Number(2)},
    {"object", "kControllerTypeDynamics", AIVariable::Number(3)},
    {"object", "kControllerTypeNavigation", AIVariable::Number(4)},
    {"object", "kControllerTypeSound", AIVariable::Number(5)},
    {"object", "kTransformOptionInheritsParentTranslation", AIVariable::Number(0)},
    {"object", "kTransformOptionInheritsParentRotation", AIVariable::Number(1)},
    {"object", "kTransformOptionInheritsParentScale", AIVariable::Number(2)},
    {"object", "kTransformOptionTranslationAffectedByParentRotation", AIVariable::Number(3)},
    {"object", "kTransformOptionTranslationAffectedByParentScale", AIVariable::Number(4)},
    // The end of the table.
    {nullptr, nullptr, AIVariable()},
};

}  // namespace

// The count covers the closing row, whose package and name are null: 58 constants give a count of
// 59. A reader can stop at the null package or loop over the count, but must not pass the last
// row's name to a string function.
const AIConstant* GetAIConstants(uint32_t& count) {
    // Works only because kConstants is visible here as an array, not as a pointer. On x86_64 a row
    // takes 8 + 8 + 16 = 32 bytes, so 1888 / 32 = 59. A new row changes the count by itself,
    // provided it goes before the closing nil row.
    count = sizeof(kConstants) / sizeof(kConstants[0]);
    // The array and its string literals live as long as the program, so the caller may keep the
    // pointer and must not free it.
    return kConstants;
}

}  // namespace Q3VX
