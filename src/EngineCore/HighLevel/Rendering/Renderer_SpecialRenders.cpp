// Views that screenshots and offline tools draw: a part of the view, a face of a cube map around the camera, a
// panorama in four strips and a picture larger than the target put together from tiles. Each restores every
// camera value and the viewport it changed, also when a view fails to draw.
#include <cmath>
#include <cstring>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kQuarterTurnFieldOfView = 0.7853982f;

// The viewport of the target, put back when the scope ends.
class ViewportScope {
public:
    explicit ViewportScope(GFXRenderTarget* target) : m_target(target) {
        for (int i = 0; i < 4; ++i) m_saved[i] = target->GetViewport()[i];
    }
    ~ViewportScope() { m_target->SetViewport(m_saved); }
    ViewportScope(const ViewportScope&) = delete;
    ViewportScope& operator=(const ViewportScope&) = delete;
    const float* Saved() const { return m_saved; }

private:
    GFXRenderTarget* m_target;
    float m_saved[4];
};

void WriteViewRectangle(ObjectCameraAttributes* camera, float x0, float y0, float x1, float y1) {
    const float* r = camera->GetViewRectangle();
    if (r[0] != x0 || r[1] != y0 || r[2] != x1 || r[3] != y1) camera->SetViewRectangle(x0, y0, x1, y1);
}

void WriteFieldOfView(ObjectCameraAttributes* camera, float radians) {
    if (camera->GetFieldOfView() != radians) camera->SetFieldOfView(radians);
}

// n rounded to the nearest integer, an exact half down.
uint32_t RoundHalfDown(float n) { return n <= 0.0f ? 0u : static_cast<uint32_t>(std::ceil(n - 0.5f)); }

// Bytes of one pixel in a pixel buffer of the format; 0 for a format no buffer has.
uint32_t BytesPerPixel(uint32_t format) {
    switch (format) {
        case kGFXPixelBufferFormatRGB:
        case kGFXPixelBufferFormatBGR: return 3;
        case kGFXPixelBufferFormatRGBA:
        case kGFXPixelBufferFormatBGRA: return 4;
        default: return 0;
    }
}

}  // namespace

bool Renderer::RenderRegion(Scene* scene, float x0, float y0, float x1, float y1, bool clear) {
    Object* cameraObject = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    ObjectCameraAttributes* camera = cameraObject != nullptr ? cameraObject->GetCameraAttributes() : nullptr;
    GFXRenderTarget* target = m_device != nullptr ? m_device->GetRenderTarget() : nullptr;
    if (camera == nullptr || target == nullptr) return false;
    bool drawn;
    {
        ViewportScope viewport(target);
        m_device->SetViewportRect(Vector2(x0, y0), Vector2(x1 - x0, y1 - y0));
        target->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
        WriteViewRectangle(camera, x0, y0, x1, y1);
        drawn = Render(scene, clear);
        WriteViewRectangle(camera, 0.0f, 0.0f, 1.0f, 1.0f);
        // The device's render region is the target's viewport: it goes back first, the saved viewport last.
        m_device->SetViewportRect(Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f));
    }
    return drawn;
}

bool Renderer::RenderCubeFace(Scene* scene, uint32_t face, bool clear) {
    Object* cameraObject = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    ObjectCameraAttributes* camera = cameraObject != nullptr ? cameraObject->GetCameraAttributes() : nullptr;
    GFXRenderTarget* target = m_device != nullptr ? m_device->GetRenderTarget() : nullptr;
    if (camera == nullptr || target == nullptr) return false;
    // Pitch, yaw and roll of each face: none, a quarter turn left, half a turn, a quarter turn right, up, down.
    static const float kFaceAngles[6][3] = {{0.0f, 0.0f, 0.0f},    {0.0f, kHalfPi, 0.0f}, {0.0f, kPi, 0.0f},
                                            {0.0f, -kHalfPi, 0.0f}, {kHalfPi, 0.0f, 0.0f}, {-kHalfPi, 0.0f, 0.0f}};
    Transform& transform = cameraObject->GetTransform();
    ViewportScope viewport(target);
    const Quaternion savedRotation = transform.GetRotation(kParentSpace);
    const float savedFieldOfView = camera->GetFieldOfView();
    target->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
    Quaternion rotation;
    if (face < 6) rotation.SetEulerAngles(kFaceAngles[face][0], kFaceAngles[face][1], kFaceAngles[face][2]);
    transform.SetRotation(rotation, kParentSpace);
    WriteFieldOfView(camera, kQuarterTurnFieldOfView);
    const bool drawn = Render(scene, clear);
    transform.SetRotation(savedRotation, kParentSpace);
    WriteFieldOfView(camera, savedFieldOfView);
    return drawn;
}

