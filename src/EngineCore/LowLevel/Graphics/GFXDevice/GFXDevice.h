// The engine's one graphic device: the driver it runs on and that driver's capabilities, the shared utility
// objects and sorted caches of the GPU side (generated buffers, GPU programs, frame buffer records, lists of
// live GPU objects), the per-frame transform, light and draw state that the draw set-up reads, and the frame
// statistics. Each operation is documented at its definition: in the source its section names, or (plain getters
// and setters) in GFXDevice_Accessors.cpp. Helpers that only the device's own sources call are in GFXDeviceDetail.h.
//
// Memory contract: the Kernel makes the device with Memory::New and destroys it at shut-down with
// Memory::Delete; the construction touches no graphics API. The device holds one reference on each retained object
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
#include "EngineCore/LowLevel/Graphics/GFXMaterialTypes.h"

namespace Nalvora {
namespace EngineCore {

struct GFXDeviceCaps;
class GFXCurve;
class GFXDeviceContext;
struct GFXDevicePassMemo;
class GFXFont;
class GFXIndexBuffer;
class GFXMaterial;
class GFXMesh;
class GFXPolygonTrailInstance;
class GFXRenderTarget;
class GFXTexture;
class GFXVertexBuffer;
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
    // Helpers only the device's own sources call (GFXDeviceDetail.h, internal).
    struct Detail;
    static constexpr float kFloatMax = 3.4028235e38f;
    // The device's state records (GFXDeviceSharedObjects.h, GFXDeviceFrameState.h, GFXDeviceState.h; internal).
    struct UtilityVertexBuffer;
    struct SharedObjects;
    struct TexCoordTransformRecord;
    struct FrameState;
    enum SwapControl : uint8_t;
    struct FramePacing;
    struct ProgramBindingState;
    struct DrawFlags;
    struct FrameCounters;
    struct MapTexture;
    struct StreamWriter;
    struct Batch2DKey;
    struct Batch2D;
    struct MapStageMemo;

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

    // --- Start and stop (GFXDevice.cpp) ---
    bool Initialize(int16_t x, int16_t y, uint16_t width, uint16_t height, uint8_t fullscreen, uint8_t secondModeByte,
                    uint8_t taps, uint8_t offscreen, uint32_t parentWindow, uint8_t failSafe, uint8_t windowOption,
                    uint8_t driverOption, uint8_t forceNULLDriver);
    bool Shutdown();
    bool IsInitialized() const { return m_initialized != 0; }
    GFXDriverKind GetDriverKind() const { return m_driverKind; }
    const GFXDeviceCaps& GetCaps() const;
    void SetCapsForTests(const GFXDeviceCaps& caps);
    // Test seam: the driver kind the device reports (the driver itself stays the one initialized).
    void SetDriverKindForTests(GFXDriverKind kind) { m_driverKind = kind; }

    // --- OpenGL driver: entry points and capabilities (GL/) ---
    static bool LoadGLEntryPoints(uint32_t unused);
    static bool LoadGLExtensionEntryPoints(uint32_t unused);
    bool DetectGLCapabilities(GFXDeviceCaps& caps, uint8_t compatibility);
    static bool HasGLExtension(const char* name);
    static bool HasWGLExtension(const char* name);

