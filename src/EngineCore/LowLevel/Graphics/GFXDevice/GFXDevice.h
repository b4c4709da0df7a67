// The engine's one graphic device: the driver it runs on and that driver's capabilities, the shared utility
// objects and sorted caches of the GPU side (generated buffers, GPU programs, frame buffer records, lists of
// live GPU objects), the per-frame transform, light and draw state that the draw set-up reads, and the frame
// statistics.
//
// Every operation that needs the graphics API is a thin forwarder: it tests the driver kind and calls the
// OpenGL side (suffix _GL, in GL/) or the NULL driver's step (suffix _NULL, in NULL/); any other kind, and the
// NULL driver where it has no step, gets the fixed result the operation documents. The draw set-up operations
// that carry the device's state into the current GFXDeviceContext live in GFXDevice_VertexSetup.cpp (vertex side,
// skinning, viewport), GFXDevice_MaterialSetup.cpp (program path), GFXDevice_FixedFunction.cpp (texture
// combiners) and GFXDevice_LightPasses.cpp (the per-pass loop of a lit draw).
// Operations that the engine calls are documented here; those that only the device's own sources (and its
// tests) call are documented at their definitions.
//
// Memory contract: the Kernel creates the device with Memory::Alloc and placement new and destroys it at
// shut-down; the construction touches no graphics API. The device holds one reference on each retained object
// (render targets, per-draw buffers, material and maps, the default font, utility textures, materials and
// buffers) and releases it when the slot changes, at Shutdown or at destruction. Its tables and arrays allocate
// in category 0 on first use, grow by the Array rule and are freed by the destructor (emptying keeps their
// storage unless stated). Main thread only; nothing is locked.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Core/Base/Array.h"
#include "EngineCore/LowLevel/Core/Base/Buffer.h"
#include "EngineCore/LowLevel/Core/Text/HashTable.h"
#include "EngineCore/LowLevel/Core/Math/MathTypes.h"
#include "EngineCore/LowLevel/Core/Math/Matrix44.h"
#include "EngineCore/LowLevel/Core/Math/Quaternion.h"
#include "EngineCore/LowLevel/Core/Text/String.h"
#include "EngineCore/LowLevel/Core/Base/Thread.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice_PassMemo.h"

struct _XDisplay;

namespace Nalvora {
namespace EngineCore {

struct GFXDeviceCaps;
class GFXCurve;
class GFXDeviceContext;
class GFXFont;
class GFXIndexBuffer;
class GFXMesh;
class GFXPolygonTrailInstance;
class GFXRenderTarget;
class GFXTexture;
class GFXVertexBuffer;
class GFXXErrorTrap;
class PakFile;
class RefCounter;

enum GFXDriverKind : uint8_t {
    kGFXDriverNone   = 0,   // before Initialize, and after a failed driver choice
    kGFXDriverOpenGL = 1,
    kGFXDriverNULL   = 12,  // no graphics API: nothing is drawn
};

// A display mode: pixels per inch is 96 for the current mode and 0 in the mode list.
struct GFXDisplayMode {
    uint16_t width;
    uint16_t height;
    uint16_t pixelsPerInch;
    uint16_t reserved;
};

// Indices of GFXDevice's light limits: per light class, the count lit per vertex then per pixel in one pass.
enum GFXLightLimit : uint32_t {
    kGFXLightLimitVertexDirectional = 0,
    kGFXLightLimitPixelDirectional  = 1,
    kGFXLightLimitVertexPoint       = 2,
    kGFXLightLimitPixelPoint        = 3,
    kGFXLightLimitVertexRange       = 4,
    kGFXLightLimitPixelRange        = 5,
    kGFXLightLimitVertexTotal       = 6,  // game option 43, at most 6
    kGFXLightLimitPixelTotal        = 7,  // game option 44, at most 12
    kGFXLightLimitCount             = 8,
};

// The device's map overrides of the current draw.
enum GFXMapOverride : uint32_t {
    kGFXOverrideEffectMap0  = 0,
    kGFXOverrideEffectMap1  = 1,
    kGFXOverrideNormalMap   = 2,
    kGFXOverrideSpecularMap = 3,
    kGFXOverrideCount       = 4,
};

// The two caches of each program kind.
enum GFXProgramCache : uint32_t {
    kGFXProgramsGeneric = 0,
    kGFXProgramsSpecial = 1,
    kGFXProgramCacheCount = 2,
};

class GFXDevice {
public:
    typedef uint64_t VertexProgramKey;
    typedef uint64_t FragmentProgramKey;

    // GPU program names: 0 none, this value a compilation that failed (kept so that it is not tried again).
    static constexpr uint32_t kFailedProgram = 0xFFFFFFFFu;
    static bool IsUsableProgramName(uint32_t id) { return id != 0 && id != kFailedProgram; }
    static constexpr uint32_t kRandomVectorCount = 32;
    // Bytes of the program text buffer, terminating zero included.
    static constexpr uint32_t kProgramTextSize = 65536;
    // Special vertex program ids with a table entry (0 to 61).
    static constexpr uint32_t kSpecialVertexProgramCount = 62;
    // Records of callers (GFXDeviceRecords.h) and of the program keys (GFXDeviceProgramKeys.h, internal).
    struct VertexProgramDesc;
    struct FragmentProgramDesc;
    struct VertexProgram;
    struct FragmentProgram;
    struct LinkedProgram;
    struct FBOData;
    struct LightRecord;
    struct TexCoordTransform;
    struct ProjectorRecord;

    // No driver, no render target; defaults as documented per field, the frame timer started, the sample
    // directions computed. No graphics API is touched.
    GFXDevice();
    // Shuts the device down when it is initialized and releases whatever it still holds.
    ~GFXDevice();
    GFXDevice(const GFXDevice&) = delete;
    GFXDevice& operator=(const GFXDevice&) = delete;

    // --- Start and stop ---
    // Writes the start-up report (build, type sizes, processor, adapter, display modes), opens the window render
    // target on the chosen driver and initializes the driver; true when the device ended up initialized.
    // forceNULLDriver selects the NULL driver; otherwise OpenGL (a GLX window with its two contexts; parentWindow,
    // when not 0, is the X window to draw into). The offscreen flag goes to the window target's offscreen
    // buffers; failSafe turns the advanced OpenGL features and multisampling off.
    bool Initialize(int16_t x, int16_t y, uint16_t width, uint16_t height, uint8_t fullscreen, uint8_t secondModeByte,
                    uint8_t taps, uint8_t offscreen, uint32_t parentWindow, uint8_t failSafe, uint8_t windowOption,
                    uint8_t driverOption, uint8_t forceNULLDriver);
    // Releases everything the device holds, in a fixed order, and shuts the driver down ("Graphic device
    // shutting down..."); true when nothing was initialized or the driver shut down.
    bool Shutdown();
    bool IsInitialized() const { return m_initialized != 0; }
    GFXDriverKind GetDriverKind() const { return m_driverKind; }
    const GFXDeviceCaps& GetCaps() const;
    // Test seam: replaces the capabilities as a driver's initialization would.
    void SetCapsForTests(const GFXDeviceCaps& caps);
    // Test seam: the driver kind the device reports (the driver itself stays the one initialized).
    void SetDriverKindForTests(GFXDriverKind kind) { m_driverKind = kind; }

    // --- OpenGL driver: entry points and capabilities (GL/) ---
    // Fill the OpenGL entry-point table (GL/GFXDeviceGL_EntryPoints.h): the linked library's core and GLX
    // functions, then every extension and swap-control function by name (each slot cleared first). The
    // argument is not read. True.
    static bool LoadGLEntryPoints(uint32_t unused);
    static bool LoadGLExtensionEntryPoints(uint32_t unused);
    bool DetectGLCapabilities(GFXDeviceCaps& caps, uint8_t compatibility);
    static bool HasGLExtension(const char* name);
    static bool HasWGLExtension(const char* name);

    // --- Frames and render targets ---
    // Begins a scene on the current context: the viewport set up for the whole target, the chosen buffers
    // cleared (colour to the clear colour, depth to 1, stencil to 0), the context's reset state flushed. False,
    // changing nothing, when the context refuses (already in a scene, not OpenGL, or none current).
    bool BeginScene(uint8_t clearColor, uint8_t clearDepth, uint8_t clearStencil);
    // Releases the per-draw objects and map overrides, empties the light lists, forgets the bound programs,
    // flushes the reset state and ends the context's scene (its answer; false without a current context).
    bool EndScene();
    bool IsInScene() const;
    // Clears the chosen buffers of the current context with the packed colour and channel enables, after
    // setting the viewport up again when asked. Always true.
    bool Clear(uint8_t clearColor, uint8_t clearDepth, uint8_t clearStencil, uint8_t resetViewport, uint32_t color,
               uint8_t writeRed, uint8_t writeGreen, uint8_t writeBlue, uint8_t writeAlpha);
    // Ends the frame on screen, updates the animation time and moves the frame statistics on; does nothing
    // while rendering is suspended. Always true.
    bool Present();
    // Releases the per-draw objects and lights and makes the target current (retained; the previous one
    // released), with its window context. Null leaves no current target or context. False when the context
    // switch fails.
    bool SetRenderTarget(GFXRenderTarget* target);
    GFXRenderTarget* GetRenderTarget() const;
    GFXRenderTarget* GetWindowRenderTarget() const;
    // Releases the per-draw objects, shadow cascade textures, lights, projectors and skinning matrices; the
    // client calls it before reusing an initialized device. True.
    bool ReleaseFrameObjects();
    // Stored only while the driver can suspend rendering (never on this platform).
    void SetRenderingSuspended(uint8_t suspended);
    bool IsRenderingSuspended() const { return m_renderingSuspended != 0; }
    // Seconds of device life at the last Present (0 before the first one and from 86400 s on).
    float GetAnimationTime() const { return m_animationTime; }
    // Rotation of the views on the screen in degrees (0, -90, 180 or 90).
    int16_t GetViewportRotation() const;
    void SetViewportRotation(int16_t degrees);
    float GetPixelAspectRatio() const;
    uint16_t GetPixelDensity() const;
    // Packed red, green, blue, alpha from the high byte down; BeginScene clears with it.
    void SetClearColor(uint32_t color);
    uint32_t GetClearColor() const;
    // --- Scene values the renderer hands over per view ---
    // The projection matrix of the next draws (the renderer's camera set-up and sky box write it).
    void SetProjectionMatrix(const Matrix44& projection);
    // Set while a view is drawn into a target read upside down: the draws negate the projection's y.
    void SetFlipRenderY(bool flip);
    bool GetFlipRenderY() const;
    // The scene's ambient colour (packed 0xRRGGBBAA).
    void SetAmbientColor(uint32_t color);
    uint32_t GetAmbientColor() const;
    // The scene's fog: density, colour, the distances it spans, the height fog level and density factor and the
    // distance fog start.
    void SetFog(float density, uint32_t color, float nearDistance, float farDistance, float heightLevel,
                float heightDensityFactor, float distanceStart);
    // Whether the next draws are fogged.
    void SetFogEnabled(bool enabled);

