// The HUD pass on Mesa (llvmpipe under the benchmark's own Xvfb): frames of a HUD of 1,000 visible components, half
// labels and half pictures, drawn by the HUD renderer, beside the same DrawQuad and DrawText calls issued directly
// to the device between Begin2D and EndDraw (the limit of what the HUD renderer can do). CPU time per frame; each
// frame is finished.
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "GLBenchWorld.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr const char* kProgram = "HUDBench";
constexpr int kComponents = 1000;

// Component i's box on a grid, centre and size.
void Box(int i, float& x, float& y, float& w, float& h) {
    x = -0.93f + 0.05f * float(i % 38);
    y = -0.93f + 0.07f * float((i / 38) % 27);
    w = 0.04f;
    h = 0.05f;
}

struct Resources {
    std::unique_ptr<Renderer> renderer;
    HUDTree* tree = nullptr;
    GFXTexture* texture = nullptr;
    GFXFont* font = nullptr;

    bool Make() {
        renderer = std::make_unique<Renderer>();
        Resource* resource = nullptr;
        if (!GFXTexture::Create(&resource)) return false;
        texture = static_cast<GFXTexture*>(resource);
        uint8_t texels[8 * 8 * 3];
        for (size_t i = 0; i < sizeof(texels); ++i) texels[i] = static_cast<uint8_t>(i * 11);
        if (!texture->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, texels, kGFXTextureFormatRGB8, 1)) return false;
        if (!GFXFont::Create(GFXFont::kKindTexture, &resource)) return false;
        font = static_cast<GFXFont*>(resource);
        font->SetTexture(texture);

        tree = Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
        tree->SetDefaultFont(font);
        for (int i = 0; i < kComponents; ++i) {
            const bool label = (i & 1) != 0;
            HUDElement* c = tree->NewComponent(label ? kComponentTypeLabel : kComponentTypePicture, nullptr);
            if (c == nullptr) return false;
            Box(i, c->position.x, c->position.y, c->size.x, c->size.y);
            c->borderColor = 0;
            if (label) {
                c->backgroundColor = 0;
                c->text = String("HUD");
            } else {
                c->backgroundColor = 0xFFFFFFFFu;
                c->SetBackgroundImage(texture);
            }
        }
        return renderer->GetHUDRenderer() != nullptr;
    }
    ~Resources() {
        if (renderer) renderer->GetHUDRenderer()->ClearFrame();
        if (tree) tree->Release();
        if (font) font->Release();
        if (texture) texture->Release();
    }
};

void AddHUD() {
    PairedBench::Comparison comparison("HUD frame (labels and pictures)", "1000 components",
                                       "the same DrawQuad and DrawText calls issued directly",
                                       PairedBench::Goal::kAtMost, 1.1);
    // A frame takes 7 to 25 ms on a loaded machine, a batch being one frame: the default second of rounds
    // leaves each repetition five frames a side, and one frame slowed by the load moves its median past the
    // goal. Five seconds give each repetition some twenty rounds.
    comparison.budgetSeconds = 5.0;
    PairedBench::Add(comparison, []() -> PairedBench::Sides {
        GLBenchWorld::World* world = GLBenchWorld::Get(kProgram);
        if (world == nullptr) return PairedBench::Sides();
        GFXDevice* device = world->device.get();
        auto resources = std::make_shared<Resources>();
        if (!resources->Make()) return PairedBench::Sides();

        PairedBench::Sides sides;
        sides.engine = [resources](uint64_t frames) {
            HUDRenderer* hud = resources->renderer->GetHUDRenderer();
            return GLBenchWorld::TimeFrames(frames, [&] {
                hud->AddTree(resources->tree);
                hud->Render(true);
            });
        };
        sides.reference = [device, resources](uint64_t frames) {
            GFXTexture* texture = resources->texture;
            GFXFont* font = resources->font;
            return GLBenchWorld::TimeFrames(frames, [&] {
                device->Begin2D(false, 1.0f);
                for (int i = 0; i < kComponents; ++i) {
                    float x, y, w, h;
                    Box(i, x, y, w, h);
                    const Vector2 p0(x - w / 2, y - h / 2), p1(x + w / 2, y + h / 2);
                    if ((i & 1) != 0) {
                        const float lo[2] = {p0.x, p0.y}, hi[2] = {p1.x, p1.y};
                        device->DrawText(lo, hi, 0.0f, "HUD", 0, 0, font, 0xFFFFFFFFu, 0, 0.5f, 0, 0, 0, 0.05f, 0.05f,
                                         0xFFFF, 0xFFFFFFFFu, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0.0f, 0.0f, 0.0f, 0.0f, 0);
                    } else {
                        device->DrawQuad(p0, p1, 0.0f, true, 0xFFFFFFFFu, 0, texture, 0, 0, 0, 0, 0, 0, 1, 1, true,
                                         true, 4);
                    }
                }
                device->EndDraw();
            });
        };
        return sides;
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddHUD();
    const int status = PairedBench::PairedMain(argc, argv);
    GLBenchWorld::Stop();
    return status;
}