    // --- Frames and render targets (GFXDevice.cpp) ---
    bool BeginScene(uint8_t clearColor, uint8_t clearDepth, uint8_t clearStencil);
    bool EndScene();
    bool IsInScene() const;
    bool Clear(uint8_t clearColor, uint8_t clearDepth, uint8_t clearStencil, uint8_t resetViewport, uint32_t color,
               uint8_t writeRed, uint8_t writeGreen, uint8_t writeBlue, uint8_t writeAlpha);
    bool Present();
    bool SetRenderTarget(GFXRenderTarget* target);
    GFXRenderTarget* GetRenderTarget() const;
    GFXRenderTarget* GetWindowRenderTarget() const;
    bool ReleaseFrameObjects();
    void SetRenderingSuspended(uint8_t suspended);
    bool IsRenderingSuspended() const { return m_renderingSuspended != 0; }
    // Seconds of device life at the last Present (0 before the first one and from 86400 s on).
    float GetAnimationTime() const { return m_animationTime; }
    int16_t GetViewportRotation() const;
    void SetViewportRotation(int16_t degrees);
    float GetPixelAspectRatio() const;
    uint16_t GetPixelDensity() const;
    void SetClearColor(uint32_t color);
    uint32_t GetClearColor() const;
    // --- Scene values the renderer hands over per view ---
    void SetProjectionMatrix(const Matrix44& projection);
    void SetFlipRenderY(bool flip);
    bool GetFlipRenderY() const;
    void SetAmbientColor(uint32_t color);
    uint32_t GetAmbientColor() const;
    void SetFog(float density, uint32_t color, float nearDistance, float farDistance, float heightLevel,
                float heightDensityFactor, float distanceStart);
    void SetFogEnabled(bool enabled);

    // --- Frame statistics of the last presented frame ---
    uint32_t GetLastFrameDrawCalls() const;
    uint32_t GetLastFrameTriangles() const;
    uint32_t GetLastFrameVertices() const;
    uint32_t GetLastFrameCompiledPrograms() const;
    uint32_t GetLastFrameLinkedPrograms() const;
    float GetLastFrameCompileTime() const;
    float GetLastFrameLinkTime() const;

    bool FlushDriver(bool wait);

    // --- Settings the game options write ---
    void SetSwapInterval(uint8_t interval);
    uint8_t GetSwapInterval() const { return m_swapInterval; }
    bool HasSwapControl() const;
    void SetFrameClockForTests(double (*now)(), void (*sleep)(double seconds));
    // Test seam: the timer behind the animation time.
    Timer& GetFrameTimerForTests() { return m_frameTimer; }
    void SetAnisotropyLevel(uint32_t level);
    uint32_t GetAnisotropyLevel() const;
    void SetTextureLODBias(float bias);
    float GetTextureLODBias() const { return m_textureLodBias; }
    void SetSaveProgramFiles(uint8_t save) { m_saveProgramFiles = save; }
    bool GetSaveProgramFiles() const { return m_saveProgramFiles != 0; }
    void SetUseSlopeScaleDepthBias(bool use);
    bool GetUseSlopeScaleDepthBias() const;
    void SetLightLimit(GFXLightLimit limit, uint32_t count);
    uint32_t GetLightLimit(GFXLightLimit limit) const;
    bool SetTextureFilteringQuality(int32_t level);
    uint8_t GetTextureFilteringQuality() const;
    bool SetStereoEye(uint8_t eye);
    uint8_t GetStereoEye() const;

