// Runtime batching: what an append writes into the shared batch buffers (world-space positions and normals,
// texture coordinates, colours, re-based or expanded indices), when the batch reports itself full, and the
// sources it refuses without touching the batch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "RenderingTestSupport.h"

namespace {

using namespace Nalvora::EngineCore;
using RenderingTestSupport::RendererFixture;

// Feeds AppendToBatch with small hand-filled vertex and index buffers, then reads the batch's own
// buffers back from memory and compares them with values worked out from the source. The helpers
// that create buffers keep them in two vectors until TearDown, and the read helpers address a
// vertex by stride and component offset, so one set of helpers serves several formats. Appends
// within a test go into the renderer's current batch until FlushBatch empties it, so cases that
// need a fresh batch flush first. The world matrix is device state and must be set before the
// append it applies to.
class RendererBatching : public RendererFixture {
protected:
    // The flush comes first, so no vertices are still pending when the base tear-down runs. Each
    // buffer then gives back the one reference its helper kept.
    void TearDown() override {
        renderer->FlushBatch();
        for (GFXVertexBuffer* buffer : vertexBuffers) buffer->Release();
        for (GFXIndexBuffer* buffer : indexBuffers) buffer->Release();
        RendererFixture::TearDown();
    }

    // count vertices of the format: position (i, 2i, 3i), normal (0.3, 0.4, 0.5) (not unit length), texture
    // coordinates (-0, i / 10), colour 0x10203000 + i where the format has one.
    GFXVertexBuffer* NewSource(uint8_t format, uint32_t count) {
        GFXVertexBuffer* buffer = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(format, kGFXBufferUsageCPUOnly, 0, count, &buffer));
        // Recorded at once, so TearDown releases it and callers must not release the returned
        // pointer.
        vertexBuffers.push_back(buffer);
        EXPECT_TRUE(buffer->Lock(kLockModeWrite, 0, 0, 0));
        for (uint32_t i = 0; i < count; ++i) {
            // Steps by the buffer's stride rather than a packed size, which keeps the helper
            // independent of the format. The size_t cast does the multiplication in the wider
            // type.
            uint8_t* v = buffer->GetLockPointer() + size_t(i) * buffer->GetStride();
            const float f = static_cast<float>(i);
            const float position[3] = {f, 2.0f * f, 3.0f * f};
            // Its length is sqrt(0.09 + 0.16 + 0.25), about 0.707, so a copied normal and a
            // normalised one can be told apart.
            const float normal[3] = {0.3f, 0.4f, 0.5f};
            // The negative zero shows whether the bits were copied: running it through the neutral
            // transform, -0 * 1 + 0, would give +0.
            const float uv[2] = {-0.0f, f / 10.0f};
            const uint32_t color = 0x10203000u + i;
            // A component's offset is asked for only when the format has it, so the same code also
            // fills a colour-only stream.
            if (buffer->HasComponent(kGFXVertexPosition)) std::memcpy(v + buffer->GetComponentOffset(kGFXVertexPosition), position, 12);
            if (buffer->HasComponent(kGFXVertexNormal)) std::memcpy(v + buffer->GetComponentOffset(kGFXVertexNormal), normal, 12);
            if (buffer->HasComponent(kGFXVertexTexCoord0)) std::memcpy(v + buffer->GetComponentOffset(kGFXVertexTexCoord0), uv, 8);
            if (buffer->HasComponent(kGFXVertexColor)) std::memcpy(v + buffer->GetComponentOffset(kGFXVertexColor), &color, 4);
        }
        buffer->Unlock();
        return buffer;
    }
    // The size is in bytes per index: 4 writes 32-bit indices, anything else 16-bit ones. TearDown
    // releases the buffer.
    GFXIndexBuffer* NewIndices(const std::vector<uint32_t>& indices, uint8_t size = 2) {
        GFXIndexBuffer* buffer = nullptr;
        EXPECT_TRUE(GFXIndexBuffer::Create(size, kGFXBufferUsageCPUOnly, 0, static_cast<uint32_t>(indices.size()), &buffer));
        indexBuffers.push_back(buffer);
        EXPECT_TRUE(buffer->Lock(kLockModeWrite, 0, 0, 0));
        for (size_t i = 0; i < indices.size(); ++i) {
            if (size == 4) {
                std::memcpy(buffer->GetLockPointer() + 4 * i, &indices[i], 4);
            } else {
                // Narrowed before the copy, so the two bytes taken are the low half of the value
                // on either byte order.
                const uint16_t narrow = static_cast<uint16_t>(indices[i]);
                std::memcpy(buffer->GetLockPointer() + 2 * i, &narrow, 2);
            }
        }
        buffer->Unlock();
        // The used count is separate from the capacity given to Create, and BatchIndices shows
        // that reading runs up to the used count.
        buffer->SetUsedIndexCount(static_cast<uint32_t>(indices.size()));
        return buffer;
    }
    // The defaults mean no indices, no colour stream and a neutral texture transform. False has
    // two meanings: the source was refused, or it was taken and the batch is now full. Only the
    // used vertex count tells them apart.
    bool Append(GFXVertexBuffer* vertices, GFXIndexBuffer* indices = nullptr, GFXVertexBuffer* colors = nullptr,
                Vector2 offset = Vector2(0.0f, 0.0f), Vector2 scale = Vector2(1.0f, 1.0f)) {
        return renderer->AppendToBatch(vertices, indices, colors, offset, scale);
    }
    static const uint8_t* Component(const GFXVertexBuffer* buffer, uint32_t vertex, GFXVertexComponent component) {
        return buffer->GetData() + size_t(vertex) * buffer->GetStride() + buffer->GetComponentOffset(component);
    }
    // Copies three floats, 12 bytes, which relies on Vector3 starting with x, y and z tightly
    // packed.
    static Vector3 Vec3(const GFXVertexBuffer* buffer, uint32_t vertex, GFXVertexComponent component) {
        Vector3 v;
        std::memcpy(&v, Component(buffer, vertex, component), 12);
        return v;
    }
    // Gives an empty vector when the batch has no index buffer; the null test in the loop
    // condition runs before the buffer is used.
    std::vector<uint32_t> BatchIndices() const {
        std::vector<uint32_t> out;
        GFXIndexBuffer* buffer = renderer->GetCurrentBatchIndexBuffer();
        for (uint32_t i = 0; buffer != nullptr && i < buffer->GetUsedIndexCount(); ++i) out.push_back(buffer->ReadIndex(i));
        return out;
    }
    // Append passes no matrix, so this is the only way a test chooses the transform. It stays in
    // force for later appends until it is set again.
    void SetWorld(const Matrix44& world) { device->SetWorldMatrix(world, nullptr); }

