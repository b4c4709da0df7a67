// Internal to the graphic device (its sources under LowLevel/Graphics/ only): the helpers that only the device's
// own sources call, as static functions taking the device. The OpenGL side (suffix _GL) is defined in GL/, the
// NULL driver's steps (suffix _NULL) in NULL/; the rest beside the public operations they serve.
#pragma once

#include <cstdint>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"

// Gives the graphic device's own sources direct access to its private members through a nested
// struct of static functions, which has no fields of its own. State lives in the device passed in,
// in the slots, lists and tables handed over by reference or pointer, and in the current OpenGL
// context. Drawing runs from state set-up through vertices written to a buffer to a draw call; the
// 2D pass may gather several shapes into one batch first. Creation and release come in pairs that
// must be given the same slot, list or table.
struct _XDisplay;

namespace Nalvora {
namespace EngineCore {

// A forward declaration is enough because the type is only named by reference below; the source
// that defines CreateWindowObjects_GL needs the full type.
class GFXXErrorTrap;

// As a nested member this struct may read and write GFXDevice's private members, which free
// functions could not do without friendship. There is nothing to construct: callers write
// GFXDevice::Detail::Name(device, ...).
struct GFXDevice::Detail {
    // --- The 2D pass (GFXDevice_2D.cpp) and coloured lines (GFXDevice_Lines.cpp) ---
    static bool Is2DTexelAddressing(const GFXDevice& device, const GFXTexture* texture);
    // Takes the same corners and angle as Make2DWorldMatrix, but a device it may change.
    // Make2DWorldMatrix has a const device and only returns the matrix, so it serves where the
    // placement is needed without touching device state.
    static void Set2DWorldMatrix(GFXDevice& device, const Vector2& p0, const Vector2& p1, float angle);
    // The result matters: when the set-up fails the draw has to be skipped, or the vertices would
    // go out with whatever state was there before.
    static bool Setup2DDrawState(GFXDevice& device, bool filled, uint32_t color, uint8_t blend, GFXTexture* texture,
                                 bool clampU, bool clampV, uint8_t filtering, bool rectangleProgram);
    static void Set2DBlendFactors(GFXDeviceContext* context, uint8_t blend);
    static void Setup2DWhiteningStage(GFXDevice& device, GFXDeviceContext* context, uint8_t blend);
    static uint32_t Double2DColor(const GFXDevice& device, uint32_t color);
    // The first half of an immediate 2D draw: lock n vertices, fill them through the returned
    // writer, then call Draw2DBatch with the same n. A larger n there would draw vertices that
    // were not written.
    static StreamWriter Lock2DVertices(GFXDevice& device, uint32_t n, bool appendNeedsCap);
    static void Draw2DBatch(GFXDevice& device, uint32_t n, uint32_t primitiveType);
    // The shape comes in as a ready vertex buffer, so no vertices pass through Lock2DVertices
    // here; p0 and p1 say where it goes.
    static void DrawCached2DShape(GFXDevice& device, GFXVertexBuffer* shape, const Vector2& p0, const Vector2& p1,
                                  uint32_t primitiveType);
    static Matrix44 Make2DWorldMatrix(const GFXDevice& device, const Vector2& p0, const Vector2& p1, float angle);
    // Makes room for n more vertices in the collected batch of the key, first drawing a batch of another key or
    // one that is full, and sets up the batch's state when it opens (setUp; false when that fails). The writer
    // points at the n vertices; without data when there is no stream buffer.
    template <typename SetUp>
    static bool Collect2DVertices(GFXDevice& device, const Batch2DKey& key, uint32_t n, const SetUp& setUp,
                                  StreamWriter& out);
    // A batch sets its state when it opens but is drawn later. Code that changes state outside
    // Collect2DVertices must therefore flush first, or the gathered vertices would be drawn with
    // the new state.
    static void Flush2DBatch(GFXDevice& device);
    // The texture range is given as a start and an extent, not as two ends: uStart 0.25 with uSpan
    // 0.5 covers 0.25 to 0.75. The insets go left, right, top, bottom; these eight floats sit side
    // by side, so a swapped pair still compiles.
    static bool CollectQuad(GFXDevice& device, const Vector2& p0, const Vector2& p1, float angle, uint32_t color,
                            uint8_t blend, GFXTexture* texture, bool texels, float insetLeft, float insetRight,
                            float insetTop, float insetBottom, float uStart, float vStart, float uSpan, float vSpan,
                            bool clampU, bool clampV, uint8_t filtering);
    static void SetLineDrawState(GFXDevice& device, uint32_t color, uint8_t blend);
    static void SetupLineDrawState(GFXDevice& device, bool colorMaterial);
    // Fills the ambient occlusion kernel from both random generators seeded 1, their states restored after.