    // --- Per-draw transforms, lights, projectors and render states (GFXDevice_Setters.cpp) ---
    bool SetViewportRect(const Vector2& position, const Vector2& size);
    const uint16_t* GetViewportPixels() const;
    bool SetViewMatrix(const Matrix44& view, const Matrix44* inverse);
    bool SetWorldMatrix(const Matrix44& world, const Matrix44* inverse);
    const Matrix44& GetViewMatrix() const;
    const Matrix44& GetInverseViewMatrix() const;
    const Matrix44& GetWorldMatrix() const;
    const Matrix44& GetInverseWorldMatrix() const;
    const Vector3& GetCameraPosition() const;
    const Vector3& GetCameraRight() const;
    const Vector3& GetCameraUp() const;
    const Vector3& GetCameraForward() const;
    bool SetColorWriteMask(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    bool SetColorWriteEnable(uint8_t enable);
    bool SetDepthTest(uint8_t test, uint8_t write);
    const uint8_t* GetColorWriteMask() const;
    void AddLight(const LightRecord* light);
    void AddProjector(const float box[6], const Matrix44& view, const Matrix44& projection, float nearClip,
                      float farClip, uint8_t mapKind, RefCounter* map, uint32_t color, uint8_t kind);
    bool SetTextureTransform(const Vector2& offset, const Vector2& scale);
    uint8_t GetTextureTransformFlags() const;
    float GetTextureTransformValue(uint32_t component) const;

    // --- Shared objects (GFXDevice.cpp) ---
    bool GetDefaultTexture(GFXTexture*& out) const;
    bool CreateDefaultTexture();
    bool CreateDefaultMaterial();
    GFXMaterial* GetDefaultMaterial() const;
    bool GetDefaultFont(RefCounter*& out) const;
    bool SetDefaultFont(RefCounter* font);
    // This platform has no native device object to hand to native plug-ins: 0.
    void* GetNativeDevice() const { return nullptr; }
    // The device's native handle for native plug-ins: none on this platform.
    void* GetNativeHandle() const { return nullptr; }
    const Vector4* GetAmbientOcclusionKernel() const;

    // --- Host queries (GFXDevice_Modes.cpp) ---
    // The display adapter's name; "Unknown" on this platform.
    static String GetAdapterName() { return String("Unknown"); }
    static bool GetDisplayModes(Array<GFXDisplayMode>& modes, GFXDisplayMode* current = nullptr);
    static bool GetCurrentDisplayMode(GFXDisplayMode& mode);

    // --- Stopping process (GFXDevice_Modes.cpp) ---
    // The process was asked to stop (a signal): from then on the draws of every device are left out, so that the
    // frame under way ends at once instead of drawing on (a first frame in a software rasteriser compiles its
    // shaders on its draws for seconds) before the stop that the host's loop makes after it. Async-signal-safe.
    static void StopDrawing();
    static bool IsDrawingStopped();
    // Test seam: draws reach the driver again.
    static void ResumeDrawingForTests();

    // --- Window and full screen (GFXDevice_Modes.cpp) ---
    bool SwitchToFullscreen();
    bool SwitchToWindowed();
    // In full screen, the window target takes the size the full-screen window last reported (resized by another
    // client); Present calls it after each frame.
    void FollowFullscreenWindowSize();
    // The desktop size recorded when full screen was last entered (0 x 0 before).
    static uint32_t GetSavedDesktopWidth() { return sSavedDesktopWidth; }
    static uint32_t GetSavedDesktopHeight() { return sSavedDesktopHeight; }
    // Test seam: forgets the recorded desktop size.
    static void ResetSavedDesktopSizeForTests() { sSavedDesktopWidth = sSavedDesktopHeight = 0; }
    bool IsFullscreen() const;

    // --- Context loss (GFXDevice_ContextLoss.cpp) ---
    bool CanLoseContext() const;
    bool RestoreAfterContextLoss(uint32_t vertexBufferCount, GFXVertexBuffer* const* vertexBuffers,
                                 uint32_t indexBufferCount, GFXIndexBuffer* const* indexBuffers,
                                 uint32_t textureCount, GFXTexture* const* textures);

    // --- Per-draw state that the renderer resets ---
    void ClearLightLists();
    friend void ResetDeviceMaterialOverrides(GFXDevice* device);
    void SetMapOverride(GFXMapOverride which, RefCounter* map, GFXMapKind kind = kGFXMapTexture);
    RefCounter* GetMapOverride(GFXMapOverride which) const;
    bool IsMapOverrideSet(GFXMapOverride which) const;
    void SetColorOverride(uint32_t index, uint32_t color);
    uint32_t GetColorOverride(uint32_t index) const;
    void SetOpacityOverride(float value, float weight);
    float GetOpacityOverride() const;
    float GetOpacityOverrideWeight() const;
    const TexCoordTransform& GetEffectMapTexTransform(uint32_t map) const;
    Array<const LightRecord*>& GetActiveLights(uint32_t list);
    Array<const LightRecord*>& GetSelectedLights(uint32_t list);
    Array<ProjectorRecord>& GetActiveProjectors();
    Array<const Matrix44*>& GetSkinningMatrices();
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
    void SetCurrentIndexBuffer(GFXIndexBuffer* buffer);
    void SetCurrentVertexColorBuffer(GFXVertexBuffer* buffer);
    GFXVertexBuffer* GetCurrentVertexBuffer() const;
    GFXIndexBuffer* GetCurrentIndexBuffer() const;
    GFXVertexBuffer* GetCurrentVertexColorBuffer() const;
    GFXVertexBuffer* GetLightmapCoordinates() const;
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

    // --- GPU programs (GFXDevice_Programs.cpp) ---
    bool UsesVertexPrograms() const;
    bool UsesFragmentPrograms() const;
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
    // --- Special (built-in) programs (GFXDevice_SpecialProgramText.cpp, GFXDevice_Programs.cpp) ---
    const char* GetSpecialVertexProgramText(uint32_t idLow, uint32_t idHigh) const;
    const char* GetSpecialFragmentProgramText(uint32_t keyLow, uint32_t keyHigh);
    bool UseSpecialPrograms(uint32_t vertexIdLow, uint32_t vertexIdHigh, uint32_t fragmentKeyLow,
                            uint32_t fragmentKeyHigh);
    bool EnsureProgram(uint32_t special, bool fragment, uint32_t keyLow, uint32_t keyHigh);

    // --- Program lists, bulk compiling, reloading and packed programs (GFXDevice_ProgramLists.cpp) ---
    String GetFailedToCompileShaderList() const;
    String GetCompiledShaderList(bool reduce) const;
    String GetEstimatedShaderVariations(const String& list) const;
    void CompileShaderList(const String& list);
    bool ReloadShaders(float timeBudget);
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
    IntegerHashTable64<VertexProgram>& GetVertexPrograms(GFXProgramCache cache);
    IntegerHashTable64<FragmentProgram>& GetFragmentPrograms(GFXProgramCache cache);
    IntegerHashTable128<LinkedProgram>& GetLinkedPrograms(GFXProgramCache cache);

    // --- Caches of generated objects and frame buffer records ---
    IntegerHashTable64<GFXVertexBuffer*>& GetQuadVertexBuffers();
    IntegerHashTable64<GFXVertexBuffer*>& GetEllipseVertexBuffers();
    IntegerHashTable<GFXIndexBuffer*>& GetListIndexBuffers();
    IntegerHashTable<GFXIndexBuffer*>& GetFanIndexBuffers();
    IntegerHashTable<GFXIndexBuffer*>& GetStripIndexBuffers();
    PointerHashTable<FBOData>& GetFBOs();
    PointerHashTable<FBOData>& GetOffscreenFBOs();
    static const void* FBOKey(uint32_t name) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(name)); }