    // --- Frame statistics of the last presented frame ---
    uint32_t GetLastFrameDrawCalls() const;
    uint32_t GetLastFrameTriangles() const;
    uint32_t GetLastFrameVertices() const;
    uint32_t GetLastFrameCompiledPrograms() const;
    uint32_t GetLastFrameLinkedPrograms() const;
    float GetLastFrameCompileTime() const;
    float GetLastFrameLinkTime() const;

    // Finishes (wait) or flushes the queued drawing of the current context: its answer, false without one,
    // under a driver without queued drawing, or while rendering is suspended. The game calls it when it pauses.
    bool FlushDriver(bool wait);

    // --- Settings the game options write ---
    // Frames per screen refresh for Present: 0 as fast as possible, n one picture every n refresh periods.
    // Under OpenGL the GLX swap-control extension applies it where the driver offers one; elsewhere (Xvfb)
    // Present waits out n refresh periods (60 Hz unless the display mode gives its rate) since the last swap.
    void SetSwapInterval(uint8_t interval);
    uint8_t GetSwapInterval() const { return m_swapInterval; }
    bool HasSwapControl() const;
    void SetFrameClockForTests(double (*now)(), void (*sleep)(double seconds));
    // Test seam: the timer behind the animation time.
    Timer& GetFrameTimerForTests() { return m_frameTimer; }
    // The smaller of the level and the caps' maxAnisotropy.
    void SetAnisotropyLevel(uint32_t level);
    uint32_t GetAnisotropyLevel() const;
    // The bias clamped to [-m, m], m being the caps' maxMipmapLodBias.
    void SetTextureLODBias(float bias);
    float GetTextureLODBias() const { return m_textureLodBias; }
    void SetSaveProgramFiles(uint8_t save) { m_saveProgramFiles = save; }
    bool GetSaveProgramFiles() const { return m_saveProgramFiles != 0; }
    void SetUseSlopeScaleDepthBias(bool use);
    bool GetUseSlopeScaleDepthBias() const;
    // Lights per pass by class (GFXLightLimit); the light selection lowers the totals after a failed draw.
    void SetLightLimit(GFXLightLimit limit, uint32_t count);
    uint32_t GetLightLimit(GFXLightLimit limit) const;
    bool SetTextureFilteringQuality(int32_t level);
    uint8_t GetTextureFilteringQuality() const;
    // 0 none, 1 left, 2 right. Always true.
    bool SetStereoEye(uint8_t eye);
    uint8_t GetStereoEye() const;

    // --- Per-draw transforms, lights, projectors and render states (GFXDevice_Setters.cpp) ---
    // The rectangle of the next view in fractions of the current render target. True.
    bool SetViewportRect(const Vector2& position, const Vector2& size);
    // The last viewport set-up's rectangle in pixels: x, y, width, height.
    const uint16_t* GetViewportPixels() const;
    // The view matrix and its inverse (computed when not given); the camera's position, rotation and scale
    // are read from it, with its right, up and forward axes. A matrix that cannot be decomposed leaves the
    // camera values as they were and the axes at the unit axes. True.
    bool SetViewMatrix(const Matrix44& view, const Matrix44* inverse);
    // The world matrix of the next draw and its inverse (computed when not given). True.
    bool SetWorldMatrix(const Matrix44& world, const Matrix44* inverse);
    const Matrix44& GetViewMatrix() const;
    const Matrix44& GetInverseViewMatrix() const;
    const Matrix44& GetWorldMatrix() const;
    const Matrix44& GetInverseWorldMatrix() const;
    const Vector3& GetCameraPosition() const;
    const Vector3& GetCameraRight() const;
    const Vector3& GetCameraUp() const;
    const Vector3& GetCameraForward() const;
    // Render states of the next draw: the device's copy and the current context's desired state (marked dirty
    // where it differs from the applied one). True.
    bool SetColorWriteMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    bool SetColorWriteEnable(uint8_t enable);
    bool SetDepthTest(uint8_t test, uint8_t write);
    const uint8_t* GetColorWriteMask() const;
    // Files a light that may touch the next draw in its active list (see LightRecord); the record is not
    // copied and must live until the lists are emptied. A black light, or one the list cannot take, is dropped.
    void AddLight(const LightRecord* light);
    // Appends a projector touching the next draw (box: minimum x, y, z, then maximum); the map is not retained.
    // Dropped when the list cannot grow.
    void AddProjector(const float box[6], const Matrix44& view, const Matrix44& projection, float nearClip,
                      float farClip, uint8_t mapKind, RefCounter* map, uint32_t color, uint8_t kind);
    // The texture-coordinate transform of the next draw: a flag per component that differs from identity
    // (1 offset u, 2 offset v, 4 scale u, 8 scale v, a NaN counting as different) with its value. True.
    bool SetTextureTransform(const Vector2& offset, const Vector2& scale);
    uint8_t GetTextureTransformFlags() const;
    float GetTextureTransformValue(uint32_t component) const;

    // --- Shared objects ---
    // Stores the default texture in out; true when there is one.
    bool GetDefaultTexture(GFXTexture*& out) const;
    // Make the 8 x 8 white default texture (a temporary texture of the factory) and the default material (a
    // temporary material with its defaults); false when the factory gives none or the texture's creation fails.
    bool CreateDefaultTexture();
    bool CreateDefaultMaterial();
    GFXMaterial* GetDefaultMaterial() const;
    // The font the text draw uses when given none (null allowed); retained, the previous one released. True.
    bool GetDefaultFont(RefCounter*& out) const;
    bool SetDefaultFont(RefCounter* font);
    // This platform has no native device object to hand to native plug-ins: 0.
    void* GetNativeDevice() const { return nullptr; }
    // The device's native handle for native plug-ins: none on this platform.
    void* GetNativeHandle() const { return nullptr; }
    const Vector4* GetAmbientOcclusionKernel() const;

    // --- Host queries ---
    // The display adapter's name; "Unknown" on this platform.
    static String GetAdapterName() { return String("Unknown"); }
    // The screen's distinct display modes (the array emptied first; 0 ppi each), read from the X display named
    // by DISPLAY through the video-mode extension, or the screen's size alone without it; true when there is
    // at least one. With `current`, the current mode too (as GetCurrentDisplayMode answers it, a zero mode
    // when it cannot be read), through the same connection.
    static bool GetDisplayModes(Array<GFXDisplayMode>& modes, GFXDisplayMode* current = nullptr);
    static bool GetCurrentDisplayMode(GFXDisplayMode& mode);

    // --- Window and full screen (GFXDevice_Modes.cpp) ---
    // Full screen keeps the desktop's size and never changes the display mode: the window target's borderless
    // window of the screen's size is shown instead of the windowed one, drawn through the shared GLX context,
    // and the input device follows the visible window; the desktop mode at that time is recorded. Leaving it
    // shows the windowed window again and, where the video-mode extension is there and the mode has changed
    // meanwhile, switches back to the recorded mode. Both answer false without a window render target with a
    // window (the NULL driver's has none), when the display or its mode cannot be read, or when the GLX context
    // cannot be made current; true at once when already in the asked state.
    bool SwitchToFullscreen();
    bool SwitchToWindowed();
    // The desktop size recorded when full screen was last entered (0 x 0 before).
    static uint32_t GetSavedDesktopWidth() { return sSavedDesktopWidth; }
    static uint32_t GetSavedDesktopHeight() { return sSavedDesktopHeight; }
    // Test seam: forgets the recorded desktop size.
    static void ResetSavedDesktopSizeForTests() { sSavedDesktopWidth = sSavedDesktopHeight = 0; }
    // The window render target's actual mode (false without one).
    bool IsFullscreen() const;

    // --- Context loss ---
    // Whether the driver's GPU objects can be lost (never on this platform).
    bool CanLoseContext() const;
    // Rebuilds the GPU side of every listed buffer and texture and the GPU programs after a lost context.
    bool RestoreAfterContextLoss(uint32_t vertexBufferCount, GFXVertexBuffer* const* vertexBuffers,
                                 uint32_t indexBufferCount, GFXIndexBuffer* const* indexBuffers,
                                 uint32_t textureCount, GFXTexture* const* textures);

    // --- Per-draw state that the renderer resets ---
    // Empties the six active light lists and the three selected ones (storage kept).
    void ClearLightLists();
    friend void ResetDeviceMaterialOverrides(GFXDevice* device);
    // Retains the map for the current draw (null clears it) with its kind (GFXMapKind: a texture, texture clip,
    // render map, movie or pixel map); the previous map is released.
    void SetMapOverride(GFXMapOverride which, RefCounter* map, GFXMapKind kind = kGFXMapTexture);
    RefCounter* GetMapOverride(GFXMapOverride which) const;
    bool IsMapOverrideSet(GFXMapOverride which) const;
    // The eight per-draw colour override words: emissive, ambient, diffuse, specular, then four more.
    void SetColorOverride(uint32_t index, uint32_t color);
    uint32_t GetColorOverride(uint32_t index) const;
    void SetOpacityOverride(float value, float weight);
    float GetOpacityOverride() const;
    float GetOpacityOverrideWeight() const;
    const TexCoordTransform& GetEffectMapTexTransform(uint32_t map) const;
    // Active lists: 0, 1 kind-2 lights; 2, 3 ordinary lights; 4, 5 flagged lights (each class as two lists).
    Array<const LightRecord*>& GetActiveLights(uint32_t list);
    // The lights of the current pass: directional, point, range.
    Array<const LightRecord*>& GetSelectedLights(uint32_t list);
    Array<ProjectorRecord>& GetActiveProjectors();
    Array<const Matrix44*>& GetSkinningMatrices();
    // The renderer's per-draw switches and overrides of a geometry draw: the four fog flags (fog on, height fog,
    // distance fog, the two combined by their minimum), the normal-map fade (1 turns normal mapping off), the
    // projector-lit flag, and the Fresnel, shininess, effect intensity and opacity threshold overrides (value
    // and weight) and the effect maps' texture-coordinate transforms.
    void SetDrawFogFlags(uint8_t fog, uint8_t height, uint8_t distance, uint8_t combineMin);
    uint8_t GetDrawFogFlag(uint32_t index) const;
    void SetNormalMapFade(float fade);
    float GetNormalMapFade() const;
    void SetProjectorsEnabled(bool enabled);
    bool AreProjectorsEnabled() const;
    void SetFresnelOverride(uint32_t color, float weight);
    void SetShininessOverride(float value, float weight);
    void SetEffectIntensityOverride(float value, float weight);
    void SetOpacityThresholdOverride(float value, float weight);
    void SetEffectMapTexTransform(uint32_t map, const TexCoordTransform& transform);
    bool IsPerPixelLightingAllowed() const;
    bool IsDepthWriteEnabled() const;

