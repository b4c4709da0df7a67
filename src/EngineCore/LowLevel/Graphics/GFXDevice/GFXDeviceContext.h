// One window's render state: the desired and the applied render states with their dirty bits, eight texture
// stages, the three matrices, the bound GPU programs with their constant tables, the lights, the vertex
// streams and the draw instances.
//
// Render state is written, never sent: a setter stores the desired value and sets the field's dirty bit when
// the value differs from the applied one (a set bit stays set until the flush, so a value changed and changed
// back is still sent once). Flush hands the dirty part to the driver just before a draw, then records what was
// applied. One context exists per window render target, and one context at most is current (sCurrent).
//
// Driver operations test the driver kind of all contexts (sDriverKind): 1 forwards to the OpenGL side (the
// functions with the suffix _GL, in GL/), 12 (the NULL driver) does nothing, and the bookkeeping that follows
// a driver step (applied copy, dirty words cleared) runs either way.
//
// Memory contract: the driver's window set-up makes the context with Memory::New (general tag) and hands it to the
// window render target, which owns it and destroys it with itself (Memory::Delete). The constant tables are fixed
// arrays inside the record (nothing is allocated per draw); the two light arrays grow by the Array rule in category 0,
// keep their storage across ResetState and are freed by ClearLights(true) or the destructor. Main thread only; sCurrent
// and sDriverKind are plain globals without locks.
#pragma once

#include <cstdint>
#include <cstring>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"

