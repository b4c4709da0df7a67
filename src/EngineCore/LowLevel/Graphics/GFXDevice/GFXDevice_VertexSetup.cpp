// The vertex side of a light pass: the vertex half of the program description with the choice between GPU and
// processor skinning, the processor skinning into the device's ring, the vertex streams of the current buffers, the
// generated vertex program; and the viewport of the current render target.
#include <cmath>
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceProgramText.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Light flag of the lights a list holds at its front.
constexpr uint16_t kLightFlagFront = 0x200;
// The skinning ring never holds fewer vertices than this.
constexpr uint32_t kSkinningRingMinimum = 65536;

float InverseOrZero(float value) { return value < 1e-6f ? 0.0f : 1.0f / value; }

// -1..1; NaN gives -1.
float ClampUnit(float value) { return !(value >= -1.0f) ? -1.0f : (value > 1.0f ? 1.0f : value); }

// A pixel count from a float: truncated, saturated to 0..65535 (NaN gives 0), since the fractions come from
// outside callers.
uint16_t ToPixels(float value) {
    if (!(value > 0.0f)) return 0;
    return value >= 65535.0f ? 65535 : static_cast<uint16_t>(value);
}

uint8_t CountByte(uint32_t count) { return static_cast<uint8_t>(count > 255 ? 255 : count); }

// Influences per vertex of a skinned buffer, kept to the four weight and index bytes a vertex has (the count may
// come from a file).
uint32_t SkinInfluences(const GFXVertexBuffer* buffer) {
    const uint32_t influences = buffer->GetSkinInfluences();
    return influences < 1 ? 1 : (influences > 4 ? 4 : influences);
}

bool HasColorComponent(const GFXVertexBuffer* buffer) {
    return buffer != nullptr && buffer->HasComponent(kGFXVertexColor);
}

// A program text writer that writes nothing: the generator's decisions (the palette size) without its text.
struct SilentProgramWriter {
    template <typename... Values>
    void Line(const Values&...) {}
    void End() {}
};

// The skinning palette's matrix count of the generic vertex program of a key on this device.
uint32_t PaletteSize(uint64_t key, const GFXDeviceCaps& caps) {
    SilentProgramWriter out;
    return GFXProgramText::WriteGenericVertexProgram(out, key, caps.maxTextureUnits, caps.maxVertexProgramParameters);
}

// The three floats at a byte address.
Vector3 ReadVector(const uint8_t* at) {
    float v[3];
    std::memcpy(v, at, sizeof(v));
    return Vector3(v[0], v[1], v[2]);
}

void WriteVector(uint8_t* at, const Vector3& value) {
    const float v[3] = {value.x, value.y, value.z};
    std::memcpy(at, v, sizeof(v));
}

}  // namespace

// The leading lights of a pass's list that carry the front flag (0x200), up to the first without it.
uint8_t GFXDevice::CountFrontLights(const Array<const LightRecord*>& lights) {
    uint32_t count = 0;
    while (count < lights.GetCount() && lights[count] != nullptr && (lights[count]->flags & kLightFlagFront)) ++count;
    return CountByte(count);
}

// --- Vertex program description ---

// Bytes 0 to 18 of the vertex program description and the skinning choice (FillVertexProgramDesc), then the
// vertex program constants with vertex programs, else the processor skinning and the streams. False when a
// draw skinned on the processor cannot get its ring space: the pass must not be drawn.
bool GFXDevice::ComputeVertexProgramDesc() {
    FillVertexProgramDesc();
    if (m_frame.useVertexPrograms) return UploadVertexProgramConstants();
    return SkinAndSetupVertexStreams();
}

