// Helpers of the HUD renderer tests: HUD trees made the way users make them, and the 2D draws the HUD renderer
// issues, recorded while a recorder lives.
#pragma once

#include <string>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"

namespace HUDRendererTestSupport {

using namespace Nalvora::EngineCore;

// A tree without owner (count 1), released by the holder.
inline HUDTree* NewTree() {
    return Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
}

// A root component of the kind at (x, y) of size (w, h), no border.
inline HUDElement* NewComponent(HUDTree* tree, uint8_t kind, float x, float y, float w, float h) {
    HUDElement* c = tree->NewComponent(kind, nullptr);
    c->position = Vector2(x, y);
    c->size = Vector2(w, h);
    c->borderColor = 0x00000000u;
    return c;
}

// Every draw the HUD renderer issues while it lives, with each text copied.
class DrawRecorder {
public:
    struct Draw {
        HUDRenderer::DrawRecord record;
        std::string text;
    };
    DrawRecorder() { HUDRenderer::SetDrawObserverForTests(&DrawRecorder::Observe, this); }
    ~DrawRecorder() { HUDRenderer::SetDrawObserverForTests(nullptr, nullptr); }
    DrawRecorder(const DrawRecorder&) = delete;
    DrawRecorder& operator=(const DrawRecorder&) = delete;

    std::vector<Draw> Of(HUDRenderer::DrawRecord::Kind kind) const {
        std::vector<Draw> result;
        for (const Draw& draw : draws) {
            if (draw.record.kind == kind) result.push_back(draw);
        }
        return result;
    }

    std::vector<Draw> draws;

private:
    static void Observe(const HUDRenderer::DrawRecord& record, void* user) {
        Draw draw{record, record.text != nullptr ? record.text : ""};
        draw.record.text = nullptr;
        static_cast<DrawRecorder*>(user)->draws.push_back(draw);
    }
};

}  // namespace HUDRendererTestSupport