namespace Nalvora {
namespace EngineCore {

class GFXDevice;

// --- Render-state codes (the values stored in the state block and the stage records) ---

enum GFXBlendFactor : uint32_t {
    kGFXBlendZero              = 0x10,
    kGFXBlendOne               = 0x20,
    kGFXBlendSourceColor       = 0x40,
    kGFXBlendDestinationColor  = 0x80,
    kGFXBlendSourceAlpha       = 0x100,
    kGFXBlendInvSourceAlpha    = 0x200,
    kGFXBlendInvSourceColor    = 0x400,
};

enum GFXCompareFunc : uint32_t {
    kGFXCompareLess         = 0x400,
    kGFXCompareLessEqual    = 0x800,
    kGFXCompareGreater      = 0x1000,
    kGFXCompareGreaterEqual = 0x2000,
    kGFXCompareNever        = 0x4000,
    kGFXCompareAlways       = 0x8000,
    kGFXCompareEqual        = 0x10000,
    kGFXCompareNotEqual     = 0x20000,
};

enum GFXStencilOp : uint32_t {
    kGFXStencilKeep      = 0x40000,
    kGFXStencilZero      = 0x80000,
    kGFXStencilReplace   = 0x100000,
    kGFXStencilIncrement = 0x200000,
    kGFXStencilDecrement = 0x400000,
    kGFXStencilInvert    = 0x800000,
};

enum GFXShadeMode : uint32_t {
    kGFXShadeFlat   = 0x4000000,
    kGFXShadeSmooth = 0x8000000,
};

enum GFXCullSide : uint32_t {
    kGFXCullFront = 0x1000000,
    kGFXCullBack  = 0x2000000,
};

enum GFXFillMode : uint32_t {
    kGFXFillSolid     = 0x100,
    kGFXFillWireframe = 0x200,
    kGFXFillPoints    = 0x800,
};

enum GFXTextureAddress : uint32_t {
    kGFXAddressWrap   = 19,
    kGFXAddressMirror = 20,
    kGFXAddressClamp  = 21,
    kGFXAddressBorder = 22,
};

// Minification filters 23..28, magnification filters 29 and 30.
enum GFXTextureFilter : uint32_t {
    kGFXFilterMinPoint             = 23,
    kGFXFilterMinPointMipPoint     = 24,
    kGFXFilterMinPointMipLinear    = 25,
    kGFXFilterMinLinear            = 26,
    kGFXFilterMinLinearMipPoint    = 27,
    kGFXFilterMinLinearMipLinear   = 28,
    kGFXFilterMagPoint             = 29,
    kGFXFilterMagLinear            = 30,
};

enum GFXTexGenMode : uint32_t {
    kGFXTexGenNone         = 31,
    kGFXTexGenSphereMap    = 32,
    kGFXTexGenObjectLinear = 35,
    kGFXTexGenEyeLinear    = 36,
};

// The alpha operation uses modulate, add and select only.
enum GFXTextureOp : uint32_t {
    kGFXTextureOpModulate    = 0,
    kGFXTextureOpModulate2X  = 1,
    kGFXTextureOpAdd         = 2,
    kGFXTextureOpInterpolate = 3,
    kGFXTextureOpSelectArg1  = 4,
    kGFXTextureOpBumpEnvMap  = 5,
};

enum GFXTextureArg : uint32_t {
    kGFXTextureArgDiffuse       = 6,   // vertex colour
    kGFXTextureArgCurrent       = 7,   // result of the previous stage
    kGFXTextureArgFactor        = 8,   // the state block's texture factor
    kGFXTextureArgTexture       = 9,   // this stage's texture
    kGFXTextureArgStage0Texture = 10,
    kGFXTextureArgStage1Texture = 11,
};

// Fields of the state block by index; the index is also the dirty bit (bit k of dirty0 for k < 32, bit k - 32
// of dirty1 above).
enum GFXRenderState : uint32_t {
    kGFXStateBlendEnable = 0,
    kGFXStateBlendSource,
    kGFXStateBlendDestination,
    kGFXStateAlphaTestEnable,
    kGFXStateAlphaFunc,
    kGFXStateAlphaRef,  // float
    kGFXStateColorMaterialEnable,
    kGFXStateColorWriteMask,
    kGFXStateCullEnable,
    kGFXStateDepthTestEnable,
    kGFXStateDepthWriteEnable,
    kGFXStateFogEnable,
    kGFXStateFogColor,
    kGFXStateFogDensity,  // float
    kGFXStateLightingEnable,
    kGFXStateNormalizeEnable,
    kGFXStatePolygonOffsetEnable,
    kGFXStateStencilTestEnable,
    kGFXStateStencilWriteMask,
    kGFXStateStencilFunc,
    kGFXStateStencilRef,
    kGFXStateStencilReadMask,
    kGFXStateStencilFailOp,
    kGFXStateStencilPassOp,
    kGFXStateStencilDepthFailOp,
    kGFXStateShadeMode,
    kGFXStateCullSide,
    kGFXStateFillMode,
    kGFXStateDepthFunc,
    kGFXStateDepthBias,  // float
    kGFXStateCurrentColor,
    kGFXStateLineWidth,  // float
    kGFXStateMaterialEmissive,
    kGFXStateMaterialAmbient,
    kGFXStateMaterialDiffuse,
    kGFXStateMaterialSpecular,
    kGFXStateMaterialShininess,
    kGFXStateTextureFactor,
    kGFXStateLineSmoothEnable,
    kGFXStateFogRangeNear,  // float
    kGFXStateFogRangeFar,   // float
    kGFXStateViewportX,
    kGFXStateViewportY,
    kGFXStateViewportWidth,
    kGFXStateViewportHeight,
    kGFXStateSeparateAlphaBlendEnable,
    kGFXStateAlphaBlendSource,
    kGFXStateAlphaBlendDestination,
    kGFXStateDepthBiasSlope,
    kGFXStateScissorX,
    kGFXStateScissorY,
    kGFXStateScissorWidth,
    kGFXStateScissorHeight,
    kGFXStateCount,
};

// Fields of a texture stage that carry a stage dirty bit; the value is that bit.
enum GFXStageState : uint32_t {
    kGFXStageColorOp             = 0x2,
    kGFXStageColorArg1           = 0x4,
    kGFXStageColorArg2           = 0x8,
    kGFXStageColorArg3           = 0x10,
    kGFXStageAlphaOp             = 0x80,
    kGFXStageAlphaArg1           = 0x100,
    kGFXStageAlphaArg2           = 0x200,
    kGFXStageAlphaArg3           = 0x400,
    kGFXStageTexGenMode          = 0x1000,
    kGFXStageAddressU            = 0x2000,
    kGFXStageAddressV            = 0x4000,
    kGFXStageMinFilter           = 0x8000,
    kGFXStageMagFilter           = 0x10000,
    kGFXStageMaxAnisotropy       = 0x20000,
    kGFXStageLodBias             = 0x40000,  // float
    kGFXStageTextureMatrixEnable = 0x80000,
};

// Vertex stream slots and their bits in the presence and relative-offset masks.
enum GFXVertexStream : uint32_t {
    kGFXStreamPosition = 0,
    kGFXStreamNormal,
    kGFXStreamColor,
    kGFXStreamTexCoord,
    kGFXStreamSecondTexCoord,
    kGFXStreamStage0TexCoord,
    kGFXStreamAttribute1,
    kGFXStreamAttribute5,
    kGFXStreamAttribute6,
    kGFXStreamCount,
};

class GFXDeviceContext {
public:
    static constexpr uint32_t kMaxStages = 8;
    static constexpr uint32_t kConstantSlots = 256;
    static constexpr uint32_t kVertexConstantNameCount = 73;
    static constexpr uint32_t kFragmentConstantNameCount = 141;
    static constexpr uint32_t kFragmentSamplerNameCount = 8;

