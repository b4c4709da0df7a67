// The particle and trail lists of a view: the visible emitters and trails listed on the far or the near side of
// the ocean surface, sorted by priority (and particles back to front), and drawn through the device's particle
// and trail runs; soft particles read the frame's depth copy, and low-resolution particles are drawn into the
// render target's quarter-size buffer and blended back over the screen rectangle they cover.
#include <algorithm>
#include <cstring>
#include <new>

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceCaps.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Nalvora {
namespace EngineCore {

namespace {

// Least fade or opacity worth drawing; an object or instance at or below it is kept out of the
// lists.
constexpr float kLaterPassesEpsilon = 1e-6f;
// The scene's ocean flag: the ocean takes its refraction from the frame buffer.
constexpr uint16_t kOceanFrameBufferRefraction = 0x2;
// Every trail gets this same key, so among trails the object's address decides the order.
constexpr uint8_t kTrailKey = 127;
// The low-resolution buffer is cleared to transparent black.
constexpr uint32_t kLowResolutionClearColor = 0x000000FFu;

// Starts inside out, low corner at 1000000 and high corner at -1000000, so the first Grow sets all
// four sides whatever its values are. Growing by (-0.5, 0, 0.2, 0.3) from the start gives exactly
// that rectangle.
struct ScreenRect {
    float x0 = 1000000.0f, y0 = 1000000.0f, x1 = -1000000.0f, y1 = -1000000.0f;
    void Grow(float ax, float ay, float bx, float by) {
        x0 = std::min(x0, ax);
        y0 = std::min(y0, ay);
        x1 = std::max(x1, bx);
        y1 = std::max(y1, by);
    }
};

// The screen rectangle (-1..1) of a world box; the whole screen when a corner lies behind the camera.
void GrowByScreenBox(ScreenRect& r, const Box& box, const Matrix44& viewProjection) {
    // Gathered apart from r, so that a corner behind the camera discards the partial bounds and r
    // grows by the whole screen instead. The result is not clamped: a box partly off screen gives
    // values beyond -1..1.
    float x0 = 1000000.0f, y0 = 1000000.0f, x1 = -1000000.0f, y1 = -1000000.0f;
    for (uint32_t corner = 0; corner < 8; ++corner) {
        // Each bit of the corner number picks one axis: corner 5, binary 101, takes max.x, min.y
        // and max.z.
        const Vector3 p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                        (corner & 4) ? box.max.z : box.min.z);
        const Vector3 q = viewProjection.ProjectPoint(p);
        // Written as a negation so that a depth that is not a number also counts as unusable and
        // takes the whole screen.
        if (!(q.z < 1.0f)) {
            r.Grow(-1.0f, -1.0f, 1.0f, 1.0f);
            return;
        }
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x);
        y1 = std::max(y1, q.y);
    }
    r.Grow(x0, y0, x1, y1);
}

// Colour writes, depth tests without depth writes, no fog, no material, lights or projectors.
void PrepareEffectDraws(Renderer& renderer, GFXDevice* device) {
    device->SetColorWriteEnable(1);
    // Effects are hidden by what the depth buffer already holds but leave no depth themselves, so
    // they do not cut each other out and their drawing order decides how they overlap.
    device->SetDepthTest(1, 0);
    device->SetDrawFogFlags(0, 0, 0, 0);
    device->SetCurrentMaterial(nullptr);
    renderer.ClearDeviceDrawLists();
    device->SetProjectorsEnabled(false);
}

}  // namespace

// Negative when a is drawn first. SortParticleList encodes this same order in its records and
// calls this function only when it has no room for them, so a change here must be made there too.
// Systems of one object with equal priority compare equal and have no fixed order between them.
int Renderer::CompareParticleItems(const RenderItem& a, const RenderItem& b) {
    if (a.key != b.key) return a.key > b.key ? -1 : 1;
    if (a.distance != b.distance) return a.distance > b.distance ? -1 : 1;
    // std::less gives a total order even for pointers to unrelated objects, which the plain
    // operator does not promise; sorting needs that.
    if (a.object != b.object) return std::less<const Object*>()(a.object, b.object) ? -1 : 1;
    return 0;
}