    std::vector<GFXVertexBuffer*> vertexBuffers;
    std::vector<GFXIndexBuffer*> indexBuffers;
};

TEST_F(RendererBatching, TransformsIntoWorldSpaceAndCopiesWhatNeedsNoTransform) {
    GFXVertexBuffer* source = NewSource(kGFXVertexFormatPositionNormalTexCoord, 4);

    // Translation only, neutral UV transform: normals and texture coordinates keep their bits (-0 stays -0).
    Matrix44 world;
    // Elements 12 to 14 hold the translation and the others must be the identity's for the sums
    // below to hold: vertex 2 goes from (2, 4, 6) to (3, 6, 9).
    world.m[12] = 1.0f, world.m[13] = 2.0f, world.m[14] = 3.0f;
    SetWorld(world);
    ASSERT_TRUE(Append(source));
    GFXVertexBuffer* batch = renderer->GetCurrentBatchVertexBuffer();
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->GetFormat(), kGFXVertexFormatPositionNormalTexCoord);
    EXPECT_EQ(batch->GetUsedVertexCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const float f = static_cast<float>(i);
        const Vector3 p = Vec3(batch, i, kGFXVertexPosition);
        // Exact comparison works here because small whole numbers have no rounding in float.
        EXPECT_EQ(p.x, f + 1.0f);
        EXPECT_EQ(p.y, 2.0f * f + 2.0f);
        EXPECT_EQ(p.z, 3.0f * f + 3.0f);
        // Compared as bytes because -0 equals +0 as floats, so a float comparison would miss a
        // lost sign.
        EXPECT_EQ(std::memcmp(Component(batch, i, kGFXVertexNormal), Component(source, i, kGFXVertexNormal), 12), 0);
        EXPECT_EQ(std::memcmp(Component(batch, i, kGFXVertexTexCoord0), Component(source, i, kGFXVertexTexCoord0), 8), 0);
    }
    // Flushing resets the used count but keeps the buffer, and the same pointer is read again
    // after the next append.
    renderer->FlushBatch();
    EXPECT_EQ(batch->GetUsedVertexCount(), 0u);

    // Scale 2: normals come out unit length; offset and scale move the texture coordinates.
    Matrix44 scaled;
    // A uniform scale of 2 stretches the normal of length 0.707 to 1.414, so unit length
    // afterwards proves it was rescaled.
    scaled.m[0] = scaled.m[5] = scaled.m[10] = 2.0f;
    scaled.m[12] = 1.0f;
    SetWorld(scaled);
    // The scale applies before the offset: for vertex 2, v is 0.2 * 3 + 0.25 = 0.85, and u is -0 *
    // 2 + 0.5 = 0.5.
    ASSERT_TRUE(Append(source, nullptr, nullptr, Vector2(0.5f, 0.25f), Vector2(2.0f, 3.0f)));
    for (uint32_t i = 0; i < 4; ++i) {
        const float f = static_cast<float>(i);
        const Vector3 p = Vec3(batch, i, kGFXVertexPosition);
        EXPECT_FLOAT_EQ(p.x, 2.0f * f + 1.0f);
        EXPECT_FLOAT_EQ(p.z, 6.0f * f);
        const Vector3 n = Vec3(batch, i, kGFXVertexNormal);
        EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-6f);
        float uv[2];
        std::memcpy(uv, Component(batch, i, kGFXVertexTexCoord0), 8);
        EXPECT_FLOAT_EQ(uv[0], 0.5f);
        EXPECT_FLOAT_EQ(uv[1], f / 10.0f * 3.0f + 0.25f);
    }
}