    // --- Driver forwarders (OpenGL side in GL/; the result for other kinds is given with each) ---
    bool CreateVertexBuffer(uint32_t* nameSlot, uint32_t stride, uint32_t byteSize, uint32_t usage);
    bool UpdateVertexBuffer(uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                            uint32_t lockFlags);
    void DestroyVertexBuffer(uint32_t* nameSlot);
    bool CreateIndexBuffer(uint32_t* nameSlot, uint32_t indexSize, uint32_t byteSize, uint32_t usage);
    bool UpdateIndexBuffer(uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                           uint32_t lockFlags);
    void DestroyIndexBuffer(uint32_t* nameSlot);
    bool CreateTexture(uint32_t* nameSlot, uint32_t format, uint32_t width, uint32_t height, uint32_t mipCount,
                       uint32_t usage, uint32_t creationFlags, const void* pixels, uint32_t sourceFormat,
                       uint32_t* pixelUnpackSlot, uint32_t* thirdSlot, uint32_t borderColor);
    bool UpdateTexture(uint32_t name, int32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                       uint32_t stateFlags, const void* pixels, uint32_t format, uint32_t pixelUnpackBuffer);
    void DestroyTexture(uint32_t* nameSlot, uint32_t* pixelUnpackSlot);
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
    bool CreateFBO(GFXTexture* color, GFXTexture* depth, GFXTexture* secondColor, uint32_t* nameSlot);
    void DestroyFBO(uint32_t* nameSlot);
    bool CreateOffscreenFBO(GFXTexture* color, GFXTexture* depth, GFXTexture* unused, uint32_t* nameSlot);
    void DestroyOffscreenFBO(uint32_t* nameSlot);
    bool BindFBO(uint32_t name);
    bool UnbindFBO();
    uint32_t GetCurrentFBO() const;
    uint32_t GetCurrentOffscreenFBO() const;
    GFXTexture* const* GetCurrentFBOAttachments() const;
    GFXTexture* const* GetCurrentOffscreenFBOAttachments() const;
    bool BindOffscreenFBO(uint32_t name);
    bool UnbindOffscreenFBO();
    void DrawPrimitives();
    bool ReadFramePixels(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t format, void* pixels);
    bool CopyFrameToTexture(GFXTexture* texture, uint16_t surfaceWidth, uint16_t surfaceHeight);
    bool CreateOcclusionQuery(uint32_t* query);
    void DestroyOcclusionQuery(uint32_t query);
    bool BeginOcclusionQuery(uint32_t query);
    void EndOcclusionQuery();
    bool GetOcclusionQueryResult(uint32_t query, uint32_t* samples);
    // Test seam: answers GetOcclusionQueryResult in place of the driver, whatever its kind (null: the driver).
    using OcclusionQueryAnswer = bool (*)(uint32_t query, uint32_t* samples);
    static void SetOcclusionQueryAnswerForTests(OcclusionQueryAnswer answer);
    bool CreateSpecialVertexProgram(uint32_t idLow, uint32_t idHigh);
    bool CreateSpecialFragmentProgram(uint32_t keyLow, uint32_t keyHigh);