    // The 53 render states in index order (GFXRenderState); float fields are marked. Every field is 32 bits,
    // so a field is also reachable as word `index` of the block.
    struct StateBlock {
        uint32_t blendEnable;
        uint32_t blendSource;
        uint32_t blendDestination;
        uint32_t alphaTestEnable;
        uint32_t alphaFunc;
        float alphaRef;
        uint32_t colorMaterialEnable;
        uint32_t colorWriteMask;  // bit 0 red, 1 green, 2 blue, 3 alpha
        uint32_t cullEnable;
        uint32_t depthTestEnable;
        uint32_t depthWriteEnable;
        uint32_t fogEnable;
        uint32_t fogColor;
        float fogDensity;
        uint32_t lightingEnable;
        uint32_t normalizeEnable;
        uint32_t polygonOffsetEnable;
        uint32_t stencilTestEnable;
        uint32_t stencilWriteMask;
        uint32_t stencilFunc;
        uint32_t stencilRef;
        uint32_t stencilReadMask;
        uint32_t stencilFailOp;
        uint32_t stencilPassOp;
        uint32_t stencilDepthFailOp;
        uint32_t shadeMode;
        uint32_t cullSide;
        uint32_t fillMode;
        uint32_t depthFunc;
        float depthBias;
        uint32_t currentColor;  // used when no colour stream is bound
        float lineWidth;
        uint32_t materialEmissive;
        uint32_t materialAmbient;
        uint32_t materialDiffuse;
        uint32_t materialSpecular;
        uint32_t materialShininess;
        uint32_t textureFactor;
        uint32_t lineSmoothEnable;
        float fogRangeNear;
        float fogRangeFar;
        uint32_t viewportX;
        uint32_t viewportY;
        uint32_t viewportWidth;
        uint32_t viewportHeight;
        uint32_t separateAlphaBlendEnable;
        uint32_t alphaBlendSource;
        uint32_t alphaBlendDestination;
        uint32_t depthBiasSlope;  // non-zero: the bias is also the slope factor
        uint32_t scissorX;
        uint32_t scissorY;
        uint32_t scissorWidth;
        uint32_t scissorHeight;
    };

    // One texture stage. The words marked unused are kept with their reset values; no driver applies them.
    struct TextureStageState {
        uint32_t texture;     // GL texture name, 0: none
        uint8_t targetFlags;  // bit 0 rectangle, bit 1 volume, bit 2 cube; 0 plain 2D
        float texGenPlanes[4][4];  // S, T, R, Q
        float textureMatrix[16];
        float bumpMatrix[4];  // 2x2
        uint32_t dirty;       // GFXStageState bits
        uint32_t colorWordA;  // unused
        uint32_t colorOp;
        uint32_t colorArg1;
        uint32_t colorArg2;
        uint32_t colorArg3;
        uint32_t colorWordB;  // unused
        uint32_t alphaWordA;  // unused
        uint32_t alphaOp;
        uint32_t alphaArg1;
        uint32_t alphaArg2;
        uint32_t alphaArg3;
        uint32_t alphaWordB;  // unused
        uint32_t texGenMode;
        uint32_t addressU;
        uint32_t addressV;
        uint32_t minFilter;
        uint32_t magFilter;
        uint32_t maxAnisotropy;
        float lodBias;
        uint32_t textureMatrixEnable;
        uint32_t depthCompareEnable;
        uint32_t lastWord;  // unused
    };

    // Packed colour (its red, green and blue bytes) and a direction, sent with w = 0.
    struct DirectionalLight {
        uint32_t color;
        float direction[3];
    };
    // Packed colour, a position sent with w = 1, and the attenuation used as both the linear and the quadratic
    // factor.
    struct PointLight {
        uint32_t color;
        float position[3];
        float attenuation;
    };

