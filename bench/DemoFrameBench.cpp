// A frame like the demo's on Mesa (llvmpipe under the benchmark's own Xvfb): the renderer's frame (clear, the lit and
// textured boxes and their floor under a directional light, its shadow of three cascades and a HUD label), beside a
// bare OpenGL program issuing the same draws with the same programs (compiled by the engine's first frames), textures
// and buffers. Two pairs: the demo's soft shadows (blurred once through the frame's alpha) and hard shadows. CPU time
// per frame; each frame is finished; the window's swap is left out on both sides.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Rendering/HUDRenderer.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/ShadowRenderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Base/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshGenerator.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/HighLevel/Rendering/ScenePlacement.h"
#include "GLBenchWorld.h"

using namespace Nalvora::EngineCore;

namespace {

constexpr const char* kProgram = "DemoFrameBench";

using ScenePlacement::LookingAlong;
using GLBenchWorld::NewNames;
using GLBenchWorld::ProgramNames;

// The demo's main scene as the player shows it after the fall: the camera at the origin looking down -Z, the
// checker box turned 5 units ahead, a box resting on its floor to the right, a smaller box to the left, the sun from
// the upper right casting their shadows (three cascades of 1024, soft with one blur pass or hard) onto the floor;
// and the title label of the HUD in a texture font.
struct DemoScene {
    explicit DemoScene(bool blurred) : soft(blurred) {}
    bool soft;
    std::unique_ptr<Renderer> renderer;
    Scene* scene = nullptr;
    Object* camera = nullptr;
    HUDTree* hud = nullptr;
    // In creation order, the floor among them. DirectFrame::Make builds its list of lit draws from
    // this, so the direct side draws the boxes in the same order.
    std::vector<Object*> boxes;
    std::vector<GFXMesh*> meshes;
    std::vector<GFXMaterial*> materials;
    std::vector<GFXTexture*> textures;
    GFXFont* font = nullptr;

    GFXTexture* Texture(uint8_t shade) {
        Resource* resource = nullptr;
        if (!GFXTexture::Create(&resource)) return nullptr;
        GFXTexture* texture = static_cast<GFXTexture*>(resource);
        // Listed before the upload is tried, so the destructor releases the texture even when the
        // upload fails.
        textures.push_back(texture);
        // A checker without alpha (the demo's textures are 24-bit): the boxes stay opaque.
        uint8_t texels[8 * 8 * 3];
        for (uint32_t i = 0; i < 64; ++i) {
            // The low bit of i is the column's parity and the low bit of i >> 3 the row's, so
            // neighbouring texels alternate. Texel 1 (row 0, column 1) gives 1 and takes the full
            // shade; texel 9 (row 1, column 1) gives 9 ^ 1 = 8, whose low bit is 0, and takes half
            // of it.
            const uint8_t value = ((i ^ (i >> 3)) & 1) != 0 ? shade : static_cast<uint8_t>(shade / 2);
            for (uint32_t c = 0; c < 3; ++c) texels[i * 3 + c] = value;
        }
        return texture->Create(8, 8, 1, kGFXTextureUsageStatic, 0, 0, texels, kGFXTextureFormatRGB8, 1) ? texture
                                                                                                     : nullptr;
    }
    // A box of the sides in a lit material showing the texture, casting or receiving shadows, placed and turned.
    Object* Box(const Vector3& sides, uint8_t shade, bool casts, const Vector3& position, const Quaternion& turn) {
        GFXTexture* texture = Texture(shade);
        Resource* resource = nullptr;
        GFXMesh* mesh = GFXMesh::Create();
        if (texture == nullptr || mesh == nullptr || !GFXMaterial::Create(&resource)) return nullptr;
        meshes.push_back(mesh);
        GFXMaterial* material = static_cast<GFXMaterial*>(resource);
        materials.push_back(material);
        material->SetEffectMap0Texture(texture);
        material->SetReceivesDynamicLights(true);
        material->SetDiffuseColor(0xFFFFFFFFu);
        material->SetAmbientColor(0x606060FFu);
        material->SetCastsShadows(casts);
        // A box either casts or receives. Only the floor is made with casts false, which leaves a
        // single receiver; DirectFrame::Make relies on that when it insists on one render info key
        // and draws one receiver pass.
        material->SetReceivesShadows(!casts);
        GFXMeshSubset* subset = mesh->AddSubset();
        if (subset == nullptr || !GFXMeshGenerator::GetInstance()->BuildBox(subset, sides, Vector3())) return nullptr;
        // The bounds come from the vertices, so this has to follow BuildBox. The shape's cached
        // sphere and box later decide which cascades a caster is drawn into.
        mesh->UpdateBoundingVolumes();
        Object* box = scene->CreateObject(kTypeShape);
        if (box == nullptr || !box->GetShapeAttributes()->SetMesh(mesh)) return nullptr;
        // Subset 0 is the only one a box has, and DrawOf reads the same index back for buffers and
        // texture.
        box->GetShapeAttributes()->GetMeshInstance()->SetSubsetMaterial(0, material);
        Place(box, position, turn);
        boxes.push_back(box);
        return box;
    }
    static void Place(Object* object, const Vector3& position, const Quaternion& turn) {
        ScenePlacement::Place(object, position, turn);
    }