void GFXDevice::FillVertexProgramDesc() {
    VertexProgramDesc& desc = m_drawFlags.vertexProgramDescription;
    const Array<const LightRecord*>& directional = m_frame.selectedLights[0];
    const Array<const LightRecord*>& point = m_frame.selectedLights[1];
    const Array<const LightRecord*>& range = m_frame.selectedLights[2];
    const bool lights = !directional.IsEmpty() || !point.IsEmpty() || !range.IsEmpty();
    const bool directionalOrPoint = !directional.IsEmpty() || !point.IsEmpty();
    const GFXMaterial* material = m_frame.currentMaterial;
    const bool additive = m_frame.additivePass != 0;
    const bool shadowPass = m_drawFlags.shadowPass != 0;
    const bool perPixel = lights && m_frame.useFragmentPrograms && material != nullptr &&
                          material->HasFlag1(kMaterialFlagPerPixelLighting) && m_drawFlags.lightingEnabled;

    bool bakedColours = false;
    bool bakedLightmap = false;
    bool vertexAlpha = false;
    bool parallax = false;
    bool normalMapActive = false;
    bool fresnel = false;
    if (material != nullptr) {
        const bool baked = material->HasFlag1(kMaterialFlagBakedLighting) && !additive && !shadowPass;
        const bool fromLightmap = material->HasFlag1(kMaterialFlagBakedLightingFromLightmap);
        bakedColours = baked && !fromLightmap;
        bakedLightmap = baked && fromLightmap;
        vertexAlpha = material->HasFlag2(kMaterialFlag2VertexAlpha) || material->GetEffectMapBlendMode() == 3;
        parallax = material->GetEffectMapBlendMode() == 10 &&
                   (IsMapOverrideSet(kGFXOverrideEffectMap1) || material->HasMap(GFXMaterial::kEffectMap1));
        normalMapActive =
            (material->HasMap(GFXMaterial::kNormalMap) || IsMapOverrideSet(kGFXOverrideNormalMap)) &&
            (m_frame.normalMapIntensityOverride[1] < 1.0f || m_frame.normalMapIntensityOverride[0] > 0.0f);
        fresnel = material->HasFlag1(kMaterialFlagFresnelOpacity) ||
                  ((m_frame.drawFresnelColor & 0xFF) != 0 && !additive);
    }
    const GFXVertexBuffer* main = m_frame.currentVertexBuffer;
    const bool fog = m_frame.fogEnabled && m_frame.fogDensity > 0.0f;
    const bool vertexLights = lights && !perPixel;

    desc.directionalLightCount = vertexLights ? CountByte(directional.GetCount()) : 0;
    desc.pointLightCount = vertexLights ? CountByte(point.GetCount()) : 0;
    desc.rangeLightCount = vertexLights ? CountByte(range.GetCount()) : 0;
    desc.pointLightsFrontCount = vertexLights ? CountFrontLights(point) : 0;
    desc.rangeLightsFrontCount = vertexLights ? CountFrontLights(range) : 0;
    desc.vertexColorEmissive = bakedColours && HasColorComponent(m_frame.currentVertexColorBuffer);
    desc.vertexColorAlpha = vertexAlpha && HasColorComponent(m_frame.currentVertexColorBuffer);
    desc.perPixelLighting = perPixel;
    desc.tangentSpace = m_frame.currentTangentBuffer != nullptr &&
                        (parallax || (normalMapActive && perPixel && directionalOrPoint));
    desc.lightmap = bakedLightmap && m_frame.lightmapTexture != nullptr && m_frame.lightmapCoordinates != nullptr &&
                    m_caps.maxTextureUnits > 1;
    desc.distanceFog = fog && m_frame.distanceFogEnabled;
    desc.heightFog = fog && m_frame.heightFogEnabled;
    desc.fogCombineMin = desc.distanceFog && desc.heightFog && m_frame.fogCombineMinEnabled;
    desc.secondTexCoords = main != nullptr && main->HasComponent(kGFXVertexTexCoord1);
    desc.eyePositionOutput = !m_drawFlags.depthPass &&
                             (parallax || shadowPass || (perPixel && (!point.IsEmpty() || !range.IsEmpty())));
    desc.normalOutput = fresnel || (shadowPass && m_drawFlags.shadowPassNeedsNormals) || m_drawFlags.normalPass
                            ? 1
                            : m_drawFlags.colorAndNormalPass;
    desc.vertexSpecular = directionalOrPoint && m_frame.drawSpecularColor >= 256 && !perPixel;
    desc.clipPositionOutput = m_drawFlags.depthPass;

    // Skinning: on the GPU only when the palette the generator sizes for this key holds every skin matrix (a
    // palette sized by the parameter budget alone can be smaller than the draw's matrices); else on the processor.
    desc.skinInfluences = 0;
    m_drawFlags.skinnedDraw = 0;
    m_drawFlags.hardwareSkinning = 0;
    if (main == nullptr || !main->HasComponent(kGFXVertexJointWeights) || !main->HasComponent(kGFXVertexJointIndices)) {
        return;
    }
    m_drawFlags.skinnedDraw = 1;
    if (!m_frame.useVertexPrograms || m_caps.forceProcessorSkinning) return;
    desc.skinInfluences = static_cast<uint8_t>(SkinInfluences(main));
    if (m_frame.skinningMatrices.GetCount() <= PaletteSize(MakeVertexProgramKey(desc), m_caps)) {
        m_drawFlags.hardwareSkinning = 1;
    } else {
        desc.skinInfluences = 0;
    }
}