bool Renderer::RenderPanoramaStrips(Scene* scene) {
    Object* cameraObject = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    ObjectCameraAttributes* camera = cameraObject != nullptr ? cameraObject->GetCameraAttributes() : nullptr;
    GFXRenderTarget* target = m_device != nullptr ? m_device->GetRenderTarget() : nullptr;
    if (camera == nullptr || target == nullptr || target->GetWidth() == 0) return false;
    Transform& transform = cameraObject->GetTransform();
    ViewportScope viewport(target);
    const Quaternion savedRotation = transform.GetRotation(kParentSpace);
    const float savedFieldOfView = camera->GetFieldOfView();
    // Only the turn about the vertical axis is kept: the strips are level whatever the camera's pitch and roll.
    Quaternion yaw(0.0f, savedRotation.y, 0.0f, savedRotation.w);
    const float lengthSquared = yaw.y * yaw.y + yaw.w * yaw.w;
    if (lengthSquared > 1e-6f) {
        const float k = 1.0f / std::sqrt(lengthSquared);
        yaw.y *= k;
        yaw.w *= k;
    }
    const float fieldOfView =
        std::atan(4.0f * static_cast<float>(target->GetHeight()) / static_cast<float>(target->GetWidth()));
    bool anyDrawn = false;
    for (uint32_t i = 0; i < 4; ++i) {
        target->SetViewport(0.25f * static_cast<float>(i), 0.0f, 0.25f, 1.0f);
        Quaternion strip;
        strip.SetEulerAngles(0.0f, static_cast<float>(i) * kHalfPi, 0.0f);
        transform.SetRotation(strip, kParentSpace);
        transform.Rotate(yaw, kLocalSpace);
        WriteFieldOfView(camera, fieldOfView);
        if (Render(scene, i == 0)) anyDrawn = true;
    }
    transform.SetRotation(savedRotation, kParentSpace);
    WriteFieldOfView(camera, savedFieldOfView);
    return anyDrawn;
}

bool Renderer::RenderToPixelBuffer(Scene* scene, uint16_t width, uint16_t height, GFXPixelBuffer* buffer) {
    Object* cameraObject = scene != nullptr ? scene->GetActiveCamera() : nullptr;
    ObjectCameraAttributes* camera = cameraObject != nullptr ? cameraObject->GetCameraAttributes() : nullptr;
    GFXRenderTarget* target = m_device != nullptr ? m_device->GetRenderTarget() : nullptr;
    if (camera == nullptr || target == nullptr || buffer == nullptr) return false;
    const uint32_t W = target->GetWidth();
    const uint32_t H = target->GetHeight();
    const uint32_t b = BytesPerPixel(buffer->GetFormat());
    // A destination that cannot hold the whole picture is refused before anything is drawn into it.
    if (W == 0 || H == 0 || b == 0 || buffer->GetPixelCount() < uint32_t(width) * height) return false;

    ViewportScope viewport(target);
    if (width <= W && height <= H) {
        target->SetViewport(0.0f, 0.0f, float(width) / float(W), float(height) / float(H));
        return Render(scene, true) && target->CopyToPixelBuffer(buffer, 0, 0, width, height);
    }

    const uint32_t columns = RoundHalfDown(float(width) / float(W) + 0.5f);
    const uint32_t rows = RoundHalfDown(float(height) / float(H) + 0.5f);
    GFXPixelBuffer* tile = nullptr;
    if (!GFXPixelBuffer::Create(W * H, buffer->GetFormat(), &tile)) return false;
    target->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
    const float bloom = scene->GetSettings().bloomIntensity;
    bool copied = true;
    for (uint32_t j = 0; j < columns && copied; ++j) {
        for (uint32_t k = 0; k < rows && copied; ++k) {
            // No bloom history may leak from the previous tile.
            if (bloom > 1e-6f) {
                target->RecreateOffscreenBuffers(false);
                target->RecreateOffscreenBuffers(true);
            }
            float tileViewport[4];
            for (int i = 0; i < 4; ++i) tileViewport[i] = target->GetViewport()[i];
            const float x0 = float(j) / float(columns);
            const float y0 = float(k) / float(rows);
            m_device->SetViewportRect(Vector2(x0, y0), Vector2(1.0f / float(columns), 1.0f / float(rows)));
            target->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
            WriteViewRectangle(camera, x0, y0, float(j + 1) / float(columns), float(k + 1) / float(rows));
            const bool drawn = Render(scene, true);
            WriteViewRectangle(camera, 0.0f, 0.0f, 1.0f, 1.0f);
            m_device->SetViewportRect(Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f));
            target->SetViewport(tileViewport);
            if (!drawn) continue;
            if (!target->CopyToPixelBuffer(tile, 0, 0, uint16_t(W), uint16_t(H))) {
                copied = false;
                break;
            }
            uint8_t* to = buffer->Lock(2, 0, 0);
            const uint8_t* from = to != nullptr ? tile->Lock(1, 0, 0) : nullptr;
            if (from != nullptr) {
                // Only the pixels inside the picture: the last column and row of tiles may reach past it.
                for (uint32_t l = 0; l < H; ++l) {
                    const uint32_t y = k * H + l;
                    if (y >= height) break;
                    const uint32_t x = j * W;
                    if (x >= width) break;
                    const uint32_t span = (width - x < W ? width - x : W) * b;
                    std::memcpy(to + (size_t(y) * width + x) * b, from + size_t(l) * W * b, span);
                }
                tile->Unlock();
            }
            if (to != nullptr) buffer->Unlock();
        }
    }
    tile->Release();
    return copied;
}

}  // namespace EngineCore
}  // namespace Nalvora