    // --- Texture stages of the current draw (GFXDevice_TextureStages.cpp) ---
    bool SetupEffectMap0Stage(uint32_t stage);
    bool SetupEffectMap1Stage(uint32_t stage);
    bool SetupNormalMapStage(uint32_t stage);
    bool SetupSpecularMapStage(uint32_t stage);
    bool SetupLightmapStage(uint32_t stage);
    bool SetupFallbackTextureStage(uint32_t stage);
    bool SetupNoiseTextureStage(uint32_t stage);
    bool SetupTextureCoordinates(const GFXTexCoordModifier* modifier, const float offset[2],
                                 const float scale[2], const float rotation[3], uint32_t stage);
    void ApplyMaterialSamplerStates(const GFXMaterial* material, uint32_t stage, bool noMipLevels, bool forceClamp);
    const float* GetViewRect() const;

    // --- Transforms, lights and pass state (GFXDevice_Transforms.cpp) ---
    bool ApplyTransforms();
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
    bool DrawLitPrimitives(bool wireframe, bool reverseCulling, uint32_t channelMask, float opacity,
                           float depthOffset, float lineWidth);
    bool DrawLightPasses(GFXDeviceContext* context, float depthOffset, uint32_t list, bool previousPassesDrawn);
    bool DrawProjectorPasses(GFXDeviceContext* context, float depthOffset);
    static Matrix44 MakeProjectorDepthMatrix(float nearClip, float farClip, uint32_t maskWidth);
    bool EndDraw();
    bool DrawInstances(uint32_t count, const Matrix44* matrices, const uint32_t* queries);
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
    GFXVertexBuffer* GetQuadVertexBuffer(float u, float v, float width, float height);
    GFXVertexBuffer* GetEllipseVertexBuffer(float u, float v, float width, float height, uint32_t segments);
    GFXIndexBuffer* GetListIndexBuffer(uint32_t count);
    GFXIndexBuffer* GetFanIndexBuffer(uint32_t count);
    GFXIndexBuffer* GetStripIndexBuffer(uint32_t count);
    bool EnsureProjectorResources();
    bool EnsureRandomRotationTexture();
    GFXMaterial* GetProjectorMaterial() const;
    GFXTexture* GetProjectorMaskTexture(bool grey) const;
    GFXTexture* GetRandomRotationTexture() const;
    GFXVertexBuffer* GetUtilityVertexBuffer(UtilityBuffer which) const;

