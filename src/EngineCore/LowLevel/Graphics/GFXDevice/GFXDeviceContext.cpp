// The device context's state bookkeeping: construction and reset, the setter rule with its dirty bits, the
// flush, scene brackets, program constants, instances, the parameter name tables and the driver dispatch.
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"

#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"

namespace Nalvora {
namespace EngineCore {

// Records what the next draw should look like in memory and hands it to the driver later. Render
// states, texture stages and program constants each carry their own dirty marks: setters store
// values and raise marks, and Flush runs the OpenGL step while those marks still stand, then takes
// the desired state block as the applied one. ResetState returns the record to its defaults and
// marks the render states and the stages it resets for sending again. Draws, clears, scenes and
// flushes test the driver kind shared by all contexts, so they do not reach OpenGL until
// SetDriverKind has chosen it.
GFXDeviceContext* GFXDeviceContext::sCurrent = nullptr;
// The starting 0 matches neither kind that SetCurrent accepts, so making a context current fails
// until SetDriverKind has run.
uint32_t GFXDeviceContext::sDriverKind = 0;
// MarkStageChanged increments this before storing it, so the first stamp is 1 and 0 is never
// handed out. Because the counter is shared, equal stamps mean the same stage of the same context
// with no change in between.
uint64_t GFXDeviceContext::sStageStamp = 0;

namespace {

// Used for the two render-state words and for a stage's dirty word; it also sets bits that belong
// to no field.
constexpr uint32_t kAllDirty = 0xFFFFFFFFu;
// The "lowest" value of an empty range. It is larger than any slot or register, so the first mark
// replaces it through a plain less-than test.
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

// Program parameter names by index. The fragment list has no Dir and Half entries for light 23, so lights 24 to
// 31 sit two places lower than four per light would put them.
const char* const kVertexConstantNames[] = {
    "uVPModelViewRow0", "uVPModelViewRow1", "uVPModelViewRow2", "uVPModelViewRow3", "uVPModelViewITRow0",
    "uVPModelViewITRow1", "uVPModelViewITRow2", "uVPModelViewProjRow0", "uVPModelViewProjRow1",
    "uVPModelViewProjRow2", "uVPModelViewProjRow3", "uVPModelMatrixRow1", "uVPTexGen0Row0", "uVPTexGen1Row0",
    "uVPTexGen2Row0", "uVPTexGen3Row0", "uVPTexGen0Row1", "uVPTexGen1Row1", "uVPTexGen2Row1", "uVPTexGen3Row1",
    "uVPTexGen0Row2", "uVPTexGen1Row2", "uVPTexGen2Row2", "uVPTexGen3Row2", "uVPTexGen0Row3", "uVPTexGen1Row3",
    "uVPTexGen2Row3", "uVPTexGen3Row3", "uVPTexMod0Row0", "uVPTexMod1Row0", "uVPTexMod2Row0", "uVPTexMod3Row0",
    "uVPTexMod0Row1", "uVPTexMod1Row1", "uVPTexMod2Row1", "uVPTexMod3Row1", "uVPHeightFogParams", "uVPEmissive",
    "uVPShininess", "uVPSpecular", "uVPLight0Dir", "uVPLight0Half", "uVPLight0Color", "uVPLight0Pos",
    "uVPLight1Dir", "uVPLight1Half", "uVPLight1Color", "uVPLight1Pos", "uVPLight2Dir", "uVPLight2Half",
    "uVPLight2Color", "uVPLight2Pos", "uVPLight3Dir", "uVPLight3Half", "uVPLight3Color", "uVPLight3Pos",
    "uVPLight4Dir", "uVPLight4Half", "uVPLight4Color", "uVPLight4Pos", "uVPLight5Dir", "uVPLight5Half",
    "uVPLight5Color", "uVPLight5Pos", "uVPCustom0", "uVPCustom1", "uVPCustom2", "uVPCustom3", "uVPCustom4",
    "uVPCustom5", "uVPCustom6", "uVPCustom7", "uVPSkinMatrices",
};
// The position is the index that callers store, so entries must not be reordered. The lights start
// at 15 with four names each: light 2 has its Dir at 15 + 4 * 2 = 23, while light 24 has its Dir
// at 15 + 4 * 24 - 2 = 109.
const char* const kFragmentConstantNames[] = {
    "uFPEffectParams", "uFPFogParams", "uFPAlphaParams", "uFPSpecular", "uFPFresnel", "uFPCustom0", "uFPCustom1",
    "uFPCustom2", "uFPCustom3", "uFPCustom4", "uFPCustom5", "uFPCustom6", "uFPCustom7", "uFPCustom8", "uFPCustom9",
    "uFPLight0Dir", "uFPLight0Half", "uFPLight0Color", "uFPLight0Pos", "uFPLight1Dir", "uFPLight1Half",
    "uFPLight1Color", "uFPLight1Pos", "uFPLight2Dir", "uFPLight2Half", "uFPLight2Color", "uFPLight2Pos",
    "uFPLight3Dir", "uFPLight3Half", "uFPLight3Color", "uFPLight3Pos", "uFPLight4Dir", "uFPLight4Half",
    "uFPLight4Color", "uFPLight4Pos", "uFPLight5Dir", "uFPLight5Half", "uFPLight5Color", "uFPLight5Pos",
    "uFPLight6Dir", "uFPLight6Half", "uFPLight6Color", "uFPLight6Pos", "uFPLight7Dir", "uFPLight7Half",
    "uFPLight7Color", "uFPLight7Pos", "uFPLight8Dir", "uFPLight8Half", "uFPLight8Color", "uFPLight8Pos",
    "uFPLight9Dir", "uFPLight9Half", "uFPLight9Color", "uFPLight9Pos", "uFPLight10Dir", "uFPLight10Half",
    "uFPLight10Color", "uFPLight10Pos", "uFPLight11Dir", "uFPLight11Half", "uFPLight11Color", "uFPLight11Pos",
    "uFPLight12Dir", "uFPLight12Half", "uFPLight12Color", "uFPLight12Pos", "uFPLight13Dir", "uFPLight13Half",
    "uFPLight13Color", "uFPLight13Pos", "uFPLight14Dir", "uFPLight14Half", "uFPLight14Color", "uFPLight14Pos",
    "uFPLight15Dir", "uFPLight15Half", "uFPLight15Color", "uFPLight15Pos", "uFPLight16Dir", "uFPLight16Half",
    "uFPLight16Color", "uFPLight16Pos", "uFPLight17Dir", "uFPLight17Half", "uFPLight17Color", "uFPLight17Pos",
    "uFPLight18Dir", "uFPLight18Half", "uFPLight18Color", "uFPLight18Pos", "uFPLight19Dir", "uFPLight19Half",
    "uFPLight19Color", "uFPLight19Pos", "uFPLight20Dir", "uFPLight20Half", "uFPLight20Color", "uFPLight20Pos",
    "uFPLight21Dir", "uFPLight21Half", "uFPLight21Color", "uFPLight21Pos", "uFPLight22Dir", "uFPLight22Half",
    "uFPLight22Color", "uFPLight22Pos", "uFPLight23Color", "uFPLight23Pos", "uFPLight24Dir", "uFPLight24Half",
    "uFPLight24Color", "uFPLight24Pos", "uFPLight25Dir", "uFPLight25Half", "uFPLight25Color", "uFPLight25Pos",
    "uFPLight26Dir", "uFPLight26Half", "uFPLight26Color", "uFPLight26Pos", "uFPLight27Dir", "uFPLight27Half",
    "uFPLight27Color", "uFPLight27Pos", "uFPLight28Dir", "uFPLight28Half", "uFPLight28Color", "uFPLight28Pos",
    "uFPLight29Dir", "uFPLight29Half", "uFPLight29Color", "uFPLight29Pos", "uFPLight30Dir", "uFPLight30Half",
    "uFPLight30Color", "uFPLight30Pos", "uFPLight31Dir", "uFPLight31Half", "uFPLight31Color", "uFPLight31Pos",
};
// The position in this list equals the digit in the name, so "uFPTexture3" gives 3.
const char* const kFragmentSamplerNames[] = {
    "uFPTexture0", "uFPTexture1", "uFPTexture2", "uFPTexture3",
    "uFPTexture4", "uFPTexture5", "uFPTexture6", "uFPTexture7",
};

// The lookups pass the header's counts to FindName, not the array sizes. A count above the real
// length would make the search read past the array, and one below it would hide the last names.
// The assertions check lengths only, not the order.
static_assert(sizeof(kVertexConstantNames) / sizeof(kVertexConstantNames[0]) ==
                  GFXDeviceContext::kVertexConstantNameCount, "vertex parameter names");
static_assert(sizeof(kFragmentConstantNames) / sizeof(kFragmentConstantNames[0]) ==
                  GFXDeviceContext::kFragmentConstantNameCount, "fragment parameter names");
static_assert(sizeof(kFragmentSamplerNames) / sizeof(kFragmentSamplerNames[0]) ==
                  GFXDeviceContext::kFragmentSamplerNameCount, "sampler names");

// Linear search with a string comparison per entry, so the cost grows with the position of the
// name. A null name counts as absent, as strcmp must not receive one.
int32_t FindName(const char* const* names, uint32_t count, const char* name) {
    if (name == nullptr) return -1;
    for (uint32_t i = 0; i < count; ++i) {
        if (std::strcmp(names[i], name) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

// Both dirty words start all ones because the applied block starts as zeros that no driver has
// confirmed. Without them the first flush would miss each state whose desired value is also 0,
// such as blendEnable.
GFXDeviceContext::GFXDeviceContext()
    : m_device(nullptr),
      m_window(),
      m_flags(0),
      m_vertexProgram(0),
      m_vertexProgramData(nullptr),
      m_vertexProgramReserved(0),
      m_vertexRanges(),
      m_fragmentProgram(0),
      m_fragmentProgramData(nullptr),
      m_fragmentRanges(),
      m_shadowPass(),
      m_stageCount(0),
      m_streams(),
      m_dirty0(kAllDirty),
      m_dirty1(kAllDirty),
      m_desired(),
      m_applied(),
      m_instanceMatrices(nullptr),
      m_instanceQueries(nullptr),
      m_instanceCount(0),
      m_changedStates(~uint64_t{0}),
      m_changedStatesOwner(nullptr) {
    // The stages' own dirty words become 0 here, unlike those of the render states; ResetState is
    // what gives the stages their defaults and marks them.
    std::memset(m_stages, 0, sizeof(m_stages));
    // Gives every stage a fresh stamp, as m_stageStamps has no other initial value. The first
    // context made takes 1 to 8.
    for (uint32_t i = 0; i < kMaxStages; ++i) MarkStageChanged(i);
    std::memset(&m_vertexConstants, 0, sizeof(m_vertexConstants));
    std::memset(&m_fragmentConstants, 0, sizeof(m_fragmentConstants));
    std::memset(m_reservedWords, 0, sizeof(m_reservedWords));
    std::memset(m_reservedBlocks, 0, sizeof(m_reservedBlocks));
    // This must come before the next three assignments, as it carries over the colour and fog
    // range already in the block.
    ResetStateBlock(m_desired);
    m_desired.currentColor = 0;
    m_desired.fogRangeNear = 0.0f;
    m_desired.fogRangeFar = 0.0f;
    // The register range is emptied by hand, since EmptyRange covers only the slot part.
    m_vertexRanges.lowestRegister = kNoSlot;
    m_vertexRanges.registerEnd = 0;
    EmptyRange(m_vertexRanges.dirty);
    EmptyRange(m_fragmentRanges);
}

GFXDeviceContext::~GFXDeviceContext() {
    // The window goes first, while sCurrent can still name this context, because the release step
    // has to know whether it is the current one. A context that never got a display skips the
    // step.
    if (m_window.display != nullptr) ReleaseWindow_GL();
    // Keeps GetCurrent from returning a destroyed context; another context that is current stays
    // so.
    if (sCurrent == this) sCurrent = nullptr;
    ClearLights(true);
}

// --- Current context and driver dispatch ---

bool GFXDeviceContext::SetCurrent(GFXDeviceContext* context) {
    bool done;
    switch (sDriverKind) {
        case kGFXDriverOpenGL:
            done = SetCurrent_GL(context);
            break;
        // The NULL driver has nothing to make current, but sCurrent is still updated below, so
        // callers see the same bookkeeping.
        case kGFXDriverNULL:
            done = true;
            break;
        default:
            return false;
    }
    // Stored only on success, so after a failure GetCurrent still gives the previous context. A
    // null context that succeeds leaves none current.
    if (done) sCurrent = context;
    return done;
}

// --- Frame ---

void GFXDeviceContext::ResetState() {
    m_projectionMatrix = Matrix44();
    m_viewMatrix = Matrix44();
    m_worldMatrix = Matrix44();

    // The constant tables keep their values, but emptying the ranges below drops the record of
    // which slots were waiting to be sent. A caller has to set a constant again to have it marked.
    ResetProgramBindings();
    m_vertexRanges.lowestRegister = kNoSlot;
    m_vertexRanges.registerEnd = 0;
    EmptyRange(m_vertexRanges.dirty);
    EmptyRange(m_fragmentRanges);

    m_shadowPass = ShadowPassBlock();

    // Without a device there are no limits to read, so the count is 0 and the loop below resets no
    // stage.
    if (m_device == nullptr) {
        m_stageCount = 0;
    } else {
        const GFXDeviceCaps& caps = m_device->GetCaps();
        // Takes the larger of the two limits and caps it at the size of m_stages. With 4 texture
        // units and 16 image units, units is 16 and the stage count becomes 8; with 4 and 2 it is
        // 4.
        const uint32_t units = caps.maxTextureUnits > caps.maxFragmentProgramImageUnits
                                   ? caps.maxTextureUnits
                                   : caps.maxFragmentProgramImageUnits;
        m_stageCount = units < kMaxStages ? units : kMaxStages;
    }

    // Drops the pointers to the caller's instance arrays, so a later draw cannot use them after
    // the caller has let them go.
    ClearInstances();
    m_streams = VertexStreams();

    ResetStateBlock(m_desired);
    m_dirty0 = kAllDirty;
    m_dirty1 = kAllDirty;
    // The owner is left alone, but with all bits set AreStatesUnchangedFor fails for any non-empty
    // set of states until a caller takes its bits again.
    m_changedStates = ~uint64_t{0};
    // Relies on the stage count computed above. Stages at or beyond it keep their values and
    // stamps, and a later setter can bring them back into the count.
    for (uint32_t i = 0; i < m_stageCount; ++i) {
        ResetStage(m_stages[i]);
        MarkStageChanged(i);
    }

    std::memset(m_reservedWords, 0, sizeof(m_reservedWords));
    std::memset(m_reservedBlocks, 0, sizeof(m_reservedBlocks));
    // Keeps the storage, so refilling the lights after a reset need not allocate again.
    ClearLights(false);
}

void GFXDeviceContext::Flush() {
    // Runs before the early return because stages and constants have dirty marks of their own,
    // which the two render-state words do not show.
    if (sDriverKind == kGFXDriverOpenGL) Flush_GL();
    // Without a dirty bit the desired block already equals the applied one (a value that differs sets its bit).
    if ((m_dirty0 | m_dirty1) == 0) return;
    // The copy and the clearing follow the driver step, which needs the dirty words to know what
    // to send. Clearing them first would lose the changes.
    m_applied = m_desired;
    m_dirty0 = 0;
    m_dirty1 = 0;
}

// The bit is set before the driver step, so IsInScene is already true while it runs, and it is
// taken back if the step fails. With the NULL driver the bit is never set.
bool GFXDeviceContext::BeginScene() {
    if (IsInScene() || sDriverKind != kGFXDriverOpenGL) return false;
    m_flags |= kFlagInScene;
    if (BeginScene_GL()) return true;
    m_flags &= ~kFlagInScene;
    return false;
}

// Mirrors BeginScene: the bit is cleared first and set again when the driver step fails, so the
// scene still counts as open and the call can be repeated.
bool GFXDeviceContext::EndScene() {
    if (!IsInScene() || sDriverKind != kGFXDriverOpenGL) return false;
    m_flags &= ~kFlagInScene;
    if (EndScene_GL()) return true;
    m_flags |= kFlagInScene;
    return false;
}

// Colour and channel switches come as arguments, so the desired colorWriteMask is neither read nor
// changed here.
void GFXDeviceContext::Clear(bool clearColor, bool clearDepth, bool clearStencil, uint32_t color, bool writeRed,
                             bool writeGreen, bool writeBlue, bool writeAlpha) {
    if (sDriverKind != kGFXDriverOpenGL) return;
    Clear_GL(clearColor, clearDepth, clearStencil, color, writeRed, writeGreen, writeBlue, writeAlpha);
}

// With the NULL driver the result is false even though nothing went wrong, so false does not by
// itself mean a driver error.
bool GFXDeviceContext::FlushDriver(bool wait) {
    if (sDriverKind != kGFXDriverOpenGL) return false;
    return FlushDriver_GL(wait);
}

void GFXDeviceContext::SwapBuffers() {
    if (sDriverKind == kGFXDriverOpenGL) SwapBuffers_GL();
}

// --- Render states ---

float GFXDeviceContext::GetDesiredStateFloat(GFXRenderState state) const {
    // Copies the bits and does not convert the number: a stored word of 0x3F800000 reads as 1.0f.
    // ReadWord does not check the index, so state must be below kGFXStateCount.
    const uint32_t bits = ReadWord(m_desired, state);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool GFXDeviceContext::IsStateDirty(GFXRenderState state) const {
    // After a reset the words also have ones above the last state, so without this test an index
    // such as 60 would read as dirty. It also keeps the shift below 32.
    if (state >= kGFXStateCount) return false;
    // For example, kGFXStateTextureFactor is 37, so its bit is 37 - 32 = 5 of m_dirty1.
    return state < 32 ? (m_dirty0 >> state) & 1u : (m_dirty1 >> (state - 32)) & 1u;
}

// Works on the block alone and touches no dirty bits, so the caller must mark the states itself,
// as the constructor and ResetState do.
void GFXDeviceContext::ResetStateBlock(StateBlock& block) {
    // The current colour and the fog range are not reset: they keep what was set last.
    const uint32_t currentColor = block.currentColor;
    const float fogRangeNear = block.fogRangeNear;
    const float fogRangeFar = block.fogRangeFar;
    // Sets every field to 0, so the fields not named below end there: blending, depth test and
    // depth writes are off, and the viewport and scissor sizes are 0 until set.
    block = StateBlock();
    block.blendSource = kGFXBlendSourceAlpha;
    block.blendDestination = kGFXBlendInvSourceAlpha;
    block.alphaFunc = kGFXCompareGreater;
    // 1 + 2 + 4 + 8: all four channels are written.
    block.colorWriteMask = 15;
    block.fogColor = 0x000000FFu;
    block.stencilWriteMask = 0xFFFFFFFFu;
    block.stencilFunc = kGFXCompareAlways;
    block.stencilReadMask = 0xFFFFFFFFu;
    block.stencilFailOp = kGFXStencilKeep;
    block.stencilPassOp = kGFXStencilKeep;
    block.stencilDepthFailOp = kGFXStencilKeep;
    block.shadeMode = kGFXShadeFlat;
    block.cullSide = kGFXCullBack;
    block.fillMode = kGFXFillSolid;
    block.depthFunc = kGFXCompareLessEqual;
    block.currentColor = currentColor;
    block.lineWidth = 1.0f;
    block.materialDiffuse = 0x000000FFu;
    block.materialShininess = 64;
    block.textureFactor = 0x000000FFu;
    block.fogRangeNear = fogRangeNear;
    block.fogRangeFar = fogRangeFar;
    block.alphaBlendSource = kGFXBlendOne;
    block.alphaBlendDestination = kGFXBlendZero;
    block.depthBiasSlope = 1;
}

// --- Texture stages ---

void GFXDeviceContext::ResetStage(TextureStageState& stage) {
    // The target kind, planes and matrices keep their values.
    stage.texture = 0;
    // Forces each stage field to be sent at the next flush, whatever it held before. The stamp is
    // not touched here, because this function does not know the stage's index; ResetState follows
    // it with MarkStageChanged.
    stage.dirty = kAllDirty;
    stage.colorWordA = 15;
    stage.colorOp = kGFXTextureOpSelectArg1;
    stage.colorArg1 = kGFXTextureArgCurrent;
    stage.colorArg2 = kGFXTextureArgCurrent;
    stage.colorArg3 = kGFXTextureArgCurrent;
    stage.colorWordB = 7;
    stage.alphaWordA = 15;
    stage.alphaOp = kGFXTextureOpSelectArg1;
    stage.alphaArg1 = kGFXTextureArgCurrent;
    stage.alphaArg2 = kGFXTextureArgCurrent;
    stage.alphaArg3 = kGFXTextureArgCurrent;
    stage.alphaWordB = 7;
    stage.texGenMode = kGFXTexGenNone;
    stage.addressU = kGFXAddressWrap;
    stage.addressV = kGFXAddressWrap;
    stage.minFilter = kGFXFilterMinPoint;
    stage.magFilter = kGFXFilterMagPoint;
    stage.maxAnisotropy = 1;
    stage.lodBias = 0.0f;
    stage.textureMatrixEnable = 0;
    // Has no bit in the stage's dirty word, unlike most fields here; a change to it shows only in
    // the stage stamp.
    stage.depthCompareEnable = 0;
    stage.lastWord = 0;
}

// Compares all 64 bytes with the stored planes, so 0.0f and -0.0f count as different. Stages have
// no applied copy: a value changed and changed back before a flush leaves the bit set.
void GFXDeviceContext::SetStageTexGenPlanes(uint32_t stage, const float planes[4][4]) {
    if (stage >= kMaxStages) return;
    TextureStageState& s = m_stages[stage];
    if (std::memcmp(s.texGenPlanes, planes, sizeof(s.texGenPlanes)) != 0) {
        std::memcpy(s.texGenPlanes, planes, sizeof(s.texGenPlanes));
        s.dirty |= kGFXStageTexGenMode;
        MarkStageChanged(stage);
    }
    // Runs for equal values too, since setting a stage means the draw uses it. With a count of 2,
    // setting stage 5 makes it 6 and takes in stages 2 to 4 as well.
    RaiseStageCount(stage);
}

void GFXDeviceContext::SetStageTextureMatrix(uint32_t stage, const float matrix[16]) {
    if (stage >= kMaxStages) return;
    TextureStageState& s = m_stages[stage];
    if (std::memcmp(s.textureMatrix, matrix, sizeof(s.textureMatrix)) != 0) {
        std::memcpy(s.textureMatrix, matrix, sizeof(s.textureMatrix));
        // The matrix has no dirty bit of its own and borrows that of its switch. The switch keeps
        // its value, so a new matrix does not turn the texture matrix on.
        s.dirty |= kGFXStageTextureMatrixEnable;
        MarkStageChanged(stage);
    }
    RaiseStageCount(stage);
}

void GFXDeviceContext::SetStageDepthCompare(uint32_t stage, bool enable) {
    if (stage >= kMaxStages) return;
    // The comparison must come before the store below, or a change would never be seen. Only the
    // stamp records it.
    if (m_stages[stage].depthCompareEnable != (enable ? 1u : 0u)) MarkStageChanged(stage);
    m_stages[stage].depthCompareEnable = enable ? 1 : 0;
    RaiseStageCount(stage);
}

void GFXDeviceContext::SetStageBumpMatrix(uint32_t stage, const float matrix[4]) {
    if (stage >= kMaxStages) return;
    TextureStageState& s = m_stages[stage];
    if (std::memcmp(s.bumpMatrix, matrix, sizeof(s.bumpMatrix)) != 0) {
        std::memcpy(s.bumpMatrix, matrix, sizeof(s.bumpMatrix));
        // Borrows the bit of the colour operation, as the matrix is sent along with it.
        s.dirty |= kGFXStageColorOp;
        MarkStageChanged(stage);
    }
    RaiseStageCount(stage);
}

// --- GPU programs and their constants ---

void GFXDeviceContext::SetVertexProgram(uint32_t program, void* data, uint32_t reserved) {
    m_vertexProgram = program;
    m_vertexProgramData = data;
    m_vertexProgramReserved = reserved;
}

// The data pointer is stored and never freed here, so its owner must keep it valid while the
// program is bound.
void GFXDeviceContext::SetFragmentProgram(uint32_t program, void* data) {
    m_fragmentProgram = program;
    m_fragmentProgramData = data;
}

void GFXDeviceContext::ForgetPrograms() { ResetProgramBindings(); }

void GFXDeviceContext::ResetProgramBindings() {
    SetVertexProgram(0, nullptr, 0);
    SetFragmentProgram(0, nullptr);
}

// An empty range has its low end above its end, so a loop from lowestSlot to slotEnd runs zero
// times.
void GFXDeviceContext::EmptyRange(DirtySlots& range) {
    range.lowestSlot = kNoSlot;
    range.slotEnd = 0;
    std::memset(range.words, 0, sizeof(range.words));
}

// Slots 37 and then 10 give the range 10 to 38 (end excluded), with bit 5 of word 1 and bit 10 of
// word 0 set. The bits are needed because the range also spans slots that were not written. The
// slot is not checked, so callers must keep it below kConstantSlots.
void GFXDeviceContext::MarkSlot(DirtySlots& range, uint32_t slot) {
    if (slot < range.lowestSlot) range.lowestSlot = slot;
    if (slot + 1 > range.slotEnd) range.slotEnd = slot + 1;
    range.words[slot / 32] |= 1u << (slot % 32);
}

bool GFXDeviceContext::IsSlotDirty(const DirtySlots& range, uint32_t slot) {
    // The bound is tested first, so a slot past the table reads as clean and does not index beyond
    // the eight words.
    return slot < kConstantSlots && ((range.words[slot / 32] >> (slot % 32)) & 1u) != 0;
}

// Does no bounds check; both callers reject a bad slot before they get here.
void GFXDeviceContext::StoreConstant(ConstantTable& table, uint32_t slot, uint8_t reg, float x, float y, float z,
                                     float w) {
    float* value = table.values[slot];
    value[0] = x;
    value[1] = y;
    value[2] = z;
    value[3] = w;
    table.registers[slot] = reg;
}

void GFXDeviceContext::SetProgramConstant(uint32_t slot, uint8_t reg, float x, float y, float z, float w) {
    // A slot past the table would write outside the record.
    if (slot >= kConstantSlots) return;
    // There is no comparison with the old value, so setting the same constant twice marks the slot
    // again.
    StoreConstant(m_vertexConstants, slot, reg, x, y, z, w);
    if (reg < m_vertexRanges.lowestRegister) m_vertexRanges.lowestRegister = reg;
    // The sum is formed in 32 bits, so register 255 gives an end of 256 and does not wrap to 0.
    if (reg + 1u > m_vertexRanges.registerEnd) m_vertexRanges.registerEnd = reg + 1u;
    MarkSlot(m_vertexRanges.dirty, slot);
}

// The name index fits the byte, since the fragment list ends at 140. It is stored unchecked and
// does not decide which slot is written.
void GFXDeviceContext::SetFragmentProgramConstant(uint32_t slot, uint8_t nameIndex, float x, float y, float z,
                                                  float w) {
    if (slot >= kConstantSlots) return;
    StoreConstant(m_fragmentConstants, slot, nameIndex, x, y, z, w);
    MarkSlot(m_fragmentRanges, slot);
}

// The index is the position in the list: "uVPLight0Dir" is 40 and each light takes four places, so
// "uVPLight3Color" is 40 + 4 * 3 + 2 = 54.
int32_t GFXDeviceContext::GetVertexConstantIndex(const char* name) {
    return FindName(kVertexConstantNames, kVertexConstantNameCount, name);
}

int32_t GFXDeviceContext::GetFragmentConstantIndex(const char* name) {
    return FindName(kFragmentConstantNames, kFragmentConstantNameCount, name);
}

int32_t GFXDeviceContext::GetFragmentSamplerIndex(const char* name) {
    const int32_t index = FindName(kFragmentSamplerNames, kFragmentSamplerNameCount, name);
    // A missing name falls back to the first sampler, so the result always works as an index, and
    // a caller cannot tell that case from "uFPTexture0".
    return index < 0 ? 0 : index;
}

// --- Lights, instances ---

void GFXDeviceContext::ClearLights(bool freeMemory) {
    m_directionalLights.RemoveAll(freeMemory);
    m_pointLights.RemoveAll(freeMemory);
}

// Stores the pointers without copying, so both arrays must stay valid until ClearInstances,
// ResetState or the next SetInstances that succeeds. A count of 0 leaves earlier instances active;
// ClearInstances is the way to end them.
bool GFXDeviceContext::SetInstances(uint32_t count, const Matrix44* matrices, const uint32_t* queries) {
    if (count == 0) return false;
    m_instanceCount = count;
    m_instanceMatrices = matrices;
    m_instanceQueries = queries;
    return true;
}

void GFXDeviceContext::ClearInstances() {
    m_instanceCount = 0;
    m_instanceMatrices = nullptr;
    m_instanceQueries = nullptr;
}

// --- Draws: OpenGL only ---

void GFXDeviceContext::DrawArrays(uint32_t mode, uint32_t first, uint32_t count) {
    if (sDriverKind == kGFXDriverOpenGL) DrawArrays_GL(mode, first, count);
}

void GFXDeviceContext::DrawIndexed(uint32_t mode, uint32_t first, uint32_t count, uint32_t indexType,
                                   const void* indices, uint32_t minIndex, uint32_t maxIndex) {
    if (sDriverKind == kGFXDriverOpenGL) DrawIndexed_GL(mode, first, count, indexType, indices, minIndex, maxIndex);
}

// Differs from DrawIndexed in where the indices live: a buffer name is passed in place of a client
// pointer.
void GFXDeviceContext::DrawIndexedBuffer(uint32_t mode, uint32_t first, uint32_t count, uint32_t indexType,
                                         uint32_t indexBuffer, uint32_t minIndex, uint32_t maxIndex) {
    if (sDriverKind == kGFXDriverOpenGL) {
        DrawIndexedBuffer_GL(mode, first, count, indexType, indexBuffer, minIndex, maxIndex);
    }
}

void GFXDeviceContext::EnableVertexStreams() {
    if (sDriverKind == kGFXDriverOpenGL) EnableVertexStreams_GL();
}

void GFXDeviceContext::DisableVertexStreams() {
    if (sDriverKind == kGFXDriverOpenGL) DisableVertexStreams_GL();
}

// Hands over the programs last recorded by SetVertexProgram and SetFragmentProgram.
void GFXDeviceContext::BindPrograms() {
    if (sDriverKind == kGFXDriverOpenGL) BindPrograms_GL();
}

// The recorded names are not cleared at this level; ForgetPrograms does that.
void GFXDeviceContext::UnbindPrograms() {
    if (sDriverKind == kGFXDriverOpenGL) UnbindPrograms_GL();
}

}  // namespace EngineCore
}  // namespace Nalvora