// Trails are not ordered by distance. BuildSfxLists repeats this order as a less-than test for
// std::sort, and the two must stay alike.
int Renderer::CompareTrailItems(const RenderItem& a, const RenderItem& b) {
    if (a.key != b.key) return a.key > b.key ? -1 : 1;
    if (a.object != b.object) return std::less<const Object*>()(a.object, b.object) ? -1 : 1;
    return 0;
}

// Fills the four lists that DrawFarEffects and DrawNearEffects read, so it must run first for each
// view: distances and the ocean side both depend on this camera. The items hold plain pointers to
// objects and instances, which must outlive the drawing.
void Renderer::BuildSfxLists(Object* camera) {
    m_farParticleList.RemoveAll(false);
    m_nearParticleList.RemoveAll(false);
    m_farTrailList.RemoveAll(false);
    m_nearTrailList.RemoveAll(false);
    const Vector3 eye = camera != nullptr ? camera->GetTransform().GetGlobalTranslation() : Vector3();

    // The ocean splits the effects only when it refracts what the frame holds: those beyond it must be there
    // before it is drawn.
    bool split = false;
    bool above = false;
    float height = 0.0f;
    if (m_currentScene != nullptr && m_currentScene->HasOcean()) {
        const Scene::OceanSettings& ocean = m_currentScene->GetOceanSettings();
        split = (ocean.flags & kOceanFrameBufferRefraction) != 0;
        height = ocean.position.y;
        // An eye exactly at the surface height counts as below it.
        above = height < eye.y;
    }

    for (Object* object : m_visibleSfxObjects) {
        const ObjectSfxAttributes* attributes = object != nullptr ? object->GetSfxAttributes() : nullptr;
        if (attributes == nullptr) continue;
        const float fade = GetFadeFactor(object);
        if (fade <= kLaterPassesEpsilon) continue;
        const Vector3& centre = object->GetBoundingSphere().center;
        // The square orders like the distance itself and saves a root. All systems of one object
        // share this value, taken from the centre of its bounding sphere.
        const float distance = (centre - eye).GetSquaredLength();
        // Far means across the surface from the eye. With the surface at 10 and the eye at 15, a
        // centre at 4 is far and one at 12 near; with the eye at 3 it is the reverse. A centre
        // exactly at 10 is near in both cases, and without a split everything is near.
        const bool far = split && (above ? centre.y < height : height < centre.y);

        Array<RenderItem>& particles = far ? m_farParticleList : m_nearParticleList;
        for (uint32_t i = 0; i < attributes->GetParticleSystemCount(); ++i) {
            GFXParticleSystemInstance* instance = attributes->GetParticleSystemAt(i);
            if (instance == nullptr) continue;
            GFXParticleSystem* system = instance->GetParticleSystem();
            if (system == nullptr || instance->GetLiveCount() == 0 || !(instance->GetOpacity() > kLaterPassesEpsilon)) {
                // The draw loops call ResetTime on the instances they draw; one that is not listed
                // will not get there, so it is called here.
                instance->ResetTime();
                continue;
            }
            RenderItem item{};
            item.key = system->GetDrawPriority();
            item.object = object;
            // The item does not record the instance's type. The draw functions cast it back by the
            // list it came from, so particle and trail instances must not be mixed in one list.
            item.drawable = instance;
            item.distance = distance;
            item.fade = fade;
            particles.Add(item);  // an item the list cannot hold is left out
        }

        Array<RenderItem>& trails = far ? m_farTrailList : m_nearTrailList;
        for (uint32_t i = 0; i < attributes->GetPolygonTrailCount(); ++i) {
            GFXPolygonTrailInstance* instance = attributes->GetPolygonTrailAt(i);
            if (instance == nullptr) continue;
            if (instance->GetCount() == 0 || !(instance->GetOpacity() > kLaterPassesEpsilon)) {
                instance->ResetTime();
                continue;
            }
            RenderItem item{};
            item.key = kTrailKey;
            item.object = object;
            item.drawable = instance;
            item.fade = fade;
            trails.Add(item);
        }
    }

    // The order of CompareTrailItems as a less-than test.
    auto trailOrder = [](const RenderItem& a, const RenderItem& b) {
        if (a.key != b.key) return a.key > b.key;
        return std::less<const Object*>()(a.object, b.object);
    };
    for (Array<RenderItem>* list : {&m_farParticleList, &m_nearParticleList}) SortParticleList(*list);
    for (Array<RenderItem>* list : {&m_farTrailList, &m_nearTrailList}) {
        if (list->GetCount() > 1) std::sort(list->begin(), list->end(), trailOrder);
    }
}

