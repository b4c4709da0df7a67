// A picture or a movie's current frame over the whole target: the target cleared to black and the picture
// centred with its own aspect ratio kept, bars above and below a wider picture and at the sides of a narrower one.
#include <cmath>

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Nalvora {
namespace EngineCore {

namespace {

constexpr uint32_t kBlack = 0x000000FFu;
// Half-scale grey: the 2D pass shows the texture's own colours.
constexpr uint32_t kPictureColor = 0x7F7F7FFFu;
constexpr uint8_t kBilinear = 4;

float Reciprocal(float v) { return std::fabs(v) < 1e-6f ? 0.0f : 1.0f / v; }

}  // namespace

Renderer::FullScreenPicture Renderer::PlaceFullScreenPicture(float pictureWidth, float pictureHeight,
                                                             float textureWidth, float textureHeight,
                                                             float targetWidth, float targetHeight,
                                                             float pixelAspect) {
    const float e = pictureWidth * Reciprocal(pictureHeight);
    const float t = targetWidth * Reciprocal(targetHeight);
    FullScreenPicture picture{Vector2(-1.0f, -1.0f), Vector2(1.0f, 1.0f),
                              Vector2(pictureWidth * Reciprocal(textureWidth),
                                      pictureHeight * Reciprocal(textureHeight))};
    if (e > t) {
        const float g = Reciprocal(e) * t * pixelAspect;
        picture.low = Vector2(-1.0f, -g);
        picture.high = Vector2(1.0f, g);
    } else if (e < t) {
        const float h = Reciprocal(t) * e * Reciprocal(pixelAspect);
        picture.low = Vector2(-h, -1.0f);
        picture.high = Vector2(h, 1.0f);
    }
    return picture;
}

// The black frame, then the picture when there is one; the viewport is the whole target meanwhile.
static void DrawFullScreenFrame(GFXDevice* device, GFXTexture* texture, const Renderer::FullScreenPicture* picture,
                                const Vector2& uvStart, const Vector2& uvSpan, bool clamp) {
    GFXRenderTarget* target = device->GetRenderTarget();
    if (target == nullptr) return;
    float saved[4];
    for (int i = 0; i < 4; ++i) saved[i] = target->GetViewport()[i];
    target->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
    if (device->BeginScene(1, 1, 1)) {
        if (device->Begin2D(false, 1.0f)) {
            device->SetColorWriteEnable(1);
            device->SetDepthTest(0, 0);
            device->DrawQuad(Vector2(-1.0f, -1.0f), Vector2(1.0f, 1.0f), 0.0f, true, kBlack, 0, nullptr, 0.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, true, kBilinear);
            if (texture != nullptr && picture != nullptr) {
                device->DrawQuad(picture->low, picture->high, 0.0f, true, kPictureColor, 0, texture, 0.0f, 0.0f, 0.0f,
                                 0.0f, uvStart.x, uvStart.y, uvSpan.x, uvSpan.y, clamp, clamp, kBilinear);
            }
            device->EndDraw();
        }
        device->EndScene();
    }
    target->SetViewport(saved);
}

bool Renderer::RenderFullScreenTexture(GFXTexture* texture) {
    GFXRenderTarget* target = m_device != nullptr ? m_device->GetRenderTarget() : nullptr;
    if (target == nullptr) return false;
    FullScreenPicture picture{};
    if (texture != nullptr) {
        picture = PlaceFullScreenPicture(texture->GetWidth(), texture->GetHeight(), texture->GetWidth(),
                                         texture->GetHeight(), target->GetWidth(), target->GetHeight(),
                                         m_device->GetPixelAspectRatio());
    }
    // Texture rows run the other way up from the screen's: the picture is sampled flipped.
    DrawFullScreenFrame(m_device, texture, texture != nullptr ? &picture : nullptr, Vector2(0.0f, 0.0f),
                        Vector2(1.0f, -1.0f), false);
    return true;
}

bool Renderer::RenderFullScreenMovie(MOVMovie* movie) {
    GFXRenderTarget* target = m_device != nullptr ? m_device->GetRenderTarget() : nullptr;
    if (target == nullptr) return false;
    GFXTexture* frame = movie != nullptr ? movie->GetTexture() : nullptr;
    FullScreenPicture picture{};
    if (frame != nullptr) {
        picture = PlaceFullScreenPicture(movie->GetFrameWidth(), movie->GetFrameHeight(), frame->GetWidth(),
                                         frame->GetHeight(), target->GetWidth(), target->GetHeight(),
                                         m_device->GetPixelAspectRatio());
    }
    DrawFullScreenFrame(m_device, frame, frame != nullptr ? &picture : nullptr, Vector2(0.0f, 0.0f), picture.uvScale,
                        true);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