    // What the window render target fills in: the GLX and X objects of the window and the surface size. The
    // context owns what the OpenGL window creation made (display connection, GLX contexts, full-screen window,
    // and the windowed window with its colormap unless the caller gave its own): its destruction releases them.
    struct WindowBinding {
        void* glxContext;           // made current by SetCurrent
        void* display;              // X display connection
        unsigned long window;       // X window
        unsigned long fullscreenWindow;  // used by the full-screen switches only
        unsigned long drawable;     // make-current and buffer swaps
        void* mainContext;          // the window's GLX contexts: the windowed one, and the full-screen one sharing
        void* sharedContext;        // objects with it, made at the first switch to full screen (null until then)
        uint16_t width;
        uint16_t height;
        uint32_t reserved;
        unsigned long ownedWindow;  // the windowed window when the creation made it, else 0
        unsigned long colormap;     // the windowed window's colormap, or 0
        void* visualInfo;           // the XVisualInfo both contexts are made for, freed with the binding
    };

    // The vertex streams of the next draw: a client pointer or a GPU buffer per slot, masks of the slots
    // present and of those whose offset is relative to the base offset (bit 1 << GFXVertexStream), strides and
    // byte offsets, and the vertices the draw may index: the fewest that a present stream holds from its first
    // (0 with no stream present).
    struct VertexStreams {
        const void* pointers[kGFXStreamCount];
        uint32_t buffers[kGFXStreamCount];
        uint16_t presentMask;
        uint16_t relativeMask;
        uint32_t strides[kGFXStreamCount];
        uint32_t offsets[kGFXStreamCount];
        uint32_t vertexLimit;
        uint32_t baseOffset;
    };

    // Zeroes the record, then: every desired state at its reset value (current colour and fog range 0), both
    // dirty words all ones, identity matrices, empty constant ranges, no lights, no window. The stages stay zero
    // until the first ResetState.
    GFXDeviceContext();
    // Stops being current when it is; releases the window-system objects it owns; frees the light arrays.
    ~GFXDeviceContext();
    GFXDeviceContext(const GFXDeviceContext&) = delete;
    GFXDeviceContext& operator=(const GFXDeviceContext&) = delete;

    // --- The current context and the driver of all contexts ---
    static GFXDeviceContext* GetCurrent() { return sCurrent; }
    // OpenGL: makes the context's GLX context current (SetCurrent_GL); NULL driver: true; any other driver:
    // false. On success the context (or none) becomes current. Callers log "GFXDeviceContext::SetCurrent
    // failed" on false.
    static bool SetCurrent(GFXDeviceContext* context);
    static uint32_t GetDriverKind() { return sDriverKind; }
    // Set by the creation of a window render target: 1 OpenGL, 12 NULL.
    static void SetDriverKind(uint32_t kind) { sDriverKind = kind; }

    // --- Owner and window ---
    GFXDevice* GetDevice() const { return m_device; }
    void SetDevice(GFXDevice* device) { m_device = device; }
    WindowBinding& GetWindowBinding() { return m_window; }
    const WindowBinding& GetWindowBinding() const { return m_window; }

    // --- Frame ---
    // Back to the default state: identity matrices, no programs (constant values kept), no instances or
    // streams, every desired state at its reset value with both dirty words all ones, the first stageCount
    // stages at their defaults and all dirty, no lights (storage kept). The applied block is not touched, so
    // a flush right after still compares against what the driver holds.
    void ResetState();
    // OpenGL: sends the dirty part (Flush_GL). Then applied = desired and both dirty words are cleared.
    void Flush();
    // False when already in a scene or when the driver is not OpenGL; otherwise the in-scene bit is set.
    bool BeginScene();
    // False when not in a scene or when the driver is not OpenGL; otherwise the in-scene bit is cleared.
    bool EndScene();
    bool IsInScene() const { return (m_flags & kFlagInScene) != 0; }
    // OpenGL only: clears the chosen buffers with the colour and channel enables.
    void Clear(bool clearColor, bool clearDepth, bool clearStencil, uint32_t color, bool writeRed, bool writeGreen,
               bool writeBlue, bool writeAlpha);
    // OpenGL only: finishes (wait) or flushes the queued drawing; true when the request was passed on.
    bool FlushDriver(bool wait);
    // OpenGL only.
    void SwapBuffers();