    // --- Start-up, releases, frame pacing (GFXDevice.cpp), texture stages and utility vertices ---
    static void BuildAmbientOcclusionKernel(GFXDevice& device);
    // slot (here and in IsMapStageHeld) is a GFXMaterial::MapSlot, passed as its number so that only the sources
    // that use the material include it.
    static MapTexture ResolveMapTexture(const GFXDevice& device, uint32_t slot, GFXMapOverride which,
                                        float clipTime);
    static void BindStageTexture(GFXDevice& device, GFXDeviceContext* context, uint32_t stage,
                                 const GFXTexture* texture);
    static void SetupModulateStage(GFXDevice& device, GFXDeviceContext* context);
    // Clears the stages from first upwards, so that textures left by an earlier draw do not take
    // part in the next one. A draw that uses stages 0 and 1 passes 2.
    static void UnbindStagesFrom(GFXDevice& device, GFXDeviceContext* context, uint32_t first);
    // The position of the reserved vertices comes back through start and success through the
    // return value, so check the result before using start.
    static bool LockUtilityVertices(UtilityVertexBuffer& slot, uint32_t count, uint32_t* start);
    static void SetupMapStage(GFXDevice& device, uint32_t stage, const MapTexture& map, bool forceClamp,
                              bool normalMap);
    // Whether the stage already holds what the set-up of the slot's map would write; the four map stage set-ups
    // in full, which the public ones run when it does not.
    static bool IsMapStageHeld(const GFXDevice& device, uint32_t stage, uint32_t slot);
    static bool SetupEffectMap0StageFully(GFXDevice& device, uint32_t stage);
    static bool SetupEffectMap1StageFully(GFXDevice& device, uint32_t stage);
    static bool SetupNormalMapStageFully(GFXDevice& device, uint32_t stage);
    static bool SetupSpecularMapStageFully(GFXDevice& device, uint32_t stage);
    static const GFXTexture* GetEffectMap0AlphaTexture(const GFXDevice& device);
    static uint32_t GetProgramTextCapacity(const GFXDevice& device);
    // Uncounts the graphic memory of both caches of one program kind, deletes their GL objects (when up on
    // OpenGL), frees their driver data and empties them.
    template <typename Record>
    static void ReleasePrograms(GFXDevice& device, IntegerHashTable64<Record> (&caches)[kGFXProgramCacheCount]);
    // Takes only the device, like the releases that follow it, so what is released is found
    // through the device's own members.
    static void ReleaseDrawObjects(GFXDevice& device);
    static void ReleaseMapOverrides(GFXDevice& device);
    static void ReleaseUtilityObjects(GFXDevice& device);
    static void ReleaseAll(GFXDevice& device);
    static void LogStartupReport(GFXDevice& device, uint16_t width, uint16_t height, uint8_t taps);
    // Takes no device, so the choice can be made before any driver is up. IsDriverAvailable_GL
    // answers true unconditionally, so a lack of OpenGL is never reported through it. The three
    // options share one type, and a wrong order compiles.
    static GFXDriverKind ChooseDriver(uint8_t failSafe, uint8_t windowOption, uint8_t driverOption);
    static void PaceFrame(GFXDevice& device);
    // The position is signed, since a window may lie left of or above the screen's origin, while
    // the sizes are unsigned 16-bit. A larger size wraps on conversion: 70000 arrives as 4464. The
    // NULL variant has no parameters for taps, parentWindow or windowOption; the OpenGL variant
    // takes the full list.
    static GFXRenderTarget* CreateWindowRenderTarget(GFXDevice& device, int16_t x, int16_t y, uint16_t width,
                                                     uint16_t height, uint8_t fullscreen, uint8_t secondModeByte,
                                                     uint8_t taps, uint32_t parentWindow, uint8_t windowOption);

