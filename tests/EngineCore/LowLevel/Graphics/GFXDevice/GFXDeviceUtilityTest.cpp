// The device's utility geometry over the recording GL library: the streaming vertex buffers grow in their steps and
// pre-fill only what they must, quads and ellipse fans are cached per texture rectangle (never handing one
// rectangle's buffer to another), and the strip, fan and list index caches draw as triangle lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "GFXDeviceTestSupport.h"

namespace GFXDeviceUtilityTestFile {

namespace {

using namespace Nalvora::EngineCore;
using GFXDeviceTestSupport::KernelGLDevice;

// Texture coordinates of vertex i of a buffer.
std::vector<float> TexCoord(const GFXVertexBuffer* buffer, uint32_t i) {
    float uv[2];
    std::memcpy(uv, buffer->GetData() + i * buffer->GetStride() + buffer->GetComponentOffset(kGFXVertexTexCoord0),
                sizeof(uv));
    return {uv[0], uv[1]};
}

// Widens 2-byte and 4-byte indices alike to 32 bits, so a case can compare the contents without
// caring how the buffer stores them.
std::vector<uint32_t> Indices(const GFXIndexBuffer* buffer) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < buffer->GetIndexCount(); ++i) {
        if (buffer->GetIndexSize() == 2) {
            uint16_t index;
            std::memcpy(&index, buffer->GetData() + i * 2, 2);
            out.push_back(index);
        } else {
            uint32_t index;
            std::memcpy(&index, buffer->GetData() + i * 4, 4);
            out.push_back(index);
        }
    }
    return out;
}