    // Builds everything in the order of its dependencies and returns false at the first piece that
    // fails. What was made until then stays in the members, where the destructor finds it.
    bool Make() {
        scene = Memory::New<Scene>(kMemoryTagNone);
        scene->GetSettings().backgroundColor = 0x203040FFu;
        camera = scene->CreateObject(kTypeCamera);
        camera->GetCameraAttributes()->SetDistances(0.5f, 100.0f);
        Place(camera, Vector3(), Quaternion());
        scene->SetActiveCamera(camera);
        Quaternion turn;
        turn.SetEulerAngles(3.14159265f / 6.0f, -3.14159265f / 4.0f, 0.0f);
        // The floor and the box on it share this x and z. The floor's top lies at -3.45 + 0.05 =
        // -3.40 and the box's underside at -3.05 - 0.35 = -3.40, so they touch without a gap.
        // Changing one of the heights or thicknesses means changing the other.
        const Vector3 column(3.16f, 0.0f, -10.0f);
        if (Box(Vector3(2.0f, 2.0f, 2.0f), 220, true, Vector3(0.0f, 0.0f, -5.0f), turn) == nullptr ||
            Box(Vector3(1.6f, 0.1f, 1.2f), 150, false, column + Vector3(0.0f, -3.45f, 0.0f), Quaternion()) == nullptr ||
            Box(Vector3(0.7f, 0.7f, 0.7f), 200, true, column + Vector3(0.0f, -3.05f, 0.0f), Quaternion()) == nullptr ||
            Box(Vector3(1.0f, 1.0f, 1.0f), 180, true, Vector3(-2.0f, 0.5f, -6.0f), Quaternion()) == nullptr) {
            return false;
        }
        Object* light = scene->CreateObject(kTypeLight);
        ObjectLightAttributes* attributes = light->GetLightAttributes();
        attributes->SetKind(kLightKindDirectional);
        attributes->SetFlags(kLightDynamic | kLightDynamicOption | kLightActive);  // casts shadows
        attributes->SetColor(0xFFFFFFFFu);
        Place(light, Vector3(4.0f, 6.0f, -1.0f), LookingAlong(Vector3(-4.0f, -6.0f, -4.0f)));

        // The title label.
        GFXTexture* glyphs = Texture(255);
        Resource* resource = nullptr;
        if (glyphs == nullptr || !GFXFont::Create(GFXFont::kKindTexture, &resource)) return false;
        font = static_cast<GFXFont*>(resource);
        font->SetTexture(glyphs);
        hud = Memory::New<HUDTree>(kMemoryTagHUD, nullptr);
        hud->SetDefaultFont(font);
        HUDElement* label = hud->NewComponent(kComponentTypeLabel, nullptr);
        if (label == nullptr) return false;
        label->position = Vector2(0.0f, 0.8f);
        label->size = Vector2(0.8f, 0.15f);
        // Zero has no alpha, so neither border nor background shows. The direct side accordingly
        // draws nothing for the label but its glyph quads.
        label->borderColor = 0;
        label->backgroundColor = 0;
        // Four characters, to match the four glyph quads (16 vertices) that DirectFrame writes and
        // draws. A longer text here would need more quads there.
        label->text = String("Demo");

        renderer = std::make_unique<Renderer>();
        renderer->GetShadowRenderer()->EnableScreenSpaceBlur(soft);
        // One pass corresponds to the single horizontal and single vertical blur in
        // DirectFrame::SoftShadows; another count would make the two sides do different work.
        renderer->GetShadowRenderer()->SetBlurPassCount(1);
        return renderer->GetHUDRenderer() != nullptr;
    }
    // The renderer's frame with the HUD tree the game hands it.
    bool Frame() {
        renderer->GetHUDRenderer()->AddTree(hud);
        return renderer->Render(scene, true);
    }
    ~DemoScene() {
        // The HUD renderer drops the frame's trees while the tree still exists, then the renderer
        // goes, then the tree and the scene, and last the font, meshes, materials and textures
        // that those were using. The null checks let this run after a Make that stopped halfway.
        if (renderer) renderer->GetHUDRenderer()->ClearFrame();
        renderer.reset();
        if (hud != nullptr) hud->Release();
        if (scene != nullptr) scene->Release();
        if (font != nullptr) font->Release();
        for (GFXMesh* mesh : meshes) mesh->Release();
        for (GFXMaterial* material : materials) material->Release();
        for (GFXTexture* texture : textures) texture->Release();
    }
};

// The same frame by direct GL calls: the window cleared; each box drawn lit by the sun with the lit programs, its
// texture and buffers; per cascade the shadow buffer bound, cleared and the casters its light frustum keeps drawn
// with the depth pass's programs; the floor drawn again over the frame with the three maps, their planes and the
// receiver programs; then the label's glyph quads written into a streaming buffer and drawn with the font texture.
// Programs, buffers and arrays are bound per draw as the engine binds them; what stays the same over a pass is set
// once per pass.
struct DirectFrame {
    // Also the number of texture units the receiver pass fills, one shadow map each. Make refuses
    // a light record with another cascade count, since the arrays below are sized by this.
    static constexpr uint32_t kCascades = 3;
    struct Draw {
        // Points into the object's own transform and is not a copy, so the DemoScene has to
        // outlive every Draw made from it.
        const Matrix44* world;
        uint32_t vertices;
        uint32_t indices;
        uint32_t indexCount;
        // The highest vertex number, inclusive, as glDrawRangeElements wants it: a box with 24
        // vertices would give 23.
        uint32_t lastIndex;
        uint32_t texture;
    };
    uint32_t programs[3][2] = {};  // lit, caster, receiver: vertex and fragment
    std::vector<Draw> lit;
    std::vector<Draw> casters[kCascades];
    Draw floor = {};
    // Frame buffers and depth textures belong to the engine's shadow renderer. The direct side
    // renders into the same ones and must not delete them.
    uint32_t fbos[kCascades] = {};
    uint32_t maps[kCascades] = {};
    Matrix44 lightViews[kCascades];
    Matrix44 lightProjections[kCascades];
    Matrix44 textureMatrices[kCascades];
    Matrix44 view;
    Matrix44 projection;
    float sunDirection[4] = {};
    uint32_t bufferSize = 0;
    uint32_t glyphTexture = 0;
    uint32_t glyphBuffer = 0;
    // Four vertices for each of four quads, each vertex being x, y, z, u, v: 20 bytes, the stride
    // used when they are drawn.
    float glyphs[16][5] = {};
    float clearColour[4] = {};
    // Four program parameters of four floats, filled by Make. Row 0, the shadow colour, is used a
    // second time by the compose step of soft shadows.
    float receiverParameters[4][4] = {};
    // Soft shadows: the frame's copy, the two masks with their frame buffers, the quad they are drawn with and the
    // post programs (extract and compose, horizontal and vertical blur).
    bool soft = false;
    uint32_t frameCopy = 0;
    uint32_t masks[2] = {};
    uint32_t maskFBOs[2] = {};
    int maskWidth = 0;
    int maskHeight = 0;
    uint32_t quadBuffer = 0;
    uint32_t postVertex[3] = {};    // extract and compose, horizontal blur, vertical blur
    uint32_t postFragment[3] = {};  // extract, blur, compose
    int width = 0;
    int height = 0;