    // --- The geometry of the next draw (each retained, the previous one released; null clears) ---
    void SetCurrentVertexBuffer(GFXVertexBuffer* buffer);
    // Null: the draw takes no indices.
    void SetCurrentIndexBuffer(GFXIndexBuffer* buffer);
    // A second buffer whose colour component gives the per-vertex colours.
    void SetCurrentVertexColorBuffer(GFXVertexBuffer* buffer);
    GFXVertexBuffer* GetCurrentVertexBuffer() const;
    GFXIndexBuffer* GetCurrentIndexBuffer() const;
    GFXVertexBuffer* GetCurrentVertexColorBuffer() const;
    GFXVertexBuffer* GetLightmapCoordinates() const;
    // 0 triangle list, 1 strip, 2 fan, 3 lines, 4 line strip, 5 quads, 6 points.
    void SetPrimitiveType(uint32_t type);
    uint32_t GetPrimitiveType() const;

    // Test seams: a draw switch as the draw routines set it around their draws, and a utility vertex buffer
    // (retained) with its batch start and next free vertex.
    enum DrawSwitch : uint8_t {
        kDrawingStream,
        kLimitIndexCount,
        kDrawingParticles,
        kDrawingTrail,
        kDrawingSprites,
        kDrawingColorBuffer,
    };
    enum UtilityBuffer : uint8_t {
        kStreamBuffer,
        kParticleBuffer,
        kParticleQuadBuffer,
        kParticleStreamBuffer,
        kTrailBuffer,
        kSpriteQuadBuffer,
        kColorBuffer,
    };
    void SetDrawSwitchForTests(DrawSwitch which, bool on);
    void SetUtilityVertexBufferForTests(UtilityBuffer which, GFXVertexBuffer* buffer, uint32_t batchStart,
                                        uint32_t nextVertex);

    // --- GPU programs ---
    bool UsesVertexPrograms() const;
    bool UsesFragmentPrograms() const;
    // The second-output flag: the scene's programs also write their second colour output (ambient occlusion
    // reads it).
    bool WritesSecondOutput() const;
    void SetWritesSecondOutput(bool write);
    void SetUseVertexPrograms(bool use);
    void SetUseFragmentPrograms(bool use);
    VertexProgramDesc& GetVertexProgramDesc();
    FragmentProgramDesc& GetFragmentProgramDesc();
    VertexProgramKey MakeVertexProgramKey(const VertexProgramDesc& desc) const;
    FragmentProgramKey MakeFragmentProgramKey(const FragmentProgramDesc& desc) const;
    // A 64-bit program key from the two words it travels as.
    static uint64_t MakeProgramKey(uint32_t low, uint32_t high) { return static_cast<uint64_t>(high) << 32 | low; }
    // The key of a vertex and fragment program pair: the vertex key in the low half, the fragment key in the
    // high half, so that pairs sort by fragment key first.
    static uint128 MakeLinkedProgramKey(VertexProgramKey vertexKey, FragmentProgramKey fragmentKey) {
        return uint128{static_cast<uint32_t>(vertexKey), static_cast<uint32_t>(vertexKey >> 32),
                       static_cast<uint32_t>(fragmentKey), static_cast<uint32_t>(fragmentKey >> 32)};
    }
    void ResetPrograms();

    // --- Generic programs: text, compilation, caches and program files ---
    const char* GenerateVertexProgramText(uint32_t keyLow, uint32_t keyHigh, uint16_t* matrixCount);
    const char* GenerateFragmentProgramText(uint32_t keyLow, uint32_t keyHigh);
    // Test seam: the program text buffer taken as this many bytes (0 or above its size: all of it).
    void SetProgramTextCapacityForTests(uint32_t bytes) { m_programTextCapacity = bytes; }
    bool CreateGenericVertexProgram(uint32_t keyLow, uint32_t keyHigh);
    bool CreateGenericFragmentProgram(uint32_t keyLow, uint32_t keyHigh);
    bool CompileVertexProgram(VertexProgram* program, const char* text);
    bool CompileFragmentProgram(FragmentProgram* program, const char* text);
    bool DestroyVertexProgram(uint32_t name);
    bool DestroyFragmentProgram(uint32_t name);
    void WriteProgramFile(uint32_t keyLow, uint32_t keyHigh, const char* text, bool special, bool fragment);
    // --- Special (built-in) programs ---
    const char* GetSpecialVertexProgramText(uint32_t idLow, uint32_t idHigh) const;
    // The ARB text of a special fragment program key (bits 0-15 the program, bit 16 the rectangle variant of unit
    // 0 and the units read alike, bit 17 that of unit 1), written into the program text buffer: null when the
    // device lacks a capability the key needs (or the text does not fit), the empty text for a key without text.
    const char* GetSpecialFragmentProgramText(uint32_t keyLow, uint32_t keyHigh);
    bool UseSpecialPrograms(uint32_t vertexIdLow, uint32_t vertexIdHigh, uint32_t fragmentKeyLow,
                            uint32_t fragmentKeyHigh);
    bool EnsureProgram(uint32_t special, bool fragment, uint32_t keyLow, uint32_t keyHigh);

    // --- Program lists, bulk compiling, reloading and packed programs (GFXDevice_ProgramLists.cpp) ---
    // Names are "<G|S><key high><key low>.<vps|fps>" (hexadecimal, 8 digits each), separated by single blanks.
    // The special fragment programs that failed to compile (the only programs whose failures stay cached).
    String GetFailedToCompileShaderList() const;
    // Every cached program that compiled; with reduce, each generic key's non-zero light counts set to 1 and
    // the names that results in listed once.
    String GetCompiledShaderList(bool reduce) const;
    // The list's programs with every generic variant that has fewer lights of a kind (each name once for the
    // generic ones; special names are copied as they come).
    String GetEstimatedShaderVariations(const String& list) const;
    // Creates every program of the list that is not cached yet; no feature test, nothing reported.
    void CompileShaderList(const String& list);
    // Logs "Reloading shaders...", destroys every cached program and pair and creates them again while the time
    // budget (seconds) lasts, reading the clock before each creation; the rest is made on next use. True when the
    // budget was not exceeded.
    bool ReloadShaders(float timeBudget);
    // Hands the precompiled programs of a pack (entries "Resources/Shaders/<n>/<G|S><key><V|F>") to the
    // creators, for the driver kinds that have such programs (5 and 10, none on this platform), and logs a
    // report. False, touching neither the pack nor the log, on every other driver kind.
    bool LoadPackedPrograms(PakFile* pack);
    // Test seams: the clock the reload budget reads (seconds; null: the device's timer), and a driver kind that
    // LoadPackedPrograms takes instead of the device's own (0: none).
    void SetProgramClockForTests(double (*now)()) { m_programClock = now; }
    void SetPackedProgramDriverKindForTests(uint8_t kind) { m_packedProgramDriverKind = kind; }

    bool GetLinkedProgram(uint32_t kind, const uint128& key);
    bool CreateGenericLinkedProgram(const uint128& key);
    bool CreateLinkedProgram(const uint128& key);
    bool BindLinkedProgram(const uint128& key);
    bool DestroyLinkedProgram(uint32_t id);
    void ReleaseVertexPrograms();
    void ReleaseFragmentPrograms();
    void ReleaseLinkedPrograms();
    // Program caches: keys sorted, found by bisection.
    IntegerHashTable64<VertexProgram>& GetVertexPrograms(GFXProgramCache cache);
    IntegerHashTable64<FragmentProgram>& GetFragmentPrograms(GFXProgramCache cache);
    IntegerHashTable128<LinkedProgram>& GetLinkedPrograms(GFXProgramCache cache);

    // --- Caches of generated objects and frame buffer records ---
    IntegerHashTable64<GFXVertexBuffer*>& GetQuadVertexBuffers();
    IntegerHashTable64<GFXVertexBuffer*>& GetEllipseVertexBuffers();
    IntegerHashTable<GFXIndexBuffer*>& GetListIndexBuffers();
    IntegerHashTable<GFXIndexBuffer*>& GetFanIndexBuffers();
    IntegerHashTable<GFXIndexBuffer*>& GetStripIndexBuffers();
    // Frame buffer tables, keyed by GL name (FBOKey).
    PointerHashTable<FBOData>& GetFBOs();
    PointerHashTable<FBOData>& GetOffscreenFBOs();
    static const void* FBOKey(uint32_t name) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(name)); }