    // --- Post-processing helpers (GFXDevice_PostProcess.cpp) ---
    static bool IsRectangleTexture(const GFXDevice& device, const GFXTexture* texture);
    // The key depends on the bound textures as well as on the program, because a rectangle texture
    // needs a different sampling instruction from an ordinary 2D one. Leave unit1 null for a pass
    // with one texture.
    static uint32_t PostProcessKey(const GFXDevice& device, uint32_t program, const GFXTexture* unit0,
                                   const GFXTexture* unit1 = nullptr);
    // The defaults suit a pass without a texture or fading. Check the result before drawing, since
    // a false means the programs are not ready for use.
    static bool UsePostProcessPrograms(GFXDevice& device, uint32_t vertexProgram, uint32_t fragmentKey, bool fallback,
                                       const GFXTexture* texture = nullptr, float opacity = 1.0f);
    static void BindPostProcessTexture(uint32_t stage, const GFXTexture* texture);
    static void SetPostProcessFiltering(uint32_t stage, bool nearest);
    static void DrawNearestPostProcessPass(GFXDevice& device, const GFXTexture* texture, uint32_t blendKind,
                                           float opacity);
    static void SetPostProcessQuadParameters(GFXDevice& device, const GFXTexture* texture);
    static void SetBlurParameters(GFXDevice& device, const GFXTexture* texture, bool vertical, float scale);
    // Blurs along one axis per call, so a blur in both directions takes two calls. For a kernel of
    // 9 samples that costs 18 reads per pixel instead of the 81 of a full square.
    static bool DrawBlur(GFXDevice& device, GFXTexture* texture, uint32_t blendKind, float opacity, float scale,
                         bool vertical);
    static void SetDownsampleParameters(GFXDevice& device, const GFXTexture* texture);
    static void DrawPostProcessQuad(GFXDevice& device, uint32_t primitiveType = 2);
    static void DrawPostProcessGeometry(GFXDevice& device, GFXVertexBuffer* buffer, GFXIndexBuffer* indices);
    static void ClearContextPrograms();
    // The vertical flag stands before blendKind here but last in DrawBlur. Bools, integers and
    // floats convert into each other silently, so arguments copied from one call to the other
    // compile in the wrong order. The clip distances must be those the depth was rendered with, or
    // the depths compared against tolerance come out wrong.
    static bool DrawDepthAwareBlur(GFXDevice& device, GFXTexture* texture, bool vertical, uint32_t blendKind,
                                   float opacity, float scale, GFXTexture* packedDepth, float nearClip, float farClip,
                                   float tolerance);
    static void SetStencilMaskedState(const GFXTexture* texture);

    // --- NULL driver (NULL/) ---
    static GFXRenderTarget* CreateWindowRenderTarget_NULL(GFXDevice& device, int16_t x, int16_t y, uint16_t width,
                                                          uint16_t height, uint8_t fullscreen, uint8_t secondModeByte);
    static bool Initialize_NULL(GFXDevice& device);
    static bool Shutdown_NULL(GFXDevice& device);