    // --- The 2D pass (GFXDevice_2D.cpp, GFXDevice_Shapes.cpp) ---
    bool Begin2D(bool ignoreViewportRotation, float aspectMultiplier);
    bool DrawQuad(const Vector2& p0, const Vector2& p1, float angle, bool filled, uint32_t color, uint8_t blend,
                  GFXTexture* texture, float insetLeft, float insetRight, float insetTop, float insetBottom,
                  float uStart, float vStart, float uSpan, float vSpan, bool clampU, bool clampV, uint8_t filtering);
    bool DrawLine(const Vector2& p0, const Vector2& p1, uint32_t color, uint8_t blend);
    bool DrawEllipse(const Vector2& p0, const Vector2& p1, float angle, bool filled, uint32_t color, uint8_t blend,
                     GFXTexture* texture, float insetLeft, float insetRight, float insetTop, float insetBottom,
                     float uStart, float vStart, float uSpan, float vSpan, bool clampU, bool clampV, uint8_t filtering,
                     float minAngle, float maxAngle);
    bool DrawRoundRectangle(const Vector2& p0, const Vector2& p1, float angle, bool filled, uint32_t color,
                            uint8_t blend, GFXTexture* texture, float insetLeft, float insetRight, float insetTop,
                            float insetBottom, float uStart, float vStart, float uSpan, float vSpan, bool clampU,
                            bool clampV, uint8_t filtering, float radius);
    void Collect2DDraws(bool collect);
    uint32_t GetStreamBatchStart() const;
    uint32_t GetStreamNextVertex() const;
    const Matrix44& GetProjectionMatrix() const;

    // --- Special draws (GFXDevice_Special.cpp) ---
    bool DrawStereoMask(uint8_t horizontal);
    bool DrawScreenOverlay(uint32_t color, float opacity);
    bool DrawPoints_GL(const Vector3* first, uint32_t count, uint32_t stride, uint32_t color, uint32_t size);

    // --- Per-draw objects of the material set-up (each retained, the previous one released; null clears) ---
    void SetCurrentMaterial(GFXMaterial* material);
    GFXMaterial* GetCurrentMaterial() const;
    void SetCurrentTangentBuffer(GFXVertexBuffer* buffer);
    void SetLightmap(GFXTexture* texture, GFXVertexBuffer* coordinates);
    void SetPerPixelLightingAllowed(bool allowed);
    void SetupViewport(float aspectFactor, const float* rectangle);

    // --- Shadow receivers and the ocean (GFXDevice_ShadowPasses.cpp, GFXDevice_Ocean.cpp) ---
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

    bool BeginShadowReceiverPass(bool alphaOnly, const float* rectangle);
    bool DrawShadowReceiver(bool noProgram, const Vector3* lightDirection, const Vector3* lightPosition,
                            float lightRange, float depthBias, bool fade);
    bool EndShadowReceiverPass();
    bool DrawReceiverSubsetUnshadowed();
    bool DrawShadowCasterSubset(bool wireframe, uint32_t reverseCulling, uint32_t channelMask, float opacity,
                                float passKind);
    void SetDepthPass(bool on);
    bool IsDepthPass() const;
    void GetFog(float& density, uint32_t& color, float& nearDistance, float& farDistance, float& heightLevel,
                float& heightDensityFactor, float& distanceStart) const;
    bool BindPackedShadowStage(uint32_t cascade, uint32_t stage);
    bool BindDepthShadowStage(uint32_t cascade, uint32_t stage);
    bool BeginScreenSpaceShadowPass();
    bool DrawScreenSpaceShadowReceiver();
    bool ResetShadowPass();
    uint32_t ListShadowReceiverPrograms(bool hasDirection, bool positionWithRange, bool fade, uint32_t keys[16]) const;
    // The ocean draw's inputs (GFXDeviceRecords.h).
    struct OceanDrawParameters;
    bool DrawOcean(const OceanDrawParameters& parameters);

