// The OpenGL draws of the device context: the vertex streams enabled from the stream block, the GPU programs bound
// with their changed parameters, the draw itself (once, or once per instance between its occlusion query), then
// programs and streams undone. Every call goes through the entry-point table; GL errors are not queried.
#include <cstdint>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kNoIndexRange = 0xFFFFFFFFu;
constexpr uint32_t kMaxStreamUnits = 8;

// GL takes buffer offsets in its pointer arguments.
const void* OffsetPointer(uintptr_t offset) { return reinterpret_cast<const void*>(offset); }

bool HasBit(uint16_t mask, GFXVertexStream stream) { return (mask >> stream) & 1u; }

// Binds the stream's GPU buffer (or none, for client memory) and gives the pointer GL takes: the offset in the
// buffer (null for offset 0), or the address in client memory; the base offset is added for relative streams.
// False, with nothing bound, for a stream that is not set.
bool BindStream(const GFXDeviceContext::VertexStreams& s, GFXVertexStream stream, bool relative,
                const void*& pointer) {
    const uintptr_t offset = s.offsets[stream] + (relative ? s.baseOffset : 0u);
    if (s.buffers[stream] != 0) {
        if (g_gl.glBindBufferARB == nullptr) return false;
        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, s.buffers[stream]);
        pointer = OffsetPointer(offset);
        return true;
    }
    if (s.pointers[stream] == nullptr) return false;
    if (g_gl.glBindBufferARB != nullptr) g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    pointer = static_cast<const uint8_t*>(s.pointers[stream]) + offset;
    return true;
}

bool IsStreamSet(const GFXDeviceContext::VertexStreams& s, GFXVertexStream stream) {
    return s.buffers[stream] != 0 || s.pointers[stream] != nullptr;
}

// The texture coordinate set unit i receives: the stage-0 set on unit 0, the second set on unit 2 (with a stage-0
// set) or 1 (without), the main set otherwise; kGFXStreamCount when there is none.
GFXVertexStream TexCoordSetOfUnit(const GFXDeviceContext::VertexStreams& s, uint32_t unit) {
    const bool stage0 = IsStreamSet(s, kGFXStreamStage0TexCoord);
    if (unit == 0 && stage0) return kGFXStreamStage0TexCoord;
    if (unit == (stage0 ? 2u : 1u) && IsStreamSet(s, kGFXStreamSecondTexCoord)) return kGFXStreamSecondTexCoord;
    if (IsStreamSet(s, kGFXStreamTexCoord)) return kGFXStreamTexCoord;
    return kGFXStreamCount;
}

// Sends the changed parameters of one program table, then empties its dirty range: the whole range in one call
// where the driver has the multi-parameter entry point, else each dirty slot.
void UploadParameters(GLenum target, const float (*values)[4], uint32_t& lowestSlot, uint32_t& slotEnd,
                      uint32_t (&words)[GFXDeviceContext::kConstantSlots / 32]) {
    if (lowestSlot < slotEnd) {
        if (g_gl.glProgramLocalParameters4fvEXT != nullptr) {
            g_gl.glProgramLocalParameters4fvEXT(target, lowestSlot, static_cast<GLsizei>(slotEnd - lowestSlot),
                                                values[lowestSlot]);
        } else if (g_gl.glProgramLocalParameter4fvARB != nullptr) {
            for (uint32_t slot = lowestSlot; slot < slotEnd; ++slot) {
                if ((words[slot / 32] >> (slot % 32)) & 1u) {
                    g_gl.glProgramLocalParameter4fvARB(target, slot, values[slot]);
                }
            }
        }
    }
    lowestSlot = kNoIndexRange;
    slotEnd = 0;
    for (uint32_t& word : words) word = 0;
}

}  // namespace

// --- Vertex streams ---

uint32_t GFXDeviceContext::GetStreamUnitCount() const {
    if (m_device == nullptr) return 0;
    const uint32_t units = m_device->GetCaps().maxTextureUnits;
    return units < kMaxStreamUnits ? units : kMaxStreamUnits;
}

bool GFXDeviceContext::HasStreamMultitexture() const {
    return m_device != nullptr && m_device->GetCaps().hasMultitexture && g_gl.glClientActiveTextureARB != nullptr;
}