    // --- Driver forwarders (OpenGL side in GL/; the result for other kinds is given with each) ---
    // Name slots point at the owner's 32-bit GL name. Destroy operations do nothing while the device is not
    // initialized.
    // GPU vertex and index buffers; other kinds: false.
    bool CreateVertexBuffer(uint32_t* nameSlot, uint32_t stride, uint32_t byteSize, uint32_t usage);
    bool UpdateVertexBuffer(uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                            uint32_t lockFlags);
    void DestroyVertexBuffer(uint32_t* nameSlot);
    bool CreateIndexBuffer(uint32_t* nameSlot, uint32_t indexSize, uint32_t byteSize, uint32_t usage);
    bool UpdateIndexBuffer(uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                           uint32_t lockFlags);
    void DestroyIndexBuffer(uint32_t* nameSlot);
    // 2D textures: true under the NULL driver (textures keep their processor copies), false for other kinds.
    bool CreateTexture(uint32_t* nameSlot, uint32_t format, uint32_t width, uint32_t height, uint32_t mipCount,
                       uint32_t usage, uint32_t creationFlags, const void* pixels, uint32_t sourceFormat,
                       uint32_t* pixelUnpackSlot, uint32_t* thirdSlot, uint32_t borderColor);
    // The texture's state flags name its target (GFXTextureState: the rectangle target for a side that is not a
    // power of two). Level -1 updates level 0 and has the driver regenerate the others where it can.
    bool UpdateTexture(uint32_t name, int32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                       uint32_t stateFlags, const void* pixels, uint32_t format, uint32_t pixelUnpackBuffer);
    void DestroyTexture(uint32_t* nameSlot, uint32_t* pixelUnpackSlot);
    // Volume, cube textures and depth render buffers; other kinds: false.
    bool CreateVolumeTexture(uint32_t* nameSlot, uint32_t format, uint32_t width, uint32_t height, uint32_t depth,
                             uint32_t mipCount, uint32_t usage, uint32_t creationFlags, const void* pixels,
                             uint32_t sourceFormat, uint32_t* pixelUnpackSlot, uint32_t* thirdSlot);
    void DestroyVolumeTexture(uint32_t* nameSlot, uint32_t* pixelUnpackSlot);
    bool CreateCubeTexture(uint32_t* nameSlot, uint32_t format, uint32_t size, uint32_t mipCount, const void* pixels,
                           uint32_t sourceFormat);
    bool UpdateCubeTexture(uint32_t name, uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                           const void* pixels, uint32_t format);
    void DestroyCubeTexture(uint32_t* nameSlot);
    bool CreateRenderBuffer(uint32_t* nameSlot, uint32_t format, uint32_t width, uint32_t height);
    void DestroyRenderBuffer(uint32_t* nameSlot);
    // Frame buffer objects; other kinds: false. The destroys zero the caller's name whenever the device is
    // initialized, whatever the driver.
    bool CreateFBO(GFXTexture* color, GFXTexture* depth, GFXTexture* secondColor, uint32_t* nameSlot);
    void DestroyFBO(uint32_t* nameSlot);
    bool CreateOffscreenFBO(GFXTexture* color, GFXTexture* depth, GFXTexture* unused, uint32_t* nameSlot);
    void DestroyOffscreenFBO(uint32_t* nameSlot);
    // The public frame buffer (named by CreateFBO) becomes the draw target, or the window again; the next flush
    // re-applies the viewport and scissor rectangles, set up again for the new target on success. Other kinds:
    // false.
    bool BindFBO(uint32_t name);
    bool UnbindFBO();
    uint32_t GetCurrentFBO() const;
    uint32_t GetCurrentOffscreenFBO() const;
    // Colour texture, depth target and second colour texture of the bound public (or offscreen) frame buffer.
    GFXTexture* const* GetCurrentFBOAttachments() const;
    GFXTexture* const* GetCurrentOffscreenFBOAttachments() const;
    // On success the viewport is set up again for the new target.
    bool BindOffscreenFBO(uint32_t name);
    bool UnbindOffscreenFBO();
    // Draws the current vertex buffer (and index buffer) as the current primitive type; other kinds: nothing.
    void DrawPrimitives();
    // Reads width x height pixels of the frame being drawn from (x, y) (bottom-left origin) into `pixels`, rows
    // bottom first and tightly packed, in the byte order of format 1 RGB, 2 RGBA, 3 BGR or 4 BGRA. The caller
    // keeps the rectangle inside the frame. False under other kinds, without a current context, or on a GL error.
    bool ReadFramePixels(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t format, void* pixels);
    // Copies the frame being drawn from (0, 0) into the texture: a texture of the surface's size is specified
    // again from the frame (depth formats copy depth, formats with alpha RGBA, others RGB; format 0 nothing),
    // another size gets the overlapping rectangle in its storage. False for null or under other kinds.
    bool CopyFrameToTexture(GFXTexture* texture, uint16_t surfaceWidth, uint16_t surfaceHeight);
    // Occlusion queries (only when the driver has them); query 0 is refused. Other kinds: false or nothing.
    bool CreateOcclusionQuery(uint32_t* query);
    void DestroyOcclusionQuery(uint32_t query);
    bool BeginOcclusionQuery(uint32_t query);
    void EndOcclusionQuery();
    // False, out untouched, while the result is not available yet.
    bool GetOcclusionQueryResult(uint32_t query, uint32_t* samples);
    // Test seam: answers GetOcclusionQueryResult in place of the driver, whatever its kind (null: the driver).
    using OcclusionQueryAnswer = bool (*)(uint32_t query, uint32_t* samples);
    static void SetOcclusionQueryAnswerForTests(OcclusionQueryAnswer answer);
    bool CreateSpecialVertexProgram(uint32_t idLow, uint32_t idHigh);
    bool CreateSpecialFragmentProgram(uint32_t keyLow, uint32_t keyHigh);

    // --- Texture stages of the current draw (GFXDevice_TextureStages.cpp) ---
    // Each fills one stage of the current context (nothing without one) and answers true; a stage index of 8 or
    // more is a programming error, refused. The map stages show the mesh instance's override of the map when it
    // resolves to a texture, else the current material's map, else the default texture (also for a texture
    // without a GPU name), with the material's addressing and filtering within the device's texture settings.
    // Effect map 0 of the frame-copy kind shows the current render target's copy of the frame (the default
    // texture while a frame buffer object is bound), always clamped.
    bool SetupEffectMap0Stage(uint32_t stage);
    bool SetupEffectMap1Stage(uint32_t stage);
    // A normal map with mip levels is always filtered trilinearly.
    bool SetupNormalMapStage(uint32_t stage);
    bool SetupSpecularMapStage(uint32_t stage);
    bool SetupLightmapStage(uint32_t stage);
    bool SetupFallbackTextureStage(uint32_t stage);
    bool SetupNoiseTextureStage(uint32_t stage);
    bool SetupTextureCoordinates(const GFXMaterial::TexCoordModifier* modifier, const float offset[2],
                                 const float scale[2], const float rotation[3], uint32_t stage);
    void ApplyMaterialSamplerStates(const GFXMaterial* material, uint32_t stage, bool noMipLevels, bool forceClamp);
    // The view's rectangle inside the current render target (x, y, width, height as fractions; 0, 0, 1, 1
    // without a target).
    const float* GetViewRect() const;

    // --- Transforms, lights and pass state (GFXDevice_Transforms.cpp) ---
    // Copies the projection (its second column negated while the image is mirrored vertically), view and world
    // matrices. True.
    bool ApplyTransforms();
    // One light pass's state in the current context, in this order: the matrices, the raster states, culling and
    // normalization, the material's depth, blending and alpha test, fog, the material colours and the lights
    // in object space. True.
    bool ApplyTransformsAndLights();
    void ApplyRasterStates();
    void ApplyCulling();
    void ApplyMaterialRenderStates();
    void ApplyFog();
    void ApplyMaterialColors();
    void ApplyLights();
    bool UploadVertexProgramConstants();
    void UploadSkinMatrices();
    void SetDepthBiasUsesSlope(bool use);
    // A material colour with a colour override whose low byte is its strength: 0 keeps the colour, 255 takes the
    // override whole (its low byte included), between them each byte moves by strength / 255, truncated.
    static uint32_t ApplyColorOverride(uint32_t color, uint32_t override);
    uint32_t GetDrawDiffuseColor() const;
    uint32_t GetDrawSpecularColor() const;
    uint32_t GetDrawFresnelColor() const;
    float GetPassOpacity() const;
    bool IsBlendingActive() const;
    bool IsEffectMap0AlphaBlend() const;
    bool IsWorldMatrixScaled() const;

    // --- Vertex side of a pass (GFXDevice_VertexSetup.cpp) ---
    bool ComputeVertexProgramDesc();
    void FillVertexProgramDesc();
    bool ApplyVertexProgram();
    bool SetupVertexProgram();
    bool SkinAndSetupVertexStreams();
    bool SkinVerticesOnCPU();
    // The context's vertex streams from the current buffers (the skinning ring for a processor-skinned draw), the
    // lightmap coordinates and the vertex colours, with colour material following the colour stream.
    bool SetupVertexStreams();
    GFXVertexBuffer* GetSkinningBuffer() const;
    uint32_t GetSkinningBufferStart() const;
    uint32_t GetSkinningBufferEnd() const;
    static uint8_t CountFrontLights(const Array<const LightRecord*>& lights);
    bool IsSkinnedDraw() const;
    bool IsHardwareSkinning() const;
    bool HasVertexColors() const;

    // --- Material of a pass (GFXDevice_MaterialSetup.cpp, GFXDevice_FixedFunction.cpp) ---
    bool SetupMaterial();
    bool ComputeFragmentProgramDesc();
    bool SetupMaterialPrograms();
    bool SetupFixedFunctionMaterial();

    // --- Lit draws, light passes, projector passes (GFXDevice_LitDraw.cpp, GFXDevice_LightPasses.cpp) ---
    // Draws the loaded geometry: the light passes of list 0, then of list 1, then one pass per projector (not in
    // wireframe). The line width is kept within the device's range. The channel mask is not read. True, also when
    // nothing is drawn (no vertex buffer, no material, or an invisible draw).
    bool DrawLitPrimitives(bool wireframe, bool reverseCulling, uint32_t channelMask, float opacity,
                           float depthOffset, float lineWidth);
    // Draws the geometry lit by the active lights of a list (0 or 1) in as many passes as the per-class and total
    // budgets need (per pixel or per vertex; a total budget of 0 counts as 1), until every light is selected; the
    // passes after the first add onto it without emissive and ambient light, additive per-pixel passes of point
    // lights are scissored to their screen rectangle. A pass whose set-up fails lowers the total budget of its kind
    // by one, warns and draws again (false at budget 1). False also for an unlit list after drawn passes.
    bool DrawLightPasses(GFXDeviceContext* context, float depthOffset, uint32_t list, bool previousPassesDrawn);
    bool DrawProjectorPasses(GFXDeviceContext* context, float depthOffset);
    static Matrix44 MakeProjectorDepthMatrix(float nearClip, float farClip, uint32_t maskWidth);
    // Line smoothing off, the draw's buffers and material released, programs forgotten. True.
    bool EndDraw();
    // Draws the loaded geometry once per instance matrix (world matrix identity meanwhile); false for none.
    bool DrawInstances(uint32_t count, const Matrix44* matrices, const uint32_t* queries);
    // The scissor rectangle of the current context: the screen rectangle of boxes (centre and half size each) as
    // seen by the projection and view matrices, the whole viewport when a corner reaches z >= 1.
    void SetScissorToScreenBoxes(GFXDeviceContext* context, uint32_t count, const Vector3* centres,
                                 const Vector3* halfSizes);
    // Test seam: called with the device just before each light or projector pass is drawn (null: none).
    using PassObserver = void (*)(GFXDevice& device, void* user);
    static void SetPassObserverForTests(PassObserver observer, void* user);
    void ObservePassForTests();