    // --- Post-processing passes (GFXDevice_PostProcess.cpp, GFXDevice_PostProcessColor.cpp and ...Depth.cpp) ---
    bool BeginPostProcess();
    bool EndPostProcess();
    void SetPostProcessBlend(uint32_t kind, float opacity);
    bool IsInPostProcess() const;

    bool DrawFullScreenColor(uint32_t color, uint32_t blendKind, float intensity);
    bool DrawTexture(GFXTexture* texture, uint32_t blendKind, float opacity);
    bool DrawTextureCopy(GFXTexture* texture, bool alphaBlend);
    bool DrawTextureInRect(GFXTexture* texture, bool additive, const float rectangle[4]);
    bool DrawAlphaToColor(GFXTexture* texture);
    bool DrawShadowMask(GFXTexture* mask);
    bool DrawTextureWithVertexBuffer(GFXTexture* texture, GFXVertexBuffer* buffer);
    bool DrawTextureWithMesh(GFXTexture* texture, GFXMesh* mesh);
    bool DrawBlurVertical(GFXTexture* texture, uint32_t blendKind, float opacity, float scale);
    bool DrawBlurHorizontal(GFXTexture* texture, uint32_t blendKind, float opacity, float scale);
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
    bool DrawColorGrading(GFXTexture* texture, float opacity, GFXTexture* lookupA, GFXTexture* lookupB, float mix,
                          uint8_t filtering);
    bool DrawDistortion(GFXTexture* texture, uint32_t blendKind, float opacity, float strength, float frequency,
                        float tiling);
    bool DrawDistortionMap(GFXTexture* texture, uint32_t blendKind, float opacity, float amplitude, GFXTexture* map,
                           const Vector2& uvOffset, const Vector2& uvScale, uint8_t clampU, uint8_t clampV);
    bool DrawLensDistortion(GFXTexture* texture, const Vector2& lensCenter, const Vector2& screenCenter,
                            const Vector2& inputScale, const Vector2& outputScale, const float coefficients[4]);
    bool DrawLumaToAlpha(GFXTexture* texture);
    bool DrawAntialiasingFilter(GFXTexture* texture);
    bool DrawCrossfade(GFXTexture* textureA, GFXTexture* textureB, float factor);
    bool DrawWeightedSum(GFXTexture* textureA, float weightA, GFXTexture* textureB, float weightB);
    bool DrawStencilMaskedComposite(GFXTexture* texture, GFXTexture* second);
    bool DrawStencilMaskedPair(GFXTexture* texture, GFXTexture* second);
    bool DrawStencilMark(GFXTexture* texture, float value);