    // Collects what one draw call needs from an object's only subset. It fails when a buffer has
    // no GPU name, because with buffer 0 bound the null and small offsets in DrawMesh would be
    // taken as client memory addresses.
    static bool DrawOf(const Object* object, Draw& draw) {
        const GFXMeshInstance* instance = object->GetShapeAttributes()->GetMeshInstance();
        const GFXMeshSubset* subset = instance->GetMesh()->GetSubset(0);
        const GFXIndexBuffer* indices = subset->GetIndexBuffer();
        const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
        const GFXTexture* texture = instance->GetSubsetMaterial(0)->GetEffectMap0Texture(0.0f);
        if (indices == nullptr || vertices == nullptr || texture == nullptr || indices->GetGPUBuffer() == 0 ||
            vertices->GetGPUBuffer() == 0) {
            return false;
        }
        draw = Draw{&object->GetTransform().globalMatrix, vertices->GetGPUBuffer(), indices->GetGPUBuffer(),
                    indices->GetIndexCount(), vertices->GetVertexCount() - 1, texture->GetGPUName()};
        return true;
    }

    bool Make(DemoScene& demo, const std::vector<uint32_t>& vertex, const std::vector<uint32_t>& fragment,
              const std::vector<uint32_t>& specialVertex, const std::vector<uint32_t>& special) {
        // Reads back what the engine's last frame left in its shadow renderer and device, so the
        // scene must have been drawn before: once for hard shadows, twice for soft ones. The first
        // special program is the receiver's in both cases.
        const uint32_t receiver = special[0];
        // The lists are in creation order, which is lit, caster, receiver for the vertex programs.
        // There are only two generic fragment programs, so the receiver's comes from the special
        // list instead.
        for (uint32_t p = 0; p < 3; ++p) programs[p][0] = vertex[p];
        programs[0][1] = fragment[0];
        programs[1][1] = fragment[1];
        programs[2][1] = receiver;
        const ShadowRenderer& shadows = *demo.renderer->GetShadowRenderer();
        // The direct frame knows one light with one receiver. Any other count would mean the
        // engine draws something the direct side does not, and the comparison would no longer be
        // of equal work.
        if (shadows.GetLightRecordCount() != 1) return false;
        const ShadowRenderer::LightRecord& record = shadows.GetLightRecord(0);
        if (record.cascadeCount != kCascades || record.renderInfoKeys.GetCount() != 1) return false;
        bufferSize = shadows.GetActiveBufferSize();
        for (uint32_t c = 0; c < kCascades; ++c) {
            // A light's cascades need not use the first buffers; bufferIndices maps each cascade
            // to its entry in the shared list.
            const ShadowRenderer::ShadowBuffer& buffer = shadows.GetShadowBuffers()[record.bufferIndices[c]];
            if (buffer.depthTexture == nullptr || buffer.fbo == 0) return false;
            fbos[c] = buffer.fbo;
            maps[c] = buffer.depthTexture->GetGPUName();
            lightViews[c] = record.viewMatrices[c];
            lightProjections[c] = record.projectionMatrices[c];
            textureMatrices[c] = record.textureMatrices[c];
            for (Object* caster : record.casters) {
                const ObjectShapeAttributes* shape = caster->GetShapeAttributes();
                const Sphere& sphere = shape->GetCachedSphere();
                bool inside = true;
                for (const Plane& plane : record.lightFrustums[c].planes) {
                    // A sphere is kept as long as it is not wholly behind a plane. With radius 1,
                    // a centre at distance -0.5 still reaches in front and passes, while one at
                    // -1.5 does not. The box test below then drops casters whose looser sphere
                    // passed.
                    inside = inside && plane.GetDistance(sphere.center) > -sphere.radius;
                }
                if (!inside || record.lightFrustums[c].IntersectsBox(shape->GetCachedBox()) == kFrustumOutside) continue;
                Draw draw;
                if (!DrawOf(caster, draw)) return false;
                // A caster can be listed for several cascades, so the three lists may overlap and
                // a box may be drawn up to three times in the depth passes.
                casters[c].push_back(draw);
            }
        }
        uint32_t found;
        if (!shadows.GetRenderInfos().Find(record.renderInfoKeys[0], found) ||
            !DrawOf(shadows.GetRenderInfos().GetValueAt(found).object, floor)) {
            return false;
        }
        for (Object* box : demo.boxes) {
            Draw draw;
            if (!DrawOf(box, draw)) return false;
            // The floor is in this list too. It is drawn lit like the other boxes first and a
            // second time as the receiver, hence the check for four entries at the end.
            lit.push_back(draw);
        }
        GFXDevice* device = demo.renderer->GetGraphicDevice();
        // The matrices are copied as the engine's last frame left them on the device. The camera
        // does not move, so they hold for every later frame.
        view = device->GetViewMatrix();
        projection = device->GetProjectionMatrix();
        width = static_cast<int>(device->GetWindowRenderTarget()->GetWidth());
        height = static_cast<int>(device->GetWindowRenderTarget()->GetHeight());
        // GL expects the vector towards a directional light, while the record holds the way the
        // light travels. Light along (-4, -6, -4) becomes about (0.49, 0.73, 0.49); the fourth
        // component 0 marks it as a direction and not a position.
        const Vector3 toSun = Normalized(-record.direction);
        const float direction[4] = {toSun.x, toSun.y, toSun.z, 0.0f};
        std::memcpy(sunDirection, direction, sizeof(direction));
        // The receiver program's shadow colour, cascade splits, fade and filter constants.
        const uint32_t shadow = demo.scene->GetSettings().shadowAmbientColor;
        // The span is held at 0.001 or more before its reciprocal is taken. Where the fade
        // distance equals the maximum, the factor is then 1000 and not a division by zero.
        const float fadeSpan = shadows.GetMaxDistance() - shadows.GetFadeDistance();
        const float values[4][4] = {
            {((shadow >> 24) & 0xFF) / 255.0f, ((shadow >> 16) & 0xFF) / 255.0f, ((shadow >> 8) & 0xFF) / 255.0f, 1.0f},
            {record.splitDistances[0], record.splitDistances[1], record.splitDistances[2], record.splitDistances[3]},
            {shadows.GetFadeDistance(), 1.0f / (fadeSpan > 0.001f ? fadeSpan : 0.001f), 0.0f, shadows.GetDepthBias()},
            {1.0f, 0.0f, 0.1f, -0.5f}};
        std::memcpy(receiverParameters, values, sizeof(values));
        const uint32_t background = demo.scene->GetSettings().backgroundColor;
        // Colours are packed with red in the top byte and alpha in the lowest. 0x203040FF gives
        // 32/255, 48/255, 64/255 and 1, by shifts of 24, 16, 8 and 0.
        for (uint32_t c = 0; c < 4; ++c) clearColour[c] = ((background >> (24 - 8 * c)) & 0xFF) / 255.0f;
        // Four glyph quads over the label's box.
        glyphTexture = demo.font->GetTexture()->GetGPUName();
        for (uint32_t q = 0; q < 4; ++q) {
            // The quads stand side by side and are centred on x = 0: the first runs from -0.125 to
            // -0.0625, the last from 0.0625 to 0.125. Each shows the left quarter of the texture,
            // with v running downwards so that 0 is at the top edge.
            const float x0 = -0.125f + 0.0625f * q, x1 = x0 + 0.0625f, y0 = 0.8f, y1 = 0.875f;
            const float quad[4][5] = {{x0, y0, 0, 0, 1}, {x1, y0, 0, 0.25f, 1}, {x1, y1, 0, 0.25f, 0}, {x0, y1, 0, 0, 0}};
            std::memcpy(glyphs[q * 4], quad, sizeof(quad));
        }
        soft = demo.soft;
        if (soft) {
            // The sizes are checked before the loop indexes up to specialVertex[2] and special[3].
            // IsSoftShadowsActive rejects a scene whose engine side still draws hard shadows, as
            // it does on its first frame.
            if (specialVertex.size() != 3 || special.size() != 4 || !shadows.IsSoftShadowsActive()) return false;
            for (uint32_t i = 0; i < 3; ++i) {
                postVertex[i] = specialVertex[i];
                // Entry 0 is the receiver's program, so extract, blur and compose are entries 1 to
                // 3.
                postFragment[i] = special[i + 1];
            }
            GFXTexture* copy = device->GetWindowRenderTarget()->GetFrameCopyTexture(false);
            if (copy == nullptr) return false;
            frameCopy = copy->GetGPUName();
            for (uint32_t i = 0; i < 2; ++i) {
                if (shadows.GetSoftShadowTexture(i) == nullptr || shadows.GetSoftShadowFBO(i) == 0) return false;
                masks[i] = shadows.GetSoftShadowTexture(i)->GetGPUName();
                maskFBOs[i] = shadows.GetSoftShadowFBO(i);
            }
            maskWidth = static_cast<int>(shadows.GetSoftShadowTexture(0)->GetWidth());
            maskHeight = static_cast<int>(shadows.GetSoftShadowTexture(0)->GetHeight());
            // A unit square whose texture coordinates equal its corners. SoftShadows stretches it
            // over the viewport by a matrix, and the vertex program scales the coordinates to
            // texels, which is how rectangle textures are addressed.
            const float quad[4][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
            g_gl.glGenBuffersARB(1, &quadBuffer);
            g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, quadBuffer);
            g_gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, sizeof(quad), quad, GL_STATIC_DRAW_ARB);
        } else if (special.size() != 1) {
            // With hard shadows the caller passes the receiver's program alone; more or fewer
            // means the lists do not belong to this kind of frame.
            return false;
        }
        g_gl.glGenBuffersARB(1, &glyphBuffer);
        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, glyphBuffer);
        // Only storage is reserved here: 16 vertices of 20 bytes, 320 in all. Frame writes the
        // contents each time it runs.
        g_gl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, sizeof(glyphs), nullptr, GL_STREAM_DRAW_ARB);
        // With a buffer left bound, later vertex pointers would be read as offsets into it.
        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        return glyphBuffer != 0 && lit.size() == 4;
    }
    ~DirectFrame() {
        // Only the two buffers generated in Make are deleted. Programs, textures, frame buffers
        // and mesh buffers are borrowed from the engine. The deletes are GL calls, so the context
        // must still exist at this point.
        if (glyphBuffer != 0) g_gl.glDeleteBuffersARB(1, &glyphBuffer);
        if (quadBuffer != 0) g_gl.glDeleteBuffersARB(1, &quadBuffer);
    }

    // Draws one mesh with the program pair of the given row: 0 lit, 1 caster, 2 receiver. The
    // caller has already set matrices, textures, blending and masks. Arrays and programs stay
    // enabled afterwards, and Frame clears them up once its passes are done.
    void DrawMesh(const Draw& draw, uint32_t program, uint32_t texCoordUnits) const {
        static const float kParameters[4][4] = {{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
        const float* parameters = program == 2 ? receiverParameters[0] : kParameters[0];
        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, draw.vertices);
        // A vertex takes 32 bytes: position at 0 (12 bytes), normal at 12 (12 bytes), texture
        // coordinates at 24 (8 bytes).
        g_gl.glVertexPointer(3, GL_FLOAT, 32, nullptr);
        g_gl.glEnableClientState(GL_VERTEX_ARRAY);
        g_gl.glNormalPointer(GL_FLOAT, 32, reinterpret_cast<const void*>(12));
        g_gl.glEnableClientState(GL_NORMAL_ARRAY);
        // One unit for the lit pass, none for casters, and three for the receiver, one per shadow
        // map. All units read the same pair of coordinates from the vertex.
        for (uint32_t u = 0; u < texCoordUnits; ++u) {
            g_gl.glClientActiveTextureARB(GL_TEXTURE0 + u);
            g_gl.glTexCoordPointer(2, GL_FLOAT, 32, reinterpret_cast<const void*>(24));
            g_gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        g_gl.glEnable(GL_VERTEX_PROGRAM_ARB);
        g_gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, programs[program][0]);
        g_gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
        g_gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, programs[program][1]);
        g_gl.glProgramLocalParameters4fvEXT(GL_FRAGMENT_PROGRAM_ARB, 0, 4, parameters);
        g_gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, draw.indices);
        // The null pointer is an offset of 0 into the element buffer bound just above. Indices are
        // 16-bit.
        g_gl.glDrawRangeElementsEXT(GL_TRIANGLES, 0, draw.lastIndex, static_cast<GLsizei>(draw.indexCount),
                                    GL_UNSIGNED_SHORT, nullptr);
    }

    // One pass of the quad with a post program pair into a frame buffer (0: the window) from a rectangle texture of
    // the size; the vertex program takes the taps and the size that scales the quad's texture coordinates.
    void PostPass(uint32_t fbo, int w, int h, uint32_t texture, float textureWidth, float textureHeight,
                  const float taps[4], uint32_t vertexProgram, uint32_t fragmentProgram, const float* fragmentParameters,
                  GLsizei fragmentCount) const {
        // The size given is that of the texture being read, not of the target. It turns the quad's
        // 0 to 1 coordinates into texels: reading a texture 512 wide, the right edge becomes 512.
        const float vertexParameters[2][4] = {{taps[0], taps[1], taps[2], taps[3]},
                                              {textureWidth, textureHeight, 1.0f, 1.0f}};
        g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
        // A frame buffer object is written through its colour attachment and the window through
        // its back buffer; neither name is valid for the other, so both selections follow the
        // binding.
        g_gl.glDrawBuffer(fbo != 0 ? GL_COLOR_ATTACHMENT0_EXT : GL_BACK);
        g_gl.glReadBuffer(fbo != 0 ? GL_COLOR_ATTACHMENT0_EXT : GL_BACK);
        // Masks and window can differ in size, so each pass sets the viewport to its own target.
        g_gl.glViewport(0, 0, w, h);
        g_gl.glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, quadBuffer);
        g_gl.glVertexPointer(3, GL_FLOAT, 20, nullptr);
        g_gl.glTexCoordPointer(2, GL_FLOAT, 20, reinterpret_cast<const void*>(12));
        g_gl.glEnableClientState(GL_VERTEX_ARRAY);
        g_gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        g_gl.glEnable(GL_VERTEX_PROGRAM_ARB);
        g_gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, vertexProgram);
        g_gl.glProgramLocalParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, 0, 2, vertexParameters[0]);
        g_gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
        g_gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fragmentProgram);
        // The extract pass passes a count of 0 and a null pointer, so its program gets no
        // parameters.
        if (fragmentCount > 0) {
            g_gl.glProgramLocalParameters4fvEXT(GL_FRAGMENT_PROGRAM_ARB, 0, fragmentCount, fragmentParameters);
        }
        g_gl.glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }

    // The frame's alpha copied out, extracted into mask 0, blurred across and down, and composed into the frame.
    void SoftShadows() const {
        static const float kNoTaps[4] = {};
        static const float kTaps[4] = {0.75f, 1.75f, 2.75f, 0.0f};
        static const float kBlur[2][4] = {{0.3f, 0.2f, 0.1f, 0.05f}, {1.0f, 1.0f, 1.0f, 1.0f}};
        static const float kProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
        // Stored by columns: scales by 2 and moves by -1, so corner (0, 0) lands on (-1, -1) and
        // (1, 1) on (1, 1), covering the viewport. Depth is flattened to 0.
        static const float kQuad[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, -1, -1, 0, 1};
        const float fw = static_cast<float>(width), fh = static_cast<float>(height);
        const float mw = static_cast<float>(maskWidth), mh = static_cast<float>(maskHeight);
        g_gl.glActiveTextureARB(GL_TEXTURE0);
        g_gl.glBindTexture(GL_TEXTURE_RECTANGLE_ARB, frameCopy);
        // Reads from the window's back buffer, which the receiver pass left selected for reading.
        // It has to happen before the first PostPass, which switches both draw and read buffers to
        // a mask.
        g_gl.glCopyTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, 0, 0, width, height, 0);
        g_gl.glDisable(GL_DEPTH_TEST);
        g_gl.glDisable(GL_CULL_FACE);
        // The first three passes must overwrite their mask. Blending left on by the receiver pass
        // would mix in what the previous frame put there.
        g_gl.glDisable(GL_BLEND);
        g_gl.glMatrixMode(GL_PROJECTION);
        g_gl.glLoadMatrixf(kProjection);
        g_gl.glMatrixMode(GL_MODELVIEW);
        g_gl.glLoadMatrixf(kQuad);
        // The masks take turns as source and target: frame copy to mask 0, mask 0 to mask 1, mask
        // 1 back to mask 0. No pass reads the texture it writes, which GL leaves undefined, and
        // the finished result ends up in mask 0.
        PostPass(maskFBOs[0], maskWidth, maskHeight, frameCopy, fw, fh, kNoTaps, postVertex[0], postFragment[0],
                 nullptr, 0);
        PostPass(maskFBOs[1], maskWidth, maskHeight, masks[0], mw, mh, kTaps, postVertex[1], postFragment[1], kBlur[0],
                 2);
        PostPass(maskFBOs[0], maskWidth, maskHeight, masks[1], mw, mh, kTaps, postVertex[2], postFragment[1], kBlur[0],
                 2);
        g_gl.glEnable(GL_BLEND);
        // Multiplies the frame by the program's output. An output of 1 leaves a pixel as it is;
        // 0.5 turns a colour of 0.8 into 0.4.
        g_gl.glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        // Only one parameter goes to the compose program, the shadow colour in row 0 of the
        // receiver's set.
        PostPass(0, width, height, masks[0], mw, mh, kNoTaps, postVertex[0], postFragment[2], receiverParameters[0], 1);
        g_gl.glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
        GLBenchWorld::ResetDirectDrawState();
        g_gl.glEnable(GL_DEPTH_TEST);
    }

    void Frame() const {
        static const float kWhite[4] = {1, 1, 1, 1};
        static const float kAmbient[4] = {0.19f, 0.19f, 0.19f, 1};
        // Nothing is clipped (the engine leaves its scissor test on).
        g_gl.glDisable(GL_SCISSOR_TEST);
        // The window cleared.
        g_gl.glViewport(0, 0, width, height);
        // Clears obey the write masks, so colour and depth writes have to be open before the
        // glClear below, whatever state the frame before ended in.
        g_gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        g_gl.glDepthMask(GL_TRUE);
        g_gl.glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
        g_gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

        // The lit boxes.
        g_gl.glEnable(GL_DEPTH_TEST);
        g_gl.glEnable(GL_CULL_FACE);
        g_gl.glMatrixMode(GL_PROJECTION);
        g_gl.glLoadMatrixf(projection.m);
        g_gl.glMatrixMode(GL_MODELVIEW);
        g_gl.glLoadMatrixf(view.m);
        g_gl.glEnable(GL_LIGHTING);
        g_gl.glEnable(GL_LIGHT0);
        g_gl.glLightfv(GL_LIGHT0, GL_DIFFUSE, kWhite);
        // GL transforms a light's position by the modelview matrix current at this call. It must
        // be the view alone, which is why this stands before the loop that loads each box's own
        // matrix.
        g_gl.glLightfv(GL_LIGHT0, GL_POSITION, sunDirection);
        g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kAmbient);
        g_gl.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kWhite);
        g_gl.glActiveTextureARB(GL_TEXTURE0);
        g_gl.glEnable(GL_TEXTURE_2D);
        for (const Draw& draw : lit) {
            // World first, then view. The pointer is followed on each frame, so the direct side
            // uses the object's present transform.
            g_gl.glLoadMatrixf(Matrix44::Multiply(view, draw.world[0]).m);
            g_gl.glBindTexture(GL_TEXTURE_2D, draw.texture);
            DrawMesh(draw, 0, 1);
        }
        g_gl.glDisable(GL_LIGHTING);
        g_gl.glDisable(GL_TEXTURE_2D);

        // Soft shadows gather in the frame's alpha, cleared first.
        if (soft) {
            // Only alpha is open, so the clear sets it to 0 and leaves the lit colours alone. The
            // mask also governs the receiver's setting further down, where colour stays closed for
            // soft shadows.
            g_gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
            g_gl.glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
            g_gl.glClear(GL_COLOR_BUFFER_BIT);
        }

        // The depth passes.
        const GLsizei size = static_cast<GLsizei>(bufferSize);
        // Stays on through the receiver pass, which uses an offset of the opposite sign.
        g_gl.glEnable(GL_POLYGON_OFFSET_FILL);
        for (uint32_t c = 0; c < kCascades; ++c) {
            g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbos[c]);
            // The depth passes write no colour, so no colour buffer is selected for drawing or
            // reading.
            g_gl.glDrawBuffer(GL_NONE);
            g_gl.glReadBuffer(GL_NONE);
            g_gl.glViewport(0, 0, size, size);
            g_gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            // Needed before the clear as well as for the draws: with depth writes closed, the old
            // shadow map would survive.
            g_gl.glDepthMask(GL_TRUE);
            g_gl.glClear(GL_DEPTH_BUFFER_BIT);
            // Pushes the stored depths slightly away from the light, so that small rounding
            // differences do not count as shadow.
            g_gl.glPolygonOffset(2.0f, 2.0f);
            g_gl.glMatrixMode(GL_PROJECTION);
            g_gl.glLoadMatrixf(lightProjections[c].m);
            g_gl.glMatrixMode(GL_MODELVIEW);
            for (const Draw& draw : casters[c]) {
                g_gl.glLoadMatrixf(Matrix44::Multiply(lightViews[c], draw.world[0]).m);
                // Casters need no texture coordinates, since only their depth is kept.
                DrawMesh(draw, 1, 0);
            }
        }

        // The floor's receiver pass.
        g_gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        g_gl.glDrawBuffer(GL_BACK);
        g_gl.glReadBuffer(GL_BACK);
        g_gl.glViewport(0, 0, width, height);
        // Hard shadows darken the colours directly. Soft ones write alpha alone, because the
        // colours may only change once the mask has been blurred.
        g_gl.glColorMask(!soft, !soft, !soft, GL_TRUE);
        g_gl.glDepthMask(GL_FALSE);
        // The floor's own depth is already there from the lit pass. Accepting equal depths and
        // pulling the floor one step nearer lets it pass over itself, while boxes in front still
        // hide it. Depth writes are off, so the stored values stay those of the lit pass.
        g_gl.glDepthFunc(GL_LEQUAL);
        g_gl.glPolygonOffset(-1.0f, -1.0f);
        g_gl.glEnable(GL_BLEND);
        if (soft) {
            // Adds to the alpha that was cleared to 0 before the depth passes. The hard case below
            // multiplies the frame's colours instead, as the compose step does for soft shadows.
            g_gl.glBlendFunc(GL_ONE, GL_ONE);
        } else {
            g_gl.glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        }
        g_gl.glMatrixMode(GL_PROJECTION);
        g_gl.glLoadMatrixf(projection.m);
        g_gl.glMatrixMode(GL_MODELVIEW);
        // Has to be loaded before the planes are set below: GL multiplies an eye plane by the
        // inverse of the modelview matrix current at that moment. With the floor's matrix in
        // place, the planes in effect apply to the floor's object coordinates.
        g_gl.glLoadMatrixf(Matrix44::Multiply(view, floor.world[0]).m);
        static const GLenum kCoordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
        static const GLenum kGenerations[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
        for (uint32_t c = 0; c < kCascades; ++c) {
            // Takes a point of the floor from object space through world space into the cascade's
            // shadow map coordinates.
            const Matrix44 planes = Matrix44::Multiply(textureMatrices[c], floor.world[0]);
            g_gl.glActiveTextureARB(GL_TEXTURE0 + c);
            g_gl.glBindTexture(GL_TEXTURE_2D, maps[c]);
            g_gl.glEnable(GL_TEXTURE_2D);
            for (uint32_t r = 0; r < 4; ++r) {
                // Matrices are stored by columns, so a row is picked out in steps of four: r = 1
                // takes elements 1, 5, 9 and 13, the plane that yields T.
                const float plane[4] = {planes[r], planes[r + 4], planes[r + 8], planes[r + 12]};
                g_gl.glTexGeni(kCoordinates[r], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
                g_gl.glTexGenfv(kCoordinates[r], GL_EYE_PLANE, plane);
                g_gl.glEnable(kGenerations[r]);
            }
        }
        DrawMesh(floor, 2, kCascades);
        g_gl.glDisable(GL_POLYGON_OFFSET_FILL);
        // Counts 2, 1, 0, so that unit 0 is the active one for both server and client state when
        // the loop ends. Testing before the decrement keeps the unsigned counter from wrapping.
        for (uint32_t c = kCascades; c-- > 0;) {
            g_gl.glActiveTextureARB(GL_TEXTURE0 + c);
            g_gl.glClientActiveTextureARB(GL_TEXTURE0 + c);
            g_gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            for (GLenum generation : kGenerations) g_gl.glDisable(generation);
            g_gl.glDisable(GL_TEXTURE_2D);
        }
        GLBenchWorld::ResetDirectDrawState();
        // The soft receiver pass left colour writes closed; the compose step and the label both
        // need them open.
        g_gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (soft) SoftShadows();

        // The HUD label: its glyph quads streamed and drawn with the font texture, blended.
        g_gl.glDisable(GL_DEPTH_TEST);
        g_gl.glDisable(GL_CULL_FACE);
        g_gl.glMatrixMode(GL_PROJECTION);
        // The glyph positions are already in the -1 to 1 range of the window, so both matrices are
        // the identity.
        g_gl.glLoadIdentity();
        g_gl.glMatrixMode(GL_MODELVIEW);
        g_gl.glLoadIdentity();
        g_gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        g_gl.glBindTexture(GL_TEXTURE_2D, glyphTexture);
        g_gl.glEnable(GL_TEXTURE_2D);
        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, glyphBuffer);
        // The same 320 bytes are written each frame although they never change, so the upload
        // counts in the measured time.
        g_gl.glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, sizeof(glyphs), glyphs);
        g_gl.glVertexPointer(3, GL_FLOAT, 20, nullptr);
        g_gl.glTexCoordPointer(2, GL_FLOAT, 20, reinterpret_cast<const void*>(12));
        g_gl.glEnableClientState(GL_VERTEX_ARRAY);
        g_gl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        g_gl.glDrawArrays(GL_QUADS, 0, 16);
        g_gl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        g_gl.glDisableClientState(GL_VERTEX_ARRAY);
        g_gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        g_gl.glDisable(GL_TEXTURE_2D);
        g_gl.glDisable(GL_BLEND);
        // The receiver pass closed depth writes. Left closed, the next depth clear would do
        // nothing, whichever side draws next.
        g_gl.glDepthMask(GL_TRUE);
    }
};