    // --- Render states ---
    // Writes the desired value and marks it dirty when it differs (bit for bit) from the applied one.
    void SetState(GFXRenderState state, uint32_t value);
    void SetStateFloat(GFXRenderState state, float value);
    uint32_t GetDesiredState(GFXRenderState state) const { return ReadWord(m_desired, state); }
    uint32_t GetAppliedState(GFXRenderState state) const { return ReadWord(m_applied, state); }
    float GetDesiredStateFloat(GFXRenderState state) const;
    bool IsStateDirty(GFXRenderState state) const;
    uint32_t GetDirtyWord(uint32_t index) const { return index == 0 ? m_dirty0 : m_dirty1; }
    // Changes since a caller's last writes: bit 1 << state is set when the desired value of the state changes (a
    // setter storing another value, ResetState, the construction) and when its dirty bit is cleared without the
    // applied value taking the desired one; a flush sets none. A caller that wrote states takes their bits (and
    // the bits become its own); while they stay clear and no other caller took bits since, writing the same
    // values again would change neither a value nor a dirty bit.
    void TakeChangedStates(const void* owner, uint64_t states) {
        m_changedStatesOwner = owner;
        m_changedStates &= ~states;
    }
    bool AreStatesUnchangedFor(const void* owner, uint64_t states) const {
        return m_changedStatesOwner == owner && (m_changedStates & states) == 0;
    }
    const StateBlock& GetDesired() const { return m_desired; }
    const StateBlock& GetApplied() const { return m_applied; }

    // --- Texture stages (stage below kMaxStages) ---
    // Writes the field and sets its stage dirty bit when the value differs; raises the stage count to
    // stage + 1.
    void SetStageState(uint32_t stage, GFXStageState field, uint32_t value);
    void SetStageStateFloat(uint32_t stage, GFXStageState field, float value);
    // The texture name and target kind of a stage (applied at every flush of the stage); raises the stage count.
    void SetStageTexture(uint32_t stage, uint32_t texture, uint8_t targetFlags);
    // The S, T, R and Q planes of texture generation; new values mark the stage's generation dirty, so that the
    // flush sends them again. Raises the stage count.
    void SetStageTexGenPlanes(uint32_t stage, const float planes[4][4]);
    // The texture matrix (16 floats, column by column; kGFXStageTextureMatrixEnable switches it); a new matrix
    // marks the enable dirty, so that the flush loads it again. Raises the stage count.
    void SetStageTextureMatrix(uint32_t stage, const float matrix[16]);
    // The 2 x 2 matrix of the bump environment operation; a new matrix marks the colour operation dirty, which
    // sends it. Raises the stage count.
    void SetStageBumpMatrix(uint32_t stage, const float matrix[4]);
    // Depth comparison of the stage's depth texture (R against the texture, LEQUAL, intensity result), applied
    // at every flush of a stage with a texture where the driver compares depth. Raises the stage count.
    void SetStageDepthCompare(uint32_t stage, bool enable);
    const TextureStageState& GetStage(uint32_t stage) const { return m_stages[stage]; }
    uint32_t GetStageCount() const { return m_stageCount; }
    // A number that changes whenever a field of the stage changes value (setters, ResetState); numbers are
    // never reused, across contexts too. Clearing dirty bits at a flush does not change it.
    uint64_t GetStageStamp(uint32_t stage) const { return m_stageStamps[stage]; }
    // Raises the stage count as a setter does, for a caller that knows its writes would change nothing.
    void UseStage(uint32_t stage) {
        if (stage < kMaxStages) RaiseStageCount(stage);
    }

    // --- GPU programs: the bound program's name and the words copied from its cache record ---
    void SetVertexProgram(uint32_t program, void* data, uint32_t reserved);
    void SetFragmentProgram(uint32_t program, void* data);
    uint32_t GetVertexProgram() const { return m_vertexProgram; }
    uint32_t GetFragmentProgram() const { return m_fragmentProgram; }
    // Forgets both bound programs without telling the driver.
    void ForgetPrograms();

