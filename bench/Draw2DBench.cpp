// The 2D pass on Mesa (llvmpipe under the benchmark's own Xvfb): frames of 1,000 DrawQuad calls collected as the HUD
// collects them, a third plain, a third cropped and a third turned, beside the same quads written into one streaming
// buffer per frame and drawn by a bare glDrawArrays loop with the same texture. CPU time per frame; each frame is
// finished.
#include <cmath>
#include <memory>
#include <vector>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "GLBenchWorld.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr const char* kProgram = "Draw2DBench";
constexpr int kQuadsPerFrame = 1000;
constexpr uint32_t kColor = 0x7F7F7FFFu;

// Quad i: a small box on a grid; kind i % 3: plain, cropped on the left, turned.
struct Quad {
    // The corners are p0 at the lower left and p1 at the upper right. The angle is in radians, and
    // insetLeft is the fraction of the width cut from the left, not a distance.
    Vector2 p0, p1;
    float angle;
    float insetLeft;
};
// 38 columns by 27 rows give 1,026 cells, so no two of the 1,000 quads share one, and the last
// right and top edges (0.94 and 0.92) stay inside the view. Quad 40, for example, falls in column
// 2, row 1, at (-0.85, -0.88), and is cropped since 40 % 3 is 1.
Quad QuadAt(int i) {
    const float x = -0.95f + 0.05f * float(i % 38);
    const float y = -0.95f + 0.07f * float((i / 38) % 27);
    const int kind = i % 3;
    return {Vector2(x, y), Vector2(x + 0.04f, y + 0.05f), kind == 2 ? 0.3f : 0.0f, kind == 1 ? 0.25f : 0.0f};
}

// The four corners (x, y, 0, u, v) of a quad as the reference writes them: cropped and turned about the centre in
// pixels of the 64 x 48 view.
void WriteQuad(const Quad& q, float* out) {
    const float aspect = 48.0f / 64.0f;
    // The left edge and its u move by the same fraction, so the texture is cut and not squeezed: a
    // box 0.04 wide with an inset of 0.25 starts 0.01 further right, at u = 0.25.
    const float xL = q.p0.x + q.insetLeft * (q.p1.x - q.p0.x);
    // The corners run around the box, as the triangle fan that draws them needs.
    const float corners[4][4] = {{xL, q.p0.y, q.insetLeft, 0}, {q.p1.x, q.p0.y, 1, 0}, {q.p1.x, q.p1.y, 1, 1},
                                 {xL, q.p1.y, q.insetLeft, 1}};
    // The pivot is the centre of the whole box, before the crop.
    const float cx = (q.p0.x + q.p1.x) * 0.5f;
    const float cy = (q.p0.y + q.p1.y) * 0.5f;
    const float c = std::cos(q.angle);
    const float s = std::sin(q.angle);
    for (int k = 0; k < 4; ++k) {
        // Dividing by the aspect brings x to the scale of y, so the turn keeps right angles on a
        // view that is wider than high; the result is multiplied back below. At angle 0 the corner
        // comes out where it was.
        const float dx = (corners[k][0] - cx) / aspect;
        const float dy = corners[k][1] - cy;
        out[5 * k + 0] = cx + (c * dx + s * dy) * aspect;
        out[5 * k + 1] = cy - s * dx + c * dy;
        out[5 * k + 2] = 0.0f;
        out[5 * k + 3] = corners[k][2];
        out[5 * k + 4] = corners[k][3];
    }
}

struct Resources {
    GFXTexture* texture = nullptr;
    GLuint buffer = 0;
    // Four corners of five floats for each quad: 20,000 floats, or 80,000 bytes.
    std::vector<float> vertices = std::vector<float>(size_t(kQuadsPerFrame) * 4 * 5);