    // --- Utility geometry and textures (GFXDevice_Utility.cpp) ---
    bool ReserveStreamVertices(uint32_t count);
    bool ReserveParticleVertices(uint32_t count);
    bool ReserveParticleQuadVertices(uint32_t count);
    bool ReserveParticleStreamVertices(uint32_t count);
    bool ReserveTrailVertices(uint32_t count);
    bool ReserveSpriteVertices(uint32_t count);
    bool ReserveColorVertices(uint32_t count);
    // The unit quad (5 vertices, the fifth closing the outline) or unit ellipse fan (segments + 2 vertices) showing
    // a texture rectangle, cached (the table keeps the reference); null outside 0..1 or when it cannot be made.
    GFXVertexBuffer* GetQuadVertexBuffer(float u, float v, float width, float height);
    GFXVertexBuffer* GetEllipseVertexBuffer(float u, float v, float width, float height, uint32_t segments);
    GFXIndexBuffer* GetListIndexBuffer(uint32_t count);
    GFXIndexBuffer* GetFanIndexBuffer(uint32_t count);
    GFXIndexBuffer* GetStripIndexBuffer(uint32_t count);
    bool EnsureProjectorResources();
    // Makes the 16 x 16 texture of random rotations when missing (the random generator's state is kept); whether it
    // exists afterwards.
    bool EnsureRandomRotationTexture();
    GFXMaterial* GetProjectorMaterial() const;
    GFXTexture* GetProjectorMaskTexture(bool grey) const;
    GFXTexture* GetRandomRotationTexture() const;
    GFXVertexBuffer* GetUtilityVertexBuffer(UtilityBuffer which) const;

    // --- The 2D pass (GFXDevice_2D.cpp, GFXDevice_Shapes.cpp) ---
    // Flat drawing in the screen's normalized frame (x and y from -1 at the left and bottom to 1), between Begin2D
    // and EndDraw. Colours are packed 0xRRGGBBAA with half-scale red, green and blue (0x7F shows a texture's own
    // colour; every path doubles them) and plain alpha. Every shape writes its vertices into the stream buffer
    // behind the previous batch and draws once (unless collected, see Collect2DDraws); plain quads and full discs
    // come from the cached unit shapes. Each draw leaves its render states behind.
    //
    // Opens the pass on the current context: no lights, view identity, the orthographic projection of the box
    // (turned by the viewport rotation unless ignoreViewportRotation), the viewport with the aspect multiplier, the
    // stream buffer bound and grown to 4096 vertices, 2D render states and texture stages. False when the stream
    // buffer cannot be grown or, without the fixed-function pipeline, when a special program cannot be made.
    bool Begin2D(bool ignoreViewportRotation, float aspectMultiplier);
    // A quad from the low corner p0 to the high corner p1, turned by angle (radians, clockwise on the screen) about
    // its centre; filled or a one-pixel outline; blend 0 alpha blending, 1 modulate, 2 add, other values keep the
    // blend factors; texture null draws white; the insets cut fractions of the width and height off the left,
    // right, top and bottom sides together with the texture; (uStart, vStart) is the texture coordinate at p0 and
    // (uSpan, vSpan) the span to p1; clamp or repeat per axis; filtering 3 nearest, else bilinear. False only when
    // the special programs cannot be bound (no fixed-function pipeline); true also when nothing could be drawn.
    bool DrawQuad(const Vector2& p0, const Vector2& p1, float angle, bool filled, uint32_t color, uint8_t blend,
                  GFXTexture* texture, float insetLeft, float insetRight, float insetTop, float insetBottom,
                  float uStart, float vStart, float uSpan, float vSpan, bool clampU, bool clampV, uint8_t filtering);
    // A line from p0 to p1 in the colour; false, changing nothing, without line primitives.
    bool DrawLine(const Vector2& p0, const Vector2& p1, uint32_t color, uint8_t blend);
    // The ellipse inscribed in the box, its rim sampled in 32 steps from minAngle to maxAngle (radians, 0 at the
    // right, counter-clockwise): a fan from the centre, or the rim as an outline (closed for a full turn). The
    // cropping flattens the shape against the cut sides. Answers as DrawQuad.
    bool DrawEllipse(const Vector2& p0, const Vector2& p1, float angle, bool filled, uint32_t color, uint8_t blend,
                     GFXTexture* texture, float insetLeft, float insetRight, float insetTop, float insetBottom,
                     float uStart, float vStart, float uSpan, float vSpan, bool clampU, bool clampV, uint8_t filtering,
                     float minAngle, float maxAngle);
    // The box with quarter-circle corners of the radius (in units of the frame's height; the same pixels along x),
    // at most half the shorter side. A box narrower or lower than 1e-6 draws nothing and changes nothing. Answers
    // as DrawQuad.
    bool DrawRoundRectangle(const Vector2& p0, const Vector2& p1, float angle, bool filled, uint32_t color,
                            uint8_t blend, GFXTexture* texture, float insetLeft, float insetRight, float insetTop,
                            float insetBottom, float uStart, float vStart, float uSpan, float vSpan, bool clampU,
                            bool clampV, uint8_t filtering, float radius);
    // Collecting, switched on inside a 2D pass (EndDraw switches it off): consecutive filled quads, and
    // consecutive lines, that share texture, colour, blending, addressing and filtering go into one stream batch
    // drawn as one list of triangles or lines, their corners turned and placed on the processor. The batch is
    // drawn when a draw of other state comes, before any other 2D shape, text, sprite or stereo mask, at EndDraw
    // and when collecting is switched off; draws keep their order, so overlapping translucent shapes blend as
    // before. While collecting, callers change the device's state only through these draws. Off, every shape
    // draws at once.
    void Collect2DDraws(bool collect);
    // The stream buffer's last batch: its first vertex and the vertex after it.
    uint32_t GetStreamBatchStart() const;
    uint32_t GetStreamNextVertex() const;
    const Matrix44& GetProjectionMatrix() const;

    // --- Special draws (GFXDevice_Special.cpp) ---
    // The line pattern of the interlaced stereo modes inverted into the stencil buffer: every second pixel row
    // (horizontal) or column from 0 on. False without a window context on the current render target, when the
    // stream buffer cannot hold the lines, or (without the fixed-function pipeline) without its programs.
    bool DrawStereoMask(uint8_t horizontal);
    // The whole viewport covered by the colour (0xRRGGBBAA, alpha not read) at the opacity (clamped to 0..1). True.
    bool DrawScreenOverlay(uint32_t color, float opacity);
    bool DrawPoints_GL(const Vector3* first, uint32_t count, uint32_t stride, uint32_t color, uint32_t size);

private:
    struct StreamWriter;
    bool Is2DTexelAddressing(const GFXTexture* texture) const;
    void Set2DWorldMatrix(const Vector2& p0, const Vector2& p1, float angle);
    bool Setup2DDrawState(bool filled, uint32_t color, uint8_t blend, GFXTexture* texture, bool clampU, bool clampV,
                          uint8_t filtering, bool rectangleProgram);
    static void Set2DBlendFactors(GFXDeviceContext* context, uint8_t blend);
    void Setup2DWhiteningStage(GFXDeviceContext* context, uint8_t blend);
    uint32_t Double2DColor(uint32_t color) const;
    StreamWriter Lock2DVertices(uint32_t n, bool appendNeedsCap);
    void Draw2DBatch(uint32_t n, uint32_t primitiveType);
    void DrawCached2DShape(GFXVertexBuffer* shape, const Vector2& p0, const Vector2& p1, uint32_t primitiveType);
    Matrix44 Make2DWorldMatrix(const Vector2& p0, const Vector2& p1, float angle) const;
    // What the collected draws share; two draws go into one batch when their keys are equal.
    struct Batch2DKey {
        const GFXTexture* texture;
        uint32_t color;
        uint8_t lines;
        uint8_t blend;
        uint8_t clampU;
        uint8_t clampV;
        uint8_t filtering;
        bool operator==(const Batch2DKey& other) const;
    };
    // Makes room for n more vertices in the collected batch of the key, first drawing a batch of another key or
    // one that is full, and sets up the batch's state when it opens (setUp; false when that fails). The writer
    // points at the n vertices; without data when there is no stream buffer.
    template <typename SetUp>
    bool Collect2DVertices(const Batch2DKey& key, uint32_t n, const SetUp& setUp, StreamWriter& out);
    void Flush2DBatch();
    bool CollectQuad(const Vector2& p0, const Vector2& p1, float angle, uint32_t color, uint8_t blend,
                     GFXTexture* texture, bool texels, float insetLeft, float insetRight, float insetTop,
                     float insetBottom, float uStart, float vStart, float uSpan, float vSpan, bool clampU, bool clampV,
                     uint8_t filtering);
    void SetLineDrawState(uint32_t color, uint8_t blend);

public:

    // --- Per-draw objects of the material set-up (each retained, the previous one released; null clears) ---
    void SetCurrentMaterial(GFXMaterial* material);
    GFXMaterial* GetCurrentMaterial() const;
    // Tangents of the draw (their tangent component).
    void SetCurrentTangentBuffer(GFXVertexBuffer* buffer);
    // The lightmap texture and the buffer whose lightmap texture coordinate set holds its coordinates.
    void SetLightmap(GFXTexture* texture, GFXVertexBuffer* coordinates);
    // Whether the next draws may be lit per pixel (the renderer's choice per draw).
    void SetPerPixelLightingAllowed(bool allowed);
    // The viewport and scissor rectangle of the current render target (or of the rectangle, four values
    // -1..1: left, bottom, right, top) into the current context, with the pixel values derived from them.
    void SetupViewport(float aspectFactor, const float* rectangle);

    // --- Shadow receivers and the ocean (GFXDevice_ShadowPasses.cpp, GFXDevice_Ocean.cpp) ---
    // What the shadow renderer stores before a light's receiver pass: per cascade (0 to 3) its depth texture or
    // its packed-depth colour texture (retained; null clears), the split distances, the fade distances, the
    // filter radius in texels, the PCF sample count (0, 4 or 8), whether the receivers scale the shadow by their
    // facing to the light, and the colour of full shadow (0xRRGGBBAA). Before each receiver: the cascade's
    // texture-generation planes S, T, R and Q as the rows of a matrix (the cascade's texture matrix times the
    // receiver's world matrix). Cascade indices above 3 are ignored.
    void SetShadowDepthTexture(uint32_t cascade, GFXTexture* texture);
    void SetShadowPackedDepthTexture(uint32_t cascade, GFXTexture* texture);
    GFXTexture* GetShadowDepthTexture(uint32_t cascade) const;
    GFXTexture* GetShadowPackedDepthTexture(uint32_t cascade) const;
    void SetShadowCascadeSplits(const float splits[4]);
    const float* GetShadowCascadeSplits() const;
    void SetShadowFade(float start, float end);
    float GetShadowFadeStart() const;
    float GetShadowFadeEnd() const;
    void SetShadowFilterRadius(float texels);
    float GetShadowFilterRadius() const;
    void SetShadowPCFSampleCount(uint8_t count);
    uint8_t GetShadowPCFSampleCount() const;
    void SetShadowPassNeedsNormals(bool needs);
    bool GetShadowPassNeedsNormals() const;
    void SetShadowCascadePlanes(uint32_t cascade, const Matrix44& planes);
    const Matrix44& GetShadowCascadePlanes(uint32_t cascade) const;
    void SetShadowColor(uint32_t color);
    uint32_t GetShadowColor() const;
    bool IsShadowPass() const;
    const Matrix44& GetScreenShadowMatrix() const;