    // --- Program constants (slot below kConstantSlots) ---
    // Vertex table: stores (x, y, z, w) and the register byte, widens the register range and the dirty slot
    // range, sets the slot's dirty bit.
    void SetProgramConstant(uint32_t slot, uint8_t reg, float x, float y, float z, float w);
    // Fragment table: the same without a register range (the byte records the parameter's name index).
    void SetFragmentProgramConstant(uint32_t slot, uint8_t nameIndex, float x, float y, float z, float w);
    const float* GetProgramConstant(uint32_t slot) const { return m_vertexConstants.values[slot]; }
    const float* GetFragmentProgramConstant(uint32_t slot) const { return m_fragmentConstants.values[slot]; }
    // The register byte of a vertex slot, the parameter name index of a fragment slot.
    uint8_t GetProgramConstantRegister(uint32_t slot) const { return m_vertexConstants.registers[slot]; }
    uint8_t GetFragmentProgramConstantName(uint32_t slot) const { return m_fragmentConstants.registers[slot]; }
    // Empty ranges read lowest 0xFFFFFFFF and end 0.
    uint32_t GetVertexRegisterLow() const { return m_vertexRanges.lowestRegister; }
    uint32_t GetVertexRegisterEnd() const { return m_vertexRanges.registerEnd; }
    uint32_t GetVertexDirtySlotLow() const { return m_vertexRanges.dirty.lowestSlot; }
    uint32_t GetVertexDirtySlotEnd() const { return m_vertexRanges.dirty.slotEnd; }
    uint32_t GetFragmentDirtySlotLow() const { return m_fragmentRanges.lowestSlot; }
    uint32_t GetFragmentDirtySlotEnd() const { return m_fragmentRanges.slotEnd; }
    bool IsVertexConstantDirty(uint32_t slot) const { return IsSlotDirty(m_vertexRanges.dirty, slot); }
    bool IsFragmentConstantDirty(uint32_t slot) const { return IsSlotDirty(m_fragmentRanges, slot); }

    // --- Names of the program parameters, for drivers that bind them by name (exact comparison, first match) ---
    // -1 when absent.
    static int32_t GetVertexConstantIndex(const char* name);
    static int32_t GetFragmentConstantIndex(const char* name);
    // 0..7; 0 also when absent.
    static int32_t GetFragmentSamplerIndex(const char* name);

    // --- Lights (filled per draw by the draw set-up) ---
    Array<DirectionalLight>& GetDirectionalLights() { return m_directionalLights; }
    Array<PointLight>& GetPointLights() { return m_pointLights; }
    // Counts to 0; with freeMemory the storage goes too.
    void ClearLights(bool freeMemory);

    // --- Matrices (16 floats each, in the order the driver loads them) ---
    Matrix44& GetProjectionMatrix() { return m_projectionMatrix; }
    Matrix44& GetViewMatrix() { return m_viewMatrix; }
    Matrix44& GetWorldMatrix() { return m_worldMatrix; }

    // --- Vertex streams ---
    VertexStreams& GetVertexStreams() { return m_streams; }

    // --- Instancing: while the count is not 0 every draw is repeated per instance ---
    // False, changing nothing, for a count of 0; otherwise stores the three values.
    bool SetInstances(uint32_t count, const Matrix44* matrices, const uint32_t* queries);
    void ClearInstances();
    uint32_t GetInstanceCount() const { return m_instanceCount; }
    const Matrix44* GetInstanceMatrices() const { return m_instanceMatrices; }
    const uint32_t* GetInstanceQueries() const { return m_instanceQueries; }

    // --- Draws (OpenGL only; mode and index type are GL enumerants) ---
    void DrawArrays(uint32_t mode, uint32_t first, uint32_t count);
    void DrawIndexed(uint32_t mode, uint32_t first, uint32_t count, uint32_t indexType, const void* indices,
                     uint32_t minIndex, uint32_t maxIndex);
    void DrawIndexedBuffer(uint32_t mode, uint32_t first, uint32_t count, uint32_t indexType, uint32_t indexBuffer,
                           uint32_t minIndex, uint32_t maxIndex);
    // The separate stream and program steps of the draws (OpenGL only).
    void EnableVertexStreams();
    void DisableVertexStreams();
    void BindPrograms();
    void UnbindPrograms();

private:
    static constexpr uint32_t kFlagInScene = 0x1;