// --- Vertex program ---

// With vertex programs, SetupVertexProgram's answer; otherwise true.
bool GFXDevice::ApplyVertexProgram() { return m_frame.useVertexPrograms ? SetupVertexProgram() : true; }

// Binds the generated vertex program of the description's key, made when not cached; false (no program bound)
// when it cannot be had. A draw skinned on the GPU whose program's palette turns out too small for the skin
// matrices is skinned on the processor instead, under the key without skinning.
bool GFXDevice::SetupVertexProgram() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return false;
    VertexProgramDesc& desc = m_drawFlags.vertexProgramDescription;
    const VertexProgramKey key = MakeVertexProgramKey(desc);
    IntegerHashTable64<VertexProgram>& cache = m_shared.vertexPrograms[kGFXProgramsGeneric];
    uint32_t index;
    if (!cache.Find(key, index)) {
        CreateGenericVertexProgram(static_cast<uint32_t>(key), static_cast<uint32_t>(key >> 32));
        if (!cache.Find(key, index)) {
            context->SetVertexProgram(0, nullptr, 0);
            return false;
        }
    }
    const VertexProgram program = cache.GetValueAt(index);
    if (!IsUsableProgramName(program.id)) {
        context->SetVertexProgram(0, nullptr, 0);
        return false;
    }
    // The texture stages set up after the skinning choice may have taken palette room: skin on the processor.
    const uint32_t matrices = m_frame.skinningMatrices.GetCount();
    if (m_drawFlags.skinnedDraw && m_drawFlags.hardwareSkinning && program.matrices < matrices) {
        m_drawFlags.hardwareSkinning = 0;
        desc.skinInfluences = 0;
        if (!SkinAndSetupVertexStreams()) {
            context->SetVertexProgram(0, nullptr, 0);
            return false;
        }
        return SetupVertexProgram();
    }
    context->SetVertexProgram(program.id, program.driverData, program.reserved);
    return true;
}

// --- Skinning ---

// Processor skinning of a skinned draw that the GPU does not skin, then the streams; false when the skinning
// ring cannot hold the draw (the streams are then left empty).
bool GFXDevice::SkinAndSetupVertexStreams() {
    if (m_drawFlags.skinnedDraw && !m_drawFlags.hardwareSkinning && !SkinVerticesOnCPU()) {
        // The streams must not point into a ring that does not hold this draw.
        if (GFXDeviceContext* context = GFXDeviceContext::GetCurrent()) {
            context->GetVertexStreams() = GFXDeviceContext::VertexStreams();
            context->SetState(kGFXStateColorMaterialEnable, 0);
        }
        m_drawFlags.hasVertexColors = 0;
        return false;
    }
    return SetupVertexStreams();
}