    // A light's receiver pass: Begin (alphaOnly adds into the frame instead of multiplying it; the rectangle is
    // the light's screen rectangle, -1..1 left, bottom, right, top, or null), one DrawShadowReceiver per receiver,
    // End. The receiver draw compares against every cascade that has a texture, through a special fragment
    // program chosen by cascade count, filtering and light kind when fragment programs are in use, else through
    // the texture units' depth comparison. lightDirection is null for lights with a position, lightPosition null
    // for the others (range -1). A receiver whose vertex side cannot be prepared is skipped. All answer true.
    bool BeginShadowReceiverPass(bool alphaOnly, const float* rectangle);
    bool DrawShadowReceiver(bool noProgram, const Vector3* lightDirection, const Vector3* lightPosition,
                            float lightRange, float depthBias, bool fade);
    bool EndShadowReceiverPass();
    // A receiver drawn over the frame with the current world and view matrices and no shadow lookup. True.
    bool DrawReceiverSubsetUnshadowed();
    // A shadow caster drawn into the bound shadow buffer: the current subset with the current material (the
    // shadow renderer's caster material) as a lit draw without lights; the pass kind is the draw's depth offset
    // (-1 for a point-light face, -2 for a directional light). Nothing is drawn without a vertex buffer or
    // material, or when the weighted opacity is not above 1e-6. True.
    bool DrawShadowCasterSubset(bool wireframe, uint32_t reverseCulling, uint32_t channelMask, float opacity,
                                float passKind);
    // Set while shadow casters are drawn: the generated programs output clip-space depth (packed into colour
    // where the fragment side writes it) instead of the eye position.
    void SetDepthPass(bool on);
    bool IsDepthPass() const;
    // The fog values SetFog stored, in its order.
    void GetFog(float& density, uint32_t& color, float& nearDistance, float& farDistance, float& heightLevel,
                float& heightDensityFactor, float& distanceStart) const;
    bool BindPackedShadowStage(uint32_t cascade, uint32_t stage);
    bool BindDepthShadowStage(uint32_t cascade, uint32_t stage);
    bool BeginScreenSpaceShadowPass();
    bool DrawScreenSpaceShadowReceiver();
    // Clears the pass flag. True.
    bool ResetShadowPass();
    uint32_t ListShadowReceiverPrograms(bool hasDirection, bool positionWithRange, bool fade, uint32_t keys[16]) const;
    // The ocean draw's inputs (GFXDeviceRecords.h).
    struct OceanDrawParameters;
    // Draws the current subset as the ocean surface: special programs 3 or 4 with 38, 39 or 56 and their
    // parameters, or a projected texture without programs. Always true.
    bool DrawOcean(const OceanDrawParameters& parameters);

    // --- Post-processing passes (GFXDevice_PostProcess.cpp, GFXDevice_PostProcessColor.cpp,
    // GFXDevice_PostProcessDepth.cpp) ---
    // A pass is one call between BeginPostProcess and EndPostProcess on the target the caller has bound: the
    // bracket puts the device into a flat 2D state (no depth, lighting, fog or culling; identity view; a world
    // matrix taking the unit square to clip space over the current view rectangle) with the unit quad as the
    // current vertex buffer; a pass binds its textures and built-in programs, writes its parameters, chooses the
    // blend over the target and draws the quad as a fan. Passes answer false, drawing nothing, for a null or
    // missing texture or when their programs cannot be had; strict passes need both program switches on, the
    // others draw their stage-0 texture with the fixed-function stages when a switch is off. A caller that
    // draws the scene afterwards restores the projection and view matrices it had.
    // False when the quad cannot be had (the matrices and light lists are set by then); the caller then skips the
    // pass and the end.
    bool BeginPostProcess();
    // Releases the draw's buffers and material and forgets the programs. True.
    bool EndPostProcess();
    void SetPostProcessBlend(uint32_t kind, float opacity);
    bool IsInPostProcess() const;

    // Colour passes. Colours are 0xRRGGBBAA; rectangles are left, bottom, right, top in -1..1.
    // Each channel (alpha included) scaled by the intensity, at most 1.
    bool DrawFullScreenColor(uint32_t color, uint32_t blendKind, float intensity);
    bool DrawTexture(GFXTexture* texture, uint32_t blendKind, float opacity);
    // Nearest texels, replacing the target or alpha blended over it.
    bool DrawTextureCopy(GFXTexture* texture, bool alphaBlend);
    // Scissored to the rectangle; added to the target, or added to the target scaled by the result's alpha.
    bool DrawTextureInRect(GFXTexture* texture, bool additive, const float rectangle[4]);
    bool DrawAlphaToColor(GFXTexture* texture);
    // Multiplies the target by the shadow colour where the mask's red is set.
    bool DrawShadowMask(GFXTexture* mask);
    // The texture drawn through the buffer's triangle list, or through the first subset of the mesh (its
    // indices), positions in the unit square covering the target.
    bool DrawTextureWithVertexBuffer(GFXTexture* texture, GFXVertexBuffer* buffer);
    bool DrawTextureWithMesh(GFXTexture* texture, GFXMesh* mesh);
    // Seven taps along one axis at 0, +-0.75, +-1.75 and +-2.75 texels times the scale, weighted 0.3, 0.2, 0.1
    // and 0.05.
    bool DrawBlurVertical(GFXTexture* texture, uint32_t blendKind, float opacity, float scale);
    bool DrawBlurHorizontal(GFXTexture* texture, uint32_t blendKind, float opacity, float scale);
    // A 2 x 2 box filter into a target half the texture's size.
    bool DrawDownsample(GFXTexture* texture);
    bool DrawBloomBrightPass(GFXTexture* texture, uint32_t blendKind, float opacity, float threshold,
                             float coloring);
    bool DrawBloomBrightPassDownsampled(GFXTexture* texture, uint32_t blendKind, float opacity, float threshold,
                                        float coloring);
    bool DrawBloomBrightPassTrail(GFXTexture* texture, GFXTexture* previous, float previousFactor, float threshold,
                                  float coloring);
    bool DrawBloomBrightPassDownsampledTrail(GFXTexture* texture, GFXTexture* previous, float previousFactor,
                                             float threshold, float coloring);
    bool DrawBloomCombine(GFXTexture* frame, uint32_t blendKind, float opacity, GFXTexture* bloom, float intensity);
    bool DrawGammaCorrection(GFXTexture* texture, float gamma);
    bool DrawContrast(GFXTexture* texture, uint32_t blendKind, float contrast);
    bool DrawTintedLuminance(GFXTexture* texture, uint32_t blendKind, float opacity, float red, float green,
                             float blue);
    bool DrawTintedLuminanceMix(GFXTexture* texture, float factor, float red, float green, float blue);
    bool DrawLuminance(GFXTexture* texture, uint32_t blendKind, float opacity);
    // Colours looked up in one or two volume textures (mixed by `mix`); a single lookup is faded by the mix.
    // Filtering modes 0 and 3 read the lookups with nearest texels. False without a lookup or for a lookup of
    // depth below 2.
    bool DrawColorGrading(GFXTexture* texture, float opacity, GFXTexture* lookupA, GFXTexture* lookupB, float mix,
                          uint8_t filtering);
    bool DrawDistortion(GFXTexture* texture, uint32_t blendKind, float opacity, float strength, float frequency,
                        float tiling);
    bool DrawDistortionMap(GFXTexture* texture, uint32_t blendKind, float opacity, float amplitude, GFXTexture* map,
                           const Vector2& uvOffset, const Vector2& uvScale, uint8_t clampU, uint8_t clampV);
    bool DrawLensDistortion(GFXTexture* texture, const Vector2& lensCenter, const Vector2& screenCenter,
                            const Vector2& inputScale, const Vector2& outputScale, const float coefficients[4]);
    // The antialiasing filter reads the luma that DrawLumaToAlpha stored in the alpha.
    bool DrawLumaToAlpha(GFXTexture* texture);
    bool DrawAntialiasingFilter(GFXTexture* texture);
    bool DrawCrossfade(GFXTexture* textureA, GFXTexture* textureB, float factor);
    bool DrawWeightedSum(GFXTexture* textureA, float weightA, GFXTexture* textureB, float weightB);
    bool DrawStencilMaskedComposite(GFXTexture* texture, GFXTexture* second);
    bool DrawStencilMaskedPair(GFXTexture* texture, GFXTexture* second);
    bool DrawStencilMark(GFXTexture* texture, float value);

    // Depth passes. Depth textures hold window depth; near and far are the camera's clip distances. Packed depth
    // is eye depth / far in four base-255 digits of an RGBA texture.
    bool DrawPackedDepth(GFXTexture* depth, float nearClip, float farClip);
    // 8, 16, 24 or 32 samples of the ambient occlusion kernel around each pixel; needs a rectangle depth texture.
    // The near distance is not read.
    bool DrawAmbientOcclusion(uint32_t color, uint32_t blendKind, float opacity, float radius, float intensity,
                              float depthBias, float fadeStart, float fadeEnd, uint32_t sampleCount,
                              GFXTexture* packedDepth, GFXTexture* normals, float nearClip, float farClip,
                              const Matrix44& projection);
    // The plain blur whose taps fade out across depth differences beyond the tolerance; without a packed depth
    // texture the plain blur. The near distance is not read.
    bool DrawDepthAwareBlurVertical(GFXTexture* texture, uint32_t blendKind, float opacity, float scale,
                                    GFXTexture* packedDepth, float nearClip, float farClip, float tolerance);
    bool DrawDepthAwareBlurHorizontal(GFXTexture* texture, uint32_t blendKind, float opacity, float scale,
                                      GFXTexture* packedDepth, float nearClip, float farClip, float tolerance);
    // Thickness in texels (at least 1, halves rounding down), threshold a fraction of the depth (at least 0.005).
    bool DrawDepthOutline(uint32_t color, uint32_t blendKind, float opacity, float threshold, float thickness,
                          float fadeStart, float fadeEnd, GFXTexture* depth, float nearClip, float farClip);
    // The blurred frame with an alpha that is 1 at the camera, 0 from the focus start to the focus end and rises
    // beyond (limits as fractions of the depth range, clamped to 0..1; a start of 0 leaves the near side sharp).
    bool DrawDepthOfField(GFXTexture* blurred, uint32_t blendKind, float opacity, GFXTexture* depth, float nearClip,
                          float farClip, float focusStart, float focusEnd);
    bool DrawVelocityBlur(GFXTexture* texture, uint32_t blendKind, float factor, GFXTexture* depth,
                          const Matrix44& previousViewProjection, const Matrix44& inverseViewProjection);
    // Depth writes from textures: without programs only (the built-in set has no program for them).
    bool DrawDepthFromTexture(GFXTexture* texture);
    bool DrawTextureWithDepth(GFXTexture* texture, GFXTexture* second);

