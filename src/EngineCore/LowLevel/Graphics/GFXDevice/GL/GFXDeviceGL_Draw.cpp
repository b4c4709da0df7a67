// The OpenGL driver's primitive draw (the current context flushed, the GL mode and the index or vertex range chosen,
// the frame statistics counted) and its occlusion queries.
#include "EngineCore/LowLevel/Core/Base/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// GL modes by primitive kind.
const GLenum kPrimitiveModes[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_LINES,
                                  GL_LINE_STRIP, GL_QUADS,          GL_POINTS};
constexpr uint32_t kPrimitiveKinds = sizeof(kPrimitiveModes) / sizeof(kPrimitiveModes[0]);

// The largest index of a buffer that keeps no range (a dynamic one).
constexpr uint32_t kDeviceNoIndexRange = 0xFFFFFFFFu;

// Whether one of the first `count` indices names a vertex at or past `limit`. The buffer's range answers when it
// stays below; otherwise (a dynamic buffer has none, a static one covers all its indices) the drawn ones are read.
bool IndexReachesPast(const GFXIndexBuffer& indices, uint32_t count, uint32_t limit) {
    const uint32_t low = indices.GetMinIndex();
    const uint32_t high = indices.GetMaxIndex();
    if (low <= high && high != kDeviceNoIndexRange && high < limit) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (indices.ReadIndex(i) >= limit) return true;
    }
    return false;
}

}  // namespace

// --- Draw ---

void GFXDevice::Detail::DrawPrimitives_GL(GFXDevice& device) {
    const GFXVertexBuffer* vertices = device.m_frame.currentVertexBuffer;
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (vertices == nullptr || context == nullptr) return;
    context->Flush();
    if (device.m_frame.primitiveType >= kPrimitiveKinds) {
        Log::Warning(kLogCategoryRendering, "Unsupported Primitive Type");
        return;
    }
    const GLenum mode = kPrimitiveModes[device.m_frame.primitiveType];

    if (const GFXIndexBuffer* indices = device.m_frame.currentIndexBuffer) {
        GLenum indexType;
        switch (indices->GetIndexSize()) {
            case 2: indexType = GL_UNSIGNED_SHORT; break;
            case 4: indexType = GL_UNSIGNED_INT; break;
            default:
                Log::Warning(kLogCategoryRendering, "Bad Index Size");
                return;
        }
        uint32_t count = indices->GetUsedIndexCount();
        if (device.m_drawFlags.limitIndexCount && indices->GetSecondIndexCount() < count) {
            count = indices->GetSecondIndexCount();
        }
        // The driver reads every vertex an index names without checking it against the streams: past the end of
        // one kept in processor memory it reads whatever lies there, or faults. Such a draw (indices or vertices
        // from a pack or a script that do not match) is left out, with one warning a frame.
        const GFXDeviceContext::VertexStreams& streams = context->GetVertexStreams();
        if (streams.presentMask != 0 && IndexReachesPast(*indices, count, streams.vertexLimit)) {
            if (device.m_currentFrame.skippedDraws++ == 0) {
                Log::WarningF(kLogCategoryRendering, "Skipped a draw whose indices reach past its %u vertices",
                              streams.vertexLimit);
            }
            return;
        }
        if (indices->GetGPUBuffer() != 0) {
            context->DrawIndexedBuffer(mode, 0, count, indexType, indices->GetGPUBuffer(), indices->GetMinIndex(),
                                       indices->GetMaxIndex());
        } else if (indices->GetData() != nullptr) {
            context->DrawIndexed(mode, 0, count, indexType, indices->GetData(), indices->GetMinIndex(),
                                 indices->GetMaxIndex());
        } else {
            return;  // a buffer without indices (resized to 0) draws nothing
        }
        const uint32_t instances = context->GetInstanceCount() == 0 ? 1 : context->GetInstanceCount();
        device.m_currentFrame.drawCalls += instances;
        device.m_currentFrame.triangles += count * instances / 3;
        device.m_currentFrame.vertices += instances * vertices->GetVertexCount();
        return;
    }

    // Without indices: the range of the shared buffer the draw switch names, else the whole buffer.
    const SharedObjects& s = device.m_shared;
    const UtilityVertexBuffer* range = nullptr;
    if (device.m_drawFlags.drawingStream && vertices == s.streamVertexBuffer.buffer) {
        range = &s.streamVertexBuffer;
    } else if (device.m_drawFlags.drawingParticles && vertices == s.particleQuadVertexBuffer.buffer) {
        range = &s.particleQuadVertexBuffer;
    } else if (device.m_drawFlags.drawingParticles && vertices == s.particleStreamVertexBuffer.buffer) {
        range = &s.particleStreamVertexBuffer;
    } else if (device.m_drawFlags.drawingTrail) {
        range = &s.trailVertexBuffer;
    } else if (device.m_drawFlags.drawingSprites) {
        range = &s.spriteQuadVertexBuffer;
    } else if (device.m_drawFlags.drawingColorBuffer) {
        range = &s.colorVertexBuffer;
    }
    const uint32_t first = range ? range->batchStart : 0;
    uint32_t end = range ? range->nextVertex : vertices->GetUsedVertexCount();
    // The post-processing quad's fifth vertex only closes its outline.
    if (range == nullptr && device.m_drawFlags.inPostProcess && vertices == device.m_frame.postProcessQuad && end > 4)
        end = 4;
    const uint32_t count = end > first ? end - first : 0;
    context->DrawArrays(mode, first, count);
    device.m_currentFrame.drawCalls += 1;
    device.m_currentFrame.vertices += count;
    device.m_currentFrame.triangles += count / 3;
}

// --- Occlusion queries ---

bool GFXDevice::Detail::CreateOcclusionQuery_GL(uint32_t* query) {
    if (g_gl.glGenQueriesARB == nullptr) return false;
    *query = 0;
    g_gl.glGenQueriesARB(1, query);
    return *query != 0;
}

void GFXDevice::Detail::DestroyOcclusionQuery_GL(uint32_t query) {
    if (g_gl.glDeleteQueriesARB != nullptr) g_gl.glDeleteQueriesARB(1, &query);
}

void GFXDevice::Detail::BeginOcclusionQuery_GL(uint32_t query) {
    if (g_gl.glBeginQueryARB != nullptr) g_gl.glBeginQueryARB(GL_SAMPLES_PASSED_ARB, query);
}

void GFXDevice::Detail::EndOcclusionQuery_GL() {
    if (g_gl.glEndQueryARB != nullptr) g_gl.glEndQueryARB(GL_SAMPLES_PASSED_ARB);
}

bool GFXDevice::Detail::IsOcclusionQueryResultAvailable_GL(uint32_t query) {
    if (g_gl.glGetQueryObjectuivARB == nullptr) return false;
    GLuint available = 0;
    g_gl.glGetQueryObjectuivARB(query, GL_QUERY_RESULT_AVAILABLE_ARB, &available);
    return available != 0;
}

uint32_t GFXDevice::Detail::GetOcclusionQueryResult_GL(uint32_t query) {
    GLuint samples = 0;
    g_gl.glGetQueryObjectuivARB(query, GL_QUERY_RESULT_ARB, &samples);
    return samples;
}

}  // namespace EngineCore
}  // namespace Nalvora