    // Makes GL calls, so the benchmark's world must exist first. After a failure the destructor
    // still frees whatever was made.
    bool Make() {
        Resource* resource = nullptr;
        if (!GFXTexture::Create(&resource)) return false;
        texture = static_cast<GFXTexture*>(resource);
        uint8_t texels[8 * 8 * 3];
        // The product is cut to a byte, so the pattern wraps: index 24 gives 264, stored as 8.
        for (size_t i = 0; i < sizeof(texels); ++i) texels[i] = static_cast<uint8_t>(i * 11);
        if (!texture->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, texels, kGFXTextureFormatRGB8, 1)) return false;
        g_gl.glGenBuffersARB(1, &buffer);
        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
        g_gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(vertices.size() * sizeof(float)), nullptr,
                             GL_STREAM_DRAW_ARB);
        // With a buffer left bound, later vertex pointers would be read as offsets into it.
        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        return texture->GetGPUName() != 0 && buffer != 0;
    }
    ~Resources() {
        if (buffer != 0) g_gl.glDeleteBuffersARB(1, &buffer);
        if (texture) texture->Release();
    }
};

void AddQuads() {
    PairedBench::Comparison comparison = PairedBench::AtMost("2D quads (plain, cropped, turned)", "1000 per frame",
                                                             "one streaming buffer, bare glDrawArrays loop", 5.0);
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        GLBenchWorld::World* world = GLBenchWorld::Get(kProgram);
        if (world == nullptr) return PairedBench::Sides();
        GFXDevice* device = world->device.get();
        // Both sides hold the same resources, which live until the last of the two functions is
        // gone.
        auto resources = std::make_shared<Resources>();
        if (!resources->Make()) return PairedBench::Sides();

        PairedBench::Sides sides;
        sides.engine = [device, resources](uint64_t frames) {
            GFXTexture* texture = resources->texture;
            return GLBenchWorld::TimeFrames(frames, [&] {
                device->Begin2D(false, 1.0f);
                device->Collect2DDraws(true);
                for (int i = 0; i < kQuadsPerFrame; ++i) {
                    // The quad is worked out inside the timed frame here and in the reference, so
                    // that cost falls on both sides.
                    const Quad q = QuadAt(i);
                    device->DrawQuad(q.p0, q.p1, q.angle, true, kColor, 0, texture, q.insetLeft, 0, 0, 0, 0, 0, 1, 1,
                                     true, true, 4);
                }
                device->EndDraw();
            });
        };
        sides.reference = [resources](uint64_t frames) {
            float* data = resources->vertices.data();
            const GLsizeiptrARB bytes = GLsizeiptrARB(resources->vertices.size() * sizeof(float));
            const double seconds = GLBenchWorld::TimeFrames(frames, [&] {
                for (int i = 0; i < kQuadsPerFrame; ++i) WriteQuad(QuadAt(i), data + size_t(i) * 20);
                g_gl.glActiveTextureARB(GL_TEXTURE0);
                g_gl.glEnable(GL_TEXTURE_2D);
                g_gl.glBindTexture(GL_TEXTURE_2D, resources->texture->GetGPUName());
                g_gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
                // The bytes of kColor from the highest down; with GL_MODULATE they scale the
                // texture's colours by 127/255, about half.
                g_gl.glColor4ub(0x7F, 0x7F, 0x7F, 0xFF);
                g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, resources->buffer);
                // Null data asks for fresh storage, so the upload need not wait for draws that
                // still read the previous frame's vertices.
                g_gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, nullptr, GL_STREAM_DRAW_ARB);
                g_gl.glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, bytes, data);
                // The buffer is bound, so the pointers are byte offsets: a vertex takes 20 bytes,
                // with the position at 0 and u, v at 12, after three floats.
                g_gl.glVertexPointer(3, GL_FLOAT, 20, nullptr);
                g_gl.glClientActiveTextureARB(GL_TEXTURE0);
                g_gl.glTexCoordPointer(2, GL_FLOAT, 20, reinterpret_cast<const void*>(12));
                g_gl.glEnableClientState(GL_VERTEX_ARRAY);
                g_gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                for (int i = 0; i < kQuadsPerFrame; ++i) g_gl.glDrawArrays(GL_TRIANGLE_FAN, 4 * i, 4);
            });
            // The loop leaves its buffer bound, and texturing and both client arrays on. The
            // seconds are already taken, so this call is not part of the figure.
            GLBenchWorld::ResetDirectDrawState();
            return seconds;
        };
        return sides;
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddQuads();
    // The status is kept so that the world is stopped after the last benchmark and before the
    // program returns.
    const int status = PairedBench::PairedMain(argc, argv);
    GLBenchWorld::Stop();
    return status;
}
