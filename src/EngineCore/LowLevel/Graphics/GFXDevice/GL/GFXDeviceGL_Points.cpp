// Points drawn in immediate mode with the current transforms, untextured and unlit.
#include <cstring>

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceState.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GL/GFXDeviceGL_EntryPoints.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceDetail.h"

namespace Nalvora {
namespace EngineCore {

// Points in immediate mode (count points from first, stride bytes apart) in the colour and point size; false
// when the immediate-mode entry points are missing.
bool GFXDevice::DrawPoints_GL(const Vector3* first, uint32_t count, uint32_t stride, uint32_t color, uint32_t size) {
    if (g_gl.glVertex3f == nullptr) return false;
    SetupViewport(1.0f, nullptr);
    ApplyTransformsAndLights();
    GFXDeviceContext* context = GFXDeviceContext::GetCurrent();
    if (context != nullptr) {
        Detail::UnbindStagesFrom(*this, context, 0);
        context->SetState(kGFXStateDepthTestEnable, 1);
        context->SetState(kGFXStateLightingEnable, 0);
        context->SetState(kGFXStateBlendEnable, 0);
        context->SetState(kGFXStateCullEnable, 0);
        context->SetState(kGFXStateFogEnable, 0);
        context->SetState(kGFXStateCurrentColor, color);
        context->Flush();
    }
    g_gl.glPointSize(static_cast<GLfloat>(size));
    g_gl.glBegin(GL_POINTS);
    const uint8_t* point = reinterpret_cast<const uint8_t*>(first);
    for (uint32_t i = 0; i < count; ++i, point += stride) {
        float xyz[3];
        std::memcpy(xyz, point, sizeof(xyz));
        g_gl.glVertex3f(xyz[0], xyz[1], xyz[2]);
    }
    g_gl.glEnd();
    g_gl.glPointSize(1.0f);
    return true;
}

}  // namespace EngineCore
}  // namespace Nalvora