// The programs both sides bind, in creation (name) order: the lit pair, the depth pass's pair and the receiver's
// generic vertex program and special fragment program, made by a first hard-shadowed frame; then the post programs
// of soft shadows (the extract and compose, horizontal and vertical blur vertex programs; the extract, blur and
// compose fragment programs), made by the second soft frame (the first falls back to hard shadows). Found once,
// for whichever pair runs first.
struct Programs {
    std::vector<uint32_t> vertex;
    std::vector<uint32_t> fragment;
    std::vector<uint32_t> specialVertex;
    // The receiver's program first, then extract, blur and compose. A hard frame is given only the
    // first entry.
    std::vector<uint32_t> special;
};

const Programs* FindPrograms(GFXDevice* device) {
    // The result belongs to this static and stays valid between the pairs. A failed attempt is
    // remembered as well: later calls return null without building the scenes again.
    static std::unique_ptr<Programs> found;
    static bool tried = false;
    if (tried) return found.get();
    tried = true;
    // Fills the four lists as generic vertex, generic fragment, special vertex and special
    // fragment; the indices 0 to 3 further down follow this order.
    auto snapshot = [device](std::vector<uint32_t> (&names)[4]) {
        names[0] = ProgramNames(device->GetVertexPrograms(kGFXProgramsGeneric));
        names[1] = ProgramNames(device->GetFragmentPrograms(kGFXProgramsGeneric));
        names[2] = ProgramNames(device->GetVertexPrograms(kGFXProgramsSpecial));
        names[3] = ProgramNames(device->GetFragmentPrograms(kGFXProgramsSpecial));
    };
    std::vector<uint32_t> before[4], hard[4], soft[4];
    snapshot(before);
    {
        // The scene lives only in this block, so its objects are released before the snapshot that
        // follows. The programs are found by comparing the device's lists before and after.
        DemoScene scene(false);
        if (!scene.Make() || !scene.Frame()) return nullptr;
    }
    snapshot(hard);
    {
        DemoScene scene(true);
        if (!scene.Make() || !scene.Frame() || !scene.Frame()) return nullptr;
    }
    snapshot(soft);
    auto programs = std::make_unique<Programs>();
    programs->vertex = NewNames(before[0], hard[0]);
    programs->fragment = NewNames(before[1], hard[1]);
    programs->special = NewNames(before[3], hard[3]);
    // Compared with the state after the hard frame and not with the start, so only what soft
    // shadows added is taken.
    programs->specialVertex = NewNames(hard[2], soft[2]);
    const std::vector<uint32_t> post = NewNames(hard[3], soft[3]);
    programs->special.insert(programs->special.end(), post.begin(), post.end());
    // DirectFrame::Make indexes these lists by position, so any other count, say because a program
    // already existed before the first snapshot, ends the search here.
    if (programs->vertex.size() != 3 || programs->fragment.size() != 2 || programs->specialVertex.size() != 3 ||
        programs->special.size() != 4) {
        return nullptr;
    }
    found = std::move(programs);
    return found.get();
}