// Skins the current vertex buffer into the skinning ring (grown to at least 65536 vertices): written after the
// last draw's vertices with a no-overwrite lock while they fit, else from vertex 0 with a discarding lock.
// False, writing nothing, when the ring cannot grow or a buffer cannot be locked.
bool GFXDevice::SkinVerticesOnCPU() {
    GFXVertexBuffer* main = m_frame.currentVertexBuffer;
    if (main == nullptr) return false;
    const uint32_t count = main->GetVertexCount();
    UtilityVertexBuffer& ring = m_shared.skinningBuffer;
    m_drawFlags.hardwareSkinning = 0;
    if (count == 0) {
        ring.batchStart = ring.nextVertex;
        return true;
    }

    // The ring: made or grown to hold the draw.
    const uint32_t needed = count > kSkinningRingMinimum ? count : kSkinningRingMinimum;
    if (ring.buffer == nullptr) {
        if (!GFXVertexBuffer::Create(kGFXVertexFormatPositionNormalColorTexCoord, kGFXBufferUsageDynamic, 1, needed,
                                     &ring.buffer)) {
            ring.buffer = nullptr;
            return false;
        }
        ring.batchStart = ring.nextVertex = 0;
    } else if (ring.buffer->GetVertexCount() < needed) {
        if (!ring.buffer->Resize(needed)) return false;
        ring.batchStart = ring.nextVertex = 0;
    }
    GFXVertexBuffer* out = ring.buffer;

    // After the last draw while it fits (the GPU may still read the earlier ranges), else from 0 discarding.
    uint32_t start = ring.nextVertex;
    uint8_t flags = kLockFlagNoOverwrite;
    if (!(static_cast<uint64_t>(start) + count < out->GetVertexCount())) {
        start = 0;
        flags = kLockFlagDiscard;
    }
    if (!main->Lock(kLockModeRead, 0, 0, 0)) return false;
    if (!out->Lock(kLockModeWrite, start, count, flags)) {
        main->Unlock();
        return false;
    }

    const uint8_t* source = main->GetLockPointer();
    uint8_t* target = out->GetLockPointer();
    const uint32_t sourceStride = main->GetStride();
    const uint32_t targetStride = out->GetStride();
    const uint8_t weightOffset = main->GetComponentOffset(kGFXVertexJointWeights);
    const uint8_t indexOffset = main->GetComponentOffset(kGFXVertexJointIndices);
    const bool sourceNormal = main->HasComponent(kGFXVertexNormal);
    const bool sourceTexCoord = main->HasComponent(kGFXVertexTexCoord0);
    const bool sourceColor = main->HasComponent(kGFXVertexColor);
    const bool needsNormals = sourceNormal && (!m_frame.selectedLights[0].IsEmpty() ||
                                               !m_frame.selectedLights[1].IsEmpty() ||
                                               m_drawFlags.vertexProgramDescription.normalOutput);
    const uint32_t influences = SkinInfluences(main);
    const Array<const Matrix44*>& matrices = m_frame.skinningMatrices;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* v = source + static_cast<size_t>(i) * sourceStride;
        uint8_t* o = target + static_cast<size_t>(i) * targetStride;
        const Vector3 position = ReadVector(v + main->GetComponentOffset(kGFXVertexPosition));
        const Vector3 normal = sourceNormal ? ReadVector(v + main->GetComponentOffset(kGFXVertexNormal)) : Vector3();
        Vector3 skinnedPosition;
        Vector3 skinnedNormal;
        for (uint32_t j = 0; j < influences; ++j) {
            const uint8_t weight = v[weightOffset + j];
            if (weight == 0) break;
            const uint8_t matrix = v[indexOffset + j];
            // An index past the draw's matrices (outside data) adds nothing.
            if (matrix >= matrices.GetCount() || matrices[matrix] == nullptr) continue;
            const Matrix44& m = *matrices[matrix];
            const float w = weight / 255.0f;
            skinnedPosition = skinnedPosition + m.TransformPoint(position) * w;
            if (needsNormals) skinnedNormal = skinnedNormal + m.TransformVector(normal) * w;
        }
        WriteVector(o + out->GetComponentOffset(kGFXVertexPosition), skinnedPosition);
        if (needsNormals) {
            WriteVector(o + out->GetComponentOffset(kGFXVertexNormal), Normalized(skinnedNormal));
        }
        if (sourceTexCoord) {
            std::memcpy(o + out->GetComponentOffset(kGFXVertexTexCoord0),
                        v + main->GetComponentOffset(kGFXVertexTexCoord0), 8);
        }
        if (sourceColor) {
            std::memcpy(o + out->GetComponentOffset(kGFXVertexColor), v + main->GetComponentOffset(kGFXVertexColor),
                        4);
        }
    }
    main->Unlock();
    out->Unlock();
    ring.batchStart = start;
    ring.nextVertex = start + count;
    return true;
}

// --- Vertex streams ---