// Under a general matrix every written float is the one of Matrix44's products and Vector3::Normalize (zero,
// tiny and long normals among them), with and without a texture coordinate transform and normalisation.
TEST_F(RendererBatching, GeneralTransformsGiveTheMatrixProductsExactly) {
    const uint32_t count = 9;
    GFXVertexBuffer* source = NewSource(kGFXVertexFormatPositionNormalTexCoord, count);
    // Overwrites the regular values from NewSource with fractions that float cannot hold exactly,
    // so a different order of arithmetic is likely to show in the last bits.
    ASSERT_TRUE(source->Lock(kLockModeWrite, 0, 0, 0));
    // Squared lengths run from 0 through 1e-12 to about 1,000,053. The entry with -0 components
    // also checks signs, since the comparison is bitwise.
    const float normals[count][3] = {{0, 0, 0},   {1e-6f, 0, 0}, {0.3f, -0.4f, 0.5f}, {-7, 2, 1e3f}, {0, -1, 0},
                                     {1e-5f, 1e-5f, 0}, {0.6f, 0.8f, 0}, {-0.0f, 0, -0.0f}, {3, 3, 3}};
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* v = source->GetLockPointer() + size_t(i) * source->GetStride();
        const float position[3] = {0.37f * i - 1.0f, 1.0f / (i + 1.0f), -2.5f * i};
        // No coordinate here is -0, so under a neutral transform a plain copy and the formula used
        // for the expected values give the same bits.
        const float uv[2] = {0.1f * i, 1.0f - 0.3f * i};
        std::memcpy(v + source->GetComponentOffset(kGFXVertexPosition), position, 12);
        std::memcpy(v + source->GetComponentOffset(kGFXVertexNormal), normals[i], 12);
        std::memcpy(v + source->GetComponentOffset(kGFXVertexTexCoord0), uv, 8);
    }
    source->Unlock();

    Matrix44 scaled;  // a turn about y, a scale of 1.5 and a translation
    // 1.2 squared plus 0.9 squared is 2.25, the square of 1.5, so the turn carries the same scale
    // as the y axis and the normals need rescaling.
    scaled.m[0] = 1.2f, scaled.m[2] = -0.9f, scaled.m[8] = 0.9f, scaled.m[10] = 1.2f, scaled.m[5] = 1.5f;
    scaled.m[12] = 3.0f, scaled.m[13] = -1.0f, scaled.m[14] = 7.0f;
    Matrix44 turned;  // a turn about z (determinant 1: normals are not rescaled) and a translation
    // 0.36 + 0.64 = 1, so lengths are kept.
    turned.m[0] = 0.6f, turned.m[1] = 0.8f, turned.m[4] = -0.8f, turned.m[5] = 0.6f;
    turned.m[12] = -4.0f;
    const struct {
        const Matrix44* world;
        // An expectation, not an input: Append is never told, so the renderer has to work it out
        // from the matrix.
        bool normalize;
        Vector2 offset, scale;
    } cases[] = {{&scaled, true, Vector2(0, 0), Vector2(1, 1)},
                 {&scaled, true, Vector2(0.5f, -0.25f), Vector2(3, 0.7f)},
                 {&turned, false, Vector2(0, 0), Vector2(1, 1)},
                 {&turned, false, Vector2(0.1f, 0), Vector2(1, 2)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "normalize " << c.normalize << ", uv scale " << c.scale.x);
        SetWorld(*c.world);
        ASSERT_TRUE(Append(source, nullptr, nullptr, c.offset, c.scale));
        // The second copy starts at vertex 9 in a partly filled batch; i % count maps vertex 9
        // back to source vertex 0.
        ASSERT_TRUE(Append(source, nullptr, nullptr, c.offset, c.scale));
        GFXVertexBuffer* batch = renderer->GetCurrentBatchVertexBuffer();
        ASSERT_EQ(batch->GetUsedVertexCount(), 2 * count);
        for (uint32_t i = 0; i < 2 * count; ++i) {
            const uint32_t from = i % count;
            const Vector3 p = c.world->TransformPoint(Vec3(source, from, kGFXVertexPosition));
            Vector3 n = c.world->TransformVector(Vec3(source, from, kGFXVertexNormal));
            if (c.normalize) n.Normalize();
            float uv[2];
            std::memcpy(uv, Component(source, from, kGFXVertexTexCoord0), 8);
            // Laid out like one vertex of this format: 3 + 3 + 2 floats make 32 bytes. The single
            // memcmp below relies on the normal and texture coordinates following the position
            // without gaps.
            const float expected[8] = {p.x, p.y, p.z, n.x, n.y, n.z, uv[0] * c.scale.x + c.offset.x,
                                       uv[1] * c.scale.y + c.offset.y};
            EXPECT_EQ(std::memcmp(Component(batch, i, kGFXVertexPosition), expected, 32), 0) << "vertex " << i;
        }
        renderer->FlushBatch();
    }
}