void AddDemoFrame(bool soft) {
    PairedBench::Comparison comparison = PairedBench::AtMost(
        "demo frame", soft ? "4 lit boxes, 3 soft shadow cascades, 1 HUD label" : "4 lit boxes, 3 hard shadow cascades, 1 HUD label",
        "bare GL program of the same draws", 1.5);
    PairedBench::Add(comparison, [soft]() -> PairedBench::Sides {
        Kernel* kernel = Kernel::GetInstance();
        // The pairs share one kernel, so only the first to be set up initialises it. Each step
        // that fails returns empty sides.
        if (!kernel->IsInitialized() && !kernel->Init(1)) return PairedBench::Sides();
        GLBenchWorld::World* world = GLBenchWorld::Get(kProgram);
        if (world == nullptr) return PairedBench::Sides();
        GFXDevice* device = world->device.get();
        // Device and target are handed over before FindPrograms, which already builds and draws
        // scenes of its own.
        kernel->SetGraphicDeviceForTests(device);
        kernel->SetMainRenderTarget(device->GetWindowRenderTarget());
        // Comes before this pair's own scene. If that scene drew first, its programs would already
        // be in the first snapshot and would not show up as new.
        const Programs* programs = FindPrograms(device);
        auto scene = std::make_shared<DemoScene>(soft);
        // Soft shadows start on the second frame.
        if (programs == nullptr || !scene->Make() || !scene->Frame() || !scene->Frame()) return PairedBench::Sides();
        const std::vector<uint32_t> special =
            soft ? programs->special : std::vector<uint32_t>(programs->special.begin(), programs->special.begin() + 1);
        auto direct = std::make_shared<DirectFrame>();
        if (!direct->Make(*scene, programs->vertex, programs->fragment, programs->specialVertex, special)) {
            return PairedBench::Sides();
        }

        PairedBench::Sides sides;
        // Frame stands before the && so that each frame is drawn even after one has failed;
        // otherwise the remaining ones would be skipped and the time too short. One failure makes
        // the whole batch report -1.
        sides.engine = [scene](uint64_t frames) {
            bool drawn = true;
            const double seconds = GLBenchWorld::TimeFrames(frames, [&] { drawn = scene->Frame() && drawn; });
            return drawn ? seconds : -1.0;
        };
        // The scene is captured although the body never names it: direct holds pointers to its
        // objects' matrices and the names of its textures and buffers.
        sides.reference = [scene, direct](uint64_t frames) {
            const double seconds = GLBenchWorld::TimeFrames(frames, [&] { direct->Frame(); });
            // The engine's context keeps its scissor test on.
            g_gl.glEnable(GL_SCISSOR_TEST);
            return seconds;
        };
        return sides;
    });
}

}  // namespace

int main(int argc, char** argv) {
    AddDemoFrame(true);
    AddDemoFrame(false);
    const int status = PairedBench::PairedMain(argc, argv);
    // Both pairs draw in the same world, so it is stopped only after PairedMain has returned; the
    // status is kept for the exit code.
    GLBenchWorld::Stop();
    return status;
}