    struct ConstantTable {
        float values[kConstantSlots][4];
        uint8_t registers[kConstantSlots];
    };
    // Dirty slots: [lowestSlot, slotEnd) and one bit per slot (slot s is bit s % 32 of word s / 32).
    struct DirtySlots {
        uint32_t lowestSlot;
        uint32_t slotEnd;
        uint32_t words[kConstantSlots / 32];
    };
    struct VertexConstantRanges {
        uint32_t lowestRegister;
        uint32_t registerEnd;
        DirtySlots dirty;
    };
    // Written by the renderer's shadow passes; no driver step reads it.
    struct ShadowPassBlock {
        uint32_t word;
        uint16_t halfWord;
        uint32_t words[4];
    };

    static uint32_t ReadWord(const StateBlock& block, GFXRenderState state);
    static void WriteWord(StateBlock& block, GFXRenderState state, uint32_t value);
    static void ResetStateBlock(StateBlock& block);
    static void ResetStage(TextureStageState& stage);
    static void StoreConstant(ConstantTable& table, uint32_t slot, uint8_t reg, float x, float y, float z, float w);
    static void EmptyRange(DirtySlots& range);
    static void MarkSlot(DirtySlots& range, uint32_t slot);
    static bool IsSlotDirty(const DirtySlots& range, uint32_t slot);
    uint32_t* StageField(uint32_t stage, GFXStageState field);
    void RaiseStageCount(uint32_t stage);
    void MarkStageChanged(uint32_t stage) { m_stageStamps[stage] = ++sStageStamp; }
    void ResetProgramBindings();

    // --- OpenGL side (GL/) ---
    static bool SetCurrent_GL(GFXDeviceContext* context);
    // Makes nothing current when this context is, then destroys the GLX contexts and windows it owns and
    // closes its display connection; X errors on the way are caught. After the connection was lost (OnDisplayLost)
    // it only forgets them.
    void ReleaseWindow_GL();
    void Flush_GL();
    void Clear_GL(bool clearColor, bool clearDepth, bool clearStencil, uint32_t color, bool writeRed, bool writeGreen,
                  bool writeBlue, bool writeAlpha);
    bool FlushDriver_GL(bool wait);
    void SwapBuffers_GL();
    bool BeginScene_GL();
    bool EndScene_GL();
    void DrawArrays_GL(uint32_t mode, uint32_t first, uint32_t count);
    void DrawIndexed_GL(uint32_t mode, uint32_t first, uint32_t count, uint32_t indexType, const void* indices,
                        uint32_t minIndex, uint32_t maxIndex);
    void DrawIndexedBuffer_GL(uint32_t mode, uint32_t first, uint32_t count, uint32_t indexType,
                              uint32_t indexBuffer, uint32_t minIndex, uint32_t maxIndex);
    void EnableVertexStreams_GL();
    void DisableVertexStreams_GL();
    void BindPrograms_GL();
    void UnbindPrograms_GL();
    // Streams and programs around the draw, which runs once or once per instance (with its query).
    template <typename Draw>
    void DrawInstances_GL(const Draw& draw);
    // glDrawRangeElementsEXT where the index type and the driver's limits allow it, else glDrawElements.
    void DrawElements_GL(uint32_t mode, uint32_t count, uint32_t indexType, const void* pointer, uint32_t minIndex,
                         uint32_t maxIndex) const;
    // Texture units that take coordinate streams (at most 8), and whether they can be selected.
    uint32_t GetStreamUnitCount() const;
    bool HasStreamMultitexture() const;

    static GFXDeviceContext* sCurrent;
    static uint32_t sDriverKind;
    // The last stage stamp handed out.
    static uint64_t sStageStamp;