    // --- Particles and polygon trails (GFXDevice_Particles.cpp, GFXDevice_Trails.cpp) ---
    // A run of particle emitters: BeginParticles, DrawParticles per emitter, EndParticles. Begin resets the
    // context's state for blended, depth-tested (not in the low-resolution target), unlit quads; with a scene
    // depth texture the soft-particle programs fade the quads near the scene behind them. False when the programs
    // the run needs cannot be bound: nothing may be drawn then.
    bool BeginParticles(GFXTexture* sceneDepthTexture, float nearClip, float farClip, bool lowResolutionTarget);
    // One emitter's particles (records of GFXParticleSystemInstance) as quads facing the camera, or the fixed axis,
    // turned by their angle, aligned to (and stretched by) their velocity, with the texture or one cell of its
    // atlas grid, written at the cursor of the plain or the atlas buffer and drawn at once. At most 16384 particles
    // (10922 without quad lists) are drawn. False only when the buffer cannot be made or grown; nothing is drawn
    // outside a run.
    bool DrawParticles(const void* particles, uint32_t count, GFXTexture* texture, bool additive, bool localSpace,
                       float opacity, bool fixedAxis, const Vector3& axis, bool rotate, bool alignToVelocity,
                       bool stretchBySpeed, float maxStretch, float softDistance, uint8_t atlasColumns,
                       uint8_t atlasRows, float atlasFrameRate, bool atlasOverLifeTime, float aspectRatio);
    // Drops the run's vertex buffer and ends it. True.
    bool EndParticles();
    bool IsParticleRunOpen() const;
    bool AreSoftParticlesActive() const;
    bool AreParticlesToLowResTarget() const;
    // A run of trails: BeginTrails (false when the trail buffer or the programs cannot be had), DrawTrail per
    // trail, EndTrails. A trail's ring becomes a triangle strip of two vertices per point, coloured by the trail's
    // three-key gradient over each point's age, narrowing towards the end width, cut where a point carries a break;
    // a trail larger than the buffer grows it. Always true; nothing is drawn outside a run.
    bool BeginTrails();
    bool DrawTrail(const GFXPolygonTrailInstance* trail, float opacity);
    bool EndTrails();
    bool IsTrailRunOpen() const;
    // The cursors of the particle buffers (plain, atlas) and of the trail buffer: the start of the last draw and
    // the next free vertex.
    uint32_t GetUtilityDrawStart(UtilityBuffer which) const;
    uint32_t GetUtilityNextVertex(UtilityBuffer which) const;

    // --- Coloured lines (GFXDevice_Lines.cpp) ---
    // Untextured geometry with one colour per vertex from the colour ring buffer. A curve's draws sit between
    // BeginLineDraw (false when the ring cannot grow or, without the fixed-function pipeline, its programs cannot
    // be bound) and EndLineDraw, with the world matrix of the curve's object set before each. Colours are packed
    // 0xRRGGBBAA. A draw that does not fit behind the previous one restarts the ring at vertex 0.
    bool BeginLineDraw();
    // The curve as a line strip: its points (poly-line) or samplesPerSpan samples per span (the curved kinds),
    // coloured from the start to the end colour, the change in opacity along it scaled by opacity. True when there
    // is nothing to draw (fewer than two points or vertices, both opacities 0); false when the ring cannot grow.
    bool DrawCurve(GFXCurve* curve, uint32_t samplesPerSpan, float opacity);
    // The control points as dots of one colour; true for none or an invisible colour.
    bool DrawCurvePoints(GFXCurve* curve, uint32_t color);
    bool EndLineDraw();
    bool DrawGrid(const Vector3* origin, const Vector3* cellSize, int32_t countNegX, int32_t countNegY,
                  int32_t countNegZ, int32_t countPosX, int32_t countPosY, int32_t countPosZ, const uint32_t* minorColor,
                  const uint32_t* majorColor, bool showAxes, uint8_t plane);
    uint32_t GetColorBatchStart() const;
    uint32_t GetColorNextVertex() const;
    // --- Sprites (GFXDevice_Sprites.cpp) ---
    struct SpriteRecord;  // GFXDeviceRecords.h
    // Resets the current context's state and makes the sprite ring (65536 vertices) the current buffer; false when
    // the ring cannot grow or, without the fixed-function pipeline, the sprite programs cannot be bound.
    bool BeginSpriteDraw();
    // Draws the sprites in batches that fit the ring (4 vertices each with quad primitives, else 6), textured by
    // the texture (null: none) with the alpha reference (0..255), the top corners swaying by amplitude at the
    // frequency (in a vertex program where vertex programs are in use, else on the processor); filtering 0 to 4
    // picks the stage's filters, other values keep them. A batch that cannot be locked is skipped. True.
    bool DrawSprites(const SpriteRecord* sprites, uint32_t count, GFXTexture* texture, int32_t alphaRef,
                     float swayAmplitude, float swayFrequency, uint8_t filtering);
    bool EndSpriteDraw();
    uint32_t GetSpriteBatchStart() const;
    uint32_t GetSpriteNextVertex() const;

    // --- Text (GFXDevice_Text.cpp) ---
    // Draws a text in the font (null: the default font) inside the rectangle of the 2D pass from minCorner (left,
    // bottom) to maxCorner: wrapped to the width, aligned (horizontal 0 centre, 1 left, 2 right, 3 justify; vertical
    // 0 centre, else top), turned by angle about the rectangle's centre, clipped by the fractions clipTop and
    // clipBottom of the height, glyphs displayStart to displayEnd shown (0xFFFF: to the end), with a cursor bar at
    // the byte index cursor (0xFFFF: none). Colours are half-scale as in the 2D pass; blend as DrawQuad. The two
    // reserved words and floats are not read. 1 when drawn or when there is nothing to draw; 0 without a font, for
    // a texture font without its texture, when the stream buffer cannot grow or the programs cannot be bound.
    uint32_t DrawText(const float* minCorner, const float* maxCorner, float angle, const char* text, uint8_t utf8,
                      uint8_t rightToLeft, GFXFont* font, uint32_t color, uint8_t blend, float textHeight,
                      uint8_t alignH, uint8_t alignV, uint8_t fixedCase, float letterSpacing, float lineSpacing,
                      uint16_t cursor, uint32_t cursorColor, uint16_t displayStart, uint16_t displayEnd,
                      uint16_t reservedA, uint16_t reservedB, float reservedC, float reservedD, float clipTop,
                      float clipBottom, uint8_t antialias);
    uint32_t GetGlyphWorkCount() const;

private:
    void SetupLineDrawState(bool colorMaterial);

public:
    // --- Diagnostics ---
    void DumpContent() const;

private:
    static constexpr float kFloatMax = 3.4028235e38f;
    // The device's state records (GFXDeviceSharedObjects.h, GFXDeviceFrameState.h, GFXDeviceState.h; internal).
    struct UtilityVertexBuffer;

    struct SharedObjects;

    struct TexCoordTransformRecord;

    struct FrameState;

public:
    // Test seams: the per-draw state as the renderer and the light selection leave it before a draw.
    FrameState& GetFrameStateForTests();
    void SetBoundFBOForTests(uint32_t name);

private:
    enum SwapControl : uint8_t;
    struct FramePacing;

    struct ProgramBindingState;

    struct DrawFlags;

    struct FrameCounters;

public:
    DrawFlags& GetDrawFlagsForTests();

private:
    // Fills the ambient occlusion kernel from both random generators seeded 1, their states restored after.
    void BuildAmbientOcclusionKernel();
    struct MapTexture;
    MapTexture ResolveMapTexture(GFXMaterial::MapSlot slot, GFXMapOverride which, float clipTime) const;
    void BindStageTexture(GFXDeviceContext* context, uint32_t stage, const GFXTexture* texture);
    void SetupModulateStage(GFXDeviceContext* context);
    void UnbindStagesFrom(GFXDeviceContext* context, uint32_t first);
    bool LockUtilityVertices(UtilityVertexBuffer& slot, uint32_t count, uint32_t* start);
    void SetupMapStage(uint32_t stage, const MapTexture& map, bool forceClamp, bool normalMap);
    // Whether the stage already holds what the set-up of the slot's map would write; the four map stage set-ups
    // in full, which the public ones run when it does not.
    bool IsMapStageHeld(uint32_t stage, GFXMaterial::MapSlot slot) const;
    bool SetupEffectMap0StageFully(uint32_t stage);
    bool SetupEffectMap1StageFully(uint32_t stage);
    bool SetupNormalMapStageFully(uint32_t stage);
    bool SetupSpecularMapStageFully(uint32_t stage);
    const GFXTexture* GetEffectMap0AlphaTexture() const;
    uint32_t GetProgramTextCapacity() const;
    // Uncounts the graphic memory of both caches of one program kind, deletes their GL objects (when up on
    // OpenGL), frees their driver data and empties them.
    template <typename Record>
    void ReleasePrograms(IntegerHashTable64<Record> (&caches)[kGFXProgramCacheCount]);
    void ReleaseDrawObjects();
    void ReleaseMapOverrides();
    void ReleaseUtilityObjects();
    void ReleaseAll();
    void LogStartupReport(uint16_t width, uint16_t height, uint8_t taps);
    GFXDriverKind ChooseDriver(uint8_t failSafe, uint8_t windowOption, uint8_t driverOption);
    void PaceFrame();
    GFXRenderTarget* CreateWindowRenderTarget(int16_t x, int16_t y, uint16_t width, uint16_t height, uint8_t fullscreen,
                                              uint8_t secondModeByte, uint8_t taps, uint32_t parentWindow,
                                              uint8_t windowOption);

