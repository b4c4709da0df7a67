// The device context's flush on Mesa (llvmpipe under the benchmark's own Xvfb) beside the same OpenGL calls issued
// directly: a flush of 12 changed states, and a clean flush (only what every flush sends). Each batch ends with
// glFinish.
#include <memory>

#include "GLBenchWorld.h"

using namespace Nalvora::EngineCore;

namespace {

const GLfloat kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const GLfloat kAmbient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Twelve states, each sent by one call, set to one of two value sets so that every flush finds them changed.
void SetTwelveStates(GFXDeviceContext& c, bool on) {
    c.SetState(kGFXStateBlendEnable, on);
    c.SetState(kGFXStateAlphaTestEnable, on);
    c.SetState(kGFXStateCullEnable, on);
    c.SetState(kGFXStateDepthTestEnable, on);
    c.SetState(kGFXStateFogEnable, on);
    c.SetState(kGFXStateNormalizeEnable, on);
    c.SetState(kGFXStateStencilTestEnable, on);
    c.SetState(kGFXStateDepthWriteEnable, on);
    c.SetState(kGFXStateColorWriteMask, on ? 15u : 7u);
    c.SetState(kGFXStateShadeMode, on ? kGFXShadeSmooth : kGFXShadeFlat);
    c.SetState(kGFXStateDepthFunc, on ? kGFXCompareLessEqual : kGFXCompareAlways);
    c.SetStateFloat(kGFXStateLineWidth, on ? 2.0f : 1.0f);
}

void EnableIf(GLenum capability, bool on) {
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

// What every flush sends: the matrices, the current colour, ambient and diffuse material, and unit 0.
void DirectAlwaysSent() {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(kIdentity);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(kIdentity);
    glMultMatrixf(kIdentity);
    glColor4ub(0, 0, 0, 0);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kAmbient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kWhite);
    glActiveTexture(GL_TEXTURE0);
}

void DirectTwelveStates(bool on) {
    EnableIf(GL_BLEND, on);
    EnableIf(GL_ALPHA_TEST, on);
    EnableIf(GL_CULL_FACE, on);
    EnableIf(GL_DEPTH_TEST, on);
    EnableIf(GL_FOG, on);
    EnableIf(GL_NORMALIZE, on);
    EnableIf(GL_STENCIL_TEST, on);
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, on ? GL_TRUE : GL_FALSE);
    glShadeModel(on ? GL_SMOOTH : GL_FLAT);
    glDepthFunc(on ? GL_LEQUAL : GL_ALWAYS);
    glLineWidth(on ? 2.0f : 1.0f);
}

void AddPair(const char* path, bool changed) {
    PairedBench::Comparison comparison;
    comparison.path = path;
    comparison.size = changed ? "12 changed states" : "nothing changed";
    comparison.reference = "direct OpenGL calls";
    PairedBench::Add(comparison, [changed]() -> PairedBench::Sides {
        GLBenchWorld::World* world = GLBenchWorld::Get("GLFlushBench");
        if (world == nullptr) return PairedBench::Sides();
        GFXDeviceContext* context = world->context;
        auto on = std::make_shared<bool>(false);
        PairedBench::Sides sides;
        if (changed) {
            sides.engine = GLBenchWorld::Finished([context, on] {
                *on = !*on;
                SetTwelveStates(*context, *on);
                context->Flush();
            });
            sides.reference = GLBenchWorld::Finished([on] {
                *on = !*on;
                DirectAlwaysSent();
                DirectTwelveStates(*on);
            });
        } else {
            sides.engine = GLBenchWorld::Finished([context] { context->Flush(); });
            sides.reference = GLBenchWorld::Finished([] { DirectAlwaysSent(); });
        }
        return sides;
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddPair("device context flush", true);
    AddPair("device context flush", false);
    const int status = PairedBench::PairedMain(argc, argv);
    GLBenchWorld::Stop();
    return status;
}