// The context's vertex streams from the current buffers (the skinning ring for a processor-skinned draw), the
// lightmap coordinates and the vertex colours, with colour material following the colour stream.
bool GFXDevice::SetupVertexStreams() {
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context == nullptr) return true;
    GFXDeviceContext::VertexStreams& streams = context->GetVertexStreams();
    streams = GFXDeviceContext::VertexStreams();
    m_drawFlags.hasVertexColors = 0;
    if (m_frame.currentVertexBuffer == nullptr) {
        context->SetState(kGFXStateColorMaterialEnable, 0);
        return true;
    }
    // A processor-skinned draw reads its vertices from its range of the skinning ring.
    const bool ringDraw = m_drawFlags.skinnedDraw && !m_drawFlags.hardwareSkinning;
    const GFXVertexBuffer* main = m_frame.currentVertexBuffer;
    if (ringDraw) {
        main = m_shared.skinningBuffer.buffer;
        if (main == nullptr) {
            context->SetState(kGFXStateColorMaterialEnable, 0);
            return true;
        }
        streams.baseOffset = m_shared.skinningBuffer.batchStart * main->GetStride();
    }
    // One slot from one component: the buffer's GPU copy when it has one, else its processor copy; a component
    // the buffer lacks, or a buffer with neither copy, leaves the slot empty.
    // The vertex limit follows every slot bound: a stream of the main buffer starts at the base offset's vertex.
    const uint32_t firstMainVertex = ringDraw ? m_shared.skinningBuffer.batchStart : 0;
    auto bind = [&streams, firstMainVertex](GFXVertexStream slot, const GFXVertexBuffer* buffer,
                                            GFXVertexComponent component, bool fromMainBuffer) {
        if (buffer == nullptr || !buffer->HasComponent(component)) return;
        if (buffer->GetGPUBuffer() != 0) {
            streams.buffers[slot] = buffer->GetGPUBuffer();
        } else if (buffer->GetData() != nullptr) {
            streams.pointers[slot] = buffer->GetData();
        } else {
            return;
        }
        streams.strides[slot] = buffer->GetStride();
        streams.offsets[slot] = buffer->GetComponentOffset(component);
        const uint32_t first = fromMainBuffer ? firstMainVertex : 0;
        const uint32_t held = buffer->GetVertexCount() > first ? buffer->GetVertexCount() - first : 0;
        if (streams.presentMask == 0 || held < streams.vertexLimit) streams.vertexLimit = held;
        streams.presentMask |= static_cast<uint16_t>(1u << slot);
        if (fromMainBuffer) streams.relativeMask |= static_cast<uint16_t>(1u << slot);
    };
    bind(kGFXStreamPosition, main, kGFXVertexPosition, true);
    bind(kGFXStreamNormal, main, kGFXVertexNormal, true);
    bind(kGFXStreamTexCoord, main, kGFXVertexTexCoord0, true);
    if (!ringDraw) bind(kGFXStreamSecondTexCoord, main, kGFXVertexTexCoord1, true);
    if (m_drawFlags.hardwareSkinning) {
        bind(kGFXStreamAttribute1, main, kGFXVertexJointWeights, true);
        bind(kGFXStreamAttribute5, main, kGFXVertexJointIndices, true);
    }
    if (m_frame.useFragmentPrograms && m_drawFlags.vertexProgramDescription.tangentSpace) {
        bind(kGFXStreamAttribute6, m_frame.currentTangentBuffer, kGFXVertexTangent, false);
    }

    const GFXMaterial* material = m_frame.currentMaterial;
    const GFXVertexBuffer* lightmap = m_frame.lightmapCoordinates;
    if (lightmap != nullptr && m_frame.lightmapTexture != nullptr && material != nullptr &&
        material->HasFlag1(kMaterialFlagBakedLighting) && material->HasFlag1(kMaterialFlagBakedLightingFromLightmap) &&
        !m_frame.additivePass) {
        static const GFXVertexComponent kSets[3] = {kGFXVertexTexCoord0, kGFXVertexTexCoord1, kGFXVertexTexCoord2};
        const uint8_t set = lightmap->GetLightmapTexCoordSet();
        if (set < 3) bind(kGFXStreamStage0TexCoord, lightmap, kSets[set], false);
    }

    // Colours: without vertex programs an additional pass uses none, and a vertex-alpha material only its baked
    // ones.
    bool colors = HasColorComponent(m_frame.currentVertexColorBuffer);
    if (!m_frame.useVertexPrograms) {
        if (m_frame.additivePass) colors = false;
        const bool vertexAlpha = material != nullptr && (material->HasFlag2(kMaterialFlag2VertexAlpha) ||
                                                         material->GetEffectMapBlendMode() == 3);
        if (vertexAlpha && !material->HasFlag1(kMaterialFlagBakedLighting)) colors = false;
    }
    if (colors) bind(kGFXStreamColor, m_frame.currentVertexColorBuffer, kGFXVertexColor, false);
    const bool colorStream = (streams.presentMask & (1u << kGFXStreamColor)) != 0;
    m_drawFlags.hasVertexColors = colorStream ? 1 : 0;
    context->SetState(kGFXStateColorMaterialEnable, colorStream ? 1 : 0);
    return true;
}