    // --- Post-processing helpers (GFXDevice_PostProcess.cpp) ---
    bool IsRectangleTexture(const GFXTexture* texture) const;
    uint32_t PostProcessKey(uint32_t program, const GFXTexture* unit0, const GFXTexture* unit1 = nullptr) const;
    bool UsePostProcessPrograms(uint32_t vertexProgram, uint32_t fragmentKey, bool fallback,
                                const GFXTexture* texture = nullptr, float opacity = 1.0f);
    void BindPostProcessTexture(uint32_t stage, const GFXTexture* texture);
    void SetPostProcessFiltering(uint32_t stage, bool nearest);
    void DrawNearestPostProcessPass(const GFXTexture* texture, uint32_t blendKind, float opacity);
    void SetPostProcessQuadParameters(const GFXTexture* texture);
    void SetBlurParameters(const GFXTexture* texture, bool vertical, float scale);
    bool DrawBlur(GFXTexture* texture, uint32_t blendKind, float opacity, float scale, bool vertical);
    void SetDownsampleParameters(const GFXTexture* texture);
    void DrawPostProcessQuad(uint32_t primitiveType = 2);
    void DrawPostProcessGeometry(GFXVertexBuffer* buffer, GFXIndexBuffer* indices);
    void ClearContextPrograms();
    bool DrawDepthAwareBlur(GFXTexture* texture, bool vertical, uint32_t blendKind, float opacity, float scale,
                            GFXTexture* packedDepth, float nearClip, float farClip, float tolerance);
    void SetStencilMaskedState(const GFXTexture* texture);

    // --- NULL driver (NULL/) ---
    GFXRenderTarget* CreateWindowRenderTarget_NULL(int16_t x, int16_t y, uint16_t width, uint16_t height,
                                                   uint8_t fullscreen, uint8_t secondModeByte);
    bool Initialize_NULL();
    bool Shutdown_NULL();

    // --- OpenGL driver (GL/) ---
    GFXRenderTarget* CreateWindowRenderTarget_GL(int16_t x, int16_t y, uint16_t width, uint16_t height,
                                                 uint8_t fullscreen, uint8_t secondModeByte, uint8_t taps,
                                                 uint32_t parentWindow, uint8_t windowOption);
    bool CreateWindowObjects_GL(GFXRenderTarget* target, GFXXErrorTrap& trap, int16_t x, int16_t y,
                                uint16_t width, uint16_t height, uint32_t parentWindow);
    bool Initialize_GL(uint8_t failSafe);
    bool Shutdown_GL();
    // Asked by the driver choice: OpenGL is always there on this platform.
    static bool IsDriverAvailable_GL() { return true; }
    void DetectSwapControl_GL(_XDisplay* display, int screen, float refreshRate);
    void ApplySwapInterval_GL();
    bool CreateVertexBuffer_GL(uint32_t* nameSlot, uint32_t stride, uint32_t byteSize, uint32_t usage);
    bool UpdateVertexBuffer_GL(uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                               uint32_t lockFlags);
    void DestroyVertexBuffer_GL(uint32_t* nameSlot);
    bool CreateIndexBuffer_GL(uint32_t* nameSlot, uint32_t indexSize, uint32_t byteSize, uint32_t usage);
    bool UpdateIndexBuffer_GL(uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                              uint32_t lockFlags);
    void DestroyIndexBuffer_GL(uint32_t* nameSlot);
    bool CreateTexture_GL(uint32_t* nameSlot, uint32_t format, uint32_t width, uint32_t height, uint32_t mipCount,
                          uint32_t usage, uint32_t creationFlags, const void* pixels, uint32_t sourceFormat,
                          uint32_t* pixelUnpackSlot, uint32_t* thirdSlot, uint32_t borderColor);
    bool UpdateTexture_GL(uint32_t name, int32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                          uint32_t stateFlags, const void* pixels, uint32_t format, uint32_t pixelUnpackBuffer);
    void DestroyTexture_GL(uint32_t* nameSlot, uint32_t* pixelUnpackSlot);
    bool CreateVolumeTexture_GL(uint32_t* nameSlot, uint32_t format, uint32_t width, uint32_t height, uint32_t depth,
                                uint32_t mipCount, uint32_t usage, uint32_t creationFlags, const void* pixels,
                                uint32_t sourceFormat, uint32_t* pixelUnpackSlot, uint32_t* thirdSlot);
    void DestroyVolumeTexture_GL(uint32_t* nameSlot, uint32_t* pixelUnpackSlot);
    bool CreateCubeTexture_GL(uint32_t* nameSlot, uint32_t format, uint32_t size, uint32_t mipCount,
                              const void* pixels, uint32_t sourceFormat);
    bool UpdateCubeTexture_GL(uint32_t name, uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                              const void* pixels, uint32_t format);
    void DestroyCubeTexture_GL(uint32_t* nameSlot);
    bool CreateRenderBuffer_GL(uint32_t* nameSlot, uint32_t format, uint32_t width, uint32_t height);
    void DestroyRenderBuffer_GL(uint32_t* nameSlot);
    bool CreateFBO_GL(GFXTexture* color, GFXTexture* depth, GFXTexture* secondColor, uint32_t* nameSlot);
    void DestroyFBO_GL(uint32_t* nameSlot);
    bool CreateOffscreenFBO_GL(GFXTexture* color, GFXTexture* depth, GFXTexture* secondColor, uint32_t* nameSlot);
    void DestroyOffscreenFBO_GL(uint32_t* nameSlot);
    bool BindFBO_GL(uint32_t name);
    bool UnbindFBO_GL();
    bool BindOffscreenFBO_GL(uint32_t name);
    bool UnbindOffscreenFBO_GL();
    bool CheckFBOStatus_GL();
    bool CreateTableFBO_GL(PointerHashTable<FBOData>& table, GFXTexture* color, GFXTexture* depth,
                           GFXTexture* secondColor, uint32_t* nameSlot);
    void DestroyTableFBO_GL(PointerHashTable<FBOData>& table, uint32_t* nameSlot);
    static void ClearViewportRectangles(GFXDeviceContext* context);
    void DrawPrimitives_GL();
    bool ReadFramePixels_GL(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t format, void* pixels);
    bool CopyFrameToTexture_GL(GFXTexture* texture, uint16_t surfaceWidth, uint16_t surfaceHeight);
    bool CreateOcclusionQuery_GL(uint32_t* query);
    void DestroyOcclusionQuery_GL(uint32_t query);
    void BeginOcclusionQuery_GL(uint32_t query);
    void EndOcclusionQuery_GL();
    bool IsOcclusionQueryResultAvailable_GL(uint32_t query);
    uint32_t GetOcclusionQueryResult_GL(uint32_t query);
    bool CreateSpecialVertexProgram_GL(uint32_t idLow, uint32_t idHigh);
    bool CreateSpecialFragmentProgram_GL(uint32_t keyLow, uint32_t keyHigh);
    bool HasSpecialFragmentNeeds(uint32_t needs, uint32_t occlusionSamples) const;
    void CountCompilation(Timer& timer);
    bool CompileVertexProgram_GL(VertexProgram* program, const char* text);
    bool CompileFragmentProgram_GL(FragmentProgram* program, const char* text);
    bool CreateGenericVertexProgram_GL(uint32_t keyLow, uint32_t keyHigh);
    bool CreateGenericFragmentProgram_GL(uint32_t keyLow, uint32_t keyHigh);
    void DestroyProgram_GL(uint32_t name);
    static void RemoveGPUName(Array<uint32_t>& list, uint32_t name);
    bool CreateListedBuffer(Array<uint32_t>& list, uint32_t target, bool staticAllowed, bool dynamicAllowed,
                            uint32_t* nameSlot, uint32_t byteSize, uint32_t usage);
    static void DeleteListedBuffer(Array<uint32_t>& list, uint32_t* nameSlot);
    static void DeleteTextureName(Array<uint32_t>& list, uint32_t* nameSlot, uint32_t* pixelUnpackSlot);

    // --- Header ---
    GFXDriverKind m_driverKind;
    uint8_t m_initialized;
    uint8_t m_renderingSuspended;
    // The device's records (GFXDeviceState.h, about 68 KiB), built in place in m_stateStorage by the constructor
    // (a static assertion there says when the storage must grow); the members below name its parts.
    struct State;
    static constexpr uint32_t kStateStorageBytes = 72 * 1024;
    alignas(16) unsigned char m_stateStorage[kStateStorageBytes];
    GFXDeviceCaps& m_caps;
    SharedObjects& m_shared;
    FrameState& m_frame;
    DrawFlags& m_drawFlags;
    FrameCounters& m_currentFrame;
    FrameCounters& m_lastFrame;
    FramePacing& m_pacing;

    // --- Timing and statistics ---
    Timer m_frameTimer;
    float m_animationTime;
    uint8_t m_saveProgramFiles;
    uint32_t m_programTextCapacity;  // 0: the whole program text buffer
    double (*m_programClock)();      // null: the reload budget reads a Timer
    uint8_t m_packedProgramDriverKind;  // 0: the device's own

    // --- Full screen: the desktop size recorded at the last switch to it (process-wide) ---
    static uint32_t sSavedDesktopWidth;
    static uint32_t sSavedDesktopHeight;

    // --- Settings outside the draw state ---
    float m_textureLodBias;
    uint8_t m_swapInterval;

    // --- The collected 2D batch: vertices [start, end) of the stream buffer, drawn as primitive ---
    struct Batch2D {
        uint8_t collecting = 0;
        uint8_t open = 0;
        uint8_t lockFlags = 0;
        uint32_t primitive = 0;
        uint32_t start = 0;
        uint32_t end = 0;
        Batch2DKey key = {};
    };
    Batch2D m_batch2D;

    // --- Per texture stage: the inputs its last map set-up wrote from, and the context stage's stamp after ---
    struct MapStageMemo {
        const GFXDeviceContext* context = nullptr;
        uint64_t stamp = 0;
        uint64_t key[2] = {};
    };
    MapStageMemo m_mapStageMemos[8];
    GFXDevicePassMemo m_passMemo;
};

// Clears the eight colour override words, releases the four map overrides with their flags, and resets the
// opacity and texture-coordinate overrides (opacity value and weight 0, offsets 0, scales 1).
void ResetDeviceMaterialOverrides(GFXDevice* device);

}  // namespace EngineCore
}  // namespace Nalvora