    bool DrawPackedDepth(GFXTexture* depth, float nearClip, float farClip);
    bool DrawAmbientOcclusion(uint32_t color, uint32_t blendKind, float opacity, float radius, float intensity,
                              float depthBias, float fadeStart, float fadeEnd, uint32_t sampleCount,
                              GFXTexture* packedDepth, GFXTexture* normals, float nearClip, float farClip,
                              const Matrix44& projection);
    bool DrawDepthAwareBlurVertical(GFXTexture* texture, uint32_t blendKind, float opacity, float scale,
                                    GFXTexture* packedDepth, float nearClip, float farClip, float tolerance);
    bool DrawDepthAwareBlurHorizontal(GFXTexture* texture, uint32_t blendKind, float opacity, float scale,
                                      GFXTexture* packedDepth, float nearClip, float farClip, float tolerance);
    bool DrawDepthOutline(uint32_t color, uint32_t blendKind, float opacity, float threshold, float thickness,
                          float fadeStart, float fadeEnd, GFXTexture* depth, float nearClip, float farClip);
    bool DrawDepthOfField(GFXTexture* blurred, uint32_t blendKind, float opacity, GFXTexture* depth, float nearClip,
                          float farClip, float focusStart, float focusEnd);
    bool DrawVelocityBlur(GFXTexture* texture, uint32_t blendKind, float factor, GFXTexture* depth,
                          const Matrix44& previousViewProjection, const Matrix44& inverseViewProjection);
    bool DrawDepthFromTexture(GFXTexture* texture);
    bool DrawTextureWithDepth(GFXTexture* texture, GFXTexture* second);

    // --- Particles and polygon trails (GFXDevice_Particles.cpp, GFXDevice_Trails.cpp) ---
    bool BeginParticles(GFXTexture* sceneDepthTexture, float nearClip, float farClip, bool lowResolutionTarget);
    bool DrawParticles(const void* particles, uint32_t count, GFXTexture* texture, bool additive, bool localSpace,
                       float opacity, bool fixedAxis, const Vector3& axis, bool rotate, bool alignToVelocity,
                       bool stretchBySpeed, float maxStretch, float softDistance, uint8_t atlasColumns,
                       uint8_t atlasRows, float atlasFrameRate, bool atlasOverLifeTime, float aspectRatio);
    bool EndParticles();
    bool IsParticleRunOpen() const;
    bool AreSoftParticlesActive() const;
    bool AreParticlesToLowResTarget() const;
    bool BeginTrails();
    bool DrawTrail(const GFXPolygonTrailInstance* trail, float opacity);
    bool EndTrails();
    bool IsTrailRunOpen() const;
    uint32_t GetUtilityDrawStart(UtilityBuffer which) const;
    uint32_t GetUtilityNextVertex(UtilityBuffer which) const;

    // --- Coloured lines (GFXDevice_Lines.cpp) ---
    bool BeginLineDraw();
    bool DrawCurve(GFXCurve* curve, uint32_t samplesPerSpan, float opacity);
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
    bool DrawSprites(const SpriteRecord* sprites, uint32_t count, GFXTexture* texture, int32_t alphaRef,
                     float swayAmplitude, float swayFrequency, uint8_t filtering);
    bool EndSpriteDraw();
    uint32_t GetSpriteBatchStart() const;
    uint32_t GetSpriteNextVertex() const;

    // --- Text (GFXDevice_Text.cpp) ---
    uint32_t DrawText(const float* minCorner, const float* maxCorner, float angle, const char* text, uint8_t utf8,
                      uint8_t rightToLeft, GFXFont* font, uint32_t color, uint8_t blend, float textHeight,
                      uint8_t alignH, uint8_t alignV, uint8_t fixedCase, float letterSpacing, float lineSpacing,
                      uint16_t cursor, uint32_t cursorColor, uint16_t displayStart, uint16_t displayEnd,
                      uint16_t reservedA, uint16_t reservedB, float reservedC, float reservedD, float clipTop,
                      float clipBottom, uint8_t antialias);
    uint32_t GetGlyphWorkCount() const;

    // --- Diagnostics ---
    void DumpContent() const;
    FrameState& GetFrameStateForTests();
    void SetBoundFBOForTests(uint32_t name);
    DrawFlags& GetDrawFlagsForTests();

private:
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

    // --- In the state records too: the collected 2D batch, the map stages' and the light pass's memos ---
    Batch2D& m_batch2D;
    MapStageMemo (&m_mapStageMemos)[8];
    GFXDevicePassMemo& m_passMemo;
};

void ResetDeviceMaterialOverrides(GFXDevice* device);

}  // namespace EngineCore
}  // namespace Nalvora