    // --- OpenGL driver (GL/) ---
    static GFXRenderTarget* CreateWindowRenderTarget_GL(GFXDevice& device, int16_t x, int16_t y, uint16_t width,
                                                        uint16_t height, uint8_t fullscreen, uint8_t secondModeByte,
                                                        uint8_t taps, uint32_t parentWindow, uint8_t windowOption);
    // The trap belongs to the caller and is passed by reference, so one trap can span these steps
    // and the caller's own. X errors arrive asynchronously, often after the call that caused them
    // has returned, and Xlib's default handler ends the process.
    static bool CreateWindowObjects_GL(GFXDevice& device, GFXRenderTarget* target, GFXXErrorTrap& trap, int16_t x,
                                       int16_t y, uint16_t width, uint16_t height, uint32_t parentWindow);
    static bool Initialize_GL(GFXDevice& device, uint8_t failSafe);
    static bool Shutdown_GL(GFXDevice& device);
    // Asked by the driver choice: OpenGL is always there on this platform.
    static bool IsDriverAvailable_GL() { return true; }
    static void DetectSwapControl_GL(GFXDevice& device, _XDisplay* display, int screen, float refreshRate);
    // No interval is passed, so it has to be in the device's state before the call.
    static void ApplySwapInterval_GL(GFXDevice& device);
    // The name is returned through nameSlot, which the matching destroy call also takes by
    // address, so that it can change the caller's stored name and not just a copy.
    static bool CreateVertexBuffer_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t stride, uint32_t byteSize,
                                      uint32_t usage);
    // Takes the buffer's name and no device. The range starting at byteOffset must lie inside the
    // size the buffer was created with; OpenGL rejects an update that runs past the end.
    static bool UpdateVertexBuffer_GL(uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                                      uint32_t lockFlags);
    static void DestroyVertexBuffer_GL(GFXDevice& device, uint32_t* nameSlot);
    static bool CreateIndexBuffer_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t indexSize, uint32_t byteSize,
                                     uint32_t usage);
    static bool UpdateIndexBuffer_GL(uint32_t name, uint32_t byteOffset, uint32_t byteCount, const void* data,
                                     uint32_t lockFlags);
    static void DestroyIndexBuffer_GL(GFXDevice& device, uint32_t* nameSlot);
    // Results go through the slot pointers, the texture's name in nameSlot. DestroyTexture_GL
    // takes the name slot and the pixel unpack slot together, so the caller has to keep both for
    // as long as the texture lives.
    static bool CreateTexture_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t format, uint32_t width,
                                 uint32_t height, uint32_t mipCount, uint32_t usage, uint32_t creationFlags,
                                 const void* pixels, uint32_t sourceFormat, uint32_t* pixelUnpackSlot,
                                 uint32_t* thirdSlot, uint32_t borderColor);
    static bool UpdateTexture_GL(GFXDevice& device, uint32_t name, int32_t level, uint32_t x, uint32_t y,
                                 uint32_t width, uint32_t height, uint32_t stateFlags, const void* pixels,
                                 uint32_t format, uint32_t pixelUnpackBuffer);
    static void DestroyTexture_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t* pixelUnpackSlot);
    static bool CreateVolumeTexture_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t format, uint32_t width,
                                       uint32_t height, uint32_t depth, uint32_t mipCount, uint32_t usage,
                                       uint32_t creationFlags, const void* pixels, uint32_t sourceFormat,
                                       uint32_t* pixelUnpackSlot, uint32_t* thirdSlot);
    static void DestroyVolumeTexture_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t* pixelUnpackSlot);
    // One size serves for width and height because OpenGL requires square cube map faces.
    static bool CreateCubeTexture_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t format, uint32_t size,
                                     uint32_t mipCount, const void* pixels, uint32_t sourceFormat);
    static bool UpdateCubeTexture_GL(GFXDevice& device, uint32_t name, uint32_t level, uint32_t x, uint32_t y,
                                     uint32_t width, uint32_t height, const void* pixels, uint32_t format);
    static void DestroyCubeTexture_GL(GFXDevice& device, uint32_t* nameSlot);
    static bool CreateRenderBuffer_GL(GFXDevice& device, uint32_t* nameSlot, uint32_t format, uint32_t width,
                                      uint32_t height);
    static void DestroyRenderBuffer_GL(GFXDevice& device, uint32_t* nameSlot);
    static bool CreateFBO_GL(GFXDevice& device, GFXTexture* color, GFXTexture* depth, GFXTexture* secondColor,
                             uint32_t* nameSlot);
    static void DestroyFBO_GL(GFXDevice& device, uint32_t* nameSlot);
    static bool CreateOffscreenFBO_GL(GFXDevice& device, GFXTexture* color, GFXTexture* depth, GFXTexture* secondColor,
                                      uint32_t* nameSlot);
    static void DestroyOffscreenFBO_GL(GFXDevice& device, uint32_t* nameSlot);
    // The offscreen calls below form a separate pair; unbind with the function that matches the
    // bind.
    static bool BindFBO_GL(GFXDevice& device, uint32_t name);
    static bool UnbindFBO_GL(GFXDevice& device);
    static bool BindOffscreenFBO_GL(GFXDevice& device, uint32_t name);
    static bool UnbindOffscreenFBO_GL(GFXDevice& device);
    // Has no parameter because OpenGL reports on the framebuffer bound at that moment. Bind the
    // one in question and attach its textures before asking.
    static bool CheckFBOStatus_GL();
    // Takes the same arguments as the two FBO creations above plus the table that records the
    // result. A name must go back to DestroyTableFBO_GL with the table it was created in, since a
    // lookup in another would miss it or find an unrelated entry.
    static bool CreateTableFBO_GL(GFXDevice& device, PointerHashTable<FBOData>& table, GFXTexture* color,
                                  GFXTexture* depth, GFXTexture* secondColor, uint32_t* nameSlot);
    static void DestroyTableFBO_GL(PointerHashTable<FBOData>& table, uint32_t* nameSlot);
    static void ClearViewportRectangles(GFXDeviceContext* context);
    // Gets nothing but the device, so buffers, programs and primitive ranges must already be set
    // there.
    static void DrawPrimitives_GL(GFXDevice& device);
    static bool ReadFramePixels_GL(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t format,
                                   void* pixels);
    static bool CopyFrameToTexture_GL(GFXDevice& device, GFXTexture* texture, uint16_t surfaceWidth,
                                      uint16_t surfaceHeight);
    static bool CreateOcclusionQuery_GL(uint32_t* query);
    static void DestroyOcclusionQuery_GL(uint32_t query);
    // Samples are counted for the draws between this and EndOcclusionQuery_GL, which needs no name
    // because OpenGL ends the active query of the target. Queries of one target cannot be nested.
    static void BeginOcclusionQuery_GL(uint32_t query);
    static void EndOcclusionQuery_GL();
    static bool IsOcclusionQueryResultAvailable_GL(uint32_t query);
    // Reading a result that is not ready makes OpenGL wait for the GPU. Ask
    // IsOcclusionQueryResultAvailable_GL first where a stall matters.
    static uint32_t GetOcclusionQueryResult_GL(uint32_t query);
    // The 64-bit key travels as two 32-bit halves, low half first: 0x0000000500000001 is passed as
    // 1, 5. Swapped halves compile and name a different program. The other program creations below
    // use the same order.
    static bool CreateSpecialVertexProgram_GL(GFXDevice& device, uint32_t idLow, uint32_t idHigh);
    static bool CreateSpecialFragmentProgram_GL(GFXDevice& device, uint32_t keyLow, uint32_t keyHigh);
    static bool HasSpecialFragmentNeeds(const GFXDevice& device, uint32_t needs, uint32_t occlusionSamples);
    static void CountCompilation(GFXDevice& device, Timer& timer);
    static bool CompileVertexProgram_GL(GFXDevice& device, VertexProgram* program, const char* text);
    static bool CompileFragmentProgram_GL(GFXDevice& device, FragmentProgram* program, const char* text);
    static bool CreateGenericVertexProgram_GL(GFXDevice& device, uint32_t keyLow, uint32_t keyHigh);
    static bool CreateGenericFragmentProgram_GL(GFXDevice& device, uint32_t keyLow, uint32_t keyHigh);
    // The name comes by value, so the caller's copy keeps its old number. Clear it there, because
    // OpenGL may give a deleted name to a new object.
    static void DestroyProgram_GL(uint32_t name);
    static void RemoveGPUName(Array<uint32_t>& list, uint32_t name);
    // The list keeps track of the names created, so DeleteListedBuffer must get the same list.
    // Deletion needs no target, as OpenGL deletes buffers by name alone.
    static bool CreateListedBuffer(GFXDevice& device, Array<uint32_t>& list, uint32_t target, bool staticAllowed,
                                   bool dynamicAllowed, uint32_t* nameSlot, uint32_t byteSize, uint32_t usage);
    static void DeleteListedBuffer(Array<uint32_t>& list, uint32_t* nameSlot);
    // Handles the texture and its pixel unpack buffer in one call, so both slots have to belong to
    // the same texture.
    static void DeleteTextureName(Array<uint32_t>& list, uint32_t* nameSlot, uint32_t* pixelUnpackSlot);
};

}  // namespace EngineCore
}  // namespace Nalvora