TEST(GFXDeviceUtility, StreamingBuffersGrowInTheirStepsFromTheCurrentCount) {
    KernelGLDevice r;
    ASSERT_TRUE(r.opened);
    GFXDevice& device = *r.device;
    using Reserve = bool (GFXDevice::*)(uint32_t);
    struct Case {
        const char* name;
        Reserve reserve;
        GFXDevice::UtilityBuffer buffer;
        uint32_t first, second, expected;
    };
    // The first request is met exactly and the second shows the growth. From 4096, a request for
    // 5000 ends at 5120; from 256, one for 300 ends at 512. Trail and particle buffers grow to
    // just what is asked. A first of 0 leaves that request out, so the second one has to make the
    // buffer.
    const Case cases[] = {
        {"stream", &GFXDevice::ReserveStreamVertices, GFXDevice::kStreamBuffer, 4096, 5000, 5120},
        {"stream, fresh", &GFXDevice::ReserveStreamVertices, GFXDevice::kStreamBuffer, 0, 100, 100},
        {"colour", &GFXDevice::ReserveColorVertices, GFXDevice::kColorBuffer, 256, 300, 512},
        {"trail, exact", &GFXDevice::ReserveTrailVertices, GFXDevice::kTrailBuffer, 10, 37, 37},
        {"particles, exact", &GFXDevice::ReserveParticleVertices, GFXDevice::kParticleBuffer, 8, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the buffer an earlier row left behind. Without this the fresh stream row would
        // find 5120 vertices and keep them.
        device.SetUtilityVertexBufferForTests(c.buffer, nullptr, 0, 0);
        if (c.first != 0) {
            ASSERT_TRUE((device.*c.reserve)(c.first));
            EXPECT_EQ(device.GetUtilityVertexBuffer(c.buffer)->GetVertexCount(), c.first) << "made to the request";
        }
        ASSERT_TRUE((device.*c.reserve)(c.second));
        EXPECT_EQ(device.GetUtilityVertexBuffer(c.buffer)->GetVertexCount(), c.expected);
        EXPECT_TRUE((device.*c.reserve)(c.second / 2)) << "a smaller request keeps the buffer";
        EXPECT_EQ(device.GetUtilityVertexBuffer(c.buffer)->GetVertexCount(), c.expected);
    }
    // Particle vertices start opaque white.
    const GFXVertexBuffer* particles = device.GetUtilityVertexBuffer(GFXDevice::kParticleBuffer);
    uint32_t color;
    // Vertex 8 is the one added when the last row grew the buffer from 8 to 9, so this checks that
    // growth fills the new part too.
    std::memcpy(&color, particles->GetData() + 8 * particles->GetStride() +
                            particles->GetComponentOffset(kGFXVertexColor), 4);
    EXPECT_EQ(color, 0xFFFFFFFFu);
}

TEST(GFXDeviceUtility, SpriteQuadsFillWholeGroupsOnly) {
    KernelGLDevice r;
    ASSERT_TRUE(r.opened);
    GFXDevice& device = *r.device;
    struct Case {
        bool quads;
        uint32_t count;
        uint32_t filled;  // vertices of whole groups
    };
    // Without quad primitives a sprite is two triangles of 6 vertices, so 10 vertices hold one
    // whole group and 4 left over. With them a group is 4, so 10 vertices hold two groups and 2
    // left over.
    for (const Case& c : {Case{false, 10, 6}, Case{false, 12, 12}, Case{true, 10, 8}}) {
        SCOPED_TRACE(testing::Message() << "quads " << c.quads << ", " << c.count << " vertices");
        GFXDeviceCaps caps = device.GetCaps();
        // The caps decide the group size, so they are set before the vertices are reserved.
        caps.hasQuadPrimitives = c.quads;
        device.SetCapsForTests(caps);
        // Starts each row without a buffer; otherwise the vertices filled under the previous row's
        // caps would be kept.
        device.SetUtilityVertexBufferForTests(GFXDevice::kSpriteQuadBuffer, nullptr, 0, 0);
        ASSERT_TRUE(device.ReserveSpriteVertices(c.count));
        const GFXVertexBuffer* sprites = device.GetUtilityVertexBuffer(GFXDevice::kSpriteQuadBuffer);
        ASSERT_EQ(sprites->GetVertexCount(), c.count);
        const std::vector<std::vector<float>> quad = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        // Two triangles, 0 1 2 and 3 0 2 in terms of the quad's corners, which share the diagonal
        // from (0, 0) to (1, 1).
        const std::vector<std::vector<float>> pair = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 1}};
        const auto& group = c.quads ? quad : pair;
        for (uint32_t i = 0; i < c.count; ++i) {
            // Vertices beyond the last whole group are expected to stay zero.
            const std::vector<float> expected = i < c.filled ? group[i % group.size()] : std::vector<float>{0, 0};
            EXPECT_EQ(TexCoord(sprites, i), expected) << "vertex " << i;
        }
    }
    // Growing from 10 to 16 vertices counts the groups from vertex 10.
    GFXDeviceCaps caps = device.GetCaps();
    caps.hasQuadPrimitives = 0;
    device.SetCapsForTests(caps);
    // The buffer still holds the 10 vertices of the last row, so this request grows it, now with
    // groups of six.
    ASSERT_TRUE(device.ReserveSpriteVertices(16));
    const GFXVertexBuffer* sprites = device.GetUtilityVertexBuffer(GFXDevice::kSpriteQuadBuffer);
    EXPECT_EQ(TexCoord(sprites, 10), (std::vector<float>{0, 0}));
    // This tells the two ways of counting apart: with groups counted from vertex 0, vertex 11
    // would be the sixth of its group, (1, 1), and vertex 12 would start a new one at (0, 0).
    EXPECT_EQ(TexCoord(sprites, 11), (std::vector<float>{1, 0}));
    EXPECT_EQ(TexCoord(sprites, 12), (std::vector<float>{1, 1}));
}