// Sorts through two scratch arrays shared by all calls: small records are built and sorted, the
// items are copied in that order into the second array, then copied back over the list.
void Renderer::SortParticleList(Array<RenderItem>& list) {
    const uint32_t count = list.GetCount();
    if (count < 2) return;
    m_particleSortRecords.RemoveAll(false);
    m_particleSortItems.RemoveAll(false);
    if (m_particleSortRecords.AddEmpty(count, false) == Array<ParticleSortRecord>::kInvalidIndex ||
        m_particleSortItems.AddEmpty(count, false) == Array<RenderItem>::kInvalidIndex) {
        // No room for the records: the items are sorted where they lie.
        m_particleSortRecords.RemoveAll(false);
        // One of the two arrays may have grown before the other failed, so both are emptied.
        m_particleSortItems.RemoveAll(false, false);
        std::sort(list.begin(), list.end(), [](const RenderItem& a, const RenderItem& b) {
            return CompareParticleItems(a, b) < 0;
        });
        return;
    }
    // Greater priorities first, then farther items first, as one ascending number of 64 bits: the priority's
    // complement above the distance's. A distance's bits are turned into a number that orders like the value
    // (negative ones reversed); adding 0 first makes -0 the same as +0, as the comparison has it.
    const RenderItem* items = list.GetItems();
    ParticleSortRecord* records = m_particleSortRecords.GetItems();
    for (uint32_t i = 0; i < count; ++i) {
        const float distance = items[i].distance + 0.0f;
        uint32_t bits;
        // Copying the bytes reads the float's bits without breaking the aliasing rules.
        std::memcpy(&bits, &distance, sizeof(bits));
        const uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
        // Priority 5 at squared distance 4 has the bits 0x40800000, ascending 0xC0800000, and
        // gives 0xFFFA above 0x3F7FFFFF. At distance 1 the lower half is 0x407FFFFF, which is
        // greater, so the nearer item comes later. Priorities must fit in 16 bits, or the
        // subtraction wraps and the order breaks.
        records[i].order = (static_cast<uint64_t>(0xFFFFu - items[i].key) << 32) | (0xFFFFFFFFu - ascending);
        records[i].index = i;
    }
    // Sorting the small records moves far less than sorting the items; equal numbers fall back on the objects.
    std::sort(records, records + count, [items](const ParticleSortRecord& a, const ParticleSortRecord& b) {
        if (a.order != b.order) return a.order < b.order;
        return std::less<const Object*>()(items[a.index].object, items[b.index].object);
    });
    RenderItem* sorted = m_particleSortItems.GetItems();
    // Items are constructed in place, so the slots need not hold live ones beforehand. They go to
    // a separate array because writing straight into the list would overwrite items that later
    // records still point to.
    for (uint32_t i = 0; i < count; ++i) new (static_cast<void*>(sorted + i)) RenderItem(items[records[i].index]);
    std::copy(sorted, sorted + count, list.begin());
    m_particleSortItems.RemoveAll(false, false);
}

bool Renderer::DrawTrailList(Array<RenderItem>& list) {
    if (list.IsEmpty()) return true;
    PrepareEffectDraws(*this, m_device);
    if (!m_device->BeginTrails()) return true;
    // One matrix serves the whole run: unlike particles, trails have no choice of space per item.
    m_device->SetWorldMatrix(Matrix44(), nullptr);
    for (const RenderItem& item : list) {
        GFXPolygonTrailInstance* instance = static_cast<GFXPolygonTrailInstance*>(item.drawable);
        instance->ResetTime();
        // The object's fade and the instance's own opacity multiply: 0.5 and 0.8 draw at 0.4.
        m_device->DrawTrail(instance, item.fade * instance->GetOpacity());
    }
    m_device->EndTrails();
    return true;
}