// --- Viewport ---

// The viewport and scissor rectangle of the current render target (or of the rectangle, four values
// -1..1: left, bottom, right, top) into the current context, with the pixel values derived from them.
void GFXDevice::SetupViewport(float aspectFactor, const float* rectangle) {
    // The frame: the bound frame buffer's colour (else depth) texture, else the bound offscreen buffer's (which
    // may be smaller than the window), else the current render target.
    uint32_t frameWidth = 0;
    uint32_t frameHeight = 0;
    const GFXTexture* attachment =
        m_frame.currentFBOAttachments[0] ? m_frame.currentFBOAttachments[0] : m_frame.currentFBOAttachments[1];
    if (attachment == nullptr) {
        attachment = m_frame.currentOffscreenFBOAttachments[0] ? m_frame.currentOffscreenFBOAttachments[0]
                                                               : m_frame.currentOffscreenFBOAttachments[1];
    }
    if (attachment) {
        frameWidth = attachment->GetWidth();
        frameHeight = attachment->GetHeight();
    } else if (m_frame.currentRenderTarget) {
        frameWidth = m_frame.currentRenderTarget->GetWidth();
        frameHeight = m_frame.currentRenderTarget->GetHeight();
    }
    m_frame.frameSize[0] = static_cast<uint16_t>(frameWidth);
    m_frame.frameSize[1] = static_cast<uint16_t>(frameHeight);

    const float* rect = GetViewRect();
    const float width = static_cast<float>(frameWidth);
    const float height = static_cast<float>(frameHeight);
    uint16_t* pixels = m_frame.viewportPixels;
    pixels[0] = ToPixels(width * rect[0]);
    pixels[1] = ToPixels(height * rect[1]);
    pixels[2] = ToPixels(width * rect[2]);
    pixels[3] = ToPixels(height * rect[3]);
    m_frame.viewportWidth = pixels[2];
    m_frame.viewportHeight = pixels[3];
    m_frame.viewportInvWidth = InverseOrZero(m_frame.viewportWidth);
    m_frame.viewportInvHeight = InverseOrZero(m_frame.viewportHeight);

    int32_t scissor[4] = {pixels[0], pixels[1], pixels[2], pixels[3]};
    if (rectangle) {
        const float vx = pixels[0];
        const float vy = pixels[1];
        const float vw = pixels[2];
        const float vh = pixels[3];
        const int32_t x0 = static_cast<int32_t>((ClampUnit(rectangle[0]) + 1.0f) * 0.5f * vw + vx);
        const int32_t y0 = static_cast<int32_t>((ClampUnit(rectangle[1]) + 1.0f) * 0.5f * vh + vy);
        const int32_t x1 = static_cast<int32_t>((ClampUnit(rectangle[2]) + 1.0f) * 0.5f * vw + vx);
        const int32_t y1 = static_cast<int32_t>((ClampUnit(rectangle[3]) + 1.0f) * 0.5f * vh + vy);
        scissor[0] = x0;
        scissor[1] = y0;
        scissor[2] = x1 - x0;
        scissor[3] = y1 - y0;
    }
    if (GFXDeviceContext* context = GFXDeviceContext::GetCurrent()) {
        context->SetState(kGFXStateViewportX, pixels[0]);
        context->SetState(kGFXStateViewportY, pixels[1]);
        context->SetState(kGFXStateViewportWidth, pixels[2]);
        context->SetState(kGFXStateViewportHeight, pixels[3]);
        context->SetState(kGFXStateScissorX, static_cast<uint32_t>(scissor[0]));
        context->SetState(kGFXStateScissorY, static_cast<uint32_t>(scissor[1]));
        context->SetState(kGFXStateScissorWidth, static_cast<uint32_t>(scissor[2]));
        context->SetState(kGFXStateScissorHeight, static_cast<uint32_t>(scissor[3]));
    }

    const float denominator = width * rect[2];
    const float ratio = (denominator < 1e-6f && denominator > -1e-6f) ? 0.0f
                                                                      : aspectFactor * height * rect[3] / denominator;
    const int16_t rotation = m_frame.viewportRotation;
    if (!(ratio >= 0.01f)) {
        m_frame.viewportAspect = 1.0f;
    } else {
        m_frame.viewportAspect = (rotation == 90 || rotation == -90) ? 1.0f / ratio : ratio;
    }
}

}  // namespace EngineCore
}  // namespace Nalvora