void GFXDeviceContext::EnableVertexStreams_GL() {
    const VertexStreams& s = m_streams;
    const uint16_t relative = s.relativeMask;
    const void* pointer = nullptr;
    auto bind = [&s, relative, &pointer](GFXVertexStream stream) {
        return BindStream(s, stream, HasBit(relative, stream), pointer);
    };
    auto stride = [&s](GFXVertexStream stream) { return static_cast<GLsizei>(s.strides[stream]); };
    // The attribute arrays exist only with the program entry points.
    auto attribute = [&](GFXVertexStream stream, GLuint index, GLenum type, GLboolean normalized) {
        if (g_gl.glVertexAttribPointerARB == nullptr || !bind(stream)) return;
        g_gl.glVertexAttribPointerARB(index, 4, type, normalized, stride(stream), pointer);
        g_gl.glEnableVertexAttribArrayARB(index);
    };
    auto texCoords = [&](GFXVertexStream stream) {
        if (!bind(stream)) return;
        g_gl.glTexCoordPointer(2, GL_FLOAT, stride(stream), pointer);
        g_gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    };

    attribute(kGFXStreamAttribute1, 1, GL_UNSIGNED_BYTE, GL_TRUE);
    if (bind(kGFXStreamNormal)) {
        g_gl.glNormalPointer(GL_FLOAT, stride(kGFXStreamNormal), pointer);
        g_gl.glEnableClientState(GL_NORMAL_ARRAY);
    }
    attribute(kGFXStreamAttribute6, 6, GL_FLOAT, GL_FALSE);

    if (HasStreamMultitexture()) {
        const uint32_t units = GetStreamUnitCount();
        for (uint32_t i = 0; i < units && m_stages[i].texture != 0; ++i) {
            g_gl.glClientActiveTextureARB(GL_TEXTURE0_ARB + i);
            const GFXVertexStream set = TexCoordSetOfUnit(s, i);
            if (set != kGFXStreamCount) texCoords(set);
        }
    } else {
        texCoords(kGFXStreamTexCoord);
    }

    attribute(kGFXStreamAttribute5, 5, GL_UNSIGNED_BYTE, GL_FALSE);
    if (bind(kGFXStreamColor)) {
        g_gl.glColorPointer(4, GL_UNSIGNED_BYTE, stride(kGFXStreamColor), pointer);
        g_gl.glEnableClientState(GL_COLOR_ARRAY);
    }
    // Positions always start at the base offset.
    if (BindStream(s, kGFXStreamPosition, true, pointer)) {
        g_gl.glVertexPointer(3, GL_FLOAT, stride(kGFXStreamPosition), pointer);
        g_gl.glEnableClientState(GL_VERTEX_ARRAY);
    }
}

void GFXDeviceContext::DisableVertexStreams_GL() {
    const VertexStreams& s = m_streams;
    auto attribute = [&s](GFXVertexStream stream, GLuint index) {
        if (IsStreamSet(s, stream) && g_gl.glDisableVertexAttribArrayARB != nullptr) {
            g_gl.glDisableVertexAttribArrayARB(index);
        }
    };
    auto clientState = [&s](GFXVertexStream stream, GLenum array) {
        if (IsStreamSet(s, stream)) g_gl.glDisableClientState(array);
    };
    attribute(kGFXStreamAttribute1, 1);
    clientState(kGFXStreamNormal, GL_NORMAL_ARRAY);
    attribute(kGFXStreamAttribute6, 6);
    if (HasStreamMultitexture()) {
        const uint32_t units = GetStreamUnitCount();
        for (uint32_t i = 0; i < units && m_stages[i].texture != 0; ++i) {
            g_gl.glClientActiveTextureARB(GL_TEXTURE0_ARB + i);
            g_gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    } else {
        g_gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    attribute(kGFXStreamAttribute5, 5);
    clientState(kGFXStreamColor, GL_COLOR_ARRAY);
    if (g_gl.glBindBufferARB != nullptr) g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    clientState(kGFXStreamPosition, GL_VERTEX_ARRAY);
}

// --- GPU programs ---

void GFXDeviceContext::BindPrograms_GL() {
    if (g_gl.glBindProgramARB == nullptr) return;
    if (m_vertexProgram != 0) {
        g_gl.glEnable(GL_VERTEX_PROGRAM_ARB);
        g_gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, m_vertexProgram);
        DirtySlots& dirty = m_vertexRanges.dirty;
        UploadParameters(GL_VERTEX_PROGRAM_ARB, m_vertexConstants.values, dirty.lowestSlot, dirty.slotEnd,
                         dirty.words);
    }
    if (m_fragmentProgram != 0) {
        g_gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
        g_gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, m_fragmentProgram);
        UploadParameters(GL_FRAGMENT_PROGRAM_ARB, m_fragmentConstants.values, m_fragmentRanges.lowestSlot,
                         m_fragmentRanges.slotEnd, m_fragmentRanges.words);
    }
}