// The first append decides the kind of batch: with indices it is an indexed batch, without them a
// plain vertex list, and later sources are adapted to it.
TEST_F(RendererBatching, IndicesAreRebasedOrSourcesExpanded) {
    // An indexed batch: the indexed source's indices, then V, V + 1, ... for a source without indices.
    ASSERT_TRUE(Append(NewSource(kGFXVertexFormatPositionNormalTexCoord, 3), NewIndices({0, 2, 1, 2})));
    ASSERT_TRUE(Append(NewSource(kGFXVertexFormatPositionNormalTexCoord, 3)));
    ASSERT_TRUE(Append(NewSource(kGFXVertexFormatPositionNormalTexCoord, 2), NewIndices({1, 0}, 4)));
    // The bases are 0, 3 and 6: {0, 2, 1, 2} stays, the source without indices becomes 3, 4, 5,
    // and {1, 0} becomes {7, 6}. Source indices of 2 and 4 bytes mix in one batch.
    EXPECT_EQ(BatchIndices(), (std::vector<uint32_t>{0, 2, 1, 2, 3, 4, 5, 7, 6}));
    EXPECT_EQ(renderer->GetCurrentBatchVertexBuffer()->GetUsedVertexCount(), 8u);
    renderer->FlushBatch();

    // A batch without indices: an indexed source is expanded along its indices and adds none.
    ASSERT_TRUE(Append(NewSource(kGFXVertexFormatPositionNormalTexCoord, 3)));
    ASSERT_TRUE(Append(NewSource(kGFXVertexFormatPositionNormalTexCoord, 3), NewIndices({2, 1, 0, 2})));
    EXPECT_EQ(renderer->GetCurrentBatchIndexBuffer(), nullptr);
    GFXVertexBuffer* batch = renderer->GetCurrentBatchVertexBuffer();
    // Three plain vertices plus one for each of the four indices, with the repeated index 2
    // written twice.
    ASSERT_EQ(batch->GetUsedVertexCount(), 7u);
    // NewSource sets x to the vertex number, so x reveals which source vertex was written: 0, 1,
    // 2, then the indices 2, 1, 0, 2.
    const float expectedX[] = {0, 1, 2, 2, 1, 0, 2};
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(Vec3(batch, i, kGFXVertexPosition).x, expectedX[i]) << i;
}