    GFXDevice* m_device;
    WindowBinding m_window;
    uint32_t m_flags;
    // Bound vertex program: GL name (0: none) and the two words copied from its cache record.
    uint32_t m_vertexProgram;
    void* m_vertexProgramData;
    uint32_t m_vertexProgramReserved;
    VertexConstantRanges m_vertexRanges;
    // Bound fragment program: GL name and the word copied from its cache record.
    uint32_t m_fragmentProgram;
    void* m_fragmentProgramData;
    DirtySlots m_fragmentRanges;
    ShadowPassBlock m_shadowPass;
    uint32_t m_stageCount;
    VertexStreams m_streams;
    uint32_t m_dirty0;
    uint32_t m_dirty1;
    StateBlock m_desired;
    StateBlock m_applied;
    TextureStageState m_stages[kMaxStages];
    ConstantTable m_vertexConstants;
    ConstantTable m_fragmentConstants;
    Array<DirectionalLight> m_directionalLights;
    Array<PointLight> m_pointLights;
    Matrix44 m_projectionMatrix;
    Matrix44 m_viewMatrix;
    Matrix44 m_worldMatrix;
    const Matrix44* m_instanceMatrices;
    const uint32_t* m_instanceQueries;
    uint32_t m_instanceCount;
    uint32_t m_reservedWords[5];
    uint8_t m_reservedBlocks[3][64];
    uint64_t m_stageStamps[kMaxStages];
    uint64_t m_changedStates;
    const void* m_changedStatesOwner;
};

static_assert(sizeof(GFXDeviceContext::StateBlock) == kGFXStateCount * sizeof(uint32_t), "one word per render state");

// --- The setters a draw's set-up calls dozens of times per pass, inline ---

inline uint32_t GFXDeviceContext::ReadWord(const StateBlock& block, GFXRenderState state) {
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const char*>(&block) + sizeof(uint32_t) * state, sizeof(value));
    return value;
}

inline void GFXDeviceContext::WriteWord(StateBlock& block, GFXRenderState state, uint32_t value) {
    std::memcpy(reinterpret_cast<char*>(&block) + sizeof(uint32_t) * state, &value, sizeof(value));
}

inline void GFXDeviceContext::SetState(GFXRenderState state, uint32_t value) {
    if (state >= kGFXStateCount) return;
    if (value != ReadWord(m_desired, state)) m_changedStates |= uint64_t{1} << state;
    WriteWord(m_desired, state, value);
    if (value == ReadWord(m_applied, state)) return;
    if (state < 32) {
        m_dirty0 |= 1u << state;
    } else {
        m_dirty1 |= 1u << (state - 32);
    }
}

inline void GFXDeviceContext::SetStateFloat(GFXRenderState state, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    SetState(state, bits);
}

inline uint32_t* GFXDeviceContext::StageField(uint32_t stage, GFXStageState field) {
    TextureStageState& s = m_stages[stage];
    switch (field) {
        case kGFXStageColorOp: return &s.colorOp;
        case kGFXStageColorArg1: return &s.colorArg1;
        case kGFXStageColorArg2: return &s.colorArg2;
        case kGFXStageColorArg3: return &s.colorArg3;
        case kGFXStageAlphaOp: return &s.alphaOp;
        case kGFXStageAlphaArg1: return &s.alphaArg1;
        case kGFXStageAlphaArg2: return &s.alphaArg2;
        case kGFXStageAlphaArg3: return &s.alphaArg3;
        case kGFXStageTexGenMode: return &s.texGenMode;
        case kGFXStageAddressU: return &s.addressU;
        case kGFXStageAddressV: return &s.addressV;
        case kGFXStageMinFilter: return &s.minFilter;
        case kGFXStageMagFilter: return &s.magFilter;
        case kGFXStageMaxAnisotropy: return &s.maxAnisotropy;
        case kGFXStageLodBias: return reinterpret_cast<uint32_t*>(&s.lodBias);
        case kGFXStageTextureMatrixEnable: return &s.textureMatrixEnable;
    }
    return nullptr;
}

inline void GFXDeviceContext::RaiseStageCount(uint32_t stage) {
    if (stage + 1 > m_stageCount) m_stageCount = stage + 1;
}

inline void GFXDeviceContext::SetStageState(uint32_t stage, GFXStageState field, uint32_t value) {
    if (stage >= kMaxStages) return;
    uint32_t* target = StageField(stage, field);
    if (target == nullptr) return;
    uint32_t current;
    std::memcpy(&current, target, sizeof(current));
    if (current != value) {
        std::memcpy(target, &value, sizeof(value));
        m_stages[stage].dirty |= field;
        MarkStageChanged(stage);
    }
    RaiseStageCount(stage);
}

inline void GFXDeviceContext::SetStageStateFloat(uint32_t stage, GFXStageState field, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    SetStageState(stage, field, bits);
}

inline void GFXDeviceContext::SetStageTexture(uint32_t stage, uint32_t texture, uint8_t targetFlags) {
    if (stage >= kMaxStages) return;
    m_stages[stage].texture = texture;
    m_stages[stage].targetFlags = targetFlags;
    MarkStageChanged(stage);
    RaiseStageCount(stage);
}

}  // namespace EngineCore
}  // namespace Nalvora