void GFXDeviceContext::UnbindPrograms_GL() {
    if (g_gl.glBindProgramARB == nullptr) return;
    if (m_fragmentProgram != 0) {
        g_gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
        g_gl.glDisable(GL_FRAGMENT_PROGRAM_ARB);
    }
    if (m_vertexProgram != 0) {
        g_gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
        g_gl.glDisable(GL_VERTEX_PROGRAM_ARB);
    }
}

// --- Draws ---

template <typename Draw>
void GFXDeviceContext::DrawInstances_GL(const Draw& draw) {
    if (GFXDevice::IsDrawingStopped()) return;
    EnableVertexStreams_GL();
    BindPrograms_GL();
    if (m_instanceCount == 0) {
        draw();
    } else {
        // Each instance carries its own world transformation; the context's world matrix does not enter, and the
        // model-view matrix stays at the last instance's.
        const bool queries = m_instanceQueries != nullptr && g_gl.glBeginQueryARB != nullptr &&
                             g_gl.glEndQueryARB != nullptr;
        for (uint32_t k = 0; k < m_instanceCount; ++k) {
            if (m_instanceMatrices != nullptr) {
                g_gl.glMatrixMode(GL_MODELVIEW);
                g_gl.glLoadMatrixf(m_viewMatrix.m);
                g_gl.glMultMatrixf(m_instanceMatrices[k].m);
            }
            if (queries) g_gl.glBeginQueryARB(GL_SAMPLES_PASSED_ARB, m_instanceQueries[k]);
            draw();
            if (queries) g_gl.glEndQueryARB(GL_SAMPLES_PASSED_ARB);
        }
    }
    UnbindPrograms_GL();
    DisableVertexStreams_GL();
}

void GFXDeviceContext::DrawElements_GL(uint32_t mode, uint32_t count, uint32_t indexType, const void* pointer,
                                       uint32_t minIndex, uint32_t maxIndex) const {
    const GFXDeviceCaps* caps = m_device != nullptr ? &m_device->GetCaps() : nullptr;
    const bool ranged = indexType == GL_UNSIGNED_SHORT && caps != nullptr && caps->hasDrawRangeElements &&
                        g_gl.glDrawRangeElementsEXT != nullptr && count <= caps->maxElementsIndices &&
                        maxIndex != kNoIndexRange && maxIndex >= minIndex &&
                        maxIndex - minIndex <= caps->maxElementsVertices;
    if (ranged) {
        g_gl.glDrawRangeElementsEXT(mode, minIndex, maxIndex, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                                    pointer);
    } else {
        g_gl.glDrawElements(mode, static_cast<GLsizei>(count), indexType, pointer);
    }
}

void GFXDeviceContext::DrawArrays_GL(uint32_t mode, uint32_t first, uint32_t count) {
    DrawInstances_GL([&] { g_gl.glDrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(count)); });
}

void GFXDeviceContext::DrawIndexed_GL(uint32_t mode, uint32_t first, uint32_t count, uint32_t indexType,
                                      const void* indices, uint32_t minIndex, uint32_t maxIndex) {
    const void* pointer = static_cast<const uint8_t*>(indices) + first;
    DrawInstances_GL([&] { DrawElements_GL(mode, count, indexType, pointer, minIndex, maxIndex); });
}

void GFXDeviceContext::DrawIndexedBuffer_GL(uint32_t mode, uint32_t first, uint32_t count, uint32_t indexType,
                                            uint32_t indexBuffer, uint32_t minIndex, uint32_t maxIndex) {
    if (g_gl.glBindBufferARB == nullptr) return;
    const void* pointer = OffsetPointer(first);
    DrawInstances_GL([&] {
        g_gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
        DrawElements_GL(mode, count, indexType, pointer, minIndex, maxIndex);
        g_gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    });
}

}  // namespace EngineCore
}  // namespace Nalvora