// Draws the list in its sorted order as a chain of batches. A batch goes either straight to the
// frame or into the low-resolution buffer, which is blended back when the batch ends. inLowBatch,
// blend and covered describe the open batch. Without a camera the clip distances are 0.
bool Renderer::DrawParticleList(Array<RenderItem>& list, Object* camera, bool mainView) {
    if (!GFXParticleSystem::AreParticlesEnabled() || list.IsEmpty()) return true;
    const ObjectCameraAttributes* attributes = camera != nullptr ? camera->GetCameraAttributes() : nullptr;
    const float nearClip = attributes != nullptr ? attributes->GetNearDistance() : 0.0f;
    const float farClip = attributes != nullptr ? attributes->GetFarDistance() : 0.0f;
    const Matrix44 viewProjection = attributes != nullptr ? attributes->GetViewProjection() : Matrix44();
    PrepareEffectDraws(*this, m_device);

    GFXRenderTarget* target = m_device->GetRenderTarget();
    const bool soft = mainView && m_useSoftParticles && target != nullptr;
    // Other views and hard particles pass a null depth texture to BeginParticles.
    GFXTexture* depth = soft ? target->GetDepthCopyTexture(false) : nullptr;

    // Low resolution needs soft particles, the driver's support and the target's quarter-size buffer.
    const GFXDriverKind driver = m_device->GetDriverKind();
    GFXTexture* lowTexture = nullptr;
    uint32_t lowBuffer = 0;
    if (soft && m_useLowResolutionParticles && m_device->GetCaps().supportsLowResolutionParticles != 0 &&
        (driver == kGFXDriverOpenGL || static_cast<uint8_t>(driver) == 8)) {
        lowTexture = target->GetLowResolutionTexture();
        lowBuffer = target->GetLowResolutionFBO();
    }
    // Both are needed: the buffer to draw into, the texture to read the result back from.
    const bool lowAvailable = lowTexture != nullptr && lowBuffer != 0;

    const GFXParticleSystem* firstSystem =
        static_cast<const GFXParticleSystemInstance*>(list[0].drawable)->GetParticleSystem();
    // The first item chooses the first batch, because the buffer must be bound before
    // BeginParticles. The list is known not to be empty here.
    bool inLowBatch = lowAvailable && firstSystem != nullptr &&
                      !firstSystem->HasSystemFlag(GFXParticleSystem::kFlagFullResolution);
    bool blend = firstSystem != nullptr && firstSystem->HasSystemFlag(GFXParticleSystem::kFlagAdditive);
    // Clearing on each opening keeps an earlier batch, already blended over the screen, from being
    // blended a second time.
    auto openLowBuffer = [&] {
        m_device->BindFBO(lowBuffer);
        m_device->Clear(1, 0, 0, 0, kLowResolutionClearColor, 1, 1, 1, 1);
    };
    if (inLowBatch) openLowBuffer();
    ScreenRect covered;
    // Unbinding comes first so that the blend lands in the frame and not in the buffer being read.
    // blend and covered are captured by reference, so this must be called while they still
    // describe the batch being closed.
    auto closeLowBuffer = [&] {
        m_device->UnbindFBO();
        const float rectangle[4] = {covered.x0, covered.y0, covered.x1, covered.y1};
        CompositeLowResolutionParticles(lowTexture, blend, rectangle);
    };

    if (!m_device->BeginParticles(depth, nearClip, farClip, inLowBatch)) {
        if (inLowBatch) m_device->UnbindFBO();
        return true;
    }
    const bool rotationEnabled = GFXParticleSystem::IsRotationEnabled();
    bool open = true;
    for (const RenderItem& item : list) {
        GFXParticleSystemInstance* instance = static_cast<GFXParticleSystemInstance*>(item.drawable);
        const GFXParticleSystem* system = instance->GetParticleSystem();
        if (system == nullptr) continue;
        const bool additive = system->HasSystemFlag(GFXParticleSystem::kFlagAdditive);
        // Stays false when low resolution is not available, so the whole list is then one batch.
        bool inLow = false;
        if (lowAvailable) {
            inLow = !system->HasSystemFlag(GFXParticleSystem::kFlagFullResolution);
            // The low buffer is blended back with a single mode, so a change of mode there needs a
            // new batch; at full resolution the mode goes with each draw. Two additive low
            // systems, a non-additive low one and a full-resolution one make three batches.
            if (inLow != inLowBatch || (inLowBatch && additive != blend)) {
                // The run is ended while its own target is still bound, and only then is that
                // target changed.
                m_device->EndParticles();
                if (inLowBatch) closeLowBuffer();
                if (inLow) openLowBuffer();
                // Reset after the old batch has used it, so that the new one starts from nothing.
                covered = ScreenRect();
                if (!m_device->BeginParticles(depth, nearClip, farClip, inLow)) {
                    if (inLow) m_device->UnbindFBO();
                    // No run is open now, so the closing step after the loop must be skipped; the
                    // remaining items are not drawn.
                    open = false;
                    break;
                }
            }
            const Object* object = item.object;
            // Grown for full-resolution items too, though only the closing of a low batch reads
            // it.
            GrowByScreenBox(covered, object->GetBoundingBox(), viewProjection);
        }
        instance->ResetTime();
        // Local-space particles follow their object's current matrix; the others share the default
        // one. It is set for each item because neighbours in the list may differ.
        if (system->HasSystemFlag(GFXParticleSystem::kFlagLocalSpace)) {
            const Transform& transform = item.object->GetTransform();
            m_device->SetWorldMatrix(transform.globalMatrix, &transform.GetInverseGlobalMatrix());
        } else {
            m_device->SetWorldMatrix(Matrix44(), nullptr);
        }
        // Rotation is asked for only when it is enabled globally and the system can show it, by a
        // random starting angle or a speed other than 0.
        const bool rotate = rotationEnabled && (system->HasSystemFlag(GFXParticleSystem::kFlagRandomInitialAngle) ||
                                                system->GetRotationSpeed() != 0);
        m_device->DrawParticles(instance->GetParticles(), instance->GetLiveCount(), system->GetTexture(), additive,
                                system->HasSystemFlag(GFXParticleSystem::kFlagLocalSpace),
                                item.fade * instance->GetOpacity(),
                                system->HasSystemFlag(GFXParticleSystem::kFlagFixedAxis), system->GetAxis(), rotate,
                                system->HasSystemFlag(GFXParticleSystem::kFlagAlignToVelocity),
                                system->HasSystemFlag(GFXParticleSystem::kFlagStretchBySpeed),
                                system->GetMaxStretch(), system->GetSoftDistance(), system->GetAtlasColumns(),
                                system->GetAtlasRows(), system->GetAtlasFrameRate(),
                                system->HasSystemFlag(GFXParticleSystem::kFlagAtlasOverLifeTime),
                                system->GetAspectRatio());
        // Updated only after the item is drawn, since the next item's test and closeLowBuffer need
        // the values of the batch still open.
        inLowBatch = inLow;
        blend = additive;
    }
    if (open) {
        m_device->EndParticles();
        if (inLowBatch) closeLowBuffer();
    }
    return true;
}