TEST(GFXDeviceUtility, QuadsAndEllipsesAreCachedPerTextureRectangle) {
    KernelGLDevice r;
    ASSERT_TRUE(r.opened);
    GFXDevice& device = *r.device;
    EXPECT_EQ(device.GetQuadVertexBuffer(0.5f, 0.5f, 0.6f, 0.1f), nullptr) << "u + w above 1";
    EXPECT_EQ(device.GetQuadVertexBuffer(-0.1f, 0.0f, 0.5f, 0.5f), nullptr);
    // Here v + h is 1.1, so the other axis is refused as well.
    EXPECT_EQ(device.GetEllipseVertexBuffer(0.5f, 0.5f, 0.1f, 0.6f, 32), nullptr);

    GFXVertexBuffer* quad = device.GetQuadVertexBuffer(0.25f, 0.5f, 0.5f, 0.25f);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(device.GetQuadVertexBuffer(0.25f, 0.5f, 0.5f, 0.25f), quad);
    ASSERT_EQ(quad->GetVertexCount(), 5u);
    // The corner opposite the first: u + w = 0.75 and v + h = 0.75.
    EXPECT_EQ(TexCoord(quad, 2), (std::vector<float>{0.75f, 0.75f}));
    EXPECT_EQ(TexCoord(quad, 4), (std::vector<float>{0.25f, 0.5f})) << "the fifth vertex closes the outline";

    GFXVertexBuffer* ellipse = device.GetEllipseVertexBuffer(0.0f, 0.0f, 0.5f, 0.5f, 32);
    ASSERT_NE(ellipse, nullptr);
    // The centre, 32 points on the rim, and the first rim point once more to close the fan.
    EXPECT_EQ(ellipse->GetVertexCount(), 34u);
    EXPECT_EQ(device.GetEllipseVertexBuffer(0.0f, 0.0f, 0.5f, 0.5f, 32), ellipse);
    EXPECT_EQ(TexCoord(ellipse, 0), (std::vector<float>{0.25f, 0.25f})) << "the centre";
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(TexCoord(ellipse, 1)[c], TexCoord(ellipse, 33)[c], 1e-6) << "closed";

    // (v x 8192) << 4 and u x 8192 meet in the same bits: u = 16/8192, v = 0 and u = 0, v = 1/8192 share the
    // cache key, as do rectangles whose corners round to the same 1/8192.
    const float step = 1.0f / 8192.0f;
    struct Rect {
        float u, v, w, h;
    };
    // Widths and heights are chosen so that every far corner is (0.5, 0.5), as in the ellipse
    // above; the near corner alone tells the rectangles apart. The third one's u is 0.08 in steps
    // of 1/8192 and rounds to 0, which gives it the key of that ellipse.
    const Rect rects[] = {{16 * step, 0.0f, 0.5f - 16 * step, 0.5f},
                          {0.0f, step, 0.5f, 0.5f - step},
                          {0.00001f, 0.0f, 0.5f - 0.00001f, 0.5f}};
    std::vector<GFXVertexBuffer*> fans;
    for (const Rect& rect : rects) {
        GFXVertexBuffer* fan = device.GetEllipseVertexBuffer(rect.u, rect.v, rect.w, rect.h, 32);
        ASSERT_NE(fan, nullptr);
        EXPECT_NE(fan, ellipse);
        for (GFXVertexBuffer* other : fans) EXPECT_NE(fan, other);
        EXPECT_EQ(TexCoord(fan, 0), (std::vector<float>{rect.u + rect.w * 0.5f, rect.v + rect.h * 0.5f}));
        // With several fans under one key, a lookup has to compare the real rectangle to find its
        // own again.
        EXPECT_EQ(device.GetEllipseVertexBuffer(rect.u, rect.v, rect.w, rect.h, 32), fan) << "found again";
        fans.push_back(fan);
    }
    // The first ellipse must still be found after a rectangle with the same key has joined it in
    // the cache.
    EXPECT_EQ(device.GetEllipseVertexBuffer(0.0f, 0.0f, 0.5f, 0.5f, 32), ellipse);
    EXPECT_NE(device.GetEllipseVertexBuffer(0.0f, 0.0f, 0.5f, 0.5f, 16), ellipse) << "another segment count";
}

TEST(GFXDeviceUtility, IndexCachesDrawStripsAndFansAsTriangleLists) {
    KernelGLDevice r;
    ASSERT_TRUE(r.opened);
    GFXDevice& device = *r.device;
    GFXIndexBuffer* strip = device.GetStripIndexBuffer(9);
    ASSERT_NE(strip, nullptr);
    // Nine indices are three triangles over five vertices. The middle one is written 2 1 3 instead
    // of 1 2 3, so all three keep the same winding.
    EXPECT_EQ(Indices(strip), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 2, 3, 4}));
    EXPECT_EQ(device.GetStripIndexBuffer(9), strip);
    GFXIndexBuffer* fan = device.GetFanIndexBuffer(9);
    ASSERT_NE(fan, nullptr);
    // Each triangle starts at vertex 0 and shares an edge with the one before it.
    EXPECT_EQ(Indices(fan), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
    GFXIndexBuffer* list = device.GetListIndexBuffer(4);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Indices(list), (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(list->GetIndexSize(), 2u);
    GFXIndexBuffer* wide = device.GetListIndexBuffer(65535);
    ASSERT_NE(wide, nullptr);
    // A list numbers its vertices one by one, so this one runs up to 65534; at this length it is
    // already expected to use 4-byte indices.
    EXPECT_EQ(wide->GetIndexSize(), 4u);
    // 65535 fan indices make 21845 triangles, whose highest vertex is 21846, far below the limit
    // of 2-byte indices.
    EXPECT_EQ(device.GetFanIndexBuffer(65535)->GetIndexSize(), 2u) << "fans stay narrow one index longer";
}

}  // namespace

}  // namespace GFXDeviceUtilityTestFile