TEST_F(RendererBatching, TheBatchStaysBelow32768Vertices) {
    // Full once fewer than 256 vertices of room are left.
    EXPECT_TRUE(Append(NewSource(kGFXVertexFormatPositionNormalTexCoord, 32511)));
    // At most 32,767 vertices fit, so 256 are still free and the append reports true.
    EXPECT_EQ(renderer->GetCurrentBatchVertexBuffer()->GetUsedVertexCount(), 32511u);
    renderer->FlushBatch();
    // One vertex more leaves room for 255. The result is false although the vertices were taken,
    // as the count of 32,512 shows.
    EXPECT_FALSE(Append(NewSource(kGFXVertexFormatPositionNormalTexCoord, 32512)));
    GFXVertexBuffer* batch = renderer->GetCurrentBatchVertexBuffer();
    EXPECT_EQ(batch->GetUsedVertexCount(), 32512u);
    renderer->FlushBatch();
    EXPECT_EQ(batch->GetVertexCount(), 32768u);  // the grown capacity is kept

    // A source that would reach 32,768 vertices is refused and the batch keeps what it had.
    ASSERT_TRUE(Append(NewSource(kGFXVertexFormatPositionNormalTexCoord, 10)));
    // 10 + 32,758 is exactly 32,768, one past the largest allowed count. Here false means nothing
    // was added.
    EXPECT_FALSE(Append(NewSource(kGFXVertexFormatPositionNormalTexCoord, 32758)));
    EXPECT_EQ(batch->GetUsedVertexCount(), 10u);
}

TEST_F(RendererBatching, SourcesOutsideTheBatchLayoutsOrUnreadableAreRefused) {
    for (uint8_t format : {kGFXVertexFormatPositionNormalColorTexCoord2, kGFXVertexFormatPositionTexCoord,
                           kGFXVertexFormatPositionNormalTexCoordSkin}) {
        // The indices are valid, so the format alone causes the refusal, and it must come before a
        // batch is opened. The cast to int makes the format print as a number, not a character.
        EXPECT_FALSE(Append(NewSource(format, 3), NewIndices({0, 1, 2}))) << int(format);
        EXPECT_EQ(renderer->GetCurrentBatchVertexBuffer(), nullptr) << int(format);
    }
    EXPECT_FALSE(Append(nullptr));

    // A source whose vertices cannot be read after an indexed append: the batch keeps its counts.
    ASSERT_TRUE(Append(NewSource(kGFXVertexFormatPositionNormalTexCoord, 3), NewIndices({0, 1, 2})));
    GFXVertexBuffer* unreadable = NewSource(kGFXVertexFormatPositionNormalTexCoord, 3);
    // The format stays acceptable while the vertex data is gone, so the append gets past the
    // layout check and fails on reading.
    ASSERT_TRUE(unreadable->Resize(0));
    EXPECT_FALSE(Append(unreadable, NewIndices({0, 1, 2})));
    // Had the indices been written before the vertices failed, 3, 4, 5 would follow here and point
    // at vertices that were not added.
    EXPECT_EQ(BatchIndices(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(renderer->GetCurrentBatchVertexBuffer()->GetUsedVertexCount(), 3u);
}

TEST_F(RendererBatching, ColouredBatchesTakeTheColourStreamOrTheSourcesOwnColours) {
    // A plain source with a colour stream opens the coloured layout and takes the stream's colours.
    GFXVertexBuffer* stream = NewSource(kGFXVertexFormatColor, 2);
    // The source's format has no colour component, so its colours in the batch can only come from
    // the stream.
    ASSERT_TRUE(Append(NewSource(kGFXVertexFormatPositionNormalTexCoord, 2), nullptr, stream));
    GFXVertexBuffer* batch = renderer->GetCurrentBatchVertexBuffer();
    ASSERT_EQ(batch->GetFormat(), kGFXVertexFormatPositionNormalColorTexCoord);
    // A coloured source without a stream brings its own.
    ASSERT_TRUE(Append(NewSource(kGFXVertexFormatPositionNormalColorTexCoord, 2)));
    // NewSource restarts its colours at 0x10203000 for each buffer: the first pair comes from the
    // stream, the second from the coloured source.
    const uint32_t expected[] = {0x10203000u, 0x10203001u, 0x10203000u, 0x10203001u};
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t color = 0;
        std::memcpy(&color, Component(batch, i, kGFXVertexColor), 4);
        EXPECT_EQ(color, expected[i]) << i;
    }
}

}  // namespace