bool Renderer::CompositeLowResolutionParticles(GFXTexture* texture, bool blend, const float rectangle[4]) {
    // Kept as copies and put back below, because the particle loop may go on with further batches
    // that need the camera's matrices. They are restored even when the post-process pass does not
    // begin and nothing is blended.
    const Matrix44 view = m_device->GetViewMatrix();
    const Matrix44 inverseView = m_device->GetInverseViewMatrix();
    const Matrix44 projection = m_device->GetProjectionMatrix();
    if (m_device->BeginPostProcess()) {
        m_device->DrawTextureInRect(texture, blend, rectangle);
        m_device->EndPostProcess();
    }
    m_device->SetViewMatrix(view, &inverseView);
    m_device->SetProjectionMatrix(projection);
    return true;
}

// Trails go first, so particles lie over them where they overlap. The lists are not emptied by
// drawing; they stay until the next BuildSfxLists.
bool Renderer::DrawFarEffects(Object* camera, bool mainView) {
    DrawTrailList(m_farTrailList);
    return DrawParticleList(m_farParticleList, camera, mainView);
}

// When the ocean does not split the effects, these lists hold all of them and the far ones are
// empty.
bool Renderer::DrawNearEffects(Object* camera, bool mainView) {
    DrawTrailList(m_nearTrailList);
    return DrawParticleList(m_nearParticleList, camera, mainView);
}

}  // namespace EngineCore
}  // namespace Nalvora
